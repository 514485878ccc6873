// Fonts of the graphics runtime's text: a font handle record holds the
// host's font, made from a face name, a size and a style.
#pragma once

#include "engine/host/host_font.h"
#include "engine/platform/rs_record.h"

#include <cstddef>
#include <cstdint>

class UtEndian;
class UtString;

struct R0Font {
    HostFont native = 0; // the host's font
    uint32_t word = 0;   // spare, 0
};

// Style bits of a font.
enum : uint32_t {
    R0_FONT_BOLD = 0x1,
    R0_FONT_ITALIC = 0x2,
    R0_FONT_UNDERLINE = 0x4,
};

// A font (the handle record from the current heap) from the face name, the
// average character width, the height and the style bits: weight 700 with
// the bold bit, else 400; no strike-out, antialiased, the given character
// set. An 8-bit face name makes an 8-bit font, a UTF-16 one a wide font.
// Null for a null face name or one in another encoding, when the host makes
// no font, or without memory.
R0Font* R0FontCreate(const UtString* face, int32_t width, int32_t height, uint32_t style,
                     uint32_t charset);
// A font resource record ("FtFm" element): the character set word, then the
// face name as a stored string record (24-byte header, capacity bytes).
struct R0FontRecordHeader {
    uint32_t charset;
    RsStringRecordHeader face;
};
static_assert(sizeof(R0FontRecordHeader) == 28);
static_assert(offsetof(R0FontRecordHeader, charset) == 0);
static_assert(offsetof(R0FontRecordHeader, face) == 4);

// The byte-order handler of "FtFm" elements, which locks each record once as
// the resource manager reads it: the character set and the face name to
// native order, the face's character word 0 and its reserved word 1 (the
// lock). -3010 for an element shorter than its header or its face name's
// capacity (nothing changed).
int32_t R0FontRecordConvert(void* element, uint32_t length, const UtEndian* converter);

// A font from a locked font resource record with the record's face name and
// character set. Null for a null record, one that is not locked (a record
// that never passed the handler above: its length is unknown), a face name
// longer than its capacity or in an encoding other than 8-bit or UTF-16,
// when the host makes no font or without memory.
R0Font* R0FontCreateFromResource(const void* record, int32_t width, int32_t height, uint32_t style);
// Deletes the host's font, releases the font's script handle and frees the
// record; null is ignored.
void R0FontDestroy(R0Font* font);
