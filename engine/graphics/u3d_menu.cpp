/*
 * Shows a window of a table of row values as interface items that can be scrolled, clicked,
 * selected and deleted. The table holds each row's value, while items exist just for the rows in
 * view: entry i of rowItems is row firstRow + i and lies in cell i. Scrolling, removing and
 * opening all go through Show, which drops items that left the window, creates the missing ones
 * and refreshes cells, marker and scroll buttons. Clicks arrive from the screen through OnClick
 * and become a selection, a scroll, an accept or a deletion. Init has to come first, since it
 * supplies the screen and resets buttons, markers and scroll position.
 */
#include "engine/graphics/u3d_menu.h"

#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"

#include <algorithm>

namespace {

// The rows' one column.
UtKeyId RowKey() {
    // Being static, the key is worked out once, on the first call, and shared by every menu.
    static const UtKeyId key = UtDictKeyFromName("Value");
    return key;
}

// The type is the seven bits from bit 20 up; the bits above and below are ignored. CreateRowItem
// uses this to choose between an icon made from a texture and an item around an object.
bool IsTextureId(uint32_t value) {
    return ((value >> 20) & 0x7Fu) == U3D_MENU_TEXTURE_TYPE;
}

// Null is accepted because Show passes whatever it finds for a cell index, which may be nothing.
// Clearing the interactive flag as well keeps a hidden item from taking the mouse.
void Hide(UiItem* item) {
    if (item == nullptr)
        return;
    item->SetVisibility(false);
    item->SetCursorInteractive(false);
}

} // namespace

// Close clears the registered flag, so a menu that was closed before is not taken off the screen a
// second time.
U3DMenu::~U3DMenu() {
    if (registered && screen != nullptr)
        screen->RemoveMenu(this);
}

// ---- Set-up ----

void U3DMenu::Init(UiItem* back, UiItem* forward, int32_t cellsShown, U3DInterface* owner,
                   UiItem* trigger, UiItem* firstCell) {
    // Buttons, markers, the row sound and the scroll position are reset here, so their setters
    // must be called after Init, not before.
    backButton = back;
    forwardButton = forward;
    cellCount = std::max(cellsShown, 0);
    screen = owner;
    triggerItem = trigger;
    rowSound = U3D_NO_SOUND;
    firstRow = 0;
    columns = 1;
    acceptButton = deleteButton = nullptr;
    open = 0;
    selectionMarker = hoverMarker = nullptr;
    selected = -1;
    pageScrolling = 0;
    hovered = nullptr;
    for (UiItem* item : {back, forward, trigger})
        if (item != nullptr)
            item->SetCursorInteractive(true);
    // A cell lies above the row item it covers, so rows are created one priority below it: with a
    // cell at 20, basePriority is 19.
    if (firstCell != nullptr) {
        cells.Append(firstCell);
        firstCell->SetCursorInteractive(true);
        basePriority = firstCell->GetPriority() - 1;
    }
    // The flag prevents a repeated Init from adding the menu to the screen twice.
    if (screen != nullptr && !registered)
        registered = screen->AddMenu(this);
}

void U3DMenu::Close(bool clearRows) {
    // Hiding comes first, while the lists and markers are still filled, because Show needs them to
    // switch those items off and delete the row items.
    Show(false, 0, false);
    if (clearRows) {
        ClearRows();
        // Cells are deleted only if CreateCells made them. Those from UseCells or Init belong to
        // the interface and are merely forgotten below. The values in the table stay in either
        // case.
        if (cellsMade) {
            UiItem* cell = nullptr;
            while (cells.RemoveHead(&cell) == 0)
                DeleteItem(cell);
            cellsMade = false;
        }
    }
    cells.Clear();
    rowItems.Clear();
    selectionMarker = hoverMarker = nullptr;
    hovered = nullptr;
    open = 0;
    if (screen != nullptr && registered)
        screen->RemoveMenu(this);
    registered = false;
}

void U3DMenu::SetIconStyle(int32_t size, uint32_t objectResourceId) {
    iconSize = size;
    iconObject = objectResourceId;
}

void U3DMenu::SetCellLayout(int32_t x, int32_t y, int32_t dx, int32_t dy, float sx, float sy) {
    originX = x;
    originY = y;
    stepX = dx;
    stepY = dy;
    scaleX = sx;
    scaleY = sy;
}

void U3DMenu::SetBasePriority(int32_t priority) {
    basePriority = priority;
}

void U3DMenu::SetHoverMarker(UiItem* item, int32_t dx, int32_t dy) {
    hoverMarker = item;
    hoverDx = dx;
    hoverDy = dy;
}

void U3DMenu::SetSelectionMarker(UiItem* item, int32_t dx, int32_t dy) {
    selectionMarker = item;
    selectionDx = dx;
    selectionDy = dy;
}

void U3DMenu::SetAcceptButton(UiItem* item) {
    acceptButton = item;
}

void U3DMenu::SetAcceptButtonById(int32_t typeId) {
    UiInterface* ui = screen != nullptr ? screen->GetInterface() : nullptr;
    acceptButton = ui != nullptr ? ui->GetItem(typeId) : nullptr;
}

void U3DMenu::OnAccept() {}

void U3DMenu::SetDeleteButton(UiItem* item) {
    deleteButton = item;
}

void U3DMenu::SetDeleteButtonById(int32_t typeId) {
    UiInterface* ui = screen != nullptr ? screen->GetInterface() : nullptr;
    deleteButton = ui != nullptr ? ui->GetItem(typeId) : nullptr;
}

// Needs the cell count and screen from Init and the origin and steps from SetCellLayout, as
// positions are computed at once. With originY 10, stepY 20 and dy 3, cell 2 gets y = 10 + 2 * 20
// + 3 = 53. Cells stay hidden until Show finds a row for them.
void U3DMenu::CreateCells(uint32_t objectResourceId, int32_t priority, int32_t dx, int32_t dy) {
    if (screen == nullptr)
        return;
    for (int32_t i = 0; i < cellCount; ++i) {
        UiItem* cell =
            screen->CreateObjectItemFromResource(objectResourceId, priority, U3D_NO_SOUND);
        if (cell == nullptr)
            continue;
        cell->SetPosition(originX + i * stepX + dx, originY + i * stepY + dy);
        Hide(cell);
        cells.Append(cell);
    }
    // Marks the cells as the menu's own, so that Close(true) deletes them.
    cellsMade = true;
}

// Takes existing items with consecutive type ids, starting at firstTypeId. An id without an item
// is skipped, and cellsMade is left alone because these cells are not the menu's to delete.
void U3DMenu::UseCells(int32_t firstTypeId) {
    UiInterface* ui = screen != nullptr ? screen->GetInterface() : nullptr;
    if (ui == nullptr)
        return;
    for (int32_t i = 0; i < cellCount; ++i) {
        UiItem* cell = ui->GetItem(firstTypeId + i);
        if (cell == nullptr)
            continue;
        Hide(cell);
        cells.Append(cell);
    }
}

// ---- Rows ----

uint32_t U3DMenu::GetRowCount() {
    return rows.GetRowCount(nullptr);
}

bool U3DMenu::AddRow(uint32_t value) {
    // The row count is the index one past the last row, so the value is added at the end. An open
    // menu does not show it until the next Show.
    return rows.SetValue(nullptr, RowKey(), UtVariant(value), int32_t(GetRowCount())) == 0;
}

uint32_t U3DMenu::RowValue(int32_t row) {
    UtVariant value;
    rows.GetValue(nullptr, RowKey(), value, row);
    // A row or column without a value yields a variant of no type, which reads as 0.
    return value.GetType() == UT_TYPE_NONE ? 0 : value.GetU32Value();
}

// Turns a table row into its place in the window: with firstRow 5, row 7 is entry 2. Null for a
// row scrolled out of view and for -1, the value for no selection.
UiItem* U3DMenu::RowItemOf(int32_t row) {
    UiItem* item = nullptr;
    if (row < firstRow || rowItems.GetAt(uint32_t(row - firstRow), &item) != 0)
        return nullptr;
    return item;
}

int32_t U3DMenu::CellOf(UiItem* item) {
    if (item == nullptr)
        return -1;
    // A click may land on the cell or on the row item itself when no cell covers it. Both lists
    // run in parallel, so either index gives the same place.
    const int32_t cell = cells.IndexOf(item);
    return cell >= 0 ? cell : rowItems.IndexOf(item);
}

// Keeps the selection on the same row when another one goes: with row 5 selected, removing row 3
// leaves 4 selected. It must run before the row's item leaves rowItems, since Select still looks
// that item up to clear its selected state.
void U3DMenu::ForgetRow(int32_t row) {
    if (row == selected)
        Select(-1);
    else if (row < selected)
        --selected; // the same row, one place up
}

bool U3DMenu::RemoveRowItem(UiItem* item, bool deleteItem) {
    if (item != nullptr && item == hovered)
        hovered = nullptr;
    const int32_t position = item != nullptr ? rowItems.IndexOf(item) : -1;
    // An item that is not a shown row changes nothing in the table, but is still deleted if the
    // flag asks for it.
    if (position < 0) {
        if (deleteItem && item != nullptr)
            DeleteItem(item);
        return false;
    }
    const int32_t row = firstRow + position;
    ForgetRow(row);
    rows.DeleteRow(nullptr, uint32_t(row));
    rowItems.Remove(item);
    // With keep set, the remaining items stay and close the gap, and one new item is created at
    // the end if the table has a further row.
    Show(true, 0, true);
    if (deleteItem)
        DeleteItem(item);
    return true;
}

bool U3DMenu::RemoveRow(int32_t index, bool deleteItem) {
    if (index < 0 || uint32_t(index) >= GetRowCount())
        return false;
    if (UiItem* item = RowItemOf(index))
        return RemoveRowItem(item, true);
    // The row is out of view, so no item has to go. If it lies above the window, both selected and
    // firstRow may drop by one: with firstRow 5 and row 6 selected, removing row 2 gives 4 and 5,
    // and the selected row keeps its place in the window.
    ForgetRow(index);
    rows.DeleteRow(nullptr, uint32_t(index));
    // The rows shown move up with the table.
    if (index < firstRow)
        --firstRow;
    (void)deleteItem;
    return true;
}

// Deletes the items in view but leaves the table's values, so Show can build them again. ClearAll
// empties the table too.
void U3DMenu::ClearRows() {
    UiItem* item = nullptr;
    while (rowItems.RemoveHead(&item) == 0)
        DeleteItem(item);
    hovered = nullptr;
}

void U3DMenu::ClearAll() {
    ClearRows();
    rows.Clear();
    selected = -1;
    firstRow = 0;
}

bool U3DMenu::RowEquals(uint32_t value, UtVariant& rowValue) {
    return rowValue.GetU32Value() == value;
}

// Searches from the top, so with duplicates the first row wins; -1 if none matches.
int32_t U3DMenu::FindRow(uint32_t value) {
    const uint32_t count = GetRowCount();
    for (uint32_t row = 0; row < count; ++row) {
        UtVariant rowValue;
        rows.GetValue(nullptr, RowKey(), rowValue, int32_t(row));
        if (RowEquals(value, rowValue))
            return int32_t(row);
    }
    return -1;
}

int32_t U3DMenu::GetRowIndex(UiItem* item) {
    // A closed menu still has its cells but shows no rows, so a cell stands for no row then.
    if (open == 0)
        return -1;
    const int32_t cell = CellOf(item);
    return cell < 0 ? -1 : cell + firstRow;
}

bool U3DMenu::GetRowValue(UiItem* item, uint32_t* value) {
    const int32_t row = GetRowIndex(item);
    return row >= 0 && GetRowValueAt(row, value);
}

bool U3DMenu::GetRowValueAt(int32_t index, uint32_t* value) {
    if (index < 0 || uint32_t(index) >= GetRowCount() || value == nullptr)
        return false;
    *value = RowValue(index);
    return true;
}

// ---- Showing ----

void U3DMenu::Show(bool on, int32_t scroll, bool keep) {
    // A positive scroll means firstRow has already moved down by that many rows, a negative one
    // that it moved up; zero rebuilds the window, or just fills it up when keep is set. OnShow
    // runs on each of these calls, not just when the menu opens.
    if (on) {
        OnShow();
        UiItem* gone = nullptr;
        if (scroll == 0 && !keep) {
            ClearRows(); // shown again from the first row
        } else if (scroll > 0) {
            // Rows that left at the top are dropped here. The loop ends early if fewer items exist
            // than were scrolled.
            for (int32_t i = 0; i < scroll && rowItems.RemoveHead(&gone) == 0; ++i)
                DeleteItem(gone);
        } else if (scroll < 0) {
            for (int32_t i = 0; i < -scroll && rowItems.RemoveTail(&gone) == 0; ++i)
                DeleteItem(gone);
        }
        if (hovered != nullptr && rowItems.IndexOf(hovered) < 0)
            hovered = nullptr;
        const int32_t shown = int32_t(rowItems.GetCount());
        // The first row that needs an item. Scrolling 5 cells forward from row 0 to 2 leaves 3
        // items, rows 2 to 4, so creation starts at 2 + 3 = 5. When scrolling back or rebuilding
        // it starts at firstRow itself.
        int32_t next = firstRow + (scroll > 0 || keep ? shown : 0);
        // The sum is taken in 64 bits so that it cannot overflow; the end is the window's end or
        // the table's, whichever comes first.
        const int32_t end = std::min<int64_t>(int64_t(firstRow) + cellCount, GetRowCount());
        // Rows scrolled in at the top go in front in row order.
        UtList<UiItem*> top;
        while (int32_t(rowItems.GetCount() + top.GetCount()) < cellCount && next < end) {
            UiItem* item = CreateRowItem(RowValue(next), basePriority);
            // A failed creation ends the filling, since skipping the row would break the match
            // between list position and row number. The cells left over are hidden below.
            if (item == nullptr)
                break;
            if (rowSound != U3D_NO_SOUND && screen != nullptr)
                screen->SetItemMouseUpSound(item, rowSound);
            if (scroll < 0)
                top.Append(item);
            else
                rowItems.Append(item);
            ++next;
        }
        UiItem* item = nullptr;
        // Taking from the tail while prepending keeps row order: for new rows 3 and 4, 4 goes in
        // front first, then 3 before it.
        while (top.RemoveTail(&item) == 0)
            rowItems.Prepend(item);
        for (int32_t i = 0; i < cellCount; ++i) {
            UiItem* rowItem = nullptr;
            UiItem* cell = nullptr;
            rowItems.GetAt(uint32_t(i), &rowItem);
            cells.GetAt(uint32_t(i), &cell);
            if (rowItem == nullptr) {
                Hide(cell);
                continue;
            }
            int32_t x = 0, y = 0;
            GetCellPosition(&x, &y, i);
            rowItem->SetPosition(x, y);
            UiItem* clickable = rowItem;
            // With a cell on top, the cell takes the mouse and the row item is only the picture
            // beneath it, one priority lower. Without a cell the row item is clickable itself.
            if (cell != nullptr) {
                if (rowItem->GetPriority() != cell->GetPriority() - 1)
                    rowItem->SetPriority(cell->GetPriority() - 1);
                rowItem->SetCursorInteractive(false);
                cell->SetVisibility(true);
                clickable = cell;
            }
            // A disabled row is still displayed but cannot be clicked, whether through its cell or
            // directly.
            const int32_t state = screen != nullptr ? screen->GetItemState(rowItem) : 0;
            clickable->SetCursorInteractive(state != U3D_STATE_DISABLED);
        }
        // Has to follow the filling above, because the marker is shown only if the selected row
        // has an item in the window.
        PlaceMarker(selectionMarker, selected, selectionDx, selectionDy);
        ShowButton(backButton, CanScrollBack());
        ShowButton(forwardButton, CanScrollForward());
    } else if (open != 0) {
        OnHide();
        for (UiItem* cell : cells)
            Hide(cell);
        ClearRows();
        if (hoverMarker != nullptr)
            hoverMarker->SetVisibility(false);
        if (selectionMarker != nullptr)
            selectionMarker->SetVisibility(false);
    }
    // Set last, so OnShow and OnHide can still read whether the menu was open before.
    open = on ? 1 : 0;
}

void U3DMenu::PlaceMarker(UiItem* marker, int32_t row, int32_t dx, int32_t dy) {
    if (marker == nullptr)
        return;
    if (row < 0 || RowItemOf(row) == nullptr) {
        marker->SetVisibility(false);
        return;
    }
    int32_t x = 0, y = 0;
    GetCellPosition(&x, &y, row - firstRow);
    marker->SetPosition(x + dx, y + dy);
    marker->SetVisibility(true);
}

// Keeps look and behaviour together: a button that cannot be used shows its disabled animation and
// ignores the mouse.
void U3DMenu::ShowButton(UiItem* button, bool enabled) {
    if (button == nullptr)
        return;
    if (screen != nullptr)
        screen->ApplyStateAnim(dynamic_cast<ObAnim*>(button->GetObject()),
                               enabled ? U3D_STATE_UP : U3D_STATE_DISABLED);
    button->SetCursorInteractive(enabled);
}

void U3DMenu::ScrollBack(int32_t n) {
    if (!CanScrollBack() || open == 0 || n <= 0)
        return;
    // Stops at the first row: from row 2, a step of 5 moves by 2. firstRow changes before Show,
    // which fills the window from the new value.
    const int32_t moved = std::min(n, firstRow);
    firstRow -= moved;
    Show(true, -moved, false);
}

void U3DMenu::ScrollForward(int32_t n) {
    if (!CanScrollForward() || open == 0 || n <= 0)
        return;
    // The last page may be partly filled: with 10 rows, 4 cells and firstRow 4, a step of 4 goes
    // to 8 and shows rows 8 and 9.
    firstRow += n;
    Show(true, n, false);
}

bool U3DMenu::CanScrollForward() {
    return int64_t(firstRow) + cellCount < int64_t(GetRowCount());
}

bool U3DMenu::CanScrollBack() {
    return firstRow > 0;
}

// Clamps so that the window stays full where possible: with 10 rows and 4 cells, index 8 becomes
// 6. Only the number changes; items in view still belong to the old window until Show(true, 0,
// false) rebuilds them.
void U3DMenu::SetFirstRow(int32_t index) {
    const int64_t count = GetRowCount();
    firstRow = std::max(index, 0);
    if (count <= cellCount)
        firstRow = 0;
    else if (firstRow + int64_t(cellCount) > count)
        firstRow = int32_t(count - cellCount);
}

void U3DMenu::ScrollToStart() {
    SetFirstRow(0);
}

void U3DMenu::ScrollToEnd() {
    const int64_t count = GetRowCount();
    SetFirstRow(count > cellCount ? int32_t(count - cellCount) : 0);
}

// ---- Selection ----

bool U3DMenu::ClickRow(UiItem* item) {
    const int32_t cell = CellOf(item);
    if (cell < 0)
        return false;
    Select(cell + firstRow);
    return true;
}

// The index may be out of view, in which case there is no item to mark and the marker is hidden.
// -1 means no selection and disables the accept and delete buttons.
void U3DMenu::Select(int32_t index) {
    if (index == selected)
        return;
    if (UiItem* old = RowItemOf(selected); old != nullptr && screen != nullptr)
        screen->SetItemSelected(old, false);
    selected = index;
    if (UiItem* now = RowItemOf(selected); now != nullptr && screen != nullptr)
        screen->SetItemSelected(now, true);
    ShowButton(acceptButton, index != -1);
    ShowButton(deleteButton, index != -1);
    PlaceMarker(selectionMarker, index, selectionDx, selectionDy);
}

int32_t U3DMenu::GetSelectedIndex() {
    return selected;
}

UiItem* U3DMenu::GetSelectedItem() {
    return RowItemOf(selected);
}

void U3DMenu::GetCellPosition(int32_t* x, int32_t* y, int32_t cell) {
    const int32_t across = columns > 0 ? columns : 1;
    if (x != nullptr)
        *x = (cell % across) * stepX + originX;
    if (y != nullptr)
        *y = (cell / across) * stepY + originY;
}

void U3DMenu::DeleteSelected() {
    // With nothing selected the index is -1, which RemoveRow turns down.
    RemoveRow(selected, true);
}

// ---- Row items ----

UiItem* U3DMenu::CreateRowItem(uint32_t value, int32_t priority) {
    if (screen == nullptr)
        return nullptr;
    if (IsTextureId(value)) {
        const int32_t texture = RsResourceManager::CreateTexture(value);
        UiItem* item = screen->CreateItem(uint32_t(texture), iconObject, uint32_t(iconSize),
                                          priority, U3D_NO_SOUND, true);
        // The menu gives up its own hold on the texture once the item has been made, whether or
        // not that worked.
        if (texture != 0)
            RsResourceManager::DeleteTexture(texture);
        return item;
    }
    ObBase* made = RsResourceManager::CreateObject(value);
    auto* drawable = dynamic_cast<ObDraw*>(made);
    // An object that cannot be drawn is of no use to a row and would otherwise have no owner. Its
    // row still gets an item, just without an object.
    if (made != nullptr && drawable == nullptr)
        made->Kill();
    if (drawable != nullptr) {
        drawable->SetNoCulling(true);
        StartRowAnim(drawable);
    }
    UiItem* item = screen->CreateObjectItem(drawable, priority, U3D_NO_SOUND);
    if (item == nullptr) {
        if (drawable != nullptr)
            drawable->Kill(); // the object has no item to own it
        return nullptr;
    }
    // Applied if either factor is above zero; the x factor serves for depth too.
    if (scaleX > 0 || scaleY > 0)
        item->SetScale(MpVector3D(scaleX, scaleY, scaleX));
    return item;
}

void U3DMenu::StartRowAnim(ObPosition* object) {
    auto* anim = dynamic_cast<ObAnim*>(object);
    if (anim == nullptr || UtStrGetLength(animName1.Buffer()) == 0)
        return;
    int32_t id = 0;
    // The second name is a fallback, tried if the object lacks the first animation and the second
    // name is not empty. Without either, no animation is started.
    if (anim->FindAnimID(animName1, &id) == 0 ||
        (UtStrGetLength(animName2.Buffer()) != 0 && anim->FindAnimID(animName2, &id) == 0))
        anim->StartAnim(id, 0.0f, 0, 1.0f);
}

void U3DMenu::DeleteItem(UiItem* item) {
    // Clears the hover pointer before the item goes, so that a later OnLeave does not compare
    // against a deleted item.
    if (item != nullptr && item == hovered) {
        hovered = nullptr;
        if (hoverMarker != nullptr)
            hoverMarker->SetVisibility(false);
    }
    delete item;
}

void U3DMenu::SetAnimNames(const UtString& first, const UtString& second) {
    animName1 = first;
    animName2 = second;
}

// ---- Events ----

bool U3DMenu::OnClick(UiItem* item) {
    // Buttons that were not set are null, so a null item would otherwise match one of them below.
    if (item == nullptr)
        return false;
    // Rows are tested before the buttons. A click on a scroll button counts as taken even if there
    // is nothing left to scroll.
    if (ClickRow(item))
        return true;
    const int32_t step = pageScrolling != 0 ? cellCount : 1;
    if (item == forwardButton) {
        ScrollForward(step);
        return true;
    }
    if (item == backButton) {
        ScrollBack(step);
        return true;
    }
    if (item == acceptButton) {
        OnAccept();
        return true;
    }
    if (item == deleteButton) {
        DeleteSelected();
        return true;
    }
    return false;
}

bool U3DMenu::OnEnter(UiItem* item) {
    if (hoverMarker == nullptr)
        return false;
    if (item != nullptr && rowItems.IndexOf(item) >= 0) {
        int32_t x = 0, y = 0;
        item->GetPosition(&x, &y);
        hoverMarker->SetPosition(x + hoverDx, y + hoverDy);
        hoverMarker->SetVisibility(true);
        hovered = item;
        return true;
    }
    hoverMarker->SetVisibility(false);
    hovered = nullptr;
    return false;
}

bool U3DMenu::OnLeave(UiItem* item) {
    if (item != nullptr && item == hovered) {
        if (hoverMarker != nullptr)
            hoverMarker->SetVisibility(false);
        hovered = nullptr;
    }
    // False even when the marker was hidden, so that the screen goes on to offer the event to its
    // other menus.
    return false;
}

bool U3DMenu::OnHeld(UiItem*) {
    return false;
}

UiItem* U3DMenu::GetTriggerItem() {
    return triggerItem;
}

UiItem* U3DMenu::GetAcceptButton() {
    return acceptButton;
}

void U3DMenu::Update() {}

void U3DMenu::Forward() {
    if (forwardTarget != nullptr)
        forwardTarget->OnMenuForward(this);
}

void U3DMenu::OnShow() {}
void U3DMenu::OnHide() {}

void U3DMenu::SetRowSound(uint32_t soundId) {
    rowSound = soundId;
}

void U3DMenu::SaveCursorObject() {
    // There is room for one saved object; saving again before restoring replaces it.
    savedCursor = screen != nullptr ? screen->GetCursorObject() : nullptr;
}

void U3DMenu::RestoreCursorObject() {
    if (screen != nullptr)
        screen->SetCursorObject(savedCursor);
    // Restoring uses up the saved pointer, so a second restore would set the screen's cursor
    // object to null.
    savedCursor = nullptr;
}
