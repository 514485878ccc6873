// Fills, alpha edits, colouring, reading pixels and hit tests of textures
// on the headless device, and the power-of-two rounding of sizes.
#include "engine/graphics/r0_texture_blit.h"

#include "engine/host/host_render_device_fake.h"
#include "engine/render/pr_state.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The device also takes 8-bit textures (for one-byte formats) and sides
// that are no powers of two, up to 4096 texels.
class R0TextureFillTest : public TextureDeviceTest {
  protected:
    // The base set-up calls this before it starts the device, so the changed abilities hold from
    // the device's creation on.
    void EditAdapter(HostRenderAdapterModel& adapter) override {
        adapter.hal.textureFormats.push_back(HOST_FMT_P8);
        // Clearing this bit lifts the power-of-two demand on texture sides.
        adapter.hal.caps.textureCaps &= ~uint32_t(HOST_PTEXTURECAPS_POW2);
        // Only the width limit is changed here, which is enough for the 4096 x 2 texture below.
        adapter.hal.caps.maxTextureWidth = 4096;
    }
    // The stored bytes of a pixel.
    static std::vector<uint8_t> Bytes(int32_t handle, uint32_t x, uint32_t y) {
        R0LockedSurface lock;
        EXPECT_EQ(R0TextureLock(handle, &lock), 0);
        std::vector<uint8_t> out;
        // After a failed lock the result stays empty, so a comparison with expected bytes fails
        // instead of reading through a null pointer.
        if (lock.pixels != nullptr) {
            // The pitch is the distance between rows in bytes and can be larger than the width
            // times the pixel size, so rows are stepped by it.
            const uint8_t* p = lock.pixels + y * lock.pitch + x * lock.bytesPerPixel;
            out.assign(p, p + lock.bytesPerPixel);
        }
        // The bytes are copied out first, as the pointer holds only while the surface is locked.
        R0TextureUnlock(&lock);
        return out;
    }
};

TEST_F(R0TextureFillTest, FillsEncodePerFormat) {
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    // Channels are scaled and cut, not rounded, and 16-bit words are stored low byte first. For
    // format 2, green is 0.5 x 63 = 31, and 31 << 11 plus 31 << 5 gives 0xFBE0, stored as E0 FB.
    // For format 5, green is 0.5 x 31 = 15, which gives 0x7DE0.
    const struct {
        uint32_t format;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {1, {63}},                 // one byte: the alpha value (0.25 x 255 = 63)
        {2, {0xE0, 0xFB}},         // red 31, green 31, blue 0
        {5, {0xE0, 0x7D}},         // alpha 63 rounds to 0: bit 15 clear
        {8, {0x00, 127, 255, 63}}, // blue, green, red, alpha
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        const int32_t handle = R0TextureCreate("filled", 4, 4, row.format, 0, 1);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(R0TextureFill(handle, colour), 0);
        EXPECT_EQ(Bytes(handle, 0, 0), row.bytes);
        // The opposite corner shows that the fill reached the last row and column.
        EXPECT_EQ(Bytes(handle, 3, 3), row.bytes);
        R0TextureRelease(handle);
    }
    EXPECT_EQ(R0TextureFill(0, colour), 1);
    EXPECT_EQ(R0TextureFill(1, nullptr), 1);
}

TEST_F(R0TextureFillTest, FillRectClampsToTheTexture) {
    const float black[4] = {0, 0, 0, 1};
    const int32_t wide = R0TextureCreate("wide", 4096, 2, 8, 0, 1);
    ASSERT_NE(wide, 0);
    // Far past the right edge, and from a negative start: clamped.
    EXPECT_EQ(R0TextureFillRect(wide, 4000, 100000, -5, 0, black), 0);
    // The order is first column, last column, first row, last row, with both ends included. The
    // fill therefore covers columns 4000 to 4095 of row 0.
    EXPECT_EQ(Bytes(wide, 4095, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The neighbours to the left and below still hold the white of a new texture.
    EXPECT_EQ(Bytes(wide, 3999, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Bytes(wide, 4095, 1), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Rectangles outside do nothing.
    for (const auto& r : {std::vector<int32_t>{4096, 5000, 0, 1},
                          {-9, -1, 0, 1},
                          {0, 1, 2, 3},
                          {0, 1, -3, -1},
                          {3, 1, 0, 1}}) {
        // In turn: right of the last column, left of the first, below the two rows, above them,
        // and with the ends reversed. An empty area is a success; only the bad handle further down
        // gives 1.
        EXPECT_EQ(R0TextureFillRect(wide, r[0], r[1], r[2], r[3], black), 0);
    }
    EXPECT_EQ(Bytes(wide, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(R0TextureFillRect(0, 0, 1, 0, 1, black), 1);
    R0TextureRelease(wide);
}

TEST_F(R0TextureFillTest, SetAlphaByFormat) {
    const int32_t bits = R0TextureCreate("one bit", 2, 2, 5, 0, 1);
    EXPECT_EQ(R0TextureSetAlpha(bits, 0.001f), 0);
    // Bit 15 is the alpha bit here: 0x7FFF has it clear and 0xFFFF has it set, while the colour
    // bits stay as they were.
    EXPECT_EQ(Bytes(bits, 1, 1), (std::vector<uint8_t>{0xFF, 0x7F}));
    EXPECT_EQ(R0TextureSetAlpha(bits, 0.5f), 0);
    EXPECT_EQ(Bytes(bits, 1, 1), (std::vector<uint8_t>{0xFF, 0xFF}));
    const int32_t low = R0TextureCreate("low bit", 2, 2, 4, 0, 1);
    EXPECT_EQ(R0TextureSetAlpha(low, 0.0f), 0);
    // In format 4 the alpha bit is bit 0, so clearing it turns 0xFFFF into 0xFFFE.
    EXPECT_EQ(Bytes(low, 0, 0), (std::vector<uint8_t>{0xFE, 0xFF}));
    const int32_t full = R0TextureCreate("bytes", 2, 2, 8, 0, 1);
    EXPECT_EQ(R0TextureSetAlpha(full, 0.5f), 0);
    EXPECT_EQ(Bytes(full, 1, 0), (std::vector<uint8_t>{255, 255, 255, 127}));
    const int32_t opaque = R0TextureCreate("no alpha", 2, 2, 2, 0, 1);
    // A format without alpha is refused with 1.
    EXPECT_EQ(R0TextureSetAlpha(opaque, 0.5f), 1);
    const int32_t nibble = R0TextureCreate("nibble", 2, 2, 6, 0, 1);
    // Success does not prove a change: format 6 gives 0 although its pixels keep their alpha.
    EXPECT_EQ(R0TextureSetAlpha(nibble, 0.0f), 0); // left as it is
    EXPECT_EQ(Bytes(nibble, 0, 0), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(R0TextureSetAlpha(0, 0.5f), 1);
    for (int32_t h : {bits, low, full, opaque, nibble})
        R0TextureRelease(h);
}

TEST_F(R0TextureFillTest, ColorizeCutsAlphaFromTheFormerRed) {
    const int32_t art = R0TextureCreate("art", 2, 1, 8, 0, 1);
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_EQ(R0TextureFillRect(art, 1, 1, 0, 0, grey), 0);
    ASSERT_EQ(R0TextureColorize(art, blue), 0);
    // The new alpha is 255 minus the old red, and the given colour replaces the rest. White gives
    // 255 - 255 = 0; the grey of 0.8 x 255 = 204 gives 51. Blue comes first in the bytes.
    EXPECT_EQ(Bytes(art, 0, 0), (std::vector<uint8_t>{255, 0, 0, 0}));  // was white
    EXPECT_EQ(Bytes(art, 1, 0), (std::vector<uint8_t>{255, 0, 0, 51})); // was red 204
    // The mip levels follow level 0.
    const int32_t chain = R0TextureCreate("chain", 4, 4, 8, 0, 0);
    // A level count of 0 asks for the full chain, here sides of 4, 2 and 1.
    ASSERT_EQ(R0TextureEntry(chain)->levels, 3);
    ASSERT_EQ(R0TextureColorize(chain, blue), 0);
    HostTexture* device = R0TextureEntry(chain)->texture;
    HostLockedRect level{};
    // Level 1 is read straight from the device texture to show that the smaller level was coloured
    // too.
    ASSERT_EQ(device->LockRect(1, &level, nullptr, 0), HOST_OK);
    const uint8_t* p = static_cast<const uint8_t*>(level.bits);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
    // Unlocked before the texture is released.
    device->UnlockRect(1);
    R0TextureRelease(chain);
    const int32_t other = R0TextureCreate("other", 2, 1, 5, 0, 1);
    EXPECT_EQ(R0TextureColorize(other, blue), 1);
    EXPECT_EQ(R0TextureColorize(0, blue), 1);
    R0TextureRelease(art);
    R0TextureRelease(other);
}

TEST_F(R0TextureFillTest, PixelsReadBackAndHitTests) {
    const int32_t solid = R0TextureCreate("solid", 4, 2, 2, 0, 1);
    float colour[4];
    ASSERT_EQ(R0TextureGetPixel(solid, 3, 1, colour), 0);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    // The missing alpha reads as 0xFFFFFFFF, about 16.8 million after the division, so callers
    // must not expect a value from 0 to 1. The hit test below still counts such a pixel as solid.
    EXPECT_FLOAT_EQ(colour[3], float(0xFFFFFFFFu) / 255.0f); // no alpha: far above 1
    for (const auto& at : {std::vector<int32_t>{4, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_EQ(R0TextureGetPixel(solid, at[0], at[1], colour), 1);
    EXPECT_TRUE(R0TextureHitTest(solid, 0, 0));
    EXPECT_FALSE(R0TextureHitTest(solid, 4, 0));
    EXPECT_FALSE(R0TextureHitTest(0, 0, 0));

    const int32_t cut = R0TextureCreate("cut", 4, 1, 8, 0, 1);
    // The extra half keeps the value clear of a whole number, so that cutting 4.5 gives 4 and 6.5
    // gives 6 whatever the float error.
    const float faint[4] = {1, 1, 1, 4.5f / 255.0f}; // alpha byte 4: no hit
    const float seen[4] = {1, 1, 1, 6.5f / 255.0f};  // 6: a hit
    R0TextureFillRect(cut, 0, 1, 0, 0, faint);
    R0TextureFillRect(cut, 2, 3, 0, 0, seen);
    EXPECT_FALSE(R0TextureHitTest(cut, 1, 0));
    EXPECT_TRUE(R0TextureHitTest(cut, 2, 0));
    // The column is the coordinate times the width, cut: 0.3 x 4 = 1.2 falls in the faint column
    // 1, and 0.6 x 4 = 2.4 in the visible column 2.
    EXPECT_FALSE(R0TextureHitTestUV(cut, 0.3f, 0.5f));
    EXPECT_TRUE(R0TextureHitTestUV(cut, 0.6f, 0.5f));
    // 1.0 would be column 4, one past the end. It is a miss and is not pulled back to column 3,
    // which would be a hit.
    EXPECT_FALSE(R0TextureHitTestUV(cut, 1.0f, 0.5f));
    EXPECT_FALSE(R0TextureHitTestUV(cut, -0.1f, 0.5f));
    R0TextureRelease(solid);
    R0TextureRelease(cut);
}

TEST(R0TextureRoundSize, RaisesToPowersOfTwoWithinTheDeviceMaximum) {
    // Sides rise to the next power of two and are then held to the device maximum: 3000 becomes
    // 4096, or 2048 where that is the maximum. With room for 8192, a side of 5000 stays as it is.
    // A maximum of 0 sets no limit in the last row.
    const struct {
        int32_t maximum;
        uint32_t width, height, wantWidth, wantHeight;
        bool changed;
    } rows[] = {
        {8192, 100, 600, 128, 1024, true}, {8192, 3000, 8, 4096, 8, true},
        {8192, 4, 4096, 4, 4096, false},   {8192, 5000, 16, 5000, 16, false},
        {2048, 3000, 9, 2048, 16, true},   {2048, 4096, 2048, 2048, 2048, true},
        {0, 9, 4095, 16, 4096, true},
    };
    // The function takes its limits from this shared state, so no device is needed, but the state
    // has to be put back for later tests.
    const PR_CapsSummary saved = PR_State.devices.caps;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.width << " x " << row.height << " max " << row.maximum);
        PR_State.devices.caps.maxTextureWidth = row.maximum;
        PR_State.devices.caps.maxTextureHeight = row.maximum;
        uint32_t w = row.width, h = row.height;
        EXPECT_EQ(R0TextureRoundSize(&w, &h), row.changed);
        EXPECT_EQ(w, row.wantWidth);
        EXPECT_EQ(h, row.wantHeight);
    }
    PR_State.devices.caps = saved;
}

} // namespace
