/*
 * Reads, writes and lists ini entries through the host's ini functions, in either 8-bit or UTF-16
 * form. Each operation first has Resolve turn its strings into Text values, choose one encoding
 * for the whole request and find the native path; a failure there ends the call with -1. String
 * and number reads then share ReadValue, and the number readers parse its result as 8-bit text.
 * Nothing is kept between calls, as each one builds its own Request.
 */
#include "engine/platform/r0_ini.h"

#include "engine/host/host_ini.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_text.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Both limits stop one character short of the 1024-byte buffer: 1023 bytes, or 1024 / 2 - 1 = 511
// UTF-16 units.
constexpr uint32_t kMaxAnsi = R0_INI_VALUE_BYTES - 1;
constexpr uint32_t kMaxWide = R0_INI_VALUE_BYTES / 2 - 1;
constexpr uint32_t kSectionBytes = 8192;

// Text of one encoding in another (through the engine's converter).
template <typename Out>
Out Converted(const void* text, uint32_t bytes, uint32_t from, uint32_t to) {
    // Counts bytes, not characters. The first call, with no output buffer, asks for the size; the
    // second fills the text, and the count it leaves trims the result. A UTF-16 result of 10 bytes
    // becomes 5 elements.
    uint32_t room = 0;
    R0ConvertText(text, bytes, from, nullptr, &room, to);
    Out out(room / sizeof(typename Out::value_type), 0);
    R0ConvertText(text, bytes, from, out.data(), &room, to);
    out.resize(room / sizeof(typename Out::value_type));
    return out;
}

// A string's text in the form the host takes.
struct Text {
    bool wide = false;
    std::string ansi;
    std::u16string utf16;

    std::u16string Wide() const {
        return wide ? utf16
                    : Converted<std::u16string>(ansi.data(), uint32_t(ansi.size()), R0_TEXT_ANSI,
                                                R0_TEXT_UTF16);
    }
    std::string Ansi() const {
        return wide ? Converted<std::string>(utf16.data(), uint32_t(utf16.size() * 2),
                                             R0_TEXT_UTF16, R0_TEXT_ANSI)
                    : ansi;
    }
};

Text TextOf(const UtString* s) {
    Text text;
    // A null string becomes empty 8-bit text, which does not turn a request into a UTF-16 one.
    if (s == nullptr)
        return text;
    uint32_t encoding = R0_TEXT_ANSI;
    const char* chars = UtStrGetRawChars(s->Buffer(), &encoding);
    const uint32_t bytes = chars ? s->Buffer()->length : 0;
    if (encoding == R0_TEXT_UTF16) {
        text.wide = true;
        // Length is in bytes, so an odd last byte is dropped: 7 bytes give 3 units.
        text.utf16.resize(bytes / 2);
        if (bytes >= 2)
            std::memcpy(text.utf16.data(), chars, bytes / 2 * 2);
    } else if (encoding == R0_TEXT_UTF8) {
        // UTF-8 text is widened as well, so a UTF-8 path, section or key also makes the request a
        // UTF-16 one.
        text.wide = true;
        text.utf16 = Converted<std::u16string>(chars, bytes, R0_TEXT_UTF8, R0_TEXT_UTF16);
    } else {
        text.ansi.assign(chars ? chars : "", bytes);
    }
    return text;
}

void Store(UtString* out, const Text& value) {
    if (value.wide)
        UtStrSetBytes(out->Buffer(), value.utf16.data(), uint32_t(value.utf16.size() * 2),
                      R0_TEXT_UTF16);
    else
        UtStrSetBytes(out->Buffer(), value.ansi.data(), uint32_t(value.ansi.size()), R0_TEXT_ANSI);
}

// A resolved request: native path, names and the request's encoding.
struct Request {
    bool wide = false;
    std::string nativePath;
    Text section, key;

    // Used by UTF-16 requests, since the native path is held as UTF-8 whichever resolver produced
    // it.
    std::u16string WidePath() const {
        return Converted<std::u16string>(nativePath.data(), uint32_t(nativePath.size()),
                                         R0_TEXT_UTF8, R0_TEXT_UTF16);
    }
};

bool Resolve(uint32_t location, const UtString& path, const UtString* section, const UtString* key,
             Request* request) {
    const Text file = TextOf(&path);
    request->section = TextOf(section);
    request->key = TextOf(key);
    // One wide part is enough. When this stays false, all three parts are 8-bit, which lets later
    // code read their ansi members directly.
    request->wide = file.wide || request->section.wide || request->key.wide;
    // The resolver follows the path's own encoding, not the request's: an 8-bit path with a UTF-16
    // key still goes through FlResolvePath.
    return file.wide ? FlResolvePathW(&request->nativePath, location, file.utf16.c_str())
                     : FlResolvePath(&request->nativePath, location, file.ansi.c_str());
}

// The value of a present, non-empty entry, cut to the value buffer.
bool ReadValue(const Request& request, Text* value) {
    // Set before the read, so the flag matches the member the host fills.
    value->wide = request.wide;
    if (request.wide) {
        if (HostIniReadW(request.WidePath().c_str(), request.section.Wide().c_str(),
                         request.key.Wide().c_str(), &value->utf16) != 1)
            return false;
        if (value->utf16.size() > kMaxWide)
            value->utf16.resize(kMaxWide);
        return true;
    }
    if (HostIniReadA(request.nativePath.c_str(), request.section.ansi.c_str(),
                     request.key.ansi.c_str(), &value->ansi) != 1)
        return false;
    if (value->ansi.size() > kMaxAnsi)
        value->ansi.resize(kMaxAnsi);
    return true;
}

// The 8-bit text of a present, non-empty entry; false when absent, with -1
// in result when the path does not resolve.
bool ReadPresent(uint32_t location, const UtString& path, const UtString& section,
                 const UtString& key, bool hasOut, int32_t* result, std::string* value) {
    // Callers tell three outcomes apart: true with a value, false with result 0 (use the default),
    // and false with -1 (leave the output alone). A missing output pointer gives -1 before any
    // path is resolved.
    Request request;
    *result = (hasOut && Resolve(location, path, &section, &key, &request)) ? 0 : -1;
    Text found;
    if (*result != 0 || !ReadValue(request, &found))
        return false;
    *value = found.Ansi();
    return true;
}
} // namespace

int32_t R0IniReadString(uint32_t location, const UtString& path, const UtString& section,
                        const UtString& key, const UtString* defaultText, UtString* out) {
    Request request;
    if (out == nullptr || !Resolve(location, path, &section, &key, &request))
        return R0_ERR_FAILED;
    Text value;
    if (!ReadValue(request, &value)) {
        const Text fallback = TextOf(defaultText);
        // Starts afresh so that nothing from the failed read remains. The default then takes the
        // request's encoding and the same limits as a stored value, so a 600-character default is
        // cut to 511 in a UTF-16 request.
        value = Text();
        value.wide = request.wide;
        if (request.wide)
            value.utf16 = fallback.Wide().substr(0, kMaxWide);
        else
            value.ansi = fallback.Ansi().substr(0, kMaxAnsi);
    }
    Store(out, value);
    return 0;
}

int32_t R0IniReadInt(uint32_t location, const UtString& path, const UtString& section,
                     const UtString& key, uint32_t defaultValue, uint32_t* out) {
    int32_t result;
    std::string value;
    if (!ReadPresent(location, path, section, key, out != nullptr, &result, &value)) {
        if (result == 0)
            *out = defaultValue;
        return result;
    }
    uint64_t number = 0;
    // Stops at the first character that is not a digit: "12ab" gives 12, while "-5" and " 7" give
    // 0.
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the number is at most 0xFFFFFFFF before the next
        // multiplication and 64 bits cannot overflow. "4294967296" ends as 0xFFFFFFFF.
        if (number > 0xFFFFFFFFu) {
            number = 0xFFFFFFFFu;
            break;
        }
    }
    *out = static_cast<uint32_t>(number);
    return 0;
}

int32_t R0IniReadFloat(uint32_t location, const UtString& path, const UtString& section,
                       const UtString& key, float defaultValue, float* out) {
    int32_t result;
    std::string text;
    if (!ReadPresent(location, path, section, key, out != nullptr, &result, &text)) {
        if (result == 0)
            *out = defaultValue;
        return result;
    }
    // Plain decimal text only: no hexadecimal, infinities or not-a-number.
    size_t n = 0;
    // Taking a leading sign here also means that a sign met in the loop below has a character
    // before it, so text[n - 1] is in range.
    if (n < text.size() && (text[n] == '+' || text[n] == '-'))
        ++n;
    while (n < text.size() &&
           ((text[n] >= '0' && text[n] <= '9') || text[n] == '.' || text[n] == 'e' ||
            text[n] == 'E' ||
            ((text[n] == '+' || text[n] == '-') && (text[n - 1] == 'e' || text[n - 1] == 'E'))))
        ++n;
    // "1.5e-3x" is cut to "1.5e-3", and "0x10" to "0". "inf" leaves an empty string, for which
    // strtod gives 0.
    text.resize(n);
    double number = std::strtod(text.c_str(), nullptr);
    *out = std::isfinite(number) ? static_cast<float>(number) : 0.0f;
    return 0;
}

int32_t R0IniWriteString(uint32_t location, const UtString& path, const UtString& section,
                         const UtString& key, const UtString& value) {
    Request request;
    if (!Resolve(location, path, &section, &key, &request))
        return R0_ERR_FAILED;
    // The value's encoding has no say in the request's: a UTF-16 value under an 8-bit path,
    // section and key is converted and written as 8-bit text.
    const Text text = TextOf(&value);
    if (request.wide)
        return HostIniWriteW(request.WidePath().c_str(), request.section.Wide().c_str(),
                             request.key.Wide().c_str(), text.Wide().substr(0, kMaxWide).c_str());
    return HostIniWriteA(request.nativePath.c_str(), request.section.ansi.c_str(),
                         request.key.ansi.c_str(), text.Ansi().substr(0, kMaxAnsi).c_str());
}

int32_t R0IniEnumSections(uint32_t location, const UtString& path, R0IniSectionCallback callback,
                          void* user) {
    Request request;
    // With no section or key, the path alone decides the encoding.
    if (!Resolve(location, path, nullptr, nullptr, &request))
        return R0_ERR_FAILED;
    // Names are gathered before the first callback, so a callback that changes the file does not
    // disturb the walk.
    std::vector<Text> names;
    if (request.wide) {
        std::vector<std::u16string> wide;
        HostIniSectionsW(request.WidePath().c_str(), &wide);
        uint32_t units = 0;
        for (std::u16string& name : wide) {
            // Each name costs its length plus one. The name that brings the total to 4096 units is
            // dropped, with all that follow it.
            units += uint32_t(name.size()) + 1;
            if (units >= kSectionBytes / 2)
                break;
            names.push_back({true, std::string(), std::move(name)});
        }
    } else {
        std::vector<std::string> ansi;
        HostIniSectionsA(request.nativePath.c_str(), &ansi);
        uint32_t bytes = 0;
        for (std::string& name : ansi) {
            // Counted the same way in bytes: a single name of 8190 characters totals 8191 and is
            // kept, one of 8191 is not.
            bytes += uint32_t(name.size()) + 1;
            if (bytes >= kSectionBytes)
                break;
            names.push_back({false, std::move(name), std::u16string()});
        }
    }
    for (const Text& name : names) {
        // A new string for each name, destroyed after its callback returns, so a callback must not
        // keep the reference.
        UtString text;
        Store(&text, name);
        if (callback != nullptr &&
            callback(text, UtDictKeyFromName(name.Ansi().c_str()), user) == -1)
            break;
    }
    return 0;
}
