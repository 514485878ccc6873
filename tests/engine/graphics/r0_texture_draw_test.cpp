// Textures drawn as screen rectangles: natural and given sizes, the cut to
// the current camera's viewport with texture coordinates in proportion.
#include "engine/graphics/r0_texture_draw.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/render/pr_camera.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each test draws a 16 x 8 texture on the headless device and judges the result by the logged draw
// calls, not by pixels. The set-up makes a camera with a 640 x 480 viewport current, opens a scene
// and clears the call log. After the draws, Rectangles() reads the logged triangles back, using
// WordFloat to turn the log's 32-bit words into floats again, and folds them into Drawn records
// for comparison.
float WordFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The rectangle a draw made: screen edges and texture coordinates.
struct Drawn {
    // Minima start far too high and maxima far too low, so the first vertex folded in replaces
    // them.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
    uint32_t colour = 0;
};

class R0TextureDrawTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        camera_ = R0CameraCreate();
        ASSERT_NE(camera_, nullptr);
        R0CameraSetViewport(camera_, 0, 0, 640, 480, 0, 0);
        ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
        texture_ = R0TextureCreate("sticker", 16, 8, 8, 0, 1);
        ASSERT_NE(texture_, 0);
        ASSERT_EQ(Device()->BeginScene(), HOST_OK);
        // Cleared last, so that calls logged by the set-up are not taken for a test's own draws.
        HostRenderClearCallLog();
    }
    void TearDown() override {
        // The scene ends and the camera goes before the base class shuts the device down and looks
        // for leaks.
        Device()->EndScene();
        R0CameraDestroy(camera_);
        TextureDeviceTest::TearDown();
    }
    // The rectangles drawn since the log was cleared (two triangles each).
    static std::vector<Drawn> Rectangles() {
        std::vector<Drawn> out;
        int triangles = 0;
        for (const HostRenderCall& call : HostRenderCallLog()) {
            if (call.op != "DrawPrimitiveUP")
                continue;
            // Triangles 0, 2, 4 and so on open a new rectangle and the odd ones join it. A draw
            // that made another number of triangles would shift the pairing of those after it.
            if (triangles++ % 2 == 0)
                out.emplace_back();
            Drawn& d = out.back();
            for (int v = 0; v < 3; ++v) {
                // Three words come before the vertices and each vertex takes eight, so vertex 2
                // starts at word 19. Within a vertex, x and y are words 0 and 1, the colour is
                // word 4, u and v are words 6 and 7.
                const uint32_t* w = &call.args[3 + 8 * v];
                const float x = WordFloat(w[0]), y = WordFloat(w[1]);
                const float u = WordFloat(w[6]), t = WordFloat(w[7]);
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
                d.u0 = std::min(d.u0, u);
                d.u1 = std::max(d.u1, u);
                d.v0 = std::min(d.v0, t);
                d.v1 = std::max(d.v1, t);
                d.colour = w[4];
            }
        }
        return out;
    }
    R0Camera* camera_ = nullptr;
    int32_t texture_ = 0;
};

TEST_F(R0TextureDrawTest, NaturalAndGivenSizes) {
    const uint32_t before = R0TextureDrawnCount();
    EXPECT_EQ(R0TextureDrawAt(texture_, 10, 20, nullptr), 0);
    // The order is left, right, top, bottom. Here the width is 100 - 100 = 0 and the height 0 - 50
    // = -50, and sizes that are not positive fall back to the natural 16 x 8.
    EXPECT_EQ(R0TextureDraw(texture_, 100, 100, 50, 0), 0); // natural width and height
    EXPECT_EQ(R0TextureDraw(texture_, 0, 32, 0, 4), 0);
    // 16 x 2.0 = 32 wide and 8 x 0.5 = 4 high, the same size as the draw before it.
    EXPECT_EQ(R0TextureDrawScaled(texture_, 0, 0, 2.0f, 0.5f, nullptr), 0);
    const float half[4] = {1, 1, 1, 0.5f};
    // The source comes first as start and size, then the target. The source height of -1 stands
    // for the full height, which is why v1 ends at 1.
    EXPECT_EQ(R0TextureDrawRect(texture_, 4, 0, 8, -1, 0, 0, 8, 8, half), 0);
    EXPECT_EQ(R0TextureDrawnCount(), before + 5);
    const std::vector<Drawn> d = Rectangles();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].left, 10);
    EXPECT_EQ(d[0].right, 26);
    EXPECT_EQ(d[0].top, 20);
    EXPECT_EQ(d[0].bottom, 28);
    EXPECT_EQ(d[0].u0, 0);
    EXPECT_EQ(d[0].u1, 1);
    // A null colour draws in opaque white.
    EXPECT_EQ(d[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(d[1].right - d[1].left, 16);
    EXPECT_EQ(d[1].bottom - d[1].top, 8);
    EXPECT_EQ(d[2].right, 32);
    EXPECT_EQ(d[2].bottom, 4);
    EXPECT_EQ(d[3].right, 32);
    EXPECT_EQ(d[3].bottom, 4);
    // A part of the source: columns 4 to 12 of 16.
    EXPECT_FLOAT_EQ(d[4].u0, 0.25f);
    EXPECT_FLOAT_EQ(d[4].u1, 0.75f);
    EXPECT_FLOAT_EQ(d[4].v1, 1.0f);
    // 0.5 x 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(d[4].colour >> 24, 127u);
    EXPECT_GE(HostRenderCountCalls("SetTexture"), 1u);
}

TEST_F(R0TextureDrawTest, RectanglesAreCutToTheViewport) {
    // The viewport covers x from 100 to 200 and y from 50 to 150.
    R0CameraSetViewport(camera_, 100, 50, 100, 100, 0, 0);
    // Half of it left of the viewport, a quarter below it.
    EXPECT_EQ(R0TextureDrawRect(texture_, 0, 0, -1, -1, 92, 140, 16, 40, nullptr), 0);
    const std::vector<Drawn> d = Rectangles();
    ASSERT_EQ(d.size(), 1u);
    // The target runs from 92 to 108, so 8 of its 16 columns are lost and u starts at 8 / 16 =
    // 0.5.
    EXPECT_EQ(d[0].left, 100);
    EXPECT_EQ(d[0].right, 108);
    EXPECT_EQ(d[0].top, 140);
    // The target runs from 140 to 180 and stops at 150. 10 of 40 rows stay, so v ends at 0.25.
    EXPECT_EQ(d[0].bottom, 150);
    EXPECT_FLOAT_EQ(d[0].u0, 0.5f);
    EXPECT_FLOAT_EQ(d[0].u1, 1.0f);
    EXPECT_FLOAT_EQ(d[0].v0, 0.0f);
    EXPECT_FLOAT_EQ(d[0].v1, 0.25f);
}

TEST_F(R0TextureDrawTest, NothingOutsideTheViewportOrWithoutACamera) {
    const uint32_t before = R0TextureDrawnCount();
    // These three rectangles only touch an edge of the viewport: the second, for instance, ends at
    // -16 + 16 = 0. Having nothing to draw counts as success, but not as a drawn texture.
    EXPECT_EQ(R0TextureDrawAt(texture_, 640, 0, nullptr), 0);
    EXPECT_EQ(R0TextureDrawAt(texture_, -16, 0, nullptr), 0);
    EXPECT_EQ(R0TextureDrawAt(texture_, 0, 480, nullptr), 0);
    EXPECT_EQ(R0TextureDrawRect(texture_, 0, 0, -1, -1, 0, 0, 0, 8, nullptr), 0);
    EXPECT_EQ(R0TextureDrawScaled(texture_, 0, 0, -1.0f, 1.0f, nullptr), 0);
    R0CameraSetCurrent(nullptr);
    EXPECT_EQ(R0TextureDrawAt(texture_, 10, 10, nullptr), 0);
    // A bad handle gives 1 even while no camera is current, so callers can tell it from a draw
    // that had nothing to show.
    EXPECT_EQ(R0TextureDrawAt(0, 10, 10, nullptr), 1);
    EXPECT_EQ(R0TextureDraw(12345, 0, 0, 0, 0), 1);
    EXPECT_EQ(R0TextureDrawnCount(), before);
    EXPECT_TRUE(Rectangles().empty());
}

} // namespace
