// The avatar's state machine.
//
// The avatar is always in one of 21 numbered states. The state decides
// which per-frame procedures drive it (its behaviour list), which animation
// it plays on entry and which parts of the in-world interface show.
// SetAvatarState is the only operation that changes the state; per-frame
// procedures write the state they want into dkAvatarNextState and
// ApplyRequestedAvatarState, near the end of nearly every list, applies it.
//
// The state lives in the avatar's dictionary (u32 values): dkAvatarState
// (255 before the first state), dkAvatarPreviousState (255 before the first
// change) and dkAvatarNextState (the request; SetAvatarState writes the new
// state there too).
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;

enum : uint32_t {
    AV_STATE_HELD_IDLE = 0, // another system controls the avatar
    AV_STATE_READY = 1,     // standing or walking under the child's control
    AV_STATE_KEY_WALK = 2,  // keyboard walking
    AV_STATE_AIRBORNE = 3,  // falling, jumping, launched
    AV_STATE_KEYS_ONLY = 4, // keyboard input only
    AV_STATE_SLIDE = 5,     // sliding down a slide
    AV_STATE_IDLE_ANIM = 6, // idle animation; only an explicit change leaves it
    AV_STATE_PET_KICK = 7,  // kicking the pet's ball
    AV_STATE_WHISTLE = 8,
    AV_STATE_WAVE = 9,
    AV_STATE_SWIM = 10,
    AV_STATE_HELD_STILL = 11, // build mode and similar
    AV_STATE_FROZEN = 12,     // while another screen or panel runs
    AV_STATE_SWING = 13,
    AV_STATE_SCUBA = 14,
    AV_STATE_REACTION = 15, // reward, celebration
    AV_STATE_ZIPLINE = 16,
    AV_STATE_WALK_TO = 17,
    AV_STATE_RAIL = 18,
    AV_STATE_LANDING_CHECK = 19,
    AV_STATE_CARRIED = 20, // riding on a carrier object
    AV_STATE_COUNT = 21,
    AV_STATE_NONE = 255, // before the first state is set
};

// The per-frame procedure result after a change: the old list stops for
// this frame.
constexpr int32_t AV_RESULT_STATE_CHANGED = 1103;

// The footstep channels of the movement step, stopped on leaving
// keyboard walking.
constexpr uint16_t AV_STEP_CHANNEL = 5;
constexpr uint16_t AV_STEP_CHANNEL_ALT = 6;

// The keys of the state machine (u32 values unless noted).
namespace AvStateKeys {
constexpr UtKeyId dkAvatarState = UtDictKeyConst("dkAvatarState");
constexpr UtKeyId dkAvatarPreviousState = UtDictKeyConst("dkAvatarPreviousState");
constexpr UtKeyId dkAvatarNextState = UtDictKeyConst("dkAvatarNextState");
constexpr UtKeyId dkAvatarSubState = UtDictKeyConst("dkAvatarSubState");
constexpr UtKeyId dkResetCamera = UtDictKeyConst("dkResetCamera");
constexpr UtKeyId dkIgnoreGravity = UtDictKeyConst("dkIgnoreGravity");
constexpr UtKeyId dkInputEnabled = UtDictKeyConst("dkInputEnabled");
constexpr UtKeyId dkSwimming = UtDictKeyConst("dkSwimming");
constexpr UtKeyId dkScuba = UtDictKeyConst("dkScuba");                 // present: diving
constexpr UtKeyId dkRestoreHud = UtDictKeyConst("dkRestoreHud");       // present: show the HUD on 1
constexpr UtKeyId dkSwimMove = UtDictKeyConst("dkSwimMove");           // float
constexpr UtKeyId dkRideObject = UtDictKeyConst("dkRideObject");       // carrier's instance id
constexpr UtKeyId dkWalkDirection = UtDictKeyConst("dkWalkDirection"); // 1 forward, 0 back
constexpr UtKeyId dkForwardHeightAdj = UtDictKeyConst("dkForwardHeightAdj"); // float
constexpr UtKeyId dkFallingSndChannelID = UtDictKeyConst("dkFallingSndChannelID");
constexpr UtKeyId dkRewardAnimMode = UtDictKeyConst("dkRewardAnimMode");
constexpr UtKeyId dkSoundID = UtDictKeyConst("dkSoundID"); // on a slide or zip-line spline
// The two landing sounds of the avatar's record (sound name ids): the first
// also says whether there are landing sounds at all.
constexpr UtKeyId AV_KEY_LANDING_SOUND_DARK = 0x16F3A904u;
constexpr UtKeyId AV_KEY_LANDING_SOUND_LIGHT = 0xA86C93A1u;
} // namespace AvStateKeys

// The 21 rows of the state table, indexed by state: the behaviour list
// (each closed by BehaviourEndProc and null) and a spare word, 0.
struct AvatarStateRow {
    const ObjectBehaviour* behaviours;
    uint32_t spare;
};
extern const AvatarStateRow AvatarStateTable[AV_STATE_COUNT];
// The lists' no-op procedure: 1101, nothing else.
int32_t AvatarNoOpProc(ObBase* object, uint32_t frameArgument);

// Changes the avatar's state: the old state's leave actions, the new
// state's enter actions, the new list, then the keys. True when it changed
// (or redirected to another state), false when nothing happened: the same
// state without force, no avatar, or a state without a row (above 20).
bool SetAvatarState(uint32_t newState, bool force);
// SetAvatarState for the application services (engine code), the result
// dropped.
void SetAvatarStateService(uint32_t newState, bool force);
// dkAvatarPreviousState of the avatar (created as 0 when missing); 0
// without an avatar.
uint32_t GetAvatarPreviousState();
// The object's dkAvatarSubState, 0 when missing (nothing created).
uint32_t GetAvatarSubState(ObBase* object);
// Per-frame procedure: applies dkAvatarNextState (created as 0 when
// missing) without force; AV_RESULT_STATE_CHANGED after a change, else 1101.
int32_t ApplyRequestedAvatarState(ObBase* object, uint32_t frameArgument);
// The reaction of state 15: selects camera 2, puts the reaction animation
// into entry 27 and plays it once, sets the follow camera's offsets for it
// and snaps the camera. The animation's start result (-3 for null).
int32_t PlayAvatarReaction(ObBase* object);
// Stops the footstep channels 6 and then 5 when they play.
void StopAvatarStepSounds();
