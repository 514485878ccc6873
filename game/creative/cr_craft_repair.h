// Repairing saved creations whose photos have gone from the child's folder.
#pragma once

#include <cstdint>

// The creation families by number.
enum : int32_t {
    CR_FAMILY_DRAWINGS = 0,
    CR_FAMILY_CUSTOM_TEXTURES = 1,
    CR_FAMILY_TSHIRTS = 2,
};

// Composes again every creation of the family of the signed-in child whose
// photos are missing, and writes its finished picture again.
void RebuildCraftTextures(int32_t family);
