/*
 * Keeps a process-wide log of graphics calls: GrCallLogStart hands Record to the runtime as
 * observer, and Record appends a copy of each reported call, which tests read through GrCallLog
 * and GrCallLogCount.
 */
#include "tests/support/gr_call_log.h"

#include "engine/graphics/gr_call_observer.h"

#include <cstring>

namespace {

std::vector<GrLoggedCall>& Log() {
    static std::vector<GrLoggedCall> log;
    return log;
}

void Record(const GrCall& call) {
    GrLoggedCall logged;
    logged.what = call.what;
    logged.x = call.x;
    logged.y = call.y;
    std::memcpy(logged.first, call.first, sizeof logged.first);
    std::memcpy(logged.second, call.second, sizeof logged.second);
    logged.text = call.text;
    // Kept as a bare pointer, good for comparing identity; the log doesn't keep the object alive.
    logged.subject = call.subject;
    std::memcpy(logged.args, call.args, sizeof logged.args);
    Log().push_back(logged);
}

} // namespace

void GrCallLogStart() {
    GrSetCallObserver(Record);
    Log().clear();
}

std::vector<GrLoggedCall>& GrCallLog() {
    return Log();
}

int32_t GrCallLogCount(const char* what) {
    int32_t count = 0;
    for (const GrLoggedCall& call : Log())
        count += call.what == what ? 1 : 0;
    return count;
}
