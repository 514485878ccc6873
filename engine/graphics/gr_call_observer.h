// A seam for tests: graphics entry points that keep no state a caller could
// read report each call to an observer, which a test installs to check what
// its callers asked for. Without an observer the reports go nowhere.
#pragma once

#include <cstdint>

struct GrCall {
    const char* what = "";         // the call's short name ("clear", "text", "maskcopy", ...)
    int32_t x = 0, y = 0;          // a position or a number it was given
    float first[4] = {};           // a colour or a rectangle it was given
    float second[4] = {};          // a second colour
    const char* text = "";         // a text or path it was given
    const void* subject = nullptr; // the record, texture or control it was given
    uint32_t args[5] = {};         // its further arguments in order
};

// Called on heap 0 with the call; the call's texts live until it returns.
using GrCallObserver = void (*)(const GrCall& call);
// Installs the observer (null: none) and returns the one it replaces.
GrCallObserver GrSetCallObserver(GrCallObserver observer);
// Hands the call to the observer, on heap 0; nothing without an observer.
void GrCallReport(const GrCall& call);
