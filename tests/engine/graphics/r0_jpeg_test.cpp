// JPEG output through the write hook: pictures that read back, and failures
// of the stream or the rows that give 1 and let the program go on.
#include "engine/graphics/r0_jpeg.h"

#include <gtest/gtest.h>

#include "tests/engine/graphics/r0_jpeg_decode.h"

#include <cstdio>
#include <vector>

namespace {

// Writes small generated pictures with the JPEG writer and checks them by decoding the bytes
// again. The fixture swaps the shared write hook for SinkWrite, so the stream pointer given to the
// writer is really a Sink that gathers bytes in memory, while Gradient supplies the rows and reads
// the width through its user pointer. A Sink with a byte limit, or a row callback that returns
// false, makes the writer fail. The last test removes the hook and writes to a FILE.
struct Sink {
    std::vector<uint8_t> bytes;
    uint32_t failAfter = UINT32_MAX; // bytes accepted before writes fail
};

uint32_t SinkWrite(void* stream, const void* data, uint32_t size, uint32_t count) {
    auto* sink = static_cast<Sink*>(stream);
    uint32_t n = size * count;
    // A block is taken whole or not at all: with a limit of 100 and 60 bytes held, a block of 41
    // returns 0 and adds nothing.
    if (sink->bytes.size() + n > sink->failAfter)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    sink->bytes.insert(sink->bytes.end(), p, p + n);
    return count;
}

// A picture whose red grows with x, green with y, blue fixed.
bool Gradient(uint32_t y, uint8_t* row, void* user) {
    uint32_t width = *static_cast<uint32_t*>(user);
    for (uint32_t x = 0; x < width; ++x) {
        // The cast wraps past 255, so x 25 gives 260 and stores 4. The 5-wide picture peaks at 92,
        // which lets its colours be compared.
        row[3 * x] = uint8_t(60 + x * 8);
        row[3 * x + 1] = uint8_t(60 + y * 8);
        row[3 * x + 2] = 200;
    }
    return true;
}

bool RefuseThird(uint32_t y, uint8_t* row, void* user) {
    return y < 2 && Gradient(y, row, user);
}

JpegDecoded Decode(const std::vector<uint8_t>& data) {
    return JpegDecode(data);
}

class JpegTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = R0JpegGetWriteHook();
        R0JpegSetWriteHook(SinkWrite);
    }
    void TearDown() override { R0JpegSetWriteHook(saved_); }
    R0JpegWriteHook saved_ = nullptr;
};

TEST_F(JpegTest, APictureWrittenThroughTheHookReadsBack) {
    Sink sink;
    uint32_t width = 5;
    ASSERT_EQ(R0JpegWriteImage(&sink, width, 3, 100, Gradient, &width), 0);
    JpegDecoded d = Decode(sink.bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 5u);
    EXPECT_EQ(d.height, 3u);
    EXPECT_EQ(d.components, 3u);
    // Quality 100 keeps the colours close.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* p = &d.pixels[(y * 5 + x) * 3];
            EXPECT_NEAR(p[0], 60 + x * 8, 10) << x << "," << y;
            EXPECT_NEAR(p[1], 60 + y * 8, 10) << x << "," << y;
            EXPECT_NEAR(p[2], 200, 10) << x << "," << y;
        }
}

TEST_F(JpegTest, FailuresGiveOneAndTheNextPictureStillWrites) {
    uint32_t width = 64;
    Sink refusing;
    refusing.failAfter = 100; // the header fits, the first full buffer does not
    EXPECT_EQ(R0JpegWriteImage(&refusing, width, 64, 80, Gradient, &width), 1);
    Sink rows;
    EXPECT_EQ(R0JpegWriteImage(&rows, width, 8, 80, RefuseThird, &width), 1);
    Sink empty;
    // The user width is still 64 here, so the refusal comes from the size argument.
    EXPECT_EQ(R0JpegWriteImage(&empty, 0, 8, 80, Gradient, &width), 1);
    EXPECT_EQ(R0JpegWriteImage(&empty, width, 0, 80, Gradient, &width), 1);
    EXPECT_EQ(R0JpegWriteImage(nullptr, width, 8, 80, Gradient, &width), 1);
    EXPECT_TRUE(empty.bytes.empty());

    Sink good;
    ASSERT_EQ(R0JpegWriteImage(&good, width, 8, 80, Gradient, &width), 0);
    EXPECT_TRUE(Decode(good.bytes).ok);
}

TEST_F(JpegTest, WithoutAHookTheStandardWriteIsUsed) {
    R0JpegSetWriteHook(nullptr);
    char buffer[4096] = {};
    FILE* file = fmemopen(buffer, sizeof buffer, "wb");
    ASSERT_NE(file, nullptr);
    uint32_t width = 4;
    // These two bytes go ahead of the picture, which is why the decode starts at buffer + 2.
    EXPECT_EQ(R0JpegWrite(file, "ab", 2), 2u);
    ASSERT_EQ(R0JpegWriteImage(file, width, 4, 50, Gradient, &width), 0);
    // The position must be read before fclose ends the stream; fclose also flushes, so the buffer
    // is copied after it.
    long size = std::ftell(file);
    std::fclose(file);
    ASSERT_GT(size, 2);
    std::vector<uint8_t> bytes(buffer + 2, buffer + size);
    EXPECT_TRUE(Decode(bytes).ok);
}

} // namespace
