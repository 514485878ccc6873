/*
 * Reads, converts, prepares, saves and loads stored records, and keeps the runtime data that
 * belongs to them. Converting an id field swaps its bytes and then passes the id through an
 * installable hook. Preparing runs the preparer of the record's kind and then sets a flag in its
 * header, so later calls do nothing. Native structures stay outside the records, in a side table
 * keyed by record address and guarded by one lock; heap resets and freed blocks remove entries
 * from it. Saving and loading take a record's length from its own header.
 */
#include "engine/platform/rs_record.h"

#include "engine/host/host_allocator.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/util/fl_file.h"
#include "engine/util/ut_endian.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Builds the value from the bytes in big-endian order, so no converter is needed. Bytes 01 02 03
// 04 become 0x01020304, which a little-endian machine stores as 04 03 02 01.
void RsSwapFourCC(void* field) {
    const uint8_t* bytes = static_cast<const uint8_t*>(field);
    RsWriteU32(field, (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                          (uint32_t(bytes[2]) << 8) | bytes[3]);
}

// Fields can lie at unaligned addresses, where reading through a uint32_t pointer is undefined;
// memcpy is not.
uint32_t RsReadU32(const void* field) {
    uint32_t value;
    std::memcpy(&value, field, 4);
    return value;
}

uint16_t RsReadU16(const void* field) {
    uint16_t value;
    std::memcpy(&value, field, 2);
    return value;
}

void RsWriteU32(void* field, uint32_t value) {
    std::memcpy(field, &value, 4);
}
void RsWriteU16(void* field, uint16_t value) {
    std::memcpy(field, &value, 2);
}

void RsSwapU32(void* field, const UtEndian* converter) {
    converter->SwapU32(static_cast<uint32_t*>(field)); // the converters work on unaligned bytes
}

void RsSwapU16(void* field, const UtEndian* converter) {
    converter->SwapU16(static_cast<uint16_t*>(field));
}

void RsSwapF32(void* field, const UtEndian* converter) {
    converter->SwapF32(static_cast<float*>(field));
}

namespace {
// One hook at a time: setting another replaces it, and its user value is handed back on every
// call.
RsIdHook g_idHook = nullptr;
uint32_t g_idUser = 0;
RsDataHook g_dataHook = nullptr;
uint32_t g_dataUser = 0;

// Swaps the field in place first, since the hook expects a native id. An id of 0xFFFFFFFF or a
// field of type RS_FORM_NONE is swapped but never remapped. The hook's result is not passed on.
void ConvertId(void* field, uint32_t formType, const UtEndian* converter) {
    RsSwapU32(field, converter);
    uint32_t id = RsReadU32(field);
    if (id == 0xFFFFFFFFu || formType == RS_FORM_NONE)
        return;
    RsRecordRemapIdAs(&id, formType);
    RsWriteU32(field, id);
}
} // namespace

void RsIdFieldConvert(void* field, const UtEndian* converter) {
    // The form type can only be found from the native id, so a copy is swapped to get it. The
    // field itself must stay in stored order here, because ConvertId swaps it and a second swap
    // would undo the first.
    uint32_t id = RsReadU32(field);
    converter->SwapU32(&id);
    ConvertId(field, RsFormTypeGetResourceType(id), converter);
}

void RsIdFieldConvertAs(void* field, uint32_t formType, const UtEndian* converter) {
    ConvertId(field, formType, converter);
}

void RsRecordSetIdHook(RsIdHook hook, uint32_t user) {
    g_idHook = hook;
    g_idUser = user;
}

// The id must already be in native order, as its form type is derived from it.
int32_t RsRecordRemapId(uint32_t* id) {
    return RsRecordRemapIdAs(id, RsFormTypeGetResourceType(*id));
}

int32_t RsRecordRemapIdAs(uint32_t* id, uint32_t formType) {
    // Without a hook the id is left as it is and the result is 0.
    return g_idHook != nullptr ? g_idHook(id, formType, g_idUser) : 0;
}

void RsRecordSetDataHook(RsDataHook hook, uint32_t user) {
    g_dataHook = hook;
    g_dataUser = user;
}

int32_t RsRecordRelocateData(void* data) {
    return g_dataHook != nullptr && data != nullptr ? g_dataHook(data, g_dataUser) : 0;
}

namespace {
// The header in native order, from stored order when fromStored.
RsStringRecordHeader StringHeader(const void* record, const UtEndian* converter, bool fromStored) {
    // Works on a copy, leaving the record untouched. The converter is used only when fromStored is
    // set and may be null otherwise.
    RsStringRecordHeader header;
    std::memcpy(&header, record, sizeof header);
    if (fromStored) {
        converter->SwapU32(&header.flags);
        converter->SwapU32(&header.encoding);
        converter->SwapU32(&header.length);
        converter->SwapU32(&header.capacity);
    }
    return header;
}

// The record's size follows from its capacity, not its length: length 10 with capacity 16 takes
// the header plus 16 bytes. The sum is made in 64 bits so that a huge capacity cannot wrap past
// the check. UTF-16 text needs an even byte length. 0 means invalid, which no valid size can be,
// as the header always counts.
uint32_t StringSize(const RsStringRecordHeader& header, uint32_t available) {
    const bool utf16 = header.encoding == RS_STRING_ENCODING_UTF16;
    if (uint64_t(sizeof header) + header.capacity > available || header.length > header.capacity ||
        (utf16 && header.length % 2 != 0))
        return 0;
    return uint32_t(sizeof header) + header.capacity;
}
} // namespace

// A null converter means the record is already in native order.
uint32_t RsStringRecordCheck(const void* record, uint32_t available, const UtEndian* converter) {
    if (available < sizeof(RsStringRecordHeader))
        return 0;
    return StringSize(StringHeader(record, converter, converter != nullptr), available);
}

uint32_t UtEndianSwapStringRecord(void* record, uint32_t available, const UtEndian* converter,
                                  bool toNative) {
    if (available < sizeof(RsStringRecordHeader))
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(record);
    // Encoding and length are needed in native order whichever way the conversion goes, and they
    // must be checked before any character is swapped.
    const RsStringRecordHeader native = StringHeader(record, converter, toNative);
    const uint32_t size = StringSize(native, available);
    if (size == 0)
        return 0;
    // Only the characters in use are swapped: a length of 6 gives 3 swaps, and bytes between
    // length and capacity stay as they are.
    if (native.encoding == RS_STRING_ENCODING_UTF16)
        for (uint32_t i = 0; i < native.length / 2; ++i)
            RsSwapU16(bytes + sizeof native + 2 * i, converter);
    // The header in the record is still unchanged here, so when converting to stored order,
    // swapping its native fields gives the stored ones.
    RsStringRecordHeader out = toNative ? native : StringHeader(record, converter, true);
    // reserved is 1 in a native record and 0 in a stored one; the characters field is cleared in
    // both directions.
    out.reserved = toNative ? 1 : 0;
    out.characters = 0;
    std::memcpy(bytes, &out, sizeof out);
    return size;
}

// Expects a header in native order. On false the buffer may already have been written to, so its
// content must not be used.
bool RsStringRecordFileName(const void* record, uint32_t available, char* name, uint32_t size) {
    RsStringRecordHeader header;
    if (available < sizeof header || size == 0)
        return false;
    std::memcpy(&header, record, sizeof header);
    const uint8_t* characters = static_cast<const uint8_t*>(record) + sizeof header;
    // The subtraction cannot wrap because available was checked against the header size above. An
    // empty name is refused.
    if (header.length == 0 || header.length > header.capacity ||
        header.length > available - sizeof header)
        return false;
    uint32_t written = header.length;
    if (header.encoding != RS_STRING_ENCODING_UTF16) {
        // Leaves room for the terminator: 8 characters need a buffer of at least 9 bytes.
        if (header.length >= size)
            return false;
        std::memcpy(name, characters, header.length);
    } else {
        // File names are 8-bit text; a character without an 8-bit form
        // would name another file, so the name must convert back unchanged.
        written = size - 1;
        if (header.length % 2 != 0 || R0ConvertText(characters, header.length, R0_TEXT_UTF16, name,
                                                    &written, R0_TEXT_ANSI) == 0)
            return false;
        std::vector<uint8_t> back(header.length + 2);
        uint32_t backBytes = uint32_t(back.size());
        if (R0ConvertText(name, written, R0_TEXT_ANSI, back.data(), &backBytes, R0_TEXT_UTF16) !=
                header.length ||
            std::memcmp(back.data(), characters, header.length) != 0)
            return false;
    }
    name[written] = '\0';
    // Refuses a name with a zero byte inside. Four bytes 'a', 'b', 0, 'c' would read as "ab", so
    // strlen gives 2, not 4.
    return std::strlen(name) == written;
}

// ---- Prepared records ----

namespace {

// Every negative result becomes RS_ERR_CONVERT, and any other becomes 0.
int32_t PrepareStringTable(RsRecord* record, uint32_t bytes) {
    return RsStringTablePrepare(record, bytes) < 0 ? RS_ERR_CONVERT : 0;
}

// Indexed by record kind. A null entry means records of that kind are only marked as prepared.
RsRecordPreparer g_preparers[RS_RECORD_KIND_COUNT] = {};

// heap is the heap that was current when the entry was set, which need not be the one holding the
// record. RsRecordForgetHeap goes by it.
struct NativeSlot {
    void* native;
    uint32_t heap;
};
using NativeTable = std::map<const RsRecord*, NativeSlot, std::less<const RsRecord*>,
                             HostAllocator<std::pair<const RsRecord* const, NativeSlot>>>;
std::mutex g_nativeLock;
void HeldBySideTable(R0MemHeldVisitor visit, void* context);
void ForgetBlock(const void* block, uint32_t bytes);
// Ordered by the records' addresses. Outlives the level heaps that the
// records live in; a heap's reset drops the entries set while it was
// current, and a freed block the entries of the records inside it (a block
// given out at that address later holds other records).
NativeTable& NativeSlots() {
    // Never destroyed: blocks are freed until the very end of the program.
    static NativeTable& slots = *new (std::malloc(sizeof(NativeTable))) NativeTable();
    // Runs once, on the first use of the table, so both listeners are in place before the first
    // entry is added.
    static const int32_t listening = [] {
        R0MemSetFreeListener(ForgetBlock);
        return R0MemAddResetListener("the record side table", RsRecordForgetHeap, HeldBySideTable);
    }();
    (void)listening;
    return slots;
}
// Entries are counted apart so that a free with an empty table costs no lock.
std::atomic<size_t> g_nativeCount{0};

// Reports both the record and its native structure for each entry. The visitor runs with
// g_nativeLock held, so it must not call the side table functions, which take the same
// non-recursive lock.
void HeldBySideTable(R0MemHeldVisitor visit, void* context) {
    std::lock_guard<std::mutex> lock(g_nativeLock);
    for (const auto& [record, slot] : NativeSlots()) {
        visit(record, context);
        visit(slot.native, context);
    }
}

// Drops the entries of records inside the freed block. The native structures themselves are not
// freed.
void ForgetBlock(const void* block, uint32_t bytes) {
    if (g_nativeCount.load(std::memory_order_relaxed) == 0)
        return;
    const auto first = reinterpret_cast<uintptr_t>(block);
    std::lock_guard<std::mutex> lock(g_nativeLock);
    NativeTable& slots = NativeSlots();
    // The map is ordered by address, so the block's records form one run, starting at the first
    // record at or after the block's start.
    const auto from = slots.lower_bound(static_cast<const RsRecord*>(block));
    auto to = from;
    // Comparing offsets avoids computing an end address that could overflow. For a block at 0x1000
    // of 0x100 bytes, a record at 0x10F0 (offset 0xF0) is dropped and one at 0x1100 is kept.
    while (to != slots.end() && reinterpret_cast<uintptr_t>(to->first) - first < bytes)
        ++to;
    slots.erase(from, to);
    g_nativeCount.store(slots.size(), std::memory_order_relaxed);
}

} // namespace

// Records may lie at any byte in their archive data: the header is read and
// written bytewise.
namespace {
uint8_t* HeaderBytes(RsRecord* record) {
    return reinterpret_cast<uint8_t*>(record);
}
const uint8_t* HeaderBytes(const RsRecord* record) {
    return reinterpret_cast<const uint8_t*>(record);
}
} // namespace

// The size word counts bytes after the 8-byte header, except in a string table, where it counts
// entries. A size of 100 claims 108 bytes. The result is 64-bit because a size near 0xFFFFFFFF
// would wrap in 32 bits.
uint64_t RsRecordClaimedBytes(const RsRecord* record) {
    const uint8_t* bytes = HeaderBytes(record);
    const uint32_t size = RsReadU32(bytes + offsetof(RsRecord, size));
    if (bytes[offsetof(RsRecord, kind)] == RS_RECORD_STRING_TABLE)
        return 8 + uint64_t(size) * sizeof(RsStoredString);
    return 8 + uint64_t(size);
}

void RsRecordSetPreparer(uint8_t kind, RsRecordPreparer preparer) {
    // Unknown kinds are ignored without an error, and so is the string table kind, whose
    // preparation is built in.
    if (kind < RS_RECORD_KIND_COUNT && kind != RS_RECORD_STRING_TABLE)
        g_preparers[kind] = preparer;
}

// Returns 1 when the record was already prepared, 0 when this call prepared it and a negative code
// on failure, so callers should test for less than 0.
int32_t RsRecordPrepare(RsRecord* record) {
    uint8_t* bytes = HeaderBytes(record);
    if (bytes[offsetof(RsRecord, prepared)] != 0)
        return 1;
    const uint64_t claimed = RsRecordClaimedBytes(record);
    // Preparers take the size as 32 bits, so a larger claim is refused before the casts below.
    if (claimed > 0xFFFFFFFFu)
        return RS_ERR_CONVERT;
    const uint8_t kind = bytes[offsetof(RsRecord, kind)];
    int32_t result = 0;
    if (kind == RS_RECORD_STRING_TABLE) {
        result = PrepareStringTable(record, uint32_t(claimed));
    } else if (kind < RS_RECORD_KIND_COUNT && g_preparers[kind] != nullptr) {
        // A record never prepared owns no native structure: an entry at its
        // address was left by a record freed there before (a block freed
        // without a heap reset), and would pass as this record's.
        RsRecordSetNative(record, nullptr);
        result = g_preparers[kind](record, uint32_t(claimed));
    }
    if (result < 0)
        return result;
    // Set only after success: a record whose preparer failed stays unprepared, and a later call
    // tries again.
    bytes[offsetof(RsRecord, prepared)] = 1;
    return 0;
}

int32_t RsRecordPrepareChecked(RsRecord* record, uint32_t available) {
    if (record == nullptr || available < sizeof(RsRecord))
        return RS_ERR_CONVERT;
    // A stored prepared flag does not vouch for the size: the claim is
    // checked either way (preparing keeps the size word).
    if (RsRecordClaimedBytes(record) > available)
        return RS_ERR_CONVERT;
    return RsRecordPrepare(record);
}

// Null removes the entry. Setting again replaces both the pointer and the remembered heap; the
// previous structure is not freed here.
void RsRecordSetNative(const RsRecord* record, void* native) {
    std::lock_guard<std::mutex> lock(g_nativeLock);
    NativeTable& slots = NativeSlots();
    if (native != nullptr)
        slots[record] = NativeSlot{native, R0MemGetCurrentHeap()};
    else
        slots.erase(record);
    g_nativeCount.store(slots.size(), std::memory_order_relaxed);
}

// Null means there is no entry, since a null pointer is never stored.
void* RsRecordGetNative(const RsRecord* record) {
    std::lock_guard<std::mutex> lock(g_nativeLock);
    const NativeTable& slots = NativeSlots();
    const auto found = slots.find(record);
    return found != slots.end() ? found->second.native : nullptr;
}

// An entry set while heap 5 was current goes when heap 5 is reset, even if its record lies in
// another heap.
void RsRecordForgetHeap(uint32_t heap) {
    std::lock_guard<std::mutex> lock(g_nativeLock);
    NativeTable& slots = NativeSlots();
    for (auto at = slots.begin(); at != slots.end();)
        at = at->second.heap == heap ? slots.erase(at) : std::next(at);
    g_nativeCount.store(slots.size(), std::memory_order_relaxed);
}

// Writes the record as it stands in memory, prepared flag included and without converting byte
// order. Anything kept in the side table is not saved.
int32_t RsRecordSave(const RsRecord* record, uint32_t location, const char* path) {
    FlFile* file = FlFileOpen(location, path, FL_FILE_WRITE | FL_FILE_READ | FL_FILE_CREATE);
    if (file == nullptr)
        return R0_ERR_FAILED;
    const uint64_t bytes = RsRecordClaimedBytes(record);
    const bool written =
        bytes <= 0xFFFFFFFFu && FlFileWrite(file, record, 1, uint32_t(bytes)) == bytes;
    FlFileClose(file);
    return written ? R0_OK : R0_ERR_FAILED;
}

// The caller owns the returned block, which comes from R0MemAlloc. The record is not prepared
// here. On failure the result is null and *outTotal, if given, is 0.
RsRecord* RsRecordLoad(uint32_t location, const char* path, uint32_t* outTotal) {
    if (outTotal != nullptr)
        *outTotal = 0;
    FlFile* file = FlFileOpen(location, path, FL_FILE_READ);
    if (file == nullptr)
        return nullptr;
    RsRecord header;
    RsRecord* record = nullptr;
    // The header is read alone first to learn the claimed size, which must fit the file before
    // anything is allocated. A negative file size is ruled out before the cast, which would turn
    // it into a huge number. Bytes after the record are ignored.
    const int32_t fileSize = FlFileGetSize(file);
    if (FlFileRead(file, &header, 1, sizeof header) == sizeof header && fileSize >= 0 &&
        RsRecordClaimedBytes(&header) <= uint64_t(fileSize)) {
        const uint32_t total = uint32_t(RsRecordClaimedBytes(&header));
        record = static_cast<RsRecord*>(R0MemAlloc(total));
        // Reading the header moved the file position, so it goes back to 0 and the whole record is
        // read, header included.
        if (record != nullptr &&
            (!FlFileSetPos(file, 0, 0) || FlFileRead(file, record, 1, total) != total)) {
            R0MemFree(record);
            record = nullptr;
        }
        if (record != nullptr && outTotal != nullptr)
            *outTotal = total;
    }
    FlFileClose(file);
    return record;
}

// Cuts at the first dot, in place, and returns the new length: "level.en.txt" becomes "level" and
// gives 5. Text without a dot is unchanged.
uint32_t R0StripFileExtension(char* text) {
    char* dot = std::strchr(text, '.');
    if (dot != nullptr)
        *dot = '\0';
    return uint32_t(std::strlen(text));
}
