// Stand-ins for graphics-runtime services that are not built yet.
#include "engine/graphics/gr_standins.h"

#include "engine/platform/r0_print.h"

// Two-byte pixels as red 5, green 6, blue 5 bits, widened to 8 bits each.
void R0PixelRowConvert(const uint8_t* sourceRow, int32_t format, uint8_t* destinationRow,
                       int32_t destinationCode, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        uint32_t p = uint32_t(sourceRow[2 * i]) | uint32_t(sourceRow[2 * i + 1]) << 8;
        uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        destinationRow[3 * i] = uint8_t(b << 3 | b >> 2);
        destinationRow[3 * i + 1] = uint8_t(g << 2 | g >> 4);
        destinationRow[3 * i + 2] = uint8_t(r << 3 | r >> 2);
    }
}

int32_t R0GrSystemInitializeDevice(uint32_t, void*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}
int32_t GrGraphicsManagerStartUp(uint8_t*) { return 0; }
void GrGraphicsManagerShutDown() {}
void GrGraphicsManagerUpdate() {}
void GrModelManagerUpdate() {}
void GrGraphicsManagerRender() {}
void GrGraphicsManagerResetLevel() {}
