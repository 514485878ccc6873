// Flash movies in the game's window over the headless Flash control: the
// pacing and the sound, the requests of learning activities and plain
// movies with their answers through "callFlash", "SWAppQuit", the deferred
// close at the quit and the starts that cannot play.
#include "learning/la_flash_activity.h"

#include "engine/graphics/r0_flash_item.h"
#include "engine/host/host_control_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_system.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/la_learning_house.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/la_flash_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text the tests expect back through "SetReturnValue" for each request that reaches the
// bridge, whatever the request says. The real answer comes afterwards, in a separate
// "CallFunction".
const char16_t* const kReturnText =
    u"<string>Hello Flash<mytag> new [Hello, again] </mytag>!!!</string>";

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Wraps a message in the envelope the movie receives. The message goes in with its tags unescaped,
// because the tests compare the whole text character by character.
std::u16string Invoke(const std::u16string& message) {
    return u"<invoke name=\"callFlash\" returntype=\"xml\"><arguments><string>" + message +
           u"</string></arguments></invoke>";
}

// Widens one char at a time, so it is right for ASCII text only; a UTF-8 sequence would become
// several wrong characters.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The same outer element serves both directions: the requests a movie fires and the answers it
// gets inside Invoke.
std::u16string Request(const std::string& body) {
    return Wide("<TUTRECMsg>" + body + "</TUTRECMsg>");
}

// A Flash activity whose movie is the launch data.
CMActivityInfo FlashInfo(const char* launchData) {
    UtData row;
    // The platform and the content format are stored as key ids, the launch data as a string. All
    // three go into row 0, the row that Load reads below.
    const uint32_t platform = K("Flash"), format = K("MCContent");
    UtDataSetU32(&row, nullptr, K("Platform"), &platform, 0);
    UtDataSetU32(&row, nullptr, K("ContentFormat"), &format, 0);
    const UtString data(launchData);
    UtDataSetString(&row, nullptr, K("LaunchData"), &data, 0);
    CMActivityInfo info;
    info.Load(&row, nullptr, 0);
    return info;
}

// What the game answers about the avatar and the town's exit marker.
struct TownFakes {
    // Static because the application services are plain function pointers without a context
    // argument. The values therefore outlive a test, and SetUp has to clear them.
    static inline ObBase* avatar = nullptr;
    static inline ObBase* marker = nullptr;
    static inline int avatarStates = 0;
    static inline int questUpdates = 0;
    static ObBase* Avatar() { return avatar; }
    static ObBase* Marker(const char* name) {
        // Only the exit marker's own name finds the marker; a lookup by another name gets null,
        // and the avatar would then have nowhere to go.
        return std::string(name) == LA_MUSIC_HOUSE_EXIT_MARKER ? marker : nullptr;
    }
    // State 1 adds 1 and any other state adds 100, so a total of 1 proves a single call with the
    // right state. A call with state 1 and one with state 2 would give 101.
    static void SetState(uint32_t state, bool) { avatarStates += state == 1 ? 1 : 100; }
    static void Quests(void*) { ++questUpdates; }
};

// The stage with two movies, "Game.swf" and "StStory/Book.swf", and the
// game's avatar, town marker and quest manager faked.
class FlashActivityTest : public FlashStage {
  protected:
    void SetUp() override {
        // The stage comes first: the movies are written into the sandbox it has checked, and its
        // own setup must not follow the fakes.
        FlashStage::SetUp();
        WriteMovie("Game.swf");
        WriteMovie("StStory/Book.swf");
        TownFakes::avatar = TownFakes::marker = nullptr;
        TownFakes::avatarStates = TownFakes::questUpdates = 0;
        R0ApplicationServices fakes{};
        fakes.AvatarObject = TownFakes::Avatar;
        fakes.FindMarkerObject = TownFakes::Marker;
        fakes.SetAvatarState = TownFakes::SetState;
        fakes.QuestManagerProcessCompletedTasks = TownFakes::Quests;
        EngineSetApplicationServices(&fakes);
    }

    // The movie's external-interface calls ("SetReturnValue" and
    // "CallFunction") with their text, in order.
    static std::vector<std::pair<std::string, std::u16string>> Calls(HostControl* control) {
        // Keeps method calls that have an argument, and of those only the first argument. Other
        // traffic with the control does not disturb the counts and indexes the tests rely on.
        std::vector<std::pair<std::string, std::u16string>> out;
        for (const HostControlCall& call : HostControlCalls(control))
            if (call.method && !call.args.empty())
                out.emplace_back(std::string(call.name.c_str()),
                                 std::u16string(call.args[0].text.c_str()));
        return out;
    }
    // Looks for a last date in record 0 of the log of lesson 1. The value itself does not matter,
    // only whether the keeper has one.
    bool LessonLogged() {
        UtVariant id;
        return m_keeper->GetUserValue(Str("LessonLog:1:1"), Str("LastDate"), id, 0, false);
    }
};

} // namespace

TEST_F(FlashActivityTest, AnActivityPausesChannelZeroAndAPlainMovieEverythingUntilTheQuit) {
    // Taken before the start, because an activity must leave the pacing alone, while the plain
    // movie further down changes it.
    const float pacing = R0SystemGetFrameThreshold();
    ASSERT_TRUE(StartLearningActivity(m_keeper, FlashInfo("Game.swf"), false));
    EXPECT_EQ(R0SystemGetFrameThreshold(), pacing);
    EXPECT_TRUE(Paused(0));
    // The stage plays a sound on both channels, so this separates pausing channel 0 from pausing
    // everything.
    EXPECT_FALSE(Paused(1));
    ASSERT_EQ(LaRunningActivities().GetCount(), 1u);
    R0FlashItem* window = LaFlashWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(LaFindActivity(window), *LaRunningActivities().begin());
    // The window over the whole screen.
    HostControlWindowInfo info{};
    ASSERT_TRUE(HostControlGetWindowInfo(window->player->hostWindow, &info));
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_GE(info.width, LA_FLASH_WIDTH);
    EXPECT_GE(info.height, LA_FLASH_HEIGHT);
    // The activity is dropped here without a quit, so nothing has resumed channel 0. Without the
    // Resume below, the plain movie's check of that channel would pass on the leftover pause.
    LaFlashResetRunState();
    R0FlashDestroy(window);
    SnSoundManager::Resume(SN_CHANNEL_ANY);

    ASSERT_TRUE(StartFlashMovie(UtString("LearningActivities/StStory/Book.swf")));
    EXPECT_NEAR(R0SystemGetFrameThreshold(), 24.0f, 0.001f); // 5 frames a second
    EXPECT_TRUE(Paused(0));
    EXPECT_TRUE(Paused(1));
    // A plain movie has a window but no entry among the running activities.
    EXPECT_TRUE(LaRunningActivities().GetCount() == 0);
    window = LaFlashWindow();
    HostControl* control = Control(window);
    ASSERT_NE(control, nullptr);
    // Kept as a number because the window object cannot be asked for it once it has closed.
    const uint64_t hostWindow = window->player->hostWindow;

    HostFlashFireCommand(control, u"quit", u"");
    // The command is only queued by the call above; pumping delivers it, and the pacing and the
    // sound are restored during this call, before any frame runs.
    HostControlPumpEvents();
    // Back at once; the window stays until the frame after the quit.
    EXPECT_NEAR(R0SystemGetFrameThreshold(), 1.0f, 0.001f);
    EXPECT_FALSE(Paused(0));
    EXPECT_FALSE(Paused(1));
    EXPECT_EQ(HostControlFromWindow(hostWindow), control);
    // The first frame after the quit still leaves the window open; the second one closes it.
    Frame();
    EXPECT_EQ(HostControlFromWindow(hostWindow), control);
    EXPECT_EQ(LaFlashWindow(), window);
    Frame();
    EXPECT_EQ(HostControlFromWindow(hostWindow), nullptr);
    EXPECT_EQ(LaFlashWindow(), nullptr);
    // The closing object is gone too: nothing is updated any more.
    Frame();
    Frame();
    EXPECT_EQ(EvEventManager::GetUpdatedObjectCount(), 0u);
}

// The cases run in order on one movie and one keeper, so they depend on each other: "Stars" is
// first missing (-1), then set to 4, then read back as 4.
TEST_F(FlashActivityTest, APlainMovieReadsAndWritesSavedValuesThroughTheBridge) {
    ASSERT_TRUE(StartFlashMovie(UtString("LearningActivities/StStory/Book.swf")));
    HostControl* control = Control(LaFlashWindow());
    ASSERT_NE(control, nullptr);
    struct Case {
        std::string request;
        std::string reply; // the message inside the invoke; empty: none
    };
    // A request without a row is answered with row -1, one whose row is no number with row 0 and
    // an error. When the key name or the value to write is missing, the answer shrinks to the
    // sender and the error code, without echoing the other fields.
    const Case cases[] = {
        {"<msg>GetProductValue</msg><KeyName>Stars</KeyName>",
         "<msg>ProductValue</msg><SenderID>TUTREC</SenderID><KeyName>Stars</KeyName>"
         "<ProductSubPath></ProductSubPath><RecordIdx>-1</RecordIdx><errorCode>-1</errorCode>"},
        {"<msg>SetProductValue</msg><KeyName>Stars</KeyName><Value>4</Value>",
         "<msg>AckSetProductValue</msg><SenderID>TUTREC</SenderID><KeyName>Stars</KeyName>"
         "<ProductSubPath></ProductSubPath><RecordIdx>-1</RecordIdx><errorCode>0</errorCode>"},
        {"<msg>GetProductValue</msg><KeyName>Stars</KeyName><RecordIdx>-1</RecordIdx>",
         "<msg>ProductValue</msg><SenderID>TUTREC</SenderID><KeyName>Stars</KeyName>"
         "<ProductSubPath></ProductSubPath><RecordIdx>-1</RecordIdx><Value>4</Value>"
         "<errorCode>0</errorCode>"},
        // A row that is no number reads nothing.
        {"<msg>GetProductValue</msg><KeyName>Stars</KeyName><RecordIdx>one</RecordIdx>",
         "<msg>ProductValue</msg><SenderID>TUTREC</SenderID><KeyName>Stars</KeyName>"
         "<ProductSubPath></ProductSubPath><RecordIdx>0</RecordIdx><errorCode>-1</errorCode>"},
        // A sub path outside the record's names is refused by the keeper.
        {"<msg>SetProductValue</msg><ProductSubPath>../x</ProductSubPath><KeyName>K</KeyName>"
         "<Value>1</Value>",
         "<msg>AckSetProductValue</msg><SenderID>TUTREC</SenderID><KeyName>K</KeyName>"
         "<ProductSubPath>../x</ProductSubPath><RecordIdx>-1</RecordIdx>"
         "<errorCode>-1</errorCode>"},
        {"<msg>GetProductValue</msg>",
         "<msg>ProductValue</msg><SenderID>TUTREC</SenderID><errorCode>-1</errorCode>"},
        {"<msg>SetProductValue</msg><KeyName>Stars</KeyName>",
         "<msg>AckSetProductValue</msg><SenderID>TUTREC</SenderID><errorCode>-1</errorCode>"},
        // Other requests, and what does not decode, get only the return text.
        {"<msg>GetPlayerName</msg>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Cleared for each case, so that the counts below cover one request: the return text
        // alone, or the return text and then the answer.
        HostControlClearCalls(control);
        // A case without request text sends an element of another name, which still gets the
        // return text.
        HostFlashFireRequest(control, c.request.empty() ? u"<x/>" : Request(c.request).c_str());
        HostControlPumpEvents();
        const auto calls = Calls(control);
        // Must be an ASSERT, since the lines below index into the list.
        ASSERT_EQ(calls.size(), c.reply.empty() ? 1u : 2u);
        EXPECT_EQ(calls[0].first, "SetReturnValue");
        EXPECT_EQ(calls[0].second, kReturnText);
        if (!c.reply.empty()) {
            EXPECT_EQ(calls[1].first, "CallFunction");
            EXPECT_EQ(calls[1].second, Invoke(Request(c.reply)));
        }
    }
    // Asks the keeper directly, to show that the bridge wrote into the shared record and did not
    // merely echo the value. The text "4" comes back as a number.
    UtVariant stars;
    ASSERT_TRUE(m_keeper->GetUserValue(Str(""), Str("Stars"), stars, -1, false));
    EXPECT_EQ(stars.GetS32(), 4);
}

TEST_F(FlashActivityTest, AScriptedLessonRunsCleanAndDropsWhatComesAfterSWAppQuit) {
    ASSERT_TRUE(StartLearningActivity(m_keeper, FlashInfo("Game.swf"), true));
    R0FlashItem* window = LaFlashWindow();
    HostControl* control = Control(window);
    ASSERT_NE(control, nullptr);
    LearningActivity* activity = LaFindActivity(window);
    ASSERT_NE(activity, nullptr);
    // The third argument of StartLearningActivity arrives here as the start flag.
    EXPECT_TRUE(activity->GetStartFlag());
    // Starting alone logs nothing; the entry appears at "SWAppQuit", checked further down.
    EXPECT_FALSE(LessonLogged());
    // The greeting went to the movie at the connection.
    auto calls = Calls(control);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, Invoke(Request("<msg>TUTRECConnected</msg><SenderID>TUTREC"
                                              "</SenderID>")));
    // Removes the greeting, so that index 0 below belongs to the first request.
    HostControlClearCalls(control);

    // The order is the point: four requests that are answered, then "SWAppQuit", then two that
    // would have been answered had they come earlier.
    const char* requests[] = {
        "<msg>GetPlayerName</msg>",
        "<msg>BeginRound</msg>",
        "<msg>SetResultSuccess</msg><SkillAddress>1:2:3:4</SkillAddress><Level>1</Level>"
        "<SubLevelID>101</SubLevelID>",
        "<msg>EndRound</msg><RoundCompleted>1</RoundCompleted>",
        "<msg>SWAppQuit</msg>",
        "<msg>GetPlayerName</msg>",
        "<msg>GetProductValue</msg><KeyName>Stars</KeyName>",
    };
    // Each step carries the return text expected for its request; the mismatch count below tells
    // whether one differed.
    std::vector<HostFlashStep> steps;
    for (const char* r : requests)
        steps.push_back({HOST_FLASH_STEP_REQUEST, HostU16String(Request(r).c_str()),
                         HostU16String(kReturnText)});
    ASSERT_EQ(HostFlashPlayMovie(control, steps), 0);
    // Repeated until nothing is pending, so the checks below see the whole script played.
    while (HostControlPendingEvents() > 0)
        HostControlPumpEvents();
    const HostFlashMovieState movie = HostFlashGetMovieState(control);
    EXPECT_EQ(movie.requests.size(), std::size(requests));
    EXPECT_EQ(movie.mismatches, 0);

    // Four answers, each after the return text of its request; nothing for
    // "SWAppQuit" and the two requests after it.
    calls = Calls(control);
    // Four answered requests give two calls each, the last three only the return text: 4 * 2 + 3 =
    // 11.
    ASSERT_EQ(calls.size(), 4u * 2 + 3);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // Indexes 0 to 7 alternate between return text and answer, so the answers are at 1, 3, 5
        // and 7. Indexes 8 to 10 are return texts.
        const bool answer = i < 8 && i % 2 == 1;
        EXPECT_EQ(calls[i].first, answer ? "CallFunction" : "SetReturnValue");
    }
    EXPECT_EQ(calls[1].second,
              Invoke(Request("<msg>PlayerName</msg><SenderID>TUTREC</SenderID><Name>Ann"
                             "</Name><errorCode>0</errorCode>")));
    // Disconnected and logged at "SWAppQuit"; the window stays.
    EXPECT_TRUE(LessonLogged());
    // "SWAppQuit" ends only the connection. The activity stays registered and the window open
    // until the movie sends "quit".
    EXPECT_EQ(activity->GetConnection(), nullptr);
    EXPECT_EQ(LaRunningActivities().GetCount(), 1u);
    EXPECT_EQ(LaFlashWindow(), window);

    // The learning house waiting for it is told.
    LearningHouseActivity house(m_keeper);
    // Registered before the quit, which is what finishes the house, and taken out again below
    // because the house is a local object that must not stay current after the test.
    LearnHouseSetCurrent(&house);
    HostFlashFireCommand(control, u"quit", u"");
    HostControlPumpEvents();
    EXPECT_TRUE(house.IsFinished());
    LearnHouseSetCurrent(nullptr);
    // The activity leaves the list at the quit itself, while its window waits for the frames
    // below.
    EXPECT_EQ(LaRunningActivities().GetCount(), 0u);
    // A request the quitting movie still sends reaches nobody.
    HostControlClearCalls(control);
    // Fired before those frames, while the control still exists. Unlike after "SWAppQuit", not
    // even the return text is set now.
    HostFlashFireRequest(control, Request("<msg>GetPlayerName</msg>").c_str());
    HostControlPumpEvents();
    EXPECT_TRUE(Calls(control).empty());
    Frame();
    Frame();
    EXPECT_EQ(LaFlashWindow(), nullptr);
}

TEST_F(FlashActivityTest, AnActivityThatCannotPlayStartsNothingAndLogsNothing) {
    struct Case {
        const char* launchData;
        int failWindows;
        int failControls;
    };
    // The two cases with a failing host use a movie that exists, so the failure can come only from
    // the window or the control. The others fail by their launch data alone.
    const Case cases[] = {
        {"Missing.swf", 0, 0},
        {"Game.swf", 1, 0},
        {"Game.swf", 0, 1},
        {"../Game.swf", 0, 0},
        {"/LearningActivities/Game.swf", 0, 0},
        {"C:/Game.swf", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launchData);
        HostControlFailWindows(c.failWindows);
        HostControlFailControls(c.failControls);
        EXPECT_FALSE(StartLearningActivity(m_keeper, FlashInfo(c.launchData), false));
        // Switched off again at once, so that a failure left over cannot decide the next case.
        HostControlFailWindows(0);
        HostControlFailControls(0);
        EXPECT_EQ(LaRunningActivities().GetCount(), 0u);
        EXPECT_EQ(LaFlashWindow(), nullptr);
        EXPECT_FALSE(Paused(0));
        EXPECT_FALSE(LessonLogged());
    }
    // Nothing was left open in the level.
    EXPECT_EQ(RsResourceManager::CallerSlot().nativeControls, nullptr);

    // A plain movie that cannot play gives the pacing and the sound back.
    EXPECT_FALSE(StartFlashMovie(UtString("LearningActivities/Missing.swf")));
    EXPECT_FALSE(StartFlashMovie(UtString("LearningActivities/../Game.swf")));
    // A plain movie that plays sets about 24 and pauses both channels; after a failed start the
    // default 1.0 and the running sound must be back.
    EXPECT_NEAR(R0SystemGetFrameThreshold(), 1.0f, 0.001f);
    EXPECT_FALSE(Paused(0));
    EXPECT_FALSE(Paused(1));
    EXPECT_EQ(LaFlashWindow(), nullptr);
}

TEST_F(FlashActivityTest, OnlyTheTownsMusicMovieBringsTheAvatarToTheExitMarker) {
    ObPosition* avatar = Position();
    ObPosition* marker = Position();
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(marker, nullptr);
    // The marker differs from the avatar's start in place and in direction, so that both moves
    // show: z of the direction is -1 at the marker and 1 at the start.
    marker->SetPosition(MpVector3D(5, 0, 7), 2);
    marker->SetOrientation(MpVector3D(0, 0, -1), MpVector3D(0, 1, 0));
    TownFakes::avatar = avatar;
    TownFakes::marker = marker;

    // The run without the flag comes first because the counters are not cleared between the
    // passes: they must still be 0 there and exactly 1 after the second.
    for (bool town : {false, true}) {
        SCOPED_TRACE(town);
        avatar->SetPosition(MpVector3D(1, 2, 3), 2);
        avatar->SetOrientation(MpVector3D(0, 0, 1), MpVector3D(0, 1, 0));
        LaSetTownMusicFlag(town);
        ASSERT_TRUE(OpenFlashActivity(UtString("LearningActivities/Game.swf")));
        Quit();
        // The quit uses the flag up, so a later movie does not move the avatar again.
        EXPECT_FALSE(LaTownMusicFlag());
        // Read before any frame has run: the avatar is moved by the quit itself, not by the
        // deferred close.
        const MpVector3D at = avatar->GetPositionVec(2);
        const MpVector3D expected = town ? MpVector3D(5, 0, 7) : MpVector3D(1, 2, 3);
        EXPECT_FLOAT_EQ(at.x, expected.x);
        EXPECT_FLOAT_EQ(at.y, expected.y);
        EXPECT_FLOAT_EQ(at.z, expected.z);
        EXPECT_FLOAT_EQ(avatar->GetOrientationAtVec().z, town ? -1.0f : 1.0f);
        EXPECT_EQ(TownFakes::avatarStates, town ? 1 : 0);
        EXPECT_EQ(TownFakes::questUpdates, town ? 1 : 0);
        // Two frames finish the deferred close, so the next pass opens its movie with no window
        // left.
        Frame();
        Frame();
        EXPECT_EQ(LaFlashWindow(), nullptr);
    }
}
