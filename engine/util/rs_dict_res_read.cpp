// Reading converted records into dictionaries, tables and data records.
//
// Every public reader first checks the whole body with the native walk of
// rs_dict_res_convert.cpp; the reading below then follows the checked words
// and cannot run past them. Memory running out is reported as -4.
//
// Layout walked (the structures of rs_dict_res.h): a 12-byte header {u32
// count, u32 state flags, u8 byte order, 3 reserved}, then the body:
//   dict record    count entries {u32 key id, u32 type, u32 encoding, u32
//                  size, u32 value} + payload; the next entry starts at
//                  entry + 16 + size (nested dictionaries and tables are
//                  payloads of their entry)
//   table body     count columns, each {u32 flags, u32 element type, u32 byte
//                  size (the whole column), u32 element count}, an optional
//                  default element, the elements (strings as {u32 element
//                  size, u32 length, u32 encoding} + text padded to 4), then
//                  the column's tag word
//   id-map record  count {u32 key id, u32 resource id} pairs
#include "engine/util/rs_dict_res_local.h"

#include <new>
#include <type_traits>

namespace {

using Table = UtTable;
template <typename T> using Column = UtTable::TypedArray<T>;

uint64_t ReadDict(const uint8_t* p, uint64_t at, uint32_t count, UtDict& dict);
uint64_t ReadTable(const uint8_t* p, uint64_t at, uint32_t count, Table& table);
template <typename T>
uint64_t ReadElements(const uint8_t* p, uint64_t at, uint32_t flags, uint32_t count,
                      Column<T>& column);

float LoadFloat(const uint8_t* at) {
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

void SetText(UtString& s, const uint8_t* bytes, uint32_t length, uint32_t encoding) {
    UtStrClear(s.Buffer());
    if (length != 0)
        UtStrSetBytes(s.Buffer(), bytes, length, encoding);
}

// Replaces a table's contents by another's without copying.
void SwapTables(Table& a, Table& b) {
    a.columns.swap(b.columns);
    a.columnTags.swap(b.columnTags);
    std::swap(a.rowCount, b.rowCount);
}

// A new static record whose root takes the entries on top of its own.
uint64_t ReadRecordInto(const uint8_t* p, uint64_t at, uint32_t count, UtData& data) {
    const uint64_t next = ReadDict(p, at, count, data.GetRootContainer());
    UtDataRelinkParents(data.GetRootContainer());
    return next;
}

uint64_t ReadElement(const uint8_t* p, uint64_t at, uint32_t& v) {
    v = RsResLoadWord(p + at);
    return at + 4;
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, int32_t& v) {
    v = static_cast<int32_t>(RsResLoadWord(p + at));
    return at + 4;
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, float& v) {
    v = LoadFloat(p + at);
    return at + 4;
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, MpVector3D& v) {
    v = MpVector3D(LoadFloat(p + at), LoadFloat(p + at + 4), LoadFloat(p + at + 8));
    return at + 12;
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, UtString& s) {
    const uint32_t length = RsResLoadWord(p + at + 4);
    SetText(s, p + at + 12, length, RsResLoadWord(p + at + 8));
    return at + 12 + RsResPadded(length);
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, UtDict& d) {
    return ReadDict(p, at + 4, RsResLoadWord(p + at), d);
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, UtData& d) {
    return ReadRecordInto(p, at + 4, RsResLoadWord(p + at), d);
}
uint64_t ReadElement(const uint8_t* p, uint64_t at, Table& t) {
    return ReadTable(p, at + 4, RsResLoadWord(p + at), t);
}
template <typename T> uint64_t ReadElement(const uint8_t* p, uint64_t at, Column<T>& nested) {
    ReadElements(p, at + 16, RsResLoadWord(p + at), RsResLoadWord(p + at + 12), nested);
    return at + RsResLoadWord(p + at + 8);
}

// The default element first, then count elements, each starting as a copy
// of the default (or the zero value) and read on top of it.
template <typename T>
uint64_t ReadElements(const uint8_t* p, uint64_t at, uint32_t flags, uint32_t count,
                      Column<T>& column) {
    if (flags & RS_RES_COLUMN_HAS_DEFAULT) {
        T element{};
        at = ReadElement(p, at, element);
        column.SetDefault(element);
    }
    if (count == 0)
        return at;
    if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, MpVector3D>) {
        // Numbers lie in memory as they are stored: the column is built from
        // the run in one copy, without filling it first, when the run lies at
        // an address its elements may be read from (a record handed over at
        // any address is copied in after the fill).
        static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>);
        const uint8_t* run = p + at;
        if (reinterpret_cast<uintptr_t>(run) % alignof(T) == 0) {
            const T* first = reinterpret_cast<const T*>(run);
            column.Elements().assign(first, first + count);
        } else {
            column.Resize(count);
            std::memcpy(column.Elements().data(), run, uint64_t(count) * sizeof(T));
        }
        return at + uint64_t(count) * sizeof(T);
    } else {
        column.Resize(count);
        for (uint32_t i = 0; i < count; ++i)
            at = ReadElement(p, at, column[i]);
        return at;
    }
}

uint64_t ReadTable(const uint8_t* p, uint64_t at, uint32_t count, Table& table) {
    Table fresh;
    fresh.columns.reserve(count);
    fresh.columnTags.reserve(count);
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t flags = RsResLoadWord(p + at);
        const uint32_t byteSize = RsResLoadWord(p + at + 8);
        const uint32_t elements = RsResLoadWord(p + at + 12);
        std::unique_ptr<UtTable::Array> column(UtTableArrayCreate(RsResLoadWord(p + at + 4)));
        if (column == nullptr)
            throw std::bad_alloc();
        RsResVisitColumn(*column,
                         [&](auto& typed) { ReadElements(p, at + 16, flags, elements, typed); });
        fresh.columns.push_back(std::move(column));
        fresh.columnTags.push_back(RsResLoadWord(p + at + byteSize));
        at += uint64_t(byteSize) + 4;
    }
    fresh.rowCount = count != 0 ? fresh.columns[0]->GetCount() : 0;
    SwapTables(table, fresh);
    return at;
}

uint64_t ReadDict(const uint8_t* p, uint64_t at, uint32_t count, UtDict& dict) {
    dict.Reserve(count);
    // A second cursor a few entries ahead asks for the index slots of their
    // keys early: in a large dictionary each lookup is otherwise a miss.
    constexpr uint32_t kAhead = 8;
    uint64_t ahead = at;
    uint32_t aheadIndex = 0;
    for (; aheadIndex < count && aheadIndex < kAhead; ++aheadIndex)
        ahead += 16 + uint64_t(RsResLoadWord(p + ahead + 12));
    for (uint32_t i = 0; i < count; ++i) {
        if (aheadIndex < count) {
            dict.Prefetch(RsResLoadWord(p + ahead));
            ahead += 16 + uint64_t(RsResLoadWord(p + ahead + 12));
            ++aheadIndex;
        }
        const uint32_t key = RsResLoadWord(p + at);
        const uint32_t type = RsResLoadWord(p + at + 4);
        const uint32_t encoding = RsResLoadWord(p + at + 8);
        const uint32_t value = RsResLoadWord(p + at + 16);
        const uint8_t* payload = p + at + 20;
        switch (type) {
        case UT_TYPE_ULONG:
            dict[key].SetU32(value);
            break;
        case UT_TYPE_SLONG:
            dict[key].SetS32(static_cast<int32_t>(value));
            break;
        case UT_TYPE_FLOAT:
            dict[key].SetF32(LoadFloat(p + at + 16));
            break;
        case UT_TYPE_VOIDPTR: // a stored pointer means nothing in this run
            dict[key].SetVoidPtr(nullptr);
            break;
        case UT_TYPE_STRING:
            SetText(dict[key].GetUtString(), payload, value, encoding);
            break;
        case UT_TYPE_VECTOR3D: {
            MpVector3D v;
            ReadElement(p, at + 20, v);
            dict[key].SetMpVector3D(v);
            break;
        }
        case UT_TYPE_UTDICT: {
            UtDict& target = dict[key].GetUtDict();
            UtDict fresh;
            ReadDict(p, at + 20, value, fresh);
            target.Swap(fresh);
            break;
        }
        case UT_TYPE_UTTABLE: {
            Table& target = dict[key].GetUtTable();
            ReadTable(p, at + 20, value, target);
            break;
        }
        case UT_TYPE_UTDATA: {
            UtData& target = dict[key].GetUtData();
            UtData fresh;
            ReadDict(p, at + 20, value, fresh.GetRootContainer());
            target.SwapContents(fresh);
            UtDataRelinkParents(target.GetRootContainer());
            break;
        }
        default: // never written: skipped
            break;
        }
        at += 16 + uint64_t(RsResLoadWord(p + at + 12));
    }
    return at;
}

const uint32_t kConverted = RS_RES_COUNT_CONVERTED | RS_RES_BODY_CONVERTED;

// The converted header's count, or false.
bool ConvertedCount(const void* record, uint32_t length, uint32_t* count) {
    if (record == nullptr || length < sizeof(RsResHeader))
        return false;
    RsResHeader header;
    std::memcpy(&header, record, sizeof header);
    *count = header.count;
    return (header.stateFlags & kConverted) == kConverted;
}

template <typename Read> int32_t Guarded(Read read) {
    try {
        read();
        return RS_RES_OK;
    } catch (const std::bad_alloc&) {
        return RS_RES_ERR_NO_MEMORY;
    }
}

void SetConsumed(uint32_t* consumed, uint64_t bytes) {
    if (consumed != nullptr)
        *consumed = static_cast<uint32_t>(bytes);
}

} // namespace

namespace {
// Checks the body with walk, then reads it with read.
template <typename Walk, typename Read>
int32_t CheckedRead(const void* body, uint32_t available, Walk walk, Read read,
                    uint32_t* consumed) {
    SetConsumed(consumed, 0);
    RsResWalk check = RsResNativeCheck(body);
    uint64_t end;
    if (body == nullptr || !walk(check, available, &end))
        return RS_RES_ERR_BAD_RECORD;
    const int32_t result = Guarded([&] { read(static_cast<const uint8_t*>(body)); });
    if (result == RS_RES_OK)
        SetConsumed(consumed, end);
    return result;
}
} // namespace

int32_t RsDictResRead(const void* entries, uint32_t available, uint32_t count, UtDict* dict,
                      uint32_t* consumed) {
    if (dict == nullptr)
        return RS_RES_ERR_BAD_RECORD;
    // Into an empty dictionary only the record's nested dictionaries can be
    // child containers: without one there is nothing to relink, and the
    // walk over every entry is saved.
    bool relink = dict->GetCount() != 0;
    const int32_t result = CheckedRead(
        entries, available,
        [&](RsResWalk& w, uint64_t end, uint64_t* next) {
            return RsResWalkDict(w, 0, end, count, 0, next);
        },
        [&](const uint8_t* p) {
            for (uint64_t at = 0, i = 0; !relink && i < count; ++i) {
                relink = RsResLoadWord(p + at + 4) == UT_TYPE_UTDICT;
                at += 16 + uint64_t(RsResLoadWord(p + at + 12));
            }
            ReadDict(p, 0, count, *dict);
        },
        consumed);
    if (relink)
        UtDataRelinkParents(*dict);
    return result;
}

int32_t RsTableResRead(const void* body, uint32_t available, uint32_t count, UtTable* table,
                       uint32_t* consumed) {
    if (table == nullptr)
        return RS_RES_ERR_BAD_RECORD;
    return CheckedRead(
        body, available,
        [&](RsResWalk& w, uint64_t end, uint64_t* next) {
            return RsResWalkTable(w, 0, end, count, 0, next);
        },
        [&](const uint8_t* p) { ReadTable(p, 0, count, *table); }, consumed);
}

int32_t RsDictResLoad(const void* record, uint32_t length, UtDict* dict) {
    uint32_t count;
    if (!ConvertedCount(record, length, &count))
        return RS_RES_ERR_BAD_RECORD;
    return RsDictResRead(static_cast<const uint8_t*>(record) + sizeof(RsResHeader),
                         length - sizeof(RsResHeader), count, dict, nullptr);
}

int32_t RsTableResLoad(const void* record, uint32_t length, UtTable* table) {
    uint32_t count;
    if (!ConvertedCount(record, length, &count))
        return RS_RES_ERR_BAD_RECORD;
    return RsTableResRead(static_cast<const uint8_t*>(record) + sizeof(RsResHeader),
                          length - sizeof(RsResHeader), count, table, nullptr);
}

namespace {
template <typename T>
int32_t ReadColumnData(const void* data, uint32_t available, const RsResColumnHeader& header,
                       Column<T>* column, uint32_t* consumed) {
    if (column == nullptr)
        return RS_RES_ERR_BAD_RECORD;
    return CheckedRead(
        data, available,
        [&](RsResWalk& w, uint64_t end, uint64_t* next) {
            return RsResWalkElements(w, 0, end, header.flags, Column<T>::kType, header.count, 0,
                                     next);
        },
        [&](const uint8_t* p) { ReadElements(p, 0, header.flags, header.count, *column); },
        consumed);
}
} // namespace

int32_t RsTableArrayResReadData(const void* data, uint32_t available,
                                const RsResColumnHeader& header,
                                UtTable::TypedArray<UtData>* column, uint32_t* consumed) {
    return ReadColumnData(data, available, header, column, consumed);
}

int32_t RsTableArrayResReadDataArray(const void* data, uint32_t available,
                                     const RsResColumnHeader& header,
                                     UtTable::TypedArray<UtTable::TypedArray<UtData>>* column,
                                     uint32_t* consumed) {
    return ReadColumnData(data, available, header, column, consumed);
}
