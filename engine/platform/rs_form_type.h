// Form types of archive records and the engine's table of them.
//
// A form type is four characters taken as a big-endian number ("DtFm" is
// 0x4474466D). Each row says which record version is accepted, whether the
// record is an element array (flags 0) or one raw block (flags 1), and which
// byte-order handler converts each element. Tables are searched by binary
// search, so they are sorted by form type before use.
#pragma once

#include <cstdint>

class UtEndian;

constexpr uint32_t RsFourCC(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Converts one element of `length` bytes (the bytes it may touch) in place;
// 0 or a negative code. A handler never reads or writes past the length.
using RsFormHandler = int32_t (*)(void* element, uint32_t length, const UtEndian* converter);

enum : uint16_t {
    RS_FORM_ELEMENTS = 0, // element table, handler called per element
    RS_FORM_RAW = 1,      // one block, converted by its consumer
};

struct RsFormTypeInfo {
    uint32_t formType;
    uint8_t majorVersion;  // compared with bits 8-15 of a record's version
    uint8_t minorVersion;  // highest accepted update level (bits 0-7)
    uint16_t flags;        // RS_FORM_ELEMENTS, RS_FORM_RAW; others are refused
    RsFormHandler handler; // null: elements stay as stored
};

constexpr uint32_t RS_FORM_NONE = 0x5858466D; // "XXFm": an id that addresses nothing

// The version a record of the row must carry (manager version 1).
constexpr uint32_t RsFormTypeRequiredVersion(const RsFormTypeInfo& row) {
    return 0x10000000u + uint32_t(row.majorVersion) * 256u + row.minorVersion;
}

// The engine's 22 rows, sorted by form type (ascending unsigned) on the first
// call.
RsFormTypeInfo* RsFormTypeGetTable();
uint32_t RsFormTypeGetCount();

// Sorts rows by form type in place.
void RsFormTypeSort(RsFormTypeInfo* rows, uint32_t count);

// Binary search of a sorted table: 0 and the row, or -5 (row untouched).
int32_t RsFormTypeFind(const RsFormTypeInfo* rows, uint32_t count, uint32_t formType,
                       const RsFormTypeInfo** outRow);

// Required version of a type of the engine's table, or 0 when it has none.
uint32_t RsFormTypeGetVersion(uint32_t formType);

// The form type a resource id addresses by its type code (bits 20-26), or
// RS_FORM_NONE.
uint32_t RsFormTypeGetResourceType(uint32_t resourceId);
