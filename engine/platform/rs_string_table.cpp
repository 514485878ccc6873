// String tables: their preparation in place and the registry of tables.
//
// Layout read (native byte order, the record already converted): an 8-byte
// header {u8 kind, u8 table number, u8 prepared flag, u8 reserved, u32 entry
// count}, then count entries of 280 bytes, each {u32 flags, u32 encoding (0
// 8-bit, 3 UTF-16), u32 reserved, u32 length in bytes, u32 capacity, u32
// character pointer (never used), 256 bytes of characters}. The count is
// checked against the record's size before any entry is touched.
#include "engine/platform/rs_string_table.h"
#include "engine/platform/r0_result.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t ENCODING_UTF16 = 3;

const RsStringTableHeader* g_slots[RS_STRING_TABLE_SLOTS];
bool g_registryReady = false;

RsStoredString* Entries(const RsStringTableHeader* table) {
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<RsStringTableHeader*>(table));
    return reinterpret_cast<RsStoredString*>(bytes + sizeof(RsStringTableHeader));
}

// Cuts the length to the characters and writes the terminator after it.
void MakeUsable(RsStoredString& s) {
    uint32_t unit = s.encoding == ENCODING_UTF16 ? 2 : 1;
    uint32_t most = RS_STORED_STRING_CHARS - unit;
    if (s.length > most) {
        s.length = most;
    }
    s.length -= s.length % unit;
    std::memset(s.text + s.length, 0, unit);
    s.capacity = RS_STORED_STRING_CHARS;
    s.characters = 0;
}

} // namespace

// A table may lie at any byte of its record (a sound's event track): its
// header and entries are copied out and back, never read in place.
int32_t RsStringTablePrepare(void* record, uint32_t bytes) {
    if (!g_registryReady) {
        std::memset(g_slots, 0, sizeof(g_slots));
        g_registryReady = true;
    }
    if (record == nullptr || bytes < sizeof(RsStringTableHeader)) {
        return R0_ERR_FAILED;
    }
    auto* base = static_cast<uint8_t*>(record);
    RsStringTableHeader table;
    std::memcpy(&table, base, sizeof table);
    if (table.prepared != 0) {
        return 1;
    }
    if (uint64_t(table.count) * sizeof(RsStoredString) > bytes - sizeof(RsStringTableHeader)) {
        return R0_ERR_FAILED;
    }
    for (uint32_t i = 0; i < table.count; ++i) {
        uint8_t* at = base + sizeof(RsStringTableHeader) + uint64_t(i) * sizeof(RsStoredString);
        RsStoredString entry;
        std::memcpy(&entry, at, sizeof entry);
        MakeUsable(entry);
        std::memcpy(at, &entry, sizeof entry);
    }
    base[offsetof(RsStringTableHeader, prepared)] = 1;
    return 0;
}

int32_t RsStringTableRegister(const void* record) {
    auto* table = static_cast<const RsStringTableHeader*>(record);
    if (table == nullptr || table->prepared == 0) {
        return R0_ERR_FAILED;
    }
    for (const RsStringTableHeader*& slot : g_slots) {
        if (slot == nullptr) {
            slot = table;
            return 0;
        }
    }
    return R0_ERR_FAILED;
}

int32_t RsStringTableUnregister(const void* record) {
    for (const RsStringTableHeader*& slot : g_slots) {
        if (record != nullptr && slot == record) {
            slot = nullptr;
            return 0;
        }
    }
    return R0_ERR_FAILED;
}

const RsStoredString* RsStringTableGetEntry(uint32_t stringId) {
    uint32_t number = (stringId >> 16) & 0xFF;
    uint32_t index = stringId & 0xFFFF;
    for (const RsStringTableHeader* table : g_slots) {
        if (table != nullptr && table->tableNumber == number) {
            return index < table->count ? &Entries(table)[index] : nullptr;
        }
    }
    return nullptr;
}
