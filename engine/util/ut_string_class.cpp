// UtString members.
#include "engine/util/ut_string.h"

namespace {
// Formats one value into s with a constant format.
template <typename T> void FormatValue(UtStrBuffer* s, const char* format, T value, bool append) {
    // The format functions take their format as a string buffer, so the plain C text is first
    // wrapped in a local literal that lasts for this one call.
    UtStrBuffer literal;
    UtStrInitLiteral(&literal, format);
    if (append)
        UtStrAppendFormat(s, &literal, value);
    else
        UtStrFormat(s, &literal, value);
}
} // namespace

// Starts with no characters and zero length. The other constructors delegate here first, so the
// calls in their bodies work on an initialised buffer.
UtString::UtString() : m_buffer{UT_STR_KIND_GROWABLE, R0_TEXT_ANSI, 0, 0, 0, nullptr} {}

UtString::UtString(const void* text, uint32_t encoding) : UtString() {
    UtStrSetText(&m_buffer, text, encoding);
}

UtString::UtString(const UtString& other) : UtString() {
    UtStrCopy(&m_buffer, &other.m_buffer);
}

UtString::UtString(const UtStrBuffer& buffer) : UtString() {
    UtStrCopy(&m_buffer, &buffer);
}

UtString::UtString(uint16_t value) : UtString() {
    // Widened because the formatter fetches a 32-bit argument for %u.
    FormatValue(&m_buffer, "%u", uint32_t(value), false);
}

UtString::UtString(uint32_t value) : UtString() {
    // %lu takes 32 bits in this formatter, whatever the platform's own long is, so value is passed
    // as it stands.
    FormatValue(&m_buffer, "%lu", value, false);
}

UtString::UtString(int32_t value) : UtString() {
    FormatValue(&m_buffer, "%ld", value, false);
}

UtString::~UtString() {
    UtStrClear(&m_buffer);
}

UtString& UtString::operator=(const UtString& other) {
    UtStrCopy(&m_buffer, &other.m_buffer);
    return *this;
}

bool UtString::operator==(const UtString& other) const {
    // Flags of 0 keep case significant. With mixed encodings the comparison may convert an operand
    // to UTF-16 in place.
    return UtStrCompare(&m_buffer, &other.m_buffer, 0) == 0;
}

void UtString::SetLong(int32_t value) {
    FormatValue(&m_buffer, "%ld", value, false);
}

void UtString::SetULong(uint32_t value) {
    FormatValue(&m_buffer, "%lu", value, false);
}

void UtString::SetU16(uint32_t value) {
    // Keeps the low 16 bits: 0x12345 is written as 0x2345, which is "9029".
    FormatValue(&m_buffer, "%u", value & 0xFFFFu, false);
}

void UtString::AppendS32(int32_t value) {
    FormatValue(&m_buffer, "%ld", value, true);
}

void UtString::AppendF32(float value) {
    // No precision is given, so six decimals are written: 1.5f appends "1.500000".
    FormatValue(&m_buffer, "%lf", double(value), true);
}

void UtString::AppendText(const char* text) {
    UtStrAppendText(&m_buffer, text, R0_TEXT_ANSI);
}

UtString& UtString::Append(const UtString& other) {
    UtStrAppend(&m_buffer, &other.m_buffer);
    return *this;
}

bool UtStringDiffers(const UtString& a, const UtString& b) {
    return UtStrCompare(a.Buffer(), b.Buffer(), 0) != 0;
}

UtString UtStringConcat(const UtString& a, const UtString& b) {
    // Works on a copy, so the append does not touch a.
    UtString result(a);
    result.Append(b);
    return result;
}

UtString UtStringConcatText(const UtString& a, const char* text) {
    UtString result(a);
    result.AppendText(text);
    return result;
}

UtString UtStringConcatCStr(const char* text, const UtString& b) {
    // Null is swapped for a literal, so the constructor is not handed a null pointer.
    UtString result(text != nullptr ? text : "");
    result.Append(b);
    return result;
}
