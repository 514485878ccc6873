// The learning house's screen: the kits' progress, the pages, the help
// button and the chains of sounds of the introduction and the new kit.
#include "learning/la_learning_house.h"

#include "engine/graphics/ui_item.h"
#include "learning/la_launch.h"
#include "learning/lm_lesson_summary.h"
#include "tests/learning/la_house_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace la_test;

namespace {

// The service table holds plain function pointers, which carry no state of their own, so the fakes
// below reach this record through g_area.
struct AreaFakes {
    int scenes = 0;
    ObBase logic;
    uint16_t previous = 0xFFFF;
    std::string marker;
    std::vector<int32_t> levels;
};
// Set only between SetUp and TearDown of LearningHouseAreaTest; Scene, Logic, Previous, Marker and
// Level dereference it unchecked, so they must not run outside that span.
AreaFakes* g_area = nullptr;

void Scene() {
    ++g_area->scenes;
}
ObBase* Logic() {
    return &g_area->logic;
}
// Quest, Cursor and Console return the same 1101, so a test can tell them apart only by address,
// as the check of the area's list does.
int32_t Quest(ObBase*, uint32_t) {
    return 1101;
}
int32_t Cursor(ObBase*, uint32_t) {
    return 1101;
}
int32_t Console(ObBase*, uint32_t) {
    return 1101;
}
uint16_t Previous() {
    return g_area->previous;
}
void Marker(const char* name) {
    g_area->marker = name;
}
void Level(int32_t id) {
    g_area->levels.push_back(id);
}

class LearningHouseTest : public HouseTest {
  protected:
    void SetUp() override { SetUpHouse(6, 15); }
    // The mouse released over the item: a click.
    void Click(UiItem* item) {
        UiEvent event;
        event.item = item;
        event.action = 2;
        event.buttons = 0x2;
        house->HandleEvent(&event);
    }
    // A click on an item whose object is of that type.
    void Click(uint32_t objectType) {
        // The item dies when this returns, so this form suits only buttons the house knows by
        // their object's type, such as help and back. The preview has to be clicked through its
        // own pointer with the other overload.
        auto item = std::make_unique<UiItem>();
        item->SetObject(new ObPosition(objectType, nullptr, nullptr, nullptr, nullptr));
        Click(item.get());
    }
};

} // namespace

TEST_F(LearningHouseTest, KitProgressFollowsTheSavedKitsAndTheAvatarsLevel) {
    struct Case {
        const char* what;
        std::vector<uint32_t> complete; // KitComplete1, 2, ...
        int64_t numComplete;            // -1: not saved
        int32_t level;
        uint32_t currentKit;
        std::vector<uint8_t> states;
    };
    // States read 2 for a complete kit, 1 for the next one and 0 for those after it. The current
    // kit is worked out apart from them: with kit 1 complete, level 2 gives kit 2 but level 1
    // holds it at 1, while the states are {2, 1, 0, ...} both times. A saved count of 4 gives kit
    // 4 and leaves the states alone, and a count of 100 is held to 6.
    const Case cases[] = {
        {"nothing complete", {}, -1, 2, 1, {1, 0, 0, 0, 0, 0}},
        {"kit 1 complete at level 2", {1, 0}, -1, 2, 2, {2, 1, 0, 0, 0, 0}},
        {"kit 1 complete at level 1", {1, 0}, -1, 1, 1, {2, 1, 0, 0, 0, 0}},
        {"the saved count moves the kit on", {1, 0}, 4, 9, 4, {2, 1, 0, 0, 0, 0}},
        {"a count no kit has", {}, 100, 9, 6, {1, 0, 0, 0, 0, 0}},
        {"avatar level 0", {}, -1, 0, 1, {1, 0, 0, 0, 0, 0}},
        {"all six complete", {1, 1, 1, 1, 1, 1}, 6, 9, 6, {2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All six keys are written in each round, with 0 past the end of the list, because the
        // rows share one keeper and an earlier row's complete kits would otherwise remain.
        for (uint32_t k = 1; k <= 6; ++k)
            Save(("KitComplete" + std::to_string(k)).c_str(),
                 k <= c.complete.size() ? c.complete[k - 1] : 0);
        // The table's -1 is stored as 0, which also wipes the count left by the row before.
        Save("NumKitsComplete", c.numComplete < 0 ? 0 : uint32_t(c.numComplete));
        // Zero is below every kit number, so each row finds a new kit. Loading then stores the
        // current kit here, as the check after it shows.
        Save("LastKitLaunched", 0);
        Fakes().avatarLevel = c.level;
        house->LoadKitProgress();
        EXPECT_EQ(house->GetCurrentKit(), c.currentKit);
        EXPECT_EQ(house->GetLastPage(), c.currentKit);
        for (uint32_t k = 1; k <= 6; ++k)
            EXPECT_EQ(house->GetKitState(k), c.states[k - 1]) << "kit " << k;
        // This follows the saved count and not the states: the row with count 100 expects true
        // although its kit 1 is only at state 1.
        EXPECT_EQ(house->AllKitsComplete(), c.numComplete > 5);
        EXPECT_TRUE(house->HasNewKit());
        EXPECT_EQ(Saved("LastKitLaunched"), c.currentKit);
        // The page and its icon stay inside the six kits.
        house->SetPage(house->GetCurrentKit());
        EXPECT_EQ(house->GetCurrentPage(), c.currentKit);
    }
    // A kit launched before is not new.
    LearningHouseActivity again(&keeper);
    // The last row left both LastKitLaunched and the current kit at 6, so a second house on the
    // same keeper finds nothing new.
    again.LoadKitProgress();
    EXPECT_FALSE(again.HasNewKit());
}

TEST_F(LearningHouseTest, APageShowsAtMostTwelveLessons) {
    house->SetPage(2);
    EXPECT_EQ(house->GetCurrentPage(), 2u);
    EXPECT_EQ(house->GetLessonsOnPage(), 12u);
    ASSERT_NE(house->GetPageInterface(), nullptr);
    EXPECT_EQ(house->GetPageInterface()->Capacity(), 50);
    // Pages past the kits show the last one.
    house->SetPage(9);
    EXPECT_EQ(house->GetCurrentPage(), 6u);
}

TEST_F(LearningHouseTest, TheHelpButtonCyclesThroughItsFourPrompts) {
    for (int i = 0; i < 6; ++i)
        Click(LA_OBJECT_HELP);
    EXPECT_EQ(Fakes().sounds, (std::vector<uint32_t>{0x11A00005, 0x11A00006, 0x11A00007, 0x11A00008,
                                                     0x11A00005, 0x11A00006}));
    // Six clicks over four prompts wrap once: the index counts 1, 2, 3, 0, 1, 2 and names the
    // prompt the next click would play.
    EXPECT_EQ(house->GetHelpIndex(), 2u);
}

TEST_F(LearningHouseTest, TheIntroductionPlaysOnceThroughItsChain) {
    house->SetUp();
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{0x11A0000E});
    house->OnSoundEvent(8, 0x11A0000E); // stopped: nothing follows
    // Code 16 with the sound that has just ended starts the next one: 0x11A0000E leads to
    // 0x11A00002, and that to 0x11A00003.
    house->OnSoundEvent(16, 0x11A0000E);
    house->OnSoundEvent(16, 0x11A00002);
    // Still unsaved with one line left to finish: the introduction counts as heard only once
    // 0x11A00003 has ended.
    EXPECT_EQ(Saved("LearnHouseIntro", ""), -1);
    house->OnSoundEvent(16, 0x11A00003);
    EXPECT_EQ(Fakes().sounds, (std::vector<uint32_t>{0x11A0000E, 0x11A00002, 0x11A00003}));
    EXPECT_EQ(Saved("LearnHouseIntro", ""), 1);
    EXPECT_EQ(keeper.GetMasteryPercentage(), 10u);

    // The next visit: the new kit is announced once, then the welcome.
    Save("KitComplete1", 1);
    // Level 3 is high enough not to hold back kit 2, which kit 1's completion has just opened.
    Fakes().avatarLevel = 3;
    Fakes().sounds.clear();
    LearningHouseActivity again(&keeper);
    again.SetUp();
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{0x11A00012});
    // SetUp itself lowers the flag when it announces the kit, without waiting for the sound to
    // end.
    EXPECT_FALSE(again.HasNewKit());
    Fakes().sounds.clear();
    LearningHouseActivity third(&keeper);
    // The second visit stored its kit as launched, so this one has neither an introduction nor a
    // new kit to play and falls through to the welcome.
    third.SetUp();
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{0x11A0000C});
}

TEST_F(LearningHouseTest, TheNewKitChainEndsWhenItsLineIsCut) {
    // With the introduction marked as heard, SetUp goes straight on to the new kit.
    Save("LearnHouseIntro", 1, "");
    house->SetUp(); // a new kit: announced, and the flag cleared
    EXPECT_FALSE(house->HasNewKit());
    struct Case {
        uint32_t code, sound;
        bool newKitAfter;
        std::vector<uint32_t> played;
    };
    // Only the end of the first line (16, 0x11A00012) carries the chain on and keeps the flag up.
    // The end of the second line, or a stop (8) of either, lowers the flag and plays nothing.
    const Case cases[] = {
        {16, 0x11A00012, true, {0x11A00011}},
        {16, 0x11A00011, false, {}},
        {8, 0x11A00012, false, {}},
        {8, 0x11A00011, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        house->LoadKitProgress(); // LastKitLaunched lowered below: new again
        Save("LastKitLaunched", 0);
        // This load sees the 0, raises the flag and writes the current kit back over it, so the 0
        // has to be saved anew in each round.
        house->LoadKitProgress();
        ASSERT_TRUE(house->HasNewKit());
        Fakes().sounds.clear();
        house->OnSoundEvent(c.code, c.sound);
        EXPECT_EQ(house->HasNewKit(), c.newKitAfter);
        EXPECT_EQ(Fakes().sounds, c.played);
    }
}

TEST_F(LearningHouseTest, ClicksWhileAnActivityStartsDoNothing) {
    house->SetUp();
    house->ShowPreview(Str("Screenshot"));
    UiItem* preview = house->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->GetCursorInteractive());
    Fakes().sounds.clear();

    // No tile was chosen, so no kit starts: the house waits one frame.
    Click(preview);
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{0x11A00014});
    EXPECT_TRUE(house->IsBusy());
    ASSERT_NE(house->GetWaitingItem(), nullptr);
    EXPECT_TRUE(house->GetWaitingItem()->GetVisibility());
    EXPECT_FALSE(preview->GetCursorInteractive());
    Click(LA_OBJECT_HELP);
    Click(preview);
    // Still only the sound of the first click: a busy house answers neither help nor a second
    // click on the preview.
    EXPECT_EQ(Fakes().sounds.size(), 1u);

    // One frame ends the wait. The procedure is given no object here, so it has to find the house
    // by itself.
    EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), 1101);
    EXPECT_FALSE(house->IsBusy());
    EXPECT_FALSE(house->GetWaitingItem()->GetVisibility());
    EXPECT_TRUE(preview->GetCursorInteractive());
    Click(LA_OBJECT_HELP);
    EXPECT_EQ(Fakes().sounds, (std::vector<uint32_t>{0x11A00014, 0x11A00005}));
}

TEST_F(LearningHouseTest, CompletingThePageBooksEachOfItsTwelveLessons) {
    house->SetPage(4);
    house->CompletePage();
    // The loop runs one past the page's twelve lessons: lesson 13 has a summary too, but must not
    // be marked as completed.
    for (int32_t lesson = 1; lesson <= 13; ++lesson) {
        SCOPED_TRACE(lesson);
        LMLessonSummary* summary = keeper.CreateLessonSummary(4, 1, lesson, 0, 0);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->IsCompleted(), lesson <= 12);
        // Each summary goes back to the keeper that made it before the next is asked for.
        keeper.DeleteLessonSummary(summary);
    }
}

class LearningHouseAreaTest : public LearningHouseTest {
  protected:
    void SetUp() override {
        LearningHouseTest::SetUp();
        g_area = &area;
        // Zeroed first, so a service not named below is null in the table.
        R0ApplicationServices services{};
        services.AvatarStatusGetLevel = AvatarLevel;
        services.CreateObjectItem = ObjectItem;
        services.Init_Scene = Scene;
        services.AreaLogicObject = Logic;
        services.QuestProc = Quest;
        services.CursorIdleProc = Cursor;
        services.ConsoleKeyProc = Console;
        services.PreviousLevelId = Previous;
        services.SetArrivalMarkerName = Marker;
        services.ChangeLevel = Level;
        EngineSetApplicationServices(&services);
    }
    void TearDown() override {
        // The base is torn down while g_area is still set, so a fake called on the way out still
        // has its record.
        LearningHouseTest::TearDown();
        g_area = nullptr;
    }
    AreaFakes area;
};

TEST_F(LearningHouseAreaTest, TheAreaInitMakesTheHouseAndPlaysTheMusic) {
    LevelInitInfo info{8, 0, 0};
    EXPECT_EQ(Init_LearningHouse(&info), 0);
    // Takes over the house that the init made and left as the current one, so it is deleted at the
    // end of the test.
    std::unique_ptr<LearningHouseActivity> made(LearnHouseGetCurrent());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made.get(), house.get());
    EXPECT_EQ(area.scenes, 1);
    // The expected order is quest, cursor, console, then a procedure whose 1102 restarts the list,
    // and a null that closes it.
    const ObjectBehaviour* list = nullptr;
    area.logic.TakeBehaviourList(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], &Quest);
    EXPECT_EQ(list[1], &Cursor);
    EXPECT_EQ(list[2], &Console);
    ASSERT_NE(list[3], nullptr);
    EXPECT_EQ(list[3](nullptr, 0), 1102); // the list starts again
    EXPECT_EQ(list[4], nullptr);
    // Set up: the introduction (no child: never heard), then the music.
    EXPECT_EQ(Fakes().sounds, (std::vector<uint32_t>{0x11A0000E, 0x11A00013}));
    ASSERT_NE(made->GetPageInterface(), nullptr);
}

TEST_F(LearningHouseAreaTest, BackLeavesForTheNeighbourhoodOrThePreviousArea) {
    struct Case {
        uint16_t previous;
        const char* marker;
        int32_t level;
    };
    // Only a previous area of 12 sets an arrival marker and names its level. Other values, 0xFFFF
    // included, leave the marker empty and ask for level -1.
    const Case cases[] = {
        {12, "NS_Neighborhood.Marker_LearningHouseExit", 12},
        {3, "", -1},
        {0xFFFF, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        area.previous = c.previous;
        area.marker.clear();
        area.levels.clear();
        // Back clears the current house, so each round has to put it in place again. The house
        // itself must outlive the click, since the next row reuses it.
        LearnHouseSetCurrent(house.get());
        Click(LA_OBJECT_BACK);
        EXPECT_EQ(LearnHouseGetCurrent(), nullptr);
        EXPECT_EQ(area.marker, c.marker);
        EXPECT_EQ(area.levels, std::vector<int32_t>{c.level});
    }
}
