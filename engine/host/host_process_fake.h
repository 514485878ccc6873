// The headless process services' test side: the message-box and beep logs
// and the scripted answer, the exit hook, the error mode, the program path
// set for a test or a headless run, and the headless session's frame limit.
#pragma once

#include "engine/host/host_process.h"

// One box shown.
struct HostMessageBoxRecord {
    uint64_t owner;     // opaque window handle, 0 for none
    bool wide;          // true when the box was asked for in UTF-16
    HostString text;    // UTF-8 copy of the text
    HostString caption; // UTF-8 copy of the caption
    uint32_t style;
};
// Recorded boxes, oldest first; answer for the next boxes; clearing.
const HostVector<HostMessageBoxRecord>& HostMessageBoxLog();
void HostMessageBoxClearLog();
void HostMessageBoxSetAnswer(int32_t answer);

// Tones sounded, oldest first.
struct HostBeepRecord {
    uint32_t frequency; // Hz
    uint32_t duration;  // ms
};
const HostVector<HostBeepRecord>& HostBeepLog();
void HostBeepClearLog();

// Installs an exit hook (null restores the default) and returns the old one.
using HostExitHook = void (*)(int32_t code);
HostExitHook HostSetExitHook(HostExitHook hook);

// The error mode last set.
uint32_t HostGetErrorMode();

// The program path reported instead of the executable's (null or "" = the
// executable's), and a path that cannot be read.
void HostProcessSetProgramPath(const char* path);
void HostProcessSetProgramPathMissing(bool missing);

// Headless session: the user closes the program after a number of frames.
// The message pump counts each frame; once the limit is reached it sees a
// close request. A limit of 0 never closes.
void HostProcessSetFrameLimit(uint32_t frames);
// The frames counted so far.
uint32_t HostProcessFramesCounted();
