// Test access to the collision queries' stand-in sweep against a model
// (ClSweepShapeAgainstModel, engine/scene/cl_collision_manager.h): a test
// installs the function that answers in place of the geometry.
#pragma once

#include <cstdint>

struct R0Bounds;
struct R0Matrix;
struct R0Model;
struct MpVector3D;
struct ClContactResults;

// Takes the sweep's arguments; may move matrixA; answers the packed parts
// (0: no contact).
using ClSweepFunction = uint32_t (*)(const R0Model* modelA, const R0Bounds* boundsA,
                                     const R0Matrix* previousA, R0Matrix* matrixA,
                                     const MpVector3D* scaleA, const R0Model* modelB,
                                     const R0Matrix* matrixB, const MpVector3D* scaleB,
                                     ClContactResults* results);
// Null: every sweep answers no contact.
void ClStandinSetSweep(ClSweepFunction sweep);
