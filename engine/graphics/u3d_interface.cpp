/*
 * Runs one interface screen: it makes or loads a UiInterface, listens to its events and turns
 * cursor movement into item states, sounds and clicks. Open has to succeed before items can be
 * made or found, and Close deletes the menus and pop-up boxes still listed here, with the
 * interface itself if asked. An event enters at HandleEvent, goes on to HandleItemEvent, is
 * offered to the open menus and, for a click no menu takes, may open a pop-up box or a menu.
 * Handlers may delete the screen or the item while an event is being handled, so a life token and
 * HasItem are checked after such calls. Update is a separate step that moves the menus and the
 * cursor object along.
 */
#include "engine/graphics/u3d_interface.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/graphics/u3d_button.h"
#include "engine/graphics/u3d_menu.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"

#include <cstring>
#include <new>

namespace {

// The working folder's location bit of the file loads.
constexpr uint32_t U3D_WORKING_FOLDER = 0x40000000;
// Channel 0's mouse flags: a release in this frame (a click).
constexpr uint32_t U3D_MOUSE_HELD = 0x1;
// Tested in an event's buttons as well as in the channel flags that Update reads.
constexpr uint32_t U3D_MOUSE_CLICK = 0x2;

// A range test on the whole word, not a test of one bit: a word such as 0x20000, above the upper
// limit, does not count as selected whatever its lower bits hold.
bool IsSelectedWord(int32_t state) {
    return state >= U3D_STATE_SELECTED && state <= 0x1FFFF;
}

// A null source leaves the target as it was, which lets SetStateColors change some colours and
// keep the others.
void CopyColor(float to[4], const float from[4]) {
    if (from != nullptr)
        std::memcpy(to, from, 4 * sizeof(float));
}

void SetColor(float to[4], float r, float g, float b, float a) {
    const float value[4] = {r, g, b, a};
    CopyColor(to, value);
}

} // namespace

U3DInterface::U3DInterface() {
    U3DInterface::Reset();
}

U3DInterface::~U3DInterface() {
    // Each HandleEvent still running has a token on its stack, linked from the innermost outwards.
    // Marking them all tells those calls, once control returns to them, that no member may be
    // touched any more.
    for (LifeToken* token = lifeTokens; token != nullptr; token = token->outer)
        token->alive = false;
    U3DInterface::Close(true);
}

// ---- Opening and closing ----

int32_t U3DInterface::Open(int32_t resourceId, int32_t newChannel, int32_t capacity) {
    // The old screen goes first, so a failed load below leaves nothing open rather than the
    // previous interface.
    Close(true);
    UiInterface* made = nullptr;
    if (resourceId == -1) {
        made = new (std::nothrow) UiInterface(capacity);
        if (made == nullptr)
            return UT_ERR_NO_MEMORY;
        made->SetNativeResolution(U3D_BLANK_WIDTH, U3D_BLANK_HEIGHT);
        made->SetVisibility(true);
        made->SetOffset(0, 0);
    } else {
        const int32_t result =
            RsResourceManager::CreateUiInterface(uint32_t(resourceId), uint32_t(capacity), &made);
        if (result != 0)
            return result;
    }
    // Stored only once creation has succeeded; from here on Close deletes it.
    ui = made;
    upDownMode = 1;
    highlightMode = 5;
    disabledMode = 1;
    ui->SetCursorInteractive(true);
    ui->SetEventListener(this);
    channel = newChannel;
    // Channel -1 leaves the interface outside the channels. The number is kept either way, because
    // SetInChannel adds the interface to it later.
    if (channel != -1)
        GrGraphicsManagerAddInterface(channel, ui);
    // Each successful Open puts the sound keys, the rollover delay and the sound switch back to
    // these defaults, so a caller's own settings must be made after it.
    mouseUpKey = UtDictKeyFromName("dkMouseUpSoundID");
    rolloverKey = UtDictKeyFromName("dkRolloverID");
    rolloverDelay = U3D_ROLLOVER_DELAY_MS;
    rolloverChannel = U3D_NO_CHANNEL;
    rolloverSoundsEnabled = 1;
    return 0;
}

bool U3DInterface::IsOpen() {
    return ui != nullptr;
}

// With deleteInterface false the interface stays open and keeps its listener, but the menus and
// pop-up boxes are still closed and deleted.
void U3DInterface::Close(bool deleteInterface) {
    U3DMenu* menu = nullptr;
    // Each menu leaves the list, and stops being the active one, before its Close runs, so code
    // called from there no longer finds a half-closed menu through this object.
    while (menus.RemoveHead(&menu) == 0) {
        if (menu == activeMenu)
            activeMenu = nullptr;
        menu->Close(deleteInterface);
        delete menu;
    }
    U3DPopupBoxBase* popup = nullptr;
    while (popups.RemoveHead(&popup) == 0) {
        popup->Close(deleteInterface);
        delete popup;
    }
    if (ui != nullptr && deleteInterface) {
        // The listener is taken off first so that removing the interface cannot send events back
        // into this object.
        ui->SetEventListener(nullptr);
        ui->RemoveAndDelete();
        ui = nullptr;
        // Their items went with the interface.
        pressedItem = nullptr;
        cursorItem = nullptr;
    }
    activeMenu = nullptr;
}

// Only forgets: nothing is closed or deleted, so an open screen has to go through Close first. The
// default text colours are black for up, blue for down, red for highlight, yellow for disabled and
// green for selected.
void U3DInterface::Reset() {
    ui = nullptr;
    menus.Clear();
    popups.Clear();
    activeMenu = nullptr;
    cursorObject = nullptr;
    SetColor(upColor, 0, 0, 0, 1);
    SetColor(downColor, 0, 0, 1, 1);
    SetColor(highlightColor, 1, 0, 0, 1);
    SetColor(disabledColor, 1, 1, 0, 1);
    SetColor(selectedColor, 0, 1, 0, 1);
    pressedItem = nullptr;
    cursorItem = nullptr;
}

void U3DInterface::ClearCursorItems() {
    pressedItem = nullptr;
    cursorItem = nullptr;
}

// Returns the channel's own result when something changes, the current channel id when the
// interface is already as asked, and -1 when nothing is open.
int32_t U3DInterface::SetInChannel(bool on) {
    if (ui == nullptr)
        return -1;
    if (on && ui->GetChannelID() == -1)
        return GrGraphicsManagerAddInterface(channel, ui);
    if (!on && ui->GetChannelID() != -1)
        return GrGraphicsManagerRemoveInterface(ui);
    return ui->GetChannelID();
}

bool U3DInterface::IsInChannel() {
    return ui != nullptr && ui->GetChannelID() != -1;
}

// ---- Item states ----

int32_t U3DInterface::GetItemState(UiItem* item) {
    // The bits above the mask, among them the selected mark, are left out; a null item reads as 0,
    // which the look methods below treat like the up state.
    return item != nullptr ? item->GetState() & U3D_STATE_LOW_MASK : 0;
}

// Returns the state when it is already set or has been applied. It returns 0 for a null item, for
// an item that takes no cursor when not forced, and for an item with nothing here to show the
// state on; in that last case the state word has still been stored.
int32_t U3DInterface::SetItemState(UiItem* item, int32_t state, bool force) {
    if (item == nullptr)
        return 0;
    if (!force) {
        if (GetItemState(item) == state)
            return state;
        // This is why EnableItem turns the cursor on before setting a state and DisableItem turns
        // it off afterwards: in the other order the state change would be refused.
        if (!item->GetCursorInteractive())
            return 0;
    }
    // Only the low bits are replaced, so a selected item stays selected while it goes through
    // highlight and down.
    const int32_t word = (item->GetState() & ~U3D_STATE_LOW_MASK) | (state & U3D_STATE_LOW_MASK);
    // A button stores and shows the state through its own SetState.
    item->SetState(word);
    // Leaving here keeps the material branch below from changing the look that the button has just
    // chosen for itself.
    if (dynamic_cast<U3DButtonBase*>(item) != nullptr)
        return state;
    if (auto* text = dynamic_cast<UiText*>(item)) {
        // Text and animations get the full word because they show selection; the material branch
        // gets just the low state, as it has no selected look.
        ApplyStateColor(text, word);
        return state;
    }
    ObPosition* object = item->GetObject();
    if (auto* anim = dynamic_cast<ObAnim*>(object); anim != nullptr && item->IsSprite()) {
        ApplyStateAnim(anim, word);
        return state;
    }
    if (auto* drawable = dynamic_cast<ObDraw*>(object)) {
        ApplyStateMaterial(drawable, state);
        return state;
    }
    return 0;
}

bool U3DInterface::IsItemSelected(UiItem* item) {
    return item != nullptr && IsSelectedWord(item->GetState());
}

void U3DInterface::SetItemSelected(UiItem* item, bool on) {
    if (item == nullptr)
        return;
    const int32_t word = item->GetState();
    item->SetState(on ? (word | U3D_STATE_SELECTED) : (word & ~U3D_STATE_SELECTED));
    // Forced, because the low state has not changed and the early return in SetItemState would
    // otherwise skip redrawing the item with its new selected mark.
    SetItemState(item, GetItemState(item), true);
}

void U3DInterface::EnableItem(UiItem* item) {
    if (item == nullptr)
        return;
    item->SetCursorInteractive(true);
    SetItemState(item, U3D_STATE_UP, false);
}

void U3DInterface::EnableItemById(int32_t typeId) {
    if (ui != nullptr)
        EnableItem(ui->GetItem(typeId));
}

void U3DInterface::DisableItem(UiItem* item) {
    if (item == nullptr)
        return;
    SetItemState(item, U3D_STATE_DISABLED, false);
    item->SetCursorInteractive(false);
}

void U3DInterface::DisableItemById(int32_t typeId) {
    if (ui != nullptr)
        DisableItem(ui->GetItem(typeId));
}

void U3DInterface::SetStateColors(const float up[4], const float down[4], const float highlight[4],
                                  const float disabled[4], const float selected[4]) {
    CopyColor(upColor, up);
    CopyColor(downColor, down);
    CopyColor(highlightColor, highlight);
    CopyColor(disabledColor, disabled);
    CopyColor(selectedColor, selected);
}

// Down shares its mode with up, so a pressed object looks the same as a resting one. A low state
// not listed here leaves the material alone.
void U3DInterface::ApplyStateMaterial(ObDraw* object, int32_t state) {
    if (object == nullptr)
        return;
    int32_t mode = 0;
    switch (state & U3D_STATE_LOW_MASK) {
    case 0:
    case U3D_STATE_UP:
    case U3D_STATE_DOWN:
        mode = upDownMode;
        break;
    case U3D_STATE_HIGHLIGHT:
        mode = highlightMode;
        break;
    case U3D_STATE_DISABLED:
        mode = disabledMode;
        break;
    default:
        return;
    }
    object->SetMaterialModeAll(uint32_t(mode));
}

void U3DInterface::ApplyStateColor(UiText* text, int32_t state) {
    if (text == nullptr)
        return;
    const int32_t low = state & U3D_STATE_LOW_MASK;
    const float* color = nullptr;
    // Selection wins over up, down and disabled, but not over highlight: a selected item under the
    // cursor takes the highlight colour and goes back to the selected one when the cursor leaves.
    if (IsSelectedWord(state) && low != U3D_STATE_HIGHLIGHT) {
        color = selectedColor;
    } else {
        switch (low) {
        case 0:
        case U3D_STATE_UP:
            color = upColor;
            break;
        case U3D_STATE_DOWN:
            color = downColor;
            break;
        case U3D_STATE_HIGHLIGHT:
            color = highlightColor;
            break;
        case U3D_STATE_DISABLED:
            color = disabledColor;
            break;
        default:
            return;
        }
    }
    text->SetTextColor(color);
}

void U3DInterface::ApplyStateAnim(ObAnim* object, int32_t state) {
    if (object == nullptr)
        return;
    const int32_t low = state & U3D_STATE_LOW_MASK;
    const char* name = nullptr;
    int32_t id = -1;
    if (IsSelectedWord(state) && low != U3D_STATE_HIGHLIGHT) {
        // FindAnimID gives 0 when the name exists. An object without a "Selected" animation shows
        // "Down" instead, so a selected item still differs from a resting one.
        name = object->FindAnimID(UtString("Selected"), &id) == 0 ? "Selected" : "Down";
    } else {
        switch (low) {
        case 0:
        case U3D_STATE_UP:
            name = "Up";
            break;
        case U3D_STATE_DOWN:
            name = "Down";
            break;
        case U3D_STATE_HIGHLIGHT:
            name = "Highlight";
            break;
        case U3D_STATE_DISABLED:
            name = "Disabled";
            break;
        default:
            return;
        }
    }
    // The object keeps its current animation when it has none of the chosen name.
    if (object->FindAnimID(UtString(name), &id) == 0)
        object->StartAnim(id, 0.0f, 0, 1.0f);
}

UiInterface* U3DInterface::GetInterface() {
    return ui;
}

// ---- Pop-up boxes and menus ----

bool U3DInterface::AddPopupBox(U3DPopupBoxBase* popup) {
    // The list owns the box from here: Close deletes it unless RemovePopupBox takes it out first.
    // Add a box once only, as Close deletes per entry.
    popups.Append(popup);
    return true;
}

bool U3DInterface::RemovePopupBox(U3DPopupBoxBase* popup) {
    return popups.Remove(popup) == 0;
}

// Hides the current menu and frees its trigger item, then shows the new one; null just closes the
// current menu. Passing the menu that is already active hides it and shows it again.
void U3DInterface::SetActiveMenu(U3DMenu* menu) {
    if (activeMenu != nullptr) {
        activeMenu->Show(false, 0, false);
        if (UiItem* trigger = activeMenu->GetTriggerItem()) {
            // The cursor has to be on before the unforced state change, or the trigger would stay
            // down.
            trigger->SetCursorInteractive(true);
            SetItemState(trigger, U3D_STATE_UP, false);
        }
    }
    activeMenu = menu;
    if (menu == nullptr)
        return;
    menu->Show(true, 0, false);
    if (UiItem* trigger = menu->GetTriggerItem()) {
        // State first, cursor second, for the same reason reversed: once the trigger stops taking
        // the cursor, an unforced change is refused.
        SetItemState(trigger, U3D_STATE_DOWN, false);
        trigger->SetCursorInteractive(false);
    }
}

U3DMenu* U3DInterface::GetActiveMenu() {
    return activeMenu;
}

// The menu belongs to the list until RemoveMenu; Close deletes those still in it.
bool U3DInterface::AddMenu(U3DMenu* menu) {
    menus.Append(menu);
    return true;
}

bool U3DInterface::RemoveMenu(U3DMenu* menu) {
    if (menus.Remove(menu) != 0)
        return false;
    // The menu is only forgotten as the active one: it is not hidden, and its trigger item keeps
    // its state.
    if (menu == activeMenu)
        activeMenu = nullptr;
    return true;
}

// Opens what the clicked item triggers. Pop-up boxes come first and match by item type, with -1
// meaning no trigger; menus match by the item itself. The search ends at the first match, so
// neither list is walked any further after a handler has run.
bool U3DInterface::OnUnhandledClick(UiItem* item) {
    if (item == nullptr)
        return false;
    for (U3DPopupBoxBase* popup : popups) {
        const int32_t trigger = popup->GetTriggerTypeId();
        if (trigger != -1 && trigger == item->GetType()) {
            popup->SetOpen(true, item);
            return true;
        }
    }
    for (U3DMenu* menu : menus) {
        // The trigger of the menu that is already active is left alone, and the click counts as
        // unhandled.
        if (menu->GetTriggerItem() == item && menu != activeMenu) {
            SetActiveMenu(menu);
            return true;
        }
    }
    return false;
}

// Open menus are asked in list order until one takes the click. The result matters to
// HandleItemEvent, which calls OnUnhandledClick only on false; the results of enter, leave and
// held are not used there.
bool U3DInterface::OnItemClicked(UiItem* item) {
    U3DMenu* menu = nullptr;
    // Menus are fetched by index at each step, since a handler that changed the list could leave
    // an iterator stale.
    for (uint32_t i = 0; menus.GetAt(i, &menu) == 0; ++i)
        if (menu->IsOpen() && menu->OnClick(item))
            return true;
    return false;
}

bool U3DInterface::OnItemEnter(UiItem* item) {
    U3DMenu* menu = nullptr;
    for (uint32_t i = 0; menus.GetAt(i, &menu) == 0; ++i)
        if (menu->IsOpen() && menu->OnEnter(item))
            return true;
    return false;
}

bool U3DInterface::OnItemLeave(UiItem* item) {
    U3DMenu* menu = nullptr;
    for (uint32_t i = 0; menus.GetAt(i, &menu) == 0; ++i)
        if (menu->IsOpen() && menu->OnLeave(item))
            return true;
    return false;
}

bool U3DInterface::OnItemHeld(UiItem* item) {
    U3DMenu* menu = nullptr;
    for (uint32_t i = 0; menus.GetAt(i, &menu) == 0; ++i)
        if (menu->IsOpen() && menu->OnHeld(item))
            return true;
    return false;
}

// Events that are not item events get no treatment here, and HandleEvent ignores the result.
bool U3DInterface::HandleOtherEvent(UiEvent*) {
    return false;
}

// ---- Item making ----

UiItem* U3DInterface::CreateItemFromFile(const char* path, uint32_t objectResourceId, uint32_t size,
                                         int32_t priority, uint32_t mouseUpSound, bool centred) {
    const int32_t texture = R0TextureLoadFromFile(U3D_WORKING_FOLDER, path, R0_TEXTURE_LOAD_IMAGE);
    if (texture == 0)
        return nullptr;
    UiItem* item =
        CreateItem(uint32_t(texture), objectResourceId, size, priority, mouseUpSound, centred);
    // The load's reference is dropped whether or not an item was made, so an item that goes on
    // using the texture must hold a reference of its own.
    R0TextureRelease(texture);
    return item;
}

UiItem* U3DInterface::CreateItem(uint32_t texture, uint32_t objectResourceId, uint32_t size,
                                 int32_t priority, uint32_t mouseUpSound, bool centred) {
    if (ui == nullptr)
        return nullptr;
    UiItem* item =
        R0AppServices().CreateIconItem(texture, objectResourceId, size, priority, centred);
    if (item == nullptr)
        return nullptr;
    // The interface takes over the item once Add succeeds; after a refusal the item is still ours
    // to delete.
    if (!ui->Add(item)) {
        delete item;
        return nullptr;
    }
    item->SetCursorInteractive(true);
    if (mouseUpSound != U3D_NO_SOUND)
        SetItemMouseUpSound(item, mouseUpSound);
    return item;
}

// A null object is accepted: the item is still added, but it has nowhere to keep a sound, so
// mouseUpSound is then dropped.
UiItem* U3DInterface::CreateObjectItem(ObPosition* object, int32_t priority,
                                       uint32_t mouseUpSound) {
    if (ui == nullptr)
        return nullptr;
    auto* item = new (std::nothrow) UiItem(priority);
    if (item == nullptr)
        return nullptr;
    item->SetObject(object);
    item->SetVisibility(true);
    item->SetCursorInteractive(true);
    if (!ui->Add(item)) {
        delete item;
        return nullptr;
    }
    if (mouseUpSound != U3D_NO_SOUND)
        SetItemMouseUpSound(item, mouseUpSound);
    return item;
}

UiItem* U3DInterface::CreateObjectItemFromResource(uint32_t resourceId, int32_t priority,
                                                   uint32_t mouseUpSound) {
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    auto* drawable = dynamic_cast<ObDraw*>(made);
    // An object that cannot be drawn is killed here, as nothing else would hold it. The cast
    // result is then null and the item is made without an object.
    if (made != nullptr && drawable == nullptr)
        made->Kill();
    return CreateObjectItem(drawable, priority, mouseUpSound);
}

U3DButton* U3DInterface::CreateButton(uint32_t resourceId) {
    if (ui == nullptr)
        return nullptr;
    auto* button = new (std::nothrow) U3DButton;
    if (button == nullptr)
        return nullptr;
    button->SetObjectFromResource(resourceId);
    if (!ui->Add(button)) {
        // The drawable lives beside the button, and the button's destructor does not kill it, so
        // Detach(true) has to do that before the delete.
        button->Detach(true);
        delete button;
        return nullptr;
    }
    button->SetVisibility(true);
    button->SetCursorInteractive(true);
    return button;
}

// ---- Sounds ----

uint32_t U3DInterface::GetSound(UiItem* item, UtKeyId key) {
    ObPosition* object = item != nullptr ? item->GetObject() : nullptr;
    if (object == nullptr)
        return U3D_NO_SOUND;
    auto found = object->Find(key);
    if (found == object->end())
        return U3D_NO_SOUND;
    return found->second.GetU32Value();
}

void U3DInterface::SetSound(UiItem* item, UtKeyId key, uint32_t soundId) {
    ObPosition* object = item != nullptr ? item->GetObject() : nullptr;
    if (object != nullptr)
        (*object)[key].SetU32(soundId);
}

// Items keep their sounds under the key in force when they were set, so after a change of key the
// earlier ones are no longer found. A delay of 0 or less means no rollover sound, because the
// countdown has to start above 0.
void U3DInterface::SetRolloverSound(int32_t delayMs, UtKeyId key) {
    rolloverDelay = delayMs;
    rolloverKey = key;
}

void U3DInterface::SetItemRolloverSound(UiItem* item, uint32_t soundId) {
    SetSound(item, rolloverKey, soundId);
}

uint32_t U3DInterface::GetItemRolloverSound(UiItem* item) {
    return GetSound(item, rolloverKey);
}

void U3DInterface::SetMouseUpSoundKey(UtKeyId key) {
    mouseUpKey = key;
}

void U3DInterface::SetItemMouseUpSound(UiItem* item, uint32_t soundId) {
    SetSound(item, mouseUpKey, soundId);
}

uint32_t U3DInterface::GetItemMouseUpSound(UiItem* item) {
    return GetSound(item, mouseUpKey);
}

// Turning the sounds off does not stop one that is playing. It also halts the countdown, which
// goes on from the same value if the cursor is still over the item when they are turned on again.
void U3DInterface::SetRolloverSoundsEnabled(bool on) {
    rolloverSoundsEnabled = on ? 1 : 0;
}

void U3DInterface::StopRolloverSoundOf(UiItem* item) {
    if (rolloverChannel == U3D_NO_CHANNEL || !SnSoundManager::IsPlaying(rolloverChannel))
        return;
    // The channel may have passed to another sound since, so it is stopped only while it plays
    // this item's rollover sound.
    if (SnSoundManager::GetSoundID(rolloverChannel) != GetItemRolloverSound(item))
        return;
    SnSoundManager::Stop(rolloverChannel);
    rolloverChannel = U3D_NO_CHANNEL;
}

// ---- Accessors ----

UiItem* U3DInterface::GetPressedItem() {
    return pressedItem;
}
UiItem* U3DInterface::GetCursorItem() {
    return cursorItem;
}
int32_t U3DInterface::GetPressX() {
    return pressX;
}
int32_t U3DInterface::GetPressY() {
    return pressY;
}
// The object is not owned: neither Close nor the destructor deletes it, so it must outlive its use
// here or be set back to null.
void U3DInterface::SetCursorObject(U3DCursorObject* object) {
    cursorObject = object;
}
U3DCursorObject* U3DInterface::GetCursorObject() {
    return cursorObject;
}

// ---- Events ----

bool U3DInterface::HasItem(const UiItem* item) const {
    if (ui == nullptr || item == nullptr)
        return false;
    const int32_t count = ui->SizeOf();
    // Compares addresses and never reads through the item, so the question can be asked about an
    // item that a handler may have deleted.
    for (int32_t i = 0; i < count; ++i)
        if (ui->GetItemAt(i) == item)
            return true;
    return false;
}

void U3DInterface::HandleEvent(UiEvent* event) {
    if (event == nullptr)
        return;
    // The token lives on this call's stack and can be read even after the object is gone. Nested
    // calls link theirs in front, and the destructor marks the whole chain.
    LifeToken token{true, lifeTokens};
    lifeTokens = &token;
    UiItem* item = event->item;
    bool tell = true;
    if (event->kind != UI_EVENT_ITEM) {
        HandleOtherEvent(event);
    } else if (item == nullptr || GetItemState(item) == U3D_STATE_DISABLED) {
        // Events on a disabled item are dropped completely, without a tutorial report.
        tell = false;
    } else {
        HandleItemEvent(event, &token);
    }
    if (!token.alive)
        return; // the screen was deleted by one of its handlers
    // Comes after the check above, since writing this member of a deleted screen would damage
    // freed memory.
    lifeTokens = token.outer;
    if (tell && HasItem(item))
        R0AppServices().TutorialManagerOnUiItemEvent(item);
}

// Returns false once a handler has deleted the screen; after that no member may be used. A leave
// ends here, while enter and over share the press, hover and click handling.
bool U3DInterface::HandleItemEvent(UiEvent* event, LifeToken* token) {
    UiItem* item = event->item;
    if (event->action == UI_EVENT_LEAVE) {
        // Read before the stop, which may clear the channel. It stays true after a sound has run
        // out by itself, so the cursor object is switched off then too.
        const bool hadChannel = rolloverChannel != U3D_NO_CHANNEL;
        StopRolloverSoundOf(item);
        if (hadChannel && cursorObject != nullptr)
            cursorObject->SwitchOff();
        SetItemState(item, U3D_STATE_UP, false);
        pressedItem = nullptr;
        cursorItem = nullptr;
        // The next item's rollover waits for its own full delay.
        rolloverCountdown = 0;
        // Called last because it may delete the screen; afterwards only the token is read.
        OnItemLeave(item);
        return token->alive;
    }
    if (event->action != UI_EVENT_ENTER && event->action != UI_EVENT_OVER)
        return true;

    if ((event->buttons & U3D_MOUSE_HELD) != 0) {
        // The event that first presses an item just marks it down; the held call starts with the
        // next event while the button stays down.
        if (pressedItem != nullptr) {
            OnItemHeld(pressedItem);
            if (!token->alive)
                return false;
            if (!HasItem(item))
                return true;
        }
        // A leave clears pressedItem, so dragging onto another item with the button held presses
        // that one.
        if (item != pressedItem) {
            pressedItem = item;
            // Also counts as hovered, so the release over the same item does not run the enter
            // step again.
            cursorItem = item;
            SetItemState(item, U3D_STATE_DOWN, false);
        }
    } else {
        if (item != cursorItem) {
            OnItemEnter(item);
            if (!token->alive)
                return false;
            if (!HasItem(item))
                return true;
            SetItemState(item, U3D_STATE_HIGHLIGHT, false);
            // Only a true enter starts the delay; an over event on a new item highlights it
            // without a rollover sound.
            if (event->action == UI_EVENT_ENTER)
                rolloverCountdown = rolloverDelay;
        }
        cursorItem = item;
        if ((event->buttons & U3D_MOUSE_CLICK) != 0) {
            if (cursorObject != nullptr)
                cursorObject->SwitchOff();
            pressX = event->x;
            pressY = event->y;
            // A click cancels a rollover sound still waiting, so that it does not start on top of
            // the click sound.
            rolloverCountdown = 0;
            StopRolloverSoundOf(item);
            // Looked up and played before the click handlers, which may delete the item.
            const uint32_t sound = GetItemMouseUpSound(item);
            if (sound != U3D_NO_SOUND)
                SnSoundManager::PlayDefault(sound, nullptr);
            // Released over the item: it is highlighted again.
            if (GetItemState(item) == U3D_STATE_DOWN)
                SetItemState(item, U3D_STATE_HIGHLIGHT, false);
            const bool handled = OnItemClicked(item);
            if (!token->alive)
                return false;
            if (!handled && HasItem(item)) {
                OnUnhandledClick(item);
                if (!token->alive)
                    return false;
            }
            pressedItem = nullptr;
            if (!HasItem(item))
                return true;
        }
    }

    if (event->action == UI_EVENT_OVER && rolloverCountdown > 0 && rolloverSoundsEnabled != 0) {
        // Counts the event manager's elapsed milliseconds on over events. With a delay of 500 and
        // 16 ms per event, 31 events leave 4 and the 32nd goes to -12, which plays the sound. The
        // countdown then rests at 0, so it sounds once per enter.
        rolloverCountdown -= int32_t(EvEventManager::GetMillisecondsDiff());
        if (rolloverCountdown <= 0) {
            rolloverCountdown = 0;
            const uint32_t sound = GetItemRolloverSound(item);
            if (sound != U3D_NO_SOUND)
                rolloverChannel = SnSoundManager::PlayDefault(sound, nullptr);
        }
    }
    return true;
}

void U3DInterface::Update() {
    U3DMenu* menu = nullptr;
    for (uint32_t i = 0; menus.GetAt(i, &menu) == 0; ++i)
        menu->Update();
    if (cursorObject != nullptr)
        cursorObject->MoveTo(R0MouseGetX(), R0MouseGetY());
    // Reports clicks from channel 0 whether or not an item took them, and whichever channel this
    // screen is in.
    if ((GrGraphicsManagerGetChannelMouseFlags(0) & U3D_MOUSE_CLICK) != 0)
        R0AppServices().TutorialManagerOnClick(-1, -1);
}
