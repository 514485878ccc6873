#include "engine/util/ut_key.h"

#include "engine/util/ut_string.h"

#include <cstring>
#include <mutex>
#include <zlib.h>

namespace {
// Constant-initialised, so it is ready for key ids computed during static
// initialisation in any order.
uint32_t g_table[256] = {0xFFFFFFFFu};
std::once_flag g_built;

void Build() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        g_table[i] = v;
    }
}
} // namespace

void UtCrc32BuildTable() {
    std::call_once(g_built, Build);
}

const uint32_t* UtCrc32Table() {
    return g_table;
}

// zlib's crc32 is the same CRC-32 with the same continuation rule, and works
// on whole words; the table is still filled for its readers.
uint32_t UtCrc32Update(uint32_t previous, const void* bytes, uint32_t byteCount) {
    UtCrc32BuildTable();
    if (byteCount == 0)
        return previous; // zlib answers 0 for no buffer
    return static_cast<uint32_t>(crc32(previous, static_cast<const Bytef*>(bytes), byteCount));
}

uint32_t UtCrc32(const void* bytes, uint32_t byteCount) {
    return UtCrc32Update(0, bytes, byteCount);
}

UtKeyId UtDictKeyFromName(const char* name) {
    return name == nullptr ? 0 : UtCrc32(name, uint32_t(std::strlen(name)));
}

UtKeyId UtDictKeyFromString(const UtString& name) {
    const char* chars = UtStrGetChars(name.Buffer());
    return UtCrc32(chars, UtStrGetLength(name.Buffer()));
}
