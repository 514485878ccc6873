// Script files run by name: the file machine, its 32768-byte run buffer from
// heap 0 and the file last loaded.
//
// A file is read whole into a block from heap 0, checked (magic, size equal
// to the header's image size, image and stack top within the run buffer),
// copied to the run buffer and set up there. Asking for the same name again
// runs the loaded script's main again, its data as the last run left it.
#include "engine/platform/r0_memory.h"
#include "engine/platform/sc_scripting_local.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t FILE_READ = 0x04;
constexpr uint32_t LOCATION_NATIVE_PATH = 0x4000FFFE;
constexpr size_t NAME_ROOM = 256;

struct FileMachine {
    HostScriptMachine machine;
    UtStrFixed<NAME_ROOM>* lastName = nullptr; // made on first use, never freed
    uint8_t* runBuffer = nullptr;              // heap 0, never freed
    void* fileBlock = nullptr;                 // heap 0, the file as read
    uint32_t loads = 0;
};

FileMachine g_file;

// A name a script may ask for: a path that stays inside its location, short
// enough to be remembered whole.
bool NameAllowed(const char* name) {
    return name != nullptr && std::strlen(name) < NAME_ROOM && R0PathIsInside(name);
}

void ForgetFile() {
    HostScriptRelease(&g_file.machine);
    std::memset(&g_file.machine, 0, sizeof(g_file.machine));
    if (g_file.fileBlock != nullptr) {
        R0MemFreeFromHeap(g_file.fileBlock, 0);
        g_file.fileBlock = nullptr;
    }
}

// Steps 4 to 7: read, check, copy and set up. 0 or -5006.
int32_t LoadFile(uint32_t location, const char* name) {
    FlFile* file = FlFileOpen(location, name, FILE_READ);
    if (file == nullptr) {
        return SC_ERROR_NOT_RUN;
    }
    HostScriptHeader header;
    bool ok = FlFileRead(file, &header, sizeof(header), 1) == 1 &&
              header.magic == HOST_SCRIPT_MAGIC && header.size >= int32_t(sizeof(header)) &&
              static_cast<uint32_t>(header.size) <= SC_RUN_BUFFER_SIZE && header.stp > 0 &&
              static_cast<uint32_t>(header.stp) <= SC_RUN_BUFFER_SIZE;
    if (ok) {
        g_file.fileBlock = R0MemAllocFromHeap(static_cast<uint32_t>(header.size), 0);
        ok = g_file.fileBlock != nullptr;
    }
    if (ok) {
        std::memcpy(g_file.fileBlock, &header, sizeof(header));
        uint32_t rest = static_cast<uint32_t>(header.size) - sizeof(header);
        uint8_t extra;
        ok = FlFileRead(file, static_cast<uint8_t*>(g_file.fileBlock) + sizeof(header), 1, rest) ==
                 rest &&
             FlFileRead(file, &extra, 1, 1) == 0; // the file ends with the image
    }
    FlFileClose(file);
    if (!ok) {
        return SC_ERROR_NOT_RUN;
    }
    std::memset(g_file.runBuffer, 0, SC_RUN_BUFFER_SIZE);
    std::memcpy(g_file.runBuffer, g_file.fileBlock, static_cast<size_t>(header.size));
    ++g_file.loads;
    return ScScriptingManager::InitMachine(&g_file.machine, g_file.runBuffer, SC_RUN_BUFFER_SIZE) ==
                   0
               ? 0
               : SC_ERROR_NOT_RUN;
}

} // namespace

void ScReleaseFileMachine() {
    if (g_file.machine.runDepth > 0) {
        return;
    }
    ForgetFile();
    if (g_file.lastName != nullptr) {
        UtStrClear(g_file.lastName->Buffer());
    }
}

int32_t ScScriptingManager::RunScriptFile(uint32_t location, const char* fileName) {
    if (location == LOCATION_NATIVE_PATH || !NameAllowed(fileName)) {
        return SC_ERROR_NOT_RUN;
    }
    if (g_file.runBuffer == nullptr) {
        uint32_t heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        g_file.lastName = new (std::nothrow) UtStrFixed<NAME_ROOM>();
        R0MemSetCurrentHeap(heap);
        g_file.runBuffer = static_cast<uint8_t*>(R0MemAllocFromHeap(SC_RUN_BUFFER_SIZE, 0));
        if (g_file.lastName == nullptr || g_file.runBuffer == nullptr) {
            return SC_ERROR_NOT_RUN;
        }
    }
    bool same = HostScriptHoldsImage(&g_file.machine) &&
                std::strcmp(UtStrGetChars(g_file.lastName->Buffer()), fileName) == 0;
    if (!same) {
        // The run buffer holds the running script: no other file meanwhile.
        if (g_file.machine.runDepth > 0) {
            return SC_ERROR_NOT_RUN;
        }
        ForgetFile();
        UtStrSetText(g_file.lastName->Buffer(), fileName, R0_TEXT_ANSI);
        if (LoadFile(location, fileName) != 0) {
            ScReleaseFileMachine();
            return SC_ERROR_NOT_RUN;
        }
    }
    if (ScRunOnMachine(&g_file.machine, nullptr, HOST_SCRIPT_EXEC_MAIN) != 0) {
        if (g_file.machine.runDepth == 0) {
            ScReleaseFileMachine();
        }
        return SC_ERROR_NOT_RUN;
    }
    return 0;
}

HostScriptMachine* ScScriptingManager::FileMachine() {
    return &g_file.machine;
}

uint32_t ScScriptingManager::FileLoads() {
    return g_file.loads;
}
