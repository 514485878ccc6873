// The avatar's walk-to, jump pads and rides.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObBase;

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

// Behaviour procedures of the rides: walk-to (17), slide (5), zip line (16),
// rail (18) and carrier spline (20); each returns 1101.
int32_t AvatarWalkToProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarSlideProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarZiplineProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarRailProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarStickToSplineProc(ObBase* object, uint32_t frameArgument);
