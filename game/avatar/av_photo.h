// Photo capture.
#pragma once

#include <cstdint>

// Empties the current area's photo records: the last photo's contents and
// the objective entries.
void ClearAreaPhotoRecords();
