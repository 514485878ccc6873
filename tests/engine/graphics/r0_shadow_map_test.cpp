// The shadow map on the headless device, driven as the frame pass drives
// it: creation and its refusals, the range and the placement, the texture
// projection, the white border after many passes, the frames before a light
// is known, the clear after a device reset and what a caster pass gives back.
#include "engine/graphics/r0_shadow_map.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_config.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/shadow_map_pass.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

const R0Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
// A light looking straight down.
const R0Matrix kDown = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}}};

class ShadowMapTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        R0GraphicsTakeScreenRecord();
        TestShadowMapReset();
        camera = R0CameraCreate();
        ASSERT_NE(camera, nullptr);
        R0CameraLookAt(camera, &kIdentity);
        ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    }
    void TearDown() override {
        TestShadowMapReset();
        R0ConfigResetDefaults();
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera);
        EXPECT_TRUE(HostRenderErrors().empty())
            << HostRenderErrors()[0].op.c_str() << ": " << HostRenderErrors()[0].error.c_str();
        R0TargetSlotFreeAll(1);
        for (HostSurface** s : {&R0Device.savedBackBuffer, &R0Device.screen.surface})
            if (*s != nullptr)
                (*s)->Release();
        R0Device = R0DeviceState{};
        TextureDeviceTest::TearDown();
    }

    static HostViewport DeviceViewport() {
        HostViewport v{};
        Device()->GetViewport(&v);
        return v;
    }
    static HostSurface* BoundTarget() {
        HostSurface* surface = nullptr;
        Device()->GetRenderTarget(0, &surface);
        if (surface != nullptr)
            surface->Release(); // the device still holds it
        return surface;
    }
    static HostMatrix Transform(uint32_t slot) {
        HostMatrix m{};
        Device()->GetTransform(slot, &m);
        return m;
    }
    // p (w = 1) x m, divided by w.
    static MpVector3D Project(const HostMatrix& m, const MpVector3D& p) {
        float out[4];
        for (int c = 0; c < 4; ++c)
            out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
        return MpVector3D(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    }
    static bool Finite(const HostMatrix& m) {
        for (const auto& row : m.m)
            for (float v : row)
                if (!std::isfinite(v))
                    return false;
        return true;
    }
    // The map's texels as white (true) or not, row by row.
    static std::vector<bool> WhiteTexels(int32_t size) {
        std::vector<bool> white;
        R0LockedSurface lock{};
        EXPECT_EQ(R0TextureLock(R0ShadowMapGetTexture(), &lock), 0);
        if (lock.pixels == nullptr)
            return white;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                int32_t r = 0, g = 0, b = 0, a = 0;
                R0PixelRead(lock.format,
                            lock.pixels + size_t(y) * lock.pitch + x * lock.bytesPerPixel, &r, &g,
                            &b, &a);
                white.push_back(r == 255 && g == 255 && b == 255);
            }
        R0TextureUnlock(&lock);
        return white;
    }
    // A caster covering the whole shadow viewport.
    static void DrawCasterEverywhere() {
        Device()->Clear(0, nullptr, HOST_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }

    R0Camera* camera = nullptr;
};

TEST_F(ShadowMapTest, CreationMakesAWhiteTargetAndIsRefusedWhereShadowsCannotBe) {
    R0GetSystemConfig()->flags |= R0_CONFIG_DISABLE_SHADOWS;
    EXPECT_EQ(R0ShadowMapCreate(64), -1);
    EXPECT_EQ(R0ShadowMapGetTexture(), 0);
    EXPECT_EQ(R0TextureFindByKey(UtDictKeyFromName("R0_ShadowMap")), 0);
    EXPECT_EQ(R0ShadowMapBeginCasters(), -1);
    // The graphics manager tries again next frame.
    R0GetSystemConfig()->flags &= ~uint32_t(R0_CONFIG_DISABLE_SHADOWS);
    EXPECT_EQ(R0ShadowMapCreate(4), -1); // no texel inside the border
    ASSERT_EQ(R0ShadowMapCreate(64), 0);
    const int32_t texture = R0ShadowMapGetTexture();
    ASSERT_NE(texture, 0);
    EXPECT_EQ(R0TextureFindByKey(UtDictKeyFromName("R0_ShadowMap")), texture);
    EXPECT_EQ(R0TextureGetWidth(texture), 64u);
    EXPECT_EQ(R0TextureGetHeight(texture), 64u);
    // The empty pass cleared the whole map, corners too, and gave back the
    // screen as the target.
    for (bool white : WhiteTexels(64))
        ASSERT_TRUE(white);
    EXPECT_EQ(BoundTarget(), R0Device.screen.surface);
    EXPECT_EQ(R0ShadowMapGetMode(), R0_SHADOW_PASS_NORMAL);

    // The slot has a depth surface, bound during a pass.
    R0ShadowMapSetLight(&kDown);
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    HostSurface* depth = nullptr;
    Device()->GetDepthStencilSurface(&depth);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(R0SurfaceGetWidth(depth), 64u);
    depth->Release();
    R0ShadowMapEndCasters();

    // A second creation replaces the map; destroying frees the slot once.
    ASSERT_EQ(R0ShadowMapCreate(32), 0);
    EXPECT_EQ(R0TextureGetWidth(R0ShadowMapGetTexture()), 32u);
    EXPECT_EQ(R0ShadowMapDestroy(), 0);
    EXPECT_EQ(R0ShadowMapDestroy(), 1);
    EXPECT_EQ(R0ShadowMapGetTexture(), 0);
    EXPECT_EQ(R0TextureFindByKey(UtDictKeyFromName("R0_ShadowMap")), 0);
    HostRenderClearCallLog();
    EXPECT_EQ(R0ShadowMapBeginCasters(), -1);
    R0ShadowMapClear();
    EXPECT_EQ(HostRenderCountCalls("Clear"), 0u);

    // Without a texture table there are no textures to draw into.
    R0TextureFreeAll();
    EXPECT_EQ(R0ShadowMapCreate(64), -1);
    ASSERT_EQ(R0TextureTableInit(0, 100), 0);
}

TEST_F(ShadowMapTest, TheRangeGivesTheFieldOfViewAndTheBoxAndIsBoundedBy200) {
    ASSERT_EQ(R0ShadowMapSetRange(50), 0);
    ASSERT_EQ(R0ShadowMapCreate(64), 0);
    R0ShadowMapSetLight(&kDown);
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    const PR_Camera* shadow = PR_GetActiveCamera();
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow, camera->camera);
    EXPECT_NEAR(shadow->fieldOfView, 0.2527f, 0.0001f);
    EXPECT_FLOAT_EQ(shadow->fieldOfView, std::asin(0.25f));
    EXPECT_EQ(shadow->mode, PR_CAMERA_TARGET | PR_CAMERA_ORTHOGRAPHIC);
    EXPECT_EQ(shadow->aspect, 1.0f);
    EXPECT_EQ(shadow->left, -50.0f);
    EXPECT_EQ(shadow->right, 50.0f);
    EXPECT_EQ(shadow->bottom, -50.0f);
    EXPECT_EQ(shadow->top, 50.0f);
    EXPECT_EQ(shadow->up.z, -1.0f);
    R0ShadowMapEndCasters();

    // Outside (0, 200] asin has no value: refused, the range kept.
    for (float bad : {250.0f, 200.5f, 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
        EXPECT_EQ(R0ShadowMapSetRange(bad), -1) << bad;
    EXPECT_EQ(shadow->right, 50.0f);
    EXPECT_FLOAT_EQ(shadow->fieldOfView, std::asin(0.25f));
    MpVector3D low, high;
    R0BoundsSetFromWorld(&low, &high);
    EXPECT_FLOAT_EQ(high.x - low.x, 100.0f);

    // The camera follows a new range at once.
    ASSERT_EQ(R0ShadowMapSetRange(200), 0);
    EXPECT_FLOAT_EQ(shadow->fieldOfView, std::asin(1.0f));
    EXPECT_EQ(shadow->left, -200.0f);
    R0BoundsSetFromWorld(&low, &high);
    EXPECT_FLOAT_EQ(high.y - low.y, 400.0f);
    R0BoundsSetFromWorld(nullptr, nullptr);
}

TEST_F(ShadowMapTest, TheMapIsPlacedFarInFrontOfTheCameraAndProjectedOntoReceivers) {
    R0ShadowMapSetFar(45);
    ASSERT_EQ(R0ShadowMapCreate(64), 0);
    R0ShadowMapSetLight(&kDown);
    const HostViewport before = DeviceViewport();
    const HostMatrix mainView = Transform(HOST_TS_VIEW);
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    EXPECT_EQ(R0ShadowMapGetMode(), R0_SHADOW_PASS_CASTERS);
    MpVector3D low, high;
    R0BoundsSetFromWorld(&low, &high);
    const MpVector3D centre = (low + high) * 0.5f;
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(centre.y, 0);
    EXPECT_FLOAT_EQ(centre.z, 45);
    EXPECT_FLOAT_EQ(high.z, 95);
    const PR_Camera* shadow = PR_GetActiveCamera();
    ASSERT_NE(shadow, nullptr);
    EXPECT_FLOAT_EQ(shadow->target.z, 45);
    EXPECT_FLOAT_EQ(shadow->source.y, 200); // the light direction behind the centre
    EXPECT_FLOAT_EQ(shadow->source.z, 45);

    // Drawing goes to the map inside its border.
    const HostViewport inside = DeviceViewport();
    EXPECT_EQ(inside.x, 2u);
    EXPECT_EQ(inside.y, 2u);
    EXPECT_EQ(inside.width, 60u);
    EXPECT_EQ(inside.height, 60u);
    EXPECT_NE(BoundTarget(), R0Device.screen.surface);

    // Camera-space points of the main view land on the map: the centre in
    // the middle, the box's sides on its edges, along the light unchanged.
    R0ShadowMapSetDepthOffset(0.25f); // taken at the next pass
    const HostMatrix projection = Transform(HOST_TS_TEXTURE0);
    const MpVector3D middle = Project(projection, MpVector3D(0, 0, 45));
    EXPECT_NEAR(middle.x, 0.5f, 1e-5f);
    EXPECT_NEAR(middle.y, 0.5f, 1e-5f);
    EXPECT_NEAR(middle.z, 0.0f, 1e-5f);
    const MpVector3D above = Project(projection, MpVector3D(0, 30, 45));
    EXPECT_NEAR(above.x, 0.5f, 1e-5f);
    EXPECT_NEAR(above.y, 0.5f, 1e-5f);
    for (const MpVector3D& side : {MpVector3D(50, 0, 45), MpVector3D(-50, 0, 45),
                                   MpVector3D(0, 0, 95), MpVector3D(0, 0, -5)}) {
        const MpVector3D t = Project(projection, side);
        EXPECT_NEAR(std::fabs(t.x - 0.5f) + std::fabs(t.y - 0.5f), 0.5f, 1e-5f);
        EXPECT_TRUE(std::fabs(t.x - 0.5f) < 1e-5f || std::fabs(t.y - 0.5f) < 1e-5f);
    }
    R0ShadowMapEndCasters();

    // The main view, viewport, camera and target are back.
    EXPECT_EQ(R0ShadowMapGetMode(), R0_SHADOW_PASS_NORMAL);
    EXPECT_EQ(PR_GetActiveCamera(), camera->camera);
    EXPECT_EQ(BoundTarget(), R0Device.screen.surface);
    const HostViewport after = DeviceViewport();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    const HostMatrix viewAfter = Transform(HOST_TS_VIEW);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(viewAfter.m[r][c], mainView.m[r][c]);

    // A moved camera moves the map; its own camera space still finds the
    // centre, now with the depth offset as z.
    const R0Matrix moved = {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, 3, -20}}};
    R0CameraLookAt(camera, &moved);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    R0BoundsSetFromWorld(&low, &high);
    EXPECT_FLOAT_EQ((low.x + high.x) * 0.5f, 55);
    EXPECT_FLOAT_EQ((low.y + high.y) * 0.5f, 3);
    EXPECT_FLOAT_EQ((low.z + high.z) * 0.5f, -20);
    const MpVector3D seen = Project(Transform(HOST_TS_TEXTURE0), MpVector3D(0, 0, 45));
    EXPECT_NEAR(seen.x, 0.5f, 1e-4f);
    EXPECT_NEAR(seen.y, 0.5f, 1e-4f);
    EXPECT_NEAR(seen.z, 0.25f, 1e-5f);
    R0ShadowMapEndCasters();
}

TEST_F(ShadowMapTest, TheTwoTexelBorderStaysWhiteAfterManyCasterPasses) {
    constexpr int32_t kSize = 512;
    ASSERT_EQ(R0ShadowMapCreate(kSize), 0);
    R0ShadowMapSetLight(&kDown);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
        DrawCasterEverywhere();
        R0ShadowMapEndCasters();
    }
    const std::vector<bool> white = WhiteTexels(kSize);
    ASSERT_EQ(white.size(), size_t(kSize) * kSize);
    auto at = [&](int32_t x, int32_t y) { return white[size_t(y) * kSize + x]; };
    for (int32_t i = 0; i < kSize; ++i)
        for (int32_t edge : {0, 1, kSize - 2, kSize - 1}) {
            ASSERT_TRUE(at(i, edge)) << i << ", " << edge;
            ASSERT_TRUE(at(edge, i)) << edge << ", " << i;
        }
    for (int32_t i = 2; i < kSize - 2; ++i) {
        ASSERT_FALSE(at(i, 2)) << i;
        ASSERT_FALSE(at(i, kSize - 3)) << i;
        ASSERT_FALSE(at(2, i)) << i;
        ASSERT_FALSE(at(kSize - 3, i)) << i;
    }
}

TEST_F(ShadowMapTest, NoCasterPassRunsUntilALightDirectionIsKnown) {
    R0ShadowMapSetFar(45);
    // The first frame with shadows on: the map is made, but the light is
    // set only after the pass would have begun.
    ASSERT_EQ(R0ShadowMapCreate(64), 0);
    const HostViewport before = DeviceViewport();
    HostRenderClearCallLog();
    EXPECT_EQ(R0ShadowMapBeginCasters(), -1);
    EXPECT_EQ(R0ShadowMapGetMode(), R0_SHADOW_PASS_NORMAL);
    EXPECT_EQ(PR_GetActiveCamera(), camera->camera);
    EXPECT_EQ(BoundTarget(), R0Device.screen.surface);
    EXPECT_EQ(DeviceViewport().width, before.width);
    const R0Matrix light = {{{0, 0, 1}, {1, 0, 0}, {0, -0.6f, 0.8f}, {5, 5, 5}}};
    R0ShadowMapSetLight(&light);
    R0ShadowMapEndCasters(); // nothing was begun: nothing to end
    EXPECT_EQ(HostRenderCountCalls("BeginScene"), 0u);
    EXPECT_EQ(HostRenderCountCalls("EndScene"), 0u);
    EXPECT_EQ(HostRenderCountCalls("SetRenderTarget"), 0u);
    for (uint32_t slot :
         {uint32_t(HOST_TS_VIEW), uint32_t(HOST_TS_PROJECTION), uint32_t(HOST_TS_TEXTURE0)})
        EXPECT_TRUE(Finite(Transform(slot))) << slot;

    // The next frame places the map from the light of the first.
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    const PR_Camera* shadow = PR_GetActiveCamera();
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(shadow->source.x, 0, 1e-4f);
    // Centre (0, 0, 45) less 200 x the forward row (0, -0.6, 0.8).
    EXPECT_NEAR(shadow->source.y, 120, 1e-4f);
    EXPECT_NEAR(shadow->source.z, 45 - 160, 1e-4f);
    for (uint32_t slot :
         {uint32_t(HOST_TS_VIEW), uint32_t(HOST_TS_PROJECTION), uint32_t(HOST_TS_TEXTURE0)})
        EXPECT_TRUE(Finite(Transform(slot))) << slot;
    R0ShadowMapEndCasters();

    // A light whose forward row is zero or not a number skips the pass too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const R0Matrix flat = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}}};
    const R0Matrix broken = {{{1, 0, 0}, {0, 1, 0}, {nan, 0, 1}, {0, 0, 0}}};
    for (const R0Matrix* bad : {&flat, &broken}) {
        R0ShadowMapSetLight(&kDown);
        R0ShadowMapSetLight(bad);
        EXPECT_EQ(R0ShadowMapBeginCasters(), -1);
        EXPECT_EQ(PR_GetActiveCamera(), camera->camera);
    }
}

TEST_F(ShadowMapTest, ADeviceResetClearsTheMapAgain) {
    ASSERT_EQ(R0ShadowMapCreate(16), 0);
    R0ShadowMapSetLight(&kDown);
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    DrawCasterEverywhere();
    R0ShadowMapEndCasters();
    ASSERT_FALSE(WhiteTexels(16)[8 * 16 + 8]);
    const int32_t texture = R0ShadowMapGetTexture();

    ASSERT_EQ(R0GraphicsResetDevice(), 0);
    EXPECT_EQ(R0ShadowMapGetTexture(), texture);
    for (bool white : WhiteTexels(16))
        ASSERT_TRUE(white);
    EXPECT_EQ(BoundTarget(), R0Device.screen.surface);
    // The border viewport holds again for the next pass.
    ASSERT_EQ(R0ShadowMapBeginCasters(), 0);
    EXPECT_EQ(DeviceViewport().width, 12u);
    R0ShadowMapEndCasters();
}

} // namespace
