// The collision manager: which positioned objects are tested against
// which, once a frame or inside each object's update.
#pragma once

#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_query.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;
struct R0Bounds;
struct R0Model;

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
    // Enters the object in the collision cache and gives it its slot: 0
    // (also when cached already), -6 when the cache is full.
    static int32_t AddObject(ObPosition* object);
    // Frees the object's slot: 0, -6 when it holds none.
    static int32_t RemoveObject(ObPosition* object);
    // The object's world test and its immediate object test.
    static int32_t CollideWithWorld(ObPosition* object);
    static int32_t CollideWithObjects(ObPosition* object);
    // The world-pass and object-pass flag words (0x10000: tests run inside
    // each object's own update).
    static uint32_t GetWorldFlags();
    static void SetWorldFlags(uint32_t flags);
    static uint32_t GetObjectFlags();
    static void SetObjectFlags(uint32_t flags);
    // 6002 hit (the contact info, when given, gets the end point with an up
    // normal), 6001 miss, -3 without collision model.
    static int32_t GetRayContactInfo(const MpVector3D& start, const MpVector3D& end,
                                     ObPosition* object, ClContactInfo* info, int32_t mode);
};
