// Font handle records of the graphics runtime's text.
#pragma once

#include <cstdint>

// A font handle record with the native font made from a font record.
struct R0Font {
    uint64_t native = 0; // the host's font
    const void* record = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t style = 0;
};
// A font from a font record (the handle record from the current heap): null
// for a null record, when the host makes no font or without memory.
R0Font* R0FontCreate(const void* record, int32_t width, int32_t height, uint32_t style);
// Deletes the native font, its script handle and the record; null is ignored.
void R0FontDestroy(R0Font* font);
