/*
 * Routes engine trace text to the capturing object, passed as the sink's user pointer, until its
 * destruction.
 */
#include "tests/support/trace_capture.h"

#include "engine/util/ut_debug.h"

TraceCapture::TraceCapture() {
    UtDebugSetSink(Sink, this);
}

TraceCapture::~TraceCapture() {
    UtDebugSetSink(nullptr, nullptr);
}

void TraceCapture::Sink(const char* text, void* user) {
    static_cast<TraceCapture*>(user)->lines_.push_back(text);
}
