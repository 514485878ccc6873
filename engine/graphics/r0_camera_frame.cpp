// The frame steps on the current render camera and the kept image of the
// last frame that a repaint shows again.
#include "engine/graphics/r0_camera.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/host/host_allocator.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_state.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs a frame's steps on the current camera, which must be selected beforehand: begin binds its
// target and opens the scene, clear fills its viewport, and the end steps close the scene and
// finish the frame. Before a back-buffer frame is finished, its pixels are copied into one kept
// image. R0CameraCopyBackBuffer later writes a rectangle of that image back, provided the back
// buffer still has the same size and format.
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;

// The back buffer as it was just before the last present. It outlives the
// level heaps, so it lives in C-library memory.
struct KeptFrame {
    // These four fields describe the pixels below and change together with them; the copy back
    // trusts them for its offsets.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0; // R0PixelFormat
    uint32_t bytesPerPixel = 0;
    HostVector<uint8_t> pixels; // rows of width x bytesPerPixel bytes
};
KeptFrame g_kept;

void KeepBackBuffer() {
    R0LockedSurface view{};
    // A failed lock, like an empty surface below, leaves the earlier kept image as it was.
    if (R0SurfaceLockView(R0Device.screen.surface, &view) != 0)
        return;
    const size_t row = size_t(view.width) * view.bytesPerPixel;
    if (row != 0 && view.height != 0) {
        g_kept.pixels.resize(row * view.height);
        // Copied row by row because the surface's pitch may be larger than a row. The kept rows
        // are packed: at 640 pixels of 4 bytes, row 2 starts at byte 5120.
        for (uint32_t y = 0; y < view.height; ++y)
            std::memcpy(&g_kept.pixels[y * row], view.pixels + size_t(y) * view.pitch, row);
        g_kept.width = view.width;
        g_kept.height = view.height;
        g_kept.format = view.format;
        g_kept.bytesPerPixel = view.bytesPerPixel;
    }
    R0SurfaceUnlockView(&view);
}

} // namespace

int32_t R0CameraBeginFrame() {
    if (R0Camera* camera = R0CameraGetCurrent())
        R0GraphicsBindTarget(camera);
    R0GraphicsBeginScene();
    return 0;
}

void R0CameraClear(uint32_t flags, const float* colour) {
    const R0Camera* camera = R0CameraGetCurrent();
    HostRenderDevice* device = PR_State.current.device;
    // Other bits are dropped, so a call with neither flag returns without reaching the device.
    flags &= HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER;
    if (camera == nullptr || device == nullptr || flags == 0)
        return;
    uint32_t packed = kOpaqueBlue;
    if (colour != nullptr)
        packed = uint32_t(R0ColorChannelToByte(colour[3])) << 24 |
                 uint32_t(R0ColorChannelToByte(colour[0])) << 16 |
                 uint32_t(R0ColorChannelToByte(colour[1])) << 8 |
                 uint32_t(R0ColorChannelToByte(colour[2]));
    const PR_Viewport& v = camera->viewport;
    // The viewport's edges are inclusive and the clear rectangle's right and bottom are not, so 0
    // to 639 becomes 0 to 640.
    const HostRect rect{v.left, v.top, v.right + 1, v.bottom + 1};
    device->Clear(1, &rect, flags, packed, 1.0f, 0);
}

void R0CameraEndScene() {
    R0GraphicsEndScene();
}

void R0CameraEndFrame() {
    const R0Camera* camera = R0CameraGetCurrent();
    // Without a current camera the screen is the target, so that case is kept too.
    if (camera == nullptr || camera->target == nullptr)
        KeepBackBuffer();
    R0GraphicsEndFrame();
}

void R0CameraCopyBackBuffer(R0Camera*, const int32_t rect[4]) {
    if (rect == nullptr || g_kept.pixels.empty())
        return;
    R0LockedSurface view{};
    if (R0SurfaceLockView(R0Device.screen.surface, &view) != 0)
        return;
    // Only an image of this back buffer's size and format fits it.
    if (view.width == g_kept.width && view.height == g_kept.height &&
        view.format == g_kept.format && view.bytesPerPixel == g_kept.bytesPerPixel) {
        // The rectangle is clamped to the surface: -5 to 700 on a 640 pixel wide buffer becomes 0
        // to 639.
        const int32_t left = std::max(rect[0], 0);
        const int32_t top = std::max(rect[1], 0);
        const int32_t right = std::min(rect[2], int32_t(view.width) - 1);
        const int32_t bottom = std::min(rect[3], int32_t(view.height) - 1);
        const size_t bytes = view.bytesPerPixel;
        const size_t row = size_t(g_kept.width) * bytes;
        // Testing left against right here keeps an empty rectangle from turning a negative width
        // into a huge byte count.
        for (int32_t y = top; left <= right && y <= bottom; ++y)
            std::memcpy(view.pixels + size_t(y) * view.pitch + size_t(left) * bytes,
                        &g_kept.pixels[size_t(y) * row + size_t(left) * bytes],
                        size_t(right - left + 1) * bytes);
    }
    // Reached with or without a copy, since every successful lock needs its unlock.
    R0SurfaceUnlockView(&view);
}
