// Fonts and device-context text through the host's text service.
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_screen_text.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/r0_handle.h"
#include "engine/util/ut_string.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws and measures text on the fake host and reads the result back from its log of text calls,
// or from the pixels of a surface. One fixture works on a bare memory context, the other on a
// graphics device for text that ends up in targets and textures. The current font, the colours and
// the bitmap font are shared state that every draw reads, so tests set them before drawing and put
// them back afterwards. Fixed metrics make sizes predictable: the expected numbers are cell counts
// times cell size.
const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};

// Clears the font and colours on both sides of a test, because they outlive it; a font left
// current would be a pointer to a destroyed object.
class ScreenTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostFontReset();
        HostFontSetFixedMetrics(true); // cells of the font's width by its height
        R0TextSetFont(nullptr);
        R0TextSetColors(kWhite, kBlack);
        dc_ = HostDcCreateMemory();
    }
    void TearDown() override {
        R0TextSetFont(nullptr);
        R0TextSetColors(kWhite, kBlack);
        HostDcDeleteMemory(dc_);
        HostFontReset();
    }
    HostDc dc_ = 0;
};

// Style bit 1 gives weight 700 instead of 400, bit 2 italic and bit 4 underline; 7 sets all three.
// Size and charset go to the host unchanged, the negative height included.
TEST_F(ScreenTextTest, AFontFollowsItsStyleBitsAndItsFaceNamesEncoding) {
    struct Case {
        uint32_t style;
        int32_t weight;
        bool italic, underline;
    };
    for (const Case& c :
         {Case{0, 400, false, false}, Case{1, 700, false, false}, Case{2, 400, true, false},
          Case{4, 400, false, true}, Case{7, 700, true, true}}) {
        SCOPED_TRACE(c.style);
        const UtString face("Comic");
        R0Font* font = R0FontCreate(&face, 10, -18, c.style, 238);
        ASSERT_NE(font, nullptr);
        HostFontInfo info{};
        ASSERT_TRUE(HostFontGetInfo(font->native, &info));
        EXPECT_EQ(info.face, "Comic");
        EXPECT_FALSE(info.wide);
        EXPECT_EQ(info.spec.width, 10);
        EXPECT_EQ(info.spec.height, -18);
        EXPECT_EQ(info.spec.weight, c.weight);
        EXPECT_EQ(info.spec.italic, c.italic);
        EXPECT_EQ(info.spec.underline, c.underline);
        EXPECT_EQ(info.spec.charset, 238);
        EXPECT_EQ(info.spec.quality, HOST_QUALITY_ANTIALIASED);
        R0FontDestroy(font);
    }

    // A UTF-16 face name goes through the host's wide variant, yet the host reports the same face.
    const UtString wide(u"Comic", R0_TEXT_UTF16);
    R0Font* font = R0FontCreate(&wide, 8, 16, 0, 0);
    ASSERT_NE(font, nullptr);
    HostFontInfo info{};
    ASSERT_TRUE(HostFontGetInfo(font->native, &info));
    EXPECT_TRUE(info.wide);
    EXPECT_EQ(info.face, "Comic");
    R0FontDestroy(font);

    UtString utf8("Comic");
    // Only the encoding mark changes, the bytes stay plain ASCII. The refusal therefore rests on
    // the mark, not on the contents.
    UtStrSetEncoding(utf8.Buffer(), R0_TEXT_UTF8);
    EXPECT_EQ(R0FontCreate(&utf8, 8, 16, 0, 0), nullptr);
    EXPECT_EQ(R0FontCreate(nullptr, 8, 16, 0, 0), nullptr);
    HostFontSetRefuse(true);
    EXPECT_EQ(R0FontCreate(&wide, 8, 16, 0, 0), nullptr);
    HostFontSetRefuse(false);
    // Every font above was destroyed or never made, so a count above zero would mean that a
    // refused create leaked one.
    EXPECT_EQ(HostFontLiveCount(), 0u);
}

TEST_F(ScreenTextTest, DestroyingAFontReleasesItsScriptHandle) {
    const UtString face("Arial");
    R0Font* font = R0FontCreate(&face, 8, 16, 0, 0);
    ASSERT_NE(font, nullptr);
    // The handle stands for the font in scripts. Destroying the font has to empty it, so that a
    // script still holding it resolves to null instead of freed memory.
    const uint32_t handle = R0HandleCreateFont(font);
    ASSERT_NE(handle, 0u);
    R0FontDestroy(font);
    EXPECT_EQ(R0HandleResolveFont(handle), nullptr);
    EXPECT_EQ(HostFontLiveCount(), 0u);
    R0FontDestroy(nullptr);
}

TEST_F(ScreenTextTest, TheTextFlagsBecomeTheDrawingFormat) {
    struct Case {
        uint32_t flags;
        uint32_t format;
        int32_t mode;
    };
    const uint32_t base = HOST_DT_NOPREFIX;
    // The low two bits choose the horizontal side and the next two the vertical one, with 3 and
    // 0xC matching no alignment. 0x10 takes NOCLIP away, 0x20 makes the background opaque and
    // 0x10000000 adds CALCRECT. NOPREFIX is there in every case, so an ampersand is drawn as
    // itself.
    const Case cases[] = {
        // "Hello" with 0x22: centred on one line over an opaque background.
        {0x22, base | HOST_DT_CENTER | HOST_DT_SINGLELINE | HOST_DT_NOCLIP, HOST_BK_OPAQUE},
        {0x0, base | HOST_DT_SINGLELINE | HOST_DT_NOCLIP, HOST_BK_TRANSPARENT},
        {0x1 | 0x4 | 0x10, base | HOST_DT_RIGHT | HOST_DT_BOTTOM | HOST_DT_SINGLELINE,
         HOST_BK_TRANSPARENT},
        {0x3 | 0xC, base | HOST_DT_SINGLELINE | HOST_DT_NOCLIP,
         HOST_BK_TRANSPARENT}, // no such value
        {0x8 | 0x40 | 0x100 | 0x400,
         base | HOST_DT_VCENTER | HOST_DT_NOCLIP | HOST_DT_RTLREADING | HOST_DT_WORDBREAK,
         HOST_BK_TRANSPARENT},
        {0x10000000, base | HOST_DT_SINGLELINE | HOST_DT_NOCLIP | HOST_DT_CALCRECT,
         HOST_BK_TRANSPARENT},
    };
    const float blue[4] = {0.5f, 0.25f, 1, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 0};
    R0TextSetColors(blue, grey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case must find its own call at index 0.
        HostTextLogClear();
        UtString text("Hello");
        int32_t rect[4] = {1, 101, 2, 52}; // left, right, top, bottom
        EXPECT_EQ(R0TextDrawGDI(dc_, &text, 10, 20, rect, c.flags), 0);
        ASSERT_EQ(HostTextLog().size(), 1u);
        const HostTextCall& call = HostTextLog()[0];
        EXPECT_EQ(call.text, "Hello");
        EXPECT_EQ(call.format, c.format);
        EXPECT_EQ(call.backgroundMode, c.mode);
        // The rectangle moves by x and y before it reaches the host: 1 + 10 = 11 and 101 + 10 =
        // 111 across, 2 + 20 = 22 and 52 + 20 = 72 down.
        EXPECT_EQ(call.rect.left, 11);
        EXPECT_EQ(call.rect.right, 111);
        EXPECT_EQ(call.rect.top, 22);
        EXPECT_EQ(call.rect.bottom, 72);
        // 0.5 x 255 = 127.5 becomes 0x7F and 0.25 x 255 = 63.75 becomes 0x3F; rounding would give
        // 0x80 and 0x40.
        EXPECT_EQ(call.textColor, 0xFF3F7Fu); // 0x00BBGGRR, truncated
        // The colour matters only where the background is filled; 0.2 x 255 = 51 is 0x33.
        if (c.mode == HOST_BK_OPAQUE) {
            EXPECT_EQ(call.backgroundColor, 0x333333u);
        }
        EXPECT_EQ(call.font, HOST_STOCK_FONT);
    }
}

TEST_F(ScreenTextTest, MeasuringWritesTheRectangleBackRelativeToXAndY) {
    UtString text("Hello");
    int32_t rect[4] = {5, 200, 7, 100};
    // The host measures at the moved position, 15 across and 27 down, and the offset is taken off
    // again on the way back. The caller can thus pass the same rectangle to a draw at the same x
    // and y.
    ASSERT_EQ(R0TextDrawGDI(dc_, &text, 10, 20, rect, 0x10000000), 0);
    EXPECT_EQ(rect[0], 5);
    EXPECT_EQ(rect[1], 5 + 40); // five cells of 8
    EXPECT_EQ(rect[2], 7);
    EXPECT_EQ(rect[3], 7 + 16);

    // Word-broken text measures to whole lines.
    UtString words("one two three four five");
    int32_t box[4] = {0, 80, 0, 0};
    // Ten cells fit into 80 pixels and the sentence has 23 characters, so it takes three lines, 48
    // pixels. The width goes in as the limit; the bottom starts at 0 and is purely a result.
    ASSERT_EQ(R0TextDrawGDI(dc_, &words, 0, 0, box, 0x10000000 | 0x40 | 0x400), 0);
    EXPECT_EQ(box[3] % 16, 0);
    EXPECT_EQ(box[3], 3 * 16); // "one two", "three", "four five"
    EXPECT_LE(box[1], 80);

    // Without the measuring flag the rectangle stays.
    int32_t kept[4] = {0, 80, 0, 0};
    R0TextDrawGDI(dc_, &words, 0, 0, kept, 0x40 | 0x400);
    EXPECT_EQ(kept[1], 80);
    EXPECT_EQ(kept[3], 0);
}

TEST_F(ScreenTextTest, OnlyEightBitAndUtf16TextIsDrawn) {
    UtString wide(u"Hi\u00e9", R0_TEXT_UTF16);
    int32_t rect[4] = {0, 100, 0, 20};
    R0TextDrawGDI(dc_, &wide, 0, 0, rect, 0);
    ASSERT_EQ(HostTextLog().size(), 1u);
    EXPECT_TRUE(HostTextLog()[0].wide);
    // The log keeps text as UTF-8, so the single UTF-16 unit for the accented letter shows up as
    // two bytes.
    EXPECT_EQ(HostTextLog()[0].text, "Hi\xc3\xa9");

    UtString utf8("Hello");
    UtStrSetEncoding(utf8.Buffer(), R0_TEXT_UTF8);
    // Text that cannot be drawn still returns 0, so the return value does not tell whether
    // anything appeared; the log does.
    EXPECT_EQ(R0TextDrawGDI(dc_, &utf8, 0, 0, rect, 0), 0);
    EXPECT_EQ(R0TextDrawGDI(dc_, nullptr, 0, 0, rect, 0), 0);
    EXPECT_EQ(HostTextLog().size(), 1u); // nothing more drawn
}

TEST_F(ScreenTextTest, TheCurrentFontIsSelectedForTheTextOnly) {
    const UtString face("Arial");
    R0Font* font = R0FontCreate(&face, 0, 24, 0, 0);
    ASSERT_NE(font, nullptr);
    R0TextSetFont(font);
    EXPECT_EQ(R0TextGetFont(), font);
    UtString text("ab");
    int32_t rect[4] = {0, 0, 0, 0};
    R0TextDrawGDI(dc_, &text, 0, 0, rect, 0x10000000);
    EXPECT_EQ(HostTextLog().back().font, font->native);
    // A width of 0 lets the height decide: 24 high gives cells 12 wide, and two of them make 24.
    EXPECT_EQ(rect[1], 24); // cells of half the height
    EXPECT_EQ(rect[3], 24);
    // Selecting returns the font selected before, so this yields the stock font only if the draw
    // put it back.
    EXPECT_EQ(HostDcSelectFont(dc_, HOST_STOCK_FONT), HOST_STOCK_FONT); // given back
    // The current font must be dropped before it is destroyed, as later draws would otherwise
    // select a dead object.
    R0TextSetFont(nullptr);
    R0FontDestroy(font);
}

TEST_F(ScreenTextTest, ColoursAreKeptAndGivenToTheRenderingLayer) {
    float fore[4], back[4];
    const float red[4] = {1, 0, 0, 0.5f};
    // Null leaves that colour alone, so the background is still the black from SetUp. The getter
    // likewise skips a null output.
    R0TextSetColors(red, nullptr); // a null colour stays
    R0TextGetColors(fore, nullptr);
    R0TextGetColors(nullptr, back);
    EXPECT_EQ(fore[0], 1.0f);
    EXPECT_EQ(fore[3], 0.5f);
    EXPECT_EQ(back[0], 0.0f);
    EXPECT_EQ(back[3], 1.0f);
    R0TextSetBitmapFont(3);
    EXPECT_EQ(R0TextGetBitmapFont(), 3);
    R0TextSetBitmapFont(0);
}

TEST_F(ScreenTextTest, AMissingFontFileIsTracedOnce) {
    HostFontSetFixedMetrics(false);
    // With fixed metrics off the host looks for real font files, and this folder has none.
    // Measuring then falls back to the fixed cells, and the notice must come once for three draws.
    HostFontSetFolder("/nonexistent");
    TraceCapture trace;
    UtString text("Hello");
    for (int i = 0; i < 3; ++i) {
        int32_t rect[4] = {0, 0, 0, 0};
        R0TextDrawGDI(dc_, &text, 0, 0, rect, 0x10000000);
        EXPECT_EQ(rect[1], 40); // fixed metrics
    }
    int said = 0;
    for (const std::string& line : trace.Lines())
        said += line.find("fixed metrics") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST_F(ScreenTextTest, BitmapTextIsCutAndOffsetByTheViewport) {
    GrCallLogStart();
    const float yellow[4] = {1, 1, 0, 1};
    R0TextSetColors(yellow, kBlack);
    R0TextSetBitmapFont(2);
    R0TextDraw("Hi", 3, 4); // no camera: where asked
    const std::string long_text(2000, 'x');
    R0Camera camera;
    // The viewport starts at (30, 40), so text asked for at (3, 4) lands at (33, 44).
    R0CameraSetViewport(&camera, 30, 40, 100, 100, 0, 0);
    ASSERT_EQ(R0CameraSetCurrent(&camera), 0);
    R0TextDraw(long_text.c_str(), 3, 4);
    // Null text draws nothing, which the count of two below confirms.
    R0TextDraw(nullptr, 3, 4);
    // The camera is a local variable and must not stay current past the end of the test.
    R0CameraSetCurrent(nullptr);
    R0TextSetBitmapFont(0);

    // Of the 2000 characters, 1023 reach the rendering layer; the rest is dropped without an
    // error.
    ASSERT_EQ(GrCallLogCount("text"), 2);
    std::vector<GrLoggedCall> texts;
    for (const GrLoggedCall& call : GrCallLog())
        if (call.what == "text")
            texts.push_back(call);
    EXPECT_EQ(texts[0].text, "Hi");
    EXPECT_EQ(texts[0].x, 3);
    EXPECT_EQ(texts[0].y, 4);
    EXPECT_EQ(texts[0].first[1], 1.0f); // drawn in yellow
    EXPECT_EQ(texts[0].args[0], 2u);    // in font 2
    EXPECT_EQ(texts[1].text, std::string(1023, 'x'));
    EXPECT_EQ(texts[1].x, 33);
    EXPECT_EQ(texts[1].y, 44);
}

TEST_F(ScreenTextTest, MeasuringKeepsOneContextUntilReleased) {
    R0Camera camera;
    R0CameraSetViewport(&camera, 30, 40, 100, 100, 0, 0);
    UtString text("Hello");
    int32_t rect[4] = {0, 0, 0, 0};
    ASSERT_EQ(R0TextMeasure(&camera, &text, 10, 20, rect, 0x20), 0);
    EXPECT_EQ(rect[1], 40); // relative to x and y
    EXPECT_EQ(rect[3], 16);
    // A copy, because the log grows with the calls below and a reference into it might not survive
    // that.
    const HostTextCall first = HostTextLog().back();
    EXPECT_EQ(first.rect.left, 40); // x + the viewport's left
    EXPECT_EQ(first.rect.top, 60);
    // The caller passed only 0x20; R0TextMeasure adds the measuring flag itself, so nothing is
    // painted.
    EXPECT_NE(first.format & HOST_DT_CALCRECT, 0u);
    EXPECT_EQ(first.backgroundMode, HOST_BK_OPAQUE); // the flags as given, measured only

    R0TextMeasure(nullptr, &text, 0, 0, rect, 0); // no camera: no offset
    // The second measurement runs on the same context. It lives until R0TextReleaseMeasuring,
    // after which the next one needs a new context.
    EXPECT_EQ(HostTextLog().back().dc, first.dc);
    EXPECT_EQ(HostTextLog().back().rect.left, 0);
    R0TextReleaseMeasuring();
    EXPECT_EQ(HostDcGetTextColor(first.dc), HOST_CLR_INVALID); // gone
    R0TextMeasure(nullptr, &text, 0, 0, rect, 0);
    EXPECT_NE(HostTextLog().back().dc, first.dc);
    R0TextReleaseMeasuring();
}

// Leaves fixed metrics off, so a test that needs exact cells turns them on itself. The device is
// set up first and taken down last.
class ScreenTextDeviceTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        HostFontReset();
        R0TextSetColors(kWhite, kBlack);
    }
    void TearDown() override {
        HostFontReset();
        TextureDeviceTest::TearDown();
    }
};

TEST_F(ScreenTextDeviceTest, TextGoesIntoTheCamerasTargetAtItsViewport) {
    HostFontSetFixedMetrics(true);
    R0RenderTarget own;
    ASSERT_EQ(Device()->CreateRenderTarget(64, 32, HOST_FMT_A8R8G8B8, 0, 0, 0, &own.surface),
              HOST_OK);
    own.width = 64;
    own.height = 32;
    own.bytesPerPixel = 4;
    own.format = R0_PIXEL_FORMAT_A8R8G8B8;
    R0Camera camera;
    camera.target = &own;
    R0CameraSetViewport(&camera, 8, 4, 32, 16, 0, 0);
    UtString text("ab");
    int32_t rect[4] = {0, 32, 0, 16};
    EXPECT_EQ(R0TextDrawToTarget(&camera, &text, 2, 1, rect, 0), 0);
    ASSERT_EQ(HostTextLog().size(), 1u);
    // Viewport corner plus position: 8 + 2 = 10 across and 4 + 1 = 5 down.
    EXPECT_EQ(HostTextLog()[0].rect.left, 10);
    EXPECT_EQ(HostTextLog()[0].rect.top, 5);
    R0LockedSurface lock{};
    ASSERT_EQ(R0TargetLock(&own, &lock), 0); // the context was given back
    uint32_t inside, before;
    // Reads column 10, the first inside the text, and below it column 9, the last outside, both in
    // row 5. With fixed metrics a cell is painted solid, so the edge falls exactly between them.
    std::memcpy(&inside, lock.pixels + 5 * lock.pitch + 4 * 10, 4);
    std::memcpy(&before, lock.pixels + 5 * lock.pitch + 4 * 9, 4);
    R0TargetUnlock(&lock);
    EXPECT_EQ(inside & 0xFFFFFF, 0xFFFFFFu); // a white cell
    EXPECT_EQ(before & 0xFFFFFF, 0u);
    own.surface->Release();
}

TEST_F(ScreenTextDeviceTest, AntialiasedTextLeavesCoverageInA565Surface) {
    // Solid cells have no soft edges, so this test means something only with real glyphs.
    ASSERT_FALSE(HostFontUsesFixedMetrics()) << "the font files are missing (scripts/setup-deps)";
    const int32_t handle = R0TextureCreate("Label", 64, 32, R0_PIXEL_FORMAT_R5G6B5, 0, 1);
    ASSERT_NE(handle, 0);
    const UtString face("Tahoma");
    R0Font* font = R0FontCreate(&face, 0, 24, 0, 0);
    R0TextSetFont(font);
    UtString text("Og");
    int32_t rect[4] = {0, 64, 0, 32};
    ASSERT_EQ(R0TextureDrawTextDevice(handle, &text, 0, 0, rect, R0_TEXT_OPAQUE), 0);
    R0TextSetFont(nullptr);
    R0FontDestroy(font);
    R0LockedSurface lock{};
    ASSERT_EQ(R0TextureLock(handle, &lock), 0);
    int partial = 0, full = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            int32_t r, g, b, a;
            R0PixelRead(lock.format, lock.pixels + y * lock.pitch + 2 * x, &r, &g, &b, &a);
            // The text is white on black, so green reads directly as coverage: 255 is fully inside
            // a letter, and values between are its blended edges. Green has six bits in this
            // format, the finest steps of the three channels.
            full += g == 255;
            partial += g > 0 && g < 255;
        }
    }
    R0TextureUnlock(&lock);
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0); // blended, not all or nothing
}

} // namespace
