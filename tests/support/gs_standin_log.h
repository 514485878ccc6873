// A recorder of the calls that the game's stand-ins report
// (game/shell/gs_standin_report.h), in call order.
#pragma once

#include "game/shell/gs_standin_report.h"

#include <string>
#include <vector>

struct GsLoggedStandin {
    std::string name;
    const void* subject = nullptr;
    int32_t argument = 0;
};

inline std::vector<GsLoggedStandin>& GsStandinLog() {
    static std::vector<GsLoggedStandin> log;
    return log;
}

// Installs the recorder, empties the log and forgets the answers set.
inline void GsStandinLogStart() {
    GsStandinLog().clear();
    GsStandinClearAnswers();
    GsSetStandinObserver([](const GsStandinCall& call) {
        GsStandinLog().push_back(GsLoggedStandin{call.name, call.subject, call.argument});
    });
}

// Removes the recorder and forgets the log and the answers.
inline void GsStandinLogStop() {
    GsSetStandinObserver(nullptr);
    GsStandinClearAnswers();
    GsStandinLog().clear();
}

// The names recorded since the start, in call order.
inline std::vector<std::string> GsStandinLogNames() {
    std::vector<std::string> names;
    for (const GsLoggedStandin& call : GsStandinLog())
        names.push_back(call.name);
    return names;
}

inline int32_t GsStandinLogCount(const char* name) {
    int32_t count = 0;
    for (const GsLoggedStandin& call : GsStandinLog())
        count += call.name == name ? 1 : 0;
    return count;
}
