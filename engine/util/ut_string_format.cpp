// printf-style formatting into strings.
//
// The engine's `long` is 32 bits, so the directives are parsed here and each
// argument is fetched with its engine width before the C library formats the
// single value: %ld and %lu take 32-bit values, %lld 64-bit ones. Output goes
// into a 1024-byte work buffer (1023 bytes of 8-bit text, or 511 UTF-16 units),
// cut when longer. %n is not supported: its argument is skipped.
#include "engine/util/ut_string.h"

#include "engine/util/ut_string_local.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace ut_str;

namespace {
// Upper limit for width and precision. A larger field could not fit in the work buffer anyway, and
// the cap keeps the directives built by CSpec short.
constexpr int kMaxField = int(UT_STR_FORMAT_ROOM);

// Bounded sink for the formatted units. Units beyond the maximum are dropped silently, so callers
// can write without checking for room.
template <typename Unit> class Output {
  public:
    Output(Unit* buffer, uint32_t maxUnits) : m_buffer(buffer), m_max(maxUnits) {}
    void Put(Unit u) {
        if (m_count < m_max)
            m_buffer[m_count++] = u;
    }
    void Pad(int count, Unit u) {
        for (int i = 0; i < count; ++i)
            Put(u);
    }
    // Counts the units stored, not those offered, so it does not exceed the maximum.
    uint32_t Count() const { return m_count; }

  private:
    Unit* m_buffer;
    uint32_t m_max;
    uint32_t m_count = 0;
};

// One parsed directive. A width or precision of -1 means that none was given, which differs from
// an explicit 0. The length array holds at most two letters, so its last element stays zero and it
// can be used as a C string.
struct Directive {
    char flags[8] = {};
    int flagCount = 0;
    int width = -1;
    int precision = -1;
    char length[3] = {};
    char conversion = 0;
    bool leftAlign = false;
};

template <typename Unit> bool IsDigit(Unit u) {
    return u >= '0' && u <= '9';
}

int Clamp(long long v) {
    return v > kMaxField ? kMaxField : int(v);
}

// Decimal digits at f[i], clamped to the work buffer's size; advances i.
template <typename Unit> int ParseNumber(const Unit* f, uint32_t n, uint32_t& i) {
    long long v = 0;
    // Clamping at each digit keeps v small however many digits follow: with a limit of 1024,
    // "5000" goes 5, 50, 500, 1024. The digits are still consumed. With no digits the result is 0.
    for (; i < n && IsDigit(f[i]); ++i)
        v = Clamp(v * 10 + (f[i] - '0'));
    return int(v);
}

// Parses the directive after '%'; returns the units consumed, 0 when malformed.
template <typename Unit> uint32_t Parse(const Unit* f, uint32_t n, Directive& d, va_list* args) {
    uint32_t i = 0;
    while (i < n && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) {
        // The minus is kept twice: leftAlign serves PutText, while the flags go to the C library
        // through CSpec.
        if (f[i] == '-')
            d.leftAlign = true;
        // Only seven flags are stored, but further ones are still consumed, so parsing stays in
        // step.
        if (d.flagCount < 7)
            d.flags[d.flagCount++] = char(f[i]);
        ++i;
    }
    if (i < n && f[i] == '*') {
        // Arguments for '*' are fetched during parsing, width before precision and both before the
        // value, as the caller passed them.
        int w = va_arg(*args, int);
        // A negative width means left alignment with its absolute value: -8 acts as "-8" in the
        // format. The lowest int has no positive counterpart, so it becomes the limit directly.
        if (w < 0) {
            d.leftAlign = true;
            if (d.flagCount < 7)
                d.flags[d.flagCount++] = '-';
            w = w == -2147483647 - 1 ? kMaxField : -w;
        }
        d.width = Clamp(w);
        ++i;
    } else {
        if (i < n && IsDigit(f[i]))
            d.width = ParseNumber(f, n, i);
    }
    if (i < n && f[i] == '.') {
        ++i;
        if (i < n && f[i] == '*') {
            int p = va_arg(*args, int);
            // A negative precision argument counts as no precision at all.
            d.precision = p < 0 ? -1 : Clamp(p);
            ++i;
        } else {
            // A '.' without digits gives precision 0.
            d.precision = ParseNumber(f, n, i);
        }
    }
    int lengthCount = 0;
    while (i < n && lengthCount < 2 &&
           (f[i] == 'h' || f[i] == 'l' || f[i] == 'L' || f[i] == 'z' || f[i] == 'j' || f[i] == 't'))
        d.length[lengthCount++] = char(f[i++]);
    // The format ended before a conversion letter. The 0 tells FormatUnits to write the rest as
    // text.
    if (i >= n)
        return 0;
    // Units from 0x80 up become '?', which PutValue ignores. Plain narrowing could make a false
    // match: U+0164 would be cut to 0x64, the letter 'd'.
    d.conversion = char(f[i] < 0x80 ? f[i] : '?');
    return i + 1;
}

// The directive for one value as the C library spells it, with the given
// length modifier in place of the engine's.
void CSpec(const Directive& d, const char* length, char* out) {
    // For "%-8.3ld" with an empty length this builds "%-8.3d". The result is at most a percent
    // sign, 7 flags, width, precision, 2 length letters, the conversion and the NUL, well within
    // the caller's 64 bytes.
    int k = 0;
    out[k++] = '%';
    for (int i = 0; i < d.flagCount; ++i)
        out[k++] = d.flags[i];
    if (d.width >= 0)
        k += std::snprintf(out + k, 16, "%d", d.width);
    if (d.precision >= 0)
        k += std::snprintf(out + k, 16, ".%d", d.precision);
    for (const char* l = length; *l; ++l)
        out[k++] = *l;
    out[k++] = d.conversion;
    out[k] = 0;
}

template <typename Unit> void PutNarrow(Output<Unit>& out, const char* text, int count) {
    // Goes through unsigned char so that bytes from 0x80 up are not sign-extended when widened to
    // UTF-16.
    for (int i = 0; i < count; ++i)
        out.Put(Unit(static_cast<unsigned char>(text[i])));
}

// Units of a text argument in the output's encoding (converted when the
// argument is in the other one), at most `limit` source characters.
template <typename Unit>
void PutText(Output<Unit>& out, const Directive& d, const void* text, bool wideText) {
    static const char kNull[] = "(null)";
    // Null prints as "(null)", which is 8-bit text, so the wide flag must be cleared. Precision
    // still applies: "%.3s" gives "(nu".
    if (text == nullptr) {
        text = kNull;
        wideText = false;
    }
    uint32_t limit = d.precision >= 0 ? uint32_t(d.precision) : 0xFFFFFFFFu;
    uint32_t units = 0;
    if (wideText) {
        const char16_t* w = static_cast<const char16_t*>(text);
        // The limit is tested before the unit is read, so text without a NUL can be printed when a
        // precision bounds it.
        while (units < limit && w[units] != 0)
            ++units;
    } else {
        const char* s = static_cast<const char*>(text);
        while (units < limit && s[units] != 0)
            ++units;
    }
    uint32_t sourceEncoding = wideText ? R0_TEXT_UTF16 : R0_TEXT_ANSI;
    uint32_t sourceBytes = wideText ? 2 * units : units;
    uint32_t outEncoding = sizeof(Unit) == 2 ? R0_TEXT_UTF16 : R0_TEXT_ANSI;
    const Unit* chars = static_cast<const Unit*>(text);
    uint32_t count = units;
    // Allocates only when the encodings differ; a size of 0 makes HeapBytes hold null. It must
    // stay in scope until the units are written, since chars may point into it.
    HeapBytes converted(sourceEncoding == outEncoding ? 0 : UT_STR_FORMAT_ROOM);
    if (sourceEncoding != outEncoding) {
        if (converted.get() == nullptr)
            return;
        uint32_t room = UT_STR_FORMAT_ROOM;
        // The conversion result is in bytes and is divided to give output units.
        count =
            R0ConvertText(text, sourceBytes, sourceEncoding, converted.get(), &room, outEncoding) /
            sizeof(Unit);
        chars = reinterpret_cast<const Unit*>(converted.get());
    }
    // Padding is worked out from the converted length: width 6 with 3 units adds 3 spaces. Text is
    // padded with spaces even when the '0' flag is set.
    int pad = d.width > int(count) ? d.width - int(count) : 0;
    if (!d.leftAlign)
        out.Pad(pad, Unit(' '));
    for (uint32_t i = 0; i < count; ++i)
        out.Put(chars[i]);
    if (d.leftAlign)
        out.Pad(pad, Unit(' '));
}

template <typename Unit> void PutValue(Output<Unit>& out, const Directive& d, va_list* args) {
    char spec[64];
    char text[UT_STR_FORMAT_ROOM + 1];
    int n = 0;
    // A single 'l' selects wide text for %c and %s but leaves integers at 32 bits. The letters j,
    // z and t are fetched as 64-bit values, like ll.
    bool wide = d.length[0] == 'l' && d.length[1] == 0;
    bool narrow = d.length[0] == 'h';
    bool longLong = (d.length[0] == 'l' && d.length[1] == 'l') || d.length[0] == 'j' ||
                    d.length[0] == 'z' || d.length[0] == 't';
    switch (d.conversion) {
    case 'd':
    case 'i':
        if (longLong) {
            CSpec(d, "ll", spec);
            n = std::snprintf(text, sizeof text, spec,
                              static_cast<long long>(va_arg(*args, int64_t)));
        } else {
            // h and hh are passed on so that the C library narrows the value. An 'l' is dropped,
            // because the argument fetched is an int32_t and the platform's long may be wider.
            CSpec(d, d.length[0] == 'h' ? d.length : "", spec);
            n = std::snprintf(text, sizeof text, spec, va_arg(*args, int32_t));
        }
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (longLong) {
            CSpec(d, "ll", spec);
            n = std::snprintf(text, sizeof text, spec,
                              static_cast<unsigned long long>(va_arg(*args, uint64_t)));
        } else {
            CSpec(d, d.length[0] == 'h' ? d.length : "", spec);
            n = std::snprintf(text, sizeof text, spec, va_arg(*args, uint32_t));
        }
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (d.length[0] == 'L') {
            CSpec(d, "L", spec);
            n = std::snprintf(text, sizeof text, spec, va_arg(*args, long double));
        } else {
            CSpec(d, "", spec);
            n = std::snprintf(text, sizeof text, spec, va_arg(*args, double));
        }
        break;
    case 'p':
        CSpec(d, "", spec);
        n = std::snprintf(text, sizeof text, spec, va_arg(*args, void*));
        break;
    case 'c': {
        Directive single = d;
        // PutText treats precision as a character limit, so it is cleared to keep "%.0c" from
        // printing nothing.
        single.precision = -1;
        // The character becomes a one-unit string. A value of 0 therefore measures as empty and
        // only its padding is written.
        char16_t c[2] = {char16_t(va_arg(*args, int)), 0};
        char c8[2] = {char(c[0]), 0};
        if (wide || (sizeof(Unit) == 2 && !narrow))
            PutText(out, single, c, true);
        else
            PutText(out, single, c8, false);
        return;
    }
    case 's': {
        const void* p = va_arg(*args, const void*);
        // Without a modifier the argument is taken to have the output's encoding; 'l' forces
        // UTF-16 and 'h' forces 8-bit text.
        PutText(out, d, p, wide || (sizeof(Unit) == 2 && !narrow));
        return;
    }
    // The pointer is consumed without being written through, so later arguments still line up.
    case 'n':
        (void)va_arg(*args, void*);
        return;
    // An unknown conversion prints nothing and takes no value argument.
    default:
        return;
    }
    // snprintf returns the length it wanted, which can exceed the array, as for a huge double with
    // a large precision. The clamp keeps PutNarrow to characters actually written; a negative
    // result prints nothing.
    if (n > 0)
        PutNarrow(out, text, n < int(UT_STR_FORMAT_ROOM) ? n : int(UT_STR_FORMAT_ROOM));
}

template <typename Unit>
uint32_t FormatUnits(const Unit* f, uint32_t n, Unit* buffer, uint32_t maxUnits, va_list* args) {
    Output<Unit> out(buffer, maxUnits);
    for (uint32_t i = 0; i < n;) {
        if (f[i] != '%') {
            out.Put(f[i++]);
            continue;
        }
        if (i + 1 < n && f[i + 1] == '%') {
            out.Put(Unit('%'));
            i += 2;
            continue;
        }
        Directive d;
        uint32_t used = Parse(f + i + 1, n - i - 1, d, args);
        if (used == 0) {
            // A lone '%' at the end is kept as text.
            for (; i < n; ++i)
                out.Put(f[i]);
            break;
        }
        PutValue(out, d, args);
        // Skips the '%' plus the units parsed: for "%5d!" used is 2, so i moves by 3 to the '!'.
        i += 1 + used;
    }
    return out.Count();
}

UtStrBuffer* FormatInto(UtStrBuffer* dest, UtStrBuffer* format, bool append, va_list args) {
    uint32_t native = UtStrGetNativeEncoding();
    // Only these two native encodings have a formatting path; with any other dest is left
    // unchanged.
    if (native != R0_TEXT_ANSI && native != R0_TEXT_UTF16)
        return dest;
    const char* chars = nullptr;
    uint32_t bytes = 0;
    if (!IsLiteral(format))
        UtStrGetChars(format);
    // Allows two bytes per source byte plus room for a terminator: a 10-byte format gets 24 bytes.
    // The block is declared at function level because chars may point into it until formatting
    // ends.
    HeapBytes converted(format->encoding == native || IsEmpty(format) ? 0 : 2 * format->length + 4);
    // An empty format leaves dest as it was, even when replacing.
    if (IsEmpty(format)) {
        return dest;
    } else if (format->encoding == native) {
        chars = format->characters;
        bytes = format->length;
    } else {
        if (converted.get() == nullptr)
            return dest;
        // Passes the capacity in, then is overwritten with the converted length.
        bytes = 2 * format->length + 2;
        bytes = R0ConvertText(format->characters, format->length, format->encoding, converted.get(),
                              &bytes, native);
        chars = converted.get();
    }
    va_list local;
    // Where va_list is an array type, the parameter has decayed to a pointer and its address would
    // have the wrong type. The local copy gives a true va_list whose address the parsers can
    // share, so each fetch moves all of them on.
    va_copy(local, args);
    uint32_t outBytes;
    // Output is collected here before dest is touched, so a %s argument may point at dest's own
    // text. The alignment is needed because the UTF-16 path writes it as char16_t.
    alignas(2) char work[UT_STR_FORMAT_ROOM];
    if (native == R0_TEXT_ANSI) {
        outBytes = FormatUnits(chars, bytes, work, UT_STR_FORMAT_ROOM - 1, &local);
    } else {
        // The format may sit at an odd address inside a record: read it aligned.
        HeapBytes aligned(bytes);
        if (bytes != 0 && aligned.get() == nullptr) {
            va_end(local);
            return dest;
        }
        if (bytes != 0)
            std::memcpy(aligned.get(), chars, bytes);
        // Converts units back to bytes. With a 1024-byte buffer the maximum is 1024 / 2 - 1 = 511
        // units.
        outBytes =
            2 * FormatUnits(reinterpret_cast<const char16_t*>(aligned.get()), bytes / 2,
                            reinterpret_cast<char16_t*>(work), UT_STR_FORMAT_ROOM / 2 - 1, &local);
    }
    va_end(local);
    // When nothing was produced dest keeps its old text, in replace mode too: "%s" with an empty
    // argument changes nothing.
    if (outBytes == 0)
        return dest;
    return append ? UtStrAppendBytes(dest, work, outBytes, native)
                  : UtStrSetBytes(dest, work, outBytes, native);
}
} // namespace

UtStrBuffer* UtStrFormat(UtStrBuffer* dest, UtStrBuffer* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(dest, format, false, args);
    va_end(args);
    // Returns dest whether or not formatting succeeded, so the result does not signal failure.
    return dest;
}

UtStrBuffer* UtStrAppendFormat(UtStrBuffer* dest, UtStrBuffer* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(dest, format, true, args);
    va_end(args);
    return dest;
}
