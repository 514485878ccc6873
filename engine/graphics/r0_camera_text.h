// Text records: a string drawn in a rectangle with an alignment, colours
// and a font, rendered once into a cache texture ("TextTexture%4d") and
// re-rendered only after something changed.
//
// Every setter re-measures the text and marks the record dirty; the next
// draw renders the cache texture again and makes it clean. The cache
// texture is kept while it is at least as large as the text and the opaque
// bit stays as it was. Records come from the calling thread's heap. Main
// thread only: the texture name counter and the shared text texture are
// process-wide.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class UtString;
struct R0Font;

// Flags of a text record. Bits not named here go to the text drawing of
// the screen text unchanged.
enum : uint32_t {
    R0_CAMERA_TEXT_RIGHT = 0x1,          // wins over centred
    R0_CAMERA_TEXT_CENTRE = 0x2,         // horizontally
    R0_CAMERA_TEXT_BOTTOM = 0x4,         // wins over vertically centred
    R0_CAMERA_TEXT_VCENTRE = 0x8,        //
    R0_CAMERA_TEXT_ALIGN_MASK = 0xF,     //
    R0_CAMERA_TEXT_CLIP = 0x10,          // the given rectangle is kept, not measured
    R0_CAMERA_TEXT_OPAQUE = 0x20,        // the background colour is drawn
    R0_CAMERA_TEXT_WIDE = 0x200,         // the string holds 16-bit characters
    R0_CAMERA_TEXT_VIA_TEXTURE = 0x1000, // (every record draws through its texture)
    R0_CAMERA_TEXT_DIRTY = 0x20000000,   // the cache texture must be rendered again
    R0_CAMERA_TEXT_OWNS_FONT = 0x40000000,
};

// Transparency modes of text items.
enum : uint16_t {
    R0_CAMERA_TEXT_TRANS_BG = 0,   // only the text is drawn
    R0_CAMERA_TEXT_TRANS_FG = 1,   // (drawn as _BG)
    R0_CAMERA_TEXT_TRANS_NONE = 2, // opaque background
};

struct R0CameraText {
    // The rectangle the text is drawn in: the measured extent, or the given
    // rectangle when clipping.
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // The rectangle as last set.
    int32_t givenLeft = 0, givenRight = 0, givenTop = 0, givenBottom = 0;
    int32_t offsetX = 0, offsetY = 0; // the alignment offsets
    uint32_t flags = 0;
    float textColor[4] = {1, 1, 1, 1};
    float backgroundColor[4] = {0, 0, 0, 1};
    R0Font* font = nullptr;
    UtString* text = nullptr; // owned
    int32_t texture = 0;      // the cache texture's handle, 0 none
};

// A record with the defaults above and then the flags (R0CameraTextSetFlags);
// its string is 16-bit with flag 0x200. Null without memory.
R0CameraText* R0CameraTextCreate(uint32_t flags);
// Releases the cache texture, destroys an owned font, frees the string and
// the record. Null is ignored.
void R0CameraTextDestroy(R0CameraText* record);

// An equal string (case-sensitive) changes nothing and leaves the record
// clean. 0.
int32_t R0CameraTextSetText(R0CameraText* record, const UtString* text);
const UtString* R0CameraTextGetText(const R0CameraText* record);
// Each colour given (RGB, null: kept) is copied with alpha 1. 0.
int32_t R0CameraTextSetColors(R0CameraText* record, const float* text, const float* background);
void R0CameraTextGetColors(const R0CameraText* record, float* text, float* background);
// Destroys the previous font when the record owned it. 0.
int32_t R0CameraTextSetFont(R0CameraText* record, R0Font* font, bool owned);
R0Font* R0CameraTextGetFont(const R0CameraText* record);
// Measures again, or takes the given rectangle again when the clipping bit
// changes; a change of the opaque bit drops the cache texture (the next
// draw makes one of the other format). The font-ownership bit is the
// record's own and is kept whatever the flags say. 0.
int32_t R0CameraTextSetFlags(R0CameraText* record, uint32_t flags);
uint32_t R0CameraTextGetFlags(const R0CameraText* record);
// 1 when any of the bits is set.
int32_t R0CameraTextTestFlags(const R0CameraText* record, uint32_t bits);
// Sets or clears bits and does nothing else (the dirty bit). 0.
int32_t R0CameraTextSetFlagBits(R0CameraText* record, uint32_t bits, bool on);
// Both the rectangle and the given rectangle; then measures. 0.
int32_t R0CameraTextSetRect(R0CameraText* record, int32_t left, int32_t top, int32_t right,
                            int32_t bottom);
// The current rectangle (null outputs skipped).
void R0CameraTextGetRect(const R0CameraText* record, int32_t* left, int32_t* top, int32_t* right,
                         int32_t* bottom);
// The extent the text needs, measured from the current rectangle and moved
// by the matrix's translation (truncated; none without a matrix). An empty
// text gives the translation's x as left and right and its y as top and
// bottom.
void R0CameraTextGetRenderRect(R0CameraText* record, const R0Matrix* matrix, int32_t* left,
                               int32_t* right, int32_t* top, int32_t* bottom);
// The given rectangle scaled (null: not) and moved by the matrix's
// translation (truncated).
void R0CameraTextGetScreenRect(const R0CameraText* record, const R0Matrix* matrix,
                               const MpVector3D* scale, int32_t* left, int32_t* top, int32_t* right,
                               int32_t* bottom);
// -1 when (x, y), taken as 16-bit values, lies inside the screen rectangle
// (edges included), else 0.
int32_t R0CameraTextHitTest(const R0CameraText* record, int32_t x, int32_t y,
                            const R0Matrix* matrix, const MpVector3D* scale);

// Renders the cache texture: a new one (the next "TextTexture%4d", power-of-
// two sides) when there is none or it is smaller than the text; 16-bit
// 5-6-5 for an opaque record, drawn in its colours, else 32-bit: drawn
// black on white through the shared text texture and colourised (the text
// colour, alpha 255 minus the red drawn). 0, or 1 when no texture can be
// had.
int32_t R0CameraTextUpdateTexture(R0CameraText* record);
// Draws the cache texture (rendered first when dirty) at the rectangle plus
// the alignment offsets plus the matrix's translation, stretched by the
// scale (null: not), with point magnification. Nothing for an empty text.
void R0CameraTextDraw(R0CameraText* record, const R0Matrix* matrix, const MpVector3D* scale);
// The same into a texture by the blit (blend by the text's alpha unless
// opaque). Nothing for an empty text or without a cache texture.
void R0CameraTextDrawToTexture(R0CameraText* record, const R0Matrix* matrix,
                               const MpVector3D* scale, int32_t texture);
// Draws the text into the shared text texture at 0, 0 with the record's
// flags and copies it, two texels larger each way, into the current
// camera's render target (the screen without one) at the rectangle's left
// and top. 0, or 1 when a surface cannot be had.
int32_t R0CameraTextDrawViaTexture(R0CameraText* record);

// Each the smallest power of two at least the value, never below 2.
void R0TexturePow2Size(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight);
