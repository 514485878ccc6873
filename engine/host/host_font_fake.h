// The headless fonts' test side: what a live font was made from, the live
// count, refusal of every creation, and the reset.
#pragma once

#include "engine/host/host_font.h"

struct HostFontInfo {
    int32_t width;
    int32_t height;
    uint32_t style;
};

// What a live font was made from; false when it is not live.
bool HostFontGetInfo(HostFont font, HostFontInfo* out);
uint32_t HostFontLiveCount();

// Every creation fails while set.
void HostFontSetRefuse(bool refuse);
// Forgets every font and clears the refusal.
void HostFontReset();
