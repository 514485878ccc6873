// The headless cursors' test side: clearing the resource table, the frames
// of an animated cursor, the cursor shown, and the reset.
#pragma once

#include "engine/host/host_cursor.h"

// Empties the program's resource table.
void HostResourceClear();

// The number of frames of an animated cursor (0 for other cursors).
int32_t HostCursorFrameCount(HostCursor cursor);

// The cursor last made current.
HostCursor HostCursorGetCurrent();

// Resets the cursors made, the current cursor and the counter (0).
void HostCursorReset();
