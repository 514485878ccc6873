// The avatar's walk-to, jump pads and rides.
//
// A walk-to (state 17) follows a walk spline from the avatar to the target:
// a straight two-key spline, or the route planned over the world's
// collision grid. The walk spline belongs to the current walk: a new walk
// frees the one before, and the area's end takes the last with its heap
// (the module forgets it through the level scope), so the avatar's
// dkSplinePtr is read only while it names the current walk's spline.
//
// The rides move the avatar (or its zip-line handle) along the spline it is
// attached to: slides (state 5), zip lines (16), rails (18) and carrier
// splines (20). A jump pad throws the avatar at the pad's target (state 3).
#pragma once

#include "engine/util/r0_math.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObPosition;
struct R0Spline;

// Walk types: along a planned path (0) or straight (1).
constexpr uint32_t AV_WALK_PATH = 0;
constexpr uint32_t AV_WALK_STRAIGHT = 1;

// Keys of the walk and the rides on the avatar.
namespace AvWalkKeys {
constexpr UtKeyId dkSplinePtr = UtDictKeyConst("dkSplinePtr"); // the walk spline
// The walk spline's parameter (float 0..1). The same id holds the u32 id of
// a scored object the avatar hit: a walk replaces the value with its type.
constexpr UtKeyId AV_KEY_WALK_PARAMETER = 0x61F9837Au;
constexpr UtKeyId dkStartOrientation = UtDictKeyConst("dkStartOrientation");
constexpr UtKeyId dkFinishOrientation = UtDictKeyConst("dkFinishOrientation");
constexpr UtKeyId dkRideStartTime = UtDictKeyConst("dkRideStartTime");     // u32 ms, 0 not started
constexpr UtKeyId dkStickToSpline = UtDictKeyConst("dkStickToSpline");     // spline object id
constexpr UtKeyId dkPreviousPetMode = UtDictKeyConst("dkPreviousPetMode"); // on the pet
} // namespace AvWalkKeys

// Speeds in units per second.
constexpr float AV_WALK_TO_SPEED = 15.0f;
constexpr float AV_WALK_TO_BACK_SPEED = 6.0f;
constexpr float AV_WALK_TO_SWIM_SPEED = 8.0f;
constexpr float AV_RIDE_SPEED = 20.0f;
constexpr float AV_CARRIER_SPEED = 10.0f;
// A ride's first step, then this long a hold.
constexpr uint32_t AV_RIDE_HOLD_MS = 500;
// The zip line's sway: its limit (120 degrees) and the rates per frame.
constexpr float AV_ZIPLINE_SWAY_LIMIT = 2.0943952f;
constexpr float AV_ZIPLINE_SWAY_STEP = 0.02f;
constexpr float AV_ZIPLINE_SWAY_RETURN = 0.01f;
// The speed the avatar drops off the zip line's end with.
constexpr float AV_ZIPLINE_DROP_SPEED = 8.0f;
// The jump pad's spring sound and its channel.
constexpr uint32_t AV_JUMP_PAD_SOUND = 0x21A00159u;
constexpr uint16_t AV_JUMP_PAD_CHANNEL = 4;

// Throws the avatar from the jump pad toward the pad's target: only while
// the avatar's input is on and a vertical ray from it hits the pad. A pad
// whose target is missing, or that no 45-degree throw reaches (straight
// above or below, on or above the 45-degree line), only puts the avatar on
// the pad.
void LaunchAvatarFromPad(ObBase* pad);
// Starts a walk to the target (facing start, ending facing finish; direction
// 1 forward, 0 backwards): false when there is nothing to walk (a straight
// walk to the avatar's own x and z, a path that cannot be planned), the
// walk in progress then going on.
bool WalkAvatarTo(MpVector3D target, MpVector3D startOrientation, MpVector3D finishOrientation,
                  uint32_t walkType, uint32_t direction);
// Wading or walking on the surface the avatar reached: a water object
// makes it wade, any other object walk; nothing without an object.
void ApplyWalkOverSurface(ObBase* walkOverObject);

// Behaviour procedures of the rides: walk-to (17), slide (5), zip line (16),
// rail (18) and carrier spline (20); each returns 1101, or 1103 when it
// changed the avatar's state itself.
int32_t AvatarWalkToProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarSlideProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarZiplineProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarRailProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarStickToSplineProc(ObBase* object, uint32_t frameArgument);

// The module's values: the current walk's type, the last good position of
// the walk, the zip line's sway (radians, 0 at rest).
extern uint32_t AvatarWalkType;
extern MpVector3D AvatarLastGoodWalkPosition;
extern float AvatarZiplineSway;
// The spline of the current walk (null between walks and areas).
R0Spline* AvatarWalkSpline();
// Frees the current walk's spline (the avatar's dkSplinePtr then names
// none).
void ReleaseAvatarWalkSpline();
// Back to the start values; the walk spline is forgotten, not freed.
void WalkToResetRunState();
