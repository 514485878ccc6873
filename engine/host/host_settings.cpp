/*
 * Keeps the setting values in process memory, with two failure switches per setting that make its
 * get or its set report HOST_FAILED. A successful set stores the value and then appends it to the
 * log, so replaying the log over the defaults gives the current values.
 */
#include "engine/host/host_result.h"
#include "engine/host/host_settings_fake.h"

namespace {
// g_values starts with these same numbers, so the state before any reset equals the state after
// one; change both lists together.
const int32_t kDefaults[HOST_SETTING_COUNT] = {1, 0, 1, 1};
int32_t g_values[HOST_SETTING_COUNT] = {1, 0, 1, 1};
bool g_failGet[HOST_SETTING_COUNT] = {};
bool g_failSet[HOST_SETTING_COUNT] = {};
HostVector<HostSettingsChange> g_log; // C-library memory, like every host record
} // namespace

int32_t HostSettingsGet(uint32_t setting, int32_t* value) {
    if (setting >= HOST_SETTING_COUNT || value == nullptr || g_failGet[setting])
        return HOST_FAILED;
    *value = g_values[setting];
    return 0;
}

int32_t HostSettingsSet(uint32_t setting, int32_t value) {
    if (setting >= HOST_SETTING_COUNT || g_failSet[setting])
        return HOST_FAILED;
    g_values[setting] = value;
    g_log.push_back({setting, value});
    return 0;
}

const HostVector<HostSettingsChange>& HostSettingsLog() {
    return g_log;
}

void HostSettingsSetFailure(uint32_t setting, bool failGet, bool failSet) {
    if (setting >= HOST_SETTING_COUNT)
        return;
    g_failGet[setting] = failGet;
    g_failSet[setting] = failSet;
}

void HostSettingsReset() {
    for (uint32_t i = 0; i < HOST_SETTING_COUNT; ++i) {
        g_values[i] = kDefaults[i];
        g_failGet[i] = g_failSet[i] = false;
    }
    g_log.clear();
}
