/*
 * Checks a fake print spooler and the pages drawn through it. Printers are added from a
 * configuration and opened by name; a drawing context then goes through document, page and blits,
 * in that order. Finished pages stay readable as pictures after the context is deleted.
 */
#include "engine/host/host_print_fake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {
struct HostPrintTest : ::testing::Test {
    void SetUp() override { HostPrintReset(); }
    void TearDown() override { HostPrintReset(); }
};

// Both tests start from this printer and change the fields they need.
HostPrinterConfig Printer() {
    HostPrinterConfig p;
    p.name = "Ink";
    p.resolutions = {{300, 300}, {600, 600}};
    p.pageWidth = 100;
    p.pageHeight = 200;
    p.dpiX = p.dpiY = 10;
    return p;
}
} // namespace

TEST_F(HostPrintTest, SpoolerListsPrintersAndTheDefault) {
    std::vector<std::string> names;
    EXPECT_EQ(HostPrintEnumPrinters(&names), HOST_PRINT_OK);
    EXPECT_TRUE(names.empty());
    HostPrintAddPrinter(Printer());
    std::string name;
    // Adding a printer does not make it the default.
    EXPECT_EQ(HostPrintGetDefaultName(&name), HOST_PRINT_NONE);
    HostPrintSetDefault("Ink");
    EXPECT_EQ(HostPrintGetDefaultName(&name), HOST_PRINT_OK);
    EXPECT_EQ(name, "Ink");
    HostPrintSetEnumResult(HOST_PRINT_NO_MEMORY);
    EXPECT_EQ(HostPrintEnumPrinters(&names), HOST_PRINT_NO_MEMORY);

    HostPrinterConfig many = Printer();
    many.name = "Many";
    // The reported count overrides the real one: the call returns 40 while the list gets 2
    // entries, so a caller must not index the list by the returned number.
    many.reportedResolutionCount = 40;
    HostPrintAddPrinter(many);
    HostPrinter p = HostPrintOpen("Many");
    std::vector<HostPrintResolution> list;
    EXPECT_EQ(HostPrintGetResolutions(p, &list), 40);
    EXPECT_EQ(list.size(), 2u);
    HostPrintClose(p);
    EXPECT_EQ(HostPrintOpen("Nobody"), 0u);
    EXPECT_EQ(HostPrintOpenCount(), 0);
}

TEST_F(HostPrintTest, BlitsPaintThePagePicture) {
    HostPrinterConfig config = Printer();
    config.maxBlitSourceWidth = 3;
    // The picture is kept at half size: the landscape page is 200 wide, the stored picture 100.
    // PixelAt still takes page coordinates.
    config.pictureDivisor = 2;
    HostPrintAddPrinter(config);
    HostPrintContext dc = HostPrintCreateContext("Ink", {true, 600, 3});
    ASSERT_NE(dc, 0u);
    HostPrintCaps caps;
    ASSERT_TRUE(HostPrintGetCaps(dc, &caps));
    EXPECT_EQ(caps.pageWidth, 200); // landscape
    // A page cannot start before its document has.
    EXPECT_FALSE(HostPrintStartPage(dc));
    ASSERT_TRUE(HostPrintStartDocument(dc, "Doc"));
    ASSERT_TRUE(HostPrintStartPage(dc));
    // Blue, green, red byte order; red then green pixels.
    const uint8_t row[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_FALSE(HostPrintStretchRow(dc, 0, 0, 40, 4, 0, 4, row, 4, 24)); // too wide
    // Two source pixels are stretched over 20 columns, ten each: red covers 10 to 19 and green 20
    // to 29, on rows 10 to 13.
    EXPECT_TRUE(HostPrintStretchRow(dc, 10, 10, 20, 4, 0, 2, row, 4, 24));
    // Starting at pixel 3 and taking 2 would need five pixels, but the row has four.
    EXPECT_FALSE(HostPrintStretchRow(dc, 10, 10, 20, 4, 3, 2, row, 4, 24)); // past the row
    ASSERT_TRUE(HostPrintEndPage(dc));
    ASSERT_TRUE(HostPrintEndDocument(dc));
    HostPrintDeleteContext(dc);

    const HostPrintPage* page = HostPrintLastPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 100);
    EXPECT_EQ(page->PixelAt(10, 10), 0xFF0000u);
    EXPECT_EQ(page->PixelAt(18, 12), 0xFF0000u);
    EXPECT_EQ(page->PixelAt(20, 12), 0x00FF00u);
    EXPECT_EQ(page->PixelAt(30, 10), 0xFFFFFFu);
    EXPECT_EQ(page->PixelAt(10, 14), 0xFFFFFFu);
    ASSERT_EQ(HostPrintJobs().size(), 1u);
    // The two refused blits are recorded along with the good one.
    EXPECT_EQ(HostPrintJobs()[0].blits.size(), 3u);
    EXPECT_TRUE(HostPrintJobs()[0].ended);

    std::string path = ::testing::TempDir() + "host_print_page.ppm";
    ASSERT_TRUE(HostPrintWritePage(*page, path));
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    EXPECT_EQ(magic, "P6");
    std::remove(path.c_str());
}
