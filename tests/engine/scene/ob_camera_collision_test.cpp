// The camera's world collision: the eye kept in front of the world and
// turned to the focus point, against a world whose volume is a wall (an
// axis-aligned box).
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_object_res.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"
#include "tests/engine/scene/scene_test_util.h"

#include <cmath>
#include <memory>

namespace {

// Calls of the per-contact callback.
int g_callbacks = 0;

int32_t SomeCallback(ClContactResults*) {
    ++g_callbacks;
    return 0;
}

MpVector3D Row(const R0Matrix& m, int i) {
    return MpVector3D(m.m[i][0], m.m[i][1], m.m[i][2]);
}

void ExpectNear(const MpVector3D& a, const MpVector3D& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

bool Finite(const R0Matrix& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m.m[i][j]))
                return false;
    return true;
}

// A camera at the position, looking along the direction (world up).
std::unique_ptr<ObCamera> CameraAt(const MpVector3D& position, const MpVector3D& at) {
    uint8_t data[156] = {};
    RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
    auto camera = std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
    camera->SetOrientation(at, MpVector3D(0, 1, 0));
    camera->SetPosition(position, OB_SPACE_WORLD);
    camera->SetWorldCollision(true);
    return camera;
}

class ObCameraCollisionTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_callbacks = 0;
        ClSetContactCallback(SomeCallback);
        worldModel.bounds = &wall;
        world.collisionMesh = &worldModel;
        world.SetScaleXYZ(2, 2, 2);
        world.SetPosition(MpVector3D(0, -1, 0), OB_SPACE_WORLD);
        Wall(50, 51);
    }
    void TearDown() override {
        RsResourceManager::CallerSlot().world = nullptr;
        ClSetContactCallback(nullptr);
        SceneTest::TearDown();
    }
    void UseWorld() { RsResourceManager::CallerSlot().world = &world; }
    // The world's volume: a wall across x and y from z0 to z1 in the world
    // (the world is scaled by 2 and lowered by 1).
    void Wall(float z0, float z1) {
        wall.kind = R0_BOUNDS_BOX;
        wall.min = MpVector3D(-50, -50, z0 * 0.5f);
        wall.max = MpVector3D(50, 50, z1 * 0.5f);
        wall.centre = (wall.min + wall.max) * 0.5f;
        wall.radius = wall.secondRadius = 80;
    }
    static R0Matrix World(ObCamera* camera) {
        R0Matrix m;
        camera->ComputeWorldMatrix(&m);
        return m;
    }

    ObWorld world;
    R0Model worldModel{}; // only its volume is read
    R0Bounds wall;
};

TEST_F(ObCameraCollisionTest, WithoutAWorldObjectTheEyeIsNeitherMovedNorTurned) {
    Wall(2, 20); // would hold the eye, were there a world
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, 0, 1));
    camera->SetFocusPoint(MpVector3D(20, 2, 3));
    const R0Matrix before = World(camera.get());
    EXPECT_EQ(camera->Update(0), 0);
    const R0Matrix after = World(camera.get());
    for (int i = 0; i < 4; ++i)
        ExpectNear(Row(after, i), Row(before, i), 0);
    EXPECT_EQ(ClGetContactCallback(), SomeCallback);
}

TEST_F(ObCameraCollisionTest, WithWorldCollisionOffNothingIsSwept) {
    UseWorld();
    Wall(2, 20);
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, 0, 1));
    camera->SetWorldCollision(false);
    camera->SetFocusPoint(MpVector3D(20, 2, 3));
    EXPECT_EQ(camera->Update(0), 0);
    ExpectNear(camera->GetOrientationAtVec(), MpVector3D(0, 0, 1));
    ExpectNear(Row(World(camera.get()), 3), MpVector3D(1, 2, 3));
}

TEST_F(ObCameraCollisionTest, ACameraWithoutCollisionSphereUpdatesWithoutASweep) {
    UseWorld();
    Wall(-20, 20);
    uint8_t data[156] = {};
    RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
    data[OB_CAMERA_VIEWPORT_MODE_AT] = R0_VIEWPORT_MODE_COUNT; // the set-up stops early
    ObCamera camera(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
    ASSERT_EQ(camera.collisionSphere, nullptr);
    EXPECT_EQ(camera.SetWorldCollision(true), 0);
    EXPECT_EQ(camera.worldCollision, 1);
    camera.SetFocusPoint(MpVector3D(5, 0, 0));
    EXPECT_EQ(camera.Update(0), 0);
    ExpectNear(camera.GetOrientationAtVec(), MpVector3D(0, 0, 1));
}

TEST_F(ObCameraCollisionTest, AFreeLineOfSightKeepsTheEyeAndTurnsItLevelToTheFocus) {
    UseWorld();
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, -1, 1));
    // This frame the eye has moved on, behind the render camera's back.
    camera->localMatrix.m[3][2] = 5;
    camera->SetFocusPoint(MpVector3D(11, 2, 5));
    EXPECT_EQ(camera->Update(0), 0);
    EXPECT_EQ(ClGetContactCallback(), SomeCallback);

    const R0Matrix w = World(camera.get());
    ExpectNear(Row(w, 3), MpVector3D(1, 2, 5));
    ExpectNear(Row(w, 2), MpVector3D(1, 0, 0));
    ExpectNear(Row(w, 1), MpVector3D(0, 1, 0));
    ExpectNear(Row(*R0CameraGetWorldMatrix(camera->renderCamera), 2), MpVector3D(1, 0, 0));
    ExpectNear(camera->frustum.forward, MpVector3D(1, 0, 0));
}

TEST_F(ObCameraCollisionTest, ABlockedEyeStopsShortOfTheWallTowardsTheFocus) {
    UseWorld();
    // The eye moves from z = 0 to z = 10 (3.0 further along its sight, 3 to
    // 13) towards a wall from z = 8: the camera sphere (radius 1.8, also the
    // step) first touches at the sample z = 6.6, so the sweep stops it a
    // step behind, at 4.8; the next sweep, from 3 to 4.8, is free.
    Wall(8, 9);
    for (const MpVector3D& focus : {MpVector3D(0, 0, 20), MpVector3D(6, 1, 20)}) {
        SCOPED_TRACE(focus.x);
        g_callbacks = 0;
        std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(0, 0, 0), MpVector3D(0, 0, 1));
        camera->localMatrix.m[3][2] = 10;
        camera->SetFocusPoint(focus);
        EXPECT_EQ(camera->Update(0), 0);
        // Then 3.0 back along the line to the focus.
        const MpVector3D stop(0, 0, 4.8f);
        MpVector3D towards = focus - stop;
        R0Vec3Normalize(&towards, &towards);
        const R0Matrix w = World(camera.get());
        ExpectNear(Row(w, 3), stop - towards * 3.0f);
        ExpectNear(Row(w, 2), towards);
        EXPECT_GT(Row(w, 1).y, 0.9f);
        EXPECT_NEAR(Row(w, 0).y, 0.0f, 1e-4f); // no roll: the side stays level
        // No module heard of the camera's contacts; the callback is back.
        EXPECT_EQ(g_callbacks, 0);
        EXPECT_EQ(ClGetContactCallback(), SomeCallback);
    }
}

TEST_F(ObCameraCollisionTest, AFocusAtTheEyeOrStraightAboveKeepsTheRotation) {
    UseWorld();
    const MpVector3D eye(1, 2, 3);
    for (bool blocked : {false, true}) {
        for (const MpVector3D& focus : {eye, MpVector3D(1, 50, 3)}) {
            SCOPED_TRACE(blocked ? "blocked" : "free");
            // The eye does not move; 3.0 along its sight it is at z = 5.12,
            // where a wall from z = 6 touches its sphere.
            Wall(blocked ? 6 : 50, blocked ? 7 : 51);
            std::unique_ptr<ObCamera> camera = CameraAt(eye, MpVector3D(1, 0, 1));
            const R0Matrix before = World(camera.get());
            const MpVector3D contactAt = Row(before, 3) + Row(before, 2) * 3.0f;
            camera->SetFocusPoint(blocked ? contactAt + (focus - eye) : focus);
            EXPECT_EQ(camera->Update(0), 0);
            const R0Matrix w = World(camera.get());
            EXPECT_TRUE(Finite(w));
            EXPECT_TRUE(Finite(*R0CameraGetWorldMatrix(camera->renderCamera)));
            for (int i = 0; i < 3; ++i)
                ExpectNear(Row(w, i), Row(before, i));
            // Free: put back where it was. Blocked: left at the contact.
            ExpectNear(Row(w, 3), blocked ? contactAt : eye);
        }
    }
}

} // namespace
