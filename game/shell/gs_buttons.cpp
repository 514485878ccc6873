// 3D buttons: animations, the rollover sound, press and release, the
// first-click line and the voice-over skip.

#include "game/shell/gs_buttons.h"

#include "game/avatar/av_cameras.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"

#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <cstdio>

using namespace GsButtonKeys;

UiItem* ButtonLastItem = nullptr;
// The item that holds the mouse press; a click needs the release to arrive on this same item. The
// pointer doesn't own the item.
UiItem* ButtonPressedItem = nullptr;
// Becomes true with the first leave event, so a button already under the cursor when a run starts
// stays silent until the cursor has left some button.
bool ButtonRolloverArmed = false;

namespace {

bool VoiceOverSkip = false;

constexpr uint32_t kButtonHeld = 0x1;
constexpr uint32_t kButtonReleased = 0x2;
constexpr uint32_t kNoSound = 0xFFFFFFFF;

ObAnim* ItemAnim(UiItem* item) {
    return item != nullptr ? GsAsAnim(item->GetObject()) : nullptr;
}

int32_t AnimIdOf(ObAnim* anim, UtKeyId key) {
    int32_t id = -1;
    // Ids start at 0, so -1 stands for no animation and callers test for id >= 0.
    return anim->FindAnimIDByKey(key, &id) == 0 ? id : -1;
}

int32_t CurrentAnimId(ObAnim* anim) {
    int32_t id = -1;
    return anim != nullptr && anim->GetAnimID(&id) == 0 ? id : -1;
}

// Starts the first of the keys the object has (0: none), from its start at
// speed 1.0.
void PlayFirstOf(UiItem* item, UtKeyId key, UtKeyId fallback, uint16_t loops) {
    ObAnim* anim = ItemAnim(item);
    if (anim == nullptr)
        return;
    int32_t id = AnimIdOf(anim, key);
    // Up and Disabled fall back to Still; Down, Highlight and Flash have no fallback and leave the
    // object as it is.
    if (id < 0 && fallback != 0)
        id = AnimIdOf(anim, fallback);
    if (id >= 0)
        anim->StartAnim(id, 0.0f, loops, 1.0f);
}

// Plays the animation unless it is the current one already.
void PlayUnlessCurrent(UiItem* item, UtKeyId key) {
    ObAnim* anim = ItemAnim(item);
    if (anim == nullptr)
        return;
    const int32_t id = AnimIdOf(anim, key);
    // Over events keep coming while the cursor rests on a button; without this comparison each of
    // them would start the animation again from its first frame.
    if (id >= 0 && id != CurrentAnimId(anim))
        anim->StartAnim(id, 0.0f, 0, 1.0f);
}

uint32_t ChannelSound(uint16_t channel) {
    return SnSoundManager::GetSoundID(channel);
}

void StopRollover(ObBase* object) {
    // A due time exists only once a rollover is waiting or spent, so a button without one leaves
    // the voice channel alone.
    if (object == nullptr || !object->HasKey(dkRolloverTime))
        return;
    object->Erase(dkRolloverTime);
    const int64_t sound = GsKeyNumber(object, dkRolloverID, -1);
    // Stops the channel only if it holds this button's own sound; another voice playing there
    // isn't cut off.
    if (sound >= 0 && ChannelSound(BUTTON_VOICE_CHANNEL) == uint32_t(sound))
        SnSoundManager::Stop(BUTTON_VOICE_CHANNEL);
}

void ServeRollover(ObBase* object) {
    if (object == nullptr || !ButtonRolloverArmed)
        return;
    // The name is resolved once and the id is kept on the object. An unknown name stores nothing,
    // so the lookup is tried again at the next event.
    if (object->HasKey(dkRolloverSoundName) && !object->HasKey(dkRolloverID)) {
        const int64_t name = GsKeyNumber(object, dkRolloverSoundName, -1);
        const uint32_t id = name >= 0 ? RsResourceManager::GetResourceID(uint32_t(name)) : kNoSound;
        if (id != kNoSound)
            (*object)[dkRolloverID].SetU32(id);
    }
    const int64_t sound = GsKeyNumber(object, dkRolloverID, -1);
    if (sound < 0)
        return;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (!object->HasKey(dkRolloverTime)) {
        // The wait begins only when the mouse has moved away from the position the camera last
        // noted, so a button that turns up under a resting cursor doesn't speak.
        if (R0MouseGetX() != CameraLastMouseX || R0MouseGetY() != CameraLastMouseY)
            (*object)[dkRolloverTime].SetU32(now + BUTTON_ROLLOVER_DELAY_MS);
        return;
    }
    UtVariant& due = (*object)[dkRolloverTime];
    // Plays strictly after the due time, and once per visit: the spent mark blocks further plays
    // until the time is erased by a leave or a new enter.
    if (due.GetType() != UT_TYPE_ULONG || due.GetU32Const() == BUTTON_ROLLOVER_SPENT ||
        now <= due.GetU32Const())
        return;
    // Marked spent before the channel is checked, so a line that finds the channel busy is dropped
    // rather than played late.
    due.SetU32(BUTTON_ROLLOVER_SPENT);
    if (ChannelSound(BUTTON_VOICE_CHANNEL) == kNoSound)
        SnSoundManager::PlayDefault(uint32_t(sound), nullptr);
}

// A button's line plays once per child: the child's record keeps a mark
// under the screen's id and the button's type key.
void ConsiderFirstClickLine(UiInterface* ui, ObBase* object) {
    const int64_t sound = GsKeyNumber(object, dkSoundID, -1);
    if (sound < 0)
        return;
    TUTREC* keeper = GetGlobalTUTREC();
    char screen[16];
    // The screen's id in decimal is the sub-path: 0x1F00000 becomes "32505856". Without an
    // interface it is "4294967295", whose ten digits still fit the buffer.
    std::snprintf(screen, sizeof screen, "%lu",
                  static_cast<unsigned long>(uint32_t(ui != nullptr ? ui->GetType() : -1)));
    const UtString subPath(screen);
    UtVariant mark;
    // Any value under the key counts as the mark, whatever its type. Without a keeper nothing can
    // be remembered, so the line is scheduled at each click.
    if (keeper != nullptr &&
        keeper->GetUserValueById(subPath, object->GetTypeKey(), mark, -1, false) &&
        mark.GetType() != UT_TYPE_NONE)
        return;
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->ScheduleEvent(uint32_t(GsKeyNumber(object, dkNPC, 0)),
                                                uint32_t(sound), BUTTON_LINE_PRIORITY,
                                                BUTTON_LINE_FLAGS, uint32_t(-1));
    if (keeper != nullptr)
        keeper->SetUserValueById(subPath, object->GetTypeKey(), UtVariant(uint32_t(1)), -1, false);
}

} // namespace

void PlayButtonUpAnim(UiItem* item) {
    PlayFirstOf(item, Up, Still, 0);
}

void PlayButtonDownAnim(UiItem* item) {
    PlayFirstOf(item, Down, 0, 0);
}

void PlayButtonHighlightAnim(UiItem* item) {
    PlayFirstOf(item, Highlight, 0, 0);
}

void PlayButtonDisabledAnim(UiItem* item) {
    PlayFirstOf(item, Disabled, Still, 0);
}

void PlayButtonFlashAnim(UiItem* item, uint16_t loops) {
    PlayFirstOf(item, Flash, 0, loops);
}

// Gives the key of the current animation, not its id; -1 when the item has no animated object or
// the query fails.
int32_t GetButtonAnimKey(UiItem* item) {
    ObAnim* anim = ItemAnim(item);
    int32_t key = -1;
    if (anim == nullptr || anim->GetAnimKey(&key) != 0)
        return -1;
    return key;
}

// Turns the stream of enter, over and leave events into clicks. An over event with the button held
// makes the item the pressed one and plays Down; the following release over it plays Up and
// returns the item. Every other event returns null, so a caller sees each click once.
UiItem* ButtonRolloverHandler(UiEvent* event) {
    if (event == nullptr || event->kind != UI_EVENT_ITEM || event->item == nullptr)
        return nullptr;
    UiItem* item = event->item;
    ObBase* object = item->GetObject();

    // Leaving drops the press, so letting go outside the button is no click on it. It also arms
    // the rollover sounds for the next button.
    if (event->action == UI_EVENT_LEAVE) {
        StopRollover(object);
        if (item->GetCursorInteractive())
            PlayButtonUpAnim(item);
        ButtonPressedItem = nullptr;
        ButtonLastItem = nullptr;
        ButtonRolloverArmed = true;
        return nullptr;
    }
    if (event->action != UI_EVENT_ENTER && event->action != UI_EVENT_OVER)
        return nullptr;
    // Entering starts the wait anew, even if an earlier rollover was left waiting or spent.
    if (event->action == UI_EVENT_ENTER && object != nullptr && object->HasKey(dkRolloverID))
        object->Erase(dkRolloverTime);
    ServeRollover(object);

    UiItem* clicked = nullptr;
    if ((event->buttons & kButtonHeld) != 0) {
        // The first item seen with the button held takes the press; another item can't take it
        // over or play Down until it is given up.
        if (ButtonPressedItem == nullptr)
            ButtonPressedItem = item;
        if (ButtonPressedItem == item)
            PlayUnlessCurrent(item, Down);
    } else if (ButtonPressedItem == nullptr) {
        PlayUnlessCurrent(item, Highlight);
    } else if (ButtonPressedItem == item) {
        // The button is no longer held here. With the release flag this is a click; without it the
        // press is simply dropped. Both ways the item goes back to Up.
        if ((event->buttons & kButtonReleased) != 0) {
            clicked = item;
            StopRollover(object);
            if (object != nullptr)
                ConsiderFirstClickLine(event->ui != nullptr ? event->ui : item->GetInterface(),
                                       object);
        }
        PlayButtonUpAnim(item);
        ButtonPressedItem = nullptr;
    } else {
        // The press belonged to another item, so it ends without a click on either.
        ButtonPressedItem = nullptr;
    }

    ButtonLastItem = item;
    // An object picked in the world doesn't stay picked while the cursor is on a button.
    if (GetPickedObject() != nullptr)
        ClearPickedObject();

    // The consequences of a click come last, when the press is already cleared, so code reached
    // from here finds no item still pressed.
    if (clicked != nullptr) {
        if (CurrentTutorialManager != nullptr)
            CurrentTutorialManager->OnItemClicked(clicked);
        if (CurrentVoiceOverDisplay != nullptr)
            CurrentVoiceOverDisplay->StopVoice();
        const int64_t upSound = GsKeyNumber(object, dkMouseUpSoundID, -1);
        // Both a missing key, read as -1, and a stored 0xFFFFFFFF mean that there is no sound.
        if (object != nullptr && upSound >= 0 && uint32_t(upSound) != kNoSound)
            SnSoundManager::PlayDefault(uint32_t(upSound), nullptr);
    }
    return clicked;
}

// Forgets the item pointers of the previous run, and turns off both the rollover sounds and the
// skip until something enables them again.
void ButtonsResetRunState() {
    ButtonPressedItem = nullptr;
    ButtonLastItem = nullptr;
    ButtonRolloverArmed = false;
    VoiceOverSkip = false;
}

// ---- Voice-over skip ----

void EnableVoiceOverSkip(bool on) {
    VoiceOverSkip = on;
}

bool VoiceOverSkipEnabled() {
    return VoiceOverSkip;
}

// The skip acts on the release, not the press, and only while EnableVoiceOverSkip has it on and
// the voice channel is playing. It goes on in every case, so the entries after it in the list
// still get their turn.
int32_t VoiceOverSkipProc(ObBase*, uint32_t) {
    const bool released = (R0MouseGetButtonsReleased() & 0x1) != 0;
    if (VoiceOverSkip && released && SnSoundManager::IsPlaying(BUTTON_VOICE_CHANNEL))
        SnSoundManager::Stop(BUTTON_VOICE_CHANNEL);
    return OB_RESULT_GO_ON;
}
