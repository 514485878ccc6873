// What the movement physics' source files share: the key ids of its data
// keys and typed reads of an object's dictionary.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;

struct MpMovementKeys {
    UtKeyId physicsEntity;
    UtKeyId inputEnabled;
    UtKeyId horzMove;
    UtKeyId vertMove;
    UtKeyId frwdMove;
    UtKeyId cameraBlocksMovement;
    UtKeyId xzSpeed;
    UtKeyId forwardHeightAdj;
    UtKeyId forwardContact;
    UtKeyId tunnelCollision;
    UtKeyId ignoreGravity;
    UtKeyId camTargetCeiling;
    UtKeyId neverUnderneath;
};
const MpMovementKeys& MpMovementKey();

// The key's value when it holds one of that type; false otherwise (absent,
// or a value of another type), out untouched.
bool MpReadU32(const ObBase* object, UtKeyId key, uint32_t* out);
bool MpReadF32(const ObBase* object, UtKeyId key, float* out);
// Whether the object or one of its ancestors is dead.
bool MpIsDead(const ObBase* object);
