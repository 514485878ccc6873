// Debug drawing of bounding volumes by kind.
#include "engine/graphics/r0_bounds.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_graphics_device.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

class BoundsDrawTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        R0VertexListInit(&R0LineList, 16, HOST_FVF_XYZ | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_DOUBLES,
                         2048);
        camera_ = R0CameraCreate();
        ASSERT_NE(camera_, nullptr);
        ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
        volume_ = R0BoundsCreate();
        ASSERT_NE(volume_, nullptr);
    }
    void TearDown() override {
        R0BoundsDestroy(volume_);
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera_);
        R0VertexListFree(&R0LineList);
        TextureDeviceTest::TearDown();
    }
    // The box around the drawn line vertices.
    struct Extent {
        float low[3] = {1e9f, 1e9f, 1e9f};
        float high[3] = {-1e9f, -1e9f, -1e9f};
        int32_t lines = 0;
    };
    Extent Draw(const R0Matrix* matrix, const MpVector3D* scale) {
        R0LineList.count = 0;
        R0BoundsDebugDraw(nullptr, volume_, matrix, scale, 0);
        Extent e;
        e.lines = R0LineList.count / 2;
        for (int32_t i = 0; i < R0LineList.count; ++i) {
            float p[3];
            std::memcpy(p, R0LineList.vertices + i * 16, 12);
            for (int c = 0; c < 3; ++c) {
                e.low[c] = std::min(e.low[c], p[c]);
                e.high[c] = std::max(e.high[c], p[c]);
            }
        }
        return e;
    }
    R0Camera* camera_ = nullptr;
    R0Bounds* volume_ = nullptr;
};

void ExpectExtent(const float* got, float x, float y, float z) {
    EXPECT_NEAR(got[0], x, 1e-3);
    EXPECT_NEAR(got[1], y, 1e-3);
    EXPECT_NEAR(got[2], z, 1e-3);
}

TEST_F(BoundsDrawTest, ShapesAreDrawnPlacedAndScaled) {
    // Turned a quarter about y (x becomes -z), at (10, 20, 30).
    const R0Matrix turned = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, 20, 30}}};
    const MpVector3D scale(2, 3, 4);

    // A sphere at the transformed centre with its radius times the x scale.
    const MpVector3D centre(1, 0, 0);
    ASSERT_EQ(R0BoundsSetSphere(volume_, &centre, 1, R0_BOUNDS_WHOLE), 0);
    Extent e = Draw(&turned, &scale);
    EXPECT_GT(e.lines, 0);
    // Centre (10, 20, 29), radius 2: the poles reach y 18 and 22.
    EXPECT_NEAR(e.low[1], 18, 1e-3);
    EXPECT_NEAR(e.high[1], 22, 1e-3);
    EXPECT_NEAR((e.low[0] + e.high[0]) / 2, 10, 1e-3);
    EXPECT_NEAR((e.low[2] + e.high[2]) / 2, 29, 1e-3);
    EXPECT_NEAR(e.high[0], 12, 0.05);

    // An axis-aligned box: the translation plus the scaled corners, unturned.
    volume_->kind = R0_BOUNDS_BOX;
    volume_->min = MpVector3D(-1, 0, 1);
    volume_->max = MpVector3D(1, 2, 2);
    e = Draw(&turned, &scale);
    EXPECT_EQ(e.lines, 12);
    ExpectExtent(e.low, 8, 20, 34);
    ExpectExtent(e.high, 12, 26, 38);

    // An oriented box: the scaled box carried by the matrix.
    volume_->kind = R0_BOUNDS_ORIENTED_BOX;
    e = Draw(&turned, &scale);
    EXPECT_EQ(e.lines, 12);
    ExpectExtent(e.low, 14, 20, 28); // x from z 4..8, z from -x -2..2
    ExpectExtent(e.high, 18, 26, 32);

    // An ellipsoid: three ellipses of 16 segments, radii scaled.
    volume_->kind = R0_BOUNDS_ELLIPSOID;
    volume_->centre = MpVector3D(0, 0, 0);
    volume_->radius = 1;
    volume_->secondRadius = 2;
    const R0Matrix placed = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 5, 0}}};
    e = Draw(&placed, &scale);
    EXPECT_EQ(e.lines, 3 * 16);
    ExpectExtent(e.low, -2, -1, -4);
    ExpectExtent(e.high, 2, 11, 4);

    // Without a matrix and scale: at the origin, unscaled.
    e = Draw(nullptr, nullptr);
    ExpectExtent(e.high, 1, 2, 1);

    // Finer geometry goes to its own drawing; kind 0 draws nothing.
    for (uint8_t kind : {R0_BOUNDS_SECTORS, R0_BOUNDS_HEIGHTFIELD, R0_BOUNDS_NONE}) {
        volume_->kind = kind;
        EXPECT_EQ(Draw(&placed, &scale).lines, 0) << int(kind);
    }
    R0BoundsDebugDraw(nullptr, nullptr, &placed, &scale, 0);
}

} // namespace
