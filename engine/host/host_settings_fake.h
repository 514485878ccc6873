// The headless system settings' test side: the log of changes, failure of
// the get or the set of a value, and the reset.
#pragma once

#include "engine/host/host_settings.h"

struct HostSettingsChange {
    uint32_t setting;
    int32_t value;
};

// Successful sets, oldest first.
const HostVector<HostSettingsChange>& HostSettingsLog();

void HostSettingsSetFailure(uint32_t setting, bool failGet, bool failSet);
void HostSettingsReset(); // default values, no failures, empty log
