// Printers and print jobs.
//
// The headless host has a configurable set of printers (name, resolutions,
// page size, dots per inch, capabilities) and a default one. A print job is
// a device context on which a document with pages is drawn by stretched
// one-row bitmap blits: every blit is recorded, and each page is kept as a
// picture (24-bit RGB, white at the start, optionally at a reduced scale to
// keep big pages small) that tests can compare and write to a PPM file for a
// person to look at (host_print_fake.h). Failures can be injected at each step, and a printer
// can refuse blits wider than a limit. Handles are opaque; 0 is none.
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    HOST_PRINT_OK = 0,
    HOST_PRINT_NONE = 1, // no default printer is selected
    HOST_PRINT_FAILED = -1,
    HOST_PRINT_NO_MEMORY = -2,
};

struct HostPrintResolution {
    int32_t x, y;
};

struct HostPrintDeviceMode {
    bool landscape;
    int32_t quality; // dots per inch, or a negative driver setting
    int32_t dither;
};

struct HostPrintCaps {
    int32_t pageWidth, pageHeight; // device pixels, in the mode's orientation
    int32_t dpiX, dpiY;
    bool plotter;
    bool canBlit;
    bool canStretchBitmaps;
};

using HostPrinter = uint64_t;
using HostPrintContext = uint64_t;

// ---- The spooler

// The names of the local and connected printers; HOST_PRINT_OK or an error.
int32_t HostPrintEnumPrinters(std::vector<std::string>* names);
// The default printer's name: HOST_PRINT_OK, HOST_PRINT_NONE or an error.
int32_t HostPrintGetDefaultName(std::string* name);

HostPrinter HostPrintOpen(const std::string& name);
void HostPrintClose(HostPrinter printer);
// The printer's resolution count (which may be 0, -1 or larger than the
// entries given), with up to that many entries.
int32_t HostPrintGetResolutions(HostPrinter printer, std::vector<HostPrintResolution>* list);
bool HostPrintGetDefaultMode(HostPrinter printer, HostPrintDeviceMode* mode);
// Merges the mode with the printer's driver; false when the driver refuses.
bool HostPrintMergeMode(HostPrinter printer, HostPrintDeviceMode* mode);

// ---- Drawing

HostPrintContext HostPrintCreateContext(const std::string& printer,
                                        const HostPrintDeviceMode& mode);
bool HostPrintGetCaps(HostPrintContext context, HostPrintCaps* caps);
bool HostPrintStartDocument(HostPrintContext context, const std::string& document);
bool HostPrintStartPage(HostPrintContext context);
// Stretches source columns [sourceX, sourceX + sourceWidth) of a one-row
// bitmap of rowWidth pixels at 24 or 32 bits (blue, green, red order) onto
// the destination rectangle. False when the blit fails.
bool HostPrintStretchRow(HostPrintContext context, int32_t destX, int32_t destY, int32_t destWidth,
                         int32_t destHeight, int32_t sourceX, int32_t sourceWidth,
                         const uint8_t* row, int32_t rowWidth, int32_t bitsPerPixel);
bool HostPrintEndPage(HostPrintContext context);
bool HostPrintEndDocument(HostPrintContext context);
void HostPrintDeleteContext(HostPrintContext context);
