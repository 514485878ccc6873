// The sign-in area: its init, the two logos, the session a sign-in starts
// (the values stored, the area chosen, the intro video) and the procedures
// that leave the area or end the program.
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_signin_screen.h"
#include "tests/game/shell/gs_signin_fixture.h"
#include "tests/support/tutorial_table_writer.h"

using namespace signin_test;

TEST_F(SigninTest, TheStoredLastLevelIsHeldToThePlayableAreas) {
    ASSERT_TRUE(Open("Ann"));
    EXPECT_EQ(SigninLastLevel(), 1) << "no entry";
    // Counts up the names so that each case has a child of its own and no stored level carries
    // over from the case before.
    int child = 0;
    struct Case {
        UtVariant stored;
        uint16_t area;
    };
    // 15 is turned into 16, while 16, 1, 4, 6, 3 and 12 would be poor tests of the fallback: the
    // valid ones listed come back unchanged. 0, 5, 17 and 99 fall back to 1. The type counts too:
    // a signed 3 gives 1 although an unsigned 3 gives 3, and a text is not converted.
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
    // Both halves must be unsigned numbers in range, 1 to 12 and 1 to 31. One bad half drops the
    // good one as well: month 3 with day 32 gives 0 and 0, not 3 and 0.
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
        // Set to a value that no case expects, so a result of 0 proves that the read wrote it and
        // did not just leave the old birthday alone.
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
    // With this mark the intro video is passed over and the sign-in asks for the area at once,
    // which is what this test looks at.
    SetChild(SIGNIN_PLAYED_INTRO, UtVariant(uint32_t(1)));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(15)));
    UtData old;
    old.SetValue(nullptr, UtDictKeyFromName("Vellumark"), UtVariant(uint32_t(5)), -1);
    SetChild(SIGNIN_SESSION_DATA, UtVariant(old));
    // The 29th of February is kept as it stands; no year is stored that could rule it out.
    SetBirthday(UtVariant(uint32_t(2)), UtVariant(uint32_t(29)));
    ASSERT_TRUE(Open(""));

    // An avatar model whose record's type key is 0xABCD1234.
    uint8_t element[16] = {};
    const uint32_t typeKey = 0xABCD1234u;
    // The key is copied in bytewise at offset 8 of the record, which needs no alignment of the
    // byte array. The array is declared before the model, so it outlives it.
    std::memcpy(element + 8, &typeKey, sizeof typeKey);
    ObBase model(0x20100000u, element, nullptr, nullptr, nullptr);
    // A key of 0 could not be told from a missing avatar id when the stored value is compared
    // below.
    ASSERT_NE(model.GetTypeKey(), 0u);
    UiInterface screen;
    // Turned on by hand, so that finding it off after the sign-in means something.
    screen.SetCursorInteractive(true);
    TestTutorials tables;
    // The tutorial consists of a single wait, so it is still active when the sign-in starts and
    // the check below shows that the sign-in stopped it.
    tables.Add(SIGNIN_FIRST_TIME_TUTORIAL,
               {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)});
    ASSERT_EQ(tables.Load(box.App()), 0);
    TutorialManager tutorials;
    // The global points at a local object, so it is set back to null right after the call, before
    // that object goes out of scope.
    CurrentTutorialManager = &tutorials;
    ASSERT_TRUE(tutorials.StartTutorialByName(SIGNIN_FIRST_TIME_TUTORIAL, false, 0));
    EXPECT_GE(SigninEnterGame(Str("Bea"), &model, &screen), 0);
    CurrentTutorialManager = nullptr;
    EXPECT_EQ(Requested(), 16) << "the pet house's 15 becomes 16";
    EXPECT_FALSE(screen.GetCursorInteractive());
    // Without a video the screen stays visible and is merely closed to input; the test with the
    // video expects it hidden.
    EXPECT_TRUE(screen.GetVisibility());
    EXPECT_FALSE(tutorials.IsTutorialActive(UtDictKeyFromName(SIGNIN_FIRST_TIME_TUTORIAL)));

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
    // Read with the global flag, since the name of the last user is kept for the product and not
    // for the child.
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
    // Both the avatar model and the screen may be null; the sign-in still succeeds.
    ASSERT_GE(SigninEnterGame(Str("Bea"), nullptr, nullptr), 0);
    UtVariant session = Child(SIGNIN_SESSION_DATA);
    ASSERT_EQ(session.GetType(), UT_TYPE_UTDATA);
    // Looking at the type is enough: a name that is not in the data has no type, so the old entry
    // is really gone and not just set to 0.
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
    // Without a keeper no name can be opened, so even a good one must be turned down before
    // anything is requested.
    DestroyGlobalTUTREC();
    EXPECT_EQ(SigninEnterGame(Str("Cal"), nullptr, &screen), SIGNIN_NOT_OPENED);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
}

TEST_F(SigninTest, AFirstSignInWithoutTheVideoGoesStraightToTheAvatarCreator) {
    EXPECT_GE(SigninEnterGame(Str("Dan"), nullptr, nullptr), 0);
    EXPECT_EQ(Requested(), 1);
    // The mark is set although no video was found, so a file that turns up later does not play for
    // this child.
    EXPECT_EQ(Child(SIGNIN_PLAYED_INTRO).GetU32(), 1u);
    EXPECT_EQ(SigninIntroVideo, nullptr);
    EXPECT_TRUE(WorkingDirIsProgramFolder());
}

TEST_F(SigninTest, AFirstSignInPlaysTheIntroVideoAndItsEndChangesAreaOnce) {
    // The file has to be there before the sign-in, which otherwise goes straight to the area as in
    // the test above.
    WriteIntroVideo();
    ASSERT_TRUE(Open("Eve"));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(15))); // made by the parents' tool
    ASSERT_TRUE(Open(""));
    UiInterface screen;
    ASSERT_EQ(SigninEnterGame(Str("Eve"), nullptr, &screen), SIGNIN_INTRO_STARTED);
    EXPECT_EQ(Child(SIGNIN_PLAYED_INTRO).GetU32(), 1u) << "set before the video plays";
    // The change of area is held back until the video ends, so nothing may be pending yet.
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

    // The control is found through the player's window and its end is fired by hand. The state
    // reaches the callback when the events are pumped, not before.
    HostMediaFirePlayState(HostControlFromWindow(video->player->hostWindow),
                           HOST_MEDIA_STATE_ENDED);
    HostControlPumpEvents();
    // The end may be counted more than once, so at least one is asked for; the leave procedure
    // must act once and set the count back to 0.
    ASSERT_GE(SigninIntroVideoEnds, 1u);
    // The procedure returns 1101 whether it waits or leaves, so the requested level, the video
    // pointer and the count are what tell the two apart.
    EXPECT_EQ(SigninLeaveProc(nullptr, 0), 1101);
    EXPECT_EQ(Requested(), 16) << "15 becomes 16 after the video too";
    EXPECT_EQ(SigninIntroVideo, nullptr);
    EXPECT_EQ(SigninIntroVideoEnds, 0u);

    // The next frames change nothing more (ASan: nothing destroyed twice).
    EvEventManager::Frame()->levelSwitchPending = 0;
    EXPECT_EQ(SigninLeaveProc(nullptr, 0), 1101);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
    // The area's clean-up runs after the video has been destroyed and its pointer cleared, so it
    // finds nothing left to destroy.
    CleanUpLevel();
}

TEST_F(SigninTest, AChildWhoSawTheVideoNeverSeesItAgain) {
    WriteIntroVideo();
    ASSERT_TRUE(Open("Fay"));
    SetChild(SIGNIN_PLAYED_INTRO, UtVariant(uint32_t(1)));
    SetChild(SIGNIN_LAST_LEVEL, UtVariant(uint32_t(12)));
    ASSERT_TRUE(Open(""));
    // The video file is there, so it is the child's mark alone that keeps it from playing; the
    // stored 12 is then requested unchanged.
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
        // Reset for each case, as the callback adds to the count: an earlier 1 would spoil the
        // cases that expect 0.
        SigninIntroVideoEnds = 0;
        // The pointers are null here, so the outcome rests on the kind of event. The end counts,
        // while stopped, paused and playing do not.
        IntroVideoCallback(nullptr, c.kind, 0, nullptr);
        EXPECT_EQ(SigninIntroVideoEnds, c.counted);
    }
}

TEST_F(SigninTest, TheQuitProcedureEndsTheProgramOnceTheFlagIsSet) {
    // Both results are checked because the procedure changes nothing itself: 1101 carries on, and
    // 1199 follows once the flag is set.
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1101);
    SigninQuit = true;
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1199);
}

TEST_F(SigninTest, InitSetsUpTheSoundsTheLogicObjectAndClosesTheChild) {
    // A child is opened first, since otherwise the check that the init closes it would pass
    // without the init doing anything.
    ASSERT_TRUE(Open("Gus"));
    ASSERT_EQ(Init_Signin(nullptr), 0);

    UtStrFixed<256> name;
    Keeper()->GetUserName(&name);
    EXPECT_EQ(Native(name), "") << "the child is closed";
    ASSERT_NE(LevelLogicObject, nullptr);
    // Starts as null, so a logic object that was given no behaviour list fails the comparison
    // below.
    const ObjectBehaviour* list = nullptr;
    LevelLogicObject->TakeBehaviourList(&list);
    EXPECT_EQ(list, SplashBehaviourList);
    SnChannel* voice = SnSoundManager::GetChannel(SIGNIN_VOICE_CHANNEL);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->callback, &SoundChannelEventHook);
    EXPECT_TRUE(voice->hasGroup);
    EXPECT_EQ(Native(voice->groupName), "Dialog");
    EXPECT_TRUE(Called("CreateConsoleInterface"));
    ASSERT_NE(CurrentTutorialManager, nullptr);
    EXPECT_FALSE(CurrentTutorialManager->IsRunning());
}

TEST_F(SigninTest, EachLogoShowsFiveSecondsOrUntilAClick) {
    ObBase logic;
    ActiveMouse mouse;
    ASSERT_TRUE(mouse.Ready());
    // Each message is followed by a poll, and the last one leaves the button just released, which
    // is the state the next procedure call looks at.
    const auto click = [] {
        R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, 0);
        R0MousePoll(0);
        R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
        R0MousePoll(0);
    };
    // One icon of priority 10 on the logos' screen in channel 0.
    const auto oneLogo = [] {
        return SigninLogoInterface != nullptr && SigninLogoInterface->SizeOf() == 1 &&
               SigninLogoInterface->GetItemAt(0)->GetPriority() == SIGNIN_LOGO_PRIORITY &&
               SigninLogoInterface->GetChannelID() == 0;
    };

    // The first logo ends by its time; it is marked to tell it from the
    // second.
    constexpr int32_t kFirstLogoMark = 0x5151;
    Frame(10);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1104);
    ASSERT_TRUE(oneLogo());
    SigninLogoInterface->GetItemAt(0)->typeId = kFirstLogoMark;
    // The limit itself still belongs to the first logo: at exactly this time the answer is 1104,
    // stay, and one millisecond later it is 1103, go on.
    Frame(SIGNIN_LOGO_MS);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1104) << "not past its time yet";
    Frame(1);
    EXPECT_EQ(SigninSplashProc(&logic, 0), 1103);
    ASSERT_TRUE(oneLogo());
    EXPECT_NE(SigninLogoInterface->GetItemAt(0)->typeId, kFirstLogoMark)
        << "the second in place of the first";
    EXPECT_EQ(SigninStartProc(&logic, 0), 1104);

    // The second ends at once by a click, not by a press alone.
    R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, 0);
    R0MousePoll(0);
    EXPECT_EQ(SigninStartProc(&logic, 0), 1104) << "pressed, not released";
    R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
    R0MousePoll(0);
    EXPECT_EQ(SigninStartProc(&logic, 0), 1103);
    // One more poll uses up the release, so the click that ended this logo cannot end another one.
    R0MousePoll(0);
    EXPECT_EQ(SigninLogoInterface, nullptr);
    const ObjectBehaviour* list = nullptr;
    logic.TakeBehaviourList(&list);
    EXPECT_EQ(list, &SigninBehaviourList[0]);
    delete SigninScreen; // none: the area's screen record is not loaded
    SigninScreen = nullptr;

    // A click ends the first logo at once too.
    ObBase again;
    Frame(10);
    EXPECT_EQ(SigninSplashProc(&again, 0), 1104);
    click();
    EXPECT_EQ(SigninSplashProc(&again, 0), 1103);
    EXPECT_TRUE(oneLogo());
    R0MousePoll(0);
    // The start procedure, which would take the second logo away, is not run here. The test
    // removes it and clears the pointer, so nothing later uses a deleted screen.
    SigninLogoInterface->RemoveAndDelete();
    SigninLogoInterface = nullptr;
}
