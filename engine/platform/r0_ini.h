// Ini files at a location.
//
// A request names a file by location id and relative path, a section and a
// key, each a UtString. It is a UTF-16 request when any of path, section or
// key is UTF-16 text; the others are then converted and the host's UTF-16
// entry points are used, and text read comes back as UTF-16. Every operation
// returns -1 and leaves its output untouched when the path cannot be
// resolved.
#pragma once

#include <cstdint>

class UtString;

// Longest value read or written: 1023 8-bit or 511 UTF-16 characters.
constexpr uint32_t R0_INI_VALUE_BYTES = 1024;

// The value when the key is present with a non-empty value; else a copy of
// the default (null: none); else empty. 0, or -1 when the path does not
// resolve.
int32_t R0IniReadString(uint32_t location, const UtString& path, const UtString& section,
                        const UtString& key, const UtString* defaultText, UtString* out);

// A present value read as an unsigned decimal number (its leading digits;
// none gives 0; more than 32 bits give 0xFFFFFFFF); else the default.
int32_t R0IniReadInt(uint32_t location, const UtString& path, const UtString& section,
                     const UtString& key, uint32_t defaultValue, uint32_t* out);

// A present value read as a decimal floating-point number (its leading
// part; none gives 0.0); else the default.
int32_t R0IniReadFloat(uint32_t location, const UtString& path, const UtString& section,
                       const UtString& key, float defaultValue, float* out);

// Writes the entry (value cut to 1023 8-bit or 511 UTF-16 characters),
// creating file, section or key. 0 when written, else -1.
int32_t R0IniWriteString(uint32_t location, const UtString& path, const UtString& section,
                         const UtString& key, const UtString& value);

// Calls back for each section name in file order (at most 8192 bytes of 8-bit
// names, or 4096 UTF-16 characters, are read) with the name and its key id
// (of the 8-bit name; UTF-16 names are converted first). A callback result of
// -1 stops the walk. 0, or -1 when the path does not resolve.
using R0IniSectionCallback = int32_t (*)(const UtString& name, uint32_t keyId, void* user);
int32_t R0IniEnumSections(uint32_t location, const UtString& path, R0IniSectionCallback callback,
                          void* user);
