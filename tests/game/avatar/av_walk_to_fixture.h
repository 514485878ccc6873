// A small flat world for the walk-to and the rides, walked through real
// frames on the hand-stepped clock: a ground grid of 64 x 64 cells of one
// unit around the origin at height 0 (walkable colour unless painted), the
// avatar standing at the origin with its movement module and a model of the
// animations it plays, water objects on the walk-over list and spline
// objects.
#pragma once

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_behaviour.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace avwalk {

// The frame of SceneTest: 16 ms.
constexpr float kFrameSeconds = 0.016f;
constexpr uint32_t kGridCells = 64;
// The far edge is read as -kGridOrigin, which holds because 64 cells of one unit run from -32 to
// 32. A change of the cell count needs a matching origin.
constexpr float kGridOrigin = -32.0f;
// The avatar wades in water less deep than this.
constexpr float kWadeDepth = 2.0f;
constexpr UtKeyId kWadeDepthKey = 0xFB1128AD;

inline uint32_t Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The tolerance holds for each axis on its own, and a tolerance of 0 asks for equal coordinates.
inline void ExpectNear(const MpVector3D& v, const MpVector3D& w, float tolerance) {
    EXPECT_NEAR(v.x, w.x, tolerance);
    EXPECT_NEAR(v.y, w.y, tolerance);
    EXPECT_NEAR(v.z, w.z, tolerance);
}

// Distance over the ground, with the height dropped: (0, 0, 0) and (3, 5, 4) are 5 apart.
inline float LevelDistance(const MpVector3D& a, const MpVector3D& b) {
    MpVector3D d = a - b;
    d.y = 0.0f;
    return R0Vec3Length(&d);
}

// Tests share one avatar and one world through game globals as well as members, so SetUp resets
// that state and TearDown clears it again before the objects are deleted. The raw pointers here
// refer to objects owned by objects_.
class AvWalkWorldTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(box_.Ready());
        ASSERT_TRUE(sounds_.Ready());
        GsStandinLogStart();
        GsLevelScopeClear();
        WalkToResetRunState();
        ArrivalResetRunState();
        CamerasResetRunState();
        // Set before MakeWorld and MakeAvatar, which build records of these kinds. TearDown sets
        // them back to null.
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_EQ(ClCollisionManager::Create(), 0);
        EvEventManager::Tick(0);
        // Refilled for each test, since swimming swaps entries of this global table: the idle
        // entry becomes SwimIdle in the water.
        FillAnimationTable();
        MakeWorld();
        MakeAvatar();
    }
    void TearDown() override {
        // A test may end in the middle of a walk, so the spline goes while the avatar and
        // AvatarAnim are still there.
        ReleaseAvatarWalkSpline();
        EvEventManager::DeactivateObject(avatar_);
        // The module belongs to module_, which outlives the avatar deleted below, so the two are
        // parted first.
        avatar_->SetPhysicsModule(nullptr);
        module_->PostCollisionUpdate();
        AvatarAnim = nullptr;
        AvatarWalkMarker = nullptr;
        AvatarWaterWingL = AvatarWaterWingR = nullptr;
        CurrentMainInterface = nullptr;
        CurrentQuestManager = nullptr;
        CurrentCamera = nullptr;
        std::fill(std::begin(AvatarAnimTable), std::end(AvatarAnimTable), 0u);
        WalkToResetRunState();
        ArrivalResetRunState();
        R0CursorShow();
        gNPCWalkOverObjectList.Clear();
        RsResourceManager::CallerSlot().world = nullptr;
        // These are plain pointers into objects_, so they leave the event manager before the
        // objects are deleted. A test may already have deactivated some of them.
        for (ObBase* queued : queued_)
            EvEventManager::DeactivateObject(queued);
        // Deletes the world, the avatar and whatever else a test kept; world_ and avatar_ must not
        // be used after this.
        objects_.clear();
        ClCollisionManager::Shutdown();
        GsLevelScopeClear();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
        // Last, because Model prepares its records on this heap and the objects that used them
        // must be gone by now.
        R0MemHeapReset(1);
    }

    // The animation table as the avatar's set-up fills it.
    static void FillAnimationTable() {
        std::fill(std::begin(AvatarAnimTable), std::end(AvatarAnimTable), 0u);
        // Each name here must also be in MakeAvatar's list, or the avatar's model would lack the
        // animation. Slots not listed stay 0.
        const std::pair<uint32_t, const char*> entries[] = {
            {1, "Idle"},  {2, "Walk"},      {6, "Fall"},  {7, "Land"},
            {9, "Slide"}, {15, "SwimIdle"}, {16, "Swim"}, {28, "ZipIdle"},
        };
        for (const auto& entry : entries)
            AvatarAnimTable[entry.first] = Key(entry.second);
    }

    // A prepared bounds record on level heap 1.
    const void* Model(const BoundsShape& volume, std::vector<uint8_t> geometry = {}) {
        BoundsRecordWriter writer(volume);
        if (!geometry.empty())
            writer.Geometry(geometry);
        // The returned pointer leads into this byte vector. It stays valid when records_ grows,
        // since moving the inner vectors keeps their buffers.
        records_.push_back(writer.Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records_.back().data());
        // Heap 1 is current only during the preparation; the caller's heap is put back afterwards.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    const void* Box(const MpVector3D& low, const MpVector3D& high) {
        BoundsShape s;
        const float min[3] = {low.x, low.y, low.z}, max[3] = {high.x, high.y, high.z};
        std::memcpy(s.min, min, 12);
        std::memcpy(s.max, max, 12);
        // The radius is half the box's diagonal. For low (-3, -1, 4) and high (3, 0.5, 6) the half
        // is (3, 0.75, 1) and the radius 3.25.
        const MpVector3D half = (high - low) * 0.5f;
        s.radius = s.secondRadius = R0Vec3Length(&half);
        s.kind = R0_BOUNDS_BOX;
        return Model(s);
    }
    // Takes ownership of a newly made object and returns the same pointer for use in the test. The
    // object must not be deleted elsewhere or kept twice.
    template <typename T> T* Keep(T* object) {
        objects_.emplace_back(object);
        return object;
    }
    int32_t Register(ObBase* object) {
        // The id is given before the registration, and a fresh one is taken for each object.
        object->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(object), 0);
        return object->GetID();
    }

    // The ground: every cell walkable (red 128, green 255) at height 0.
    void MakeWorld() {
        GridRecordLayout layout;
        layout.width = layout.depth = kGridCells;
        layout.origin[0] = kGridOrigin;
        layout.origin[2] = kGridOrigin;
        layout.cellSize = 1.0f;
        // Two equal values for each cell, 8192 in all.
        layout.values.assign(2 * kGridCells * kGridCells, 0x80FF0001u);
        BoundsShape s;
        const float min[3] = {kGridOrigin, -1, kGridOrigin},
                    max[3] = {-kGridOrigin, 1, -kGridOrigin};
        std::memcpy(s.min, min, 12);
        std::memcpy(s.max, max, 12);
        // Rounded up from the half diagonal of the volume: the root of 32² + 1² + 32² is about
        // 45.3.
        s.radius = s.secondRadius = 46;
        s.kind = R0_BOUNDS_HEIGHTFIELD;
        world_ = Keep(new ObWorld());
        // The grid travels as the geometry of a bounds record, whose kind marks it as a height
        // field.
        world_->SetCollisionModel(Model(s, GridRecord(layout)));
        RsResourceManager::CallerSlot().world = world_;
    }
    // Paints the cells whose centres lie in the box (x and z) with the
    // colour bytes.
    void Paint(float x0, float z0, float x1, float z1, uint8_t red, uint8_t green) {
        // The bytes become fractions of 255, so 128 gives about 0.502.
        const float rgba[4] = {red / 255.0f, green / 255.0f, 0.0f, 1.0f};
        // Walks the cell centres from -31.5 to 31.5 with both ends of the box included. Paint(-2,
        // 4, 2, 6, ...) takes x of -1.5, -0.5, 0.5 and 1.5 with z of 4.5 and 5.5, eight cells in
        // all.
        for (float x = kGridOrigin + 0.5f; x < -kGridOrigin; x += 1.0f)
            for (float z = kGridOrigin + 0.5f; z < -kGridOrigin; z += 1.0f)
                if (x >= x0 && x <= x1 && z >= z0 && z <= z1) {
                    ASSERT_EQ(world_->SetGroundColor(MpVector3D(x, 0, z), rgba), 0);
                }
    }

    void MakeAvatar() {
        const std::vector<std::string> names = {"Idle", "Walk", "Swim",  "SwimIdle", "DanceIdle",
                                                "Fall", "Land", "Slide", "ZipIdle"};
        records_.push_back(FlipbookModelRecord(names));
        avatar_ = Keep(new ObAnim());
        avatar_->model =
            R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back().data()), nullptr);
        Register(avatar_);
        module_ = std::make_unique<AvatarPhysics>();
        ASSERT_EQ(avatar_->SetPhysicsModule(module_.get()), 0);
        // Facing along +z with +y up, so a target at positive z lies straight ahead.
        avatar_->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
        (*avatar_)[AvKeys::dkInputEnabled].SetU32(1);
        (*avatar_)[AvKeys::dkSwimming].SetU32(0);
        (*avatar_)[AvKeys::dkIgnoreGravity].SetU32(0);
        (*avatar_)[kWadeDepthKey].SetF32(kWadeDepth);
        // The walk code finds the avatar through this global; with it null, WalkAvatarTo refuses
        // to walk.
        AvatarAnim = avatar_;
        // The state and its behaviours are set before the avatar is activated, so its first frame
        // already has them.
        Place(AV_STATE_READY);
        ASSERT_GE(EvEventManager::ActivateObject(avatar_), 0);
    }
    // The avatar in the state with its list, no action run.
    void Place(uint32_t state) {
        (*avatar_)[AvStateKeys::dkAvatarState].SetU32(state);
        (*avatar_)[AvStateKeys::dkAvatarPreviousState].SetU32(AV_STATE_READY);
        (*avatar_)[AvStateKeys::dkAvatarNextState].SetU32(state);
        // The state indexes the table directly, so it must be one of the table's states. Next
        // state equals current state, which leaves no change pending.
        avatar_->SetBehaviourList(AvatarStateTable[state].behaviours);
    }

    // A water walk-over object: a box whose surface is the height above the
    // ground, over the x and z ranges.
    ObDraw* Water(float x0, float z0, float x1, float z1, float surface) {
        ObDraw* water = Keep(new ObDraw());
        // The box starts one unit below the ground, so it reaches through height 0 up to the
        // surface.
        water->SetCollisionModel(Box(MpVector3D(x0, -1.0f, z0), MpVector3D(x1, surface, z1)));
        (*water)[AvKeys::AV_KEY_WATER].SetU32(1);
        // The list holds ids, not pointers, so the object has to be registered to get on it.
        gNPCWalkOverObjectList.Add(uint32_t(Register(water)));
        return water;
    }
    // A spline object of the level through the points (parameters spaced
    // by distance).
    ObSpline* Spline(const std::vector<MpVector3D>& points) {
        std::vector<float> positions, parameters;
        float total = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                total += R0Vec3Distance(&points[i - 1], &points[i]);
            positions.insert(positions.end(), {points[i].x, points[i].y, points[i].z});
            parameters.push_back(total);
        }
        // Scales the running distances to 0 to 1: points at z = 0, 3 and 4 give 0, 0.75 and 1. At
        // least two points must lie apart, as the total length is the divisor.
        for (float& p : parameters)
            p /= total;
        ObSpline* spline = Keep(new ObSpline());
        spline->spline = R0SplineCreate(uint32_t(points.size()), positions.data(), nullptr,
                                        parameters.data(), 0, 0.0f);
        Register(spline);
        Queue(spline); // its riders are updated as its children
        return spline;
    }
    // Queued for the frames until the test ends.
    void Queue(ObBase* object) {
        // A failed activation returns here, so the object is not noted for deactivation in
        // TearDown.
        ASSERT_GE(EvEventManager::ActivateObject(object), 0);
        queued_.push_back(object);
    }

    uint32_t State() { return (*avatar_)[AvStateKeys::dkAvatarState].GetU32Const(); }
    uint32_t NextState() { return (*avatar_)[AvStateKeys::dkAvatarNextState].GetU32Const(); }
    uint32_t U32(UtKeyId key) {
        // Looks the key up without creating it, and the marker value tells a missing key from a
        // stored 0.
        const UtDict::Iterator it = avatar_->Find(key);
        return it == avatar_->end() ? 0xDEADu : it->second.GetU32Const();
    }
    uint32_t Anim() {
        int32_t key = 0;
        // 0 stands for no animation key, so a comparison with a real name's key fails.
        return avatar_->GetAnimKey(&key) == 0 ? uint32_t(key) : 0;
    }
    float AnimSpeed() {
        float speed = 0;
        avatar_->GetAnimTimeScale(&speed);
        return speed;
    }
    MpVector3D At() { return avatar_->GetPositionVec(OB_SPACE_WORLD); }
    // Frames until the avatar leaves the state (at most the count): the
    // frames run.
    int RunWhile(uint32_t state, int most) {
        // A result equal to the limit does not tell whether the state was left on the last frame,
        // so callers check State() as well. If the avatar is in another state already, no frame
        // runs and the result is 0.
        int frames = 0;
        while (State() == state && frames < most) {
            Frame();
            ++frames;
        }
        return frames;
    }

    LocationSandbox box_;
    TestSoundScope sounds_;
    TraceCapture trace_;
    ObWorld* world_ = nullptr;
    ObAnim* avatar_ = nullptr;
    std::unique_ptr<AvatarPhysics> module_;
    // Holds the bytes that the collision models and the avatar's model were made from, so it must
    // last as long as the objects do.
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::unique_ptr<ObBase>> objects_;
    std::vector<ObBase*> queued_;
};

} // namespace avwalk
