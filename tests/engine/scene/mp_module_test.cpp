/*
 * Checks which physics modules the manager calls in a frame, and in what order, as lists are set
 * up, promoted, cleared or lost with their heap. Modules enter a list from their constructor and
 * leave it from their destructor, so a test must set up the level, and pick the current heap,
 * before it creates them. The modules write to the fixture's shared log, and Pass runs one manager
 * pass and returns what was logged. The last test drives a whole engine frame instead.
 */
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/scene/mp_module_list.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_base.h"
#include "tests/engine/platform/level_heap_failures.h"
#include "tests/engine/scene/mp_module_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Calls = std::vector<int>;
// A log entry is id * 10 + call, so module 2 logs 21 before collision and 22 after it.
constexpr int PRE = MpCallLog::PRE;
constexpr int POST = MpCallLog::POST;

// The level's lists come from heap 1, which each test resets at its end.
class MpModuleTest : public ::testing::Test {
  protected:
    LevelHeapFailureGuard failures;

    // The manager's state and the current heap outlast a test, so the heap is saved here and the
    // manager starts with no list.
    void SetUp() override {
        heap = R0MemGetCurrentHeap();
        MpPhysicsManagerReset(0);
    }
    // Some tests end with heap 2 current, so the saved heap comes back before heaps 1 and 2 are
    // reset. Modules local to a test body are already destroyed by then.
    void TearDown() override {
        R0MemSetCurrentHeap(heap);
        MpPhysicsManagerReset(0);
        R0MemHeapReset(1);
        R0MemHeapReset(2);
    }
    // The first level set-up, on heap 1; the test goes on on the caller's
    // heap.
    void SetupLevelOnHeap(uint32_t level) {
        const R0HeapIndex before = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(level);
        EXPECT_EQ(MpPhysicsManagerSetupLevel(), 0);
        R0MemSetCurrentHeap(before);
    }
    // Clears the log first, so the result holds the calls of this pass alone, in call order.
    Calls Pass(int32_t pass) {
        log.Clear();
        MpPhysicsManagerUpdate(pass);
        return log.Calls();
    }

    // Modules keep a raw pointer to this log; as a fixture member it outlives those created in a
    // test body.
    MpCallLog log;
    R0HeapIndex heap = 0;
};

TEST_F(MpModuleTest, TheListFindsAddsOnceAndRemovesWithTheShift) {
    // No manager list exists: these modules register nowhere.
    MpRecordingModule a(1, &log), b(2, &log), c(3, &log);
    MpModuleList list(1);
    // Starts at 99 to show that a failed Find still writes the index, as 0.
    uint32_t index = 99;
    EXPECT_EQ(list.Find(&a, &index), -5);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.AddUnique(&b), 0);
    // Adding a listed module again reports success but takes no slot, which is why c lands at
    // index 2.
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.AddUnique(&c), 0);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.Find(&c, &index), 0);
    EXPECT_EQ(index, 2u);

    EXPECT_EQ(list.Remove(&a), 0);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetData()[0], &b);
    EXPECT_EQ(list.GetData()[1], &c);
    // The shift moves b and c down to slots 0 and 1 and nulls the vacated slot 2.
    EXPECT_EQ(list.GetData()[2], nullptr);
    EXPECT_EQ(list.Remove(&a), -5);
    EXPECT_EQ(list.GetCount(), 2u);

    // At clamps past the end and raises the count.
    list.At(40);
    EXPECT_EQ(list.GetCount(), MP_MODULE_LIST_SIZE);
    EXPECT_EQ(list.GetData()[31], nullptr);
}

TEST_F(MpModuleTest, TheThirtyThirdModuleIsNotListedButStillAnswers) {
    SetupLevelOnHeap(1);
    // The list stores module addresses, so each module is allocated separately and stays put while
    // the vector grows.
    std::vector<std::unique_ptr<MpRecordingModule>> modules;
    for (int i = 0; i < 33; ++i)
        modules.push_back(std::make_unique<MpRecordingModule>(i, &log));
    // The constructor cannot report that the list was full; this explicit call gets the -6.
    EXPECT_EQ(MpPhysicsManagerRegisterModule(modules[32].get()), -6);
    Calls expected;
    for (int i = 0; i < 32; ++i)
        expected.push_back(i * 10 + POST);
    EXPECT_EQ(Pass(2), expected);
    // Its objects still reach it.
    MpPhysicsModule* last = modules[32].get();
    uintptr_t data = 0;
    EXPECT_EQ(last->AttachObject(nullptr, 7, &data), 0);
    EXPECT_EQ(last->ProcessObjectCollision(nullptr, 0, nullptr, 0, nullptr), MP_DEFAULT_RESPONSE);
    EXPECT_EQ(last->ProcessWorldCollision(nullptr, 0, nullptr, 0, nullptr), MP_DEFAULT_RESPONSE);
    EXPECT_EQ(last->ProcessContacts(nullptr), 0);
    // Once one goes, the list has room again.
    modules[0].reset();
    // Destroying module 0 left 31 entries, so this one is appended at the end and logs 321 as the
    // last call.
    EXPECT_EQ(MpPhysicsManagerRegisterModule(last), 0);
    EXPECT_EQ(Pass(1).back(), 32 * 10 + PRE);
}

TEST_F(MpModuleTest, ModulesRegisterWhileTheyLive) {
    SetupLevelOnHeap(1);
    MpRecordingModule a(1, &log);
    {
        MpRecordingModule b(2, &log);
        EXPECT_EQ(MpPhysicsManagerRegisterModule(&b), 0); // twice: one entry
        EXPECT_EQ(Pass(1), (Calls{1 * 10 + PRE, 2 * 10 + PRE}));
        EXPECT_EQ(Pass(2), (Calls{1 * 10 + POST, 2 * 10 + POST}));
    }
    // The inner scope's end destroyed b, and its destructor took it off the list.
    EXPECT_EQ(Pass(1), (Calls{1 * 10 + PRE}));
    EXPECT_EQ(Pass(3), Calls{}); // no such pass
    EXPECT_EQ(MpPhysicsManagerUnregisterModule(&a), 0);
    EXPECT_EQ(MpPhysicsManagerUnregisterModule(&a), -5);
    EXPECT_EQ(Pass(1), Calls{});
}

TEST_F(MpModuleTest, WithoutAListRegistrationChangesNothing) {
    MpRecordingModule early(1, &log); // before the first level set-up
    EXPECT_EQ(MpPhysicsManagerRegisterModule(&early), -5);
    EXPECT_EQ(MpPhysicsManagerUnregisterModule(&early), -5);
    SetupLevelOnHeap(1);
    // The set-up does not pick up modules created before it, so early stays uncalled.
    EXPECT_EQ(Pass(1), Calls{});

    // Between clearing the active list and the next set-up, with the
    // pending list of another heap waiting.
    R0MemSetCurrentHeap(2);
    ASSERT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    MpRecordingModule preloaded(2, &log);
    R0MemSetCurrentHeap(1);
    MpPhysicsManagerClearActive();
    {
        MpRecordingModule between(3, &log);
        EXPECT_EQ(MpPhysicsManagerRegisterModule(&between), -5);
    }
    // With heap 1 current the pending list is not searched, so preloaded stays registered there
    // and is called after the promotion.
    EXPECT_EQ(MpPhysicsManagerUnregisterModule(&preloaded), -5);
    EXPECT_EQ(MpPhysicsManagerSetupLevel(), 0); // promotes the pending list
    EXPECT_EQ(Pass(1), (Calls{2 * 10 + PRE}));
    R0MemSetCurrentHeap(2);
}

TEST_F(MpModuleTest, TheListIsChosenByTheCallersHeap) {
    SetupLevelOnHeap(1);
    R0MemSetCurrentHeap(2); // the loader's heap
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    // There is one pending slot: a second set-up gets -8000 until a promotion or
    // MpPhysicsManagerClearPending frees it.
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), -8000);
    MpRecordingModule next(2, &log);
    R0MemSetCurrentHeap(1); // the running level's heap
    MpRecordingModule running(1, &log);
    // The pending list's module is not called while the old level still runs.
    EXPECT_EQ(Pass(1), (Calls{1 * 10 + PRE}));

    // The level switch: the active list goes, the pending one takes over.
    MpPhysicsManagerClearActive();
    EXPECT_EQ(Pass(1), Calls{});
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(MpPhysicsManagerSetupLevel(), 0);
    EXPECT_EQ(Pass(1), (Calls{2 * 10 + PRE}));
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), 0); // the pending slot is free again
    MpPhysicsManagerClearPending();
}

TEST_F(MpModuleTest, ALevelSetUpWithoutPreloadingStartsAnEmptyList) {
    SetupLevelOnHeap(1);
    MpRecordingModule old(1, &log);
    EXPECT_EQ(Pass(1), (Calls{1 * 10 + PRE}));
    MpPhysicsManagerClearActive();
    SetupLevelOnHeap(2);
    // The old module is still alive, but its registration went with the cleared list.
    EXPECT_EQ(Pass(1), Calls{});
    MpRecordingModule fresh(2, &log);
    EXPECT_EQ(Pass(2), (Calls{2 * 10 + POST}));
}

TEST_F(MpModuleTest, AFailedLoadForgetsThePendingList) {
    SetupLevelOnHeap(1);
    R0MemSetCurrentHeap(2);
    ASSERT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    MpPhysicsManagerClearPending();
    // A result of 0 rather than -8000 shows that the slot was freed.
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    // A reset of the list's heap forgets it too.
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(2);
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(MpPhysicsManagerSetupNextLevel(), 0);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(1);
    MpRecordingModule late(1, &log);
    EXPECT_EQ(MpPhysicsManagerRegisterModule(&late), -5); // the active list went with heap 1
}

TEST_F(MpModuleTest, UnregisteringDuringThePassSkipsAsTheListShifts) {
    struct Case {
        const char* name;
        int remover; // index of the module that unregisters...
        int victim;  // ...this one during its PreCollisionUpdate
        Calls pass;  // ids called
        Calls next;  // the pass after
    };
    // The pass walks by index, so removing an entry at or before the current one makes it skip a
    // module. When module 1 removes itself, 2 slides into slot 1 and the walk goes on to slot 2,
    // which holds 3. Removing a later entry skips nobody but the victim.
    const Case cases[] = {
        {"itself", 1, 1, {0, 1, 3}, {0, 2, 3}},
        {"an earlier one", 2, 0, {0, 1, 2}, {1, 2, 3}},
        {"a later one", 1, 3, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        MpPhysicsManagerReset(0);
        SetupLevelOnHeap(1);
        // Array elements are constructed in order, so the list holds ids 0 to 3 in slots 0 to 3.
        MpRecordingModule modules[4] = {{0, &log}, {1, &log}, {2, &log}, {3, &log}};
        modules[c.remover].victim = &modules[c.victim];
        Calls pass;
        // Dividing by 10 drops the call code: 31 becomes id 3.
        for (int call : Pass(1))
            pass.push_back(call / 10);
        EXPECT_EQ(pass, c.pass) << c.name;
        // victimResult starts at 1, so 0 proves that the removal ran and succeeded.
        EXPECT_EQ(modules[c.remover].victimResult, 0) << c.name;
        // The second pass must leave the list alone, to show that a skipped module is still
        // registered.
        modules[c.remover].victim = nullptr;
        Calls next;
        for (int call : Pass(1))
            next.push_back(call / 10);
        EXPECT_EQ(next, c.next) << c.name;
    }
}

// Logs its update under id 0, giving a bare 3 that cannot be confused with a module's 11 or 12.
class FrameObject : public ObBase {
  public:
    explicit FrameObject(MpCallLog* log) : log(log) {}
    int32_t Update(uint32_t) override {
        log->Add(0, MpCallLog::UPDATE);
        return 0;
    }
    MpCallLog* log;
};

TEST_F(MpModuleTest, TheFrameCallsTheModulesAroundTheUpdateWalk) {
    *R0SystemGetState() = R0SystemState{}; // the pump's view: a running program
    HostClockReset();
    R0ClockReset();
    R0SystemResetFrameThreshold();
    EvEventManager::Init(nullptr, 0, 0);
    EvEventManager::Activate();
    SetupLevelOnHeap(1);
    MpRecordingModule module(1, &log);
    FrameObject object(&log);
    EvEventManager::ActivateObject(&object);
    // Drops anything logged during preparation, so the expected 11, 3, 12 come from the frame
    // alone.
    log.Clear();
    EXPECT_EQ(EngineFrame(0), 0);
    EXPECT_EQ(log.Calls(), (Calls{1 * 10 + PRE, MpCallLog::UPDATE, 1 * 10 + POST}));
    // The object lives on the stack, so it leaves the queue before it is destroyed.
    EvEventManager::DeactivateObject(&object);
    EvEventManager::Forget();
    R0SystemResetFrameThreshold();
}

} // namespace
