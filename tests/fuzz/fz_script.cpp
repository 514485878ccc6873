// Compiled scripts: a script record set up on a level's machine, as a
// level's activation does with the record from its archive.
#include "engine/platform/r0_memory.h"
#include "engine/platform/sc_scripting_manager.h"
#include "tests/fuzz/fz_target.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kHeap = 2;
constexpr uint64_t kSlack = 1u << 16; // the level's records and the machine's own blocks
} // namespace

int FzScript(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0x7FFFFFFF)
        return 0;
    // The record stays where the machine may run it in place.
    auto* record = static_cast<uint8_t*>(std::malloc(size + 1));
    std::memcpy(record, data, size);
    R0MemHeapReset(kHeap);
    R0MemSetCurrentHeap(kHeap);
    ScScriptingManager::SetupLevel();
    ScScriptingManager::LoadScript(record, uint32_t(size));
    // Nothing beyond the record and the stack room it may ask for.
    if (R0MemGetHeapStats(kHeap).peakBytes > uint64_t(size) + SC_RECORD_STACK_ROOM + kSlack)
        FzFail("setting a script record up took more memory than the record may ask for");
    ScScriptingManager::ResetLevel();
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(kHeap);
    std::free(record);
    return 0;
}
