// Keys of the avatar: its movement, states, sensors, appearance and the
// objects it touches.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
// A few keys of area records are known by their id alone.
#pragma once

#include "engine/util/ut_key.h"

namespace AvKeys {

// States and set-up.
constexpr UtKeyId dkAvatarState = UtDictKeyConst("dkAvatarState");
// AvatarAnimProc goes back to this state when a swing ends or a reaction closes in its default
// mode; an absent key is read there as AV_STATE_READY.
constexpr UtKeyId dkAvatarPreviousState = UtDictKeyConst("dkAvatarPreviousState");
// A u32 request, written by RequestState. AvatarKeyboardProc leaves the movement keys alone while
// the request is above 4, so a key press cannot overwrite it.
constexpr UtKeyId dkAvatarNextState = UtDictKeyConst("dkAvatarNextState");
constexpr UtKeyId dkAvatarSubState = UtDictKeyConst("dkAvatarSubState");
constexpr UtKeyId dkSwimming = UtDictKeyConst("dkSwimming");
constexpr UtKeyId dkResetCamera = UtDictKeyConst("dkResetCamera");
// Turning rate for the keys and the screen edges, with AV_TURN_RATE as the fallback. Written to
// dkYRotate as it is for left and negated for right.
constexpr UtKeyId dkRotForce = UtDictKeyConst("dkRotForce");
constexpr UtKeyId dkInputEnabled = UtDictKeyConst("dkInputEnabled");
constexpr UtKeyId dkSpeedAdjustment = UtDictKeyConst("dkSpeedAdjustment");
constexpr UtKeyId dkRaceGateHit = UtDictKeyConst("dkRaceGateHit");
constexpr UtKeyId dkQuestPadBeacon = UtDictKeyConst("dkQuestPadBeacon");
constexpr UtKeyId dkFastToggle = UtDictKeyConst("dkFastToggle");
constexpr UtKeyId dkSensor = UtDictKeyConst("dkSensor");
constexpr UtKeyId dkSwingSensor = UtDictKeyConst("dkSwingSensor");
constexpr UtKeyId dkHeight = UtDictKeyConst("dkHeight");
// Swimming speed kept from one frame to the next, so that it can run down after the key is let go;
// dkFrwdMove gets a copy of it.
constexpr UtKeyId dkSwimMove = UtDictKeyConst("dkSwimMove");
constexpr UtKeyId dkXZSpeed = UtDictKeyConst("dkXZSpeed");
constexpr UtKeyId dkAvatarSignal = UtDictKeyConst("dkAvatarSignal");
constexpr UtKeyId dkGroundContact = UtDictKeyConst("dkGroundContact");
// A one-shot request: AvatarFootstepProc sets it back to 0 before it looks at the ground, so a
// step in the air is dropped and not saved up.
constexpr UtKeyId dkStepRequest = UtDictKeyConst("dkStepRequest");
constexpr UtKeyId dkNeverUnderneath = UtDictKeyConst("dkNeverUnderneath");
constexpr UtKeyId dkAvatarID = UtDictKeyConst("dkAvatarID");
constexpr UtKeyId dkPlayerObject = UtDictKeyConst("dkPlayerObject");
constexpr UtKeyId dkStartPos = UtDictKeyConst("dkStartPos");
constexpr UtKeyId dkStartOrientation = UtDictKeyConst("dkStartOrientation");
constexpr UtKeyId dkNoStartPos = UtDictKeyConst("dkNoStartPos");
constexpr UtKeyId dkDontSavePosOnExit = UtDictKeyConst("dkDontSavePosOnExit");
constexpr UtKeyId dkHeightMapStamp = UtDictKeyConst("dkHeightMapStamp");
constexpr UtKeyId dkBackpack = UtDictKeyConst("dkBackpack");
// The effect emitters and toe bones kept on the avatar.
constexpr UtKeyId dkDustEmitterL = UtDictKeyConst("dkDustEmitterL");
constexpr UtKeyId dkDustEmitterR = UtDictKeyConst("dkDustEmitterR");
constexpr UtKeyId dkRippleEmitter = UtDictKeyConst("dkRippleEmitter");
constexpr UtKeyId dkBubbleEmitter = UtDictKeyConst("dkBubbleEmitter");
constexpr UtKeyId dkSplashEmitter = UtDictKeyConst("dkSplashEmitter");
constexpr UtKeyId dkToeBoneL = UtDictKeyConst("dkToeBoneL");
constexpr UtKeyId dkToeBoneR = UtDictKeyConst("dkToeBoneR");
// Appearance.
constexpr UtKeyId dkAvatar = UtDictKeyConst("dkAvatar");
constexpr UtKeyId dkEyesOpen = UtDictKeyConst("dkEyesOpen");
constexpr UtKeyId dkNextTime = UtDictKeyConst("dkNextTime");
constexpr UtKeyId AVATAR = UtDictKeyConst("AVATAR");
// Movement.
constexpr UtKeyId dkIgnoreGravity = UtDictKeyConst("dkIgnoreGravity");
// Lives through the base step alone for a diver with input enabled, while deep water sets it to
// the avatar's height less 1.
constexpr UtKeyId dkForwardHeightAdj = UtDictKeyConst("dkForwardHeightAdj");
// Set by shallow water as well as by its namesake. It halves the forward speed and is cleared at
// the end of the movement step, so the contact has to set it anew.
constexpr UtKeyId dkOnSlime = UtDictKeyConst("dkOnSlime");
constexpr UtKeyId dkOnIce = UtDictKeyConst("dkOnIce");
constexpr UtKeyId dkPadTurboBoostOn = UtDictKeyConst("dkPadTurboBoostOn");
constexpr UtKeyId dkScuba = UtDictKeyConst("dkScuba");
constexpr UtKeyId dkDive = UtDictKeyConst("dkDive");
constexpr UtKeyId dkAscend = UtDictKeyConst("dkAscend");
constexpr UtKeyId dkTunnelCollision = UtDictKeyConst("dkTunnelCollision");
constexpr UtKeyId dkSwingObject = UtDictKeyConst("dkSwingObject");
// Its presence keeps deep water from switching the avatar to the swimming state; the other
// swimming keys are still written.
constexpr UtKeyId dkInSub = UtDictKeyConst("dkInSub");
constexpr UtKeyId dkWaterObject = UtDictKeyConst("dkWaterObject");
// Non-zero asks the swimming animation step to place the avatar at dkNewYPosition once; that step
// then writes 0.0.
constexpr UtKeyId dkSwimDepth = UtDictKeyConst("dkSwimDepth");
constexpr UtKeyId dkNewYPosition = UtDictKeyConst("dkNewYPosition");
constexpr UtKeyId dkRestoreHud = UtDictKeyConst("dkRestoreHud");
constexpr UtKeyId dkJumpPadTarget = UtDictKeyConst("dkJumpPadTarget");
constexpr UtKeyId dkSoundID = UtDictKeyConst("dkSoundID");
constexpr UtKeyId dkActivationDistance = UtDictKeyConst("dkActivationDistance");
constexpr UtKeyId dkShowCountdown = UtDictKeyConst("dkShowCountdown");
constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
constexpr UtKeyId dkForwardContact = UtDictKeyConst("dkForwardContact");
constexpr UtKeyId dkStep3D = UtDictKeyConst("dkStep3D");
constexpr UtKeyId dkCollided = UtDictKeyConst("dkCollided");
// What follows a finished reaction: 0 hands over to the quest manager, 2 makes the avatar ready
// and shows the main interface, and other values return to the previous state.
constexpr UtKeyId dkRewardAnimMode = UtDictKeyConst("dkRewardAnimMode");
// Objects under the mouse.
constexpr UtKeyId dkClickable = UtDictKeyConst("dkClickable");
constexpr UtKeyId dkNPCObj = UtDictKeyConst("dkNPCObj");
constexpr UtKeyId dkBuildObject = UtDictKeyConst("dkBuildObject");
constexpr UtKeyId dkMailBoxAlert = UtDictKeyConst("dkMailBoxAlert");

// Markers of area objects, known by id.
constexpr UtKeyId AV_KEY_SWINGABLE = 0x5A8FBF22;
constexpr UtKeyId AV_KEY_WATER = 0xB878D6F1;
// The same id as the follow camera's dkTunnel, which a static_assert there ties to its name; the
// two must change together.
constexpr UtKeyId AV_KEY_TUNNEL = 0xDB2198E2;
constexpr UtKeyId AV_KEY_COLLECTIBLE = 0xAD4EBFF6;
constexpr UtKeyId AV_KEY_SCORED = 0x7C8EB578;

} // namespace AvKeys
