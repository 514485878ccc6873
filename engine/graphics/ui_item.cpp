#include "engine/graphics/ui_item.h"

#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/r0_handle.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_debug.h"

#include <cstring>
#include <utility>

namespace {

// The best depth of a ray test before anything was hit.
constexpr float NO_DEPTH = -10000000.0f;
constexpr int32_t RAY_HIT = 6002;
constexpr uint32_t PIXEL_ALPHA_OPTION = 0x20;
constexpr uint32_t CONTACT_QUERY_RAY = 0x2;

int32_t ReadS32(const void* data, uint32_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

ObDraw* DrawableOf(ObPosition* object) {
    return dynamic_cast<ObDraw*>(object);
}

} // namespace

UiItem::UiItem(int32_t itemPriority) : priority(itemPriority) {}

UiItem::UiItem(const void* itemData) {
    const uint32_t recordFlags = uint32_t(ReadS32(itemData, 0));
    flags = UI_ITEM_PIXEL_ALPHA;
    if (recordFlags & 0x2)
        flags |= UI_ITEM_VISIBLE;
    if (recordFlags & 0x1)
        flags |= UI_ITEM_CURSOR_INTERACTIVE;
    typeId = ReadS32(itemData, 4);
    priority = ReadS32(itemData, 8);
    x = ReadS32(itemData, 12);
    y = ReadS32(itemData, 16);
}

UiItem::~UiItem() {
    if (ui != nullptr)
        ui->Remove(this);
    // Unbound first (out of the interface's queue), so the kill is not
    // left to a queue walk.
    if (ObPosition* old = object) {
        SetObject(nullptr);
        old->Kill();
    }
    delete contactInfo;
    delete spareContactInfo;
    contactInfo = nullptr;
    spareContactInfo = nullptr;
    R0HandleReleaseObject(this);
}

ObPosition* UiItem::GetObject() {
    return object;
}

void UiItem::SetObject(ObPosition* value) {
    if (value == object)
        return;
    if (ObPosition* old = object) {
        object = nullptr;
        old->SetUiInterface(nullptr);
        old->SetUiItem(nullptr);
    }
    object = value;
    if (value != nullptr) {
        value->SetUiItem(this);
        value->SetUiInterface(ui);
    }
    if (renderItem != nullptr)
        RefreshRenderItem();
}

void UiItem::GetPosition(int32_t* outX, int32_t* outY) {
    *outX = x;
    *outY = y;
}

void UiItem::SetPosition(int32_t newX, int32_t newY) {
    x = newX;
    y = newY;
    // A bound object follows at once, so it does not lag a frame.
    if (ui != nullptr && object != nullptr && ui->LaidOutThisFrame())
        ui->LayoutObjectItem(object);
}

void UiItem::GetScale(MpVector3D* out) {
    if (object != nullptr)
        object->GetScale(out);
    else if (renderItem != nullptr)
        R0RenderItemGetScale(renderItem, &out->x, &out->y, &out->z);
    else
        *out = MpVector3D(1, 1, 1);
}

void UiItem::SetScale(const MpVector3D& value) {
    if (object != nullptr)
        object->SetScale(value);
    if (renderItem != nullptr)
        R0RenderItemSetScale(renderItem, value.x, value.y, value.z);
}

float UiItem::GetDepth() {
    return renderItem != nullptr ? R0RenderItemGetDepth(renderItem) : 0.0f;
}

int32_t UiItem::SetDepth(float depth) {
    return renderItem != nullptr ? R0RenderItemSetDepth(renderItem, depth) : -1;
}

int32_t UiItem::GetState() {
    return state;
}

void UiItem::SetState(int32_t value) {
    previousState = state;
    state = value;
}

ClContactInfo* UiItem::GetContactInfo() {
    return contactInfo;
}

void UiItem::SetContactInfos(ClContactInfo* first, ClContactInfo* spare) {
    if (first != contactInfo)
        delete contactInfo;
    if (spare != spareContactInfo)
        delete spareContactInfo;
    contactInfo = first;
    spareContactInfo = spare;
}

uint32_t UiItem::GetRenderType() {
    ObDraw* drawable = DrawableOf(object);
    return drawable != nullptr && drawable->GetModel() != nullptr ? R0_RENDER_ITEM_MODEL
                                                                  : R0_RENDER_ITEM_NONE;
}

void* UiItem::GetRenderObject() {
    ObDraw* drawable = DrawableOf(object);
    return drawable != nullptr ? drawable->GetModel() : nullptr;
}

bool UiItem::IsSprite() {
    ObDraw* drawable = DrawableOf(object);
    R0Model* model = drawable != nullptr ? drawable->GetModel() : nullptr;
    return model != nullptr && R0ModelGetType(model) == R0_MODEL_TYPE_FLIPBOOK;
}

void UiItem::GetScreenScale(MpVector3D* out) {
    if (object != nullptr) {
        object->GetScale(out);
        if (ui != nullptr && IsSprite()) {
            out->x *= ui->scaleX;
            out->y *= ui->scaleY;
        }
    } else if (renderItem != nullptr) {
        R0RenderItemGetScale(renderItem, &out->x, &out->y, &out->z);
        if (ui != nullptr) {
            out->x *= ui->scaleX;
            out->y *= ui->scaleY;
        }
    } else {
        *out = MpVector3D(1, 1, 1);
    }
}

void UiItem::Draw() {
    if (renderItem != nullptr && R0RenderItemIsVisible(renderItem))
        R0RenderItemDraw(renderItem, R0RenderItemGetMatrix(renderItem), &renderItem->scale);
}

void UiItem::DrawToTexture(int32_t texture) {
    if (renderItem != nullptr)
        DrawIntoTexture(texture, renderItem->scale);
}

void UiItem::DrawIntoTexture(int32_t texture, MpVector3D scale) {
    if (renderItem == nullptr || !R0RenderItemIsVisible(renderItem))
        return;
    if (ui != nullptr) {
        // From the viewport's pixels to the texture's.
        const int32_t width = ui->viewRight - ui->viewLeft + 1;
        const int32_t height = ui->viewBottom - ui->viewTop + 1;
        if (width > 0)
            scale.x *= float(R0TextureGetWidth(texture)) / float(width);
        if (height > 0)
            scale.y *= float(R0TextureGetHeight(texture)) / float(height);
    }
    R0RenderItemDrawToTexture(renderItem, R0RenderItemGetMatrix(renderItem), &scale, texture);
}

bool UiItem::HitTest(int32_t hitX, int32_t hitY, const ClRay* ray) {
    if (GetRenderType() != R0_RENDER_ITEM_MODEL || !GetCursorInteractive() || renderItem == nullptr)
        return false;
    const uint32_t pixelAlpha = GetPixelAlphaCheck() ? PIXEL_ALPHA_OPTION : 0;
    auto* model = static_cast<R0Model*>(GetRenderObject());
    if (object->GetCollisionModel() != nullptr && !IsSprite()) {
        float best = NO_DEPTH;
        RayTest(ray, pixelAlpha, object, &best);
        return best != NO_DEPTH;
    }
    return R0ModelHitTest(model, ray, hitX, hitY, R0RenderItemGetMatrix(renderItem),
                          &renderItem->scale, nullptr, pixelAlpha) != 0;
}

// The ray through the object and its children; with a spare contact info
// the nearest contact ends up in the first one.
bool UiItem::RayTest(const ClRay* ray, uint32_t pixelAlpha, ObPosition* target, float* bestDepth) {
    ObDraw* drawable = DrawableOf(target);
    if (drawable == nullptr)
        return false;
    if (EvEventQueue* children = drawable->GetChildQueue()) {
        // The queue's cursor is shared with whatever walk is under way.
        EvEventQueue::State saved;
        children->SaveState(&saved);
        children->Reset();
        ObBase* child = nullptr;
        bool stop = false;
        while (!stop && children->Next(&child) == 0) {
            auto* positioned = dynamic_cast<ObPosition*>(child);
            if (RayTest(ray, pixelAlpha, positioned, bestDepth) && spareContactInfo == nullptr)
                stop = true;
        }
        children->RestoreState(&saved);
        if (stop)
            return true;
    }
    if (spareContactInfo != nullptr) {
        if (contactInfo != nullptr)
            contactInfo->SetResultFlags(contactQueryFlags | CONTACT_QUERY_RAY);
        spareContactInfo->SetResultFlags(contactQueryFlags | CONTACT_QUERY_RAY);
    }
    if (ClCollisionManager::GetRayContactInfo(ray->start, ray->end, drawable, spareContactInfo,
                                              pixelAlpha) != RAY_HIT)
        return false;
    if (spareContactInfo == nullptr) {
        *bestDepth = 0;
        return true;
    }
    const float distance = spareContactInfo->GetRayDistance(0);
    if (*bestDepth == NO_DEPTH || *bestDepth > distance) {
        std::swap(contactInfo, spareContactInfo);
        *bestDepth = distance;
    }
    return true;
}

void UiItem::SetPriority(int32_t value) {
    priority = value;
    if (ui == nullptr || renderItem == nullptr)
        return;
    if (ui->flags & UI_INTERFACE_PROCESSING)
        UtDebugPrint("WARNING: UiItem::SetPriority called while it's owning interface is being "
                     "processed!!\n");
    R0RenderItemSetPriority(renderItem, value);
    ui->SortItems();
}

void UiItem::SetVisibility(bool on) {
    SetFlag(UI_ITEM_VISIBLE, on);
    if (ObDraw* drawable = DrawableOf(object))
        drawable->SetVisibility(on);
    if (renderItem != nullptr)
        R0RenderItemSetVisible(renderItem, on);
}

void UiItem::SetCursorInteractive(bool on) {
    SetFlag(UI_ITEM_CURSOR_INTERACTIVE, on);
    if (renderItem != nullptr)
        R0RenderItemSetInteractive(renderItem, on);
}

void UiItem::SetPixelAlphaCheck(bool on) {
    SetFlag(UI_ITEM_PIXEL_ALPHA, on);
    if (renderItem != nullptr)
        R0RenderItemSetPixelAlpha(renderItem, on);
}

void UiItem::RefreshRenderItem() {
    renderItem->kind = GetRenderType();
    renderItem->object = GetRenderObject();
}
