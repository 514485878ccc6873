// String records: creation, lifetime, queries and in-place conversion.
#include "engine/util/ut_string.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_string_local.h"

#include <cstring>

using namespace ut_str;

namespace {
uint32_t g_nativeEncoding = R0_TEXT_ANSI;

// A shared empty text, long enough to read as 8-bit or UTF-16.
const char kEmptyText[4] = {0, 0, 0, 0};

// The address just past the record, so it is meaningful only for a record that was laid out with
// its bytes directly behind it.
char* InlineBytes(UtStrBuffer* s) {
    return reinterpret_cast<char*>(s + 1);
}

void SetUp(UtStrBuffer* s, uint32_t flags, uint32_t capacity, char* characters) {
    s->flags = flags;
    s->encoding = R0_TEXT_ANSI;
    s->reserved = 0;
    s->length = 0;
    s->capacity = capacity;
    s->characters = characters;
    // Two zero bytes make the empty text terminated whether it is read as 8-bit or UTF-16.
    if (characters != nullptr && capacity >= 2) {
        characters[0] = 0;
        characters[1] = 0;
    }
}

// A heap block of record plus inline bytes (n rounded up to 4, 0 gives 4).
UtStrBuffer* NewInlineBlock(uint32_t n, uint32_t flags) {
    // The sum is taken in 64 bits because an n near the 32-bit limit would wrap to a tiny block.
    // For example, n = 5 gives 8 bytes.
    uint64_t rounded = n == 0 ? 4 : (uint64_t(n) + 3) & ~uint64_t(3);
    if (rounded + sizeof(UtStrBuffer) > 0xFFFFFFFFu)
        return nullptr;
    auto* s = static_cast<UtStrBuffer*>(R0MemAlloc(uint32_t(rounded + sizeof(UtStrBuffer))));
    if (s != nullptr)
        SetUp(s, flags, uint32_t(rounded), InlineBytes(s));
    return s;
}

// Encoding and byte count a text takes once stored: UTF-8 becomes UTF-16.
// false for an unknown encoding or a failed measurement.
bool StoredSize(const void* bytes, uint32_t byteCount, uint32_t encoding, uint32_t* outEncoding,
                uint32_t* outBytes) {
    encoding = Resolve(encoding);
    if (!Storable(encoding))
        return false;
    *outEncoding = encoding;
    *outBytes = encoding == R0_TEXT_UTF16 ? byteCount & ~1u : byteCount;
    if (encoding == R0_TEXT_UTF8) {
        *outEncoding = R0_TEXT_UTF16;
        *outBytes = 0;
        // The null destination makes this a measuring pass that only fills in the size.
        R0ConvertText(bytes, byteCount, R0_TEXT_UTF8, nullptr, outBytes, R0_TEXT_UTF16);
    }
    return true;
}

// Copy of [start, start + bytes) of s in its encoding into a new record.
UtStrBuffer* CopySpan(const UtStrBuffer* s, const char* start, uint32_t bytes, bool growable) {
    uint32_t t = TerminatorSize(s->encoding);
    UtStrBuffer* copy = growable ? UtStrNew() : NewInlineBlock(bytes + t, UT_STR_KIND_FIXED_HEAP);
    // An empty span returns here, before start is used, so start may be null. The copy then stays
    // 8-bit whatever the encoding of s.
    if (copy == nullptr || bytes == 0)
        return copy;
    // A new growable record has capacity 0, so this allocates exactly the text plus its
    // terminator. On failure the record must be deleted here, since the caller receives only null.
    if (growable && UtStrReserve(copy, bytes + t, false) != 0) {
        UtStrDelete(copy);
        return nullptr;
    }
    std::memcpy(copy->characters, start, bytes);
    copy->length = bytes;
    copy->encoding = s->encoding;
    return copy;
}

UtStrBuffer* Substring(const UtStrBuffer* s, int32_t start, uint16_t count, bool growable) {
    uint32_t bytes = 0;
    const char* p = count == 0 ? nullptr : Span(s, start, count, &bytes);
    // A start outside the text gives a null p, which becomes a zero-byte span and so an empty
    // string rather than a null result.
    return CopySpan(s, p, p ? bytes : 0, growable);
}
} // namespace

const char* ut_str::Span(const UtStrBuffer* s, int32_t start, uint32_t count, uint32_t* outBytes) {
    uint32_t charSize = 1;
    const char* p = UtStrGetCharPtr(s, start, &charSize, nullptr);
    if (p == nullptr)
        return nullptr;
    uint32_t remaining = s->length - uint32_t(p - s->characters);
    // The product is 64-bit so that a large count cannot wrap before it is cut. With 8 bytes of
    // UTF-16, start 1 and count 5, 10 bytes are asked for, 6 remain, and 6 is the result.
    uint64_t bytes = uint64_t(count) * charSize;
    *outBytes = bytes < remaining ? uint32_t(bytes) : remaining;
    return p;
}

uint32_t ut_str::MeasureText(const void* text, uint32_t encoding) {
    if (text == nullptr)
        return 0;
    if (Resolve(encoding) == R0_TEXT_UTF16) {
        const char16_t* units = static_cast<const char16_t*>(text);
        uint32_t n = 0;
        while (units[n] != 0)
            ++n;
        // The result is in bytes, not units, and leaves out the terminator: three units give 6.
        return 2 * n;
    }
    return uint32_t(std::strlen(static_cast<const char*>(text)));
}

void UtStrInitLiteral(UtStrBuffer* s, const char* text) {
    uint32_t n = MeasureText(text, R0_TEXT_ANSI);
    // The characters are passed as null because SetUp would write zeros into the borrowed text.
    // The real pointer is stored afterwards.
    SetUp(s, UT_STR_KIND_LITERAL, text ? n + 1 : 0, nullptr);
    s->length = n;
    s->characters = const_cast<char*>(text);
}

void UtStrInitLiteralW(UtStrBuffer* s, const char16_t* text) {
    uint32_t n = MeasureText(text, R0_TEXT_UTF16);
    // n is already a byte count, so three units give length 6 and capacity 8.
    SetUp(s, UT_STR_KIND_LITERAL, text ? n + 2 : 0, nullptr);
    s->encoding = R0_TEXT_UTF16;
    s->length = n;
    s->characters = reinterpret_cast<char*>(const_cast<char16_t*>(text));
}

UtStrBuffer* UtStrNew() {
    auto* s = static_cast<UtStrBuffer*>(R0MemAlloc(sizeof(UtStrBuffer)));
    if (s != nullptr)
        SetUp(s, UT_STR_KIND_GROWABLE_HEAP, 0, nullptr);
    return s;
}

UtStrBuffer* UtStrNewFixed256() {
    return NewInlineBlock(256, UT_STR_KIND_FIXED_256_HEAP);
}

UtStrBuffer* UtStrNewInline(uint32_t n) {
    return NewInlineBlock(n, UT_STR_KIND_FIXED_HEAP);
}

void UtStrInitFixed256(UtStrBuffer* s) {
    SetUp(s, UT_STR_KIND_FIXED_256, 256, InlineBytes(s));
}

UtStrBuffer* UtStrNewFromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding) {
    UtStrBuffer* s = UtStrNew();
    if (s == nullptr || bytes == nullptr || byteCount == 0)
        return s;
    uint32_t storedEncoding, storedBytes;
    // An unknown encoding ends here with an empty string, not null, unlike in UtStrNewFromText.
    if (!StoredSize(bytes, byteCount, encoding, &storedEncoding, &storedBytes) || storedBytes == 0)
        return s;
    // Reserving the converted size up front lets the write below fit without growing the block
    // again.
    if (UtStrReserve(s, storedBytes + TerminatorSize(storedEncoding), false) != 0) {
        UtStrDelete(s);
        return nullptr;
    }
    return UtStrSetBytes(s, bytes, byteCount, encoding);
}

UtStrBuffer* UtStrNewFromText(const void* text, uint32_t encoding) {
    // This check comes before measuring because MeasureText would read text of an unknown encoding
    // as 8-bit.
    if (!Storable(Resolve(encoding)))
        return nullptr;
    return UtStrNewFromBytes(text, MeasureText(text, encoding), encoding);
}

UtStrBuffer* UtStrNewInlineFromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding) {
    // These defaults still give a valid block when there is no usable text: 0 bytes plus a 1-byte
    // terminator, rounded up to 4.
    uint32_t storedEncoding = R0_TEXT_ANSI, storedBytes = 0;
    if (bytes == nullptr || !StoredSize(bytes, byteCount, encoding, &storedEncoding, &storedBytes))
        storedBytes = 0;
    UtStrBuffer* s =
        NewInlineBlock(storedBytes + TerminatorSize(storedEncoding), UT_STR_KIND_FIXED_HEAP);
    if (s != nullptr && storedBytes != 0)
        UtStrSetBytes(s, bytes, byteCount, encoding);
    return s;
}

UtStrBuffer* UtStrNewFixed256FromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding) {
    // The writer cuts the text to what the 256 bytes hold with a terminator.
    UtStrBuffer* s = UtStrNewFixed256();
    if (s != nullptr && bytes != nullptr && byteCount != 0)
        UtStrSetBytes(s, bytes, byteCount, encoding);
    return s;
}

UtStrBuffer* UtStrNewFixed256FromText(const void* text, uint32_t encoding) {
    encoding = Resolve(encoding);
    // UTF-8 is refused here, although UtStrNewFixed256FromBytes has no such check.
    if (encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF16)
        return nullptr;
    return UtStrNewFixed256FromBytes(text, MeasureText(text, encoding), encoding);
}

UtStrBuffer* UtStrClone(const UtStrBuffer* s) {
    return CopySpan(s, s->characters, IsEmpty(s) ? 0 : s->length, true);
}

UtStrBuffer* UtStrCloneInline(const UtStrBuffer* s) {
    return CopySpan(s, s->characters, IsEmpty(s) ? 0 : s->length, false);
}

UtStrBuffer* UtStrSubstring(const UtStrBuffer* s, int32_t start, uint16_t count) {
    return Substring(s, start, count, true);
}

UtStrBuffer* UtStrSubstringInline(const UtStrBuffer* s, int32_t start, uint16_t count) {
    return Substring(s, start, count, false);
}

void UtStrDelete(UtStrBuffer* s) {
    if (s == nullptr || (s->flags & UT_STR_HEAP_RECORD) == 0 || IsLiteral(s))
        return;
    // Only growable records own a separate character block. In the fixed heap kinds the characters
    // are part of the record's own block and go with it. The characters must be freed first, as
    // their pointer is read from the record.
    if (s->flags & UT_STR_GROWABLE)
        R0MemFree(s->characters);
    R0MemFree(s);
}

void UtStrClear(UtStrBuffer* s) {
    if (s == nullptr || IsLiteral(s))
        return;
    if (IsGrowable(s)) {
        R0MemFree(s->characters);
        s->characters = nullptr;
        // Capacity 0 makes the next UtStrReserve allocate a new block instead of using the freed
        // one.
        s->capacity = 0;
    } else if (s->characters != nullptr && s->capacity != 0) {
        // One zero byte is enough because the encoding returns to 8-bit below.
        s->characters[0] = 0;
    }
    s->length = 0;
    s->encoding = R0_TEXT_ANSI;
    s->reserved = 0;
}

void UtStrResetInlinePtr(UtStrBuffer* s) {
    s->characters = InlineBytes(s);
}

uint32_t UtStrGetAllocSize(const UtStrBuffer* s) {
    // The fixed header size is used instead of sizeof, which depends on the pointer width. A
    // capacity of 256 gives 280.
    return UT_STR_STORED_HEADER_SIZE + s->capacity;
}

int32_t UtStrReserve(UtStrBuffer* s, uint32_t bytes, bool keep) {
    // A buffer that is already large enough returns before keep is looked at, so its text and
    // length survive even when keep is false.
    if (s->capacity >= bytes)
        return 0;
    if (!IsGrowable(s))
        return UT_STR_ERR_CANNOT_GROW;
    // The new block is allocated before the old one is released, so a failure leaves the string as
    // it was.
    char* block = static_cast<char*>(R0MemAlloc(bytes));
    if (block == nullptr)
        return UT_STR_ERR_CANNOT_GROW;
    // Only length bytes are copied. The terminator is not carried over and has to be written again
    // later.
    if (keep && s->characters != nullptr)
        std::memcpy(block, s->characters, s->length);
    else
        s->length = 0;
    R0MemFree(s->characters);
    s->characters = block;
    s->capacity = bytes;
    return 0;
}

uint32_t UtStrGetLength(const UtStrBuffer* s) {
    return s->length;
}

uint32_t UtStrGetCharCount(const UtStrBuffer* s) {
    if (s->encoding == R0_TEXT_ANSI)
        return s->length;
    if (s->encoding == R0_TEXT_UTF16)
        return s->length / 2;
    return 0;
}

uint32_t UtStrGetByteOffset(const UtStrBuffer* s, int32_t index) {
    if (s->encoding != R0_TEXT_ANSI && s->encoding != R0_TEXT_UTF16)
        return 0;
    if (index == -1)
        return s->length;
    // Negative positions other than -1 count as the start of the text.
    if (index < 0)
        return 0;
    uint64_t offset = uint64_t(index) * CharSize(s->encoding);
    // With 6 bytes of UTF-16, index 2 gives 4 and index 9 is clamped to 6.
    return offset < s->length ? uint32_t(offset) : s->length;
}

char* UtStrGetCharPtr(const UtStrBuffer* s, int32_t index, uint32_t* outCharSize,
                      uint32_t* outEncoding) {
    // Both outputs are filled before any refusal, so they are valid even when the result is null.
    if (outCharSize != nullptr)
        *outCharSize = CharSize(s->encoding);
    if (outEncoding != nullptr)
        *outEncoding = s->encoding;
    if (s->characters == nullptr || (s->encoding != R0_TEXT_ANSI && s->encoding != R0_TEXT_UTF16))
        return nullptr;
    // 0 and -1 are answered before the range check, which would refuse both in an empty string. In
    // the 8-bit text "abc", -1 gives the address after the c, while index 3 gives null.
    if (index == 0 || index == -1)
        return s->characters + (index == 0 ? 0 : s->length);
    uint64_t offset = uint64_t(index) * CharSize(s->encoding);
    if (index < 0 || offset >= s->length)
        return nullptr;
    return s->characters + offset;
}

const char* UtStrGetRawChars(UtStrBuffer* s, uint32_t* outEncoding) {
    if (outEncoding != nullptr)
        *outEncoding = s->encoding;
    if (s->characters == nullptr)
        return nullptr;
    uint32_t t = TerminatorSize(s->encoding);
    // The terminator is written past the counted text, so this is done only when it fits the
    // capacity and never for a literal.
    if (!IsLiteral(s) && s->length + t <= s->capacity)
        std::memset(s->characters + s->length, 0, t);
    return s->characters;
}

const char* UtStrGetChars(UtStrBuffer* s) {
    // The result is not checked. If the conversion is refused, the characters come back in the old
    // encoding.
    UtStrSetEncoding(s, g_nativeEncoding);
    // The returned pointer addresses the string's own buffer, so it goes stale once the string
    // grows, is cleared or is deleted.
    const char* chars = UtStrGetRawChars(s, nullptr);
    return chars != nullptr ? chars : kEmptyText;
}

uint32_t UtStrSetEncoding(UtStrBuffer* s, uint32_t encoding) {
    encoding = Resolve(encoding);
    if (encoding == s->encoding || IsLiteral(s) || !Storable(encoding))
        return s->encoding;
    uint32_t t = TerminatorSize(encoding);
    if (IsEmpty(s)) {
        // Empty text needs no conversion, only a new encoding label. An existing buffer must still
        // have room for the new terminator, while a string without characters has nothing to
        // check.
        if (s->characters == nullptr || s->capacity >= t) {
            s->length = 0;
            s->encoding = encoding;
        }
        return s->encoding;
    }
    uint32_t needed = 0;
    // The first pass only measures. Turning "abc" into UTF-16 needs 6 bytes, so 8 are reserved
    // with the terminator.
    R0ConvertText(s->characters, s->length, s->encoding, nullptr, &needed, encoding);
    if (needed == 0 || uint64_t(needed) + t > 0xFFFFFFFFu)
        return s->encoding;
    // The text is kept because it is still the source of the conversion. The result is ignored, as
    // the capacity check below catches a failure.
    UtStrReserve(s, needed + t, true);
    if (s->capacity < needed + t)
        return s->encoding;
    // The conversion goes through a temporary block because source and destination are the same
    // buffer. Widening 8-bit text in place would overwrite characters not yet read.
    HeapBytes temp(needed);
    if (temp.get() == nullptr)
        return s->encoding;
    uint32_t room = needed;
    uint32_t written =
        R0ConvertText(s->characters, s->length, s->encoding, temp.get(), &room, encoding);
    if (written == 0)
        return s->encoding;
    // Text, length and encoding change only once the conversion has succeeded, so each earlier
    // return leaves the old text readable, though perhaps in a larger block.
    std::memcpy(s->characters, temp.get(), written);
    s->length = written;
    s->encoding = encoding;
    return encoding;
}

uint32_t UtStrGetNativeEncoding() {
    return g_nativeEncoding;
}

void UtStrSetNativeEncoding(uint32_t encoding) {
    encoding = Resolve(encoding);
    // Other encodings leave the setting unchanged. Existing strings are not touched here; they
    // convert when UtStrGetChars is next called on them.
    if (encoding == R0_TEXT_ANSI || encoding == R0_TEXT_UTF16)
        g_nativeEncoding = encoding;
}
