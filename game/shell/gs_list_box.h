// List boxes: a screen of text rows shown a window at a time, with scroll
// buttons, one selected row, highlights placed over the row under the mouse
// and the selected one, and up to three action buttons. Subclasses fill the
// rows and give the buttons their meaning.
//
// Row n of the window (0 to row count - 1) is the clickable item of id
// first row item id + n with the text item first text item id + n; it shows
// the list entry first shown + n. Like a dialog, a list box may delete
// itself from inside its own handling (game/shell/gs_dialog_box.h).
#pragma once

#include "engine/graphics/ui_interface.h"
#include "game/shell/gs_dialog_box.h"

#include <cstdint>

class UiItem;
class UtString;

// SetUpButtons' id of a button the list does not have.
constexpr int32_t GS_LIST_NO_ITEM = -1;

class UiListBox : public UiEventListener {
  public:
    // The screen of the interface resource with room for 32 more items
    // (null when the resource is missing), listened to and in render
    // channel 0; first shown 0, nothing selected.
    UiListBox(uint32_t interfaceId, int32_t rowCount, uint32_t firstRowItemId,
              uint32_t firstTextItemId);
    // Removes the screen from its channel and deletes it.
    ~UiListBox() override;
    UiListBox(const UiListBox&) = delete;
    UiListBox& operator=(const UiListBox&) = delete;

    // Item events only:
    // 1. the 3D buttons' handling; its completed click becomes last clicked;
    // 2. a click on an action button runs its operation, on scroll up or
    //    down moves the window by one row and refills it;
    // 3. a click on a row other than the selected one selects it and hides
    //    the hover highlight;
    // 4. the mouse entering or over a row that is not the selected one
    //    places the hover highlight on it; leaving a row hides it.
    // Stops at once when an operation deleted the list.
    void HandleEvent(UiEvent* event) override;
    void Update() override {}
    // The first two default to Close, the third to ClearRowsFromSelection.
    virtual void OnFirstButton();
    virtual void OnSecondButton();
    virtual void OnThirdButton();
    // Writes the window's rows from the list entry first shown on; the
    // number of entries counted. The list box has none: 0.
    virtual int32_t FillRows();
    // The row of the window (-1: none) becomes the selection, with the
    // selection highlight on it; the second and third buttons are usable
    // exactly while a row is selected.
    virtual void SelectRow(int32_t row);
    // The hover highlight over the item (a row), or hidden.
    virtual void ShowHoverHighlight(UiItem* item);
    virtual void HideHoverHighlight();

    // Deletes the list box.
    void Close();
    // Looks up the items of the ids in the screen (GS_LIST_NO_ITEM: none);
    // the second and third buttons start unusable, shown "Disabled".
    void SetUpButtons(int32_t first, int32_t second, int32_t scrollUp, int32_t scrollDown,
                      int32_t hover, int32_t selection, int32_t third);
    // When both scroll buttons exist: scroll up is usable while the window
    // is not at the top, scroll down when the caller says more entries
    // follow, each shown "Up" when usable, else "Disabled". Then the
    // selection highlight is placed on the selected row while it is in the
    // window, else hidden.
    void RefreshScrollButtons(bool canScrollDown);
    // The text of the selected row's text item; "" when nothing is selected
    // or the selected entry is out of the window.
    void GetSelectedText(UtString& out);
    // Empties, hides and disables the rows of the window from the selected
    // one down, then clears the selection. Nothing without a selection.
    void ClearRowsFromSelection();

    int32_t firstShown = 0; // list entry of the window's top row
    int32_t selected = -1;  // list entry selected, -1: none
    UiInterface* screen = nullptr;
    UiItem* lastClicked = nullptr;
    UiItem* firstButton = nullptr;
    UiItem* secondButton = nullptr;
    UiItem* thirdButton = nullptr;
    UiItem* scrollUp = nullptr;
    UiItem* scrollDown = nullptr;
    UiItem* hoverHighlight = nullptr;
    UiItem* selectionHighlight = nullptr;
    int32_t hoverOffset[2] = {0, 0};     // added to a row's position
    int32_t selectionOffset[2] = {0, 0}; // likewise
    int32_t rowCount = 0;
    uint32_t firstRowItemId = 0;
    uint32_t firstTextItemId = 0;

  protected:
    // The window's row of an item (0 to row count - 1), else -1.
    int32_t RowOf(const UiItem* item) const;
    // The clickable and the text item of the window's row, or null.
    UiItem* RowItem(int32_t row) const;
    UiItem* TextItem(int32_t row) const;

    DialogLifeToken* lifeTokens = nullptr;
};
