#include "engine/platform/r0_ini.h"

#include "engine/host/host_ini.h"
#include "engine/platform/r0_text.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_key.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
constexpr uint32_t kMaxAnsi = R0_INI_VALUE_BYTES - 1;
constexpr uint32_t kMaxWide = R0_INI_VALUE_BYTES / 2 - 1;
constexpr uint32_t kSectionBytes = 8192;

// Text of one encoding in another (through the engine's converter).
template <typename Out>
Out Converted(const void* text, uint32_t bytes, uint32_t from, uint32_t to) {
    uint32_t room = 0;
    R0ConvertText(text, bytes, from, nullptr, &room, to);
    Out out(room / sizeof(typename Out::value_type), 0);
    R0ConvertText(text, bytes, from, out.data(), &room, to);
    out.resize(room / sizeof(typename Out::value_type));
    return out;
}

std::u16string WideOf(const std::string& text, uint32_t from) {
    return Converted<std::u16string>(text.data(), uint32_t(text.size()), from, R0_TEXT_UTF16);
}

// A resolved request: native path and the request's encoding.
struct Request {
    bool wide = false;
    std::string nativePath;
};

bool Resolve(uint32_t location, const R0IniText& path, const R0IniText& section,
             const R0IniText& key, Request* request) {
    request->wide = path.IsWide() || section.IsWide() || key.IsWide();
    return path.IsWide() ? FlResolvePathW(&request->nativePath, location, path.wide)
                         : FlResolvePath(&request->nativePath, location, path.ansi);
}

std::u16string WidePath(const Request& request) {
    return WideOf(request.nativePath, R0_TEXT_UTF8);
}

// The value of a present, non-empty entry, cut to the value buffer.
bool ReadValue(const Request& request, const R0IniText& section, const R0IniText& key,
               R0IniString* value) {
    value->wide = request.wide;
    if (request.wide) {
        if (HostIniReadW(WidePath(request).c_str(), R0IniWide(section).c_str(), R0IniWide(key).c_str(),
                         &value->utf16) != 1)
            return false;
        if (value->utf16.size() > kMaxWide)
            value->utf16.resize(kMaxWide);
        return true;
    }
    if (HostIniReadA(request.nativePath.c_str(), R0IniAnsi(section).c_str(), R0IniAnsi(key).c_str(),
                     &value->ansi) != 1)
        return false;
    if (value->ansi.size() > kMaxAnsi)
        value->ansi.resize(kMaxAnsi);
    return true;
}

// The 8-bit form of a value (for number conversion).
std::string AnsiOf(const R0IniString& value) {
    return value.wide ? R0IniAnsi(value.utf16) : value.ansi;
}

// The value of a present, non-empty entry; false when absent, and -1 in
// result when the path does not resolve.
bool ReadPresent(uint32_t location, const R0IniText& path, const R0IniText& section,
                 const R0IniText& key, bool hasOut, int32_t* result, std::string* value) {
    Request request;
    *result = (hasOut && Resolve(location, path, section, key, &request)) ? 0 : -1;
    R0IniString found;
    if (*result != 0 || !ReadValue(request, section, key, &found))
        return false;
    *value = AnsiOf(found);
    return true;
}
} // namespace

std::u16string R0IniWide(R0IniText text) {
    if (text.wide != nullptr)
        return text.wide;
    return WideOf(text.ansi ? text.ansi : "", R0_TEXT_ANSI);
}

std::string R0IniAnsi(R0IniText text) {
    if (text.wide == nullptr)
        return text.ansi ? text.ansi : "";
    const std::u16string wide = text.wide;
    return Converted<std::string>(wide.data(), uint32_t(wide.size() * 2), R0_TEXT_UTF16,
                                  R0_TEXT_ANSI);
}

int32_t R0IniReadString(uint32_t location, R0IniText path, R0IniText section, R0IniText key,
                        R0IniText defaultText, R0IniString* out) {
    Request request;
    if (out == nullptr || !Resolve(location, path, section, key, &request))
        return -1;
    R0IniString value;
    if (!ReadValue(request, section, key, &value)) {
        value = R0IniString();
        value.wide = request.wide;
        if (request.wide)
            value.utf16 = R0IniWide(defaultText).substr(0, kMaxWide);
        else
            value.ansi = R0IniAnsi(defaultText).substr(0, kMaxAnsi);
    }
    *out = std::move(value);
    return 0;
}

int32_t R0IniReadInt(uint32_t location, R0IniText path, R0IniText section, R0IniText key,
                     uint32_t defaultValue, uint32_t* out) {
    int32_t result;
    std::string value;
    if (!ReadPresent(location, path, section, key, out != nullptr, &result, &value)) {
        if (result == 0)
            *out = defaultValue;
        return result;
    }
    uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > 0xFFFFFFFFu) {
            number = 0xFFFFFFFFu;
            break;
        }
    }
    *out = static_cast<uint32_t>(number);
    return 0;
}

int32_t R0IniReadFloat(uint32_t location, R0IniText path, R0IniText section, R0IniText key,
                       float defaultValue, float* out) {
    int32_t result;
    std::string text;
    if (!ReadPresent(location, path, section, key, out != nullptr, &result, &text)) {
        if (result == 0)
            *out = defaultValue;
        return result;
    }
    // Plain decimal text only: no hexadecimal, infinities or not-a-number.
    size_t n = 0;
    if (n < text.size() && (text[n] == '+' || text[n] == '-'))
        ++n;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.' ||
                               text[n] == 'e' || text[n] == 'E' ||
                               ((text[n] == '+' || text[n] == '-') &&
                                (text[n - 1] == 'e' || text[n - 1] == 'E'))))
        ++n;
    text.resize(n);
    double number = std::strtod(text.c_str(), nullptr);
    *out = std::isfinite(number) ? static_cast<float>(number) : 0.0f;
    return 0;
}

int32_t R0IniWriteString(uint32_t location, R0IniText path, R0IniText section, R0IniText key,
                         R0IniText value) {
    Request request;
    if (!Resolve(location, path, section, key, &request))
        return -1;
    if (request.wide)
        return HostIniWriteW(WidePath(request).c_str(), R0IniWide(section).c_str(),
                             R0IniWide(key).c_str(), R0IniWide(value).substr(0, kMaxWide).c_str());
    return HostIniWriteA(request.nativePath.c_str(), R0IniAnsi(section).c_str(), R0IniAnsi(key).c_str(),
                         R0IniAnsi(value).substr(0, kMaxAnsi).c_str());
}

int32_t R0IniEnumSections(uint32_t location, R0IniText path, R0IniSectionCallback callback,
                          void* user) {
    Request request;
    if (!Resolve(location, path, R0IniText(), R0IniText(), &request))
        return -1;
    std::vector<R0IniString> names;
    if (request.wide) {
        std::vector<std::u16string> wide;
        HostIniSectionsW(WidePath(request).c_str(), &wide);
        uint32_t units = 0;
        for (std::u16string& name : wide) {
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
            bytes += uint32_t(name.size()) + 1;
            if (bytes >= kSectionBytes)
                break;
            names.push_back({false, std::move(name), std::u16string()});
        }
    }
    for (const R0IniString& name : names) {
        const std::string key = AnsiOf(name);
        if (callback != nullptr && callback(name, UtDictKeyFromName(key.c_str()), user) == -1)
            break;
    }
    return 0;
}
