// Speed of the script machine on three workloads, in instructions per second.
//   script_bench                      every workload once, a table
//   script_bench --one NAME [scale]   one workload, one line (for pairing)
//   script_bench --vs OTHER [rounds]  this program and OTHER (the same bench
//                                     built on another machine) in turn, each
//                                     workload in a fresh process per round;
//                                     prints medians, spreads and the ratio
// Workloads:
//   interp   pure arithmetic, branches and calls: the fixture bench.amx,
//            public Bench, scale = rounds (2000)
//   natives  a loop of float and string natives (float, floatmul, floatadd,
//            strcat, strfind), scale = iterations (1000000)
//   sort     a recursive quicksort over 300 cells with bounds-checked array
//            access, refilled and sorted `scale` times (3000)
// Each line carries a check value so two builds can be seen to agree.
#include "engine/host/host_script_machine.h"
#include "engine/host/host_script_opcodes.h"
#include "tests/support/script_assembler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The engine natives bench.amx calls, served by a small keyed store.
std::vector<std::string> g_keys;
// Maps a handle from GetDictKey to its value. The natives below do not read p[1], so a single
// store serves every dictionary the script names.
std::map<int32_t, int32_t> g_values;

// p[0] holds the byte count of the arguments, so the first argument is p[1]. A handle is the
// name's index plus one: the first new name gets 1, asking again returns 1, and 0 is never handed
// out.
int32_t GetDictKey(HostScriptMachine* m, const int32_t* p) {
    char name[64];
    HostScriptGetString(m, p[1], name, sizeof(name));
    for (size_t i = 0; i < g_keys.size(); ++i) {
        if (g_keys[i] == name) {
            return static_cast<int32_t>(i) + 1;
        }
    }
    g_keys.push_back(name);
    return static_cast<int32_t>(g_keys.size());
}

int32_t SetS32(HostScriptMachine*, const int32_t* p) {
    g_values[p[2]] = p[3];
    return 0;
}

int32_t GetS32(HostScriptMachine*, const int32_t* p) {
    auto it = g_values.find(p[2]);
    // A key that was never set reads as 0.
    return it == g_values.end() ? 0 : it->second;
}

int32_t Ignore(HostScriptMachine*, const int32_t*) {
    return 0;
}

int32_t This(HostScriptMachine*, const int32_t*) {
    return 1;
}

// The table is registered with a count of -1, so the null entry has to stay last to mark its end.
const HostScriptNativeInfo kEngineNatives[] = {
    {"UtGetDictKey", GetDictKey},
    {"UtDictSetS32", SetS32},
    {"UtDictGetS32", GetS32},
    {"UtDictSetF32", Ignore},
    {"UtDictSetString", Ignore},
    {"UtDictHasKey", Ignore},
    {"this", This},
    {nullptr, nullptr},
};

struct Workload {
    const char* name;
    int32_t defaultScale;
};
// The scale is the loop count handed to the workload. Compare starts its children without one, so
// both programs run these defaults.
const Workload kWorkloads[] = {{"interp", 2000}, {"natives", 1000000}, {"sort", 3000}};

// A loop calling four kit natives the way the compiler calls them:
// push the arguments, push their byte count, sysreq.c, drop them.
std::vector<uint8_t> NativesImage(int32_t iterations) {
    ScriptAssembler a;
    // Sixteen cells, the same limit that is pushed for strcat below.
    const int32_t buffer = a.AddData({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const int32_t text = a.AddString("ab");
    const int32_t product = a.AddData({0});
    const int32_t nFloat = a.AddNative("float");
    const int32_t nFloatMul = a.AddNative("floatmul");
    const int32_t nFloatAdd = a.AddNative("floatadd");
    const int32_t nStrCat = a.AddNative("strcat");
    const int32_t nStrFind = a.AddNative("strfind");
    const int32_t entry = a.Here();
    a.Emit(HOST_OP_PROC);
    // Reserves one local cell at frame offset -4 for the loop counter; the matching STACK 4 before
    // RETN gives it back.
    a.Emit(HOST_OP_STACK, {-4});
    a.Emit(HOST_OP_ZERO_S, {-4});
    const int32_t loop = a.Here();
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_LOAD_S_PRI, {-4});
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {nFloat});
    // Drops the argument and its count cell, 4 + 4 bytes; calls with two and three arguments drop
    // 12 and 16. STACK leaves PRI alone, so the native's result is still there for the next push.
    a.Emit(HOST_OP_STACK, {8});
    a.Emit(HOST_OP_BREAK);
    // Arguments go on last first: 1.5 is the second argument of floatmul, and the converted
    // counter in PRI is the first.
    a.Emit(HOST_OP_PUSH_C, {0x3FC00000}); // 1.5
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {nFloatMul});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_STOR_PRI, {product});
    a.Emit(HOST_OP_BREAK);
    // Adds the product to itself, so counter 2 gives 2 * 1.5 = 3 and then 6.
    a.Emit(HOST_OP_LOAD_PRI, {product});
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {nFloatAdd});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_STOR_PRI, {product});
    a.Emit(HOST_OP_BREAK);
    // Pushed in reverse, this is strcat(buffer, text, 16).
    a.Emit(HOST_OP_PUSH_C, {16});
    a.Emit(HOST_OP_PUSH_C, {text});
    a.Emit(HOST_OP_PUSH_C, {buffer});
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {nStrCat});
    a.Emit(HOST_OP_STACK, {16});
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_PUSH_C, {text});
    a.Emit(HOST_OP_PUSH_C, {buffer});
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {nStrFind});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_BREAK);
    // Clearing the first cell empties the string, so each pass appends to an empty buffer. Without
    // it the text would grow until it met the limit and the passes would no longer do equal work.
    a.Emit(HOST_OP_ZERO, {buffer});
    a.Emit(HOST_OP_INC_S, {-4});
    a.Emit(HOST_OP_LOAD_S_PRI, {-4});
    // The test follows the body, so the loop runs at least once even for a scale of 0. JSLESS
    // jumps back while the counter in PRI is below ALT.
    a.Emit(HOST_OP_CONST_ALT, {iterations});
    a.Emit(HOST_OP_JSLESS, {loop});
    a.Emit(HOST_OP_STACK, {4});
    // The check value is the bit pattern of the last float: three iterations end with counter 2
    // and return the bits of 6.0.
    a.Emit(HOST_OP_LOAD_PRI, {product});
    a.Emit(HOST_OP_RETN);
    a.AddPublic("Run", entry);
    return a.Build();
}

// A recursive quicksort (Lomuto partition) over kCells cells, the array
// reached with bounds, lidx and idxaddr as the compiler writes it.
constexpr int32_t kCells = 300;

// The address travels with the image so that RunImage can find the cells after the run and test
// their order.
struct SortImage {
    std::vector<uint8_t> image;
    int32_t array; // data address of the cells
};

SortImage MakeSortImage(int32_t rounds) {
    ScriptAssembler a;
    int32_t array = -1;
    // The array is built from blocks of ten cells and addressed from the first one, so nothing
    // else may be added to the data until this loop is done.
    for (int32_t i = 0; i < kCells; i += 10) {
        int32_t at = a.AddData({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        array = array < 0 ? at : array;
    }
    const int32_t seed = a.AddData({12345});
    // BOUNDS takes the highest valid index, not the count, and compares unsigned: 299 passes,
    // while 300 or a negative index stops the script.
    const int32_t last = kCells - 1;
    // a[index in pri] -> pri
    auto loadCell = [&](int32_t frameOffset) {
        // LIDX reads the cell at ALT + PRI * 4, so the base goes in ALT and the index in PRI. Both
        // registers are overwritten, which the helpers below have to allow for.
        a.Emit(HOST_OP_CONST_ALT, {array});
        a.Emit(HOST_OP_LOAD_S_PRI, {frameOffset});
        a.Emit(HOST_OP_BOUNDS, {last});
        a.Emit(HOST_OP_LIDX);
    };
    auto cellAddress = [&](int32_t frameOffset) {
        a.Emit(HOST_OP_CONST_ALT, {array});
        a.Emit(HOST_OP_LOAD_S_PRI, {frameOffset});
        a.Emit(HOST_OP_BOUNDS, {last});
        // Leaves the address instead of the value: index 5 gives array + 20.
        a.Emit(HOST_OP_IDXADDR);
    };
    // a[to] = a[from]
    auto copyCell = [&](int32_t to, int32_t from) {
        cellAddress(to);
        // The target address waits on the stack because loadCell overwrites both registers. It
        // comes back in ALT, where STOR_I expects it.
        a.Emit(HOST_OP_PUSH_PRI);
        loadCell(from);
        a.Emit(HOST_OP_POP_ALT);
        a.Emit(HOST_OP_STOR_I);
    };
    // a[to] = local at frame offset `value`
    auto storeCell = [&](int32_t to, int32_t value) {
        cellAddress(to);
        // Loading a local touches PRI only, so here the address can wait in ALT without a push.
        a.Emit(HOST_OP_MOVE_ALT);
        a.Emit(HOST_OP_LOAD_S_PRI, {value});
        a.Emit(HOST_OP_STOR_I);
    };

    // qsort(lo, hi): lo at frm+12, hi at frm+16; locals pivot -4, i -8,
    // j -12, t -16.
    const int32_t lo = 12, hi = 16, pivot = -4, i = -8, j = -12, t = -16;
    // The saved frame, return address and argument byte count fill frm+0 to frm+8, which puts the
    // first argument at frm+12. The address is kept so that the code can call itself.
    const int32_t qsort = a.Here();
    // Labels serve the forward jumps, whose targets are not yet emitted; backward jumps use an
    // address from Here().
    const int32_t done = a.NewLabel();
    const int32_t end = a.NewLabel();
    const int32_t next = a.NewLabel();
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_LOAD_S_PRI, {lo});
    a.Emit(HOST_OP_LOAD_S_ALT, {hi});
    // A range of one cell or none returns at once, such as qsort(0, -1) when the pivot lands in
    // cell 0. The jump passes over the STACK that reserves the locals, so done has to be bound
    // after the STACK that frees them.
    a.EmitTo(HOST_OP_JSGEQ, done);
    a.Emit(HOST_OP_STACK, {-16});
    a.Emit(HOST_OP_BREAK);
    loadCell(hi);
    a.Emit(HOST_OP_STOR_S_PRI, {pivot});
    a.Emit(HOST_OP_LOAD_S_PRI, {lo});
    // Storing leaves PRI intact, so a single load of lo starts both i and j.
    a.Emit(HOST_OP_STOR_S_PRI, {i});
    a.Emit(HOST_OP_STOR_S_PRI, {j});
    // On each pass the cells from lo to i - 1 are at most the pivot and those from i to j - 1 are
    // greater. The pivot stays in a[hi] until the loop ends.
    const int32_t loop = a.Here();
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_LOAD_S_PRI, {j});
    a.Emit(HOST_OP_LOAD_S_ALT, {hi});
    a.EmitTo(HOST_OP_JSGEQ, end);
    a.Emit(HOST_OP_BREAK);
    loadCell(j);
    a.Emit(HOST_OP_LOAD_S_ALT, {pivot});
    // Only a greater cell skips the swap, so cells equal to the pivot go to the left part.
    a.EmitTo(HOST_OP_JSGRTR, next);
    a.Emit(HOST_OP_BREAK);
    loadCell(i);
    a.Emit(HOST_OP_STOR_S_PRI, {t});
    copyCell(i, j);
    storeCell(j, t);
    a.Emit(HOST_OP_INC_S, {i});
    a.Bind(next);
    a.Emit(HOST_OP_INC_S, {j});
    a.Emit(HOST_OP_JUMP, {loop});
    a.Bind(end);
    a.Emit(HOST_OP_BREAK);
    // Swaps the pivot into its final place at i. Cells 5 1 4 3 with pivot 3 become 1 5 4 3 in the
    // loop with i = 1, then 1 3 4 5 here, leaving ranges 0 to 0 and 2 to 3.
    loadCell(i);
    a.Emit(HOST_OP_STOR_S_PRI, {t});
    copyCell(i, hi);
    storeCell(hi, t);
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_LOAD_S_PRI, {i});
    a.Emit(HOST_OP_ADD_C, {-1});
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_S, {lo});
    // Two arguments make 8 bytes. No STACK follows the CALL because RETN removes the arguments
    // itself by this count, unlike after SYSREQ_C.
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_CALL, {qsort});
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_PUSH_S, {hi});
    a.Emit(HOST_OP_LOAD_S_PRI, {i});
    a.Emit(HOST_OP_ADD_C, {1});
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_CALL, {qsort});
    a.Emit(HOST_OP_STACK, {16});
    a.Bind(done);
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);

    // Run(): `rounds` times fill the cells from a linear congruential
    // sequence and sort them; returns the middle cell. Locals r -4, k -8.
    const int32_t r = -4, k = -8;
    const int32_t entry = a.Here();
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_STACK, {-8});
    a.Emit(HOST_OP_ZERO_S, {r});
    const int32_t round = a.Here();
    a.Emit(HOST_OP_BREAK);
    // Only k restarts with the round. The seed carries on, so each round sorts different cells,
    // yet every run of the program sees the same sequence.
    a.Emit(HOST_OP_ZERO_S, {k});
    const int32_t fill = a.Here();
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_LOAD_PRI, {seed});
    // The product is meant to wrap at 32 bits, which is the modulus of the sequence.
    a.Emit(HOST_OP_SMUL_C, {1103515245});
    a.Emit(HOST_OP_ADD_C, {12345});
    a.Emit(HOST_OP_STOR_PRI, {seed});
    // The logical shift and the mask keep bits 8 to 23, so values lie from 0 to 65535 and the
    // signed compares in qsort see no negatives.
    a.Emit(HOST_OP_SHR_C_PRI, {8});
    a.Emit(HOST_OP_CONST_ALT, {0xFFFF});
    a.Emit(HOST_OP_AND);
    // Saved on the stack because cellAddress uses both registers.
    a.Emit(HOST_OP_PUSH_PRI);
    cellAddress(k);
    a.Emit(HOST_OP_MOVE_ALT);
    a.Emit(HOST_OP_POP_PRI);
    a.Emit(HOST_OP_STOR_I);
    a.Emit(HOST_OP_INC_S, {k});
    a.Emit(HOST_OP_LOAD_S_PRI, {k});
    a.Emit(HOST_OP_CONST_ALT, {kCells});
    a.Emit(HOST_OP_JSLESS, {fill});
    a.Emit(HOST_OP_BREAK);
    // Calls qsort(0, 299), with the upper end pushed first.
    a.Emit(HOST_OP_PUSH_C, {last});
    a.Emit(HOST_OP_PUSH_C, {0});
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_CALL, {qsort});
    a.Emit(HOST_OP_INC_S, {r});
    a.Emit(HOST_OP_LOAD_S_PRI, {r});
    a.Emit(HOST_OP_CONST_ALT, {rounds});
    a.Emit(HOST_OP_JSLESS, {round});
    a.Emit(HOST_OP_CONST_ALT, {array});
    // Cell 150 is the check value. The index is a constant inside the array, so no BOUNDS is
    // emitted.
    a.Emit(HOST_OP_CONST_PRI, {kCells / 2});
    a.Emit(HOST_OP_LIDX);
    a.Emit(HOST_OP_STACK, {8});
    a.Emit(HOST_OP_RETN);
    a.AddPublic("Run", entry);
    ScriptImageOptions options;
    // In the worst case the partition removes one cell per level, giving 300 nested calls. At 36
    // bytes each (four locals, saved frame, return address, count and two arguments) that is about
    // 10,800 bytes, well within this size.
    options.stackHeapBytes = 64 * 1024;
    return {a.Build(options), array};
}

// The defaults describe a failure, so an early return needs no further marking.
struct Outcome {
    bool ok = false;
    double seconds = 0;
    uint64_t instructions = 0;
    int32_t check = 0;
};

// The machine works on the block's memory, so the block has to live until the release. A negative
// sortedArray skips the order check; otherwise it is the data address of kCells cells.
Outcome RunImage(const std::vector<uint8_t>& image, const char* publicName, int32_t sortedArray) {
    Outcome out;
    ScriptBlock block = MakeScriptBlock(image);
    HostScriptMachine machine{};
    int32_t error = HostScriptInit(&machine, block.data(), block.size());
    if (error == 0) {
        HostScriptRegisterCoreNatives(&machine);
        HostScriptRegisterFloatNatives(&machine);
        HostScriptRegisterStringNatives(&machine);
        error = HostScriptRegister(&machine, kEngineNatives, -1);
    }
    int32_t index = 0;
    if (error == 0) {
        error = HostScriptFindPublic(&machine, publicName, &index);
    }
    if (error != 0) {
        std::fprintf(stderr, "set-up failed: %d\n", error);
        HostScriptRelease(&machine);
        return out;
    }
    // Only the execution is timed; loading, registering natives and checking the result stay
    // outside.
    auto start = std::chrono::steady_clock::now();
    error = HostScriptExec(&machine, &out.check, index);
    auto end = std::chrono::steady_clock::now();
    out.seconds = std::chrono::duration<double>(end - start).count();
    out.instructions = machine.instructions;
    out.ok = error == 0;
    if (error != 0) {
        std::fprintf(stderr, "run failed: %d\n", error);
    }
    // The cells belong to the machine, so they are read before it is released. They hold the
    // result of the last round.
    if (out.ok && sortedArray >= 0) {
        const int32_t* cells =
            HostScriptGetAddr(&machine, sortedArray, static_cast<uint32_t>(kCells));
        out.ok = cells != nullptr && std::is_sorted(cells, cells + kCells);
        if (!out.ok) {
            std::fprintf(stderr, "the cells are not sorted\n");
        }
    }
    HostScriptRelease(&machine);
    return out;
}

Outcome RunWorkload(const std::string& name, int32_t scale) {
    if (name == "interp") {
        std::vector<uint8_t> image =
            ReadScriptFile(std::string(MEADOW_FIXTURES_DIR) + "/scripts/bench.amx");
        if (image.empty()) {
            std::fprintf(stderr, "cannot read bench.amx\n");
            return {};
        }
        // Both stores are replaced, which drops anything an earlier run left. "rounds" at index 0
        // has handle 1, so the scale must be filed under key 1 for a lookup of that name to find
        // it.
        g_keys = {"rounds"};
        g_values = {{1, scale}};
        return RunImage(image, "Bench", -1);
    }
    if (name == "natives") {
        return RunImage(NativesImage(scale), "Run", -1);
    }
    if (name == "sort") {
        SortImage sort = MakeSortImage(scale);
        return RunImage(sort.image, "Run", sort.array);
    }
    std::fprintf(stderr, "unknown workload %s\n", name.c_str());
    return {};
}

double MillionsPerSecond(const Outcome& o) {
    // A run that failed before timing has zero seconds and reports 0 instead of dividing by it.
    return o.seconds > 0 ? static_cast<double>(o.instructions) / o.seconds / 1e6 : 0;
}

// RunChild parses this line: the instr=, mips= and check= markers and the " ok" ending have to
// change in both places together.
void PrintLine(const char* name, int32_t scale, const Outcome& o) {
    std::printf("%-8s scale=%-8d time=%.3f s instr=%llu mips=%.1f check=%d %s\n", name, scale,
                o.seconds, static_cast<unsigned long long>(o.instructions), MillionsPerSecond(o),
                o.check, o.ok ? "ok" : "FAILED");
}

struct Line {
    bool ok = false;
    double mips = 0;
    long long instructions = 0;
    int32_t check = 0;
};

// Runs `program --one NAME` and reads its line.
Line RunChild(const std::string& program, const char* name) {
    Line line;
    // The quotes keep a path with spaces in one piece for the shell that popen starts.
    std::string command = "'" + program + "' --one " + name;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return line;
    }
    char text[512];
    while (std::fgets(text, sizeof(text), pipe) != nullptr) {
        const char* mips = std::strstr(text, "mips=");
        const char* instr = std::strstr(text, "instr=");
        const char* check = std::strstr(text, "check=");
        // A line counts only if it has all the markers; other output is passed over, and a FAILED
        // line lacks " ok".
        if (mips != nullptr && instr != nullptr && check != nullptr &&
            std::strstr(text, " ok") != nullptr) {
            line.ok = true;
            // The offsets skip the marker itself: five characters for mips=, six for instr= and
            // check=.
            line.mips = std::atof(mips + 5);
            line.instructions = std::atoll(instr + 6);
            line.check = std::atoi(check + 6);
        }
    }
    // pclose stands first so that the child is waited for even when no good line came. Success
    // needs both exit status 0 and a parsed line.
    line.ok = pclose(pipe) == 0 && line.ok;
    return line;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    // An even count averages the two middle values, so 1, 2, 3, 10 gives 2.5.
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

int Compare(const std::string& self, const std::string& other, int rounds) {
    std::printf("workload  this M/s (min-max)        other M/s (min-max)       ratio (min-max)\n");
    bool allOk = true;
    for (const Workload& w : kWorkloads) {
        std::vector<double> a, b, ratio;
        bool agree = true;
        for (int r = 0; r < rounds; ++r) {
            // The programs take turns within a round, so a slow drift of the host touches both.
            // The ratio is formed per round and its median taken: 100 against 50 and 90 against 60
            // give 2 and 1.5, hence 1.75.
            Line x = RunChild(self, w.name);
            Line y = RunChild(other, w.name);
            if (!x.ok || !y.ok) {
                std::fprintf(stderr, "%s: a run failed\n", w.name);
                // One failed child ends the whole comparison, with no row for this workload.
                return 1;
            }
            agree = agree && x.check == y.check;
            a.push_back(x.mips);
            b.push_back(y.mips);
            ratio.push_back(y.mips > 0 ? x.mips / y.mips : 0);
        }
        // These are iterators into the vectors, usable because there is at least one round and
        // because Median sorts a copy.
        auto [aMin, aMax] = std::minmax_element(a.begin(), a.end());
        auto [bMin, bMax] = std::minmax_element(b.begin(), b.end());
        auto [rMin, rMax] = std::minmax_element(ratio.begin(), ratio.end());
        std::printf("%-8s  %7.1f (%7.1f-%7.1f)  %7.1f (%7.1f-%7.1f)  %5.2fx (%.2f-%.2f)%s\n",
                    w.name, Median(a), *aMin, *aMax, Median(b), *bMin, *bMax, Median(ratio), *rMin,
                    *rMax, agree ? "" : "  CHECK VALUES DIFFER");
        // Differing check values do not stop the table; they mark the row and make the exit code
        // 1.
        allOk = allOk && agree;
    }
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--vs") == 0) {
        int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        // argv[0] is started again through the shell, so it has to be a name the shell can run.
        return Compare(argv[0], argv[2], rounds);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0) {
        for (const Workload& w : kWorkloads) {
            if (w.name == std::string(argv[2])) {
                int32_t scale = argc > 3 ? std::atoi(argv[3]) : w.defaultScale;
                Outcome o = RunWorkload(w.name, scale);
                PrintLine(w.name, scale, o);
                return o.ok ? 0 : 1;
            }
        }
        std::fprintf(stderr, "unknown workload %s\n", argv[2]);
        // Exit code 2 stands for wrong arguments, 1 for a run that failed.
        return 2;
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: script_bench [--one NAME [scale] | --vs OTHER [rounds]]\n");
        return 2;
    }
    bool ok = true;
    for (const Workload& w : kWorkloads) {
        Outcome o = RunWorkload(w.name, w.defaultScale);
        PrintLine(w.name, w.defaultScale, o);
        // The workload has already run when ok is combined, so one failure does not keep the later
        // ones from running.
        ok = ok && o.ok;
    }
    return ok ? 0 : 1;
}
