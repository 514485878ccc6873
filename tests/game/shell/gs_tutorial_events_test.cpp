// Tutorials: the commands on items and objects, clicks, the voice lines and
// the frame helper.
#include "game/shell/gs_tutorial_manager.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_timed_events.h"
#include "tests/game/shell/gs_tutorial_fixture.h"

namespace tutorial_test {
namespace {

// ENABLE writes 1 and DISABLE 0 under this key on a scene object; other commands leave it absent.
constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
// An object that holds a tutorial's id under this key starts that tutorial when it is clicked.
constexpr UtKeyId dkTutorialTable = UtDictKeyConst("dkTutorialTable");

// A registered drawable of the level, queued.
ObDraw* Drawable() {
    // The instance id must be set before registering, as commands find the object by it. There is
    // no delete: a test ends the object with Kill. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    ObDraw* object = new ObDraw();
    object->instanceId = RsResourceManager::NewInstanceId();
    EXPECT_EQ(RsResourceManager::RegisterObject(object), 0);
    EvEventManager::ActivateObject(object);
    return object;
}

// The presence of the key tells whether an object flashes, not its value.
bool Flashing(ObBase* object) {
    return object->HasKey(GsAppKeys::dkFlashTime);
}

TEST_F(TutorialTest, EachCommandActsOnItsItem) {
    // For SHOW and STILL the animation depends on whether the item is interactive: "Up" if it is,
    // "Disabled" if not. ENABLE and DISABLE change that state first and then show the matching
    // animation.
    struct Case {
        UtKeyId command;
        bool interactive, visible;         // before
        bool wantInteractive, wantVisible; // after
        const char* shown;                 // "": nothing played
    };
    // A key that is no command; it must leave the item as it was.
    const UtKeyId kUnknown = UtDictKeyConst("BLINK");
    const Case cases[] = {
        {SHOW, true, false, true, true, "Up"},
        {SHOW, false, false, false, true, "Disabled"},
        {HIDE, true, true, true, false, ""},
        {ENABLE, false, true, true, true, "Up"},
        {DISABLE, true, true, false, true, "Disabled"},
        {FLASH, true, true, true, true, "Flash"},
        {STILL, true, true, true, true, "Up"},
        {STILL, false, true, false, true, "Disabled"},
        {WAIT, true, false, true, false, ""},
        {ONEFRAME, true, false, true, false, ""},
        {kUnknown, true, false, true, false, ""},
    };
    // Each case gets a button of its own, from 0x2000101 on, so nothing shown in one case can pass
    // for the result of the next.
    uint32_t id = 0x2000100;
    for (const Case& c : cases) {
        // Printed before the increment, so a failure names the id one below that of the button.
        SCOPED_TRACE(id);
        UiItem* item = Button(++id);
        item->SetCursorInteractive(c.interactive);
        item->SetVisibility(c.visible);
        tutorials->ApplyTutorialCommand(int32_t(kScreen), -1, int32_t(id), c.command);
        EXPECT_EQ(bool(item->GetCursorInteractive()), c.wantInteractive);
        EXPECT_EQ(bool(item->GetVisibility()), c.wantVisible);
        EXPECT_EQ(Shown(item), c.shown);
    }
    // A flash repeats.
    int32_t loops = 0;
    tutorials->ApplyTutorialCommand(int32_t(kScreen), -1, int32_t(kButtonA), FLASH);
    ASSERT_EQ(static_cast<ObAnim*>(a->GetObject())->GetAnimLoopCount(&loops), 0);
    // loops started at 0, so the -1 must come from the animation, where it stands for repeating
    // without end.
    EXPECT_EQ(loops, -1);
}

TEST_F(TutorialTest, ATargetIsAnItemByIdThenByPositionElseNothing) {
    // No item has id 1: the screen's item at position 1 is taken.
    UiItem* second = screen->GetItemAt(1);
    ASSERT_NE(second, nullptr);
    // The last number is tried as an item id first and only then as a position, so 1 means the
    // second item here.
    tutorials->ApplyTutorialCommand(int32_t(kScreen), -1, 1, HIDE);
    EXPECT_FALSE(second->GetVisibility());
    // Shown again because the loop at the end expects the four buttons to be visible, and this
    // item may be one of them.
    second->SetVisibility(true);
    // A screen outside channel 0, an item neither by id nor by position, a
    // group with a scene object: nothing.
    UiInterface elsewhere(4);
    elsewhere.typeId = 0x1F00077;
    UiItem other;
    other.typeId = int32_t(kButtonA);
    ASSERT_TRUE(elsewhere.Add(&other));
    // The item has the same id as kButtonA, but its screen was made for channel 4, so the lookup
    // must not reach it.
    tutorials->ApplyTutorialCommand(0x1F00077, -1, int32_t(kButtonA), HIDE);
    EXPECT_TRUE(other.GetVisibility());
    tutorials->ApplyTutorialCommand(int32_t(kScreen), -1, 0x2000077, HIDE);
    ObDraw* object = Drawable();
    // Scene objects are addressed with -1 for both screen and group. Here the group is 0, so even
    // a valid object id has no effect.
    tutorials->ApplyTutorialCommand(-1, 0, object->GetID(), HIDE);
    EXPECT_TRUE(object->GetVisibility());
    for (UiItem* item : {a, b, c, restart})
        EXPECT_TRUE(item->GetVisibility());
    // Locals are destroyed in reverse order, so other would go first while elsewhere still listed
    // it.
    elsewhere.Remove(&other);
    object->Kill();
}

TEST_F(TutorialTest, EachCommandActsOnItsSceneObject) {
    struct Case {
        UtKeyId command;
        bool flashingBefore;
        bool visible, flashing;
        int64_t interactive; // -1: no value
    };
    // SHOW, HIDE, ENABLE, DISABLE and STILL end a flash, FLASH starts or keeps one, and WAIT
    // leaves it running. Only ENABLE and DISABLE store a value for interactive.
    const Case cases[] = {
        {HIDE, true, false, false, -1}, {SHOW, true, true, false, -1},
        {ENABLE, true, true, false, 1}, {DISABLE, true, true, false, 0},
        {FLASH, false, true, true, -1}, {FLASH, true, true, true, -1},
        {STILL, true, true, false, -1}, {WAIT, true, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ObDraw* object = Drawable();
        if (c.flashingBefore)
            StartObjectFlashing(object);
        // Only SHOW starts from a hidden object; from a visible one the test could not tell
        // whether the command did anything.
        if (c.command == SHOW)
            object->SetVisibility(false);
        tutorials->ApplyTutorialCommand(-1, -1, object->GetID(), c.command);
        EXPECT_EQ(bool(object->GetVisibility()), c.visible);
        EXPECT_EQ(Flashing(object), c.flashing);
        EXPECT_EQ(GsKeyNumber(object, dkInteractive, -1), c.interactive);
        // The FLASH and WAIT cases leave the object flashing, so that is ended before the object
        // goes.
        StopObjectFlashing(object);
        object->Kill();
    }
    // A missing object, and one that is not drawn, change nothing.
    ObBase* plain = Base();
    tutorials->ApplyTutorialCommand(-1, -1, plain->GetID(), ENABLE);
    tutorials->ApplyTutorialCommand(-1, -1, 0x7777, ENABLE);
    EXPECT_FALSE(plain->HasKey(dkInteractive));
    plain->Kill();
}

TEST_F(TutorialTest, StoppingATutorialStillsWhatItFlashedSoFar) {
    // Stilling shows the state an item has at that moment, so b must come back as "Disabled" where
    // a comes back as "Up".
    b->SetCursorInteractive(false);
    ObDraw* object = Drawable();
    // The three FLASH rows run at the start and the WAIT row holds the tutorial, so the fifth row,
    // which would flash c, is not reached.
    TestTutorials tables;
    tables.Add(kFirst,
               {Row::Command(FLASH, kScreen, kButtonA), Row::Command(FLASH, kScreen, kButtonB),
                Row::Command(FLASH, kNone, uint32_t(object->GetID())),
                Row::Command(WAIT, kScreen, kButtonC), Row::Command(FLASH, kScreen, kButtonC)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_EQ(Shown(a), "Flash");
    EXPECT_TRUE(Flashing(object));

    tutorials->StopTutorialByName(kFirst);
    EXPECT_EQ(Shown(a), "Up");
    EXPECT_EQ(Shown(b), "Disabled");
    EXPECT_FALSE(Flashing(object));
    EXPECT_EQ(Shown(c), "") << "rows after the current one were never run";
    object->Kill();
}

// ---- Clicks ----

TEST_F(TutorialTest, TheRestartButtonReplaysFromRowZeroWhileItWaits) {
    // Row 0 hides a and names the restart button; rows 1 and 2 wait for b and c; row 3 hides b and
    // ends the tutorial.
    TestTutorials tables;
    tables.Add(kFirst,
               {Row::Command(HIDE, kScreen, kButtonA).WithRestart(kScreen, kRestart),
                Row::Command(WAIT, kScreen, kButtonB), Row::Command(WAIT, kScreen, kButtonC),
                Row::Command(HIDE, kScreen, kButtonB)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, true, 0));
    EXPECT_FALSE(a->GetVisibility());
    Click(kScreen, kButtonB); // now waits for c
    // Row 0 has already hidden a, so it must be shown again for a second run of that row to be
    // noticed.
    a->SetVisibility(true);

    Click(kScreen, kRestart);
    EXPECT_FALSE(a->GetVisibility()) << "row 0 ran again";
    // Had the restart kept its place at row 2, this click would have reached row 3 and hidden b.
    Click(kScreen, kButtonC); // it waits for b again
    EXPECT_TRUE(b->GetVisibility());
    ASSERT_TRUE(Active(kFirst));
    Click(kScreen, kButtonB);
    Click(kScreen, kButtonC);
    EXPECT_FALSE(b->GetVisibility());
    EXPECT_FALSE(Active(kFirst));
    EXPECT_TRUE(Seen(kFirst));
}

TEST_F(TutorialTest, AClickInTheWorldOnlyEndsTutorialsStartedWithOption1) {
    ObDraw* object = Drawable();
    const uint32_t objectId = uint32_t(object->GetID());
    TestTutorials tables;
    // Waits for the object, with the object as its "restart button".
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA).WithRestart(kNone, objectId),
                        Row::Command(WAIT, kNone, objectId)});
    tables.Add(kOther,
               {Row::Command(FLASH, kScreen, kButtonB), Row::Command(WAIT, kScreen, kButtonC)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, true, TUTORIAL_OPTION_ANY_CLICK_ENDS));
    // Makes a restart visible: row 0 would hide a once more.
    a->SetVisibility(true);

    // One click meets both tutorials. kFirst ignores it although the object is its wait target and
    // its restart button, while kOther ends because of its option, with its flash stilled and its
    // mark as seen set.
    tutorials->OnObjectClicked(object);
    EXPECT_TRUE(Active(kFirst)) << "a world click never satisfies a wait";
    EXPECT_TRUE(a->GetVisibility()) << "nor restarts";
    EXPECT_FALSE(Active(kOther));
    EXPECT_TRUE(Seen(kOther));
    EXPECT_EQ(Shown(b), "Up") << "ended as a stop ends it";
    // The same object given as plain ids, with -1 for the screen, does not satisfy the wait
    // either.
    Click(uint32_t(-1), objectId);
    EXPECT_TRUE(Active(kFirst));

    // An option-1 tutorial ends on any click, its own wait's too.
    ASSERT_TRUE(Open("Bo"));
    // The mark set above is gone after Open, and this start passes false, so the tutorial must end
    // without being marked again.
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, TUTORIAL_OPTION_ANY_CLICK_ENDS));
    Click(kScreen, kButtonC);
    EXPECT_FALSE(Active(kOther));
    EXPECT_FALSE(Seen(kOther));
    object->Kill();
}

TEST_F(TutorialTest, AClickSatisfyingOneTutorialsWaitAdvancesOnlyThatOne) {
    TestTutorials tables;
    tables.Add(kFirst,
               {Row::Command(WAIT, kScreen, kButtonA), Row::Command(HIDE, kScreen, kButtonB)});
    tables.Add(kOther,
               {Row::Command(WAIT, kScreen, kButtonC), Row::Command(HIDE, kScreen, kRestart)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    // kButtonB is named by a later HIDE row of kFirst, but only the row a tutorial currently waits
    // on is compared with a click.
    Click(kScreen, kButtonB); // nobody's target
    EXPECT_EQ(tutorials->active.GetCount(), 2u);
    // kFirst passes its wait, hides b and ends within this click, while kOther keeps waiting for
    // c.
    Click(kScreen, kButtonA);
    EXPECT_FALSE(b->GetVisibility());
    EXPECT_FALSE(Active(kFirst));
    EXPECT_TRUE(restart->GetVisibility());
    EXPECT_TRUE(Active(kOther));
}

TEST_F(TutorialTest, AClickedItemIsKnownByItsIdOrItsObjectsType) {
    TestTutorials tables;
    tables.Add(kFirst,
               {Row::Command(WAIT, kScreen, kButtonA), Row::Command(WAIT, kScreen, 0x20C000E0),
                Row::Command(HIDE, kScreen, kButtonB)});
    tables.Add(kOther, {Row::Command(HIDE, kScreen, kButtonC)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    tutorials->OnItemClicked(a);
    // An item without a usable id of its own: the second WAIT row can only match it by the type of
    // its object, set next.
    UiItem* shown = Button(uint32_t(-1));
    static_cast<ObAnim*>(shown->GetObject())->typeId = 0x20C000E0;
    tutorials->OnItemClicked(shown);
    EXPECT_FALSE(b->GetVisibility());
    EXPECT_FALSE(Active(kFirst));

    // The item's object carries a tutorial of its own: it starts marked and
    // without options, once while it runs.
    (*shown->GetObject())[dkTutorialTable] = UtVariant(Id(kFirst));
    tutorials->OnItemClicked(shown);
    // Row 0 waits for kButtonA, so the tutorial stays active and can be looked at. Its first run
    // was started unmarked, which is why the click may start it again.
    ASSERT_TRUE(Active(kFirst));
    TutorialManager::Tutorial* started = tutorials->active.GetData()[0];
    EXPECT_EQ(started->state, TUTORIAL_STATE_MARK_SEEN);
    EXPECT_EQ(started->options, 0u);
    // This item is not what row 0 waits for, so the click neither advances the tutorial nor adds a
    // second copy.
    tutorials->OnItemClicked(shown);
    EXPECT_EQ(tutorials->active.GetCount(), 1u);
    // A value of another type carries nothing.
    tutorials->StopTutorial(Id(kFirst), false);
    (*shown->GetObject())[dkTutorialTable] = UtVariant(int32_t(Id(kOther)));
    // The number is the right one but stored as int32_t. Had it been accepted, kOther would have
    // hidden c.
    tutorials->OnItemClicked(shown);
    EXPECT_TRUE(c->GetVisibility());
    tutorials->OnItemClicked(nullptr);
}

TEST_F(TutorialTest, AClickedObjectStartsItsOwnTutorial) {
    ObDraw* object = Drawable();
    (*object)[dkTutorialTable] = UtVariant(Id(kOther));
    TestTutorials tables;
    tables.Add(kOther, {Row::Command(HIDE, kScreen, kButtonC)});
    Load(tables);
    // The single row runs and the tutorial ends inside this call, so both its effect and its mark
    // can be checked at once.
    tutorials->OnObjectClicked(object);
    EXPECT_FALSE(c->GetVisibility());
    EXPECT_TRUE(Seen(kOther));
    // Seen now: the next click starts nothing.
    c->SetVisibility(true);
    tutorials->OnObjectClicked(object);
    EXPECT_TRUE(c->GetVisibility());
    tutorials->OnObjectClicked(nullptr);
    object->Kill();
}

// ---- Voice lines ----

class TutorialVoiceTest : public TutorialTest {
  protected:
    // The hook on the voice channel passes the start and end of sounds on to the tutorials;
    // without it, rows waiting for a line would not go on.
    void SetUp() override {
        TutorialTest::SetUp();
        ASSERT_EQ(SnSoundManager::SetChannelCallback(TUTORIAL_VOICE_CHANNEL, SoundChannelEventHook,
                                                     nullptr),
                  0);
    }
    // The hook is removed first, so no sound event arrives during the rest. The timed event
    // manager and the engagement were locals of the test body and are already gone, so their
    // pointers are only cleared; the display came from CreateVoiceOverDisplay and must be deleted.
    void TearDown() override {
        SnSoundManager::SetChannelCallback(TUTORIAL_VOICE_CHANNEL, nullptr, nullptr);
        CurrentTimedEventManager = nullptr;
        CurrentEngagementInterface = nullptr;
        delete CurrentVoiceOverDisplay;
        CurrentVoiceOverDisplay = nullptr;
        TutorialTest::TearDown();
    }
    // The channel is asked whether it plays before its sound id is used, so a silent channel gives
    // kNone.
    static uint32_t Playing() {
        return SnSoundManager::IsPlaying(TUTORIAL_VOICE_CHANNEL)
                   ? SnSoundManager::GetSoundID(TUTORIAL_VOICE_CHANNEL)
                   : kNone;
    }
    // Sound frames of 16 ms until the lines of 400 ms have ended.
    void LetLinesEnd() {
        // 30 frames of 16 ms make 480 ms, enough for one line of 400 ms but not for two in a row.
        for (int i = 0; i < 30; ++i)
            sounds.Frame(16);
    }
};

TEST_F(TutorialVoiceTest, ARowAfterItsOwnLineWaitsOnlyForAnotherLine) {
    struct Case {
        uint32_t second; // the voice of the row with flag 2
        bool waits;
    };
    // Row 0 starts kLineA at once. The flagged row must then wait if its own voice is kLineB or
    // none, but goes on immediately if it is kLineA, the line already playing.
    const Case cases[] = {{kLineB, true}, {kLineA, false}, {kNone, true}};
    TestTutorials tables;
    std::vector<UiItem*> targets;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // One button for each tutorial, so a row that runs too early is seen on its own target.
        targets.push_back(Button(0x2000200 + uint32_t(i)));
        tables.Add("NS_tsTutorial.TbTutVoice_tn" + std::to_string(i),
                   {Row::Line(kLineA, kSpeaker),
                    Row::Command(HIDE, kScreen, 0x2000200 + uint32_t(i))
                        .Saying(cases[i].second, kSpeaker, TUTORIAL_ROW_AFTER_OWN_LINE)});
    }
    Load(tables);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::string name = "NS_tsTutorial.TbTutVoice_tn" + std::to_string(i);
        ASSERT_TRUE(tutorials->StartTutorialByName(name.c_str(), false, 0));
        EXPECT_EQ(Playing(), kLineA) << "without timed events a line plays at once";
        EXPECT_EQ(bool(targets[i]->GetVisibility()), cases[i].waits);
        LetLinesEnd();
        EXPECT_FALSE(targets[i]->GetVisibility());
        EXPECT_FALSE(Active(name.c_str()));
        // The second row's line may still be playing, so the channel is emptied before the next
        // case starts its first line.
        SnSoundManager::Stop(TUTORIAL_VOICE_CHANNEL);
        sounds.Frame(1);
    }
}

TEST_F(TutorialVoiceTest, ARowAfterTheChannelWaitsForAnotherSoundToEnd) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA)
                            .Saying(kLineA, kSpeaker, TUTORIAL_ROW_AFTER_CHANNEL)});
    tables.Add(kOther, {Row::Command(HIDE, kScreen, kButtonB)
                            .Saying(kLineA, kSpeaker, TUTORIAL_ROW_AFTER_CHANNEL)});
    Load(tables);
    // A sound no tutorial row asked for takes the channel; 0xFFFF would mean that it got none.
    ASSERT_NE(SnSoundManager::PlayDefault(kOtherLine, nullptr), 0xFFFF);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    EXPECT_TRUE(a->GetVisibility());
    EXPECT_EQ(Playing(), kOtherLine);
    LetLinesEnd();
    EXPECT_FALSE(a->GetVisibility());
    EXPECT_EQ(Playing(), kLineA);
    // The channel holds the row's own line: no wait.
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    EXPECT_FALSE(b->GetVisibility());
}

TEST_F(TutorialVoiceTest, APostedLineResumesTheTutorialWhenItStartsPlaying) {
    // With a current timed event manager, a tutorial's line is queued instead of played at once.
    // The object is a local, so the global pointer to it is valid only until the test body ends.
    TimedEventManager events;
    CurrentTimedEventManager = &events;
    CreateVoiceOverDisplay();
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA).Saying(kLineA, kSpeaker, 1)});
    tables.Add(kOther, {Row::Command(HIDE, kScreen, kButtonB).Saying(kLineB, kSpeaker)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    EXPECT_TRUE(a->GetVisibility());
    // The row's flag 1 makes it wait for the start of its line, so a stays visible as long as the
    // line is only queued.
    EXPECT_EQ(events.GetCount(), 1u);
    EXPECT_EQ(Playing(), kNone);
    // The display takes the line: the channel reports it playing.
    events.Update();
    EXPECT_EQ(Playing(), kLineA);
    // The hook reports the start during Update, and the row goes on from there without another
    // frame.
    EXPECT_FALSE(a->GetVisibility());
    EXPECT_FALSE(Active(kFirst));

    // While an engagement holds the lines the line plays at once.
    SnSoundManager::Stop(TUTORIAL_VOICE_CHANNEL);
    sounds.Frame(1);
    // A disabled manager would hold the line back, so the tutorial goes past the queue and the
    // count stays at 0.
    events.enabled = false;
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    EXPECT_EQ(Playing(), kLineB);
    EXPECT_FALSE(b->GetVisibility());
    EXPECT_EQ(events.GetCount(), 0u);
}

TEST_F(TutorialVoiceTest, TheEngagedCharacterSaysItsOwnLines) {
    TimedEventManager events;
    CurrentTimedEventManager = &events;
    EngagementInterface engagement;
    CurrentEngagementInterface = &engagement;
    uint8_t element[16] = {};
    // Built with kSpeaker, so lines of that speaker are its own, while kSpeaker + 1 in the second
    // row belongs to someone else.
    ObBase character(kSpeaker, element, nullptr, nullptr, nullptr);
    GsStandinSetAnswer("EngagementInterface::IsEngaged", 1);
    GsStandinSetAnswer("EngagementInterface::GetCharacter", reinterpret_cast<intptr_t>(&character));
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA).Saying(kLineA, kSpeaker, 1),
                        Row::Command(WAIT, kScreen, kButtonC).Saying(kLineB, kSpeaker + 1)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    EXPECT_FALSE(a->GetVisibility()) << "the character's line waits for nothing";
    // Collects what was said through the engagement. Only kLineA may appear, as kLineB has to take
    // the normal way through the queue.
    std::vector<int32_t> said;
    for (const GsLoggedStandin& call : GsStandinLog())
        if (call.name == "EngagementInterface::PlayVoice")
            said.push_back(call.argument);
    EXPECT_EQ(said, std::vector<int32_t>{int32_t(kLineA)});
    EXPECT_EQ(events.GetCount(), 1u) << "another speaker's line is queued";

    // The end of a tutorial's line ends the character's talking while it
    // converses.
    engagement.state = 2;
    // Nothing really plays in this test, so start and end of the line are reported by hand.
    tutorials->OnSoundEvent(SN_EVENT_STARTED, kLineB, 0, 0);
    tutorials->OnSoundEvent(SN_EVENT_FINISHED, kLineB, 0, 0);
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::StopTalking"), 1);
    // After its end the line is forgotten, so a later event for the same sound no longer belongs
    // to this tutorial.
    EXPECT_EQ(tutorials->active.GetData()[0]->lastVoice, -1);
}

TEST_F(TutorialVoiceTest, ARestartWithAPendingLineRunsRowZeroAtOnce) {
    TimedEventManager events;
    CurrentTimedEventManager = &events;
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA).WithRestart(kScreen, kRestart),
                        Row::Command(WAIT, kScreen, kButtonB).Saying(kLineA, kSpeaker)});
    tables.Add(kOther, {Row::Command(WAIT, kScreen, kButtonC).Saying(kLineB, kSpeaker)});
    Load(tables);
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    // kFirst has already gone on to row 1 and queued kLineA there; kOther queued kLineB.
    EXPECT_EQ(events.GetCount(), 2u);
    a->SetVisibility(true);

    // The restart takes kLineA out of the queue, runs row 0 and queues the line again on row 1: 2
    // - 1 + 1 = 2, with kLineB untouched.
    Click(kScreen, kRestart);
    EXPECT_FALSE(a->GetVisibility());
    EXPECT_EQ(events.GetCount(), 2u) << "its line posted again, the other tutorial's kept";
    // Each resumes when its own line starts.
    tutorials->OnSoundEvent(SN_EVENT_STARTED, kLineB, 0, 0);
    Click(kScreen, kButtonC);
    EXPECT_FALSE(Active(kOther));
    // kFirst is on its WAIT row, but the row's line has not started yet, so a click on the right
    // button does not count.
    Click(kScreen, kButtonB);
    EXPECT_TRUE(Active(kFirst)) << "still waiting for its line";
    tutorials->OnSoundEvent(SN_EVENT_STARTED, kLineA, 0, 0);
    Click(kScreen, kButtonB);
    EXPECT_FALSE(Active(kFirst));
    // A stop takes its queued lines along.
    ASSERT_TRUE(tutorials->StartTutorialByName(kOther, false, 0));
    // The starts above were only reported by hand and the queue never ran, so kLineA and the first
    // kLineB are still in it; this start adds a second kLineB.
    EXPECT_EQ(events.GetCount(), 3u);
    // Lines are removed by their tutorial and not by the run that queued them, so both kLineB
    // entries go and kLineA stays.
    tutorials->StopTutorialByName(kOther);
    EXPECT_EQ(events.GetCount(), 1u) << "both of the table's lines";
}

// ---- The frame helper ----

TEST_F(TutorialTest, OneFrameGoesOnInTheNextFrameThroughAHelper) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(HIDE, kScreen, kButtonA), Row::Command(ONEFRAME, kNone, 0),
                        Row::Command(HIDE, kScreen, kButtonB)});
    Load(tables);
    Frame(); // the first frame after the clock's reset
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    EXPECT_FALSE(a->GetVisibility());
    EXPECT_TRUE(b->GetVisibility());
    const TutorialManager::Tutorial* tutorial = tutorials->active.GetData()[0];
    // ONEFRAME makes an object whose only task is to resume the tutorial in the next frame.
    ObBase* helper = tutorial->frameHelper.Get();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetType(), uint32_t(RS_BUILTIN_BASE_ID));
    EXPECT_NE(uint32_t(helper->GetID()) & 0x08000000u, 0u);
    // The helper carries the tutorial's serial and not a pointer, so it can find out later whether
    // that tutorial is still there.
    EXPECT_EQ(helper->GetUserValue(), tutorial->serial);
    // This reference does not keep the helper alive: it turns null once the object is gone, which
    // makes the end observable without touching a dead object.
    const ObRef kept(helper);

    // A helper that ends itself must not make the whole frame answer that the game quits.
    EXPECT_NE(Frame(), OB_RESULT_QUIT);
    EXPECT_FALSE(b->GetVisibility());
    EXPECT_FALSE(Active(kFirst));
    Frame(); // the walk takes the dead helper out
    EXPECT_EQ(kept.Get(), nullptr) << "the helper ended itself";
}

TEST_F(TutorialTest, AHelperWhoseTutorialHasEndedEndsItselfAndTheGameGoesOn) {
    TestTutorials tables;
    tables.Add(kFirst, {Row::Command(ONEFRAME, kNone, 0), Row::Command(HIDE, kScreen, kButtonB)});
    Load(tables);
    Frame();
    // Stopped before its next frame: the helper goes with it.
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    // Taken before the stop, because afterwards the tutorial is no longer in the active list to
    // ask for its helper.
    const ObRef stopped(tutorials->active.GetData()[0]->frameHelper.Get());
    ASSERT_NE(stopped.Get(), nullptr);
    tutorials->StopTutorialByName(kFirst);
    EXPECT_NE(Frame(), OB_RESULT_QUIT);
    EXPECT_EQ(stopped.Get(), nullptr);
    // The row after ONEFRAME would have hidden b, so the stopped tutorial was not resumed.
    EXPECT_TRUE(b->GetVisibility());

    // A helper naming no tutorial (its manager replaced, say).
    ASSERT_TRUE(tutorials->StartTutorialByName(kFirst, false, 0));
    const uint32_t serial = tutorials->active.GetData()[0]->serial;
    // The list ends with nullptr, and being static it outlives the objects made with it.
    static const ObjectBehaviour kList[] = {TutorialFrameProc, nullptr};
    ObBase* stray = nullptr;
    // No active tutorial has a serial 1000 above the running one, so this helper looks for one
    // that does not exist.
    ASSERT_EQ(EvEventManager::CreateActiveObject(RS_BUILTIN_BASE_ID, kList, serial + 1000, &stray),
              OB_RESULT_LATER);
    const ObRef strayRef(stray);
    // Replaces the current manager, so the fixture's pointer has to be read again or it would
    // still name the old one.
    CreateTutorialManager();
    tutorials = CurrentTutorialManager;
    ObBase* orphan = nullptr;
    // This serial was valid in the replaced manager; the new one has no tutorial with it, so the
    // helper must not resume anything.
    ASSERT_EQ(EvEventManager::CreateActiveObject(RS_BUILTIN_BASE_ID, kList, serial, &orphan),
              OB_RESULT_LATER);
    const ObRef orphanRef(orphan);
    // Both helpers end themselves in this frame; the second one takes the dead objects out, after
    // which the references read null.
    EXPECT_NE(Frame(), OB_RESULT_QUIT);
    Frame();
    EXPECT_EQ(strayRef.Get(), nullptr);
    EXPECT_EQ(orphanRef.Get(), nullptr);
    EXPECT_TRUE(b->GetVisibility());
}

} // namespace
} // namespace tutorial_test
