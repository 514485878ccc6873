// Shared by the arrival's source files.
#pragma once

#include <cstdint>

// Puts back the fidget times and rotation and empties the trail log.
void ArrivalResetIdleState();
