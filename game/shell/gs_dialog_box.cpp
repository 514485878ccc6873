/*
 * Runs two-button boxes that may delete themselves while handling an event. The constructor makes
 * the screen and listens to it; HandleEvent lets the shared button handler find completed clicks
 * and passes them to the virtual button methods, whose default is to delete the object. The exit
 * dialog also takes input away from the map or the avatar while it is open, and adds a third way
 * out through the credits item.
 */
#include "game/shell/gs_dialog_box.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_position.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_main_interface.h"

namespace {

constexpr uint16_t kVoiceChannel = 1;
constexpr uint32_t kMapMode = 1;
constexpr uint32_t kReleased = 0x2; // UiEvent::buttons: released in this frame

UiItem* ScreenItem(UiInterface* screen, uint32_t id) {
    return screen != nullptr ? screen->GetItem(int32_t(id)) : nullptr;
}

} // namespace

// ---- UiDialogBox ----

UiDialogBox::UiDialogBox(uint32_t interfaceId, uint32_t firstButtonId, uint32_t secondButtonId) {
    screen = RsResourceManager::CreateUiInterface(interfaceId, GS_DIALOG_EXTRA_ITEMS);
    if (screen != nullptr) {
        screen->SetEventListener(this);
        GrGraphicsManagerAddInterface(GS_DIALOG_CHANNEL, screen);
    }
    firstButton = ScreenItem(screen, firstButtonId);
    secondButton = ScreenItem(screen, secondButtonId);
}

UiDialogBox::~UiDialogBox() {
    // Tells every handler still on the stack to stop when control returns to it; a token marked
    // this way also leaves the freed list head alone.
    DialogLifeToken::EndAll(lifeTokens);
    if (screen != nullptr) {
        // The screen can outlive the dialog when its deletion is put off, so it must not keep a
        // pointer to this listener.
        screen->SetEventListener(nullptr);
        if (screen->GetChannelID() >= 0)
            GrGraphicsManagerRemoveInterface(screen);
        // Deleted after the interface's own pass when it is being processed.
        screen->RemoveAndDelete();
        screen = nullptr;
    }
}

void UiDialogBox::HandleEvent(UiEvent* event) {
    if (event == nullptr || event->kind != UI_EVENT_ITEM)
        return;
    UiItem* clicked = ButtonRolloverHandler(event);
    // Tested before the comparisons: a button missing from the resource is null too and would
    // otherwise match an event without a click.
    if (clicked == nullptr)
        return;
    if (clicked == firstButton)
        OnFirstButton();
    else if (clicked == secondButton)
        OnSecondButton();
}

void UiDialogBox::OnFirstButton() {
    Close();
}

void UiDialogBox::OnSecondButton() {
    Close();
}

void UiDialogBox::Close() {
    delete this;
}

// ---- MainExitDB ----

MainExitDB::MainExitDB()
    : UiDialogBox(MAIN_EXIT_INTERFACE, MAIN_EXIT_QUIT_BUTTON, MAIN_EXIT_STAY_BUTTON) {
    BrvMainInterface* world = CurrentMainInterface;
    if (world != nullptr)
        world->ShowInterface(false, false);
    // Blocks the map in map mode, otherwise the avatar, also when there is no main interface.
    // OnSecondButton repeats this test to undo it, so the mode must not change while the dialog is
    // open.
    if (world != nullptr && world->mode == kMapMode) {
        if (world->mapScreen != nullptr)
            world->mapScreen->SetCursorInteractive(false);
    } else {
        SetAvatarState(AV_STATE_FROZEN, false);
    }
    SnSoundManager::PlayDefault(MAIN_EXIT_OPEN_SOUND, nullptr);
}

void MainExitDB::OnFirstButton() {
    SnSoundManager::Stop(kVoiceChannel);
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->quitRequested = true;
}

void MainExitDB::OnSecondButton() {
    SnSoundManager::Stop(kVoiceChannel);
    BrvMainInterface* world = CurrentMainInterface;
    if (world != nullptr && world->mode == kMapMode) {
        if (world->mapScreen != nullptr)
            world->mapScreen->SetCursorInteractive(true);
    } else {
        SetAvatarState(AV_STATE_READY, false);
    }
    if (world != nullptr)
        world->ShowInterface(true, false);
    Close();
}

void MainExitDB::HandleEvent(UiEvent* event) {
    DialogLifeToken token(&lifeTokens);
    UiDialogBox::HandleEvent(event);
    // The token is asked first because the base call may have deleted the dialog. The credits item
    // needs only a release over it, not a press on the same item.
    if (!token.Alive() || event == nullptr || event->kind != UI_EVENT_ITEM ||
        event->item == nullptr || (event->buttons & kReleased) == 0)
        return;
    ObPosition* object = event->item->GetObject();
    if (object == nullptr || object->GetType() != MAIN_EXIT_CREDITS_TYPE)
        return;
    GsSetArrivalMarkerName(GS_MARKER_CREDITS_AVATAR);
    // Must come before ChangeLevel, so that the area being left is recorded and not the credits.
    SaveLastLevel();
    ChangeLevel(GS_LEVEL_CREDITS);
    // Close would delete the object a second time if the level change had already done so.
    if (token.Alive())
        Close();
}
