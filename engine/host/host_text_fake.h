// The code-page service's test side: making it unavailable.
#pragma once

#include "engine/host/host_text.h"

// While false, the conversions give 0 and write nothing.
void HostTextSetAvailable(bool available);
