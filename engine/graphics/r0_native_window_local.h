// What the media and Flash items share: the render window they are children
// of, their screen rectangle and the bevelled frame drawn in place of an
// inactive window.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class UtString;

// The render window's handle, 0 when there is none yet.
uint64_t R0NativeRenderWindow();

// The rectangle (relative to the matrix's translation) on the screen: each
// side scaled and truncated when a scale is given.
void R0NativeScreenRect(const R0Matrix* matrix, const MpVector3D* scale, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t* outLeft, int32_t* outTop,
                        int32_t* outRight, int32_t* outBottom);

// Pixel lines around the rectangle: the outer top and left in grey 0.3, the
// outer bottom and right in grey 0.9, one pixel further in the inner top and
// left in grey 0.1 and the inner bottom and right in grey 0.7; the text
// colours are set back to red on white afterwards.
void R0NativeDrawFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The path resolved at the location as an existing file; false when it does
// not resolve.
bool R0NativeResolveFile(uint32_t location, const UtString* path, UtString* out);

// The text as UTF-16 in `copy`; its terminated characters, or null when it
// cannot be converted.
const char16_t* R0NativeWideText(const UtString& text, UtString* copy);
