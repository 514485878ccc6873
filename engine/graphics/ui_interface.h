// An interface: one screen panel of items kept in priority order, shown in
// a render channel of the graphics manager.
#pragma once

#include "engine/util/r0_list.h"

#include <cstdint>

class ObBase;
class ObCamera;
class ObPosition;
class UiItem;

// Flags of an interface besides the record's bits 0 (cursor-interactive)
// and 1: being processed while Layout, ProcessMouse or Draw runs (or the
// frame pass's BeforeInterface), and delete pending when RemoveAndDelete
// came meanwhile.
constexpr uint32_t UI_INTERFACE_DELETE_PENDING = 0x40000000;
constexpr uint32_t UI_INTERFACE_PROCESSING = 0x80000000;

// Linked into its channel's interface list through the r0listnode base.
class UiInterface : public r0listnode {
  public:
    static constexpr int32_t CAPACITY = 32;
    UiInterface() : UiInterface(nullptr, CAPACITY) {}
    // From the 24-byte interface header of an interface record {u32 flags
    // (bits 0 and 1 kept), interface id (the type id), four s32 screen
    // rectangle} (null: none) with room for `capacity` items; Capacity() is
    // 0 when that room could not be allocated.
    UiInterface(const void* header, int32_t capacity);
    virtual ~UiInterface(); // deletes its items; its script handle dies with it
    UiInterface(const UiInterface&) = delete;
    UiInterface& operator=(const UiInterface&) = delete;

    void GetNativeResolution(int32_t* width, int32_t* height) const {
        *width = nativeWidth;
        *height = nativeHeight;
    }
    void SetNativeResolution(int32_t width, int32_t height) {
        nativeWidth = width;
        nativeHeight = height;
    }
    void GetOffset(int32_t* outX, int32_t* outY) const {
        *outX = offsetX;
        *outY = offsetY;
    }
    void SetOffset(int32_t newX, int32_t newY) {
        offsetX = newX;
        offsetY = newY;
    }
    // Appends an item that is in no interface yet, kept in priority order.
    bool Add(UiItem* item);
    void Remove(UiItem* item);
    // Leaves its channel and is deleted; while it is being processed it is
    // only marked delete pending (the frame pass deletes it after the step).
    void RemoveAndDelete();
    // The frame pass's three steps: scale to the camera's viewport and lay
    // out the bound objects; hit-test the items under the mouse and send
    // enter, over and leave events (11001 once an interface took the mouse,
    // else the code handed in); draw the items.
    int32_t Layout(ObCamera* camera);
    int32_t ProcessMouse(int32_t code, int32_t x, int32_t y, uint32_t buttons);
    int32_t Draw(ObCamera* camera);
    int32_t SizeOf() const { return count; }
    int32_t Capacity() const { return capacity; }
    UiItem* GetItemAt(int32_t position) const;
    UiItem* GetItem(int32_t typeId) const;
    UiInterface* Next() const { return static_cast<UiInterface*>(next); }
    UiInterface* Previous() const { return static_cast<UiInterface*>(prev); }
    void SetFront();
    void SetBack();
    void Forward();
    void Backward();
    uint8_t GetVisibility() const { return visible ? 1 : 0; }
    void SetVisibility(bool on) { visible = on; }
    uint8_t GetCursorInteractive() const { return (flags & 1) != 0; }
    void SetCursorInteractive(bool on) { flags = on ? (flags | 1) : (flags & ~1u); }
    void SortItems();
    // The object queue: scene objects bound to the interface, updated and
    // placed by its layout.
    void AddQueuedObject(ObBase* object);
    void RemoveQueuedObject(ObBase* object);
    // Places one bound object on the screen at its item; 0 when there is
    // nothing to place.
    int32_t LayoutObjectItem(ObPosition* object);

    int32_t typeId = -1;
    int32_t channelId = -1;
    uint32_t flags = 0;
    bool visible = true;
    int32_t nativeWidth = 640, nativeHeight = 480;
    int32_t offsetX = 0, offsetY = 0;
    int32_t rect[4] = {};
    UiItem** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    // The r0listnode links: next towards the back of its channel list,
    // prev towards the front.
};
