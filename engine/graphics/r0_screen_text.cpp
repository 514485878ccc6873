/*
 * Draws and measures screen text along two paths that share one pair of colours. The bitmap path
 * cuts an 8-bit string to a fixed length, reports it to the call observer and passes it to the
 * rendering layer. The other path gets a device context, from a camera's render target or from a
 * memory context kept for measuring, and hands it to one common routine that turns the text flags
 * into host flags and calls the host's text functions. Colours and fonts are file-wide state, so
 * they have to be set before the draw they are meant for.
 */
#include "engine/graphics/r0_screen_text.h"

#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_font.h"
#include "engine/host/host_font.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_draw2d.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

#include <cstring>

namespace {

// Row 0 is the foreground, row 1 the background, each in RGBA order.
float g_colors[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 1}};
int32_t g_bitmapFont = 0;
// Only the pointer is kept, and each device-context draw reads through it, so the font must
// outlive its use here or be replaced with null first.
R0Font* g_font = nullptr;

// The alpha is stored with the colours but dropped here, as it is in ColorRef.
uint32_t LayerColor(const float color[4]) {
    return PR_MakeRGBA(R0ColorChannelToByte(color[0]), R0ColorChannelToByte(color[1]),
                       R0ColorChannelToByte(color[2]));
}

// 0x00BBGGRR.
uint32_t ColorRef(const float color[4]) {
    // Red goes in the low byte: (1, 0.5, 0) gives 0xFF in bits 0 to 7, the green byte in bits 8 to
    // 15 and zero above.
    return uint32_t(R0ColorChannelToByte(color[0])) |
           uint32_t(R0ColorChannelToByte(color[1])) << 8 |
           uint32_t(R0ColorChannelToByte(color[2])) << 16;
}

void Trace(const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    UtDebugPrint("%s", text);
}

} // namespace

void R0TextSetColors(const float foreground[4], const float background[4]) {
    for (int i = 0; i < 4; ++i) {
        if (foreground != nullptr)
            g_colors[0][i] = foreground[i];
        if (background != nullptr)
            g_colors[1][i] = background[i];
    }
    // Both colours are sent again even when one argument was null; the stored value then stands in
    // for it.
    PRGFX_SetColor(LayerColor(g_colors[0]));
    PRGFX_SetBackColor(LayerColor(g_colors[1]));
}

void R0TextGetColors(float foreground[4], float background[4]) {
    for (int i = 0; i < 4; ++i) {
        if (foreground != nullptr)
            foreground[i] = g_colors[0][i];
        if (background != nullptr)
            background[i] = g_colors[1][i];
    }
}

void R0TextSetBitmapFont(int32_t font) {
    g_bitmapFont = font;
}

int32_t R0TextGetBitmapFont() {
    return g_bitmapFont;
}

void R0TextSetFont(R0Font* font) {
    g_font = font;
}

R0Font* R0TextGetFont() {
    return g_font;
}

int32_t R0TextDrawGDI(HostDc dc, const UtString* text, int32_t x, int32_t y, int32_t rect[4],
                      uint32_t flags) {
    if (text == nullptr || rect == nullptr)
        return 0;
    HostFontSetTraceSink(Trace);
    uint32_t encoding = 0;
    const char* chars = UtStrGetRawChars(text->Buffer(), &encoding);
    // Leaving here, before the context is touched, means an unsupported encoding changes neither
    // its font nor its colours.
    if (encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF16)
        return 0;
    const bool hasFont = g_font != nullptr && g_font->native != 0;
    // The font selected before is remembered so that it can be put back at the end; a context may
    // be reused, as the measuring one is.
    const HostFont previous = hasFont ? HostDcSelectFont(dc, g_font->native) : 0;
    HostDcSetTextColor(dc, ColorRef(g_colors[0]));
    if (flags & R0_TEXT_OPAQUE) {
        HostDcSetBackgroundMode(dc, HOST_BK_OPAQUE);
        HostDcSetBackgroundColor(dc, ColorRef(g_colors[1]));
    } else {
        HostDcSetBackgroundMode(dc, HOST_BK_TRANSPARENT);
    }
    // Without this flag the host would take an ampersand as a mark to underline the next
    // character.
    uint32_t format = HOST_DT_NOPREFIX;
    switch (flags & R0_TEXT_ALIGN_MASK) {
    case R0_TEXT_ALIGN_RIGHT:
        format |= HOST_DT_RIGHT;
        break;
    case R0_TEXT_ALIGN_CENTRE:
        format |= HOST_DT_CENTER;
        break;
    default:
        break;
    }
    switch (flags & R0_TEXT_VALIGN_MASK) {
    case R0_TEXT_VALIGN_BOTTOM:
        format |= HOST_DT_BOTTOM;
        break;
    case R0_TEXT_VALIGN_CENTRE:
        format |= HOST_DT_VCENTER;
        break;
    default:
        break;
    }
    // Clipping and several lines are opt-in here, while the host's flags turn them off, so both
    // tests are inverted.
    if (!(flags & R0_TEXT_CLIP))
        format |= HOST_DT_NOCLIP;
    if (!(flags & R0_TEXT_LINES))
        format |= HOST_DT_SINGLELINE;
    if (flags & R0_TEXT_RTL_READING)
        format |= HOST_DT_RTLREADING;
    if (flags & R0_TEXT_WORD_BREAK)
        format |= HOST_DT_WORDBREAK;
    if (flags & R0_TEXT_MEASURE)
        format |= HOST_DT_CALCRECT;
    // rect is left, right, top, bottom.
    HostRect box{x + rect[0], y + rect[2], x + rect[1], y + rect[3]};
    const int32_t length = int32_t(UtStrGetCharCount(text->Buffer()));
    if (encoding == R0_TEXT_UTF16)
        HostDrawTextW(dc, chars != nullptr ? reinterpret_cast<const char16_t*>(chars) : u"", length,
                      &box, format);
    else
        HostDrawTextA(dc, chars != nullptr ? chars : "", length, &box, format);
    // The host has replaced the box with the measured one. With x 10, y 5 and rect {0, 100, 0, 20}
    // the box starts as 10, 5, 110, 25; if it comes back as 10, 5, 52, 18, rect becomes {0, 42, 0,
    // 13}.
    if (flags & R0_TEXT_MEASURE) {
        rect[0] = box.left - x;
        rect[1] = box.right - x;
        rect[2] = box.top - y;
        rect[3] = box.bottom - y;
    }
    if (hasFont && previous != 0)
        HostDcSelectFont(dc, previous);
    return 0;
}

namespace {

// The measuring context, made on first use and kept.
HostDc g_measureDc = 0;

// The camera's (or the current camera's) viewport left and top; 0 without one.
void ViewportOrigin(const R0Camera* camera, int32_t* left, int32_t* top) {
    *left = 0;
    *top = 0;
    if (camera == nullptr)
        camera = R0CameraGetCurrent();
    // This call takes the top before the left; the two edges not needed are passed as null.
    if (camera != nullptr)
        R0CameraGetViewportRect(camera, top, nullptr, left, nullptr);
}

} // namespace

void R0TextDraw(const char* text, int32_t x, int32_t y) {
    if (text == nullptr)
        return;
    char cut[R0_TEXT_DRAW_MAX + 1];
    size_t length = 0;
    // The scan stops at the limit, so a longer text is never read past it, and the extra byte of
    // the buffer leaves room for the terminator.
    while (length < R0_TEXT_DRAW_MAX && text[length] != '\0')
        ++length;
    std::memcpy(cut, text, length);
    cut[length] = '\0';
    int32_t left = 0, top = 0;
    if (R0CameraGetCurrent() != nullptr)
        ViewportOrigin(nullptr, &left, &top);
    GrCall call;
    call.what = "text";
    call.text = cut;
    call.x = x + left;
    call.y = y + top;
    R0TextGetColors(call.first, call.second);
    call.args[0] = uint32_t(g_bitmapFont);
    GrCallReport(call);
    PRGFX_OutTextXY(x + left, y + top, cut);
}

int32_t R0TextDrawToTarget(R0Camera* camera, const UtString* text, int32_t x, int32_t y,
                           int32_t rect[4], uint32_t flags) {
    if (camera == nullptr)
        camera = R0CameraGetCurrent();
    // A null target is valid and stands for the screen.
    R0RenderTarget* target = camera != nullptr ? camera->target : nullptr;
    const HostDc dc = R0TargetGetDC(target);
    if (dc == 0)
        return 1;
    int32_t left = 0, top = 0;
    ViewportOrigin(camera, &left, &top);
    const int32_t result = R0TextDrawGDI(dc, text, x + left, y + top, rect, flags);
    // The context is given back whatever the draw returned; past the check above there is no other
    // way out.
    R0TargetReleaseDC(target);
    return result;
}

int32_t R0TextMeasure(R0Camera* camera, const UtString* text, int32_t x, int32_t y, int32_t rect[4],
                      uint32_t flags) {
    if (g_measureDc == 0)
        g_measureDc = HostDcCreateMemory();
    if (g_measureDc == 0)
        return 1;
    int32_t left = 0, top = 0;
    ViewportOrigin(camera, &left, &top);
    // The viewport offset cancels out of the written rectangle, because the measuring branch
    // subtracts the same x and y that it added.
    return R0TextDrawGDI(g_measureDc, text, x + left, y + top, rect, flags | R0_TEXT_MEASURE);
}

void R0TextReleaseMeasuring() {
    if (g_measureDc != 0)
        HostDcDeleteMemory(g_measureDc);
    // Zero makes the next measure create a new context and makes a second release do nothing.
    g_measureDc = 0;
}
