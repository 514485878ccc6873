// U3D menus over a screen's interface (rows in cells, scrolling, selection,
// markers, row items from resources) and pop-up boxes over their parent
// (opening, sliding, close items, paused sounds).
#include "engine/graphics/u3d_menu.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A menu whose row items are plain items named by their row value.
class ValueMenu : public U3DMenu {
  public:
    // The row's value becomes the item's type id, which is how Shown reads the rows back. Going
    // through the screen also puts the item into its interface, where the tests count it.
    UiItem* CreateRowItem(uint32_t value, int32_t priority) override {
        UiItem* item = screen->CreateObjectItem(nullptr, priority, U3D_NO_SOUND);
        if (item != nullptr) {
            item->typeId = int32_t(value);
            ++made;
        }
        return item;
    }
    void OnAccept() override { ++accepted; }
    // Opens up the base's protected flag for the tests.
    void SetPageScrolling(bool on) { pageScrolling = on ? 1 : 0; }
    int32_t made = 0, accepted = 0;
};

class U3DMenuTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        EvEventManager::Tick(0); // the frames' times count from here
        ASSERT_EQ(screen.Open(-1, -1, 64), 0);
        ui = screen.GetInterface();
        // The button ids start at 200 to stay clear of the row values, which are type ids too and
        // start from 0.
        back = Button(200);
        forward = Button(201);
        accept = Button(202);
        remove = Button(203);
    }
    void TearDown() override {
        screen.Close(true);
        SceneTest::TearDown();
    }
    UiItem* Button(int32_t id) {
        auto* item = new UiItem;
        item->typeId = id;
        EXPECT_TRUE(ui->Add(item));
        return item;
    }
    // A menu of `cells` cells 100 pixels apart over rows 0, 1, ... on the
    // screen; the screen deletes it when it closes.
    ValueMenu* Menu(int32_t cells, uint32_t rowCount) {
        // Init also adds the menu to the screen, so the tests neither call AddMenu nor delete the
        // menu.
        auto* menu = new ValueMenu;
        menu->Init(back, forward, cells, &screen, nullptr, nullptr);
        // Cell i lies at y = 20 + 100 * i, so four cells are at 20, 120, 220 and 320.
        menu->SetCellLayout(10, 20, 0, 100, 0, 0); // one column, downwards
        menu->SetAcceptButton(accept);
        menu->SetDeleteButton(remove);
        // Each value starts out equal to its row number. After a removal the two differ, which
        // shows whether a test is looking at a row's place or at its value.
        for (uint32_t row = 0; row < rowCount; ++row)
            EXPECT_TRUE(menu->AddRow(row));
        return menu;
    }
    // The row values shown, in cell order.
    static std::vector<int32_t> Shown(U3DMenu* menu) {
        std::vector<int32_t> values;
        for (UiItem* item : menu->GetRowItems())
            values.push_back(item->GetType());
        return values;
    }
    // A copy of the pointers, so that a test can compare the items before and after a change. Some
    // may have been deleted by then and must only be compared, not used.
    static std::vector<UiItem*> Items(U3DMenu* menu) {
        std::vector<UiItem*> items;
        for (UiItem* item : menu->GetRowItems())
            items.push_back(item);
        return items;
    }
    static int32_t Y(UiItem* item) {
        int32_t x = 0, y = 0;
        item->GetPosition(&x, &y);
        return y;
    }

    U3DInterface screen;
    UiInterface* ui = nullptr;
    UiItem *back = nullptr, *forward = nullptr, *accept = nullptr, *remove = nullptr;
};

} // namespace

TEST_F(U3DMenuTest, ScrollingOneRowKeepsTheShownItemsAndMakesOneNew) {
    ValueMenu* menu = Menu(4, 10);
    menu->Show(true, 0, false);
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(back->GetCursorInteractive());
    EXPECT_TRUE(forward->GetCursorInteractive());
    const std::vector<UiItem*> before = Items(menu);
    const int32_t items = ui->SizeOf();

    // Showing the menu made four items, so the count starts again for the scroll alone.
    menu->made = 0;
    menu->ScrollForward(1);
    EXPECT_EQ(menu->GetFirstRow(), 1);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{1, 2, 3, 4}));
    const std::vector<UiItem*> after = Items(menu);
    // The same pointers, one cell further up: the last three items from before are now the first
    // three.
    EXPECT_EQ(std::vector<UiItem*>(after.begin(), after.begin() + 3),
              std::vector<UiItem*>(before.begin() + 1, before.end()));
    EXPECT_EQ(menu->made, 1);
    EXPECT_EQ(ui->SizeOf(), items); // the top row's item is gone
    std::vector<int32_t> ys;
    for (UiItem* item : after)
        ys.push_back(Y(item));
    // The kept items were moved up a cell, and the new one took the last place.
    EXPECT_EQ(ys, (std::vector<int32_t>{20, 120, 220, 320}));
    EXPECT_TRUE(back->GetCursorInteractive());

    // Back again: the new row goes in front.
    menu->ScrollBack(1);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(menu->GetRowIndex(Items(menu)[2]), 2);

    menu->ScrollToEnd();
    // Ten rows less four cells makes 6 the last first row. Larger values are cut to it and
    // negative ones to 0.
    EXPECT_EQ(menu->GetFirstRow(), 6);
    menu->SetFirstRow(8);
    EXPECT_EQ(menu->GetFirstRow(), 6);
    menu->SetFirstRow(-3);
    EXPECT_EQ(menu->GetFirstRow(), 0);
    menu->SetFirstRow(6);
    menu->Show(true, 0, false); // shown again from the new first row
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{6, 7, 8, 9}));
    EXPECT_FALSE(forward->GetCursorInteractive());
    menu->ScrollForward(1); // at the end: nothing
    EXPECT_EQ(menu->GetFirstRow(), 6);
}

TEST_F(U3DMenuTest, PageScrollingMovesByTheCellsAndStopsAtRowZero) {
    ValueMenu* menu = Menu(4, 10);
    menu->SetPageScrolling(true);
    menu->Show(true, 0, false);
    EXPECT_TRUE(menu->OnClick(forward));
    // A page is as many rows as there are cells, so 0 goes to 4.
    EXPECT_EQ(menu->GetFirstRow(), 4);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{4, 5, 6, 7}));

    menu->SetFirstRow(2);
    menu->Show(true, 0, false);
    // Four rows back from 2 would be -2, so the scroll stops at 0. Rows 2 and 3 were already
    // shown, and rows 0 and 1 must be put in front of them in the right order.
    EXPECT_TRUE(menu->OnClick(back));
    EXPECT_EQ(menu->GetFirstRow(), 0);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 1, 2, 3})); // in row order
    EXPECT_EQ(menu->GetRowIndex(Items(menu)[0]), 0);
    EXPECT_FALSE(back->GetCursorInteractive());

    // A closed menu does not scroll.
    menu->Show(false, 0, false);
    menu->ScrollForward(4);
    EXPECT_EQ(menu->GetFirstRow(), 0);
    EXPECT_TRUE(Shown(menu).empty());
}

TEST_F(U3DMenuTest, MoreCellsThanRowsKeepsRowZeroAndDisablesBothScrollButtons) {
    ValueMenu* menu = Menu(6, 3);
    for (int32_t i = 0; i < 6; ++i) {
        UiItem* cell = Button(50 + i);
        cell->SetPriority(40);
    }
    // Takes the items with type ids 50 to 55 as the cells, counting up from the id given.
    menu->UseCells(50);
    menu->Show(true, 0, false);
    menu->Show(true, 0, false); // showing again makes no second set
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(menu->GetFirstRow(), 0);
    EXPECT_FALSE(back->GetCursorInteractive());
    EXPECT_FALSE(forward->GetCursorInteractive());
    menu->ScrollToEnd();
    // Three rows less six cells would be -3, so the end is held at row 0.
    EXPECT_EQ(menu->GetFirstRow(), 0);

    // Cells with a row take the clicks in its place; the others are hidden.
    for (int32_t i = 0; i < 6; ++i) {
        UiItem* cell = ui->GetItem(50 + i);
        EXPECT_EQ(cell->GetVisibility() != 0, i < 3) << i;
        EXPECT_EQ(cell->GetCursorInteractive() != 0, i < 3) << i;
    }
    for (UiItem* item : Items(menu)) {
        EXPECT_FALSE(item->GetCursorInteractive());
        // One below the cell's priority of 40.
        EXPECT_EQ(item->GetPriority(), 39);
    }
    EXPECT_TRUE(menu->OnClick(ui->GetItem(52)));
    // Cell 52 is the third one, which stands for row 2.
    EXPECT_EQ(menu->GetSelectedIndex(), 2);
    EXPECT_EQ(menu->GetSelectedItem(), Items(menu)[2]);
    uint32_t value = 0;
    EXPECT_TRUE(menu->GetRowValue(ui->GetItem(51), &value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(menu->GetRowValue(ui->GetItem(54), &value)); // an empty cell
}

TEST_F(U3DMenuTest, DeletingRowsKeepsTheSelectionOnItsRow) {
    ValueMenu* menu = Menu(4, 10);
    UiItem* marker = Button(210);
    menu->SetSelectionMarker(marker, 5, 6);
    menu->Show(true, 0, false);
    EXPECT_EQ(menu->GetSelectedIndex(), -1);
    menu->Select(2);
    EXPECT_TRUE(accept->GetCursorInteractive());
    EXPECT_TRUE(remove->GetCursorInteractive());
    EXPECT_TRUE(marker->GetVisibility());
    // The marker's offset is added to the cell's place: 20 + 2 * 100 + 6 = 226.
    EXPECT_EQ(Y(marker), 226);
    EXPECT_TRUE(screen.IsItemSelected(Items(menu)[2]));

    // The selected row: nothing selected, accept and delete disabled.
    EXPECT_TRUE(menu->OnClick(remove));
    EXPECT_EQ(menu->GetSelectedIndex(), -1);
    EXPECT_FALSE(accept->GetCursorInteractive());
    EXPECT_FALSE(remove->GetCursorInteractive());
    EXPECT_FALSE(marker->GetVisibility());
    EXPECT_EQ(menu->GetRowCount(), 9u);
    // Value 2 is gone, and value 5 has not come up yet only because four cells are full again with
    // 0, 1, 3 and 4.
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 1, 3, 4}));

    // A row above the selection: the same row stays selected.
    menu->Select(3); // value 4
    UiItem* selected = menu->GetSelectedItem();
    EXPECT_TRUE(menu->RemoveRow(1, true));
    // Removing row 1 moves the selected value 4 from row 3 to row 2. The item is the same one as
    // before, and the marker follows it up a cell, from 326 to 226.
    EXPECT_EQ(menu->GetSelectedIndex(), 2);
    EXPECT_EQ(menu->GetSelectedItem(), selected);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{0, 3, 4, 5}));
    EXPECT_EQ(Y(marker), 226);

    // A row above the shown ones: the shown rows move up with the table.
    menu->ScrollForward(2);
    EXPECT_EQ(Shown(menu), (std::vector<int32_t>{4, 5, 6, 7}));
    // The selected index counts rows of the table, not cells: value 4 is now in the first cell but
    // still in row 2.
    EXPECT_EQ(menu->GetSelectedIndex(), 2);
    EXPECT_TRUE(menu->RemoveRow(0, true));
    // The table has lost a row above the shown ones, so the first row goes from 2 to 1 and the
    // cells keep showing the same values.
    EXPECT_EQ(menu->GetFirstRow(), 1);
    EXPECT_EQ(menu->GetSelectedIndex(), 1);
    uint32_t value = 0;
    EXPECT_TRUE(menu->GetRowValue(Items(menu)[0], &value));
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(menu->FindRow(4), 1);
    EXPECT_EQ(menu->FindRow(0), -1);
    // The selection has survived both removals, so accept still has a row to work on.
    EXPECT_TRUE(menu->OnClick(accept));
    EXPECT_EQ(menu->accepted, 1);
}

TEST_F(U3DMenuTest, OutOfRangeRowsChangeNothing) {
    ValueMenu* menu = Menu(4, 10);
    menu->Show(true, 0, false);
    const std::vector<UiItem*> shown = Items(menu);
    menu->DeleteSelected(); // nothing selected
    // Below the first row, exactly one past the last, and beyond that.
    for (int32_t index : {-1, 10, 11}) {
        EXPECT_FALSE(menu->RemoveRow(index, true)) << index;
    }
    EXPECT_EQ(menu->GetRowCount(), 10u);
    EXPECT_EQ(Items(menu), shown);
    uint32_t value = 77;
    EXPECT_FALSE(menu->GetRowValueAt(10, &value));
    EXPECT_FALSE(menu->GetRowValueAt(-1, &value));
    // The 77 is still there, so a failed lookup does not touch the caller's value.
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(menu->GetRowValueAt(9, &value));
    EXPECT_EQ(value, 9u);
    // An item that is no row item is deleted when asked, and nothing else.
    UiItem* other = Button(99);
    EXPECT_FALSE(menu->RemoveRowItem(other, true));
    EXPECT_EQ(ui->GetItem(99), nullptr);
    EXPECT_EQ(menu->GetRowCount(), 10u);
    menu->ScrollBack(1); // at row 0
    EXPECT_EQ(Items(menu), shown);
    EXPECT_FALSE(menu->OnClick(nullptr));
}

TEST_F(U3DMenuTest, TheHoverMarkerFollowsShownRowItems) {
    ValueMenu* menu = Menu(4, 10);
    UiItem* marker = Button(211);
    menu->SetHoverMarker(marker, -2, 3);
    menu->Show(true, 0, false);
    UiItem* row = Items(menu)[1];
    EXPECT_TRUE(menu->OnEnter(row));
    EXPECT_TRUE(marker->GetVisibility());
    // The marker's offset is added to the second cell's place: 20 + 100 + 3 = 123.
    EXPECT_EQ(Y(marker), 123);
    EXPECT_FALSE(menu->OnLeave(back));
    EXPECT_TRUE(marker->GetVisibility());
    // The marker goes away although the answer is false, so the answer does not say whether
    // anything changed.
    EXPECT_FALSE(menu->OnLeave(row));
    EXPECT_FALSE(marker->GetVisibility());
    EXPECT_TRUE(menu->OnEnter(row));
    // Entering something that is no row item hides the marker even when no leave came first.
    EXPECT_FALSE(menu->OnEnter(back));
    EXPECT_FALSE(marker->GetVisibility());
    // The hovered row scrolled out is forgotten.
    EXPECT_TRUE(menu->OnEnter(Items(menu)[0]));
    // This scroll deletes the item of row 0, so the menu must drop its pointer to the hovered item
    // as well as hide the marker.
    menu->ScrollForward(1);
    EXPECT_FALSE(marker->GetVisibility());
    EXPECT_FALSE(menu->OnLeave(Items(menu)[0]));
    EXPECT_FALSE(menu->OnHeld(row));
}

TEST_F(U3DMenuTest, ClosingHidesTheMenuLeavesTheScreenAndDeletesWhatItMade) {
    const int32_t buttons = ui->SizeOf();
    auto* menu = new ValueMenu;
    UiItem* trigger = Button(220);
    menu->Init(back, forward, 3, &screen, trigger, nullptr);
    EXPECT_TRUE(trigger->GetCursorInteractive());
    EXPECT_EQ(menu->GetTriggerItem(), trigger);
    menu->CreateCells(0x7FFFFFF0u, 30, 0, 0); // no such object: plain cells
    for (uint32_t row = 0; row < 5; ++row)
        menu->AddRow(row);
    // The 1 is the trigger and the 3 are the cells. Row items are not made until the menu is
    // shown.
    EXPECT_EQ(ui->SizeOf(), buttons + 1 + 3);
    // The screen opens it from its trigger and routes clicks to it.
    EXPECT_TRUE(screen.OnUnhandledClick(trigger));
    EXPECT_TRUE(menu->IsOpen());
    // Three cells show three of the five rows, so three more items have come in.
    EXPECT_EQ(ui->SizeOf(), buttons + 1 + 3 + 3);
    EXPECT_TRUE(screen.OnItemClicked(forward));
    // Without page scrolling a click on the button moves by a single row.
    EXPECT_EQ(menu->GetFirstRow(), 1);

    menu->Close(true);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(ui->SizeOf(), buttons + 1); // row items and cells gone
    // Close has already taken the menu off the screen. The screen no longer deletes it, which is
    // why the test does so at the end.
    EXPECT_FALSE(screen.RemoveMenu(menu));
    // The same click that scrolled the menu before now finds no one to take it.
    EXPECT_FALSE(screen.OnItemClicked(forward));
    delete menu;
}

namespace {

// Row items through the game's icon service, recorded.
struct IconCall {
    uint32_t texture, object, size;
    int32_t priority;
    bool centred;
};
std::vector<IconCall> g_icons;
// A plain function has no test to report to, so the calls are kept in a global list that the test
// clears first.
UiItem* MakeIcon(uint32_t texture, uint32_t object, uint32_t size, int32_t priority, bool centred) {
    g_icons.push_back({texture, object, size, priority, centred});
    return new UiItem(priority);
}

} // namespace

TEST_F(U3DMenuTest, RowItemsComeFromTexturesOrObjects) {
    g_icons.clear();
    R0ApplicationServices services{};
    services.CreateIconItem = MakeIcon;
    EngineSetApplicationServices(&services);
    auto* menu = new U3DMenu;
    menu->Init(nullptr, nullptr, 4, &screen, nullptr, nullptr);
    menu->SetIconStyle(64, 0x1234);
    menu->SetBasePriority(12);
    menu->SetCellLayout(0, 0, 50, 0, 2.0f, 0);
    // Both ids have 5 in their low 20 bits and differ only above them, so the choice between an
    // icon and an object has to come from the upper part.
    const uint32_t texture = (29u << 20) | 5u, object = (30u << 20) | 5u;
    menu->AddRow(texture);
    menu->AddRow(object);
    menu->Show(true, 0, false);
    // One call for two rows: the object row does not go through the icon service.
    ASSERT_EQ(g_icons.size(), 1u);
    EXPECT_EQ(g_icons[0].object, 0x1234u);
    EXPECT_EQ(g_icons[0].size, 64u);
    EXPECT_EQ(g_icons[0].priority, 12);
    EXPECT_TRUE(g_icons[0].centred);
    ASSERT_EQ(menu->GetRowItems().GetCount(), 2u);
    UiItem* objectRow = Items(menu)[1];
    EXPECT_EQ(objectRow->GetObject(), nullptr); // no such object
    EXPECT_EQ(objectRow->GetPriority(), 12);
    MpVector3D scale;
    objectRow->GetScale(&scale);
    // The 2.0 given to SetCellLayout scales x and z, while y gets 0.
    EXPECT_EQ(scale.x, 2.0f);
    EXPECT_EQ(scale.y, 0.0f);
    EXPECT_EQ(scale.z, 2.0f);
    // Closed here and not left to TearDown, so that the menu and its items go while the icon
    // service is still set.
    screen.Close(true);
    EngineSetApplicationServices(nullptr);
}

// ---- Pop-up boxes ----

namespace {

class U3DPopupBoxTest : public U3DMenuTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sounds.Ready());
        U3DMenuTest::SetUp();
        opener = Button(7);
        opener->SetCursorInteractive(true);
        box = new U3DPopupBoxBase;
        // Type id 7 on the parent opens the box, and type ids 8 and 9 inside it close it. Setup
        // also puts the box on the parent, which deletes it when the screen closes in TearDown.
        box->Setup(-1, &screen, true, 7, 8, 9);
        box->SetCapacity(8);
    }
    // One frame of `ms` milliseconds for the box.
    void Step(uint32_t ms) {
        // The clock moves before Tick, so that the box's Update sees a frame of this length.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        box->Update();
    }
    bool ParentBlocked() { return ui->GetCursorInteractive() == 0; }
    // A close item of the box's interface, with an animated object or none.
    UiItem* CloseItem(int32_t id, bool animated) {
        auto* item = new UiItem;
        item->typeId = id;
        if (animated)
            item->SetObject(new ObAnim);
        // The box has an interface only while it is open, so this must not be called before it is
        // opened.
        EXPECT_TRUE(box->GetInterface()->Add(item));
        return item;
    }

    TestSoundScope sounds; // the box's parent deletes the box before it goes
    UiItem* opener = nullptr;
    U3DPopupBoxBase* box = nullptr;
};

} // namespace

TEST_F(U3DPopupBoxTest, TheParentsTriggerOpensTheBoxAndACloseItemClosesIt) {
    EXPECT_FALSE(box->IsInChannel());
    EXPECT_TRUE(screen.OnUnhandledClick(opener));
    EXPECT_TRUE(box->IsBoxOpen());
    EXPECT_TRUE(box->IsInChannel());
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(box->GetInterface()->Capacity(), 8);
    EXPECT_EQ(box->GetParent(), &screen);
    // While the box is open the parent's whole interface ignores the mouse, and the item that
    // opened the box is disabled on top of that.
    EXPECT_TRUE(ParentBlocked());
    EXPECT_EQ(screen.GetItemState(opener), U3D_STATE_DISABLED);
    EXPECT_FALSE(box->SetOpen(true, opener)); // already open

    // A close item whose object is not animated does not close the box, nor
    // does an animated item of another type.
    EXPECT_FALSE(box->OnUnhandledClick(CloseItem(8, false)));
    EXPECT_FALSE(box->OnUnhandledClick(CloseItem(5, true)));
    EXPECT_TRUE(box->IsBoxOpen());
    // The answer is false although the click closed the box, so the checks below look at the box
    // itself.
    EXPECT_FALSE(box->OnUnhandledClick(CloseItem(9, true)));
    EXPECT_FALSE(box->IsBoxOpen());
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(ParentBlocked());
    EXPECT_EQ(screen.GetItemState(opener), U3D_STATE_UP);
    EXPECT_FALSE(box->SetOpen(false, nullptr));
}

TEST_F(U3DPopupBoxTest, ASlidingBoxStaysOpenUntilItsSlideOutEnds) {
    // The box starts at -400 and moves 1000 a second, so 200 ms bring it to -200.
    box->SetSlide(true, -400.0f, 1000.0f);
    ASSERT_TRUE(box->SetOpen(true, opener));
    EXPECT_NEAR(box->GetSlideOffset(), -400.0f, 0.01f);
    UiInterface* own = box->GetInterface();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->GetCursorInteractive());
    int32_t x = 0, y = 0;
    own->GetOffset(&x, &y);
    EXPECT_EQ(x, -400);
    Step(200);
    EXPECT_NEAR(box->GetSlideOffset(), -200.0f, 0.01f);
    EXPECT_FALSE(own->GetCursorInteractive());
    EXPECT_TRUE(ParentBlocked());
    // Another 300 would reach 100, but the slide is held at 0. From here on the box takes the
    // mouse.
    Step(300); // past 0: in
    EXPECT_NEAR(box->GetSlideOffset(), 0.0f, 0.01f);
    EXPECT_TRUE(own->GetCursorInteractive());
    EXPECT_TRUE(ParentBlocked());

    // True means that the slide out has begun. The interface stays open and the parent blocked
    // until the slide ends.
    ASSERT_TRUE(box->SetOpen(false, nullptr));
    EXPECT_FALSE(own->GetCursorInteractive());
    for (int32_t i = 0; i < 3; ++i) {
        Step(100);
        EXPECT_TRUE(box->IsOpen()) << i;
        EXPECT_TRUE(ParentBlocked()) << i;
    }
    own->GetOffset(&x, &y);
    EXPECT_EQ(x, -300);
    // 200 more from -300 would be -500, which is past the -400 it started from.
    Step(200); // past the start offset: closed
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(ParentBlocked());
    EXPECT_EQ(screen.GetItemState(opener), U3D_STATE_UP);
}

TEST_F(U3DPopupBoxTest, AnOpenBoxPausesEverySoundUntilItCloses) {
    sounds.AddSound(3, 5000, 3);
    sounds.AddSound(4, 5000, 4);
    const uint16_t first = SnSoundManager::PlayDefault(3, nullptr);
    const uint16_t second = SnSoundManager::PlayDefault(4, nullptr);
    ASSERT_NE(first, second);
    // A function and not a value, so that each check reads the channels anew.
    const auto paused = [&] {
        return std::vector<bool>{SnSoundManager::GetChannel(first)->paused != 0,
                                 SnSoundManager::GetChannel(second)->paused != 0};
    };
    // Opened without an item, so there is no opener to disable or to enable again.
    ASSERT_TRUE(box->SetOpen(true, nullptr));
    EXPECT_EQ(paused(), (std::vector<bool>{true, true}));
    ASSERT_TRUE(box->SetOpen(false, nullptr));
    EXPECT_EQ(paused(), (std::vector<bool>{false, false}));

    // A box closed with its parent, in the middle of sliding out, gives
    // the sounds and the parent back too.
    box->SetSlide(true, -100.0f, 100.0f);
    ASSERT_TRUE(box->SetOpen(true, opener));
    // No frame runs between here and the parent's Close, so the slide out cannot have finished and
    // the sounds are still paused.
    ASSERT_TRUE(box->SetOpen(false, nullptr));
    EXPECT_EQ(paused(), (std::vector<bool>{true, true}));
    screen.Close(false);
    EXPECT_EQ(paused(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(ParentBlocked());
}

// ---- Row items of real objects ----

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records

// An object element of the class with its base fields and zeros after them.
ArchiveBytes ObjectElement(uint16_t objectClass) {
    // The fields written out come to 40 bytes. Zeros then follow four bytes at a time until the
    // element is as long as its class asks for.
    ArchiveBytes element;
    element.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    element.U16(0).U16(0).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    element.U32(0xFFFFFFFFu);
    while (element.Size() < RsObjResIntGet(objectClass)->GetElementSize())
        element.U32(0);
    return element;
}

class U3DMenuObjectTest : public U3DMenuTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.Ready());
        U3DMenuTest::SetUp();
        ArchiveWriter archive;
        archive.BeginCat();
        // One record with two elements, so kObjects is the position object and kObjects + 1 the
        // animated one.
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {ObjectElement(RS_OBJ_POSITION), ObjectElement(RS_OBJ_ANIM)});
        archive.EndChunk();
        // Saved in the sandbox's application folder, where the load by bare file name below finds
        // it.
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    LocationSandbox sandbox;
};

} // namespace

TEST_F(U3DMenuObjectTest, AnObjectRowIsDrawnWithoutCullingAndOneNotDrawableHasNone) {
    auto* menu = new U3DMenu;
    menu->Init(nullptr, nullptr, 2, &screen, nullptr, nullptr);
    menu->AddRow(kObjects);     // a position object: killed
    menu->AddRow(kObjects + 1); // an animated object
    menu->Show(true, 0, false);
    // Both rows get an item, even the one whose object can't be drawn, so the row items still
    // match the rows one for one.
    ASSERT_EQ(menu->GetRowItems().GetCount(), 2u);
    EXPECT_EQ(Items(menu)[0]->GetObject(), nullptr);
    // The cast gives null for a missing object as well as for one of another class, so the next
    // check covers both.
    auto* drawn = dynamic_cast<ObAnim*>(Items(menu)[1]->GetObject());
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->GetNoCulling());
}
