// Ini files.
//
// Files are read and written through the file service (host_file.h); a
// write replaces the whole file in one step, so an interrupted write leaves
// the old file. Rules: "[name]" starts a section, "key=value" is an entry, a
// line starting with ";" is a comment, a line ends at a NUL, names and values
// are trimmed of spaces and tabs (the section and key names of requests
// too), section and key names compare without case, and an entry with an
// empty value counts as absent. A file starting with the UTF-16 byte-order mark is UTF-16;
// otherwise it is Windows-1252. A write keeps the file's encoding and its
// other lines, and creates the file, section or entry when missing.
//
// Each request comes in an 8-bit form (the native path as it is; names and
// values in Windows-1252) and a UTF-16 form (path, names and values). The host records every
// request and lets a test make reads or writes fail (host_ini_fake.h).
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

// 1 and the value when the entry is present with a non-empty value; 0 when
// absent (a missing file included); -1 when the read failed. The value is
// written only on 1.
int32_t HostIniReadA(const char* path, const char* section, const char* key, std::string* value);
int32_t HostIniReadW(const char16_t* path, const char16_t* section, const char16_t* key,
                     std::u16string* value);

// 0 when written, -1 when the file could not be written or the entry would
// not read back as written (a line break in any text, "]" in the section,
// "=" in the key, an empty key or one starting with ";" or "[", a value with
// blanks at either end); the file is then unchanged.
int32_t HostIniWriteA(const char* path, const char* section, const char* key, const char* value);
int32_t HostIniWriteW(const char16_t* path, const char16_t* section, const char16_t* key,
                      const char16_t* value);

// The section names in file order (none for a missing or empty file). 0, or
// -1 when the read failed.
int32_t HostIniSectionsA(const char* path, std::vector<std::string>* names);
int32_t HostIniSectionsW(const char16_t* path, std::vector<std::u16string>* names);
