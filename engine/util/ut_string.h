// Text buffers and strings.
//
// All text lives in a UtStrBuffer record and is handled by the UtStr*
// functions; UtString and UtStrFixed<N> wrap one record each. A string knows
// its encoding (R0_TEXT_ANSI or R0_TEXT_UTF16; R0_TEXT_UTF8 only after an
// explicit UtStrSetEncoding) and converts itself in place when an operation
// needs another one. Writers store UTF-8 input as UTF-16. The length never
// counts the terminator, but every writer keeps room for one (1 byte for
// 8-bit text, 2 for UTF-16), written lazily by UtStrGetChars/UtStrGetRawChars.
//
// Kinds of buffer (flags):
//   2           growable, embedded (UtString)
//   3           growable, on the heap (UtStrNew, UtStrNewFrom*, UtStrClone,
//               UtStrSubstring)
//   4           fixed 256, embedded: the caller's record is followed by 256
//               bytes (UtStrInitFixed256)
//   5           fixed 256, on the heap, record and bytes one block
//   1           fixed n, on the heap (UtStrNewInline*, UtStrCloneInline,
//               UtStrSubstringInline)
//   0           fixed, in a class (UtStrFixed<N>)
//   0x80000002  borrowed literal: someone else's NUL-terminated text, never
//               written, converted in place, cleared or freed
// Only growable buffers grow, to exactly the size asked (no doubling); text
// that does not fit a fixed buffer, or a growable one whose growth failed, is
// cut. Memory comes from the calling thread's current heap.
//
// Positions are character indices (bytes for 8-bit text, 2-byte units for
// UTF-16); -1 is the end of the text. A position equal to the character count
// is refused: the end is addressed only as -1 (or as 0 in an empty string).
// Strings are used by one thread at a time; nothing here reports or logs.
#pragma once

#include "engine/platform/r0_text.h"

#include <cstdint>

struct UtStrBuffer {
    uint32_t flags;
    uint32_t encoding; // R0_TEXT_ANSI, R0_TEXT_UTF8 or R0_TEXT_UTF16
    uint32_t reserved; // always 0
    uint32_t length;   // bytes, without terminator
    uint32_t capacity; // bytes at characters, terminator included
    char* characters;  // null for a growable string that never held text
};

// Flag bits.
enum : uint32_t {
    UT_STR_HEAP_RECORD = 0x00000001, // record freed by UtStrDelete
    UT_STR_GROWABLE = 0x00000002,    // characters are an owned heap block
    UT_STR_FIXED_256 = 0x00000004,   // set up with a 256-byte inline buffer
    UT_STR_LITERAL = 0x80000000,     // borrowed read-only text
};

// Flag values of the seven kinds.
enum : uint32_t {
    UT_STR_KIND_FIXED_CLASS = 0,
    UT_STR_KIND_FIXED_HEAP = 1,
    UT_STR_KIND_GROWABLE = 2,
    UT_STR_KIND_GROWABLE_HEAP = 3,
    UT_STR_KIND_FIXED_256 = 4,
    UT_STR_KIND_FIXED_256_HEAP = 5,
    UT_STR_KIND_LITERAL = 0x80000002,
};

// Comparison and search flags.
enum : uint32_t { UT_STR_IGNORE_CASE = 0x1 };

// Result of a comparison whose operands cannot be brought to one encoding.
constexpr int32_t UT_STR_INCOMPARABLE = -100;
// Result of a search that finds nothing.
constexpr int32_t UT_STR_NO_POSITION = -1;
// Result of UtStrReserve when the buffer cannot grow.
constexpr int32_t UT_STR_ERR_CANNOT_GROW = -1;

// Size of the string header in stored records (resource records embed one).
constexpr uint32_t UT_STR_STORED_HEADER_SIZE = 24;

// Room of the formatting work buffer in bytes (output is cut to 1023 bytes of
// 8-bit text or 511 UTF-16 units).
constexpr uint32_t UT_STR_FORMAT_ROOM = 1024;

// --- Creation and lifetime -------------------------------------------------

// Fill a caller's record as a borrowed literal (null text: empty, no chars).
void UtStrInitLiteral(UtStrBuffer* s, const char* text);
void UtStrInitLiteralW(UtStrBuffer* s, const char16_t* text);

// Heap records; null when memory is exhausted.
UtStrBuffer* UtStrNew();                 // growable, empty, no characters
UtStrBuffer* UtStrNewFixed256();         // record + 256 bytes, empty 8-bit text
UtStrBuffer* UtStrNewInline(uint32_t n); // record + n bytes (rounded up to 4; 0 gives 4)

// Set up a caller's record that is directly followed by 256 bytes.
void UtStrInitFixed256(UtStrBuffer* s);

// New growable string holding the bytes converted (UTF-8 becomes UTF-16),
// with a character block of exactly the converted size plus terminator. Empty
// for no bytes; null when memory is exhausted.
UtStrBuffer* UtStrNewFromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding);
// The same for NUL-terminated text (8-bit/UTF-8 up to the NUL byte, UTF-16 up
// to the NUL unit); null for an unknown encoding.
UtStrBuffer* UtStrNewFromText(const void* text, uint32_t encoding);
// Fixed-n heap string sized exactly for the converted text plus terminator.
UtStrBuffer* UtStrNewInlineFromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding);
// Fixed-256 heap strings; text that does not fit is cut to 255 bytes of 8-bit
// text or 254 bytes (127 units) of UTF-16. FromText takes 8-bit or UTF-16
// text only (null otherwise).
UtStrBuffer* UtStrNewFixed256FromBytes(const void* bytes, uint32_t byteCount, uint32_t encoding);
UtStrBuffer* UtStrNewFixed256FromText(const void* text, uint32_t encoding);

// Copies in the source's own encoding (growable, or fixed n sized exactly).
UtStrBuffer* UtStrClone(const UtStrBuffer* s);
UtStrBuffer* UtStrCloneInline(const UtStrBuffer* s);

// New heap string of count characters from start (cut at the end of the
// text); empty when start lies outside the text.
UtStrBuffer* UtStrSubstring(const UtStrBuffer* s, int32_t start, uint16_t count);
UtStrBuffer* UtStrSubstringInline(const UtStrBuffer* s, int32_t start, uint16_t count);

// Frees a heap record (and its owned characters); no effect on other records.
void UtStrDelete(UtStrBuffer* s);
// Empties the text (growable: frees the characters; fixed: keeps capacity).
// A literal is left alone.
void UtStrClear(UtStrBuffer* s);
// Points the record at the bytes that directly follow it (after a bytewise copy).
void UtStrResetInlinePtr(UtStrBuffer* s);
// Stored size of a string embedded in a record: stored header + capacity.
uint32_t UtStrGetAllocSize(const UtStrBuffer* s);
// Growable buffers only: makes the capacity at least bytes, with a new block
// of exactly that size; keep copies the old text, otherwise the text is
// dropped (length 0). 0 on success; UT_STR_ERR_CANNOT_GROW (-1) when the buffer
// cannot grow (fixed, or out of memory: the old block and capacity stay).
int32_t UtStrReserve(UtStrBuffer* s, uint32_t bytes, bool keep);

// --- Queries ---------------------------------------------------------------

uint32_t UtStrGetLength(const UtStrBuffer* s);    // bytes
uint32_t UtStrGetCharCount(const UtStrBuffer* s); // 0 for UTF-8 strings
// Byte offset of a position (clamped to the text; 0 for UTF-8 strings).
uint32_t UtStrGetByteOffset(const UtStrBuffer* s, int32_t index);
// Address of a character (null outside the text, see above); the optional
// outputs receive the character size (1 or 2) and the string's encoding.
// The text of a literal must not be written through it.
char* UtStrGetCharPtr(const UtStrBuffer* s, int32_t index, uint32_t* outCharSize,
                      uint32_t* outEncoding);
// The characters as stored, terminated at length; null when there are none.
const char* UtStrGetRawChars(UtStrBuffer* s, uint32_t* outEncoding);
// Converts the string in place to the native encoding (a fixed buffer too
// small keeps its encoding; a literal is never converted), terminates it and
// returns the characters, or a shared empty text when there are none.
const char* UtStrGetChars(UtStrBuffer* s);
// Converts in place; returns the encoding the string has afterwards (the old
// one when refused: a literal, an unknown encoding, no room or no conversion).
uint32_t UtStrSetEncoding(UtStrBuffer* s, uint32_t encoding);

// Process-wide native encoding (0 or 3; 0 at start), used by UtStrGetChars and
// the formatting functions. Unsynchronised: set on the main thread only.
uint32_t UtStrGetNativeEncoding();
void UtStrSetNativeEncoding(uint32_t encoding);

// --- Writing (each returns dest; a literal dest is never written) ----------

// Overwrites from a character position (never shifts the text after it).
// Writing 8-bit text turns dest into 8-bit text first, writing UTF-16 or
// UTF-8 turns it into UTF-16; nothing is written when that fails or the
// position lies outside the text.
UtStrBuffer* UtStrWriteBytes(UtStrBuffer* dest, int32_t position, const void* bytes,
                             uint32_t byteCount, uint32_t encoding);
UtStrBuffer* UtStrSetBytes(UtStrBuffer* dest, const void* bytes, uint32_t byteCount,
                           uint32_t encoding);
UtStrBuffer* UtStrAppendBytes(UtStrBuffer* dest, const void* bytes, uint32_t byteCount,
                              uint32_t encoding);
// NUL-terminated text; an unknown encoding leaves dest unchanged.
UtStrBuffer* UtStrSetText(UtStrBuffer* dest, const void* text, uint32_t encoding);
UtStrBuffer* UtStrAppendText(UtStrBuffer* dest, const void* text, uint32_t encoding);
UtStrBuffer* UtStrCopy(UtStrBuffer* dest, const UtStrBuffer* source);
UtStrBuffer* UtStrAppend(UtStrBuffer* dest, const UtStrBuffer* source);
UtStrBuffer* UtStrAppendSubstring(UtStrBuffer* dest, const UtStrBuffer* source, int32_t start,
                                  uint16_t count);
// count 0 empties dest; a start outside the source cuts dest at position.
UtStrBuffer* UtStrCopySubstring(UtStrBuffer* dest, int32_t position, const UtStrBuffer* source,
                                int32_t start, uint16_t count);
// Cuts to count characters when count lies inside the text.
UtStrBuffer* UtStrTruncate(UtStrBuffer* s, int32_t count);

// printf-style output in the native encoding, replacing or appended. The
// format is the engine's own text, never outside input. Conversions: d i u x
// X o c s p f e g and %%, with flags, width, precision and '*'. `l` means 32
// bits (%ld %lu %lx take int32_t/uint32_t), `ll` 64 bits, %lf a double. %s
// takes text in the native encoding, %hs 8-bit text, %ls UTF-16 text. Empty
// output leaves dest unchanged.
UtStrBuffer* UtStrFormat(UtStrBuffer* dest, UtStrBuffer* format, ...);
UtStrBuffer* UtStrAppendFormat(UtStrBuffer* dest, UtStrBuffer* format, ...);

// --- Extracting into caller buffers -----------------------------------------

// Converts the whole text into the buffer; returns the bytes written, 0 when
// the source is empty or the conversion fails or does not fit.
uint32_t UtStrEncode(void* buffer, uint32_t bufferBytes, uint32_t encoding, UtStrBuffer* source);
// The same for count characters from start, at most bufferBytes bytes of
// source text.
uint32_t UtStrEncodeSubstring(void* buffer, uint32_t bufferBytes, uint32_t encoding,
                              UtStrBuffer* source, int32_t start, uint16_t count);
// UtStrEncode leaving room for a terminator (two NUL bytes for UTF-16), then
// the terminator. A buffer smaller than the terminator is left alone (0).
uint32_t UtStrCopyToBuffer(void* buffer, uint32_t bufferBytes, uint32_t encoding,
                           UtStrBuffer* source);

// --- Comparing and searching ------------------------------------------------
// Operands of different encodings are brought to UTF-16: a writable 8-bit
// operand is converted in place (a literal or a full fixed buffer through a
// temporary copy). UTF-8 strings are neither compared nor searched.

// -1, 0 or 1; UT_STR_INCOMPARABLE (-100) when no common encoding.
int32_t UtStrCompare(UtStrBuffer* a, UtStrBuffer* b, uint32_t flags);
// count characters from each start (each span cut at the end of its string);
// -100 also when a start lies outside its string.
int32_t UtStrCompareRange(UtStrBuffer* a, int32_t startA, UtStrBuffer* b, int32_t startB,
                          uint32_t count, uint32_t flags);
// Character index, or UT_STR_NO_POSITION (-1) when none.
int32_t UtStrFind(UtStrBuffer* haystack, int32_t start, UtStrBuffer* needle, uint32_t flags);
// Last index at which needle lies entirely at or before start (-1 = the end;
// a start past the end counts as the end).
int32_t UtStrFindLast(UtStrBuffer* haystack, int32_t start, UtStrBuffer* needle, uint32_t flags);
// Set searches: upwards from start, or downwards from start (-1 = the last
// character); an empty set finds nothing.
int32_t UtStrFindFirstOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags);
int32_t UtStrFindLastOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags);
int32_t UtStrFindFirstNotOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags);
int32_t UtStrFindLastNotOf(UtStrBuffer* s, int32_t start, UtStrBuffer* set, uint32_t flags);

// --- Classes -----------------------------------------------------------------

// The engine's string: a growable embedded buffer, no characters until the
// first write. Reads may convert the buffer in place, hence mutable.
class UtString {
  public:
    UtString();
    explicit UtString(const void* text, uint32_t encoding = R0_TEXT_ANSI);
    UtString(const UtString& other);
    explicit UtString(const UtStrBuffer& buffer);
    explicit UtString(uint16_t value); // "%u"
    explicit UtString(uint32_t value); // "%lu"
    explicit UtString(int32_t value);  // "%ld"
    virtual ~UtString();

    UtString& operator=(const UtString& other);
    bool operator==(const UtString& other) const;
    UtString& operator+=(const UtString& other) { return Append(other); }

    void SetLong(int32_t value);
    void SetULong(uint32_t value);
    void SetU16(uint32_t value); // low 16 bits
    void AppendS32(int32_t value);
    void AppendF32(float value);       // "%lf"
    void AppendText(const char* text); // 8-bit text
    UtString& Append(const UtString& other);

    UtStrBuffer* Buffer() const { return &m_buffer; }

  protected:
    mutable UtStrBuffer m_buffer;
};

bool UtStringDiffers(const UtString& a, const UtString& b);
UtString UtStringConcat(const UtString& a, const UtString& b);
UtString UtStringConcatText(const UtString& a, const char* text);
// A new string of the NUL-terminated 8-bit text (null: none) followed by b.
UtString UtStringConcatCStr(const char* text, const UtString& b);

// A string with an inline buffer of N bytes (flags 0, capacity N); text longer
// than N minus the terminator is cut.
template <uint32_t N> class UtStrFixed : public UtString {
    static_assert(N >= 4 && N % 2 == 0, "room for a UTF-16 terminator");

  public:
    UtStrFixed() { SetUpInline(); }
    UtStrFixed(const void* text, uint32_t encoding) {
        SetUpInline();
        UtStrSetText(&m_buffer, text, encoding);
    }
    UtStrFixed(const UtString& other) {
        SetUpInline();
        UtStrCopy(&m_buffer, other.Buffer());
    }
    UtStrFixed(const UtStrFixed& other) : UtString() {
        SetUpInline();
        UtStrCopy(&m_buffer, other.Buffer());
    }
    UtStrFixed& operator=(const UtString& other) {
        UtString::operator=(other);
        return *this;
    }
    UtStrFixed& operator=(const UtStrFixed& other) {
        UtString::operator=(other);
        return *this;
    }

  private:
    void SetUpInline() {
        m_buffer.flags = UT_STR_KIND_FIXED_CLASS;
        m_buffer.capacity = N;
        m_buffer.characters = m_chars;
        m_chars[0] = 0;
        m_chars[1] = 0;
    }
    alignas(4) char m_chars[N];
};
