// Splines: the paths spline objects give their children.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct R0Spline;
struct ObSplineCursor;

float R0SplineGetLength(const R0Spline* spline);
uint32_t R0SplineGetDuration(const R0Spline* spline); // milliseconds
// The spline's matrix at the parameter (0 to 1), in the spline's space.
int32_t R0SplineGetMatrix(const R0Spline* spline, float parameter, R0Matrix* out);
// Moves the cursor along the spline by the amount of the kind (parameter,
// distance or seconds), wrapping at the ends when asked.
int32_t MoveAlongSpline(const R0Spline* spline, ObSplineCursor* cursor, float amount, int32_t kind,
                        bool wrap);
