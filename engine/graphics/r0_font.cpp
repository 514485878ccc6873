/*
 * Makes and destroys host fonts, from a face name given directly or from a resource record. A
 * record first goes through R0FontRecordConvert, which checks it and puts it in native order;
 * R0FontCreateFromResource accepts it only after that, copies its face name into a string and
 * hands over to R0FontCreate. The R0Font returned owns the host font until R0FontDestroy.
 */
#include "engine/graphics/r0_font.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_manager.h"
#include "engine/util/ut_string.h"

#include <cstring>
#include <new>

namespace {
constexpr uint32_t kFaceOffset = offsetof(R0FontRecordHeader, face);
constexpr uint32_t kLocked = 1; // the face's reserved word once in native order
} // namespace

int32_t R0FontRecordConvert(void* element, uint32_t length, const UtEndian* converter) {
    auto* bytes = static_cast<uint8_t*>(element);
    // Both checks come before the first swap, so a rejected element keeps its bytes. The face
    // starts at byte 4: an element of 40 bytes leaves 36 for it, a 24-byte header and 12 for
    // characters.
    if (bytes == nullptr || length < sizeof(R0FontRecordHeader) ||
        RsStringRecordCheck(bytes + kFaceOffset, length - kFaceOffset, converter) == 0)
        return RS_ERR_CONVERT;
    RsSwapU32(bytes + offsetof(R0FontRecordHeader, charset), converter);
    UtEndianSwapStringRecord(bytes + kFaceOffset, length - kFaceOffset, converter);
    return 0;
}

R0Font* R0FontCreateFromResource(const void* record, int32_t width, int32_t height,
                                 uint32_t style) {
    if (record == nullptr)
        return nullptr;
    R0FontRecordHeader header;
    std::memcpy(&header, record, sizeof header);
    const RsStringRecordHeader& face = header.face;
    // The handler checked a locked record against its element; the face
    // words are read again so that a changed record reads nothing more.
    if (face.reserved != kLocked || face.length > face.capacity)
        return nullptr;
    const bool wide = face.encoding == R0_TEXT_UTF16;
    if (!wide && face.encoding != R0_TEXT_ANSI && face.encoding != R0_TEXT_DEFAULT)
        return nullptr;
    // UTF-16 units take two bytes, so a length such as 7 would end in half a unit.
    if (wide && face.length % 2 != 0)
        return nullptr;
    UtString name;
    UtStrSetBytes(name.Buffer(), static_cast<const uint8_t*>(record) + sizeof header, face.length,
                  face.encoding);
    return R0FontCreate(&name, width, height, style, header.charset);
}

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
    // Only the low 8 bits reach the host: 0x1EE becomes 0xEE.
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
    // Still 0 when the encoding matched neither branch, so one test covers that and a host
    // failure.
    if (native == 0)
        return nullptr;
    R0Font* font = new (std::nothrow) R0Font();
    if (font == nullptr) {
        // No record owns the host font yet, so it has to be deleted here.
        HostFontDelete(native);
        return nullptr;
    }
    font->native = native;
    return font;
}

void R0FontDestroy(R0Font* font) {
    if (font == nullptr)
        return;
    // The script handle goes first, while the record still exists.
    R0HandleReleaseObject(font);
    HostFontDelete(font->native);
    delete font;
}
