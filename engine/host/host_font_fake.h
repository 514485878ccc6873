// The text service's test side: what a live font was made from, the live
// count, refusal of every creation, the fixed-metrics switch and the font
// folder, the log of drawn texts, and the reset.
#pragma once

#include "engine/host/host_allocator.h"
#include "engine/host/host_font.h"

struct HostFontInfo {
    HostFontSpec spec;
    HostString face; // UTF-8
    bool wide;       // made from a UTF-16 face name
};

// What a live font was made from; false when it is not live.
bool HostFontGetInfo(HostFont font, HostFontInfo* out);
uint32_t HostFontLiveCount();

// Every creation fails while set.
void HostFontSetRefuse(bool refuse);

// Fixed metrics whatever the font files (see host_font.h) while set.
void HostFontSetFixedMetrics(bool fixed);
// Whether texts are laid out in fixed metrics now (switched on, or the font
// file could not be read).
bool HostFontUsesFixedMetrics();
// The folder the font files are read from (null: the system's); the faces
// are read again from there on next use.
void HostFontSetFolder(const char* folder);

// One drawn or measured text.
struct HostTextCall {
    HostDc dc;
    HostString text; // UTF-8
    bool wide;
    HostRect rect; // as given
    uint32_t format;
    uint32_t textColor;
    uint32_t backgroundColor;
    int32_t backgroundMode;
    HostFont font;
};
const HostVector<HostTextCall>& HostTextLog();
void HostTextLogClear();

// Forgets every font, brush and context state, empties the log, clears the
// refusal and the fixed-metrics switch, goes back to the system's font
// folder and removes the trace sink.
void HostFontReset();
