/*
 * Converts text between Windows-1252 or UTF-8 and UTF-16, one code point at a time. A decoder
 * advances the read index, an encoder returns how many units it produced, and ToWide and FromWide
 * join the two in a loop that either measures (null destination) or writes. The public conversions
 * first check the availability flag, the code page and the source pointer. The two helpers that
 * return UTF-8 strings call the loops directly, so they keep working while the flag is off.
 */
#include "engine/host/host_text_fake.h"

#include <atomic>

namespace {
std::atomic<bool> g_available{true};

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80-0x9F; the rest of the page equals Latin-1. The five
// bytes the page leaves undefined map to the C1 controls of the same value.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t WideFromAnsi(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// Inverse of WideFromAnsi, searching the table for whatever is not the same in both sets: U+2019
// sits at index 18 and gives 0x92. A code point without a byte, such as U+0080, which the table
// lacks, becomes '?'.
char AnsiFromCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 character at source[i]; advances i past it. Overlong
// forms, surrogates and values above U+10FFFF are malformed: their first byte
// becomes U+FFFD and decoding resumes at the next byte.
char32_t DecodeUtf8(const unsigned char* s, uint32_t n, uint32_t& i) {
    unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    uint32_t extra;
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Must precede the loop, which reads s[i + extra]. With two bytes left and extra = 2 the
    // sequence is cut short, so only the lead byte is consumed.
    if (n - i <= extra) {
        ++i;
        return kReplacement;
    }
    for (uint32_t k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    // min catches overlong forms: C0 80 decodes to 0, below 0x80, so C0 yields one U+FFFD and the
    // lone 80 then yields another.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return c;
}

// Decodes one UTF-16 character at source[i]; an unpaired surrogate is U+FFFD.
char32_t DecodeUtf16(const char16_t* s, uint32_t n, uint32_t& i) {
    char32_t c = s[i++];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The i < n test covers a high
    // surrogate at the end; an unpaired one consumes only itself, so the next unit is decoded on
    // its own.
    if (c >= 0xD800 && c < 0xDC00 && i < n && s[i] >= 0xDC00 && s[i] < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    if (c >= 0xD800 && c < 0xE000)
        return kReplacement;
    return c;
}

// Needs room for four bytes at out and writes no terminator. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
uint32_t EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t EncodeUtf16(char32_t c, char16_t* out) {
    if (c < 0x10000) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

bool KnownCodePage(uint32_t codePage) {
    return codePage == HOST_CP_ANSI || codePage == HOST_CP_UTF8;
}

uint32_t ToWide(uint32_t codePage, const char* source, uint32_t sourceBytes, char16_t* destination,
                uint32_t destinationUnits) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    uint32_t written = 0;
    for (uint32_t i = 0; i < sourceBytes;) {
        char16_t units[2];
        // Both branches move i forward by at least one byte, which is what ends the loop.
        char32_t c =
            codePage == HOST_CP_ANSI ? WideFromAnsi(s[i++]) : DecodeUtf8(s, sourceBytes, i);
        uint32_t count = EncodeUtf16(c, units);
        if (destination != nullptr) {
            // written never exceeds destinationUnits, so the subtraction cannot wrap. A surrogate
            // pair that does not fit whole is dropped rather than split, and the result is then
            // the shorter count with no other sign of truncation.
            if (destinationUnits - written < count)
                break;
            for (uint32_t k = 0; k < count; ++k)
                destination[written + k] = units[k];
        }
        written += count;
    }
    return written;
}

uint32_t FromWide(uint32_t codePage, const char16_t* source, uint32_t sourceUnits,
                  char* destination, uint32_t destinationBytes) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < sourceUnits;) {
        char bytes[4];
        char32_t c = DecodeUtf16(source, sourceUnits, i);
        uint32_t count = 1;
        // A surrogate pair has already been decoded to one code point here, so it costs a single
        // '?' in the ANSI page, not two.
        if (codePage == HOST_CP_ANSI)
            bytes[0] = AnsiFromCodePoint(c);
        else
            count = EncodeUtf8(c, bytes);
        if (destination != nullptr) {
            if (destinationBytes - written < count)
                break;
            for (uint32_t k = 0; k < count; ++k)
                destination[written + k] = bytes[k];
        }
        written += count;
    }
    return written;
}

uint32_t WideLength(const char16_t* text) {
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

uint32_t AnsiLength(const char* text) {
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}
} // namespace

uint32_t HostTextToWide(uint32_t codePage, const char* source, uint32_t sourceBytes,
                        char16_t* destination, uint32_t destinationUnits) {
    // The result is 0 for a refused call and for empty input alike. No terminator is added; a zero
    // within sourceBytes is converted like any other character.
    if (!g_available || !KnownCodePage(codePage) || source == nullptr)
        return 0;
    return ToWide(codePage, source, sourceBytes, destination, destinationUnits);
}

uint32_t HostTextFromWide(uint32_t codePage, const char16_t* source, uint32_t sourceUnits,
                          char* destination, uint32_t destinationBytes) {
    if (!g_available || !KnownCodePage(codePage) || source == nullptr)
        return 0;
    return FromWide(codePage, source, sourceUnits, destination, destinationBytes);
}

// Lowers Latin-1, Latin Extended-A and parts of Greek and Cyrillic by range, independent of
// locale; other units, surrogates included, come back unchanged.
char16_t HostTextLowerWide(char16_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return u + 0x20;
    if (u >= 0x100 && u <= 0x17F) {
        if (u == 0x178)
            return 0xFF;
        // Capitals in this block mostly sit just before their small letter, on even values (0x100
        // to 0x101), but on odd ones in these two runs (0x141 to 0x142).
        bool oddUpper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        // These have no neighbouring partner; without the test the even ones, 0x130 and 0x138,
        // would be moved to the next, unrelated letter.
        if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F)
            return u;
        if (oddUpper ? (u & 1) : !(u & 1))
            return u + 1;
        return u;
    }
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2)
        return u + 0x20;
    if (u == 0x386)
        return 0x3AC;
    if (u >= 0x388 && u <= 0x38A)
        return u + 0x25;
    if (u == 0x38C)
        return 0x3CC;
    if (u == 0x38E || u == 0x38F)
        return u + 0x3F;
    if (u >= 0x400 && u <= 0x40F)
        return u + 0x50;
    if (u >= 0x410 && u <= 0x42F)
        return u + 0x20;
    return u;
}

bool HostTextIsAvailable() {
    return g_available;
}

void HostTextSetAvailable(bool available) {
    g_available = available;
}

std::string HostTextUtf8FromAnsi(const char* text) {
    if (text == nullptr)
        return {};
    uint32_t n = AnsiLength(text);
    // The first pass only measures, so the second gets a buffer of exactly the right size and
    // cannot stop early. No nonzero byte maps to zero, so the terminator scan in
    // HostTextUtf8FromWide finds the true end.
    std::u16string wide(ToWide(HOST_CP_ANSI, text, n, nullptr, 0), u'\0');
    ToWide(HOST_CP_ANSI, text, n, wide.data(), static_cast<uint32_t>(wide.size()));
    return HostTextUtf8FromWide(wide.c_str());
}

std::string HostTextUtf8FromWide(const char16_t* text) {
    if (text == nullptr)
        return {};
    uint32_t n = WideLength(text);
    std::string out(FromWide(HOST_CP_UTF8, text, n, nullptr, 0), '\0');
    FromWide(HOST_CP_UTF8, text, n, out.data(), static_cast<uint32_t>(out.size()));
    return out;
}
