// The avatar's movement step, its collision responses and its input: the
// behaviour procedures of the avatar's states.
#pragma once

#include <cstdint>

class ObBase;

// Behaviour procedures of the avatar's states; each returns 1101.
int32_t AvatarKeyboardProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarAirKeysProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarSwimKeysProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarEdgeTurnProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarCursorProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarGroundFlagProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarWhistleProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarFootstepProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarLandingProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarSwimBottomProc(ObBase* object, uint32_t frameArgument);
int32_t AvatarAnimProc(ObBase* object, uint32_t frameArgument);

// Further operations of the avatar's input and movement.
// A click in the world, unless over a rollover object in state 1 or in an
// edge zone, walks the avatar to the clicked ground.
void AvatarClickWalkCheck(ObBase* object);
// The screen edge zone of the mouse: -1 left, 1 right, 0 middle (also
// without a camera).
int32_t GetScreenEdgeZone();
// The footstep sound of the ground's red byte from the object's sound keys:
// its resource id plus the step counter modulo 5, or -1 when none.
int32_t SelectFootstepSound(ObBase* object, uint8_t red);
// The swim ends: gravity again and state 1.
void EndAvatarSwim();

// ---- Shared values ----

// How far a scuba diver's probes sit below it (the console changes it).
extern float AvatarScubaHeight;
// Keyboard walking is off unless the console switches it on.
extern bool AvatarKeyboardDisabled;
// Set while the avatar turns at a screen edge; the in-world interface
// clears it when the button is released.
extern bool AvatarEdgeTurn;
// The footstep channel (5 or 6, alternating) and the step counter.
extern uint16_t AvatarFootstepChannel;
extern uint32_t AvatarFootstepCounter;
// Back to the start values.
void AvatarMovementResetRunState();

// Walking speeds and turning.
constexpr float AV_WALK_SPEED = 13.8f;
constexpr float AV_WALK_SPEED_SLOW = 12.0f; // with the fast toggle
constexpr float AV_STRAFE_SPEED = 10.35f;
constexpr float AV_STRAFE_SPEED_SLOW = 9.0f;
constexpr float AV_SPEED_LIMIT = 24.0f;
// The edge zones' width in pixels.
constexpr int32_t AV_EDGE_ZONE = 90;
