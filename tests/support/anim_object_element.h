// The element of an animated object ("ObFm") for test archives: an object at
// the origin, unrotated and unscaled, whose bounds and model are the two
// prepared records given, with its motion and texture tracks as described
// (a track id of -1 starts nothing).
#pragma once

#include "tools/content/archive_writer.h"

#include <cstdint>

struct AnimObjectTrack {
    int32_t id = -1;
    float fraction = 0;
    uint16_t loops = 0;
    float scale = 1;
};

ArchiveBytes AnimObjectElement(AnimObjectTrack motion, AnimObjectTrack texture, uint32_t boundsId,
                               uint32_t modelId);
