// Object helpers on objects with collision models: picking under the mouse,
// the ground under the mouse and below a point, the click that walks and the
// free spot beside an object.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_behaviour.h"
#include "game/characters/ch_characters.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/trace_capture.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace GsAppKeys;

namespace {

// The sounds a click asked for, by id.
std::vector<uint32_t>& SoundsAsked() {
    // The list outlives a single test, so the click tests clear it in their SetUp.
    static std::vector<uint32_t> asked;
    return asked;
}
// The request is noted and then refused with an error, so no sound object is ever made and the
// output pointer stays as it was.
int32_t NoSound(uint32_t soundId, SnSound**) {
    SoundsAsked().push_back(soundId);
    return -4;
}

// Only the address matters to the tests: it is compared with what the click stored on the avatar.
bool Clicked() {
    return true;
}

// Sets up one camera and one mouse position and keeps the ray they give as a start point and a
// unit direction. Tests place their objects on that ray at a chosen distance and can so work out
// each contact: centre distance less radius. Collision records, objects and camera belong to the
// fixture.
class GsPickingTest : public SceneTest {
  protected:
    // The bounds and height field preparers and the collision manager must be there before a test
    // makes a model or tests a ray.
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ObjectHelpersResetRunState();
        gNPCWalkOverObjectList.Clear();
        ButtonLastItem = nullptr; // a button test may end over its item
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        ASSERT_EQ(ClCollisionManager::Create(), 0);
        EvEventManager::Tick(0);

        // A camera 20 up and 20 back, looking down at the origin at 45
        // degrees; the mouse at a pixel of its picture.
        uint8_t record[156] = {};
        // The camera record starts from the engine's own defaults, so only position, direction and
        // viewport have to be set here.
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(record);
        camera_ =
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, record, nullptr, nullptr);
        camera_->SetPosition(MpVector3D(0, 20, -20), OB_SPACE_WORLD);
        // From (0, 20, -20) the direction (0, -0.707, 0.707) passes through the origin, so flat
        // ground at height 0 is in the middle of the picture.
        camera_->SetOrientation(MpVector3D(0, -0.70710678f, 0.70710678f), MpVector3D(0, 1, 0));
        ASSERT_EQ(camera_->SetViewport(0, 0, 640, 480, 1.0f, 1000.0f), 0);
        CurrentCamera = camera_.get();
        CurrentCameraIndex = 0;
        // The mouse a little up and left of the picture's centre.
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        ASSERT_EQ(camera_->GetViewportRect(&top, &bottom, &left, &right), 0);
        // The offsets differ in x and y, so a pixel with its two coordinates swapped would give
        // another ray.
        mouseX_ = (left + right) / 2 - 20;
        mouseY_ = (top + bottom) / 2 - 10;
        ASSERT_EQ(R0MouseInit(0), 0);
        ASSERT_EQ(R0MouseSetPosition(mouseX_, mouseY_), 0);
        ASSERT_EQ(camera_->ScreenToWorld(mouseX_, mouseY_, 1.0f, &near_), 0);
        MpVector3D farther;
        // The same pixel at depths 1 and 2 gives two points of one ray. Their difference, brought
        // to length 1, is the direction, so distances along the ray are world units counted from
        // the near point.
        camera_->ScreenToWorld(mouseX_, mouseY_, 2.0f, &farther);
        const MpVector3D along = farther - near_;
        R0Vec3Normalize(&along, &direction_);
    }
    // Everything global that points at this fixture's objects is cleared before the objects are
    // deleted. The collision manager also goes before them.
    void TearDown() override {
        R0MouseShutdown();
        CurrentCamera = nullptr;
        AvatarAnim = nullptr;
        CurrentQuestManager = nullptr;
        ButtonLastItem = nullptr;
        ObjectHelpersResetRunState();
        gNPCWalkOverObjectList.Clear();
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::Shutdown();
        objects_.clear();
        camera_.reset();
        SnSoundManagerSetServices(nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        // Last of all, because the prepared bounds were made on heap 1 and the objects that used
        // them have to be gone by now.
        R0MemHeapReset(1);
    }

    // A prepared bounds record, on level heap 1.
    const void* Model(const BoundsShape& volume, std::vector<uint8_t> geometry = {}) {
        BoundsRecordWriter writer(volume);
        if (!geometry.empty())
            writer.Geometry(geometry);
        // The record is prepared in place and objects keep pointers into it. When the outer vector
        // grows it moves the inner ones, whose buffers stay where they are, so models made earlier
        // remain valid.
        records_.push_back(writer.Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records_.back().data());
        const uint32_t saved = R0MemGetCurrentHeap();
        // Preparing allocates on the current heap, so level heap 1 is made current for this one
        // call and the former heap put back. The check in between does not return early, so the
        // heap is restored even when it fails.
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    const void* Sphere(float radius) {
        BoundsShape s;
        s.radius = s.secondRadius = radius;
        s.kind = R0_BOUNDS_SPHERE;
        return Model(s);
    }
    // The fixture takes ownership and hands back the pointer in its own type. A test must not
    // delete what it has passed in here.
    template <typename T> T* Keep(T* object) {
        objects_.emplace_back(object);
        return object;
    }
    // A drawable sphere centred at the point.
    ObDraw* Ball(const MpVector3D& at, float radius) {
        ObDraw* ball = Keep(new ObDraw());
        ball->SetPosition(at, OB_SPACE_WORLD);
        ball->SetCollisionModel(Sphere(radius));
        return ball;
    }
    // The object under a new instance id of the level.
    int32_t Register(ObBase* object) {
        // The instance id comes before the registration, since the object is registered under its
        // id. Lists such as gNPCWalkOverObjectList hold that id, so an object must pass through
        // here before it is added.
        object->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(object), 0);
        return object->GetID();
    }
    // The point of the mouse ray at the distance from its near end.
    MpVector3D OnRay(float distance) const { return near_ + direction_ * distance; }
    // A flat ground at height 0 of 4 x 4 cells of 20 from (-40, -40), each
    // cell's green byte as given.
    ObWorld* GridWorld(uint8_t green) {
        GridRecordLayout layout;
        layout.width = layout.depth = 4;
        layout.origin[0] = -40;
        layout.origin[2] = -40;
        layout.cellSize = 20;
        // Two words for each of the 16 cells. The green byte sits in bits 16 to 23: 255 gives
        // 0x80FF0001 and 0 gives 0x80000001.
        layout.values.assign(32, 0x80000001u | uint32_t(green) << 16);
        BoundsShape s;
        // The box matches the grid: 4 cells of 20 reach from -40 to 40. The radius of 57 covers
        // the corners, which are 56.6 away from the centre.
        const float min[3] = {-40, -1, -40}, max[3] = {40, 1, 40};
        std::memcpy(s.min, min, 12);
        std::memcpy(s.max, max, 12);
        s.radius = s.secondRadius = 57;
        s.kind = R0_BOUNDS_HEIGHTFIELD;
        ObWorld* world = Keep(new ObWorld());
        world->SetCollisionModel(Model(s, GridRecord(layout)));
        // The pick finds the world through this slot, so making the object alone would not be
        // enough.
        RsResourceManager::CallerSlot().world = world;
        return world;
    }
    ObWorld* SphereWorld(const MpVector3D& at, float radius) {
        ObWorld* world = Keep(new ObWorld());
        world->SetPosition(at, OB_SPACE_WORLD);
        // A sphere has a surface to hit but no geometry with colour values, which is what sets it
        // apart from the grid.
        world->SetCollisionModel(Sphere(radius));
        RsResourceManager::CallerSlot().world = world;
        return world;
    }
    // Where the mouse ray meets the plane y = 0.
    MpVector3D GroundUnderMouse() const { return near_ + direction_ * (-near_.y / direction_.y); }

    std::unique_ptr<ObCamera> camera_;
    int32_t mouseX_ = 0, mouseY_ = 0;
    MpVector3D near_, direction_;
    // The collision models point into these bytes, so they have to outlive the objects.
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::unique_ptr<ObBase>> objects_;
};

void ExpectAt(const MpVector3D& v, const MpVector3D& w, float tolerance = 1e-3f) {
    EXPECT_NEAR(v.x, w.x, tolerance);
    EXPECT_NEAR(v.y, w.y, tolerance);
    EXPECT_NEAR(v.z, w.z, tolerance);
}

} // namespace

TEST_F(GsPickingTest, TheNearerContactWinsAndThePickedObjectKeepsItsPlace) {
    // The contacts lie at 10 - 2.5 = 7.5 and 14 - 2.5 = 11.5. The centres are 4 apart and the
    // radii add up to 5, so the spheres overlap, and only the contact distance can decide.
    ObDraw* nearBall = Ball(OnRay(10), 2.5f);
    ObDraw* farBall = Ball(OnRay(14), 2.5f); // the two overlap
    struct Case {
        const char* what;
        std::vector<ObDraw*> order;
        ObDraw* picked;
        float distance;
    } cases[] = {
        {"near, then far", {nearBall, farBall}, nearBall, 7.5f},
        {"far, then near", {farBall, nearBall}, nearBall, 7.5f},
        {"far alone", {farBall}, farBall, 11.5f},
        {"near again and again, then far", {nearBall, nearBall, farBall}, nearBall, 7.5f},
    };
    for (const Case& c : cases) {
        // Each case starts without a picked object. A pick left over from the case before would
        // compete with the new ones.
        ClearPickedObject();
        for (ObDraw* object : c.order)
            PickObjectUnderMouse(object, 100.0f);
        EXPECT_EQ(GetPickedObject(), c.picked) << c.what;
        EXPECT_NEAR(GetPickDistance(), c.distance, 1e-3f) << c.what;
    }
    // Frame after frame: the picked object is tested again first, then the
    // farther one, which never takes its place.
    for (int frame = 0; frame < 3; ++frame) {
        // The answer says whether this object is the picked one after the call, so testing the
        // same object again still gives true.
        EXPECT_TRUE(PickObjectUnderMouse(nearBall, 100.0f));
        EXPECT_FALSE(PickObjectUnderMouse(farBall, 100.0f));
    }
    EXPECT_EQ(GetPickedObject(), nearBall);

    // The mouse leaves it: the picked object goes.
    R0MouseSetPosition(mouseX_ + 300, mouseY_ + 300);
    // A miss on the picked object itself clears both the object and its distance. That distance
    // has to go, or later objects would be measured against a contact that no longer exists.
    EXPECT_FALSE(PickObjectUnderMouse(nearBall, 100.0f));
    EXPECT_EQ(GetPickedObject(), nullptr);
    EXPECT_EQ(GetPickDistance(), GS_PICK_DISTANCE_NONE);
}

TEST_F(GsPickingTest, HiddenObjectsAndInterfaceItemsStopThePick) {
    ObDraw* ball = Ball(OnRay(10), 2.5f);
    // The ball is on the ray all the time, so only its visibility, and then the key that overrides
    // it, changes the answer.
    ball->SetVisibility(false);
    EXPECT_FALSE(PickObjectUnderMouse(ball, 100.0f));
    (*ball)[dkIgnoreVisibility].SetU32(1);
    EXPECT_TRUE(PickObjectUnderMouse(ball, 100.0f));

    // Over an interface item nothing is picked and nothing changes.
    ObDraw* other = Ball(OnRay(5), 1.0f);
    UiItem* item = reinterpret_cast<UiItem*>(this); // only compared with null
    ButtonLastItem = item;
    EXPECT_FALSE(PickObjectUnderMouse(other, 100.0f));
    // Even the picked object gets false here, although it is kept. The answer alone does not tell
    // whether a pick still stands.
    EXPECT_FALSE(PickObjectUnderMouse(ball, 100.0f));
    EXPECT_EQ(GetPickedObject(), ball);
    ButtonLastItem = nullptr;

    // A ray on an object without collision model is a miss.
    ObDraw* bare = Keep(new ObDraw());
    EXPECT_FALSE(PickObjectUnderMouse(bare, 100.0f));
    EXPECT_EQ(GetPickedObject(), ball);
}

TEST_F(GsPickingTest, PickAndHighlightMovesTheHighlight) {
    // The contacts are at 11.5 and 5.5, so the second takes over from the first, and the first
    // cannot win it back afterwards.
    ObDraw* first = Ball(OnRay(14), 2.5f);
    ObDraw* second = Ball(OnRay(8), 2.5f);
    EXPECT_TRUE(PickAndHighlightObject(first, 100.0f));
    EXPECT_EQ(first->drawFilter, nullptr); // no module in this area
    EXPECT_TRUE(PickAndHighlightObject(second, 100.0f));
    EXPECT_EQ(GetPickedObject(), second);
    EXPECT_FALSE(PickAndHighlightObject(first, 100.0f));
}

TEST_F(GsPickingTest, TheGroundUnderTheMouseMustBeGreen) {
    const struct Case {
        const char* what;
        int world; // 0 none, 1 green grid, 2 grid without green, 3 no colour data
        int32_t result;
    } cases[] = {
        {"green ground", 1, 6002},
        {"ground whose green byte is 0", 2, 0},
        {"a world without colour data", 3, 0},
        {"no world", 0, 0},
    };
    for (const Case& c : cases) {
        // Slot and collision manager are both told to forget the world. The next case would
        // otherwise still meet the ground of the one before.
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::ForgetWorldObject(nullptr);
        if (c.world == 1)
            GridWorld(255);
        else if (c.world == 2)
            GridWorld(0);
        else if (c.world == 3)
            SphereWorld(GroundUnderMouse(), 1.0f);
        // The sevens are a mark: without a hit the point must come back unchanged.
        MpVector3D hit(7, 7, 7), farPoint;
        EXPECT_EQ(PickGroundUnderMouse(200.0f, nullptr, &hit, &farPoint), c.result) << c.what;
        if (c.result == 6002)
            ExpectAt(hit, GroundUnderMouse());
        else
            ExpectAt(hit, MpVector3D(7, 7, 7));
        MpVector3D farEnd;
        // The far end is the mouse's pixel at the full length of 200. It is written whether or not
        // anything was hit, so it cannot be taken as a sign of success.
        camera_->ScreenToWorld(float(mouseX_), float(mouseY_), 200.0f, &farEnd);
        ExpectAt(farPoint, farEnd);
        // Without a hit output there is no answer.
        EXPECT_EQ(PickGroundUnderMouse(200.0f, nullptr, nullptr, nullptr), 0) << c.what;
    }
}

TEST_F(GsPickingTest, ANearerWalkOverObjectReplacesTheWorldHit) {
    GridWorld(255);
    const MpVector3D ground = GroundUnderMouse();
    const float toGround = R0Vec3Distance(&near_, &ground);
    // The centre is 4 short of the ground and the radius is 1, so the contact comes 5 short of it.
    // The result is 6002 as for the ground, and only the point shows that the raft was met first.
    ObDraw* raft = Ball(OnRay(toGround - 4.0f), 1.0f);
    gNPCWalkOverObjectList.Add(uint32_t(Register(raft)));
    MpVector3D hit;
    EXPECT_EQ(PickGroundUnderMouse(200.0f, nullptr, &hit, nullptr), 6002);
    ExpectAt(hit, OnRay(toGround - 5.0f), 1e-2f);
}

namespace {

// The avatar of the click tests: at the origin facing +z, input on, with a
// movement module; the quest manager past its first frame.
class GsClickToWalkTest : public GsPickingTest {
  protected:
    // The avatar, input flag, movement module and quest manager are what ClickToWalk needs before
    // it does anything. They come after the base SetUp, which provides camera and mouse.
    void SetUp() override {
        GsPickingTest::SetUp();
        avatar_ = Keep(new ObAnim());
        avatar_->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
        (*avatar_)[UtDictKeyConst("dkInputEnabled")].SetU32(1);
        ASSERT_EQ(avatar_->SetPhysicsModule(&movement_), 0);
        AvatarAnim = avatar_;
        // A count of 0 makes every click fail, as the first test shows, so the others start at 1.
        quests_.frameCounter = 1;
        CurrentQuestManager = &quests_;
        SoundsAsked().clear();
        services_.createSound = NoSound;
        SnSoundManagerSetServices(&services_);
    }
    // The movement module and quest manager are members, while the avatar belongs to the object
    // list. The avatar therefore lets go of the module before the base TearDown deletes it.
    void TearDown() override {
        ReleaseAvatarWalkSpline();
        avatar_->SetPhysicsModule(nullptr);
        AvatarAnim = nullptr;
        movement_.PostCollisionUpdate();
        GsPickingTest::TearDown();
    }
    // A picked object at the place.
    ObDraw* Picked(const MpVector3D& at) {
        ObDraw* object = Ball(at, 1.0f);
        Register(object);
        // The pick is set directly, without a ray. The object can so stand anywhere, even where
        // the mouse does not point.
        SetPickedObject(object, 5.0f);
        return object;
    }
    // The avatar's place on the screen.
    int32_t AvatarScreenY() {
        int32_t x = 0, y = 0;
        EXPECT_EQ(camera_->WorldToScreen(avatar_->GetPositionVec(OB_SPACE_WORLD), &x, &y, nullptr),
                  0);
        return y;
    }

    // The walks started since the trace was last cleared, and where the
    // latest one goes (its spline's end).
    size_t Walks() const {
        // Walks are counted by trace lines that begin with "Move Type ", so changing that trace
        // text changes the count. A test with several clicks clears the trace between them.
        size_t walks = 0;
        for (const std::string& line : trace_.Lines())
            walks += line.rfind("Move Type ", 0) == 0 ? 1 : 0;
        return walks;
    }
    MpVector3D WalkTarget() const {
        // Without a spline the result is a point far away from every target, so a missing walk
        // fails the comparison instead of passing by chance.
        MpVector3D end(-1e6f, -1e6f, -1e6f);
        if (AvatarWalkSpline() != nullptr)
            R0SplineGetPosition(AvatarWalkSpline(), 1.0f, &end);
        return end;
    }

    TraceCapture trace_;
    ObAnim* avatar_ = nullptr;
    MovementPhysics movement_;
    QuestManager quests_;
    SnSoundManagerServices services_ = SnSoundManagerServices{};
};

} // namespace

TEST_F(GsClickToWalkTest, NothingBeforeTheQuestManagersFirstFrame) {
    Picked(MpVector3D(0, 0, 5));
    // One condition at a time is taken away: the frame count, then the manager, then the input
    // flag. With all of them back the same click walks, so the picked object was never the
    // obstacle.
    quests_.frameCounter = 0;
    EXPECT_FALSE(ClickToWalk());
    quests_.frameCounter = 1;
    CurrentQuestManager = nullptr;
    EXPECT_FALSE(ClickToWalk());
    CurrentQuestManager = &quests_;
    (*avatar_)[UtDictKeyConst("dkInputEnabled")].SetU32(0);
    EXPECT_FALSE(ClickToWalk());
    EXPECT_EQ(Walks(), 0u);
    (*avatar_)[UtDictKeyConst("dkInputEnabled")].SetU32(1);
    EXPECT_TRUE(ClickToWalk());
    EXPECT_EQ(Walks(), 1u);
}

TEST_F(GsClickToWalkTest, APickedObjectGivesTheTarget) {
    const struct Case {
        const char* what;
        MpVector3D at;
        UtKeyId key; // 0 none
        bool result;
        MpVector3D target;
    } cases[] = {
        {"30 away: 10 nearer the avatar", MpVector3D(0, 0, 30), 0, true, MpVector3D(0, 0, 20)},
        {"walked right up to", MpVector3D(0, 0, 30), 0xAD4EBFF6, true, MpVector3D(0, 0, 30)},
        {"near: the object's place", MpVector3D(3, 0, 4), 0, true, MpVector3D(3, 0, 4)},
        {"its start position instead", MpVector3D(0, 0, 30), 0x64E169C7, true, MpVector3D(1, 2, 3)},
        {"clickable: the interface's", MpVector3D(0, 0, 30), 0x80232D2D, false, MpVector3D()},
    };
    for (const Case& c : cases) {
        // The count below is for this click alone.
        trace_.Clear();
        ObDraw* object = Picked(c.at);
        if (c.key == 0x64E169C7)
            (*object)[c.key].SetMpVector3D(MpVector3D(1, 2, 3));
        else if (c.key != 0)
            (*object)[c.key].SetU32(1);
        EXPECT_EQ(ClickToWalk(), c.result) << c.what;
        if (!c.result) {
            EXPECT_EQ(Walks(), 0u) << c.what;
            // No walk was started, so the spline could only be one left from an earlier case and
            // says nothing here.
            continue;
        }
        ASSERT_EQ(Walks(), 1u) << c.what;
        ExpectAt(WalkTarget(), c.target);
        // This is the type without the Ctrl key. The test with the key held expects AV_WALK_PATH
        // for the same kind of click.
        EXPECT_EQ(AvatarWalkType, AV_WALK_STRAIGHT) << c.what;
        EXPECT_EQ((*avatar_)[AvStateKeys::dkWalkDirection].GetU32Const(), 1u) << c.what;
    }
}

TEST_F(GsClickToWalkTest, ARegisteredObjectWithinReachIsTheInterfaces) {
    ObDraw* object = Picked(MpVector3D(0, 0, 30));
    BrvMainInterface* hud = new BrvMainInterface;
    CurrentMainInterface = hud;
    // The reach of 40 covers the distance of 30, so the click belongs to the interface. It stores
    // callback and object id on the avatar and starts no walk.
    ASSERT_EQ(hud->AddClickObject(object->GetID(), &Clicked, 40.0f), 1);
    EXPECT_FALSE(ClickToWalk());
    EXPECT_EQ(Walks(), 0u);
    EXPECT_EQ((*avatar_)[GsInterfaceKeys::dkWalkDestProc].GetVoidPtr(),
              reinterpret_cast<void*>(&Clicked));
    EXPECT_EQ(int32_t((*avatar_)[GsInterfaceKeys::dkWalkDestObj].GetU32()), object->GetID());
    // Out of reach it walks, the callback waiting at the end.
    hud->RemoveClickObject(object->GetID());
    // The object is registered again with a reach of 20, now less than its distance, and is picked
    // anew before the click.
    ASSERT_EQ(hud->AddClickObject(object->GetID(), &Clicked, 20.0f), 1);
    SetPickedObject(object, 5.0f);
    EXPECT_TRUE(ClickToWalk());
    EXPECT_EQ(Walks(), 1u);
    delete hud;
}

TEST_F(GsClickToWalkTest, ClicksOnNothingAlternateTheRefusalSounds) {
    // Nothing is picked and there is no world, so each click is refused. The sounds still take
    // turns although NoSound fails every request.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(ClickToWalk());
    const std::vector<uint32_t> expected = {0x21A000E4, 0x21A0014D, 0x21A000E4, 0x21A0014D};
    EXPECT_EQ(SoundsAsked(), expected);
    EXPECT_EQ(Walks(), 0u);
}

TEST_F(GsClickToWalkTest, TheGroundWalksAndAClickBehindTheAvatarAnswersFalse) {
    GridWorld(255);
    // The avatar stands nearer the camera than the ground under the mouse.
    avatar_->SetPosition(MpVector3D(0, 0, -8), OB_SPACE_WORLD);
    ASSERT_LT(AvatarScreenY(), 480);
    // Screen y grows downwards, so the mouse is above the avatar and the ground under it lies in
    // front.
    ASSERT_GT(AvatarScreenY(), mouseY_);
    (*avatar_)[GsInterfaceKeys::dkWalkDestProc].SetVoidPtr(reinterpret_cast<void*>(&Clicked));
    EXPECT_TRUE(ClickToWalk());
    ASSERT_EQ(Walks(), 1u);
    ExpectAt(WalkTarget(), GroundUnderMouse(), 1e-2f);
    // A callback left from an earlier target must not fire at the end of a plain walk over the
    // ground.
    EXPECT_FALSE(avatar_->HasKey(GsInterfaceKeys::dkWalkDestProc));

    // Below the avatar on the screen with the follow camera, while it walks
    // forward: it is asked to walk on, and the click is not used.
    CurrentCameraIndex = FOLLOW_CAMERA_INDEX;
    R0MouseSetPosition(mouseX_, AvatarScreenY() + 40);
    // The walk started above has put the avatar into this state, which the next click depends on.
    ASSERT_EQ((*avatar_)[AvStateKeys::dkAvatarState].GetU32Const(), uint32_t(AV_STATE_WALK_TO));
    trace_.Clear();
    EXPECT_FALSE(ClickToWalk());
    EXPECT_EQ(Walks(), 0u);
    // The request is left on the avatar under this key, and no new walk is started.
    EXPECT_EQ((*avatar_)[0x39E5771E].GetU32Const(), 1u);
    // Standing, it walks there.
    (*avatar_)[AvStateKeys::dkAvatarState].SetU32(AV_STATE_READY);
    // False does not mean that nothing happened: here a walk starts all the same, so a caller
    // cannot read the answer as "no walk".
    EXPECT_FALSE(ClickToWalk());
    EXPECT_EQ(Walks(), 1u);
}

TEST_F(GsClickToWalkTest, TheLeftCtrlKeyClearsTheRunFlag) {
    Picked(MpVector3D(0, 0, 30));
    // The system state is shared by the whole process, so it is saved before the active flag is
    // set and written back afterwards.
    const R0SystemState saved = *R0SystemGetState();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    ASSERT_EQ(R0KeyboardInit(0), 0);
    HostKeySetDown(R0_VK_LCONTROL, true);
    // The key is pressed before the poll, because the click sees the state as of the last poll.
    R0KeyboardPoll(0);
    EXPECT_TRUE(ClickToWalk());
    R0KeyboardShutdown();
    HostKeyReset();
    *R0SystemGetState() = saved;
    EXPECT_EQ(Walks(), 1u);
    EXPECT_EQ(AvatarWalkType, AV_WALK_PATH);
}

TEST_F(GsPickingTest, GroundBelowAPointTakesShallowWaterOnly) {
    ObAnim* avatar = Keep(new ObAnim());
    MovementPhysics movement;
    ASSERT_EQ(avatar->SetPhysicsModule(&movement), 0);
    (*avatar)[0xFB1128AD].SetF32(2.0f);
    AvatarAnim = avatar;
    GridWorld(255);
    // Water whose surface is at the given height above the ground (a
    // sphere of radius 1 whose top is there).
    const struct Case {
        float surface;
        bool taken;
    } cases[] = {{1.5f, true}, {2.5f, false}};
    // The avatar's value of 2.0 lies between the two surfaces: water at 1.5 is taken and water at
    // 2.5 is passed over.
    for (const Case& c : cases) {
        gNPCWalkOverObjectList.Clear();
        // With a radius of 1 the centre sits one below the surface, at 0.5 for the first case, so
        // the top of the sphere is the water level.
        ObDraw* water = Ball(MpVector3D(5, c.surface - 1.0f, 5), 1.0f);
        (*water)[0xB878D6F1].SetU32(1);
        gNPCWalkOverObjectList.Add(uint32_t(Register(water)));
        MpVector3D point(5, 10, 5);
        EXPECT_EQ(FindGroundBelow(&point), c.taken ? water : nullptr) << c.surface;
        // Null does not mean that nothing was found. With the deep water refused, the point still
        // drops to the ground at height 0.
        EXPECT_NEAR(point.y, c.taken ? c.surface : 0.0f, 1e-3f) << c.surface;
    }
    // Without the avatar's movement record nothing is searched.
    avatar->SetPhysicsModule(nullptr);
    movement.PostCollisionUpdate();
    MpVector3D point(5, 10, 5);
    EXPECT_EQ(FindGroundBelow(&point), nullptr);
    // The height stayed at 10, and that is what tells this null from the one over plain ground.
    EXPECT_EQ(point.y, 10.0f);
}

TEST_F(GsPickingTest, AFreeSpotBesideAnObject) {
    // A round hill whose top is at the origin; the centre object stands
    // there facing +z.
    SphereWorld(MpVector3D(0, -10, 0), 10.0f);
    ObPosition* centre = Keep(new ObPosition());
    centre->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
    ObPosition* placed = Keep(new ObPosition());
    // The object is put far away, so it shows if the search moves it to try a place and does not
    // put it back.
    placed->SetPosition(MpVector3D(50, 50, 50), OB_SPACE_WORLD);

    MpVector3D out(7, 7, 7);
    float angle = 30.0f;
    EXPECT_EQ(FindPosNextToObject(&out, placed, centre, 4.0f, 40.0f, &angle, 45.0f, false, nullptr,
                                  3.0f, 0.0f),
              0);
    EXPECT_EQ(angle, 30.0f); // the first place was free
    // Angles count from the centre's facing: 4 times the sine of 30 degrees is 2. There the hill
    // has dropped to about -0.84, within the 3.0 that is passed in.
    EXPECT_NEAR(out.x, 4.0f * std::sin(30.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_LT(out.y, 0.0f);
    ExpectAt(placed->GetPositionVec(OB_SPACE_WORLD), MpVector3D(50, 50, 50));

    // A character on the first place: the next one, 45 degrees on.
    ObPosition* character = Keep(new ObPosition());
    character->SetPosition(MpVector3D(0, 0, 4), OB_SPACE_WORLD);
    character->SetCollisionModel(Sphere(1.5f));
    // Every row of the character table answers with this character. It stands exactly at angle 0.
    // The place at 45 degrees is about 3.06 away from it, and that is enough.
    GsStandinSetAnswer("GetCharacterAt", reinterpret_cast<intptr_t>(character));
    angle = 0.0f;
    EXPECT_EQ(FindPosNextToObject(&out, placed, centre, 4.0f, 40.0f, &angle, 45.0f, false, nullptr,
                                  3.0f, 0.0f),
              0);
    EXPECT_EQ(angle, 45.0f);
    // The answer is withdrawn, so the steep cases below fail because of the slope and not because
    // of the character.
    GsStandinClearAnswers();

    // Too steep everywhere: every place is tried, none taken.
    const struct Case {
        float step;
        int tries;
    } cases[] = {{45.0f, 8}, {10.0f, 36}};
    // At distance 9 the hill has dropped by about 5.64, far more than the 0.5 allowed. A full turn
    // takes 360 / 45 = 8 tries or 360 / 10 = 36.
    for (const Case& c : cases) {
        GsStandinLog().clear();
        out = MpVector3D(7, 7, 7);
        angle = 5.0f;
        EXPECT_EQ(FindPosNextToObject(&out, placed, centre, 9.0f, 40.0f, &angle, c.step, false,
                                      nullptr, 0.5f, 0.0f),
                  -5);
        // Each try asks for every row of the character table, so the number of calls gives the
        // number of places tried.
        EXPECT_EQ(GsStandinLogCount("GetCharacterAt"), c.tries * CH_CHARACTER_TABLE_ROWS) << c.step;
        ExpectAt(out, MpVector3D(7, 7, 7));
        // Failure leaves every output alone, the start angle included, so the caller can try again
        // with other distances.
        EXPECT_EQ(angle, 5.0f);
        ExpectAt(placed->GetPositionVec(OB_SPACE_WORLD), MpVector3D(50, 50, 50));
    }
}

namespace {

// A straight spline from the origin to the end point, evenly parametrised.
R0Spline* Line(const MpVector3D& end) {
    const float positions[] = {0, 0, 0, end.x, end.y, end.z};
    const float parameters[] = {0, 1};
    R0Spline* spline = R0SplineCreate(2, positions, nullptr, parameters, 0, 0);
    // Tangents equal to the whole span make the line even, so the travelled share of the length is
    // also the share of each coordinate.
    for (uint32_t i = 0; spline != nullptr && i < 2; ++i)
        spline->keys[i].position->inTangent = spline->keys[i].position->outTangent = end;
    return spline;
}

} // namespace

TEST_F(GsPickingTest, FollowingASplineFacesAlongItAndStandsOnTheTerrain) {
    GridWorld(255);
    const struct Case {
        const char* what;
        bool keepVertical;
        bool keepFacing; // key 0x7E7E3EA7 is 1
        bool terrain;    // dkFollowTerrain 1.5
        MpVector3D facing;
        float height; // half way along the rising line
    } cases[] = {
        {"level facing", false, false, false, MpVector3D(0.894427f, 0, 0.447214f), 2.5f},
        {"kept vertical", true, false, false, MpVector3D(0.816497f, 0.408248f, 0.408248f), 2.5f},
        {"facing kept", false, true, false, MpVector3D(0, 0, 1), 2.5f},
        {"on the terrain", false, false, true, MpVector3D(0.894427f, 0, 0.447214f), 1.5f},
    };
    for (const Case& c : cases) {
        ObSpline* spline = Keep(new ObSpline());
        spline->spline = Line(MpVector3D(10, 5, 5));
        ObPosition* rider = Keep(new ObPosition());
        rider->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
        ASSERT_GE(spline->AttachChildOnSpline(rider, 0), 0);
        if (c.keepFacing)
            (*rider)[0x7E7E3EA7].SetU32(1);
        if (c.terrain)
            (*rider)[dkFollowTerrain].SetF32(1.5f);
        // The line is the root of 150, or 12.247, long, and 2.5 times the root of 6 is 6.124, half
        // of it. The rider is then at height 2.5, unless it follows the terrain and stands 1.5
        // above the ground at 0.
        ASSERT_EQ(MoveObjectAlongSpline(rider, 2.5f * std::sqrt(6.0f), c.keepVertical), 0)
            << c.what;
        ExpectAt(rider->GetOrientationAtVec(), c.facing, 1e-3f);
        EXPECT_NEAR(rider->GetPositionVec(OB_SPACE_WORLD).y, c.height, 1e-2f) << c.what;
        // The rider leaves before the spline is destroyed, and the pointer is cleared, because
        // both objects live on in the fixture until TearDown.
        spline->RemoveChild(rider);
        R0SplineDestroy(spline->spline);
        spline->spline = nullptr;
    }
}

TEST_F(GsPickingTest, TheCameraEmitterRidesAboveAndAheadOfTheCamera) {
    ObEmitter* emitter = Keep(new ObEmitter());
    camera_->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    camera_->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    EXPECT_EQ(CameraEmitterProc(emitter, 0), 1101);
    // The camera is at (1, 2, 3) and looks along x, so the emitter comes to stand 10 ahead and 20
    // higher.
    ExpectAt(emitter->GetPositionVec(OB_SPACE_WORLD), MpVector3D(11, 22, 3));
    ExpectAt(emitter->GetOrientationAtVec(), MpVector3D(1, 0, 0));
    EXPECT_EQ(emitter->SetEmissionBox(MpVector3D(4.5f, 1, 1.5f)), -3); // no emitter to size
    // Without a resource to make it from there is none.
    EXPECT_EQ(SetCameraEmitter(0x20900001), nullptr);
    // A failed creation leaves no emitter set, and an id of 0 also gives null.
    EXPECT_EQ(GetCameraEmitter(), nullptr);
    EXPECT_EQ(SetCameraEmitter(0), nullptr);
}
