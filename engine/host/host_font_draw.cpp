// Layout and drawing of the text service: the faces of the font files,
// lines and word breaks, and coverage blended into a context's pixels.
#include "engine/host/host_font_local.h"

#include "engine/host/host_text.h"
#include "engine/host/host_window_fake.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace host_font {

namespace {

using CodeText = std::basic_string<char32_t, std::char_traits<char32_t>, HostAllocator<char32_t>>;

constexpr const char* kSystemFolder = "/usr/share/fonts/truetype/dejavu";
// Regular, bold, oblique, bold oblique.
constexpr const char* kFaceFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                       "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};

// Process-wide cache guarded by the mutex of State, although it lives outside it. The slots follow
// the order of kFaceFiles. The tried flag tells a face not read yet from one that failed, since
// both have a null pointer.
struct Faces {
    FT_Library library = nullptr;
    FT_Face faces[4] = {};
    bool tried[4] = {};
};
Faces g_faces;

HostString FacePath(const State& state, int index) {
    HostString path = state.folder.empty() ? HostString(kSystemFolder) : state.folder;
    path += "/";
    path += kFaceFiles[index];
    return path;
}

// Reads the face once; a file that cannot be read is named in the notice.
FT_Face Face(State& state, int index, HostString* notice) {
    // A failure is remembered as well, so a missing file costs one attempt and one notice until
    // ReleaseFaces clears the flag.
    if (!g_faces.tried[index]) {
        g_faces.tried[index] = true;
        // The library is started with the first face needed. After a failure the pointer stays
        // null, so the next slot that is tried attempts it again.
        if (g_faces.library == nullptr && FT_Init_FreeType(&g_faces.library) != 0)
            g_faces.library = nullptr;
        const HostString path = FacePath(state, index);
        if (g_faces.library == nullptr ||
            FT_New_Face(g_faces.library, path.c_str(), 0, &g_faces.faces[index]) != 0) {
            g_faces.faces[index] = nullptr;
            if (notice != nullptr) {
                *notice += "Text: the font file ";
                *notice += path;
                *notice += index == 0 ? " cannot be read; text is laid out in fixed metrics.\n"
                                      : " cannot be read; the regular face draws instead.\n";
            }
        }
    }
    return g_faces.faces[index];
}

// Measurements of one font for one call. The defaults describe fixed metrics, so MetricsOf can
// return early and still give a usable result. The face is borrowed from the cache and is valid
// only while the lock is held.
struct Metrics {
    bool fixed = true;
    FT_Face face = nullptr;
    bool antialiased = true;
    int32_t lineHeight = 16;
    int32_t ascent = 16;
    int32_t cellWidth = 8;    // fixed metrics
    int32_t underlineTop = 0; // below the baseline
    int32_t underlineHeight = 1;
    bool underline = false;
};

int32_t Round(double value) {
    return int32_t(std::lround(value));
}

// Turns a font spec into pixel measurements, and sets the shared face to the matching size as a
// side effect. Fonts of different sizes share the same face, so this has to run before the
// measuring and drawing of each call.
Metrics MetricsOf(State& state, const HostFontSpec& spec, HostString* notice) {
    Metrics m;
    m.underline = spec.underline;
    m.antialiased = spec.quality != HOST_QUALITY_NONANTIALIASED;
    if (UsesFixedMetrics(state, notice)) {
        m.lineHeight = spec.height != 0 ? std::abs(spec.height) : 16;
        m.ascent = m.lineHeight;
        m.cellWidth = spec.width != 0 ? std::abs(spec.width) : std::max(1, m.lineHeight / 2);
        return m;
    }
    // Bold adds 1 and italic adds 2, matching the order of kFaceFiles: weight 700 with italic
    // gives 3, the bold oblique file.
    const int index = (spec.weight >= HOST_FW_BOLD ? 1 : 0) + (spec.italic ? 2 : 0);
    FT_Face face = Face(state, index, notice);
    if (face == nullptr)
        face = Face(state, 0, notice);
    // The face is not null here: UsesFixedMetrics returned false, so the regular face, which is
    // the fallback, has been read.
    const double units = face->units_per_EM > 0 ? double(face->units_per_EM) : 2048.0;
    const double ascender = face->ascender > 0 ? double(face->ascender) : units * 0.8;
    const double descender = face->descender < 0 ? double(-face->descender) : units * 0.2;
    const double cell = ascender + descender;
    double em = 0;
    if (spec.height > 0) {
        em = spec.height * units / cell;
        m.lineHeight = spec.height;
    } else {
        em = spec.height < 0 ? double(-spec.height) : 16 * units / cell;
        m.lineHeight = std::max(1, Round(em * cell / units));
    }
    m.ascent = std::min(m.lineHeight, Round(em * ascender / units));
    double emX = em;
    // An explicit width stretches only the horizontal size, so that the font's average character
    // becomes that many pixels wide. Without a usable average in the OS/2 table, half an em stands
    // in for it.
    if (spec.width != 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const double average =
            os2 != nullptr && os2->xAvgCharWidth > 0 ? double(os2->xAvgCharWidth) : units / 2;
        emX = std::abs(spec.width) * units / average;
    }
    // Sizes are in 1/64 of a point, and at 72 dpi a point is one pixel, so the lower bound of 64
    // keeps the size at one pixel or more.
    const FT_F26Dot6 x = std::max<FT_F26Dot6>(64, FT_F26Dot6(std::lround(emX * 64)));
    const FT_F26Dot6 y = std::max<FT_F26Dot6>(64, FT_F26Dot6(std::lround(em * 64)));
    if (FT_Set_Char_Size(face, x, y, 72, 72) != 0)
        return m; // left in fixed metrics
    m.fixed = false;
    m.face = face;
    // FreeType gives the underline position upwards from the baseline, so it is negated to get a
    // distance down. The minimum of 1 keeps the line below the baseline and visible at small
    // sizes.
    m.underlineTop = std::max(1, Round(-face->underline_position * em / units));
    m.underlineHeight = std::max(1, Round(face->underline_thickness * em / units));
    return m;
}

// How far the pen moves for a character. Layout and drawing both use this function, so the
// measured width of a line is where its pen ends. Control characters and glyphs that fail to load
// take no room.
int32_t Advance(const Metrics& m, char32_t c) {
    if (c < 0x20)
        return 0;
    if (m.fixed)
        return m.cellWidth;
    if (FT_Load_Char(m.face, c, FT_LOAD_DEFAULT) != 0)
        return 0;
    // The advance is in 1/64 pixel; adding 32 rounds to the nearest: 600 (9.375 pixels) becomes 9.
    return int32_t((m.face->glyph->advance.x + 32) >> 6);
}

struct Line {
    size_t begin, end; // characters [begin, end)
    int32_t width;
};

bool IsBlank(char32_t c) {
    return c == ' ' || c == '\t';
}

int32_t Width(const Metrics& m, const CodeText& text, size_t begin, size_t end) {
    int32_t width = 0;
    for (size_t i = begin; i < end; ++i)
        width += Advance(m, text[i]);
    return width;
}

// One paragraph [begin, end) broken between words to fit the width; a word
// wider than the width keeps a line of its own.
void BreakWords(const Metrics& m, const CodeText& text, size_t begin, size_t end, int32_t width,
                HostVector<Line>* lines) {
    // The open line is [lineBegin, lineEnd) with lineWidth as its width; each turn takes the
    // blanks from i on and the word after them. In fixed cells of 8 and a width of 40, "aa bb cc"
    // grows to 16, then to exactly 40, which still fits. "cc" would make it 64, so [0, 5) is
    // stored and a new line starts at 6. The blank at the break belongs to neither line.
    size_t lineBegin = begin;
    size_t lineEnd = begin; // after the last word placed
    int32_t lineWidth = 0;
    size_t i = begin;
    while (i < end) {
        size_t wordBegin = i;
        while (wordBegin < end && IsBlank(text[wordBegin]))
            ++wordBegin;
        size_t wordEnd = wordBegin;
        while (wordEnd < end && !IsBlank(text[wordEnd]))
            ++wordEnd;
        const int32_t spaces = Width(m, text, i, wordBegin);
        const int32_t word = Width(m, text, wordBegin, wordEnd);
        // An empty line is not broken, so a word that is too wide is placed anyway instead of
        // producing blank lines before it.
        if (lineEnd > lineBegin && lineWidth + spaces + word > width) {
            lines->push_back({lineBegin, lineEnd, lineWidth});
            lineBegin = lineEnd = wordBegin;
            lineWidth = 0;
            if (wordBegin < wordEnd) {
                lineEnd = wordEnd;
                lineWidth = word;
            }
        } else if (wordBegin < wordEnd || lineEnd == lineBegin) {
            // Reached for a word that fits, or for blanks on a still empty line. Trailing blanks
            // that fit after a word are left out of the line and its width.
            lineEnd = wordEnd;
            lineWidth += spaces + word;
        }
        i = wordEnd;
    }
    // Done even for an empty paragraph, so a blank line in the text still takes up its height.
    lines->push_back({lineBegin, lineEnd, lineWidth});
}

// Splits the text into lines of index ranges into it, so the text must outlive their use. Empty
// text gives no lines and therefore a height of 0.
HostVector<Line> LayOut(const Metrics& m, const CodeText& text, uint32_t format, int32_t width) {
    HostVector<Line> lines;
    if (text.empty())
        return lines;
    // Line feeds stay inside the range here, but as control characters they have no advance and
    // are not drawn.
    if (format & HOST_DT_SINGLELINE) {
        lines.push_back({0, text.size(), Width(m, text, 0, text.size())});
        return lines;
    }
    size_t begin = 0;
    // Runs one step past the last character so that the end of the text closes the last paragraph.
    // "a\n" therefore gives two lines, the second one empty.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        if (format & HOST_DT_WORDBREAK)
            BreakWords(m, text, begin, i, width, &lines);
        else
            lines.push_back({begin, i, Width(m, text, begin, i)});
        begin = i + 1;
    }
    return lines;
}

// ---- Pixels ----

uint8_t Mix(uint32_t to, uint32_t from, uint32_t coverage) {
    // Computed with signed numbers because the new value may be the smaller one: from 200 towards
    // 100 at coverage 128 adds -50 and gives 150. Coverage 255 gives exactly the new value.
    return uint8_t(int32_t(to) + (int32_t(from) - int32_t(to)) * int32_t(coverage) / 255);
}

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits at the bottom, so that full
// intensity stays full: 31 and 63 both become 255, where a plain shift would give 248 and 252.
uint32_t Expand(uint32_t value, uint32_t bits) {
    return bits == 6 ? (value << 2) | (value >> 4) : (value << 3) | (value >> 2);
}

// Blends the colour (0x00BBGGRR) into the pixel at the coverage; the alpha
// bits of the pixel stay as they are.
void BlendPixel(const HostDcPixels& px, int32_t x, int32_t y, uint32_t color, uint32_t coverage) {
    if (coverage == 0)
        return;
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    uint8_t* row = static_cast<uint8_t*>(px.bits) + ptrdiff_t(y) * px.pitch;
    if (px.bitsPerPixel == 32) {
        // The bytes lie in memory as blue, green, red, and the fourth is not touched. The colour
        // argument has red in its lowest byte, hence the reversed order.
        uint8_t* p = row + size_t(x) * 4;
        p[0] = Mix(p[0], b, coverage);
        p[1] = Mix(p[1], g, coverage);
        p[2] = Mix(p[2], r, coverage);
        return;
    }
    uint16_t value;
    // Copied through memcpy, so the row address need not be aligned for a 16-bit access.
    std::memcpy(&value, row + size_t(x) * 2, 2);
    const uint32_t greenBits = px.greenBits == 6 ? 6 : 5;
    // Blue takes the low 5 bits and green follows, so red starts at bit 10 with 5 green bits and
    // at bit 11 with 6.
    const uint32_t redShift = 5 + greenBits;
    const uint32_t greenMask = (1u << greenBits) - 1;
    const uint32_t dr = Expand((value >> redShift) & 31, 5);
    const uint32_t dg = Expand((value >> 5) & greenMask, greenBits);
    const uint32_t db = Expand(value & 31, 5);
    // Channels are blended at 8 bits and then cut back to their stored width.
    const uint32_t nr = Mix(dr, r, coverage) >> 3;
    const uint32_t ng = Mix(dg, g, coverage) >> (8 - greenBits);
    const uint32_t nb = Mix(db, b, coverage) >> 3;
    // With 5 green bits the top bit is not part of a colour and is carried over; with 6, red uses
    // it.
    const uint32_t kept = greenBits == 5 ? value & 0x8000u : 0;
    value = uint16_t(kept | (nr << redShift) | (ng << 5) | nb);
    std::memcpy(row + size_t(x) * 2, &value, 2);
}

// Rectangles that do not overlap give right <= left or bottom <= top, which the loops over the
// result treat as empty.
HostRect Intersect(const HostRect& a, const HostRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void Fill(const HostDcPixels& px, const HostRect& area, const HostRect& clip, uint32_t color) {
    const HostRect r = Intersect(area, clip);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            BlendPixel(px, x, y, color, 255);
}

// The glyph's coverage at the pen (the baseline's left end).
void DrawGlyph(const HostDcPixels& px, const Metrics& m, char32_t c, int32_t penX, int32_t baseline,
               const HostRect& clip, uint32_t color) {
    // The rendering target decides the bitmap format: one bit per pixel for fonts without
    // antialiasing, grey levels otherwise. Both are handled below.
    const FT_Int32 target = m.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Char(m.face, c, FT_LOAD_RENDER | target) != 0)
        return;
    // The slot belongs to the face and is overwritten by the next load, so the bitmap is used up
    // before another character is measured or drawn.
    const FT_GlyphSlot slot = m.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t left = penX + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline while y grows downwards, hence the subtraction.
    const int32_t top = baseline - slot->bitmap_top;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const int32_t y = top + int32_t(row);
        if (y < clip.top || y >= clip.bottom)
            continue;
        // The pitch is signed, so the row offset is computed as a signed number too.
        const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (uint32_t column = 0; column < bitmap.width; ++column) {
            const int32_t x = left + int32_t(column);
            if (x < clip.left || x >= clip.right)
                continue;
            // Mono rows hold eight pixels per byte, leftmost in the highest bit: column 10 is bit
            // 0x20 of byte 1. Grey bitmaps with other than 256 levels are scaled to 0..255. Any
            // other format stays at 0 and draws nothing.
            uint32_t coverage = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (source[column / 8] & (0x80u >> (column % 8))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                coverage = bitmap.num_grays == 256
                               ? source[column]
                               : source[column] * 255u / std::max(1u, bitmap.num_grays - 1u);
            BlendPixel(px, x, y, color, coverage);
        }
    }
}

CodeText CodePoints(const char16_t* text, size_t units) {
    CodeText out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = text[i];
        // Joins a surrogate pair into one character: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600. The bound on i + 1 keeps the look-ahead inside the text. A surrogate without
        // its partner passes through as a character of its own.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit != '\r') {
            out.push_back(unit);
        }
    }
    return out;
}

// Common path of both text functions: logs the call, lays the text out, then either writes the
// size back to the rectangle or draws. The lock is held throughout because the faces and their
// current size are shared between calls.
int32_t Draw(HostDc dc, const char16_t* text, size_t units, HostRect* rect, uint32_t format,
             HostString utf8, bool wide) {
    State& state = Shared();
    HostString notice;
    HostFontTraceSink sink = nullptr;
    int32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        sink = state.sink;
        DcText* dcText = TextStateOf(state, dc);
        if (dcText == nullptr || rect == nullptr)
            return 0;
        const uint32_t textColor = HostDcGetTextColor(dc);
        const uint32_t backgroundColor = HostDcGetBackgroundColor(dc);
        try {
            // Logged before the rectangle can be changed by HOST_DT_CALCRECT, so the log keeps it
            // as given. Running out of memory here loses only the log entry; the text is still
            // drawn.
            state.log.push_back({dc, std::move(utf8), wide, *rect, format, textColor,
                                 backgroundColor, dcText->backgroundMode, dcText->font});
        } catch (const std::bad_alloc&) {
        }
        // The default spec covers the stock font, which has no table entry, and a font deleted
        // while still selected.
        HostFontSpec spec{};
        auto font = state.fonts.find(dcText->font);
        if (font != state.fonts.end())
            spec = font->second.spec;
        const Metrics m = MetricsOf(state, spec, &notice);
        const CodeText characters = CodePoints(text, units);
        const HostVector<Line> lines = LayOut(m, characters, format, rect->right - rect->left);
        int32_t widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        const int32_t height = int32_t(lines.size()) * m.lineHeight;
        int32_t top = rect->top;
        // Vertical placement applies to single lines only. In a rectangle from 10 to 50 with a
        // line height of 16, centring puts the top at 22 and the result is 12 + 16 = 28; bottom
        // alignment puts it at 34 and the result is 40.
        if (format & HOST_DT_SINGLELINE) {
            if (format & HOST_DT_BOTTOM)
                top = rect->bottom - m.lineHeight;
            else if (format & HOST_DT_VCENTER)
                top = rect->top + (rect->bottom - rect->top - m.lineHeight) / 2;
        }
        result = top - rect->top + height;
        if (format & HOST_DT_CALCRECT) {
            rect->right = rect->left + widest;
            rect->bottom = rect->top + height;
            result = height;
        } else {
            HostDcPixels px{};
            // A context without pixels skips the drawing but still returns the height.
            if (HostDcGetPixels(dc, &px) && px.bits != nullptr) {
                // Starts as the whole context, so even with HOST_DT_NOCLIP nothing is written
                // outside its pixels.
                HostRect clip{0, 0, int32_t(px.width), int32_t(px.height)};
                if (!(format & HOST_DT_NOCLIP))
                    clip = Intersect(clip, *rect);
                for (size_t n = 0; n < lines.size(); ++n) {
                    const Line& line = lines[n];
                    // Each line is aligned by its own width. A line wider than the rectangle
                    // starts left of it when centred or right-aligned, and the clip cuts off what
                    // sticks out.
                    int32_t x = rect->left;
                    if (format & HOST_DT_RIGHT)
                        x = rect->right - line.width;
                    else if (format & HOST_DT_CENTER)
                        x = rect->left + (rect->right - rect->left - line.width) / 2;
                    const int32_t lineTop = top + int32_t(n) * m.lineHeight;
                    // Filled before the characters of the line, which are blended over it.
                    if (dcText->backgroundMode == HOST_BK_OPAQUE)
                        Fill(px, {x, lineTop, x + line.width, lineTop + m.lineHeight}, clip,
                             backgroundColor);
                    int32_t pen = x;
                    for (size_t i = line.begin; i < line.end; ++i) {
                        const char32_t c = characters[i];
                        const int32_t advance = Advance(m, c);
                        if (advance > 0 && m.fixed)
                            Fill(px, {pen, lineTop, pen + advance, lineTop + m.lineHeight}, clip,
                                 textColor);
                        else if (c >= 0x20)
                            DrawGlyph(px, m, c, pen, lineTop + m.ascent, clip, textColor);
                        pen += advance;
                    }
                    if (m.underline && !m.fixed) {
                        const int32_t y = lineTop + m.ascent + m.underlineTop;
                        Fill(px, {x, y, x + line.width, y + m.underlineHeight}, clip, textColor);
                    }
                }
            }
        }
    }
    // Called outside the block that holds the lock, so the sink may use the text service itself.
    if (sink != nullptr && !notice.empty())
        sink(notice.c_str());
    return result;
}

} // namespace

// Frees the faces but keeps the library for the next read. Clearing the tried flags makes files
// that failed be tried, and reported, again.
void ReleaseFaces() {
    for (FT_Face& face : g_faces.faces) {
        if (face != nullptr)
            FT_Done_Face(face);
        face = nullptr;
    }
    for (bool& tried : g_faces.tried)
        tried = false;
}

bool UsesFixedMetrics(State& state, HostString* notice) {
    // With the switch on, no font file is touched and no notice is made.
    if (state.fixed)
        return true;
    return Face(state, 0, notice) == nullptr;
}

} // namespace host_font

using namespace host_font;

// Also succeeds for a live context without pixels, where there is nothing to fill. The bounds of
// the context serve as the clip, so the rectangle may reach beyond them.
bool HostDcFillRect(HostDc dc, const HostRect& rect, HostBrush brush) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.brushes.find(brush);
    if (found == state.brushes.end() || !DcIsLive(dc))
        return false;
    HostDcPixels px{};
    if (HostDcGetPixels(dc, &px) && px.bits != nullptr)
        Fill(px, rect, {0, 0, int32_t(px.width), int32_t(px.height)}, found->second);
    return true;
}

int32_t HostDrawTextA(HostDc dc, const char* text, int32_t count, HostRect* rect, uint32_t format) {
    const size_t bytes = text == nullptr ? 0 : count < 0 ? std::strlen(text) : size_t(count);
    // Each Windows-1252 byte becomes at most one UTF-16 unit, so a buffer of as many units as
    // bytes is enough; it is then cut to the units written.
    HostU16String wide(bytes, u'\0');
    const uint32_t units = bytes == 0 ? 0
                                      : HostTextToWide(HOST_CP_ANSI, text, uint32_t(bytes),
                                                       wide.data(), uint32_t(bytes));
    wide.resize(units);
    const std::string utf8 = HostTextUtf8FromWide(wide.c_str());
    return Draw(dc, wide.data(), wide.size(), rect, format, HostString(utf8.data(), utf8.size()),
                false);
}

int32_t HostDrawTextW(HostDc dc, const char16_t* text, int32_t count, HostRect* rect,
                      uint32_t format) {
    size_t units = 0;
    if (text != nullptr) {
        // A count of 0 or more is taken as given without looking for a 0 character, so the caller
        // must provide that many units.
        if (count >= 0)
            units = size_t(count);
        else
            while (text[units] != 0)
                ++units;
    }
    HostU16String copy(text != nullptr ? text : u"", units);
    const std::string utf8 = HostTextUtf8FromWide(copy.c_str());
    return Draw(dc, copy.data(), copy.size(), rect, format, HostString(utf8.data(), utf8.size()),
                true);
}
