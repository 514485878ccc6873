// The engine's script natives: the table every script machine gets after the
// kit's core, float and string natives.
//
// Scripts hold engine objects only as 32-bit handles of the handle table
// (r0_handle.h). Every native checks its argument count, resolves each handle
// for the class it needs (alive, right class) and reaches script memory only
// through the machine's checked accessors; a native called with too few
// arguments, a bad handle or a missing reference answers its error result and
// changes nothing.
#pragma once

#include "engine/host/host_script_machine.h"

#include <cstdint>

class UtString;

// Number of entries of the native table (names may stand twice).
constexpr uint32_t SC_ENGINE_NATIVE_COUNT = 172;

// One entry of the table, with what the checks of the calling form use:
// the number of argument cells it needs, the result it gives when called
// with fewer or with a null or wrong-class handle, and the position (1 = the
// first argument) and class of its first handle argument (0 when none).
struct ScNativeRow {
    const char* name;
    HostScriptNative function;
    uint8_t argCount;
    int32_t errorResult;
    uint8_t handleArg;
    uint16_t handleClass;
};

// The table in registration order; *count receives its length.
const ScNativeRow* ScEngineNativeRows(uint32_t* count);

// Registers the table (count -1) with a machine: the registration result.
int32_t ScRegisterEngineNatives(HostScriptMachine* machine);

// Copies the script string at the text cell into out as 8-bit text: empty
// when the address does not resolve or the string is empty.
void ScGetString(HostScriptMachine* machine, int32_t textCell, UtString* out);
