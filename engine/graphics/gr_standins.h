// Entry points of later parts of the engine that the graphics runtime calls,
// declared here with stand-in bodies in gr_standins.cpp until their own
// headers exist.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct RsRecord;
struct ObWorldSectors;

// The sector tree of a world-sector record (null when it has none yet).
ObWorldSectors* ObWorldSectorsFromResource(RsRecord* record);
// The sphere and the box around the whole tree.
void ObWorldSectorsGetSphere(const ObWorldSectors* tree, MpVector3D* outCentre, float* outRadius);
void ObWorldSectorsGetBox(const ObWorldSectors* tree, MpVector3D* outMin, MpVector3D* outMax);
