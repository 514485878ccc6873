// The operating-system identity's test side: the version reported, and the
// reset to the default.
#pragma once

#include "engine/host/host_os.h"

// The version reported (null = unreadable), and back to the
// default.
void HostOsSetVersion(const HostOsVersion* version);
void HostOsReset();
