/*
 * Keeps a string as pixels in a cache texture and puts those pixels on the screen or into another
 * texture. Setters store their value, run Measure to get the extent and alignment offsets, and set
 * the dirty bit; the draw calls pass through Refresh, which renders when that bit is set. The
 * cache holds the text from its own 0, 0, so position, offsets and matrix enter at draw time and
 * moving a text needs no new render. Transparent text takes a detour through the shared text
 * texture. Font, text colours and blit flags are set through global calls, so their order before
 * each drawing call matters.
 */
#include "engine/graphics/r0_camera_text.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/r0_texture_draw.h"
#include "engine/host/host_render_types.h"
#include "engine/platform/r0_text.h"
#include "engine/render/pr_device.h"
#include "engine/util/ut_string.h"

#include <cstdio>
#include <new>

namespace {

// Numbers the cache textures' names; never reset, so a name is never
// handed out twice in a run.
int32_t g_textTextureCounter = 0;

// A null string object and a string of length 0 both count as empty; the draw calls then return
// before any texture is made.
bool IsEmpty(const R0CameraText* record) {
    return record->text == nullptr || UtStrGetLength(record->text->Buffer()) == 0;
}

void MarkDirty(R0CameraText* record) {
    record->flags |= R0_CAMERA_TEXT_DIRTY;
}

// The cast drops the fraction towards zero, so 2.9 gives 2 and -1.5 gives -1, not -2.
int32_t Trunc(float value) {
    return int32_t(value);
}

// The matrix's translation truncated to pixels (0, 0 without a matrix).
void Translation(const R0Matrix* matrix, int32_t* x, int32_t* y) {
    *x = matrix != nullptr ? Trunc(matrix->m[3][0]) : 0;
    *y = matrix != nullptr ? Trunc(matrix->m[3][1]) : 0;
}

// Measures the text from the given rectangle and sets the alignment
// offsets; a clipping record keeps the given rectangle.
void Measure(R0CameraText* record) {
    record->offsetX = 0;
    record->offsetY = 0;
    // Measuring restarts from the given rectangle each time; starting from the last measured
    // extent would let an earlier text's size leak into this one.
    record->left = record->givenLeft;
    record->right = record->givenRight;
    record->top = record->givenTop;
    record->bottom = record->givenBottom;
    // With clipping the rectangle is final and the offsets stay 0, so the draw calls place the
    // text at the given corner.
    if (record->flags & R0_CAMERA_TEXT_CLIP)
        return;
    // The measuring call takes no font argument, so the font has to be selected just before it.
    R0TextSetFont(record->font);
    // The order here is left, right, top, bottom, and the measuring call updates the array in
    // place.
    int32_t extent[4] = {record->givenLeft, record->givenRight, record->givenTop,
                         record->givenBottom};
    R0TextMeasure(nullptr, record->text, 0, 0, extent, record->flags);
    // Spare room is the given size less the measured size. A box 0 to 100 with text measured 0 to
    // 40 leaves 60, so right alignment shifts by 60 and centring by 30. Text wider than its box
    // gives a negative spare and moves left.
    const int32_t spareX = (record->givenRight - record->givenLeft) - (extent[1] - extent[0]);
    const int32_t spareY = (record->givenBottom - record->givenTop) - (extent[3] - extent[2]);
    if (record->flags & R0_CAMERA_TEXT_RIGHT)
        record->offsetX = spareX;
    else if (record->flags & R0_CAMERA_TEXT_CENTRE)
        record->offsetX = spareX >> 1;
    if (record->flags & R0_CAMERA_TEXT_BOTTOM)
        record->offsetY = spareY;
    else if (record->flags & R0_CAMERA_TEXT_VCENTRE)
        record->offsetY = spareY >> 1;
    record->left = extent[0];
    record->right = extent[1];
    record->top = extent[2];
    record->bottom = extent[3];
}

void ReleaseTexture(R0CameraText* record) {
    if (record->texture != 0)
        R0TextureRelease(record->texture);
    // Zero means no texture: it prevents a second release of the same handle and makes the next
    // R0CameraTextUpdateTexture create a new one.
    record->texture = 0;
}

// Draws the text with the flags and the colours set into the shared text
// texture and copies (w + 2) x (h + 2) of it as plain colour into the
// locked target (null: the texture dst) at (x, y).
int32_t RenderThroughShared(R0CameraText* record, uint32_t flags, const R0LockedSurface* target,
                            int32_t dst, int32_t x, int32_t y) {
    // The caller sets the text colours first, as this function sets only the font. The shared
    // texture is drawn from 0, 0, whatever the record's own position.
    const int32_t w = record->right - record->left;
    const int32_t h = record->bottom - record->top;
    // Negative sizes are raised to 0 before the unsigned cast, which would otherwise turn them
    // into huge requests. The 2 extra texels match the copy below.
    const int32_t shared =
        R0TextTextureEnsure(uint32_t(w > 0 ? w : 0) + 2, uint32_t(h > 0 ? h : 0) + 2);
    if (shared == 0)
        return 1;
    R0TextSetFont(record->font);
    int32_t rect[4] = {0, w, 0, h};
    R0TextureDrawTextDevice(shared, record->text, 0, 0, rect, flags);
    // Blit flags are global, so the old ones are kept here and put back before returning. The
    // early return above comes before the change and has nothing to restore.
    const uint32_t blit = R0TextureGetBlitFlags();
    R0TextureSetBlitFlags(R0_BLIT_COLOUR_COPY);
    // The result starts as failure, so a shared texture that cannot be locked returns 1 without a
    // copy.
    int32_t result = 1;
    if (target != nullptr) {
        R0LockedSurface source{};
        if (R0TextureLock(shared, &source) == 0) {
            result = R0SurfaceBlit(source, 0, 0, w + 2, h + 2, *target, x, y, nullptr, 0, 0);
            R0TextureUnlock(&source);
        }
    } else {
        result = R0TextureBlit(shared, 0, 0, w + 2, h + 2, dst, x, y, nullptr, 0, 0);
    }
    R0TextureSetBlitFlags(blit);
    return result;
}

// Renders the cache texture when dirty and clears the dirty bit.
void Refresh(R0CameraText* record) {
    // A clean record keeps its cached pixels, which makes repeated draws of an unchanged text
    // cheap.
    if (!(record->flags & R0_CAMERA_TEXT_DIRTY))
        return;
    R0CameraTextUpdateTexture(record);
    record->flags &= ~R0_CAMERA_TEXT_DIRTY;
}

} // namespace

R0CameraText* R0CameraTextCreate(uint32_t flags) {
    R0CameraText* record = new (std::nothrow) R0CameraText;
    if (record == nullptr)
        return nullptr;
    // The string must exist before R0CameraTextSetFlags below, since that call measures it.
    record->text = new (std::nothrow) UtString();
    if (record->text == nullptr) {
        delete record;
        return nullptr;
    }
    if (flags & R0_CAMERA_TEXT_WIDE)
        UtStrSetEncoding(record->text->Buffer(), R0_TEXT_UTF16);
    // Going through the setter strips a font-ownership bit from the caller's flags, as no font is
    // set yet, and marks the record dirty so that the first draw renders.
    R0CameraTextSetFlags(record, flags);
    return record;
}

void R0CameraTextDestroy(R0CameraText* record) {
    if (record == nullptr)
        return;
    ReleaseTexture(record);
    // A font without the ownership bit belongs to someone else and is left alone.
    if (record->flags & R0_CAMERA_TEXT_OWNS_FONT)
        R0FontDestroy(record->font);
    delete record->text;
    delete record;
}

int32_t R0CameraTextSetText(R0CameraText* record, const UtString* text) {
    // Null is ignored and does not clear the text; an empty string is needed for that. The
    // equality test saves a render when a caller sets the same text every frame.
    if (text == nullptr || *record->text == *text)
        return 0;
    UtStrCopy(record->text->Buffer(), text->Buffer());
    // The encoding is set again after the copy and before Measure, so that a wide record's string
    // is marked as 16-bit when it is measured.
    if (record->flags & R0_CAMERA_TEXT_WIDE)
        UtStrSetEncoding(record->text->Buffer(), R0_TEXT_UTF16);
    Measure(record);
    MarkDirty(record);
    return 0;
}

const UtString* R0CameraTextGetText(const R0CameraText* record) {
    return record->text;
}

// Colours are baked into the cache texture, so a change has to mark the record dirty. Each input
// needs three floats; alpha is fixed at 1.
int32_t R0CameraTextSetColors(R0CameraText* record, const float* text, const float* background) {
    for (int i = 0; i < 3; ++i) {
        if (text != nullptr)
            record->textColor[i] = text[i];
        if (background != nullptr)
            record->backgroundColor[i] = background[i];
    }
    if (text != nullptr)
        record->textColor[3] = 1.0f;
    if (background != nullptr)
        record->backgroundColor[3] = 1.0f;
    Measure(record);
    MarkDirty(record);
    return 0;
}

// Unlike the setter's inputs, each output array needs room for four floats, because alpha is
// written too.
void R0CameraTextGetColors(const R0CameraText* record, float* text, float* background) {
    for (int i = 0; i < 4; ++i) {
        if (text != nullptr)
            text[i] = record->textColor[i];
        if (background != nullptr)
            background[i] = record->backgroundColor[i];
    }
}

int32_t R0CameraTextSetFont(R0CameraText* record, R0Font* font, bool owned) {
    // Passing the font already held does not destroy it; such a call can only change who owns it.
    if ((record->flags & R0_CAMERA_TEXT_OWNS_FONT) && record->font != font)
        R0FontDestroy(record->font);
    record->font = font;
    // A null font is never marked as owned, so the destroy paths are not asked to free one.
    record->flags = owned && font != nullptr ? (record->flags | R0_CAMERA_TEXT_OWNS_FONT)
                                             : (record->flags & ~R0_CAMERA_TEXT_OWNS_FONT);
    Measure(record);
    MarkDirty(record);
    return 0;
}

R0Font* R0CameraTextGetFont(const R0CameraText* record) {
    return record->font;
}

int32_t R0CameraTextSetFlags(R0CameraText* record, uint32_t flags) {
    const uint32_t old = record->flags;
    // The ownership bit comes from the old flags alone. Taking it from the caller could leak an
    // owned font or destroy a borrowed one.
    record->flags = (flags & ~R0_CAMERA_TEXT_OWNS_FONT) | (old & R0_CAMERA_TEXT_OWNS_FONT);
    // The exclusive or leaves the bits that changed. R0CameraTextUpdateTexture checks only the
    // size of an existing texture, so without this release it would go on using the old pixel
    // format.
    if ((old ^ record->flags) & R0_CAMERA_TEXT_OPAQUE)
        ReleaseTexture(record);
    // R0CameraTextSetRect measures and marks dirty itself, hence the direct return.
    if ((old ^ record->flags) & R0_CAMERA_TEXT_CLIP)
        return R0CameraTextSetRect(record, record->givenLeft, record->givenTop, record->givenRight,
                                   record->givenBottom);
    Measure(record);
    MarkDirty(record);
    return 0;
}

uint32_t R0CameraTextGetFlags(const R0CameraText* record) {
    return record->flags;
}

int32_t R0CameraTextTestFlags(const R0CameraText* record, uint32_t bits) {
    return (record->flags & bits) != 0 ? 1 : 0;
}

// For alignment, clipping or opaque bits use R0CameraTextSetFlags, which also measures, drops the
// texture and marks the record dirty.
int32_t R0CameraTextSetFlagBits(R0CameraText* record, uint32_t bits, bool on) {
    record->flags = on ? (record->flags | bits) : (record->flags & ~bits);
    return 0;
}

// The arguments run left, top, right, bottom, while the fields and the measuring arrays run left,
// right, top, bottom.
int32_t R0CameraTextSetRect(R0CameraText* record, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) {
    record->givenLeft = left;
    record->givenRight = right;
    record->givenTop = top;
    record->givenBottom = bottom;
    Measure(record);
    MarkDirty(record);
    return 0;
}

void R0CameraTextGetRect(const R0CameraText* record, int32_t* left, int32_t* top, int32_t* right,
                         int32_t* bottom) {
    if (left != nullptr)
        *left = record->left;
    if (top != nullptr)
        *top = record->top;
    if (right != nullptr)
        *right = record->right;
    if (bottom != nullptr)
        *bottom = record->bottom;
}

// The outputs run left, right, top, bottom, unlike R0CameraTextGetScreenRect. The alignment
// offsets are not added, and a clipping record is measured here too.
void R0CameraTextGetRenderRect(R0CameraText* record, const R0Matrix* matrix, int32_t* left,
                               int32_t* right, int32_t* top, int32_t* bottom) {
    int32_t tx = 0, ty = 0;
    Translation(matrix, &tx, &ty);
    int32_t extent[4] = {0, 0, 0, 0};
    if (!IsEmpty(record)) {
        extent[0] = record->left;
        extent[1] = record->right;
        extent[2] = record->top;
        extent[3] = record->bottom;
        R0TextSetFont(record->font);
        R0TextMeasure(nullptr, record->text, 0, 0, extent, record->flags);
    }
    if (left != nullptr)
        *left = extent[0] + tx;
    if (right != nullptr)
        *right = extent[1] + tx;
    if (top != nullptr)
        *top = extent[2] + ty;
    if (bottom != nullptr)
        *bottom = extent[3] + ty;
}

void R0CameraTextGetScreenRect(const R0CameraText* record, const R0Matrix* matrix,
                               const MpVector3D* scale, int32_t* left, int32_t* top, int32_t* right,
                               int32_t* bottom) {
    int32_t tx = 0, ty = 0;
    Translation(matrix, &tx, &ty);
    const float sx = scale != nullptr ? scale->x : 1.0f;
    const float sy = scale != nullptr ? scale->y : 1.0f;
    // Each edge is scaled and truncated before the translation is added, so the translation itself
    // is not scaled: an edge at 10 with scale 1.5 and translation 5 gives 15 + 5 = 20. Without a
    // scale the integer is used directly and skips the rounding of a float.
    const auto scaled = [&](int32_t value, float factor) {
        return scale != nullptr ? Trunc(float(value) * factor) : value;
    };
    if (left != nullptr)
        *left = tx + scaled(record->givenLeft, sx);
    if (top != nullptr)
        *top = ty + scaled(record->givenTop, sy);
    if (right != nullptr)
        *right = tx + scaled(record->givenRight, sx);
    if (bottom != nullptr)
        *bottom = ty + scaled(record->givenBottom, sy);
}

// The test uses the given rectangle, so the whole box responds and not just the measured text.
int32_t R0CameraTextHitTest(const R0CameraText* record, int32_t x, int32_t y,
                            const R0Matrix* matrix, const MpVector3D* scale) {
    int32_t left, top, right, bottom;
    R0CameraTextGetScreenRect(record, matrix, scale, &left, &top, &right, &bottom);
    // Only the low 16 bits count, read as signed: 0xFFFF becomes -1, which keeps positions left of
    // or above the origin negative.
    const int32_t px = int16_t(x), py = int16_t(y);
    return left <= px && px <= right && top <= py && py <= bottom ? -1 : 0;
}

int32_t R0CameraTextUpdateTexture(R0CameraText* record) {
    const int32_t w = record->right - record->left;
    const int32_t h = record->bottom - record->top;
    // The sizes are cast to signed to compare properly with w and h. A larger texture is kept when
    // the text shrinks, so the texture may exceed the text and the draw calls must pass w and h as
    // the source size.
    if (record->texture != 0 && (int32_t(R0TextureGetWidth(record->texture)) < w ||
                                 int32_t(R0TextureGetHeight(record->texture)) < h))
        ReleaseTexture(record);
    const bool opaque = (record->flags & R0_CAMERA_TEXT_OPAQUE) != 0;
    if (record->texture == 0) {
        int32_t width = 0, height = 0;
        // A text of 100 by 20 gets a texture of 128 by 32.
        R0TexturePow2Size(w, h, &width, &height);
        char name[32];
        // The number is padded with spaces to four places, and the counter advances even when the
        // creation below fails.
        std::snprintf(name, sizeof name, "TextTexture%4d", g_textTextureCounter++);
        record->texture =
            R0TextureCreate(name, uint32_t(width), uint32_t(height),
                            opaque ? R0_PIXEL_FORMAT_R5G6B5 : R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
        if (record->texture == 0)
            return 1;
    }
    R0TextSetFont(record->font);
    // Opaque text needs no alpha, so it is drawn straight into the cache texture in its own
    // colours.
    if (opaque) {
        R0TextSetColors(record->textColor, record->backgroundColor);
        int32_t rect[4] = {0, w, 0, h};
        return R0TextureDrawTextDevice(record->texture, record->text, 0, 0, rect, record->flags);
    }
    // Black on white: the red drawn is the text's coverage, which the
    // colourising turns into alpha.
    static const float kBlack[4] = {0, 0, 0, 1};
    static const float kWhite[4] = {1, 1, 1, 1};
    R0TextSetColors(kBlack, kWhite);
    // The opaque bit is forced on for this drawing so that the white background is really painted.
    // Untouched texels then have red 255 and become alpha 0, while solid text has red 0 and
    // becomes alpha 255.
    const int32_t result = RenderThroughShared(record, record->flags | R0_CAMERA_TEXT_OPAQUE,
                                               nullptr, record->texture, 0, 0);
    R0TextureColorize(record->texture, record->textColor);
    return result;
}

void R0CameraTextDraw(R0CameraText* record, const R0Matrix* matrix, const MpVector3D* scale) {
    if (record == nullptr || IsEmpty(record))
        return;
    Refresh(record);
    // Point magnification keeps the texels sharp. Sampler 0 is set to linear afterwards, not to
    // whatever it was before.
    PR_SetSamplerState(0, HOST_SAMP_MAGFILTER, HOST_TEXF_POINT);
    const int32_t w = record->right - record->left;
    const int32_t h = record->bottom - record->top;
    // The scale affects the size only; the position below is offset plus rectangle plus
    // translation, unscaled.
    const int32_t width = scale != nullptr ? Trunc(float(w) * scale->x) : w;
    const int32_t height = scale != nullptr ? Trunc(float(h) * scale->y) : h;
    int32_t tx = 0, ty = 0;
    Translation(matrix, &tx, &ty);
    R0TextureDrawRect(record->texture, 0, 0, float(w), float(h),
                      record->offsetX + record->left + tx, record->offsetY + record->top + ty,
                      width, height, nullptr);
    PR_SetSamplerState(0, HOST_SAMP_MAGFILTER, HOST_TEXF_LINEAR);
}

void R0CameraTextDrawToTexture(R0CameraText* record, const R0Matrix* matrix,
                               const MpVector3D* scale, int32_t texture) {
    if (record == nullptr || IsEmpty(record))
        return;
    Refresh(record);
    if (record->texture == 0)
        return;
    const uint32_t blit = R0TextureGetBlitFlags();
    // Opaque texels are copied over the destination; the others are blended by the alpha made in
    // the colourising step.
    R0TextureSetBlitFlags((record->flags & R0_CAMERA_TEXT_OPAQUE)
                              ? R0_BLIT_COLOUR_COPY | R0_BLIT_ALPHA_SOURCE
                              : R0_BLIT_COLOUR_BLEND);
    const int32_t w = record->right - record->left;
    const int32_t h = record->bottom - record->top;
    int32_t tx = 0, ty = 0;
    Translation(matrix, &tx, &ty);
    const int32_t x = record->offsetX + record->left + tx;
    const int32_t y = record->offsetY + record->top + ty;
    if (scale != nullptr)
        R0TextureStretchBlit(record->texture, 0, 0, w, h, texture, x, y, Trunc(float(w) * scale->x),
                             Trunc(float(h) * scale->y), nullptr, 0, 0);
    else
        R0TextureBlit(record->texture, 0, 0, w, h, texture, x, y, nullptr, 0, 0);
    R0TextureSetBlitFlags(blit);
}

// Works without the cache texture: the dirty bit, the alignment offsets and any matrix play no
// part here.
int32_t R0CameraTextDrawViaTexture(R0CameraText* record) {
    if (record == nullptr)
        return 1;
    // A camera's own target, else the screen's back buffer.
    R0RenderTarget* camera = R0CameraGetTarget(nullptr);
    R0LockedSurface target{};
    // Both lock calls report success as 0, and the screen surface is checked for null before it is
    // locked.
    const bool locked = camera != nullptr
                            ? R0TargetLock(camera, &target) == 0
                            : R0Device.screen.surface != nullptr &&
                                  R0SurfaceLockView(R0Device.screen.surface, &target) == 0;
    if (!locked)
        return 1;
    R0TextSetColors(record->textColor, record->backgroundColor);
    const int32_t result =
        RenderThroughShared(record, record->flags, &target, 0, record->left, record->top);
    // The unlock has to match the kind of lock taken above, and it runs even when the rendering
    // failed.
    if (camera != nullptr)
        R0TargetUnlock(&target);
    else
        R0SurfaceUnlockView(&target);
    return result;
}

void R0TexturePow2Size(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight) {
    const auto side = [](int32_t value) {
        int32_t size = 2;
        // Doubling stops at 2^30, since one more shift would overflow the signed type. So 100
        // gives 128, 64 stays 64, and 0 or a negative value gives 2.
        while (size < value && size < (1 << 30))
            size <<= 1;
        return size;
    };
    *outWidth = side(width);
    *outHeight = side(height);
}
