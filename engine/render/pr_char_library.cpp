// Character libraries.
#include "engine/render/pr_char_library.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/r0_memfile.h"

#include <cstring>

namespace {

// Keeps one selected library as a linked directory of unscrambled names, offsets and sizes, and
// loads members from the memory file on demand. Selecting a library drops the old directory,
// copies the name and walks the entry headers; lookups then search the list in file order. All of
// this lives in g_library, so a new selection replaces the last one. The stream must be set before
// the selection and stay open while members are loaded, because the directory holds only positions
// in it.
constexpr uint32_t LIBRARY_HEADER = 21;
// An entry header is the length byte, the name field and four size bytes: 1 + 121 + 4 = 126, or 1
// + 14 + 4 = 19.
constexpr uint32_t LONG_ENTRY = 126, LONG_NAME = 121;
constexpr uint32_t SHORT_ENTRY = 19, SHORT_NAME = 14;

struct Entry {
    char name[CHR_MEMBER_NAME];
    uint32_t offset;
    uint32_t size;
    Entry* next;
};

struct Library {
    R0MemFile* stream;
    char* name;
    Entry* directory;
    uint32_t seed;
    char text[16];
};

Library g_library;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

void FreeDirectory() {
    for (Entry* e = g_library.directory; e != nullptr;) {
        Entry* next = e->next;
        PR_MemFree(e);
        e = next;
    }
    g_library.directory = nullptr;
}

// Appends to the list head in g_library, so the old directory must be freed first. A header that
// is too short leaves the directory empty; a bad entry ends the walk and keeps the entries before
// it.
void ReadDirectory() {
    R0MemFile* f = g_library.stream;
    R0MemFileSeek(f, 0, 0);
    uint8_t header[LIBRARY_HEADER];
    if (R0MemFileRead(header, LIBRARY_HEADER, 1, f) != LIBRARY_HEADER)
        return;
    const bool longEntries = header[0] == 4;
    g_library.seed = Le32(header + 2);
    std::memcpy(g_library.text, header + 6, 15);
    g_library.text[15] = '\0';
    const uint32_t entrySize = longEntries ? LONG_ENTRY : SHORT_ENTRY;
    const uint32_t nameField = longEntries ? LONG_NAME : SHORT_NAME;
    Entry** tail = &g_library.directory;
    // Held in 64 bits so that offset plus size cannot wrap. Each pass moves on by at least the
    // entry header, so empty members cannot stall the loop.
    uint64_t position = LIBRARY_HEADER;
    while (position < f->size) {
        R0MemFileSeek(f, int32_t(position), 0);
        uint8_t h[LONG_ENTRY];
        if (R0MemFileRead(h, entrySize, 1, f) != entrySize)
            break;
        const uint32_t dataOffset = f->position;
        // The size is two 16-bit halves, low half first: bytes 34 12 01 00 give 0x1234 | 0x1 << 16
        // = 70196.
        const uint32_t size = Le16(h + 1 + nameField) | Le16(h + 3 + nameField) << 16;
        // An entry whose data runs past the library ends the directory.
        if (uint64_t(dataOffset) + size > f->size)
            break;
        auto* e = static_cast<Entry*>(PR_MemAlloc(sizeof(Entry)));
        if (e == nullptr)
            break;
        std::memset(e, 0, sizeof *e);
        // The length byte is signed: a negative one skips the loop below and leaves an empty name.
        // Cutting at 63 keeps the terminator that the memset wrote.
        int32_t n = int8_t(h[0]);
        if (n > int32_t(nameField))
            n = int32_t(nameField);
        if (n > CHR_MEMBER_NAME - 1)
            n = CHR_MEMBER_NAME - 1;
        // Restarting from the seed lets a name be cut short without disturbing the names of later
        // entries.
        int32_t state = int32_t(g_library.seed);
        for (int32_t i = 0; i < n; ++i) {
            char c = char(h[1 + i] - CHR_NextNameOffset(&state));
            e->name[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
        e->offset = dataOffset;
        e->size = size;
        *tail = e;
        tail = &e->next;
        position = uint64_t(dataOffset) + size;
    }
}

// Stored names are already upper case, so the upper-case copy is what matches a request in lower
// case. The first of several equal names wins.
const Entry* Find(const char* name) {
    if (name == nullptr || g_library.name == nullptr)
        return nullptr;
    char upper[256];
    PR_CopyUpper(upper, name, 255);
    upper[255] = '\0';
    for (const Entry* e = g_library.directory; e != nullptr; e = e->next)
        if (std::strcmp(e->name, name) == 0 || std::strcmp(e->name, upper) == 0)
            return e;
    return nullptr;
}

} // namespace

int32_t CHR_NextNameOffset(int32_t* state) {
    // 14 bits of state with its sign; offsets -15 to 15.
    int64_t next = (int64_t(*state) * 1103 + 4271) % 16384;
    *state = int32_t(next);
    return *state / 1024;
}

void CHR_RegisterLibraryExtensions() {
    for (const char* extension : {".CHM", ".CHR"})
        PR_RegisterFileExtension(extension, CHR_SelectLibrary, CHR_GetMemberSize, CHR_LoadMember,
                                 CHR_ReleaseLibrary, CHR_CountMembers, CHR_GetMemberName);
}

void CHR_SetLibraryStream(R0MemFile* stream) {
    g_library.stream = stream;
}

void CHR_SelectLibrary(const char* name) {
    CHR_ReleaseLibrary();
    if (g_library.stream == nullptr || name == nullptr)
        return;
    g_library.name = static_cast<char*>(PR_MemAlloc(uint32_t(std::strlen(name) + 1)));
    if (g_library.name == nullptr)
        return;
    std::strcpy(g_library.name, name);
    ReadDirectory();
}

uint32_t CHR_GetMemberSize(const char* name) {
    const Entry* e = Find(name);
    return e != nullptr ? e->size : 0;
}

void* CHR_LoadMember(const char* name) {
    const Entry* e = Find(name);
    if (e == nullptr || e->size == 0 || g_library.stream == nullptr)
        return nullptr;
    // Every read moves the shared stream position, so each load seeks first. The caller owns the
    // returned block.
    R0MemFileSeek(g_library.stream, int32_t(e->offset), 0);
    void* data = R0MemAlloc(e->size);
    if (data == nullptr)
        return nullptr;
    if (R0MemFileRead(data, e->size, 1, g_library.stream) != e->size) {
        R0MemFree(data);
        return nullptr;
    }
    return data;
}

// Leaves the stream pointer in place, since CHR_SelectLibrary calls this just before reading from
// that stream.
void CHR_ReleaseLibrary() {
    FreeDirectory();
    if (g_library.name != nullptr)
        PR_MemFree(g_library.name);
    g_library.name = nullptr;
}

int32_t CHR_CountMembers() {
    int32_t n = 0;
    for (const Entry* e = g_library.directory; e != nullptr; e = e->next)
        ++n;
    return n;
}

const char* CHR_GetMemberName(int32_t index, char* out) {
    int32_t i = 0;
    for (const Entry* e = g_library.directory; e != nullptr; e = e->next, ++i) {
        if (i == index) {
            // Copies the full 64 bytes whatever the name's length, so out must have room for
            // CHR_MEMBER_NAME characters. An index that is negative or too large leaves out
            // untouched.
            std::memcpy(out, e->name, CHR_MEMBER_NAME);
            return out;
        }
    }
    return nullptr;
}
