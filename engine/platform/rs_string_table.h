// String tables ("StFm" records) and their registry of 256 slots.
//
// A string table is a prepared record: an 8-byte header {u8 kind, u8 table
// number, u8 prepared flag, u8 reserved, u32 entry count} and the entries,
// each a stored fixed string of 280 bytes (a 24-byte string header and 256
// bytes of characters), in native order once the record is converted. A
// string id names entry (id & 0xFFFF) of the registered table whose number
// is bits 16 to 23 of the id. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct RsStringTableHeader {
    uint8_t kind;
    uint8_t tableNumber;
    uint8_t prepared;
    uint8_t reserved;
    uint32_t count;
};
static_assert(sizeof(RsStringTableHeader) == 8);

constexpr uint32_t RS_STORED_STRING_CHARS = 256;

// A stored fixed string. The stored character pointer is not used: after
// preparation it is 0 and the characters are always `text`, terminated, with
// `length` bytes in `encoding` (0 8-bit, 3 UTF-16).
struct RsStoredString {
    uint32_t flags;
    uint32_t encoding;
    uint32_t reserved;
    uint32_t length;
    uint32_t capacity;
    uint32_t characters;
    char text[RS_STORED_STRING_CHARS];
};
static_assert(sizeof(RsStoredString) == 280);
static_assert(offsetof(RsStoredString, length) == 12);
static_assert(offsetof(RsStoredString, text) == 24);

constexpr uint32_t RS_STRING_TABLE_SLOTS = 256;

// Prepares a table of `bytes` bytes in place: every entry terminated within
// its characters, its length no longer than them, its pointer word 0. 1 when
// already prepared, 0 when prepared now, -1 when the entry count does not fit
// the bytes (the record is left as it was). The record may lie at any byte.
// The first preparation of the program empties the registry.
int32_t RsStringTablePrepare(void* record, uint32_t bytes);

// 0, or -1 when the record is not prepared or all slots are taken (the first
// empty slot is taken).
int32_t RsStringTableRegister(const void* record);

// 0, or -1 when the record is not registered.
int32_t RsStringTableUnregister(const void* record);

// The entry a string id names, or null.
const RsStoredString* RsStringTableGetEntry(uint32_t stringId);
