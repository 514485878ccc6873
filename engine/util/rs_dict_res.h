// Flat record form of dictionaries, tables and data records.
//
// A record is one block of 32-bit words aligned to 4 bytes from its start: a
// 12-byte header (count, state flags, byte-order byte), then the body: count
// dictionary entries (dict record), a table body of count columns (table
// record) or count {key id, resource id} pairs (id-map record). Every number
// is in the byte order the header names until the record is converted in
// place, once, to native order; the state flags record that conversion and
// are never swapped. Data-record files (".utd") and archive records use this
// form; files are written big-endian.
//
// Stored records are untrusted. Every converter and reader takes the
// record's length and checks the whole record before it changes anything:
// counts, sizes and offsets must stay inside it (nested parts inside their
// entry or column, whose sizes must match them exactly), fixed-size entries
// have size 4, vectors 16, a string's length fits its size (whole units for
// UTF-16) and its encoding is 0, 2 or 3, the columns of one table have equal
// element counts, element types lie in 2 to 17 and nesting is at most
// RS_RES_MAX_DEPTH deep. A refused record is left exactly as it was.
//
// Pointers are never stored: a VOIDPTR entry is written as 0 and read as
// null (the record store sets "__parent" itself). Padding bytes are written
// as 0, so equal contents give equal bytes.
#pragma once

#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_table.h"

#include <cstddef>
#include <cstdint>

class UtDict;
class UtData;

// Results.
enum : int32_t {
    RS_RES_OK = 0,
    RS_RES_ERR_WRONG_ORDER = -3,   // converter's source order is not the record's
    RS_RES_ERR_NO_MEMORY = -4,     // reading ran out of memory (what was read stays)
    RS_RES_ERR_BAD_RECORD = -3010, // not converted, or malformed
};

// State flag bits (native, never swapped).
enum : uint32_t {
    RS_RES_COUNT_CONVERTED = 0x1,
    RS_RES_BODY_CONVERTED = 0x4,
};

// Byte-order byte: bit 0 set means big-endian.
enum : uint8_t {
    RS_RES_BIG_ENDIAN = 1,
    RS_RES_LITTLE_ENDIAN = 2,
};

constexpr uint32_t RS_RES_MAX_DEPTH = 64;

// Column flags: a default element precedes the elements.
constexpr uint32_t RS_RES_COLUMN_HAS_DEFAULT = 0x1;

struct RsResHeader {
    uint32_t count;
    uint32_t stateFlags;
    uint8_t byteOrder;
    uint8_t reserved[3];
};
static_assert(sizeof(RsResHeader) == 12);
static_assert(offsetof(RsResHeader, stateFlags) == 4);
static_assert(offsetof(RsResHeader, byteOrder) == 8);

// One dictionary entry; size counts the bytes after the size word (value word
// and payload), so the next entry starts at entry + 16 + size.
struct RsResEntry {
    uint32_t key;
    uint32_t type;
    uint32_t encoding;
    uint32_t size;
    uint32_t value;
};
static_assert(sizeof(RsResEntry) == 20);
static_assert(offsetof(RsResEntry, size) == 12);
static_assert(offsetof(RsResEntry, value) == 16);

// Column record header; byteSize counts the whole record, header included.
// The column's tag word follows the record in a table body.
struct RsResColumnHeader {
    uint32_t flags;
    uint32_t elementType;
    uint32_t byteSize;
    uint32_t count;
};
static_assert(sizeof(RsResColumnHeader) == 16);
static_assert(offsetof(RsResColumnHeader, byteSize) == 8);
static_assert(offsetof(RsResColumnHeader, count) == 12);

// String element of a column, followed by the text and padding to 4 bytes.
struct RsResStringElement {
    uint32_t elementSize; // 12 + length + padding
    uint32_t length;      // bytes
    uint32_t encoding;
};
static_assert(sizeof(RsResStringElement) == 12);

struct RsIdMapPair {
    uint32_t key;
    uint32_t resourceId;
};
static_assert(sizeof(RsIdMapPair) == 8);

// --- Writing --------------------------------------------------------------
// Entries are written in ascending key-id order. Entries of type 0 or an odd
// type are skipped ("ERROR: RsDictResFill, skipping unsupported type %X\n").

// Bytes of the dictionary's entries (no header).
uint32_t RsDictResSize(const UtDict& dict);
// Bytes of a table body.
uint32_t RsTableResSize(const UtTable& table);
// Bytes of one column record; 0 for an unsupported element type.
uint32_t RsTableArrayResSize(const UtTable::Array& column);

// A complete dict record in the converter's target order (big or little),
// from the current heap (free it with R0MemFree). Null when the target is
// native, without memory, or when the dictionary would make a record that
// cannot be read back (nested deeper than RS_RES_MAX_DEPTH, 4 GB or more);
// outSize (optional) receives the record's size, 0 on failure.
void* RsDictResCreate(const UtDict& dict, const UtEndian* converter, uint32_t* outSize);
// The same function under its other name.
void* RsDictResBuild(const UtDict& dict, const UtEndian* converter, uint32_t* outSize);

// Write at destination, which has room for the size above; return the bytes
// written. The counts written go to outCount (optional).
uint32_t RsDictResFill(const UtDict& dict, const UtEndian* converter, void* destination,
                       uint32_t* outCount);
uint32_t RsTableResFill(const UtTable& table, const UtEndian* converter, void* destination,
                        uint32_t* outCount);
// outFailed (optional) is set for an unsupported element type (nothing written).
uint32_t RsTableArrayResFill(const UtTable::Array& column, const UtEndian* converter,
                             void* destination, bool* outFailed);

// --- Converting in place --------------------------------------------------
// converter: null takes the one from the record's order to native; one whose
// source order is not the record's gives RS_RES_ERR_WRONG_ORDER. A record
// already converted gives 0 at once. A malformed record, or one shorter than
// its header, gives RS_RES_ERR_BAD_RECORD. Nothing changes on failure.
int32_t RsDictResConvert(void* record, uint32_t length, const UtEndian* converter);
int32_t RsTableResConvert(void* record, uint32_t length, const UtEndian* converter);
// Resource ids other than 0xFFFFFFFF also go through the remapping hook.
int32_t RsIdMapResConvert(void* record, uint32_t length, const UtEndian* converter);

// Remaps a resource id of an id-map record while it is converted (the
// resource manager installs its extension remapping). Null restores the
// default, which keeps every id.
using RsIdMapRemapHook = uint32_t (*)(uint32_t resourceId);
void RsIdMapSetRemapHook(RsIdMapRemapHook hook);

// --- Reading converted records ----------------------------------------------
// Dictionary entries are added: a missing key is created, a present one of
// the same type overwritten, one of another type keeps its value; other keys
// stay. Nested dictionaries, tables and data records replace the old value.
// Child containers read get "__parent" pointing at their real parent.

// 0, or RS_RES_ERR_BAD_RECORD (dict untouched) when the record is not
// converted or malformed, or RS_RES_ERR_NO_MEMORY.
int32_t RsDictResLoad(const void* record, uint32_t length, UtDict* dict);
// Replaces the table's contents with a converted table record.
int32_t RsTableResLoad(const void* record, uint32_t length, UtTable* table);

// Workers over one converted body of available bytes: count dictionary
// entries, or a table body of count columns. consumed (optional) receives
// the bytes used. Results as for the loaders.
int32_t RsDictResRead(const void* entries, uint32_t available, uint32_t count, UtDict* dict,
                      uint32_t* consumed);
int32_t RsTableResRead(const void* body, uint32_t available, uint32_t count, UtTable* table,
                       uint32_t* consumed);

// Data-record columns: data holds the column's elements (what follows the
// header, available bytes). ReadData reads an optional default record and
// header.count records into the column; each element starts as a copy of the
// default and takes its own entries on top. ReadDataArray reads nested
// column records of data records the same way.
int32_t RsTableArrayResReadData(const void* data, uint32_t available,
                                const RsResColumnHeader& header,
                                UtTable::TypedArray<UtData>* column, uint32_t* consumed);
int32_t RsTableArrayResReadDataArray(const void* data, uint32_t available,
                                     const RsResColumnHeader& header,
                                     UtTable::TypedArray<UtTable::TypedArray<UtData>>* column,
                                     uint32_t* consumed);

// The resource id paired with the key in a converted id-map record (binary
// search), or 0xFFFFFFFF when absent, unconverted or malformed.
uint32_t RsIdMapResFind(const void* record, uint32_t length, UtKeyId key);
