// The sign-in tests' fixture: a started engine on a temporary tree with
// the record keeper, the levels of the game's areas (each accepted at once
// by ChangeLevel), the sign-in screen's and its dialogs' interfaces, the
// sound manager and the media-player host.
#pragma once

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_control_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_tutorial_manager.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace signin_test {

// SetUp makes one table entry for each id from 0 to 17 and LoadLevels writes as many records, so
// both must keep taking their size from this constant.
constexpr uint32_t kLevelCount = 18;

inline UtString Str(const char* text) {
    return UtString(text);
}

inline std::string Native(const UtString& text) {
    return NativeText(text);
}

// The level records of the game's areas, none with archives, so that a
// ChangeLevel is accepted at once and its level can be read back.
inline ArchiveBytes LevelRecord() {
    // The order of the writes is the layout of the record: four words, four floats and a closing
    // word, 36 bytes in all. A value added or left out would shift what follows it.
    ArchiveBytes level;
    level.U32(0).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(0);
    return level;
}

// The program active over its content window, the mouse fed by messages
// and no button down; everything put back at the end.
class ActiveMouse {
  public:
    // The state is copied in the initialiser list, before the body sets the flags and the content
    // window, so the destructor has the untouched values to put back.
    ActiveMouse() : m_saved(*R0SystemGetState()) {
        constexpr HostWindow kContent = 0x10;
        HostDesktopReset();
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        R0SystemGetState()->contentWindow = kContent;
        HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
        m_ready = R0MouseInit(0) == 0;
        R0MousePoll(0);
    }
    // Undoes the constructor backwards: the mouse is shut down while its window and the changed
    // state are still there, and the saved state is written last.
    ~ActiveMouse() {
        R0MouseShutdown();
        HostDesktopReset();
        *R0SystemGetState() = m_saved;
    }
    // A second copy would shut the mouse down twice and write the saved state back at the wrong
    // time.
    ActiveMouse(const ActiveMouse&) = delete;
    ActiveMouse& operator=(const ActiveMouse&) = delete;
    // Tests assert this before sending messages: the mouse must have started, and no release may
    // be left from the first poll, or a test's click could not be told from it.
    bool Ready() const { return m_ready && R0MouseGetButtonsReleased() == 0; }

  private:
    R0SystemState m_saved;
    bool m_ready = false;
};

constexpr uint32_t kCreditsItem = 0x82000003; // the exit dialog's hidden item
constexpr uint32_t kTestScreen = 0x81F00010;  // the sign-in screen's items

// An item of a screen record: plain (no object), text or edit.
struct ScreenItem {
    uint16_t kind; // 0 plain, 1 text, 2 edit
    uint32_t id;
    int32_t x, y;
};

// A screen record (visible, cursor-interactive, 800 x 600) of the items.
inline ArchiveBytes ScreenRecord(uint32_t screenId, const std::vector<ScreenItem>& items) {
    // An item of kind 0 gets the flags 0x3, a text or edit item 0x3 | 0x10 = 0x13. The flag and
    // the longer tail written below depend on the same test of the kind and must agree.
    constexpr uint32_t kShown = 0x3, kHasText = 0x10, kNone = 0xFFFFFFFFu;
    ArchiveBytes b;
    // The item count leads the record and must equal the number of entries the loop writes after
    // the screen's own fields.
    b.U32(uint32_t(items.size())).U32(0).U32(0);
    b.U32(kShown).U32(screenId).U32(800).U32(600).U32(0).U32(0);
    for (const ScreenItem& item : items) {
        b.U16(item.kind).U16(0).Zeros(4);
        b.U32(kShown | (item.kind != 0 ? kHasText : 0)).U32(item.id).U32(0);
        b.U32(uint32_t(item.x)).U32(uint32_t(item.y));
        if (item.kind != 0) {
            // No font; sizes, colours, text flags and rectangle zero; an
            // edit control's first state (inactive); the text word; an
            // empty text.
            b.U32(kNone).Zeros(64);
            // This word belongs to edit controls alone. Written for a text item too, it would push
            // the text word and the stored text four bytes along.
            if (item.kind == 2)
                b.U32(0);
            b.U32(0);
            b.StoredString("", 32);
        } else {
            b.U32(kNone).U16(1).U16(0).U32(kNone).U32(0).U32(kNone).U32(0).F32(0);
        }
    }
    return b;
}

class SigninTest : public ::testing::Test {
  protected:
    // A failed assertion here ends the set-up and keeps the test body from running. The order
    // matters: the level table is registered before the level records are loaded, and the engine
    // is initialised before the screens are.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        ASSERT_TRUE(screen.Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        // The index in the table is also the level's id; the pointers and counts stay empty
        // because the tests ask for a level without entering it.
        for (uint16_t i = 0; i < kLevelCount; ++i)
            levels[i] = LevelTableEntry{i, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, kLevelCount, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        ASSERT_TRUE(sounds.Ready());
        HostControlReset();
        AxHostInit();
        Init_Engine(nullptr, nullptr);
        SigninResetRunState();
        ASSERT_TRUE(CreateGlobalTUTREC());
        LoadLevels();
        LoadScreens();
        // This global outlives a test, so it is cleared at both ends and no test sees a pointer to
        // an item of an earlier one.
        ButtonPressedItem = nullptr;
        // Started last, so that Called answers for the calls of the test body and not for those of
        // the set-up.
        GsStandinLogStart();
    }
    void TearDown() override {
        GsStandinLogStop();
        ButtonPressedItem = nullptr;
        // A test that stops early can leave the video playing. It is destroyed before the host
        // controls are reset, since its player has a host window.
        if (SigninIntroVideo != nullptr)
            R0MediaItemDestroy(SigninIntroVideo);
        GsLevelScopeClear();
        HostControlReset();
        *EvEventManager::Frame() = EvFrameState{};
        // The queue is reached through the active manager, so it has to be emptied before the
        // manager is forgotten.
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        // A test may have destroyed the keeper already, as the one with the unopenable name does,
        // so this call can be the second.
        DestroyGlobalTUTREC();
        RsResourceManager::Reset();
        SigninResetRunState();
        GsSetPreviousLevelId(GS_NO_LEVEL);
        R0GraphicsSubsystemsShutDown();
    }

    void LoadLevels() {
        std::vector<ArchiveElement> records(kLevelCount, LevelRecord());
        ArchiveWriter archive;
        archive.BeginCat();
        // The version is asked of the engine, so the record written here follows the engine's own
        // number for this form type.
        archive.FormRecord("LvFm", RsFormTypeGetVersion(RsFourCC("LvFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           records);
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/levels.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("levels.qvr"), 0);
    }

    // The sign-in screen's items on a screen kept by the engine (the
    // screen's own record is one of its area) and its two dialogs.
    void LoadScreens() {
        std::vector<ScreenItem> items;
        // The five rows have consecutive ids from 0x210000C to 0x2100010 and stand 40 apart, at y
        // = 100, 140, 180, 220 and 260.
        for (uint32_t row = 0; row < 5; ++row)
            items.push_back({1, 0x210000Cu + row, 100, 100 + 40 * int32_t(row)});
        for (uint32_t id : {0x2000004u, 0x2000005u, 0x2000003u, 0x2000000u, 0x200000Au, 0x200000Bu,
                            0x2000001u, 0x2000002u})
            items.push_back({0, id, 0, 0});
        items.push_back({2, 0x2200009u, 300, 60});

        // An element's place is the low part of its screen id: 0x81F00010 goes to index 16, which
        // makes 17 elements. Indexes 5, 6 and 16 are filled and the rest stay empty.
        std::vector<ArchiveElement> dialogs(kTestScreen - 0x81F00000 + 1);
        dialogs[kTestScreen - 0x81F00000] = ScreenRecord(kTestScreen, items);
        dialogs[5] = ScreenRecord(
            0x81F00005, {{0, 0x82000002, 0, 0}, {0, 0x82000001, 0, 0}, {0, kCreditsItem, 0, 0}});
        dialogs[6] = ScreenRecord(0x81F00006, {{0, 0x82000001, 0, 0}, {0, 0x82000000, 0, 0}});
        ArchiveWriter kept;
        kept.BeginCat();
        kept.FormRecord("IfFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0, dialogs);
        kept.EndChunk();
        ASSERT_TRUE(kept.Save(box.App() + "/dialogs.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("dialogs.qvr"), 0);
    }

    static TUTREC* Keeper() { return GetGlobalTUTREC(); }
    // A name the user index does not know yet is made by this call, which is how the tests create
    // their children.
    static bool Open(const char* name) { return Keeper()->OpenUser(Str(name), false, true, false); }
    // Writes to the child that is open, so Open has to come first. A failed assertion leaves just
    // this helper; the calling test goes on.
    static void SetChild(const char* key, const UtVariant& value) {
        ASSERT_TRUE(Keeper()->SetUserValue(GsThisProduct, Str(key), value, -1, false));
    }
    // The result of the read is dropped on purpose: a missing value leaves the fresh variant, and
    // the caller's check of type or number then fails.
    static UtVariant Child(const char* key, bool global = false) {
        UtVariant value;
        Keeper()->GetUserValue(GsThisProduct, Str(key), value, -1, global);
        return value;
    }
    static void SetBirthday(const UtVariant& month, const UtVariant& day) {
        QVUser* child = Keeper()->GetCurrentUser();
        ASSERT_NE(child, nullptr);
        // A variant without a type means "store nothing", so a case can leave the month or the day
        // out altogether instead of storing a bad value.
        if (month.GetType() != UT_TYPE_NONE) {
            ASSERT_TRUE(child->SetAttribute(Str(SIGNIN_PLAYER_ATTRIBUTES),
                                            UtDictKeyFromName(SIGNIN_BIRTHDAY_MONTH), month, -1));
        }
        if (day.GetType() != UT_TYPE_NONE) {
            ASSERT_TRUE(child->SetAttribute(Str(SIGNIN_PLAYER_ATTRIBUTES),
                                            UtDictKeyFromName(SIGNIN_BIRTHDAY_DAY), day, -1));
        }
    }
    // The level a ChangeLevel asked for, or GS_NO_LEVEL.
    static uint16_t Requested() {
        // The pending level counts only while the switch flag is set; without this test a number
        // left from an earlier request would be taken for a new one.
        const EvFrameState* frame = EvEventManager::Frame();
        return frame->levelSwitchPending ? frame->pendingLevel : GS_NO_LEVEL;
    }
    static bool WorkingDirIsProgramFolder() {
        uint32_t location = 0;
        UtString path;
        FlGetWorkingDir(&location, &path);
        return location == R0_LOC_APPDIR_ID && Native(path).empty();
    }
    // The intro video in the save location's company and movie folders.
    void WriteIntroVideo() {
        // The content is no real film. The tests need the file to be found under this name and
        // fire the end of playback themselves.
        box.Tree().WriteFile("common/Vantorel/Movies/" + std::string(SIGNIN_INTRO_VIDEO_FILE),
                             "movie");
    }
    static bool Called(const char* name) {
        const std::vector<std::string> names = GsStandinLogNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    static void Frame(uint32_t ms) {
        // The clock moves before the tick, so the tick sees the new time. The cast widens the
        // product first: 5000 ms become 5,000,000 microseconds without 32-bit overflow for long
        // times.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }

    // Members are built in this order and destroyed in reverse, so the process state is saved
    // before the other scopes change it and restored after they are gone.
    ProcessStateScope process;
    GrManagerScope graphics;
    GsStartUpScope startUp;
    LocationSandbox box;
    HeadlessScreen screen;
    TestSoundScope sounds;
    LevelTableEntry levels[kLevelCount];
};

} // namespace signin_test
