// The script machine: an interpreter of compiled script images (32-bit cells,
// little-endian, file versions 6 to 8).
//
// A machine works on an image in place: the caller hands init a writable
// block of at least the image's stack-top bytes that stays put while the
// machine is used. Init checks the whole header and every table against the
// block before it touches a byte, expands the compact encoding in place, and
// runs one preparation pass over the code that rejects unknown instructions,
// bad operands and jump or call targets that are not instruction starts.
// After that every memory access of the script, and every buffer a native
// asks for, goes through one checked accessor: a bad script ends with an
// error code, never with a crash.
//
// Script memory: data addresses are relative to the data section; the heap
// grows up from the end of the data, the stack grows down from the stack top.
// Valid for reading and writing are [0, heap) and [stack, stack top).
//
// The machine record is plain data and may be held by value. An all-zero
// record holds no image. Init allocates a small side record (native table,
// instruction map, property list), so a set-up machine is cleared with
// HostScriptRelease, never by zeroing it.
//
// Re-entrant: a native may execute another public of the same machine; the
// registers are saved around each native and restored after a nested run.
#pragma once

#include <cstddef>
#include <cstdint>

// Error codes of the machine (the values scripts and tools know).
enum : int32_t {
    HOST_SCRIPT_ERR_NONE = 0,
    HOST_SCRIPT_ERR_EXIT = 1,      // forced exit
    HOST_SCRIPT_ERR_ASSERT = 2,    // assertion failed
    HOST_SCRIPT_ERR_STACKERR = 3,  // stack/heap collision
    HOST_SCRIPT_ERR_BOUNDS = 4,    // array index out of bounds
    HOST_SCRIPT_ERR_MEMACCESS = 5, // invalid memory access
    HOST_SCRIPT_ERR_INVINSTR = 6,  // invalid instruction
    HOST_SCRIPT_ERR_STACKLOW = 7,  // stack underflow
    HOST_SCRIPT_ERR_HEAPLOW = 8,   // heap underflow
    HOST_SCRIPT_ERR_CALLBACK = 9,  // no or bad callback
    HOST_SCRIPT_ERR_NATIVE = 10,   // a native failed
    HOST_SCRIPT_ERR_DIVIDE = 11,   // divide by zero
    HOST_SCRIPT_ERR_SLEEP = 12,    // sleep requested (not supported)
    HOST_SCRIPT_ERR_INVSTATE = 13, // invalid state for this operation
    HOST_SCRIPT_ERR_MEMORY = 16,   // out of memory
    HOST_SCRIPT_ERR_FORMAT = 17,   // invalid image
    HOST_SCRIPT_ERR_VERSION = 18,  // image needs a newer machine
    HOST_SCRIPT_ERR_NOTFOUND = 19, // a used native was not found
    HOST_SCRIPT_ERR_INDEX = 20,    // invalid public index
    HOST_SCRIPT_ERR_DEBUG = 21,    // debugger cannot run
    HOST_SCRIPT_ERR_INIT = 22,     // machine not set up
    HOST_SCRIPT_ERR_USERDATA = 23, // no room for user data
    HOST_SCRIPT_ERR_INIT_JIT = 24,
    HOST_SCRIPT_ERR_PARAMS = 25,  // bad arguments
    HOST_SCRIPT_ERR_DOMAIN = 26,  // result out of domain
    HOST_SCRIPT_ERR_GENERAL = 27, // general error (nesting too deep)
};

// Public index of the main entry for HostScriptExec.
constexpr int32_t HOST_SCRIPT_EXEC_MAIN = -1;

// Size of the stored image header.
constexpr uint32_t HOST_SCRIPT_HEADER_SIZE = 56;
constexpr uint16_t HOST_SCRIPT_MAGIC = 0xF1E0;
constexpr uint16_t HOST_SCRIPT_FLAG_COMPACT = 0x0004;

// The stored header, little-endian.
struct HostScriptHeader {
    int32_t size; // bytes of the file image
    uint16_t magic;
    uint8_t fileVersion;
    uint8_t machineVersion;
    int16_t flags;
    int16_t defsize; // bytes of a table entry
    int32_t cod;
    int32_t dat;
    int32_t hea;
    int32_t stp;
    int32_t cip; // main entry, -1 when none
    int32_t publics;
    int32_t natives;
    int32_t libraries;
    int32_t pubvars;
    int32_t tags;
    int32_t nametable;
};
static_assert(sizeof(HostScriptHeader) == HOST_SCRIPT_HEADER_SIZE);
static_assert(offsetof(HostScriptHeader, magic) == 4);
static_assert(offsetof(HostScriptHeader, defsize) == 10);
static_assert(offsetof(HostScriptHeader, cod) == 12);
static_assert(offsetof(HostScriptHeader, cip) == 28);
static_assert(offsetof(HostScriptHeader, nametable) == 52);

// Number of user-data slots.
constexpr int HOST_SCRIPT_USERDATA_SLOTS = 4;

// Deepest nesting of runs (a native running a public that calls a native ...).
constexpr int32_t HOST_SCRIPT_MAX_RUN_DEPTH = 32;

struct HostScriptSide; // side record owned by a set-up machine

struct HostScriptMachine {
    uint8_t* base;      // image block, null when no image
    uint32_t blockSize; // bytes of the block
    int32_t cod;        // offset of the code in the block
    int32_t dat;        // offset of the data in the block
    int32_t codeSize;   // bytes of code
    int32_t stp;        // stack top, relative to the data
    int32_t hlw;        // heap bottom, relative to the data
    int32_t hea;        // heap top, relative to the data
    int32_t stk;        // stack pointer, relative to the data
    int32_t frm;        // frame pointer, relative to the data
    int32_t pri;        // registers, valid while a native runs
    int32_t alt;
    int32_t cip;       // code address of the next instruction
    int32_t mainEntry; // code address of main, -1 when none
    int32_t publicCount;
    int32_t nativeCount;
    int32_t runDepth;     // nesting of HostScriptExec calls
    int32_t pendingError; // error raised by a native, 0 when none
    uint32_t userTags[HOST_SCRIPT_USERDATA_SLOTS];
    uintptr_t userValues[HOST_SCRIPT_USERDATA_SLOTS];
    uint64_t instructions; // instructions executed since init
    uint64_t runLimit;     // most instructions of one run, 0 = no limit
    HostScriptSide* side;
};

// A native: params[0] holds the number of argument bytes (4 per argument),
// params[1], params[2], ... the arguments. Arguments past those passed read
// as 0. The result is the native's return value; a native that finds its
// arguments unusable may stop the script with HostScriptRaiseError.
using HostScriptNative = int32_t (*)(HostScriptMachine* machine, const int32_t* params);

struct HostScriptNativeInfo {
    const char* name;
    HostScriptNative function;
};

// Sets a machine up on the image at the start of block (blockSize writable
// bytes, 4-byte aligned). Checks: magic 0xF1E0, file version at least 6,
// required machine version at most 8, table entries of 8 bytes (with a name
// table) or 24 (inline names), a positive stack top, offsets in order (tables
// between the header and the code, code <= data <= heap <= stack top <=
// blockSize), and every table entry and name inside its table or the name
// table. A compact image (flag 0x0004) is expanded in place and left plain.
// Native entries start unresolved. The machine record is overwritten;
// release a previous image first. Returns 0, HOST_SCRIPT_ERR_FORMAT,
// HOST_SCRIPT_ERR_VERSION, HOST_SCRIPT_ERR_INVINSTR (preparation) or
// HOST_SCRIPT_ERR_MEMORY; on failure the record is all zero.
int32_t HostScriptInit(HostScriptMachine* machine, void* block, uint32_t blockSize);

// Frees the side record and zeroes the machine. Refused (HOST_SCRIPT_ERR_INVSTATE)
// while the machine runs; 0 otherwise (also for an all-zero record).
int32_t HostScriptRelease(HostScriptMachine* machine);

bool HostScriptHoldsImage(const HostScriptMachine* machine);

// Resolves the image's natives from a table. count -1: the table ends at an
// entry with a null name. Cumulative over calls; a name found in an earlier
// table stays bound. Returns 0 when no native the image uses is left
// unresolved, else HOST_SCRIPT_ERR_NOTFOUND.
int32_t HostScriptRegister(HostScriptMachine* machine, const HostScriptNativeInfo* list,
                           int32_t count);

// The kit's standard natives: core (16), float (16) and string (15).
int32_t HostScriptRegisterCoreNatives(HostScriptMachine* machine);
int32_t HostScriptRegisterFloatNatives(HostScriptMachine* machine);
int32_t HostScriptRegisterStringNatives(HostScriptMachine* machine);

int32_t HostScriptNumPublics(const HostScriptMachine* machine, int32_t* count);
// Index of the public of that name; HOST_SCRIPT_ERR_NOTFOUND when missing.
int32_t HostScriptFindPublic(const HostScriptMachine* machine, const char* name, int32_t* index);

// User data under a 32-bit tag (4 slots). Setting replaces the value of a
// tag already stored. Get: HOST_SCRIPT_ERR_USERDATA when the tag is missing.
int32_t HostScriptSetUserData(HostScriptMachine* machine, uint32_t tag, uintptr_t value);
int32_t HostScriptGetUserData(const HostScriptMachine* machine, uint32_t tag, uintptr_t* value);

// Runs public `index` (HOST_SCRIPT_EXEC_MAIN for main) and stores its return
// value in *result when result is not null. Returns 0 or the error that
// ended the script; the stack and heap are back where they were either way,
// and static data keeps what the script left in it.
int32_t HostScriptExec(HostScriptMachine* machine, int32_t* result, int32_t index);

// Limits each run to `limit` instructions (0: no limit); a run that reaches
// it ends with HOST_SCRIPT_ERR_EXIT. For tools and tests that run untrusted
// images.
void HostScriptSetRunLimit(HostScriptMachine* machine, uint64_t limit);

// Stops the running script with this error once the current native returns.
void HostScriptRaiseError(HostScriptMachine* machine, int32_t error);

// The checked accessor: the memory of [address, address + bytes) of script
// data, or null when any of it lies outside the valid areas.
uint8_t* HostScriptMemory(const HostScriptMachine* machine, int32_t address, uint32_t bytes);

// Address of `cells` cells at a cell-aligned script address, or null.
int32_t* HostScriptGetAddr(const HostScriptMachine* machine, int32_t address, uint32_t cells);

// Length in characters of the packed or unpacked string at address, without
// the terminator. HOST_SCRIPT_ERR_MEMACCESS when it runs out of valid memory.
int32_t HostScriptStrLen(const HostScriptMachine* machine, int32_t address, int32_t* length);

// Copies the string at address into dest as 8-bit text, at most size - 1
// characters and a terminator (size > 0). HOST_SCRIPT_ERR_MEMACCESS when the
// string is not in valid memory (dest then holds an empty string).
int32_t HostScriptGetString(const HostScriptMachine* machine, int32_t address, char* dest,
                            uint32_t size);

// Stores 8-bit text at address, packed or one character a cell, in at most
// maxCells cells including the terminator (text is cut to fit) and never past
// valid memory. HOST_SCRIPT_ERR_MEMACCESS when not even the terminator fits.
int32_t HostScriptSetString(HostScriptMachine* machine, int32_t address, const char* text,
                            bool packed, uint32_t maxCells);

// True when the cell starts a packed string (its value exceeds 0x00FFFFFF).
bool HostScriptIsPackedCell(int32_t cell);
