// 3D buttons: their animations, press and release, the click's sounds and
// line, the rollover sound and the voice-over skip.
#include "game/avatar/av_cameras.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/tutorial_table_writer.h"

#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <memory>
#include <string>
#include <vector>

using namespace GsButtonKeys;

namespace {

constexpr uint32_t kRollover = 0x11A00040;
constexpr uint32_t kOther = 0x11A00041;
constexpr uint32_t kMouseUp = 0x11A00042;
// Unlike the three above, this one is not added to the test sounds: the line is checked as a
// queued event and is not played here.
constexpr uint32_t kLine = 0x11A00043;
// Reported for a channel that plays nothing. It also equals -1 cast to uint32_t, so it doubles as
// "no animation" in the table of states.
constexpr uint32_t kNoSound = 0xFFFFFFFF;
// The click mark is filed under this number as decimal text, here "32505856".
constexpr int32_t kScreenId = 0x1F00000;
const char* const kClickTutorial = "NS_tsTutorial.TbTutButtons_tnAnyClick";

// Gives each test its own sounds, sandbox, managers and screen, and points the global managers at
// them. Buttons are made on demand and live until TearDown.
class GsButtonsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_TRUE(sounds_.Ready());
        sounds_.AddSound(kRollover, 400);
        sounds_.AddSound(kOther, 400);
        // Played on channel 5, while the tests find the other two on channel 1, so a click's sound
        // and a rollover can be told apart.
        sounds_.AddSound(kMouseUp, 400, 5);
        ASSERT_TRUE(box_.Ready());
        ASSERT_TRUE(CreateGlobalTUTREC());
        // A learner must be open before any click on a talking button, since the mark that its
        // line was heard is kept per user.
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
        // These globals outlive a test, so they are reset both here and in TearDown; a pressed
        // item left over would point to a destroyed button.
        ButtonPressedItem = nullptr;
        ButtonLastItem = nullptr;
        ButtonRolloverArmed = false;
        EnableVoiceOverSkip(false);
        ClearPickedObject();
        // With the remembered position equal to the current one, the mouse counts as still until a
        // test calls MoveMouse.
        CameraLastMouseX = R0MouseGetX();
        CameraLastMouseY = R0MouseGetY();
        CurrentTimedEventManager = &events_;
        CurrentTutorialManager = &tutorial_;
        CurrentVoiceOverDisplay = &display_;
        screen_.typeId = kScreenId;
        // Two models: one with an animation for each state and one with only "Still", to show
        // which states have a fallback.
        full_ = FlipbookModelRecord({"Still", "Up", "Down", "Highlight", "Disabled", "Flash"});
        stillOnly_ = FlipbookModelRecord({"Still"});
    }
    void TearDown() override {
        for (auto& item : items_)
            item->object = nullptr; // the objects are the test's
        items_.clear();
        objects_.clear();
        // The managers are members of the fixture, so the globals must let go of them before it is
        // destroyed.
        CurrentTimedEventManager = nullptr;
        CurrentTutorialManager = nullptr;
        CurrentVoiceOverDisplay = nullptr;
        ButtonPressedItem = nullptr;
        ButtonLastItem = nullptr;
        ButtonRolloverArmed = false;
        EnableVoiceOverSkip(false);
        DestroyGlobalTUTREC();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A clickable item of the screen whose animated object has the model.
    UiItem* Button(std::vector<uint8_t>& record, uint32_t typeKey = 0x1234) {
        // Held through unique_ptr, so the raw pointers handed out stay valid when a later call
        // makes the vector grow.
        objects_.push_back(std::make_unique<ObAnim>());
        ObAnim* anim = objects_.back().get();
        anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        // Tells buttons of one screen apart in the first-click marks. Buttons made with the
        // default share one key, so a test about lines passes its own.
        anim->typeKey = typeKey;
        items_.push_back(std::make_unique<UiItem>());
        UiItem* item = items_.back().get();
        item->object = anim;
        item->SetCursorInteractive(true);
        return item;
    }
    UiItem* Button() { return Button(full_); }
    static ObBase* Object(UiItem* item) { return item->GetObject(); }

    // Calls the handler directly with an event of the test screen. In buttons, 1 is a press, 2 a
    // release and 0 neither; the result is the item when a click was completed and null otherwise.
    UiItem* Send(UiItem* item, uint16_t action, uint32_t buttons = 0) {
        UiEvent event;
        event.kind = UI_EVENT_ITEM;
        event.action = action;
        event.ui = &screen_;
        event.item = item;
        event.buttons = buttons;
        return ButtonRolloverHandler(&event);
    }
    // Pressed and released over the item.
    UiItem* Click(UiItem* item) {
        Send(item, UI_EVENT_OVER, 1);
        // Only the release can complete the click, so its result is the one returned.
        return Send(item, UI_EVENT_OVER, 2);
    }
    // The cast turns the -1 of an item without a playing animation into kNoSound, so both cases
    // compare as unsigned keys.
    static uint32_t Shown(UiItem* item) { return uint32_t(GetButtonAnimKey(item)); }
    // A tutorial that any click ends and that otherwise waits: it stays
    // active until the tutorial manager hears of a click.
    void StartClickTutorial() {
        // The table is loaded on the first call only; a test may start the tutorial again once a
        // click has ended it. A failed ASSERT in here leaves this helper but not the calling test.
        if (!tutorialLoaded_) {
            TestTutorials tables;
            tables.Add(kClickTutorial,
                       {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)});
            ASSERT_EQ(tables.Load(box_.App()), 0);
            tutorialLoaded_ = true;
        }
        ASSERT_TRUE(
            tutorial_.StartTutorialByName(kClickTutorial, false, TUTORIAL_OPTION_ANY_CLICK_ENDS));
    }
    bool TutorialToldOfAClick() const {
        // Judges by the effect: the tutorial ends by any click, so being inactive means that the
        // manager heard of one. This tells something only after StartClickTutorial.
        return !tutorial_.IsTutorialActive(UtDictKeyFromName(kClickTutorial));
    }
    static void Wait(uint32_t ms) {
        // Widened before the multiplication, so that long waits don't overflow 32 bits. The clock
        // moves first and the tick follows, so the tick runs at the new time.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }
    // The pointer itself stays put: the remembered position is set one pixel off, which reads as a
    // move since the last frame. HoldMouse makes the two equal again.
    static void MoveMouse() { CameraLastMouseX = R0MouseGetX() + 1; }
    static void HoldMouse() { CameraLastMouseX = R0MouseGetX(); }

    TestSoundScope sounds_;
    LocationSandbox box_;
    TimedEventManager events_;
    TutorialManager tutorial_;
    bool tutorialLoaded_ = false;
    VoiceOverDisplay display_;
    UiInterface screen_;
    std::vector<uint8_t> full_, stillOnly_;
    std::vector<std::unique_ptr<ObAnim>> objects_;
    std::vector<std::unique_ptr<UiItem>> items_;
};

} // namespace

TEST_F(GsButtonsTest, EachStateShowsItsAnimationOrTheStillFallback) {
    struct Case {
        const char* name;
        void (*play)(UiItem*);
        uint32_t full;      // shown by a button with every animation
        uint32_t stillOnly; // by one with only "Still" (-1: nothing plays)
    };
    // Only "up" and "disabled" fall back to "Still". The other three leave a button without their
    // animation as it was, here with nothing playing.
    const Case cases[] = {
        {"up", PlayButtonUpAnim, Up, Still},
        {"down", PlayButtonDownAnim, Down, kNoSound},
        {"highlight", PlayButtonHighlightAnim, Highlight, kNoSound},
        {"disabled", PlayButtonDisabledAnim, Disabled, Still},
        {"flash", [](UiItem* item) { PlayButtonFlashAnim(item, 3); }, Flash, kNoSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh buttons for each row, so an animation from the row before can't pass for this
        // one's.
        UiItem* full = Button(full_);
        UiItem* still = Button(stillOnly_);
        c.play(full);
        c.play(still);
        EXPECT_EQ(Shown(full), c.full);
        EXPECT_EQ(Shown(still), c.stillOnly);
        ObAnim* anim = static_cast<ObAnim*>(Object(full));
        // Starts at -1 so that the 0 checked below must have been written by the call: a state's
        // animation starts from its beginning.
        float offset = -1;
        ASSERT_EQ(anim->GetAnimOffset(&offset), 0);
        EXPECT_EQ(offset, 0.0f);
    }
    int32_t loops = 0;
    UiItem* flashing = Button();
    PlayButtonFlashAnim(flashing, 3);
    ASSERT_EQ(static_cast<ObAnim*>(Object(flashing))->GetAnimLoopCount(&loops), 0);
    EXPECT_EQ(loops, 3);

    // An item without an animated object plays nothing and has no key.
    UiItem bare;
    // Has an object, but one that can't be animated, which is a different case from the bare item
    // without any.
    ObPosition plain;
    UiItem positioned;
    positioned.object = &plain;
    for (UiItem* item : {static_cast<UiItem*>(nullptr), &bare, &positioned}) {
        PlayButtonUpAnim(item);
        PlayButtonFlashAnim(item, 1);
        EXPECT_EQ(GetButtonAnimKey(item), -1);
    }
    // The object lives on the stack, so the item lets go of it before being destroyed, as TearDown
    // does for the buttons.
    positioned.object = nullptr;
}

TEST_F(GsButtonsTest, PressingMovingOffAndReleasingElsewhereIsNoClick) {
    UiItem* a = Button();
    UiItem* b = Button();
    StartClickTutorial();
    EXPECT_EQ(Send(a, UI_EVENT_ENTER), nullptr);
    EXPECT_EQ(Shown(a), Highlight);
    EXPECT_EQ(Send(a, UI_EVENT_OVER, 1), nullptr);
    EXPECT_EQ(ButtonPressedItem, a);
    EXPECT_EQ(Shown(a), Down);
    EXPECT_EQ(ButtonLastItem, a);

    // Leaving with the button still down drops the press, forgets the last item and arms the
    // rollover, so coming back later does not resume the click.
    EXPECT_EQ(Send(a, UI_EVENT_LEAVE, 1), nullptr);
    EXPECT_EQ(Shown(a), Up);
    EXPECT_EQ(ButtonPressedItem, nullptr);
    EXPECT_EQ(ButtonLastItem, nullptr);
    EXPECT_TRUE(ButtonRolloverArmed);

    // Held over another item: that one is pressed now; released there it is
    // its own click, never the first item's.
    EXPECT_EQ(Send(b, UI_EVENT_ENTER, 2), nullptr);
    EXPECT_EQ(Shown(b), Highlight);
    EXPECT_EQ(Shown(a), Up);
    EXPECT_FALSE(TutorialToldOfAClick());

    // Pressed on a, released over b while a is still the pressed item.
    Send(a, UI_EVENT_OVER, 1);
    // The release counts for neither item: b was not the one pressed, and a is not under the
    // mouse. It still clears the press, so none is left hanging.
    EXPECT_EQ(Send(b, UI_EVENT_OVER, 2), nullptr);
    EXPECT_EQ(ButtonPressedItem, nullptr);
    // Back on a without a release: no click, "Up".
    Send(a, UI_EVENT_OVER, 1);
    EXPECT_EQ(Send(a, UI_EVENT_OVER, 0), nullptr);
    EXPECT_EQ(Shown(a), Up);
    EXPECT_EQ(ButtonPressedItem, nullptr);
    // The tutorial started at the top is still running, which covers all the steps above at once.
    EXPECT_FALSE(TutorialToldOfAClick());
}

TEST_F(GsButtonsTest, ACompletedClickTellsTheTutorialStopsTheLineAndPlaysItsSound) {
    UiItem* button = Button();
    (*Object(button))[dkMouseUpSoundID].SetU32(kMouseUp);
    ObPosition world;
    // Something must be picked beforehand, or the checks for a cleared object and distance would
    // pass without the click doing anything.
    SetPickedObject(&world, 12.0f);
    StartClickTutorial();

    EXPECT_EQ(Click(button), button);
    EXPECT_EQ(Shown(button), Up);
    EXPECT_EQ(ButtonPressedItem, nullptr);
    // A completed click clears the pressed item but keeps the last one, as the mouse is still over
    // the button.
    EXPECT_EQ(ButtonLastItem, button);
    EXPECT_EQ(GetPickedObject(), nullptr);
    EXPECT_EQ(GetPickDistance(), GS_PICK_DISTANCE_NONE);
    EXPECT_TRUE(TutorialToldOfAClick());
    EXPECT_EQ(GsStandinLog().back().name, "VoiceOverDisplay::StopVoice");
    EXPECT_EQ(SnSoundManager::GetSoundID(5), kMouseUp);

    // Without a tutorial manager or a display the click still completes;
    // a mouse-up sound of -1 plays nothing.
    SnSoundManager::Stop(5);
    // The first click ended the tutorial, so it is started anew, and before the global is cleared.
    // That it stays active afterwards shows that the click reached no manager.
    StartClickTutorial();
    CurrentTutorialManager = nullptr;
    CurrentVoiceOverDisplay = nullptr;
    (*Object(button))[dkMouseUpSoundID].SetU32(kNoSound);
    EXPECT_EQ(Click(button), button);
    EXPECT_FALSE(TutorialToldOfAClick());
    EXPECT_EQ(SnSoundManager::GetSoundID(5), kNoSound);
}

TEST_F(GsButtonsTest, TheFirstClickLinePlaysOncePerChildAndButton) {
    UiItem* talking = Button(full_, 0xABCD);
    (*Object(talking))[dkSoundID].SetU32(kLine);
    (*Object(talking))[dkNPC].SetU32(7);
    UiItem* quiet = Button(full_, 0xBCDE);

    // Without a dkSoundID on its object a button has no line, so the click completes and queues
    // nothing.
    EXPECT_EQ(Click(quiet), quiet);
    EXPECT_EQ(events_.GetCount(), 0u);

    EXPECT_EQ(Click(talking), talking);
    ASSERT_EQ(events_.GetCount(), 1u);
    Event* line = nullptr;
    // Rewinds the queue, so that Next gives its first event.
    events_.GetQueue().Reset();
    ASSERT_EQ(events_.GetQueue().Next(&line), 0);
    EXPECT_EQ(line->speaker, 7u);
    EXPECT_EQ(line->sound, kLine);
    EXPECT_EQ(line->priority, BUTTON_LINE_PRIORITY);
    EXPECT_EQ(line->flags, BUTTON_LINE_FLAGS);
    EXPECT_EQ(line->expiry, TIMED_EVENT_NEVER);
    // The mark: under the screen's id in decimal and the button's type key.
    UtVariant mark;
    ASSERT_TRUE(GetGlobalTUTREC()->GetUserValueById(UtString(std::to_string(kScreenId).c_str()),
                                                    0xABCD, mark, -1, false));
    EXPECT_EQ(mark.GetU32Const(), 1u);

    // The mark is found this time: the click completes as before, but the count stays at 1.
    EXPECT_EQ(Click(talking), talking);
    EXPECT_EQ(events_.GetCount(), 1u);

    // Another child hears it once too.
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Bo"), false, true, false));
    // Bo has no mark yet, so the first of these clicks queues the line and the second doesn't: 1
    // becomes 2, not 3.
    EXPECT_EQ(Click(talking), talking);
    EXPECT_EQ(Click(talking), talking);
    EXPECT_EQ(events_.GetCount(), 2u);
}

// The progress is kept on the button's object in dkRolloverTime: absent before the delay starts,
// then a time, then BUTTON_ROLLOVER_SPENT until the mouse leaves.
TEST_F(GsButtonsTest, TheRolloverSoundWaitsForTheMouseAndAFreeChannelAndPlaysOnce) {
    UiItem* button = Button();
    ObBase* object = Object(button);
    (*object)[dkRolloverID].SetU32(kRollover);

    // Not armed: nothing is served.
    MoveMouse();
    Send(button, UI_EVENT_ENTER);
    Wait(800);
    Send(button, UI_EVENT_OVER);
    EXPECT_FALSE(object->HasKey(dkRolloverTime));
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kNoSound);

    // Armed by a leave. The delay runs from a move of the mouse.
    Send(button, UI_EVENT_LEAVE);
    ASSERT_TRUE(ButtonRolloverArmed);
    // Entering with a still mouse starts no delay even when armed; the key appears only with the
    // move that follows.
    HoldMouse();
    Send(button, UI_EVENT_ENTER);
    EXPECT_FALSE(object->HasKey(dkRolloverTime));
    MoveMouse();
    Send(button, UI_EVENT_OVER);
    ASSERT_TRUE(object->HasKey(dkRolloverTime));
    // 700 ms is too short and 800 ms in all is enough, so the two sends enclose the delay. The
    // sound starts from an event sent after the wait, not from the wait itself.
    Wait(700);
    Send(button, UI_EVENT_OVER);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kNoSound);
    Wait(100);
    Send(button, UI_EVENT_OVER);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kRollover);
    EXPECT_EQ((*object)[dkRolloverTime].GetU32Const(), BUTTON_ROLLOVER_SPENT);

    // Never twice while the mouse stays.
    SnSoundManager::Stop(1);
    Wait(1000);
    Send(button, UI_EVENT_OVER);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kNoSound);

    // Leaving stops the rollover sound, and only that one.
    Send(button, UI_EVENT_LEAVE);
    MoveMouse();
    Send(button, UI_EVENT_ENTER);
    Wait(800);
    Send(button, UI_EVENT_OVER);
    ASSERT_EQ(SnSoundManager::GetSoundID(1), kRollover);
    Send(button, UI_EVENT_LEAVE);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kNoSound);
    EXPECT_FALSE(object->HasKey(dkRolloverTime));

    // Channel 1 busy with another sound: the rollover is spent unplayed and
    // the other sound goes on, also through the leave.
    SnSoundManager::PlayDefault(kOther, nullptr);
    // Makes sure the channel really is taken; otherwise the rest would not test a busy channel.
    ASSERT_EQ(SnSoundManager::GetSoundID(1), kOther);
    MoveMouse();
    Send(button, UI_EVENT_ENTER);
    Wait(800);
    Send(button, UI_EVENT_OVER);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kOther);
    EXPECT_EQ((*object)[dkRolloverTime].GetU32Const(), BUTTON_ROLLOVER_SPENT);
    // The leave stops channel 1 only if it plays this button's own rollover sound, so kOther goes
    // on.
    Send(button, UI_EVENT_LEAVE);
    EXPECT_EQ(SnSoundManager::GetSoundID(1), kOther);
}

TEST_F(GsButtonsTest, OnlyItemEventsAreHandled) {
    UiItem* button = Button();
    // Carries a real item and a press, so it would set ButtonPressedItem if the handler didn't
    // look at the kind first.
    UiEvent edit;
    edit.kind = UI_EVENT_EDIT;
    edit.item = button;
    edit.buttons = 1;
    EXPECT_EQ(ButtonRolloverHandler(&edit), nullptr);
    EXPECT_EQ(ButtonRolloverHandler(nullptr), nullptr);
    // A default event names no item, and the handler has to take that as well as a null event.
    UiEvent empty;
    EXPECT_EQ(ButtonRolloverHandler(&empty), nullptr);
    EXPECT_EQ(ButtonPressedItem, nullptr);
    EXPECT_EQ(ButtonLastItem, nullptr);
}

TEST_F(GsButtonsTest, TheSkipStopsTheVoiceChannelOnAReleaseOnlyWhenOn) {
    // The program active over its content window, the mouse fed by messages.
    constexpr HostWindow kContent = 0x10;
    // Copied whole, because the system state is global and the test changes it; the last line puts
    // it back for the tests that follow.
    const R0SystemState saved = *R0SystemGetState();
    HostDesktopReset();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    R0SystemGetState()->contentWindow = kContent;
    HostDesktopAddWindow({kContent, 1, 0, 0, {0, 0, 800, 600}, true, false});
    ASSERT_EQ(R0MouseInit(0), 0);
    struct Case {
        bool skip;
        bool playing;
        bool released;
        bool stopped;
    };
    // The first row has all three conditions, and each of the others lacks exactly one. Only the
    // first may stop the sound.
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, true, false, false},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skip << c.playing << c.released);
        EnableVoiceOverSkip(c.skip);
        // Empties channel 1, as the sound from a row that did not stop it would otherwise still be
        // playing.
        SnSoundManager::Stop(1);
        if (c.playing)
            SnSoundManager::PlayDefault(kOther, nullptr);
        R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, 0);
        // Polled after each message, so the press and the release fall in separate polls and the
        // procedure sees the release as the latest change.
        R0MousePoll(0);
        if (c.released) {
            R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
            R0MousePoll(0);
        }
        // The result is the same in each row, so the procedure doesn't hold up the entries after
        // it, whether or not it stopped a voice.
        EXPECT_EQ(VoiceOverSkipProc(nullptr, 0), OB_RESULT_GO_ON);
        // Silence is expected when the skip stopped the sound or when none was started; in the
        // last row it is the latter.
        EXPECT_EQ(SnSoundManager::GetSoundID(1) == kNoSound, c.stopped || !c.playing);
        // Lets go of the button for the row that kept it down, so that the next one begins with it
        // up.
        R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
        R0MousePoll(0);
    }
    R0MouseShutdown();
    HostDesktopReset();
    *R0SystemGetState() = saved;
}
