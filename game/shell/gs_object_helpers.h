// Object helpers: the free camera's procedures.
#pragma once

#include <cstdint>

class ObBase;

int32_t FreeCameraTurnProc(ObBase* object, uint32_t frameArgument);
int32_t FreeCameraMoveProc(ObBase* object, uint32_t frameArgument);
