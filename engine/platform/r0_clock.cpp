/*
 * Converts the host's tick counter into a 32-bit millisecond reading, where the first call fixes
 * the start point and the paused total is taken off each result.
 */
#include "engine/platform/r0_clock.h"

#include "engine/host/host_clock.h"

namespace {
uint64_t g_frequency = 0;
uint64_t g_start = 0;
bool g_started = false;
uint32_t g_paused = 0;
} // namespace

uint32_t R0GetMilliseconds() {
    // A frequency of 0 is asked for again on the next call.
    if (g_frequency == 0)
        g_frequency = HostClockFrequency();
    const uint64_t now = HostClockCounter();
    if (!g_started) {
        g_start = now;
        g_started = true;
    }
    if (g_frequency == 0)
        return R0_CLOCK_START_MS - g_paused;
    // Split so that counter x 1000 cannot overflow for any counter value.
    const uint64_t ticks = now - g_start;
    // At 10,000,000 ticks per second, 25,000,000 ticks give 2 x 1000 + 500 = 2500 ms.
    const uint64_t ms = ticks / g_frequency * 1000 + ticks % g_frequency * 1000 / g_frequency;
    return uint32_t(ms) + R0_CLOCK_START_MS - g_paused;
}

void R0ClockAddPausedTime(uint32_t milliseconds) {
    g_paused += milliseconds;
}
uint32_t R0ClockPausedTime() {
    return g_paused;
}

void R0ClockReset() {
    g_frequency = 0;
    g_start = 0;
    g_started = false;
    g_paused = 0;
}
