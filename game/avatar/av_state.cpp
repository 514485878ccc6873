/*
 * Runs the avatar as a state machine whose state lives in keys on the avatar itself.
 * SetAvatarState carries out a change in a fixed order: the old state's leave actions, the new
 * state's enter actions, then the new behaviour list and the state keys. Behaviours ask for a
 * change by writing dkAvatarNextState, and ApplyRequestedAvatarState, which stands in nearly every
 * list, turns that into a SetAvatarState call. Enter actions can refuse or redirect a change,
 * which is why the list and keys are written last. The animation table is shared state: its idle
 * entry is swapped for swimming and dancing, so it must be right before an idle is played.
 */
#include "game/avatar/av_state.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_movement.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_ai_entity.h"
#include "game/characters/ch_pets.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_voice_prompts.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

using namespace AvStateKeys;

namespace {

// Entries of the avatar's animation table.
constexpr uint32_t kAnimIdle = 1;
constexpr uint32_t kAnimWalk = 2;
constexpr uint32_t kAnimFall = 6;
constexpr uint32_t kAnimSlide = 9;
constexpr uint32_t kAnimPetKick = 10;
constexpr uint32_t kAnimWave = 13;
constexpr uint32_t kAnimWhistle = 14;
constexpr uint32_t kAnimSwimIdle = 15;
constexpr uint32_t kAnimScubaIdle = 20;
// AvatarSwingIndex holds one of these two table indices directly. It is compared with both before
// it is used, and with another value no swing is played.
constexpr uint32_t kAnimSwingFirst = 24;
constexpr uint32_t kAnimSwingSecond = 25;
// PlayAvatarReaction overwrites this table entry before it plays it, so between reactions it holds
// the last one chosen.
constexpr uint32_t kAnimReaction = 27;
constexpr uint32_t kAnimZipIdle = 28;

// Animation keys chosen by name rather than by table entry.
constexpr UtKeyId kIdle = UtDictKeyConst("Idle");
constexpr UtKeyId kDanceIdle = UtDictKeyConst("DanceIdle");
constexpr UtKeyId kSwimIdle = UtDictKeyConst("SwimIdle");
// When the idle entry holds this key, EnterReady plays it once instead of endless.
constexpr UtKeyId kHit = UtDictKeyConst("Hit");
constexpr UtKeyId kLand = UtDictKeyConst("Land");
constexpr UtKeyId kReactPos = UtDictKeyConst("ReactPos");
constexpr UtKeyId kReactPosSup = UtDictKeyConst("ReactPosSup");
constexpr UtKeyId kBackFlip = UtDictKeyConst("BackFlip");

// The follow camera's keys that the reaction sets.
constexpr UtKeyId kCamOffsetX = UtDictKeyConst("dkCamOffsetX");
constexpr UtKeyId kCamOffsetY = UtDictKeyConst("dkCamOffsetY");
constexpr UtKeyId kCamOffsetZ = UtDictKeyConst("dkCamOffsetZ");
constexpr UtKeyId kCamDistance = UtDictKeyConst("dkCamDistance");
constexpr UtKeyId kCamFocusHeight = UtDictKeyConst("dkCamFocusHeight");
constexpr UtKeyId kWalkDestProc = UtDictKeyConst("dkWalkDestProc");

// The default blend. Callers of KeepEntryPlaying pass 0 where the new animation must take over
// without one.
constexpr int32_t kBlend = 200;
constexpr int32_t kEndless = -1;
constexpr int32_t kOnce = 0;
constexpr uint32_t kFidgetHoldMs = 3000;
constexpr uint32_t kFidgetDueMs = 10000;
constexpr float kRideNearClip = 0.01f;
constexpr float kCarrierAnimSpeed = 0.5f;
constexpr uint32_t kReactionCamera = 2;
constexpr uint32_t kRewardModeQuest = 0;
constexpr uint32_t kRewardModeSuper = 2;
// Also stands in when there is no quest manager. PlayAvatarReaction treats a reward of 0 as none
// too.
constexpr uint32_t kNoRewardAnim = 0xFFFFFFFFu;

constexpr uint16_t kChannelAvatar = 4;
constexpr uint32_t kSoundSplash = 0x21A00137u;
constexpr uint32_t kSoundJumpPad = 0x21A00159u;
// Also the absent value for dkRideObject, where the cast to int32_t makes it -1.
constexpr uint32_t kNoSound = 0xFFFFFFFFu;
constexpr uint32_t kSoundArrival = 0x21A0015Cu;

// The quest characters kept with the avatar meet it at the end of the zip
// line: a free spot on this ring around the line's end, found within this
// search height and height difference, every this many degrees.
constexpr int32_t kMaxKeptCharacters = 32;
constexpr float kKeptRingRadius = 5.0f;
constexpr float kKeptSearchHeight = 100.0f;
constexpr float kKeptAngleStep = 45.0f;
constexpr float kKeptClearance = 10.0f;
constexpr UtKeyId kIdleDirective = UtDictKeyConst("AllProgrammatic_Idle_Default");
constexpr float kKeptIdlePriority = 3000.0f;
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;
const MpVector3D kUp(0.0f, 1.0f, 0.0f);

// The behaviour lists. States 0, 9 and 15 share one list, as do 11 and 12.
const ObjectBehaviour kHeldIdleList[] = {AvatarAnimProc, FreeCameraTurnProc,
                                         ApplyRequestedAvatarState, BehaviourEndProc, nullptr};
const ObjectBehaviour kReadyList[] = {
    AvatarKeyboardProc, AvatarCursorProc, AvatarEdgeTurnProc,
    AvatarAnimProc,     AvatarBlinkProc,  AvatarFaceFidgetProc,
    FreeCameraTurnProc, AvatarNoOpProc,   ApplyRequestedAvatarState,
    BehaviourEndProc,   nullptr};
const ObjectBehaviour kKeyWalkList[] = {
    AvatarKeyboardProc, AvatarCursorProc, AvatarGroundFlagProc,      AvatarAnimProc,
    FreeCameraTurnProc, AvatarNoOpProc,   ApplyRequestedAvatarState, AvatarFootstepProc,
    BehaviourEndProc,   nullptr};
const ObjectBehaviour kAirborneList[] = {AvatarAirKeysProc,
                                         QuestSpareProc,
                                         FreeCameraTurnProc,
                                         AvatarLandingProc,
                                         ApplyRequestedAvatarState,
                                         BehaviourEndProc,
                                         nullptr};
const ObjectBehaviour kKeysOnlyList[] = {AvatarKeyboardProc, ApplyRequestedAvatarState,
                                         BehaviourEndProc, nullptr};
// AvatarSlideProc writes the ready state into dkAvatarNextState at the end of the spline, and
// ApplyRequestedAvatarState in this same list carries it out.
const ObjectBehaviour kSlideList[] = {AvatarSlideProc, AvatarNoOpProc, ApplyRequestedAvatarState,
                                      BehaviourEndProc, nullptr};
// Without ApplyRequestedAvatarState a value written to dkAvatarNextState has no effect here, so
// this state is left by a direct call of SetAvatarState.
const ObjectBehaviour kIdleAnimList[] = {AvatarAnimProc, BehaviourEndProc, nullptr};
const ObjectBehaviour kPetKickList[] = {AvatarAnimProc, ApplyRequestedAvatarState, BehaviourEndProc,
                                        nullptr};
const ObjectBehaviour kWhistleList[] = {AvatarAnimProc, AvatarWhistleProc,
                                        ApplyRequestedAvatarState, BehaviourEndProc, nullptr};
const ObjectBehaviour kSwimList[] = {AvatarSwimKeysProc,
                                     AvatarSwimBottomProc,
                                     AvatarEdgeTurnProc,
                                     AvatarCursorProc,
                                     AvatarFaceFidgetProc,
                                     FreeCameraTurnProc,
                                     AvatarNoOpProc,
                                     ApplyRequestedAvatarState,
                                     AvatarAnimProc,
                                     BehaviourEndProc,
                                     nullptr};
// Nothing but the request check runs, so the avatar takes no input while held still or frozen, yet
// a request can still release it.
const ObjectBehaviour kStillList[] = {ApplyRequestedAvatarState, BehaviourEndProc, nullptr};
const ObjectBehaviour kSwingList[] = {AvatarAnimProc, ApplyRequestedAvatarState, BehaviourEndProc,
                                      nullptr};
const ObjectBehaviour kScubaList[] = {AvatarSwimKeysProc, AvatarAnimProc, AvatarFaceFidgetProc,
                                      FreeCameraTurnProc, AvatarNoOpProc, ApplyRequestedAvatarState,
                                      BehaviourEndProc,   nullptr};
// The ride ends in the airborne state, not in ready: AvatarZiplineProc requests it after giving
// the avatar its drop velocity.
const ObjectBehaviour kZiplineList[] = {AvatarZiplineProc, AvatarNoOpProc,
                                        ApplyRequestedAvatarState, BehaviourEndProc, nullptr};
const ObjectBehaviour kWalkToList[] = {AvatarWalkToProc,          AvatarKeyboardProc,
                                       AvatarGroundFlagProc,      AvatarAnimProc,
                                       AvatarCursorProc,          AvatarNoOpProc,
                                       ApplyRequestedAvatarState, AvatarFootstepProc,
                                       BehaviourEndProc,          nullptr};
const ObjectBehaviour kRailList[] = {AvatarRailProc, AvatarNoOpProc, ApplyRequestedAvatarState,
                                     BehaviourEndProc, nullptr};
const ObjectBehaviour kLandingCheckList[] = {ApplyRequestedAvatarState, AvatarLandingProc,
                                             QuestSpareProc, BehaviourEndProc, nullptr};
// AvatarStickToSplineProc acts only on an avatar that has no parent or hangs on a spline. While
// the avatar is attached to a carrier's bone it does nothing.
const ObjectBehaviour kCarriedList[] = {AvatarStickToSplineProc, ApplyRequestedAvatarState,
                                        AvatarAnimProc, BehaviourEndProc, nullptr};

// The caller decides what a missing key means: dkWalkDirection counts as 1, forwards, while
// dkSwimming counts as 0.
uint32_t U32Of(ObBase* object, UtKeyId key, uint32_t absent) {
    return object->HasKey(key) ? (*object)[key].GetU32Const() : absent;
}

// The key of the current motion animation, or false when none plays.
bool CurrentAnim(ObBase* object, uint32_t* key) {
    // On failure the output is left untouched, so callers must test the result before they read
    // the key, as both do with &&.
    ObAnim* anim = GsAsAnim(object);
    int32_t current = 0;
    if (anim == nullptr || anim->GetAnimKey(&current) < 0)
        return false;
    *key = uint32_t(current);
    return true;
}

// An animation-table entry is current; an empty entry never is.
bool IsEntryCurrent(ObBase* object, uint32_t entry) {
    uint32_t current = 0;
    return AvatarAnimTable[entry] != 0 && CurrentAnim(object, &current) &&
           current == AvatarAnimTable[entry];
}

// Reads the table at the moment of the call, so an entry must be swapped before it is played. The
// result of PlayAnimByName is passed on, and EnterScuba relies on a negative one meaning that
// nothing was played.
int32_t PlayEntry(ObBase* avatar, uint32_t entry, int32_t loops, int32_t blend = kBlend,
                  float speed = 1.0f) {
    return PlayAnimByName(avatar, AvatarAnimTable[entry], 0.0f, blend, loops, speed);
}

// Plays the entry endless unless it is the current animation already.
void KeepEntryPlaying(ObBase* avatar, uint32_t entry, int32_t blend = kBlend, float speed = 1.0f) {
    // PlayEntry starts at 0.0, so playing the current animation again would make it jump back to
    // its beginning. Only the keys are compared, so blend and speed count only when the entry
    // really starts.
    if (!IsEntryCurrent(avatar, entry))
        PlayEntry(avatar, entry, kEndless, blend, speed);
}

void ShowInterface(bool show) {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(show, false);
}

// The image is set before hiding, so the arrow is what appears when the ride's behaviour shows the
// cursor again at the end.
void ArrowCursorHidden() {
    SetCursorImage(R0CursorLoad("IDC_CURSOR_ARROW"));
    R0CursorHide();
}

// The current camera's near clip plane, keeping its viewport (whose right
// and bottom edges are inclusive) and far plane.
void SetNearClip(float nearPlane) {
    if (CurrentCamera == nullptr)
        return;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    float oldNear = 0.0f, farPlane = 0.0f;
    // If either read fails nothing is set. The zeros above would otherwise give a viewport of one
    // pixel, 0 - 0 + 1 = 1 each way.
    if (CurrentCamera->GetViewportRect(&top, &bottom, &left, &right) < 0 ||
        CurrentCamera->GetClipPlanes(&oldNear, &farPlane) < 0)
        return;
    // With inclusive edges 0 and 799 the width is 799 - 0 + 1 = 800. Without the + 1 the viewport
    // would lose a pixel on each call.
    CurrentCamera->SetViewport(left, top, right - left + 1, bottom - top + 1, nearPlane, farPlane);
}

// A ride that brings its own music: the music now on channel 0 is
// remembered on the avatar, the ride's sound plays there instead and the
// area's music channel pauses.
void ReplaceMusic(ObBase* avatar, ObBase* ride) {
    // A ride without its own sound leaves both music channels alone.
    if (ride == nullptr || !ride->HasKey(dkSoundID))
        return;
    // Must be read before PlaySound takes over the channel. When nothing plays there dkMusicID is
    // not written, and ReplayMusic then has nothing to bring back at the ride's end.
    const uint32_t playing = SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC);
    if (playing != kNoSound)
        (*avatar)[dkMusicID].SetU32(playing);
    uint16_t channel = GS_CHANNEL_THEME_MUSIC;
    SnSoundManager::PlaySound((*ride)[dkSoundID].GetU32Const(), &channel, SN_SETTINGS_OF_SOUND,
                              SN_PRIORITY_OF_SOUND, true, nullptr);
    // AvatarSlideProc and AvatarZiplineProc resume this channel when the ride ends.
    SnSoundManager::Pause(GS_CHANNEL_AREA_MUSIC);
}

// Leaving the airborne state: the landing sound by the ground's colour, only
// when the avatar stands on the ground and no longer rises.
void PlayLandingSound(ObBase* avatar) {
    ObPosition* position = GsAsPosition(avatar);
    // The dark sound's key also works as the switch: when it is missing or 0 there is no landing
    // sound at all, whatever the light key holds.
    if (position == nullptr || U32Of(avatar, AV_KEY_LANDING_SOUND_DARK, 0) == 0)
        return;
    // The world's ground colour under the avatar; without colour data the
    // ground counts as dark.
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    if (ObWorld* world = ClCollisionManager::GetWorldObject())
        world->GetGroundColorBytes(position->GetPositionVec(OB_SPACE_WORLD), &red, &green, &blue,
                                   &alpha);
    // Red alone decides: 127 is still dark, 128 is light. Without a world red keeps its starting
    // 0, which gives the dark sound.
    const UtKeyId soundKey = red < 128 ? AV_KEY_LANDING_SOUND_DARK : AV_KEY_LANDING_SOUND_LIGHT;
    auto* module = dynamic_cast<MovementPhysics*>(position->GetPhysicsModule());
    MovementEntity* record = MovementPhysics::GetPhysicsEntity(position);
    if (module == nullptr || record == nullptr || module->grounded == 0 ||
        record->velocity.y > 0.0f)
        return;
    const uint32_t sound = RsResourceManager::GetResourceID(U32Of(avatar, soundKey, 0));
    if (sound == kNoSound)
        return;
    const uint16_t channel = SnSoundManager::PlayDefault(sound, position);
    if (channel != SN_CHANNEL_ANY)
        (*avatar)[dkFallingSndChannelID].SetU32(channel);
}

// Leaving the carrier: back in the world where the carrier held it.
void LeaveCarrier(ObBase* avatar) {
    R0CursorShow();
    ObPosition* position = GsAsPosition(avatar);
    if (position != nullptr) {
        // Place and facing are read while the avatar still hangs on the carrier and written back
        // once it is detached, because detaching changes what its own placement is relative to.
        const MpVector3D at = position->GetPositionVec(OB_SPACE_WORLD);
        const MpVector3D facing = position->GetOrientationAtVec();
        if (position->GetParent() != nullptr)
            position->GetParent()->RemoveChild(position);
        position->SetPosition(at, OB_SPACE_WORLD);
        position->SetOrientation(facing, kUp);
    }
    ApplyCameraSettings("WalkCamera", false, false);
    ResetCameraSettings(true, false);
    ShowInterface(true);
}

// Runs while dkAvatarState still holds the old state, and also when a forced change enters the
// same state again. Refusals come only to a frozen avatar, and the frozen state has no leave
// action here, so a refused change never leaves one half undone.
void RunLeaveActions(ObBase* avatar, uint32_t oldState, uint32_t newState) {
    switch (oldState) {
    case AV_STATE_HELD_IDLE:
        (*avatar)[dkResetCamera].SetU32(1);
        break;
    case AV_STATE_READY:
        // EnterReady starts this queue, so each stay in the ready state has its prompts started
        // and stopped as a pair.
        if (AvatarVoicePromptQueue != nullptr)
            AvatarVoicePromptQueue->Stop();
        SnSoundManager::Stop(kChannelAvatar);
        break;
    case AV_STATE_KEY_WALK:
        StopAvatarStepSounds();
        break;
    case AV_STATE_AIRBORNE:
        PlayLandingSound(avatar);
        // Stops the channel only while the jump pad's sound is on it. Another sound playing there
        // carries on.
        if (SnSoundManager::IsPlaying(kChannelAvatar) != 0 &&
            SnSoundManager::GetSoundID(kChannelAvatar) == kSoundJumpPad)
            SnSoundManager::Stop(kChannelAvatar);
        // Undoes the R0CursorHide at the end of LaunchAvatarFromPad.
        R0CursorShow();
        break;
    // The test below compares state numbers, so the place of a state before or after
    // AV_STATE_HELD_STILL decides whether gravity returns. Keep this in mind when adding or
    // reordering states.
    case AV_STATE_SWIM:
        // Held still or frozen in the water, or diving: the avatar keeps
        // floating.
        if (newState < AV_STATE_HELD_STILL) {
            (*avatar)[dkIgnoreGravity].SetU32(0);
            avatar->Erase(dkForwardHeightAdj);
        }
        break;
    case AV_STATE_WALK_TO:
        if (AvatarWalkMarker != nullptr)
            EvEventManager::DeactivateObject(AvatarWalkMarker);
        // Erased so that a destination set up for this walk does not carry over into the next one.
        avatar->Erase(kWalkDestProc);
        break;
    case AV_STATE_CARRIED:
        LeaveCarrier(avatar);
        break;
    default:
        break;
    }
}

void EnterHeld(ObBase* avatar) {
    // Goes by dkSwimming and not by the old state, so an avatar that is frozen in the water shows
    // the swimming idle.
    PlayEntry(avatar, U32Of(avatar, dkSwimming, 0) == 1 ? kAnimSwimIdle : kAnimIdle, kEndless);
}

// Entering the ready state. False when the avatar went back to swimming or
// diving instead (that change already happened).
bool EnterReady(ObBase* avatar, uint32_t oldState, bool force) {
    const uint32_t now = EvEventManager::GetMilliseconds();
    // An avatar held or frozen in the water returns there and not to land. For example, swim then
    // frozen leaves swim as the previous state, so a request for ready becomes a change to swim.
    if (oldState == AV_STATE_HELD_STILL || oldState == AV_STATE_FROZEN) {
        if (U32Of(avatar, dkAvatarPreviousState, 0) == AV_STATE_SWIM) {
            if (!force) {
                // This nested call does the whole change, with its own behaviour list and keys.
                // Returning false then keeps the outer call from writing the ready state over it.
                SetAvatarState(AV_STATE_SWIM, false);
                return false;
            }
            (*avatar)[dkAvatarPreviousState].SetU32(AV_STATE_READY);
            (*avatar)[dkIgnoreGravity].SetU32(0);
        }
        // Having the key is enough; its value is not read.
        if (avatar->HasKey(dkScuba)) {
            if (!force) {
                SetAvatarState(AV_STATE_SCUBA, false);
                return false;
            }
            (*avatar)[dkAvatarPreviousState].SetU32(AV_STATE_READY);
        }
    }
    ObPosition* position = GsAsPosition(avatar);
    if (U32Of(avatar, dkSwimming, 0) != 0 && position != nullptr) {
        MpVector3D point = position->GetPositionVec(OB_SPACE_WORLD);
        if (FindGroundBelow(&point) == nullptr) {
            SetWaterWings(false);
            // Must happen before the idle entry is played below, because EnterSwim left the
            // swimming idle in it.
            AvatarAnimTable[kAnimIdle] = kIdle;
            (*avatar)[dkSwimming].SetU32(0);
        }
    }
    uint32_t current = 0;
    // A pet kick that is still playing is left to finish instead of being cut off by the idle.
    const bool kicking = CurrentAnim(avatar, &current) && current == AvatarAnimTable[kAnimPetKick];
    if (!kicking) {
        // A hit starts afresh on each entry and plays once. Other idles start only when not
        // already current, with a blend only if the change is forced.
        if (AvatarAnimTable[kAnimIdle] == kHit)
            PlayEntry(avatar, kAnimIdle, kOnce);
        else
            KeepEntryPlaying(avatar, kAnimIdle, force ? kBlend : 0);
    }
    // A one-time request: it is erased at once, so later entries do not show the interface again
    // on its account.
    if (avatar->HasKey(dkRestoreHud)) {
        avatar->Erase(dkRestoreHud);
        ShowInterface(true);
    }
    // Entered at 50000 ms, no fidget comes before 53000 and the face fidget is due at 60000.
    AvatarNoFidgetBeforeTime = now + kFidgetHoldMs;
    AvatarFaceFidgetDueTime = now + kFidgetDueMs;
    if (AvatarVoicePromptQueue != nullptr)
        AvatarVoicePromptQueue->Start();
    return true;
}

void EnterSwim(ObBase* avatar, uint32_t oldState) {
    // Only dropping in from a carrier makes the splash.
    if (oldState == AV_STATE_CARRIED) {
        uint16_t channel = GS_CHANNEL_CLICKS;
        SnSoundManager::PlaySound(kSoundSplash, &channel, SN_SETTINGS_OF_SOUND,
                                  SN_PRIORITY_OF_SOUND, true, nullptr);
    }
    AvatarAnimTable[kAnimIdle] = kIdle;
    PlayEntry(avatar, kAnimSwimIdle, kEndless);
    AvatarFaceFidgetDueTime = EvEventManager::GetMilliseconds() + kFidgetDueMs;
    (*avatar)[dkSwimMove].SetF32(0.0f);
    SetWaterWings(true);
    // From here on whatever plays the idle entry gets the swimming idle, until another step such
    // as EnterReady puts kIdle back.
    AvatarAnimTable[kAnimIdle] = kSwimIdle;
}

void EnterScuba(ObBase* avatar) {
    (*avatar)[dkIgnoreGravity].SetU32(0);
    (*avatar)[dkSwimMove].SetF32(0.0f);
    // An avatar that cannot play the scuba idle falls back to the swimming one.
    if (PlayEntry(avatar, kAnimScubaIdle, kEndless) < 0)
        PlayEntry(avatar, kAnimSwimIdle, kEndless);
    AvatarFaceFidgetDueTime = EvEventManager::GetMilliseconds() + kFidgetDueMs;
}

// The avatar must already be a child of the spline: its parent supplies the ride's music here, and
// AvatarSlideProc moves it along that parent. AvatarSlideProc also undoes this setup at the end,
// bringing back cursor, interface, walking camera and music.
void EnterSlide(ObBase* avatar) {
    SnSoundManager::Stop(GS_CHANNEL_VOICE);
    UtDebugPrint("change state to sliding\n");
    PlayEntry(avatar, kAnimSlide, kEndless);
    ArrowCursorHidden();
    ShowInterface(false);
    PlacePetNearAvatar(true, false);
    ReplaceMusic(avatar, avatar->GetParent());
    ApplyCameraSettings("SlideCamera", false, false);
    SetNearClip(kRideNearClip);
}

// Each quest character kept with the avatar goes ahead to a free spot by the
// end of the zip line (searched with the character put there, then brought
// with the arrival effect) and idles there; one without a free spot stays.
void SendKeptCharactersAhead(ObBase* line) {
    auto* spline = dynamic_cast<ObSpline*>(line);
    MpVector3D end;
    // Parameter 1.0 is the end of the line. Without a quest manager, a spline or a point at its
    // end, nobody is moved.
    if (CurrentQuestManager == nullptr || spline == nullptr ||
        spline->GetPositionAt(1.0f, &end) < 0)
        return;
    for (int32_t i = 0; i < kMaxKeptCharacters; ++i) {
        ObBase* kept = CurrentQuestManager->GetKeptCharacter(i);
        if (kept == nullptr)
            break;
        ObPosition* character = GsAsPosition(kept);
        if (character == nullptr)
            continue;
        // The search takes the character as both the one to place and the centre of the ring, so
        // it has to stand at the line's end while the search runs.
        const MpVector3D home = character->GetPositionVec(OB_SPACE_WORLD);
        character->SetPosition(end, OB_SPACE_WORLD);
        MpVector3D spot = end;
        float angle = 0.0f;
        const int32_t found =
            FindPosNextToObject(&spot, character, character, kKeptRingRadius, kKeptSearchHeight,
                                &angle, kKeptAngleStep, false, nullptr, kKeptClearance, 0.0f);
        // Goes back before the result is tested, so a character without a free spot is also home
        // again, and one with a spot is teleported from where it really stood.
        character->SetPosition(home, OB_SPACE_WORLD);
        if (found != 0)
            continue;
        SnSoundManager::PlayDefault(kSoundArrival, character);
        TeleportObjectWithEffect(character, GsPlacement{spot, character->GetOrientationAtVec(), 0},
                                 false);
        // A character without an AI entity is still moved but gets no directive. At the ride's end
        // AvatarZiplineProc drops each kept character's top goal.
        if (AIEntity* entity = AIEntityOf(character))
            IssueDirective(entity, kIdleDirective, kKeptIdlePriority, kNoTarget);
    }
}

// The rest of the zip line's entry, once a frozen avatar has been refused.
void EnterZipline(ObBase* avatar) {
    ShowInterface(false);
    PlacePetNearAvatar(true, false);
    ArrowCursorHidden();
    // The avatar hangs on the handle and the handle on the line, the same chain AvatarZiplineProc
    // follows. If the handle is missing the line is null, and the two calls that take it do
    // nothing.
    ObBase* handle = avatar->GetParent();
    ObBase* line = handle != nullptr ? handle->GetParent() : nullptr;
    ReplaceMusic(avatar, line);
    SendKeptCharactersAhead(line);
    ApplyCameraSettings("ZiplineCamera", false, false);
    SetNearClip(kRideNearClip);
}

// Does less than the slide: music, pet and near clip plane stay as they are.
void EnterRail(ObBase* avatar) {
    UtDebugPrint("change state to rail walk\n");
    PlayEntry(avatar, kAnimWalk, kEndless);
    ArrowCursorHidden();
    ShowInterface(false);
    ApplyCameraSettings("RailCamera", false, false);
}

// Riding on a carrier: attached at its bone "joint3", facing as before.
void EnterCarried(ObBase* avatar) {
    R0CursorHide();
    (*avatar)[dkIgnoreGravity].SetU32(1);
    ObPosition* position = GsAsPosition(avatar);
    const int32_t carrierId = int32_t(U32Of(avatar, dkRideObject, kNoSound));
    ObDraw* carrier = GsAsDraw(RsResourceManager::GetObject(carrierId));
    int32_t bone = -1;
    MpVector3D boneAt;
    // If the carrier or its bone is not found the state is still entered, only unattached. An
    // avatar without a parent is then picked up by AvatarStickToSplineProc when it is near the
    // start of its carrier spline.
    if (position == nullptr || carrier == nullptr ||
        carrier->FindBoneID(UtString("joint3"), &bone) < 0 ||
        carrier->GetBoneWorldPosition(bone, &boneAt) < 0)
        return;
    PlayAnimByName(avatar, kLand, 0.0f, kBlend, kOnce, 1.0f);
    // Read before attaching and set again afterwards, so that the bone's own rotation does not
    // turn the avatar.
    const MpVector3D facing = position->GetOrientationAtVec();
    position->SetPosition(boneAt, OB_SPACE_WORLD);
    if (carrier->AttachChildAtBone(position, bone) >= 0)
        position->SetOrientation(facing, kUp);
    if (ObAnim* anim = GsAsAnim(carrier)) {
        int32_t id = 0;
        // A carrier without a valid current animation starts its animation 0, at half speed like
        // any other.
        if (anim->GetAnimID(&id) < 0 || id < 0)
            id = 0;
        anim->StartAnim(id, 0.0f, uint16_t(kOnce), kCarrierAnimSpeed);
    }
}

// What the enter actions decided.
enum class Entry {
    Entered,    // the change goes on
    Refused,    // a frozen avatar cannot start a ride
    Redirected, // another change took its place and is done
};

Entry RefusedWhenFrozen(uint32_t oldState) {
    return oldState == AV_STATE_FROZEN ? Entry::Refused : Entry::Entered;
}

// Runs before the behaviour list and state keys change, so code called from here still finds the
// old state in them. A state without a case needs no preparation and is simply entered.
Entry RunEnterActions(ObBase* avatar, uint32_t oldState, uint32_t newState, bool force) {
    switch (newState) {
    case AV_STATE_HELD_IDLE:
    case AV_STATE_HELD_STILL:
    case AV_STATE_FROZEN:
        EnterHeld(avatar);
        return Entry::Entered;
    case AV_STATE_READY:
        return EnterReady(avatar, oldState, force) ? Entry::Entered : Entry::Redirected;
    case AV_STATE_KEY_WALK:
        // Chooses the idle for when the walk is over: the dance idle while the theme music channel
        // plays, else the plain one. No animation is started here.
        AvatarAnimTable[kAnimIdle] =
            SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC) != 0 ? kDanceIdle : kIdle;
        return Entry::Entered;
    case AV_STATE_AIRBORNE:
        // Input goes off together with the fall animation. LaunchAvatarFromPad needs
        // dkInputEnabled, so a pad cannot throw the avatar again until it is set once more.
        PlayEntry(avatar, kAnimFall, kOnce);
        (*avatar)[dkInputEnabled].SetU32(0);
        (*avatar)[dkIgnoreGravity].SetU32(0);
        if (U32Of(avatar, dkSwimming, 0) == 1) {
            SetWaterWings(false);
            (*avatar)[dkSwimming].SetU32(0);
        }
        return Entry::Entered;
    case AV_STATE_SLIDE:
        // Tested before EnterSlide, so a refused ride has hidden no interface and paused no music.
        if (oldState == AV_STATE_FROZEN)
            return Entry::Refused;
        EnterSlide(avatar);
        return Entry::Entered;
    case AV_STATE_IDLE_ANIM:
        PlayEntry(avatar, kAnimIdle, kEndless);
        return Entry::Entered;
    case AV_STATE_PET_KICK:
        PlayEntry(avatar, kAnimPetKick, kOnce);
        return Entry::Entered;
    case AV_STATE_WHISTLE:
        PlayEntry(avatar, kAnimWhistle, kOnce);
        return Entry::Entered;
    case AV_STATE_WAVE:
        PlayEntry(avatar, kAnimWave, kOnce);
        return Entry::Entered;
    case AV_STATE_SWIM:
        EnterSwim(avatar, oldState);
        return Entry::Entered;
    case AV_STATE_SWING:
        // Guards the table lookup: AvatarSwingIndex is used as an index only when it is one of the
        // two swing entries.
        if (AvatarSwingIndex == kAnimSwingFirst || AvatarSwingIndex == kAnimSwingSecond)
            PlayEntry(avatar, AvatarSwingIndex, kOnce);
        return Entry::Entered;
    case AV_STATE_SCUBA:
        EnterScuba(avatar);
        return Entry::Entered;
    case AV_STATE_REACTION:
        // A swing that is still playing is not cut off by the reaction. The reaction's camera
        // change is skipped with it, since PlayAvatarReaction does both.
        if (!IsEntryCurrent(avatar, kAnimSwingFirst) && !IsEntryCurrent(avatar, kAnimSwingSecond))
            PlayAvatarReaction(avatar);
        if (CurrentMainInterface != nullptr)
            CurrentMainInterface->ShowFirstPanel();
        return Entry::Entered;
    case AV_STATE_ZIPLINE:
        SnSoundManager::Stop(GS_CHANNEL_VOICE);
        KeepEntryPlaying(avatar, kAnimZipIdle, 0);
        if (oldState == AV_STATE_FROZEN)
            return Entry::Refused;
        EnterZipline(avatar);
        return Entry::Entered;
    case AV_STATE_WALK_TO:
        // Direction 0 plays the walk at speed -1, that is backwards. A missing key counts as 1 and
        // plays it forwards.
        KeepEntryPlaying(avatar, kAnimWalk, kBlend,
                         U32Of(avatar, dkWalkDirection, 1) == 0 ? -1.0f : 1.0f);
        return RefusedWhenFrozen(oldState);
    case AV_STATE_RAIL:
        if (oldState == AV_STATE_FROZEN)
            return Entry::Refused;
        EnterRail(avatar);
        return Entry::Entered;
    case AV_STATE_CARRIED:
        EnterCarried(avatar);
        return Entry::Entered;
    default:
        return Entry::Entered;
    }
}

// State 13 ends when its swing animation finishes: one that cannot play (an
// empty entry, or one the avatar lacks) counts as finished at once, so the
// request takes the avatar back in the next frame.
bool SwingPlays(ObBase* avatar) {
    // Asked after RunEnterActions has tried to play the swing, so the current animation shows
    // whether it really started.
    return (AvatarSwingIndex == kAnimSwingFirst || AvatarSwingIndex == kAnimSwingSecond) &&
           IsEntryCurrent(avatar, AvatarSwingIndex);
}

} // namespace

// Indexed by state number, so the rows must stay in the order of the AV_STATE values. A row left
// out would shift the later ones, and the last state would get a null behaviour list.
const AvatarStateRow AvatarStateTable[AV_STATE_COUNT] = {
    {kHeldIdleList, 0}, {kReadyList, 0},    {kKeyWalkList, 0},  {kAirborneList, 0},
    {kKeysOnlyList, 0}, {kSlideList, 0},    {kIdleAnimList, 0}, {kPetKickList, 0},
    {kWhistleList, 0},  {kHeldIdleList, 0}, {kSwimList, 0},     {kStillList, 0},
    {kStillList, 0},    {kSwingList, 0},    {kScubaList, 0},    {kHeldIdleList, 0},
    {kZiplineList, 0},  {kWalkToList, 0},   {kRailList, 0},     {kLandingCheckList, 0},
    {kCarriedList, 0},
};

int32_t AvatarNoOpProc(ObBase*, uint32_t) {
    return OB_RESULT_GO_ON;
}

// Returns true when a change took place, including one that was redirected to another state, and
// false when nothing was to be done or the change was refused.
bool SetAvatarState(uint32_t newState, bool force) {
    ObBase* avatar = AvatarObject();
    // Without an avatar, or for a state without a row, nothing is changed:
    // no leave action runs and no key is written.
    if (avatar == nullptr || newState >= AV_STATE_COUNT)
        return false;
    const uint32_t oldState = (*avatar)[dkAvatarState].GetU32Value();
    // ApplyRequestedAvatarState calls this on each run, mostly with the current state, so the
    // unforced case has to end here without side effects.
    if (oldState == newState && !force)
        return false;
    UtDebugPrint("Set Avatar state %d", int(newState));
    RunLeaveActions(avatar, oldState, newState);
    const Entry entry = RunEnterActions(avatar, oldState, newState, force);
    // After a redirect the nested call has already written list and keys. After a refusal
    // dkAvatarNextState keeps its value, so a request made through it is tried again the next time
    // ApplyRequestedAvatarState runs.
    if (entry != Entry::Entered)
        return entry == Entry::Redirected;
    avatar->SetBehaviourList(AvatarStateTable[newState].behaviours);
    (*avatar)[dkAvatarPreviousState].SetU32(oldState);
    (*avatar)[dkAvatarState].SetU32(newState);
    (*avatar)[dkAvatarNextState].SetU32(newState);
    // Entered from ready with a swing that cannot play, the state becomes swing but the next state
    // is ready, and ApplyRequestedAvatarState then changes back.
    if (newState == AV_STATE_SWING && !SwingPlays(avatar))
        (*avatar)[dkAvatarNextState].SetU32(oldState);
    return true;
}

void SetAvatarStateService(uint32_t newState, bool force) {
    SetAvatarState(newState, force);
}

uint32_t GetAvatarState() {
    ObBase* avatar = AvatarObject();
    // The 0 given without an avatar is also the number of the first state, so callers cannot tell
    // the two apart.
    return avatar != nullptr ? (*avatar)[dkAvatarState].GetU32Value() : 0;
}

uint32_t GetAvatarPreviousState() {
    ObBase* avatar = AvatarObject();
    return avatar != nullptr ? (*avatar)[dkAvatarPreviousState].GetU32Value() : 0;
}

uint32_t GetAvatarSubState(ObBase* object) {
    return object != nullptr ? U32Of(object, dkAvatarSubState, 0) : 0;
}

int32_t ApplyRequestedAvatarState(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    // The object only supplies the request; the change itself is made on the avatar that
    // AvatarObject returns.
    const uint32_t requested = (*object)[dkAvatarNextState].GetU32Value();
    // The separate result tells the caller that the object's behaviour list has just been
    // replaced.
    return SetAvatarState(requested, false) ? AV_RESULT_STATE_CHANGED : OB_RESULT_GO_ON;
}

// The object may be the pet as well as the avatar. Both play through the same reaction entry of
// the avatar's table.
int32_t PlayAvatarReaction(ObBase* object) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    SelectCamera(kReactionCamera);
    const uint32_t mode = U32Of(object, dkRewardAnimMode, 0);
    const uint32_t reward =
        CurrentQuestManager != nullptr ? CurrentQuestManager->GetRewardAnimation() : kNoRewardAnim;
    uint32_t reaction = kReactPos;
    // A quest reward counts only in mode 0: with a reward set but mode 2 the result is
    // ReactPosSup. In mode 0 without a reward the pet does its back flip, and the avatar plays
    // ReactPos.
    if (reward != kNoRewardAnim && reward != 0 && mode == kRewardModeQuest)
        reaction = reward;
    else if (mode == kRewardModeSuper)
        reaction = kReactPosSup;
    else if (object == GetPet(false))
        reaction = kBackFlip;
    // The entry must be written first, because PlayEntry looks the key up in the table.
    AvatarAnimTable[kAnimReaction] = reaction;
    const int32_t result = PlayEntry(object, kAnimReaction, kOnce);
    // These values are not put back here; they stay on the follow camera until something else
    // writes them.
    if (ObBase* camera = GameCamera(FOLLOW_CAMERA_INDEX)) {
        (*camera)[kCamOffsetX].SetF32(0.0f);
        (*camera)[kCamOffsetY].SetF32(4.2f);
        (*camera)[kCamOffsetZ].SetF32(0.0f);
        (*camera)[kCamDistance].SetF32(10.0f);
        (*camera)[kCamFocusHeight].SetF32(-1.8f);
    }
    SetCameraPosition();
    return result;
}

void StopAvatarStepSounds() {
    // Steps use two channels, and both have to be silenced when the key walk ends.
    for (uint16_t channel : {AV_STEP_CHANNEL_ALT, AV_STEP_CHANNEL})
        if (SnSoundManager::IsPlaying(channel) != 0)
            SnSoundManager::Stop(channel);
}
