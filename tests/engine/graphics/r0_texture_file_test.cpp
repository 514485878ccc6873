// Textures written as JPEG pictures and as resource files.
#include "engine/graphics/r0_device_texture.h"

#include "engine/graphics/r0_texture.h"
#include "engine/host/host_file_fake.h"
#include "engine/platform/rs_record.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/location_sandbox.h"

#include "tests/engine/graphics/r0_jpeg_decode.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tests write textures into a sandbox's temporary folder, as JPEG pictures or as records, and
// read the files back to see what was stored. PictureSize decodes a written picture and returns
// its dimensions in a Size, with ok telling whether it decoded at all. Write failures are switched
// on through HostFileFailChangesFrom, where 0 switches them off again; that has to happen before a
// later write is expected to work.
struct Size {
    bool ok = false;
    uint32_t width = 0, height = 0;
};

// The size of the JPEG picture in the file.
Size PictureSize(const std::string& path) {
    // A file that cannot be opened yields no bytes here, so the decoder is given an empty buffer.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    const JpegDecoded d = JpegDecode(data);
    return {d.ok, d.width, d.height};
}

class TextureFileTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
    }
    void TearDown() override {
        // Resets the failures even when an ASSERT ended the test while they were switched on.
        HostFileFailChangesFrom(0);
        TextureDeviceTest::TearDown();
    }
    // The full path of a file that the texture functions reach through R0_LOC_TEMP_ID, for reading
    // it with a plain stream.
    std::string Temp(const char* name) { return sandbox.Tree().At("tmp") + "/" + name; }
    LocationSandbox sandbox;
};

TEST_F(TextureFileTest, JpegRectanglesAreClampedToTheTexture) {
    const int32_t handle = R0TextureCreate("Picture", 64, 32, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        uint32_t width, height;
    };
    // An end of 0 stands for the texture's own edge, and ends are exclusive. The second case keeps
    // 64 - 10 = 54 columns and 32 - 5 = 27 rows; in the third the start moves up to 0, which
    // leaves 20 x 10.
    const Case cases[] = {
        {"whole", 0, 0, 0, 0, 64, 32},
        {"past the right and bottom", 10, 5, 400, 300, 54, 27},
        {"negative start", -5, -5, 20, 10, 20, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "out.jpg", c.x0, c.y0, c.x1, c.y1), 0)
            << c.name;
        Size size = PictureSize(Temp("out.jpg"));
        ASSERT_TRUE(size.ok) << c.name;
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
    // Empty rectangles and bad handles write nothing.
    EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "empty.jpg", 20, 0, 10, 0), 1);
    // The start equals the width of 64 and the end of 0 also means 64, so no column is left.
    EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "empty.jpg", 64, 0, 0, 0), 1);
    EXPECT_EQ(R0TextureWriteJpeg(0, R0_LOC_TEMP_ID, "empty.jpg", 0, 0, 0, 0), 1);
    // One check serves the three refused calls, since they share the file name.
    EXPECT_FALSE(FlFileExists(R0_LOC_TEMP_ID, "empty.jpg"));
    // The last argument picks the kind of file: 1 a JPEG picture, 2 a record.
    EXPECT_EQ(R0TextureSave(handle, R0_LOC_TEMP_ID, "whole.jpg", 1), 0);
    EXPECT_EQ(PictureSize(Temp("whole.jpg")).width, 64u);
}

TEST_F(TextureFileTest, AFileThatCannotBeWrittenGivesOneAndTheProgramGoesOn) {
    const int32_t handle = R0TextureCreate("Picture", 64, 64, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "no/such/folder.jpg", 0, 0, 0, 0), 1);
    HostFileFailChangesFrom(2); // the open succeeds, every write fails
    EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "fails.jpg", 0, 0, 0, 0), 1);
    HostFileFailChangesFrom(0);
    EXPECT_EQ(R0TextureWriteJpeg(handle, R0_LOC_TEMP_ID, "works.jpg", 0, 0, 0, 0), 0);
    EXPECT_TRUE(PictureSize(Temp("works.jpg")).ok);
    R0LockedSurface lock{};
    EXPECT_EQ(R0TextureLock(handle, &lock), 0); // never left locked
    EXPECT_NE(lock.pixels, nullptr);
    R0TextureUnlock(&lock);
}

TEST_F(TextureFileTest, AWriteStoppedAtAnyStepLeavesThePictureThatWasThere) {
    const int32_t wide = R0TextureCreate("Wide", 64, 32, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    const int32_t small = R0TextureCreate("Small", 16, 16, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    ASSERT_EQ(R0TextureWriteJpeg(wide, R0_LOC_TEMP_ID, "keep.jpg", 0, 0, 0, 0), 0);
    bool written = false;
    // The failure point moves one file change further each round, until it lies behind the last
    // change the write makes and the write succeeds.
    for (uint64_t failAt = 1; failAt < 20 && !written; ++failAt) {
        SCOPED_TRACE(failAt);
        HostFileFailChangesFrom(failAt);
        written = R0TextureWriteJpeg(small, R0_LOC_TEMP_ID, "keep.jpg", 0, 0, 0, 0) == 0;
        // Switched off before the check, so that the next round starts without failures.
        HostFileFailChangesFrom(0);
        const Size size = PictureSize(Temp("keep.jpg"));
        ASSERT_TRUE(size.ok);
        // The two widths tell the pictures apart: 64 is the old one, 16 the new one. A
        // half-written file would already fail the decode above.
        EXPECT_EQ(size.width, written ? 16u : 64u);
    }
    // Shows that the loop ended with a successful write and not at its limit of 20.
    EXPECT_TRUE(written);
}

TEST_F(TextureFileTest, ASavedRecordLoadsBackAsAResourceFile) {
    const int32_t handle = R0TextureCreate("Saved", 8, 8, R0_PIXEL_FORMAT_A8R8G8B8, 0, 2);
    ASSERT_EQ(R0TextureSave(handle, R0_LOC_TEMP_ID, "saved.rec", 2), 0);
    uint32_t total = 0;
    RsRecord* record = RsRecordLoad(R0_LOC_TEMP_ID, "saved.rec", &total);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(total, R0TextureGetRecordSize(handle));
    EXPECT_EQ(record->kind, 6);
    // Key and size are read while the handle is still valid.
    const uint32_t key = R0TextureGetKey(handle);
    // Released before the load, so that the texture that comes back is built from the record and
    // is not the entry it was saved from.
    R0TextureRelease(handle);
    const int32_t back = R0TextureCreateFromStored(RsRecordGetData(record), record->size);
    EXPECT_EQ(R0TextureGetKey(back), key);
    EXPECT_EQ(R0TextureEntry(back)->levels, 2);
    // The loaded record belongs to the caller. It is freed only after the texture has been made,
    // because the stored data lies inside it.
    R0MemFree(record);
    EXPECT_EQ(R0TextureSave(back, R0_LOC_TEMP_ID, "x.rec", 3), 1);
}

} // namespace

namespace {

TEST_F(TextureFileTest, TheJpegQualityIsCheckedAndOutlivesTheTablesStart) {
    const int32_t saved = R0TextureGetJpegQuality();
    // 5 to 100 is the accepted range. A refused value leaves the quality as it was.
    EXPECT_EQ(R0TextureSetJpegQuality(4), 1);
    EXPECT_EQ(R0TextureSetJpegQuality(101), 1);
    EXPECT_EQ(R0TextureGetJpegQuality(), saved);
    ASSERT_EQ(R0TextureSetJpegQuality(55), 0);
    // Freeing and starting the table again must not bring back a default, as the quality may be
    // set before the table starts.
    R0TextureFreeAll();
    ASSERT_EQ(R0TextureTableInit(0, 100), 0); // as the graphics start-up does after the game's
    EXPECT_EQ(R0TextureGetJpegQuality(), 55);
    EXPECT_EQ(R0TextureSetJpegQuality(5), 0);
    EXPECT_EQ(R0TextureSetJpegQuality(100), 0);
    // The quality outlasts the table, so later tests would see it if it were not put back.
    R0TextureSetJpegQuality(saved);
}

} // namespace
