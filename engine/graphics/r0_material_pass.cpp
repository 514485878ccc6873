// The render-state pass: a material entry's states for the segment about
// to be drawn.
#include "engine/graphics/r0_material.h"

int32_t R0MaterialApplyStates(PR_Material* entry) {
    if (entry == nullptr)
        return 1;
    return (entry->kind & ~R0_MATERIAL_TYPE_FLAG_BITS) == R0_MATERIAL_SKIPPED ? 1 : 0;
}
