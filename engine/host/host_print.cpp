/*
 * Simulates printers and keeps what was printed in memory. A context is created from a printer's
 * name, then goes through document, page, rows, end of page and end of document, and a step out of
 * order is refused. The page being painted lives in the context and moves into the job when it
 * ends. Printer handles serve only the resolution and mode queries; contexts do not depend on
 * them.
 */
#include "engine/host/host_print_fake.h"
#include "engine/host/host_result.h"

#include <algorithm>
#include <cstdio>

// Printers, jobs and contexts take C-library memory: printing runs with a
// level heap current.
namespace {
HostVector<HostPrinterConfig> g_printers;
HostString g_default;
int32_t g_enumResult = HOST_PRINT_OK;
int32_t g_defaultResult = HOST_PRINT_OK;
HostVector<HostPrintJob> g_jobs;
// Holds indices, not pointers, because adding a printer can move the elements of g_printers.
HostMap<HostPrinter, size_t> g_open; // printer handle -> printer index
// Shared by printers and contexts and raised before use, so no handle is 0, the failure answer.
// HostPrintReset does not rewind it, which keeps handles from before a reset from matching new
// ones.
uint64_t g_nextHandle = 0x600;

// The job index has meaning only while inDocument is set, and the page only while inPage is set.
struct Context {
    size_t printer;
    HostPrintDeviceMode mode;
    size_t job; // index into g_jobs while a document is open
    bool inDocument;
    bool inPage;
    HostPrintPage page;
};
HostMap<HostPrintContext, Context> g_contexts;

// The first printer of that name wins; index is left unwritten when there is none.
const HostPrinterConfig* ByName(const std::string& name, size_t* index) {
    for (size_t i = 0; i < g_printers.size(); ++i)
        if (g_printers[i].name == name) {
            *index = i;
            return &g_printers[i];
        }
    return nullptr;
}

Context* FindContext(HostPrintContext context) {
    auto it = g_contexts.find(context);
    return it == g_contexts.end() ? nullptr : &it->second;
}

HostPrintCaps CapsOf(const HostPrinterConfig& p, const HostPrintDeviceMode& mode) {
    HostPrintCaps caps{p.pageWidth, p.pageHeight,       p.dpiX, p.dpiY, p.plotter,
                       p.canBlit,   p.canStretchBitmaps};
    // Resolution turns with the paper: 2400 by 3000 at 300 by 600 dpi becomes 3000 by 2400 at 600
    // by 300.
    if (mode.landscape) {
        std::swap(caps.pageWidth, caps.pageHeight);
        std::swap(caps.dpiX, caps.dpiY);
    }
    return caps;
}

// Paints the picture pixels whose device position falls in the blit.
void Paint(HostPrintPage& page, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
           int32_t sourceX, int32_t sourceWidth, const uint8_t* row, int32_t bytesPerPixel) {
    int32_t d = page.divisor;
    // Picture pixel p stands for device position p * d, and rounding up finds the first one inside
    // the blit. With d 4, destX 10 and destWidth 10, x0 is 3 and x1 is 5, so pixels 3 and 4
    // (positions 12 and 16) are painted and 20 falls outside.
    int32_t x0 = std::max(0, (destX + d - 1) / d);
    int32_t y0 = std::max(0, (destY + d - 1) / d);
    // Widened to 64 bits so that a large position plus a large width cannot overflow.
    int64_t x1 = std::min<int64_t>(page.width, (int64_t(destX) + destWidth + d - 1) / d);
    int64_t y1 = std::min<int64_t>(page.height, (int64_t(destY) + destHeight + d - 1) / d);
    for (int32_t py = y0; py < y1; ++py)
        for (int32_t px = x0; px < x1; ++px) {
            int64_t offset = int64_t(px) * d - destX;
            // Multiplying before dividing keeps the scale exact. An offset of 2 in a destWidth of
            // 10 with a sourceWidth of 5 gives column sourceX + 1. The offset is below destWidth,
            // so the column stays inside the source span.
            int64_t column = sourceX + offset * sourceWidth / destWidth;
            const uint8_t* s = row + column * bytesPerPixel;
            uint8_t* out = &page.rgb[(size_t(py) * page.width + px) * 3];
            // Source pixels store blue first and the page stores red first. The fourth byte of a
            // 32-bit pixel is ignored.
            out[0] = s[2];
            out[1] = s[1];
            out[2] = s[0];
        }
}
} // namespace

uint32_t HostPrintPage::PixelAt(int32_t deviceX, int32_t deviceY) const {
    int32_t x = deviceX / divisor, y = deviceY / divisor;
    // The sign is tested on the device position because division rounds towards zero: -1 / 4 would
    // pass as pixel 0. Outside the page the answer is white, like blank paper.
    if (deviceX < 0 || deviceY < 0 || x >= width || y >= height)
        return 0xFFFFFF;
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

int32_t HostPrintEnumPrinters(std::vector<std::string>* names) {
    if (g_enumResult != HOST_PRINT_OK)
        return g_enumResult;
    names->clear();
    for (const HostPrinterConfig& p : g_printers)
        names->emplace_back(p.name);
    return HOST_PRINT_OK;
}

int32_t HostPrintGetDefaultName(std::string* name) {
    if (g_defaultResult != HOST_PRINT_OK)
        return g_defaultResult;
    if (g_default.empty())
        return HOST_PRINT_NONE;
    *name = g_default;
    return HOST_PRINT_OK;
}

HostPrinter HostPrintOpen(const std::string& name) {
    size_t index;
    const HostPrinterConfig* p = ByName(name, &index);
    if (p == nullptr || p->failOpen)
        return 0;
    HostPrinter handle = ++g_nextHandle;
    g_open[handle] = index;
    return handle;
}

void HostPrintClose(HostPrinter printer) {
    g_open.erase(printer);
}

int32_t HostPrintGetResolutions(HostPrinter printer, std::vector<HostPrintResolution>* list) {
    auto it = g_open.find(printer);
    if (it == g_open.end())
        return HOST_FAILED;
    const HostPrinterConfig& p = g_printers[it->second];
    // A reported count of -2 stands for the real number. Other values are returned as they are
    // while the list is limited to what exists: with 3 resolutions, a reported 5 returns 5 with 3
    // entries, and -1 returns -1 with none.
    int32_t count =
        p.reportedResolutionCount == -2 ? int32_t(p.resolutions.size()) : p.reportedResolutionCount;
    list->assign(p.resolutions.begin(),
                 p.resolutions.begin() +
                     std::clamp<int64_t>(count, 0, int64_t(p.resolutions.size())));
    return count;
}

bool HostPrintGetDefaultMode(HostPrinter printer, HostPrintDeviceMode* mode) {
    auto it = g_open.find(printer);
    if (it == g_open.end() || g_printers[it->second].failDeviceMode)
        return false;
    *mode = HostPrintDeviceMode{false, g_printers[it->second].dpiX, 0};
    return true;
}

bool HostPrintMergeMode(HostPrinter printer, HostPrintDeviceMode* mode) {
    auto it = g_open.find(printer);
    // The mode is only accepted or refused, never altered.
    return it != g_open.end() && !g_printers[it->second].failDeviceMode && mode != nullptr;
}

HostPrintContext HostPrintCreateContext(const std::string& printer,
                                        const HostPrintDeviceMode& mode) {
    size_t index;
    const HostPrinterConfig* p = ByName(printer, &index);
    if (p == nullptr || p->failDeviceContext)
        return 0;
    HostPrintContext handle = ++g_nextHandle;
    g_contexts[handle] = Context{index, mode, 0, false, false, {}};
    return handle;
}

bool HostPrintGetCaps(HostPrintContext context, HostPrintCaps* caps) {
    Context* c = FindContext(context);
    if (c == nullptr)
        return false;
    *caps = CapsOf(g_printers[c->printer], c->mode);
    return true;
}

bool HostPrintStartDocument(HostPrintContext context, const std::string& document) {
    Context* c = FindContext(context);
    if (c == nullptr || c->inDocument)
        return false;
    // The job is recorded at the start, so an abandoned document remains in the list with ended
    // false.
    g_jobs.push_back({g_printers[c->printer].name, HostString(document), c->mode, {}, {}, false});
    c->job = g_jobs.size() - 1;
    c->inDocument = true;
    return true;
}

bool HostPrintStartPage(HostPrintContext context) {
    Context* c = FindContext(context);
    if (c == nullptr || !c->inDocument || c->inPage)
        return false;
    const HostPrinterConfig& p = g_printers[c->printer];
    HostPrintCaps caps = CapsOf(p, c->mode);
    // A divisor below 1 is raised to 1, since the sizes below and Paint divide by it.
    int32_t d = std::max(1, p.pictureDivisor);
    c->page = HostPrintPage{};
    c->page.divisor = d;
    // Rounds up so a partial last pixel is kept: 10 device units with divisor 4 give 3 pixels.
    c->page.width = std::max(0, (caps.pageWidth + d - 1) / d);
    c->page.height = std::max(0, (caps.pageHeight + d - 1) / d);
    c->page.rgb.assign(size_t(c->page.width) * c->page.height * 3, 0xFF);
    c->inPage = true;
    return true;
}

bool HostPrintStretchRow(HostPrintContext context, int32_t destX, int32_t destY, int32_t destWidth,
                         int32_t destHeight, int32_t sourceX, int32_t sourceWidth,
                         const uint8_t* row, int32_t rowWidth, int32_t bitsPerPixel) {
    Context* c = FindContext(context);
    if (c == nullptr || !c->inPage)
        return false;
    const HostPrinterConfig& p = g_printers[c->printer];
    // Testing sourceX and rowWidth for negatives first keeps the subtraction from overflowing.
    // With rowWidth 10 and sourceX 8, a sourceWidth of 3 is refused because only 2 remain. A
    // maxBlitSourceWidth of 0 means no limit.
    bool ok = row != nullptr && (bitsPerPixel == 24 || bitsPerPixel == 32) && destWidth > 0 &&
              destHeight > 0 && sourceWidth > 0 && sourceX >= 0 && rowWidth >= 0 &&
              sourceWidth <= rowWidth - sourceX && p.canStretchBitmaps &&
              (p.maxBlitSourceWidth == 0 || sourceWidth <= p.maxBlitSourceWidth);
    // Refused blits are recorded too, with ok false, so tests can see what was attempted.
    g_jobs[c->job].blits.push_back({destX, destY, destWidth, destHeight, sourceX, sourceWidth, ok});
    if (ok)
        Paint(c->page, destX, destY, destWidth, destHeight, sourceX, sourceWidth, row,
              bitsPerPixel / 8);
    return ok;
}

bool HostPrintEndPage(HostPrintContext context) {
    Context* c = FindContext(context);
    if (c == nullptr || !c->inPage)
        return false;
    // Only ended pages reach the job. The moved-from page is replaced by a fresh one in
    // HostPrintStartPage.
    g_jobs[c->job].pages.push_back(std::move(c->page));
    c->inPage = false;
    return true;
}

bool HostPrintEndDocument(HostPrintContext context) {
    Context* c = FindContext(context);
    if (c == nullptr || !c->inDocument || c->inPage)
        return false;
    g_jobs[c->job].ended = true;
    c->inDocument = false;
    return true;
}

void HostPrintDeleteContext(HostPrintContext context) {
    // Deleting in mid-page loses that page, while the job stays in the list, not ended.
    g_contexts.erase(context);
}

void HostPrintAddPrinter(const HostPrinterConfig& config) {
    g_printers.push_back(config);
}
void HostPrintSetDefault(const std::string& name) {
    g_default = name;
}
void HostPrintSetEnumResult(int32_t result) {
    g_enumResult = result;
}
void HostPrintSetDefaultResult(int32_t result) {
    g_defaultResult = result;
}
const HostVector<HostPrintJob>& HostPrintJobs() {
    return g_jobs;
}

const HostPrintPage* HostPrintLastPage() {
    // Goes from the newest job backwards, passing over jobs that have no finished page.
    for (auto it = g_jobs.rbegin(); it != g_jobs.rend(); ++it)
        if (!it->pages.empty())
            return &it->pages.back();
    return nullptr;
}

bool HostPrintWritePage(const HostPrintPage& page, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // The page buffer is already in the byte order of a binary PPM, so it follows the header
    // unchanged.
    std::fprintf(f, "P6\n%d %d\n255\n", page.width, page.height);
    bool ok = std::fwrite(page.rgb.data(), 1, page.rgb.size(), f) == page.rgb.size();
    // The close comes first in the condition so that it also happens after a short write; its
    // result counts because buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}

int32_t HostPrintOpenCount() {
    // Printer handles and contexts are counted together, so 0 means both kinds were given back.
    return int32_t(g_open.size() + g_contexts.size());
}

void HostPrintReset() {
    g_printers.clear();
    g_default.clear();
    g_enumResult = HOST_PRINT_OK;
    g_defaultResult = HOST_PRINT_OK;
    g_jobs.clear();
    // Handles and contexts must go along with the printers, since they hold indices into that
    // list.
    g_open.clear();
    g_contexts.clear();
}
