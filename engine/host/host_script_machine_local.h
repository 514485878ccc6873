// Internals of the script machine shared by its source files.
#pragma once

#include "engine/host/host_allocator.h"
#include "engine/host/host_script_machine.h"
#include "engine/host/host_script_opcodes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "script images are little-endian and run as stored");

constexpr int16_t HOST_SCRIPT_ENTRY_NAMETABLE = 8; // address + name offset
constexpr int16_t HOST_SCRIPT_ENTRY_INLINE = 24;   // address + 20 name bytes
constexpr uint32_t HOST_SCRIPT_INLINE_NAME = 20;
constexpr uint8_t HOST_SCRIPT_MIN_FILE_VERSION = 6;
constexpr uint8_t HOST_SCRIPT_MAX_MACHINE_VERSION = 8;

// Free cells kept between the heap and the stack.
constexpr int32_t HOST_SCRIPT_STACK_MARGIN = 16 * 4;

// Most arguments a native is handed.
constexpr int32_t HOST_SCRIPT_MAX_NATIVE_ARGS = 128;
// The cells of a native's argument copy: the count, the arguments and four
// spare cells, so a short clear needs no length.
constexpr size_t HOST_SCRIPT_NATIVE_ARG_CELLS = HOST_SCRIPT_MAX_NATIVE_ARGS + 1 + 4;

struct HostScriptProperty {
    int32_t id;
    int32_t value;
    HostString name;
};

// One instruction of the translated stream: the address of its handler in
// the interpreter, its first two operands decoded (further ones are read
// from the code; a fused slot holds the operand of its second instruction in
// b), the distance in bytes from this slot to the slot of a static jump or
// call target (for a fused compare-and-branch, its branch's target), its
// code address and that of the instruction after it (for return addresses
// and the registers a native sees), and its run: the instructions from this
// slot to the end of its straight stretch (the next jump, call, return,
// switch or SCTRL), the BREAK and NOP dropped on the way included, what a
// run entering here adds to its instruction count.
struct HostScriptSlot {
    void* handler;
    int32_t a;
    int32_t b;
    int32_t target;
    int32_t at;
    int32_t after;
    uint32_t run;
};

// True for the instructions (and fused slots) after which control may go
// elsewhere than the next slot; the interpreter counts and checks the run
// limit when it dispatches after them.
bool HostScriptEndsStretch(int32_t op);

// Instruction numbers of the fused slots, after the image's own.
enum : int32_t {
    // push.c n; sysreq.c i; stack n + 4 (the compiler's native call)
    HOST_OP_FUSED_NATIVE = HOST_OP_COUNT,
    // load.s.pri x; const.alt c; then a signed compare-and-branch
    HOST_OP_FUSED_JEQ,
    HOST_OP_FUSED_JNEQ,
    HOST_OP_FUSED_JSLESS,
    HOST_OP_FUSED_JSLEQ,
    HOST_OP_FUSED_JSGRTR,
    HOST_OP_FUSED_JSGEQ,
    // load.s.pri x; bounds n; then lidx or idxaddr
    HOST_OP_FUSED_INDEX_LOAD,
    HOST_OP_FUSED_INDEX_ADDRESS,
    // load.s.pri x; load.s.alt y
    HOST_OP_FUSED_LOAD_S_BOTH,
    // load.s.pri x; load.s.alt y; then a signed compare-and-branch
    HOST_OP_FUSED_LOCALS_JEQ,
    HOST_OP_FUSED_LOCALS_JNEQ,
    HOST_OP_FUSED_LOCALS_JSLESS,
    HOST_OP_FUSED_LOCALS_JSLEQ,
    HOST_OP_FUSED_LOCALS_JSGRTR,
    HOST_OP_FUSED_LOCALS_JSGEQ,
    // const.alt a or addr.alt a; then the bounds-checked local index above
    HOST_OP_FUSED_CONST_INDEX_LOAD,
    HOST_OP_FUSED_CONST_INDEX_ADDRESS,
    HOST_OP_FUSED_ADDR_INDEX_LOAD,
    HOST_OP_FUSED_ADDR_INDEX_ADDRESS,
    // inc.s x; load.s.pri y; const.alt c; then a signed compare-and-branch
    // (the increment and test of a counting loop)
    HOST_OP_FUSED_INC_JEQ,
    HOST_OP_FUSED_INC_JNEQ,
    HOST_OP_FUSED_INC_JSLESS,
    HOST_OP_FUSED_INC_JSLEQ,
    HOST_OP_FUSED_INC_JSGRTR,
    HOST_OP_FUSED_INC_JSGEQ,
    // move.alt; const.pri c or zero.pri; stor.i (a constant into a cell)
    HOST_OP_FUSED_STORE_CONSTANT,
    // load.pri, load.alt, stor.pri, stor.alt, inc, dec, zero, push and
    // const at a constant data address below the heap's start (always valid)
    HOST_OP_DATA_LOAD_PRI,
    HOST_OP_DATA_LOAD_ALT,
    HOST_OP_DATA_STOR_PRI,
    HOST_OP_DATA_STOR_ALT,
    HOST_OP_DATA_INC,
    HOST_OP_DATA_DEC,
    HOST_OP_DATA_ZERO,
    HOST_OP_DATA_PUSH,
    HOST_OP_DATA_CONST,
    HOST_OP_FUSED_COUNT,
};

// Kept in C-library memory: a machine may outlive the heap that was current
// when it was set up or when a native ran.
struct HostScriptSide {
    int32_t defsize;
    int32_t publics; // table offsets in the block
    int32_t natives;
    HostVector<HostScriptNative> bound; // null = unresolved
    HostVector<uint8_t> starts;         // per code cell: 1 = instruction start
    // The translated code: a slot per instruction kept, then a closing slot
    // (an invalid instruction) that ends a run falling off the code. slotOf
    // maps each code cell that starts an instruction to its slot (a dropped
    // one to the next slot kept), every other cell to -1.
    HostVector<HostScriptSlot> stream;
    HostVector<int32_t> slotOf;
    HostVector<HostScriptProperty> properties;
    // Per run depth, the cells a native is handed: the argument count and
    // the arguments copied in, every cell past nativeArgsUsed zero. Made at
    // the first call at that depth.
    HostVector<int32_t> nativeArgs[HOST_SCRIPT_MAX_RUN_DEPTH];
    int32_t nativeArgsUsed[HOST_SCRIPT_MAX_RUN_DEPTH] = {};
};

inline int32_t HostScriptReadCell(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void HostScriptWriteCell(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}

// The one rule of valid script memory: [address, address + bytes) lies in
// [0, hea) or in [stk, stp).
inline bool HostScriptRangeValid(int32_t address, uint32_t bytes, int32_t hea, int32_t stk,
                                 int32_t stp) {
    int64_t low = address;
    int64_t high = low + bytes;
    return low >= 0 && (high <= hea || (low >= stk && high <= stp));
}

// Address of entry `index` of the table at `offset`, and its name (bounded).
struct HostScriptEntry {
    int32_t address;
    const char* name;
    uint32_t nameLimit; // bytes of name storage available
};
HostScriptEntry HostScriptTableEntry(const HostScriptMachine* machine, int32_t offset,
                                     int32_t index);
bool HostScriptNameEquals(const HostScriptEntry& entry, const char* name);

// Decodes the compact code and data in place. False when the encoding does
// not yield exactly the expected cells.
bool HostScriptExpand(uint8_t* block, int32_t cod, int32_t compactEnd, int32_t expandedEnd);

// Checks every instruction of the code and fills the instruction map.
// Returns 0 or HOST_SCRIPT_ERR_INVINSTR.
int32_t HostScriptPrepare(HostScriptMachine* machine);

// Builds the translated stream of prepared code. Returns 0 or
// HOST_SCRIPT_ERR_MEMORY.
int32_t HostScriptTranslate(HostScriptMachine* machine);

// The interpreter's handler of each instruction number, fused ones
// included (HOST_OP_FUSED_COUNT entries).
void* const* HostScriptHandlers();

// True when a code address is an instruction start.
inline bool HostScriptIsStart(const HostScriptMachine* machine, int32_t address) {
    return address >= 0 && address < machine->codeSize && (address & 3) == 0 &&
           machine->side->starts[static_cast<size_t>(address) >> 2] != 0;
}

// A string found in place in script memory: its cells, its packing and its
// length in characters.
struct HostScriptText {
    const uint8_t* cells;
    bool packed;
    uint32_t length;
};

// Finds the end of the string at address in one pass over its cells.
// HOST_SCRIPT_ERR_MEMACCESS when it is not in valid memory or runs to the
// end of its area unterminated, HOST_SCRIPT_ERR_INIT without an image.
int32_t HostScriptFindText(const HostScriptMachine* machine, int32_t address, HostScriptText& text);

// The first `count` characters (at most its length) of a string found, as
// 8-bit text.
void HostScriptCopyText(const HostScriptText& text, uint32_t count, char* dest);

// Character i (below the length) of a string found, as 8-bit text: packed
// strings hold the first character in a cell's most significant byte.
inline char HostScriptTextChar(const HostScriptText& text, uint32_t i) {
    if (text.packed) {
        const uint32_t cell = static_cast<uint32_t>(HostScriptReadCell(text.cells + (i / 4) * 4));
        return static_cast<char>(cell >> ((3 - i % 4) * 8));
    }
    return static_cast<char>(HostScriptReadCell(text.cells + i * 4));
}

// Reads the string at address into text (8-bit); false when it is not in
// valid memory.
bool HostScriptReadText(const HostScriptMachine* machine, int32_t address, std::string& text);

// HostScriptSetString that also gives the length of the string stored
// (what HostScriptStrLen reads back), when stored is not null.
int32_t HostScriptStoreText(HostScriptMachine* machine, int32_t address, const char* text,
                            bool packed, uint32_t maxCells, int32_t* stored);

// For the kit natives: the same, stopping the script with a memory-access
// error when the string is not in valid memory.
inline bool HostScriptTextArg(HostScriptMachine* machine, int32_t address, std::string& text) {
    if (HostScriptReadText(machine, address, text)) {
        return true;
    }
    HostScriptRaiseError(machine, HOST_SCRIPT_ERR_MEMACCESS);
    return false;
}
