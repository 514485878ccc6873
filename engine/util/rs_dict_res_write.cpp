// Writing dictionaries, tables and data records in the flat record form.
//
// The size is computed first (refusing what could not be read back), then
// one block is filled front to back (every byte written); each count and size word is
// patched once its part is written. Words go out through the converter.
#include "engine/platform/r0_memory.h"
#include "engine/util/rs_dict_res_local.h"
#include "engine/util/ut_debug.h"

#include <limits>
#include <type_traits>
#include <utility>

namespace {

using Table = UtTable;
template <typename T> using Column = UtTable::TypedArray<T>;

// The stored encoding of a string: the default encoding is 8-bit.
uint32_t StoredEncoding(const UtString& s) {
    const uint32_t encoding = s.Buffer()->encoding;
    return encoding == R0_TEXT_DEFAULT ? R0_TEXT_ANSI : encoding;
}

uint32_t TextLength(const UtString& s) {
    return UtStrGetLength(s.Buffer());
}

// --- Sizes (false: nested deeper than a reader accepts) -----------------------

bool SizeDict(const UtDict& dict, uint32_t depth, uint64_t* size);
bool SizeTable(const Table& table, uint32_t depth, uint64_t* size);
bool SizeColumn(const UtTable::Array& column, uint32_t depth, uint64_t* size);

bool SizeElement(uint32_t, uint32_t, uint64_t* size) {
    return *size += 4, true;
}
bool SizeElement(int32_t, uint32_t, uint64_t* size) {
    return *size += 4, true;
}
bool SizeElement(float, uint32_t, uint64_t* size) {
    return *size += 4, true;
}
bool SizeElement(const MpVector3D&, uint32_t, uint64_t* size) {
    return *size += 12, true;
}
bool SizeElement(const UtString& s, uint32_t, uint64_t* size) {
    *size += 12 + RsResPadded(TextLength(s));
    return true;
}
bool SizeElement(const UtDict& d, uint32_t depth, uint64_t* size) {
    *size += 4;
    return SizeDict(d, depth + 1, size);
}
bool SizeElement(const UtData& d, uint32_t depth, uint64_t* size) {
    return SizeElement(d.GetRootContainer(), depth, size);
}
bool SizeElement(const Table& t, uint32_t depth, uint64_t* size) {
    *size += 4;
    return SizeTable(t, depth + 1, size);
}
template <typename T> bool SizeColumnT(const Column<T>& column, uint32_t depth, uint64_t* size);
template <typename T> bool SizeElement(const Column<T>& nested, uint32_t depth, uint64_t* size) {
    return SizeColumnT(nested, depth + 1, size);
}

template <typename T> bool SizeColumnT(const Column<T>& column, uint32_t depth, uint64_t* size) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    *size += sizeof(RsResColumnHeader);
    if (column.GetDefault() != nullptr && !SizeElement(*column.GetDefault(), depth, size))
        return false;
    for (const T& element : column.Elements())
        if (!SizeElement(element, depth, size))
            return false;
    return true;
}

// Adds nothing for an unknown element type (traced).
bool SizeColumn(const UtTable::Array& column, uint32_t depth, uint64_t* size) {
    bool ok = true;
    if (!RsResVisitColumn(column, [&](const auto& c) { ok = SizeColumnT(c, depth, size); }))
        UtDebugPrint("WARNING:  RsTableArrayResSize -- unknown data type %X\n", column.GetType());
    return ok;
}

bool SizeTable(const Table& table, uint32_t depth, uint64_t* size) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    for (const auto& column : table.columns) {
        uint64_t columnSize = 0;
        if (!SizeColumn(*column, depth, &columnSize))
            return false;
        if (columnSize == 0)
            break;
        *size += columnSize + 4;
    }
    return true;
}

// The bytes of one entry. false: nested deeper than a reader accepts.
bool SizeEntry(const UtVariant& value, uint32_t depth, uint64_t* size) {
    switch (value.GetType()) {
    case UT_TYPE_ULONG:
    case UT_TYPE_SLONG:
    case UT_TYPE_FLOAT:
    case UT_TYPE_VOIDPTR:
        *size += sizeof(RsResEntry);
        return true;
    case UT_TYPE_STRING:
        *size += sizeof(RsResEntry) + RsResPadded(TextLength(value.GetUtString()));
        return true;
    case UT_TYPE_VECTOR3D:
        *size += sizeof(RsResEntry) + 12;
        return true;
    case UT_TYPE_UTDICT:
        *size += sizeof(RsResEntry);
        return SizeDict(value.GetUtDict(), depth + 1, size);
    case UT_TYPE_UTDATA:
        *size += sizeof(RsResEntry);
        return SizeDict(value.GetUtData().GetRootContainer(), depth + 1, size);
    case UT_TYPE_UTTABLE:
        *size += sizeof(RsResEntry);
        return SizeTable(value.GetUtTable(), depth + 1, size);
    default:
        return true;
    }
}

// A sum, so the entries are visited in any order: a large dictionary through
// its index rather than by walking its tree, which is the slow part of
// writing one whose nodes lie scattered in memory.
bool SizeDict(const UtDict& dict, uint32_t depth, uint64_t* size) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    bool ok = true;
    dict.ForEachUnordered([&](UtKeyId, const UtVariant& value) {
        if (ok)
            ok = SizeEntry(value, depth, size);
    });
    return ok;
}

// --- Filling ----------------------------------------------------------------

struct Out {
    Out(uint8_t* to, uint64_t start, const UtEndian* order)
        : base(to), at(start), converter(order), reverse(RsResReverses(order)) {}
    uint8_t* base;
    uint64_t at;
    const UtEndian* converter;
    bool reverse; // the converter reverses the bytes of each value

    void Word(uint32_t v) {
        if (reverse)
            v = __builtin_bswap32(v);
        std::memcpy(base + at, &v, 4);
        at += 4;
    }
    void Patch(uint64_t where, uint32_t v) {
        if (reverse)
            v = __builtin_bswap32(v);
        std::memcpy(base + where, &v, 4);
    }
    // Elements that are runs of 32-bit words in memory, copied whole.
    void Words(const void* words, uint64_t count) {
        if (count == 0)
            return;
        if (reverse)
            RsResCopyReversedWords(base + at, static_cast<const uint8_t*>(words), count);
        else
            std::memcpy(base + at, words, 4 * count);
        at += 4 * count;
    }
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Word(bits);
    }
    // The text in its encoding, UTF-16 units converted, then zero padding.
    void Text(const UtString& s) {
        const uint32_t length = TextLength(s);
        const char* chars = s.Buffer()->characters;
        if (length != 0)
            std::memcpy(base + at, chars, length);
        if (StoredEncoding(s) == R0_TEXT_UTF16 && reverse)
            RsResReverseUnits(base + at, length / 2);
        const uint64_t padded = RsResPadded(length);
        std::memset(base + at + length, 0, padded - length);
        at += padded;
    }
};

uint32_t FillDict(const UtDict& dict, Out& out);
uint32_t FillTable(const Table& table, Out& out);

void FillElement(uint32_t v, Out& out) {
    out.Word(v);
}
void FillElement(int32_t v, Out& out) {
    out.Word(static_cast<uint32_t>(v));
}
void FillElement(float v, Out& out) {
    out.Float(v);
}
void FillElement(const MpVector3D& v, Out& out) {
    out.Float(v.x);
    out.Float(v.y);
    out.Float(v.z);
}
void FillElement(const UtString& s, Out& out) {
    out.Word(12 + static_cast<uint32_t>(RsResPadded(TextLength(s))));
    out.Word(TextLength(s));
    out.Word(StoredEncoding(s));
    out.Text(s);
}
void FillElement(const UtDict& d, Out& out) {
    const uint64_t countAt = out.at;
    out.Word(0);
    out.Patch(countAt, FillDict(d, out));
}
void FillElement(const UtData& d, Out& out) {
    FillElement(d.GetRootContainer(), out);
}
void FillElement(const Table& t, Out& out) {
    const uint64_t countAt = out.at;
    out.Word(0);
    out.Patch(countAt, FillTable(t, out));
}
template <typename T> void FillColumnT(const Column<T>& column, Out& out);
template <typename T> void FillElement(const Column<T>& nested, Out& out) {
    FillColumnT(nested, out);
}

template <typename T> void FillColumnT(const Column<T>& column, Out& out) {
    const uint64_t start = out.at;
    out.Word(column.GetDefault() != nullptr ? RS_RES_COLUMN_HAS_DEFAULT : 0);
    out.Word(column.GetType());
    out.Word(0);
    out.Word(column.GetCount());
    if (column.GetDefault() != nullptr)
        FillElement(*column.GetDefault(), out);
    if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, MpVector3D>) {
        // Numbers lie in memory as they are stored: words, three a vector.
        static_assert(sizeof(T) % 4 == 0);
        out.Words(column.Elements().data(), column.Elements().size() * (sizeof(T) / 4));
    } else {
        for (const T& element : column.Elements())
            FillElement(element, out);
    }
    out.Patch(start + 8, static_cast<uint32_t>(out.at - start));
}

uint32_t FillTable(const Table& table, Out& out) {
    uint32_t written = 0;
    for (uint32_t c = 0; c < table.GetColumnCount(); ++c) {
        const UtTable::Array& column = *table.columns[c];
        if (!RsResVisitColumn(column, [&](const auto& typed) { FillColumnT(typed, out); }))
            break;
        out.Word(c < table.columnTags.size() ? table.columnTags[c] : 0);
        ++written;
    }
    return written;
}

void FillEntry(Out& out, uint32_t key, uint32_t type, uint32_t encoding, uint32_t size,
               uint32_t value) {
    out.Word(key);
    out.Word(type);
    out.Word(encoding);
    out.Word(size);
    out.Word(value);
}

// One entry; false for a type that is not written (skipped, traced).
bool FillOne(UtKeyId key, const UtVariant& value, Out& out) {
    const uint64_t start = out.at;
    const uint32_t type = value.GetType();
    switch (type) {
    case UT_TYPE_ULONG:
        FillEntry(out, key, type, 0, 4, value.GetU32Const());
        break;
    case UT_TYPE_SLONG:
        FillEntry(out, key, type, 0, 4, static_cast<uint32_t>(value.GetS32Const()));
        break;
    case UT_TYPE_FLOAT: {
        const float f = value.GetF32Const();
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        FillEntry(out, key, type, 0, 4, bits);
        break;
    }
    case UT_TYPE_VOIDPTR: // pointers mean nothing outside this run
        FillEntry(out, key, type, 0, 4, 0);
        break;
    case UT_TYPE_STRING: {
        const UtString& s = value.GetUtString();
        const uint32_t length = TextLength(s);
        FillEntry(out, key, type, StoredEncoding(s), 4 + static_cast<uint32_t>(RsResPadded(length)),
                  length);
        out.Text(s);
        break;
    }
    case UT_TYPE_VECTOR3D: {
        const MpVector3D& v = value.GetMpVector3D();
        FillEntry(out, key, type, 0, 16, 3);
        FillElement(v, out);
        break;
    }
    case UT_TYPE_UTDICT:
    case UT_TYPE_UTDATA: {
        const UtDict& nested =
            type == UT_TYPE_UTDICT ? value.GetUtDict() : value.GetUtData().GetRootContainer();
        FillEntry(out, key, type, 0, 0, 0);
        out.Patch(start + 16, FillDict(nested, out));
        break;
    }
    case UT_TYPE_UTTABLE:
        FillEntry(out, key, type, 0, 0, 0);
        out.Patch(start + 16, FillTable(value.GetUtTable(), out));
        break;
    default:
        UtDebugPrint("ERROR: RsDictResFill, skipping unsupported type %X\n", type);
        return false;
    }
    out.Patch(start + 12, static_cast<uint32_t>(out.at - start - 16));
    return true;
}

// From this many entries a dictionary is written from a sorted list of its
// entries instead of walking its tree: the walk's node-by-node steps are
// slow when the nodes lie scattered in memory.
constexpr uint32_t kSortedFrom = 256;

struct SortedEntry {
    UtKeyId key;
    const UtVariant* value;
};

// The entries in ascending key order (a radix sort, a byte of the key a
// pass), in a block of the current heap that the caller frees; null without
// memory.
SortedEntry* SortEntries(const UtDict& dict, uint32_t count) {
    const uint64_t bytes = 2 * uint64_t(count) * sizeof(SortedEntry);
    if (bytes > std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto* entries = static_cast<SortedEntry*>(R0MemAlloc(uint32_t(bytes)));
    if (entries == nullptr)
        return nullptr;
    SortedEntry* from = entries;
    SortedEntry* to = entries + count;
    // The counts of every pass are taken while the entries are gathered.
    uint32_t starts[4][256] = {};
    uint32_t n = 0;
    dict.ForEachUnordered([&](UtKeyId key, const UtVariant& value) {
        if (n < count) {
            from[n++] = {key, &value};
            for (uint32_t pass = 0; pass < 4; ++pass)
                ++starts[pass][(key >> (8 * pass)) & 0xFF];
        }
    });
    for (uint32_t pass = 0; pass < 4; ++pass) {
        uint32_t sum = 0;
        for (uint32_t& start : starts[pass]) {
            const uint32_t c = start;
            start = sum;
            sum += c;
        }
        const uint32_t shift = 8 * pass;
        for (uint32_t i = 0; i < n; ++i)
            to[starts[pass][(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // Four passes: the sorted list is back in the first half.
    return entries;
}

// The entries of a sorted list lie scattered: each pass asks for the next
// ones early.
constexpr uint32_t kAhead = 8;

bool SizeSorted(const SortedEntry* sorted, uint32_t count, uint32_t depth, uint64_t* size) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(sorted[i + kAhead].value);
        if (!SizeEntry(*sorted[i].value, depth, size))
            return false;
    }
    return true;
}

uint32_t FillSorted(const SortedEntry* sorted, uint32_t count, Out& out) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(sorted[i + kAhead].value);
        written += FillOne(sorted[i].key, *sorted[i].value, out) ? 1 : 0;
    }
    return written;
}

uint32_t FillDict(const UtDict& dict, Out& out) {
    const uint32_t count = dict.GetCount();
    if (count >= kSortedFrom) {
        if (SortedEntry* sorted = SortEntries(dict, count)) {
            const uint32_t written = FillSorted(sorted, count, out);
            R0MemFree(sorted);
            return written;
        }
    }
    uint32_t written = 0;
    for (const auto& [key, value] : dict)
        written += FillOne(key, value, out) ? 1 : 0;
    return written;
}

uint32_t Clamp(uint64_t size) {
    return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(size);
}

} // namespace

uint32_t RsDictResSize(const UtDict& dict) {
    uint64_t size = 0;
    SizeDict(dict, 0, &size);
    return Clamp(size);
}

uint32_t RsTableResSize(const UtTable& table) {
    uint64_t size = 0;
    SizeTable(table, 0, &size);
    return Clamp(size);
}

uint32_t RsTableArrayResSize(const UtTable::Array& column) {
    uint64_t size = 0;
    SizeColumn(column, 0, &size);
    return Clamp(size);
}

uint32_t RsDictResFill(const UtDict& dict, const UtEndian* converter, void* destination,
                       uint32_t* outCount) {
    Out out{static_cast<uint8_t*>(destination), 0, converter};
    const uint32_t count = FillDict(dict, out);
    if (outCount != nullptr)
        *outCount = count;
    return static_cast<uint32_t>(out.at);
}

uint32_t RsTableResFill(const UtTable& table, const UtEndian* converter, void* destination,
                        uint32_t* outCount) {
    Out out{static_cast<uint8_t*>(destination), 0, converter};
    const uint32_t count = FillTable(table, out);
    if (outCount != nullptr)
        *outCount = count;
    return static_cast<uint32_t>(out.at);
}

uint32_t RsTableArrayResFill(const UtTable::Array& column, const UtEndian* converter,
                             void* destination, bool* outFailed) {
    Out out{static_cast<uint8_t*>(destination), 0, converter};
    const bool known =
        RsResVisitColumn(column, [&](const auto& typed) { FillColumnT(typed, out); });
    if (outFailed != nullptr)
        *outFailed = !known;
    return static_cast<uint32_t>(out.at);
}

void* RsDictResCreate(const UtDict& dict, const UtEndian* converter, uint32_t* outSize) {
    if (outSize != nullptr)
        *outSize = 0;
    if (converter == nullptr)
        return nullptr;
    uint8_t order;
    switch (converter->GetTargetOrder()) {
    case UT_BYTEORDER_BIG:
        order = RS_RES_BIG_ENDIAN;
        break;
    case UT_BYTEORDER_LITTLE:
        order = RS_RES_LITTLE_ENDIAN;
        break;
    default:
        return nullptr;
    }
    // A large dictionary is listed in key order once, for its size and its
    // fill alike.
    const uint32_t entries = dict.GetCount();
    SortedEntry* sorted = entries >= kSortedFrom ? SortEntries(dict, entries) : nullptr;
    uint64_t size = sizeof(RsResHeader);
    const bool sized =
        sorted != nullptr ? SizeSorted(sorted, entries, 0, &size) : SizeDict(dict, 0, &size);
    // The fill writes every byte after the header, padding included.
    uint8_t* record = sized && size <= std::numeric_limits<uint32_t>::max()
                          ? static_cast<uint8_t*>(R0MemAlloc(static_cast<uint32_t>(size)))
                          : nullptr;
    if (record == nullptr) {
        R0MemFree(sorted);
        return nullptr;
    }
    std::memset(record, 0, sizeof(RsResHeader));
    Out out{record, sizeof(RsResHeader), converter};
    const uint32_t count =
        sorted != nullptr ? FillSorted(sorted, entries, out) : FillDict(dict, out);
    R0MemFree(sorted);
    if (out.at != size) {
        R0MemFree(record);
        return nullptr;
    }
    out.Patch(0, count);
    record[8] = order;
    if (outSize != nullptr)
        *outSize = static_cast<uint32_t>(size);
    return record;
}

void* RsDictResBuild(const UtDict& dict, const UtEndian* converter, uint32_t* outSize) {
    return RsDictResCreate(dict, converter, outSize);
}
