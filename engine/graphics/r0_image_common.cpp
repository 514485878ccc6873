// The size rule every decoder applies before it allocates.
#include "engine/graphics/r0_image.h"
#include "engine/graphics/r0_image_local.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"

namespace {

// The device's largest side, or the largest side a table entry holds.
int64_t Largest(int32_t device) {
    return device > 0 ? device : 0xFFFF;
}

} // namespace

bool R0ImageSizeAllowed(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        return false;
    if (width > Largest(PR_State.devices.caps.maxTextureWidth) ||
        height > Largest(PR_State.devices.caps.maxTextureHeight))
        return false;
    return width * height * 4 <= int64_t(UINT32_MAX);
}

uint8_t* R0ImageAllocPixels(uint32_t width, uint32_t height) {
    if (!R0ImageSizeAllowed(width, height))
        return nullptr;
    return static_cast<uint8_t*>(R0MemAllocZeroed(width * height * 4));
}

uint8_t* R0ImageFinish(bool done, uint8_t* pixels, uint32_t w, uint32_t h, uint32_t* width,
                       uint32_t* height) {
    if (!done) {
        R0MemFree(pixels);
        return nullptr;
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return pixels;
}
