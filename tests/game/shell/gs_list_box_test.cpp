// List boxes: the rows' window, the selection, the highlights, the scroll
// and action buttons.
#include "game/shell/gs_list_box.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "game/shell/gs_buttons.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/interface_record_writer.h"
#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kList = 0x81F00011;
constexpr int32_t kRows = 5;
// Row items and their texts have consecutive ids: row 2 is 0x82000102 with text 0x82000112. The
// two ranges start 16 apart, so kRows has to stay below 16 to leave room for kAfterRows.
constexpr uint32_t kFirstRow = 0x82000100;
constexpr uint32_t kFirstText = 0x82000110;
constexpr int32_t kFirstButton = 0x82000120, kSecondButton = 0x82000121, kThirdButton = 0x82000122,
                  kScrollUp = 0x82000123, kScrollDown = 0x82000124, kHover = 0x82000125,
                  kSelection = 0x82000126;
constexpr uint32_t kAfterRows = kFirstRow + kRows; // no row
constexpr int32_t kRowX = 100, kRowY = 50, kRowStep = 30;

// A null item, or one that is not a text, gives an empty string: the cast fails and the string
// stays as made.
std::string Text(UiItem* item) {
    UtString text;
    if (auto* t = dynamic_cast<UiText*>(item))
        t->GetText(&text);
    return UtStrGetChars(text.Buffer());
}

// The model record of the buttons' animated objects: a flip-book with the
// animations "Still", "Up" and "Disabled" (set by the fixture).
std::vector<uint8_t>* g_buttonModel = nullptr;

// Gives the item an animated object of the buttons' model (the item owns
// it), as a screen's 3D buttons have.
void MakeButton(UiItem* item) {
    if (item == nullptr || g_buttonModel == nullptr)
        return;
    auto* anim = new ObAnim();
    anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(g_buttonModel->data()), nullptr);
    item->SetObject(anim);
}

// A list of `entries` entries named "Entry<n>", which keeps its scroll
// buttons up to date as a subclass does, and records what the base asks.
class EntryList : public UiListBox {
  public:
    EntryList(int32_t entries, bool* deleted = nullptr)
        : UiListBox(kList, kRows, kFirstRow, kFirstText), m_entries(entries), m_deleted(deleted) {
        // The animated objects come before SetUpButtons, because that call already puts the second
        // and third button into their "Disabled" animation, which needs an object to play on.
        for (int32_t id : {kFirstButton, kSecondButton, kThirdButton, kScrollUp, kScrollDown})
            MakeButton(screen->GetItem(id));
        SetUpButtons(kFirstButton, kSecondButton, kScrollUp, kScrollDown, kHover, kSelection,
                     kThirdButton);
        // Both highlights are placed relative to a row's position: on row 1, at (100, 80), the
        // hover one goes to (96, 78) and the selection one to (92, 83).
        hoverOffset[0] = -4;
        hoverOffset[1] = -2;
        selectionOffset[0] = -8;
        selectionOffset[1] = 3;
    }
    ~EntryList() override {
        // Reports the deletion through a flag that outlives the list, as the list may delete
        // itself while it handles an event.
        if (m_deleted != nullptr)
            *m_deleted = true;
    }
    // Writes the entries of the current window into the row texts. The list calls it again after a
    // scroll, so it has to start from firstShown and not from 0.
    int32_t FillRows() override {
        ++fills;
        int32_t shown = 0;
        for (int32_t row = 0; row < rowCount; ++row) {
            auto* text = dynamic_cast<UiText*>(TextItem(row));
            const int32_t entry = firstShown + row;
            if (text != nullptr && entry < m_entries) {
                text->SetText(UtString(("Entry" + std::to_string(entry)).c_str()));
                ++shown;
            }
        }
        // True means more entries lie below. With 7 entries and 5 rows, 0 + 5 < 7 allows scrolling
        // down, while 2 + 5 < 7 does not, so firstShown ends at 2.
        RefreshScrollButtons(firstShown + rowCount < m_entries);
        return shown;
    }
    void SelectRow(int32_t row) override {
        // Notes the request before the base acts on it, so the tests can tell a row selected once
        // from one selected again by a second click.
        selections.push_back(row);
        UiListBox::SelectRow(row);
    }
    // The row items, for the tests.
    UiItem* Row(int32_t row) const { return RowItem(row); }
    UiItem* TextOf(int32_t row) const { return TextItem(row); }

    int32_t fills = 0;
    std::vector<int32_t> selections;

  private:
    int32_t m_entries;
    bool* m_deleted;
};

class ListBoxTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        ButtonsResetRunState();
        // Registered before a button model is made from the record; TearDown takes it back out
        // because the registration outlives the fixture.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        buttonModel = FlipbookModelRecord({"Still", "Up", "Disabled"});
        g_buttonModel = &buttonModel;
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        ASSERT_TRUE(sandbox.Ready());
        std::vector<TestInterfaceItem> items;
        for (int32_t row = 0; row < kRows; ++row) {
            items.push_back(
                TestPlainItem(kFirstRow + uint32_t(row), kRowX, kRowY + kRowStep * row));
            items.push_back(
                TestTextItem(kFirstText + uint32_t(row), "", kRowX, kRowY + kRowStep * row));
        }
        // A plain item whose id directly follows the last row's. It catches a row test that runs
        // one too far.
        items.push_back(TestPlainItem(kAfterRows, kRowX, kRowY + kRowStep * kRows));
        for (int32_t id : {kFirstButton, kSecondButton, kThirdButton, kScrollUp, kScrollDown,
                           kHover, kSelection})
            items.push_back(TestPlainItem(uint32_t(id)));
        // The screen has to be in a loaded archive before a list is made, since the list looks it
        // up by kList in its constructor and the EntryList constructor uses it without a check.
        ASSERT_TRUE(TestWriteInterfaceArchive(sandbox.App() + "/list.qvr",
                                              {{kList, TestInterfaceRecord(kList, items)}}));
        ASSERT_GE(RsResourceManager::LoadResourceFile("list.qvr"), 0);
    }
    void TearDown() override {
        ButtonsResetRunState();
        g_buttonModel = nullptr;
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // An item event as the screen sends it (buttons: bit 0 held, bit 1
    // released).
    static void Send(UiEventListener* list, UiItem* item, uint16_t action, uint32_t buttons = 0) {
        // The event lives on the stack for the length of the call, and the list is not touched
        // after HandleEvent, which may have deleted it.
        UiEvent event;
        event.kind = UI_EVENT_ITEM;
        event.action = action;
        event.item = item;
        event.ui = item != nullptr ? item->GetInterface() : nullptr;
        event.buttons = buttons;
        list->HandleEvent(&event);
    }
    // The mouse pressed and released on the item: a completed click.
    static void Click(UiEventListener* list, UiItem* item) {
        // The list must outlive the press, because the release goes to it too; the release is what
        // completes the click and may delete it.
        Send(list, item, UI_EVENT_OVER, 0x1);
        Send(list, item, UI_EVENT_OVER, 0x2);
    }

    // The animation the button shows: "Up", "Disabled", another one's key
    // or "" for none.
    static std::string LastAnimation(UiItem* item) {
        const int32_t key = GetButtonAnimKey(item);
        // Keys are not turned back into names here; the known names are turned into keys and
        // compared. -1 means no animation, and another key comes back as its number.
        for (const char* name : {"Up", "Disabled", "Still"})
            if (key == int32_t(UtDictKeyFromName(name)))
                return name;
        return key == -1 ? "" : std::to_string(key);
    }
    static void ExpectUsable(UiItem* button, bool usable, const char* what) {
        // A fatal check in a helper ends the helper alone, so the calling test carries on after a
        // missing button.
        ASSERT_NE(button, nullptr) << what;
        EXPECT_EQ(button->GetCursorInteractive() != 0, usable) << what;
        EXPECT_EQ(LastAnimation(button), usable ? "Up" : "Disabled") << what;
    }
    static void ExpectAt(UiItem* item, int32_t x, int32_t y) {
        int32_t atX = 0, atY = 0;
        item->GetPosition(&atX, &atY);
        EXPECT_EQ(atX, x);
        EXPECT_EQ(atY, y);
    }
    static int32_t RowY(int32_t row) { return kRowY + kRowStep * row; }
    static int32_t ScreensShown() { return GrGraphicsManagerGetInterfaceCount(GS_DIALOG_CHANNEL); }

    GrManagerScope graphics;
    LocationSandbox sandbox;
    std::vector<uint8_t> buttonModel;
};

} // namespace

TEST_F(ListBoxTest, TheScreenAndButtonsAreSetUpWithNothingSelected) {
    EntryList list(8);
    ASSERT_NE(list.screen, nullptr);
    EXPECT_EQ(list.screen->GetChannelID(), GS_DIALOG_CHANNEL);
    EXPECT_EQ(list.screen->GetEventListener(), &list);
    EXPECT_EQ(list.screen->Capacity(), list.screen->SizeOf() + 32);
    EXPECT_EQ(list.firstShown, 0);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.firstButton->GetType(), kFirstButton);
    EXPECT_EQ(list.scrollUp->GetType(), kScrollUp);
    EXPECT_EQ(list.scrollDown->GetType(), kScrollDown);
    EXPECT_EQ(list.hoverHighlight->GetType(), kHover);
    EXPECT_EQ(list.selectionHighlight->GetType(), kSelection);
    ExpectUsable(list.secondButton, false, "second");
    ExpectUsable(list.thirdButton, false, "third");
    // The first button is left as the resource has it.
    EXPECT_TRUE(list.firstButton->GetCursorInteractive());
    EXPECT_EQ(LastAnimation(list.firstButton), "");

    // Ids that are none or not in the screen give no button.
    list.SetUpButtons(GS_LIST_NO_ITEM, 0x82000999, GS_LIST_NO_ITEM, kScrollDown, GS_LIST_NO_ITEM,
                      GS_LIST_NO_ITEM, GS_LIST_NO_ITEM);
    // The second call replaces the buttons of the first, so pointers set in the constructor have
    // to become null again.
    EXPECT_EQ(list.firstButton, nullptr);
    EXPECT_EQ(list.secondButton, nullptr);
    EXPECT_EQ(list.scrollUp, nullptr);
    EXPECT_NE(list.scrollDown, nullptr);
    EXPECT_EQ(list.thirdButton, nullptr);
    // Nothing matches a missing button, and a list without highlights
    // still selects.
    Click(&list, list.Row(1));
    EXPECT_EQ(list.selected, 1);
}

TEST_F(ListBoxTest, ClickingARowSelectsItOnceAndEnablesTheActionButtons) {
    EntryList list(8);
    list.FillRows();
    Send(&list, list.Row(2), UI_EVENT_ENTER);
    EXPECT_TRUE(list.hoverHighlight->GetVisibility());
    Click(&list, list.Row(2));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.lastClicked, list.Row(2));
    EXPECT_EQ(list.selections, std::vector<int32_t>({2}));
    ASSERT_TRUE(list.selectionHighlight->GetVisibility());
    ExpectAt(list.selectionHighlight, kRowX - 8, RowY(2) + 3);
    EXPECT_FALSE(list.hoverHighlight->GetVisibility());
    ExpectUsable(list.secondButton, true, "second");
    ExpectUsable(list.thirdButton, true, "third");
    UtString text;
    list.GetSelectedText(text);
    EXPECT_EQ(std::string(UtStrGetChars(text.Buffer())), "Entry2");

    // The selected row again changes nothing.
    Click(&list, list.Row(2));
    EXPECT_EQ(list.selections, std::vector<int32_t>({2}));
    // The item after the last row is no row, and other items select nothing.
    Click(&list, list.screen->GetItem(int32_t(kAfterRows)));
    Click(&list, list.hoverHighlight);
    EXPECT_EQ(list.selections, std::vector<int32_t>({2}));
    EXPECT_EQ(list.selected, 2);

    // Selecting nothing hides the highlight and disables the buttons.
    list.SelectRow(-1);
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.selectionHighlight->GetVisibility());
    ExpectUsable(list.secondButton, false, "second");
    ExpectUsable(list.thirdButton, false, "third");
    // The string still holds "Entry2" here, so an empty result shows that the call overwrites it.
    list.GetSelectedText(text);
    EXPECT_EQ(std::string(UtStrGetChars(text.Buffer())), "");
}

TEST_F(ListBoxTest, TheHoverHighlightFollowsTheMouseOverRowsButNotTheSelectedOne) {
    EntryList list(8);
    struct Step {
        UiItem* item;
        uint16_t action;
        bool shown;
        int32_t row; // where it shows
    };
    // A selected row is needed for the step that enters it. The rows have not been filled here,
    // since selection goes by the row items.
    Click(&list, list.Row(3));
    // The steps build on each other, as each starts from the highlight the one before left. Where
    // it is hidden, the row is the last place it stood, and the position is checked as well.
    const Step steps[] = {
        {list.Row(1), UI_EVENT_ENTER, true, 1},
        {list.Row(0), UI_EVENT_OVER, true, 0},
        {list.Row(0), UI_EVENT_LEAVE, false, 0},
        {list.Row(4), UI_EVENT_OVER, true, 4},
        {list.Row(3), UI_EVENT_ENTER, true, 4}, // the selected row: left where it was
        {list.Row(3), UI_EVENT_LEAVE, false, 4},
        {list.screen->GetItem(int32_t(kAfterRows)), UI_EVENT_ENTER, false, 4},
    };
    for (const Step& step : steps) {
        Send(&list, step.item, step.action);
        EXPECT_EQ(list.hoverHighlight->GetVisibility() != 0, step.shown) << step.item->GetType();
        ExpectAt(list.hoverHighlight, kRowX - 4, RowY(step.row) - 2);
    }
}

TEST_F(ListBoxTest, ScrollingMovesTheWindowAndTheSelectionHighlightWithIt) {
    EntryList list(7); // two more entries than rows
    list.FillRows();
    ExpectUsable(list.scrollUp, false, "up at the top");
    ExpectUsable(list.scrollDown, true, "down at the top");
    Click(&list, list.Row(0));
    ASSERT_EQ(list.selected, 0);

    Click(&list, list.scrollDown);
    EXPECT_EQ(list.firstShown, 1);
    EXPECT_EQ(list.fills, 2);
    EXPECT_EQ(Text(list.TextOf(0)), "Entry1");
    // The selected entry left the window: its highlight goes, it stays selected.
    EXPECT_FALSE(list.selectionHighlight->GetVisibility());
    // The selected field counts entries, not rows, so it keeps its 0 while the window moves. The
    // text is read from a row in the window and is empty while the entry lies outside it.
    EXPECT_EQ(list.selected, 0);
    UtString text;
    list.GetSelectedText(text);
    EXPECT_EQ(std::string(UtStrGetChars(text.Buffer())), "");
    ExpectUsable(list.scrollUp, true, "up");
    ExpectUsable(list.scrollDown, true, "down");

    Click(&list, list.scrollDown);
    EXPECT_EQ(list.firstShown, 2);
    ExpectUsable(list.scrollDown, false, "down at the bottom");
    // Another entry selected at the bottom; the highlight rides up with it.
    Click(&list, list.Row(2));
    // Row 2 with firstShown at 2 is entry 2 + 2 = 4.
    EXPECT_EQ(list.selected, 4);
    Click(&list, list.scrollUp);
    EXPECT_EQ(list.firstShown, 1);
    ASSERT_TRUE(list.selectionHighlight->GetVisibility());
    // Entry 4 now stands in row 4 - 1 = 3, at y = 140 + 3 = 143; the next scroll puts it in row 4
    // at 173.
    ExpectAt(list.selectionHighlight, kRowX - 8, RowY(3) + 3);
    Click(&list, list.scrollUp);
    EXPECT_EQ(list.firstShown, 0);
    ExpectAt(list.selectionHighlight, kRowX - 8, RowY(4) + 3);
    ExpectUsable(list.scrollUp, false, "up back at the top");
    // A late click at the top keeps the window on the list.
    const int32_t fills = list.fills;
    // The click goes straight to the list, past the button's disabled state, so the list itself
    // has to refuse to go below 0. The unchanged fill count shows that the rows were not written
    // again.
    Click(&list, list.scrollUp);
    EXPECT_EQ(list.firstShown, 0);
    EXPECT_EQ(list.fills, fills);
}

TEST_F(ListBoxTest, TheThirdButtonClearsTheRowsFromTheSelectionDown) {
    EntryList list(8);
    list.FillRows();
    // Without a selection nothing is cleared.
    list.ClearRowsFromSelection();
    for (int32_t row = 0; row < kRows; ++row)
        EXPECT_EQ(Text(list.TextOf(row)), "Entry" + std::to_string(row));

    Click(&list, list.Row(2));
    // The row was selected first because clearing starts there: rows 2 to 4 lose their entries,
    // rows 0 and 1 keep them.
    Click(&list, list.thirdButton);
    for (int32_t row = 0; row < kRows; ++row) {
        const bool cleared = row >= 2;
        UiItem* text = list.TextOf(row);
        EXPECT_EQ(Text(text), cleared ? "" : "Entry" + std::to_string(row)) << row;
        EXPECT_EQ(text->GetVisibility() != 0, !cleared) << row;
        EXPECT_EQ(text->GetCursorInteractive() != 0, !cleared) << row;
        EXPECT_EQ(list.Row(row)->GetCursorInteractive() != 0, !cleared) << row;
    }
    EXPECT_EQ(list.selected, -1);
    // The selection is dropped through SelectRow(-1), which the override recorded, so the
    // highlight and buttons follow in the usual way.
    EXPECT_EQ(list.selections.back(), -1);
    EXPECT_FALSE(list.selectionHighlight->GetVisibility());
    ExpectUsable(list.secondButton, false, "second");
    ExpectUsable(list.thirdButton, false, "third");
}

TEST_F(ListBoxTest, EitherOfTheFirstTwoButtonsClosesTheListByDefault) {
    for (int32_t button : {kFirstButton, kSecondButton}) {
        bool deleted = false;
        // Made with new because the list deletes itself on closing. The flag is declared before
        // it, as the destructor writes to it.
        auto* list = new EntryList(3, &deleted);
        Click(list, list->Row(1)); // makes the second button usable
        EXPECT_EQ(ScreensShown(), 1);
        // The event's item is the button, which goes with the screen.
        Click(list, list->screen->GetItem(button));
        // From here on the list pointer is dangling, so the result is read from the flag and from
        // the channel.
        EXPECT_TRUE(deleted) << std::hex << button;
        EXPECT_EQ(ScreensShown(), 0);
    }
}

TEST_F(ListBoxTest, AListWithoutItsScreenIgnoresEverything) {
    // The base class is used here, since the EntryList constructor reads its screen without
    // asking. The fixture's archive has no screen of this id, so screen stays null and each call
    // below has to cope with that.
    UiListBox list(0x81F00044, kRows, kFirstRow, kFirstText);
    EXPECT_EQ(list.screen, nullptr);
    list.SetUpButtons(kFirstButton, kSecondButton, kScrollUp, kScrollDown, kHover, kSelection,
                      kThirdButton);
    EXPECT_EQ(list.secondButton, nullptr);
    list.SelectRow(1);
    list.RefreshScrollButtons(true);
    list.ClearRowsFromSelection();
    // SelectRow(1) above had no effect: without a screen there are no rows to select.
    EXPECT_EQ(list.selected, -1);
    UtString text;
    list.GetSelectedText(text);
    EXPECT_EQ(std::string(UtStrGetChars(text.Buffer())), "");
    EXPECT_EQ(ScreensShown(), 0);
}
