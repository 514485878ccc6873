// Operating-system identity.
//
// The host reports the NT family (version 5.1). A test may report another
// family to reach the engine's paths for older systems
// (host_os_fake.h).
#pragma once

#include <cstdint>

enum HostOsPlatform : uint32_t {
    HOST_OS_PLATFORM_WIN32S = 0,
    HOST_OS_PLATFORM_WIN9X = 1,
    HOST_OS_PLATFORM_NT = 2,
};

struct HostOsVersion {
    uint32_t platform; // a HostOsPlatform value (other values: unknown platforms)
    uint32_t major;
    uint32_t minor;
};

// 0 and the version, or -1 when the version cannot be read.
int32_t HostOsGetVersion(HostOsVersion* out);
