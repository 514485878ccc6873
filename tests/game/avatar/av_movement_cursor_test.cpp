// The avatar's cursor: what the pointer is over decides the cursor, case by
// case, with the game's own cursors loaded as the start-up loads them.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_movement.h"
#include "game/shell/gs_dialog_box.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_helpers.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace AvKeys;

namespace {

class AvCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box_.Ready());
        R0CursorResourcesInstall();
        Init_Engine(nullptr, nullptr);
        for (int32_t i = 0; i < GS_CURSOR_COUNT; ++i)
            ASSERT_NE(GsCursorHandle(i), 0u) << GsCursorName(i);
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        levels_[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels_, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        GsStandinLogStart();
        GsLevelScopeClear();
        AvatarMovementResetRunState();
        avatar_ = std::make_unique<ObAnim>();
        AvatarAnim = avatar_.get();
    }
    void TearDown() override {
        ClearPickedObject();
        AvatarAnim = nullptr;
        avatar_.reset();
        GsLevelScopeClear();
        GsStandinLogStop();
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        // The game's cursor table back to none, as a start-up without the
        // cursor resources leaves it.
        HostResourceClear();
        HostCursorReset();
        R0CursorCacheReset();
        Init_Engine(nullptr, nullptr);
    }
    // The cursor the avatar's procedure shows with the pointer over the
    // object (null: over nothing).
    HostCursor CursorOver(ObBase* object) {
        if (object != nullptr)
            SetPickedObject(object, 2.0f);
        else
            ClearPickedObject();
        SetCursorImage(0);
        EXPECT_EQ(AvatarCursorProc(avatar_.get(), 0), 1101);
        return GetCursorImage();
    }

    ProcessStateScope process_;
    GrManagerScope graphics_;
    GsStartUpScope hooks_;
    LocationSandbox box_;
    LevelTableEntry levels_[1]{};
    std::unique_ptr<ObAnim> avatar_;
};

} // namespace

TEST_F(AvCursorTest, TheObjectUnderThePointerPicksTheCursor) {
    struct Case {
        const char* name;
        UtKeyId key;   // a key the object carries (0 none)
        uint32_t type; // the object's type (0 any other)
        int32_t cursor;
    };
    const Case cases[] = {
        {"a character", dkNPCObj, 0, GS_CURSOR_TALK},
        {"a clickable object", dkClickable, 0, GS_CURSOR_STAR},
        {"a collectible", AV_KEY_COLLECTIBLE, 0, GS_CURSOR_BUILD},
        {"a mailbox with mail", dkMailBoxAlert, 0, GS_CURSOR_BUILD},
        {"a build object", dkBuildObject, 0, GS_CURSOR_BUILD},
        {"a type of the build cursor", 0, 0x20400082, GS_CURSOR_BUILD},
        {"the other type of the build cursor", 0, 0x2040006A, GS_CURSOR_BUILD},
        {"a character of a build type", dkNPCObj, 0x2040006A, GS_CURSOR_TALK},
        {"any other object", 0, 0x20400001, GS_CURSOR_DOOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObBase object;
        if (c.key != 0)
            object[c.key].SetU32(1);
        if (c.type != 0)
            object.typeId = c.type;
        EXPECT_EQ(CursorOver(&object), GsCursorHandle(c.cursor));
        ClearPickedObject();
    }

    // Over nothing: the arrow while a dialog's screen has the mouse, else
    // the ground decides; without a camera there is none under the pointer.
    ASSERT_EQ(GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0), 0);
    UiDialogBox dialog(0x81F00033, 0, 0); // no resource: the test gives the screen
    UiInterface screen(2);
    screen.SetEventListener(&dialog);
    GrGraphicsManagerAddInterface(GS_DIALOG_CHANNEL, &screen);
    EXPECT_EQ(CursorOver(nullptr), GsCursorHandle(GS_CURSOR_ARROW));
    GrGraphicsManagerRemoveInterface(&screen);
    EXPECT_EQ(CursorOver(nullptr), GsCursorHandle(GS_CURSOR_INVALID));
}

namespace {

// A prepared record of a flat heightfield at height 0, 4 x 4 cells of 20 from
// (-40, -40), all of it green.
std::vector<uint8_t> GreenGround() {
    GridRecordLayout layout;
    layout.width = layout.depth = 4;
    layout.origin[0] = -40;
    layout.origin[2] = -40;
    layout.cellSize = 20;
    layout.values.assign(32, 0x80000001u | uint32_t(255) << 16);
    BoundsShape shape;
    const float min[3] = {-40, -1, -40}, max[3] = {40, 1, 40};
    std::memcpy(shape.min, min, 12);
    std::memcpy(shape.max, max, 12);
    shape.radius = shape.secondRadius = 57;
    shape.kind = R0_BOUNDS_HEIGHTFIELD;
    BoundsRecordWriter writer(shape);
    writer.Geometry(GridRecord(layout));
    return writer.Bytes();
}

// The ground under the mouse and a camera over it, undone at the end even
// when a check stops the test.
class GroundScope {
  public:
    GroundScope() : record_(GreenGround()) {
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
        EXPECT_EQ(ClCollisionManager::Create(), 0);
        const uint32_t heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(record_.data())), 0);
        R0MemSetCurrentHeap(heap);
        world_.SetCollisionModel(record_.data());
        RsResourceManager::CallerSlot().world = &world_;
        // A camera 20 up and 20 back looking down at the origin.
        uint8_t cameraRecord[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(cameraRecord);
        camera_ = std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, cameraRecord, nullptr,
                                             nullptr);
        camera_->SetPosition(MpVector3D(0, 20, -20), OB_SPACE_WORLD);
        camera_->SetOrientation(MpVector3D(0, -0.70710678f, 0.70710678f), MpVector3D(0, 1, 0));
        EXPECT_EQ(camera_->SetViewport(0, 0, 640, 480, 1.0f, 1000.0f), 0);
        CurrentCamera = camera_.get();
        GrTestSetChannelCamera(0, camera_.get());
        EXPECT_EQ(R0MouseInit(0), 0);
    }
    ~GroundScope() {
        R0MouseShutdown();
        GrTestSetChannelCamera(0, nullptr);
        CurrentCamera = nullptr;
        CurrentCameraIndex = 0;
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::Shutdown();
        camera_.reset();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        R0MemHeapReset(1);
    }
    GroundScope(const GroundScope&) = delete;
    GroundScope& operator=(const GroundScope&) = delete;
    ObCamera& Camera() { return *camera_; }

  private:
    std::vector<uint8_t> record_;
    ObWorld world_;
    std::unique_ptr<ObCamera> camera_;
};

} // namespace

TEST_F(AvCursorTest, OverTheGroundTheCursorWalksOrPointsDownButNotInTheTurningZones) {
    GroundScope ground;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    ASSERT_EQ(ground.Camera().GetViewportRect(&top, &bottom, &left, &right), 0);
    const int32_t middleX = (left + right) / 2;
    const int32_t width = right - left + 1;
    struct Case {
        const char* name;
        int32_t mouseX; // the mouse's row is the picture's middle one
        uint32_t cameraIndex;
        float avatarZ;  // the avatar on the ground, nearer (-) or farther (+)
        int32_t cursor; // -1: the cursor is left as it was
    };
    const Case cases[] = {
        {"follow camera, the avatar beyond the pointer", middleX, FOLLOW_CAMERA_INDEX, 15,
         GS_CURSOR_DOWN},
        {"follow camera, the avatar before the pointer", middleX, FOLLOW_CAMERA_INDEX, -15,
         GS_CURSOR_WALK},
        {"another camera, the avatar beyond the pointer", middleX, 0, 15, GS_CURSOR_WALK},
        // The turning zones: AV_EDGE_ZONE pixels from the left, beyond the
        // picture's width less AV_EDGE_ZONE on the right.
        {"the mouse in the left turning zone", AV_EDGE_ZONE - 1, FOLLOW_CAMERA_INDEX, 15, -1},
        {"the mouse just past the left zone", AV_EDGE_ZONE, 0, 15, GS_CURSOR_WALK},
        {"the mouse just before the right zone", width - AV_EDGE_ZONE, 0, 15, GS_CURSOR_WALK},
        {"the mouse in the right turning zone", width - AV_EDGE_ZONE + 1, 0, 15, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(R0MouseSetPosition(c.mouseX, (top + bottom) / 2), 0);
        CurrentCameraIndex = c.cameraIndex;
        avatar_->SetPosition(MpVector3D(0, 0, c.avatarZ), OB_SPACE_WORLD);
        EXPECT_EQ(CursorOver(nullptr), c.cursor < 0 ? HostCursor(0) : GsCursorHandle(c.cursor));
    }
}
