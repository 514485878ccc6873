// Printing textures through the printing host, and the row converter of
// two-byte pixels.
#include "engine/graphics/r0_texture_draw.h"

#include "engine/graphics/r0_texture_blit.h"
#include "engine/host/host_print_fake.h"
#include "engine/platform/r0_print.h"
#include "engine/util/ut_string.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Prints textures to a fake host that keeps the jobs and their pages in memory, so the tests can
// read back names, page counts and pixels. A printer has to be set up with OnePrinter before a
// print can succeed; without it there is no default printer. The host's jobs and the printer list
// are shared between tests, so the fixture clears both before and after. Unlocked locks the
// texture once more to show that printing gave its own lock back.
class R0TexturePrintTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        HostPrintReset();
        R0PrinterListRelease();
    }
    void TearDown() override {
        HostPrintReset();
        R0PrinterListRelease();
        TextureDeviceTest::TearDown();
    }
    // One printer of 100 dots per inch, the default one.
    static void OnePrinter() {
        HostPrinterConfig p;
        p.name = "Desk";
        p.resolutions = {{100, 100}};
        p.dpiX = p.dpiY = 100;
        p.pageWidth = 850;
        p.pageHeight = 1100;
        HostPrintAddPrinter(p);
        HostPrintSetDefault("Desk");
        ASSERT_EQ(R0PrinterListInit(), 0);
    }
    static bool Unlocked(int32_t handle) {
        R0LockedSurface lock;
        const bool locks = R0TextureLock(handle, &lock) == 0 && lock.pixels != nullptr;
        R0TextureUnlock(&lock);
        return locks;
    }
};

TEST_F(R0TexturePrintTest, APrintRecordsOnePageAndLeavesTheTextureUnlocked) {
    OnePrinter();
    const int32_t handle = R0TextureCreate("certificate", 16, 8, 5, 0, 1);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(R0TextureFill(handle, red), 0);
    UtString name("Pet Certificate");
    const R0PrintLayout layout{0, 0, -1, 0, 0, 0, 4, 2}; // 4 x 2 inches at the top left
    EXPECT_TRUE(R0TexturePrint(handle, &name, &layout, 0));
    ASSERT_EQ(HostPrintJobs().size(), 1u);
    const HostPrintJob& job = HostPrintJobs()[0];
    EXPECT_EQ(std::string(job.document.c_str()), "Pet Certificate");
    EXPECT_EQ(job.pages.size(), 1u);
    ASSERT_NE(HostPrintLastPage(), nullptr);
    // 4 x 2 inches at 100 dots per inch cover 400 x 200 dots, so (200, 100) is the middle of the
    // picture.
    EXPECT_EQ(HostPrintLastPage()->PixelAt(200, 100), 0xFF0000u);
    EXPECT_TRUE(Unlocked(handle));
    // No document name prints under an empty one.
    EXPECT_TRUE(R0TexturePrint(handle, nullptr, nullptr, 0));
    EXPECT_EQ(std::string(HostPrintJobs()[1].document.c_str()), "");
    R0TextureRelease(handle);
}

TEST_F(R0TexturePrintTest, NothingToPrintGivesFalse) {
    const int32_t handle = R0TextureCreate("no printer", 8, 8, 8, 0, 1);
    EXPECT_FALSE(R0TexturePrint(handle, nullptr, nullptr, 0)); // no default printer
    EXPECT_TRUE(Unlocked(handle));
    OnePrinter();
    // The entry stays in the table without a device texture, so the handle is valid but has
    // nothing to print.
    ASSERT_EQ(R0TextureReleaseDevice(handle), 0);
    EXPECT_FALSE(R0TexturePrint(handle, nullptr, nullptr, 0)); // no surface
    EXPECT_FALSE(R0TexturePrint(0, nullptr, nullptr, 0));
    EXPECT_TRUE(HostPrintJobs().empty());
    EXPECT_FALSE(R0PrintSurface(nullptr, nullptr, nullptr, 0));
    R0TextureRelease(handle);
}

TEST(R0PixelRowConvert, TwoBytePixelsBecomeBlueGreenRed) {
    // Words are little-endian. In format 5, 00 7C is 0x7C00, full red, converted to 0, 0, 255; 00
    // 80 has just the alpha bit and turns black. In format 6, 0F F0 is 0xF00F, red with alpha, and
    // the alpha is dropped.
    const struct {
        int32_t format;
        std::vector<uint8_t> row, want;
    } rows[] = {
        {5,
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x80},
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
        {2, {0x00, 0xF8, 0xE0, 0x07}, {0, 0, 255, 0, 255, 0}},
        {6, {0x0F, 0xF0}, {0, 0, 255}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        // Filled with 0xAA so that a byte the converter leaves out shows.
        std::vector<uint8_t> out(r.want.size(), 0xAA);
        R0PixelRowConvert(r.row.data(), r.format, out.data(), 24, int32_t(r.row.size() / 2));
        EXPECT_EQ(out, r.want);
    }
}

} // namespace
