// Debug lines, triangles, boxes, spheres, ellipses and axes.
#include "engine/graphics/r0_debug_draw.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/render/pr_state.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const float kWhite[4] = {1, 1, 1, 1};

// Every test works on the same global state: the line list, the debug colour and the current
// camera. SetUp makes a camera but does not make it current, so a test that wants to draw has to
// call R0CameraSetCurrent itself. The colour is set to white on both sides of a test, because
// several tests change it.
class DebugDrawTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // A vertex is 16 bytes: three position floats at offset 0 and the packed colour at offset
        // 12. LineColour and the tests that read positions count on this layout.
        R0VertexListInit(&R0LineList, 16, HOST_FVF_XYZ | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_DOUBLES,
                         512);
        camera_ = R0CameraCreate();
        ASSERT_NE(camera_, nullptr);
        R0DebugSetColor(kWhite);
    }
    void TearDown() override {
        // The current camera is cleared before the destroy, so the global does not go on pointing
        // at a freed camera.
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera_);
        R0VertexListFree(&R0LineList);
        R0DebugSetColor(kWhite);
        TextureDeviceTest::TearDown();
    }
    // Copies the colour out of the raw vertex bytes. Vertex 2, for example, has its colour at byte
    // 2 * 16 + 12 = 44. Each line takes two vertices, so even indices are the first ends of lines.
    uint32_t LineColour(int32_t vertex) const {
        uint32_t colour;
        std::memcpy(&colour, R0LineList.vertices + vertex * 16 + 12, 4);
        return colour;
    }
    static uint32_t State(uint32_t state) { return PR_State.devices.renderStates[state]; }
    R0Camera* camera_ = nullptr;
};

TEST_F(DebugDrawTest, LinesNeedACurrentCameraAndTakeThePackedColour) {
    const MpVector3D a(0, 0, 0), b(1, 2, 3), c(4, 5, 6);
    // No camera is current yet, so each call gives -1, and the count of 0 below shows that a
    // refused shape leaves no vertices behind.
    EXPECT_EQ(R0DebugDrawLine(&a, &b), -1);
    EXPECT_EQ(R0DebugDrawTriangle(&a, &b, &c, R0_DEBUG_OUTLINE), -1);
    EXPECT_EQ(R0DebugDrawSphere(&a, 1, R0_DEBUG_OUTLINE), -1);
    EXPECT_EQ(R0LineList.count, 0);

    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const float colour[4] = {0.5f, 0.25f, 1, 0.999f};
    R0DebugSetColor(colour);
    EXPECT_EQ(R0DebugDrawLine(&a, &b), 0);
    ASSERT_EQ(R0LineList.count, 2);
    // Each channel is multiplied by 255 and cut off: 0.999 gives 254.7 and so FE, 0.5 gives 127.5
    // and so 7F, 0.25 gives 63.75 and so 3F. Rounding would give FF, 80 and 40.
    EXPECT_EQ(LineColour(0), 0xFE7F3FFFu); // A, R, G, B, truncated
    float kept[4];
    R0DebugGetColor(kept);
    // The getter returns the float that was set, not one unpacked from the byte, which would be 63
    // / 255.
    EXPECT_EQ(kept[1], 0.25f);
}

TEST_F(DebugDrawTest, ShapesAddTheirLines) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const MpVector3D origin(0, 0, 0), far(1, 1, 1);
    // Empties the list before drawing, so each result counts one shape alone. Two vertices make a
    // line, hence the halving.
    const auto count = [](auto draw) {
        R0LineList.count = 0;
        draw();
        return R0LineList.count / 2;
    };
    EXPECT_EQ(count([&] {
                  const MpVector3D c(0, 1, 0);
                  R0DebugDrawTriangle(&origin, &far, &c, R0_DEBUG_OUTLINE);
              }),
              3);
    EXPECT_EQ(count([&] { R0DebugDrawBoxAxisAligned(&origin, &far, R0_DEBUG_OUTLINE); }), 12);
    // Rings left open at their last segment, meridians, the poles.
    EXPECT_EQ(count([&] { R0DebugDrawSphere(&origin, 2, R0_DEBUG_OUTLINE); }),
              8 * 15 + 7 * 16 + 2 * 16);
    EXPECT_EQ(count([&] { R0DebugDrawEllipses(&origin, 1, 2, 3, 12, nullptr, 0); }), 3 * 12);
    // Zero segments draw nothing and must not lead to a division by zero.
    EXPECT_EQ(count([&] { R0DebugDrawEllipses(&origin, 1, 2, 3, 0, nullptr, 0); }), 0);
}

TEST_F(DebugDrawTest, TheSphereSitsOnItsGrid) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const MpVector3D centre(10, 20, 30);
    R0DebugDrawSphere(&centre, 2, R0_DEBUG_OUTLINE);
    // The start values lie far outside the sphere, so the first vertex replaces both.
    float lowest = 1e9f, highest = -1e9f;
    for (int32_t i = 0; i < R0LineList.count; ++i) {
        float p[3];
        std::memcpy(p, R0LineList.vertices + i * 16, 12);
        const float dx = p[0] - 10, dy = p[1] - 20, dz = p[2] - 30;
        // The squared distance from the centre is compared with the squared radius, 2 * 2 = 4,
        // which needs no square root.
        EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 4.0f, 1e-4f);
        lowest = std::min(lowest, p[1]);
        highest = std::max(highest, p[1]);
    }
    EXPECT_FLOAT_EQ(lowest, 18.0f); // the poles
    EXPECT_FLOAT_EQ(highest, 22.0f);
}

TEST_F(DebugDrawTest, AxesAreRedGreenBlueAndTheColourComesBack) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    R0DebugSetColor(grey);
    // The first three rows are the axes and the fourth is the position. The x axis points along
    // world y, so with length 2 it ends at (5, 6 + 2, 7).
    R0Matrix m = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}}};
    const MpVector3D lengths(2, 3, 4);
    ASSERT_EQ(R0DebugDrawAxes(&lengths, &m), 0);
    ASSERT_EQ(R0LineList.count, 6);
    EXPECT_EQ(LineColour(0), 0xFFFF0000u);
    EXPECT_EQ(LineColour(2), 0xFF00FF00u);
    EXPECT_EQ(LineColour(4), 0xFF0000FFu);
    float end[3];
    std::memcpy(end, R0LineList.vertices + 16 + 0, 12); // the x axis's end
    EXPECT_EQ(end[0], 5.0f);
    EXPECT_EQ(end[1], 8.0f);
    float colour[4];
    R0DebugGetColor(colour);
    // Drawing the axes uses three colours of its own, so the caller's grey has to be put back
    // afterwards.
    EXPECT_EQ(colour[0], 0.5f);
}

TEST_F(DebugDrawTest, AnOpaqueTriangleIsLitAndATranslucentOneBlended) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const MpVector3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    HostRenderClearCallLog();
    R0DebugDrawTriangle(&a, &b, &c, R0_DEBUG_FILLED);
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitiveUP"), 1u);
    EXPECT_EQ(State(HOST_RS_LIGHTING), 1u);
    EXPECT_EQ(State(HOST_RS_SHADEMODE), uint32_t(HOST_SHADE_GOURAUD));
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 0u);
    // Lighting needs a normal in each vertex. The translucent triangle below is unlit, and its
    // format leaves the normal out.
    EXPECT_EQ(PR_State.segments.currentFormat, HOST_FVF_XYZ | HOST_FVF_NORMAL | HOST_FVF_DIFFUSE);
    EXPECT_EQ(R0LineList.count, 0); // nothing left for the line pass

    // An alpha below 1 is what moves the same call to the blended path.
    const float half[4] = {1, 0, 0, 0.5f};
    R0DebugSetColor(half);
    R0DebugDrawTriangle(&a, &b, &c, R0_DEBUG_FILLED);
    EXPECT_EQ(State(HOST_RS_LIGHTING), 0u);
    EXPECT_EQ(State(HOST_RS_SHADEMODE), uint32_t(HOST_SHADE_FLAT));
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_SRCBLEND), uint32_t(HOST_BLEND_SRCALPHA));
    EXPECT_EQ(State(HOST_RS_DESTBLEND), uint32_t(HOST_BLEND_INVSRCALPHA));
    EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), 0u);
    // With depth writes off, a translucent triangle does not block what is drawn behind it later.
    EXPECT_EQ(State(HOST_RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(PR_State.segments.currentFormat, HOST_FVF_XYZ | HOST_FVF_DIFFUSE);
}

TEST_F(DebugDrawTest, FilledShapesAreTrianglesDrawnAtOnce) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    const MpVector3D origin(0, 0, 0), far(1, 1, 1);
    HostRenderClearCallLog();
    R0DebugDrawSphere(&origin, 1, R0_DEBUG_FILLED);
    // On the outline's grid of 8 rings and 16 segments, the two caps give 2 * 16 triangles and the
    // 7 bands 7 * 16 * 2, together 256. Each is a draw call of its own.
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitiveUP"), 256u);
    HostRenderClearCallLog();
    // The two flags combine: six faces of two triangles are drawn at once, while the twelve edges
    // wait in the line list as 24 vertices.
    R0DebugDrawBox(&origin, &far, nullptr, R0_DEBUG_FILLED | R0_DEBUG_OUTLINE);
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitiveUP"), 12u);
    EXPECT_EQ(R0LineList.count, 24);
}

TEST_F(DebugDrawTest, FlushingDrawsTheLinesOnceWithFogOffForTheDraw) {
    ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
    // Fog is switched on so that the last check can tell a restored value from one left off by the
    // flush.
    camera_->fogEnable = 1;
    HostRenderClearCallLog();
    R0DebugFlushLines(); // nothing collected: nothing drawn
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitive"), 0u);
    const MpVector3D a(0, 0, 0), b(1, 2, 3);
    R0DebugDrawLine(&a, &b);
    R0DebugDrawLine(&b, &a);
    R0DebugFlushLines();
    // Both lines go out in one call, and the emptied list keeps a second flush from drawing them
    // again.
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitive"), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetTransform"), 1u); // the identity world
    EXPECT_EQ(R0LineList.count, 0);
    EXPECT_EQ(camera_->fogEnable, 1); // given back
}

} // namespace
