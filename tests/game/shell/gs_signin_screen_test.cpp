// The sign-in screen: the rows and the preselected child, the scroll and
// turn arrows, the name box and OK, the turning preview and its sound, and
// the exit and delete confirmations.
#include "game/shell/gs_signin_screen.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/scene/ob_anim.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_signin.h"
#include "learning/qv_user_database.h"
#include "tests/game/shell/gs_signin_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace signin_test;

namespace {

// A null item, or one that is neither text nor edit control, fails both casts and gives an empty
// string, so a missing row shows up as a failed comparison and not as a crash.
std::string TextOf(UiItem* item) {
    UtString text;
    if (auto* t = dynamic_cast<UiText*>(item))
        t->GetText(&text);
    else if (auto* e = dynamic_cast<UiEditControl*>(item))
        e->GetText(&text);
    return NativeText(text);
}

class SigninScreenTest : public SigninTest {
  protected:
    // The lists hold screens of the engine, so they are deleted before the base class shuts the
    // graphics down.
    void TearDown() override {
        for (SigninInterface* list : made)
            delete list;
        SigninTest::TearDown();
    }

    // A record store without children.
    void FreshRecords() {
        // The lists go first, while the keeper they work with still exists; the keeper goes before
        // its folder is removed from under it.
        for (SigninInterface* list : made)
            delete list;
        // Without this, TearDown would delete the same lists a second time.
        made.clear();
        DestroyGlobalTUTREC();
        std::filesystem::remove_all(box.Tree().At("common"));
        std::filesystem::create_directories(box.Tree().At("common"));
        ASSERT_TRUE(CreateGlobalTUTREC());
    }
    // The names of the user index, in its order.
    static std::vector<std::string> Children() {
        std::vector<std::string> names;
        // The iterator comes from the keeper and is handed back to it, not deleted here. First has
        // to run before IsDone is asked.
        QVUserIterator* users = Keeper()->CreateUserIterator();
        for (users->First(); !users->IsDone(); users->Next()) {
            UtString name;
            users->GetUserName(&name);
            names.push_back(NativeText(name));
        }
        Keeper()->DestroyUserIterator(users);
        return names;
    }

    // The children, made in this order in the user index.
    static void MakeChildren(int32_t count) {
        // Numbering starts at 1 and list entries at 0, so entry 2 is "Kid3" as long as the index
        // keeps the order of creation.
        for (int32_t i = 1; i <= count; ++i)
            ASSERT_TRUE(Open(("Kid" + std::to_string(i)).c_str()));
        ASSERT_TRUE(Open(""));
    }
    static void SetLastUser(const char* name) {
        // Stored with the global flag, because the last user belongs to the product and not to the
        // child that happens to be open.
        ASSERT_TRUE(Keeper()->SetUserValue(GsThisProduct, Str(SIGNIN_LAST_USER),
                                           UtVariant(Str(name)), -1, true));
    }
    SigninInterface* Make() {
        auto* list = new SigninInterface(kTestScreen);
        // A list that found no screen is of no use to a test. It is deleted here and null is
        // returned, so callers assert the result before using it.
        if (list->screen == nullptr) {
            delete list;
            list = nullptr;
        }
        EXPECT_NE(list, nullptr);
        if (list != nullptr)
            made.push_back(list);
        return list;
    }
    static std::vector<std::string> Rows(SigninInterface* list) {
        std::vector<std::string> rows;
        // The rows are found by counting up from the first row's id, so the screen record must
        // give them consecutive ids.
        for (int32_t row = 0; row < SIGNIN_ROW_COUNT; ++row)
            rows.push_back(TextOf(list->screen->GetItem(int32_t(SIGNIN_FIRST_ROW) + row)));
        return rows;
    }
    // Calls the listener directly, past the event queue, so the effect can be checked as soon as
    // this returns. The event lives on the stack for the length of the call.
    static void Send(UiEventListener* list, uint16_t kind, uint16_t action, UiItem* item,
                     uint32_t buttons = 0) {
        UiEvent event;
        event.kind = kind;
        event.action = action;
        event.item = item;
        event.ui = item != nullptr ? item->GetInterface() : nullptr;
        event.buttons = buttons;
        list->HandleEvent(&event);
    }
    // The listener of the dialog screen of that id in channel 0, or null.
    template <typename Dialog> static Dialog* OpenDialog(uint32_t interfaceId) {
        for (UiInterface* ui = GrGraphicsManagerGetFirstInterface(0); ui != nullptr;
             ui = ui->Next())
            if (ui->GetType() == int32_t(interfaceId))
                return dynamic_cast<Dialog*>(ui->GetEventListener());
        return nullptr;
    }

    // Owns the lists from Make; they are deleted in FreshRecords or TearDown, so a test must not
    // delete one itself.
    std::vector<SigninInterface*> made;
};

} // namespace

TEST_F(SigninScreenTest, TheRowsShowTheLastChildAndTheArrowsFollowTheList) {
    struct Case {
        int32_t children;
        const char* lastUser; // null: none stored
        int32_t firstShown;
        int32_t selected;
        bool up, down, turn;
        std::vector<std::string> rows;
    };
    // With six children and "Kid6" last, entry 5 must be on the lowest of five rows, so the first
    // shown is 5 - 4 = 1. Up works as 1 > 0; down does not, as 1 + 5 reaches the end. With seven
    // and "Kid2", entry 1 fits unscrolled and down works as 5 < 7. "kid3" differs in case, matches
    // nobody and falls back to entry 0, as does a missing name.
    const Case cases[] = {
        {6, "Kid6", 1, 5, true, false, true, {"Kid2", "Kid3", "Kid4", "Kid5", "Kid6"}},
        {5, "Kid5", 0, 4, false, false, true, {"Kid1", "Kid2", "Kid3", "Kid4", "Kid5"}},
        {7, "Kid2", 0, 1, false, true, true, {"Kid1", "Kid2", "Kid3", "Kid4", "Kid5"}},
        {3, "kid3", 0, 0, false, false, true, {"Kid1", "Kid2", "Kid3", "", ""}},
        {2, nullptr, 0, 0, false, false, true, {"Kid1", "Kid2", "", "", ""}},
        {0, "Kid1", 0, -1, false, false, false, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.children << " " << (c.lastUser ? c.lastUser : "-"));
        // The cases share one fixture, so the store is emptied each time; otherwise the children
        // of one case would add to the next.
        FreshRecords();
        MakeChildren(c.children);
        if (c.lastUser != nullptr)
            SetLastUser(c.lastUser);
        SigninInterface* list = Make();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->firstShown, c.firstShown);
        EXPECT_EQ(list->selected, c.selected);
        EXPECT_EQ(Rows(list), c.rows);
        EXPECT_EQ(bool(list->scrollUp->GetCursorInteractive()), c.up);
        EXPECT_EQ(bool(list->scrollDown->GetCursorInteractive()), c.down);
        EXPECT_EQ(bool(list->turnLeft->GetCursorInteractive()), c.turn);
        EXPECT_EQ(bool(list->turnRight->GetCursorInteractive()), c.turn);
        // The selection counts from the start of the list and the rows from the first one shown:
        // for the first case 5 - 1 = 4, the row with "Kid6".
        const std::string chosen = c.selected >= 0 ? c.rows[size_t(c.selected - c.firstShown)] : "";
        EXPECT_EQ(TextOf(list->nameBox), chosen);
        EXPECT_EQ(bool(list->secondButton->GetCursorInteractive()), !chosen.empty());
        UtStrFixed<256> open;
        // Preselecting is more than marking a row: the keeper must have that child open as well.
        Keeper()->GetUserName(&open);
        EXPECT_EQ(NativeText(open), chosen);
    }
}

TEST_F(SigninScreenTest, SelectingARowOpensThatChildAndMarksItChosen) {
    MakeChildren(3);
    SigninInterface* list = Make();
    ASSERT_NE(list, nullptr);
    // Rows count from 0, so 2 is the third child.
    list->SelectRow(2);
    UtStrFixed<256> name, appName;
    Keeper()->GetUserName(&name);
    EXPECT_EQ(NativeText(name), "Kid3");
    EXPECT_EQ(TextOf(list->nameBox), "Kid3");
    Keeper()->GetAppName(&appName);
    // The mark is stored in the child's own values under the application's name as key, so the key
    // is asked of the keeper first.
    EXPECT_EQ(Child(NativeText(appName).c_str()).GetU32(), SIGNIN_CHOSEN_VALUE);
    EXPECT_NE(list->preview, nullptr);

    // A blank row empties the name box and takes the preview away.
    list->SelectRow(4);
    EXPECT_EQ(TextOf(list->nameBox), "");
    EXPECT_EQ(list->preview, nullptr);
    EXPECT_FALSE(list->secondButton->GetCursorInteractive());
}

TEST_F(SigninScreenTest, WithoutChildrenOnlyATypedNameEnablesOk) {
    SigninInterface* list = Make();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selected, -1);
    EXPECT_FALSE(list->secondButton->GetCursorInteractive());

    // Enter on the empty box does nothing.
    Send(list, UI_EVENT_EDIT, UI_EDIT_ACTION_TEXT_CHANGED, list->nameBox);
    Send(list, UI_EVENT_EDIT, UI_EDIT_ACTION_ENTER, list->nameBox);
    EXPECT_EQ(Requested(), GS_NO_LEVEL);
    EXPECT_TRUE(list->nameBox->GetVisibility());

    list->nameBox->SetText(Str("Zed"));
    Send(list, UI_EVENT_EDIT, UI_EDIT_ACTION_TEXT_CHANGED, list->nameBox);
    EXPECT_TRUE(list->secondButton->GetCursorInteractive());
    Send(list, UI_EVENT_EDIT, UI_EDIT_ACTION_ENTER, list->nameBox);
    // The child did not exist before, so it has no last level and the request is for level 1.
    EXPECT_EQ(Requested(), 1) << "a new child starts in the avatar creator";
    EXPECT_FALSE(list->nameBox->GetVisibility());
    UtStrFixed<256> name;
    Keeper()->GetUserName(&name);
    EXPECT_EQ(NativeText(name), "Zed");
}

TEST_F(SigninScreenTest, HoldingATurnArrowTurnsThePreviewAndPlaysItsSound) {
    // The sound has to outlast the ten frames below, because it is expected to be playing after
    // each of them.
    sounds.AddSound(SIGNIN_TURN_SOUND, 60000, SIGNIN_TURN_CHANNEL);
    MakeChildren(1);
    // The preview's item owns the model it is given.
    auto* model = new ObAnim();
    GsStandinSetAnswer("CreateAvatarFromRecord", reinterpret_cast<intptr_t>(model));
    SigninInterface* list = Make();
    ASSERT_NE(list, nullptr);
    // Taken back once the list is made. A later preview would otherwise be given the same model,
    // which would then have two owners.
    GsStandinSetAnswer("CreateAvatarFromRecord", 0);
    ASSERT_EQ(list->PreviewModel(), model);
    EXPECT_FLOAT_EQ(model->GetScaleVec().x, SIGNIN_PREVIEW_SCALE);
    // The screen record gives plain items no object, so each arrow is given one whose type tells
    // the left from the right.
    list->turnLeft->SetObject(
        new ObPosition(SIGNIN_ARROW_LEFT_TYPE, nullptr, nullptr, nullptr, nullptr));
    list->turnRight->SetObject(
        new ObPosition(SIGNIN_ARROW_RIGHT_TYPE, nullptr, nullptr, nullptr, nullptr));

    // The left button held: ten frames of 0.1 s over the right arrow.
    ActiveMouse mouse;
    ASSERT_TRUE(mouse.Ready());
    R0MouseOnMessage(R0_MSG_LBUTTONDOWN, 0, 0);
    R0MousePoll(0);
    // The second poll turns the fresh press into a held button, which the next assertion requires.
    R0MousePoll(0);
    ASSERT_NE(R0MouseGetButtonsHeld() & 1u, 0u);
    Frame(1); // the frame time from here on
    const MpVector3D before = model->GetOrientationAtVec();
    for (int frame = 0; frame < 10; ++frame) {
        // Time passes before the event is sent, so each of the ten events covers 0.1 s and
        // together they make one second.
        Frame(100);
        Send(list, UI_EVENT_ITEM, UI_EVENT_OVER, list->turnRight, 0x1);
        EXPECT_TRUE(SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL));
    }
    const MpVector3D after = model->GetOrientationAtVec();
    // The angle is taken in the x-z plane, and its size is compared without its direction. 30
    // degrees are 0.5236 radians, about 0.052 a frame, so the tolerance of 0.02 still catches one
    // frame too many or too few.
    const float turned = std::atan2(after.x, after.z) - std::atan2(before.x, before.z);
    EXPECT_NEAR(std::fabs(turned), 0.5236f, 0.02f) << "about 30 degrees in one second";
    EXPECT_EQ(SnSoundManager::GetSoundID(SIGNIN_TURN_CHANNEL), SIGNIN_TURN_SOUND);

    // Released over the arrow: the sound stops; held again and leaving: too.
    Send(list, UI_EVENT_ITEM, UI_EVENT_OVER, list->turnRight, 0x2);
    EXPECT_FALSE(SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL));
    Send(list, UI_EVENT_ITEM, UI_EVENT_OVER, list->turnLeft, 0x1);
    EXPECT_TRUE(SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL));
    // The button is still held in this event; leaving the arrow is enough to stop the sound.
    Send(list, UI_EVENT_ITEM, UI_EVENT_LEAVE, list->turnLeft, 0x1);
    EXPECT_FALSE(SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL));

    R0MouseOnMessage(R0_MSG_LBUTTONUP, 0, 0);
    R0MousePoll(0);
}

TEST_F(SigninScreenTest, TheExitDialogQuitsOrLeadsToTheCredits) {
    SigninInterface* list = Make();
    ASSERT_NE(list, nullptr);
    list->OnFirstButton();
    auto* exit = OpenDialog<SigninExitDB>(SIGNIN_EXIT_DIALOG);
    ASSERT_NE(exit, nullptr);
    EXPECT_FALSE(list->screen->GetCursorInteractive());
    exit->OnSecondButton(); // stay: the dialog goes
    // The dialog has deleted itself, so the old pointer must not be used again; it is looked up
    // anew after the next opening.
    EXPECT_EQ(OpenDialog<SigninExitDB>(SIGNIN_EXIT_DIALOG), nullptr);
    EXPECT_TRUE(list->screen->GetCursorInteractive());
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1101);

    list->OnFirstButton();
    exit = OpenDialog<SigninExitDB>(SIGNIN_EXIT_DIALOG);
    ASSERT_NE(exit, nullptr);
    exit->OnFirstButton(); // quit
    EXPECT_EQ(SigninQuitProc(nullptr, 0), 1199);
    // After quitting, the dialog stays open but takes no more input. It has not deleted itself,
    // which is why the test does so next.
    EXPECT_FALSE(exit->screen->GetCursorInteractive());
    delete exit;
    // The flag is global and would keep the quit procedure ending the program for the rest of this
    // test.
    SigninQuit = false;

    // The hidden credits item.
    list->OnFirstButton();
    exit = OpenDialog<SigninExitDB>(SIGNIN_EXIT_DIALOG);
    ASSERT_NE(exit, nullptr);
    UiItem* credits = exit->screen->GetItem(int32_t(kCreditsItem));
    ASSERT_NE(credits, nullptr);
    credits->SetObject(
        new ObPosition(SIGNIN_CREDITS_ITEM_TYPE, nullptr, nullptr, nullptr, nullptr));
    // Cleared beforehand, so the marker checked below can only come from the click on the credits
    // item.
    GsSetArrivalMarker(GS_NO_MARKER);
    Send(exit, UI_EVENT_ITEM, UI_EVENT_OVER, credits, 0x1);
    EXPECT_EQ(Requested(), GS_NO_LEVEL) << "held, not released";
    // Released: the dialog changes area and deletes itself (ASan).
    Send(exit, UI_EVENT_ITEM, UI_EVENT_OVER, credits, 0x2);
    EXPECT_EQ(Requested(), GS_LEVEL_CREDITS);
    EXPECT_EQ(GsArrivalMarker(), UtDictKeyFromName(GS_MARKER_CREDITS_AVATAR));
    EXPECT_EQ(OpenDialog<SigninExitDB>(SIGNIN_EXIT_DIALOG), nullptr);
    GsSetArrivalMarker(GS_NO_MARKER);
}

TEST_F(SigninScreenTest, DeletingAChildSelectsTheEntryAtItsPlaceOrTheOneBefore) {
    struct Case {
        int32_t children;
        int32_t row;                   // selected and deleted
        const char* deleted;           // its name
        int32_t selected;              // afterwards, -1 none
        std::vector<std::string> rows; // afterwards
    };
    // Of three, deleting entry 0 moves "Kid2" up to 0 and the selection stays there. Deleting
    // entry 2 leaves nothing at 2, so it drops to 1. Deleting the sole child leaves -1.
    const Case cases[] = {
        {3, 0, "Kid1", 0, {"Kid2", "Kid3", "", "", ""}},
        {3, 2, "Kid3", 1, {"Kid1", "Kid2", "", "", ""}},
        {1, 0, "Kid1", -1, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        FreshRecords();
        MakeChildren(c.children);
        SigninInterface* list = Make();
        ASSERT_NE(list, nullptr);
        list->SelectRow(c.row);
        // This opens the confirmation and turns the list's screen off; the child goes when the
        // dialog's first button is pressed.
        list->Delete();
        auto* trash = OpenDialog<SigninTrashDB>(SIGNIN_TRASH_DIALOG);
        ASSERT_NE(trash, nullptr);
        EXPECT_FALSE(list->screen->GetCursorInteractive());
        trash->OnFirstButton();
        EXPECT_EQ(OpenDialog<SigninTrashDB>(SIGNIN_TRASH_DIALOG), nullptr);
        EXPECT_TRUE(list->screen->GetCursorInteractive());
        EXPECT_EQ(list->selected, c.selected);
        EXPECT_EQ(Rows(list), c.rows);
        // The rows alone could look right while the child is still stored, so the user index is
        // read back as well.
        const std::vector<std::string> left = Children();
        EXPECT_EQ(std::find(left.begin(), left.end(), c.deleted), left.end());
        EXPECT_EQ(left.size(), size_t(c.children - 1));
    }
}
