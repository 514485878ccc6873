// Menus and pop-up boxes of a U3D screen.
//
// A menu shows a scrolling list of rows in a fixed number of cells: each row
// is an unsigned 32-bit resource id kept in a one-column table and shown as
// an item made from it (a textured icon or an object), with back and forward
// buttons, a selection with accept and delete buttons, and markers of the
// hovered and the selected row. A pop-up box is a screen of its own that a
// click on a trigger item of its parent opens on top of the parent
// (optionally sliding in from the left) and that blocks the parent until one
// of its close items closes it.
//
// A screen owns both kinds: it routes item events to its open menus first,
// opens a pop-up box or a menu from an unhandled click on its trigger, and
// closes and deletes both when it closes. Items named here belong to the
// screen's interfaces; a menu deletes only the row items it made and the
// cells it made itself. Main thread only.
#pragma once

#include "engine/graphics/u3d_interface.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class UtVariant;

// Row values whose bits 20 to 26 hold this are texture resource ids.
constexpr uint32_t U3D_MENU_TEXTURE_TYPE = 29;

// What a menu's forwarding operation reaches.
class U3DMenuTarget {
  public:
    virtual ~U3DMenuTarget() = default;
    virtual void OnMenuForward(U3DMenu* menu) = 0;
};

class U3DMenu {
  public:
    U3DMenu() = default;
    // Leaves the screen when still registered with it.
    virtual ~U3DMenu();
    U3DMenu(const U3DMenu&) = delete;
    U3DMenu& operator=(const U3DMenu&) = delete;

    // Closed, nothing selected, one column, no page scrolling; the buttons
    // and the trigger (each may be null) become cursor-interactive, a first
    // cell item is taken as the first cell (row items go one priority below
    // it), and the menu registers with the screen.
    virtual void Init(UiItem* back, UiItem* forward, int32_t cells, U3DInterface* owner,
                      UiItem* trigger, UiItem* firstCell);
    // Hidden and out of the screen; with the flag the rows are cleared too
    // and cells the menu made are deleted. The cell list and the markers are
    // forgotten.
    virtual void Close(bool clearRows);
    // Texture rows become icons of this size on this object.
    virtual void SetIconStyle(int32_t size, uint32_t objectResourceId);
    // Scale 0 keeps the row item's scale.
    virtual void SetCellLayout(int32_t x, int32_t y, int32_t dx, int32_t dy, float scaleX,
                               float scaleY);
    virtual void SetBasePriority(int32_t priority);
    virtual void SetHoverMarker(UiItem* item, int32_t dx, int32_t dy);
    virtual void SetSelectionMarker(UiItem* item, int32_t dx, int32_t dy);
    virtual void SetAcceptButton(UiItem* item);
    // The screen interface's first item of that type id (null: none).
    virtual void SetAcceptButtonById(int32_t typeId);
    // A click on the accept button; nothing here.
    virtual void OnAccept();
    virtual void SetDeleteButton(UiItem* item);
    virtual void SetDeleteButtonById(int32_t typeId);
    // One hidden, not interactive item per cell from the object resource,
    // at the cell's origin plus the offset; deleted by Close (true).
    virtual void CreateCells(uint32_t objectResourceId, int32_t priority, int32_t dx, int32_t dy);
    // The interface's items of type ids first, first + 1, ... as the cells.
    virtual void UseCells(int32_t firstTypeId);
    // Appends a row; false without memory.
    virtual bool AddRow(uint32_t value);
    // A row item's row goes (the selection follows) and the menu is shown
    // again: true. False for an item that is no row item (deleted anyway
    // when asked).
    virtual bool RemoveRowItem(UiItem* item, bool deleteItem);
    // False (nothing changed) for an index below 0 or not below the row
    // count. A shown row goes with its row item; the selection and the
    // first row follow the rows that move up.
    virtual bool RemoveRow(int32_t index, bool deleteItem);
    // Deletes every row item; nothing hovered.
    virtual void ClearRows();
    // ClearRows, every row gone, nothing selected, first row 0.
    virtual void ClearAll();
    // The row value compared as unsigned 32 bits (another type reads 0).
    virtual bool RowEquals(uint32_t value, UtVariant& rowValue);
    // The first row holding the value, or -1.
    virtual int32_t FindRow(uint32_t value);
    // The row an open menu's cell or row item shows, or -1.
    virtual int32_t GetRowIndex(UiItem* item);
    // Opening: rows scrolled out are deleted (scroll > 0 from the front,
    // < 0 from the back, at most those shown; scroll 0 without keep makes
    // every row item again from the first row), the missing row items made
    // (in row order, after those still shown), every row item placed in its
    // cell, the markers and scroll buttons updated. Closing an open menu
    // hides the cells and deletes the row items.
    virtual void Show(bool on, int32_t scroll, bool keep);
    // Moves the first row back by n (never below 0) or forward by n, when
    // the menu is open and can scroll that way.
    virtual void ScrollBack(int32_t n);
    virtual void ScrollForward(int32_t n);
    virtual bool CanScrollForward();
    virtual bool CanScrollBack();
    // The first row, kept so that the cells stay filled (0 when the rows
    // fit). The row items shown are not remade.
    virtual void SetFirstRow(int32_t index);
    virtual void ScrollToStart();
    virtual void ScrollToEnd();
    // A cell or row item selects its row: true.
    virtual bool ClickRow(UiItem* item);
    // -1 selects nothing (accept and delete disabled).
    virtual void Select(int32_t index);
    virtual int32_t GetSelectedIndex();
    // The selected row's item when it is shown, else null.
    virtual UiItem* GetSelectedItem();
    virtual void GetCellPosition(int32_t* x, int32_t* y, int32_t cell);
    // An item for the row value in the screen's interface, or null.
    virtual UiItem* CreateRowItem(uint32_t value, int32_t priority);
    virtual void DeleteItem(UiItem* item);
    // The row value of a shown cell or row item: false when none.
    virtual bool GetRowValue(UiItem* item, uint32_t* value);
    virtual bool GetRowValueAt(int32_t index, uint32_t* value);
    // Animations started on row objects: the first name found of the two.
    virtual void SetAnimNames(const UtString& first, const UtString& second);
    // Rows, scroll, accept and delete buttons: true when the menu took it.
    virtual bool OnClick(UiItem* item);
    // The hover marker follows shown row items.
    virtual bool OnEnter(UiItem* item);
    virtual bool OnLeave(UiItem* item);
    virtual bool OnHeld(UiItem* item);
    virtual void DeleteSelected();
    virtual UiItem* GetTriggerItem();
    virtual UiItem* GetAcceptButton();
    // Once per update of the owning screen; nothing here.
    virtual void Update();
    // Tells the forwarding target, when there is one.
    virtual void Forward();
    // When Show (true) starts, and when an open menu is hidden; nothing here.
    virtual void OnShow();
    virtual void OnHide();
    // The mouse-up sound given to row items (-1: none).
    virtual void SetRowSound(uint32_t soundId);
    virtual void SaveCursorObject();
    virtual void RestoreCursorObject();

    bool IsOpen() const { return open != 0; }
    int32_t GetFirstRow() const { return firstRow; }
    uint32_t GetRowCount();
    // Its items in cell order.
    const UtList<UiItem*>& GetRowItems() const { return rowItems; }
    void SetForwardTarget(U3DMenuTarget* target) { forwardTarget = target; }

  protected:
    // The row value, 0 when missing.
    uint32_t RowValue(int32_t row);
    // The shown row's item, else null.
    UiItem* RowItemOf(int32_t row);
    // The item's position among the cell items, else among the row items.
    int32_t CellOf(UiItem* item);
    // Moves the marker to the row's cell when it is shown, else hides it.
    void PlaceMarker(UiItem* marker, int32_t row, int32_t dx, int32_t dy);
    void ShowButton(UiItem* button, bool enabled);
    // The selection after the row is deleted.
    void ForgetRow(int32_t row);
    void StartRowAnim(ObPosition* object);

    U3DMenuTarget* forwardTarget = nullptr;
    U3DCursorObject* savedCursor = nullptr;
    uint8_t open = 0;
    int32_t firstRow = 0;
    int32_t cellCount = 0;
    uint8_t pageScrolling = 0; // the buttons move by the cell count
    int32_t columns = 1;
    UtData rows;
    UtList<UiItem*> cells;
    UtList<UiItem*> rowItems;
    int32_t basePriority = 0;
    int32_t selected = -1;
    UiItem* backButton = nullptr;
    UiItem* forwardButton = nullptr;
    UiItem* triggerItem = nullptr;
    UiItem* acceptButton = nullptr;
    UiItem* deleteButton = nullptr;
    UiItem* hovered = nullptr;
    U3DInterface* screen = nullptr;
    UiItem* selectionMarker = nullptr;
    int32_t selectionDx = 0, selectionDy = 0;
    UiItem* hoverMarker = nullptr;
    int32_t hoverDx = 0, hoverDy = 0;
    int32_t originX = 0, originY = 0, stepX = 0, stepY = 0;
    float scaleX = 0, scaleY = 0;
    uint32_t iconObject = 0;
    int32_t iconSize = 0;
    UtStrFixed<256> animName1, animName2;
    uint32_t rowSound = U3D_NO_SOUND;
    bool cellsMade = false;
    bool registered = false;
};

class U3DPopupBoxBase : public U3DInterface {
  public:
    U3DPopupBoxBase() = default;

    // The slide step, then the screen's update (not in the frame that ends
    // a slide-out).
    void Update() override;
    // Sliding off; an open box is closed with the flag; the parent is
    // forgotten and the box's interface deleted.
    void Close(bool closeBox) override;
    // No open sound, then the screen's reset.
    void Reset() override;
    // The box's open flag.
    bool IsInChannel() override;
    // The screen's handling first; else a click on a close item whose
    // object is animated closes an open box. False unless the screen took
    // the click.
    bool OnUnhandledClick(UiItem* item) override;

    // The type id of the parent's item that opens the box; -1 none.
    virtual int32_t GetTriggerTypeId() { return triggerTypeId; }
    // Closed; registers with the parent, which opens it from a click on its
    // item of the trigger type id and deletes it when it closes.
    virtual void Setup(int32_t interfaceResourceId, U3DInterface* owner, bool pauseSounds,
                       int32_t triggerId, int32_t closeId1, int32_t closeId2);
    // Opens (with the item that opened it, or null) or closes the box: false
    // when nothing changes or the box's interface cannot be made.
    virtual bool SetOpen(bool on, UiItem* item);
    virtual void SetOpenSound(uint32_t soundId);
    virtual void SetPauseSounds(bool on);
    virtual void PauseSounds();
    virtual void ResumeSounds();
    virtual void SetCapacity(int32_t value);
    virtual U3DInterface* GetParent();
    // The start offset is negative (in from the left), the speed positive
    // (pixels per second).
    virtual void SetSlide(bool on, float startOffset, float speed);
    virtual void OnSlideDone(bool in);
    virtual void StartSlide(bool in);

    bool IsBoxOpen() const { return boxOpen != 0; }
    float GetSlideOffset() const { return offset; }

  protected:
    // The parent back in charge, sounds resumed, the box's interface gone.
    void FinishClose();

    int32_t closeTypeId1 = -1, closeTypeId2 = -1;
    int32_t triggerTypeId = -1;
    U3DInterface* parent = nullptr;
    UiItem* opener = nullptr;
    uint8_t boxOpen = 0;
    uint8_t pauseWhileOpen = 0;
    uint32_t openSound = U3D_NO_SOUND;
    int32_t interfaceId = -1;
    int32_t capacity = 0;
    uint8_t sliding = 0;
    float slideSpeed = 0, slideStart = 0, velocity = 0, offset = 0;

  private:
    bool openingOwn = false; // inside its own Open, which closes first
};
