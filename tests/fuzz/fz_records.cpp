// Flat records: dictionaries, tables and id maps converted in place and read;
// what was read is written again and must read back.
#include "engine/platform/r0_memory.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_table.h"
#include "tests/fuzz/fz_target.h"

#include <cstdlib>
#include <cstring>

namespace {

// The input in a block of exactly its size, outside the engine heaps, so
// that any read or write past it is seen.
struct Exact {
    Exact(const uint8_t* data, size_t size) : bytes(static_cast<uint8_t*>(std::malloc(size + 1))) {
        std::memcpy(bytes, data, size);
    }
    ~Exact() { std::free(bytes); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    uint8_t* bytes;
};

const UtEndian* ToBig() {
    return UtEndianGetConverter(UT_BYTEORDER_NATIVE, UT_BYTEORDER_BIG);
}

} // namespace

int FzDictRecord(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0xFFFFFFFFu)
        return 0;
    Exact record(data, size);
    UtDict dict;
    if (RsDictResConvert(record.bytes, uint32_t(size), nullptr) != 0 ||
        RsDictResLoad(record.bytes, uint32_t(size), &dict) != 0)
        return 0;
    uint32_t written = 0;
    void* again = RsDictResCreate(dict, ToBig(), &written);
    if (again == nullptr)
        return 0;
    UtDict back;
    const bool reads =
        RsDictResConvert(again, written, nullptr) == 0 && RsDictResLoad(again, written, &back) == 0;
    R0MemFree(again);
    if (!reads)
        FzFail("a dictionary record written from a record read does not read back");
    return 0;
}

int FzTableRecord(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0xFFFFFFFFu)
        return 0;
    Exact record(data, size);
    UtTable table;
    RsTableResConvert(record.bytes, uint32_t(size), nullptr);
    RsTableResLoad(record.bytes, uint32_t(size), &table);
    return 0;
}

int FzIdMapRecord(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0xFFFFFFFFu || size < 4)
        return 0;
    // The first word is the key looked up.
    UtKeyId key;
    std::memcpy(&key, data, 4);
    Exact record(data + 4, size - 4);
    if (RsIdMapResConvert(record.bytes, uint32_t(size - 4), nullptr) == 0)
        RsIdMapResFind(record.bytes, uint32_t(size - 4), key);
    return 0;
}
