#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/graphics/ui_native_control.h"
#include "engine/platform/r0_memory.h"

#include "engine/platform/r0_config.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_string.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>

#include "engine/platform/r0_handle.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_position.h"
#include <cstring>

namespace {

int32_t ReadS32(const void* data, uint32_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

// The text of a stored string record {flags, encoding, reserved, length,
// capacity, character word} whose characters follow its header.
void TakeStoredText(UtString* text, const void* storedText) {
    if (storedText == nullptr)
        return;
    const uint32_t encoding = uint32_t(ReadS32(storedText, 4));
    const uint32_t length = uint32_t(ReadS32(storedText, 12));
    UtStrSetBytes(text->Buffer(), static_cast<const uint8_t*>(storedText) + 24, length, encoding);
}

} // namespace

UiItem::UiItem(const void* itemData) {
    flags = uint32_t(ReadS32(itemData, 0)) &
            (UI_ITEM_CURSOR_INTERACTIVE | UI_ITEM_VISIBLE | UI_ITEM_PIXEL_ALPHA);
    typeId = ReadS32(itemData, 4);
    priority = ReadS32(itemData, 8);
    x = ReadS32(itemData, 12);
    y = ReadS32(itemData, 16);
}

UiText::UiText(const void* itemData, const void* storedText) : UiItem(itemData) {
    TakeStoredText(&s.text, storedText);
}

UiEditControl::UiEditControl(const void* itemData, const void* storedText) : UiItem(itemData) {
    TakeStoredText(&s.text, storedText);
}

UiItem::~UiItem() {
    R0HandleReleaseObject(this);
}

ObPosition* UiItem::GetObject() const {
    return dynamic_cast<ObPosition*>(R0HandleResolveObject(objectHandle));
}

void UiItem::SetObject(ObPosition* value) {
    objectHandle = R0HandleCreateObject(value);
}

void UiItem::SetPriority(int32_t value) {
    priority = value;
    if (ui != nullptr)
        ui->SortItems();
}

void UiText::SetTextColor(const float color[4]) {
    for (int i = 0; i < 3; ++i)
        s.textColor[i] = color[i];
    s.textColor[3] = 1;
}

UiRect UiText::GetRenderRect() {
    UtString copy(s.text);
    int32_t width = static_cast<int32_t>(UtStrGetLength(copy.Buffer())) * 8;
    return {s.rect.x, s.rect.y, width, 16};
}

void UiText::FitRect() {
    UiRect r = GetRenderRect();
    s.rect.width = r.width;
    s.rect.height = r.height;
}

void UiEditControl::SetTextColor(const float color[4]) {
    for (int i = 0; i < 4; ++i)
        s.textColor[i] = color[i];
}

void UiEditControl::SetBackgroundColor(const float color[4]) {
    for (int i = 0; i < 4; ++i)
        s.backgroundColor[i] = color[i];
}

void UiEditControl::GetTextColor(float out[4]) const {
    for (int i = 0; i < 4; ++i)
        out[i] = s.textColor[i];
}

void UiEditControl::GetBackgroundColor(float out[4]) const {
    for (int i = 0; i < 4; ++i)
        out[i] = s.backgroundColor[i];
}

void UiEditControl::FitRect() {
    UtString copy(s.text);
    s.rect.width = static_cast<int32_t>(UtStrGetLength(copy.Buffer())) * 8 + 8;
    s.rect.height = 20;
}

UiInterface::UiInterface(const void* header, int32_t room) {
    if (header != nullptr) {
        flags = uint32_t(ReadS32(header, 0)) & 3;
        typeId = ReadS32(header, 4);
        for (uint32_t i = 0; i < 4; ++i)
            rect[i] = ReadS32(header, 8 + 4 * i);
    }
    items = room > 0 ? new (std::nothrow) UiItem*[size_t(room)]() : nullptr;
    capacity = items != nullptr ? room : 0;
}

UiInterface::~UiInterface() {
    R0HandleReleaseObject(this);
    GrGraphicsManagerRemoveInterface(this);
    for (int32_t i = 0; i < count; ++i)
        delete items[i];
    delete[] items;
}

bool UiInterface::Add(UiItem* item) {
    if (item == nullptr || item->ui != nullptr || count >= capacity)
        return false;
    items[count++] = item;
    item->ui = this;
    SortItems();
    return true;
}

void UiInterface::Remove(UiItem* item) {
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == item) {
            for (int32_t j = i + 1; j < count; ++j)
                items[j - 1] = items[j];
            items[--count] = nullptr;
            item->ui = nullptr;
            return;
        }
    }
}

void UiInterface::RemoveAndDelete() {
    if (flags & UI_INTERFACE_PROCESSING) {
        flags |= UI_INTERFACE_DELETE_PENDING;
        return;
    }
    delete this;
}

// The frame pass's steps report themselves ("uilayout", "uimouse",
// "uidraw" with the interface, args[0] the mouse code), marked as being
// processed meanwhile.
namespace {
void ReportStep(const char* what, UiInterface* ui, int32_t code);
}
int32_t UiInterface::Layout(ObCamera*) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uilayout", this, 0);
    flags &= ~UI_INTERFACE_PROCESSING;
    return 0;
}
int32_t UiInterface::ProcessMouse(int32_t code, int32_t, int32_t, uint32_t) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uimouse", this, code);
    flags &= ~UI_INTERFACE_PROCESSING;
    return code;
}
int32_t UiInterface::Draw(ObCamera*) {
    flags |= UI_INTERFACE_PROCESSING;
    ReportStep("uidraw", this, 0);
    flags &= ~UI_INTERFACE_PROCESSING;
    return 0;
}

UiItem* UiInterface::GetItemAt(int32_t position) const {
    return position >= 0 && position < count ? items[position] : nullptr;
}

UiItem* UiInterface::GetItem(int32_t type) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i]->typeId == type)
            return items[i];
    return nullptr;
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

void UiInterface::SortItems() {
    for (int32_t i = 1; i < count; ++i) {
        UiItem* item = items[i];
        int32_t j = i;
        for (; j > 0 && items[j - 1]->priority > item->priority; --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// ---- Cameras, text and textures ----

namespace {
GrCallObserver g_observer = nullptr;

void Report(const char* what, const float* first = nullptr, const float* second = nullptr,
            const char* text = "", const void* subject = nullptr,
            std::initializer_list<uint32_t> args = {}, int32_t x = 0, int32_t y = 0) {
    if (g_observer == nullptr)
        return;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0); // what the observer keeps outlives the level heaps
    GrCall call;
    call.what = what;
    call.text = text;
    call.x = x;
    call.y = y;
    for (int i = 0; i < 4; ++i) {
        call.first[i] = first != nullptr ? first[i] : 0;
        call.second[i] = second != nullptr ? second[i] : 0;
    }
    call.subject = subject;
    uint32_t* arg = call.args;
    for (uint32_t value : args)
        if (arg != std::end(call.args))
            *arg++ = value;
    g_observer(call);
    R0MemSetCurrentHeap(heap);
}
} // namespace

void UiInterface::AddQueuedObject(ObBase* object) {
    Report("queueadd", nullptr, nullptr, "", object, {}, typeId);
}
void UiInterface::RemoveQueuedObject(ObBase* object) {
    Report("queueremove", nullptr, nullptr, "", object, {}, typeId);
}
int32_t UiInterface::LayoutObjectItem(ObPosition* object) {
    Report("layoutobject", nullptr, nullptr, "", object, {}, typeId);
    return 0;
}

namespace {
void ReportStep(const char* what, UiInterface* ui, int32_t code) {
    Report(what, nullptr, nullptr, "", ui, {uint32_t(code)});
}
} // namespace

GrCallObserver GrSetCallObserver(GrCallObserver observer) {
    GrCallObserver old = g_observer;
    g_observer = observer;
    return old;
}

void GrCallReport(const GrCall& call) {
    if (g_observer == nullptr)
        return;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    g_observer(call);
    R0MemSetCurrentHeap(heap);
}

// ---- Masks, fonts and native controls ----

// Draws with the host's sans-serif face, as every face name does.
R0Font* R0FontCreateFromResource(const void* record, int32_t width, int32_t height,
                                 uint32_t style) {
    Report("fontcreate", nullptr, nullptr, "", record, {uint32_t(width), uint32_t(height), style});
    if (record == nullptr)
        return nullptr;
    const UtString face("");
    return R0FontCreate(&face, width, height, style, 1);
}

void R0EditItemDestroy(R0NativeControl* control) {
    Report("editdestroy", nullptr, nullptr, "", control);
}
void R0MediaItemDestroy(R0NativeControl* control) {
    Report("mediadestroy", nullptr, nullptr, "", control);
}
void R0FlashItemDestroy(R0NativeControl* control) {
    Report("flashdestroy", nullptr, nullptr, "", control);
}
void R0EditBoxDraw(R0NativeControl* box, const R0Matrix*, const MpVector3D*) {
    Report("editdraw", nullptr, nullptr, "", box);
}
void R0EditBoxSetVisible(R0NativeControl* box, bool on) {
    Report("editvisible", nullptr, nullptr, "", box, {on ? 1u : 0u});
}
int32_t R0EditBoxGetState(const R0NativeControl*) {
    return 0;
}
void R0EditBoxSetState(R0NativeControl* box, int32_t state) {
    Report("editstate", nullptr, nullptr, "", box, {uint32_t(state)});
}
bool R0EditBoxIsWindowShown(const R0NativeControl*) {
    return false;
}
void R0MediaItemDraw(R0NativeControl* item, const R0Matrix*, const MpVector3D*) {
    Report("mediadraw", nullptr, nullptr, "", item);
}
void R0MediaItemSetVisible(R0NativeControl* item, bool on) {
    Report("mediavisible", nullptr, nullptr, "", item, {on ? 1u : 0u});
}
void R0FlashDraw(R0NativeControl* item, const R0Matrix*, const MpVector3D*) {
    Report("flashdraw", nullptr, nullptr, "", item);
}
void R0FlashSetVisible(R0NativeControl* item, bool on) {
    Report("flashvisible", nullptr, nullptr, "", item, {on ? 1u : 0u});
}
