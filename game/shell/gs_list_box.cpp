/*
 * Runs a list of text rows shown a window at a time, turning item events into button operations,
 * scrolling, row selection and hover highlights. The selection is kept as a list entry number
 * while rows are window positions, so firstShown converts between the two. The button and
 * highlight pointers start null, so SetUpButtons has to run before a click can match one.
 * Scrolling here only changes firstShown and calls FillRows; the arrows and the selection
 * highlight follow when RefreshScrollButtons is called.
 */
#include "game/shell/gs_list_box.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_string.h"
#include "game/shell/gs_buttons.h"

namespace {

// Usable with its "Up" animation, else unusable with "Disabled".
void SetButtonUsable(UiItem* button, bool usable) {
    if (button == nullptr)
        return;
    button->SetCursorInteractive(usable);
    if (usable)
        PlayButtonUpAnim(button);
    else
        PlayButtonDisabledAnim(button);
}

// The highlight at the item's position plus the offset, shown.
void PlaceHighlight(UiItem* highlight, UiItem* at, const int32_t offset[2]) {
    if (highlight == nullptr)
        return;
    // Without an item to sit on, the highlight is still shown, at the position it already had.
    if (at != nullptr) {
        int32_t x = 0, y = 0;
        at->GetPosition(&x, &y);
        highlight->SetPosition(x + offset[0], y + offset[1]);
    }
    highlight->SetVisibility(true);
}

void HideItem(UiItem* item) {
    if (item != nullptr)
        item->SetVisibility(false);
}

} // namespace

// The listener is set before the screen joins its channel, so events find it from the start.
// FillRows is not called here: a virtual call in a constructor would not reach a subclass.
UiListBox::UiListBox(uint32_t interfaceId, int32_t rows, uint32_t firstRowId, uint32_t firstTextId)
    : rowCount(rows), firstRowItemId(firstRowId), firstTextItemId(firstTextId) {
    screen = RsResourceManager::CreateUiInterface(interfaceId, GS_DIALOG_EXTRA_ITEMS);
    if (screen != nullptr) {
        screen->SetEventListener(this);
        GrGraphicsManagerAddInterface(GS_DIALOG_CHANNEL, screen);
    }
}

UiListBox::~UiListBox() {
    // Tokens end first, so a HandleEvent still on the stack sees the list is gone and touches no
    // member. The listener is cleared next, so the screen's removal cannot call back into a
    // half-destroyed object.
    DialogLifeToken::EndAll(lifeTokens);
    if (screen != nullptr) {
        screen->SetEventListener(nullptr);
        if (screen->GetChannelID() >= 0)
            GrGraphicsManagerRemoveInterface(screen);
        screen->RemoveAndDelete();
        screen = nullptr;
    }
}

// After this call the object is gone; callers inside a handler must test their life token before
// using a member.
void UiListBox::Close() {
    delete this;
}

void UiListBox::OnFirstButton() {
    Close();
}

void UiListBox::OnSecondButton() {
    Close();
}

void UiListBox::OnThirdButton() {
    ClearRowsFromSelection();
}

int32_t UiListBox::FillRows() {
    return 0;
}

int32_t UiListBox::RowOf(const UiItem* item) const {
    if (item == nullptr)
        return -1;
    // Unsigned subtraction folds both range checks into one. With first id 100 and 8 rows, type
    // 103 gives row 3, while 99 wraps to 4294967295 and fails the comparison. The rowCount test
    // keeps a negative count from becoming a huge unsigned limit.
    const uint32_t n = uint32_t(item->GetType()) - firstRowItemId;
    return rowCount > 0 && n < uint32_t(rowCount) ? int32_t(n) : -1;
}

UiItem* UiListBox::RowItem(int32_t row) const {
    if (screen == nullptr || row < 0 || row >= rowCount)
        return nullptr;
    return screen->GetItem(int32_t(firstRowItemId + uint32_t(row)));
}

UiItem* UiListBox::TextItem(int32_t row) const {
    if (screen == nullptr || row < 0 || row >= rowCount)
        return nullptr;
    return screen->GetItem(int32_t(firstTextItemId + uint32_t(row)));
}

void UiListBox::SetUpButtons(int32_t first, int32_t second, int32_t up, int32_t down, int32_t hover,
                             int32_t selection, int32_t third) {
    auto find = [this](int32_t id) {
        return id == GS_LIST_NO_ITEM || screen == nullptr ? nullptr : screen->GetItem(id);
    };
    firstButton = find(first);
    secondButton = find(second);
    scrollUp = find(up);
    scrollDown = find(down);
    hoverHighlight = find(hover);
    selectionHighlight = find(selection);
    thirdButton = find(third);
    SetButtonUsable(secondButton, false);
    SetButtonUsable(thirdButton, false);
}

void UiListBox::RefreshScrollButtons(bool canScrollDown) {
    if (scrollUp != nullptr && scrollDown != nullptr) {
        SetButtonUsable(scrollUp, firstShown > 0);
        SetButtonUsable(scrollDown, canScrollDown);
    }
    if (selectionHighlight == nullptr)
        return;
    // Entry 12 with firstShown 10 is row 2; once firstShown is 13 the row is -1 and the highlight
    // is hidden, though the entry stays selected.
    const int32_t row = selected - firstShown;
    if (selected >= 0 && row >= 0 && row < rowCount)
        PlaceHighlight(selectionHighlight, RowItem(row), selectionOffset);
    else
        HideItem(selectionHighlight);
}

void UiListBox::GetSelectedText(UtString& out) {
    out = UtString("");
    // TextItem gives null for a row outside the window, and dynamic_cast passes null on, so a
    // selection scrolled out of view leaves the empty string.
    auto* text = dynamic_cast<UiText*>(selected >= 0 ? TextItem(selected - firstShown) : nullptr);
    if (text != nullptr)
        text->GetText(&out);
}

void UiListBox::ClearRowsFromSelection() {
    if (selected < 0)
        return;
    const int32_t from = selected - firstShown;
    // A selection scrolled off above the window gives a negative start, so all rows are cleared.
    // With entry 12 selected, firstShown 10 and 8 rows, rows 2 to 7 are.
    for (int32_t row = from < 0 ? 0 : from; row < rowCount; ++row) {
        if (auto* text = dynamic_cast<UiText*>(TextItem(row))) {
            text->SetText(UtString(""));
            text->SetVisibility(false);
            text->SetCursorInteractive(false);
        }
        if (UiItem* item = RowItem(row))
            item->SetCursorInteractive(false);
    }
    SelectRow(-1);
}

void UiListBox::SelectRow(int32_t row) {
    if (row == -1) {
        selected = -1;
        HideItem(selectionHighlight);
    } else {
        // The entry number is stored, not the row, so the selection survives scrolling. The row is
        // not range-checked here: callers pass -1 or a row of the window.
        selected = firstShown + row;
        PlaceHighlight(selectionHighlight, RowItem(row), selectionOffset);
    }
    SetButtonUsable(secondButton, selected != -1);
    SetButtonUsable(thirdButton, selected != -1);
}

void UiListBox::ShowHoverHighlight(UiItem* item) {
    PlaceHighlight(hoverHighlight, item, hoverOffset);
}

void UiListBox::HideHoverHighlight() {
    HideItem(hoverHighlight);
}

void UiListBox::HandleEvent(UiEvent* event) {
    if (event == nullptr || event->kind != UI_EVENT_ITEM)
        return;
    // Lives on the stack to outlast the list: the operations below may delete it, and the token is
    // then the only thing left to ask.
    DialogLifeToken token(&lifeTokens);
    UiItem* clicked = ButtonRolloverHandler(event);
    lastClicked = clicked;
    if (clicked != nullptr) {
        if (clicked == firstButton) {
            OnFirstButton();
        } else if (clicked == secondButton) {
            OnSecondButton();
        } else if (clicked == thirdButton) {
            OnThirdButton();
        } else if (clicked == scrollUp) {
            // The arrow is unusable at the top; a late click keeps the window
            // on the list.
            if (firstShown > 0) {
                --firstShown;
                FillRows();
            }
        } else if (clicked == scrollDown) {
            ++firstShown;
            FillRows();
        } else {
            const int32_t row = RowOf(clicked);
            // Clicking the selected row again does nothing. SelectRow is virtual and may end the
            // list, hence the token test before the highlight is touched.
            if (row >= 0 && row != selected - firstShown) {
                SelectRow(row);
                if (token.Alive())
                    HideHoverHighlight();
            }
        }
        if (!token.Alive())
            return;
    }
    // The same event goes on to the hover handling after a click. A row just selected fails the
    // test below, so it does not get both highlights.
    const int32_t row = RowOf(event->item);
    if (row < 0)
        return;
    if (event->action == UI_EVENT_ENTER || event->action == UI_EVENT_OVER) {
        if (firstShown + row != selected)
            ShowHoverHighlight(event->item);
    } else if (event->action == UI_EVENT_LEAVE) {
        HideHoverHighlight();
    }
}
