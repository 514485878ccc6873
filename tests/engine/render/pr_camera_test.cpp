/*
 * Checks the camera and light code on a started device against matrices and light records worked
 * out by hand. The fixture installs counting memory functions and makes one target-mode camera,
 * which the light tests share. Camera tests change its fields, activate it and read the outcome
 * from PR_State and in places from the device. Light tests fill a local list and free it before
 * tear-down, where the block count must be back at zero, so a leak fails a test whose own checks
 * pass.
 */
#include "pr_test_fixture.h"

#include "engine/render/pr_camera.h"
#include "engine/render/pr_light.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void IgnoreErrors(int32_t) {}

int32_t g_blocks = 0;
void* CountingAlloc(uint32_t size) {
    ++g_blocks;
    return std::malloc(size);
}
void CountingFree(void* block) {
    --g_blocks;
    std::free(block);
}

uint8_t g_heap = 0;
// Answers the engine's heap query with whatever a test put in g_heap. That value outlives the
// test, so it must be set back to 0.
uint8_t CurrentHeap() {
    return g_heap;
}

class PrCamera : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        StartDevice(IgnoreErrors);
        // Counting starts once the device is up, so blocks taken by its start-up stay out of the
        // balance checked in TearDown.
        g_blocks = 0;
        PR_SetMemoryFunctions(CountingAlloc, CountingFree);
        camera_ = PR_AllocCamera();
        PR_InitializeCamera(camera_);
        PR_SetCameraMode(camera_, PR_CAMERA_TARGET);
    }
    void TearDown() override {
        PR_FreeCamera(camera_);
        EXPECT_EQ(g_blocks, 0);
        RenderLayerTest::TearDown();
    }
    static HostMatrix Device(uint32_t slot) {
        HostMatrix m{};
        PR_State.current.device->GetTransform(slot, &m);
        return m;
    }
    PR_Camera* camera_ = nullptr;
};

// The expected values go row by row, so entry 14 is m[3][2], the z translation. There must be 16
// of them, as the index is not checked.
void ExpectMatrix(const PR_Matrix& m, const std::vector<float>& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i / 4][i % 4], expected[size_t(i)], tolerance) << "element " << i;
}

bool Finite(const PR_Matrix& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

TEST_F(PrCamera, DefaultCameraLooksFromAboveTheOrigin) {
    EXPECT_EQ(camera_->source.z, 256.0f);
    // Compared by bits because the angle is just off pi/3: about 1.0471667 radians against
    // 1.0471976. Half of it has the cotangent 1.7321125, the x scale expected below; exactly 60
    // degrees would give 1.7320508.
    uint32_t fovBits;
    std::memcpy(&fovBits, &camera_->fieldOfView, 4);
    EXPECT_EQ(fovBits, 0x3F86098Fu);
    PR_SetActiveCamera(camera_);
    EXPECT_EQ(PR_GetActiveCamera(), camera_);
    ExpectMatrix(PR_State.view.view, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 256, 1});
    HostMatrix view = Device(HOST_TS_VIEW);
    EXPECT_EQ(view.m[3][2], 256.0f);
    EXPECT_EQ(view.m[3][3], 1.0f);

    const PR_Matrix& p = PR_State.view.projection;
    EXPECT_NEAR(p.m[0][0], 1.7321125f, 1e-4);
    EXPECT_NEAR(p.m[1][1], 1.6f * p.m[0][0], 1e-5);
    // With near n = 10 and far f = 65535 the two terms are (f + n) / (f - n) and -2fn / (f - n).
    // As w is the view depth, z / w runs from -1 at depth 10 to 1 at depth 65535.
    EXPECT_NEAR(p.m[2][2], 65545.0f / 65525.0f, 1e-6);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_NEAR(p.m[3][2], -2.0f * 65535.0f * 10.0f / 65525.0f, 1e-3);
    EXPECT_EQ(Device(HOST_TS_PROJECTION).m[2][3], 1.0f);

    // The scaled view carries the projection scale.
    EXPECT_NEAR(PR_State.view.scaledView.m[0][0], -p.m[0][0], 1e-4);
    EXPECT_NEAR(PR_State.view.scaledView.m[1][1], p.m[1][1], 1e-4);
    EXPECT_NEAR(PR_State.view.scaledView.m[3][2], 256.0f, 1e-3);
    EXPECT_NEAR(camera_->direction.z, 1.0f, 1e-6);
}

// The source is right above the target, so the view direction lies along y. A cross product with y
// as up would be zero and could not be normalised. In the expected matrix world x maps to view y,
// so x has become up.
TEST_F(PrCamera, LookingStraightDownUsesTheXAxisAsUp) {
    PR_PositionCameraSource(camera_, 0, 100, 0);
    PR_SetActiveCamera(camera_);
    const PR_Matrix& v = PR_State.view.view;
    ASSERT_TRUE(Finite(v));
    ExpectMatrix(v, {0, 1, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, 100, 1});
    EXPECT_NEAR(camera_->direction.y, 1.0f, 1e-6);
}

// Each bad setting would put a zero in a divisor: far - near, the tangent of half the angle, or
// right - left. The last good projection must then stay bit for bit, hence memcmp.
TEST_F(PrCamera, DegenerateSettingsKeepThePreviousProjection) {
    PR_SetActiveCamera(camera_);
    PR_Matrix before = PR_State.view.projection;
    camera_->nearPlane = camera_->farPlane = 500;
    PR_SetActiveCamera(camera_);
    EXPECT_EQ(std::memcmp(&before, &PR_State.view.projection, sizeof before), 0);

    camera_->nearPlane = 10;
    camera_->fieldOfView = 0;
    PR_SetActiveCamera(camera_);
    EXPECT_EQ(std::memcmp(&before, &PR_State.view.projection, sizeof before), 0);
    EXPECT_TRUE(Finite(PR_State.view.scaledView));

    // An empty orthographic box too.
    camera_->mode = PR_CAMERA_TARGET | PR_CAMERA_ORTHOGRAPHIC;
    camera_->left = camera_->right = 5;
    camera_->top = -300;
    camera_->bottom = 300;
    PR_SetActiveCamera(camera_);
    EXPECT_EQ(std::memcmp(&before, &PR_State.view.projection, sizeof before), 0);

    // A near plane of 0 still gives finite values.
    camera_->mode = PR_CAMERA_TARGET;
    camera_->fieldOfView = 1.0f;
    camera_->nearPlane = 0;
    PR_SetActiveCamera(camera_);
    EXPECT_TRUE(Finite(PR_State.view.projection));
    // The term -2fn / (f - n) vanishes for n = 0, while f - n is still 500.
    EXPECT_EQ(PR_State.view.projection.m[3][2], 0.0f);
}

TEST_F(PrCamera, OrthographicBox) {
    camera_->mode = PR_CAMERA_TARGET | PR_CAMERA_ORTHOGRAPHIC;
    camera_->left = -400;
    camera_->right = 400;
    camera_->top = -300;
    camera_->bottom = 300;
    PR_SetActiveCamera(camera_);
    // x scales by 2 / (right - left) = 2 / 800 and y by 2 / (top - bottom) = 2 / -600. The z
    // column is zero, so depth is flattened to 0.
    ExpectMatrix(PR_State.view.projection,
                 {2.0f / 800, 0, 0, 0, 0, -2.0f / 600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // No field-of-view scale in the scaled view.
    EXPECT_NEAR(PR_State.view.scaledView.m[1][1], 1.0f, 1e-6);
}

// The rotation rows must be the stored ones, not rebuilt, so they are compared exactly; a rebuild
// would turn the camera to the new target at 999. The translation of scaledView follows the
// source, while view is left untouched.
TEST_F(PrCamera, KeepRotationMovesOnlyTheTranslation) {
    camera_->roll = 30;
    PR_SetActiveCamera(camera_);
    PR_Matrix scaled = PR_State.view.scaledView, view = PR_State.view.view;
    camera_->mode = PR_CAMERA_TARGET | PR_CAMERA_KEEP_ROTATION;
    PR_PositionCameraSource(camera_, 50, 0, 256);
    PR_PositionCameraTarget(camera_, 999, 999, 999);
    PR_MakeViewMatrix(camera_);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(PR_State.view.scaledView.m[r][c], scaled.m[r][c]);
    EXPECT_NE(PR_State.view.scaledView.m[3][0], scaled.m[3][0]);
    EXPECT_EQ(std::memcmp(&view, &PR_State.view.view, sizeof view), 0);
    // The roll turned the right and up columns.
    EXPECT_NEAR(view.m[0][0], -std::cos(30 * 3.14159265f / 180), 1e-5);
}

TEST_F(PrCamera, AngleModeFindsTheTargetFromTheAngles) {
    camera_->mode = 0;
    PR_PositionCameraSource(camera_, 10, 20, 30);
    camera_->distance = 500;
    PR_CameraDirection(camera_);
    // At the starting angles the target lies 500 down -z from the source: 30 - 500 = -470.
    EXPECT_NEAR(camera_->target.z, 30 - 500, 1e-3);
    EXPECT_NEAR(camera_->direction.z, 1.0f, 1e-6);

    camera_->angles = {0, 90, 0};
    PR_CameraDirection(camera_);
    float dx = camera_->target.x - 10, dz = camera_->target.z - 30;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 500, 1e-2);
    EXPECT_NEAR(std::fabs(dx), 500, 1e-2);

    PR_TransformCamera(camera_, 0, 0, 0, 2);
    EXPECT_NEAR(camera_->source.y, 40, 1e-5);
}

TEST_F(PrCamera, ViewportsSizesCentresAndClip) {
    PR_Viewport v{};
    // The corners are inclusive pixels: 0 to 799 is 800 wide with its centre at 400, while the
    // clip edges keep the inclusive 799 and 599.
    PR_OpenViewport(&v, 0, 0, 799, 599, 8);
    EXPECT_EQ(v.width, 800.0f);
    EXPECT_EQ(v.height, 600.0f);
    EXPECT_EQ(v.centreX, 400.0f);
    EXPECT_EQ(v.centreY, 300.0f);
    EXPECT_EQ(v.halfWidth, 400.0f);
    EXPECT_EQ(v.value, 8);
    EXPECT_EQ(PR_State.draw.clipRight, 799);
    EXPECT_EQ(PR_State.draw.clipBottom, 599);

    EXPECT_EQ(PR_ResizeViewport(&v, 100, 50, 499, 349), HOST_OK);
    EXPECT_EQ(v.value, 8);
    EXPECT_EQ(v.centreX, 300.0f);
    HostViewport device{};
    PR_State.current.device->GetViewport(&device);
    EXPECT_EQ(device.x, 100u);
    EXPECT_EQ(device.y, 50u);
    EXPECT_EQ(device.width, 400u);
    EXPECT_EQ(device.height, 300u);
    EXPECT_EQ(device.maxZ, 1.0f);

    PR_OpenViewport(&v, -10, 0, 99, 99, 8);
    EXPECT_EQ(PR_SetViewport(&v), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(PR_SetViewport(nullptr), HOST_ERR_INVALIDCALL);
}

TEST_F(PrCamera, FreeingTheActiveCameraForgetsIt) {
    PR_Camera* other = PR_AllocCamera();
    // Set before PR_InitializeCamera to show that initialising keeps the pointer. Clearing it
    // would leak this block, and the count at the end would be 2.
    other->ownedData = PR_MemAlloc(64);
    PR_InitializeCamera(other);
    EXPECT_NE(other->ownedData, nullptr); // still released with the camera
    PR_SetActiveCamera(other);
    PR_FreeCamera(other);
    EXPECT_EQ(PR_GetActiveCamera(), nullptr);
    EXPECT_EQ(g_blocks, 1); // the fixture's camera
}

// ---- Lights ----

using PrLights = PrCamera;

TEST_F(PrLights, AllocatedLightsStartOffAndWhite) {
    PR_LightList list{};
    PR_AllocLights(&list, 4);
    ASSERT_EQ(list.capacity, 4);
    EXPECT_EQ(list.used, 0);
    for (int32_t i = 0; i < 4; ++i) {
        const PR_Light& l = list.lights[i];
        EXPECT_EQ(l.type, PR_LIGHT_FREE);
        EXPECT_EQ(l.on, 0);
        EXPECT_EQ(l.colour.x, 1.0f);
        EXPECT_EQ(l.colour.z, 1.0f);
        EXPECT_EQ(l.strength1024, 1.0f / 1024);
        EXPECT_EQ(l.falloff, 1.0f);
        EXPECT_EQ(l.strengthOverFalloff, 1.0f);
        EXPECT_EQ(l.attenuation[1], 0.0027f);
        EXPECT_EQ(l.ownerHeap, 0);
    }
    PR_SetLightType(&list, 0, PR_LIGHT_DIRECTIONAL);
    PR_SetLightTarget(&list, 0, 1, 2, 3);
    PR_SetLightCone(&list, 0, 0.1f, 0.2f);
    EXPECT_EQ(list.lights[0].target.y, 0.0f);
    EXPECT_EQ(list.lights[0].cone[1], 0.0f);
    PR_SetLightType(&list, 1, PR_LIGHT_SPOT);
    PR_SetLightTarget(&list, 1, 1, 2, 3);
    PR_SetLightCone(&list, 1, 0.1f, 0.2f);
    EXPECT_EQ(list.lights[1].target.y, 2.0f);
    EXPECT_EQ(list.lights[1].cone[1], 0.2f);

    PR_SetLightStrength(&list, 2, 2048);
    PR_SetLightFalloff(&list, 2, 4);
    // strength1024 is 2048 / 1024 = 2 and the ratio is 2048 / 4 = 512. Both setters must refresh
    // the ratio, whichever is called last.
    EXPECT_EQ(list.lights[2].strength1024, 2.0f);
    EXPECT_EQ(list.lights[2].strengthOverFalloff, 512.0f);
    PR_SetLightFalloff(&list, 2, 0); // no infinite ratio
    EXPECT_EQ(list.lights[2].strengthOverFalloff, 0.0f);
    PR_SetLightStrength(&list, 2, 10);
    EXPECT_EQ(list.lights[2].strengthOverFalloff, 0.0f);

    // Indices outside the list change nothing.
    PR_SetLightOn(&list, 4);
    PR_SetLightColor(&list, -1, 0, 0, 0);
    PR_SetLightOn(nullptr, 0);
    PR_FreeLights(&list);
    EXPECT_EQ(list.lights, nullptr);
    EXPECT_EQ(list.capacity, 0);
}

TEST_F(PrLights, SceneKeepsTheFirstLitLightsInOrder) {
    PR_AllocLights(&PR_State.lights.scene, 16);
    PR_LightList list{};
    PR_AllocLights(&list, 24);
    list.used = 22;
    for (int32_t i = 0; i < 24; ++i) {
        PR_SetLightType(&list, i, PR_LIGHT_POINT);
        PR_SetLightPosition(&list, i, float(i), 0, 0);
        PR_SetLightOn(&list, i);
    }
    PR_SetLightOff(&list, 3);
    PR_SetLightType(&list, 5, PR_LIGHT_FREE);
    PR_AddLightsToScene(&list);
    ASSERT_EQ(PR_State.lights.scene.used, 16);
    std::vector<float> order;
    for (int32_t i = 0; i < 16; ++i)
        order.push_back(PR_State.lights.scene.lights[i].position.x);
    // The x position is the light's index. Light 3 is off and light 5 is free, so 0 to 17 without
    // those two fill the 16 places, and 18 to 21 find no room.
    EXPECT_EQ(order, (std::vector<float>{0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    PR_AddLightsToScene(&list); // full: nothing more
    EXPECT_EQ(PR_State.lights.scene.used, 16);

    PR_BeginScene();
    EXPECT_EQ(PR_State.lights.scene.used, 0);
    PR_FreeLights(&list);
    PR_FreeLights(&PR_State.lights.scene);
}

TEST_F(PrLights, TransformUsesTheActiveCamera) {
    PR_SetActiveCamera(camera_);
    PR_AllocLights(&PR_State.lights.scene, 16);
    PR_LightList list{};
    PR_AllocLights(&list, 2);
    list.used = 2;
    PR_SetLightType(&list, 0, PR_LIGHT_POINT);
    PR_SetLightOn(&list, 0);
    PR_SetLightType(&list, 1, PR_LIGHT_SPOT);
    PR_SetLightPosition(&list, 1, 0, 0, 0);
    PR_SetLightTarget(&list, 1, 0, 0, 100);
    // Set to 1 beforehand so that the reset to 0 shows; it must happen for an empty list as well.
    PR_State.segments.lightsSent = 1;
    PR_TransformLights(&list);
    EXPECT_NEAR(list.lights[0].viewPosition.z, 256.0f, 1e-3);
    EXPECT_NEAR(list.lights[1].direction.z, -1.0f, 1e-5); // the view looks down -z
    EXPECT_EQ(PR_State.lights.scene.used, 1);             // the spot is off
    EXPECT_EQ(PR_State.segments.lightsSent, 0);

    PR_LightList empty{};
    PR_State.segments.lightsSent = 1;
    PR_TransformLights(&empty);
    EXPECT_EQ(PR_State.segments.lightsSent, 0);
    PR_FreeLights(&list);
    PR_FreeLights(&PR_State.lights.scene);
}

TEST_F(PrLights, FreeingFromALevelHeapFreesOnlyItsSlots) {
    PR_LightList list{};
    PR_AllocLights(&list, 6);
    for (int32_t i = 0; i < 6; ++i) {
        PR_SetLightType(&list, i, PR_LIGHT_POINT);
        // Owners run 0, 1, 2, 0, 1, 2, so with heap 1 current slots 1 and 4 become -1. The array
        // stays, as other heaps still own slots in it.
        list.lights[i].ownerHeap = uint8_t(i % 3);
    }
    PR_SetHeapHooks(CurrentHeap, nullptr);
    g_heap = 1;
    PR_FreeLights(&list);
    std::vector<int32_t> types;
    for (int32_t i = 0; i < 6; ++i)
        types.push_back(list.lights[i].type);
    EXPECT_EQ(types, (std::vector<int32_t>{1, -1, 1, 1, -1, 1}));
    EXPECT_EQ(list.capacity, 6);
    // With heap 0 current the whole array is released, including the slots owned by heap 2.
    g_heap = 0;
    PR_FreeLights(&list);
    EXPECT_EQ(list.lights, nullptr);
    PR_SetHeapHooks(nullptr, nullptr);
}

} // namespace
