/*
 * Runs real worker procedures through the host thread calls and checks their start, stop, result
 * and local slots. A thread is created suspended, runs after a resume, hands its return value to
 * the join and is then closed. Shared data is either atomic or read after the join. The switches
 * that refuse creation, slots or values are global, so they are turned off again after use.
 */
#include "engine/host/host_thread_fake.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<int> g_runs{0};

uint32_t CountOnce(void*) {
    ++g_runs;
    return 7;
}

// Sets the flag first, so the test can wait until the procedure is really running, then spins
// until its own thread is asked to stop.
uint32_t RunUntilStopped(void* parameter) {
    auto* started = static_cast<std::atomic<bool>*>(parameter);
    started->store(true);
    while (!HostThreadStopRequested()) {
    }
    return 9;
}

uint32_t ReadSlot(void* parameter) {
    auto* slot = static_cast<uint32_t*>(parameter);
    // The result is a sum: 1 if the slot was null on entry, 2 if the value stored here reads back.
    // 3 therefore means both held.
    uint32_t seen = HostTlsGetValue(*slot) == nullptr ? 1 : 0;
    static int mine;
    HostTlsSetValue(*slot, &mine);
    return seen + (HostTlsGetValue(*slot) == &mine ? 2 : 0);
}
} // namespace

TEST(HostThread, StartsSuspendedAndRunsOnResume) {
    g_runs = 0;
    HostThread* thread = HostThreadCreate(CountOnce, nullptr);
    ASSERT_NE(thread, nullptr);
    // A thread that is still suspended already counts as running, although g_runs shows that its
    // procedure has not been entered.
    EXPECT_EQ(HostThreadIsRunning(thread), 1);
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(HostThreadSetPriority(thread, 2), 0);
    EXPECT_EQ(HostThreadGetPriority(thread), 2);
    EXPECT_EQ(HostThreadResume(thread), 0);
    EXPECT_EQ(HostThreadResume(thread), -1);
    uint32_t result = 0;
    EXPECT_EQ(HostThreadJoin(thread, &result), 0);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(HostThreadIsRunning(thread), 0);
    EXPECT_EQ(g_runs.load(), 1);
    HostThreadClose(thread);
    EXPECT_EQ(HostThreadIsRunning(nullptr), -1);
}

TEST(HostThread, StopIsRequestedAndJoinedNeverKilled) {
    std::atomic<bool> started{false};
    HostThread* thread = HostThreadCreate(RunUntilStopped, &started);
    HostThreadResume(thread);
    while (!started.load()) {
    }
    EXPECT_EQ(HostThreadIsRunning(thread), 1);
    EXPECT_FALSE(HostThreadStopRequested()); // the main thread is not a host thread
    HostThreadRequestStop(thread);
    uint32_t result = 0;
    HostThreadJoin(thread, &result);
    EXPECT_EQ(result, 9u); // the procedure returned normally
    HostThreadClose(thread);

    // Closing a thread that never started starts it with the stop raised.
    HostThread* idle = HostThreadCreate(RunUntilStopped, &started);
    // RunUntilStopped would loop for ever without a raised stop. It also writes to started, a
    // local of this test, so it must be through with it before the test returns.
    HostThreadClose(idle);
}

TEST(HostThread, LocalSlotsArePerThreadAndFailuresInjectable) {
    uint32_t slot = 99;
    ASSERT_EQ(HostTlsAlloc(&slot), 0);
    int main;
    EXPECT_EQ(HostTlsSetValue(slot, &main), 0);
    HostThread* thread = HostThreadCreate(ReadSlot, &slot);
    HostThreadResume(thread);
    uint32_t result = 0;
    HostThreadJoin(thread, &result);
    HostThreadClose(thread);
    EXPECT_EQ(result, 3u); // the worker saw null, then its own value
    EXPECT_EQ(HostTlsGetValue(slot), &main);
    // HOST_TLS_SLOTS is one index too far: reading it gives null and writing it fails.
    EXPECT_EQ(HostTlsGetValue(HOST_TLS_SLOTS), nullptr);
    EXPECT_EQ(HostTlsSetValue(HOST_TLS_SLOTS, &main), -1);

    HostTlsSetSetRefused(true);
    EXPECT_EQ(HostTlsSetValue(slot, nullptr), -1);
    HostTlsSetSetRefused(false);
    HostTlsSetAllocRefused(true);
    uint32_t other;
    EXPECT_EQ(HostTlsAlloc(&other), -1);
    HostTlsSetAllocRefused(false);
    HostThreadSetCreateRefused(true);
    EXPECT_EQ(HostThreadCreate(CountOnce, nullptr), nullptr);
    HostThreadSetCreateRefused(false);
    HostTlsFree(slot);
}
