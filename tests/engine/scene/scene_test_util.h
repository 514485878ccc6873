// A level with the built-in object records and an active event manager,
// walked one frame at a time on the hand-stepped clock.
#pragma once

#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"

#include <gtest/gtest.h>

// Gives each test a fresh world: derived tests create objects with Base or Position and step them
// with Frame.
class SceneTest : public ::testing::Test {
  protected:
    // The clocks and the resource manager are reset before anything is set up. Activate comes
    // last; the other methods use the active manager's queue.
    void SetUp() override {
        HostClockReset();
        R0ClockReset();
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
    }
    // The queue is emptied through the active manager, so this has to come before Forget.
    void TearDown() override {
        EvEventQueue::SetObjectDumpSink(nullptr);
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
    }

    // One frame: the clock moves on 16 ms and the active queue is walked.
    int32_t Frame(uint32_t argument = 0) {
        EvFrameState* frame = EvEventManager::Frame();
        // Last frame's count is saved before it is zeroed; the other way round it would be lost.
        // The clock and Tick come before the walk, so objects are updated in the new frame.
        frame->objectsUpdatedBefore = frame->objectsUpdated;
        frame->objectsUpdated = 0;
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        return EvEventQueue::UpdateObjects(&EvEventManager::GetActive()->queue, argument);
    }

    ObBase* Base() { return RsResourceManager::CreateBaseObject(); }
    ObPosition* Position() { return RsResourceManager::CreatePositionObject(); }
    static bool Exists(int32_t id) { return RsResourceManager::GetObject(id) != nullptr; }

    // A member, so the table given to Init stays valid for the whole test.
    LevelTableEntry levels[1];
};
