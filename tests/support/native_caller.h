// Calls engine natives by name on a machine with a scratch data area, the way
// a script would: arguments are cells, references are script addresses.
#pragma once

#include "engine/host/host_script_machine.h"
#include "engine/platform/sc_natives.h"
#include "engine/util/r0_math.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class NativeCaller {
  public:
    NativeCaller();
    ~NativeCaller();
    NativeCaller(const NativeCaller&) = delete;
    NativeCaller& operator=(const NativeCaller&) = delete;

    // The native's result with these argument cells.
    int32_t Call(const std::string& name, std::initializer_list<int32_t> args);
    int32_t CallCells(const std::string& name, const std::vector<int32_t>& args);
    const ScNativeRow* Row(const std::string& name) const;

    // Fresh cells in the data area (zeroed), and what they hold.
    int32_t Alloc(uint32_t cells);
    int32_t Vec(float x, float y, float z);
    int32_t Floats(std::initializer_list<float> values);
    int32_t Text(const std::string& text); // unpacked, terminated
    int32_t* Cells(int32_t address, uint32_t count = 1);
    MpVector3D ReadVec(int32_t address);
    float ReadFloat(int32_t address);
    std::string ReadText(int32_t address);
    // An address outside script memory.
    static constexpr int32_t BAD_ADDRESS = 0x3FFFFFF0;

    HostScriptMachine* Machine() { return &machine_; }

  private:
    HostScriptMachine machine_{};
    std::vector<uint32_t> block_;
    int32_t next_ = 0;
    int32_t end_ = 0;
};

// Float cells as scripts pass them.
int32_t FloatCell(float f);
float CellFloat(int32_t cell);
