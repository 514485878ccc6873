// Mask bitmaps of the graphics runtime.
#pragma once

#include <cstdint>

struct R0Bitmap;

// A private copy of a "MkFm" mask's pixels (from the current heap), or null
// for a null record or without memory.
R0Bitmap* R0MaskCopy(const void* record, uint32_t a, uint32_t b, uint32_t c);
