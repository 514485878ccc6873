// Interfaces: one screen panel of items kept in priority order in a render
// item list, authored at a native resolution and shown in a render channel
// of the graphics manager, with the queue of the scene objects bound to its
// items. Main thread only: the being-processed and delete-pending bits
// guard an interface against deletion from its own event handlers.
#pragma once

#include "engine/platform/ev_event_queue.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/r0_list.h"

#include <cstdint>

class ObBase;
class ObCamera;
class ObPosition;
class UiInterface;
class UiItem;
struct R0RenderItemList;

// Interface flags.
constexpr uint32_t UI_INTERFACE_CURSOR_INTERACTIVE = 0x1; // processes the mouse
constexpr uint32_t UI_INTERFACE_VISIBLE = 0x2;            // drawn
constexpr uint32_t UI_INTERFACE_DELETE_PENDING = 0x40000000;
constexpr uint32_t UI_INTERFACE_PROCESSING = 0x80000000; // inside Layout, ProcessMouse or Draw

// ProcessMouse's codes: an item took the mouse, nothing has yet.
constexpr int32_t UI_MOUSE_TAKEN = 11001;
constexpr int32_t UI_MOUSE_FREE = 11002;

// Event kinds and the item actions ProcessMouse sends.
enum : uint16_t {
    UI_EVENT_ITEM = 1,
    UI_EVENT_EDIT = 2,
};
enum : uint16_t {
    UI_EVENT_ENTER = 1,
    UI_EVENT_OVER = 2,
    UI_EVENT_LEAVE = 3,
};

struct UiEvent {
    uint16_t kind = UI_EVENT_ITEM;
    uint16_t action = 0;
    UiInterface* ui = nullptr;
    UiItem* item = nullptr;
    int32_t x = 0, y = 0; // the mouse position in pixels
    uint32_t buttons = 0; // bit 0 held, bit 1 released in this frame
};

using UiEventFunction = void (*)(UiEvent* event);

class UiEventListener {
  public:
    virtual ~UiEventListener() = default;
    virtual void HandleEvent(UiEvent* event) = 0;
    // After each layout of the interface.
    virtual void Update() = 0;
};

// Linked into its channel's interface list through the r0listnode base:
// next towards the back, prev towards the front.
class UiInterface : public r0listnode {
  public:
    // A blank interface (type id -1, visible, native size 0 x 0) with room
    // for `capacity` items.
    explicit UiInterface(int32_t capacity = 32);
    // From the 24-byte header of an interface record {u32 flags (bit 0
    // cursor-interactive, bit 1 visible), type id, native width, native
    // height, s32 offset x, offset y} (null: blank). Capacity() is 0 when
    // the room could not be had or exceeds 65535.
    UiInterface(const void* header, int32_t capacity);
    // Leaves its channel, deletes its items from the last to the first and
    // lets the remaining queued objects go; its script handle dies with it.
    virtual ~UiInterface();
    UiInterface(const UiInterface&) = delete;
    UiInterface& operator=(const UiInterface&) = delete;

    int32_t GetType() const { return typeId; }
    int32_t GetChannelID() const { return channelId; }
    void GetNativeResolution(int32_t* width, int32_t* height) const;
    void SetNativeResolution(int32_t width, int32_t height);
    void GetOffset(int32_t* outX, int32_t* outY) const;
    void SetOffset(int32_t newX, int32_t newY);

    // An item of another interface leaves that one first; one already here
    // changes nothing (the result says whether it is in the list). False
    // when the list is full: the item is then in no interface.
    bool Add(UiItem* item);
    // 0 when removed; 1 (nothing changed) when the item is not in this
    // interface.
    int32_t Remove(UiItem* item);
    // Deleted at once, or marked delete pending while being processed (the
    // frame pass deletes it after the step).
    void RemoveAndDelete();

    UiItem* GetItem(int32_t typeId) const;     // first in list order; null when none
    UiItem* GetItemAt(int32_t position) const; // null out of range
    int32_t SizeOf() const;
    int32_t Capacity() const { return capacity; }
    R0RenderItemList* GetRenderList() const { return renderList; }

    UiInterface* Next() const { return static_cast<UiInterface*>(next); }
    UiInterface* Previous() const { return static_cast<UiInterface*>(prev); }
    // Moves in its channel's list (the front takes the mouse first and is
    // drawn last); nothing outside a channel.
    void SetFront();
    void SetBack();
    void Forward();
    void Backward();

    uint8_t GetVisibility() const { return (flags & UI_INTERFACE_VISIBLE) != 0; }
    void SetVisibility(bool on);
    uint8_t GetCursorInteractive() const { return (flags & UI_INTERFACE_CURSOR_INTERACTIVE) != 0; }
    // Off also forgets the last cursor item, without a leave event.
    void SetCursorInteractive(bool on);
    void SetEventCallback(UiEventFunction callback) { eventCallback = callback; }
    UiEventFunction GetEventCallback() const { return eventCallback; }
    void SetEventListener(UiEventListener* value) { listener = value; }
    UiEventListener* GetEventListener() const { return listener; }

    // The object queue (ObPosition::SetUiInterface calls these). An object
    // another queue holds stays there.
    void AddQueuedObject(ObBase* object);
    void RemoveQueuedObject(ObBase* object);
    EvEventQueue* GetObjectQueue() { return &queue; }

    // Scales to the camera's viewport and updates the object queue; the
    // queue update's result (-2001 passes a quit request on).
    int32_t Layout(ObCamera* camera);
    // Hit-tests the items from the front and sends leave, enter and over;
    // 11001 when an item was hit and the code was not 11001 already, else
    // the code.
    int32_t ProcessMouse(int32_t code, int32_t x, int32_t y, uint32_t buttons);
    // Places one bound object on the screen at its item: the world matrix
    // query's result, or 0 (also when there is nothing to place).
    int32_t LayoutObjectItem(ObPosition* object);
    // Draws the items from the back to the front. 0.
    int32_t Draw(ObCamera* camera);
    // Draws the models of a queue of objects and of their children.
    void DrawObjects(EvEventQueue* objects);
    // Re-sorts the render list by priority.
    void SortItems();
    float GetScaleX() const { return scaleX; }
    float GetScaleY() const { return scaleY; }
    // Null once that camera is gone.
    ObCamera* GetLayoutCamera() const;
    uint32_t GetLayoutTime() const { return layoutTime; }
    void GetViewport(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) const;
    UiItem* GetLastCursorItem() const { return lastCursorItem; }

    int32_t typeId = -1;
    uint32_t flags = UI_INTERFACE_VISIBLE;
    int32_t channelId = -1;

  private:
    void SendEvent(UiEvent* event, UiItem* item, uint16_t action);
    bool LaidOutThisFrame() const;
    void PlaceItem(UiItem* item);
    friend class UiItem;

    uint32_t nativeWidth = 0, nativeHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    EvEventQueue queue;
    UiEventFunction eventCallback = nullptr;
    UiEventListener* listener = nullptr;
    UiItem* currentCursorItem = nullptr;
    UiItem* lastCursorItem = nullptr;
    R0RenderItemList* renderList = nullptr;
    int32_t capacity = 0;
    uint32_t layoutTime = 0;
    bool laidOut = false;
    ObRef layoutCamera;
    int32_t viewTop = 0, viewBottom = 0, viewLeft = 0, viewRight = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
};
