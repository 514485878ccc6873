// Mask bitmaps: records decoded once into a bitmap kept with the record,
// broken records refused and left as they were, the pixel operations and
// the combines between masks and into textures.
#include "engine/graphics/r0_mask.h"

#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/mask_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Records are prepared on a level heap, whose reset drops their bitmaps,
// so no test leaves one behind.
class MaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RsRecordSetPreparer(RS_RECORD_MASK, R0MaskPrepare);
        // The blit flags are shared state that the tests change, so the old value is put back in
        // TearDown.
        saved_ = R0TextureGetBlitFlags();
    }
    void TearDown() override {
        R0TextureSetBlitFlags(saved_);
        RsRecordSetPreparer(RS_RECORD_MASK, nullptr);
        R0MemHeapReset(1);
    }
    // The record is the vector's own storage, so the vector must neither grow nor go away while
    // the record or its bitmap is in use.
    static RsRecord* AsRecord(Bytes& bytes) { return reinterpret_cast<RsRecord*>(bytes.data()); }
    // The record's own bitmap, prepared on the level heap.
    static R0Bitmap* Own(Bytes& bytes) {
        const R0HeapIndex saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        // A last argument of 0 asks for the bitmap kept with the record; 1, used further down,
        // gives a separate copy.
        R0Bitmap* mask = R0MaskFromRecord(AsRecord(bytes), 0, 2, 0);
        R0MemSetCurrentHeap(saved);
        return mask;
    }
    static Bytes Pixels(const R0Bitmap* mask) {
        // Rows are read as if packed, which holds only while rowBytes equals the width: a 3 x 2
        // mask gives 6 bytes.
        return Bytes(mask->pixels, mask->pixels + size_t(mask->width) * mask->height);
    }
    uint32_t saved_ = 0;
};

struct StreamCase {
    const char* name;
    uint32_t width, height;
    Bytes stream;
    Bytes pixels; // empty: the record is refused
};

TEST_F(MaskTest, RunLengthStreamsDecodeRowByRow) {
    // A pair with a nonzero first byte is a run of count and value. After a zero, 0 ends the row,
    // 1 ends the picture, 2 is skipped, and 3 or 4 starts a literal of that many bytes, padded to
    // an even length. In the first case 3, 7 gives three sevens, 0, 0 moves to the next row, 0, 3
    // copies 1, 2, 3 and passes over the padding byte, and 0, 1 ends. Pixels that no code reaches
    // are 0, as in the third case.
    const StreamCase cases[] = {
        {"run, end of row, odd literal with its padding byte, end",
         3,
         2,
         {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
         {7, 7, 7, 1, 2, 3}},
        {"an even literal has no padding", 4, 1, {0, 4, 9, 8, 7, 6, 0, 1}, {9, 8, 7, 6}},
        {"runs stop at the row's end, never wrap", 2, 2, {5, 4, 0, 0, 1, 6, 0, 1}, {4, 4, 6, 0}},
        {"the pair 0, 2 is skipped", 2, 1, {0, 2, 2, 5, 0, 1}, {5, 5}},
        {"rows beyond the height are dropped", 1, 1, {1, 3, 0, 0, 1, 9, 0, 1}, {3}},
        {"a stream without its end mark", 2, 1, {2, 5}, {}},
        {"a literal longer than the stream", 4, 1, {0, 4, 1, 2}, {}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = MaskRecord(c.width, c.height, c.stream, true);
        const Bytes before = record;
        R0Bitmap* mask = Own(record);
        if (c.pixels.empty()) {
            EXPECT_EQ(mask, nullptr);
            // The comparison begins at byte 8, so it says nothing about the first eight bytes;
            // from there on a refused record must be as it was.
            EXPECT_EQ(Bytes(record.begin() + 8, record.end()),
                      Bytes(before.begin() + 8, before.end()));
            continue;
        }
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(Pixels(mask), c.pixels);
        EXPECT_EQ(Own(record), mask); // decoded once, kept with the record
    }
}

TEST_F(MaskTest, RawMasksAndPrivateCopies) {
    Bytes record = MaskRecord(3, 2, {1, 2, 3, 4, 5, 6}, false);
    R0Bitmap* own = Own(record);
    ASSERT_NE(own, nullptr);
    // Own has already prepared the record, so a second request gets its own code instead of 0 or
    // an error.
    EXPECT_EQ(R0MaskPrepareRecord(AsRecord(record)), R0_MASK_PREPARED_ALREADY);
    // Raw rows are used in place rather than copied, so this bitmap depends on the vector's
    // storage.
    EXPECT_EQ(own->pixels, record.data() + 32); // the record's own rows
    EXPECT_EQ(record[24], 32);                  // the stored offset stays an offset

    R0Bitmap* copy = R0MaskFromRecord(AsRecord(record), 0, 2, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pixels, own->pixels);
    EXPECT_EQ(copy->ownership, 3u);
    EXPECT_EQ(copy->rowBytes, 3u);
    EXPECT_EQ(Pixels(copy), Pixels(own));
    // Writing 1.0 stores 255 in the copy, while the record's first pixel keeps its 1.
    R0MaskSetValue(copy, 0, 0, 1.0f);
    EXPECT_EQ(own->pixels[0], 1); // the copy is private
    // The copy belongs to the caller and has to be freed here. The record's own bitmap is left for
    // the heap reset in TearDown.
    EXPECT_EQ(R0BitmapFree(copy), 0);
}

TEST_F(MaskTest, BrokenRecordsAreRefusedAndKept) {
    struct Case {
        const char* name;
        Bytes record;
    };
    Bytes wideRows = MaskRecord(2, 2, {1, 2, 3, 4}, false);
    wideRows[8 + 12] = 3; // row bytes 3 for a width of 2
    // A 4 x 4 mask needs 16 pixels and this record brings three.
    Bytes shortRecord = MaskRecord(4, 4, {1, 2, 3}, false);
    // The last two numbers passed to MaskRecord are the bits per pixel and the pixel offset.
    // Offset 28 is short of 32, where the raw test above finds its rows, and 40 is beyond the two
    // pixels stored.
    const Case cases[] = {
        {"16-bit pixels", MaskRecord(2, 1, {1, 2, 3, 4}, false, 16)},
        {"rows longer than the width", wideRows},
        {"pixels inside the header", MaskRecord(2, 1, {1, 2}, false, 8, 28)},
        {"pixels past the end", MaskRecord(2, 1, {1, 2}, false, 8, 40)},
        {"fewer pixels than the size", shortRecord},
        {"no header", Bytes{14, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy, so c.record remains as the reference for the comparison
        // below.
        Bytes record = c.record;
        EXPECT_EQ(R0MaskPrepareRecord(AsRecord(record)), RS_ERR_CONVERT);
        EXPECT_EQ(R0MaskFromRecord(AsRecord(record), 0, 2, 1), nullptr);
        // The whole record is compared here, including the first eight bytes that the run-length
        // test leaves out.
        EXPECT_EQ(record, c.record);
    }
    EXPECT_EQ(R0MaskFromRecord(nullptr, 0, 2, 1), nullptr);
}

TEST_F(MaskTest, PixelValuesReadAndWriteInsideOnly) {
    R0Bitmap* mask = R0BitmapCreate(4, 2, 8);
    ASSERT_NE(mask, nullptr);
    // Packed rows let Pixels read the mask and put pixel (3, 1) at index 1 * 4 + 3 = 7.
    mask->rowBytes = 4;
    R0MaskFill(mask, 0.5f);
    // 0.5 * 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(mask->pixels[7], 127);
    R0MaskSetValue(mask, 3, 1, 1.0f);
    float value = -1;
    EXPECT_EQ(R0MaskGetValue(mask, 3, 1, &value), 0);
    EXPECT_FLOAT_EQ(value, 1.0f);
    const int32_t outside[][2] = {{4, 0}, {0, 2}, {-1, 0}, {0, -1}};
    for (const auto& xy : outside) {
        // Set back to -1 in each round, so that a refused read is seen to leave the output alone.
        value = -1;
        EXPECT_EQ(R0MaskGetValue(mask, xy[0], xy[1], &value), R0_MASK_OUTSIDE);
        EXPECT_EQ(value, -1);
        R0MaskSetValue(mask, xy[0], xy[1], 0.0f); // ignored
    }
    // Without a bounds check the write to (4, 0) would land on index 4, the first pixel of the
    // second row. It still holds 127, and only (3, 1) differs.
    EXPECT_EQ(Pixels(mask), (Bytes{127, 127, 127, 127, 127, 127, 127, 255}));
    R0BitmapFree(mask);
}

// A width x 1 mask of the given values (rows as long as the width).
R0Bitmap* Row(const Bytes& values) {
    // The caller owns the returned bitmap and frees it with R0BitmapFree.
    R0Bitmap* mask = R0BitmapCreate(uint32_t(values.size()), 1, 8);
    mask->rowBytes = mask->width;
    std::memcpy(mask->pixels, values.data(), values.size());
    return mask;
}

TEST_F(MaskTest, BlitsCombineByTheAlphaMode) {
    struct Case {
        uint32_t flags;
        Bytes source, destination, expected;
    };
    // Inverting turns 9 into 255 - 9 = 246. Adding 200 and 100 gives 300, held at 255. Mode
    // 0x00600 multiplies: 128 * 128 / 255 is 64 after dropping the fraction, and 0 * 9 is 0.
    const Case cases[] = {
        {0x10200, {9, 0, 255}, {1, 2, 3}, {9, 0, 255}},      // copy
        {0x10300, {9, 0, 255}, {1, 2, 3}, {246, 255, 0}},    // inverted
        {0x00500, {200, 10, 0}, {100, 20, 0}, {255, 30, 0}}, // added, at most 255
        {0x00600, {128, 255, 0}, {128, 255, 9}, {64, 255, 0}},
        {0x00800, {9, 9, 9}, {1, 2, 3}, {1, 2, 3}}, // other modes leave it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        R0TextureSetBlitFlags(c.flags);
        R0Bitmap* source = Row(c.source);
        R0Bitmap* destination = Row(c.destination);
        // Four zeros for the source area stand for the whole mask, as all three pixels are
        // combined.
        R0MaskBlit(source, 0, 0, 0, 0, destination, 0, 0);
        EXPECT_EQ(Pixels(destination), c.expected);
        R0BitmapFree(source);
        R0BitmapFree(destination);
    }
}

TEST_F(MaskTest, BlitsClipAgainstBothMasks) {
    R0TextureSetBlitFlags(0x10200);
    R0Bitmap* source = Row({1, 2, 3, 4});
    R0Bitmap* destination = Row({0, 0, 0});
    // Source pixels 1 and 2 would land at x -2 and -1; 3 and 4 reach x 0 and 1, and the last pixel
    // keeps its 0.
    R0MaskBlit(source, 0, 0, 0, 0, destination, -2, 0); // the left two fall off
    EXPECT_EQ(Pixels(destination), (Bytes{3, 4, 0}));
    R0MaskBlit(source, 3, 0, 5, 1, destination, 0, 0); // only the source's last pixel
    EXPECT_EQ(Pixels(destination), (Bytes{4, 4, 0}));
    // Column 3 is just past the 3-wide destination, and in the next call row 1 is just past the
    // one-row source.
    R0MaskBlit(source, 0, 0, 4, 1, destination, 3, 0); // outside: nothing
    R0MaskBlit(source, 0, 1, 4, 1, destination, 0, 0);
    EXPECT_EQ(Pixels(destination), (Bytes{4, 4, 0}));
    R0BitmapFree(source);
    R0BitmapFree(destination);
}

using MaskTextureTest = TextureBlitFlagsTest;

TEST_F(MaskTextureTest, MasksReachTexturesAsGreyWithAlpha) {
    const int32_t texture = R0TextureCreate("painted", 4, 4, 8, 0, 1);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(R0TextureFill(texture, red), 0);
    R0TextureSetBlitFlags(0x10200);
    R0Bitmap* mask = Row({51, 204});
    // The mask is two wide but starts in the last column of a 4-wide texture, so 51 lands and 204
    // is cut off.
    EXPECT_EQ(R0MaskBlitToTexture(mask, 0, 0, 0, 0, texture, 3, 1), 0); // clipped to one pixel
    float colour[4];
    ASSERT_EQ(R0TextureGetPixel(texture, 3, 1, colour), 0);
    // 51 / 255 is 0.2, written to the colour channels and to alpha alike.
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[1], 0.2f);
    EXPECT_FLOAT_EQ(colour[3], 0.2f);
    ASSERT_EQ(R0TextureGetPixel(texture, 2, 1, colour), 0);
    EXPECT_FLOAT_EQ(colour[0], 1.0f); // untouched
    // 99 is not a texture here, so the call reports 1.
    EXPECT_EQ(R0MaskBlitToTexture(mask, 0, 0, 0, 0, 99, 0, 0), 1);
    R0BitmapFree(mask);
    R0TextureRelease(texture);
}

} // namespace
