// The result of a host service call that could not be done (a missing
// argument, a refused request, an injected failure). Services that report
// more than one way to fail name their own codes.
#pragma once

#include <cstdint>

constexpr int32_t HOST_FAILED = -1;
