/*
 * Keeps one observer callback for the whole program and passes reported graphics calls to it.
 * GrSetCallObserver fills the slot, and GrCallReport hands over each call, or does nothing while
 * the slot is empty.
 */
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
} // namespace

// Returns the observer it replaces so that a caller can put it back afterwards; null switches
// reporting off.
GrCallObserver GrSetCallObserver(GrCallObserver observer) {
    GrCallObserver old = g_observer;
    g_observer = observer;
    return old;
}

void GrCallReport(const GrCall& call) {
    if (g_observer == nullptr)
        return;
    // The observer runs with heap 0 current, so what it allocates from the current heap does not
    // land in the reporting code's heap. That heap is selected again afterwards.
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    g_observer(call);
    R0MemSetCurrentHeap(heap);
}
