// The collision manager: which positioned objects are tested against
// which, once a frame or inside each object's update.
#pragma once

#include "engine/scene/cl_contact_info.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;

int32_t ClCollisionManagerInit(uint32_t applicationValue);
void ClCollisionManagerShutDown();
// The frame's collision step.
void ClCollisionManagerUpdate(uint32_t unused);
// Level activation.
int32_t ClCollisionManagerSetupLevel();

enum : int32_t {
    CL_RAY_HIT = 6002,
    CL_RAY_MISS = 6001,
};

class ClCollisionManager {
  public:
    // 6002 hit (the contact info, when given, gets the end point with an up
    // normal), 6001 miss, -3 without collision model.
    static int32_t GetRayContactInfo(const MpVector3D& start, const MpVector3D& end,
                                     ObPosition* object, ClContactInfo* info, int32_t mode);
};
