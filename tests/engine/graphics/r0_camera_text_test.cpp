// Text records and their cache textures.
#include "engine/graphics/r0_camera_text.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_render_types.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_string.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Four floats in red, green, blue, alpha order. SetUp and TearDown both install this pair, and
// black at alpha 1 also serves as the fill of a target texture, where a red of 0 then means that
// no text colour landed on the pixel.
const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};

// The width in "%4d" pads with blanks, so 7 gives "TextTexture   7" with three spaces. The lookups
// by name work just as long as this format matches the one the cache textures are created with,
// blanks included.
std::string TextureName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "TextTexture%4d", number);
    return name;
}

// The number in the cache texture's name (-1 when none matches).
int32_t TextureNumber(int32_t handle) {
    // Probes the names from 0 upwards and skips gaps, which are normal because a replaced texture
    // takes its number with it. A handle that has no such name costs the full 100000 lookups
    // before -1 comes back.
    for (int32_t n = 0; n < 100000; ++n) {
        const int32_t found = R0TextureFind(TextureName(n).c_str());
        if (found == 0)
            continue;
        // A successful find is paired with a release before the handles are compared, so probing
        // leaves the reference counts as they were. Without it a later check that an old texture
        // is gone would fail.
        R0TextureRelease(found);
        if (found == handle)
            return n;
    }
    return -1;
}

// Font, colours, measuring state, shared text texture and blit flags are global and outlive a
// record. The fixture therefore puts them into a known state before a test and again after it, so
// that the tests can run in whatever order.
class CameraTextTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        HostFontReset();
        HostFontSetFixedMetrics(true); // 8 x 16 a character without a font
        R0TextSetFont(nullptr);
        R0TextSetColors(kWhite, kBlack);
        // Drops the text texture shared between records, so that a test does not start with one
        // left by an earlier test.
        R0TextTextureForget();
        // Saved here and restored first in TearDown, because a test may set blit flags of its own
        // and they would otherwise leak into the next one.
        blit_ = R0TextureGetBlitFlags();
    }
    void TearDown() override {
        R0TextureSetBlitFlags(blit_);
        R0TextTextureForget();
        R0TextReleaseMeasuring();
        R0TextSetFont(nullptr);
        R0TextSetColors(kWhite, kBlack);
        HostFontReset();
        TextureDeviceTest::TearDown();
    }
    // The UtString ends with this call while the tests draw later, so the record has to hold the
    // text for itself.
    static void SetText(R0CameraText* record, const char* text) {
        const UtString value(text);
        R0CameraTextSetText(record, &value);
    }
    uint32_t blit_ = 0;
};

TEST_F(CameraTextTest, TheCacheTextureIsAPowerOfTwoKeptWhileTheTextFits) {
    R0CameraText* record = R0CameraTextCreate(R0_CAMERA_TEXT_CLIP);
    SetText(record, "Hello");
    // 100 x 20 rounds up to a texture of 128 x 32, the next power of two on either side.
    R0CameraTextSetRect(record, 0, 0, 100, 20);
    R0CameraTextDraw(record, nullptr, nullptr);
    const int32_t first = record->texture;
    ASSERT_NE(first, 0);
    EXPECT_EQ(R0TextureGetWidth(first), 128u);
    EXPECT_EQ(R0TextureGetHeight(first), 32u);
    EXPECT_EQ(R0TextureGetFormat(first), uint32_t(R0_PIXEL_FORMAT_A8R8G8B8)); // transparent
    EXPECT_FALSE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY));
    // Taken while the first texture still exists. The later checks need it to show that the
    // replacement has the next number and that the old name is gone.
    const int32_t number = TextureNumber(first);
    ASSERT_GE(number, 0);

    // 120 x 30 still fits 128 x 32, so the draw renders into the same texture and the handle
    // stays.
    R0CameraTextSetRect(record, 0, 0, 120, 30);
    R0CameraTextDraw(record, nullptr, nullptr);
    EXPECT_EQ(record->texture, first);

    // A width of 130 exceeds 128, so a new texture of 256 x 32 replaces the first. The height
    // stays at 32 because 30 still fits.
    R0CameraTextSetRect(record, 0, 0, 130, 30);
    R0CameraTextDraw(record, nullptr, nullptr);
    ASSERT_NE(record->texture, 0);
    EXPECT_EQ(R0TextureGetWidth(record->texture), 256u);
    EXPECT_EQ(R0TextureGetHeight(record->texture), 32u);
    EXPECT_EQ(TextureNumber(record->texture), number + 1);
    EXPECT_EQ(R0TextureFind(TextureName(number).c_str()), 0); // the small one was released
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, AnEmptyTextDrawsNothingAndAsksForTheSmallestTexture) {
    R0CameraText* record = R0CameraTextCreate(0);
    const int32_t target = R0TextureCreate("Target", 64, 64, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    // Without text both drawing paths leave before a texture is made, which is why the handle
    // stays 0 and the dirty bit stays set.
    R0CameraTextDraw(record, nullptr, nullptr);
    R0CameraTextDrawToTexture(record, nullptr, nullptr, target);
    EXPECT_EQ(record->texture, 0);
    EXPECT_TRUE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY)); // never rendered
    int32_t left, top, right, bottom;
    R0CameraTextGetRect(record, &left, &top, &right, &bottom);
    EXPECT_EQ(right - left, 0);
    EXPECT_EQ(bottom - top, 0);

    // The direct update has no such early exit: it rounds the empty 0 x 0 extent up to the minimum
    // side of 2 and creates the texture.
    EXPECT_EQ(R0CameraTextUpdateTexture(record), 0);
    ASSERT_NE(record->texture, 0);
    EXPECT_EQ(R0TextureGetWidth(record->texture), 2u);
    EXPECT_EQ(R0TextureGetHeight(record->texture), 2u);
    R0CameraTextDestroy(record);
    R0TextureRelease(target);
}

TEST_F(CameraTextTest, AlignmentOffsetsComeFromTheMeasuredExtent) {
    // With 84 pixels spare across and 24 down, bit 0x1 gives the full 84, 0x2 the half, 42, and
    // 0x3 behaves as 0x1. In the same way 0x4 gives 24, 0x8 gives 12 and 0xC gives 24. The last
    // case adds clipping to these bits, and then both offsets are 0.
    struct Case {
        uint32_t flags;
        int32_t x, y;
    };
    // "Hi" is 16 x 16 in a rectangle of 100 x 40.
    for (const Case& c : {Case{0, 0, 0}, Case{0x1, 84, 0}, Case{0x2, 42, 0}, Case{0x3, 84, 0},
                          Case{0x4, 0, 24}, Case{0x8, 0, 12}, Case{0xC, 0, 24}, Case{0x1F, 0, 0}}) {
        SCOPED_TRACE(c.flags);
        R0CameraText* record = R0CameraTextCreate(c.flags);
        SetText(record, "Hi");
        R0CameraTextSetRect(record, 10, 20, 110, 60);
        EXPECT_EQ(record->offsetX, c.x);
        EXPECT_EQ(record->offsetY, c.y);
        int32_t left, top, right, bottom;
        R0CameraTextGetRect(record, &left, &top, &right, &bottom);
        EXPECT_EQ(left, 10);
        EXPECT_EQ(top, 20);
        // Without clipping the rectangle shrinks to the text, 10 + 16 = 26 and 20 + 16 = 36. The
        // alignment offset is kept apart and does not move the left or top edge, even for
        // right-aligned text.
        if (c.flags & R0_CAMERA_TEXT_CLIP) { // the given rectangle
            EXPECT_EQ(right, 110);
            EXPECT_EQ(bottom, 60);
        } else { // the extent
            EXPECT_EQ(right, 26);
            EXPECT_EQ(bottom, 36);
        }
        R0CameraTextDestroy(record);
    }
}

TEST_F(CameraTextTest, SwitchingClippingTakesTheGivenRectangleAgain) {
    R0CameraText* record = R0CameraTextCreate(0x1);
    SetText(record, "Hi");
    R0CameraTextSetRect(record, 0, 0, 100, 40);
    // The record remembers the rectangle it was given besides the shrunken one in use. Setting the
    // clip bit brings back right = 100 with offset 0, and clearing it measures again, 16 wide with
    // offset 84, without a new call to set the rectangle.
    R0CameraTextSetFlags(record, 0x1 | R0_CAMERA_TEXT_CLIP);
    EXPECT_EQ(record->right, 100);
    EXPECT_EQ(record->offsetX, 0);
    R0CameraTextSetFlags(record, 0x1);
    EXPECT_EQ(record->right, 16);
    EXPECT_EQ(record->offsetX, 84);
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, AnEqualTextLeavesTheRecordCleanAndSettersMakeItDirty) {
    R0CameraText* record = R0CameraTextCreate(0);
    SetText(record, "Same");
    R0CameraTextDraw(record, nullptr, nullptr);
    ASSERT_FALSE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY));
    // The setter compares the contents, not the string object, so an equal text does not cause
    // another rendering.
    SetText(record, "Same");
    EXPECT_FALSE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY));
    SetText(record, "same"); // case counts
    EXPECT_TRUE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY));

    // Cleared by hand, because the changed text has left the bit set and the next check must show
    // that the colour setter sets it again.
    R0CameraTextSetFlagBits(record, R0_CAMERA_TEXT_DIRTY, false);
    // Three components are passed, hence the forced alpha below. The null background leaves that
    // colour at black.
    const float red[3] = {1, 0, 0};
    R0CameraTextSetColors(record, red, nullptr);
    EXPECT_TRUE(R0CameraTextTestFlags(record, R0_CAMERA_TEXT_DIRTY));
    float text[4], background[4];
    R0CameraTextGetColors(record, text, background);
    EXPECT_EQ(text[0], 1.0f);
    EXPECT_EQ(text[1], 0.0f);
    EXPECT_EQ(text[3], 1.0f); // alpha forced
    EXPECT_EQ(background[0], 0.0f);
    EXPECT_EQ(background[3], 1.0f);
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, OpaqueTextIs565AndTransparentTextTakesItsAlphaFromTheRedDrawn) {
    R0CameraText* record = R0CameraTextCreate(R0_CAMERA_TEXT_OPAQUE | R0_CAMERA_TEXT_CLIP);
    SetText(record, "AB");
    // "AB" covers 16 of the 40 pixels, so x = 3 falls into the first glyph cell and x = 20 into
    // the background.
    R0CameraTextSetRect(record, 0, 0, 40, 16);
    const float green[3] = {0, 1, 0};
    const float blue[3] = {0, 0, 1};
    R0CameraTextSetColors(record, green, blue);
    R0CameraTextDraw(record, nullptr, nullptr);
    const int32_t opaque = record->texture;
    ASSERT_NE(opaque, 0);
    EXPECT_EQ(R0TextureGetFormat(opaque), uint32_t(R0_PIXEL_FORMAT_R5G6B5));
    float pixel[4];
    ASSERT_EQ(R0TextureGetPixel(opaque, 20, 0, pixel), 0); // past the text: background
    EXPECT_EQ(pixel[2], 1.0f);
    EXPECT_EQ(pixel[1], 0.0f);
    const int32_t number = TextureNumber(opaque);

    // The two modes need different pixel formats, so a texture made for one cannot be reused for
    // the other. Changing the bit lets it go at once, and the next draw creates one under the
    // following number.
    R0CameraTextSetFlags(record, R0_CAMERA_TEXT_CLIP);
    EXPECT_EQ(record->texture, 0); // released with the opaque bit
    R0CameraTextDraw(record, nullptr, nullptr);
    ASSERT_NE(record->texture, 0);
    EXPECT_EQ(TextureNumber(record->texture), number + 1);
    EXPECT_EQ(R0TextureGetFormat(record->texture), uint32_t(R0_PIXEL_FORMAT_A8R8G8B8));
    ASSERT_EQ(R0TextureGetPixel(record->texture, 3, 3, pixel), 0); // inside a glyph cell
    EXPECT_EQ(pixel[0], 0.0f);
    EXPECT_EQ(pixel[1], 1.0f);                                      // the text colour
    EXPECT_EQ(pixel[3], 1.0f);                                      // black drawn: alpha 255
    ASSERT_EQ(R0TextureGetPixel(record->texture, 20, 3, pixel), 0); // past the text: white drawn
    EXPECT_EQ(pixel[3], 0.0f);
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, TheScreenRectangleScalesTheGivenRectangleAndIgnoresAlignment) {
    R0CameraText* record = R0CameraTextCreate(0x1 | 0x4);
    SetText(record, "Hi");
    R0CameraTextSetRect(record, 10, 20, 110, 60);
    R0Matrix matrix;
    R0MatrixIdentity(&matrix);
    // The translation is cut toward zero before it is added: 5.7 becomes 5 and -3.2 becomes -3.
    // The top is then 20 * 0.5 - 3 = 7, where cutting the sum 6.8 would give 6.
    matrix.m[3][0] = 5.7f;
    matrix.m[3][1] = -3.2f;
    const MpVector3D scale(2.0f, 0.5f, 1.0f);
    int32_t left, top, right, bottom;
    R0CameraTextGetScreenRect(record, &matrix, &scale, &left, &top, &right, &bottom);
    EXPECT_EQ(left, 25);
    EXPECT_EQ(top, 7);
    EXPECT_EQ(right, 225);
    EXPECT_EQ(bottom, 27);
    // A null scale counts as 1, so left is 10 + 5 and bottom is 60 - 3.
    R0CameraTextGetScreenRect(record, &matrix, nullptr, &left, &top, &right, &bottom);
    EXPECT_EQ(left, 15);
    EXPECT_EQ(bottom, 57);

    // The hit area is the scaled rectangle from (25, 7) to (225, 27) with both corners included. A
    // hit is -1 and a miss is 0, so a result must not be tested for being positive.
    struct Case {
        int32_t x, y, hit;
    };
    for (const Case& c : {Case{25, 7, -1}, Case{225, 27, -1}, Case{24, 10, 0}, Case{100, 28, 0},
                          Case{0x10000 + 100, 10, -1}}) { // x taken as 16 bits
        SCOPED_TRACE(c.x);
        EXPECT_EQ(R0CameraTextHitTest(record, c.x, c.y, &matrix, &scale), c.hit);
    }
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, TheRenderRectIsTheExtentMovedByTheMatrix) {
    R0CameraText* record = R0CameraTextCreate(R0_CAMERA_TEXT_CLIP);
    R0Matrix matrix;
    R0MatrixIdentity(&matrix);
    matrix.m[3][0] = 3;
    matrix.m[3][1] = 4;
    // The outputs come as left, right, top, bottom, unlike the other rectangle getters, which take
    // left, top, right, bottom.
    int32_t left, right, top, bottom;
    R0CameraTextGetRenderRect(record, &matrix, &left, &right, &top, &bottom); // empty
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 3);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 4);
    SetText(record, "Hello");
    // The given rectangle is 190 x 80, but the result spans the 40 x 16 of the text: 10 + 3 = 13
    // to 53 across and 20 + 4 = 24 to 40 down, even with clipping on.
    R0CameraTextSetRect(record, 10, 20, 200, 100);
    R0CameraTextGetRenderRect(record, &matrix, &left, &right, &top, &bottom);
    EXPECT_EQ(left, 13);
    EXPECT_EQ(right, 53);
    EXPECT_EQ(top, 24);
    EXPECT_EQ(bottom, 40);
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, DrawingSetsPointMagnificationOnlyForTheDraw) {
    R0CameraText* record = R0CameraTextCreate(0);
    SetText(record, "Hi");
    // Emptied just before the draw, so that the first magnification filter in the log is one this
    // draw has set. The state checked afterwards shows that linear filtering was put back.
    HostRenderClearCallLog();
    R0CameraTextDraw(record, nullptr, nullptr);
    std::vector<uint32_t> filters;
    for (const HostRenderCall& call : HostRenderCallLog())
        if (call.op == "SetSamplerState" && call.args[1] == HOST_SAMP_MAGFILTER)
            filters.push_back(call.args[2]);
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters.front(), uint32_t(HOST_TEXF_POINT));
    EXPECT_EQ(PR_State.devices.samplerStates[0][HOST_SAMP_MAGFILTER], uint32_t(HOST_TEXF_LINEAR));
    R0CameraTextDestroy(record);
}

TEST_F(CameraTextTest, DrawingIntoATextureBlendsTransparentTextAtItsPlace) {
    const int32_t target = R0TextureCreate("Target", 64, 64, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    R0TextureFill(target, kBlack);
    R0CameraText* record = R0CameraTextCreate(0);
    SetText(record, "Hi");
    R0CameraTextSetRect(record, 4, 6, 40, 30);
    const float red[3] = {1, 0, 0};
    R0CameraTextSetColors(record, red, nullptr);
    R0Matrix matrix;
    R0MatrixIdentity(&matrix);
    matrix.m[3][0] = 10;
    // An arbitrary value that the draw must replace for its own blit and then restore.
    R0TextureSetBlitFlags(0x12345);
    R0CameraTextDrawToTexture(record, &matrix, nullptr, target);
    EXPECT_EQ(R0TextureGetBlitFlags(), 0x12345u); // given back
    float pixel[4];
    // The record's left of 4 plus the matrix's 10 puts the text at x 14 to 29. The three samples
    // at 15, 13 and 40 lie inside, just left and well to the right of it.
    ASSERT_EQ(R0TextureGetPixel(target, 15, 8, pixel), 0); // in the text at (14, 6)
    EXPECT_EQ(pixel[0], 1.0f);
    ASSERT_EQ(R0TextureGetPixel(target, 13, 8, pixel), 0); // left of it
    EXPECT_EQ(pixel[0], 0.0f);
    ASSERT_EQ(R0TextureGetPixel(target, 40, 8, pixel), 0); // right of the text
    EXPECT_EQ(pixel[0], 0.0f);
    R0CameraTextDestroy(record);
    R0TextureRelease(target);
}

TEST(TexturePow2SizeTest, EachSideIsTheNextPowerOfTwoAtLeastTwo) {
    // Negative and zero sides also give 2, and an exact power such as 128 is kept while 129 goes
    // to 256. The height of 20 becomes 32 in each case, which shows that the sides are rounded
    // independently.
    struct Case {
        int32_t in, out;
    };
    for (const Case& c : {Case{-5, 2}, Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4},
                          Case{100, 128}, Case{128, 128}, Case{129, 256}}) {
        SCOPED_TRACE(c.in);
        int32_t w = 0, h = 0;
        R0TexturePow2Size(c.in, 20, &w, &h);
        EXPECT_EQ(w, c.out);
        EXPECT_EQ(h, 32);
    }
}

} // namespace

namespace {

TEST_F(CameraTextTest, DrawingViaTheSharedTextureCopiesTheTextToTheScreen) {
    R0CameraText* record = R0CameraTextCreate(R0_CAMERA_TEXT_OPAQUE | R0_CAMERA_TEXT_CLIP);
    SetText(record, "Hi");
    R0CameraTextSetRect(record, 50, 60, 90, 76);
    const float yellow[3] = {1, 1, 0};
    R0CameraTextSetColors(record, yellow, nullptr);
    EXPECT_EQ(R0CameraTextDrawViaTexture(record), 1); // no screen yet
    // The draw needs the screen record that is taken here. Before it the call answers 1 and after
    // it 0.
    R0GraphicsTakeScreenRecord();
    ASSERT_EQ(R0CameraTextDrawViaTexture(record), 0);
    R0LockedSurface screen{};
    ASSERT_EQ(R0SurfaceLockView(R0Device.screen.surface, &screen), 0);
    // Reads one pixel through the locked view as integers from 0 to 255, not as the floats
    // R0TextureGetPixel gives. Red alone is enough, since yellow text has it at full and black at
    // none. The view must stay locked while this is used.
    const auto red = [&](int32_t x, int32_t y) {
        int32_t r, g, b, a;
        R0PixelRead(screen.format, screen.pixels + y * screen.pitch + x * screen.bytesPerPixel, &r,
                    &g, &b, &a);
        return r;
    };
    EXPECT_EQ(red(52, 62), 255); // the text at the record's place
    EXPECT_EQ(red(48, 62), 0);   // left of it: untouched
    EXPECT_EQ(red(70, 62), 0);   // the background drawn (black)
    R0SurfaceUnlockView(&screen);
    R0CameraTextDestroy(record);
    // The surfaces are released and the device state is cleared inside the test, so the fixture's
    // TearDown does not meet pointers to surfaces given up here.
    for (HostSurface** surface : {&R0Device.savedBackBuffer, &R0Device.screen.surface})
        if (*surface != nullptr)
            (*surface)->Release();
    R0Device = R0DeviceState{};
}

} // namespace
