// The shader compiler of the render kit's helper library and its constant
// tables. It reads only what a constant table needs: the file-scope uniform
// declarations and the entry function's presence.
#include "engine/host/host_render_tools_local.h"

#include <algorithm>
#include <cstring>
#include <regex>

using namespace host_render;

namespace {

struct Profile {
    const char* name;
    uint32_t token;
    uint32_t registers; // constant registers of the profile
};

// The software profiles carry 0xFF as their minor version. The register number is the limit that
// AssignRegisters packs into.
const Profile kProfiles[] = {
    {"vs_1_1", HostVertexShaderVersion(1, 1), 96},
    {"vs_2_0", HostVertexShaderVersion(2, 0), 256},
    {"vs_2_sw", HostVertexShaderVersion(2, 0xFF), 8192},
    {"ps_1_1", HostPixelShaderVersion(1, 1), 8},
    {"ps_1_2", HostPixelShaderVersion(1, 2), 8},
    {"ps_1_3", HostPixelShaderVersion(1, 3), 8},
    {"ps_1_4", HostPixelShaderVersion(1, 4), 8},
    {"ps_2_0", HostPixelShaderVersion(2, 0), 32},
    {"ps_2_sw", HostPixelShaderVersion(2, 0xFF), 8192},
};

// One uniform as declared. Without hasRegister, desc.registerIndex is a placeholder 0 until
// AssignRegisters picks a place; empty defaults mean there are no initializer numbers to load.
struct Constant {
    HostXConstantDesc desc;
    bool rowMajor;
    bool hasRegister;
    HostVector<float> defaults;
};

// Maps names to registers and sends values straight to the device, keeping no copy of what was
// set. A handle is the constant's index plus one, so 0 can mean none; the list must keep its order
// for the table's life.
class ConstantTable final : public Counted<HostXConstantTable> {
  public:
    ConstantTable(HostVector<Constant> constants, bool vertex)
        : constants_(std::move(constants)), vertex_(vertex) {}

    uint32_t GetConstantCount() override { return static_cast<uint32_t>(constants_.size()); }

    HostXHandle GetConstantByName(HostXHandle parent, const char* name) override {
        if (parent != 0 || name == nullptr)
            return 0;
        for (size_t i = 0; i < constants_.size(); ++i)
            if (std::strcmp(constants_[i].desc.name, name) == 0)
                return static_cast<HostXHandle>(i + 1);
        return 0;
    }

    HostXHandle GetConstant(HostXHandle parent, uint32_t index) override {
        return parent == 0 && index < constants_.size() ? index + 1 : 0;
    }

    HostResult GetConstantDesc(HostXHandle constant, HostXConstantDesc* desc) override {
        const Constant* c = Find(constant);
        if (c == nullptr || desc == nullptr)
            return HOST_ERR_INVALIDCALL;
        *desc = c->desc;
        return HOST_OK;
    }

    HostResult SetDefaults(HostRenderDevice* device) override {
        return Call("ConstantTable::SetDefaults", {}, [&](HostString& error) {
            if (device == nullptr) {
                error = "no device";
                return HOST_ERR_INVALIDCALL;
            }
            for (const Constant& c : constants_) {
                if (c.defaults.empty())
                    continue;
                HostResult r;
                if (c.desc.rows > 1) {
                    // Initializer numbers are read row by row: in a float4x3, number 5, counted
                    // from 0, lands in m[1][2]. Numbers left out stay 0. Going through WriteMatrix
                    // then gives the register layout the declaration asks for.
                    HostMatrix m{};
                    for (uint32_t i = 0; i < c.desc.rows * c.desc.columns && i < c.defaults.size();
                         ++i)
                        m.m[i / c.desc.columns][i % c.desc.columns] = c.defaults[i];
                    r = WriteMatrix(device, c, m);
                } else {
                    r = WriteArray(device, c, c.defaults.data(),
                                   static_cast<uint32_t>(c.defaults.size()));
                }
                if (r != HOST_OK)
                    return r;
            }
            return HOST_OK;
        });
    }

    HostResult SetMatrix(HostRenderDevice* device, HostXHandle constant,
                         const HostMatrix* matrix) override {
        return Call("ConstantTable::SetMatrix", {constant}, [&](HostString& error) {
            const Constant* c = Find(constant);
            if (device == nullptr || c == nullptr || matrix == nullptr || c->desc.rows < 2) {
                error = "no device, matrix or matrix constant";
                return HOST_ERR_INVALIDCALL;
            }
            return WriteMatrix(device, *c, *matrix);
        });
    }

    HostResult SetVector(HostRenderDevice* device, HostXHandle constant,
                         const float* vector4) override {
        return Call("ConstantTable::SetVector", {constant}, [&](HostString& error) {
            const Constant* c = Find(constant);
            if (device == nullptr || c == nullptr || vector4 == nullptr || c->desc.rows > 1) {
                error = "no device, vector or vector constant";
                return HOST_ERR_INVALIDCALL;
            }
            // One whole register is sent, so vector4 must hold four floats even for a float2; in
            // an array this reaches element 0.
            return Write(device, c->desc.registerIndex, vector4, 1);
        });
    }

    HostResult SetFloat(HostRenderDevice* device, HostXHandle constant, float value) override {
        return SetFloatArray(device, constant, &value, 1);
    }

    HostResult SetFloatArray(HostRenderDevice* device, HostXHandle constant, const float* values,
                             uint32_t count) override {
        return Call("ConstantTable::SetFloatArray", {constant, count}, [&](HostString& error) {
            const Constant* c = Find(constant);
            if (device == nullptr || c == nullptr || (values == nullptr && count > 0)) {
                error = "no device, values or constant";
                return HOST_ERR_INVALIDCALL;
            }
            return WriteArray(device, *c, values, count);
        });
    }

  private:
    const Constant* Find(HostXHandle handle) const {
        return handle >= 1 && handle <= constants_.size() ? &constants_[handle - 1] : nullptr;
    }

    HostResult Write(HostRenderDevice* device, uint32_t start, const float* data, uint32_t regs) {
        return vertex_ ? device->SetVertexShaderConstantF(start, data, regs)
                       : device->SetPixelShaderConstantF(start, data, regs);
    }

    // Column-major matrices fill one register per column, row-major ones one
    // per row; only the declared rows and columns are taken from m.
    HostResult WriteMatrix(HostRenderDevice* device, const Constant& c, const HostMatrix& m) {
        uint32_t rows = c.desc.rows, cols = c.desc.columns;
        // A column-major float4x3 takes 3 registers of 4 lanes; row_major takes 4 registers of 3
        // lanes, with the fourth lane left 0. One matrix is written, even when the constant is an
        // array.
        uint32_t regs = c.rowMajor ? rows : cols;
        std::vector<float> data(size_t(regs) * 4, 0.0f);
        for (uint32_t reg = 0; reg < regs; ++reg)
            for (uint32_t lane = 0; lane < (c.rowMajor ? cols : rows); ++lane)
                data[reg * 4 + lane] = c.rowMajor ? m.m[reg][lane] : m.m[lane][reg];
        return Write(device, c.desc.registerIndex, data.data(), regs);
    }

    // Matrices take four floats a register; vectors and scalars one element
    // (columns floats) a register.
    HostResult WriteArray(HostRenderDevice* device, const Constant& c, const float* values,
                          uint32_t count) {
        uint32_t perRegister = c.desc.rows > 1 ? 4 : c.desc.columns;
        // Rounds up to whole registers and cuts at the constant's own range, so surplus values
        // can't spill into its neighbour. Six floats for a float3[2] give (6 + 2) / 3 = 2
        // registers, with values 3 to 5 starting at data[4].
        uint32_t regs = std::min(c.desc.registerCount, (count + perRegister - 1) / perRegister);
        if (regs == 0)
            return HOST_OK;
        std::vector<float> data(size_t(regs) * 4, 0.0f);
        for (uint32_t i = 0; i < count && i / perRegister < regs; ++i)
            data[(i / perRegister) * 4 + i % perRegister] = values[i];
        return Write(device, c.desc.registerIndex, data.data(), regs);
    }

    HostVector<Constant> constants_;
    bool vertex_;
};

// Drops comments and preprocessor lines.
std::string StripComments(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks at the source, not at out, and '#' counts just in the first column of a line.
        bool lineStart = i == 0 || text[i - 1] == '\n';
        if (text.compare(i, 2, "//") == 0 || (lineStart && text[i] == '#')) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            // Stops on the closing slash, which ++i then passes; an unclosed comment swallows the
            // rest of the text.
            i = end == std::string::npos ? text.size() : end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits file scope into statements; bodies of functions and structures are
// dropped and their heads collected. Returns false for unbalanced braces.
bool SplitFileScope(const std::string& text, std::vector<std::string>& statements,
                    std::vector<std::string>& heads) {
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '}')
            return false; // closes nothing at file scope
        if (c == '{') {
            // An '=' before the brace marks a value list, which must stay in the statement for
            // ReadConstant; otherwise the brace opens a body and the text before it is a head.
            bool initializer = current.find('=') != std::string::npos;
            int depth = 0;
            size_t j = i;
            for (; j < text.size(); ++j) {
                if (text[j] == '{')
                    ++depth;
                else if (text[j] == '}' && --depth == 0)
                    break;
            }
            if (j >= text.size())
                return false;
            if (initializer)
                current += text.substr(i, j - i + 1);
            else {
                // After a structure body the closing ';' yields an empty statement, which
                // ReadConstant turns down.
                heads.push_back(current);
                current.clear();
            }
            i = j;
            continue;
        }
        if (c == ';') {
            statements.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    return current.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Captures by number: 1 modifiers, 2 and 3 dimensions, 4 matrix, 5 vector, 6 name, 7 array size, 8
// register, 9 initializer. ReadConstant picks them by number, so a new capturing group shifts
// those after it. [\s\S] lets an initializer span lines.
const std::regex kUniform(
    R"(^\s*((?:(?:uniform|const|extern|shared|static|row_major|column_major)\s+)*))"
    R"((?:(?:float|half)([1-4])?(?:x([1-4]))?|(matrix)|(vector))\s+([A-Za-z_][A-Za-z0-9_]*)\s*)"
    R"((?:\[\s*([0-9]+)\s*\])?\s*(?::\s*register\s*\(\s*c([0-9]+)\s*\))?\s*(?:=([\s\S]*))?$)");
const std::regex kNumber(R"([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)");

// Fills c from one statement. False is no error: the statement declares no float uniform, as with
// a sampler or a prototype, and the caller skips it and goes on.
bool ReadConstant(const std::string& statement, Constant& c) {
    std::smatch m;
    if (!std::regex_match(statement, m, kUniform))
        return false;
    std::string modifiers = m[1];
    if (modifiers.find("static") != std::string::npos)
        return false; // not a uniform
    // Zeroing first leaves a terminator after strncpy, which copies at most size - 1 characters;
    // longer names are cut.
    c = {};
    std::string name = m[6];
    std::strncpy(c.desc.name, name.c_str(), sizeof c.desc.name - 1);
    // "matrix" is float4x4 and "vector" float4.
    uint32_t first = m[4].matched || m[5].matched ? 4
                     : m[2].matched               ? uint32_t(std::stoul(m[2]))
                                                  : 1;
    uint32_t second = m[4].matched ? 4 : m[3].matched ? uint32_t(std::stoul(m[3])) : 0;
    // Without a second dimension the type is one row: float3 gives 1 x 3, float4x3 gives 4 x 3 and
    // float gives 1 x 1.
    c.desc.rows = second != 0 ? first : 1;
    c.desc.columns = second != 0 ? second : first;
    c.desc.elements = m[7].matched ? uint32_t(std::stoul(m[7])) : 1;
    // Keeps the size within 1 to 8192, so the register count below can't overflow 32 bits.
    if (c.desc.elements == 0 || c.desc.elements > 8192)
        c.desc.elements = 1;
    c.rowMajor = modifiers.find("row_major") != std::string::npos;
    // Matches the packing in WriteMatrix: float4x3 m[10] needs 3 * 10 = 30 registers, or 40 when
    // row_major. Vectors and scalars take one per element, however narrow.
    uint32_t perElement = c.desc.rows > 1 ? (c.rowMajor ? c.desc.rows : c.desc.columns) : 1;
    c.desc.registerCount = perElement * c.desc.elements;
    c.hasRegister = m[8].matched;
    c.desc.registerIndex = c.hasRegister ? uint32_t(std::stoul(m[8])) : 0;
    if (m[9].matched) {
        std::string init = m[9];
        for (std::sregex_iterator it(init.begin(), init.end(), kNumber), end; it != end; ++it)
            if (c.defaults.size() < size_t(c.desc.rows) * c.desc.columns * c.desc.elements)
                c.defaults.push_back(std::stof(it->str()));
    }
    return true;
}

// Gives every constant without a register the lowest free range that fits.
bool AssignRegisters(HostVector<Constant>& constants, uint32_t limit) {
    // Explicit registers are claimed first, wherever they are declared, so an automatic one can't
    // take a place that a later declaration names. The result is false when ranges overlap or pass
    // the limit.
    std::vector<bool> used(limit, false);
    auto fits = [&](uint32_t start, uint32_t count) {
        // The 64-bit sum can't wrap for a huge register number, and this test must come before
        // used is indexed.
        if (uint64_t(start) + count > limit)
            return false;
        for (uint32_t r = start; r < start + count; ++r)
            if (used[r])
                return false;
        return true;
    };
    auto take = [&](uint32_t start, uint32_t count) {
        for (uint32_t r = start; r < start + count; ++r)
            used[r] = true;
    };
    for (const Constant& c : constants) {
        if (!c.hasRegister)
            continue;
        if (!fits(c.desc.registerIndex, c.desc.registerCount))
            return false;
        take(c.desc.registerIndex, c.desc.registerCount);
    }
    for (Constant& c : constants) {
        if (c.hasRegister)
            continue;
        // First fit in declaration order: with c2 taken, a float4x4 needs four in a row and starts
        // at c3, while a later float4 gets c0.
        uint32_t start = 0;
        while (start < limit && !fits(start, c.desc.registerCount))
            ++start;
        if (start >= limit)
            return false;
        c.desc.registerIndex = start;
        take(start, c.desc.registerCount);
    }
    return true;
}

} // namespace

HostResult HostXCompileShader(const char* source, uint32_t length, const char* entry,
                              const char* profile, uint32_t flags, HostXBuffer** code,
                              HostXBuffer** errors, HostXConstantTable** table) {
    return Call("HostXCompileShader", {length, flags}, [&](HostString& error) -> HostResult {
        // Outputs are cleared before the checks, so a failed call leaves no stale pointer in them.
        if (code != nullptr)
            *code = nullptr;
        if (errors != nullptr)
            *errors = nullptr;
        if (table != nullptr)
            *table = nullptr;
        if (source == nullptr || code == nullptr || entry == nullptr || profile == nullptr) {
            error = "no source, entry, profile or output";
            return HOST_ERR_INVALIDCALL;
        }
        // Faults in the shader text or profile return HOST_E_FAIL with a message in errors; bad
        // arguments above return HOST_ERR_INVALIDCALL and leave errors null.
        auto fail = [&](const std::string& text) {
            if (errors != nullptr)
                *errors = TextBuffer(text);
            return HOST_E_FAIL;
        };
        const Profile* chosen = nullptr;
        for (const Profile& p : kProfiles)
            if (std::strcmp(p.name, profile) == 0)
                chosen = &p;
        if (chosen == nullptr)
            return fail(std::string("error X3000: unknown profile '") + profile + "'\n");

        // The length is an upper bound: a terminator before it ends the text, and none is needed
        // within it.
        std::string text = StripComments(std::string(source, strnlen(source, length)));
        std::vector<std::string> statements, heads;
        if (!SplitFileScope(text, statements, heads))
            return fail("error X3000: syntax error: unbalanced braces or statement not ended\n");
        bool found = false;
        // The leading group demands a word start, so main does not match vs_main(. The search
        // covers heads alone: a prototype or a call inside a body does not count as the entry.
        std::regex entryPattern(std::string(R"((^|[^A-Za-z0-9_]))") + entry + R"(\s*\()");
        for (const std::string& head : heads)
            found = found || (std::regex_search(head, entryPattern));
        if (!found)
            return fail(std::string("error X3501: '") + entry + "': entrypoint not found\n");

        HostVector<Constant> constants;
        for (const std::string& statement : statements) {
            Constant c;
            if (ReadConstant(statement, c))
                constants.push_back(c);
        }
        if (!AssignRegisters(constants, chosen->registers))
            return fail("error X5589: constants overlap or exceed the profile's registers\n");

        // The code is three words: version, a hash standing for the program, end mark. The hash is
        // of the stripped text, so rewording a comment changes nothing. The masks set the top four
        // bits to 1: 0xABCDEF01 becomes 0x1BCDEF01.
        std::vector<uint32_t> tokens{chosen->token, (TextHash(text) & 0x0FFFFFFFu) | 0x10000000u,
                                     HOST_SHADER_END_TOKEN};
        *code = TokenBuffer(tokens);
        // A vertex version token has 0xFFFE in its upper half; this picks the device call the
        // table writes through. The table must be built after AssignRegisters, since it takes over
        // the constants with their final registers.
        if (table != nullptr)
            *table = new ConstantTable(std::move(constants), (chosen->token >> 16) == 0xFFFE);
        return HOST_OK;
    });
}
