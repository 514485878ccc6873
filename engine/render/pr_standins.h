// Entry points of the rendering layer that are not built yet. Whoever
// builds the real function removes it here and from pr_standins.cpp.
#pragma once

#include <cstdint>

struct PR_Object;

// Converts every segment of an object to hardware buffers.
void PR_ConvertObjectToTnL(PR_Object* object);
