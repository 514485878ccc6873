/*
 * Runs printer listing and image printing against a fake print host. A test describes printers,
 * adds them to the host, builds the list with R0PrinterListInit and prints; the fake then shows
 * the jobs, their blits and a reduced picture of the page. Messages arrive through the debug sink
 * in the fixture's trace string. Test images carry column and row in their colours, so a pixel on
 * the page tells which source pixel it came from. A test that changes printers midway resets the
 * host, releases the list and builds it again, in that order.
 */
#include "engine/host/host_os_fake.h"
#include "engine/host/host_print_fake.h"
#include "engine/platform/r0_print.h"
#include "engine/util/ut_debug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The user pointer is the fixture's trace string. Text is appended, so a test clears the string
// before the step whose messages it compares.
void Collect(const char* text, void* user) {
    static_cast<std::string*>(user)->append(text);
}

// Host and printer list are global, so they are emptied both before and after a test.
struct R0PrintTest : ::testing::Test {
    std::string trace;
    void SetUp() override {
        HostPrintReset();
        R0PrinterListRelease();
        UtDebugSetSink(Collect, &trace);
    }
    void TearDown() override {
        // The sink holds a pointer to trace, a member of this fixture, and must be detached before
        // the fixture is destroyed.
        UtDebugSetSink(nullptr, nullptr);
        HostPrintReset();
        R0PrinterListRelease();
    }

    // A letter page at the given dots per inch, kept at 1/divisor.
    static HostPrinterConfig Letter(const std::string& name, int32_t dpiX, int32_t dpiY,
                                    int32_t divisor) {
        HostPrinterConfig p;
        p.name = name;
        p.resolutions = {{dpiX, dpiY}};
        p.dpiX = dpiX;
        p.dpiY = dpiY;
        // Multiplying before dividing keeps the half inch in integers: 300 dots per inch give
        // 2550, and the height below gives 3300.
        p.pageWidth = dpiX * 17 / 2;
        p.pageHeight = dpiY * 11;
        p.pictureDivisor = divisor;
        return p;
    }

    // Makes the given printer the default and builds the list. The printer has to be added first,
    // as the list is taken from what the host holds at that moment.
    static void UseOnly(const HostPrinterConfig& config) {
        HostPrintAddPrinter(config);
        HostPrintSetDefault(std::string(config.name));
        ASSERT_EQ(R0PrinterListInit(), 0);
    }
};

// An image of 24-bit pixels whose colour encodes its column and row.
struct TestImage {
    // The record points into this vector, so it is valid only as long as the image lives.
    std::vector<uint8_t> pixels;
    R0PrintImageRecord record;
    TestImage(int32_t width, int32_t height) : pixels(size_t(width) * height * 3) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
                // Column and row are cut to a byte: column 473 is stored as 217 and row 404 as
                // 148. Checks on larger images must compare modulo 256.
                p[0] = uint8_t(x); // blue
                p[1] = uint8_t(y); // green
                p[2] = 7;          // red
            }
        // Rows are packed without padding, so a row is exactly width times 3 bytes.
        record = {width, height, width * 3, 3, pixels.data(), 0};
    }
};

// The area the successful blits of a job cover, and whether each printed
// row starts where the one before ended.
struct Coverage {
    // The bounds start inverted, so the first successful blit sets all four. A job without one
    // leaves them inverted.
    int32_t top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
    bool gapless = true;
};

// Expects the blits in printing order, from the top down. Blits with the same destY are pieces of
// one row.
Coverage Cover(const HostPrintJob& job) {
    Coverage c;
    int32_t rowTop = INT32_MIN, rowBottom = INT32_MIN;
    for (const HostPrintBlit& b : job.blits) {
        // A refused blit put nothing on the page; the smaller pieces sent in its place are counted
        // instead.
        if (!b.succeeded)
            continue;
        if (b.destY != rowTop) { // the next row
            // INT32_MIN means no row has been seen yet. After a row from 0 to 4 the next must
            // start at 4; a start at 3 or 5 clears the flag.
            if (rowBottom != INT32_MIN && b.destY != rowBottom)
                c.gapless = false;
            rowTop = b.destY;
            rowBottom = b.destY + b.destHeight;
        }
        c.top = std::min(c.top, b.destY);
        c.bottom = std::max(c.bottom, b.destY + b.destHeight);
        c.left = std::min(c.left, b.destX);
        c.right = std::max(c.right, b.destX + b.destWidth);
    }
    return c;
}
} // namespace

TEST_F(R0PrintTest, ListCutsNamesAndCountsAndReadsResolutions) {
    for (int i = 0; i < 33; ++i) {
        HostPrinterConfig p = Letter(i == 1 ? "" : "P" + std::to_string(i), 300, 300, 100);
        if (i == 2) {
            // The count claims 40 resolutions while the configuration lists only one.
            p.reportedResolutionCount = 40;
        } else if (i == 3) {
            p.reportedResolutionCount = -1;
        } else if (i == 4) {
            p.resolutions = {{300, 300}, {600, 600}, {1200, 600}};
        }
        HostPrintAddPrinter(p);
    }
    ASSERT_EQ(R0PrinterListInit(), 0);
    // Of the 33 printers added the list keeps 31, so the valid indices are 0 to 30 and index 31
    // below gives null.
    EXPECT_EQ(R0PrinterCount(), 31);
    EXPECT_EQ(R0PrinterIsAvailable(), 1);
    EXPECT_STREQ(R0PrinterGet(1)->name, "Printer1");
    // 40 resolutions give one entry of the page size in pixels.
    EXPECT_EQ(R0PrinterGet(2)->resolutionCount, 1);
    EXPECT_EQ(R0PrinterGet(2)->resolutions[0].x, 2550);
    EXPECT_EQ(R0PrinterGet(2)->resolutions[0].y, 3300);
    // A negative count is passed on as it came and is not turned into an entry.
    EXPECT_EQ(R0PrinterGet(3)->resolutionCount, -1);
    EXPECT_EQ(R0PrinterGet(4)->resolutionCount, 3);
    EXPECT_EQ(R0PrinterGet(4)->resolutions[2].x, 1200);
    EXPECT_EQ(R0PrinterGet(31), nullptr);
    // Whatever the listing opened on the host has been closed again.
    EXPECT_EQ(HostPrintOpenCount(), 0);
    R0PrinterListRelease();
    EXPECT_EQ(R0PrinterIsAvailable(), 0);
}

TEST_F(R0PrintTest, Windows9xPrintersGetThePageSize) {
    const HostOsVersion win98{HOST_OS_PLATFORM_WIN9X, 4, 10};
    // Must be set before the list is built, since that is when the resolutions are read. The
    // printer offers 300 by 300, yet the entry becomes the page size in pixels.
    HostOsSetVersion(&win98);
    HostPrintAddPrinter(Letter("Ink", 300, 300, 100));
    ASSERT_EQ(R0PrinterListInit(), 0);
    // The real version is put back before the checks, which could leave the test early and pass
    // the fake version on to other tests.
    HostOsReset();
    ASSERT_EQ(R0PrinterGet(0)->resolutionCount, 1);
    EXPECT_EQ(R0PrinterGet(0)->resolutions[0].x, 2550);
    EXPECT_EQ(R0PrinterGet(0)->resolutions[0].y, 3300);
}

TEST_F(R0PrintTest, ListFailuresLeaveItEmpty) {
    HostPrintAddPrinter(Letter("Ink", 300, 300, 100));
    const struct {
        int32_t result;
        const char* trace;
    } cases[] = {{HOST_PRINT_NO_MEMORY, "Out of memory\n"},
                 {HOST_PRINT_FAILED, "Failed to enumerate printers\n"}};
    for (const auto& c : cases) {
        trace.clear();
        // A printer is present, so the empty list comes from the forced result and not from a host
        // without printers.
        HostPrintSetEnumResult(c.result);
        EXPECT_EQ(R0PrinterListInit(), -1);
        EXPECT_EQ(R0PrinterIsAvailable(), 0);
        EXPECT_EQ(trace, c.trace);
    }
    HostPrintReset();
    trace.clear();
    // Having no printers is a success with an empty list, unlike the two failures above, and is
    // still reported in the trace.
    EXPECT_EQ(R0PrinterListInit(), 0);
    EXPECT_EQ(trace, "No printers to enumerate\n");
}

TEST_F(R0PrintTest, DefaultPrinterIsFoundByExactName) {
    HostPrintAddPrinter(Letter("Ink", 300, 300, 100));
    HostPrintAddPrinter(Letter("Laser", 300, 300, 100));
    ASSERT_EQ(R0PrinterListInit(), 0);
    HostPrintSetDefault("Laser");
    EXPECT_EQ(R0PrinterFindDefault(), 1);
    // The comparison is case-sensitive: "laser" does not find "Laser", and no other printer is
    // taken instead.
    HostPrintSetDefault("laser");
    EXPECT_EQ(R0PrinterFindDefault(), R0_PRINTER_NONE);
    const struct {
        int32_t result;
        const char* trace;
    } cases[] = {{HOST_PRINT_NONE, "No default printer selected\n"},
                 {HOST_PRINT_FAILED, "Failed to enumerate default printer\n"},
                 {HOST_PRINT_NO_MEMORY, "Out of memory\n"}};
    for (const auto& c : cases) {
        trace.clear();
        HostPrintSetDefaultResult(c.result);
        EXPECT_EQ(R0PrinterFindDefault(), R0_PRINTER_NONE);
        EXPECT_EQ(trace, c.trace);
    }
}

TEST_F(R0PrintTest, NoDefaultPrinterPrintsNothing) {
    TestImage image(4, 4);
    // The first attempt has no printer list at all; the second, below, has a printer but no
    // default. Both return 0 without starting a job.
    EXPECT_EQ(R0PrintImage(&image.record, "Pet Certificate", nullptr, 1), 0);
    HostPrintAddPrinter(Letter("Ink", 300, 300, 100));
    ASSERT_EQ(R0PrinterListInit(), 0);
    EXPECT_EQ(R0PrintImage(&image.record, "Pet Certificate", nullptr, 1), 0);
    EXPECT_TRUE(HostPrintJobs().empty());
}

TEST_F(R0PrintTest, SixInchSquareCentredAt600Dpi) {
    UseOnly(Letter("Ink", 600, 600, 10));
    TestImage image(474, 405);
    // The first four values are the source rectangle, where zeros mean the whole image. The last
    // four are position and size in inches.
    R0PrintPlacement place{0, 0, 0, 0, 0, 0, 6, 6};
    ASSERT_EQ(R0PrintImage(&image.record, "Vevoraro Dirovozavu", &place, 14), 1);
    ASSERT_EQ(HostPrintJobs().size(), 1u);
    const HostPrintJob& job = HostPrintJobs()[0];
    EXPECT_EQ(job.document, "Vevoraro Dirovozavu");
    EXPECT_EQ(job.mode.quality, 600);
    EXPECT_EQ(job.mode.dither, 3);
    EXPECT_FALSE(job.mode.landscape);
    EXPECT_TRUE(job.ended);
    Coverage c = Cover(job);
    // 6 inches at 600 dots are 3600 device pixels. The page is 5100 wide, which leaves 750 on the
    // left.
    EXPECT_EQ(c.right - c.left, 3600);
    EXPECT_EQ(c.left, (5100 - 3600) / 2);
    EXPECT_TRUE(c.gapless);
    // The aspect is kept: 405 rows at 3600 / 474 device pixels each.
    int32_t height = int32_t(405 * 3600.0 / 474);
    // 405 * 3600 / 474 is 3075.9, cut to 3075, and the top margin is then 1762. One pixel of slack
    // allows for either way of rounding.
    EXPECT_NEAR(c.bottom - c.top, height, 1);
    EXPECT_NEAR(c.top, (6600 - height) / 2, 1);
    // The page picture shows the image's corners where they belong.
    const HostPrintPage* page = HostPrintLastPage();
    ASSERT_NE(page, nullptr);
    // (The picture is kept at a tenth: compare blocks well inside.)
    auto near = [page](int32_t x, int32_t y, int32_t column, int32_t row) {
        // The page pixel holds red from bit 16, green from bit 8 and blue in the low byte, so
        // green gives the row and blue the column.
        uint32_t p = page->PixelAt(x, y);
        // A picture pixel stands for 10 device pixels, about 1.3 image columns, hence the slack of
        // 2.
        return (p >> 16) == 7 && std::abs(int32_t((p >> 8) & 0xFF) - (row & 0xFF)) <= 2 &&
               std::abs(int32_t(p & 0xFF) - (column & 0xFF)) <= 2;
    };
    EXPECT_TRUE(near(c.left + 10, c.top + 10, 1, 1));
    EXPECT_TRUE(near(c.right - 2, c.bottom - 2, 473, 404));
    // 1800 of 3600 is half the width, column 237 of 474. 1500 of 3075.9 falls in row 197 of 405.
    EXPECT_TRUE(near(c.left + 1800, c.top + 1500, 237, 197));
    // Just left of the image and just below it the paper must still be white.
    EXPECT_EQ(page->PixelAt(c.left - 20, c.top + 20), 0xFFFFFFu);
    EXPECT_EQ(page->PixelAt(c.left + 20, c.bottom + 20), 0xFFFFFFu);
}

TEST_F(R0PrintTest, KeepAspectFollowsTheDeviceDpiRatio) {
    // 600 by 300 dpi: a 100 x 50 picture 2 inches wide is 1 inch high.
    UseOnly(Letter("Wide", 600, 300, 10));
    TestImage image(100, 50);
    // A height of 0 leaves the height to be worked out from the width and the image's shape.
    R0PrintPlacement place{0, 0, 0, 0, 1, 1, 2, 0};
    ASSERT_EQ(R0PrintImage(&image.record, nullptr, &place, 8), 1);
    Coverage c = Cover(HostPrintJobs()[0]);
    // 2 inches at 600 dots are 1200 pixels, 12 per column. 50 rows of 12 would be 600, halved to
    // 300 because the vertical resolution is half the horizontal.
    EXPECT_EQ(c.right - c.left, 1200);
    EXPECT_EQ(c.bottom - c.top, 300);
    EXPECT_EQ(c.left, 600);
    EXPECT_EQ(c.top, 300);
    // A null document name reaches the host as an empty one.
    EXPECT_EQ(HostPrintJobs()[0].document, "");
}

TEST_F(R0PrintTest, QualityIsTheBestSquareResolution) {
    // The largest resolution equal in both directions wins wherever it stands in the list, so 1200
    // by 600 loses to 600 by 600. With no square one the 360 of the only entry is used, and an
    // empty list gives -4.
    const struct {
        std::vector<HostPrintResolution> list;
        int32_t quality;
    } cases[] = {{{{300, 300}, {1200, 600}, {600, 600}}, 600},
                 {{{360, 180}, {720, 720}, {600, 600}}, 720},
                 {{{360, 180}}, 360},
                 {{}, -4}};
    TestImage image(4, 4);
    for (const auto& c : cases) {
        HostPrintReset();
        R0PrinterListRelease();
        HostPrinterConfig p = Letter("Ink", 100, 100, 10);
        // Replaces the single resolution that Letter put in.
        p.resolutions.assign(c.list.begin(), c.list.end());
        UseOnly(p);
        ASSERT_EQ(R0PrintImage(&image.record, "x", nullptr, 0), 1);
        EXPECT_EQ(HostPrintJobs()[0].mode.quality, c.quality);
    }
}

TEST_F(R0PrintTest, LandscapeWithoutPlacementFillsThePage) {
    UseOnly(Letter("Ink", 100, 100, 10));
    TestImage image(512, 370);
    ASSERT_EQ(R0PrintImage(&image.record, "Pet Certificate", nullptr, R0_PRINT_LANDSCAPE), 1);
    const HostPrintJob& job = HostPrintJobs()[0];
    EXPECT_TRUE(job.mode.landscape);
    Coverage c = Cover(job);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    // The page of 850 by 1100 is turned on its side. Without a placement the image is stretched
    // over all of it and its shape is not kept.
    EXPECT_EQ(c.right, 1100);
    EXPECT_EQ(c.bottom, 850);
    EXPECT_TRUE(c.gapless);
}

TEST_F(R0PrintTest, FractionalRowScaleKeepsTheFullHeight) {
    HostPrinterConfig p = Letter("Ink", 10, 10, 1);
    UseOnly(p);
    TestImage image(10, 10);
    // 4.7 inches at 10 dots are 47 device rows for 10 image rows, 4.7 each. Rounding every row
    // down would print 40 and rounding up 50, so the heights have to vary to add up to 47.
    R0PrintPlacement place{0, 0, 0, 0, 0, 0, 1, 4.7f};
    ASSERT_EQ(R0PrintImage(&image.record, "x", &place, 0), 1);
    const HostPrintJob& job = HostPrintJobs()[0];
    Coverage c = Cover(job);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.bottom, 47);
    EXPECT_TRUE(c.gapless);
    ASSERT_EQ(job.blits.size(), 10u);
    int32_t tall = 0;
    for (const HostPrintBlit& b : job.blits)
        tall += b.destHeight == 5;
    EXPECT_EQ(tall, 7); // 3 rows of 4 and 7 of 5
    // The bottom device row shows image row 9. The image is 10 pixels wide on paper, so x 5 is
    // column 5.
    EXPECT_EQ(HostPrintLastPage()->PixelAt(5, 46), 0x070905u);
}

TEST_F(R0PrintTest, NothingPrintedIsNoSuccess) {
    UseOnly(Letter("Ink", 10, 10, 1));
    TestImage image(10, 10);
    // 0.05 inches at 10 dots leave no whole row to print, and the call must return 0 and not
    // report a printed page.
    R0PrintPlacement place{0, 0, 0, 0, 0, 0, 1, 0.05f}; // half a device row
    EXPECT_EQ(R0PrintImage(&image.record, "x", &place, 0), 0);
}

TEST_F(R0PrintTest, RefusedBlitsAreSentInPieces) {
    HostPrinterConfig p = Letter("Narrow", 10, 10, 1);
    // The host refuses any blit wider than 3 source pixels, so a full row of 10 has to be split.
    p.maxBlitSourceWidth = 3;
    UseOnly(p);
    TestImage image(10, 2);
    R0PrintPlacement place{0, 0, 0, 0, 0, 0, 2, 0.2f};
    ASSERT_EQ(R0PrintImage(&image.record, "x", &place, 0), 1);
    // Collects only the accepted pieces of the topmost row: 10 columns go out as 3, 3, 3 and 1.
    std::vector<int32_t> pieces;
    for (const HostPrintBlit& b : HostPrintJobs()[0].blits)
        if (b.succeeded && b.destY == 0)
            pieces.push_back(b.sourceWidth);
    EXPECT_EQ(pieces, (std::vector<int32_t>{3, 3, 3, 1}));
    const HostPrintPage* page = HostPrintLastPage();
    // 10 columns over 20 device pixels make each column 2 wide, so x 19 shows column 9. A piece
    // put in the wrong place would break the sequence.
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(page->PixelAt(x, 0), 0x070000u | uint32_t(x / 2)) << x;

    HostPrintReset();
    R0PrinterListRelease();
    // With -1 even the smallest piece is refused, so splitting cannot help and the print fails.
    p.maxBlitSourceWidth = -1;
    UseOnly(p);
    trace.clear();
    EXPECT_EQ(R0PrintImage(&image.record, "x", &place, 0), 0);
    EXPECT_EQ(trace, "StretchDIBits() failed\n");
    // The failure path has to close what it opened on the printer.
    EXPECT_EQ(HostPrintOpenCount(), 0);
}

TEST_F(R0PrintTest, PrintersThatCannotPrintBitmapsAreRefused) {
    // Each entry spoils one property of a printer that works otherwise, which ties the message to
    // that property alone.
    const struct {
        void (*spoil)(HostPrinterConfig&);
        const char* trace;
    } cases[] = {
        {[](HostPrinterConfig& p) { p.plotter = true; },
         "Trying to print graphics to a non-graphic printer\n"},
        {[](HostPrinterConfig& p) { p.canBlit = false; }, "Cannot blit to printer device\n"},
        {[](HostPrinterConfig& p) { p.canStretchBitmaps = false; },
         "Printer does not support stretch blt\n"},
        {[](HostPrinterConfig& p) { p.failDeviceMode = true; },
         "Failed to create a printer device mode\n"},
        {[](HostPrinterConfig& p) { p.failDeviceContext = true; },
         "Failed to create a printer device context\n"},
    };
    TestImage image(4, 4);
    for (const auto& c : cases) {
        HostPrintReset();
        R0PrinterListRelease();
        HostPrinterConfig p = Letter("Ink", 100, 100, 10);
        c.spoil(p);
        UseOnly(p);
        // Cleared after the list is built, so that only messages of the print call are compared.
        trace.clear();
        EXPECT_EQ(R0PrintImage(&image.record, "x", nullptr, 0), 0) << c.trace;
        EXPECT_EQ(trace, c.trace);
        EXPECT_TRUE(HostPrintJobs().empty());
        EXPECT_EQ(HostPrintOpenCount(), 0);
    }
}

TEST_F(R0PrintTest, BadImagesAndSourceRectanglesAreRefused) {
    UseOnly(Letter("Ink", 100, 100, 10));
    TestImage image(4, 4);
    // The image has columns 0 to 3, so a start at column 4 lies outside. The other two have a
    // negative row and a negative width.
    const R0PrintPlacement places[] = {
        {4, 0, 0, 0, 0, 0, 1, 1}, {0, -1, 0, 0, 0, 0, 1, 1}, {0, 0, -2, 0, 0, 0, 1, 1}};
    for (const R0PrintPlacement& place : places)
        EXPECT_EQ(R0PrintImage(&image.record, "x", &place, 0), 0);
    R0PrintImageRecord bad = image.record;
    // Four pixels of 3 bytes need 12 bytes, so a row of 11 would make the last pixel run into the
    // next row.
    bad.rowBytes = 11;
    EXPECT_EQ(R0PrintImage(&bad, "x", nullptr, 0), 0);
    bad = image.record;
    bad.pixelSize = 1;
    EXPECT_EQ(R0PrintImage(&bad, "x", nullptr, 0), 0);
    EXPECT_EQ(R0PrintImage(nullptr, "x", nullptr, 0), 0);
    EXPECT_TRUE(HostPrintJobs().empty());

    // A source rectangle is cut to the image, and two-byte pixels are
    // converted to 24 bits.
    const uint8_t red565[] = {0x00, 0xF8, 0x00, 0xF8};
    // Each pixel is stored low byte first, so 0x00, 0xF8 reads 0xF800: all five red bits set, the
    // others clear. Widened to 8 bits a channel that is 0xFF0000.
    R0PrintImageRecord small{2, 1, 4, 2, red565, 2}; // format 2: red 5, green 6, blue 5
    // Starting at column 1 of 2 and asking for 5 leaves one column.
    R0PrintPlacement cut{1, 0, 5, 0, 0, 0, 1, 1};
    ASSERT_EQ(R0PrintImage(&small, "x", &cut, 0), 1);
    EXPECT_EQ(HostPrintJobs()[0].blits[0].sourceWidth, 1);
    EXPECT_EQ(HostPrintLastPage()->PixelAt(50, 50), 0xFF0000u);
}
