// The headless printers' test side: configuring printers and the default,
// injecting failures, and the records of every job (blits and page
// pictures, which can be written to a PPM file for a person to look at).
#pragma once

#include "engine/host/host_print.h"

// A printer of the headless host.
struct HostPrinterConfig {
    HostString name; // may be empty
    HostVector<HostPrintResolution> resolutions;
    // The count the printer reports; -2 reports resolutions.size(). The
    // host answers at most resolutions.size() entries whatever the count.
    int32_t reportedResolutionCount = -2;
    int32_t pageWidth = 0, pageHeight = 0; // device pixels, portrait
    int32_t dpiX = 0, dpiY = 0;            // portrait
    bool plotter = false;
    bool canBlit = true;
    bool canStretchBitmaps = true;
    int32_t maxBlitSourceWidth = 0; // wider blits fail; 0 = no limit, negative = all fail
    int32_t pictureDivisor = 1;     // the kept page picture is 1/divisor in each direction
    bool failOpen = false;
    bool failDeviceMode = false;
    bool failDeviceContext = false;
};

// What a job was asked to draw.
struct HostPrintBlit {
    int32_t destX, destY, destWidth, destHeight;
    int32_t sourceX, sourceWidth;
    bool succeeded;
};

struct HostPrintPage {
    int32_t width = 0, height = 0; // of the picture
    int32_t divisor = 1;
    HostVector<uint8_t> rgb; // width x height x 3
    // The picture's pixel at device coordinates; white outside the page.
    uint32_t PixelAt(int32_t deviceX, int32_t deviceY) const;
};

struct HostPrintJob {
    HostString printer;
    HostString document;
    HostPrintDeviceMode mode;
    HostVector<HostPrintBlit> blits;
    HostVector<HostPrintPage> pages; // finished pages
    bool ended;
};

void HostPrintAddPrinter(const HostPrinterConfig& config);
void HostPrintSetDefault(const std::string& name); // empty: none selected
void HostPrintSetEnumResult(int32_t result);       // HOST_PRINT_OK by default
void HostPrintSetDefaultResult(int32_t result);    // HOST_PRINT_OK by default
const HostVector<HostPrintJob>& HostPrintJobs();
// The last finished page of any job, or null.
const HostPrintPage* HostPrintLastPage();
// Writes a page as a binary PPM image; false when the file cannot be written.
bool HostPrintWritePage(const HostPrintPage& page, const std::string& path);
int32_t HostPrintOpenCount(); // printers and contexts not closed
void HostPrintReset();
