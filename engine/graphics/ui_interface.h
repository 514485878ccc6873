// An interface: one screen panel of items kept in priority order, shown in
// a render channel of the graphics manager.
#pragma once

#include <cstdint>

class ObBase;
class ObPosition;
class UiItem;

class UiInterface {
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
    // Leaves its channel and is deleted.
    void RemoveAndDelete();
    int32_t SizeOf() const { return count; }
    int32_t Capacity() const { return capacity; }
    UiItem* GetItemAt(int32_t position) const;
    UiItem* GetItem(int32_t typeId) const;
    UiInterface* Next() const { return next; }
    UiInterface* Previous() const { return previous; }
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
    UiInterface* next = nullptr;     // towards the back of its channel list
    UiInterface* previous = nullptr; // towards the front
};
