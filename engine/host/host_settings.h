// System settings the program switches off while it runs: the screen saver
// and monitor power saving.
//
// The headless host keeps the values in memory (screen saver and both power
// savings active, no screen saver running), records every change, and lets a
// test make the get or the set of any value fail (host_settings_fake.h).
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <vector>

enum HostSetting : uint32_t {
    HOST_SETTING_SCREENSAVE_ACTIVE = 0,
    HOST_SETTING_SCREENSAVER_RUNNING = 1,
    HOST_SETTING_LOWPOWER_ACTIVE = 2,
    HOST_SETTING_POWEROFF_ACTIVE = 3,
    HOST_SETTING_COUNT = 4,
};

// 0 and the value, or -1 when the system does not give it (out untouched).
int32_t HostSettingsGet(uint32_t setting, int32_t* value);

// 0, or -1 when the system refused (the value is unchanged).
int32_t HostSettingsSet(uint32_t setting, int32_t value);
