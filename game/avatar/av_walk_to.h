// The avatar's walk-to, jump pads and rides.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

// Walk types: along a planned path (0) or straight (1).
constexpr uint32_t AV_WALK_PATH = 0;
constexpr uint32_t AV_WALK_STRAIGHT = 1;

class ObBase;

// Throws the avatar from the jump pad toward the pad's target.
void LaunchAvatarFromPad(ObBase* pad);
// Starts a walk to the target (facing start, ending facing finish; direction
// 1 forward, 0 backwards): false when there is nothing to walk.
bool WalkAvatarTo(MpVector3D target, MpVector3D startOrientation, MpVector3D finishOrientation,
                  uint32_t walkType, uint32_t direction);
