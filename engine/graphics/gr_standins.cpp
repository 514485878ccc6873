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
#include "engine/graphics/u3d_menu.h"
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

void R0MediaItemDestroy(R0NativeControl* control) {
    Report("mediadestroy", nullptr, nullptr, "", control);
}
void R0FlashItemDestroy(R0NativeControl* control) {
    Report("flashdestroy", nullptr, nullptr, "", control);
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
