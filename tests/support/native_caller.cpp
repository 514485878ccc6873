/*
 * Sets up a script machine whose data area is a block of zero cells, and looks natives up by name
 * in the engine's table to call them directly. Arguments passed by reference are first placed in
 * the data area with Alloc, Vec, Floats or Text, and the returned address goes into the call as a
 * cell. Results written there are read back through Cells and the Read methods. Space is handed
 * out in order and not reclaimed until the object goes.
 */
#include "tests/support/native_caller.h"

#include "tests/support/script_assembler.h"

#include <cstring>

namespace {
constexpr uint32_t DATA_CELLS = 1024;
}

// Keeps the bit pattern instead of converting: 1.0f becomes 0x3F800000, not 1.
int32_t FloatCell(float f) {
    int32_t cell;
    std::memcpy(&cell, &f, 4);
    return cell;
}

float CellFloat(int32_t cell) {
    float f;
    std::memcpy(&f, &cell, 4);
    return f;
}

NativeCaller::NativeCaller() {
    ScriptAssembler a;
    for (uint32_t i = 0; i < DATA_CELLS; ++i)
        a.AddData({0});
    std::vector<uint8_t> image = a.Build();
    ScriptBlock block = MakeScriptBlock(image);
    // Held in a member so that the storage given to the machine outlives this constructor.
    block_ = block.cells;
    HostScriptInit(&machine_, block_.data(), static_cast<uint32_t>(block_.size() * 4));
    end_ = static_cast<int32_t>(DATA_CELLS * 4);
}

NativeCaller::~NativeCaller() {
    HostScriptRelease(&machine_);
}

const ScNativeRow* NativeCaller::Row(const std::string& name) const {
    uint32_t count = 0;
    const ScNativeRow* rows = ScEngineNativeRows(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (name == rows[i].name)
            return &rows[i];
    return nullptr;
}

int32_t NativeCaller::CallCells(const std::string& name, const std::vector<int32_t>& args) {
    const ScNativeRow* row = Row(name);
    if (row == nullptr)
        return 0x7EADBEEF;
    std::vector<int32_t> params;
    // Natives expect the argument size in bytes ahead of the arguments: two cells a and b give {8,
    // a, b}.
    params.push_back(static_cast<int32_t>(args.size() * 4));
    params.insert(params.end(), args.begin(), args.end());
    return row->function(&machine_, params.data());
}

int32_t NativeCaller::Call(const std::string& name, std::initializer_list<int32_t> args) {
    return CallCells(name, std::vector<int32_t>(args));
}

int32_t NativeCaller::Alloc(uint32_t cells) {
    int32_t address = next_;
    // Addresses are in bytes: the first Alloc(3) returns 0 and the next one 12. The position
    // advances even when the request does not fit, so later requests fail too.
    next_ += static_cast<int32_t>(cells * 4);
    if (next_ > end_)
        return BAD_ADDRESS;
    std::memset(Cells(address, cells), 0, cells * 4);
    return address;
}

int32_t NativeCaller::Vec(float x, float y, float z) {
    return Floats({x, y, z});
}

int32_t NativeCaller::Floats(std::initializer_list<float> values) {
    int32_t address = Alloc(static_cast<uint32_t>(values.size()));
    int32_t* cells = Cells(address, static_cast<uint32_t>(values.size()));
    for (float f : values)
        *cells++ = FloatCell(f);
    return address;
}

int32_t NativeCaller::Text(const std::string& text) {
    int32_t address = Alloc(static_cast<uint32_t>(text.size() + 1));
    HostScriptSetString(&machine_, address, text.c_str(), false,
                        static_cast<uint32_t>(text.size() + 1));
    return address;
}

int32_t* NativeCaller::Cells(int32_t address, uint32_t count) {
    return HostScriptGetAddr(&machine_, address, count);
}

MpVector3D NativeCaller::ReadVec(int32_t address) {
    int32_t* c = Cells(address, 3);
    return MpVector3D(CellFloat(c[0]), CellFloat(c[1]), CellFloat(c[2]));
}

float NativeCaller::ReadFloat(int32_t address) {
    return CellFloat(*Cells(address));
}

std::string NativeCaller::ReadText(int32_t address) {
    // Limits the text read back to this buffer's 512 bytes.
    char buffer[512];
    HostScriptGetString(&machine_, address, buffer, sizeof buffer);
    return buffer;
}
