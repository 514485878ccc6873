// The game cameras at an area's start, as the engine activates the area:
// its binding handlers make the cameras' module and the follow camera's
// movement module before the area's init, which keeps them; and the spline
// camera of the rides on a real spline.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_table.h"
#include "tests/engine/platform/rs_level_test_util.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/character_model_record.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/process_state.h"
#include "tools/content/archive_writer.h"

#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/render/pr_char_library.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 1e-3f;

void ExpectNear(const MpVector3D& actual, const MpVector3D& expected,
                float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

MpVector3D Unit(const MpVector3D& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return MpVector3D(v.x / length, v.y / length, v.z / length);
}

// ---- The spline camera ----

// A line of the length along x, evenly parametrised.
R0Spline* Line(float length) {
    const float positions[] = {0, 0, 0, length, 0, 0};
    const float parameters[] = {0, 1};
    R0Spline* spline = R0SplineCreate(2, positions, nullptr, parameters, 0, length);
    for (uint32_t i = 0; spline != nullptr && i < 2; ++i)
        spline->keys[i].position->inTangent = spline->keys[i].position->outTangent =
            MpVector3D(length, 0, 0);
    return spline;
}

class SplineCameraTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsLevelScopeClear();
        CamerasResetRunState();
        // The avatar stands at (10, 0, 20) facing +x; the ride's spline hangs
        // from it 5 above, the camera on the spline.
        avatar = new ObAnim();
        ASSERT_EQ(RsResourceManager::RegisterObject(avatar), 0);
        avatar->SetPosition(MpVector3D(10, 0, 20), OB_SPACE_WORLD);
        avatar->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
        AvatarAnim = avatar;
        carrier = new ObSpline();
        carrier->spline = Line(10);
        ASSERT_NE(carrier->spline, nullptr);
        ASSERT_EQ(RsResourceManager::RegisterObject(carrier), 0);
        ASSERT_GE(avatar->AttachChildAt(carrier, MpVector3D(0, 5, 0)), 0);
        camera = RsResourceManager::CreateCameraObject();
        ASSERT_NE(camera, nullptr);
        ASSERT_GE(carrier->AttachChildOnSpline(camera, 0.25f), 0);
        CurrentCamera = camera;
        EvEventManager::Tick(0); // the engine clock's first reading
    }
    void TearDown() override {
        CurrentCamera = nullptr;
        AvatarAnim = nullptr;
        for (ObBase* object : {static_cast<ObBase*>(camera), static_cast<ObBase*>(carrier),
                               static_cast<ObBase*>(avatar)}) {
            if (object == nullptr)
                continue;
            if (ObBase* parent = object->GetParent())
                parent->RemoveChild(object);
            EvEventManager::DeactivateObject(object);
            object->Kill();
        }
        GsLevelScopeClear();
        CamerasResetRunState();
        SceneTest::TearDown();
    }
    // Runs the procedure after the given frame time.
    void Step(uint32_t milliseconds) {
        HostClockAdvanceMicroseconds(uint64_t(milliseconds) * 1000);
        EvEventManager::Tick(0);
        EXPECT_EQ(SplineCameraProc(carrier, 0), 1101);
    }

    ObAnim* avatar = nullptr;
    ObSpline* carrier = nullptr;
    ObCamera* camera = nullptr;
};

} // namespace

TEST_F(SplineCameraTest, TheCameraRidesTheSplineAndLooksAtTheAvatar) {
    struct Case {
        float from;
        uint32_t milliseconds;
        float to;
    };
    // 0.025 of the spline a second; at its end it starts over.
    const Case cases[] = {{0.25f, 2000, 0.30f}, {0.5f, 4000, 0.6f}, {0.99f, 800, 0.01f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_EQ(camera->SetPositionOnSpline(c.from, OB_SPLINE_PARAMETER), 0);
        Step(c.milliseconds);
        const float t = camera->GetPositionOnSpline(OB_SPLINE_PARAMETER);
        EXPECT_NEAR(t, c.to, 2e-4f);
        // The spline's view stays +z in the world whichever way the avatar
        // faces.
        ExpectNear(carrier->GetOrientationAtVec(), MpVector3D(0, 0, 1));
        // The camera is on the spline at that place, aimed at the avatar.
        MpVector3D on;
        ASSERT_EQ(carrier->GetPositionAt(t, &on), 0);
        const MpVector3D at = camera->GetPositionVec(OB_SPACE_WORLD);
        ExpectNear(at, on);
        ExpectNear(camera->GetOrientationAtVec(),
                   Unit(avatar->GetPositionVec(OB_SPACE_WORLD) - at));
    }
}

TEST_F(SplineCameraTest, WithoutTheAvatarOrACurrentCameraNothingMoves) {
    const MpVector3D before = camera->GetPositionVec(OB_SPACE_WORLD);
    AvatarAnim = nullptr;
    Step(2000);
    AvatarAnim = avatar;
    CurrentCamera = nullptr;
    Step(2000);
    EXPECT_NEAR(camera->GetPositionOnSpline(OB_SPLINE_PARAMETER), 0.25f, 1e-5f);
    ExpectNear(camera->GetPositionVec(OB_SPACE_WORLD), before);
}

namespace {

// ---- The area's start ----

// Class data of the class with its defaults, stored big-endian.
std::vector<uint8_t> StoredClassData(uint16_t objectClass) {
    const RsObjResInt* info = RsObjResIntGet(objectClass);
    std::vector<uint8_t> data(info->GetDataSize());
    info->InitDefaults(data.data());
    info->Convert(data.data(), &g_UtEndianNToB);
    return data;
}

ArchiveBytes ObjectRecord(uint16_t objectClass) {
    ArchiveBytes e;
    e.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    e.Raw(StoredClassData(objectClass));
    return e;
}

ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0).F32(0).F32(0).F32(0).U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

// The camera types of the global records and the fixed ids of their objects.
struct CameraInstance {
    uint32_t type;
    uint32_t id;
};
constexpr CameraInstance kCameras[] = {{0x205000B1, OVERVIEW_CAMERA_ID},
                                       {0x205000AF, FOLLOW_CAMERA_ID},
                                       {0x205000B0, TRACKING_CAMERA_ID},
                                       {0x205000B2, VIEWPOINT_CAMERA_ID}};

// The area's instance list: the four cameras.
std::vector<uint8_t> CameraInstances() {
    ArchiveBytes list;
    for (const CameraInstance& camera : kCameras) {
        list.FourCC("ObIn").U32(RS_MEMBER_SIZE);
        list.U32(camera.type).U16(0).U16(0).U32(camera.id).U32(0);
        list.U32(0).U32(0).F32(0);
    }
    return list.Bytes();
}

const MpVector3D kStart(4, 0, -3);
const MpVector3D kFacing(0, 0, 1);

// What the area's init left of the cameras; the avatar body it hands to
// the set-up.
struct AreaStart {
    MovementPhysics* physics = nullptr;
    GlobalCameraModule* module = nullptr;
    std::vector<uint8_t> body;
};
AreaStart g_start;

// The area's init, the cameras' and the avatar's steps of an outdoor
// area's set-up in their order: the game cameras, the avatar records, the
// avatar at its start point (the outfit handing over its body), the
// follow camera.
int32_t OutdoorAreaInit(LevelInitInfo* info) {
    if (info->background != 0)
        return 0;
    auto* body = new ObAnim();
    body->model = R0ModelCreate(reinterpret_cast<RsRecord*>(g_start.body.data()), nullptr);
    body->instanceId = 0x20400001;

    if (RsResourceManager::RegisterObject(body) < 0)
        return -1;
    GsStandinSetAnswer("CreateAvatarFromRecord", reinterpret_cast<intptr_t>(body));
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    InitGameCamera(0xFFFFFFFFu);
    InitAvatar();
    SetUpAvatarAt(kStart, kFacing);
    SelectCamera(GameCameraIndex);
    g_start.physics = AreaCameraPhysics();
    g_start.module = AreaCameraModule();
    return 0;
}

class CameraLevelStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.Ready());
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        GsStandinLogStart();
        GsLevelScopeClear();
        CamerasResetRunState();
        g_start = AreaStart{};
        using character_record::Bone;
        character_record::LibraryParts parts;
        parts.bones = character_record::BonesObject({
            {"Root", 0, 1.25f, 0, 1, -1, -1},
            {"Spine", 0, 3, 0, -1, -1, 0},
        });
        ModelRecordWriter writer(R0_MODEL_CHARACTER);
        writer.Name("hero.chr")
            .Data(character_record::Library("HERO", character_record::Definition(), parts));
        g_start.body = writer.Bytes();

        // Level 0 binds the camera types to the game's handlers; level 1 is
        // the outdoor area.
        for (const LevelTableEntry& row : GsLevelTable)
            if (row.levelId == GS_AREA_GLOBAL)
                levels[0] = LevelTableEntry{
                    0, nullptr, row.recordBindings, row.recordBindingCount, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{1, OutdoorAreaInit, nullptr, 0, nullptr, 0, nullptr, 0};
        RsResourceManager::Reset();
        // The graphics services as the engine's start-up leaves them (the
        // record preparations after the reset).
        R0GraphicsInstallRendererHooks();
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        CHR_RegisterLibraryExtensions();
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        ASSERT_EQ(RsResourceManager::SortLookupTables(), 0);
        heap = R0MemGetCurrentHeap();
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;

        // The global archive: the levels, the camera records (elements
        // 0xAF to 0xB2) and the avatar's emitters; the area's archive: the
        // cameras' instances.
        std::vector<ArchiveElement> objects(0xB3);
        for (uint32_t n = 0xAF; n <= 0xB2; ++n)
            objects[n] = ObjectRecord(RS_OBJ_CAMERA);
        // The avatar's walk marker and dust emitters.
        objects[AV_WALK_MARKER_TYPE & 0xFFFF] = ObjectRecord(RS_OBJ_EMITTER);
        objects[AV_DUST_EMITTER_TYPE & 0xFFFF] = ObjectRecord(RS_OBJ_EMITTER);
        ArchiveWriter global;
        global.BeginCat();
        global.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                          {LevelRecord(0x2, {}), LevelRecord(0x1, {"outdoor.qvr"})});
        global.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_DISK, 0,
                          objects);
        global.EndChunk();
        ASSERT_TRUE(global.Save(sandbox.App() + "/QVResource.qvr"));
        ArchiveWriter area;
        area.BeginCat();
        area.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), 0, CameraInstances());
        area.EndChunk();
        ASSERT_TRUE(area.Save(sandbox.App() + "/outdoor.qvr"));
        ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    }
    void TearDown() override {
        if (levelHeap != 0) {
            R0MemSetCurrentHeap(levelHeap);
            DestroyLevelObjects();
            R0MemSetCurrentHeap(heap);
        }
        GsLevelScopeClear();
        CamerasResetRunState();
        GsStandinLogStop();
        RsEndLevelTest(heap);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
    }
    // The area's objects, modules taken off, out of the queue and killed.
    static void DestroyLevelObjects() {
        std::vector<int32_t> ids;
        for (const auto& entry : RsResourceManager::CallerSlot().objects)
            ids.push_back(entry.first);
        for (int32_t id : ids) {
            ObBase* object = RsResourceManager::GetObject(id);
            if (object == nullptr)
                continue;
            if (auto* placed = dynamic_cast<ObPosition*>(object))
                placed->SetPhysicsModule(nullptr);
            const bool dead = (object->GetFlags() & OB_FLAG_DEAD) != 0;
            EvEventManager::DeactivateObject(object);
            if (!dead)
                object->Kill();
        }
    }
    // Loads the area and activates it as the frame's switch does; the
    // test's own memory stays on its heap.
    int32_t Start() {
        RsResourceManager::SetLevelHeaps(2, 1); // a level runs in heap 2
        const int32_t loaded = RsResourceManager::LoadLevel(1, nullptr);
        if (loaded < 0)
            return loaded;
        EvEventManager::Frame()->levelSwitchPending = 0;
        // The switch runs in a frame of the running level, its heap current.
        R0MemSetCurrentHeap(2);
        const int32_t activated = EngineReinitForLevel(1);
        levelHeap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(heap);
        return activated;
    }
    // One frame of the area's objects, on the area's heap.
    void Frame() {
        R0MemSetCurrentHeap(levelHeap);
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        EvEventQueue::UpdateObjects(&EvEventManager::GetActive()->queue, 0);
        R0MemSetCurrentHeap(heap);
    }
    static ObCamera* Camera(uint32_t id) {
        return dynamic_cast<ObCamera*>(RsResourceManager::GetObject(int32_t(id)));
    }

    ProcessStateScope process;
    LocationSandbox sandbox;
    std::unique_ptr<HeadlessScreen> screen;
    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
    R0HeapIndex levelHeap = 0;
};

} // namespace

TEST_F(CameraLevelStartTest, TheHandlersKeepTheAreasModuleAndFinishTheAvatarOnce) {
    ASSERT_EQ(Start(), 0);
    // The area's init made the cameras' module; the follow camera's
    // movement module and the avatar's finish wait for the handlers, which
    // run with the objects' first update.
    ASSERT_NE(g_start.module, nullptr);
    EXPECT_EQ(g_start.physics, nullptr);
    ObAnim* avatar = AvatarAnim;
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->HasKey(AvKeys::dkHeight));

    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // What the area holds, looked up as the area's code does (its heap
    // current), and checked on the test's heap.
    ObCamera* cameras[GAME_CAMERA_COUNT] = {};
    ObBase* dust[2] = {};
    R0MemSetCurrentHeap(levelHeap);
    for (uint32_t i = 0; i < GAME_CAMERA_COUNT; ++i)
        cameras[i] = Camera(kCameras[i].id);
    for (uint32_t i = 0; i < 2; ++i) {
        const UtDict::Iterator id =
            avatar->Find(i == 0 ? AvKeys::dkDustEmitterL : AvKeys::dkDustEmitterR);
        if (id != avatar->end())
            dust[i] = RsResourceManager::GetObject(int32_t(id->second.GetU32Const()));
    }
    R0MemSetCurrentHeap(heap);
    MovementPhysics* physics = AreaCameraPhysics();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(AreaCameraModule(), g_start.module);
    for (uint32_t i = 0; i < GAME_CAMERA_COUNT; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(cameras[i], nullptr);
        EXPECT_EQ(cameras[i]->GetCameraModule(), g_start.module);
    }
    // The follow camera stays current and moved by the handler's module.
    ObCamera* follow = cameras[1];
    EXPECT_EQ(CurrentCamera, follow);
    EXPECT_EQ(CurrentCameraIndex, FOLLOW_CAMERA_INDEX);
    EXPECT_EQ(follow->GetPhysicsModule(), physics);
    EXPECT_TRUE(follow->IsOn());

    // The avatar made before the handlers ran: followed and finished once,
    // visible, with its height and its effects.
    EXPECT_EQ(CameraTargetID, uint32_t(avatar->GetID()));
    EXPECT_NE(avatar->GetVisibility(), 0);
    // Its effects: two dust emitters of their own and the walk marker.
    ASSERT_NE(dust[0], nullptr);
    ASSERT_NE(dust[1], nullptr);
    EXPECT_NE(dust[0], dust[1]);
    EXPECT_EQ(dust[0]->GetType(), AV_DUST_EMITTER_TYPE);
    ASSERT_NE(AvatarWalkMarker, nullptr);
    EXPECT_EQ(uint32_t(AvatarWalkMarker->GetType()), AV_WALK_MARKER_TYPE);
    const UtDict::Iterator height = avatar->Find(AvKeys::dkHeight);
    ASSERT_NE(height, avatar->end());
    EXPECT_FLOAT_EQ(height->second.GetF32Const(), 1.25f);
    const UtDict::Iterator start = avatar->Find(AvKeys::dkStartPos);
    ASSERT_NE(start, avatar->end());
    ExpectNear(start->second.GetMpVector3D(), kStart);
    // The finish put it at its start point, in the ready state.
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_FLOAT_EQ(at.x, kStart.x);
    EXPECT_FLOAT_EQ(at.z, kStart.z);
    EXPECT_EQ((*avatar)[AvKeys::dkAvatarState].GetU32Value(), 1u);
}
