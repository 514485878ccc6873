// The script machine against real compiled scripts (both encodings) and
// against assembled images for what the compiler does not produce.
#include "engine/host/host_script_machine.h"
#include "tests/support/script_assembler.h"
#include "tests/support/script_test_owner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Ends in a slash, so a fixture's file name is appended to it directly.
const std::string kScripts = std::string(MEADOW_FIXTURES_DIR) + "/scripts/";

// One case of EXPECTED.md: file, public ("-1" for main), pre-set keys, and
// the lines the reference machine produced.
struct FixtureCase {
    // Names the compact file; RunFixtureCases derives the name of its plain twin through
    // PlainName.
    std::string file;
    std::string publicName;
    // Stored on the owner with SetInt before the run, in the order of the heading.
    std::vector<std::pair<std::string, int32_t>> preset;
    // Either "exec=E", "ret=R" and the owner's keys, as LoadedScript::Run returns them, or a
    // single "register error N" when the natives are expected not to bind.
    std::vector<std::string> expected;
};

// Parses line by line with one bit of state: a "## " heading opens a case, and the fenced block
// after it fills that case's expected lines. Text outside a fence is dropped. A file that cannot
// be opened gives an empty list, which RunFixtureCases turns into a failure through its minimum
// count.
std::vector<FixtureCase> ReadExpected() {
    std::ifstream in(kScripts + "EXPECTED.md");
    std::vector<FixtureCase> cases;
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test. Headings are looked for before the fence state,
        // so a line starting with "## " opens a new case even inside a block.
        if (line.rfind("## ", 0) == 0) {
            std::istringstream words(line.substr(3));
            FixtureCase c;
            words >> c.file >> c.publicName;
            std::string word;
            // A word that starts with '(' begins a remark and ends the key list. Extraction gives
            // no empty word, so word[0] exists.
            while (words >> word && word[0] != '(') {
                size_t eq = word.find('=');
                // "index=9" becomes {"index", 9}. A word without '=' would reach stoi whole and
                // throw unless it starts with a number, so a remark in a heading must open with a
                // parenthesis.
                c.preset.emplace_back(word.substr(0, eq), std::stoi(word.substr(eq + 1)));
            }
            cases.push_back(c);
        } else if (line.rfind("```", 0) == 0 && !cases.empty()) {
            // The same marker opens and closes a block, so a flip is enough. Fences before the
            // first heading are passed over, which is why cases.back() below has an element to
            // refer to.
            inBlock = !inBlock;
        } else if (inBlock) {
            std::istringstream words(line);
            // The file keeps both results on one line, "exec=0 ret=5", while Run returns them as
            // two entries; the line is split here so that the two lists compare equal.
            if (line.rfind("exec=", 0) == 0) {
                std::string exec, ret;
                words >> exec >> ret;
                cases.back().expected.push_back(exec);
                cases.back().expected.push_back(ret);
            } else {
                // Kept as written, spaces included, because it is compared with the owner's line
                // as a whole string.
                cases.back().expected.push_back(line);
            }
        }
    }
    return cases;
}

// Cuts the four characters of ".amx": "arith.amx" gives "arith_plain.amx". The name must end in an
// extension of that length.
std::string PlainName(const std::string& file) {
    return file.substr(0, file.size() - 4) + "_plain.amx";
}

// A fixture set up on its own block with every native table registered.
struct LoadedScript {
    // The memory the machine is set up on. The destructor's body runs before the members are
    // destroyed, so the machine is released while this block still exists.
    ScriptBlock block;
    HostScriptMachine machine{};
    // Check this before registerError, which stays 0 when the set-up failed and no table was
    // registered.
    int32_t initError = 0;
    int32_t registerError = 0;

    explicit LoadedScript(const std::vector<uint8_t>& image) : block(MakeScriptBlock(image)) {
        initError = HostScriptInit(&machine, block.data(), block.size());
        if (initError == HOST_SCRIPT_ERR_NONE) {
            HostScriptRegisterCoreNatives(&machine);
            HostScriptRegisterFloatNatives(&machine);
            HostScriptRegisterStringNatives(&machine);
            // Registration adds up over the tables, and an earlier one may report natives that a
            // later one supplies. The result of the last call is therefore the one that tells
            // whether something is still unresolved. The -1 means that the table ends at its null
            // entry.
            registerError = HostScriptRegister(&machine, ScriptTestNatives(), -1);
        }
    }
    // Also runs for an image that was refused, as happens for many of the mutated ones below.
    ~LoadedScript() { HostScriptRelease(&machine); }

    // Runs a public by name ("-1" = main) on the owner; returns the lines
    // "exec=E", "ret=R" and the owner's keys.
    std::vector<std::string> Run(const std::string& name, ScriptTestOwner& owner) {
        int32_t index = HOST_SCRIPT_EXEC_MAIN;
        if (name != "-1") {
            // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a
            // function returning a vector cannot do.
            EXPECT_EQ(HostScriptFindPublic(&machine, name.c_str(), &index), 0) << name;
        }
        // Set on each call because the owner is the caller's and may differ from the one of the
        // run before.
        EXPECT_EQ(HostScriptSetUserData(&machine, SCRIPT_TEST_THIS_TAG,
                                        static_cast<uintptr_t>(owner.Handle())),
                  0);
        int32_t result = 0;
        int32_t error = HostScriptExec(&machine, &result, index);
        std::vector<std::string> lines = {"exec=" + std::to_string(error),
                                          "ret=" + std::to_string(result)};
        // The keys follow in the owner's own order; RunFixtureCases sorts both sides, so that
        // order does not matter to it.
        for (const std::string& l : owner.Lines()) {
            lines.push_back(l);
        }
        return lines;
    }
};

// Takes a copy, so the caller's list keeps its order. Duplicates stay, so a line that appears
// twice must appear twice on the other side too.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Runs the cases of EXPECTED.md whose file is (or is not) the benchmark.
void RunFixtureCases(bool benchmark) {
    // Read anew on each call. The function returns void so that the ASSERT macros can leave it
    // early; a fatal failure in one case therefore also ends the cases after it.
    std::vector<FixtureCase> cases = ReadExpected();
    // Guards against passing on nothing: a missing or half-read EXPECTED.md would otherwise leave
    // the loop without cases and the test green. The count is taken before the benchmark filter.
    ASSERT_GE(cases.size(), 15u);
    for (const FixtureCase& c : cases) {
        // The two sides differ when the case belongs to the other test: with benchmark false,
        // "bench.amx" compares true and is skipped.
        if ((c.file == "bench.amx") != benchmark) {
            continue;
        }
        // The benchmark workload is long: it runs in one encoding; the test
        // below shows that both encodings set up the same image.
        for (const std::string& file : {c.file, PlainName(c.file)}) {
            if (benchmark && file != c.file) {
                continue;
            }
            SCOPED_TRACE(file + " " + c.publicName);
            std::vector<uint8_t> image = ReadScriptFile(kScripts + file);
            ASSERT_FALSE(image.empty());
            LoadedScript script(image);
            ASSERT_EQ(script.initError, 0);
            // Such a case ends at registration: the code is compared as text and the script is not
            // run, since a native it needs is missing.
            if (c.expected.size() == 1 && c.expected[0].rfind("register error", 0) == 0) {
                EXPECT_EQ("register error " + std::to_string(script.registerError), c.expected[0]);
                continue;
            }
            ASSERT_EQ(script.registerError, 0);
            // A fresh owner for each encoding, so keys written by the compact run cannot make the
            // plain run look right.
            ScriptTestOwner owner;
            for (const auto& [key, value] : c.preset) {
                owner.SetInt(key, value);
            }
            EXPECT_EQ(Sorted(script.Run(c.publicName, owner)), Sorted(c.expected));
        }
    }
}

TEST(HostScriptMachine, EveryFixtureCaseMatchesTheReferenceInBothEncodings) {
    RunFixtureCases(false);
}

// The benchmark workload is the longest test by far: it runs in a process of
// its own, once, beside the whole-program runs ("Alone").
TEST(HostScriptMachineAlone, TheBenchmarkFixtureMatchesTheReference) {
    RunFixtureCases(true);
}

// Sets up the compact file and compares the block with the plain file byte for byte. This also
// covers the choice of RunFixtureCases to run the benchmark in one encoding.
TEST(HostScriptMachine, CompactImagesExpandToTheirPlainForm) {
    for (const char* name : {"arith", "strings", "unknown", "bench"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> compact = ReadScriptFile(kScripts + name + ".amx");
        std::vector<uint8_t> plain = ReadScriptFile(kScripts + name + "_plain.amx");
        ASSERT_FALSE(compact.empty());
        ASSERT_FALSE(plain.empty());
        ScriptBlock block = MakeScriptBlock(compact);
        HostScriptMachine machine{};
        ASSERT_EQ(HostScriptInit(&machine, block.data(), block.size()), 0);
        // Code and data, and the header apart from the flags, match the plain file.
        int16_t flags = 0;
        // Offset 8 holds the 16-bit flags, where the two files differ. They are cleared in the
        // block so that a single memcmp can span header, code and data.
        std::memcpy(block.data() + 8, &flags, 2);
        // Must come before the memcmp, which reads plain.size() bytes of the block.
        ASSERT_GE(block.size(), plain.size());
        EXPECT_EQ(std::memcmp(block.data(), plain.data(), plain.size()), 0);
        HostScriptRelease(&machine);
    }
}

// Uses one machine for several runs: a counter in the script's static data goes 1, 2, 3, then a
// failing run, then main. A set-up that reset data before a run, or a fault that left the stack
// moved, would show here.
TEST(HostScriptMachine, StaticDataPersistsAcrossRunsAndMainRuns) {
    for (const char* file : {"arith.amx", "arith_plain.amx"}) {
        // Loaded again for each file, so the static counter starts from its initial value in both
        // encodings.
        LoadedScript script(ReadScriptFile(kScripts + file));
        ASSERT_EQ(script.registerError, 0);
        ScriptTestOwner owner;
        int32_t counter = -1;
        ASSERT_EQ(HostScriptFindPublic(&script.machine, "Counter", &counter), 0);
        HostScriptSetUserData(&script.machine, SCRIPT_TEST_THIS_TAG, owner.Handle());
        for (int32_t expected = 1; expected <= 3; ++expected) {
            int32_t result = 0;
            EXPECT_EQ(HostScriptExec(&script.machine, &result, counter), 0);
            EXPECT_EQ(result, expected);
            // The script reports the count a second way, through the owner, so the return value
            // and the native's effect are both checked.
            EXPECT_EQ(owner.GetInt("calls"), expected);
        }
        // An error run leaves the machine usable: the stack is back in place.
        int32_t outOfBounds = -1;
        HostScriptFindPublic(&script.machine, "OutOfBounds", &outOfBounds);
        owner.SetInt("index", 9);
        EXPECT_EQ(HostScriptExec(&script.machine, nullptr, outOfBounds), HOST_SCRIPT_ERR_BOUNDS);
        // stk equals stp when nothing is on the stack, the state from which the next run has to
        // start.
        EXPECT_EQ(script.machine.stk, script.machine.stp);
        owner.SetInt("main", 1);
        EXPECT_EQ(HostScriptExec(&script.machine, nullptr, HOST_SCRIPT_EXEC_MAIN), 0);
        // The key went in as 1 and comes back as 2, which shows that main ran after the fault and
        // did so once.
        EXPECT_EQ(owner.GetInt("main"), 2);
    }
}

// Header fields at their stored offsets.
void Poke16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
    std::memcpy(image.data() + at, &value, 2);
}

void Poke32(std::vector<uint8_t>& image, size_t at, int32_t value) {
    std::memcpy(image.data() + at, &value, 4);
}

// Spoils one header field at a time in a good image and expects the matching error, with nothing
// left held by the machine. The second half checks the smallest block size that is accepted.
TEST(HostScriptMachine, RefusesBadHeaders) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*mutate)(std::vector<uint8_t>&);
        int32_t error;
    };
    const Case cases[] = {
        {"magic F1E1", [](auto& i) { Poke16(i, 4, 0xF1E1); }, HOST_SCRIPT_ERR_FORMAT},
        {"file version 5", [](auto& i) { i[6] = 5; }, HOST_SCRIPT_ERR_VERSION},
        {"machine version 9", [](auto& i) { i[7] = 9; }, HOST_SCRIPT_ERR_VERSION},
        {"entry size 16", [](auto& i) { Poke16(i, 10, 16); }, HOST_SCRIPT_ERR_FORMAT},
        {"stack top 0", [](auto& i) { Poke32(i, 24, 0); }, HOST_SCRIPT_ERR_FORMAT},
        {"data before code", [](auto& i) { Poke32(i, 16, 8); }, HOST_SCRIPT_ERR_FORMAT},
        {"heap past stack top", [](auto& i) { Poke32(i, 20, 0x7FFFFFF0); }, HOST_SCRIPT_ERR_FORMAT},
        {"tables out of order", [](auto& i) { Poke32(i, 36, 40); }, HOST_SCRIPT_ERR_FORMAT},
        {"name outside the name table", [](auto& i) { Poke32(i, 60, 0x7FFF0000); },
         HOST_SCRIPT_ERR_FORMAT},
        {"main not an instruction", [](auto& i) { Poke32(i, 28, 6); }, HOST_SCRIPT_ERR_FORMAT},
        {"image size past the block", [](auto& i) { Poke32(i, 0, 0x7FFFFFFF); },
         HOST_SCRIPT_ERR_FORMAT},
    };
    // The plain form is used, so a refusal cannot come from decoding a compact stream.
    const std::vector<uint8_t> original = ReadScriptFile(kScripts + "arith_plain.amx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied for each case, so an image carries exactly one fault.
        std::vector<uint8_t> image = original;
        c.mutate(image);
        // The block is larger than the 21832 bytes this script needs, so the refusal comes from
        // the changed field and not from lack of room.
        ScriptBlock block = MakeScriptBlock(image, 32768);
        HostScriptMachine machine;
        // Filled with junk in place of zeros: the two checks after the set-up hold only if a
        // refused set-up itself writes the fields that mark the machine as empty.
        std::memset(&machine, 0xAB, sizeof(machine));
        EXPECT_EQ(HostScriptInit(&machine, block.data(), block.size()), c.error);
        EXPECT_FALSE(HostScriptHoldsImage(&machine));
        EXPECT_EQ(machine.side, nullptr);
    }
    // The block must hold the stack top, also for a compact image whose
    // file is much smaller.
    std::vector<uint8_t> compact = ReadScriptFile(kScripts + "arith.amx");
    // 21828 is one cell below the stack top of 21832. The size is given to the set-up as a number,
    // so the check is made on exactly this value.
    ScriptBlock small = MakeScriptBlock(compact, 21828);
    HostScriptMachine machine{};
    EXPECT_EQ(HostScriptInit(&machine, small.data(), 21828), HOST_SCRIPT_ERR_FORMAT);
    ScriptBlock fits = MakeScriptBlock(compact, 21832);
    // Uses the machine whose set-up was just refused; a failed attempt must not prevent a later
    // one.
    EXPECT_EQ(HostScriptInit(&machine, fits.data(), 21832), 0);
    HostScriptRelease(&machine);
}

// Two kinds of damage. A cut file has to be refused at every length tried. A file with changed
// bytes may be refused or accepted, and an accepted one must run to some end, with or without an
// error, and leave the machine at rest.
TEST(HostScriptMachine, TruncatedAndMutatedImagesNeverCrash) {
    // A fixed seed, and a generator whose output the standard defines, so a failing round comes
    // back on the next run.
    std::mt19937 random(12345);
    for (const char* file :
         {"arith.amx", "arith_plain.amx", "strings.amx", "strings_plain.amx", "bench.amx"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> original = ReadScriptFile(kScripts + file);
        ASSERT_FALSE(original.empty());
        // Truncated: the block ends where the file was cut.
        for (size_t length = 0; length < original.size(); length += 7) {
            std::vector<uint8_t> cut(original.begin(), original.begin() + length);
            ScriptBlock block = MakeScriptBlock(cut, static_cast<uint32_t>(length));
            HostScriptMachine machine{};
            EXPECT_NE(HostScriptInit(&machine, block.data(), static_cast<uint32_t>(length)), 0);
        }
        // Mutated: a few random bytes changed, then every public run under
        // an instruction limit.
        int accepted = 0;
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> image = original;
            // One to four writes. Two may hit the same byte, or write the value already there, so
            // a round can change less than that or nothing.
            int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k) {
                image[random() % image.size()] = static_cast<uint8_t>(random());
            }
            LoadedScript script(image);
            if (script.initError != 0) {
                // A refusal is a valid outcome here; what counts is that the set-up returned.
                continue;
            }
            ++accepted;
            // Needed because a changed jump can make a loop without end, which no fault would
            // stop.
            HostScriptSetRunLimit(&script.machine, 200000);
            ScriptTestOwner owner;
            owner.SetInt("rounds", 1);
            owner.SetInt("n", 5);
            int32_t publics = 0;
            HostScriptNumPublics(&script.machine, &publics);
            HostScriptSetUserData(&script.machine, SCRIPT_TEST_THIS_TAG, owner.Handle());
            // Starts at -1, the number for main, and goes on through the publics.
            for (int32_t i = -1; i < publics; ++i) {
                HostScriptExec(&script.machine, nullptr, i);
                // The error code is not checked, since damaged code may end in any of them. The
                // depth must return to 0 on each way out, or later calls would count as nested.
                EXPECT_EQ(script.machine.runDepth, 0);
            }
        }
        // If no image were accepted, the run half of the test would have checked nothing.
        EXPECT_GT(accepted, 0);
    }
}

// Assembled images ---------------------------------------------------------

int32_t InitAssembled(HostScriptMachine& machine, ScriptBlock& block, const ScriptAssembler& a,
                      const ScriptImageOptions& options = {}) {
    // The block is handed in by the caller because the machine goes on working in it after this
    // returns; it has to live as long as the machine is used.
    block = MakeScriptBlock(a.Build(options));
    return HostScriptInit(&machine, block.data(), block.size());
}

// These faults are found at set-up, before a run. The bad instruction stands after a RETN, where
// straight execution would not arrive, so the whole code must be checked and not just what is
// reached. In "jump into an operand", address 4 is the operand of the halt that opens the code at
// address 0.
TEST(HostScriptMachine, PreparationRefusesBadCode) {
    struct Case {
        const char* what;
        void (*build)(ScriptAssembler&);
    };
    const Case cases[] = {
        {"unknown instruction", [](ScriptAssembler& a) { a.Emit(200); }},
        {"instruction 0", [](ScriptAssembler& a) { a.Emit(HOST_OP_NONE); }},
        {"jump into an operand", [](ScriptAssembler& a) { a.Emit(HOST_OP_JUMP, {4}); }},
        {"jump one past the end", [](ScriptAssembler& a) { a.Emit(HOST_OP_JUMP, {a.Here() + 8}); }},
        {"call outside the code", [](ScriptAssembler& a) { a.Emit(HOST_OP_CALL, {-8}); }},
        {"operand past the end", [](ScriptAssembler& a) { a.Cell(HOST_OP_CONST_PRI); }},
        {"native number out of range", [](ScriptAssembler& a) { a.Emit(HOST_OP_SYSREQ_C, {0}); }},
        {"switch to a non-table", [](ScriptAssembler& a) { a.Emit(HOST_OP_SWITCH, {0}); }},
        {"case table too long",
         [](ScriptAssembler& a) {
             // Announces 1000 cases in a table with no room for them; the length has to be checked
             // against the end of the code before the entries are read.
             a.Emit(HOST_OP_CASETBL, {1000, 0});
         }},
        {"byte load of 3", [](ScriptAssembler& a) { a.Emit(HOST_OP_LODB_I, {3}); }},
        {"control register 9", [](ScriptAssembler& a) { a.Emit(HOST_OP_LCTRL, {9}); }},
        {"host-pointer native call", [](ScriptAssembler& a) { a.Emit(HOST_OP_SYSREQ_D, {0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptAssembler a;
        // Gives the image one valid instruction in front of the bad one.
        a.Emit(HOST_OP_RETN);
        c.build(a);
        HostScriptMachine machine{};
        ScriptBlock block;
        // One code for all cases: a bad operand or target counts as a bad instruction, unlike the
        // header faults, which have codes of their own.
        EXPECT_EQ(InitAssembled(machine, block, a), HOST_SCRIPT_ERR_INVINSTR);
    }
}

// A public "f": proc, body, retn.
void Function(ScriptAssembler& a, const char* name,
              std::initializer_list<std::vector<int32_t>> body) {
    // The public's address is taken before PROC is emitted, so a call enters at PROC.
    a.AddPublic(name, a.Here());
    a.Emit(HOST_OP_PROC);
    for (const auto& instruction : body) {
        // The first number is the opcode and the rest are its operands, written as raw cells
        // without a check of their count.
        a.Cell(instruction[0]);
        for (size_t i = 1; i < instruction.size(); ++i) {
            a.Cell(instruction[i]);
        }
    }
    // Clears pri, so the function returns 0 whatever the body left there: the {CONST_PRI, 5} body
    // used further down does not return 5.
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
}

// Each body passes preparation and fails, or deliberately does not fail, while running. Near
// misses stand side by side, so that both sides of a limit are covered.
TEST(HostScriptMachine, RunTimeFaultsEndTheRunWithTheirCode) {
    struct Case {
        const char* what;
        // One inner list per instruction: opcode first, then operands.
        std::vector<std::vector<int32_t>> body;
        // HOST_SCRIPT_ERR_NONE marks the bodies that look dangerous but must run through, such as
        // the division of the minimum by -1.
        int32_t error;
    };
    // The data fills addresses 0 to 15, so the heap starts at 16. Index 8 against BOUNDS 7 fails
    // the bound. Against BOUNDS 8 it passes, and LIDX then reads 0 + 8 * 4 = 32, above the empty
    // heap and below the stack, which is a memory fault. Likewise a store at 16 is refused until
    // HEAP 8 has made 16 and 20 part of the heap. The return address lies at frame + 4, which is
    // where "return to an operand" puts its bad value.
    const Case cases[] = {
        {"load far away", {{HOST_OP_LOAD_PRI, 0x100000}}, HOST_SCRIPT_ERR_MEMACCESS},
        {"load negative", {{HOST_OP_LOAD_PRI, -4}}, HOST_SCRIPT_ERR_MEMACCESS},
        {"load between heap and stack", {{HOST_OP_LOAD_PRI, 64}}, HOST_SCRIPT_ERR_MEMACCESS},
        {"store through pointer",
         {{HOST_OP_CONST_ALT, 0x7FFFFFFC}, {HOST_OP_STOR_I}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"copy past the stack top",
         {{HOST_OP_LCTRL, 4}, {HOST_OP_MOVE_ALT}, {HOST_OP_MOVS, 4096}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"return to an operand",
         {{HOST_OP_CONST_PRI, 6}, {HOST_OP_STOR_S_PRI, 4}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"indirect jump to the end of the code",
         {{HOST_OP_LCTRL, 0},
          {HOST_OP_MOVE_ALT},
          {HOST_OP_LCTRL, 1},
          {HOST_OP_SUB},
          {HOST_OP_JUMP_PRI}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"indirect jump outside",
         {{HOST_OP_CONST_PRI, 0x4000}, {HOST_OP_JUMP_PRI}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"local index past its bound",
         {{HOST_OP_STACK, -4},
          {HOST_OP_CONST_PRI, 8},
          {HOST_OP_STOR_S_PRI, -4},
          {HOST_OP_CONST_ALT, 0},
          {HOST_OP_LOAD_S_PRI, -4},
          {HOST_OP_BOUNDS, 7},
          {HOST_OP_LIDX}},
         HOST_SCRIPT_ERR_BOUNDS},
        {"local index within its bound, cell outside memory",
         {{HOST_OP_STACK, -4},
          {HOST_OP_CONST_PRI, 8},
          {HOST_OP_STOR_S_PRI, -4},
          {HOST_OP_CONST_ALT, 0},
          {HOST_OP_LOAD_S_PRI, -4},
          {HOST_OP_BOUNDS, 8},
          {HOST_OP_LIDX}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"compare a local outside memory",
         {{HOST_OP_LOAD_S_PRI, 0x10000}, {HOST_OP_CONST_ALT, 1}, {HOST_OP_JSGEQ, 0}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"heap into the stack", {{HOST_OP_HEAP, 4040}}, HOST_SCRIPT_ERR_STACKERR},
        {"heap below its start", {{HOST_OP_HEAP, -8}}, HOST_SCRIPT_ERR_HEAPLOW},
        {"stack above its top", {{HOST_OP_STACK, 64}}, HOST_SCRIPT_ERR_STACKLOW},
        {"divide by zero",
         {{HOST_OP_CONST_PRI, 5}, {HOST_OP_ZERO_ALT}, {HOST_OP_SDIV}},
         HOST_SCRIPT_ERR_DIVIDE},
        {"bounds", {{HOST_OP_CONST_PRI, 8}, {HOST_OP_BOUNDS, 7}}, HOST_SCRIPT_ERR_BOUNDS},
        {"minimum divided by -1 wraps",
         {{HOST_OP_CONST_PRI, INT32_MIN},
          {HOST_OP_CONST_ALT, -1},
          {HOST_OP_SDIV},
          {HOST_OP_SHL_C_PRI, 40}},
         HOST_SCRIPT_ERR_NONE},
        {"frame moved onto the data, read there",
         {{HOST_OP_CONST_PRI, 0}, {HOST_OP_SCTRL, 5}, {HOST_OP_LOAD_S_PRI, 4}},
         HOST_SCRIPT_ERR_NONE},
        {"frame moved onto the data, stored far above",
         {{HOST_OP_CONST_PRI, 0}, {HOST_OP_SCTRL, 5}, {HOST_OP_STOR_S_PRI, 0x7FFFFFF0}},
         HOST_SCRIPT_ERR_MEMACCESS},
        {"store at the heap's start", {{HOST_OP_STOR_PRI, 16}}, HOST_SCRIPT_ERR_MEMACCESS},
        {"store at the heap's start once it grew",
         {{HOST_OP_HEAP, 8}, {HOST_OP_STOR_PRI, 16}, {HOST_OP_INC, 20}, {HOST_OP_HEAP, -8}},
         HOST_SCRIPT_ERR_NONE},
        {"increment the last data cell",
         {{HOST_OP_INC, 12}, {HOST_OP_PUSH, 12}, {HOST_OP_POP_ALT}},
         HOST_SCRIPT_ERR_NONE},
        {"pushes into the heap's margin", {{HOST_OP_PUSH_R, 100000}}, HOST_SCRIPT_ERR_STACKERR},
        {"pops past the stack top",
         {{HOST_OP_POP_PRI}, {HOST_OP_POP_PRI}, {HOST_OP_POP_PRI}, {HOST_OP_POP_PRI}},
         HOST_SCRIPT_ERR_STACKLOW},
        {"halt with a code", {{HOST_OP_HALT, 2}}, 2},
        {"jump to the closing halt", {{HOST_OP_JUMP, 0}}, HOST_SCRIPT_ERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptAssembler a;
        // Four cells at addresses 0, 4, 8 and 12. The table relies on this size: 12 is the last
        // data cell and 16 the start of the heap.
        a.AddData({1, 2, 3, 4});
        a.AddPublic("f", a.Here());
        a.Emit(HOST_OP_PROC);
        for (const auto& instruction : c.body) {
            // Written cell by cell, since the bodies are data and not calls of Emit.
            for (int32_t cell : instruction) {
                a.Cell(cell);
            }
        }
        // A body that survives returns from here; the faulting ones do not get this far.
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        HostScriptMachine machine{};
        ScriptBlock block;
        ASSERT_EQ(InitAssembled(machine, block, a), 0);
        // Taken after the set-up and before the run, as the state that must be found again
        // afterwards.
        const int32_t stk = machine.stk;
        const int32_t hea = machine.hea;
        EXPECT_EQ(HostScriptExec(&machine, nullptr, 0), c.error);
        // Holds for faults and for normal ends alike: the run puts both pointers back, even when
        // the body moved the heap or the stack and stopped halfway.
        EXPECT_EQ(machine.stk, stk);
        EXPECT_EQ(machine.hea, hea);
        HostScriptRelease(&machine);
    }
}

// params[0] is the size of the arguments in bytes, so 4 means one argument, found in params[1].
// Any other size gives -1, which shows in the result when a call was entered with the wrong stack.
int32_t Twice(HostScriptMachine*, const int32_t* params) {
    return params[0] == 4 ? params[1] * 2 : -1;
}

// The code runs as the image says wherever control enters it: at a BREAK
// (which never reaches a handler), into the middle of a native call the
// compiler's way, off the end after a trailing BREAK; the run limit stops a
// loop of statements near its bound.
TEST(HostScriptMachine, ControlReachesEveryInstructionStart) {
    ScriptAssembler a;
    const int32_t twice = a.AddNative("twice");
    // Public 0: jumps through pri to a BREAK, then calls twice(21) the
    // compiler's way and jumps into the middle of a second such call.
    a.AddPublic("enter", a.Here());
    a.Emit(HOST_OP_PROC);
    const int32_t toBreak = a.NewLabel();
    // Loads the address of the label as a plain number, so the target is known to the machine only
    // when JUMP_PRI runs.
    a.EmitTo(HOST_OP_CONST_PRI, toBreak);
    a.Emit(HOST_OP_JUMP_PRI);
    // Reached only if the indirect jump fell through; the result would then be -1.
    a.Emit(HOST_OP_CONST_PRI, {-1});
    a.Emit(HOST_OP_RETN);
    a.Bind(toBreak);
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_NOP);
    // The call's shape: the argument, then the argument size in bytes, then the native. The native
    // leaves its result in pri, and STACK 8 drops the two cells pushed.
    a.Emit(HOST_OP_PUSH_C, {21});
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {twice});
    a.Emit(HOST_OP_STACK, {8}); // pri = 42
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {4});
    const int32_t intoCall = a.NewLabel();
    // The size cell is already on the stack, so the jump skips the second push of it. If the
    // machine ran the call from its first cell, the native would take that extra 4 as its argument
    // and give 8 instead of 84.
    a.EmitTo(HOST_OP_JUMP, intoCall);
    a.Emit(HOST_OP_PUSH_C, {4}); // not run: the first cell of a fused call
    a.Bind(intoCall);
    a.Emit(HOST_OP_SYSREQ_C, {twice});
    a.Emit(HOST_OP_STACK, {8}); // pri = 84
    a.Emit(HOST_OP_RETN);
    // Public 1: a statement loop with no end.
    a.AddPublic("forever", a.Here());
    a.Emit(HOST_OP_PROC);
    // A backward target is already known, so its address serves directly; the forward jumps above
    // needed labels.
    const int32_t loop = a.Here();
    a.Emit(HOST_OP_BREAK);
    a.Emit(HOST_OP_INC_PRI);
    a.Emit(HOST_OP_JUMP, {loop});
    // Public 2: runs off the end of the code.
    a.AddPublic("off", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_BREAK);

    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    const HostScriptNativeInfo natives[] = {{"twice", Twice}, {nullptr, nullptr}};
    ASSERT_EQ(HostScriptRegister(&machine, natives, -1), 0);
    int32_t result = 0;
    EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
    // 21 doubled by the first call and 42 by the second.
    EXPECT_EQ(result, 84);
    // Every instruction executed counts, the BREAK, the NOP and the closing
    // halt at address 0 included.
    EXPECT_EQ(machine.instructions, 16u);
    // Falling off the end is reported as an error; it is not taken as a return.
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 2), HOST_SCRIPT_ERR_INVINSTR);

    // The loop is three instructions long, so the consecutive limits 1000, 1001 and 1002 expire at
    // its three different positions. 1 and 2 expire right after the entry.
    for (uint64_t limit : {1u, 2u, 1000u, 1001u, 1002u}) {
        SCOPED_TRACE(limit);
        HostScriptSetRunLimit(&machine, limit);
        // The counter runs on from one run to the next, so a run's own share is a difference.
        const uint64_t before = machine.instructions;
        EXPECT_EQ(HostScriptExec(&machine, nullptr, 1), HOST_SCRIPT_ERR_EXIT);
        const uint64_t ran = machine.instructions - before;
        // Past the limit by at most the entry and one pass of the loop.
        EXPECT_GT(ran, limit);
        // The check may come late but by a fixed amount: PROC at the entry and the three
        // instructions of a pass stay within the 5 allowed.
        EXPECT_LE(ran, limit + 5);
        // A run stopped by the limit cleans up its stack as a faulting one does, so the next limit
        // starts from a clean state.
        EXPECT_EQ(machine.stk, machine.stp);
    }
    HostScriptRelease(&machine);
}

// A counting loop in the compiler's shape (increment, then test against a
// constant; a constant stored through an address): entered at its test
// first, it stores every cell, counts each instruction it executed, and
// stops within one pass of its body past a run limit.
TEST(HostScriptMachine, CountingLoopsRunAsWritten) {
    ScriptAssembler a;
    const int32_t cells = a.AddData({0, 0, 0, 0, 0});
    a.AddPublic("fill", a.Here());
    a.Emit(HOST_OP_PROC);
    // Makes room for the loop counter at frame - 4; ZERO_S then sets it, as the new cell's content
    // is not defined by this step.
    a.Emit(HOST_OP_STACK, {-4});
    a.Emit(HOST_OP_ZERO_S, {-4});
    const int32_t test = a.NewLabel();
    const int32_t done = a.NewLabel();
    // Skips the increment on the way in. Entering at the increment would start at 1 and leave the
    // first cell 0.
    a.EmitTo(HOST_OP_JUMP, test);
    const int32_t loop = a.Here();
    a.Emit(HOST_OP_INC_S, {-4});
    a.Bind(test);
    a.Emit(HOST_OP_LOAD_S_PRI, {-4});
    a.Emit(HOST_OP_CONST_ALT, {5});
    // Signed "greater or equal" of pri and alt: counters 0 to 4 go on to the body, 5 leaves the
    // loop.
    a.EmitTo(HOST_OP_JSGEQ, done);
    // Turns the counter into an address: counter 3 is shifted to 12 and added to the start of the
    // cells. The address moves to alt because pri is needed for the value 7 that STOR_I writes
    // there.
    a.Emit(HOST_OP_LOAD_S_PRI, {-4});
    a.Emit(HOST_OP_SHL_C_PRI, {2});
    a.Emit(HOST_OP_ADD_C, {cells});
    a.Emit(HOST_OP_MOVE_ALT);
    a.Emit(HOST_OP_CONST_PRI, {7});
    a.Emit(HOST_OP_STOR_I);
    a.Emit(HOST_OP_JUMP, {loop});
    a.Bind(done);
    // Returns the counter, read before STACK 4 gives its cell back. The local has to be dropped
    // before RETN, which takes the saved frame and the return address from the top of the stack.
    a.Emit(HOST_OP_LOAD_S_PRI, {-4});
    a.Emit(HOST_OP_STACK, {4});
    a.Emit(HOST_OP_RETN);
    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    int32_t result = 0;
    EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
    EXPECT_EQ(result, 5);
    const int32_t* stored = HostScriptGetAddr(&machine, cells, 5);
    ASSERT_NE(stored, nullptr);
    // All five cells must hold 7; a loop that left out the first or the last store would still
    // return 5.
    EXPECT_EQ(std::vector<int32_t>(stored, stored + 5), std::vector<int32_t>(5, 7));
    // proc, stack, zero.s, jump; the first test (3); five passes of the
    // body (7) with the increment and the test (4); load.s.pri, stack, retn;
    // the halt at address 0.
    EXPECT_EQ(machine.instructions, 4u + 3u + 5u * 11u + 3u + 1u);

    HostScriptSetRunLimit(&machine, 20);
    const uint64_t before = machine.instructions;
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 0), HOST_SCRIPT_ERR_EXIT);
    const uint64_t ran = machine.instructions - before;
    EXPECT_GT(ran, 20u);
    // 11 is one full pass: seven instructions of the body, the increment and its jump target's
    // test of three. The run may overshoot by that much and no more.
    EXPECT_LE(ran, 20u + 11u);
    HostScriptRelease(&machine);
}

// Natives for the re-entrancy tests.
int32_t g_innerResult = 0;
// Counts entries into RunSelf. It is global, so the test that reads it sets it to 0 first.
int32_t g_nestedDepth = 0;

// Runs the public whose index is the script's first argument, whatever the function's name says.
// Success returns the inner result plus 1000, an error its negated code, so the caller's pri tells
// the two apart.
int32_t RunPublicOne(HostScriptMachine* m, const int32_t* params) {
    int32_t result = 0;
    int32_t error = HostScriptExec(m, &result, params[1]);
    // Recorded apart from the return value, so the test can check the inner run without the 1000
    // and what the outer script adds.
    g_innerResult = result;
    return error == 0 ? result + 1000 : -error;
}

// Starts public 0 again, which calls this native again, until HostScriptExec refuses. The
// refusal's code becomes the deepest native's return value, and each outer level then ends without
// error and passes it up unchanged.
int32_t RunSelf(HostScriptMachine* m, const int32_t*) {
    ++g_nestedDepth;
    int32_t result = 0;
    int32_t error = HostScriptExec(m, &result, 0);
    return error != 0 ? error : result;
}

// Returns a number whose digits show what was received: the size in bytes, the first argument
// times 100 and the fifth times 10000. One argument of 3 gives 4 + 300 = 304. It reads params[5]
// even when fewer were passed, so it depends on the machine supplying zeros there.
int32_t ArgumentCount(HostScriptMachine*, const int32_t* params) {
    // Arguments not passed read as 0.
    return params[0] + params[1] * 100 + params[5] * 10000;
}

TEST(HostScriptMachine, NativesMayRunAnotherPublicOfTheSameMachine) {
    ScriptAssembler a;
    int32_t run = a.AddNative("run");
    int32_t counter = a.AddData({0});
    // Public 0 "outer": pri = run(1); leaves pri in a local and adds 7 after
    // the nested run to show its frame survived.
    a.AddPublic("outer", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_PUSH_C, {7}); // local at frm-4
    a.Emit(HOST_OP_PUSH_C, {1});
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {run});
    a.Emit(HOST_OP_STACK, {8});
    // Reads the local again after the nested run has used the same stack; a changed frame or an
    // overwritten cell would spoil the 7.
    a.Emit(HOST_OP_LOAD_S_ALT, {-4});
    a.Emit(HOST_OP_ADD);
    // Drops the local pushed at the start, so that RETN finds the saved frame.
    a.Emit(HOST_OP_STACK, {4});
    a.Emit(HOST_OP_RETN);
    // Public 1 "inner": counter += 1, returns counter.
    a.AddPublic("inner", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_INC, {counter});
    a.Emit(HOST_OP_LOAD_PRI, {counter});
    a.Emit(HOST_OP_RETN);

    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    const HostScriptNativeInfo natives[] = {{"run", RunPublicOne}, {nullptr, nullptr}};
    ASSERT_EQ(HostScriptRegister(&machine, natives, -1), 0);
    int32_t result = 0;
    EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
    EXPECT_EQ(g_innerResult, 1);
    // The inner public returns 1, the native adds 1000 and the outer public adds its local 7.
    EXPECT_EQ(result, 1001 + 7);
    EXPECT_EQ(machine.runDepth, 0);
    EXPECT_EQ(machine.stk, machine.stp);
    HostScriptRelease(&machine);
}

TEST(HostScriptMachine, NestingIsBoundedAndReleaseWaitsForTheRun) {
    ScriptAssembler a;
    int32_t self = a.AddNative("self");
    a.AddPublic("f", a.Here());
    a.Emit(HOST_OP_PROC);
    // A call without arguments still pushes its size, 0, and STACK 4 removes that one cell.
    a.Emit(HOST_OP_PUSH_C, {0});
    a.Emit(HOST_OP_SYSREQ_C, {self});
    a.Emit(HOST_OP_STACK, {4});
    a.Emit(HOST_OP_RETN);
    HostScriptMachine machine{};
    ScriptBlock block;
    // A larger stack than the default request, since the nested runs share it: the recursion
    // should end at the depth limit and not with a stack error.
    ASSERT_EQ(InitAssembled(machine, block, a, {.stackHeapBytes = 16384}), 0);
    const HostScriptNativeInfo natives[] = {{"self", RunSelf}, {nullptr, nullptr}};
    ASSERT_EQ(HostScriptRegister(&machine, natives, -1), 0);
    g_nestedDepth = 0;
    int32_t result = -1;
    EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
    // The outermost run counts as the first level. With a limit of N there are N runs that each
    // enter the native once, and the N-th native gets the refusal.
    EXPECT_EQ(g_nestedDepth, HOST_SCRIPT_MAX_RUN_DEPTH);
    EXPECT_EQ(result, HOST_SCRIPT_ERR_GENERAL); // what the deepest native saw
    EXPECT_EQ(machine.runDepth, 0);
    EXPECT_EQ(HostScriptRelease(&machine), 0);
}

TEST(HostScriptMachine, NativeArgumentsAndBinding) {
    ScriptAssembler a;
    int32_t count = a.AddNative("count");
    int32_t missing = a.AddNative("missing");
    a.AddPublic("f", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_PUSH_C, {3});
    // SYSREQ_N carries the argument size as an operand, so the script pushes just the argument and
    // has no STACK instruction after the call; the machine does that part.
    a.Emit(HOST_OP_SYSREQ_N, {count, 4});
    a.Emit(HOST_OP_RETN);
    a.AddPublic("g", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_PUSH_C, {0});
    a.Emit(HOST_OP_SYSREQ_C, {missing});
    a.Emit(HOST_OP_STACK, {4});
    a.Emit(HOST_OP_RETN);
    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    // Cumulative: the first table leaves "missing" unresolved.
    const HostScriptNativeInfo first[] = {{"count", ArgumentCount}, {nullptr, nullptr}};
    // The error reports what is still open; it does not undo the call. "count" is bound, and
    // public 0 runs below.
    EXPECT_EQ(HostScriptRegister(&machine, first, -1), HOST_SCRIPT_ERR_NOTFOUND);
    int32_t result = 0;
    EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
    EXPECT_EQ(result, 4 + 300);
    // An unbound native is no obstacle to starting the machine. The run ends with the error when
    // it reaches the call.
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 1), HOST_SCRIPT_ERR_NOTFOUND);
    // Registered with an explicit count of 2, so no null entry is needed. A name the script does
    // not use, with a null function, must do no harm.
    const HostScriptNativeInfo second[] = {{"missing", ArgumentCount}, {"ignored", nullptr}};
    EXPECT_EQ(HostScriptRegister(&machine, second, 2), 0);
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 1), 0);
    // There are two publics, so 2 is the first index out of range. Main fails in the same way,
    // because this image sets none.
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 2), HOST_SCRIPT_ERR_INDEX);
    EXPECT_EQ(HostScriptExec(&machine, nullptr, HOST_SCRIPT_EXEC_MAIN), HOST_SCRIPT_ERR_INDEX);
    HostScriptRelease(&machine);
}

// Runs public `params[1]` and reports what it and its own arguments saw.
int32_t ProbeAroundNestedRun(HostScriptMachine* m, const int32_t* params) {
    int32_t inner = 0;
    // The nested run comes before the arguments are read, so the sum shows them as they are after
    // the inner script's own native calls.
    int32_t error = HostScriptExec(m, &inner, params[1]);
    // Each fact has its own decimal place. A fifth argument of 9 left behind by the inner call
    // would add 9000, a wrong inner result would lose the 100000, and a failed run would add a
    // million.
    return params[1] + params[2] * 10 + params[5] * 1000 + (inner == 90520 ? 100000 : 0) +
           (error != 0 ? 1000000 : 0);
}

// Natives read arguments by position: one passed fewer arguments than an
// earlier call sees zeros past them, and a nested run's native calls leave
// the outer native's arguments as they were.
TEST(HostScriptMachine, NativeArgumentsSurviveShorterCallsAndNestedRuns) {
    ScriptAssembler a;
    const int32_t count = a.AddNative("count");
    const int32_t probe = a.AddNative("probe");
    const int32_t first = a.AddData({0});
    const int32_t second = a.AddData({0});
    // Emits the call's code at each place where it is used. Arguments are pushed last to first, so
    // 5 ends up as params[1] and 9 as params[5], and count returns 20 + 500 + 90000 = 90520. STACK
    // 24 drops five arguments and the size.
    auto callCountWithFive = [&] {
        for (int32_t v : {9, 8, 7, 6, 5}) {
            a.Emit(HOST_OP_PUSH_C, {v});
        }
        a.Emit(HOST_OP_PUSH_C, {20});
        a.Emit(HOST_OP_SYSREQ_C, {count});
        a.Emit(HOST_OP_STACK, {24});
    };
    a.AddPublic("outer", a.Here());
    a.Emit(HOST_OP_PROC);
    callCountWithFive();
    a.Emit(HOST_OP_STOR_PRI, {first});
    // One argument right after a call with five. If the old fifth argument were still visible, the
    // result would be 90204 instead of 204.
    a.Emit(HOST_OP_PUSH_C, {2});
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {count});
    a.Emit(HOST_OP_STACK, {8});
    a.Emit(HOST_OP_STOR_PRI, {second});
    a.Emit(HOST_OP_PUSH_C, {3});
    a.Emit(HOST_OP_PUSH_C, {1}); // runs public 1
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {probe});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_RETN);
    a.AddPublic("inner", a.Here());
    a.Emit(HOST_OP_PROC);
    // Leaves 90520 in pri as the public's result, the value the probe looks for.
    callCountWithFive();
    a.Emit(HOST_OP_RETN);

    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    const HostScriptNativeInfo natives[] = {
        {"count", ArgumentCount}, {"probe", ProbeAroundNestedRun}, {nullptr, nullptr}};
    ASSERT_EQ(HostScriptRegister(&machine, natives, -1), 0);
    // The second run starts with whatever the first one left in the machine, so leftovers between
    // runs would show as well.
    for (int run = 0; run < 2; ++run) {
        int32_t result = 0;
        EXPECT_EQ(HostScriptExec(&machine, &result, 0), 0);
        EXPECT_EQ(*HostScriptGetAddr(&machine, first, 1), 20 + 500 + 90000);
        EXPECT_EQ(*HostScriptGetAddr(&machine, second, 1), 4 + 200);
        EXPECT_EQ(result, 1 + 30 + 100000);
    }
    HostScriptRelease(&machine);
}

TEST(HostScriptMachine, InlineNamesAndUserData) {
    ScriptAssembler a;
    // Not called by the script; it is there so that registration has a name to look up in this
    // table form.
    a.AddNative("count");
    Function(a, "first_public", {{HOST_OP_CONST_PRI, 5}});
    Function(a, "second", {});
    // Main is not in the public table; it has a start address of its own, taken here after the two
    // publics.
    a.SetMain(a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_CONST_PRI, {77});
    a.Emit(HOST_OP_RETN);
    HostScriptMachine machine{};
    ScriptBlock block;
    // File version 6 with 24-byte table entries, a different table form from the one the other
    // assembled images use by default.
    ASSERT_EQ(InitAssembled(machine, block, a, {.fileVersion = 6, .defsize = 24}), 0);
    int32_t index = -1;
    EXPECT_EQ(HostScriptFindPublic(&machine, "second", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(HostScriptFindPublic(&machine, "third", &index), HOST_SCRIPT_ERR_NOTFOUND);
    const HostScriptNativeInfo natives[] = {{"count", ArgumentCount}, {nullptr, nullptr}};
    EXPECT_EQ(HostScriptRegister(&machine, natives, -1), 0);
    int32_t result = 0;
    EXPECT_EQ(HostScriptExec(&machine, &result, HOST_SCRIPT_EXEC_MAIN), 0);
    EXPECT_EQ(result, 77);

    uintptr_t value = 1;
    // A tag that was not set is an error, and not a value of 0.
    EXPECT_EQ(HostScriptGetUserData(&machine, 0x73696874, &value), HOST_SCRIPT_ERR_USERDATA);
    // Four tags fill the table, so the fifth is refused. Setting tag 3 again still works, because
    // it replaces an entry and needs no new one.
    for (uint32_t tag = 1; tag <= 4; ++tag) {
        EXPECT_EQ(HostScriptSetUserData(&machine, tag, tag * 10), 0);
    }
    EXPECT_EQ(HostScriptSetUserData(&machine, 5, 50), HOST_SCRIPT_ERR_USERDATA);
    EXPECT_EQ(HostScriptSetUserData(&machine, 3, 33), 0);
    EXPECT_EQ(HostScriptGetUserData(&machine, 3, &value), 0);
    EXPECT_EQ(value, 33u);
    HostScriptRelease(&machine);
}

TEST(HostScriptMachine, StringTransfersStayInBounds) {
    ScriptAssembler a;
    int32_t text = a.AddString("hello");
    int32_t room = a.AddData({0, 0, 0});
    Function(a, "f", {});
    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a, {.stackHeapBytes = 256}), 0);
    char out[8];
    // The size given includes the terminator, so 4 leaves room for three characters.
    EXPECT_EQ(HostScriptGetString(&machine, text, out, 4), 0);
    EXPECT_STREQ(out, "hel");
    int32_t length = 0;
    EXPECT_EQ(HostScriptStrLen(&machine, text, &length), 0);
    EXPECT_EQ(length, 5);
    // Packed into three cells: eleven characters and the terminator at most.
    EXPECT_EQ(HostScriptSetString(&machine, room, "abcdefghijklmnop", true, 3), 0);
    EXPECT_EQ(HostScriptGetString(&machine, room, out, sizeof(out)), 0);
    // The buffer of 8 takes seven characters and the terminator, though eleven are stored; the
    // length check below reads the script's copy.
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(HostScriptStrLen(&machine, room, &length), 0);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(HostScriptSetString(&machine, room, "xyzw", false, 3), 0);
    EXPECT_EQ(HostScriptGetString(&machine, room, out, sizeof(out)), 0);
    // Unpacked, a character takes a whole cell: three cells hold two characters and the
    // terminator.
    EXPECT_STREQ(out, "xy");
    // Unterminated up to the end of the data: the heap start ends it.
    int32_t* cells = HostScriptGetAddr(&machine, room, 3);
    ASSERT_NE(cells, nullptr);
    // Overwrites the terminator too. `room` was added last, so no zero cell follows it inside the
    // data.
    cells[0] = cells[1] = cells[2] = 'q';
    EXPECT_EQ(HostScriptStrLen(&machine, room, &length), HOST_SCRIPT_ERR_MEMACCESS);
    EXPECT_EQ(HostScriptGetString(&machine, room, out, sizeof(out)), HOST_SCRIPT_ERR_MEMACCESS);
    // On failure the buffer holds an empty string, not the part read so far or the text of the
    // call before.
    EXPECT_STREQ(out, "");
    // The ways an address can be refused: not on a cell boundary, a range one cell too long, a
    // negative start and, for the string store, a place outside memory altogether.
    EXPECT_EQ(HostScriptGetAddr(&machine, room + 2, 1), nullptr);
    EXPECT_EQ(HostScriptGetAddr(&machine, room, 4), nullptr);
    EXPECT_EQ(HostScriptMemory(&machine, -1, 1), nullptr);
    EXPECT_EQ(HostScriptSetString(&machine, 0x10000, "a", false, 10), HOST_SCRIPT_ERR_MEMACCESS);
    HostScriptRelease(&machine);
}

// strcat and strfind work on the strings where they lie; what they store
// is what a copy of both strings stored through the bounded string store
// would give, whatever the packing, the cut and the overlap.
TEST(HostScriptMachine, StringNativesAppendAndFindInPlace) {
    ScriptAssembler a;
    // The scripts read their arguments from these cells, so the test changes a call by writing
    // memory and need not assemble a new image for each case.
    const int32_t args = a.AddData({0, 0, 0, 0});
    const int32_t room = a.AddData({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const int32_t other = a.AddData({0, 0, 0, 0, 0, 0, 0, 0});
    const int32_t strcatNative = a.AddNative("strcat");
    const int32_t strfindNative = a.AddNative("strfind");
    // cat: strcat(args[0], args[1], args[2]); find: strfind(args[0] ... args[3]).
    a.AddPublic("cat", a.Here());
    a.Emit(HOST_OP_PROC);
    // Pushed last to first, which puts args[0] at params[1]. The size 12 covers the three
    // arguments, and STACK 16 drops them and the size.
    for (int32_t i : {2, 1, 0}) {
        a.Emit(HOST_OP_PUSH, {args + 4 * i});
    }
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {strcatNative});
    a.Emit(HOST_OP_STACK, {16});
    a.Emit(HOST_OP_RETN);
    a.AddPublic("find", a.Here());
    a.Emit(HOST_OP_PROC);
    for (int32_t i : {3, 2, 1, 0}) {
        a.Emit(HOST_OP_PUSH, {args + 4 * i});
    }
    a.Emit(HOST_OP_PUSH_C, {16});
    a.Emit(HOST_OP_SYSREQ_C, {strfindNative});
    a.Emit(HOST_OP_STACK, {20});
    a.Emit(HOST_OP_RETN);
    HostScriptMachine machine{};
    ScriptBlock block;
    ASSERT_EQ(InitAssembled(machine, block, a), 0);
    ASSERT_EQ(HostScriptRegisterStringNatives(&machine), 0);
    // Fetched once and used for all runs below, since the cells stay where they are in the block.
    int32_t* roomCells = HostScriptGetAddr(&machine, room, 16);
    int32_t* otherCells = HostScriptGetAddr(&machine, other, 8);
    int32_t* argCells = HostScriptGetAddr(&machine, args, 4);
    ASSERT_NE(roomCells, nullptr);
    // Packs up to four characters with the first in the highest byte: "abc" gives 0x61626300. A
    // string of four fills the cell and needs a further zero cell as its terminator.
    auto packed = [](const char* four) {
        uint32_t cell = 0;
        for (int i = 0; i < 4 && four[i] != 0; ++i) {
            cell |= static_cast<uint32_t>(static_cast<uint8_t>(four[i])) << (24 - 8 * i);
        }
        return static_cast<int32_t>(cell);
    };
    struct Case {
        const char* what;
        std::vector<int32_t> dest;   // the room's first cells
        std::vector<int32_t> source; // the other string's cells (empty: the room itself)
        int32_t sourceOffset;        // bytes into the room when the source is the room
        // Counts cells, the terminator included, whatever the packing.
        int32_t maxlength;
        int32_t error;
        // Compared only when the call is expected to succeed.
        int32_t length;
        std::vector<int32_t> stored; // the room's first cells afterwards
    };
    // Packed with maxlength 1 there are four bytes: "ab" takes one more character and the
    // terminator, so "abc" is stored and the length is 3. For the source inside the destination,
    // byte 8 is the third cell, so "cd" is added to "abcd" and must not run on into the characters
    // just written. 0x100 has low byte 0, so it is stored as a terminator and the length stays 2.
    const Case cases[] = {
        {"unpacked", {'a', 'b', 0}, {'c', 'd', 0}, 0, 16, 0, 4, {'a', 'b', 'c', 'd', 0}},
        {"packed destination keeps its packing",
         {packed("abc"), 0},
         {'d', 'e', 'f', 'g', 'h', 0},
         0,
         16,
         0,
         8,
         {packed("abcd"), packed("efgh"), 0}},
        {"empty destination takes the source's packing",
         {0},
         {packed("xy"), 0},
         0,
         16,
         0,
         2,
         {packed("xy")}},
        {"cut to maxlength cells",
         {'a', 'b', 0},
         {'c', 'd', 'e', 'f', 0},
         0,
         4,
         0,
         3,
         {'a', 'b', 'c', 0}},
        {"packed cut to maxlength cells",
         {packed("ab"), 0},
         {'c', 'd', 'e', 'f', 0},
         0,
         1,
         0,
         3,
         {packed("abc")}},
        {"the destination onto itself", {'a', 'b', 0}, {}, 0, 16, 0, 4, {'a', 'b', 'a', 'b', 0}},
        {"a source inside the destination",
         {'a', 'b', 'c', 'd', 0},
         {},
         8,
         16,
         0,
         6,
         {'a', 'b', 'c', 'd', 'c', 'd', 0}},
        {"characters are stored as 8 bits", {0x141, 0}, {'b', 0}, 0, 16, 0, 2, {0x41, 'b', 0}},
        {"a zero character ends the stored string",
         {'a', 0},
         {'x', 0x100, 'y', 0},
         0,
         16,
         0,
         2,
         {'a', 'x', 0}},
        {"maxlength 0", {'a', 0}, {'b', 0}, 0, 0, HOST_SCRIPT_ERR_MEMACCESS, 0, {'a', 0}},
        {"unterminated source",
         {'a', 0},
         {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'},
         0,
         16,
         HOST_SCRIPT_ERR_MEMACCESS,
         0,
         {'a', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(roomCells, roomCells + 16, 0);
        // Clearing first gives short sources their terminator. The unterminated case fills all
        // eight cells, and as these are the last of the data, nothing ends the string before the
        // heap.
        std::fill(otherCells, otherCells + 8, 0);
        std::copy(c.dest.begin(), c.dest.end(), roomCells);
        std::copy(c.source.begin(), c.source.end(), otherCells);
        argCells[0] = room;
        // An empty source list selects the overlapping case, with the source address inside the
        // room.
        argCells[1] = c.source.empty() ? room + c.sourceOffset : other;
        argCells[2] = c.maxlength;
        int32_t result = -1;
        EXPECT_EQ(HostScriptExec(&machine, &result, 0), c.error);
        if (c.error == 0) {
            EXPECT_EQ(result, c.length);
        }
        // Checked after errors as well: a refused strcat must leave the destination as it was.
        EXPECT_EQ(std::vector<int32_t>(roomCells, roomCells + c.stored.size()), c.stored);
    }

    // strfind(text, sub, ignorecase, start) on "abCdcd" unpacked and packed.
    struct Find {
        const char* sub;
        int32_t ignoreCase;
        int32_t start;
        // Index of the first match in characters, or -1 when there is none.
        int32_t position;
    };
    // In "abCdcd" the exact "cd" is at 4, and at 2 when case is ignored; from 3 the next match is
    // 4 again. An empty string is found at the start position, as long as that is not past the
    // end: 2 gives 2, 7 gives -1. A negative start counts as 0, so "b" is found at 1.
    const Find finds[] = {
        {"cd", 0, 0, 4}, {"Cd", 0, 0, 2}, {"cd", 1, 0, 2},       {"cd", 1, 3, 4}, {"cd", 0, 5, -1},
        {"", 0, 2, 2},   {"", 0, 7, -1},  {"abCdcdx", 0, 0, -1}, {"b", 0, -5, 1},
    };
    for (bool packedText : {false, true}) {
        std::fill(roomCells, roomCells + 16, 0);
        ASSERT_EQ(HostScriptSetString(&machine, room, "abCdcd", packedText, 16), 0);
        for (const Find& f : finds) {
            SCOPED_TRACE(std::string(f.sub) + (packedText ? " packed" : ""));
            // Stored in the opposite packing to the text, so the search has to compare characters
            // across the two forms.
            ASSERT_EQ(HostScriptSetString(&machine, other, f.sub, !packedText, 8), 0);
            argCells[0] = room;
            argCells[1] = other;
            argCells[2] = f.ignoreCase;
            argCells[3] = f.start;
            int32_t result = 0;
            EXPECT_EQ(HostScriptExec(&machine, &result, 1), 0);
            EXPECT_EQ(result, f.position);
        }
    }
    argCells[0] = 0x3FFFFFF0; // outside script memory
    EXPECT_EQ(HostScriptExec(&machine, nullptr, 1), HOST_SCRIPT_ERR_MEMACCESS);
    HostScriptRelease(&machine);
}

// A damaged compact stream must be refused with the block untouched, and a block that was already
// expanded must be accepted as plain.
TEST(HostScriptMachine, CompactStreamMustDecodeToTheWholeImage) {
    std::vector<uint8_t> image = ReadScriptFile(kScripts + "unknown.amx");
    ASSERT_FALSE(image.empty());
    int32_t cod;
    std::memcpy(&cod, image.data() + 12, 4);
    // A continuation bit on the last byte, and a stream cut short.
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> bad = image;
        if (variant == 0) {
            // The high bit says that another byte of the same number follows, and after the last
            // byte there is none.
            bad.back() |= 0x80;
        } else {
            bad.resize(bad.size() - 3);
            // The size field is corrected to the shorter length, so the refusal has to come from
            // the stream and not from a size that disagrees.
            Poke32(bad, 0, static_cast<int32_t>(bad.size()));
        }
        ScriptBlock block = MakeScriptBlock(bad);
        std::vector<uint32_t> before = block.cells;
        HostScriptMachine machine{};
        EXPECT_EQ(HostScriptInit(&machine, block.data(), block.size()), HOST_SCRIPT_ERR_FORMAT);
        // Expansion happens in the block itself, so the stream has to be found valid before the
        // first cell is overwritten.
        EXPECT_EQ(block.cells, before);
    }
    // Set up twice on the same block: the first set-up left it plain.
    ScriptBlock block = MakeScriptBlock(image);
    HostScriptMachine machine{};
    EXPECT_EQ(HostScriptInit(&machine, block.data(), block.size()), 0);
    HostScriptRelease(&machine);
    // Works only if the first set-up also changed the header to say that the image is no longer
    // compact; otherwise plain cells would be decoded as a stream.
    EXPECT_EQ(HostScriptInit(&machine, block.data(), block.size()), 0);
    HostScriptRelease(&machine);
}

} // namespace
