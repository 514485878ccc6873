// Helpers shared by the solver's files.
#pragma once

#include "engine/scene/mp_solver.h"

SCMatrix3 ScIdentity3();
// numerator / denominator, or 0 for a zero denominator.
float ScInverseTerm(float numerator, float denominator);
