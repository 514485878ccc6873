// The screen of the activities that build something from parts (the
// dress-up screen, the house builder): category buttons, a page of part
// icons of the current category, previous and next page buttons, a help
// button and a done button.
//
// The template knows nothing about what a part does. The item type T
// describes one part; the subclass fills the catalogue (category key ->
// parts) and the two prompt lists, selects the first category, puts both
// interfaces into render channel 0 and decides what a chosen part changes.
// T gives the resource id of the object shown as its icon through
//     uint32_t IconResourceId() const;
// and its destructor runs when the catalogue is cleared. The activity owns
// the T objects of its catalogue.
//
// The non-template steps live in av_build_activity.cpp; the template's
// members are thin and call them. Main thread only.
#pragma once

#include "engine/graphics/u3d_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/util/ut_debug.h"

#include <cstdint>
#include <map>
#include <vector>

class UiInterface;
class UiItem;
struct UiEvent;

using BuildDoneCallback = void (*)();

// An item whose object holds this key (its category, read signed) is a
// category button.
constexpr uint32_t BUILD_CATEGORY_KEY = 0x814FC669;
constexpr int32_t BUILD_NO_ITEM = -1; // an item id Open does not look up
constexpr int32_t BUILD_NATIVE_WIDTH = 800, BUILD_NATIVE_HEIGHT = 600;
// Every fifth part chosen plays the next praise prompt.
constexpr uint32_t BUILD_PRAISE_EVERY = 5;
constexpr uint16_t BUILD_PROMPT_CHANNEL = 1;
constexpr int32_t BUILD_ICON_PRIORITY = 0;

// The steps that do not depend on the part type.
namespace BuildActivitySteps {
// The 3D-button handler's completed click of the event, or null.
UiItem* ClickedItem(UiEvent* event);
// The main interface from its record with room for `extraItems` more, and
// the blank choice list of `capacity`, each 800 x 600, cursor-interactive
// and listened to by the listener. The main interface is null when its
// record is missing.
UiInterface* CreateMainInterface(uint32_t resourceId, uint32_t extraItems,
                                 UiEventListener* listener);
UiInterface* CreateChoiceList(uint32_t capacity, UiEventListener* listener);
// The main interface's item of the id; null for BUILD_NO_ITEM or without
// one.
UiItem* FindItem(UiInterface* ui, int32_t id);
// Removes every item of the list, each made non-interactive and invisible,
// and deletes it.
void ClearItems(UiInterface* list);
// Listener off, out of its channel, deleted (deferred while processed).
void ReleaseInterface(UiInterface* ui);
// A page button shown, interactive (with its "Up" animation) or not (with
// its "Disabled" one).
void SetPageButton(UiItem* button, bool enabled);
// The selected category button: made non-interactive with its "Down"
// animation, or (deselected) interactive again with its "Up" one.
void SelectButton(UiItem* button, bool selected);
// An icon of the object of the resource at (x, y) added visible to the
// list; an object that is not drawable is killed and the item stays empty.
void AddIcon(UiInterface* list, uint32_t resourceId, int32_t x, int32_t y);
// Whether the clicked item is a category button, and its category.
bool CategoryOf(UiItem* item, uint32_t* category);
// Whether the mouse of render channel 0 was released in this frame.
bool MouseReleased();
// Postpones the avatar's idle voice prompts (any click does).
void RewindVoicePrompts();
// Plays the sound on the prompt channel (stopped first when asked), with
// the sound's own settings, once.
void PlayPrompt(uint32_t soundId, bool stopFirst);
// Moves the marker over a choice slot of the main interface, or hides it.
void UpdateMarker(UiEvent* event, UiInterface* mainInterface, UiItem* marker,
                  uint32_t choiceSlotType, uint32_t* hoveredSlotType);
} // namespace BuildActivitySteps

template <class T> class BuildActivity : public U3DInterface {
  public:
    using PartList = std::vector<T*>;

    BuildActivity() = default;
    // Every choice item, both interfaces and every part go.
    ~BuildActivity() override;
    BuildActivity(const BuildActivity&) = delete;
    BuildActivity& operator=(const BuildActivity&) = delete;

    // Every event of the main interface and the choice list: the 3D-button
    // handler, the marker, then a completed click: a choice slot chooses
    // its part (only one the category has), the done, help and page buttons
    // act, a category button selects its category.
    void HandleEvent(UiEvent* event) override;

    // The template's own operations, in the game's order.
    virtual void ReservedOperation() {} // a slot the game keeps empty
    virtual void ClearCatalogue();
    virtual void SetDoneCallback(BuildDoneCallback callback) { doneCallback = callback; }
    virtual UiInterface* GetMainInterface() { return mainInterface; }
    virtual void DumpCatalogue();
    // Fills the choice list with the current page's icons: two columns, the
    // first row one row step below the first row y.
    virtual void ShowPartChoices();
    // Whether the item is a choice slot, and its slot on the page: none in
    // the base.
    virtual bool GetChoiceIndex(UiItem* item, int32_t* index) { return false; }
    // Counts the choices: every fifth plays the next praise prompt on
    // channel 1 (stopped first). Subclasses call it, then apply the part.
    virtual void OnPartChosen(int32_t index);
    // Plays the next help prompt on channel 1.
    virtual void PlayNextHelpPrompt();
    // Runs the done callback when one is set; the callback may delete the
    // activity.
    virtual void Finish() {
        if (doneCallback != nullptr)
            doneCallback();
    }

    // Makes the main interface (from its record, with room for a page of
    // icons) and the choice list, and takes the items of the ids.
    void Open(uint32_t interfaceResourceId, int32_t doneButtonId, int32_t helpButtonId,
              int32_t previousPageId, int32_t nextPageId, int32_t markerId,
              uint32_t choiceSlotTypeId, uint32_t choicesOnAPage);
    // Shows the category's first page, the button of the id selected.
    void SelectCategory(uint32_t categoryKey, int32_t buttonId);
    void ClearPartItems() { BuildActivitySteps::ClearItems(choiceList); }
    void UpdatePageButtons();
    // The parts of a category (an absent category is made, empty).
    PartList& CategoryParts(uint32_t categoryKey) { return categories[categoryKey]; }
    void UpdateHighlightMarker(UiEvent* event) {
        BuildActivitySteps::UpdateMarker(event, mainInterface, highlightMarker, choiceSlotType,
                                         &hoveredSlotType);
    }
    UiInterface* GetChoiceList() const { return choiceList; }

    // Fields in the game's order.
    std::map<uint32_t, PartList> categories; // owns its parts
    UiInterface* mainInterface = nullptr;
    UiInterface* choiceList = nullptr; // the icons of the page shown
    UiItem* doneButton = nullptr;
    UiItem* helpButton = nullptr;
    UiItem* previousPageButton = nullptr;
    UiItem* nextPageButton = nullptr;
    UiItem* highlightMarker = nullptr;
    UiItem* selectedCategoryButton = nullptr;
    float firstColumnX = 0, firstRowY = 0, columnStep = 0, rowStep = 0;
    int32_t page = 0;
    uint32_t currentCategory = 0;
    uint32_t hoveredSlotType = 0; // the object type under the marker, 0 none
    uint32_t choiceSlotType = 0;
    uint32_t choicesPerPage = 0;
    std::vector<uint32_t> praisePrompts;
    uint32_t nextPraisePrompt = 0;
    uint32_t choiceCount = 0;
    std::vector<uint32_t> helpPrompts;
    uint32_t nextHelpPrompt = 0;
    BuildDoneCallback doneCallback = nullptr;

  private:
    uint32_t CurrentPartCount() {
        const auto it = categories.find(currentCategory);
        return it != categories.end() ? uint32_t(it->second.size()) : 0;
    }
    void ShowPage(int32_t newPage) {
        ClearPartItems();
        page = newPage;
        ShowPartChoices();
        UpdatePageButtons();
    }
};

template <class T> BuildActivity<T>::~BuildActivity() {
    BuildActivitySteps::ClearItems(choiceList);
    BuildActivitySteps::ReleaseInterface(choiceList);
    BuildActivitySteps::ReleaseInterface(mainInterface);
    choiceList = mainInterface = nullptr;
    doneButton = helpButton = previousPageButton = nextPageButton = highlightMarker = nullptr;
    selectedCategoryButton = nullptr;
    doneCallback = nullptr;
    BuildActivity<T>::ClearCatalogue();
}

template <class T> void BuildActivity<T>::HandleEvent(UiEvent* event) {
    using namespace BuildActivitySteps;
    UiItem* clicked = ClickedItem(event);
    UpdateHighlightMarker(event);
    if (clicked == nullptr)
        return;
    RewindVoicePrompts();
    int32_t slot = 0;
    if (MouseReleased() && choiceList != nullptr && choiceList->SizeOf() > 0 &&
        GetChoiceIndex(clicked, &slot) && slot >= 0) {
        // Only a part the category has reaches the subclass.
        const uint64_t index = uint64_t(page) * choicesPerPage + uint64_t(slot);
        if (page >= 0 && index < CurrentPartCount())
            OnPartChosen(int32_t(index));
    }
    if (clicked->GetObject() == nullptr)
        return;
    uint32_t category = 0;
    if (clicked == doneButton) {
        Finish(); // may have deleted the activity
    } else if (clicked == helpButton) {
        PlayNextHelpPrompt();
    } else if (clicked == previousPageButton) {
        ShowPage(page - 1);
    } else if (clicked == nextPageButton) {
        ShowPage(page + 1);
    } else if (CategoryOf(clicked, &category)) {
        SelectButton(selectedCategoryButton, false);
        currentCategory = category;
        selectedCategoryButton = clicked;
        ShowPage(0);
        SelectButton(clicked, true);
    }
}

template <class T> void BuildActivity<T>::ClearCatalogue() {
    for (auto& [key, parts] : categories)
        for (T* part : parts)
            delete part;
    categories.clear();
}

template <class T> void BuildActivity<T>::DumpCatalogue() {
    for (const auto& [key, parts] : categories)
        UtDebugPrint("BuildActivity: category 0x%x, %u parts\n", key, unsigned(parts.size()));
}

template <class T> void BuildActivity<T>::ShowPartChoices() {
    const auto it = categories.find(currentCategory);
    if (choiceList == nullptr || it == categories.end())
        return;
    const PartList& parts = it->second;
    float x = firstColumnX, y = firstRowY;
    for (uint32_t i = 0; i < choicesPerPage; ++i) {
        const uint64_t index = uint64_t(page) * choicesPerPage + i;
        if (page < 0 || index >= parts.size())
            break;
        if (i % 2 == 0) {
            y += rowStep;
            x = firstColumnX;
        } else {
            x = firstColumnX + columnStep;
        }
        if (parts[index] != nullptr)
            BuildActivitySteps::AddIcon(choiceList, parts[index]->IconResourceId(), int32_t(x),
                                        int32_t(y));
    }
}

template <class T> void BuildActivity<T>::OnPartChosen(int32_t) {
    if (++choiceCount < BUILD_PRAISE_EVERY)
        return;
    choiceCount = 0;
    if (praisePrompts.empty())
        return;
    if (nextPraisePrompt >= praisePrompts.size())
        nextPraisePrompt = 0;
    BuildActivitySteps::PlayPrompt(praisePrompts[nextPraisePrompt], true);
    nextPraisePrompt = (nextPraisePrompt + 1) % uint32_t(praisePrompts.size());
}

template <class T> void BuildActivity<T>::PlayNextHelpPrompt() {
    if (helpPrompts.empty())
        return;
    if (nextHelpPrompt >= helpPrompts.size())
        nextHelpPrompt = 0;
    BuildActivitySteps::PlayPrompt(helpPrompts[nextHelpPrompt], false);
    nextHelpPrompt = (nextHelpPrompt + 1) % uint32_t(helpPrompts.size());
}

template <class T>
void BuildActivity<T>::Open(uint32_t interfaceResourceId, int32_t doneButtonId,
                            int32_t helpButtonId, int32_t previousPageId, int32_t nextPageId,
                            int32_t markerId, uint32_t choiceSlotTypeId, uint32_t choicesOnAPage) {
    using namespace BuildActivitySteps;
    choicesPerPage = choicesOnAPage;
    choiceSlotType = choiceSlotTypeId;
    mainInterface = CreateMainInterface(interfaceResourceId, choicesPerPage, this);
    choiceList = CreateChoiceList(choicesPerPage, this);
    doneButton = FindItem(mainInterface, doneButtonId);
    helpButton = FindItem(mainInterface, helpButtonId);
    previousPageButton = FindItem(mainInterface, previousPageId);
    nextPageButton = FindItem(mainInterface, nextPageId);
    highlightMarker = FindItem(mainInterface, markerId);
}

template <class T> void BuildActivity<T>::SelectCategory(uint32_t categoryKey, int32_t buttonId) {
    currentCategory = categoryKey;
    selectedCategoryButton = BuildActivitySteps::FindItem(mainInterface, buttonId);
    page = 0;
    BuildActivitySteps::SelectButton(selectedCategoryButton, true);
    ShowPage(0);
}

template <class T> void BuildActivity<T>::UpdatePageButtons() {
    BuildActivitySteps::SetPageButton(previousPageButton, page > 0);
    const uint64_t shown = (uint64_t(page) + 1) * choicesPerPage;
    BuildActivitySteps::SetPageButton(nextPageButton, page >= 0 && shown < CurrentPartCount());
}
