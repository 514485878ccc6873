// Printing one picture per job on the default printer.
//
// The printer list is built once by the device table's printer entry. A job
// finds the default printer in the list, sets up its device mode (orientation,
// the best square resolution, fine dithering), places and scales the picture
// on the page and sends it row by row as stretched one-row bitmaps. A blit
// the printer refuses is retried with fewer source pixels, and the rest of
// the row is sent in further pieces.
#pragma once

#include <cstdint>

constexpr int32_t R0_PRINTER_MAX = 31;
constexpr int32_t R0_PRINTER_RESOLUTION_MAX = 31;
constexpr uint16_t R0_PRINTER_NONE = 0xFFFF;

struct R0PrintResolution {
    int32_t x, y;
};

struct R0PrinterInfo {
    char name[256];          // cut to 255 characters
    int32_t resolutionCount; // as the printer reports it (0 or -1: none known)
    R0PrintResolution resolutions[R0_PRINTER_RESOLUTION_MAX];
};

// The picture to print. Pixel size 2: two-byte pixels of the given format,
// converted to 24 bits per row; 3 or 4: bytes per pixel, sent unchanged.
struct R0PrintImageRecord {
    int32_t width, height;
    int32_t rowBytes;
    int32_t pixelSize;
    const uint8_t* pixels;
    int32_t pixelFormat;
};

// Where the picture goes; all zero when not given.
struct R0PrintPlacement {
    int32_t sourceX, sourceY;
    int32_t sourceWidth;  // 0: to the image's right edge
    int32_t sourceHeight; // 0: to the image's bottom
    float left, top;      // inches, when not centred
    float width, height;  // inches; 0: the page's width or height
};

enum : uint32_t {
    R0_PRINT_LANDSCAPE = 0x1,
    R0_PRINT_CENTRE_VERTICAL = 0x2,
    R0_PRINT_CENTRE_HORIZONTAL = 0x4,
    R0_PRINT_KEEP_ASPECT = 0x8,
};

// Device-table init: builds the list when it is empty (a failed build leaves
// it empty). Returns 0, or -1 when the build failed.
int32_t R0PrinterListInit();
// Device-table shutdown: empties the list.
int32_t R0PrinterListRelease();
int32_t R0PrinterIsAvailable();
int32_t R0PrinterCount();
const R0PrinterInfo* R0PrinterGet(int32_t index);

// The list index of the default printer, or R0_PRINTER_NONE.
uint16_t R0PrinterFindDefault();

// Prints the image. 1 when every row was printed, 0 otherwise (no default
// printer, a printer that cannot print bitmaps, a source rectangle outside
// the image, a blit that failed, or nothing to print at that scale).
int32_t R0PrintImage(const R0PrintImageRecord* image, const char* documentName,
                     const R0PrintPlacement* placement, uint32_t flags);

// The print layout of a surface: the same eight fields; a width or height
// of 0 or less prints to the surface's edge. Null: the whole surface over
// the whole printable page.
using R0PrintLayout = R0PrintPlacement;

struct R0LockedSurface;
class UtString;

// Prints the locked surface as one page on the default printer (the
// surface is only read; the caller keeps it locked): two-byte formats are
// converted row by row. True when every row was sent.
bool R0PrintSurface(const R0LockedSurface* surface, const UtString* documentName,
                    const R0PrintLayout* layout, uint32_t flags);

// The graphics runtime's pixel converter: one row of width two-byte pixels
// in the given format to 24-bit pixels (blue, green, red) in the layout the
// code names (24).
void R0PixelRowConvert(const uint8_t* sourceRow, int32_t format, uint8_t* destinationRow,
                       int32_t destinationCode, int32_t width);
