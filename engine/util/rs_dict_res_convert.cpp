// Checking and converting stored records in place.
//
// One walk serves both: it reads every word of the body once through the
// converter and steers by the converted values. A record is first walked
// without writing; only when the whole walk holds is it walked again with
// the converted words stored back, so a refused record keeps every byte.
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

namespace {

bool Word(RsResWalk& w, uint64_t at, uint64_t end, uint32_t* out) {
    if (at + 4 > end)
        return false;
    uint32_t v = RsResLoadWord(w.base + at);
    if (w.reverse) {
        v = __builtin_bswap32(v);
        if (w.write)
            std::memcpy(w.base + at, &v, 4);
    }
    *out = v;
    return true;
}

bool Words(RsResWalk& w, uint64_t at, uint64_t end, uint32_t count) {
    uint32_t v;
    for (uint32_t i = 0; i < count; ++i)
        if (!Word(w, at + 4 * uint64_t(i), end, &v))
            return false;
    return true;
}

// Stored text: encoding 0, 2 or 3, whole units for UTF-16, which are swapped.
bool Text(RsResWalk& w, uint64_t at, uint64_t end, uint32_t length, uint32_t encoding) {
    if (encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF8 && encoding != R0_TEXT_UTF16)
        return false;
    if (at + RsResPadded(length) > end)
        return false;
    if (encoding != R0_TEXT_UTF16)
        return true;
    if (length % 2 != 0)
        return false;
    if (w.reverse && w.write)
        RsResReverseUnits(w.base + at, length / 2);
    return true;
}

bool Column(RsResWalk& w, uint64_t at, uint64_t end, uint32_t expectedType, uint32_t depth,
            uint64_t* next, uint32_t* count) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    uint32_t flags, type, byteSize;
    if (!Word(w, at, end, &flags) || !Word(w, at + 4, end, &type) ||
        !Word(w, at + 8, end, &byteSize) || !Word(w, at + 12, end, count))
        return false;
    if (type < UT_TYPE_ULONG || type > UT_TYPE_UTDATA_ARRAY ||
        (expectedType != UT_TYPE_NONE && type != expectedType))
        return false;
    const uint64_t columnEnd = at + byteSize;
    if (byteSize < sizeof(RsResColumnHeader) || columnEnd > end)
        return false;
    uint64_t elementsEnd;
    if (!RsResWalkElements(w, at + 16, columnEnd, flags, type, *count, depth, &elementsEnd) ||
        elementsEnd != columnEnd)
        return false;
    *next = columnEnd;
    return true;
}

} // namespace

bool RsResWalkElements(RsResWalk& w, uint64_t at, uint64_t end, uint32_t flags, uint32_t type,
                       uint32_t count, uint32_t depth, uint64_t* next) {
    const uint64_t total = uint64_t(count) + ((flags & RS_RES_COLUMN_HAS_DEFAULT) ? 1 : 0);
    if (type == UT_TYPE_ULONG || type == UT_TYPE_SLONG || type == UT_TYPE_FLOAT ||
        type == UT_TYPE_VECTOR3D) {
        // Fixed-size numbers: one bound for the whole run of words.
        const uint64_t words = total * (type == UT_TYPE_VECTOR3D ? 3 : 1);
        if (at + 4 * words > end)
            return false;
        if (w.reverse && w.write)
            RsResReverseWords(w.base + at, words);
        *next = at + 4 * words;
        return true;
    }
    for (uint64_t i = 0; i < total; ++i) {
        uint32_t n;
        switch (type) {
        case UT_TYPE_ULONG:
        case UT_TYPE_SLONG:
        case UT_TYPE_FLOAT:
            if (!Word(w, at, end, &n))
                return false;
            at += 4;
            break;
        case UT_TYPE_VECTOR3D:
            if (!Words(w, at, end, 3))
                return false;
            at += 12;
            break;
        case UT_TYPE_STRING: {
            uint32_t elementSize, length, encoding;
            if (!Word(w, at, end, &elementSize) || !Word(w, at + 4, end, &length) ||
                !Word(w, at + 8, end, &encoding))
                return false;
            if (elementSize != 12 + RsResPadded(length) || !Text(w, at + 12, end, length, encoding))
                return false;
            at += elementSize;
            break;
        }
        case UT_TYPE_UTDICT:
        case UT_TYPE_UTDATA:
            if (!Word(w, at, end, &n) || !RsResWalkDict(w, at + 4, end, n, depth + 1, &at))
                return false;
            break;
        case UT_TYPE_UTTABLE:
            if (!Word(w, at, end, &n) || !RsResWalkTable(w, at + 4, end, n, depth + 1, &at))
                return false;
            break;
        default: // an array column: each element a column record of the type below
            if (type % 2 == 0 || !Column(w, at, end, type - 1, depth + 1, &at, &n))
                return false;
            break;
        }
    }
    *next = at;
    return true;
}

bool RsResWalkDict(RsResWalk& w, uint64_t at, uint64_t end, uint32_t count, uint32_t depth,
                   uint64_t* next) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key, type, encoding, size, value;
        if (!Word(w, at, end, &key) || !Word(w, at + 4, end, &type) ||
            !Word(w, at + 8, end, &encoding) || !Word(w, at + 12, end, &size))
            return false;
        const uint64_t entryEnd = at + 16 + uint64_t(size);
        if (size < 4 || entryEnd > end || !Word(w, at + 16, entryEnd, &value))
            return false;
        uint64_t nestedEnd = entryEnd;
        bool ok = true;
        switch (type) {
        case UT_TYPE_ULONG:
        case UT_TYPE_SLONG:
        case UT_TYPE_FLOAT:
        case UT_TYPE_VOIDPTR:
            ok = size == 4;
            break;
        case UT_TYPE_STRING:
            ok = size == 4 + RsResPadded(value) && Text(w, at + 20, entryEnd, value, encoding);
            break;
        case UT_TYPE_VECTOR3D:
            ok = size == 16 && value == 3 && Words(w, at + 20, entryEnd, 3);
            break;
        case UT_TYPE_UTDICT:
        case UT_TYPE_UTDATA:
            ok = RsResWalkDict(w, at + 20, entryEnd, value, depth + 1, &nestedEnd);
            break;
        case UT_TYPE_UTTABLE:
            ok = RsResWalkTable(w, at + 20, entryEnd, value, depth + 1, &nestedEnd);
            break;
        default: // never written; skipped by its size
            break;
        }
        if (!ok || nestedEnd != entryEnd)
            return false;
        at = entryEnd;
    }
    *next = at;
    return true;
}

bool RsResWalkTable(RsResWalk& w, uint64_t at, uint64_t end, uint32_t count, uint32_t depth,
                    uint64_t* next) {
    if (depth > RS_RES_MAX_DEPTH)
        return false;
    uint32_t rows = 0;
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t elements, tag;
        if (!Column(w, at, end, UT_TYPE_NONE, depth, &at, &elements) || !Word(w, at, end, &tag))
            return false;
        // Every column holds one element per row.
        if (c == 0)
            rows = elements;
        else if (elements != rows)
            return false;
        at += 4;
    }
    *next = at;
    return true;
}

namespace {

RsIdMapRemapHook g_remapHook = nullptr;

enum class Body { Dict, Table, IdMap };

bool WalkBody(RsResWalk& w, uint64_t length, uint32_t count, Body body) {
    uint64_t end = 0;
    switch (body) {
    case Body::Dict:
        return RsResWalkDict(w, sizeof(RsResHeader), length, count, 0, &end);
    case Body::Table:
        return RsResWalkTable(w, sizeof(RsResHeader), length, count, 0, &end);
    case Body::IdMap:
        if (sizeof(RsResHeader) + uint64_t(count) * sizeof(RsIdMapPair) > length)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = sizeof(RsResHeader) + uint64_t(i) * sizeof(RsIdMapPair);
            uint32_t key, id;
            if (!Word(w, at, length, &key) || !Word(w, at + 4, length, &id))
                return false;
            if (w.write && id != 0xFFFFFFFFu && g_remapHook != nullptr) {
                id = g_remapHook(id);
                std::memcpy(w.base + at + 4, &id, 4);
            }
        }
        return true;
    }
    return false;
}

int32_t Convert(void* record, uint32_t length, const UtEndian* converter, Body body) {
    if (record == nullptr || length < sizeof(RsResHeader))
        return RS_RES_ERR_BAD_RECORD;
    uint8_t* base = static_cast<uint8_t*>(record);
    RsResHeader header;
    std::memcpy(&header, base, sizeof header);
    const uint32_t source = (header.byteOrder & 1) ? UT_BYTEORDER_BIG : UT_BYTEORDER_LITTLE;
    if (converter == nullptr)
        converter = UtEndianGetConverter(source, UT_BYTEORDER_NATIVE);
    else if (converter->GetSourceOrder() != source)
        return RS_RES_ERR_WRONG_ORDER;
    const uint32_t flags = header.stateFlags;
    if (flags & RS_RES_BODY_CONVERTED)
        return (flags & RS_RES_COUNT_CONVERTED) ? RS_RES_OK : RS_RES_ERR_BAD_RECORD;
    uint32_t count = header.count;
    if (!(flags & RS_RES_COUNT_CONVERTED))
        converter->SwapU32(&count);
    RsResWalk check{base, converter, false};
    if (!WalkBody(check, length, count, body))
        return RS_RES_ERR_BAD_RECORD;
    RsResWalk convert{base, converter, true};
    WalkBody(convert, length, count, body);
    header.count = count;
    header.stateFlags = flags | RS_RES_COUNT_CONVERTED | RS_RES_BODY_CONVERTED;
    std::memcpy(base, &header, 8);
    return RS_RES_OK;
}

} // namespace

int32_t RsDictResConvert(void* record, uint32_t length, const UtEndian* converter) {
    return Convert(record, length, converter, Body::Dict);
}

int32_t RsTableResConvert(void* record, uint32_t length, const UtEndian* converter) {
    return Convert(record, length, converter, Body::Table);
}

int32_t RsIdMapResConvert(void* record, uint32_t length, const UtEndian* converter) {
    return Convert(record, length, converter, Body::IdMap);
}

void RsIdMapSetRemapHook(RsIdMapRemapHook hook) {
    g_remapHook = hook;
}

uint32_t RsIdMapResFind(const void* record, uint32_t length, UtKeyId key) {
    if (record == nullptr || length < sizeof(RsResHeader))
        return 0xFFFFFFFFu;
    RsResHeader header;
    std::memcpy(&header, record, sizeof header);
    const uint32_t converted = RS_RES_COUNT_CONVERTED | RS_RES_BODY_CONVERTED;
    if ((header.stateFlags & converted) != converted ||
        sizeof(RsResHeader) + uint64_t(header.count) * sizeof(RsIdMapPair) > length)
        return 0xFFFFFFFFu;
    const uint8_t* pairs = static_cast<const uint8_t*>(record) + sizeof(RsResHeader);
    uint32_t low = 0, high = header.count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const uint32_t midKey = RsResLoadWord(pairs + uint64_t(mid) * 8);
        if (midKey == key)
            return RsResLoadWord(pairs + uint64_t(mid) * 8 + 4);
        if (midKey < key)
            low = mid + 1;
        else
            high = mid;
    }
    return 0xFFFFFFFFu;
}
