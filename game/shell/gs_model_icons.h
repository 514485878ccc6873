// Model and icon functions: colours and textures of a model's parts, and
// screen items showing a texture on a flat model.
#pragma once

#include <cstdint>

class UiItem;

// An item of the current screen showing the texture on an object of the
// resource, scaled so that its larger side is the size (0: unscaled) and
// centred when asked; priority -1 keeps the item's own. The caller owns the
// item.
UiItem* CreateIconItem(uint32_t texture, uint32_t objectResourceId, uint32_t size, int32_t priority,
                       bool centred);
