// The engine's millisecond source: the high-resolution counter, measured
// from the first reading (which gives R0_CLOCK_START_MS, so that a restart
// offset can be taken off the first readings), less the time the program
// spent paused in the background.
//
// The value is 32 bits and wraps after about 49.7 days of running; compare
// two readings only through their difference (R0MillisecondsAfter).
#pragma once

#include <cstdint>

constexpr uint32_t R0_CLOCK_START_MS = 1000;

uint32_t R0GetMilliseconds();

// Adds time spent inactive in pausing mode (the message pump does).
void R0ClockAddPausedTime(uint32_t milliseconds);
uint32_t R0ClockPausedTime();

// True when reading a was taken after reading b (wrap-safe).
inline bool R0MillisecondsAfter(uint32_t a, uint32_t b) {
    return int32_t(a - b) > 0;
}

// Forgets the start reading and the paused time (tests).
void R0ClockReset();
