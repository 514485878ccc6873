// Object helpers: the free camera's procedures and the cursor image.
#pragma once

#include "engine/host/host_cursor.h"

#include <cstdint>

class ObBase;

int32_t FreeCameraTurnProc(ObBase* object, uint32_t frameArgument);
int32_t FreeCameraMoveProc(ObBase* object, uint32_t frameArgument);

// Makes the cursor the window's when it differs from the current one (null:
// the system's default arrow): true when it changed.
bool SetCursorImage(HostCursor cursor);
