// The steps of the build activities' screen that do not depend on the part
// type: the two interfaces, the page and category buttons, the icons, the
// marker and the prompts.

#include "game/avatar/av_build_activity.h"

#include "game/shell/gs_buttons.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_voice_prompts.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_variant.h"

namespace BuildActivitySteps {

namespace {

// Supplies the screen steps that build activities share: making and releasing interfaces, filling
// and emptying the choice list, switching buttons, playing prompts and moving the hover marker.
// The functions keep no state of their own; the interfaces, the marker and the hovered slot type
// are passed in by the caller. Both kinds of interface get the same resolution, cursor and
// listener set-up. AddIcon fills a list that ClearItems later empties, and ReleaseInterface takes
// an interface down.
constexpr uint32_t kMouseReleased = 0x2; // render channel 0's mouse flags
constexpr int32_t kMouseChannel = 0;

void SetUp(UiInterface* ui, UiEventListener* listener) {
    ui->SetNativeResolution(BUILD_NATIVE_WIDTH, BUILD_NATIVE_HEIGHT);
    ui->SetCursorInteractive(true);
    ui->SetEventListener(listener);
}

} // namespace

UiItem* ClickedItem(UiEvent* event) {
    return ButtonRolloverHandler(event);
}

UiInterface* CreateMainInterface(uint32_t resourceId, uint32_t extraItems,
                                 UiEventListener* listener) {
    UiInterface* ui = RsResourceManager::CreateUiInterface(resourceId, extraItems);
    if (ui != nullptr)
        SetUp(ui, listener);
    return ui;
}

UiInterface* CreateChoiceList(uint32_t capacity, UiEventListener* listener) {
    UiInterface* list = new UiInterface(int32_t(capacity));
    SetUp(list, listener);
    return list;
}

// BUILD_NO_ITEM stands for a button the screen lacks and gives null, which SetPageButton and
// SelectButton accept.
UiItem* FindItem(UiInterface* ui, int32_t id) {
    return ui != nullptr && id != BUILD_NO_ITEM ? ui->GetItem(id) : nullptr;
}

void ClearItems(UiInterface* list) {
    if (list == nullptr)
        return;
    // Works from the end, so three items go at indices 2, 1 and 0 and the rest keep their places.
    while (list->SizeOf() > 0) {
        UiItem* item = list->GetItemAt(list->SizeOf() - 1);
        // A null item cannot be removed, so the count would stay the same and the loop would not
        // end.
        if (item == nullptr)
            break;
        // The item leaves the list before it is deleted, so the list holds no pointer to freed
        // memory.
        list->Remove(item);
        item->SetCursorInteractive(false);
        item->SetVisibility(false);
        delete item;
    }
}

void ReleaseInterface(UiInterface* ui) {
    if (ui == nullptr)
        return;
    // The listener is detached first, so the teardown cannot send it events.
    ui->SetEventListener(nullptr);
    // A channel of -1 means the interface is not on display, and the graphics manager has nothing
    // to remove.
    if (ui->GetChannelID() != -1)
        GrGraphicsManagerRemoveInterface(ui);
    ui->RemoveAndDelete();
}

// A disabled page button stays visible but stops answering the cursor.
void SetPageButton(UiItem* button, bool enabled) {
    if (button == nullptr)
        return;
    button->SetVisibility(true);
    button->SetCursorInteractive(enabled);
    if (enabled)
        PlayButtonUpAnim(button);
    else
        PlayButtonDisabledAnim(button);
}

void SelectButton(UiItem* button, bool selected) {
    if (button == nullptr)
        return;
    if (selected) {
        PlayButtonDownAnim(button);
        // The chosen button ignores the cursor until it is deselected, so it cannot be picked
        // twice in a row.
        button->SetCursorInteractive(false);
    } else {
        button->SetCursorInteractive(true);
        PlayButtonUpAnim(button);
    }
}

void AddIcon(UiInterface* list, uint32_t resourceId, int32_t x, int32_t y) {
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    ObDraw* icon = GsAsDraw(made);
    // An object that cannot be drawn would have no holder, so it is killed here. The item is still
    // added without a picture, which keeps later icons at their expected places in the list.
    if (icon == nullptr && made != nullptr)
        made->Kill();
    UiItem* item = new UiItem(BUILD_ICON_PRIORITY);
    if (icon != nullptr)
        item->SetObject(icon);
    item->SetPosition(x, y);
    // A refused item does not belong to the list and has to be deleted here.
    if (!list->Add(item)) {
        delete item;
        return;
    }
    item->SetVisibility(true);
}

// Writes the category just when it returns true; otherwise the caller's value is untouched. The
// stored number is read as signed, so -1 would come out as 4294967295.
bool CategoryOf(UiItem* item, uint32_t* category) {
    ObBase* object = item != nullptr ? item->GetObject() : nullptr;
    if (object == nullptr)
        return false;
    const UtDict::ConstIterator it = static_cast<const UtDict*>(object)->Find(BUILD_CATEGORY_KEY);
    if (it == object->end())
        return false;
    *category = uint32_t(it->second.GetS32Const());
    return true;
}

bool MouseReleased() {
    // Tests a single bit: flags of 3 count as released, flags of 1 do not.
    return (GrGraphicsManagerGetChannelMouseFlags(kMouseChannel) & kMouseReleased) != 0;
}

void RewindVoicePrompts() {
    if (AvatarVoicePromptQueue != nullptr)
        AvatarVoicePromptQueue->Rewind();
}

void PlayPrompt(uint32_t soundId, bool stopFirst) {
    // PlaySound takes the channel by pointer, so the constant is copied into a local variable.
    uint16_t channel = BUILD_PROMPT_CHANNEL;
    if (stopFirst)
        SnSoundManager::Stop(channel);
    SnSoundManager::PlaySound(soundId, &channel, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true,
                              nullptr);
}

// Entering or staying over a choice slot puts the marker at the slot's position, say (120, 80),
// and records its type. Hovering over another type leaves both as they were. Leaving hides the
// marker and clears the type for any item with a typed object, not just a choice slot.
void UpdateMarker(UiEvent* event, UiInterface* mainInterface, UiItem* marker,
                  uint32_t choiceSlotType, uint32_t* hoveredSlotType) {
    if (marker == nullptr || event == nullptr || event->item == nullptr ||
        event->ui != mainInterface || mainInterface == nullptr)
        return;
    ObBase* object = event->item->GetObject();
    // Type 0 means no hovered slot in hoveredSlotType, so objects of that type are ignored.
    if (object == nullptr || object->GetType() == 0)
        return;
    if (event->action == UI_EVENT_ENTER || event->action == UI_EVENT_OVER) {
        if (object->GetType() != choiceSlotType)
            return;
        *hoveredSlotType = object->GetType();
        int32_t x = 0, y = 0;
        event->item->GetPosition(&x, &y);
        marker->SetPosition(x, y);
        marker->SetVisibility(true);
    } else if (event->action == UI_EVENT_LEAVE) {
        marker->SetVisibility(false);
        *hoveredSlotType = 0;
    }
}

} // namespace BuildActivitySteps
