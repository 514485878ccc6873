#include "engine/graphics/r0_font.h"

#include "engine/platform/r0_handle.h"
#include "engine/util/ut_string.h"

#include <new>

R0Font* R0FontCreate(const UtString* face, int32_t width, int32_t height, uint32_t style,
                     uint32_t charset) {
    if (face == nullptr)
        return nullptr;
    HostFontSpec spec;
    spec.height = height;
    spec.width = width;
    spec.weight = (style & R0_FONT_BOLD) ? HOST_FW_BOLD : HOST_FW_NORMAL;
    spec.italic = (style & R0_FONT_ITALIC) != 0;
    spec.underline = (style & R0_FONT_UNDERLINE) != 0;
    spec.charset = uint8_t(charset);
    spec.quality = HOST_QUALITY_ANTIALIASED;
    uint32_t encoding = 0;
    const char* chars = UtStrGetRawChars(face->Buffer(), &encoding);
    HostFont native = 0;
    if (encoding == R0_TEXT_ANSI || encoding == R0_TEXT_DEFAULT)
        native = HostFontCreateA(spec, chars != nullptr ? chars : "");
    else if (encoding == R0_TEXT_UTF16)
        native = HostFontCreateW(spec,
                                 chars != nullptr ? reinterpret_cast<const char16_t*>(chars) : u"");
    if (native == 0)
        return nullptr;
    R0Font* font = new (std::nothrow) R0Font();
    if (font == nullptr) {
        HostFontDelete(native);
        return nullptr;
    }
    font->native = native;
    return font;
}

void R0FontDestroy(R0Font* font) {
    if (font == nullptr)
        return;
    R0HandleReleaseObject(font);
    HostFontDelete(font->native);
    delete font;
}
