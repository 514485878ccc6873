// The build activities' screen on a fixture screen: categories, pages of
// icons, the page buttons, the choice slots, the prompts, the done button
// and the end of the activity.
#include "game/avatar/av_build_activity.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_ref.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_voice_prompts.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_object_element.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/interface_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kScreen = 0x81F00010;
constexpr uint32_t kDone = 0x82000001, kHelp = 0x82000002, kPrevious = 0x82000003,
                   kNext = 0x82000004, kMarker = 0x82000005;
constexpr uint32_t kShirts = 0x82000010, kHats = 0x82000011, kShoes = 0x82000012; // categories
// The slot ids run without a gap, so a slot's index is its id less this one: 0x82000023 is slot 3.
constexpr uint32_t kFirstSlot = 0x82000020; // choice slots 0 to 9
constexpr uint32_t kSlotType = 0x10C0000F;
// The low 16 bits are the element number in the "ObFm" record of the icon archive, here 0x100.
// WriteArchives must put the object at exactly that element.
constexpr uint32_t kIcon = 0x20C00100;      // a drawable icon
constexpr uint32_t kPlainIcon = 0x40100000; // the built-in base object: not drawable
constexpr uint32_t kPraise[] = {0x21A00200, 0x21A00201};
constexpr uint32_t kHelpPrompts[] = {0x21A00210, 0x21A00211, 0x21A00212};
constexpr uint32_t kPrepared = 0x80010000u;

// Stands in for a game's part. The activity template needs only the icon's id from it here, and
// the destructor counts deaths so that a test can tell that the activity deleted the parts it was
// given.
struct TestPart {
    uint32_t icon;
    uint32_t IconResourceId() const { return icon; }
    ~TestPart() { ++destroyed; }
    // The count is shared by the whole test program and outlives a fixture, so SetUp has to zero
    // it before each test.
    static inline int destroyed = 0;
};

// A subclass as the game's screens are: the main interface's slot items
// are the choice slots, and every part chosen is noted.
class TestActivity : public BuildActivity<TestPart> {
  public:
    // The slot is the place on the page, from 0 to 9, and not yet the part: OnPartChosen gets the
    // part's index in its category. GetType returns a signed number, so the id is made unsigned
    // before the range check; as signed numbers these ids would be negative. For an item that is
    // no slot, index is left untouched.
    bool GetChoiceIndex(UiItem* item, int32_t* index) override {
        const uint32_t id = uint32_t(item->GetType());
        if (id < kFirstSlot || id >= kFirstSlot + 10)
            return false;
        *index = int32_t(id - kFirstSlot);
        return true;
    }
    // The base version still runs, so a choice has its usual effect before its index is noted for
    // the tests.
    void OnPartChosen(int32_t index) override {
        BuildActivity<TestPart>::OnPartChosen(index);
        chosen.push_back(index);
    }
    std::vector<int32_t> chosen;
};

// Done can only be a plain function without a context, so its calls are counted in a global that
// SetUp zeroes.
int doneCalls = 0;
void Done() {
    ++doneCalls;
}

// Brings up what the activity needs to run without a window: the record preparers, the graphics
// manager, the sounds and two small archives in a sandbox. A test calls Open first, since Item,
// Click and Icons all go through interfaces that exist only from then on. Clicks are fed straight
// to HandleEvent, and results are read from the activity's fields, its items and the prompt
// channel.
class BuildActivityTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The preparers are in place before WriteArchives loads the icon's model and bounds
        // records. TearDown takes them out again so that they do not reach into other tests.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        ButtonsResetRunState();
        ASSERT_EQ(GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0), 0);
        GrTestSetChannelCamera(0, &camera); // render channel 0 keeps the mouse
        ASSERT_TRUE(sandbox.Ready());
        ASSERT_TRUE(sounds.Ready());
        for (uint32_t sound : kPraise)
            sounds.AddSound(sound, 1000);
        for (uint32_t sound : kHelpPrompts)
            sounds.AddSound(sound, 1000);
        WriteArchives();
        TestPart::destroyed = 0;
        doneCalls = 0;
        activity = std::make_unique<TestActivity>();
    }
    void TearDown() override {
        // The activity goes first, while the graphics manager and the scene services its
        // interfaces and objects belong to are still running.
        activity.reset();
        // The channel was given the address of a fixture member, so it must let go of it before
        // the fixture is destroyed.
        GrTestSetChannelCamera(0, nullptr);
        ButtonsResetRunState();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        SceneTest::TearDown();
    }

    // The screen's items (plain, without objects) and the icon's object.
    void WriteArchives() {
        std::vector<TestInterfaceItem> items;
        for (uint32_t id : {kDone, kHelp, kPrevious, kNext, kMarker, kShirts, kHats, kShoes})
            items.push_back(TestPlainItem(id));
        // Each slot gets an x of its own, 100 plus its number, at y 200. The marker test tells
        // slot 2 by its place, (102, 200).
        for (uint32_t slot = 0; slot < 10; ++slot)
            items.push_back(TestPlainItem(kFirstSlot + slot, 100 + int32_t(slot), 200));
        ASSERT_TRUE(TestWriteInterfaceArchive(sandbox.App() + "/screen.qvr",
                                              {{kScreen, TestInterfaceRecord(kScreen, items)}}));
        ASSERT_GE(RsResourceManager::LoadResourceFile("screen.qvr"), 0);

        BoundsShape sphere;
        sphere.kind = 1;
        sphere.radius = 1;
        ArchiveBytes bounds(false), model(false);
        bounds.Raw(BoundsRecordWriter(sphere).Bytes());
        model.Raw(FlipbookModelRecord({"Up", "Down", "Disabled"}));
        // The vector is made just long enough for the icon's number to be a valid index: 0x100 + 1
        // = 257 elements, of which only the last is filled.
        std::vector<ArchiveElement> objects((kIcon & 0xFFFF) + 1);
        objects[kIcon & 0xFFFF] = AnimObjectElement({}, {}, kPrepared, kPrepared | 1);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_DISK, 0,
                           objects);
        // The order counts: bounds are element 0 and the model element 1, matching kPrepared and
        // kPrepared | 1 in the icon's object above.
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0, {bounds, model});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/icons.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("icons.qvr"), 0);
    }

    // Opens the activity on the screen with the page size; the buttons get
    // objects (the category buttons their categories, the slots the slot
    // type); three categories: shirts of `shirts` parts, hats of one, no
    // shoes.
    void Open(uint32_t perPage, uint32_t shirts) {
        activity->Open(kScreen, kDone, kHelp, kPrevious, kNext, kMarker, kSlotType, perPage);
        UiInterface* ui = activity->GetMainInterface();
        ASSERT_NE(ui, nullptr);
        // The archive's items come without objects, and a click on an item without an object has
        // no effect, so the buttons must be given theirs before a test can click them.
        for (uint32_t id : {kDone, kHelp, kPrevious, kNext, kMarker})
            Give(id, 0);
        // The category number comes from the id's distance to the first category button: shirts 1,
        // hats 2, shoes 0x82000012 - 0x82000010 + 1 = 3.
        for (uint32_t id : {kShirts, kHats, kShoes})
            (*Give(id, 0))[BUILD_CATEGORY_KEY].SetS32(int32_t(id - kShirts + 1));
        for (uint32_t slot = 0; slot < 10; ++slot)
            Give(kFirstSlot + slot, kSlotType);
        // The parts are handed over with plain new; the activity owns them from here and deletes
        // them when it ends.
        for (uint32_t i = 0; i < shirts; ++i)
            activity->CategoryParts(1).push_back(new TestPart{kIcon});
        activity->CategoryParts(2).push_back(new TestPart{kIcon});
        // Selecting comes last because it builds the page of icons from the parts the category
        // holds at that moment. The button's id goes along so that this button becomes the one not
        // clickable.
        activity->SelectCategory(1, int32_t(kShirts));
    }
    // Returns the new object so that the caller can still set keys on it, as Open does for the
    // categories.
    ObPosition* Give(uint32_t id, uint32_t type) {
        ObPosition* object = RsResourceManager::CreatePositionObject();
        object->typeId = type;
        Item(id)->SetObject(object);
        return object;
    }
    UiItem* Item(uint32_t id) { return activity->GetMainInterface()->GetItem(int32_t(id)); }

    // A completed click on the item: pressed, then released over it, with
    // render channel 0's mouse released.
    void Click(UiItem* item) {
        // The pressed item is global state. Clearing it makes the click depend on its own press
        // and not on one left over from an earlier click.
        ButtonPressedItem = nullptr;
        // A choice needs the release in the channel's mouse state as well as in the event; with 0
        // here instead of 0x2, a slot click chooses nothing.
        GrGraphicsManagerSetChannelMouse(0, 0, 0, 0x2);
        // Two events make the click: 0x1 is the press and 0x2 the release, both over the same
        // item.
        for (uint32_t buttons : {0x1u, 0x2u}) {
            UiEvent event;
            event.kind = UI_EVENT_ITEM;
            event.action = UI_EVENT_OVER;
            event.item = item;
            event.ui = item->GetInterface();
            event.buttons = buttons;
            activity->HandleEvent(&event);
        }
    }
    void Click(uint32_t id) { Click(Item(id)); }
    int32_t Icons() const { return activity->GetChoiceList()->SizeOf(); }
    bool Enabled(uint32_t id) { return Item(id)->GetCursorInteractive() != 0; }
    // The sound channel 1 plays (-1 none); channel 1 is stopped afterwards.
    static uint32_t Prompt() {
        // The sound is read before the stop, which would lose it. Stopping then makes the next
        // call report only what was started since. No sound comes back as 0xFFFFFFFF, the unsigned
        // form of -1.
        const uint32_t sound = SnSoundManager::GetSoundID(BUILD_PROMPT_CHANNEL);
        SnSoundManager::Stop(BUILD_PROMPT_CHANNEL);
        return sound;
    }

    // Members are destroyed in reverse order, so the graphics scope, declared first, outlasts the
    // camera, the sandbox and the sounds.
    GrManagerScope graphics;
    ObCamera camera;
    LocationSandbox sandbox;
    TestSoundScope sounds;
    std::unique_ptr<TestActivity> activity;
};

} // namespace

TEST_F(BuildActivityTest, OpeningMakesBothInterfacesAndTakesTheItems) {
    activity->Open(kScreen, kDone, kHelp, BUILD_NO_ITEM, kNext, kMarker, kSlotType, 8);
    UiInterface* ui = activity->GetMainInterface();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetType(), int32_t(kScreen));
    EXPECT_EQ(ui->Capacity(), ui->SizeOf() + 8); // room for a page of icons
    UiInterface* list = activity->GetChoiceList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Capacity(), 8);
    for (UiInterface* screen : {ui, list}) {
        int32_t width = 0, height = 0;
        screen->GetNativeResolution(&width, &height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        EXPECT_TRUE(screen->GetCursorInteractive());
        EXPECT_EQ(screen->GetEventListener(), activity.get());
    }
    EXPECT_EQ(activity->doneButton, Item(kDone));
    EXPECT_EQ(activity->helpButton, Item(kHelp));
    EXPECT_EQ(activity->previousPageButton, nullptr); // not asked for
    EXPECT_EQ(activity->nextPageButton, Item(kNext));
    EXPECT_EQ(activity->highlightMarker, Item(kMarker));
    EXPECT_EQ(activity->choicesPerPage, 8u);
    EXPECT_EQ(activity->choiceSlotType, kSlotType);
}

TEST_F(BuildActivityTest, PagesShowTheirIconsAndThePageButtonsFollow) {
    struct Case {
        uint32_t category, button; // the category button clicked
        uint32_t page;             // next-page clicks after it
        int32_t icons;
        bool previous, next;
    };
    // The rows share one activity and each starts where the one before stopped. The last must
    // leave page 1 of the shirts showing, since the step back after the loop starts from there.
    const Case cases[] = {
        {3, kShoes, 0, 0, false, false}, // no parts: an empty page
        {2, kHats, 0, 1, false, false},
        {1, kShirts, 0, 8, false, true}, // 9 parts, 8 a page
        {1, kShirts, 1, 1, true, false},
    };
    Open(8, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.category << " " << c.page);
        Click(c.button);
        for (uint32_t i = 0; i < c.page; ++i)
            Click(kNext);
        EXPECT_EQ(activity->currentCategory, c.category);
        EXPECT_EQ(activity->page, int32_t(c.page));
        EXPECT_EQ(Icons(), c.icons);
        EXPECT_EQ(Enabled(kPrevious), c.previous);
        EXPECT_EQ(Enabled(kNext), c.next);
        // A page button with nowhere to go is only made unclickable; it stays on the screen.
        EXPECT_TRUE(Item(kPrevious)->GetVisibility());
        EXPECT_TRUE(Item(kNext)->GetVisibility());
        // The selected category's button is the one not clickable.
        for (uint32_t button : {kShirts, kHats, kShoes})
            EXPECT_EQ(Enabled(button), button != c.button) << std::hex << button;
    }
    // Back a page: the first eight again.
    Click(kPrevious);
    EXPECT_EQ(activity->page, 0);
    EXPECT_EQ(Icons(), 8);
    // Every icon shows the part's object.
    for (int32_t i = 0; i < Icons(); ++i) {
        UiItem* icon = activity->GetChoiceList()->GetItemAt(i);
        ASSERT_NE(icon->GetObject(), nullptr);
        EXPECT_EQ(icon->GetObject()->GetType(), kIcon);
        EXPECT_TRUE(icon->GetVisibility());
    }
}

TEST_F(BuildActivityTest, IconsStandInTwoColumnsFromOneRowStepBelowTheFirstRow) {
    // The layout is set before Open, because Open already places the first page's icons.
    activity->firstColumnX = 100;
    activity->firstRowY = 50;
    activity->columnStep = 60;
    activity->rowStep = 40;
    Open(10, 9);
    ASSERT_EQ(Icons(), 9);
    std::vector<std::pair<int32_t, int32_t>> places;
    for (int32_t i = 0; i < Icons(); ++i) {
        int32_t x = 0, y = 0;
        activity->GetChoiceList()->GetItemAt(i)->GetPosition(&x, &y);
        places.emplace_back(x, y);
    }
    // Sorted by row and then by column, so the test does not depend on the order in which the list
    // keeps its icons.
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    // Icon i stands at x = 100 + 60 * (i % 2) and y = 50 + 40 * (i / 2 + 1). The first is at (100,
    // 90), one row step below firstRowY, and the ninth, i = 8, is alone in its row at (100, 250).
    const std::vector<std::pair<int32_t, int32_t>> expected = {{100, 90},  {160, 90},  {100, 130},
                                                               {160, 130}, {100, 170}, {160, 170},
                                                               {100, 210}, {160, 210}, {100, 250}};
    EXPECT_EQ(places, expected);
}

TEST_F(BuildActivityTest, ChoicesReachTheSubclassAndEveryFifthPraises) {
    Open(8, 9);
    activity->praisePrompts.assign(std::begin(kPraise), std::end(kPraise));
    // Fifteen choices on page 0: the praise prompts in turn, wrapping.
    for (uint32_t n = 1; n <= 15; ++n) {
        // The slots are used in turn, 1 to 7 and then 0. On page 0 the slot is also the part's
        // index, so the fifteenth choice, 15 % 8, is part 7.
        Click(kFirstSlot + n % 8);
        // Choices 5, 10 and 15 give prompts 0, 1 and 0 again; the others must leave the channel
        // silent.
        const uint32_t expected = n % 5 != 0 ? 0xFFFFFFFFu : kPraise[(n / 5 - 1) % 2];
        EXPECT_EQ(Prompt(), expected) << n;
    }
    EXPECT_EQ(activity->chosen.size(), 15u);
    EXPECT_EQ(activity->chosen.back(), 7);

    // Page 1 holds one part: slot 0 is part 8, slot 3 is none.
    Click(kNext);
    activity->chosen.clear();
    // The part's index is page * choicesPerPage + slot: 1 * 8 + 0 = 8, the last of nine. Slot 3
    // would be part 11, which does not exist, so that click is dropped.
    Click(kFirstSlot);
    Click(kFirstSlot + 3);
    EXPECT_EQ(activity->chosen, std::vector<int32_t>{8});
    // A slot of an empty page chooses nothing.
    Click(kShoes);
    Click(kFirstSlot);
    EXPECT_EQ(activity->chosen, std::vector<int32_t>{8});
    // Without a mouse release in render channel 0 nothing is chosen.
    Click(kShirts);
    ButtonPressedItem = nullptr;
    for (uint32_t buttons : {0x1u, 0x2u}) {
        // The events still carry press and release, but the channel's mouse reports none, and that
        // alone must keep the choice from happening.
        GrGraphicsManagerSetChannelMouse(0, 0, 0, 0);
        UiEvent event;
        event.item = Item(kFirstSlot);
        event.ui = event.item->GetInterface();
        event.action = UI_EVENT_OVER;
        event.buttons = buttons;
        activity->HandleEvent(&event);
    }
    EXPECT_EQ(activity->chosen, std::vector<int32_t>{8});
}

TEST_F(BuildActivityTest, WithoutPraisePromptsTheFifthChoicePlaysNothing) {
    Open(8, 9);
    for (uint32_t n = 1; n <= 5; ++n)
        Click(kFirstSlot);
    EXPECT_EQ(Prompt(), 0xFFFFFFFFu);
    // The count starts over at the fifth choice even when there is no prompt to play.
    EXPECT_EQ(activity->choiceCount, 0u);
    EXPECT_EQ(activity->chosen.size(), 5u);
}

TEST_F(BuildActivityTest, HelpCyclesItsPromptsAndDoneRunsTheCallbackWhenSet) {
    Open(8, 9);
    // No help prompts: nothing.
    Click(kHelp);
    EXPECT_EQ(Prompt(), 0xFFFFFFFFu);
    activity->helpPrompts.assign(std::begin(kHelpPrompts), std::end(kHelpPrompts));
    // Four clicks on three prompts show the wrap: the fourth plays prompt 0 again. The earlier
    // click on the empty list used up no turn, so the first one here plays prompt 0.
    for (uint32_t n = 0; n < 4; ++n) {
        Click(kHelp);
        EXPECT_EQ(Prompt(), kHelpPrompts[n % 3]) << n;
    }
    // A done click without a callback does nothing; with one it runs it.
    Click(kDone);
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(activity->page, 0);
    activity->SetDoneCallback(Done);
    Click(kDone);
    EXPECT_EQ(doneCalls, 1);
    // A click on an item without an object does nothing further.
    Item(kHelp)->SetObject(nullptr);
    // The help prompts are still set, so the silence can only come from the missing object.
    Click(kHelp);
    EXPECT_EQ(Prompt(), 0xFFFFFFFFu);
}

TEST_F(BuildActivityTest, TheMarkerFollowsTheChoiceSlotsOfTheMainInterface) {
    Open(8, 9);
    UiItem* marker = Item(kMarker);
    // Hidden first, so that the enter event has to be what shows it.
    marker->SetVisibility(false);
    const auto send = [&](UiItem* item, uint16_t action) {
        UiEvent event;
        event.item = item;
        event.ui = item->GetInterface();
        event.action = action;
        activity->HandleEvent(&event);
    };
    send(Item(kFirstSlot + 2), UI_EVENT_ENTER);
    EXPECT_TRUE(marker->GetVisibility());
    // The type is that of the object Open gave the slot, not the id of the item.
    EXPECT_EQ(activity->hoveredSlotType, kSlotType);
    int32_t x = 0, y = 0;
    marker->GetPosition(&x, &y);
    EXPECT_EQ(x, 102);
    EXPECT_EQ(y, 200);
    // Another item moves nothing; a leave hides it.
    send(Item(kHelp), UI_EVENT_OVER);
    marker->GetPosition(&x, &y);
    EXPECT_EQ(x, 102);
    send(Item(kFirstSlot + 2), UI_EVENT_LEAVE);
    EXPECT_FALSE(marker->GetVisibility());
    EXPECT_EQ(activity->hoveredSlotType, 0u);
    // Icons of the choice list are not the main interface's.
    send(activity->GetChoiceList()->GetItemAt(0), UI_EVENT_ENTER);
    // The leave event before this hid the marker, so it would show here if the icon's enter had
    // been taken for a slot's.
    EXPECT_FALSE(marker->GetVisibility());
}

TEST_F(BuildActivityTest, TheEndTakesEveryItemInterfaceAndPart) {
    Open(8, 9);
    activity->CategoryParts(7).push_back(new TestPart{kPlainIcon});
    // Category 7 has no button on this screen, so there is none to make unclickable.
    activity->SelectCategory(7, BUILD_NO_ITEM);
    ASSERT_EQ(Icons(), 1);
    // A part whose icon cannot be drawn still gets its item on the page; only the object is left
    // out.
    EXPECT_EQ(activity->GetChoiceList()->GetItemAt(0)->GetObject(), nullptr); // not drawable
    activity->SelectCategory(1, int32_t(kShirts));
    GrGraphicsManagerAddInterface(0, activity->GetMainInterface());
    GrGraphicsManagerAddInterface(0, activity->GetChoiceList());
    ASSERT_EQ(GrGraphicsManagerGetInterfaceCount(0), 2);
    // The reference does not keep the object alive: it reads null once the object is gone, which
    // is how the end of the icon is seen below.
    ObRef icon(activity->GetChoiceList()->GetItemAt(0)->GetObject());
    ASSERT_NE(icon.Get(), nullptr);
    activity.reset();
    EXPECT_EQ(GrGraphicsManagerGetInterfaceCount(0), 0);
    // Nine shirts, one hat and the plain part of category 7 make 11, so parts of categories not on
    // show are deleted too.
    EXPECT_EQ(TestPart::destroyed, 11);
    EXPECT_EQ(icon.Get(), nullptr);
}
