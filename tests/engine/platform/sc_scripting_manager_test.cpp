#include "engine/platform/sc_scripting_manager.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/scene/ob_base.h"
#include "engine/util/r0_location.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/path_rule_cases.h"
#include "tests/support/script_assembler.h"
#include "tests/support/script_test_owner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const std::string kScripts = std::string(MEADOW_FIXTURES_DIR) + "/scripts/";

// What the scripts report: mark(value) appends a value.
std::vector<int32_t> g_marks;

int32_t Mark(HostScriptMachine*, const int32_t* params) {
    g_marks.push_back(params[1]);
    return 0;
}

// nest(owner handle index, script id): runs a script on the second owner.
ObBase* g_nestedOwner = nullptr;
int32_t Nest(HostScriptMachine*, const int32_t* params) {
    return ScScriptingManager::RunScript(g_nestedOwner, static_cast<uint32_t>(params[1]));
}

// nest(RELOAD): sets the global machine up again while it runs.
constexpr int32_t RELOAD = 0x7FFFFFFF;
void* g_reloadImage = nullptr;
uint32_t g_reloadSize = 0;
int32_t g_reloadResult = 0;

int32_t NestOrReload(HostScriptMachine* m, const int32_t* params) {
    if (params[1] != RELOAD) {
        return Nest(m, params);
    }
    g_reloadResult = ScScriptingManager::LoadScript(g_reloadImage, g_reloadSize);
    return 0;
}

int32_t RegisterTestNatives(HostScriptMachine* machine) {
    static const HostScriptNativeInfo extra[] = {
        {"mark", Mark}, {"nest", NestOrReload}, {nullptr, nullptr}};
    HostScriptRegister(machine, ScriptTestNatives(), -1);
    return HostScriptRegister(machine, extra, -1);
}

// A script whose public k calls mark(tag + k); public `thisAt`, when given,
// marks this() instead, after calling nest(nestId) when nestId is not 0.
std::vector<uint8_t> MarkingScript(int32_t tag, int32_t publics, int32_t thisAt = -1,
                                   int32_t nestId = 0, int32_t stack = 4096) {
    ScriptAssembler a;
    int32_t mark = a.AddNative("mark");
    int32_t self = a.AddNative("this");
    int32_t nest = a.AddNative("nest");
    for (int32_t k = 0; k < publics; ++k) {
        a.AddPublic("p" + std::to_string(k), a.Here());
        a.Emit(HOST_OP_PROC);
        if (k == thisAt) {
            if (nestId != 0) {
                a.Emit(HOST_OP_PUSH_C, {nestId});
                a.Emit(HOST_OP_PUSH_C, {4});
                a.Emit(HOST_OP_SYSREQ_C, {nest});
                a.Emit(HOST_OP_STACK, {8});
            }
            a.Emit(HOST_OP_PUSH_C, {0});
            a.Emit(HOST_OP_SYSREQ_C, {self});
            a.Emit(HOST_OP_STACK, {4});
            a.Emit(HOST_OP_PUSH_PRI);
        } else {
            a.Emit(HOST_OP_PUSH_C, {tag + k});
        }
        a.Emit(HOST_OP_PUSH_C, {4});
        a.Emit(HOST_OP_SYSREQ_C, {mark});
        a.Emit(HOST_OP_STACK, {8});
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
    }
    // main: a static counter, marked as tag + counter.
    int32_t counter = a.AddData({0});
    a.SetMain(a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_INC, {counter});
    a.Emit(HOST_OP_LOAD_PRI, {counter});
    a.Emit(HOST_OP_ADD_C, {tag});
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {mark});
    a.Emit(HOST_OP_STACK, {8});
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    return a.Build({.stackHeapBytes = stack});
}

// A record's data: the image, kept at a stable address.
struct Record {
    std::vector<uint32_t> cells;
    uint32_t size;
    explicit Record(const std::vector<uint8_t>& image, uint32_t guard = 0)
        : cells((image.size() + 3) / 4 + guard, 0xA5A5A5A5u),
          size(static_cast<uint32_t>(image.size())) {
        std::memcpy(cells.data(), image.data(), image.size());
    }
    void* data() { return cells.data(); }
};

// A scene object whose dictionary the test natives keep beside it.
struct OwnerObject : ObBase {
    ScriptTestOwner data;
};

ObBase* AsOwner(OwnerObject& owner) {
    return &owner;
}

class ScScriptingManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        R0MemSetCurrentHeap(0);
        ScScriptingManagerSetNativeRegistration(RegisterTestNatives);
        SetScriptTestOwnerResolver([](int32_t handle) {
            ObBase* object = R0HandleResolveObject(static_cast<uint32_t>(handle));
            return object != nullptr ? &static_cast<OwnerObject*>(object)->data : nullptr;
        });
        ScScriptingManager::Init();
        ScScriptingManager::ResetLevel();
        g_marks.clear();
        g_marks.reserve(64); // on heap 0: natives may run with a level heap current
    }
    void TearDown() override {
        ScScriptingManager::ResetLevel();
        ScScriptingManager::Init();
        R0HandleReleaseObject(&first_);
        R0HandleReleaseObject(&second_);
        R0MemSetCurrentHeap(0);
        SetScriptTestOwnerResolver(nullptr);
        ScScriptingManagerSetNativeRegistration(nullptr);
    }
    // A level record on heap 1 with a level script and two extensions:
    // base low parts 0 (2 publics) and 2 (4 publics, newer).
    void SetUpLevel(Record& level, Record& ext1, Record& ext2) {
        R0MemSetCurrentHeap(1);
        ASSERT_EQ(ScScriptingManager::SetupLevel(), 0);
        ASSERT_EQ(ScScriptingManager::LoadScript(level.data(), level.size), 0);
        uint32_t base = SC_SCRIPT_ID_EXTENSION;
        ASSERT_EQ(ScScriptingManager::AddScript(&base, ext1.data(), ext1.size), 0);
        EXPECT_EQ(base, SC_SCRIPT_ID_EXTENSION + 2);
        ASSERT_EQ(ScScriptingManager::AddScript(&base, ext2.data(), ext2.size), 0);
        EXPECT_EQ(base, SC_SCRIPT_ID_EXTENSION + 6);
        R0MemSetCurrentHeap(0);
    }
    OwnerObject first_;
    OwnerObject second_;
};

TEST_F(ScScriptingManagerTest, IdsChooseTheMachineAndThePublic) {
    Record global(MarkingScript(100, 6));
    Record level(MarkingScript(200, 6));
    Record ext1(MarkingScript(300, 2));
    Record ext2(MarkingScript(400, 4));
    ASSERT_EQ(ScScriptingManager::LoadScript(global.data(), global.size), 0);
    // No level record yet: level ids and level loads fail.
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 5), SC_ERROR_NOT_RUN);
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(ScScriptingManager::LoadScript(level.data(), level.size), SC_ERROR_NOT_SET_UP);
    uint32_t base = SC_SCRIPT_ID_EXTENSION;
    EXPECT_EQ(ScScriptingManager::AddScript(&base, ext1.data(), ext1.size), SC_ERROR_NOT_SET_UP);
    R0MemSetCurrentHeap(0);
    SetUpLevel(level, ext1, ext2);
    EXPECT_EQ(ScScriptingManager::ActiveLevel()->heap, 1);

    struct Case {
        uint32_t id;
        int32_t result;
        std::vector<int32_t> marks;
    };
    const Case cases[] = {
        {0x80000005, 0, {105}},
        {0x00000005, 0, {205}},
        {0x30000002, 0, {202}}, // any class but 8 is the level's
        {0x80000006, SC_ERROR_PUBLIC, {}},
        {0x00020003, 0, {401}}, // the newer node serves 2 and up
        {0x00020001, 0, {301}},
        {0x00020002, 0, {400}},
        {0x00020006, SC_ERROR_PUBLIC, {}},
        {0x80020001, SC_ERROR_NOT_RUN, {}}, // no extension of class 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_marks.clear();
        EXPECT_EQ(ScScriptingManager::RunScript(nullptr, c.id), c.result);
        EXPECT_EQ(g_marks, c.marks);
    }

    // The level forgotten: its ids fail, the global ones still run.
    ScScriptingManager::ResetLevel();
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 5), SC_ERROR_NOT_RUN);
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x00020003), SC_ERROR_NOT_RUN);
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x80000000), 0);
}

// Whoever resets a level's heap (a switch, a failed activation, a program
// that ends), the level's scripts go with it: nothing later reaches the
// released record.
TEST_F(ScScriptingManagerTest, ALevelHeapResetForgetsTheLevelsScripts) {
    Record level(MarkingScript(200, 2));
    Record ext1(MarkingScript(300, 2));
    Record ext2(MarkingScript(400, 4));
    SetUpLevel(level, ext1, ext2);
    ASSERT_NE(ScScriptingManager::ActiveLevel(), nullptr);
    R0MemHeapReset(2); // another heap: the level stays
    ASSERT_NE(ScScriptingManager::ActiveLevel(), nullptr);
    R0MemHeapReset(1);
    EXPECT_EQ(ScScriptingManager::ActiveLevel(), nullptr);
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x00000001), SC_ERROR_NOT_RUN);
    ScScriptingManager::ResetLevel(); // as the next switch does
    EXPECT_EQ(ScScriptingManager::ActiveLevel(), nullptr);
}

TEST_F(ScScriptingManagerTest, ReferencesAndOwners) {
    Record global(MarkingScript(100, 3, 1));
    ASSERT_EQ(ScScriptingManager::LoadScript(global.data(), global.size), 0);
    ScScriptRef none = {-1, 0};
    ScScriptRef dangling = {-1, 7};
    ScScriptRef real = {static_cast<int32_t>(0x80000002), 0};
    EXPECT_EQ(ScScriptingManager::RunScriptRef(nullptr, nullptr), 0);
    EXPECT_EQ(ScScriptingManager::RunScriptRef(nullptr, &none), 0);
    EXPECT_EQ(ScScriptingManager::RunScriptRef(nullptr, &dangling), SC_ERROR_REFERENCE);
    EXPECT_EQ(ScScriptingManager::RunScriptRef(nullptr, &real), 0);
    EXPECT_EQ(g_marks, std::vector<int32_t>{102});

    // Public 1 marks this(): 0 without an owner, the owner's handle with one.
    g_marks.clear();
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x80000001), 0);
    EXPECT_EQ(ScScriptingManager::RunScript(AsOwner(first_), 0x80000001), 0);
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_EQ(g_marks[0], 0);
    EXPECT_NE(g_marks[1], 0);
    EXPECT_EQ(R0HandleResolveObject(static_cast<uint32_t>(g_marks[1])), AsOwner(first_));
}

TEST_F(ScScriptingManagerTest, AnOwnersHandleDiesWithTheObject) {
    Record global(MarkingScript(100, 2, 1));
    ASSERT_EQ(ScScriptingManager::LoadScript(global.data(), global.size), 0);
    SetScriptTestOwnerResolver(nullptr);
    auto* object = new ObBase();
    EXPECT_EQ(ScScriptingManager::RunScript(object, 0x80000001), 0);
    ASSERT_EQ(g_marks.size(), 1u);
    uint32_t handle = static_cast<uint32_t>(g_marks[0]);
    EXPECT_EQ(R0HandleResolveObject(handle), object);
    EXPECT_EQ(R0HandleResolveDict(handle), static_cast<UtDict*>(object));
    delete object;
    EXPECT_EQ(R0HandleResolveObject(handle), nullptr);
    EXPECT_EQ(R0HandleGetClass(handle), R0_HANDLE_CLASS_NONE);
}

TEST_F(ScScriptingManagerTest, ANestedRunRestoresTheOuterOwner) {
    // Global public 1 runs level public 1 on the second owner through a
    // native, then marks its own this(); level public 1 marks its this().
    Record outer(MarkingScript(100, 3, 1, 0x00000001));
    Record inner(MarkingScript(200, 3, 1));
    ASSERT_EQ(ScScriptingManager::LoadScript(outer.data(), outer.size), 0);
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(ScScriptingManager::SetupLevel(), 0);
    ASSERT_EQ(ScScriptingManager::LoadScript(inner.data(), inner.size), 0);
    R0MemSetCurrentHeap(0);
    g_nestedOwner = AsOwner(second_);
    EXPECT_EQ(ScScriptingManager::RunScript(AsOwner(first_), 0x80000001), 0);
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_EQ(g_marks[0], static_cast<int32_t>(R0HandleFind(&second_)));
    EXPECT_EQ(g_marks[1], static_cast<int32_t>(R0HandleFind(&first_)));
    EXPECT_NE(g_marks[0], g_marks[1]);
}

TEST_F(ScScriptingManagerTest, AMachineIsNotSetUpAgainWhileItRuns) {
    // Public 1 calls nest(RELOAD) before marking this(): the native asks for
    // the global machine to be set up again on another image.
    Record global(MarkingScript(100, 2, 1, RELOAD));
    Record other(MarkingScript(900, 2));
    ASSERT_EQ(ScScriptingManager::LoadScript(global.data(), global.size), 0);
    g_reloadImage = other.data();
    g_reloadSize = other.size;
    g_reloadResult = 0;
    EXPECT_EQ(ScScriptingManager::RunScript(AsOwner(first_), 0x80000001), 0);
    EXPECT_EQ(g_reloadResult, SC_ERROR_NOT_SET_UP);
    EXPECT_EQ(g_marks, std::vector<int32_t>{static_cast<int32_t>(R0HandleFind(&first_))});
    // Not running, it may be set up again.
    EXPECT_EQ(ScScriptingManager::LoadScript(other.data(), other.size), 0);
    g_marks.clear();
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x80000000), 0);
    EXPECT_EQ(g_marks, std::vector<int32_t>{900});
}

TEST_F(ScScriptingManagerTest, ScriptsThatCannotBeSetUp) {
    // A native in none of the tables.
    std::vector<uint8_t> unknown = ReadScriptFile(kScripts + "unknown_plain.amx");
    ASSERT_FALSE(unknown.empty());
    Record record(unknown);
    EXPECT_EQ(ScScriptingManager::LoadScript(record.data(), record.size), SC_ERROR_NOT_SET_UP);
    EXPECT_FALSE(HostScriptHoldsImage(ScScriptingManager::GlobalMachine()));
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x80000000), SC_ERROR_NOT_RUN);
    // Bad magic; data shorter than the image size it claims.
    std::vector<uint8_t> image = MarkingScript(100, 1);
    std::vector<uint8_t> bad = image;
    bad[4] = 0xE1;
    Record badRecord(bad);
    EXPECT_EQ(ScScriptingManager::LoadScript(badRecord.data(), badRecord.size),
              SC_ERROR_NOT_SET_UP);
    Record good(image);
    EXPECT_EQ(ScScriptingManager::LoadScript(good.data(), good.size - 4), SC_ERROR_NOT_SET_UP);
    EXPECT_EQ(ScScriptingManager::LoadScript(nullptr, 0), SC_ERROR_NOT_SET_UP);
}

TEST_F(ScScriptingManagerTest, AStackTopFarPastTheRecordIsRefusedBeforeAnythingIsAllocated) {
    const std::vector<uint8_t> image = MarkingScript(100, 1);
    const uint32_t size = uint32_t(image.size());
    constexpr uint32_t kStackTop = 24; // header word
    struct Case {
        uint32_t stackTop;
        int32_t result;
    } cases[] = {
        {size + SC_RECORD_STACK_ROOM, 0},
        {size + SC_RECORD_STACK_ROOM + 4, SC_ERROR_NOT_SET_UP},
        {0x7FFFFFF0u, SC_ERROR_NOT_SET_UP},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> patched = image;
        std::memcpy(patched.data() + kStackTop, &c.stackTop, 4);
        Record record(patched);
        const uint64_t peak = R0MemGetHeapStats(0).peakBytes;
        EXPECT_EQ(ScScriptingManager::LoadScript(record.data(), record.size), c.result)
            << c.stackTop;
        if (c.result != 0) {
            EXPECT_EQ(R0MemGetHeapStats(0).peakBytes, peak) << c.stackTop;
        }
    }
}

TEST_F(ScScriptingManagerTest, TheOwnersHandleLivesInTheOwnersHeap) {
    std::vector<uint8_t> image = ReadScriptFile(kScripts + "arith.amx");
    ASSERT_FALSE(image.empty());
    Record record(image, 64);
    ASSERT_EQ(ScScriptingManager::LoadScript(record.data(), record.size), 0);
    int32_t index = -1;
    ASSERT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), "Recurse", &index), 0);
    auto* owner = new OwnerObject;                        // from heap 0, the current one
    owner->blockHeap = uint8_t(R0MemGetBlockHeap(owner)); // as construction records it
    ASSERT_EQ(owner->blockHeap, 0u);
    owner->data.SetInt("n", 3);
    const uint32_t levelHandles = R0HandleCountInHeap(1);
    R0MemSetCurrentHeap(1); // a script run while a level loads
    EXPECT_EQ(ScScriptingManager::RunScript(owner, 0x80000000u | uint32_t(index)), 0);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(owner->data.GetInt("depth"), 3);
    EXPECT_EQ(R0HandleCountInHeap(1), levelHandles);
    R0HandleReleaseHeap(1); // the level heap's reset keeps the object's handle
    const uint32_t handle = R0HandleFind(owner);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(R0HandleResolveObject(handle), owner);
    delete owner;
}

TEST_F(ScScriptingManagerTest, ArchiveRecordsShorterThanTheStackTopRunOnACopy) {
    // The compact fixture: 2111 bytes of record for a 21832-byte machine.
    std::vector<uint8_t> image = ReadScriptFile(kScripts + "arith.amx");
    ASSERT_FALSE(image.empty());
    Record record(image, 64);
    const std::vector<uint32_t> before = record.cells;
    ASSERT_EQ(ScScriptingManager::LoadScript(record.data(), record.size), 0);
    EXPECT_EQ(record.cells, before); // neither expanded in place nor overrun
    int32_t index = -1;
    ASSERT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), "Recurse", &index), 0);
    first_.data.SetInt("n", 200);
    EXPECT_EQ(ScScriptingManager::RunScript(AsOwner(first_), 0x80000000u | uint32_t(index)), 0);
    EXPECT_EQ(first_.data.GetInt("depth"), 200);
    EXPECT_EQ(record.cells, before);
}

// Script files under the test's current directory.
class ScScriptFileTest : public ScScriptingManagerTest {
  protected:
    void SetUp() override {
        ScScriptingManagerTest::SetUp();
        // One folder per test (tests run as parallel processes), under the
        // current-directory location.
        R0LocationsStaticInit();
        dir_ = std::string("sc_script_files_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(FlResolvePath(&root_, CURRENT_DIR, nullptr));
        std::filesystem::create_directories(root_ + "/" + dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(root_ + "/" + dir_);
        ScScriptingManagerTest::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(root_ + "/" + dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir_ + "/" + name;
    }
    static constexpr uint32_t CURRENT_DIR = 0x40000000;
    std::string root_;
    std::string dir_;
};

TEST_F(ScScriptFileTest, TheSameFileIsReadOnceAndAnotherReloads) {
    std::string a = Write("a.amx", MarkingScript(1000, 1));
    std::string b = Write("b.amx", MarkingScript(2000, 1));
    uint32_t loads = ScScriptingManager::FileLoads();
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, a.c_str()), 0);
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, a.c_str()), 0);
    EXPECT_EQ(ScScriptingManager::FileLoads(), loads + 1);
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, b.c_str()), 0);
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, a.c_str()), 0);
    EXPECT_EQ(ScScriptingManager::FileLoads(), loads + 3);
    // main counts its runs in static data: A's data starts over when reloaded.
    EXPECT_EQ(g_marks, (std::vector<int32_t>{1001, 1002, 2001, 1001}));
}

TEST_F(ScScriptFileTest, TheFileMachineOutlivesALevelHeap) {
    std::string a = Write("a.amx", MarkingScript(1000, 1));
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, a.c_str()), 0);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(1);
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, a.c_str()), 0);
    EXPECT_EQ(g_marks, (std::vector<int32_t>{1001, 1002}));
}

TEST_F(ScScriptFileTest, RefusedFilesAndNames) {
    std::vector<uint8_t> image = MarkingScript(1000, 1);
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    std::vector<uint8_t> shorter(image.begin(), image.end() - 1);
    std::vector<uint8_t> bigStack = MarkingScript(1000, 1, -1, 0, 40000);
    std::vector<uint8_t> badMagic = image;
    badMagic[5] = 0;
    std::string good = Write("good.amx", image);
    struct Case {
        uint32_t location;
        std::string name;
    };
    const Case cases[] = {
        {CURRENT_DIR, Write("longer.amx", longer)},
        {CURRENT_DIR, Write("shorter.amx", shorter)},
        {CURRENT_DIR, Write("stack.amx", bigStack)},
        {CURRENT_DIR, Write("magic.amx", badMagic)},
        {CURRENT_DIR, Write("unknown.amx", ReadScriptFile(kScripts + "unknown.amx"))},
        {CURRENT_DIR, dir_ + "/missing.amx"},
        {CURRENT_DIR, ""},
        {CURRENT_DIR, "../" + good},
        {CURRENT_DIR, dir_ + "/../" + good},
        {CURRENT_DIR, root_ + "/" + good},
        {CURRENT_DIR, "c:" + good},
        {CURRENT_DIR, std::string(300, 'a')},
        {0x4000FFFE, root_ + "/" + good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScScriptingManager::RunScriptFile(c.location, c.name.c_str()), SC_ERROR_NOT_RUN);
        EXPECT_FALSE(HostScriptHoldsImage(ScScriptingManager::FileMachine()));
    }
    EXPECT_TRUE(g_marks.empty());
    // The oversized fixture (its stack top exceeds the run buffer).
    std::string bench = Write("bench.amx", ReadScriptFile(kScripts + "bench.amx"));
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, bench.c_str()), SC_ERROR_NOT_RUN);
    // A refused name leaves nothing behind: the good file then loads.
    EXPECT_EQ(ScScriptingManager::RunScriptFile(CURRENT_DIR, good.c_str()), 0);
    EXPECT_EQ(g_marks, std::vector<int32_t>{1001});
}

// A script file name follows the one path rule: every case that stays inside
// runs its file, every other is refused without a file being read.
TEST_F(ScScriptingManagerTest, ScriptFileNamesFollowThePathRule) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    const std::vector<uint8_t> image = MarkingScript(1000, 1);
    for (const std::string& file : PathRuleFiles())
        box.Tree().WriteFile("app/" + file, std::string(image.begin(), image.end()));
    for (const PathRuleCase& c : PathRuleCases()) {
        if (c.HasNul())
            continue;
        const uint32_t loads = ScScriptingManager::FileLoads();
        EXPECT_EQ(ScScriptingManager::RunScriptFile(R0_LOC_APPDIR_ID, c.text.c_str()) == 0, c.path)
            << c.text;
        if (!c.path) {
            EXPECT_EQ(ScScriptingManager::FileLoads(), loads) << c.text;
        }
    }
}

} // namespace
