// The shared text texture ("Temp16Texture") that camera texts are drawn
// into before they are copied to their place.
#include "engine/graphics/r0_device_texture.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"

namespace {

constexpr uint32_t kMinWidth = 128, kMinHeight = 16;

int32_t g_handle = 0;
uint32_t g_width = 0, g_height = 0;

// The side for wanted: at least the current side (or the minimum), doubled
// while it is smaller than wanted and the device allows the double.
uint32_t Side(uint32_t current, uint32_t minimum, uint32_t wanted, uint32_t maximum) {
    uint32_t side = current > minimum ? current : minimum;
    while (side < wanted && maximum != 0 && side * 2 <= maximum)
        side *= 2;
    return side;
}

} // namespace

void R0TextTextureForget() {
    g_handle = 0;
    g_width = g_height = 0;
}

int32_t R0TextTextureEnsure(uint32_t width, uint32_t height) {
    if (g_handle != 0 && R0TextureEntry(g_handle) == nullptr)
        R0TextTextureForget();
    if (g_handle != 0 && width <= g_width && height <= g_height)
        return g_handle;
    HostCaps caps{};
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr || HostFailed(device->GetDeviceCaps(&caps)))
        return g_handle;
    const uint32_t w = Side(g_width, kMinWidth, width, caps.maxTextureWidth);
    const uint32_t h = Side(g_height, kMinHeight, height, caps.maxTextureHeight);
    if (g_handle != 0 && w == g_width && h == g_height)
        return g_handle; // the device allows no bigger one: the text is clipped
    const uint32_t heap = R0MemGetCurrentHeap();
    const int32_t allow = R0TextureGetAllowDuplicates();
    R0MemSetCurrentHeap(0);
    R0TextureSetAllowDuplicates(1);
    const int32_t handle = R0TextureCreate("Temp16Texture", w, h, R0_PIXEL_FORMAT_R5G6B5, 0, 1);
    R0TextureSetAllowDuplicates(allow);
    R0MemSetCurrentHeap(heap);
    if (handle == 0)
        return g_handle;
    g_handle = handle;
    g_width = w;
    g_height = h;
    return handle;
}
