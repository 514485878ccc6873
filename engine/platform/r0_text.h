// Conversion of text between the engine's encodings.
//
// Encodings: 0 ANSI (Windows-1252), 1 the default (resolved to 0), 2 UTF-8,
// 3 UTF-16 little-endian. Every conversion in the engine goes through
// R0ConvertText, which converts through the host's code-page service.
#pragma once

#include <cstdint>

enum : uint32_t {
    R0_TEXT_ANSI = 0,
    R0_TEXT_DEFAULT = 1,
    R0_TEXT_UTF8 = 2,
    R0_TEXT_UTF16 = 3,
};

// Converts sourceBytes bytes of source text (no terminator needed or added).
// room is in/out, in bytes.
// - destination null: measures; *room receives the bytes the whole source
//   needs and the result is 0.
// - equal encodings: copies only when the whole source fits *room; otherwise
//   nothing is written and *room receives the needed size.
// - different encodings: writes the whole characters that fit *room (UTF-16
//   output in whole units) and returns the bytes written, also stored in *room.
// Gives 0 (and *room 0) for an unknown encoding, a null room, or when the
// host's text service is not available; a copy between equal encodings works
// without it.
uint32_t R0ConvertText(const void* source, uint32_t sourceBytes, uint32_t sourceEncoding,
                       void* destination, uint32_t* room, uint32_t destinationEncoding);
