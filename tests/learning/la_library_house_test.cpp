// The library house on a blank screen of its seven buttons: the unlock rule
// and the pages, the newest book's progress, a book played as a plain movie
// and its end, the way out, the console's unlock and the frame procedure.
#include "learning/la_library_house.h"

#include "engine/graphics/ui_item.h"
#include "engine/scene/ob_position.h"
#include "learning/la_flash_activity.h"
#include "learning/la_launch.h"
#include "tests/learning/la_flash_stage.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// What the game answers and is told.
struct Game {
    // Static because the services are plain function pointers with no object to carry state; every
    // fake reads or writes this one set of values.
    static inline int32_t level = 1, experience = 0, target = 10;
    static inline std::map<const UiItem*, std::string> looks; // the last animation of each
    // Prompts, markers, levels, scenes and tutorials share this one list, so comparing it whole
    // also checks the order in which they came.
    static inline std::vector<std::string> told;
    static inline uint16_t previousLevel = 0xFFFF;
    static inline ObBase* logic = nullptr;

    // Statics outlive a test, so without this call in SetUp one test's level or messages would
    // leak into the next.
    static void Reset() {
        level = 1;
        experience = 0;
        target = 10;
        looks.clear();
        told.clear();
        previousLevel = 0xFFFF;
        logic = nullptr;
    }
    // Passes the event's item straight through, so an event needs no mouse state here to count as
    // a click.
    static UiItem* Clicked(UiEvent* event) { return event != nullptr ? event->item : nullptr; }
    static int32_t Level() { return level; }
    static int32_t Experience() { return experience; }
    static int32_t Target() { return target; }
    static void Up(UiItem* item) { looks[item] = "up"; }
    static void Disabled(UiItem* item) { looks[item] = "disabled"; }
    static void PromptsOn(void*) { told.push_back("prompts on"); }
    static void PromptsOff(void*) { told.push_back("prompts off"); }
    static uint16_t Previous() { return previousLevel; }
    static void Marker(const char* name) { told.push_back(std::string("marker ") + name); }
    static void Change(int32_t area) { told.push_back("level " + std::to_string(area)); }
    static void Scene() { told.push_back("scene"); }
    static ObBase* Logic() { return logic; }
    static void Tutorial(const UtString& name, bool, bool) {
        told.push_back("tutorial " + std::string(UtStrGetChars(name.Buffer())));
    }
};

class LibraryHouseTest : public FlashStage {
  protected:
    void SetUp() override {
        FlashStage::SetUp();
        // The only movie written here. The story books have none, which the play test uses for a
        // book that fails to start.
        WriteMovie("ABCBook.swf");
        Game::Reset();
        R0ApplicationServices game{};
        game.ButtonRolloverHandler = Game::Clicked;
        game.AvatarStatusGetLevel = Game::Level;
        game.AvatarStatusGetExperience = Game::Experience;
        game.AvatarStatusGetExperienceTarget = Game::Target;
        game.PlayButtonUpAnim = Game::Up;
        game.PlayButtonDisabledAnim = Game::Disabled;
        game.VoicePromptQueueStart = Game::PromptsOn;
        game.VoicePromptQueueStop = Game::PromptsOff;
        game.PreviousLevelId = Game::Previous;
        game.SetArrivalMarkerName = Game::Marker;
        game.ChangeLevel = Game::Change;
        game.Init_Scene = Game::Scene;
        game.AreaLogicObject = Game::Logic;
        game.TutorialManagerStartTutorialByName = Game::Tutorial;
        EngineSetApplicationServices(&game);

        // The screen's buttons, each with the object that names it.
        ASSERT_EQ(m_house.Open(-1, -1, 16), 0);
        // Item ids run on from the first book button. The object types do not: book 0 is the ABC
        // book, and book i from 1 up is story i - 1, so book 3 carries LA_LIBRARY_STORY_BOOK_FIRST
        // + 2.
        for (int32_t i = 0; i < LA_LIBRARY_BOOK_COUNT; ++i)
            m_books[i] = Add(LA_LIBRARY_BOOK_BUTTON_FIRST + i,
                             i == 0 ? LA_LIBRARY_ABC_BOOK : LA_LIBRARY_STORY_BOOK_FIRST + i - 1);
        m_left = Add(LA_LIBRARY_PAGE_LEFT, LA_LIBRARY_PAGE1);
        m_right = Add(LA_LIBRARY_PAGE_RIGHT, LA_LIBRARY_PAGE2);
        m_back = Add(0x2000003, LA_LIBRARY_BACK);
        // The frame procedure is called with a null object in these tests and reaches the house
        // through this setting.
        LibraryHouseSetCurrent(&m_house);
        // The process flags are shared state beyond the fixture, so they are cleared here and
        // again in TearDown; a finished or forceQuit left set would reach the next test.
        LearnHouseProcessState() = LearnHouseProcessFlags{};
    }
    void TearDown() override {
        LibraryHouseResetRunState();
        LearnHouseProcessState() = LearnHouseProcessFlags{};
        // The house closes before the stage it was opened on is torn down.
        m_house.Close(true);
        FlashStage::TearDown();
    }

    UiItem* Add(int32_t typeId, uint32_t objectTypeId) {
        auto* item = new UiItem(10);
        item->typeId = typeId;
        item->SetObject(new ObPosition(objectTypeId, nullptr, nullptr, nullptr, nullptr));
        item->SetCursorInteractive(true);
        EXPECT_TRUE(m_house.GetInterface()->Add(item));
        return item;
    }
    void Click(UiItem* item) {
        UiEvent event;
        event.ui = m_house.GetInterface();
        event.item = item;
        m_house.HandleEvent(&event);
    }
    // The books that can be opened on the page shown.
    std::string Open() {
        // Gives the open books as digits, so "012" means books 0, 1 and 2. A book must be both
        // visible and clickable: the first test drops the books of the other page, the second the
        // locked ones.
        std::string out;
        for (int32_t i = 0; i < LA_LIBRARY_BOOK_COUNT; ++i)
            if (m_books[i]->GetVisibility() && m_books[i]->GetCursorInteractive())
                out += char('0' + i);
        return out;
    }

    LibraryHouseActivity m_house;
    UiItem* m_books[LA_LIBRARY_BOOK_COUNT] = {};
    UiItem* m_left = nullptr;
    UiItem* m_right = nullptr;
    UiItem* m_back = nullptr;
};

} // namespace

TEST(LibraryHouseRule, TheNewestBookFollowsTheAvatarsLevel) {
    // Indexed by level: 0 and 1 both give book 0, level 2 gives book 1, and from level 6 on it
    // stays at book 5.
    const int32_t newest[] = {0, 0, 1, 2, 3, 4, 5, 5, 5};
    for (int32_t level = 0; level < int32_t(std::size(newest)); ++level)
        EXPECT_EQ(LaNewestBook(level), newest[level]) << level;
    // A level below zero is held at the first book instead of giving a negative one.
    EXPECT_EQ(LaNewestBook(-3), 0);
    EXPECT_STREQ(LaBookMovie(LA_LIBRARY_ABC_BOOK), "LearningActivities/ABCBook.swf");
    EXPECT_STREQ(LaBookMovie(LA_LIBRARY_STORY_BOOK_FIRST + 5),
                 "LearningActivities/StStory/StStoryKit06.swf");
    EXPECT_EQ(LaBookMovie(LA_LIBRARY_BACK), nullptr);
}

TEST_F(LibraryHouseTest, TheBooksUnlockWithTheLevelAndTheNewestPageComesFirst) {
    struct Case {
        int32_t level;
        int32_t firstPage;
        const char* page1; // the books that open on each page
        const char* page2;
    };
    // Each page holds three books and the first page shown is the one with the newest. Level 3 has
    // book 2 as its newest and starts on page 1; level 4 has book 3 and starts on page 2.
    const Case cases[] = {
        {0, 1, "0", ""},    {1, 1, "0", ""},      {3, 1, "012", ""},
        {4, 2, "012", "3"}, {7, 2, "012", "345"}, {20, 2, "012", "345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Game::level = c.level;
        // With less than full progress the newest book would stay shut and drop out of the
        // expected strings.
        Game::experience = Game::target = 10; // the newest book's progress is full
        m_house.SetUpBooks();
        EXPECT_EQ(m_house.GetShownPage(), c.firstPage);
        EXPECT_EQ(Open(), c.firstPage == 1 ? c.page1 : c.page2);
        EXPECT_EQ(m_left->GetVisibility(), c.firstPage == 2);
        EXPECT_EQ(m_right->GetVisibility(), c.firstPage == 1);
        // When page 1 is already shown the left button is hidden, and this click must then change
        // nothing.
        Click(m_left);
        EXPECT_EQ(Open(), c.page1);
        EXPECT_FALSE(m_books[3]->GetVisibility());
        Click(m_right);
        EXPECT_EQ(Open(), c.page2);
        EXPECT_FALSE(m_books[0]->GetVisibility());
        // Locked books look disabled.
        EXPECT_EQ(Game::looks[m_books[5]], c.level >= 6 ? "up" : "disabled");
    }
    // The console's unlock opens every book of the page shown.
    Game::level = 1;
    m_house.SetUpBooks();
    m_house.UnlockAll();
    EXPECT_EQ(Open(), "012");
    // The unlock has to outlast a page turn: at level 1 none of these three books would open by
    // the level alone.
    Click(m_right);
    EXPECT_EQ(Open(), "345");
    m_house.SetUpBooks(); // a new set-up forgets it
    EXPECT_FALSE(m_house.GetUnlockAll());
    EXPECT_EQ(Open(), "0");
}

TEST_F(LibraryHouseTest, TheNewestBookShowsTheProgressAndOpensOnlyOnceItIsFull) {
    struct Case {
        int32_t experience;
        bool opens;
        const char* look;
        bool mask; // the progress mask is asked for
    };
    // Out of a target of 10, no experience shows the book disabled without a mask, 5 asks for the
    // mask, and 10 opens the book and needs none.
    const Case cases[] = {
        {0, false, "disabled", false},
        {5, false, "disabled", true},
        {10, true, "up", false},
    };
    Game::level = 2; // book 1 is the newest
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        Game::experience = c.experience;
        // Made anew in each round and before SetUpBooks, so the lines searched below belong to
        // this row.
        TraceCapture trace;
        m_house.SetUpBooks();
        EXPECT_EQ(Open(), c.opens ? "01" : "0");
        EXPECT_EQ(Game::looks[m_books[1]], c.look);
        // The mask cannot be loaded here, so the trace line about its absence is the proof that
        // the house asked for it.
        bool asked = false;
        for (const std::string& line : trace.Lines())
            asked = asked || line.find("no progress mask 0x21e00004") != std::string::npos;
        EXPECT_EQ(asked, c.mask); // 0x21DFFFFF + 5: not in this area's archives
    }
    // At level 3 the newest book is book 2: book 1 opens, book 2 waits.
    Game::level = 3;
    Game::experience = 5;
    m_house.SetUpBooks();
    // Progress holds back only the newest book: at the same 5 out of 10, book 1 was shut while
    // level 2 made it the newest.
    EXPECT_EQ(Open(), "01");
}

TEST_F(LibraryHouseTest, ABookPlaysAsAPlainMovieAndComesBackAtItsQuit) {
    Game::level = 2;
    // Full progress opens book 1 as well, so the clicks on it below are refused, or fail, for
    // other reasons than a lock.
    Game::experience = Game::target = 10;
    m_house.SetUpBooks();
    Click(m_books[0]);
    EXPECT_EQ(m_house.GetRunningBook(), m_books[0]);
    R0FlashItem* window = LaFlashWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(Control(window), nullptr);
    EXPECT_FALSE(m_house.GetInterface()->GetVisibility());
    EXPECT_FALSE(m_books[0]->GetCursorInteractive());
    EXPECT_TRUE(Paused(0));
    EXPECT_TRUE(Paused(1));
    EXPECT_TRUE(PacedForMovies());
    // The whole list, so setting up the books has told the game nothing and the start only stops
    // the voice prompts.
    EXPECT_EQ(Game::told, std::vector<std::string>{"prompts off"});

    // Nothing else is clicked while it plays.
    Click(m_books[1]);
    Click(m_right);
    Click(m_back);
    EXPECT_EQ(m_house.GetRunningBook(), m_books[0]);
    EXPECT_EQ(LaFlashWindow(), window);
    EXPECT_EQ(m_house.GetShownPage(), 1);
    // A back click that got through would have added a level line.
    EXPECT_EQ(Game::told.size(), 1u);

    Quit();
    // The quit undoes in one go what the start did: the screen shows, the book can be clicked, and
    // the pause and the movie pacing end.
    EXPECT_EQ(m_house.GetRunningBook(), nullptr);
    EXPECT_TRUE(m_house.GetInterface()->GetVisibility());
    EXPECT_TRUE(m_books[0]->GetCursorInteractive());
    EXPECT_FALSE(Paused(0));
    EXPECT_FALSE(PacedForMovies());
    EXPECT_EQ(Game::told.back(), "prompts on");
    // The house is back at once, but the window is looked for only after two more frames.
    Frame();
    Frame();
    EXPECT_EQ(LaFlashWindow(), nullptr);

    // A book whose movie cannot start is back at once.
    Click(m_books[1]); // its movie file is missing
    // The start and the return both happen inside the click, with no frame between, so the screen,
    // the pause and the pacing must already be restored.
    EXPECT_EQ(m_house.GetRunningBook(), nullptr);
    EXPECT_EQ(LaFlashWindow(), nullptr);
    EXPECT_TRUE(m_books[1]->GetCursorInteractive());
    EXPECT_TRUE(m_house.GetInterface()->GetVisibility());
    EXPECT_FALSE(Paused(1));
    EXPECT_FALSE(PacedForMovies());
}

TEST_F(LibraryHouseTest, BackLeavesForTheNeighbourhoodExitOrThePreviousArea) {
    struct Case {
        uint16_t previous;
        std::vector<std::string> told;
    };
    // Only area 12 has a marker, and it must be named before the level change is asked for. The
    // others, 14 as well as 0xFFFF, give level -1 alone.
    const Case cases[] = {
        {12, {"marker NS_Neighborhood.Marker_LibraryExit", "level 12"}},
        {14, {"level -1"}},
        {0xFFFF, {"level -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        Game::previousLevel = c.previous;
        Game::told.clear();
        // Back leaves no current house, so each row sets it again. The house is a member of the
        // fixture and must survive being left.
        LibraryHouseSetCurrent(&m_house);
        Click(m_back);
        EXPECT_EQ(Game::told, c.told);
        EXPECT_EQ(LibraryHouseGetCurrent(), nullptr);
    }
}

TEST_F(LibraryHouseTest, TheFrameProcedureTakesTheLaunchersFinishedFlag) {
    EXPECT_EQ(LibraryHouseFrameProc(nullptr, 0), 1101);
    Click(m_books[0]);
    ASSERT_EQ(m_house.GetRunningBook(), m_books[0]);
    // Set by hand in place of the launcher; the next frame must take it as the end of the running
    // book.
    LearnHouseProcessState().finished = true;
    EXPECT_EQ(LibraryHouseFrameProc(nullptr, 0), 1101);
    // The flag is used up by the frame that sees it; left set, it would end the next book as soon
    // as it started.
    EXPECT_FALSE(LearnHouseProcessState().finished);
    EXPECT_EQ(m_house.GetRunningBook(), nullptr);

    LearnHouseProcessState().finished = true;
    LearnHouseProcessState().forceQuit = true;
    // With forceQuit also set the result is 1199 in place of 1101, and the finished flag is still
    // used up.
    EXPECT_EQ(LibraryHouseFrameProc(nullptr, 0), 1199);
    EXPECT_FALSE(LearnHouseProcessState().finished);
}

TEST_F(LibraryHouseTest, EnteringTheAreaSetsUpTheSceneTheHouseAndItsList) {
    // Drops the fixture's house as the current one, so the house found after the init can only be
    // the one it made.
    LibraryHouseResetRunState();
    ObBase* logic = Base();
    ASSERT_NE(logic, nullptr);
    Game::logic = logic;
    EXPECT_EQ(Init_LibraryHouse(nullptr), 0);
    LibraryHouseActivity* house = LibraryHouseGetCurrent();
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(Game::told,
              (std::vector<std::string>{"scene", "tutorial " + std::string(LA_LIBRARY_TUTORIAL)}));
    // The area's list: the shell's four procedures, the house's, restart.
    ASSERT_NE(logic->behaviours, nullptr);
    EXPECT_EQ(logic->behaviours[4], LibraryHouseFrameProc);
    // The restart procedure sits right after the house's own, and the null after it closes the
    // list of six.
    EXPECT_EQ(logic->behaviours[5](logic, 0), 1102);
    EXPECT_EQ(logic->behaviours[6], nullptr);
    // The fixture names no shell procedures in its services, so this slot holds the default one.
    EXPECT_EQ(logic->behaviours[0](logic, 0), 1101); // the default shell procedure
    // The current house is dropped before the delete, so nothing finds it afterwards. This house
    // belongs to the test; TearDown closes only the fixture's own.
    LibraryHouseResetRunState();
    house->Close(true);
    delete house;
}
