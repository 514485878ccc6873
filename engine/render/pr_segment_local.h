// Helpers shared by the segment, entity and buffer code.
#pragma once

#include "engine/render/pr_math.h"
#include "engine/render/pr_types.h"

// a then b (a x b), through the math table.
inline PR_Matrix PR_MatrixThen(const PR_Matrix& a, const PR_Matrix& b) {
    PR_Matrix out;
    PR_Math.matrixProduct(&b, &a, &out);
    return out;
}
