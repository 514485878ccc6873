#include "engine/util/ut_standins.h"

int32_t FlFileManagerInit() { return 0; }

