// Entry points of platform parts that are not built yet, in the form their
// callers use. Each stand-in does the least its callers need; whoever builds
// the real function removes its declaration here and its body from
// r0_standins.cpp.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/platform/rs_resource_manager.h"

#include <cstdint>

#include "engine/platform/r0_window.h"
