// Render items: what an interface item shows the renderer (the kind and
// record drawn, where, how large, with which switches), and the render item
// lists of interfaces, kept from the highest priority to the lowest.
//
// A list owns its render items; a render item does not own its drawn
// object (its interface item does). Records come from the calling thread's
// heap. Main thread only.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class UiItem;
struct R0Camera;

// Kinds of drawn objects.
enum : uint32_t {
    R0_RENDER_ITEM_NONE = 0,
    R0_RENDER_ITEM_MODEL = 1,  // R0Model
    R0_RENDER_ITEM_TEXT = 2,   // R0CameraText
    R0_RENDER_ITEM_EDIT = 4,   // edit box
    R0_RENDER_ITEM_MEDIA = 16, // media window
    R0_RENDER_ITEM_FLASH = 32, // Flash window
};

// Render item flags (15 at creation).
enum : uint32_t {
    R0_RENDER_ITEM_DRAWN = 0x1,
    R0_RENDER_ITEM_INTERACTIVE = 0x2,
    R0_RENDER_ITEM_SCREEN_ALIGNED = 0x4, // a model faces the camera's viewing direction
    R0_RENDER_ITEM_PIXEL_ALPHA = 0x8,
    R0_RENDER_ITEM_CAMERA_FACING = 0x10, // a model turns towards the camera
};

// The smallest depth a render item takes.
constexpr float R0_RENDER_ITEM_MIN_DEPTH = 0.00001f;

struct R0RenderItem {
    uint32_t kind = R0_RENDER_ITEM_NONE;
    void* object = nullptr; // the record of the kind, not owned
    UiItem* owner = nullptr;
    uint32_t flags = 0;
    R0Matrix baseMatrix{};
    // Its translation is the position: world coordinates for 3D models,
    // screen pixels (x, y) for every other kind.
    R0Matrix matrix{};
    MpVector3D scale{1, 1, 1};
    int32_t screenX = 0, screenY = 0;
    int32_t priority = 0;
    float depth = 10.0f; // in front of the camera, where a 3D model is placed
};

struct R0RenderItemList {
    uint16_t capacity = 0;
    uint16_t count = 0;
    R0RenderItem** items = nullptr; // capacity entries
};

// ---- Lists ----

// Null without memory.
R0RenderItemList* R0RenderItemListCreate(uint16_t capacity);
int32_t R0RenderItemListGetCount(const R0RenderItemList* list);
// Null for an index below 0 or not below the count.
R0RenderItem* R0RenderItemListGetAt(const R0RenderItemList* list, int32_t index);
// A new render item (flags 15, scale 1, depth 10, identity matrix, the base
// matrix a half turn about y) before the first entry whose priority is not
// above its own, so a newer entry comes before older ones of equal
// priority. Null when the list is full.
R0RenderItem* R0RenderItemListInsert(R0RenderItemList* list, uint32_t kind, int32_t x, int32_t y,
                                     int32_t priority, void* object, UiItem* owner);
// Takes the item out and frees it; with destroy, also destroys its drawn
// object when no other entry draws it. 0, or 1 when it is not in the list.
int32_t R0RenderItemListRemove(R0RenderItemList* list, R0RenderItem* item, bool destroy);
// Inserts the entries again in their current order by the insertion rule
// (runs of equal priority come out reversed).
void R0RenderItemListSort(R0RenderItemList* list);
// Removes every entry (destroying drawn objects with destroy) and frees the
// list. Null is ignored.
void R0RenderItemListDestroy(R0RenderItemList* list, bool destroy);

// ---- Items ----

UiItem* R0RenderItemGetOwner(const R0RenderItem* item);
R0Matrix* R0RenderItemGetMatrix(R0RenderItem* item);
void R0RenderItemSetScale(R0RenderItem* item, float x, float y, float z);
void R0RenderItemGetScale(const R0RenderItem* item, float* x, float* y, float* z);
// -1 without change for a depth below 0.00001, else 0.
int32_t R0RenderItemSetDepth(R0RenderItem* item, float depth);
float R0RenderItemGetDepth(const R0RenderItem* item);
void R0RenderItemSetScreenPos(R0RenderItem* item, int32_t x, int32_t y);
// The caller re-sorts the list.
void R0RenderItemSetPriority(R0RenderItem* item, int32_t priority);
// Shows or hides a native window (edit, media, Flash) too.
void R0RenderItemSetVisible(R0RenderItem* item, bool on);
bool R0RenderItemIsVisible(const R0RenderItem* item);
// Off also puts an active edit box with its window shown into state 3.
void R0RenderItemSetInteractive(R0RenderItem* item, bool on);
void R0RenderItemSetPixelAlpha(R0RenderItem* item, bool on);
// Camera-facing and screen-aligned exclude each other: switching one on
// clears the other.
void R0RenderItemSetCameraFacing(R0RenderItem* item, bool on);
void R0RenderItemSetScreenAligned(R0RenderItem* item, bool on);
// Copies the matrix into the base and the main matrix, keeping the main
// matrix's translation.
void R0RenderItemSetRotation(R0RenderItem* item, const R0Matrix* matrix);
// A 3D model (character, entity or texture model) goes to the world point
// under its screen position at its depth through the camera (null: the
// current one), turned to face the camera when screen-aligned or
// camera-facing: 0. Sprites and the other kinds take the screen position
// as their translation's x and y: 1. Anything else, or a 3D model without
// a camera: 1, unchanged.
int32_t R0RenderItemPlace(R0RenderItem* item, R0Camera* camera);
// Draws by kind when drawn (a 3D model after clearing the viewport's depth,
// so the scene never hides it). 0.
int32_t R0RenderItemDraw(R0RenderItem* item, const R0Matrix* matrix, const MpVector3D* scale);
// Only a drawn text item draws into a texture. 0.
int32_t R0RenderItemDrawToTexture(R0RenderItem* item, const R0Matrix* matrix,
                                  const MpVector3D* scale, int32_t texture);
// Destroys the drawn object by kind and sets the kind to 0.
void R0RenderItemDestroyObject(R0RenderItem* item);
