// Character libraries (".CHR", ".CHM"): a chain of named members in one
// file, read in place from a memory file.
//
// Layout (little-endian): u8 version (4: long entry headers), u8 unused,
// u32 name seed, 15 bytes of library text, then members, each an entry
// header followed by its data. Entry header: a signed length byte, the
// scrambled name (121 bytes in version 4, else 14), u16 size low, u16 size
// high. Member names are scrambled with the library's own generator, which
// restarts from the seed at every entry; libraries written with other
// constants do not read.
//
// The character loader sets the library stream and selects the library
// through the file layer (PR_FileSelect); members then load by name.
#pragma once

#include <cstdint>

struct R0MemFile;

constexpr int32_t CHR_MEMBER_NAME = 64; // 63 characters and the terminator

// Registers the library handler for ".CHM" and ".CHR".
void CHR_RegisterLibraryExtensions();
// The memory file holding the library selected next (the caller's; null
// clears it).
void CHR_SetLibraryStream(R0MemFile* stream);

// The handler's hooks.
void CHR_SelectLibrary(const char* name);
uint32_t CHR_GetMemberSize(const char* name); // 0 when absent
void* CHR_LoadMember(const char* name);       // from R0MemAlloc; null when absent or empty
void CHR_ReleaseLibrary();
int32_t CHR_CountMembers();
// Copies entry index's name (CHR_MEMBER_NAME bytes at most) into out; out
// when the entry exists, else null.
const char* CHR_GetMemberName(int32_t index, char* out);

// The scrambler: the next name offset from the generator's state (the
// library tool scrambles with the same function).
int32_t CHR_NextNameOffset(int32_t* state);
