// A small assembler of script images for tests: code with labels, data,
// publics, natives and a name table (or inline names), written as a plain
// image with any header values a test wants to try.
#pragma once

#include "engine/host/host_script_opcodes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct ScriptImageOptions {
    uint16_t magic = 0xF1E0;
    uint8_t fileVersion = 8;
    uint8_t machineVersion = 8;
    int16_t flags = 0;
    int16_t defsize = 8;           // 8: name table, 24: inline names
    int32_t stackHeapBytes = 4096; // room between the data and the stack top
};

class ScriptAssembler {
  public:
    ScriptAssembler(); // code address 0 holds "halt 0", where runs return to

    int32_t Here() const { return static_cast<int32_t>(code_.size() * 4); }
    void Emit(int32_t op, std::initializer_list<int32_t> operands = {});
    void Cell(int32_t value) { code_.push_back(value); }

    // Labels for forward jumps: EmitTo writes an instruction whose last
    // operand is the label's code address, patched at Bind.
    int32_t NewLabel();
    void Bind(int32_t label);
    void EmitTo(int32_t op, int32_t label, std::initializer_list<int32_t> before = {});

    // Data cells; returns their data address.
    int32_t AddData(std::initializer_list<int32_t> cells);
    int32_t AddString(const std::string& text); // unpacked, terminated

    void AddPublic(const std::string& name, int32_t address);
    int32_t AddNative(const std::string& name); // returns its native number
    void SetMain(int32_t address) { main_ = address; }

    std::vector<uint8_t> Build(const ScriptImageOptions& options = {}) const;

  private:
    struct Named {
        std::string name;
        int32_t address;
    };
    std::vector<int32_t> code_;
    std::vector<int32_t> data_;
    std::vector<Named> publics_;
    std::vector<Named> natives_;
    std::vector<int32_t> labels_;                    // address or -1
    std::vector<std::pair<int32_t, size_t>> fixups_; // label, code cell
    int32_t main_ = -1;
};

// A 4-aligned writable block of at least `bytes` bytes (and of the image's
// stack top when bytes is 0) holding the image at its start.
struct ScriptBlock {
    std::vector<uint32_t> cells;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(cells.data()); }
    uint32_t size() const { return static_cast<uint32_t>(cells.size() * 4); }
};
ScriptBlock MakeScriptBlock(const std::vector<uint8_t>& image, uint32_t bytes = 0);

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> ReadScriptFile(const std::string& path);
