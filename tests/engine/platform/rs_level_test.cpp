/*
 * Checks how the resource manager loads a level into its loading slot and heap, and how the engine
 * then makes that level the running one. SetUp writes small archives to load from and installs a
 * two-entry level table. A foreground load leaves levelSwitchPending set; the test then clears the
 * flag and calls EngineReinitForLevel itself, or lets EngineFrame do the switch. A background load
 * is instead followed by polling until the loader has ended, with its result delivered to a
 * callback. File-level counters and a trace record what the engine called, so the tests can tell
 * how often an init or completion ran and with what value.
 */
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/ui_native_control.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_thread_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_thread.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_endian.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/engine/platform/rs_level_test_util.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/native_caller.h"
#include "tools/content/archive_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int g_inits = 0;
// Starts at a value no test expects, so a 0 or 1 seen later must come from a LevelInit call. SetUp
// does not reset it, unlike g_inits.
uint16_t g_lastBackground = 9;
int32_t LevelInit(LevelInitInfo* info) {
    ++g_inits;
    g_lastBackground = info->background;
    return 0;
}

std::vector<std::string> g_trace;
void Sink(const char* text, void*) {
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0); // the trace outlives the level heaps
    g_trace.push_back(text);
    R0MemSetCurrentHeap(heap);
}

// Keeps the last reported result across tests, since SetUp resets only the count. 1 is none of the
// results the tests expect.
int32_t g_callbackResult = 1;
int g_callbacks = 0;
void Completion(int32_t result, uint16_t) {
    ++g_callbacks;
    g_callbackResult = result;
}

// Polls until the loader has ended (with the bound of a test's waits).
int32_t WaitForLoader() {
    // The poll result has to be kept here, because the end of a load is reported once and a
    // further poll gives 0. If the wait runs out first, 3003 is returned and the caller's
    // comparison with 3004 fails.
    int32_t poll = 3003;
    WaitUntil([&] { return (poll = RsResourceManager::PollLoader()) != 3003; });
    return poll;
}

class RsLevelTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // The frame's pump reads the system state: a fresh, running program.
        *R0SystemGetState() = R0SystemState{};
        RsResourceManager::Reset();
        // Only level 1 has an init function, so g_inits shows whether a switch ran it: going from
        // level 1 to level 2 must leave the count at 1.
        levels[0] = LevelTableEntry{1, LevelInit, nullptr, 0, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{2, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        // Remembered before any activation changes the current heap; TearDown hands it to
        // RsEndLevelTest.
        heap = R0MemGetCurrentHeap();
        g_inits = 0;
        g_callbacks = 0;
        g_trace.clear();
        EvEventManager::Frame()->quit = 0;
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;

        ArchiveWriter global;
        global.BeginCat();
        // A record's position is its level number. Levels 1 and 2 load one archive each. Level 3
        // also names missing.qvr, which is never written, so its load fails. Level 4 names
        // bad.qvr, which loads but cannot be activated, and level 5 reaches two.qvr through a
        // 16-bit name. Reordering these records would change what the tests' level numbers mean.
        global.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                          {LevelRecord(0x2), LevelRecord(0x1, {"one.qvr"}),
                           LevelRecord(0, {"two.qvr"}), LevelRecord(0, {"one.qvr", "missing.qvr"}),
                           LevelRecord(0, {"bad.qvr"}),
                           ArchiveBytes().U32(0).Zeros(28).U32(1).StoredWideString(u"two.qvr")});
        global.EndChunk();
        Save(global, "QVResource.qvr");
        for (const char* name : {"one.qvr", "two.qvr"}) {
            ArchiveWriter level;
            level.FormRecord("PhFm", ArchiveVersion(1, 0), 0, 0,
                             {ArchiveBytes().U32(7).Zeros(104)});
            Save(level, name);
        }
        ArchiveWriter bad; // a level whose script cannot be set up
        bad.RawRecord("ScFm", ArchiveVersion(1, 0), 0, std::vector<uint8_t>(64, 0xEE));
        Save(bad, "bad.qvr");
        ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    }
    void TearDown() override {
        // The sink is removed first, so messages written while the level is being ended no longer
        // reach g_trace.
        UtDebugSetSink(nullptr, nullptr);
        RsEndLevelTest(heap);
    }
    // Loads in the foreground and activates as the frame's switch would.
    int32_t LoadAndActivate(uint16_t level) {
        // A refused or failed load returns its negative code unchanged and skips the activation,
        // so a caller comparing with 0 covers both steps.
        int32_t r = RsResourceManager::LoadLevel(level, nullptr);
        if (r < 0)
            return r;
        EvEventManager::Frame()->levelSwitchPending = 0;
        return EngineReinitForLevel(level);
    }
    // Matches a whole traced line, including its closing newline; part of a line is not enough.
    bool HasTrace(const std::string& text) {
        for (const std::string& line : g_trace)
            if (line == text)
                return true;
        return false;
    }

    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
};

TEST_F(RsLevelTest, ForegroundLoadRequestsTheSwitchAndActivationRunsTheInit) {
    UtDebugSetSink(Sink, nullptr);
    EXPECT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 1);
    EXPECT_EQ(EvEventManager::Frame()->pendingLevel, 1);
    // The load has filled only the loading slot; level 1 becomes the active level at the
    // EngineReinitForLevel call below.
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, 1);
    // A second request before the switch is refused.
    EXPECT_EQ(RsResourceManager::LoadLevel(2, nullptr), -3011);
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, 1);

    EvEventManager::Frame()->levelSwitchPending = 0;
    EXPECT_EQ(EngineReinitForLevel(1), 0);
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 1);
    EXPECT_EQ(RsResourceManager::ActiveHeap(), 1);
    EXPECT_EQ(RsResourceManager::LoadingHeap(), 2);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    EXPECT_NE(MgMessageManager::GetDestinationMap(), nullptr);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(g_lastBackground, 0);
    EXPECT_TRUE(HasTrace("Progress -- Loading level resource files...\n"));
    EXPECT_TRUE(HasTrace("Progress -- >> Message manager setup...\n"));
    EXPECT_TRUE(HasTrace("Progress -- Level activation complete!\n"));
    // The level's own record is found through its slot.
    RsResourceRequest request{RsFourCC("PhFm"), 0x00000000u, nullptr, 0};
    EXPECT_EQ(RsResourceManager::LockResource(&request, nullptr), 0);
}

TEST_F(RsLevelTest, ALevelChangeSwapsTheHeapsAndResetsTheOldOne) {
    ASSERT_EQ(LoadAndActivate(1), 0);
    // Makes sure heap 1 has something to lose. The switch discards the block with its heap, so the
    // pointer must not be used or freed afterwards.
    void* oldBlock = R0MemAlloc(64); // in the running level's heap 1
    ASSERT_NE(oldBlock, nullptr);
    const R0HeapStats before = R0MemGetHeapStats(1);
    EXPECT_GT(before.blocks, 0u);

    ASSERT_EQ(RsResourceManager::LoadLevel(2, nullptr), 0);
    EXPECT_EQ(RsResourceManager::LoadingSlotIndex() != RsResourceManager::ActiveSlotIndex(), true);
    // Both indexes are taken before the switch, because the test then expects them exchanged: the
    // slot just loaded becomes active and the one that was running is free for the next load.
    const uint32_t loadedSlot = RsResourceManager::LoadingSlotIndex();
    const uint32_t runningSlot = RsResourceManager::ActiveSlotIndex();
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(2), 0);
    EXPECT_EQ(RsResourceManager::ActiveSlotIndex(), loadedSlot);
    EXPECT_EQ(RsResourceManager::LoadingSlotIndex(), runningSlot);
    EXPECT_EQ(RsResourceManager::ActiveHeap(), 2);
    EXPECT_EQ(RsResourceManager::LoadingHeap(), 1);
    EXPECT_EQ(R0MemGetHeapStats(1).blocks, 0u); // the old level's memory is gone
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 2);
    EXPECT_EQ(g_inits, 1); // level 2 has no init function
}

TEST_F(RsLevelTest, TheLevelLeftTakesItsFontsAndNativeControls) {
    // A locked font record outside the level heaps, as a global record is.
    static uint8_t record[28 + 32];
    {
        const std::vector<uint8_t> bytes = ArchiveBytes(false).FontRecord("Arial", 0, 32).Bytes();
        // Guards the copy below: the built record must be exactly 28 + 32 = 60 bytes, or memcpy
        // would read past the vector or leave part of the record unfilled.
        ASSERT_EQ(bytes.size(), sizeof record);
        std::memcpy(record, bytes.data(), sizeof record);
    }
    ASSERT_EQ(R0FontRecordConvert(record, sizeof record, &g_UtEndianLToN), 0);
    ASSERT_EQ(LoadAndActivate(1), 0);
    ASSERT_NE(RsResourceManager::CreateFont(record, 8, 16, 0), nullptr);
    // Window classes may outlast a test, so the class is registered only when it is not there yet.
    if (HostWindowFindClass("EditParent") == nullptr) {
        ASSERT_EQ(HostWindowRegisterClass({"EditParent", nullptr, 0, 0, 0, 0}), 0);
    }
    const HostWindow parent =
        HostWindowCreate("EditParent", "", HOST_WS_POPUP, 0, 0, 0, 320, 200, 0);
    R0EditBox* edit = R0EditBoxCreate(0, 0, 0, 0, 99, 19, 0, parent);
    ASSERT_NE(edit, nullptr);
    // The handle is copied out while the edit box still exists. The box belongs to level 1, and
    // reading edit->window after the switch could touch memory that went with its heap.
    const HostWindow editWindow = edit->window;
    ASSERT_NE(editWindow, 0u);
    ASSERT_EQ(RsResourceManager::RegisterNativeControl(edit), 0);
    ASSERT_EQ(LoadAndActivate(2), 0);
    EXPECT_EQ(HostFontLiveCount(), 0u);
    EXPECT_FALSE(HostWindowExists(editWindow)); // before its heap went (ASan)
    HostWindowDestroy(parent);
    // After the swap the loading slot is the one level 1 ran in, so this checks that its list of
    // controls was emptied as well.
    EXPECT_EQ(RsResourceManager::LoadingSlot().nativeControls, nullptr);
}

TEST_F(RsLevelTest, ALevelsArchivesMayBeNamedInUtf16) {
    // Level 5 has no entry in the level table, which does not stop it from loading and activating.
    // The record locked below can only come from two.qvr, so finding it proves the 16-bit name was
    // read.
    ASSERT_EQ(LoadAndActivate(5), 0);
    RsResourceRequest request{RsFourCC("PhFm"), 0, nullptr, 0};
    EXPECT_EQ(RsResourceManager::LockResource(&request, nullptr), 0);
}

TEST_F(RsLevelTest, AFailingArchiveEmptiesTheLoadingSlotAndHeap) {
    ASSERT_EQ(LoadAndActivate(1), 0);
    // Level 3 lists the existing one.qvr ahead of missing.qvr, so the failure has to undo a partly
    // loaded level and not just an empty one.
    EXPECT_EQ(RsResourceManager::LoadLevel(3, nullptr), -3001);
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, RS_NO_LEVEL);
    EXPECT_EQ(R0MemGetHeapStats(RsResourceManager::LoadingHeap()).blocks, 0u);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 1); // still running
}

TEST_F(RsLevelTest, ActivatingAnotherLevelLeavesTheRunningOne) {
    ASSERT_EQ(LoadAndActivate(1), 0);
    const uint32_t boxes = R0ErrorShownCount(); // earlier tests may have shown some
    MgMessageDestinationMap* map = MgMessageManager::GetDestinationMap();
    // Level 2 was never loaded, so there is nothing to switch to. The refusal leaves the running
    // level and its message map in place and shows no error box, unlike an activation that fails
    // midway.
    EXPECT_EQ(RsResourceManager::ActivateLevel(2), -3009);
    EXPECT_EQ(EngineReinitForLevel(2), -3009); // checked before any manager is reset
    EXPECT_EQ(MgMessageManager::GetDestinationMap(), map);
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 1);
    EXPECT_EQ(R0ErrorShownCount(), boxes);
}

TEST_F(RsLevelTest, AMissingLevelRecordIsRefused) {
    // The global archive holds records 0 to 5, so 40 has none.
    EXPECT_EQ(RsResourceManager::LoadLevel(40, nullptr), -3008);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
}

// The script native loads the level of the id's low 16 bits in the
// foreground, and passes the load's result on.
TEST_F(RsLevelTest, TheLoadLevelNativeLoadsInTheForeground) {
    NativeCaller n;
    EXPECT_EQ(n.Call("RsResourceManagerLoadLevel", {40}), -3008);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
    // 0x70001 & 0xFFFF is 1, so the upper bits are dropped and level 1 is loaded.
    EXPECT_EQ(n.Call("RsResourceManagerLoadLevel", {0x70001}), 0);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 1);
    EXPECT_EQ(EvEventManager::Frame()->pendingLevel, 1);
    EXPECT_EQ(RsResourceManager::PollLoader(), 0); // no loader thread
    EXPECT_EQ(n.Call("RsResourceManagerLoadLevel", {2}), -3011);
    EvEventManager::Frame()->levelSwitchPending = 0;
    EXPECT_EQ(EngineReinitForLevel(1), 0);
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 1);
}

TEST_F(RsLevelTest, BackgroundLoadReportsLoadingThenLoadedOnce) {
    ASSERT_EQ(RsResourceManager::LoadLevel(1, Completion), 0);
    // Refused whether or not the worker has finished by now, since the first load has not been
    // polled to its end.
    EXPECT_EQ(RsResourceManager::LoadLevel(2, Completion), -3011);
    const int32_t poll = WaitForLoader();
    EXPECT_EQ(poll, 3004);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(g_callbackResult, 3004);
    // A background load already runs the init once, with background 1. Activation runs it again
    // with 0, which is why the count reaches 2 below; a foreground load runs it only on
    // activation.
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(g_lastBackground, 1);
    EXPECT_EQ(RsResourceManager::PollLoader(), 0); // reported once
    EXPECT_EQ(g_callbacks, 1);

    ASSERT_EQ(EngineReinitForLevel(1), 0);
    EXPECT_EQ(g_inits, 2);
    EXPECT_EQ(g_lastBackground, 0);
}

TEST_F(RsLevelTest, AFailedBackgroundLoadDiscardsThePendingLevel) {
    ASSERT_EQ(RsResourceManager::LoadLevel(3, Completion), 0);
    const int32_t poll = WaitForLoader();
    // 3004 says that the loader has ended, not that it succeeded. The failure itself, -3001,
    // reaches only the callback.
    EXPECT_EQ(poll, 3004);
    EXPECT_EQ(g_callbackResult, -3001);
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, RS_NO_LEVEL);
    EXPECT_EQ(RsResourceManager::PollLoader(), 0);          // the worker is gone
    EXPECT_EQ(RsResourceManager::LoadLevel(2, nullptr), 0); // a new load may start
}

TEST_F(RsLevelTest, ABackgroundLoadWithoutAWorkerFailsAndLeavesNoLevelLoaded) {
    HostThreadSetCreateRefused(true);
    const int32_t result = RsResourceManager::LoadLevel(1, Completion);
    // Thread creation is allowed again before any check, so a failing expectation cannot leave it
    // refused for later tests.
    HostThreadSetCreateRefused(false);
    EXPECT_EQ(result, -4);
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, RS_NO_LEVEL);
    EXPECT_FALSE(RsResourceManager::IsLevelLoaded(1));
    EXPECT_EQ(RsResourceManager::PollLoader(), 0);
    // The caller learns of this failure from the return value alone; the callback is not used when
    // no worker started.
    EXPECT_EQ(g_callbacks, 0);
    ASSERT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0); // the foreground still loads
    EvEventManager::Frame()->levelSwitchPending = 0;
    EXPECT_EQ(EngineReinitForLevel(1), 0);
}

TEST_F(RsLevelTest, TheFrameActivatesTheLoadedStartLevel) {
    // Level records are numbered in load order: 0 global, 1 the start level.
    ASSERT_EQ(RsResourceManager::GetStartLevel(), 1);
    ASSERT_EQ(RsResourceManager::LoadLevel(RsResourceManager::GetStartLevel(), nullptr), 0);
    // One frame does the whole switch here, clearing the pending flag that other tests clear by
    // hand.
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(RsResourceManager::ActiveSlot().levelNumber, 1);
    EXPECT_NE(EvEventManager::GetActive(), nullptr);
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
    EXPECT_EQ(g_inits, 1);
}

TEST_F(RsLevelTest, AFailedActivationIsFatal) {
    ASSERT_EQ(LoadAndActivate(1), 0);
    // Loading level 4 succeeds; its unusable script shows up only at activation, after the point
    // where a switch can simply be refused.
    ASSERT_EQ(RsResourceManager::LoadLevel(4, nullptr), 0);
    // The count runs on across tests, so only its growth by one is checked.
    const uint32_t boxes = R0ErrorShownCount();
    EXPECT_LT(EngineReinitForLevel(4), 0);
    EXPECT_EQ(R0ErrorShownCount(), boxes + 1); // "Resource I/O error."
}

TEST_F(RsLevelTest, TheFrameEndsTheProgramWhenTheActivationFails) {
    ASSERT_EQ(LoadAndActivate(1), 0);
    ASSERT_EQ(RsResourceManager::LoadLevel(4, nullptr), 0);
    ASSERT_EQ(EvEventManager::Frame()->levelSwitchPending, 1);
    // Emptied so that the single box expected below is the one this frame shows.
    HostMessageBoxClearLog();
    // The same failure reached through the frame: it returns a negative value to end the program
    // and does not leave the switch pending, so it is not tried again.
    EXPECT_EQ(EngineFrame(0), -2);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Resource I/O error.");
    EXPECT_EQ(EvEventManager::Frame()->levelSwitchPending, 0);
    HostMessageBoxClearLog();
}

} // namespace
