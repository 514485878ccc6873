// The collision query layer: tests of volumes, rays and models that hand
// their contacts to the global per-contact callback.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct R0Model;
struct R0Bounds;

// The segment from start to end against the volume placed by the matrix and
// the scale (null: 1). The packed parts touched, 0 without contact.
uint32_t ClCollideRay(R0Model* model, R0Bounds* bounds, const R0Matrix* matrix,
                      const MpVector3D* scale, const MpVector3D* start, const MpVector3D* end,
                      ClContactResults* results, uint32_t extraFlags);

// The ray (in model space) against every triangle of the model: 1 on a hit,
// the nearest in the results' contact 0 (its surface id the material's
// position in the model's list; with result flag 0x8 its texture
// coordinates), else 0.
int32_t ClRayTestModel(R0Model* model, const ClRay* ray, ClContactResults* results);
