// The scripting manager: machines, level records, extension lists and runs.
#include "engine/platform/sc_scripting_manager.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/sc_scripting_local.h"
#include "engine/scene/ob_ref.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

HostScriptMachine g_globalMachine;
ScLevelScripts* g_level = nullptr;
ScNativeRegistration g_registration = nullptr;

// The image's stack top, or 0 when the data cannot hold a header with the
// right magic and an image size that fits it, or when the stack top lies
// more than SC_RECORD_STACK_ROOM bytes past the record (nothing is
// allocated for such a record).
uint32_t StackTopOf(const void* image, uint32_t size) {
    if (image == nullptr || size < HOST_SCRIPT_HEADER_SIZE) {
        return 0;
    }
    HostScriptHeader header;
    std::memcpy(&header, image, sizeof(header));
    if (header.magic != HOST_SCRIPT_MAGIC || header.size < 0 ||
        static_cast<uint32_t>(header.size) > size || header.stp <= 0 ||
        uint64_t(header.stp) > uint64_t(size) + SC_RECORD_STACK_ROOM) {
        return 0;
    }
    return static_cast<uint32_t>(header.stp);
}

// Sets a machine up on record data: in place when the data holds the stack
// top, otherwise on a copy in a block of stack-top size from the current
// heap, so the stack never runs past the record.
int32_t SetUpOnRecord(HostScriptMachine* machine, void* image, uint32_t size) {
    uint32_t stackTop = StackTopOf(image, size);
    if (stackTop == 0) {
        return SC_ERROR_NOT_SET_UP;
    }
    void* block = image;
    uint32_t blockSize = size;
    if (size < stackTop || (reinterpret_cast<uintptr_t>(image) & 3) != 0) {
        blockSize = std::max(stackTop, size);
        block = R0MemAllocZeroed(blockSize);
        if (block == nullptr) {
            return SC_ERROR_NOT_SET_UP;
        }
        std::memcpy(block, image, size);
    }
    int32_t result = ScScriptingManager::InitMachine(machine, block, blockSize);
    if (result != 0 && block != image) {
        R0MemFree(block);
    }
    return result;
}

void ReleaseLevelMachines(ScLevelScripts* level) {
    HostScriptRelease(&level->machine);
    for (ScScriptNode* node = level->extensions; node != nullptr; node = node->next) {
        HostScriptRelease(&node->machine);
    }
}

// The level record lives in its level's heap: a reset of that heap releases
// its machines and forgets it, whoever resets the heap.
void ForgetLevelHeap(uint32_t heap) {
    if (g_level != nullptr && g_level->heap == heap) {
        ReleaseLevelMachines(g_level);
        g_level = nullptr;
    }
}
void HeldLevel(R0MemHeldVisitor visit, void* context) {
    if (g_level != nullptr)
        visit(g_level, context);
}

// The machine an id names and the public number within it, or null.
HostScriptMachine* MachineFor(uint32_t scriptId, int32_t* publicNumber) {
    uint32_t n = scriptId & 0xFFFF;
    uint32_t scriptClass = scriptId >> 28;
    HostScriptMachine* machine = nullptr;
    if ((scriptId & SC_SCRIPT_ID_EXTENSION) == 0) {
        if (scriptClass == SC_SCRIPT_CLASS_GLOBAL) {
            machine = &g_globalMachine;
        } else if (g_level != nullptr) {
            machine = &g_level->machine;
        }
    } else if (g_level != nullptr) {
        for (ScScriptNode* node = g_level->extensions; node != nullptr; node = node->next) {
            uint32_t base = node->baseId & 0xFFFF;
            if ((node->baseId >> 28) == scriptClass && base <= n) {
                n -= base;
                machine = &node->machine;
                break;
            }
        }
    }
    if (machine == nullptr || !HostScriptHoldsImage(machine)) {
        return nullptr;
    }
    *publicNumber = static_cast<int32_t>(n);
    return machine;
}

} // namespace

void ScScriptingManagerSetNativeRegistration(ScNativeRegistration registration) {
    g_registration = registration;
}

int32_t ScScriptingManager::Init() {
    HostScriptRelease(&g_globalMachine);
    ScReleaseFileMachine();
    return 0;
}

int32_t ScScriptingManager::SetupLevel() {
    static const int32_t listening =
        R0MemAddResetListener("the level scripts", ForgetLevelHeap, HeldLevel);
    (void)listening;
    g_level = nullptr;
    auto* level = static_cast<ScLevelScripts*>(R0MemAllocZeroed(sizeof(ScLevelScripts)));
    if (level == nullptr) {
        return 0;
    }
    level->heap = R0MemGetCurrentHeap();
    g_level = level;
    return 0;
}

void ScScriptingManager::ResetLevel() {
    if (g_level != nullptr) {
        ReleaseLevelMachines(g_level);
    }
    g_level = nullptr;
}

int32_t ScScriptingManager::InitMachine(HostScriptMachine* machine, void* image,
                                        uint32_t blockSize) {
    // A machine that runs keeps its image; one that holds an image lets it go.
    if (machine == nullptr || machine->runDepth > 0) {
        return SC_ERROR_NOT_SET_UP;
    }
    HostScriptRelease(machine);
    uint16_t magic = 0;
    if (image == nullptr || blockSize < HOST_SCRIPT_HEADER_SIZE) {
        std::memset(machine, 0, sizeof(*machine));
        return SC_ERROR_NOT_SET_UP;
    }
    std::memcpy(&magic, static_cast<const uint8_t*>(image) + offsetof(HostScriptHeader, magic), 2);
    int32_t result = HOST_SCRIPT_ERR_FORMAT;
    if (magic == HOST_SCRIPT_MAGIC) {
        result = HostScriptInit(machine, image, blockSize);
    }
    if (result == HOST_SCRIPT_ERR_NONE) {
        HostScriptRegisterCoreNatives(machine);
        HostScriptRegisterFloatNatives(machine);
        HostScriptRegisterStringNatives(machine);
        // Registration is cumulative: the last result tells whether every
        // native the script uses was found in one of the four tables.
        ScNativeRegistration registration =
            g_registration != nullptr ? g_registration : ScRegisterEngineNatives;
        result = registration(machine);
    }
    if (result != HOST_SCRIPT_ERR_NONE) {
        if (HostScriptHoldsImage(machine)) {
            HostScriptRelease(machine);
        }
        std::memset(machine, 0, sizeof(*machine));
        return SC_ERROR_NOT_SET_UP;
    }
    return 0;
}

int32_t ScScriptingManager::LoadScript(void* image, uint32_t size) {
    if (R0MemGetCurrentHeap() == 0) {
        return SetUpOnRecord(&g_globalMachine, image, size);
    }
    if (g_level == nullptr) {
        return SC_ERROR_NOT_SET_UP;
    }
    return SetUpOnRecord(&g_level->machine, image, size);
}

int32_t ScScriptingManager::AddScript(uint32_t* baseId, void* image, uint32_t size) {
    if (g_level == nullptr || baseId == nullptr) {
        return SC_ERROR_NOT_SET_UP;
    }
    auto* node = static_cast<ScScriptNode*>(R0MemAllocZeroed(sizeof(ScScriptNode)));
    if (node == nullptr) {
        return SC_ERROR_NO_MEMORY;
    }
    node->baseId = *baseId;
    int32_t publics = 0;
    int32_t result = SetUpOnRecord(&node->machine, image, size);
    if (result == 0 && HostScriptNumPublics(&node->machine, &publics) != 0) {
        HostScriptRelease(&node->machine);
        result = SC_ERROR_NOT_SET_UP;
    }
    if (result != 0) {
        R0MemFree(node);
        return result;
    }
    node->next = g_level->extensions;
    g_level->extensions = node;
    *baseId += static_cast<uint32_t>(publics);
    return 0;
}

int32_t ScRunOnMachine(HostScriptMachine* machine, ObBase* owner, int32_t publicNumber) {
    // The owner's handle; the user data the run found comes back afterwards,
    // so a nested run leaves the outer script's owner in place.
    uint32_t handle = owner != nullptr ? ObHandleOf(owner) : 0;
    if (owner != nullptr && handle == 0) {
        return SC_ERROR_NOT_RUN;
    }
    uintptr_t previous = 0;
    HostScriptGetUserData(machine, SC_USERDATA_THIS, &previous);
    if (HostScriptSetUserData(machine, SC_USERDATA_THIS, handle) != 0) {
        return SC_ERROR_NOT_RUN;
    }
    int32_t result = 0;
    int32_t publics = 0;
    if (HostScriptNumPublics(machine, &publics) != 0 ||
        (publicNumber != HOST_SCRIPT_EXEC_MAIN && publicNumber >= publics)) {
        result = SC_ERROR_PUBLIC;
    } else if (HostScriptExec(machine, nullptr, publicNumber) != 0) {
        result = SC_ERROR_NOT_RUN;
    }
    HostScriptSetUserData(machine, SC_USERDATA_THIS, previous);
    return result;
}

int32_t ScScriptingManager::RunScript(ObBase* owner, uint32_t scriptId) {
    int32_t publicNumber = 0;
    HostScriptMachine* machine = MachineFor(scriptId, &publicNumber);
    if (machine == nullptr) {
        return SC_ERROR_NOT_RUN;
    }
    return ScRunOnMachine(machine, owner, publicNumber);
}

int32_t ScScriptingManager::RunScriptRef(ObBase* owner, const ScScriptRef* reference) {
    if (reference == nullptr) {
        return 0;
    }
    if (reference->scriptId != -1) {
        return RunScript(owner, static_cast<uint32_t>(reference->scriptId));
    }
    return reference->second != 0 ? SC_ERROR_REFERENCE : 0;
}

HostScriptMachine* ScScriptingManager::GlobalMachine() {
    return &g_globalMachine;
}

ScLevelScripts* ScScriptingManager::ActiveLevel() {
    return g_level;
}
