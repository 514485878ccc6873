#include "engine/platform/r0_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/r0_texture.h"
#include "engine/host/host_print.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

namespace {
R0PrinterInfo g_printers[R0_PRINTER_MAX];
int32_t g_printerCount = 0;

// One entry of the page's size in device pixels, through a context of the
// printer in its default mode; count 0 when the printer gives none.
void SetPageSizeEntry(R0PrinterInfo& info, HostPrinter printer) {
    info.resolutionCount = 0;
    HostPrintDeviceMode mode{false, 0, 0};
    HostPrintGetDefaultMode(printer, &mode);
    HostPrintContext dc = HostPrintCreateContext(info.name, mode);
    HostPrintCaps caps;
    if (dc != 0 && HostPrintGetCaps(dc, &caps)) {
        info.resolutions[0] = {caps.pageWidth, caps.pageHeight};
        info.resolutionCount = 1;
    }
    if (dc != 0)
        HostPrintDeleteContext(dc);
}

// The printer's own list on the NT family; one page-size entry for a long
// list and on Windows 9x.
void ReadResolutions(R0PrinterInfo& info, bool win9x) {
    info.resolutionCount = 0;
    HostPrinter printer = HostPrintOpen(info.name);
    if (printer == 0)
        return;
    std::vector<HostPrintResolution> list;
    int32_t count = win9x ? R0_PRINTER_RESOLUTION_MAX + 1 : HostPrintGetResolutions(printer, &list);
    if (count == 0 || count == -1) {
        info.resolutionCount = count;
    } else if (count > 0 && count <= R0_PRINTER_RESOLUTION_MAX && size_t(count) <= list.size()) {
        info.resolutionCount = count;
        for (int32_t i = 0; i < count; ++i)
            info.resolutions[i] = {list[i].x, list[i].y};
    } else {
        SetPageSizeEntry(info, printer);
    }
    HostPrintClose(printer);
}

// The x of the first resolution, replaced by any later square one that is
// larger; the driver's high setting (-4) when none is known.
constexpr int32_t kDriverHighQuality = -4;

int32_t BestQuality(const R0PrinterInfo& info) {
    if (info.resolutionCount <= 0)
        return kDriverHighQuality;
    int32_t quality = info.resolutions[0].x;
    for (int32_t i = 1; i < info.resolutionCount; ++i)
        if (info.resolutions[i].x == info.resolutions[i].y && info.resolutions[i].x > quality)
            quality = info.resolutions[i].x;
    return quality;
}

struct Layout {
    int32_t sourceX, sourceY, spanWidth, spanHeight;
    double scaleX, scaleY, left, top;
};

// The source rectangle inside the image; false when it is empty or outside.
bool SourceSpan(const R0PrintImageRecord& image, const R0PrintPlacement& place, Layout* out) {
    if (place.sourceX < 0 || place.sourceY < 0 || place.sourceX >= image.width ||
        place.sourceY >= image.height || place.sourceWidth < 0 || place.sourceHeight < 0)
        return false;
    out->sourceX = place.sourceX;
    out->sourceY = place.sourceY;
    out->spanWidth = image.width - place.sourceX;
    out->spanHeight = image.height - place.sourceY;
    if (place.sourceWidth > 0 && place.sourceWidth < out->spanWidth)
        out->spanWidth = place.sourceWidth;
    if (place.sourceHeight > 0 && place.sourceHeight < out->spanHeight)
        out->spanHeight = place.sourceHeight;
    return true;
}

void PlaceOnPage(const HostPrintCaps& caps, const R0PrintPlacement& place, uint32_t flags,
                 Layout* l) {
    double targetWidth = place.width != 0 ? double(place.width) * caps.dpiX : caps.pageWidth;
    double targetHeight = place.height != 0 ? double(place.height) * caps.dpiY : caps.pageHeight;
    l->scaleX = targetWidth / l->spanWidth;
    l->scaleY = targetHeight / l->spanHeight;
    // Square printed pixels: the vertical scale follows the horizontal one
    // in the ratio of the device's vertical to horizontal dots per inch.
    if (flags & R0_PRINT_KEEP_ASPECT)
        l->scaleY = l->scaleX * caps.dpiY / caps.dpiX;
    l->top = (flags & R0_PRINT_CENTRE_VERTICAL) ? (caps.pageHeight - l->spanHeight * l->scaleY) / 2
                                                : double(place.top) * caps.dpiY;
    l->left = (flags & R0_PRINT_CENTRE_HORIZONTAL) ? (caps.pageWidth - targetWidth) / 2
                                                   : double(place.left) * caps.dpiX;
}

// Device position of a scaled source offset; a small allowance keeps exact
// products (3600 / 474 x 474, or inches given as floats such as 4.7) from
// falling one pixel short.
int32_t Device(double origin, double offset, double scale) {
    return int32_t(std::floor(origin + offset * scale + 1e-4));
}

// Sends one prepared row; a refused blit is retried with one source pixel
// less each time, and what was dropped is sent in further pieces. Returns
// false when a piece cannot be sent at any width. Counts the device pixels
// drawn.
bool SendRow(HostPrintContext dc, const Layout& l, int32_t y, int32_t height, const uint8_t* row,
             int32_t rowWidth, int32_t bits, int64_t* drawn) {
    int32_t done = 0;
    while (done < l.spanWidth) {
        int32_t width = l.spanWidth - done;
        for (;;) {
            int32_t x0 = Device(l.left, done, l.scaleX);
            int32_t x1 = Device(l.left, done + width, l.scaleX);
            if (x1 <= x0)
                break; // this piece covers no device pixel
            if (HostPrintStretchRow(dc, x0, y, x1 - x0, height, l.sourceX + done, width, row,
                                    rowWidth, bits)) {
                *drawn += int64_t(x1 - x0) * height;
                break;
            }
            if (--width == 0) {
                UtDebugPrint("StretchDIBits() failed\n");
                return false;
            }
        }
        done += width;
    }
    return true;
}

// Prepares row r of the image as the bitmap row: converted for two-byte
// pixels, copied otherwise.
void PrepareRow(const R0PrintImageRecord& image, int32_t r, std::vector<uint8_t>& row) {
    const uint8_t* source = image.pixels + size_t(r) * size_t(image.rowBytes);
    if (image.pixelSize == 2)
        R0PixelRowConvert(source, image.pixelFormat, row.data(), 24, image.width);
    else
        std::memcpy(row.data(), source, size_t(image.width) * size_t(image.pixelSize));
}

bool ImageIsSound(const R0PrintImageRecord* image) {
    if (image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0)
        return false;
    if (image->pixelSize != 2 && image->pixelSize != 3 && image->pixelSize != 4)
        return false;
    return int64_t(image->rowBytes) >= int64_t(image->width) * image->pixelSize;
}

// Draws the page; false when a row could not be sent or nothing was drawn.
bool DrawPage(HostPrintContext dc, const R0PrintImageRecord& image, const Layout& l) {
    int32_t bits = image.pixelSize == 2 ? 24 : image.pixelSize * 8;
    std::vector<uint8_t> row(size_t(image.width) * size_t(bits / 8));
    int64_t drawn = 0;
    // Row i covers [top + i x scale, top + (i + 1) x scale): the fraction of
    // the row height is carried, so the picture keeps its full height.
    for (int32_t i = 0; i < l.spanHeight; ++i) {
        int32_t y0 = Device(l.top, i, l.scaleY);
        int32_t y1 = Device(l.top, i + 1, l.scaleY);
        if (y1 <= y0)
            continue;
        PrepareRow(image, l.sourceY + i, row);
        if (!SendRow(dc, l, y0, y1 - y0, row.data(), image.width, bits, &drawn))
            return false;
    }
    return drawn > 0;
}
} // namespace

int32_t R0PrinterListInit() {
    if (g_printerCount > 0)
        return 0;
    std::vector<std::string> names;
    int32_t result = HostPrintEnumPrinters(&names);
    if (result == HOST_PRINT_NO_MEMORY) {
        UtDebugPrint("Out of memory\n");
        return R0_ERR_FAILED;
    }
    if (result != HOST_PRINT_OK) {
        UtDebugPrint("Failed to enumerate printers\n");
        return R0_ERR_FAILED;
    }
    if (names.empty()) {
        UtDebugPrint("No printers to enumerate\n");
        return 0;
    }
    int32_t count = names.size() > size_t(R0_PRINTER_MAX) ? R0_PRINTER_MAX : int32_t(names.size());
    const bool win9x = (R0GetOSType() & R0_OS_WIN9X_MASK) != 0;
    for (int32_t i = 0; i < count; ++i) {
        R0PrinterInfo& info = g_printers[i];
        std::memset(&info, 0, sizeof info);
        if (names[i].empty())
            std::snprintf(info.name, sizeof info.name, "Printer%d", i);
        else
            std::snprintf(info.name, sizeof info.name, "%s", names[i].c_str());
        ReadResolutions(info, win9x);
    }
    g_printerCount = count;
    return 0;
}

int32_t R0PrinterListRelease() {
    g_printerCount = 0;
    return 0;
}

int32_t R0PrinterIsAvailable() {
    return g_printerCount > 0 ? 1 : 0;
}
int32_t R0PrinterCount() {
    return g_printerCount;
}

const R0PrinterInfo* R0PrinterGet(int32_t index) {
    return index >= 0 && index < g_printerCount ? &g_printers[index] : nullptr;
}

uint16_t R0PrinterFindDefault() {
    std::string name;
    int32_t result = HostPrintGetDefaultName(&name);
    if (result == HOST_PRINT_NONE) {
        UtDebugPrint("No default printer selected\n");
        return R0_PRINTER_NONE;
    }
    if (result == HOST_PRINT_NO_MEMORY) {
        UtDebugPrint("Out of memory\n");
        return R0_PRINTER_NONE;
    }
    if (result != HOST_PRINT_OK) {
        UtDebugPrint("Failed to enumerate default printer\n");
        return R0_PRINTER_NONE;
    }
    for (int32_t i = 0; i < g_printerCount; ++i)
        if (name == g_printers[i].name)
            return uint16_t(i);
    return R0_PRINTER_NONE;
}

int32_t R0PrintImage(const R0PrintImageRecord* image, const char* documentName,
                     const R0PrintPlacement* placement, uint32_t flags) {
    const R0PrintPlacement place = placement != nullptr ? *placement : R0PrintPlacement{};
    Layout layout{};
    if (!ImageIsSound(image) || !SourceSpan(*image, place, &layout))
        return 0;
    uint16_t index = R0PrinterFindDefault();
    if (index == R0_PRINTER_NONE)
        return 0;
    const R0PrinterInfo& info = g_printers[index];
    HostPrinter printer = HostPrintOpen(info.name);
    if (printer == 0)
        return 0;

    HostPrintDeviceMode mode;
    bool haveMode = HostPrintGetDefaultMode(printer, &mode);
    if (haveMode) {
        mode.landscape = (flags & R0_PRINT_LANDSCAPE) != 0;
        mode.quality = BestQuality(info);
        mode.dither = 3;
        haveMode = HostPrintMergeMode(printer, &mode);
    }
    HostPrintClose(printer);
    if (!haveMode) {
        UtDebugPrint("Failed to create a printer device mode\n");
        return 0;
    }

    HostPrintContext dc = HostPrintCreateContext(info.name, mode);
    HostPrintCaps caps{};
    if (dc == 0 || !HostPrintGetCaps(dc, &caps)) {
        UtDebugPrint("Failed to create a printer device context\n");
        if (dc != 0)
            HostPrintDeleteContext(dc);
        return 0;
    }
    const char* refusal = caps.plotter    ? "Trying to print graphics to a non-graphic printer\n"
                          : !caps.canBlit ? "Cannot blit to printer device\n"
                          : !caps.canStretchBitmaps ? "Printer does not support stretch blt\n"
                          : caps.dpiX <= 0 || caps.dpiY <= 0
                              ? "Failed to create a printer device context\n"
                              : nullptr;
    if (refusal != nullptr) {
        UtDebugPrint("%s", refusal);
        HostPrintDeleteContext(dc);
        return 0;
    }

    int32_t result = 0;
    if (HostPrintStartDocument(dc, documentName != nullptr ? documentName : "")) {
        if (HostPrintStartPage(dc)) {
            PlaceOnPage(caps, place, flags, &layout);
            result = DrawPage(dc, *image, layout) ? 1 : 0;
            HostPrintEndPage(dc);
        }
        HostPrintEndDocument(dc);
    }
    HostPrintDeleteContext(dc);
    return result;
}

bool R0PrintSurface(const R0LockedSurface* surface, const UtString* documentName,
                    const R0PrintLayout* layout, uint32_t flags) {
    if (surface == nullptr || surface->pixels == nullptr)
        return false;
    R0PrintImageRecord image{};
    image.width = int32_t(surface->width);
    image.height = int32_t(surface->height);
    image.rowBytes = int32_t(surface->pitch);
    image.pixelSize = surface->bytesPerPixel == 2 ? 2 : int32_t(surface->bytesPerPixel);
    image.pixels = surface->pixels;
    image.pixelFormat = int32_t(surface->format);
    R0PrintPlacement place = layout != nullptr ? *layout : R0PrintPlacement{};
    place.sourceWidth = std::max(place.sourceWidth, 0); // 0 or less: to the edge
    place.sourceHeight = std::max(place.sourceHeight, 0);
    std::string name;
    if (documentName != nullptr) {
        UtString copy(*documentName);
        name = UtStrGetChars(copy.Buffer());
    }
    return R0PrintImage(&image, name.c_str(), &place, flags) != 0;
}
