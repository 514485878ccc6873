// Result codes of the object layer, shared by every scene-object class,
// the collision manager and the physics modules.
#pragma once

#include <cstdint>

enum : int32_t {
    OB_OK = 0,
    OB_ERROR_BAD_SPACE = -2, // coordinate space other than 0, 1, 2
    OB_ERROR_MISSING = -3,   // null, self, cycle, no children, array too small
    OB_ERROR_NO_MEMORY = -4,
    OB_ERROR_NOT_FOUND = -5,         // no such sector, or no queue to remove from
    OB_ERROR_OUT_OF_RANGE = -6,      // index or priority out of range
    OB_ERROR_NOT_QUEUED = -1001,     // dead, or not in the queue it is removed from
    OB_ERROR_ALREADY_QUEUED = -1002, // already has a parent or already queued
    OB_ERROR_ANIM_STATE = -1004,
    OB_ERROR_NO_RENDER_CAMERA = -1100,
    OB_ERROR_NO_LIGHT = -1200,
    OB_ERROR_NO_MODEL = -1300,
    OB_ERROR_NOT_ON_SPLINE = -1400,
    OB_ERROR_NO_COLLISION_MODEL = -1500,
    OB_RESULT_QUIT = -2001, // the update asks the program to quit
    OB_CAMERA_TEXT_QUEUED = -7001,
    OB_RESULT_LATER = 1000,     // done later, or activated
    OB_RESULT_REMOVED = 1001,   // removed from a queue
    OB_RESULT_DESTROYED = 1002, // removed and destroyed
};

// Behaviour procedure results.
enum : int32_t {
    OB_RESULT_GO_ON = 1101,   // the next procedure runs in the same frame
    OB_RESULT_RESTART = 1102, // the list starts again in the next frame
    OB_RESULT_STAY = 1104,    // the same procedure runs again in the next frame
    OB_RESULT_STOP = 1199,    // the update asks the program to quit
};
