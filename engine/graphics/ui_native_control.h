// Controls of the interface layer that own a native window: edit, media
// player and Flash items.
#pragma once

#include <cstdint>

// The kinds of native controls.
enum : uint32_t {
    R0_NATIVE_EDIT = 4,
    R0_NATIVE_MEDIA = 16,
    R0_NATIVE_FLASH = 32,
};
struct R0NativeControl {
    uint32_t kind = 0;
};
void R0EditItemDestroy(R0NativeControl* control);
void R0MediaItemDestroy(R0NativeControl* control);
void R0FlashItemDestroy(R0NativeControl* control);
