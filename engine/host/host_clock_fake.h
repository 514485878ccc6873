// The headless clock's test side: stepping it by hand or on every read, the
// start date of the calendar, the calendar's local time, and the reset.
#pragma once

#include "engine/host/host_clock.h"

// Moves the clock forward by hand.
void HostClockAdvanceMicroseconds(uint64_t microseconds);

// Every counter read first advances the clock by this much (0 = off, the
// default).
void HostClockSetAutoAdvance(uint64_t microsecondsPerRead);

// Called after each sleep has moved the clock (null: none), so that a test
// can let a fake program move on while the engine waits for it.
using HostClockSleepHook = void (*)(uint32_t milliseconds, void* user);
void HostClockSetSleepHook(HostClockSleepHook hook, void* user);

// Back to 0 with auto-advance off, no sleep hook and the default start date.
void HostClockReset();

// The calendar at the clock's current time.
HostDateTime HostClockLocalTime();

// The date and time at clock 0 (default: 1 January 2007, 09:00:00). The day
// of the week is computed; invalid dates are refused with -1.
int32_t HostClockSetStartDate(const HostDateTime& start);
