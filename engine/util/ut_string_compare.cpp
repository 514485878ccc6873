// Comparing and searching strings.
#include "engine/util/ut_string.h"

#include "engine/host/host_text.h"
#include "engine/util/ut_string_local.h"

#include <cstring>

using namespace ut_str;

namespace {
bool Comparable(const UtStrBuffer* s) {
    // A UTF-8 buffer fails this test, so comparisons return UT_STR_INCOMPARABLE and searches
    // UT_STR_NO_POSITION.
    return s->encoding == R0_TEXT_ANSI || s->encoding == R0_TEXT_UTF16;
}

// s in UTF-16: converted in place when writable, else through a clone.
UtStrBuffer* InWide(UtStrBuffer* s, CloneHolder& holder) {
    if (s->encoding == R0_TEXT_UTF16)
        return s;
    if (UtStrSetEncoding(s, R0_TEXT_UTF16) == R0_TEXT_UTF16)
        return s;
    // The holder owns the clone, so the returned pointer is valid only while the caller's holder
    // lives. If the conversion below fails, the holder still deletes the clone.
    UtStrBuffer* clone = holder.Take(UtStrClone(s));
    if (clone == nullptr || UtStrSetEncoding(clone, R0_TEXT_UTF16) != R0_TEXT_UTF16)
        return nullptr;
    return clone;
}

// Brings a and b to one encoding; false when that cannot be done.
bool Match(UtStrBuffer*& a, UtStrBuffer*& b, CloneHolder& holderA, CloneHolder& holderB) {
    // Both encodings are checked before any conversion, so an unsupported partner does not cause
    // the other string to be converted.
    if (!Comparable(a) || !Comparable(b))
        return false;
    if (a->encoding == b->encoding)
        return true;
    // The parameters are references: the caller's pointers may now point to clones. Callers must
    // read lengths, characters and encoding only after this call. The string that is already
    // UTF-16 comes back unchanged.
    a = InWide(a, holderA);
    b = InWide(b, holderB);
    return a != nullptr && b != nullptr;
}

int32_t Sign(int v) {
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

char16_t UnitAt(const char* p) {
    // Copied rather than read through a char16_t pointer, because the text may sit at an odd
    // address.
    char16_t u;
    std::memcpy(&u, p, 2);
    return u;
}

unsigned char LowerAscii(unsigned char c) {
    // Folds only A to Z, for example 'A' (65) to 'a' (97). Bytes from 0x80 up stay as they are.
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// n bytes of two texts in one encoding: -1, 0 or 1.
int32_t CompareBytes(const char* x, const char* y, uint32_t n, uint32_t encoding, uint32_t flags) {
    bool ignoreCase = (flags & UT_STR_IGNORE_CASE) != 0;
    // Drops a trailing half unit: 5 bytes are compared as 4. The loop over units below relies on n
    // being even.
    if (encoding == R0_TEXT_UTF16)
        n &= ~1u;
    // Returns before the pointers are used, since an empty string may have null characters.
    if (n == 0)
        return 0;
    if (!ignoreCase)
        return Sign(std::memcmp(x, y, n));
    if (encoding == R0_TEXT_ANSI) {
        for (uint32_t i = 0; i < n; ++i) {
            unsigned char a = LowerAscii(static_cast<unsigned char>(x[i]));
            unsigned char b = LowerAscii(static_cast<unsigned char>(y[i]));
            if (a != b)
                return a < b ? -1 : 1;
        }
        return 0;
    }
    for (uint32_t i = 0; i < n; i += 2) {
        // Both units are lowered before the test, so the result orders the lowered forms and not
        // the stored ones.
        char16_t a = HostTextLowerWide(UnitAt(x + i));
        char16_t b = HostTextLowerWide(UnitAt(y + i));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// Compares the first min of two lengths, then the shorter is smaller.
int32_t CompareSpans(const char* x, uint32_t lx, const char* y, uint32_t ly, uint32_t encoding,
                     uint32_t flags) {
    // Lengths are in bytes. "ab" against "abc" ties over 2 bytes, then 2 < 3 gives -1.
    int32_t r = CompareBytes(x, y, lx < ly ? lx : ly, encoding, flags);
    if (r != 0)
        return r;
    return lx < ly ? -1 : (lx > ly ? 1 : 0);
}

bool InSet(const char* c, const UtStrBuffer* set, uint32_t charSize, uint32_t flags) {
    // The bound leaves out a trailing half unit. The set must already share the encoding of c,
    // which Match sees to in FindSet.
    for (uint32_t k = 0; k + charSize <= set->length; k += charSize)
        if (CompareBytes(c, set->characters + k, charSize, set->encoding, flags) == 0)
            return true;
    return false;
}

// The four set searches: upwards or downwards, for a character in the set or
// for one outside it.
int32_t FindSet(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags, bool upwards,
                bool wantInSet) {
    CloneHolder holderS, holderSet;
    // An empty set finds nothing, even in the searches for a character outside the set.
    if (!Match(s, set, holderS, holderSet) || IsEmpty(s) || IsEmpty(set))
        return UT_STR_NO_POSITION;
    uint32_t charSize = CharSize(s->encoding);
    int64_t count = UtStrGetCharCount(s);
    if (upwards) {
        // Upwards, a negative start finds nothing, and neither does one at or past the end.
        for (int64_t pos = start; start >= 0 && pos < count; ++pos)
            if (InSet(s->characters + pos * charSize, set, charSize, flags) == wantInSet)
                return int32_t(pos);
        return UT_STR_NO_POSITION;
    }
    if (start < -1)
        return UT_STR_NO_POSITION;
    // Downwards, -1 or a start past the end means the last character: with 5 characters, -1 and 9
    // both begin at 4.
    int64_t from = (start == -1 || start >= count) ? count - 1 : start;
    for (int64_t pos = from; pos >= 0; --pos)
        if (InSet(s->characters + pos * charSize, set, charSize, flags) == wantInSet)
            return int32_t(pos);
    return UT_STR_NO_POSITION;
}
} // namespace

int32_t UtStrCompare(UtStrBuffer* a, UtStrBuffer* b, uint32_t flags) {
    // The holders stay in scope until the return, so characters that belong to a clone remain
    // valid during the comparison.
    CloneHolder holderA, holderB;
    if (!Match(a, b, holderA, holderB))
        return UT_STR_INCOMPARABLE;
    return CompareSpans(a->characters, a->length, b->characters, b->length, a->encoding, flags);
}

int32_t UtStrCompareRange(UtStrBuffer* a, int32_t startA, UtStrBuffer* b, int32_t startB,
                          uint32_t count, uint32_t flags) {
    CloneHolder holderA, holderB;
    if (!Match(a, b, holderA, holderB))
        return UT_STR_INCOMPARABLE;
    uint32_t bytesA = 0, bytesB = 0;
    // Taken after Match, so the offsets apply to the shared encoding. Span cuts the count at the
    // end of the text: "abc" from 1 with count 10 compares "bc". A start outside either text makes
    // the pair incomparable.
    const char* pa = Span(a, startA, count, &bytesA);
    const char* pb = Span(b, startB, count, &bytesB);
    if (pa == nullptr || pb == nullptr)
        return UT_STR_INCOMPARABLE;
    return CompareSpans(pa, bytesA, pb, bytesB, a->encoding, flags);
}

int32_t UtStrFind(UtStrBuffer* haystack, int32_t start, UtStrBuffer* needle, uint32_t flags) {
    CloneHolder holderH, holderN;
    if (!Match(haystack, needle, holderH, holderN) || IsEmpty(haystack))
        return UT_STR_NO_POSITION;
    // An empty needle matches at start itself, provided that start is a position UtStrGetCharPtr
    // accepts.
    if (IsEmpty(needle))
        return UtStrGetCharPtr(haystack, start, nullptr, nullptr) != nullptr ? start
                                                                             : UT_STR_NO_POSITION;
    // The 64-bit counter can step past INT32_MAX without overflow, which ends the loop.
    for (int64_t pos = start; pos <= INT32_MAX; ++pos) {
        const char* p = UtStrGetCharPtr(haystack, int32_t(pos), nullptr, nullptr);
        // Stops once fewer bytes remain than the needle needs. For "lo" in "hello", position 3
        // leaves 2 bytes and is compared; position 4 would leave 1 and end the search. This also
        // keeps CompareBytes inside the haystack.
        if (p == nullptr || haystack->length - uint32_t(p - haystack->characters) < needle->length)
            break;
        if (CompareBytes(p, needle->characters, needle->length, haystack->encoding, flags) == 0)
            return int32_t(pos);
        // A start of -1 gets a single try; without this break the search would carry on from
        // position 0.
        if (pos == -1)
            break;
    }
    return UT_STR_NO_POSITION;
}

int32_t UtStrFindLast(UtStrBuffer* haystack, int32_t start, UtStrBuffer* needle, uint32_t flags) {
    CloneHolder holderH, holderN;
    if (!Match(haystack, needle, holderH, holderN) || IsEmpty(haystack) || start < -1)
        return UT_STR_NO_POSITION;
    int64_t count = UtStrGetCharCount(haystack);
    int64_t needleCount = UtStrGetCharCount(needle);
    if (count < needleCount)
        return UT_STR_NO_POSITION;
    // A start past the last character counts as the end.
    int64_t from = (start == -1 || start >= count) ? count - 1 : start;
    // An empty needle matches at the clamped start.
    if (needleCount == 0)
        return int32_t(from);
    uint32_t charSize = CharSize(haystack->encoding);
    // The whole match must lie at or before from. With 5 characters, a needle of 2 and start -1,
    // from is 4 and the first try is at 3. If the needle does not fit before from, pos begins
    // negative and the loop is skipped.
    for (int64_t pos = from - needleCount + 1; pos >= 0; --pos)
        if (CompareBytes(haystack->characters + pos * charSize, needle->characters, needle->length,
                         haystack->encoding, flags) == 0)
            return int32_t(pos);
    return UT_STR_NO_POSITION;
}

int32_t UtStrFindFirstOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags) {
    return FindSet(s, start, set, flags, true, true);
}

int32_t UtStrFindLastOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags) {
    return FindSet(s, start, set, flags, false, true);
}

int32_t UtStrFindFirstNotOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags) {
    // Finds the first character at or after start that is not in the set, as when skipping leading
    // blanks.
    return FindSet(s, start, set, flags, true, false);
}

int32_t UtStrFindLastNotOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags) {
    return FindSet(s, start, set, flags, false, false);
}
