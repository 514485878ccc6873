// Shared pieces of the flat record form's writer, checker and reader.
#pragma once

#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Text length rounded up to whole words.
inline uint64_t RsResPadded(uint64_t length) {
    return (length + 3) & ~uint64_t(3);
}

// Whether a converter reverses the bytes of each value; the converters
// either reverse every value or leave every value as it is, so the bodies
// are converted in tight loops instead of one converter call per value.
inline bool RsResReverses(const UtEndian* converter) {
    if (converter == nullptr)
        return false;
    uint32_t probe = 0x01020304u;
    converter->SwapU32(&probe);
    return probe != 0x01020304u;
}

// Copies count 32-bit words from from to to (the same place, or places that
// do not overlap) with the bytes of each reversed: four words a step where
// the processor has 128-bit registers.
inline void RsResCopyReversedWords(uint8_t* to, const uint8_t* from, uint64_t count) {
    uint64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
        // Swap the 16-bit halves of each word, then the bytes of each half.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), v);
    }
#endif
    for (; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, from + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(to + 4 * i, &v, 4);
    }
}

// Reverses the bytes of count 32-bit words in place.
inline void RsResReverseWords(uint8_t* at, uint64_t count) {
    RsResCopyReversedWords(at, at, count);
}

// Reverses the bytes of count 16-bit units in place.
inline void RsResReverseUnits(uint8_t* at, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, at + 2 * i, 2);
        v = __builtin_bswap16(v);
        std::memcpy(at + 2 * i, &v, 2);
    }
}

inline uint32_t RsResLoadWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Calls f with the column as the TypedArray instance its type code names
// (const kept); false for an unknown code.
template <typename A, typename F> bool RsResVisitColumn(A& column, F&& f) {
    using UtT = UtTable;
    auto as = [&](auto* tag) -> auto& {
        using T = std::remove_pointer_t<decltype(tag)>;
        using Col =
            std::conditional_t<std::is_const_v<A>, const UtT::TypedArray<T>, UtT::TypedArray<T>>;
        return static_cast<Col&>(column);
    };
    switch (column.GetType()) {
    case UT_TYPE_ULONG:
        f(as((uint32_t*)nullptr));
        return true;
    case UT_TYPE_SLONG:
        f(as((int32_t*)nullptr));
        return true;
    case UT_TYPE_FLOAT:
        f(as((float*)nullptr));
        return true;
    case UT_TYPE_STRING:
        f(as((UtString*)nullptr));
        return true;
    case UT_TYPE_VECTOR3D:
        f(as((MpVector3D*)nullptr));
        return true;
    case UT_TYPE_UTDICT:
        f(as((UtDict*)nullptr));
        return true;
    case UT_TYPE_UTTABLE:
        f(as((UtTable*)nullptr));
        return true;
    case UT_TYPE_UTDATA:
        f(as((UtData*)nullptr));
        return true;
    case UT_TYPE_ULONG_ARRAY:
        f(as((UtT::TypedArray<uint32_t>*)nullptr));
        return true;
    case UT_TYPE_SLONG_ARRAY:
        f(as((UtT::TypedArray<int32_t>*)nullptr));
        return true;
    case UT_TYPE_FLOAT_ARRAY:
        f(as((UtT::TypedArray<float>*)nullptr));
        return true;
    case UT_TYPE_STRING_ARRAY:
        f(as((UtT::TypedArray<UtString>*)nullptr));
        return true;
    case UT_TYPE_VECTOR3D_ARRAY:
        f(as((UtT::TypedArray<MpVector3D>*)nullptr));
        return true;
    case UT_TYPE_UTDICT_ARRAY:
        f(as((UtT::TypedArray<UtDict>*)nullptr));
        return true;
    case UT_TYPE_UTTABLE_ARRAY:
        f(as((UtT::TypedArray<UtTable>*)nullptr));
        return true;
    case UT_TYPE_UTDATA_ARRAY:
        f(as((UtT::TypedArray<UtData>*)nullptr));
        return true;
    default:
        return false;
    }
}

// The checking walk over a stored body (rs_dict_res_check.cpp). It reads
// every word once through swap (null: native), and with write stores the
// swapped words back, which is the in-place conversion. Every function
// takes the bound its part must stay within and gives where the part ends.
struct RsResWalk {
    RsResWalk(uint8_t* at, const UtEndian* converter, bool store)
        : base(at), swap(converter), write(store), reverse(RsResReverses(converter)) {}
    uint8_t* base;
    const UtEndian* swap;
    bool write;
    bool reverse; // swap reverses the bytes of each value
};
bool RsResWalkDict(RsResWalk& w, uint64_t at, uint64_t end, uint32_t count, uint32_t depth,
                   uint64_t* next);
bool RsResWalkTable(RsResWalk& w, uint64_t at, uint64_t end, uint32_t count, uint32_t depth,
                    uint64_t* next);
bool RsResWalkElements(RsResWalk& w, uint64_t at, uint64_t end, uint32_t flags, uint32_t type,
                       uint32_t count, uint32_t depth, uint64_t* next);

// Native checks of converted bodies.
inline RsResWalk RsResNativeCheck(const void* base) {
    return RsResWalk{static_cast<uint8_t*>(const_cast<void*>(base)), nullptr, false};
}
