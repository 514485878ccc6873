// String writers and extraction into caller buffers.
#include "engine/util/ut_string.h"

#include "engine/util/ut_string_local.h"

#include <cstring>

using namespace ut_str;

namespace {
// The range tested is the whole capacity, not just the length, so a source still counts as inside
// after the caller has set the length to 0, as UtStrSetBytes does. The end is exclusive, and a
// string without a buffer contains nothing.
bool PointsInto(const UtStrBuffer* s, const void* bytes) {
    const char* p = static_cast<const char*>(bytes);
    return s->characters != nullptr && p >= s->characters && p < s->characters + s->capacity;
}

uint32_t Encode(void* buffer, uint32_t bufferBytes, uint32_t encoding, const UtStrBuffer* source,
                const char* bytes, uint32_t byteCount) {
    encoding = Resolve(encoding);
    if (buffer == nullptr || byteCount == 0 || !Storable(encoding))
        return 0;
    // All or nothing: a text that does not fit is not written at all.
    uint32_t needed = 0;
    // With no buffer the converter only reports the size it needs. The result is compared with
    // bufferBytes before the second call writes anything, so a short buffer yields 0 and stays
    // untouched.
    R0ConvertText(bytes, byteCount, source->encoding, nullptr, &needed, encoding);
    if (needed == 0 || needed > bufferBytes)
        return 0;
    uint32_t room = bufferBytes;
    return R0ConvertText(bytes, byteCount, source->encoding, buffer, &room, encoding);
}
} // namespace

// Common writer behind the set, append and copy functions. It settles the stored encoding first,
// then the byte offset, then the capacity, and only then takes the pointer, because each step can
// change what the next one reads. Literals, null or empty input and encodings that cannot be
// stored leave d as it is.
UtStrBuffer* UtStrWriteBytes(UtStrBuffer* d, int32_t position, const void* bytes, uint32_t n,
                             uint32_t encoding) {
    encoding = Resolve(encoding);
    if (IsLiteral(d) || bytes == nullptr || n == 0 || !Storable(encoding))
        return d;
    if (PointsInto(d, bytes)) {
        // Growth or conversion would move or overwrite the source.
        if (bytes == d->characters && position == 0)
            return d;
        HeapBytes copy(n);
        if (copy.get() == nullptr)
            return d;
        std::memcpy(copy.get(), bytes, n);
        // The copy lies outside the buffer, so this call recurses only once.
        return UtStrWriteBytes(d, position, copy.get(), n, encoding);
    }
    // UTF-8 input is stored as UTF-16. From here n is the size in the target encoding, while
    // sourceBytes keeps the input size for the real conversion: "ABC" has sourceBytes 3 and n 6.
    uint32_t sourceBytes = n;
    uint32_t target = encoding;
    if (encoding == R0_TEXT_UTF8) {
        target = R0_TEXT_UTF16;
        R0ConvertText(bytes, n, R0_TEXT_UTF8, nullptr, &n, R0_TEXT_UTF16);
    } else if (encoding == R0_TEXT_UTF16) {
        // Half a UTF-16 unit cannot be stored, so 7 bytes count as 6.
        n &= ~1u;
    }
    if (n == 0 || UtStrSetEncoding(d, target) != target)
        return d;
    uint32_t t = TerminatorSize(target);
    uint32_t o = UtStrGetByteOffset(d, position);
    // The sum is taken in 64 bits because offset, terminator and n together can exceed 32 bits.
    // Such a size is never requested, and the write is then cut to the capacity at hand.
    uint64_t needed = uint64_t(o) + t + n;
    if (needed <= 0xFFFFFFFFu)
        UtStrReserve(d, uint32_t(needed), position != 0);
    if (d->capacity < needed) {
        // This test keeps the subtraction below from wrapping. With capacity 16, offset 10 and a
        // 2-byte terminator, a write of 8 bytes is cut to 4.
        if (d->capacity < uint64_t(o) + t)
            return d;
        n = d->capacity - o - t;
        if (target == R0_TEXT_UTF16)
            n &= ~1u;
        if (n == 0)
            return d;
    }
    // Fetched after the reserve, since growing may have moved the characters.
    char* p = UtStrGetCharPtr(d, position, nullptr, nullptr);
    if (p == nullptr)
        return d;
    uint32_t written = n;
    if (encoding == target) {
        std::memcpy(p, bytes, n);
    } else {
        written = R0ConvertText(bytes, sourceBytes, encoding, p, &n, target);
    }
    // The length only grows here. Writing 4 bytes at offset 2 of a 10-byte text replaces the
    // middle and keeps the tail.
    if (o + written > d->length)
        d->length = o + written;
    return d;
}

UtStrBuffer* UtStrSetBytes(UtStrBuffer* d, const void* bytes, uint32_t n, uint32_t encoding) {
    if (IsLiteral(d))
        return d;
    // A source that starts at the string's own first character needs no copying: the text is
    // shortened in place, and a larger n does not extend it.
    if (bytes != nullptr && bytes == d->characters) {
        if (Resolve(encoding) == R0_TEXT_UTF16)
            n &= ~1u;
        if (n < d->length)
            d->length = n;
        return d;
    }
    // The writer never shortens, so the old length must go first or a longer old text would keep
    // its tail.
    d->length = 0;
    return UtStrWriteBytes(d, 0, bytes, n, encoding);
}

UtStrBuffer* UtStrAppendBytes(UtStrBuffer* d, const void* bytes, uint32_t n, uint32_t encoding) {
    return UtStrWriteBytes(d, -1, bytes, n, encoding);
}

UtStrBuffer* UtStrSetText(UtStrBuffer* d, const void* text, uint32_t encoding) {
    // Checked before measuring. It also keeps d intact, whereas UtStrSetBytes would empty it
    // before the writer refuses the encoding.
    if (!Storable(Resolve(encoding)))
        return d;
    return UtStrSetBytes(d, text, MeasureText(text, encoding), encoding);
}

UtStrBuffer* UtStrAppendText(UtStrBuffer* d, const void* text, uint32_t encoding) {
    if (!Storable(Resolve(encoding)))
        return d;
    return UtStrAppendBytes(d, text, MeasureText(text, encoding), encoding);
}

UtStrBuffer* UtStrCopy(UtStrBuffer* d, const UtStrBuffer* source) {
    if (d == source)
        return d;
    if (IsEmpty(source)) {
        UtStrClear(d);
        return d;
    }
    return UtStrSetBytes(d, source->characters, source->length, source->encoding);
}

UtStrBuffer* UtStrAppend(UtStrBuffer* d, const UtStrBuffer* source) {
    if (IsEmpty(source))
        return d;
    return UtStrAppendBytes(d, source->characters, source->length, source->encoding);
}

UtStrBuffer* UtStrAppendSubstring(UtStrBuffer* d, const UtStrBuffer* source, int32_t start,
                                  uint16_t count) {
    uint32_t bytes = 0;
    const char* p = IsEmpty(source) || count == 0 ? nullptr : Span(source, start, count, &bytes);
    if (p == nullptr || bytes == 0)
        return d;
    return UtStrAppendBytes(d, p, bytes, source->encoding);
}

UtStrBuffer* UtStrCopySubstring(UtStrBuffer* d, int32_t position, const UtStrBuffer* source,
                                int32_t start, uint16_t count) {
    // A count of 0 clears the whole destination whatever the position, while a missing span only
    // cuts it at position.
    if (count == 0) {
        UtStrClear(d);
        return d;
    }
    uint32_t bytes = 0;
    const char* p = Span(source, start, count, &bytes);
    if (p == nullptr) {
        if (!IsLiteral(d)) {
            uint32_t cut = UtStrGetByteOffset(d, position);
            if (cut < d->length)
                d->length = cut;
        }
        return d;
    }
    // The writer copies a source that lies in the destination before writing.
    return UtStrWriteBytes(d, position, p, bytes, source->encoding);
}

UtStrBuffer* UtStrTruncate(UtStrBuffer* s, int32_t count) {
    // The length is in bytes and count in characters, so 5 characters of 2 bytes give length 10.
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    if (!IsLiteral(s) && count >= 0 && uint32_t(count) < UtStrGetCharCount(s))
        s->length = uint32_t(count) * CharSize(s->encoding);
    return s;
}

uint32_t UtStrEncode(void* buffer, uint32_t bufferBytes, uint32_t encoding, UtStrBuffer* source) {
    if (IsEmpty(source))
        return 0;
    return Encode(buffer, bufferBytes, encoding, source, source->characters, source->length);
}

uint32_t UtStrEncodeSubstring(void* buffer, uint32_t bufferBytes, uint32_t encoding,
                              UtStrBuffer* source, int32_t start, uint16_t count) {
    uint32_t bytes = 0;
    const char* p = IsEmpty(source) ? nullptr : Span(source, start, count, &bytes);
    if (p == nullptr)
        return 0;
    // The limit applies to source bytes and is rounded down to whole characters: 7 bytes of room
    // with 2-byte characters take 6. Encode still returns 0 if the converted text is too large.
    if (bytes > bufferBytes)
        bytes = bufferBytes & ~(CharSize(source->encoding) - 1);
    return Encode(buffer, bufferBytes, encoding, source, p, bytes);
}

uint32_t UtStrCopyToBuffer(void* buffer, uint32_t bufferBytes, uint32_t encoding,
                           UtStrBuffer* source) {
    uint32_t t = TerminatorSize(Resolve(encoding));
    if (buffer == nullptr || bufferBytes < t)
        return 0;
    // The terminator's room is set aside first, and kept even for 2-byte terminators: 9 bytes
    // leave 7, used as 6. If nothing is encoded, the buffer still receives an empty terminated
    // text. The returned size excludes the terminator.
    uint32_t room = bufferBytes - t;
    if (t == 2)
        room &= ~1u;
    uint32_t written = UtStrEncode(buffer, room, encoding, source);
    std::memset(static_cast<char*>(buffer) + written, 0, t);
    return written;
}
