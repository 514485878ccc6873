// The kit's string natives. Strings are read out of script memory as 8-bit
// text, worked on, and written back through the bounded string store; a
// result keeps the packing of the string it came from. Sizes passed by the
// script are in cells; every store is also bounded by valid memory.
#include "engine/host/host_script_machine_local.h"

#include <cctype>

namespace {

bool Packed(const HostScriptMachine* m, int32_t address) {
    const uint8_t* p = HostScriptMemory(m, address, 4);
    return p != nullptr && HostScriptIsPackedCell(HostScriptReadCell(p));
}

uint32_t Cells(int32_t maxlength) {
    return maxlength > 0 ? static_cast<uint32_t>(maxlength) : 0;
}

int32_t Store(HostScriptMachine* m, int32_t address, const std::string& text, bool packed,
              uint32_t cells) {
    int32_t length = 0;
    if (HostScriptStoreText(m, address, text.c_str(), packed, cells, &length) !=
        HOST_SCRIPT_ERR_NONE) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
        return 0;
    }
    return length;
}

// Characters [from, to) of a text of `length`, clamped into it.
struct Span {
    size_t start;
    size_t count;
};

Span Clamped(size_t length, int32_t from, int32_t to) {
    int64_t start = std::clamp<int64_t>(from, 0, int64_t(length));
    int64_t end = std::clamp<int64_t>(to, start, int64_t(length));
    return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

char Fold(char c, bool ignoreCase) {
    return ignoreCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
}

int32_t IsPacked(HostScriptMachine* m, const int32_t* p) {
    return Packed(m, p[1]) ? 1 : 0;
}

// memcpy(dest[], const source[], index, numbytes, maxlength): bytes, at a
// byte offset into dest, refused (0) when they would pass maxlength cells.
int32_t MemCopy(HostScriptMachine* m, const int32_t* p) {
    int64_t index = p[3];
    int64_t bytes = p[4];
    if (index < 0 || bytes < 0 || index + bytes > int64_t(Cells(p[5])) * 4 ||
        int64_t(p[1]) + index > INT32_MAX) {
        return 0;
    }
    const uint8_t* source = HostScriptMemory(m, p[2], static_cast<uint32_t>(bytes));
    uint8_t* dest =
        HostScriptMemory(m, static_cast<int32_t>(p[1] + index), static_cast<uint32_t>(bytes));
    if (source == nullptr || dest == nullptr) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
        return 0;
    }
    std::memmove(dest, source, static_cast<size_t>(bytes));
    return 1;
}

// The string at address found in place; a memory-access error stops the
// script when it is not in valid memory.
bool TextAt(HostScriptMachine* m, int32_t address, HostScriptText& text) {
    if (HostScriptFindText(m, address, text) == HOST_SCRIPT_ERR_NONE) {
        return true;
    }
    HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
    return false;
}

// strcat with a source too long to take aside on the stack.
int32_t StrCatCopying(HostScriptMachine* m, const int32_t* p) {
    std::string dest;
    std::string source;
    if (!HostScriptTextArg(m, p[1], dest) || !HostScriptTextArg(m, p[2], source)) {
        return 0;
    }
    bool packed = Packed(m, p[1]) || (dest.empty() && Packed(m, p[2]));
    return Store(m, p[1], dest + source, packed, Cells(p[3]));
}

// Longest strings strcat joins on the stack.
constexpr uint32_t kShortText = 256;

// strcat(dest[], const source[], maxlength): both strings joined on the
// stack, then stored as the copying form stores them.
int32_t StrCat(HostScriptMachine* m, const int32_t* p) {
    HostScriptText dest;
    HostScriptText source;
    if (!TextAt(m, p[1], dest) || !TextAt(m, p[2], source)) {
        return 0;
    }
    if (dest.length > kShortText || source.length > kShortText) {
        return StrCatCopying(m, p);
    }
    char joined[2 * kShortText + 1];
    HostScriptCopyText(dest, dest.length, joined);
    HostScriptCopyText(source, source.length, joined + dest.length);
    joined[dest.length + source.length] = 0;
    const bool packed = dest.packed || (dest.length == 0 && source.packed);
    int32_t length = 0;
    if (HostScriptStoreText(m, p[1], joined, packed, Cells(p[3]), &length) !=
        HOST_SCRIPT_ERR_NONE) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
        return 0;
    }
    return length;
}

int32_t StrCmp(HostScriptMachine* m, const int32_t* p) {
    std::string a;
    std::string b;
    if (!HostScriptTextArg(m, p[1], a) || !HostScriptTextArg(m, p[2], b)) {
        return 0;
    }
    bool ignoreCase = p[3] != 0;
    int64_t length = p[0] >= 16 ? p[4] : INT32_MAX;
    for (int64_t i = 0; i < length; ++i) {
        unsigned char ca =
            i < int64_t(a.size()) ? static_cast<unsigned char>(Fold(a[i], ignoreCase)) : 0;
        unsigned char cb =
            i < int64_t(b.size()) ? static_cast<unsigned char>(Fold(b[i], ignoreCase)) : 0;
        if (ca != cb || ca == 0) {
            return int32_t(ca) - int32_t(cb);
        }
    }
    return 0;
}

int32_t StrDel(HostScriptMachine* m, const int32_t* p) {
    std::string text;
    if (!HostScriptTextArg(m, p[1], text)) {
        return 0;
    }
    Span span = Clamped(text.size(), p[2], p[3]);
    text.erase(span.start, span.count);
    Store(m, p[1], text, Packed(m, p[1]), UINT32_MAX);
    return 1;
}

// strfind's answer when the text is not found (or an argument is no text).
constexpr int32_t kNoPosition = -1;

int32_t StrFind(HostScriptMachine* m, const int32_t* p) {
    HostScriptText text;
    HostScriptText sub;
    if (!TextAt(m, p[1], text) || !TextAt(m, p[2], sub)) {
        return kNoPosition;
    }
    bool ignoreCase = p[3] != 0;
    int64_t start = std::max<int64_t>(p[4], 0);
    for (int64_t i = start; i + int64_t(sub.length) <= int64_t(text.length); ++i) {
        uint32_t k = 0;
        while (k < sub.length && Fold(HostScriptTextChar(text, static_cast<uint32_t>(i) + k),
                                      ignoreCase) == Fold(HostScriptTextChar(sub, k), ignoreCase)) {
            ++k;
        }
        if (k == sub.length) {
            return static_cast<int32_t>(i);
        }
    }
    return kNoPosition;
}

int32_t StrIns(HostScriptMachine* m, const int32_t* p) {
    std::string text;
    std::string sub;
    if (!HostScriptTextArg(m, p[1], text) || !HostScriptTextArg(m, p[2], sub)) {
        return 0;
    }
    if (p[3] < 0 || p[3] > int64_t(text.size())) {
        return 0;
    }
    bool packed = Packed(m, p[1]) || (text.empty() && Packed(m, p[2]));
    text.insert(static_cast<size_t>(p[3]), sub);
    Store(m, p[1], text, packed, Cells(p[4]));
    return 1;
}

int32_t StrLen(HostScriptMachine* m, const int32_t* p) {
    int32_t length = 0;
    if (HostScriptStrLen(m, p[1], &length) != HOST_SCRIPT_ERR_NONE) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
    }
    return length;
}

int32_t StrMid(HostScriptMachine* m, const int32_t* p) {
    std::string source;
    if (!HostScriptTextArg(m, p[2], source)) {
        return 0;
    }
    Span span = Clamped(source.size(), p[3], p[4]);
    return Store(m, p[1], source.substr(span.start, span.count), Packed(m, p[2]), Cells(p[5]));
}

int32_t StrPack(HostScriptMachine* m, const int32_t* p) {
    std::string source;
    if (!HostScriptTextArg(m, p[2], source)) {
        return 0;
    }
    return Store(m, p[1], source, true, Cells(p[3]));
}

int32_t StrUnpack(HostScriptMachine* m, const int32_t* p) {
    std::string source;
    if (!HostScriptTextArg(m, p[2], source)) {
        return 0;
    }
    return Store(m, p[1], source, false, Cells(p[3]));
}

int32_t StrVal(HostScriptMachine* m, const int32_t* p) {
    std::string text;
    if (!HostScriptTextArg(m, p[1], text)) {
        return 0;
    }
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t ValStr(HostScriptMachine* m, const int32_t* p) {
    // No size is passed: the longest number and its terminator, at most.
    std::string text = std::to_string(p[2]);
    return Store(m, p[1], text, p[3] != 0, static_cast<uint32_t>(text.size()) + 1);
}

char UuEncodeChar(uint32_t bits) {
    bits &= 0x3F;
    return bits == 0 ? '`' : static_cast<char>(bits + ' ');
}

uint32_t UuDecodeChar(char c) {
    return static_cast<uint32_t>(c - ' ') & 0x3F;
}

// One line of at most 45 bytes: a length character, then four characters
// for each three bytes; stored packed.
int32_t UuEncode(HostScriptMachine* m, const int32_t* p) {
    int32_t count = std::clamp(p[3], 0, 45);
    const uint8_t* source = HostScriptMemory(m, p[2], static_cast<uint32_t>(count));
    if (source == nullptr) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
        return 0;
    }
    std::string line(1, UuEncodeChar(static_cast<uint32_t>(count)));
    for (int32_t i = 0; i < count; i += 3) {
        uint32_t b0 = source[i];
        uint32_t b1 = i + 1 < count ? source[i + 1] : 0;
        uint32_t b2 = i + 2 < count ? source[i + 2] : 0;
        line += UuEncodeChar(b0 >> 2);
        line += UuEncodeChar((b0 << 4) | (b1 >> 4));
        line += UuEncodeChar((b1 << 2) | (b2 >> 6));
        line += UuEncodeChar(b2);
    }
    return Store(m, p[1], line, true, Cells(p[4]));
}

// Decodes one line into bytes at dest, at most maxlength cells of them;
// returns the number of bytes.
int32_t UuDecode(HostScriptMachine* m, const int32_t* p) {
    std::string line;
    if (!HostScriptTextArg(m, p[2], line) || line.empty()) {
        return 0;
    }
    uint32_t count = std::min<uint32_t>(UuDecodeChar(line[0]), Cells(p[3]) * 4);
    uint8_t* dest = HostScriptMemory(m, p[1], count);
    if (dest == nullptr) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMACCESS);
        return 0;
    }
    auto at = [&](size_t i) { return i < line.size() ? UuDecodeChar(line[i]) : 0u; };
    for (uint32_t i = 0, c = 1; i < count; i += 3, c += 4) {
        uint32_t bits = (at(c) << 18) | (at(c + 1) << 12) | (at(c + 2) << 6) | at(c + 3);
        for (uint32_t k = 0; k < 3 && i + k < count; ++k) {
            dest[i + k] = static_cast<uint8_t>(bits >> (16 - 8 * k));
        }
    }
    return static_cast<int32_t>(count);
}

const HostScriptNativeInfo kStringNatives[] = {
    {"ispacked", IsPacked}, {"memcpy", MemCopy},    {"strcat", StrCat},       {"strcmp", StrCmp},
    {"strdel", StrDel},     {"strfind", StrFind},   {"strins", StrIns},       {"strlen", StrLen},
    {"strmid", StrMid},     {"strpack", StrPack},   {"strunpack", StrUnpack}, {"strval", StrVal},
    {"uudecode", UuDecode}, {"uuencode", UuEncode}, {"valstr", ValStr},       {nullptr, nullptr},
};
static_assert(sizeof(kStringNatives) / sizeof(kStringNatives[0]) == 15 + 1);

} // namespace

int32_t HostScriptRegisterStringNatives(HostScriptMachine* machine) {
    return HostScriptRegister(machine, kStringNatives, -1);
}
