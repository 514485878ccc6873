// The avatar's cursor: what the pointer is over decides the cursor, case by
// case, with the game's own cursors loaded as the start-up loads them.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_movement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_helpers.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"

#include "engine/host/host_cursor_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"

#include <gtest/gtest.h>

#include <memory>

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

    // Over nothing: the arrow while a modal screen has the mouse, else the
    // ground decides; without a camera there is none under the pointer.
    GsStandinSetAnswer("MainInterfaceModalScreenShown", 1);
    EXPECT_EQ(CursorOver(nullptr), GsCursorHandle(GS_CURSOR_ARROW));
    GsStandinSetAnswer("MainInterfaceModalScreenShown", 0);
    EXPECT_EQ(CursorOver(nullptr), GsCursorHandle(GS_CURSOR_INVALID));
}
