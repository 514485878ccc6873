/*
 * Collects code, data and symbol tables in separate vectors and joins them into one script image.
 * The addresses handed out are byte offsets from the start of their own section, four per cell, so
 * they stay valid however the tables in front grow. Labels are settled while code is emitted, so
 * each one used must be bound before Build copies the cells. MakeScriptBlock then places the image
 * in aligned memory with room above it.
 */
#include "tests/support/script_assembler.h"

#include <cstring>
#include <fstream>
#include <iterator>

ScriptAssembler::ScriptAssembler() {
    // Takes two cells, so the first code a test emits starts at address 8.
    Emit(HOST_OP_HALT, {0});
}

void ScriptAssembler::Emit(int32_t op, std::initializer_list<int32_t> operands) {
    code_.push_back(op);
    code_.insert(code_.end(), operands.begin(), operands.end());
}

int32_t ScriptAssembler::NewLabel() {
    labels_.push_back(-1);
    return static_cast<int32_t>(labels_.size() - 1);
}

// Patches the cells waiting for this label with the current address; a label that is never bound
// leaves -1 in the code.
void ScriptAssembler::Bind(int32_t label) {
    labels_[label] = Here();
    for (const auto& [l, cell] : fixups_) {
        if (l == label) {
            code_[cell] = Here();
        }
    }
}

void ScriptAssembler::EmitTo(int32_t op, int32_t label, std::initializer_list<int32_t> before) {
    Emit(op, before);
    code_.push_back(labels_[label]);
    if (labels_[label] < 0) {
        // Kept as an index, not a pointer, because code_ may move as it grows.
        fixups_.emplace_back(label, code_.size() - 1);
    }
}

int32_t ScriptAssembler::AddData(std::initializer_list<int32_t> cells) {
    int32_t address = static_cast<int32_t>(data_.size() * 4);
    data_.insert(data_.end(), cells.begin(), cells.end());
    return address;
}

// Uses one cell per character, so "ab" takes 12 bytes with its terminator. The unsigned loop type
// keeps bytes above 127 from turning negative.
int32_t ScriptAssembler::AddString(const std::string& text) {
    int32_t address = static_cast<int32_t>(data_.size() * 4);
    for (unsigned char c : text) {
        data_.push_back(c);
    }
    data_.push_back(0);
    return address;
}

void ScriptAssembler::AddPublic(const std::string& name, int32_t address) {
    publics_.push_back({name, address});
}

int32_t ScriptAssembler::AddNative(const std::string& name) {
    natives_.push_back({name, 0});
    return static_cast<int32_t>(natives_.size() - 1);
}

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, int32_t value) {
    std::memcpy(out.data() + at, &value, 4);
}

void Put16(std::vector<uint8_t>& out, size_t at, int16_t value) {
    std::memcpy(out.data() + at, &value, 2);
}

} // namespace

// Example with defsize 8, the public "main", no natives and only the initial halt: publics at 56,
// natives and name table at 64, names end at 71, code at 72, data at 80.
std::vector<uint8_t> ScriptAssembler::Build(const ScriptImageOptions& o) const {
    const bool inlineNames = o.defsize == 24;
    // A zero or negative defsize still goes into the header as given, while the tables are laid
    // out with 8-byte entries.
    const int32_t entry = o.defsize > 0 ? o.defsize : 8;
    const int32_t publics = 56;
    const int32_t natives = publics + entry * static_cast<int32_t>(publics_.size());
    const int32_t libraries = natives + entry * static_cast<int32_t>(natives_.size());
    const int32_t nametable = libraries;
    std::string names;
    if (!inlineNames) {
        for (const Named& n : publics_)
            names += n.name + '\0';
        for (const Named& n : natives_)
            names += n.name + '\0';
    }
    int32_t cod = nametable + (inlineNames ? 0 : 2 + static_cast<int32_t>(names.size()));
    cod = (cod + 3) & ~3;
    const int32_t dat = cod + static_cast<int32_t>(code_.size() * 4);
    const int32_t hea = dat + static_cast<int32_t>(data_.size() * 4);
    const int32_t stp = hea + o.stackHeapBytes;

    // Reaches only to the end of the data: the stack and heap room is a header value, not bytes in
    // the image.
    std::vector<uint8_t> out(static_cast<size_t>(hea), 0);
    Put32(out, 0, hea);
    std::memcpy(out.data() + 4, &o.magic, 2);
    out[6] = o.fileVersion;
    out[7] = o.machineVersion;
    Put16(out, 8, o.flags);
    Put16(out, 10, o.defsize);
    Put32(out, 12, cod);
    Put32(out, 16, dat);
    Put32(out, 20, hea);
    Put32(out, 24, stp);
    Put32(out, 28, main_);
    Put32(out, 32, publics);
    Put32(out, 36, natives);
    Put32(out, 40, libraries);
    Put32(out, 44, libraries); // no public variables
    Put32(out, 48, libraries); // no tags
    Put32(out, 52, inlineNames ? cod : nametable);

    // Runs on across both tables, so they must be written in the order in which the names were
    // joined: publics, then natives.
    int32_t nameAt = nametable + 2;
    auto writeTable = [&](const std::vector<Named>& table, int32_t at) {
        for (const Named& n : table) {
            Put32(out, static_cast<size_t>(at), n.address);
            if (inlineNames) {
                // A 24-byte entry leaves 20 bytes for the name; copying at most 19 keeps a zero at
                // its end.
                std::memcpy(out.data() + at + 4, n.name.c_str(),
                            std::min<size_t>(n.name.size(), 19));
            } else {
                Put32(out, static_cast<size_t>(at) + 4, nameAt);
                nameAt += static_cast<int32_t>(n.name.size()) + 1;
            }
            at += entry;
        }
    };
    writeTable(publics_, publics);
    writeTable(natives_, natives);
    if (!inlineNames) {
        Put16(out, static_cast<size_t>(nametable), 31);
        std::memcpy(out.data() + nametable + 2, names.data(), names.size());
    }
    if (!code_.empty()) {
        std::memcpy(out.data() + cod, code_.data(), code_.size() * 4);
    }
    if (!data_.empty()) {
        std::memcpy(out.data() + dat, data_.data(), data_.size() * 4);
    }
    return out;
}

ScriptBlock MakeScriptBlock(const std::vector<uint8_t>& image, uint32_t bytes) {
    if (bytes == 0 && image.size() >= 28) {
        int32_t stp;
        std::memcpy(&stp, image.data() + 24, 4);
        bytes = stp > 0 ? static_cast<uint32_t>(stp) : 0;
    }
    // A request smaller than the image is raised to the image's size, so the copy below fits.
    bytes = std::max<uint32_t>(bytes, static_cast<uint32_t>(image.size()));
    ScriptBlock block;
    block.cells.assign((bytes + 3) / 4, 0);
    if (!image.empty()) {
        std::memcpy(block.data(), image.data(), image.size());
    }
    return block;
}

std::vector<uint8_t> ReadScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}
