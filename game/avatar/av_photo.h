// Photo capture.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// Empties the current area's photo records: the last photo's contents and
// the objective entries.
void ClearAreaPhotoRecords();

// The behaviour list the photo camera runs while photo mode lasts.
extern const ObjectBehaviour PhotoCameraList[];
