/*
 * Keeps the entries an interface shows in one array sorted by falling priority, and places, draws
 * and destroys the object behind each entry. An entry holds an untyped object pointer and a kind;
 * the kind alone decides which cast and which model, text, edit box, media or Flash call is used,
 * so the two must always match. Setters mostly just store values: a new screen position or depth
 * reaches the matrix at the next placement, and a new priority moves the entry only at the next
 * sort. Drawing uses the matrix and scale passed in, not the ones stored in the entry.
 */
#include "engine/graphics/r0_render_item.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_native_control.h"

#include <new>

namespace {

// Half a turn in radians.
constexpr float kHalfTurn = 3.14159f;

// The first position whose entry's priority is not above the priority.
uint16_t InsertionPoint(R0RenderItem* const* items, uint16_t count, int32_t priority) {
    // With priorities 9, 5, 5, 2 and a new 5, the scan passes the 9 and stops at index 1, ahead of
    // both older fives. Changing > to >= would put new entries after their equals.
    uint16_t i = 0;
    while (i < count && items[i]->priority > priority)
        ++i;
    return i;
}

// The array must have room for one more entry, since nothing here checks it. Insertion tests the
// capacity first, and the sort fills an array as large as the old one.
void InsertAt(R0RenderItem** items, uint16_t* count, R0RenderItem* item) {
    const uint16_t at = InsertionPoint(items, *count, item->priority);
    // Runs from the end down, so each pointer is copied before its place is overwritten.
    for (uint16_t i = *count; i > at; --i)
        items[i] = items[i - 1];
    items[at] = item;
    ++*count;
}

// Gives null for every other kind, so an object of another type is never read as a model.
R0Model* ModelOf(const R0RenderItem* item) {
    return item->kind == R0_RENDER_ITEM_MODEL ? static_cast<R0Model*>(item->object) : nullptr;
}

// Characters, entities and texture models are placed in the world; a
// flip-book is a sprite drawn at its screen position.
bool IsWorldModel(const R0Model* model) {
    // A null model counts as type 0. The test relies on the numeric order of the type values: a
    // type added between the character and texture values would be placed in the world too.
    const int32_t type = model != nullptr ? R0ModelGetType(model) : 0;
    return type >= R0_MODEL_TYPE_CHARACTER && type <= R0_MODEL_TYPE_TEXTURE;
}

R0NativeControl* NativeOf(const R0RenderItem* item) {
    return static_cast<R0NativeControl*>(item->object);
}

void SetFlag(R0RenderItem* item, uint32_t flag, bool on) {
    item->flags = on ? (item->flags | flag) : (item->flags & ~flag);
}

} // namespace

R0RenderItemList* R0RenderItemListCreate(uint16_t capacity) {
    R0RenderItemList* list = new (std::nothrow) R0RenderItemList;
    if (list == nullptr)
        return nullptr;
    // The entries start as null. A capacity of 0 still gets a one-entry array, but the stored
    // capacity stays 0, so every insertion is refused.
    list->items = new (std::nothrow) R0RenderItem*[capacity > 0 ? capacity : 1]();
    if (list->items == nullptr) {
        delete list;
        return nullptr;
    }
    list->capacity = capacity;
    return list;
}

int32_t R0RenderItemListGetCount(const R0RenderItemList* list) {
    return list != nullptr ? list->count : 0;
}

R0RenderItem* R0RenderItemListGetAt(const R0RenderItemList* list, int32_t index) {
    const int16_t at = int16_t(index);
    if (list == nullptr || at < 0 || at >= list->count)
        return nullptr;
    return list->items[at];
}

R0RenderItem* R0RenderItemListInsert(R0RenderItemList* list, uint32_t kind, int32_t x, int32_t y,
                                     int32_t priority, void* object, UiItem* owner) {
    // Tested before anything is allocated, so a full list is left as it was and the caller keeps
    // the object.
    if (list == nullptr || list->count >= list->capacity)
        return nullptr;
    R0RenderItem* item = new (std::nothrow) R0RenderItem;
    if (item == nullptr)
        return nullptr;
    item->kind = kind;
    item->object = object;
    item->owner = owner;
    item->flags = R0_RENDER_ITEM_DRAWN | R0_RENDER_ITEM_INTERACTIVE |
                  R0_RENDER_ITEM_SCREEN_ALIGNED | R0_RENDER_ITEM_PIXEL_ALPHA;
    item->screenX = x;
    item->screenY = y;
    item->priority = priority;
    R0MatrixIdentity(&item->matrix);
    R0MatrixIdentity(&item->baseMatrix);
    // Only the base matrix is turned; the main matrix stays identity until a rotation is set or
    // the item is placed.
    R0MatrixRotateY(&item->baseMatrix, kHalfTurn);
    InsertAt(list->items, &list->count, item);
    return item;
}

int32_t R0RenderItemListRemove(R0RenderItemList* list, R0RenderItem* item, bool destroy) {
    if (list == nullptr || item == nullptr)
        return 1;
    uint16_t at = 0;
    while (at < list->count && list->items[at] != item)
        ++at;
    if (at == list->count)
        return 1;
    // Closes the gap so the order is kept: removing B from A, B, C moves C to index 1, and index 2
    // is then cleared.
    for (uint16_t i = at + 1; i < list->count; ++i)
        list->items[i - 1] = list->items[i];
    list->items[--list->count] = nullptr;
    // Several entries may point to one object. The search runs after the item has left the array,
    // so a match can only be another entry, and the object is then left for that one.
    bool shared = false;
    for (uint16_t i = 0; i < list->count && !shared; ++i)
        shared = list->items[i]->object == item->object;
    if (destroy && !shared)
        R0RenderItemDestroyObject(item);
    // The item goes last, because destroying the object still reads its kind and pointer.
    delete item;
    return 0;
}

void R0RenderItemListSort(R0RenderItemList* list) {
    if (list == nullptr)
        return;
    R0RenderItem** sorted =
        new (std::nothrow) R0RenderItem*[list->capacity > 0 ? list->capacity : 1]();
    if (sorted == nullptr)
        return; // the old order stays
    uint16_t count = 0;
    // Priorities 3, 7, 3 (call them a, b, c) become a, then b a, then b c a. The entries
    // themselves do not move in memory, so pointers to them stay valid; only the array is
    // replaced.
    for (uint16_t i = 0; i < list->count; ++i)
        InsertAt(sorted, &count, list->items[i]);
    delete[] list->items;
    list->items = sorted;
}

void R0RenderItemListDestroy(R0RenderItemList* list, bool destroy) {
    if (list == nullptr)
        return;
    // Going through the removal keeps the sharing rule: with two entries for one object, the first
    // removal spares it and the second destroys it.
    while (list->count > 0)
        R0RenderItemListRemove(list, list->items[0], destroy);
    delete[] list->items;
    delete list;
}

UiItem* R0RenderItemGetOwner(const R0RenderItem* item) {
    return item->owner;
}

R0Matrix* R0RenderItemGetMatrix(R0RenderItem* item) {
    return &item->matrix;
}

void R0RenderItemSetScale(R0RenderItem* item, float x, float y, float z) {
    item->scale = MpVector3D(x, y, z);
}

void R0RenderItemGetScale(const R0RenderItem* item, float* x, float* y, float* z) {
    *x = item->scale.x;
    *y = item->scale.y;
    *z = item->scale.z;
}

int32_t R0RenderItemSetDepth(R0RenderItem* item, float depth) {
    // Written as a negated comparison so that a NaN depth is refused as well.
    if (!(depth >= R0_RENDER_ITEM_MIN_DEPTH))
        return -1;
    item->depth = depth;
    return 0;
}

float R0RenderItemGetDepth(const R0RenderItem* item) {
    return item->depth;
}

void R0RenderItemSetScreenPos(R0RenderItem* item, int32_t x, int32_t y) {
    item->screenX = x;
    item->screenY = y;
}

void R0RenderItemSetPriority(R0RenderItem* item, int32_t priority) {
    item->priority = priority;
}

void R0RenderItemSetVisible(R0RenderItem* item, bool on) {
    // Native windows are switched by their own calls, as the flag only stops drawing. The flag is
    // then set for every kind.
    switch (item->kind) {
    case R0_RENDER_ITEM_EDIT:
        R0EditBoxSetVisible(NativeOf(item), on);
        break;
    case R0_RENDER_ITEM_MEDIA:
        R0MediaItemSetVisible(NativeOf(item), on);
        break;
    case R0_RENDER_ITEM_FLASH:
        R0FlashSetVisible(NativeOf(item), on);
        break;
    default:
        break;
    }
    SetFlag(item, R0_RENDER_ITEM_DRAWN, on);
}

bool R0RenderItemIsVisible(const R0RenderItem* item) {
    return (item->flags & R0_RENDER_ITEM_DRAWN) != 0;
}

void R0RenderItemSetInteractive(R0RenderItem* item, bool on) {
    // Happens only when switching off; switching on again sets the flag but does not bring the
    // edit box back to its earlier state.
    if (!on && item->kind == R0_RENDER_ITEM_EDIT && item->object != nullptr &&
        R0EditBoxIsWindowShown(NativeOf(item)) && R0EditBoxGetState(NativeOf(item)) == 1)
        R0EditBoxSetState(NativeOf(item), 3);
    SetFlag(item, R0_RENDER_ITEM_INTERACTIVE, on);
}

void R0RenderItemSetPixelAlpha(R0RenderItem* item, bool on) {
    SetFlag(item, R0_RENDER_ITEM_PIXEL_ALPHA, on);
}

void R0RenderItemSetCameraFacing(R0RenderItem* item, bool on) {
    SetFlag(item, R0_RENDER_ITEM_CAMERA_FACING, on);
    if (on)
        SetFlag(item, R0_RENDER_ITEM_SCREEN_ALIGNED, false);
}

void R0RenderItemSetScreenAligned(R0RenderItem* item, bool on) {
    SetFlag(item, R0_RENDER_ITEM_SCREEN_ALIGNED, on);
    if (on)
        SetFlag(item, R0_RENDER_ITEM_CAMERA_FACING, false);
}

void R0RenderItemSetRotation(R0RenderItem* item, const R0Matrix* matrix) {
    // The position is saved first because the whole matrix is overwritten below. The base matrix
    // keeps whatever translation the caller's matrix has.
    float position[3];
    for (int i = 0; i < 3; ++i)
        position[i] = item->matrix.m[3][i];
    item->baseMatrix = *matrix;
    item->matrix = *matrix;
    for (int i = 0; i < 3; ++i)
        item->matrix.m[3][i] = position[i];
}

// Returns 0 only when a model was placed in the world; a result of 1 also covers kinds that were
// placed on the screen, so it is not an error code.
int32_t R0RenderItemPlace(R0RenderItem* item, R0Camera* camera) {
    const uint32_t kind = item->kind;
    R0Model* model = ModelOf(item);
    if (kind == R0_RENDER_ITEM_MODEL && IsWorldModel(model)) {
        if (camera == nullptr)
            camera = R0CameraGetCurrent();
        if (camera == nullptr)
            return 1;
        MpVector3D position;
        R0CameraScreenToWorld(camera, float(item->screenX), float(item->screenY), item->depth,
                              &position);
        MpVector3D forward, up;
        R0MatrixGetAxes(R0CameraGetWorldMatrix(camera), &forward, &up, nullptr);
        // Screen-aligned models all take the camera's reversed viewing direction, so they stand
        // parallel wherever they are. Camera-facing ones use the line from their own position to
        // the eye, so each gets its own angle. With neither flag the present rotation stays.
        if (item->flags & R0_RENDER_ITEM_SCREEN_ALIGNED) {
            MpVector3D back;
            R0Vec3Negate(&forward, &back);
            R0MatrixFromDirection(&item->matrix, &back, &up);
        } else if (item->flags & R0_RENDER_ITEM_CAMERA_FACING) {
            MpVector3D eye, towards;
            R0CameraGetEyePosition(camera, &eye);
            R0Vec3Subtract(&eye, &position, &towards);
            R0MatrixFromDirection(&item->matrix, &towards, &up);
        }
        // Written after the rotation, so the position holds whatever the direction call leaves in
        // the translation row.
        item->matrix.m[3][0] = position.x;
        item->matrix.m[3][1] = position.y;
        item->matrix.m[3][2] = position.z;
        return 0;
    }
    const bool screen = (kind == R0_RENDER_ITEM_MODEL && model != nullptr &&
                         R0ModelGetType(model) == R0_MODEL_TYPE_FLIPBOOK) ||
                        kind == R0_RENDER_ITEM_TEXT || kind == R0_RENDER_ITEM_EDIT ||
                        kind == R0_RENDER_ITEM_MEDIA || kind == R0_RENDER_ITEM_FLASH;
    // Only x and y are written; the translation's z and the rotation stay as they were.
    if (screen) {
        item->matrix.m[3][0] = float(item->screenX);
        item->matrix.m[3][1] = float(item->screenY);
    }
    return 1;
}

int32_t R0RenderItemDraw(R0RenderItem* item, const R0Matrix* matrix, const MpVector3D* scale) {
    // The kind is NONE after the object has been destroyed, so the stale pointer left in the item
    // is not used.
    if (item->kind == R0_RENDER_ITEM_NONE || !(item->flags & R0_RENDER_ITEM_DRAWN) ||
        item->object == nullptr)
        return 0;
    switch (item->kind) {
    case R0_RENDER_ITEM_MODEL:
        // The clear comes before each world model, so it also covers world models drawn earlier:
        // among them the drawing order decides which is in front.
        if (IsWorldModel(ModelOf(item)))
            R0CameraClear(2, nullptr); // never hidden by the scene's depth
        R0ModelRender(ModelOf(item), matrix, scale);
        break;
    case R0_RENDER_ITEM_TEXT:
        R0CameraTextDraw(static_cast<R0CameraText*>(item->object), matrix, scale);
        break;
    case R0_RENDER_ITEM_EDIT:
        R0EditBoxDraw(NativeOf(item), matrix, scale);
        break;
    case R0_RENDER_ITEM_MEDIA:
        R0MediaItemDraw(NativeOf(item), matrix, scale);
        break;
    case R0_RENDER_ITEM_FLASH:
        R0FlashDraw(NativeOf(item), matrix, scale);
        break;
    default:
        break;
    }
    return 0;
}

int32_t R0RenderItemDrawToTexture(R0RenderItem* item, const R0Matrix* matrix,
                                  const MpVector3D* scale, int32_t texture) {
    if (item->kind == R0_RENDER_ITEM_TEXT && (item->flags & R0_RENDER_ITEM_DRAWN) &&
        item->object != nullptr)
        R0CameraTextDrawToTexture(static_cast<R0CameraText*>(item->object), matrix, scale, texture);
    return 0;
}

void R0RenderItemDestroyObject(R0RenderItem* item) {
    void* object = item->object;
    // A null object is treated as kind NONE, so no destroy call receives null.
    switch (object != nullptr ? item->kind : R0_RENDER_ITEM_NONE) {
    case R0_RENDER_ITEM_MODEL:
        R0ModelDestroy(static_cast<R0Model*>(object));
        break;
    case R0_RENDER_ITEM_TEXT:
        R0CameraTextDestroy(static_cast<R0CameraText*>(object));
        break;
    case R0_RENDER_ITEM_EDIT:
        R0EditItemDestroy(NativeOf(item));
        break;
    case R0_RENDER_ITEM_MEDIA:
        R0MediaItemDestroy(NativeOf(item));
        break;
    case R0_RENDER_ITEM_FLASH:
        R0FlashItemDestroy(NativeOf(item));
        break;
    default:
        break;
    }
    // The object pointer is not cleared; the kind is what makes a second call, or a later draw, do
    // nothing.
    item->kind = R0_RENDER_ITEM_NONE;
}
