// Timed events.
#pragma once

#include <cstdint>

class ObBase;

int32_t TimedEventProc(ObBase* object, uint32_t frameArgument);
