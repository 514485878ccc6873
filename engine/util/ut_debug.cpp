/*
 * Formats trace text and hands it to one process-wide sink, doing nothing while none is installed.
 */
#include "engine/util/ut_debug.h"

#include <atomic>
#include <cstdio>

namespace {
struct DebugSinkSlot {
    std::atomic<UtDebugSink> sink{nullptr};
    std::atomic<void*> user{nullptr};
};
DebugSinkSlot g_debugSink;
} // namespace

void UtDebugPrintV(const char* format, va_list args) {
    UtDebugSink sink = g_debugSink.sink.load(std::memory_order_acquire);
    if (sink == nullptr || format == nullptr)
        return;
    // Longer texts are cut to 2047 characters plus the closing zero.
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    sink(text, g_debugSink.user.load(std::memory_order_acquire));
}

void UtDebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    UtDebugPrintV(format, args);
    va_end(args);
}

UtDebugSink UtDebugSetSink(UtDebugSink sink, void* user) {
    // Stored before the sink is published, so a print on another thread that sees the new sink
    // doesn't miss its user pointer.
    g_debugSink.user.store(user, std::memory_order_release);
    return g_debugSink.sink.exchange(sink, std::memory_order_acq_rel);
}
