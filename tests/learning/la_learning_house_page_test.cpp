// The learning house's pages on a screen of its named items: the tiles of
// the lessons whose activity has a picture, their check marks and rollover
// frames, the preview, the kit icons and scroll buttons, and the Shift
// completion of the developer switch.
#include "learning/la_learning_house.h"

#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_input_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_position.h"
#include "learning/la_launch.h"
#include "learning/lm_lesson_summary.h"
#include "tests/learning/la_house_fixture.h"
#include "tools/content/archive_writer.h"
#include "tools/content/content_archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace la_test;

namespace {

// Runs the house's pages on a screen made of plain items, with a real name table and content
// archive behind them. The fixture writes and loads the archives, opens the house, adds the items
// under the ids the table gives and lets the house set itself up. Tests then set a page or send
// mouse events, and look at the screen's items and at the ones the house adds to its separate page
// interface. A tile's object ties the two together: its keys hold the launch data and the instance
// ids of its check mark and rollover frame.
constexpr const char* kScreen = "NS_LearningHouse.NS_uiLearningHouse.";
// The pictures and voices are named under this prefix, the screen's items under the one above.
constexpr const char* kPrefix = "NS_LearningHousePre.";
// Resource ids the name table gives.
constexpr uint32_t kPictureId = 0x10C00100; // the activity's picture
constexpr uint32_t kVoiceId = 0x11A00100;   // the activity's voice clip
constexpr uint32_t kLessonPictureId = 0x10C00101;
// The icons of kits 1 to 6 use six ids in a row, 0x02000010 to 0x02000015.
constexpr uint32_t kFirstIcon = 0x02000010;
constexpr uint32_t kScrollLeft = 0x02000020, kScrollRight = 0x02000021, kBack = 0x02000022,
                   kHelp = 0x02000023;
// The twelve tiles run from 0x02000030 to 0x0200003B, clear of the screenshot's id.
constexpr uint32_t kFirstTile = 0x02000030;
constexpr uint32_t kScreenShot = 0x02000040;
constexpr uint32_t kHighlight = 0x02000041, kSelected = 0x02000042;
// The screenshot's place and the first tile's; tiles are 60 apart.
constexpr int32_t kShotX = 500, kShotY = 100;
// Lesson 1 is at x 100 and lesson 3 at 100 + 2 * 60 = 220.
constexpr int32_t kTileX = 100, kTileY = 400;
// The activity content item that names activity 7 and gives its picture.
constexpr uint32_t kNameItem = 3;
// Lesson 4 of each pack plays activity 8, which has a name and no picture.
constexpr uint32_t kPlainLesson = 4;

// The game's object items, each object with an instance id of its own (the
// tile keys name the check marks and frames by it).
int32_t g_lastInstance = 0;
// ObjectOf takes the first page item with a matching id, so two objects with the same id would
// make it return the wrong one. When no item could be made, null is passed on and no number is
// used up.
UiItem* NumberedObjectItem(UiInterface* ui, uint32_t resourceId, uint32_t animation, int32_t x,
                           int32_t y, int32_t priority) {
    UiItem* item = ObjectItem(ui, resourceId, animation, x, y, priority);
    if (item != nullptr)
        item->GetObject()->instanceId = ++g_lastInstance;
    return item;
}

// Item names carry two digits: 1 gives "01" and 12 stays "12".
std::string TwoDigits(uint32_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Each pack has 15 lessons for a page of 12 tiles, so a page never has room for all of them. The
// level tables are members because the resource manager is given pointers to them until TearDown
// resets it.
class LearningHousePageTest : public HouseTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        RsResourceManager::Reset();
        // The manager gets this fixture's own copy of the default form types, and the level entry
        // below points into it.
        std::memcpy(rows, R0AppServiceDefaults().LevelFormTypeTable, sizeof rows);
        levels[0] =
            LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, rows, R0_LEVEL_FORM_TYPE_COUNT};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        // Calls the WriteContent below, which loads archives, so the resource manager has to be
        // running by now.
        SetUpHouse(6, 15);
        // Replaces the services that SetUpHouse installed. The table starts out empty, so the
        // three unchanged entries have to be given again next to the numbering one.
        R0ApplicationServices services{};
        services.AvatarStatusGetLevel = AvatarLevel;
        services.QuestManagerHasCurrentQuest = HasQuest;
        services.QuestManagerNotifyEvent = QuestEvent;
        services.CreateObjectItem = NumberedObjectItem;
        EngineSetApplicationServices(&services);
        // The items below are added to the house's interface, so the house is opened before them.
        ASSERT_EQ(house->Open(-1, -1, 64), 0);
        for (uint32_t k = 1; k <= 6; ++k)
            Add(kFirstIcon + k - 1, 0, 0);
        Add(kScrollLeft, 0, 0);
        Add(kScrollRight, 0, 0);
        Add(kBack, 0, 0);
        Add(kHelp, 0, 0);
        Add(kScreenShot, kShotX, kShotY);
        // Add makes every item visible, but the highlight has to start hidden so that a test can
        // see the mouse turn it on.
        Add(kHighlight, 0, 0)->SetVisibility(false);
        Add(kSelected, 0, 0)->SetVisibility(false);
        // The tiles' sprites carry the objects that keep a tile's keys.
        for (uint32_t l = 1; l <= 12; ++l)
            Add(kFirstTile + l - 1, TileX(l), kTileY)
                ->SetObject(new ObPosition(0x10C00050, nullptr, nullptr, nullptr, nullptr));
        // Called only when all the named items and the tiles' objects are in place.
        house->SetUp();
        // Sounds from opening the house must not show up in a test's list.
        Fakes().sounds.clear();
    }
    // The house and its items go first, while the resource manager they came from is still there.
    void TearDown() override {
        HouseTest::TearDown();
        RsResourceManager::Reset();
    }

    // Runs inside SetUpHouse before the record keeper starts. It saves the content archive, then
    // saves, loads and processes the name table, and last loads the content and writes the
    // lessons. Any failure returns false, which ends the set-up.
    bool WriteContent(const std::string& app, uint32_t packs, uint32_t lessons) override {
        std::vector<LearningPack> packRows;
        for (uint32_t p = 1; p <= packs; ++p) {
            LearningPacket packet;
            for (uint32_t l = 1; l <= lessons; ++l) {
                LearningLesson lesson;
                lesson.name = "L" + std::to_string(l);
                lesson.displayName = "Lesson " + std::to_string(l);
                lesson.defaultActivity = l == kPlainLesson ? 8 : 7;
                lesson.skills.push_back(LearningSkill{{1, 2, 3, 4}, {}});
                packet.lessons.push_back(lesson);
            }
            // The row has an empty text name and refers to the name item instead, which supplies
            // the picture and the voice. Activity 8 has only its text and so gets no tile.
            LearningActivityRow named{7, "", "MCContent", "Meadow", "Director"};
            named.nameItem = kNameItem;
            packRows.push_back(
                {p, {packet}, {named, {8, "Plain", "MCContent", "Meadow", "Director"}}});
        }
        // The name item: its text, its picture and the voices of two actors.
        FlatContainer name = ContentItemRecord(kNameItem, "Counting");
        // Both are filled first and then stored as nested cells in row 0 of the item's child
        // table.
        FlatContainer images, voices;
        images.Cell(0, "ImageFilename", FlatValue::Text("ActPic"));
        // The tiles are expected to take ActVO, the second row, so a house that simply used the
        // first voice would fail. PipVO has no entry in the name table.
        voices.Cell(0, "ActorName", FlatValue::Text("Pip"))
            .Cell(0, "VOFilename", FlatValue::Text("PipVO"))
            .Cell(1, "ActorName", FlatValue::Text("Bodo"))
            .Cell(1, "VOFilename", FlatValue::Text("ActVO"));
        name.Child("tsContentItem").Cell(0, "tsImage", images).Cell(0, "tsVO", voices);
        // The index sends item 3 to entry 13, the number the item is stored under; the two have to
        // agree.
        if (!ContentArchive()
                 .Chunk(0, ContentIndexChunk({{kNameItem, 13}}, 9))
                 .Item(13, name)
                 .List({})
                 .Save(app + "/CMResource.qvr"))
            return false;
        // The names of the screen's items and of the house's resources.
        std::vector<std::pair<uint32_t, uint32_t>> names = {
            {Key(std::string(kScreen) + "BtnLhScrollLt"), kScrollLeft},
            {Key(std::string(kScreen) + "BtnLhScrollRt"), kScrollRight},
            {Key(std::string(kScreen) + "BtnLhBack"), kBack},
            {Key(std::string(kScreen) + "BtnLhHelp"), kHelp},
            {Key(std::string(kScreen) + "SptLgScreenShot"), kScreenShot},
            {Key(std::string(kScreen) + "AniLhHighlightPlay"), kHighlight},
            {Key(std::string(kScreen) + "AniLhSelectedPlay"), kSelected},
            {Key(std::string(kPrefix) + "ActPic"), kPictureId},
            {Key(std::string(kPrefix) + "ActVO"), kVoiceId},
            {Key(std::string(kPrefix) + "AniLesson010203"), kLessonPictureId},
        };
        // Kit 1 becomes "AniLhKitIcon01" with id 0x02000010.
        for (uint32_t k = 1; k <= 6; ++k)
            names.push_back(
                {Key(std::string(kScreen) + "AniLhKitIcon" + TwoDigits(k)), kFirstIcon + k - 1});
        // Lesson 12 becomes "SptLgGame12" with id 0x0200003B.
        for (uint32_t l = 1; l <= 12; ++l)
            names.push_back(
                {Key(std::string(kScreen) + "SptLgGame" + TwoDigits(l)), kFirstTile + l - 1});
        ArchiveWriter archive;
        archive.BeginCat();
        archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                          ArchiveNameTable(names));
        archive.EndChunk();
        // The conditions run from left to right, so the file is saved before it is loaded and
        // loaded before its names are processed. Loading reports failure with a negative number,
        // while processing the names must give exactly 0.
        if (!archive.Save(app + "/names.qvr") ||
            RsResourceManager::LoadResourceFile("names.qvr") < 0 ||
            RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()) != 0)
            return false;
        // Needs the CMResource.qvr saved above.
        return TUTREC::LoadContentResources() >= 0 && LearningWriteManagedContent(app, {Skill()}) &&
               LearningWriteLessons(app, "Garden", 80, packRows);
    }

    static uint32_t Key(const std::string& name) { return UtDictKeyFromName(name.c_str()); }
    // Lessons count from 1.
    static int32_t TileX(uint32_t lesson) { return kTileX + 60 * int32_t(lesson - 1); }
    // The id goes into typeId, by which Screen finds the item again. The interface holds the item
    // from here on, so the tests don't delete it. A refused item fails the test but doesn't stop
    // it.
    UiItem* Add(uint32_t id, int32_t x, int32_t y) {
        auto* item = new UiItem(10);
        item->typeId = int32_t(id);
        item->SetPosition(x, y);
        item->SetVisibility(true);
        EXPECT_TRUE(house->GetInterface()->Add(item));
        return item;
    }
    UiItem* Screen(uint32_t id) const { return house->GetInterface()->GetItem(int32_t(id)); }
    // The page's item of the resource at the place, or null.
    UiItem* PageItem(uint32_t resource, int32_t x, int32_t y) const {
        UiInterface* page = house->GetPageInterface();
        for (int32_t i = 0; page != nullptr && page->GetItemAt(i) != nullptr; ++i) {
            UiItem* item = page->GetItemAt(i);
            int32_t ix = 0, iy = 0;
            item->GetPosition(&ix, &iy);
            if (item->GetObject() != nullptr && item->GetObject()->GetType() == resource &&
                ix == x && iy == y)
                return item;
        }
        return nullptr;
    }
    // Follows a tile's key to the item it names: the key holds a signed instance id, which is
    // compared with each object on the page. The item must have an object and a page must be set.
    // A missing key, or one of another type, gives null.
    UiItem* ObjectOf(UiItem* item, UtKeyId key) const {
        const UtDict& keys = *item->GetObject();
        const auto found = keys.Find(key);
        if (found == keys.end() || found->second.GetType() != UT_TYPE_SLONG)
            return nullptr;
        UiInterface* page = house->GetPageInterface();
        for (int32_t i = 0; page->GetItemAt(i) != nullptr; ++i)
            if (page->GetItemAt(i)->GetObject() != nullptr &&
                page->GetItemAt(i)->GetObject()->GetID() == found->second.GetS32Const())
                return page->GetItemAt(i);
        return nullptr;
    }
    void Send(UiItem* item, uint16_t action, uint32_t buttons = 0) {
        UiEvent event;
        event.item = item;
        event.action = action;
        event.buttons = buttons;
        house->HandleEvent(&event);
    }
    // The house gets a click as an over event with buttons 0x2; entering and leaving are sent with
    // no buttons.
    void Click(UiItem* item) { Send(item, UI_EVENT_OVER, 0x2); }
    // Index 0 stands for kit 1.
    std::vector<bool> IconsShown() const {
        std::vector<bool> shown;
        for (uint32_t k = 0; k < 6; ++k)
            shown.push_back(Screen(kFirstIcon + k)->GetVisibility() != 0);
        return shown;
    }

    // The level entry points into this array, so both have to live until the resource manager is
    // reset.
    RsFormTypeInfo rows[R0_LEVEL_FORM_TYPE_COUNT];
    LevelTableEntry levels[1];
};

} // namespace

// The lessons are completed before the page is set, so the page is built with their marks already
// on it.
TEST_F(LearningHousePageTest, TilesShowTheLessonsWithAPictureAndMarkTheCompletedOnes) {
    house->CompleteLesson(2, 1, 1);
    house->CompleteLesson(2, 1, 3);
    house->SetPage(2);
    // The count covers lesson 4 as well, although it gets no tile: it tells the lessons on the
    // page, not the pictures.
    ASSERT_EQ(house->GetLessonsOnPage(), 12u);
    EXPECT_EQ(house->GetCompletedOnPage(), 2u);
    for (uint32_t l = 1; l <= 12; ++l) {
        SCOPED_TRACE(l);
        // Tiles count from 0, lessons from 1.
        UiItem* tile = house->GetTile(l - 1);
        if (l == kPlainLesson) {
            EXPECT_EQ(tile, nullptr); // its activity has no picture
            EXPECT_EQ(PageItem(kPictureId, TileX(l), kTileY), nullptr);
            continue;
        }
        // The tile is the screen's own sprite. The house only fills in its keys, while the
        // picture, check mark and frame are new items on the page.
        ASSERT_EQ(tile, Screen(kFirstTile + l - 1));
        const UtDict& keys = *tile->GetObject();
        EXPECT_EQ(keys.Find(dkRMLaunchPack)->second.GetU32Const(), 2u);
        EXPECT_EQ(keys.Find(dkRMLaunchPacket)->second.GetU32Const(), 1u);
        EXPECT_EQ(keys.Find(dkRMLaunchLesson)->second.GetU32Const(), l);
        EXPECT_EQ(keys.Find(dkRMLaunchPlatform)->second.GetU32Const(),
                  uint32_t(UtDictKeyFromName("Director")));
        EXPECT_EQ(keys.Find(dkRMActVO)->second.GetUtString(), UtString("ActVO"));
        EXPECT_EQ(keys.Find(dkRMPrevImage)->second.GetUtString(), UtString("AniLesson010203"));
        // This key holds the resource id that the voice name in dkRMActVO stands for in the name
        // table.
        EXPECT_EQ(keys.Find(dkRolloverID)->second.GetU32Const(), kVoiceId);
        const bool completed = l == 1 || l == 3;
        EXPECT_EQ(keys.Find(dkRMPrevCompleted)->second.GetU32Const(), completed ? 1u : 0u);

        // The activity's picture on the tile, shown and not clickable.
        UiItem* picture = PageItem(kPictureId, TileX(l), kTileY);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->GetVisibility());
        EXPECT_FALSE(picture->GetCursorInteractive());
        EXPECT_EQ(picture->GetPriority(), 100);
        // The check mark shown only for a completed lesson, the frame hidden.
        UiItem* check = ObjectOf(tile, dkRMCheckID);
        ASSERT_NE(check, nullptr);
        // For lesson 3, at 220, 400, the check mark is at 203, 383 and the rollover frame at 205,
        // 385.
        EXPECT_EQ(check, PageItem(LA_OBJECT_CHECK_MARK, TileX(l) - 17, kTileY - 17));
        // The check mark exists on every tile and is only hidden for an open lesson, so its key
        // can always be followed.
        EXPECT_EQ(check->GetVisibility() != 0, completed);
        EXPECT_EQ(check->GetPriority(), 80);
        UiItem* frame = ObjectOf(tile, dkRMRollID);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame, PageItem(LA_OBJECT_TILE_FRAME, TileX(l) - 15, kTileY - 15));
        EXPECT_FALSE(frame->GetVisibility());
        EXPECT_EQ(frame->GetPriority(), 95);
        EXPECT_FALSE(check->GetCursorInteractive() || frame->GetCursorInteractive());
    }
    // Another page: its own lessons, none completed.
    house->SetPage(3);
    // The two lessons completed in pack 2 must not count for pack 3.
    EXPECT_EQ(house->GetCompletedOnPage(), 0u);
    ASSERT_NE(house->GetTile(0), nullptr);
    EXPECT_EQ(house->GetTile(0)->GetObject()->Find(dkRMLaunchPack)->second.GetU32Const(), 3u);
}

// Uses the tile of lesson 2, at x 160, and looks up its frame through the tile's key, as the page
// stored it.
TEST_F(LearningHousePageTest, TheMouseShowsFramesAndAClickedTileItsPreview) {
    house->SetPage(1);
    UiItem* tile = house->GetTile(1);
    ASSERT_NE(tile, nullptr);
    UiItem* frame = ObjectOf(tile, dkRMRollID);
    ASSERT_NE(frame, nullptr);
    Send(tile, UI_EVENT_ENTER);
    EXPECT_TRUE(frame->GetVisibility());
    Send(tile, UI_EVENT_LEAVE);
    EXPECT_FALSE(frame->GetVisibility());

    // A click: the sound, the preview frame on the tile, the lesson's picture
    // at the screenshot's place, clickable.
    Fakes().sounds.clear();
    Click(tile);
    EXPECT_EQ(Fakes().sounds, std::vector<uint32_t>{LA_SOUND_TILE_CLICK});
    EXPECT_EQ(house->GetSelectedTile(), tile);
    // The preview frame is an object of its own, apart from the rollover frame, but has the same
    // offset: 160 - 15 = 145.
    UiItem* previewFrame = PageItem(LA_OBJECT_PREVIEW_FRAME, TileX(2) - 15, kTileY - 15);
    ASSERT_NE(previewFrame, nullptr);
    EXPECT_TRUE(previewFrame->GetVisibility());
    UiItem* preview = house->GetPreview();
    ASSERT_NE(preview, nullptr);
    // The preview has to be the very item found at the screenshot's place, not just some item with
    // that picture.
    EXPECT_EQ(preview, PageItem(kLessonPictureId, kShotX, kShotY));
    EXPECT_TRUE(preview->GetVisibility());
    EXPECT_TRUE(preview->GetCursorInteractive());
    // The preview lights its highlight while the mouse is over it.
    UiItem* highlight = Screen(kHighlight);
    Send(preview, UI_EVENT_ENTER);
    EXPECT_TRUE(highlight->GetVisibility());
    Send(preview, UI_EVENT_LEAVE);
    EXPECT_FALSE(highlight->GetVisibility());
    // Another tile replaces the preview.
    Click(house->GetTile(2));
    EXPECT_EQ(house->GetSelectedTile(), house->GetTile(2));
    EXPECT_NE(house->GetPreview(), nullptr);
    // The pointer is the same as before: the frame was moved from 145 to 220 - 15 = 205, not made
    // a second time.
    EXPECT_EQ(PageItem(LA_OBJECT_PREVIEW_FRAME, TileX(3) - 15, kTileY - 15), previewFrame);
}

// The left button shows on every page but the first, the right one on every page before the last,
// which the avatar's level sets here. With level 3, page 1 has only the right button, page 2 both
// and page 3 only the left.
TEST_F(LearningHousePageTest, TheKitIconAndScrollButtonsFollowThePage) {
    struct Case {
        const char* what;
        int32_t avatarLevel; // the last page
        uint32_t page;
        bool left, right;
    };
    const Case cases[] = {
        {"the first page", 3, 1, false, true},     {"a middle page", 3, 2, true, true},
        {"the last page open", 3, 3, true, false}, {"the sixth page", 6, 6, true, false},
        {"only one page", 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fakes().avatarLevel = c.avatarLevel;
        // Kits 1 to 5 are complete in each case, so the cases differ only in level and page.
        Save("KitComplete1", 1);
        Save("KitComplete2", 1);
        Save("KitComplete3", 1);
        Save("KitComplete4", 1);
        Save("KitComplete5", 1);
        // The house works from progress it has loaded, so the new level and flags need this call
        // before the page is set.
        house->LoadKitProgress();
        house->SetPage(c.page);
        // Comparing all six icons also catches one left showing from the page before.
        std::vector<bool> icons(6, false);
        icons[c.page - 1] = true;
        EXPECT_EQ(IconsShown(), icons);
        EXPECT_EQ(Screen(kScrollLeft)->GetVisibility() != 0, c.left);
        EXPECT_EQ(Screen(kScrollRight)->GetVisibility() != 0, c.right);
    }

    // Scrolling moves one page with its icon; the console opens every kit.
    Fakes().avatarLevel = 3;
    // With level 3, page 3 is the last, so one scroll from page 2 has to hide the right button.
    house->LoadKitProgress();
    house->SetPage(2);
    Click(Screen(kScrollRight));
    EXPECT_EQ(house->GetCurrentPage(), 3u);
    EXPECT_EQ(IconsShown(), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_FALSE(Screen(kScrollRight)->GetVisibility());
    house->UnlockAllKits();
    // The button returns without a new SetPage, so unlocking refreshes the buttons of the page
    // already shown.
    EXPECT_TRUE(Screen(kScrollRight)->GetVisibility());
    Click(Screen(kScrollLeft));
    EXPECT_EQ(house->GetCurrentPage(), 2u);
    EXPECT_EQ(IconsShown(), (std::vector<bool>{false, true, false, false, false, false}));
}

TEST_F(LearningHousePageTest, ShiftCompletesTheLessonOnlyWithTheDeveloperSwitch) {
    // The whole system state is kept, because the flags are overwritten for the keyboard and put
    // back at the end.
    const R0SystemState saved = *R0SystemGetState();
    R0SystemGetState()->flags = R0_STATE_ACTIVE;
    ASSERT_EQ(R0KeyboardInit(0), 0);
    struct Case {
        const char* what;
        bool allowed;
        uint32_t key; // held (0 none)
        bool completes;
    };
    const Case cases[] = {
        {"left Shift", true, R0_VK_LSHIFT, true},
        {"right Shift", true, R0_VK_RSHIFT, true},
        {"no Shift", true, 0, false},
        {"the switch off", false, R0_VK_LSHIFT, false},
    };
    // Raised before use, so the four cases take lessons 5 to 8. A lesson completed in one case
    // can't make a later one look completed.
    uint32_t lesson = kPlainLesson; // the lessons after it have tiles
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lets go of the key held in the case before.
        HostKeyReset();
        if (c.key != 0)
            HostKeySetDown(c.key, true);
        // The engine sees the faked keys only after a poll, so this has to come between setting
        // the key and clicking.
        R0KeyboardPoll(0);
        house->SetShiftCompleteAllowed(c.allowed);
        house->SetPage(1);
        ++lesson;
        ASSERT_NE(house->GetTile(lesson - 1), nullptr);
        // The first click only selects the tile and brings up its preview; the second, on the
        // preview, completes or launches the lesson.
        Click(house->GetTile(lesson - 1));
        Click(house->GetPreview());
        LMLessonSummary* summary = keeper.CreateLessonSummary(1, 1, int32_t(lesson), 0, 0);
        ASSERT_NE(summary, nullptr);
        // Holding Shift isn't enough: with the switch off, the same key leads to a launch and the
        // lesson stays open.
        EXPECT_EQ(summary->IsCompleted(), c.completes);
        keeper.DeleteLessonSummary(summary);
        // A completion returns at once; a launch waits, busy, for its end.
        EXPECT_EQ(house->IsBusy(), !c.completes);
        if (house->IsBusy()) {
            // No launcher was registered here, so a single frame is enough to bring the house back
            // to idle for the next case.
            EXPECT_EQ(LearnHouseFrameProc(nullptr, 0), 1101);
            EXPECT_FALSE(house->IsBusy());
        }
    }
    // The keyboard is shut down before the saved state returns, while the flags it was started
    // with still hold.
    R0KeyboardShutdown();
    HostKeyReset();
    *R0SystemGetState() = saved;
}
