// What the text service's source files share: its state behind one lock.
#pragma once

#include "engine/host/host_font_fake.h"

#include <mutex>

namespace host_font {

struct DcText {
    HostFont font = HOST_STOCK_FONT;
    int32_t backgroundMode = HOST_BK_OPAQUE;
};

struct State {
    // Fonts are made on the loader thread too; everything here is kept under
    // this lock, the font faces among it.
    std::mutex mutex;
    HostMap<HostFont, HostFontInfo> fonts;
    HostMap<HostBrush, uint32_t> brushes;
    HostMap<HostDc, DcText> dcs;
    HostFont lastFont = HOST_STOCK_FONT;
    HostBrush lastBrush = 0x7000;
    bool refuse = false;
    bool fixed = false;
    HostString folder; // empty: the system's
    HostVector<HostTextCall> log;
    HostFontTraceSink sink = nullptr;
};

State& Shared();

// The context's text state (a new entry for a live context without one);
// null for an unknown context. Under the lock.
DcText* TextStateOf(State& state, HostDc dc);
// Whether the window service knows the context.
bool DcIsLive(HostDc dc);

// Releases the faces read from the font files; they are read again on next
// use. Under the lock.
void ReleaseFaces();
// Whether text is laid out in fixed metrics (reads the faces first). Notices
// of files that cannot be read go to the notice text. Under the lock.
bool UsesFixedMetrics(State& state, HostString* notice);

} // namespace host_font
