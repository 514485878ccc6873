// Matrix helpers, vertex sizes, buffers and the shader assembler of the
// render kit's helper library.
#include "engine/host/host_render_tools_local.h"

#include <cctype>
#include <cstring>
#include <regex>

namespace host_render {

// Copies the bytes from data up to data + size, so the caller's memory may change or go away
// afterwards.
XBuffer::XBuffer(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

// The extra byte takes in the terminator that c_str guarantees, so the buffer size is one more
// than the text length: "abc" gives 4.
XBuffer* TextBuffer(const std::string& text) {
    return new XBuffer(text.c_str(), text.size() + 1);
}

// Stores the tokens in the machine's byte order, so the buffer size is in bytes: 3 tokens give 12.
XBuffer* TokenBuffer(const std::vector<uint32_t>& tokens) {
    return new XBuffer(tokens.data(), tokens.size() * sizeof(uint32_t));
}

uint32_t TextHash(const std::string& text) {
    // This is 32-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo
    // 2^32. Empty text returns the start value.
    uint32_t hash = 2166136261u;
    // Reading unsigned keeps bytes above 0x7F from being sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

} // namespace host_render

using namespace host_render;

HostMatrix* HostXMatrixMultiply(HostMatrix* out, const HostMatrix* a, const HostMatrix* b) {
    // The sums build up in a zeroed local, because writing straight to out would change elements
    // still to be read when out is a or b.
    HostMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a->m[i][k] * b->m[k][j];
    *out = r;
    return out;
}

HostMatrix* HostXMatrixTranspose(HostMatrix* out, const HostMatrix* m) {
    // Every element is assigned once, so no zeroing is needed. The local keeps an in-place
    // transpose from reading elements already replaced.
    HostMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

uint32_t HostXGetFVFVertexSize(uint32_t fvf) {
    return HostFvfVertexSize(fvf);
}

namespace {

// Built at start-up, on heap 0: a pattern built on first use would take the
// heap current then, a level's.
const std::regex kVersion(R"(^(vs|ps)[._]([0-9])[._]([0-9]|sw)$)");

// Version token of an assembly version line ("vs.1.1", "ps_1_4", ...), or 0.
uint32_t AsmVersionToken(const std::string& word) {
    std::smatch m;
    // The whole word must match and the pattern is lower case, so the caller lowers the word
    // first.
    if (!std::regex_match(word, m, kVersion))
        return 0;
    bool vertex = m[1] == "vs";
    uint32_t major = uint32_t(m[2].str()[0] - '0');
    // The software profile has no digit and takes minor 0xFF. Otherwise the pattern ensures one
    // digit, so subtracting '0' gives 0 to 9.
    uint32_t minor = m[3] == "sw" ? 0xFF : uint32_t(m[3].str()[0] - '0');
    // The pattern alone lets through versions that do not exist: "ps_1_5" matches it but is turned
    // down here.
    bool known =
        vertex ? ((major == 1 && minor == 1) || (major == 2 && (minor == 0 || minor == 0xFF)) ||
                  (major == 3 && minor == 0))
               : ((major == 1 && minor >= 1 && minor <= 4) ||
                  (major == 2 && (minor == 0 || minor == 0xFF)) || (major == 3 && minor == 0));
    if (!known)
        return 0;
    return vertex ? HostVertexShaderVersion(major, minor) : HostPixelShaderVersion(major, minor);
}

} // namespace

HostResult HostXAssembleShader(const char* source, uint32_t length, uint32_t flags,
                               HostXBuffer** code, HostXBuffer** errors) {
    // The text ends at the first zero byte or at length, whichever comes first, so source needs no
    // terminator within length.
    std::string text = source != nullptr ? std::string(source, strnlen(source, length)) : "";
    return Call("HostXAssembleShader", {length, flags}, [&](HostString& error) -> HostResult {
        // Outputs are cleared before the arguments are checked, so a failed call leaves no old
        // pointer in them.
        if (code != nullptr)
            *code = nullptr;
        if (errors != nullptr)
            *errors = nullptr;
        if (source == nullptr || code == nullptr) {
            error = "no source or no output";
            return HOST_ERR_INVALIDCALL;
        }
        // Instruction lines without comments ("//" and ";" start one).
        std::vector<std::string> lines;
        size_t start = 0;
        // Start may equal the size: after a final newline, or for empty text, one last empty line
        // is read and then dropped.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            std::string line =
                text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Cutting at both marks in turn leaves the text before the earlier one, whatever their
            // order in the line.
            for (const char* mark : {"//", ";"}) {
                size_t at = line.find(mark);
                if (at != std::string::npos)
                    line.erase(at);
            }
            // Trimming also removes the carriage return of a CRLF ending. Blank and comment-only
            // lines are dropped, so lines[0] is the first line with content.
            size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos)
                lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        std::string versionWord;
        if (!lines.empty())
            versionWord = lines[0].substr(0, lines[0].find_first_of(" \t"));
        // Only the version word is lowered. Instruction lines keep their case, so "MOV" and "mov"
        // hash differently.
        for (char& c : versionWord)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        uint32_t version = AsmVersionToken(versionWord);
        if (version == 0) {
            if (errors != nullptr)
                *errors = TextBuffer("(1): error X5500: shader version expected, found '" +
                                     versionWord + "'\n");
            return HOST_XERR_INVALIDDATA;
        }
        std::vector<uint32_t> tokens{version};
        // Each line becomes one token from 0x10000000 to 0x1FFFFFFF: hash 0xABCDEF01 gives
        // 0x1BCDEF01. Instructions are not parsed, and equal lines give equal tokens.
        for (size_t i = 1; i < lines.size(); ++i)
            tokens.push_back((TextHash(lines[i]) & 0x0FFFFFFFu) |
                             0x10000000u); // never the end token
        // The stream is version, instruction tokens, end token, so a source with just a version
        // line gives 2 tokens, 8 bytes.
        tokens.push_back(HOST_SHADER_END_TOKEN);
        *code = TokenBuffer(tokens);
        return HOST_OK;
    });
}
