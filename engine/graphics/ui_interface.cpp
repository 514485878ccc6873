/*
 * Keeps a list of screen items, places them in a camera's viewport, turns the mouse into item
 * events and draws them. Layout stores the camera, the viewport and the scale from native to
 * screen pixels, and the later steps place, pick and draw with these values. List order is depth
 * order: Draw goes from first to last, and ProcessMouse looks from last to first so the topmost
 * item wins. Layout, ProcessMouse and Draw set a processing flag, during which RemoveAndDelete
 * only leaves a mark. Items are deleted with the interface, but Remove hands them back alive.
 */
#include "engine/graphics/ui_interface.h"

#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_handle.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_debug.h"

#include <cstring>

namespace {

// Render item lists count in 16 bits.
constexpr int32_t MOST_ITEMS = 0xFFFF;
constexpr float FAR_DEPTH = 1000.0f;

int32_t ReadS32(const void* data, uint32_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

// The frame steps tell a test observer that they ran.
void ReportStep(const char* what, UiInterface* ui, int32_t code) {
    GrCall call;
    call.what = what;
    call.subject = ui;
    call.args[0] = uint32_t(code);
    GrCallReport(call);
}

UiItem* OwnerAt(const R0RenderItemList* list, int32_t index) {
    R0RenderItem* item = R0RenderItemListGetAt(list, index);
    return item != nullptr ? R0RenderItemGetOwner(item) : nullptr;
}

} // namespace

UiInterface::UiInterface(int32_t room) : UiInterface(nullptr, room) {}

UiInterface::UiInterface(const void* header, int32_t room) {
    if (header != nullptr) {
        const uint32_t recordFlags = uint32_t(ReadS32(header, 0));
        flags = 0;
        // The record has its own bit layout: 0x2 means visible and 0x1 takes the cursor, so a
        // value of 3 sets both flags. All other flags start clear.
        if (recordFlags & 0x2)
            flags |= UI_INTERFACE_VISIBLE;
        if (recordFlags & 0x1)
            flags |= UI_INTERFACE_CURSOR_INTERACTIVE;
        typeId = ReadS32(header, 4);
        nativeWidth = uint32_t(ReadS32(header, 8));
        nativeHeight = uint32_t(ReadS32(header, 12));
        offsetX = ReadS32(header, 16);
        offsetY = ReadS32(header, 20);
    }
    // A larger room would wrap in the 16-bit cast, 70000 to 4464, so such a request gets no list
    // and a capacity of 0.
    if (room >= 0 && room <= MOST_ITEMS)
        renderList = R0RenderItemListCreate(uint16_t(room));
    capacity = renderList != nullptr ? room : 0;
}

UiInterface::~UiInterface() {
    if (channelId != -1)
        GrGraphicsManagerRemoveInterface(this);
    // Each item's destructor takes it out of the list.
    while (R0RenderItemListGetCount(renderList) > 0) {
        UiItem* item = OwnerAt(renderList, R0RenderItemListGetCount(renderList) - 1);
        // An entry without an owner would never shrink the list, and the loop would not end.
        if (item == nullptr)
            break;
        delete item;
    }
    R0RenderItemListDestroy(renderList, false);
    renderList = nullptr;
    // Objects bound without an item are let go.
    queue.Reset();
    ObBase* object = nullptr;
    while (queue.Next(&object) == 0)
        queue.RemoveObject(object);
    R0HandleReleaseObject(this);
}

void UiInterface::GetNativeResolution(int32_t* width, int32_t* height) const {
    *width = int32_t(nativeWidth);
    *height = int32_t(nativeHeight);
}

void UiInterface::SetNativeResolution(int32_t width, int32_t height) {
    nativeWidth = uint32_t(width);
    nativeHeight = uint32_t(height);
}

void UiInterface::GetOffset(int32_t* outX, int32_t* outY) const {
    *outX = offsetX;
    *outY = offsetY;
}

void UiInterface::SetOffset(int32_t newX, int32_t newY) {
    // Native units: PlaceItem adds the offset before scaling, so -100 at a scale of 2 moves the
    // items 200 pixels left at their next placing.
    offsetX = newX;
    offsetY = newY;
}

bool UiInterface::Add(UiItem* item) {
    if (item == nullptr)
        return false;
    if (item->ui == this)
        return item->renderItem != nullptr;
    // An item belongs to one interface, so the old one lets go first. If the insert below then
    // fails, the item is left in none.
    if (item->ui != nullptr)
        item->ui->Remove(item);
    R0RenderItem* renderItem =
        R0RenderItemListInsert(renderList, item->GetRenderType(), item->x, item->y, item->priority,
                               item->GetRenderObject(), item);
    if (renderItem == nullptr)
        return false;
    item->ui = this;
    item->renderItem = renderItem;
    ObPosition* object = item->object;
    if (object != nullptr) {
        object->SetUiInterface(this);
        MpVector3D position;
        if (object->GetPosition(&position, 2) == 0 && position.z > 0)
            R0RenderItemSetDepth(renderItem, position.z);
    }
    // These look like no change, but the render item is new: setting each value again carries the
    // item's own flags over to it.
    item->SetVisibility(item->GetVisibility() != 0);
    item->SetCursorInteractive(item->GetCursorInteractive() != 0);
    item->SetPixelAlphaCheck(item->GetPixelAlphaCheck() != 0);
    // An object's item added after this frame's layout would otherwise be drawn once without a
    // place, so it is laid out now.
    if (object != nullptr && LaidOutThisFrame())
        LayoutObjectItem(object);
    return true;
}

int32_t UiInterface::Remove(UiItem* item) {
    // An item of another interface keeps its place there.
    if (item == nullptr || item->ui != this)
        return 1;
    // ProcessMouse keeps these two pointers across its event calls and compares them afterwards,
    // so an item that leaves must not remain in them.
    if (item == lastCursorItem) {
        UtDebugPrint("WARNING: UiInterface::Remove; Last cursor item reference being removed, "
                     "events may be lost!!\n");
        lastCursorItem = nullptr;
    }
    if (item == currentCursorItem) {
        UtDebugPrint("WARNING: UiInterface::Remove; Current cursor item reference being removed, "
                     "events may be lost!!\n");
        currentCursorItem = nullptr;
    }
    item->ui = nullptr;
    if (item->object != nullptr)
        item->object->SetUiInterface(nullptr);
    const int32_t result = R0RenderItemListRemove(renderList, item->renderItem, false);
    item->renderItem = nullptr;
    return result;
}

void UiInterface::RemoveAndDelete() {
    // Deleting in the middle of Layout, ProcessMouse or Draw would free the list being walked. The
    // mark stays set after the step, which clears only the processing flag.
    if (flags & UI_INTERFACE_PROCESSING) {
        flags |= UI_INTERFACE_DELETE_PENDING;
        return;
    }
    delete this;
}

UiItem* UiInterface::GetItem(int32_t type) const {
    const int32_t count = R0RenderItemListGetCount(renderList);
    for (int32_t i = 0; i < count; ++i) {
        UiItem* item = OwnerAt(renderList, i);
        if (item != nullptr && item->typeId == type)
            return item;
    }
    return nullptr;
}

UiItem* UiInterface::GetItemAt(int32_t position) const {
    if (position < 0 || position >= R0RenderItemListGetCount(renderList))
        return nullptr;
    return OwnerAt(renderList, position);
}

int32_t UiInterface::SizeOf() const {
    return R0RenderItemListGetCount(renderList);
}

void UiInterface::SetFront() {
    if (channelId != -1)
        GrGraphicsManagerMoveInterfaceToFront(this);
}

void UiInterface::SetBack() {
    if (channelId != -1)
        GrGraphicsManagerMoveInterfaceToBack(this);
}

void UiInterface::Forward() {
    if (channelId != -1)
        GrGraphicsManagerMoveInterfaceForward(this);
}

void UiInterface::Backward() {
    if (channelId != -1)
        GrGraphicsManagerMoveInterfaceBackward(this);
}

void UiInterface::SetVisibility(bool on) {
    flags = on ? (flags | UI_INTERFACE_VISIBLE) : (flags & ~UI_INTERFACE_VISIBLE);
}

void UiInterface::SetCursorInteractive(bool on) {
    flags =
        on ? (flags | UI_INTERFACE_CURSOR_INTERACTIVE) : (flags & ~UI_INTERFACE_CURSOR_INTERACTIVE);
    if (!on)
        lastCursorItem = nullptr;
}

void UiInterface::AddQueuedObject(ObBase* object) {
    if (object != nullptr && !queue.Holds(object))
        queue.AddObject(object);
}

void UiInterface::RemoveQueuedObject(ObBase* object) {
    // Taking a dead object out would finish its kill inside the caller (the
    // object's own unbinding): it stays for the next layout's walk, or the
    // interface's end, to finish.
    if (queue.Holds(object) && (object->GetFlags() & OB_FLAG_DEAD) == 0)
        queue.RemoveObject(object);
}

ObCamera* UiInterface::GetLayoutCamera() const {
    return dynamic_cast<ObCamera*>(layoutCamera.Get());
}

void UiInterface::GetViewport(int32_t* top, int32_t* bottom, int32_t* left, int32_t* right) const {
    *top = viewTop;
    *bottom = viewBottom;
    *left = viewLeft;
    *right = viewRight;
}

bool UiInterface::LaidOutThisFrame() const {
    // The flag is needed beside the time, as a time that no layout has set could match the clock
    // by chance.
    return laidOut && layoutTime == EvEventManager::GetMilliseconds();
}

int32_t UiInterface::Layout(ObCamera* camera) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uilayout", this, 0);
    layoutTime = EvEventManager::GetMilliseconds();
    laidOut = true;
    layoutCamera.Set(camera);
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    // When there is no camera or its viewport cannot be read, the viewport and scale of the last
    // layout stay in force.
    if (camera != nullptr && camera->GetViewportRect(&top, &bottom, &left, &right) == 0) {
        viewTop = top;
        viewBottom = bottom;
        viewLeft = left;
        viewRight = right;
        // Without a native size the items stay at their native pixels.
        scaleX = nativeWidth != 0 ? float(right - left + 1) / float(nativeWidth) : 1.0f;
        // Viewport edges are inclusive, hence the 1: from 0 to 959 is 960 pixels, and a native
        // height of 480 gives a scale of 2.
        scaleY = nativeHeight != 0 ? float(bottom - top + 1) / float(nativeHeight) : 1.0f;
    }
    const int32_t result = EvEventQueue::UpdateObjects(&queue, ObHandleOf(camera));
    if (listener != nullptr)
        listener->Update();
    flags &= ~UI_INTERFACE_PROCESSING;
    return result;
}

int32_t UiInterface::LayoutObjectItem(ObPosition* object) {
    if (object == nullptr || viewBottom == -1 || viewRight == -1)
        return 0;
    UiItem* item = object->GetUiItem();
    if (item == nullptr || item->renderItem == nullptr)
        return 0;
    R0RenderItem* renderItem = item->renderItem;
    ObCamera* camera = GetLayoutCamera();
    if (ObDraw* drawable = dynamic_cast<ObDraw*>(object)) {
        // A channel past the 32 bits of a mask gets none.
        const int32_t channel = camera != nullptr ? camera->GetChannelIndex() : -1;
        // Shifting by 32 or more is undefined, and -1 stands for no camera. Channel 3 gives the
        // mask 8.
        if (channel >= 0 && channel < 32)
            drawable->SetChannelMask(1u << channel);
        R0RenderItemSetCameraFacing(renderItem, drawable->GetFaceCamera() != 0);
        R0RenderItemSetScreenAligned(renderItem, drawable->GetFaceScreen() != 0);
    }
    int32_t result = 0;
    // Items that face the camera or the screen get no rotation from the object. For drawables the
    // two flags were set just above, so this test has to follow them.
    if ((renderItem->flags & (R0_RENDER_ITEM_SCREEN_ALIGNED | R0_RENDER_ITEM_CAMERA_FACING)) == 0) {
        R0Matrix world;
        R0MatrixIdentity(&world);
        result = object->ComputeWorldMatrix(&world);
        R0RenderItemSetRotation(renderItem, &world);
    }
    MpVector3D scale;
    object->GetScale(&scale);
    // Sprites are sized in native pixels and grow with the screen; other items keep the object's
    // scale.
    if (item->IsSprite()) {
        scale.x *= scaleX;
        scale.y *= scaleY;
    }
    R0RenderItemSetScale(renderItem, scale.x, scale.y, scale.z);
    PlaceItem(item);
    // The object takes the render item's matrix only after PlaceItem, so that it includes the
    // screen place.
    object->SetWorldMatrix(*R0RenderItemGetMatrix(renderItem));
    return result;
}

// The item's screen position from its native position, then its place.
void UiInterface::PlaceItem(UiItem* item) {
    int32_t itemX = 0, itemY = 0;
    item->GetPosition(&itemX, &itemY);
    // With a scale of 2, an offset of 10, an item at 50 and the viewport starting at 100, the
    // result is 2 * 60 + 100 = 220. The cast drops fractions towards zero.
    const int32_t screenX = int32_t(scaleX * float(itemX + offsetX)) + viewLeft;
    const int32_t screenY = int32_t(scaleY * float(itemY + offsetY)) + viewTop;
    R0RenderItemSetScreenPos(item->renderItem, screenX, screenY);
    ObCamera* camera = GetLayoutCamera();
    R0RenderItemPlace(item->renderItem, camera != nullptr ? camera->renderCamera : nullptr);
}

void UiInterface::SendEvent(UiEvent* event, UiItem* item, uint16_t action) {
    // The caller's event is reused from call to call: position and buttons stay, item and action
    // are overwritten.
    event->item = item;
    event->action = action;
    if (eventCallback != nullptr)
        eventCallback(event);
    if (listener != nullptr)
        listener->HandleEvent(event);
}

int32_t UiInterface::ProcessMouse(int32_t code, int32_t mouseX, int32_t mouseY, uint32_t buttons) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uimouse", this, code);
    UiEvent event;
    event.kind = UI_EVENT_ITEM;
    event.ui = this;
    event.x = mouseX;
    event.y = mouseY;
    event.buttons = buttons;
    // Comes back unchanged unless an item is hit, then as UI_MOUSE_TAKEN. Called with
    // UI_MOUSE_TAKEN, this interface still runs its hit tests but sends at most the leave event.
    int32_t result = code;
    if (flags & UI_INTERFACE_CURSOR_INTERACTIVE) {
        const ClContactCallback savedCallback = ClGetContactCallback();
        // Hit tests must not set off the contact callback, so it is off during the loop and back
        // before any event is sent.
        ClSetContactCallback(nullptr);
        ObCamera* camera = GetLayoutCamera();
        R0Camera* view = camera != nullptr ? camera->renderCamera : nullptr;
        if (view == nullptr)
            view = R0CameraGetCurrent();
        MpVector3D nearPoint, farPoint;
        if (view != nullptr) {
            R0CameraScreenToWorld(view, float(mouseX), float(mouseY), 0.0f, &nearPoint);
            R0CameraScreenToWorld(view, float(mouseX), float(mouseY), FAR_DEPTH, &farPoint);
        }
        ClRay ray;
        ClRayInit(&ray, &nearPoint, &farPoint);
        UiItem* hit = nullptr;
        for (int32_t i = R0RenderItemListGetCount(renderList) - 1; i >= 0; --i) {
            UiItem* item = OwnerAt(renderList, i);
            if (item == nullptr)
                continue;
            // Reset for each item, also below the hit one, so the loop does not stop at the first
            // hit.
            if (item->contactInfo != nullptr)
                item->contactInfo->Reset(true);
            if (hit == nullptr && item->HitTest(mouseX, mouseY, &ray))
                hit = item;
        }
        ClSetContactCallback(savedCallback);
        if (hit != nullptr && code != UI_MOUSE_TAKEN) {
            currentCursorItem = hit;
            // A handler may remove or delete the hit item: it then gets no
            // further event.
            if (hit != lastCursorItem) {
                // Moving from A to B sends leave to A, then enter and over to B; staying on B
                // sends only over.
                if (lastCursorItem != nullptr)
                    SendEvent(&event, lastCursorItem, UI_EVENT_LEAVE);
                if (currentCursorItem == hit)
                    SendEvent(&event, hit, UI_EVENT_ENTER);
            }
            if (currentCursorItem == hit)
                SendEvent(&event, hit, UI_EVENT_OVER);
            result = UI_MOUSE_TAKEN;
        } else if (lastCursorItem != nullptr) {
            SendEvent(&event, lastCursorItem, UI_EVENT_LEAVE);
        }
    }
    // The hit becomes the last item for the next call. Without a hit, or with the interface not
    // interactive, both end up null.
    lastCursorItem = currentCursorItem;
    currentCursorItem = nullptr;
    flags &= ~UI_INTERFACE_PROCESSING;
    return result;
}

int32_t UiInterface::Draw(ObCamera*) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uidraw", this, 0);
    if (flags & UI_INTERFACE_VISIBLE) {
        for (int32_t i = 0; i < R0RenderItemListGetCount(renderList); ++i) {
            UiItem* item = OwnerAt(renderList, i);
            if (item == nullptr)
                continue;
            // Items with an object are placed by LayoutObjectItem; the others get their place
            // here, each time they are drawn.
            if (item->object == nullptr)
                PlaceItem(item);
            item->Draw();
            if (item->object != nullptr && item->object->GetChildQueue() != nullptr)
                DrawObjects(item->object->GetChildQueue());
        }
    }
    flags &= ~UI_INTERFACE_PROCESSING;
    return 0;
}

void UiInterface::DrawObjects(EvEventQueue* objects) {
    if (objects == nullptr)
        return;
    EvEventQueue::State saved;
    // The queue keeps its own walking position, so a walk already under way elsewhere goes on from
    // its place after the restore.
    objects->SaveState(&saved);
    objects->Reset();
    ObBase* object = nullptr;
    while (objects->Next(&object) == 0) {
        auto* drawable = dynamic_cast<ObDraw*>(object);
        if (R0Model* model = drawable != nullptr ? drawable->GetModel() : nullptr) {
            MpVector3D scale;
            drawable->GetScale(&scale);
            if (R0ModelGetType(model) == R0_MODEL_TYPE_FLIPBOOK) {
                scale.x *= scaleX;
                scale.y *= scaleY;
            }
            R0ModelRender(model, drawable->GetWorldMatrix(), &scale);
        }
        // Children are drawn even when their parent has no model; a null queue ends the descent.
        DrawObjects(object->GetChildQueue());
    }
    objects->RestoreState(&saved);
}

void UiInterface::SortItems() {
    R0RenderItemListSort(renderList);
}
