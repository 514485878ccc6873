/*
 * Gives the fuzz targets their lookup table, shared setup, input files and way of failing. FzStart
 * has to run before FzWriteAppFile or FzAppFolder, since both use the sandbox it creates. A
 * failure ends in FzFail, which aborts the process, and heap warnings seen by the trace sink take
 * the same path.
 */
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_debug.h"
#include "tests/fuzz/fz_target.h"
#include "tests/support/location_sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// The names are matched exactly and equal the target folder names used by the corpus writer, so
// rename both together.
const FzTarget kTargets[] = {
    {"archive", FzArchive},
    {"resources", FzResources},
    {"level", FzLevel},
    {"dict_record", FzDictRecord},
    {"table_record", FzTableRecord},
    {"idmap_record", FzIdMapRecord},
    {"script", FzScript},
    {"ini", FzIni},
    {"object", FzObject},
    {"char_library", FzCharLibrary},
    {"motion", FzMotion},
    {"sound_description", FzSoundDescription},
    {"wave", FzWave},
    {"base64", FzBase64},
    {"text", FzText},
};

// The heap reports a block it did not give out or one freed twice only as a
// trace: for a fuzz target either is a fault.
void WatchTraces(const char* text, void*) {
    if (std::strstr(text, "WARNING: R0Mem") != nullptr)
        FzFail(text);
}

LocationSandbox* g_sandbox = nullptr;

void RemoveSandbox() {
    delete g_sandbox;
    g_sandbox = nullptr;
}

} // namespace

const FzTarget* FzTargets(uint32_t* count) {
    *count = uint32_t(sizeof kTargets / sizeof kTargets[0]);
    return kTargets;
}

const FzTarget* FzFindTarget(const std::string& name) {
    for (const FzTarget& target : kTargets)
        if (name == target.name)
            return &target;
    return nullptr;
}

void FzStart() {
    // Memory and sandbox are set up once per process; the current heap and trace sink are set
    // again on every call, because an input may have changed them.
    if (g_sandbox == nullptr) {
        R0SystemMemoryInit();
        R0MemSetCurrentHeap(0);
        g_sandbox = new LocationSandbox();
        if (!g_sandbox->Ready())
            FzFail("the sandbox of file locations could not be made");
        std::atexit(RemoveSandbox);
    }
    R0MemSetCurrentHeap(0);
    UtDebugSetSink(WatchTraces, nullptr);
}

std::string FzWriteAppFile(const char* name, const uint8_t* data, size_t size) {
    // Truncating keeps the tail of a longer earlier input out of this one.
    std::ofstream out(g_sandbox->App() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out)
        FzFail("an input file could not be written");
    // Returns the bare name, not the path inside the sandbox.
    return name;
}

std::string FzAppFolder() {
    return g_sandbox->App();
}

void FzFail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
