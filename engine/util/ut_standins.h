// Entry points of utility parts that are not built yet. Whoever builds the
// real function removes it here and from ut_standins.cpp.
#pragma once

#include <cstdint>

int32_t FlFileManagerInit();
