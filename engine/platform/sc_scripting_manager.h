// The scripting manager: runs public functions of compiled scripts on an
// owner object, and keeps the registry of string tables.
//
// Machines: one global machine (the global archive's script record), one
// machine per level in the level's script record, a list of extension
// scripts per level (newest first), and one file machine for script files
// run by name. A script id names a machine and a public function:
// bits 28-31 class (8 = global, any other = the level's), bit 17 an
// extension script of the level's list, bits 0-15 the public number.
//
// The owner of a run is handed to the script as a handle from the handle
// table (class object), stored as the machine's user data under the tag
// "this"; a run restores the user data it found, so a nested run does not
// change the outer script's owner. Main thread only.
#pragma once

#include "engine/host/host_script_machine.h"

#include <cstdint>

class ObBase;

// Result codes.
enum : int32_t {
    SC_ERROR_NOT_SET_UP = -5001, // bad image, refused, native missing, no level record
    SC_ERROR_NOT_RUN = -5006,    // no machine, user data, run error, file refused
    SC_ERROR_PUBLIC = -1,        // public number not below the number of publics
    SC_ERROR_REFERENCE = -2,     // reference without script id but a second word
    SC_ERROR_NO_MEMORY = -4,
};

// User-data tag of the owner: "this", first letter lowest.
constexpr uint32_t SC_USERDATA_THIS = 0x73696874;

constexpr uint32_t SC_SCRIPT_ID_EXTENSION = 0x00020000;
constexpr uint32_t SC_SCRIPT_CLASS_GLOBAL = 8;

// Size of the run buffer of script files run by name; a file whose image or
// stack top is larger is refused.
constexpr uint32_t SC_RUN_BUFFER_SIZE = 32768;
// A script record's stack and heap may reach at most this far past the
// record's end (the room a script file gets); a record asking for more is
// refused before anything is allocated for it.
constexpr uint32_t SC_RECORD_STACK_ROOM = SC_RUN_BUFFER_SIZE;

// Extension script node: serves the ids base, base + 1, ... for each public.
struct ScScriptNode {
    ScScriptNode* next;
    uint32_t baseId;
    HostScriptMachine machine;
};

// One level's scripts, made in the level's heap at activation.
struct ScLevelScripts {
    uint8_t heap;
    HostScriptMachine machine;
    ScScriptNode* extensions; // newest first
};

// {script id, -1 = none; second word}
struct ScScriptRef {
    int32_t scriptId;
    uint32_t second;
};

// Registers the engine's natives with a machine; the machine's registration
// result. Provided by the engine natives.
int32_t ScRegisterEngineNatives(HostScriptMachine* machine);

class ScScriptingManager {
  public:
    // Clears the global and the file machine. 0.
    static int32_t Init();

    // A new level record from the current heap, made active; 0 (a failed
    // allocation leaves no level record).
    static int32_t SetupLevel();

    // Forgets the active level record (its memory goes with the level's
    // heap); its machines are released first.
    static void ResetLevel();

    // Sets a machine up on an image in place: blockSize writable bytes,
    // at least the image's stack top. Registers the core, float, string and
    // engine natives. 0, or -5001 with the machine all zero. A machine that
    // holds an image is released first; one that is running is refused
    // (-5001, left as it is).
    static int32_t InitMachine(HostScriptMachine* machine, void* image, uint32_t blockSize);

    // The global machine on heap 0, else the active level's machine, on a
    // script record's data of `size` bytes. When the data is shorter than
    // the image's stack top, the image is copied into a block of stack-top
    // size from the current heap. 0 or -5001.
    static int32_t LoadScript(void* image, uint32_t size);

    // Adds an extension script to the active level's list with *baseId as
    // its base id, and advances *baseId by its number of publics. 0, -5001,
    // or -4 without memory for the node.
    static int32_t AddScript(uint32_t* baseId, void* image, uint32_t size);

    // Runs public (id & 0xFFFF) of the script the id names on the owner
    // (may be null). 0, -1 or -5006. The public's own result is dropped.
    static int32_t RunScript(ObBase* owner, uint32_t scriptId);

    // No reference: 0; id -1: -2 with a non-zero second word, else 0;
    // otherwise RunScript.
    static int32_t RunScriptRef(ObBase* owner, const ScScriptRef* reference);

    // Loads a compiled script file (kept loaded while the same name is
    // asked for again) and runs its main. Refused with -5006: the full
    // native path location, an empty, absolute or over-long name or one
    // with a ".." component, a file whose size differs from its header's
    // image size, an image or stack top above 32768 bytes, and loading
    // another file while the file machine runs. 0 or -5006.
    static int32_t RunScriptFile(uint32_t location, const char* fileName);

    // For tests and tools.
    static HostScriptMachine* GlobalMachine();
    static HostScriptMachine* FileMachine();
    static ScLevelScripts* ActiveLevel();
    // How many times a script file was read (the file machine's loads).
    static uint32_t FileLoads();
};

// How machines get the engine's natives; null restores
// ScRegisterEngineNatives. Lets tests register their own table.
using ScNativeRegistration = int32_t (*)(HostScriptMachine* machine);
void ScScriptingManagerSetNativeRegistration(ScNativeRegistration registration);
