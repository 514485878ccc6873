// The tutorial manager: the commands on items and objects, clicks, the
// voice channel's events and the frame helper.
#include "game/shell/gs_tutorial_manager.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_object_helpers.h"

#include <vector>

namespace {

constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
// Stops the build if the key's spelling or the hash changes, since keys are looked up by this
// number.
static_assert(dkInteractive == 0x4EBA8D40);
constexpr UtKeyId dkTutorialTable = UtDictKeyConst("dkTutorialTable");
static_assert(dkTutorialTable == 0x7575CDC0);

constexpr uint16_t kFlashForever = 0xFFFF; // the loop argument -1
constexpr int32_t kUnderTheMouse = 0;      // the interfaces' render channel

const ObjectBehaviour kFrameHelperList[] = {TutorialFrameProc, BehaviourEndProc, nullptr};

// The tutorial an object carries (dkTutorialTable, u32), 0 none.
uint32_t CarriedTutorial(ObBase* object) {
    if (object == nullptr)
        return 0;
    const UtDict& keys = *object;
    // Find's result is used without an end check, so the type test must come first; a key held
    // with another type counts as none.
    if (keys.GetType(dkTutorialTable) != UT_TYPE_ULONG)
        return 0;
    return keys.Find(dkTutorialTable)->second.GetU32Const();
}

// Matches the look to the item's own interactive flag, so showing or stilling a disabled item does
// not make it look usable.
void PlayUpOrDisabled(UiItem* item) {
    if (item->GetCursorInteractive())
        PlayButtonUpAnim(item);
    else
        PlayButtonDisabledAnim(item);
}

void ApplyToItem(UiItem* item, uint32_t command) {
    using namespace GsTutorialKeys;
    if (command == SHOW) {
        item->SetVisibility(true);
        PlayUpOrDisabled(item);
    } else if (command == HIDE) {
        item->SetVisibility(false);
    } else if (command == ENABLE) {
        item->SetCursorInteractive(true);
        PlayButtonUpAnim(item);
    } else if (command == DISABLE) {
        item->SetCursorInteractive(false);
        PlayButtonDisabledAnim(item);
    } else if (command == FLASH) {
        PlayButtonFlashAnim(item, kFlashForever);
    } else if (command == STILL) {
        PlayUpOrDisabled(item);
    }
}

// Every command it knows except FLASH also ends flashing. ENABLE and DISABLE write dkInteractive
// as the number 1 or 0; an unknown command does nothing.
void ApplyToObject(ObDraw* object, uint32_t command) {
    using namespace GsTutorialKeys;
    if (command == SHOW || command == HIDE) {
        object->SetVisibility(command == SHOW);
        StopObjectFlashing(object);
    } else if (command == ENABLE || command == DISABLE) {
        (*object)[dkInteractive] = UtVariant(uint32_t(command == ENABLE ? 1 : 0));
        StopObjectFlashing(object);
    } else if (command == FLASH) {
        StartObjectFlashing(object);
    } else if (command == STILL) {
        StopObjectFlashing(object);
    }
}

// The serials of the active tutorials, so that a walk over them survives
// tutorials ending (or starting) while it runs.
std::vector<uint32_t> Serials(const TutorialManager& manager) {
    std::vector<uint32_t> serials;
    for (uint32_t i = 0; i < manager.active.GetCount(); ++i)
        serials.push_back(manager.active.GetData()[i]->serial);
    return serials;
}

} // namespace

UiInterface* FindUiInterfaceById(int32_t typeId) {
    for (UiInterface* ui = GrGraphicsManagerGetFirstInterface(kUnderTheMouse); ui != nullptr;
         ui = ui->Next())
        if (ui->GetType() == typeId)
            return ui;
    return nullptr;
}

// The first argument that is not -1 picks the target: an interface makes elementId an item, a
// group alone makes the call do nothing, and with both -1 elementId is an object. So (-1, -1, 70)
// acts on object 70, while (5, -1, 2) acts on item 2 of interface 5. A missing target is ignored.
void TutorialManager::ApplyTutorialCommand(int32_t interfaceId, int32_t groupId, int32_t elementId,
                                           uint32_t command) {
    if (interfaceId != -1) {
        UiInterface* ui = FindUiInterfaceById(interfaceId);
        if (ui == nullptr)
            return;
        UiItem* item = ui->GetItem(elementId);
        if (item == nullptr)
            item = ui->GetItemAt(elementId);
        if (item != nullptr)
            ApplyToItem(item, command);
        return;
    }
    if (groupId != -1)
        return;
    if (ObDraw* object = GsAsDraw(RsResourceManager::GetObject(elementId)))
        ApplyToObject(object, command);
}

// ---- Clicks ----

void TutorialManager::OnClick(int32_t interfaceId, int32_t elementId) {
    for (uint32_t serial : Serials(*this)) {
        Tutorial* tutorial = FindBySerial(serial);
        if (tutorial == nullptr)
            continue;
        if (tutorial->options & TUTORIAL_OPTION_ANY_CLICK_ENDS) {
            // The tutorial leaves the list before it ends, and nameId is read before EndTutorial,
            // after which this code no longer touches the tutorial.
            Unlist(tutorial);
            if (tutorial->state & TUTORIAL_STATE_MARK_SEEN)
                MarkTutorialSeen(tutorial->nameId);
            EndTutorial(tutorial);
            continue;
        }
        // Cleared waits hold -1 for both interface and element, so a click without an interface
        // must stop here; a click of (-1, -1) would otherwise match them and move the tutorial on.
        // In this walk, object clicks can thus only end any-click tutorials.
        if (interfaceId == -1)
            continue;
        if (interfaceId == tutorial->restartInterface && elementId == tutorial->restartElement) {
            RestartTutorial(tutorial);
            continue;
        }
        if (interfaceId == tutorial->waitInterface && elementId == tutorial->waitElement) {
            // The wait is cleared and the row advanced before the run, which may set a new wait. A
            // tutorial waiting at row 4 resumes at row 5; clearing afterwards would wipe a wait
            // that row 5 set.
            tutorial->waitInterface = tutorial->waitGroup = tutorial->waitElement = -1;
            ++tutorial->row;
            RunTutorial(tutorial, TUTORIAL_EVENT_RESUME);
        }
    }
}

void TutorialManager::OnItemClicked(UiItem* item) {
    if (item == nullptr)
        return;
    ObPosition* object = item->GetObject();
    int32_t elementId = item->GetType();
    if (elementId == -1 && object != nullptr)
        elementId = int32_t(object->GetType());
    const int32_t interfaceId =
        item->GetInterface() != nullptr ? item->GetInterface()->GetType() : -1;
    // Read before the click: the tutorials' commands may change the item.
    const uint32_t carried = CarriedTutorial(object);
    // Running tutorials get the click before the carried one starts, so the click that starts a
    // tutorial cannot also end or advance it.
    OnClick(interfaceId, elementId);
    // A second click while the object's tutorial runs starts no second copy.
    if (carried != 0 && !IsTutorialActive(carried))
        StartTutorial(carried, true, 0);
}

void TutorialManager::OnObjectClicked(ObBase* object) {
    if (object == nullptr)
        return;
    const uint32_t carried = CarriedTutorial(object);
    OnClick(-1, object->GetID());
    if (carried != 0 && !IsTutorialActive(carried))
        StartTutorial(carried, true, 0);
}

// ---- The voice channel ----

void TutorialManager::OnSoundEvent(uint32_t event, uint32_t soundId, uint32_t, uint32_t) {
    // Event 8 takes the same path as LINE_ENDED below: StopTalking gets the event itself, but
    // RunTutorial is given LINE_ENDED for both.
    if (event != TUTORIAL_EVENT_LINE_STARTED && event != 8 && event != TUTORIAL_EVENT_LINE_ENDED)
        return;
    for (uint32_t serial : Serials(*this)) {
        Tutorial* tutorial = FindBySerial(serial);
        if (tutorial == nullptr)
            continue;
        // The -1 test is needed: cast to uint32_t, an unset lastVoice is 0xFFFFFFFF and would
        // match a sound id of that value.
        const bool itsLine = tutorial->lastVoice != -1 && uint32_t(tutorial->lastVoice) == soundId;
        if (event == TUTORIAL_EVENT_LINE_STARTED) {
            if (itsLine && (tutorial->state & TUTORIAL_STATE_LINE_POSTED)) {
                RunTutorial(tutorial, TUTORIAL_EVENT_LINE_STARTED);
                return;
            }
            continue;
        }
        if (itsLine) {
            // Cleared before the run, so that a line the run might post is not forgotten.
            tutorial->lastVoice = -1;
            EngagementInterface* engagement = CurrentEngagementInterface;
            if (engagement != nullptr && engagement->state >= int32_t(GS_ENGAGE_CONVERSATION))
                engagement->StopTalking(event);
            if (tutorial->state & TUTORIAL_STATE_WAIT_OWN_LINE)
                RunTutorial(tutorial, TUTORIAL_EVENT_LINE_ENDED);
            return;
        }
        if (tutorial->state & TUTORIAL_STATE_WAIT_CHANNEL)
            RunTutorial(tutorial, TUTORIAL_EVENT_LINE_ENDED);
    }
}

// ---- The frame helper ----

bool TutorialManager::CreateTutorialFrameHelper(Tutorial* tutorial) {
    // The helper carries the tutorial's serial, not its pointer, so TutorialFrameProc finds
    // nothing instead of a stale tutorial when it runs too late. A helper made despite an error
    // result is killed, so no stray one runs.
    ObBase* helper = nullptr;
    const int32_t result = EvEventManager::CreateActiveObject(RS_BUILTIN_BASE_ID, kFrameHelperList,
                                                              tutorial->serial, &helper);
    if (result < 0 || helper == nullptr) {
        if (helper != nullptr)
            helper->Kill();
        return false;
    }
    tutorial->frameHelper.Set(helper);
    return true;
}

int32_t TutorialFrameProc(ObBase* object, uint32_t) {
    TutorialManager* manager = CurrentTutorialManager;
    TutorialManager::Tutorial* tutorial =
        manager != nullptr ? manager->FindBySerial(object->GetUserValue()) : nullptr;
    // The helper ends itself whatever it finds; one whose tutorial has ended,
    // or that its tutorial no longer holds, resumes nothing.
    const bool current = tutorial != nullptr && tutorial->frameHelper.Get() == object;
    // Must follow the test above, which compares the object with the reference the tutorial holds.
    object->Kill();
    if (!current)
        return OB_RESULT_RESTART;
    // The reference is dropped and the row advanced before the run, which may need a new helper: a
    // wait at row 2 goes on at row 3.
    tutorial->frameHelper.Clear();
    ++tutorial->row;
    manager->RunTutorial(tutorial, TUTORIAL_EVENT_RESUME);
    return OB_RESULT_RESTART;
}
