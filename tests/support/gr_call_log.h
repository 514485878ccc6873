// A recorder of the calls the graphics runtime reports to its call observer
// (engine/graphics/gr_call_observer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GrLoggedCall {
    std::string what;
    int32_t x = 0, y = 0;
    float first[4] = {};
    float second[4] = {};
    std::string text;
    const void* subject = nullptr;
    uint32_t args[5] = {};
};

// Installs the recorder as the call observer and empties the log.
void GrCallLogStart();
// The calls recorded since the last start.
std::vector<GrLoggedCall>& GrCallLog();
// How many recorded calls have the name.
int32_t GrCallLogCount(const char* what);
