/*
 * Prepares an area's sound channels and listener, then lets a controller object run two
 * procedures: one fades the theme music, the other picks who hears. The controller's keys hold the
 * fade's state, so other code asks for music by writing them. A direction of 0 sends a frame to
 * StepIdle, which starts fades; any other goes to StepFade, which moves the volume and, at volume
 * 0, stops the old music and starts the wanted one. SetUpLevelSound has to come first, since it
 * makes the controller and its keys.
 */
#include "game/shell/gs_level_sound.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"

#include <algorithm>

using GsInterfaceKeys::dkMusicFadeDirection;
using GsInterfaceKeys::dkMusicVolume;

ObBase* LevelMusicController = nullptr;
bool LevelMusicSwitch = true;

namespace {

constexpr uint16_t kMusicPriority = 0xFFFF;
constexpr uint32_t kFollowCameraIndex = 1;
constexpr uint32_t kAvatarStateListening = 11; // the avatar hears for the camera

const ObjectBehaviour kNoMusicList[] = {nullptr};
const ObjectBehaviour kMusicList[] = {MusicControllerProc, SoundListenerProc, BehaviourEndProc,
                                      nullptr};
// The controller's list is picked from these by the music-list selector.
const ObjectBehaviour* const kMusicLists[] = {kNoMusicList, kMusicList};
// Starts at the empty list; SetUpLevelSound sets 1 before it picks, so the controller made there
// runs both procedures.
uint16_t g_musicList = 0;

uint32_t U32Of(const ObBase& object, UtKeyId key, uint32_t absent) {
    auto found = object.Find(key);
    return found != object.end() ? found->second.GetU32Const() : absent;
}
int32_t S32Of(const ObBase& object, UtKeyId key) {
    auto found = object.Find(key);
    return found != object.end() ? found->second.GetS32Const() : 0;
}
float F32Of(const ObBase& object, UtKeyId key, float absent) {
    auto found = object.Find(key);
    return found != object.end() ? found->second.GetF32Const() : absent;
}

ObPosition* AvatarPosition() {
    return dynamic_cast<ObPosition*>(AvatarObject());
}

// Stores the controller's volume and gives it to channel 0.
void SetMusicVolume(ObBase& controller, float volume) {
    // The two must stay equal: StepFade counts on from the stored volume, while StepIdle also
    // reads the channel's.
    controller[dkMusicVolume] = UtVariant(volume);
    SnSoundManager::SetVolume(GS_CHANNEL_THEME_MUSIC, volume);
}

// One frame of a running fade.
void StepFade(ObBase& controller, int32_t direction) {
    float volume = F32Of(controller, dkMusicVolume, 0.0f);
    float target = F32Of(controller, dkMusicMaxVolume, 1.0f);
    // Music changes only at volume 0, so the old one is never cut off while heard. From silence
    // the frames give 0.4, 0.8 and 1.0, and the one after that ends the fade.
    if (volume == 0.0f) {
        SnSoundManager::Stop(GS_CHANNEL_THEME_MUSIC);
        const uint32_t music = U32Of(controller, dkMusicID, GS_MUSIC_NONE);
        if (music == GS_MUSIC_NONE) {
            controller[dkMusicFadeDirection] = UtVariant(int32_t(0));
            return;
        }
        // A sound the layer cannot play leaves the channel silent; the fade
        // runs on to its target all the same.
        uint16_t channel = GS_CHANNEL_THEME_MUSIC;
        SnSoundManager::PlaySound(music, &channel, SN_SETTINGS_OF_SOUND, kMusicPriority, true,
                                  nullptr);
        controller[dkMusicFadeDirection] = UtVariant(int32_t(1));
        // A change of music arrives here with the target at 0.0, left by StepIdle for the
        // fade-out; unless it is raised, the new music would stay at 0 and be started again on the
        // next frame.
        target = 1.0f;
        controller[dkMusicMaxVolume] = UtVariant(target);
        volume = std::min(volume + GS_MUSIC_FADE_STEP, target);
    } else if (target == volume) {
        // The exact comparison works because min and max hand back the target itself once a step
        // would pass it.
        controller[dkMusicFadeDirection] = UtVariant(int32_t(0));
        return;
    } else if (direction > 0) {
        volume = std::min(volume + GS_MUSIC_FADE_STEP, target);
    } else {
        volume = std::max(std::max(volume - GS_MUSIC_FADE_STEP, target), 0.0f);
    }
    SetMusicVolume(controller, volume);
}

// Idle: a channel volume away from the target starts a fade towards it;
// at the check time the wanted music is compared with the playing one.
void StepIdle(ObBase& controller) {
    const float target = F32Of(controller, dkMusicMaxVolume, 1.0f);
    const uint32_t now = EvEventManager::GetMilliseconds();
    const uint32_t nextCheck = U32Of(controller, GS_MUSIC_NEXT_CHECK_KEY, 0);
    if (now < nextCheck) {
        // Before the check time only the volume is corrected. A channel at 0 is left alone, so
        // silence lasts until a check is due.
        const float current = SnSoundManager::GetVolume(GS_CHANNEL_THEME_MUSIC);
        if (current > target)
            controller[dkMusicFadeDirection] = UtVariant(int32_t(-1));
        else if (current > 0.0f && current < target)
            controller[dkMusicFadeDirection] = UtVariant(int32_t(1));
        return;
    }
    if (LevelMusicSwitch) {
        const uint32_t music = U32Of(controller, dkMusicID, GS_MUSIC_NONE);
        const float volume = F32Of(controller, dkMusicVolume, 0.0f);
        const bool playing = SnSoundManager::IsPlaying(GS_CHANNEL_THEME_MUSIC) != 0 &&
                             SnSoundManager::GetSoundID(GS_CHANNEL_THEME_MUSIC) == music;
        // With the wanted music on, or silence, a rising fade is enough: StepFade starts the music
        // itself at volume 0.
        if (playing || volume == 0.0f) {
            controller[dkMusicFadeDirection] = UtVariant(int32_t(1));
        } else {
            // Something else is still heard, so it fades out first, with one step taken now: 1.0
            // goes to 0.6, StepFade then gives 0.2 and 0.0, and the frame after that starts the
            // wanted music.
            controller[dkMusicFadeDirection] = UtVariant(int32_t(-1));
            controller[dkMusicMaxVolume] = UtVariant(0.0f);
            SetMusicVolume(controller, std::max(volume - GS_MUSIC_FADE_STEP, 0.0f));
        }
    }
    // The check time moves on even with the switch off, so a later request has to write this key
    // again to be looked at soon.
    controller[GS_MUSIC_NEXT_CHECK_KEY] = UtVariant(now + GS_MUSIC_CHECK_MS);
}

} // namespace

void SetUpLevelSound() {
    g_musicList = 1;
    MainInterfaceSoundsPlaying = 0;
    uint16_t first = GS_FREE_CHANNEL_FIRST;
    uint16_t last = GS_FREE_CHANNEL_LAST;
    SnSoundManager::SetFreeChannelRange(&first, &last);
    SnSoundManager::SetListener(AvatarPosition()); // none in interiors without an avatar
    SnSoundManager::SetRolloffScale(GS_SOUND_ROLLOFF_SCALE);
    SnSoundManager::SetListenerVelocity(false);
    SnSoundManager::SetChannelGroup(GS_CHANNEL_VOICE, UtStrGetChars(GsVoiceGroupName.Buffer()));
    SnSoundManager::SetAllGroupVolumes(1.0f);

    ObBase* controller =
        GsLevelScoped(&LevelMusicController, RsResourceManager::CreateBaseObject());
    if (controller != nullptr) {
        if (ObBase* world = RsResourceManager::GetWorldObject())
            (*world)[GS_WORLD_MUSIC_CONTROLLER_KEY] = UtVariant(uint32_t(controller->GetID()));
        controller->SetBehaviourList(kMusicLists[g_musicList]);
        // The keys set next name no music and put the check GS_MUSIC_CHECK_MS ahead, so the
        // controller stays silent until a request brings the check forward.
        EvEventManager::ActivateObject(controller);
        (*controller)[dkMusicID] = UtVariant(GS_MUSIC_NONE);
        (*controller)[dkMusicVolume] = UtVariant(0.0f);
        (*controller)[dkMusicMaxVolume] = UtVariant(1.0f);
        (*controller)[dkMusicFadeDirection] = UtVariant(int32_t(0));
        (*controller)[GS_MUSIC_NEXT_CHECK_KEY] =
            UtVariant(EvEventManager::GetMilliseconds() + GS_MUSIC_CHECK_MS);
    }
    // Every channel reports to the game's hook, up to the first one the
    // sound layer does not have.
    for (uint32_t channel = 0; channel <= 0xFFFF; ++channel) {
        // The counter is 32 bits wide so that the loop can end after channel 65535; a 16-bit one
        // would wrap to 0.
        if (SnSoundManager::SetChannelCallback(uint16_t(channel), SoundChannelEventHook) ==
            SN_ERR_BAD_CHANNEL)
            break;
    }
    SnSoundManager::SetVolume(GS_CHANNEL_THEME_MUSIC, controller != nullptr
                                                          ? F32Of(*controller, dkMusicVolume, 0.0f)
                                                          : 0.0f);
}

int32_t MusicControllerProc(ObBase* controller, uint32_t) {
    if (controller == nullptr)
        return OB_RESULT_GO_ON;
    const int32_t direction = S32Of(*controller, dkMusicFadeDirection);
    if (direction != 0)
        StepFade(*controller, direction);
    else
        StepIdle(*controller);
    return OB_RESULT_GO_ON;
}

int32_t SoundListenerProc(ObBase*, uint32_t) {
    ObPosition* camera = CurrentCamera;
    if (camera != nullptr && SnSoundManager::GetListener() == camera)
        return OB_RESULT_GO_ON;
    ObPosition* avatar = AvatarPosition();
    // One of the three conditions is enough for the avatar to hear; otherwise the camera does.
    // Either pointer may be null and is handed on as it is, which means no listener.
    const bool avatarHears = CurrentCameraIndex == kFollowCameraIndex ||
                             (avatar != nullptr && GetAvatarState() == kAvatarStateListening) ||
                             MainInterfacePhotoModeOn();
    if (avatarHears) {
        if (SnSoundManager::GetListener() != avatar)
            SnSoundManager::SetListener(avatar);
    } else {
        SnSoundManager::SetListener(camera);
    }
    return OB_RESULT_GO_ON;
}
