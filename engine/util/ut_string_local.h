// Helpers shared by the string files; not for use outside them.
#pragma once

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_string.h"

namespace ut_str {

inline uint32_t Resolve(uint32_t encoding) {
    return encoding == R0_TEXT_DEFAULT ? R0_TEXT_ANSI : encoding;
}
inline bool Storable(uint32_t encoding) {
    return encoding == R0_TEXT_ANSI || encoding == R0_TEXT_UTF8 || encoding == R0_TEXT_UTF16;
}
inline uint32_t TerminatorSize(uint32_t encoding) {
    return encoding == R0_TEXT_UTF16 ? 2 : 1;
}
inline uint32_t CharSize(uint32_t encoding) {
    return encoding == R0_TEXT_UTF16 ? 2 : 1;
}
inline bool IsLiteral(const UtStrBuffer* s) {
    return (s->flags & UT_STR_LITERAL) != 0;
}
inline bool IsGrowable(const UtStrBuffer* s) {
    return (s->flags & (UT_STR_GROWABLE | UT_STR_LITERAL)) == UT_STR_GROWABLE;
}
inline bool IsEmpty(const UtStrBuffer* s) {
    return s->length == 0 || s->characters == nullptr;
}

// Bytes of NUL-terminated text in an encoding (8-bit and UTF-8: up to the NUL
// byte; UTF-16: 2 x the units up to the NUL unit).
uint32_t MeasureText(const void* text, uint32_t encoding);

// Byte span of count characters from start, cut at the end of the text;
// null when start lies outside it.
const char* Span(const UtStrBuffer* s, int32_t start, uint32_t count, uint32_t* outBytes);

// A heap block freed on scope exit.
class HeapBytes {
  public:
    explicit HeapBytes(uint32_t bytes)
        : m_p(bytes ? static_cast<char*>(R0MemAlloc(bytes)) : nullptr) {}
    ~HeapBytes() { R0MemFree(m_p); }
    HeapBytes(const HeapBytes&) = delete;
    HeapBytes& operator=(const HeapBytes&) = delete;
    char* get() const { return m_p; }

  private:
    char* m_p;
};

// A heap clone deleted on scope exit.
class CloneHolder {
  public:
    CloneHolder() = default;
    ~CloneHolder() { UtStrDelete(m_s); }
    CloneHolder(const CloneHolder&) = delete;
    CloneHolder& operator=(const CloneHolder&) = delete;
    UtStrBuffer* Take(UtStrBuffer* s) {
        UtStrDelete(m_s);
        m_s = s;
        return s;
    }

  private:
    UtStrBuffer* m_s = nullptr;
};

} // namespace ut_str
