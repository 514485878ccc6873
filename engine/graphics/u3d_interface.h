// The screen base of the U3D widget toolkit: a screen opens and owns one
// interface, listens to its item events and turns them into a small button
// state machine (up, highlight, down, disabled, with a selected bit beside
// them), shows each state by text colour, named animation or material mode,
// plays rollover and mouse-up sounds and reports clicks through virtual
// operations that game screens override. It also owns the screen's menus
// and pop-up boxes and routes events to them first. Main thread only.
#pragma once

#include "engine/graphics/ui_interface.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_list.h"

#include <cstdint>

class ObAnim;
class ObDraw;
class U3DButton;
class U3DMenu;
class U3DPopupBoxBase;
class UiText;

// Item states: the low 16 bits of an item's state word (0, never set, counts
// as up), with the selected bit beside them.
enum : int32_t {
    U3D_STATE_UP = 4097,
    U3D_STATE_DOWN = 4098,
    U3D_STATE_HIGHLIGHT = 4099,
    U3D_STATE_DISABLED = 4100,
};
constexpr int32_t U3D_STATE_SELECTED = 0x10000;
constexpr int32_t U3D_STATE_LOW_MASK = 0xFFFF;

constexpr uint16_t U3D_NO_CHANNEL = 0xFFFF; // no rollover sound playing
constexpr uint32_t U3D_NO_SOUND = 0xFFFFFFFF;
constexpr int32_t U3D_ROLLOVER_DELAY_MS = 1000;
constexpr int32_t U3D_BLANK_WIDTH = 800, U3D_BLANK_HEIGHT = 600;

// The object a screen may have follow the mouse.
class U3DCursorObject {
  public:
    virtual ~U3DCursorObject() = default;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void SwitchOff() = 0;
};

class U3DInterface : public UiEventListener {
  public:
    U3DInterface();
    // Closes with the interface deleted.
    ~U3DInterface() override;
    U3DInterface(const U3DInterface&) = delete;
    U3DInterface& operator=(const U3DInterface&) = delete;

    // The state machine; events of other kinds go to HandleOtherEvent.
    void HandleEvent(UiEvent* event) override;
    // Menus' updates, the cursor object, the tutorial's click.
    void Update() override;
    // Resource id -1: a blank 800 x 600 interface with room for `capacity`
    // items; else the interface record with `capacity` items of extra room.
    // Channel -1 puts it in none. 0, or the creation's error (the screen is
    // then closed).
    virtual int32_t Open(int32_t resourceId, int32_t channel, int32_t capacity);
    virtual bool IsOpen();
    // Menus and pop-up boxes are closed and deleted; with the flag the
    // interface is deleted too (deferred while it is being processed).
    virtual void Close(bool deleteInterface);
    virtual void Reset();
    virtual void ClearCursorItems();
    virtual int32_t SetInChannel(bool on);
    virtual bool IsInChannel();
    virtual int32_t GetItemState(UiItem* item);
    // The low state shown (the current one when unchanged), or 0 when the
    // item is not interactive (unless forced) or nothing shows the state.
    virtual int32_t SetItemState(UiItem* item, int32_t state, bool force);
    virtual bool IsItemSelected(UiItem* item);
    virtual void SetItemSelected(UiItem* item, bool on);
    virtual void EnableItem(UiItem* item);
    virtual void EnableItemById(int32_t typeId);
    virtual void DisableItem(UiItem* item);
    virtual void DisableItemById(int32_t typeId);
    // RGBA each; null leaves that colour.
    virtual void SetStateColors(const float up[4], const float down[4], const float highlight[4],
                                const float disabled[4], const float selected[4]);
    virtual void ApplyStateMaterial(ObDraw* object, int32_t state);
    virtual void ApplyStateColor(UiText* text, int32_t state);
    virtual void ApplyStateAnim(ObAnim* object, int32_t state);
    virtual UiInterface* GetInterface();
    virtual bool AddPopupBox(U3DPopupBoxBase* popup);
    virtual bool RemovePopupBox(U3DPopupBoxBase* popup);
    virtual void SetActiveMenu(U3DMenu* menu);
    virtual U3DMenu* GetActiveMenu();
    // The texture is loaded from the file in the current working folder,
    // used and released again. Null when either fails.
    virtual UiItem* CreateItemFromFile(const char* path, uint32_t objectResourceId, uint32_t size,
                                       int32_t priority, uint32_t mouseUpSound, bool centred);
    virtual UiItem* CreateItem(uint32_t texture, uint32_t objectResourceId, uint32_t size,
                               int32_t priority, uint32_t mouseUpSound, bool centred);
    virtual UiItem* CreateObjectItem(ObPosition* object, int32_t priority, uint32_t mouseUpSound);
    // An object that is not drawable is killed and the item has none.
    virtual UiItem* CreateObjectItemFromResource(uint32_t resourceId, int32_t priority,
                                                 uint32_t mouseUpSound);
    // A button from the resource's object, added, visible and interactive;
    // null when the interface is full.
    virtual U3DButton* CreateButton(uint32_t resourceId);
    // The base offers each of these to every open menu in list order: true
    // when one took it.
    virtual bool OnItemClicked(UiItem* item);
    virtual bool OnItemEnter(UiItem* item);
    virtual bool OnItemLeave(UiItem* item);
    virtual bool OnItemHeld(UiItem* item);
    virtual bool HandleOtherEvent(UiEvent* event);
    virtual void SetRolloverSound(int32_t delayMs, UtKeyId key);
    virtual void SetItemRolloverSound(UiItem* item, uint32_t soundId);
    // -1 without object or entry.
    virtual uint32_t GetItemRolloverSound(UiItem* item);
    virtual void SetMouseUpSoundKey(UtKeyId key);
    virtual void SetItemMouseUpSound(UiItem* item, uint32_t soundId);
    virtual uint32_t GetItemMouseUpSound(UiItem* item);
    virtual UiItem* GetPressedItem();
    virtual UiItem* GetCursorItem();
    virtual int32_t GetPressX();
    virtual int32_t GetPressY();
    virtual void SetCursorObject(U3DCursorObject* object);
    virtual U3DCursorObject* GetCursorObject();
    virtual void SetRolloverSoundsEnabled(bool on);
    // A pop-up box whose trigger type id is the item's opens with it, else
    // a menu whose trigger item it is becomes the active one.
    virtual bool OnUnhandledClick(UiItem* item);
    virtual bool AddMenu(U3DMenu* menu);
    virtual bool RemoveMenu(U3DMenu* menu);

    int32_t GetChannel() const { return channel; }
    uint16_t GetRolloverChannel() const { return rolloverChannel; }
    int32_t GetRolloverCountdown() const { return rolloverCountdown; }

  protected:
    UiInterface* ui = nullptr;
    UtList<U3DPopupBoxBase*> popups;
    UtList<U3DMenu*> menus;
    int32_t channel = -1;
    UiItem* pressedItem = nullptr;
    UiItem* cursorItem = nullptr;
    int32_t pressX = 0, pressY = 0;
    U3DMenu* activeMenu = nullptr;
    float upColor[4] = {}, downColor[4] = {}, selectedColor[4] = {}, highlightColor[4] = {},
          disabledColor[4] = {};
    int32_t upDownMode = 0, disabledMode = 0, highlightMode = 0;
    int32_t rolloverDelay = 0;
    int32_t rolloverCountdown = 0;
    UtKeyId rolloverKey = 0;
    uint16_t rolloverChannel = U3D_NO_CHANNEL;
    uint8_t rolloverSoundsEnabled = 0;
    UtKeyId mouseUpKey = 0;
    U3DCursorObject* cursorObject = nullptr;

  private:
    // Cleared by the destructor, so that a handler learns that an
    // overridden call deleted the screen.
    struct LifeToken {
        bool alive;
        LifeToken* outer;
    };
    bool HasItem(const UiItem* item) const;
    void StopRolloverSoundOf(UiItem* item);
    uint32_t GetSound(UiItem* item, UtKeyId key);
    void SetSound(UiItem* item, UtKeyId key, uint32_t soundId);
    // The event's steps after the disabled test; false when the screen is
    // gone.
    bool HandleItemEvent(UiEvent* event, LifeToken* token);

    LifeToken* lifeTokens = nullptr;
};
