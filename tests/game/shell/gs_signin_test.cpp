// The sign-in area: its init, the two logos, the session a sign-in starts
// (the values stored, the area chosen, the intro video) and the procedures
// that leave the area or end the program.
#include "game/shell/gs_signin.h"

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
#include "game/shell/gs_object_helpers_local.h"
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

namespace {

constexpr uint32_t kLevelCount = 18;

UtString Str(const char* text) {
    return UtString(text);
}

std::string Native(const UtString& text) {
    return NativeText(text);
}

// The level records of the game's areas, none with archives, so that a
// ChangeLevel is accepted at once and its level can be read back.
ArchiveBytes LevelRecord() {
    ArchiveBytes level;
    level.U32(0).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(0);
    return level;
}

// The program active over its content window, the mouse fed by messages
// and no button down; everything put back at the end.
class ActiveMouse {
  public:
    ActiveMouse() : m_saved(*R0SystemGetState()) {
        constexpr HostWindow kContent = 0x10;
        HostDesktopReset();
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        R0SystemGetState()->contentWindow = kContent;
        HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
        m_ready = R0MouseInit(0) == 0;
        R0MousePoll(0);
    }
    ~ActiveMouse() {
        R0MouseShutdown();
        HostDesktopReset();
        *R0SystemGetState() = m_saved;
    }
    ActiveMouse(const ActiveMouse&) = delete;
    ActiveMouse& operator=(const ActiveMouse&) = delete;
    bool Ready() const { return m_ready && R0MouseGetButtonsReleased() == 0; }

  private:
    R0SystemState m_saved;
    bool m_ready = false;
};

class SigninTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        ASSERT_TRUE(screen.Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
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
        GsStandinLogStart();
    }
    void TearDown() override {
        GsStandinLogStop();
        if (SigninIntroVideo != nullptr)
            R0MediaItemDestroy(SigninIntroVideo);
        GsLevelScopeClear();
        HostControlReset();
        *EvEventManager::Frame() = EvFrameState{};
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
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
        archive.FormRecord("LvFm", RsFormTypeGetVersion(RsFourCC("LvFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           records);
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/levels.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("levels.qvr"), 0);
    }

    static TUTREC* Keeper() { return GetGlobalTUTREC(); }
    static bool Open(const char* name) { return Keeper()->OpenUser(Str(name), false, true, false); }
    static void SetChild(const char* key, const UtVariant& value) {
        ASSERT_TRUE(Keeper()->SetUserValue(GsThisProduct, Str(key), value, -1, false));
    }
    static UtVariant Child(const char* key, bool global = false) {
        UtVariant value;
        Keeper()->GetUserValue(GsThisProduct, Str(key), value, -1, global);
        return value;
    }
    static void SetBirthday(const UtVariant& month, const UtVariant& day) {
        QVUser* child = Keeper()->GetCurrentUser();
        ASSERT_NE(child, nullptr);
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
        box.Tree().WriteFile("common/Vantorel/Movies/" + std::string(SIGNIN_INTRO_VIDEO_FILE),
                             "movie");
    }
    static bool Called(const char* name) {
        const std::vector<std::string> names = GsStandinLogNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    static void Frame(uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }

    ProcessStateScope process;
    GrManagerScope graphics;
    GsStartUpScope startUp;
    LocationSandbox box;
    HeadlessScreen screen;
    TestSoundScope sounds;
    LevelTableEntry levels[kLevelCount];
};

} // namespace

TEST_F(SigninTest, TheStoredLastLevelIsHeldToThePlayableAreas) {
    ASSERT_TRUE(Open("Ann"));
    EXPECT_EQ(SigninLastLevel(), 1) << "no entry";
    int child = 0;
    struct Case {
        UtVariant stored;
        uint16_t area;
    };
    const Case cases[] = {
        {UtVariant(uint32_t(15)), 16}, {UtVariant(uint32_t(16)), 16}, {UtVariant(uint32_t(1)), 1},
        {UtVariant(uint32_t(4)), 4},   {UtVariant(uint32_t(6)), 6},   {UtVariant(uint32_t(3)), 3},
        {UtVariant(uint32_t(0)), 1},   {UtVariant(uint32_t(5)), 1},   {UtVariant(uint32_t(17)), 1},
        {UtVariant(uint32_t(99)), 1},  {UtVariant(int32_t(3)), 1},    {UtVariant(Str("12")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.GetType() << " " << c.stored.GetU32Const());
        const std::string name = "Child" + std::to_string(child++);
        ASSERT_TRUE(Open(name.c_str()));
        SetChild(SIGNIN_LAST_LEVEL, c.stored);
        EXPECT_EQ(SigninLastLevel(), c.area);
    }
    ASSERT_TRUE(Open(""));
    EXPECT_EQ(SigninLastLevel(), 1) << "no child";
}

TEST_F(SigninTest, TheBirthdayIsReadOnlyWhenItIsACalendarMonthAndDay) {
    struct Case {
        UtVariant month, day;
        uint32_t wantMonth, wantDay;
    };
    const Case cases[] = {
        {UtVariant(uint32_t(4)), UtVariant(uint32_t(9)), 4, 9},
        {UtVariant(uint32_t(12)), UtVariant(uint32_t(31)), 12, 31},
        {UtVariant(uint32_t(13)), UtVariant(uint32_t(5)), 0, 0},
        {UtVariant(uint32_t(0)), UtVariant(uint32_t(5)), 0, 0},
        {UtVariant(uint32_t(3)), UtVariant(uint32_t(32)), 0, 0},
        {UtVariant(uint32_t(3)), UtVariant(uint32_t(0)), 0, 0},
        {UtVariant(uint32_t(3)), UtVariant(), 0, 0},
        {UtVariant(Str("3")), UtVariant(uint32_t(3)), 0, 0},
    };
    int child = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(child);
        const std::string name = "Child" + std::to_string(child++);
        ASSERT_TRUE(Open(name.c_str()));
        SetBirthday(c.month, c.day);
        SigninBirthdayMonth = 7;
        SigninBirthdayDay = 7;
        SigninReadBirthday();
        EXPECT_EQ(SigninBirthdayMonth, c.wantMonth);
        EXPECT_EQ(SigninBirthdayDay, c.wantDay);
    }
}

TEST_F(SigninTest, SigningInStoresTheSessionValuesAndGoesToTheLastArea) {
    // Bea has played before: her last area was the pet house.
    ASSERT_TRUE(Open("Bea"));
    SetChild(SIGNIN_PLAYED_INTRO, UtVariant(uint32_t(1)));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(15)));
    UtData old;
    old.SetValue(nullptr, UtDictKeyFromName("Vellumark"), UtVariant(uint32_t(5)), -1);
    SetChild(SIGNIN_SESSION_DATA, UtVariant(old));
    SetBirthday(UtVariant(uint32_t(2)), UtVariant(uint32_t(29)));
    ASSERT_TRUE(Open(""));

    // An avatar model whose record's type key is 0xABCD1234.
    uint8_t element[16] = {};
    const uint32_t typeKey = 0xABCD1234u;
    std::memcpy(element + 8, &typeKey, sizeof typeKey);
    ObBase model(0x20100000u, element, nullptr, nullptr, nullptr);
    ASSERT_NE(model.GetTypeKey(), 0u);
    UiInterface screen;
    screen.SetCursorInteractive(true);
    TutorialManager tutorials;
    CurrentTutorialManager = &tutorials;
    EXPECT_GE(SigninEnterGame(Str("Bea"), &model, &screen), 0);
    CurrentTutorialManager = nullptr;
    EXPECT_EQ(Requested(), 16) << "the pet house's 15 becomes 16";
    EXPECT_FALSE(screen.GetCursorInteractive());
    EXPECT_TRUE(screen.GetVisibility());
    EXPECT_TRUE(Called("TutorialManager::StopTutorialByName"));

    UtStrFixed<256> name, appName;
    Keeper()->GetUserName(&name);
    EXPECT_EQ(Native(name), "Bea");
    Keeper()->GetAppName(&appName);
    EXPECT_EQ(Child(Native(appName).c_str()).GetU32(), SIGNIN_CHOSEN_VALUE);
    const UtVariant session = Child(SIGNIN_SESSION_DATA);
    ASSERT_EQ(session.GetType(), UT_TYPE_UTDATA);
    UtVariant avatar;
    ASSERT_TRUE(Keeper()->GetUserValueById(GsThisProduct, SIGNIN_AVATAR_ID_KEY, avatar, -1, false));
    EXPECT_EQ(avatar.GetU32(), model.GetTypeKey());
    EXPECT_EQ(Native(Child(SIGNIN_LAST_USER, true).GetUtString()), "Bea");
    EXPECT_EQ(SigninBirthdayMonth, 2u);
    EXPECT_EQ(SigninBirthdayDay, 29u);
}

TEST_F(SigninTest, TheEmptiedSessionHoldsNothingOfTheLastOne) {
    ASSERT_TRUE(Open("Bea"));
    UtData old;
    old.SetValue(nullptr, UtDictKeyFromName("Vellumark"), UtVariant(uint32_t(5)), -1);
    SetChild(SIGNIN_SESSION_DATA, UtVariant(old));
    SetChild(SIGNIN_PLAYED_INTRO, UtVariant(uint32_t(1)));
    ASSERT_TRUE(Open(""));
    ASSERT_GE(SigninEnterGame(Str("Bea"), nullptr, nullptr), 0);
    UtVariant session = Child(SIGNIN_SESSION_DATA);
    ASSERT_EQ(session.GetType(), UT_TYPE_UTDATA);
    EXPECT_EQ(session.GetUtData().GetValueType(nullptr, UtDictKeyFromName("Vellumark")),
              uint32_t(UT_TYPE_NONE));
    UtVariant avatar;
    EXPECT_FALSE(Keeper()->GetUserValueById(GsThisProduct, SIGNIN_AVATAR_ID_KEY, avatar, -1, false))
        << "no preview: no avatar id";
}

TEST_F(SigninTest, AnEmptyOrUnopenableNameSignsNobodyIn) {
    UiInterface screen;
    EXPECT_EQ(SigninEnterGame(Str(""), nullptr, &screen), SIGNIN_NOT_OPENED);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
    EXPECT_TRUE(screen.GetVisibility());
    DestroyGlobalTUTREC();
    EXPECT_EQ(SigninEnterGame(Str("Cal"), nullptr, &screen), SIGNIN_NOT_OPENED);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
}

TEST_F(SigninTest, AFirstSignInWithoutTheVideoGoesStraightToTheAvatarCreator) {
    EXPECT_GE(SigninEnterGame(Str("Dan"), nullptr, nullptr), 0);
    EXPECT_EQ(Requested(), 1);
    EXPECT_EQ(Child(SIGNIN_PLAYED_INTRO).GetU32(), 1u);
    EXPECT_EQ(SigninIntroVideo, nullptr);
    EXPECT_TRUE(WorkingDirIsProgramFolder());
}

TEST_F(SigninTest, AFirstSignInPlaysTheIntroVideoAndItsEndChangesAreaOnce) {
    WriteIntroVideo();
    ASSERT_TRUE(Open("Eve"));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(15))); // made by the parents' tool
    ASSERT_TRUE(Open(""));
    UiInterface screen;
    ASSERT_EQ(SigninEnterGame(Str("Eve"), nullptr, &screen), SIGNIN_INTRO_STARTED);
    EXPECT_EQ(Child(SIGNIN_PLAYED_INTRO).GetU32(), 1u) << "set before the video plays";
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
    EXPECT_FALSE(screen.GetVisibility());
    EXPECT_TRUE(WorkingDirIsProgramFolder());
    auto* video = static_cast<R0MediaItem*>(SigninIntroVideo);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->player, nullptr);
    EXPECT_EQ(Native(UtString(video->filePath)).find(SIGNIN_INTRO_VIDEO_FILE) != std::string::npos,
              true);

    // While it plays the leave procedure waits.
    HostControlPumpEvents();
    EXPECT_EQ(SigninLeaveProc(nullptr, 0), 1101);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);

    HostMediaFirePlayState(HostControlFromWindow(video->player->hostWindow),
                           HOST_MEDIA_STATE_ENDED);
    HostControlPumpEvents();
    ASSERT_GE(SigninIntroVideoEnds, 1u);
    EXPECT_EQ(SigninLeaveProc(nullptr, 0), 1101);
    EXPECT_EQ(Requested(), 16) << "15 becomes 16 after the video too";
    EXPECT_EQ(SigninIntroVideo, nullptr);
    EXPECT_EQ(SigninIntroVideoEnds, 0u);

    // The next frames change nothing more (ASan: nothing destroyed twice).
    EvEventManager::Frame()->levelSwitchPending = 0;
    EXPECT_EQ(SigninLeaveProc(nullptr, 0), 1101);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
    CleanUpLevel();
}

TEST_F(SigninTest, AChildWhoSawTheVideoNeverSeesItAgain) {
    WriteIntroVideo();
    ASSERT_TRUE(Open("Fay"));
    SetChild(SIGNIN_PLAYED_INTRO, UtVariant(uint32_t(1)));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(12)));
    ASSERT_TRUE(Open(""));
    EXPECT_GE(SigninEnterGame(Str("Fay"), nullptr, nullptr), 0);
    EXPECT_EQ(SigninIntroVideo, nullptr);
    EXPECT_EQ(Requested(), 12);
}

TEST_F(SigninTest, TheVideoEndsOnItsEndAndOnThePointerAndKeyEvents) {
    struct Case {
        int32_t kind;
        uint32_t counted;
    };
    for (const Case c :
         {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{AX_MEDIA_ENDED, 1}, Case{AX_MEDIA_STOPPED, 0},
          Case{AX_MEDIA_PAUSED, 0}, Case{AX_MEDIA_PLAYING, 0}, Case{8, 0}}) {
        SCOPED_TRACE(c.kind);
        SigninIntroVideoEnds = 0;
        IntroVideoCallback(nullptr, c.kind, 0, nullptr);
        EXPECT_EQ(SigninIntroVideoEnds, c.counted);
    }
}

TEST_F(SigninTest, TheQuitProcedureEndsTheProgramOnceTheFlagIsSet) {
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1101);
    SigninQuit = true;
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1199);
}

TEST_F(SigninTest, InitSetsUpTheSoundsTheLogicObjectAndClosesTheChild) {
    ASSERT_TRUE(Open("Gus"));
    ASSERT_EQ(Init_Signin(nullptr), 0);

    UtStrFixed<256> name;
    Keeper()->GetUserName(&name);
    EXPECT_EQ(Native(name), "") << "the child is closed";
    ASSERT_NE(LevelLogicObject, nullptr);
    const ObjectBehaviour* list = nullptr;
    LevelLogicObject->TakeBehaviourList(&list);
    EXPECT_EQ(list, SplashBehaviourList);
    SnChannel* voice = SnSoundManager::GetChannel(SIGNIN_VOICE_CHANNEL);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->callback, &SoundChannelEventHook);
    EXPECT_TRUE(voice->hasGroup);
    EXPECT_EQ(Native(voice->groupName), "Dialog");
    const std::vector<std::string> names = GsStandinLogNames();
    const auto at = [&names](const char* call) {
        return std::find(names.begin(), names.end(), call) - names.begin();
    };
    EXPECT_LT(at("CreateConsoleInterface"), at("CreateTutorialManager"));
    EXPECT_LT(at("CreateTutorialManager"), int64_t(names.size()));
}

TEST_F(SigninTest, EachLogoShowsFiveSecondsOrUntilAClick) {
    ObBase logic;
    ActiveMouse mouse;
    ASSERT_TRUE(mouse.Ready());

    // Each logo is an icon item of the logos' priority; the first is marked
    // to tell it from the second.
    constexpr int32_t kFirstLogoMark = 0x5151;
    Frame(10);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1104);
    ASSERT_NE(SigninLogoInterface, nullptr);
    ASSERT_EQ(SigninLogoInterface->SizeOf(), 1);
    UiItem* first = SigninLogoInterface->GetItemAt(0);
    EXPECT_EQ(first->GetPriority(), SIGNIN_LOGO_PRIORITY);
    EXPECT_TRUE(first->GetVisibility());
    first->typeId = kFirstLogoMark;
    EXPECT_EQ(SigninLogoInterface->GetChannelID(), 0);
    Frame(SIGNIN_LOGO_MS);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1104) << "not past its time yet";

    Frame(1);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1103);
    ASSERT_EQ(SigninLogoInterface->SizeOf(), 1);
    EXPECT_NE(SigninLogoInterface->GetItemAt(0)->typeId, kFirstLogoMark);
    EXPECT_EQ(SigninLogoInterface->GetItemAt(0)->GetPriority(), SIGNIN_LOGO_PRIORITY);
    EXPECT_EQ(SigninStartProc(&logic, 0), 1104);

    // A click skips the second logo at once.
    GsStandinLogStart();
    R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, 0);
    R0MousePoll(0);
    EXPECT_EQ(SigninStartProc(&logic, 0), 1104) << "pressed, not released";
    R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
    R0MousePoll(0);
    ASSERT_NE(R0MouseGetButtonsReleased(), 0u);
    EXPECT_EQ(SigninStartProc(&logic, 0), 1103);
    R0MousePoll(0);
    EXPECT_EQ(SigninLogoInterface, nullptr);
    EXPECT_TRUE(Called("SigninCreateInterface"));
    const ObjectBehaviour* list = nullptr;
    logic.TakeBehaviourList(&list);
    EXPECT_EQ(list, &SigninBehaviourList[0]);
}
