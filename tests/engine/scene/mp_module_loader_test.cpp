/*
 * Checks how physics modules constructed during a background level load are kept apart from those
 * of the running level. The fixture writes a small resource archive and level files, then starts
 * the resource manager with a two-entry level table. Each test first loads level 2 directly and
 * makes it current, then loads another level on the loader thread and polls until that ends. The
 * order in which modules ran is read back from a call log shared by both threads' modules.
 */
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/mp_physics_manager.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/engine/platform/rs_level_test_util.h"
#include "tests/engine/scene/mp_module_test_util.h"
#include "tests/support/bounded_wait.h"

#include <atomic>
#include <vector>

namespace {

MpCallLog g_log;
// Made by the level's initialisation on the loader thread, in the loading
// level's heap (which takes it with it).
std::atomic<MpRecordingModule*> g_loaded{nullptr};

// Acts only when background is 1, so g_loaded stays null until a load on the loader thread has run
// this.
int32_t BuildModuleWhileLoading(LevelInitInfo* info) {
    if (info->background == 1)
        g_loaded.store(new MpRecordingModule(9, &g_log));
    return 0;
}

void Completion(int32_t, uint16_t) {}

// Polls while the result is 3003 and returns the last one seen. If the wait gives up first, the
// caller gets 3003 and its check against 3004 fails.
int32_t WaitForLoader() {
    int32_t poll = 3003;
    WaitUntil([&] { return (poll = RsResourceManager::PollLoader()) != 3003; });
    return poll;
}

class MpModuleLoaderTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        *R0SystemGetState() = R0SystemState{};
        ASSERT_EQ(R0SystemMemoryInit(), 0); // the loader thread gets a heap of its own
        MpPhysicsManagerReset(0);
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{1, BuildModuleWhileLoading, nullptr, 0, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{2, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        heap = R0MemGetCurrentHeap();
        g_log.Clear();
        g_loaded.store(nullptr);
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;

        // Levels 1 and 2 load a file each; level 3 misses one of its two.
        ArchiveWriter global;
        global.BeginCat();
        // A record's position is its level number, so the first, without files, is level 0.
        global.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                          {LevelRecord(0x2), LevelRecord(0x1, {"one.qvr"}),
                           LevelRecord(0, {"two.qvr"}),
                           LevelRecord(0, {"one.qvr", "missing.qvr"})});
        global.EndChunk();
        Save(global, "QVResource.qvr");
        // missing.qvr is never written, which is what makes the load of level 3 fail.
        for (const char* name : {"one.qvr", "two.qvr"}) {
            ArchiveWriter level;
            level.FormRecord("PhFm", ArchiveVersion(1, 0), 0, 0,
                             {ArchiveBytes().U32(7).Zeros(104)});
            Save(level, name);
        }
        ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    }
    void TearDown() override {
        RsEndLevelTest(heap);
        MpPhysicsManagerReset(0);
    }
    using Calls = std::vector<int>;
    // Clears the log first, so the result covers exactly one update, in call order.
    Calls Pass() {
        g_log.Clear();
        MpPhysicsManagerUpdate(1);
        return g_log.Calls();
    }

    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
};

TEST_F(MpModuleLoaderTest, ModulesMadeWhileLoadingWaitForTheirLevel) {
    // A running level with a module of the main thread.
    ASSERT_EQ(RsResourceManager::LoadLevel(2, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(2), 0);
    MpRecordingModule running(1, &g_log);

    ASSERT_EQ(RsResourceManager::LoadLevel(1, Completion), 0);
    MpRecordingModule meanwhile(2, &g_log); // while the loader works
    ASSERT_EQ(WaitForLoader(), 3004);
    // Proves module 9 already exists, so its absence from the next pass means it is being held
    // back.
    ASSERT_NE(g_loaded.load(), nullptr);
    EXPECT_EQ(Pass(), (Calls{1 * 10 + MpCallLog::PRE, 2 * 10 + MpCallLog::PRE}));

    // The switch: the loaded level's module takes over.
    ASSERT_EQ(EngineReinitForLevel(1), 0);
    // Modules 1 and 2 are still in scope here, so the switch, not their destruction, keeps them
    // out; only 9 * 10 + PRE remains.
    EXPECT_EQ(Pass(), (Calls{9 * 10 + MpCallLog::PRE}));
}

TEST_F(MpModuleLoaderTest, AFailedBackgroundLoadLeavesNoPendingList) {
    ASSERT_EQ(RsResourceManager::LoadLevel(2, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(2), 0);
    ASSERT_EQ(RsResourceManager::LoadLevel(3, Completion), 0);
    // A failed load also ends in 3004; the failure shows in the loading slot, which holds no
    // level.
    ASSERT_EQ(WaitForLoader(), 3004);
    EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, RS_NO_LEVEL);
    // A new pending list can be made: none was left.
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    MpPhysicsManagerClearPending();
}

} // namespace
