// Records in memory: byte-order handlers of the engine's form types, the
// conversion primitives they share, and prepared records (RsRecord).
//
// Elements are converted in place, once: element kinds that may be shared
// carry a runtime flag word whose bit 0 marks the converted header. Every
// handler is given the bytes it may touch and checks that the whole element
// fits them before it converts anything; a refused element is left as it
// was (-3010, or -6 for an object class above 10).
//
// Stored words that the records once turned into pointers stay offsets:
// the text-pointer word of an interface item holds the offset of its stored
// string from the item, a stored string's character word is 0 (its
// characters follow its header), and a sound's word 12 keeps the offset of
// its sound description (20).
#pragma once

#include <cstddef>
#include <cstdint>

class UtEndian;

// ---- Conversion primitives ----

void RsSwapFourCC(void* field); // always byte-reversed to a big-endian number
void RsSwapU32(void* field, const UtEndian* converter);
void RsSwapU16(void* field, const UtEndian* converter);
void RsSwapF32(void* field, const UtEndian* converter);
uint32_t RsReadU32(const void* field);
uint16_t RsReadU16(const void* field);
void RsWriteU32(void* field, uint32_t value);
void RsWriteU16(void* field, uint16_t value);

// Resource-id field: converted as u32, then (unless 0xFFFFFFFF or of a type
// that addresses nothing) passed through the id hook. The As form names the
// form type instead of the id's type code.
void RsIdFieldConvert(void* field, const UtEndian* converter);
void RsIdFieldConvertAs(void* field, uint32_t formType, const UtEndian* converter);

// The id hook (the resource manager installs the extension remapper):
// hook(id, form type it addresses, user value) -> result.
using RsIdHook = int32_t (*)(uint32_t* id, uint32_t formType, uint32_t user);
void RsRecordSetIdHook(RsIdHook hook, uint32_t user);
int32_t RsRecordRemapId(uint32_t* id); // the hook's result, 0 without one
int32_t RsRecordRemapIdAs(uint32_t* id, uint32_t formType);

// The data-record hook: hook(embedded data record, user value) -> result.
// Embedded data records (animation event data and keys) keep their stored
// words; the hook is told of each when its owner is relocated.
using RsDataHook = int32_t (*)(void* data, uint32_t user);
void RsRecordSetDataHook(RsDataHook hook, uint32_t user); // null: none
// The hook's result for the data record; 0 without a hook (or for null).
int32_t RsRecordRelocateData(void* data);

// A stored string record: 24-byte header {flags, encoding, reserved, length
// in bytes, capacity in bytes, character word} and capacity bytes.
struct RsStringRecordHeader {
    uint32_t flags;
    uint32_t encoding; // 3: UTF-16
    uint32_t reserved; // 1 once in native order
    uint32_t length;
    uint32_t capacity;
    uint32_t characters; // 0: the characters follow the header
};
static_assert(sizeof(RsStringRecordHeader) == 24);
constexpr uint32_t RS_STRING_ENCODING_UTF16 = 3;

// Converts a stored string record that must fit in `available` bytes, to
// native order (toNative) or from it. The size taken (24 + capacity), or 0
// when the record does not fit, its length exceeds its capacity or a UTF-16
// length is odd (nothing changed).
uint32_t UtEndianSwapStringRecord(void* record, uint32_t available, const UtEndian* converter,
                                  bool toNative = true);
// The size the record would take, or 0 as above; changes nothing. A null
// converter reads a record already in native order.
uint32_t RsStringRecordCheck(const void* record, uint32_t available, const UtEndian* converter);
// The text of a stored string record in native order, within available
// bytes, as an 8-bit file name into name (size bytes, terminator included).
// False for an empty text, one that does not fit the record or the buffer,
// a NUL inside it, or UTF-16 text with a character the 8-bit page lacks.
bool RsStringRecordFileName(const void* record, uint32_t available, char* name, uint32_t size);

// ---- Prepared records ----

struct RsRecord {
    uint8_t kind;
    uint8_t subKind;
    uint8_t prepared; // 0 stored, 1 once prepared
    uint8_t reserved;
    uint32_t size; // data bytes (native order); a string table's entry count
};
static_assert(sizeof(RsRecord) == 8);

enum : uint8_t {
    RS_RECORD_MODEL = 1,
    RS_RECORD_BOUNDS = 3,
    RS_RECORD_MATERIAL_LIST = 5,
    RS_RECORD_TEXTURE_SET = 7,
    RS_RECORD_SECTORS = 8,
    RS_RECORD_EMITTER = 9,
    RS_RECORD_SPLINE = 10,
    RS_RECORD_STRING_TABLE = 11,
    RS_RECORD_HEIGHTFIELD = 12,
    RS_RECORD_MASK = 14,
    RS_RECORD_TEXT = 15,
    RS_RECORD_ANIM_CLIP = 16,
    RS_RECORD_KIND_COUNT = 17,
};

// Bytes the record claims: 8 + its data (a string table: 8 + 280 x count).
uint64_t RsRecordClaimedBytes(const RsRecord* record);

// A kind's preparation: turns the record's stored offsets into what its
// owner reads, checking them against the record's bytes; may keep a native
// structure with RsRecordSetNative. 0 or negative.
using RsRecordPreparer = int32_t (*)(RsRecord* record, uint32_t bytes);
void RsRecordSetPreparer(uint8_t kind, RsRecordPreparer preparer); // null: nothing to do

// 1 when already prepared; otherwise dispatches on the kind, sets the
// prepared flag and returns 0. The caller has checked that the record's
// claimed bytes are there. A preparation that fails leaves the flag clear
// and gives its code.
int32_t RsRecordPrepare(RsRecord* record);
// The same for a record in `available` bytes: -3010 when it claims more,
// prepared or not.
int32_t RsRecordPrepareChecked(RsRecord* record, uint32_t available);
inline void* RsRecordGetData(RsRecord* record) {
    return reinterpret_cast<uint8_t*>(record) + 8;
}
inline bool RsRecordIsPrepared(const RsRecord* record) {
    return reinterpret_cast<const uint8_t*>(record)[offsetof(RsRecord, prepared)] != 0;
}

// The native structure a preparation built for the record (null when none).
// Entries belong to the heap current when set; the table listens to heap
// resets and drops them (RsRecordForgetHeap) when that heap is reset.
void RsRecordSetNative(const RsRecord* record, void* native);
void* RsRecordGetNative(const RsRecord* record);
void RsRecordForgetHeap(uint32_t heap);

// Writes the header and data (mode write+create): 0, or -1 when the file
// cannot be opened or fully written.
int32_t RsRecordSave(const RsRecord* record, uint32_t location, const char* path);
// A new block from the calling thread's heap holding the whole record, or
// null (total 0) when the file cannot be read or holds less than its header
// claims.
RsRecord* RsRecordLoad(uint32_t location, const char* path, uint32_t* outTotal);

// Cuts the text at its first "." in place; the length before the cut.
uint32_t R0StripFileExtension(char* text);

// ---- Handlers of form-type rows: 0 or a negative code ----

int32_t RsLevelResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsObjectResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsGroupResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsInterfaceResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsSoundResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsSoundSettingsResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsPhysicsResConvert(void* element, uint32_t length, const UtEndian* converter);
int32_t RsRecordPrepareResConvert(void* element, uint32_t length, const UtEndian* converter);
// The raw level list {s16, s16, u32, stored string}, on first use.
int32_t RsLevelListResConvert(void* record, uint32_t length, const UtEndian* converter);
// An archive list ("PPFm" of the content archives): a count, then count
// stored string records of RS_ARCHIVE_LIST_NAME_SIZE bytes, each of
// capacity 256. Refused whole (-3010) when the records pass the element or
// one does not fit its 280 bytes; nothing is pointed into the element.
int32_t RsArchiveListResConvert(void* element, uint32_t length, const UtEndian* converter);
constexpr uint32_t RS_ARCHIVE_LIST_NAME_SIZE = 280; // 24 + 256

// Element runtime flags.
enum : uint32_t {
    RS_RUNTIME_HEADER = 0x1,
    RS_RUNTIME_CLASS_DATA = 0x2,
    RS_RUNTIME_MEMBERS = 0x4,
};

// Level record ("LvFm" element).
enum : uint32_t {
    RS_LEVEL_START = 0x1,
    RS_LEVEL_GLOBAL = 0x2,
    RS_LEVEL_HAS_COUNT = 0x4,
    RS_LEVEL_HAS_FLOATS = 0x8,
};
constexpr uint32_t RS_LEVEL_FILES = 36;      // first file name record
constexpr uint32_t RS_LEVEL_FILE_SIZE = 280; // 24 + 256
