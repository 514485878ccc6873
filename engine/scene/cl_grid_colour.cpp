// Cell values read and written as colours.
#include "engine/scene/cl_grid.h"

namespace {

constexpr float CHANNEL_FACTOR = 0.003921569f; // 1 / 255, rounded up

uint32_t Channel(float component) {
    // Written so that not-a-number fails both tests and gives 0.
    if (!(component > 0.0f))
        return 0;
    if (!(component < 1.0f))
        return 255;
    return uint32_t(component * 255.0f);
}

} // namespace

void ClGridValueToColour(uint32_t value, float rgba[4]) {
    for (int i = 0; i < 4; ++i)
        rgba[i] = float((value >> (24 - 8 * i)) & 0xFF) * CHANNEL_FACTOR;
}

uint32_t ClGridColourToValue(const float rgba[4]) {
    return Channel(rgba[0]) << 24 | Channel(rgba[1]) << 16 | Channel(rgba[2]) << 8 |
           Channel(rgba[3]);
}
