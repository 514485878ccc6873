// Menus and pop-up boxes of a U3D screen: what the screen base calls of
// them. A screen owns both kinds: it routes item events to its open menus
// first, opens a pop-up box or a menu from an unhandled click on its
// trigger, and deletes both when it closes.
#pragma once

#include "engine/graphics/u3d_interface.h"

#include <cstdint>

class U3DMenu {
  public:
    U3DMenu() = default;
    virtual ~U3DMenu() = default;
    U3DMenu(const U3DMenu&) = delete;
    U3DMenu& operator=(const U3DMenu&) = delete;

    // Hidden; with the flag its rows are cleared too.
    virtual void Close(bool clearRows);
    virtual void Show(bool open, int32_t scroll, bool keep);
    virtual bool IsOpen() { return open != 0; }
    virtual UiItem* GetTriggerItem() { return triggerItem; }
    // Each true when the menu took the item's event.
    virtual bool OnClick(UiItem* item);
    virtual bool OnEnter(UiItem* item);
    virtual bool OnLeave(UiItem* item);
    virtual bool OnHeld(UiItem* item);
    // Once per update of the owning screen.
    virtual void Update();

    uint8_t open = 0;
    UiItem* triggerItem = nullptr;
    U3DInterface* screen = nullptr;
};

class U3DPopupBoxBase : public U3DInterface {
  public:
    U3DPopupBoxBase() = default;
    // The type id of the parent's item that opens the box; -1 none.
    virtual int32_t GetTriggerTypeId() { return triggerTypeId; }
    // Opens (with the item that opened it) or closes the box: true when done.
    virtual bool SetOpen(bool on, UiItem* opener);

    int32_t triggerTypeId = -1;
    UiItem* opener = nullptr;
    uint8_t boxOpen = 0;
};
