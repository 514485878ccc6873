// The text service of the host: fonts, the text state of device contexts,
// solid brushes and text drawn into a rectangle.
//
// A font is made from a face name (8-bit Windows-1252 or UTF-16), a cell or
// character height, an average character width, a weight, italic, underline,
// a character set and an output quality. Every face draws with the host's
// one sans-serif family, bold from weight 700 on and oblique where italic is
// asked; the character set is kept but changes nothing. Text is laid out
// character by character (no kerning, no shaping) and drawn as coverage
// blended into the 16- or 32-bit pixels of a context (antialiased unless the
// quality asks for none); a memory context (host_window.h) only measures.
//
// Device contexts are those of the window service (host_window.h): the text
// and background colours live there; this service adds the selected font
// (the host's stock font until another is selected) and the background mode.
//
// When the family's font file cannot be read the service lays out and draws
// in fixed metrics: every character cell is the font's width (half its
// height when the width is 0) by its height, drawn as a filled cell. Tests
// switch that mode on themselves (host_font_fake.h), so nothing they check
// depends on the glyphs of a font version.
#pragma once

#include "engine/host/host_rect.h"
#include "engine/host/host_window.h"

#include <cstdint>

using HostFont = uint64_t;
using HostBrush = uint64_t;

// The font every context starts with: 16 pixels high, normal weight. It is
// never deleted.
constexpr HostFont HOST_STOCK_FONT = 0x4000;

enum : int32_t {
    HOST_FW_NORMAL = 400,
    HOST_FW_BOLD = 700,
};

// Output qualities.
enum : uint8_t {
    HOST_QUALITY_DEFAULT = 0,
    HOST_QUALITY_NONANTIALIASED = 3, // coverage is all or nothing
    HOST_QUALITY_ANTIALIASED = 4,
};

struct HostFontSpec {
    int32_t height = 0; // cell height in pixels; negative: character height; 0: 16
    int32_t width = 0;  // average character width in pixels; 0: from the height
    int32_t weight = HOST_FW_NORMAL;
    bool italic = false;
    bool underline = false;
    uint8_t charset = 0;
    uint8_t quality = HOST_QUALITY_DEFAULT;
};

// A new font, or 0 when the host refuses (a null face name among the
// reasons). The face name is kept, UTF-8, for the test side.
HostFont HostFontCreateA(const HostFontSpec& spec, const char* face);
HostFont HostFontCreateW(const HostFontSpec& spec, const char16_t* face);
// False for a font that is not live (deleted already, never made, stock).
bool HostFontDelete(HostFont font);

// Selects the font into the context and returns the one selected before; 0
// (and nothing changes) for an unknown context or a font that is not live.
HostFont HostDcSelectFont(HostDc dc, HostFont font);

// Background modes: whether text fills its cells with the background colour.
enum : int32_t {
    HOST_BK_TRANSPARENT = 1,
    HOST_BK_OPAQUE = 2, // every context starts opaque
};
// The previous mode; 0 for an unknown context or mode.
int32_t HostDcSetBackgroundMode(HostDc dc, int32_t mode);

// A solid brush of the colour (0x00BBGGRR); 0 when the host refuses.
HostBrush HostBrushCreateSolid(uint32_t color);
bool HostBrushDelete(HostBrush brush);
// Fills the rectangle (right and bottom outside) of the context's pixels,
// within the context; false for an unknown context or brush.
bool HostDcFillRect(HostDc dc, const HostRect& rect, HostBrush brush);

// Text formats.
enum : uint32_t {
    HOST_DT_LEFT = 0x0,
    HOST_DT_TOP = 0x0,
    HOST_DT_CENTER = 0x1,
    HOST_DT_RIGHT = 0x2,
    HOST_DT_VCENTER = 0x4,    // single lines only
    HOST_DT_BOTTOM = 0x8,     // single lines only
    HOST_DT_WORDBREAK = 0x10, // lines break between words to fit the width
    HOST_DT_SINGLELINE = 0x20,
    HOST_DT_NOCLIP = 0x100,
    HOST_DT_CALCRECT = 0x400, // measures: the rectangle's right and bottom are set
    HOST_DT_NOPREFIX = 0x800, // accepted; "&" is never a prefix character here
    HOST_DT_RTLREADING = 0x20000,
};

// Draws count characters of the text (-1: up to a 0 character) into the
// rectangle with the context's font, colours and background mode. Lines end
// at line feeds (carriage returns are dropped) unless the text is a single
// line; other control characters take no room. Without HOST_DT_NOCLIP the
// drawing stays inside the rectangle; it always stays inside the context.
// With HOST_DT_CALCRECT nothing is drawn and the rectangle's right and
// bottom become those of the laid-out text. Right-to-left reading keeps the
// characters in their order. Returns the height of the text (with bottom or
// vertical centring: the distance from the rectangle's top to the text's
// bottom), 0 for an unknown context or a null rectangle.
int32_t HostDrawTextA(HostDc dc, const char* text, int32_t count, HostRect* rect, uint32_t format);
int32_t HostDrawTextW(HostDc dc, const char16_t* text, int32_t count, HostRect* rect,
                      uint32_t format);

// Where the service says what it could not do (a missing font file): a
// function given the text, called on the calling thread, or none.
using HostFontTraceSink = void (*)(const char* text);
void HostFontSetTraceSink(HostFontTraceSink sink);
