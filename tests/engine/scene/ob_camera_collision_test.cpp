// The camera's world collision: the eye kept in front of the world and
// turned to the focus point, against the collision queries' stand-in sweep
// (a test function answers in place of the geometry).
#include "engine/graphics/r0_camera.h"
#include "engine/platform/rs_object_res.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/cl_sweep_standin.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// What each sweep was given, and how the next ones answer.
struct Sweep {
    const R0Model* modelA;
    const R0Bounds* boundsA;
    R0Matrix previous;
    R0Matrix current;
    const MpVector3D* scaleA;
    const R0Model* modelB;
    R0Matrix worldMatrix;
    MpVector3D worldScale;
    ClContactResults* results;
    uint8_t resultsCapacity;
    ClContactCallback callback;
};
std::vector<Sweep> g_sweeps;
int g_hits = 0;             // sweeps still to answer with a contact
MpVector3D g_contactAt;     // where a contact stops the sphere
float g_contactStep = 0.5f; // each further contact moves it back this much in x

uint32_t Answer(const R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* previousA,
                R0Matrix* matrixA, const MpVector3D* scaleA, const R0Model* modelB,
                const R0Matrix* matrixB, const MpVector3D* scaleB, ClContactResults* results) {
    g_sweeps.push_back(Sweep{modelA, boundsA, *previousA, *matrixA, scaleA, modelB, *matrixB,
                             scaleB != nullptr ? *scaleB : MpVector3D(), results,
                             uint8_t(results != nullptr ? results->capacity : 0),
                             ClGetContactCallback()});
    if (g_hits == 0)
        return 0;
    --g_hits;
    const MpVector3D stop =
        g_contactAt + MpVector3D(-g_contactStep, 0, 0) * float(g_sweeps.size() - 1);
    matrixA->m[3][0] = stop.x;
    matrixA->m[3][1] = stop.y;
    matrixA->m[3][2] = stop.z;
    return 0x00010001u; // whole volumes
}

int32_t SomeCallback(ClContactResults*) {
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
        g_sweeps.clear();
        g_hits = 0;
        ClStandinSetSweep(Answer);
        ClSetContactCallback(SomeCallback);
        world.collisionMesh = &worldModel;
        world.SetScaleXYZ(2, 2, 2);
        world.SetPosition(MpVector3D(0, -1, 0), OB_SPACE_WORLD);
    }
    void TearDown() override {
        RsResourceManager::CallerSlot().world = nullptr;
        ClStandinSetSweep(nullptr);
        ClSetContactCallback(nullptr);
        SceneTest::TearDown();
    }
    void UseWorld() { RsResourceManager::CallerSlot().world = &world; }
    static R0Matrix World(ObCamera* camera) {
        R0Matrix m;
        camera->ComputeWorldMatrix(&m);
        return m;
    }

    ObWorld world;
    int worldModel = 0; // stands for the world's model
};

TEST_F(ObCameraCollisionTest, WithoutAWorldObjectTheEyeIsNeitherMovedNorTurned) {
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, 0, 1));
    camera->SetFocusPoint(MpVector3D(20, 2, 3));
    const R0Matrix before = World(camera.get());
    EXPECT_EQ(camera->Update(0), 0);
    EXPECT_TRUE(g_sweeps.empty());
    const R0Matrix after = World(camera.get());
    for (int i = 0; i < 4; ++i)
        ExpectNear(Row(after, i), Row(before, i), 0);
    EXPECT_EQ(ClGetContactCallback(), SomeCallback);
}

TEST_F(ObCameraCollisionTest, WithWorldCollisionOffNothingIsSwept) {
    UseWorld();
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, 0, 1));
    camera->SetWorldCollision(false);
    camera->SetFocusPoint(MpVector3D(20, 2, 3));
    EXPECT_EQ(camera->Update(0), 0);
    EXPECT_TRUE(g_sweeps.empty());
    ExpectNear(camera->GetOrientationAtVec(), MpVector3D(0, 0, 1));
}

TEST_F(ObCameraCollisionTest, ACameraWithoutCollisionSphereUpdatesWithoutASweep) {
    UseWorld();
    uint8_t data[156] = {};
    RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
    data[OB_CAMERA_VIEWPORT_MODE_AT] = R0_VIEWPORT_MODE_COUNT; // the set-up stops early
    ObCamera camera(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
    ASSERT_EQ(camera.collisionSphere, nullptr);
    EXPECT_EQ(camera.SetWorldCollision(true), 0);
    EXPECT_EQ(camera.worldCollision, 1);
    camera.SetFocusPoint(MpVector3D(5, 0, 0));
    EXPECT_EQ(camera.Update(0), 0);
    EXPECT_TRUE(g_sweeps.empty());
    ExpectNear(camera.GetOrientationAtVec(), MpVector3D(0, 0, 1));
}

TEST_F(ObCameraCollisionTest, AFreeLineOfSightKeepsTheEyeAndTurnsItLevelToTheFocus) {
    UseWorld();
    std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(1, 2, 3), MpVector3D(0, -1, 1));
    const R0Matrix lastEye = World(camera.get()); // what the render camera holds
    // This frame the eye has moved on, behind the render camera's back.
    camera->localMatrix.m[3][2] = 5;
    camera->SetFocusPoint(MpVector3D(11, 2, 5));
    EXPECT_EQ(camera->Update(0), 0);

    ASSERT_EQ(g_sweeps.size(), 1u);
    const Sweep& sweep = g_sweeps[0];
    // From last frame's eye to the new one, both 3.0 along their line of sight.
    const float step = 3.0f / std::sqrt(2.0f);
    ExpectNear(Row(sweep.previous, 3), MpVector3D(1, 2 - step, 3 + step));
    ExpectNear(Row(sweep.current, 3), MpVector3D(1, 2 - step, 5 + step));
    ExpectNear(Row(sweep.previous, 2), Row(lastEye, 2));
    EXPECT_EQ(sweep.modelA, nullptr);
    EXPECT_EQ(sweep.boundsA, camera->collisionSphere);
    EXPECT_EQ(sweep.modelB, static_cast<const R0Model*>(static_cast<void*>(&worldModel)));
    ExpectNear(sweep.worldScale, MpVector3D(2, 2, 2));
    EXPECT_EQ(sweep.worldMatrix.m[3][1], -1.0f);
    EXPECT_EQ(sweep.results, nullptr);
    EXPECT_EQ(sweep.callback, nullptr); // no per-contact callback during the sweep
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
    struct Case {
        int hits;                // sweeps that answer with a contact
        size_t sweeps;           // sweeps made
        bool lastHasTenContacts; // the fourth one passes a record of 10
    };
    const Case cases[] = {{1, 2, false}, {2, 3, false}, {3, 4, true}, {10, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits);
        g_sweeps.clear();
        g_hits = c.hits;
        g_contactAt = MpVector3D(0, 0, 8);
        std::unique_ptr<ObCamera> camera = CameraAt(MpVector3D(0, 0, 0), MpVector3D(0, 0, 1));
        camera->SetFocusPoint(MpVector3D(0, 0, 20));
        EXPECT_EQ(camera->Update(0), 0);
        ASSERT_EQ(g_sweeps.size(), c.sweeps);
        for (size_t i = 0; i + 1 < c.sweeps; ++i)
            EXPECT_EQ(g_sweeps[i].results, nullptr);
        EXPECT_EQ(g_sweeps.back().resultsCapacity, c.lastHasTenContacts ? 10 : 0);
        // Where the last contact left the sphere, then 3.0 back along the
        // line to the focus.
        const size_t contacts = size_t(std::min(c.hits, 4));
        const MpVector3D stop = g_contactAt + MpVector3D(-0.5f, 0, 0) * float(contacts - 1);
        const MpVector3D d = MpVector3D(-stop.x, 0, 20 - stop.z) *
                             (1.0f / std::sqrt(stop.x * stop.x + (20 - stop.z) * (20 - stop.z)));
        const R0Matrix w = World(camera.get());
        ExpectNear(Row(w, 3), stop - d * 3.0f);
        ExpectNear(Row(w, 2), d);
        ExpectNear(Row(w, 1), MpVector3D(0, 1, 0));
        EXPECT_EQ(ClGetContactCallback(), SomeCallback);
    }
}

TEST_F(ObCameraCollisionTest, AFocusAtTheEyeOrStraightAboveKeepsTheRotation) {
    UseWorld();
    const MpVector3D eye(1, 2, 3);
    for (bool blocked : {false, true}) {
        for (const MpVector3D& focus : {eye, MpVector3D(1, 50, 3)}) {
            SCOPED_TRACE(blocked ? "blocked" : "free");
            g_sweeps.clear();
            g_hits = blocked ? 1 : 0;
            std::unique_ptr<ObCamera> camera = CameraAt(eye, MpVector3D(1, 0, 1));
            const R0Matrix before = World(camera.get());
            // A blocked eye is stopped where the forward-pushed eye was.
            g_contactAt = Row(before, 3) + Row(before, 2) * 3.0f;
            camera->SetFocusPoint(blocked ? g_contactAt + (focus - eye) : focus);
            EXPECT_EQ(camera->Update(0), 0);
            const R0Matrix w = World(camera.get());
            EXPECT_TRUE(Finite(w));
            EXPECT_TRUE(Finite(*R0CameraGetWorldMatrix(camera->renderCamera)));
            for (int i = 0; i < 3; ++i)
                ExpectNear(Row(w, i), Row(before, i));
            // Free: put back where it was. Blocked: left at the contact.
            ExpectNear(Row(w, 3), blocked ? g_contactAt : eye);
        }
    }
}

} // namespace
