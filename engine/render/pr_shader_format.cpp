// Vertex formats and vertex declarations from text, and the built-in
// declarations.
#include "engine/host/host_process.h"
#include "engine/render/pr_shader.h"
#include "engine/render/pr_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the text carried by vertex shader records into FVF codes and vertex element arrays. Both
// parsers cut the text with Lines and Words and compare words in upper case, so case and spacing
// do not matter. PR_ParseVertexDecl looks words up in the name tables and feeds the indices to a
// DeclWriter, which tracks stream and byte offset. PR_VertexShaderElements chooses between that
// result and the built-in declarations, which are built once and shared.
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    // Keeps a last line that has no line break. Empty lines in between stay in the list, so the
    // parsers have to skip them.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string Upper(std::string word) {
    for (char& c : word)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// The whitespace-separated words of a line.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // Trailing blanks leave start at the end of the line, and this test keeps them from adding
        // an empty word.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The number a word starts with, as "%i" reads it; 0 when none.
int32_t Number(const std::vector<std::string>& words, size_t i) {
    int value = 0;
    // The %i format also takes prefixes: "0x10" gives 16 and "010" gives 8. A missing word gives
    // 0, so callers need not check the word count first.
    if (i < words.size() && std::sscanf(words[i].c_str(), "%i", &value) == 1)
        return int32_t(value);
    return 0;
}

// One format word: the bytes it adds to the vertex and the bits it sets in the code.
struct FvfWord {
    const char* word;
    uint32_t stride;
    uint32_t bits;
};

constexpr FvfWord kFvfWords[] = {
    {"D3DFVF_DIFFUSE", 4, 0x40},  {"D3DFVF_NORMAL", 12, 0x10},  {"D3DFVF_PSIZE", 4, 0x20},
    {"D3DFVF_SPECULAR", 4, 0x80}, {"D3DFVF_XYZ", 12, 0x2},      {"D3DFVF_XYZB1", 16, 0x6},
    {"D3DFVF_XYZB2", 20, 0x8},    {"D3DFVF_XYZB3", 24, 0xA},    {"D3DFVF_XYZB4", 28, 0xC},
    {"D3DFVF_XYZB5", 32, 0xE},    {"D3DFVF_UBYTE4", 4, 0x1000},
};

// The position in this table is the type number written into the element, so the order must not
// change: TYPE_FLOAT3 is 2. The method and usage tables work the same way.
const char* const kTypes[] = {"TYPE_FLOAT1",   "TYPE_FLOAT2",  "TYPE_FLOAT3",  "TYPE_FLOAT4",
                              "TYPE_D3DCOLOR", "TYPE_UBYTE4",  "TYPE_SHORT2",  "TYPE_SHORT4",
                              "TYPE_UBYTE4N",  "TYPE_SHORT2N", "TYPE_SHORT4N", "TYPE_USHORT2N",
                              "TYPE_USHORT4N", "TYPE_UDEC3",   "TYPE_DEC3N",   "TYPE_FLOAT16_2",
                              "TYPE_FLOAT16_4"};
const char* const kMethods[] = {"METHOD_DEFAULT",         "METHOD_PARTIALU", "METHOD_PARTIALV",
                                "METHOD_CROSSUV",         "METHOD_UV",       "METHOD_LOOKUP",
                                "METHOD_LOOKUPPRESAMPLED"};
const char* const kUsages[] = {"USAGE_POSITION",  "USAGE_BLENDWEIGHT", "USAGE_BLENDINDICES",
                               "USAGE_NORMAL",    "USAGE_PSIZE",       "USAGE_TEXCOORD",
                               "USAGE_TANGENT",   "USAGE_BINORMAL",    "USAGE_TESSFACTOR",
                               "USAGE_POSITIONT", "USAGE_COLOR",       "USAGE_FOG",
                               "USAGE_DEPTH",     "USAGE_SAMPLE"};
// Same order as the first six entries of kTypes, so an index from either table means the same
// element type.
const char* const kOldTypes[] = {"FLOAT1", "FLOAT2", "FLOAT3", "FLOAT4", "D3DCOLOR", "UBYTE4"};

// Index of word in a name list, kAbsent when absent.
constexpr int32_t kAbsent = -1;
template <size_t N> int32_t IndexOf(const char* const (&names)[N], const std::string& word) {
    for (size_t i = 0; i < N; ++i)
        if (word == names[i])
            return int32_t(i);
    return kAbsent;
}

// Maps an absent name to 0, which is also the number of the first entry in each table.
uint8_t Byte(int32_t index) {
    return index >= 0 ? uint8_t(index) : 0;
}

// Appends elements while room is left for the end marker.
struct DeclWriter {
    HostVertexElement* elements;
    int32_t count = 0;
    uint16_t stream = 0;
    uint32_t offset = 0;
    bool ended = false;

    void Append(int32_t type, int32_t method, int32_t usage, int32_t usageIndex) {
        // The last slot is kept for the end marker: with a capacity of 65, the 65th element is
        // dropped.
        if (count >= PR_DECL_CAPACITY - 1)
            return;
        HostVertexElement& e = elements[count++];
        e = {stream, uint16_t(offset), Byte(type), Byte(method), Byte(usage), uint8_t(usageIndex)};
        // The offset advances by the size of the type just written, so a FLOAT3 followed by a
        // FLOAT2 gets offsets 0 and 12. An unknown type adds no bytes, and the next element then
        // shares its offset.
        if (type >= 0)
            offset += HostDeclTypeBytes(uint32_t(type));
    }
    void End() {
        // The marker is written at count without raising it, so count stays the number of real
        // elements. Append keeps count at 64 or less, which leaves this index inside the array.
        elements[count] = HOST_DECL_END;
        ended = true;
    }
};

// Built-in declarations: position, normal, colour and n texture sets.
struct BuiltIn {
    // Twelve slots fit the largest case exactly: three fixed elements, eight texture sets and the
    // end marker.
    HostVertexElement elements[8][12];
    BuiltIn() {
        for (int n = 1; n <= 8; ++n) {
            HostVertexElement* e = elements[n - 1];
            e[0] = {0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0};
            e[1] = {0, 12, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_NORMAL, 0};
            e[2] = {0, 24, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_COLOR, 0};
            // Three vectors of 12 bytes come before the texture sets, so the sets start at byte 36
            // and are 8 bytes apart; set 2 lies at 36 + 16 = 52.
            for (int k = 0; k < n; ++k)
                e[3 + k] = {0, uint16_t(36 + 8 * k),    HOST_DECLTYPE_FLOAT2,
                            0, HOST_DECLUSAGE_TEXCOORD, uint8_t(k)};
            e[3 + n] = HOST_DECL_END;
        }
    }
};

} // namespace

// Adds up strides and ORs bits line by line, looking only at the first word of each line except
// for EXTRA. D3DFVF_XYZ, D3DFVF_NORMAL and D3DFVF_TEX1 give a stride of 12 + 12 + 8 = 32 and the
// code 0x112. A repeated word adds its bytes again but no new bits, and unknown words are ignored.
uint32_t PR_ParseFVF(const char* text, uint32_t* stride) {
    uint32_t size = 0, fvf = 0;
    if (text == nullptr || *text == 0) {
        size = 28;
        fvf = 0x52;
    } else {
        for (const std::string& line : Lines(text)) {
            std::vector<std::string> words = Words(line);
            if (words.empty())
                continue;
            std::string word = Upper(words[0]);
            for (const FvfWord& w : kFvfWords)
                if (word == w.word) {
                    size += w.stride;
                    fvf |= w.bits;
                }
            // Accepts exactly one digit from 1 to 8 after the prefix. D3DFVF_TEX2 adds 16 bytes
            // and 0x200, since the number of sets is stored from bit 8 upwards.
            if (word.size() == 11 && word.compare(0, 10, "D3DFVF_TEX") == 0 && word[10] >= '1' &&
                word[10] <= '8') {
                uint32_t n = uint32_t(word[10] - '0');
                size += 8 * n;
                fvf |= 0x100 * n;
            }
            if (word == "EXTRA") {
                size += uint32_t(Number(words, 1));
                fvf |= 0x1;
            }
        }
    }
    if (stride != nullptr)
        *stride = size;
    return fvf;
}

int32_t PR_ParseVertexDecl(const char* text, HostVertexElement* elements) {
    if (text == nullptr || *text == 0 || elements == nullptr)
        return 0;
    std::vector<std::string> lines = Lines(text);
    DeclWriter out{elements};
    std::vector<std::string> first = lines.empty() ? std::vector<std::string>() : Words(lines[0]);
    // The first line alone decides which syntax the whole text is read in. Any other first word,
    // or a blank first line, selects the older syntax and shows the message box.
    bool current = !first.empty() && Upper(first[0]) == "DX_STREAM";
    if (!current)
        HostMessageBoxA(PR_State.window.window, "Using DX8 or invalid declaration!",
                        "Vertex Declaration", 0);
    for (const std::string& line : lines) {
        std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        std::string word = Upper(words[0]);
        // Whatever follows END is ignored.
        if (word == "END") {
            out.End();
            break;
        }
        if (word == (current ? "DX_STREAM" : "STREAM")) {
            out.stream = uint16_t(Number(words, 1));
            // Element offsets count from the start of their own stream, so a new stream begins
            // again at 0.
            if (current)
                out.offset = 0;
        } else if (current) {
            // An element line needs type, method, usage and usage index; a shorter one is skipped
            // and takes no space in the layout.
            if (words.size() < 4)
                continue;
            out.Append(IndexOf(kTypes, word), IndexOf(kMethods, Upper(words[1])),
                       IndexOf(kUsages, Upper(words[2])), Number(words, 3));
        } else if (word == "REG") {
            // The type is the third word of the line, so "REG 0 FLOAT3" gives 2; the register
            // number is not used.
            int32_t type = words.size() > 2 ? IndexOf(kOldTypes, Upper(words[2])) : -1;
            out.Append(type, HOST_DECLMETHOD_DEFAULT, HOST_DECLUSAGE_POSITION, 0);
        }
    }
    // Text without an END line still gets its marker, so callers can walk the array up to it.
    if (!out.ended)
        out.End();
    return out.count;
}

const HostVertexElement* PR_GetVertexDeclaration(int32_t n) {
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // and can be shared.
    static const BuiltIn builtIn;
    if (n < 1 || n > 8)
        return nullptr;
    return builtIn.elements[n - 1];
}

const HostVertexElement* PR_VertexShaderElements(const PR_VertexShader* shader, bool crIsNone,
                                                 HostVertexElement* scratch) {
    if (shader == nullptr)
        return nullptr;
    const char* text = shader->declaration;
    // The cheap tests come before the parser, so a text that counts as none never reaches its
    // message box. A parsed result lives in scratch and is valid only as long as the caller keeps
    // that array.
    if (text != nullptr && shader->declarationLength > 0 && text[0] != '\0' &&
        !(crIsNone && text[0] == '\r') && PR_ParseVertexDecl(text, scratch) > 0)
        return scratch;
    return PR_GetVertexDeclaration(int32_t(shader->declarationNumber));
}
