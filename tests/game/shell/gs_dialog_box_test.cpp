// Two-button dialogs on their screens, and the in-world exit dialog.
#include "game/shell/gs_dialog_box.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_list_box.h"
#include "game/shell/gs_main_interface.h"
#include "learning/tr_tutrec.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/interface_record_writer.h"
#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPlainDialog = 0x81F00010; // a dialog screen of the tests
constexpr uint32_t kFirst = 0x82000011;
constexpr uint32_t kSecond = 0x82000012;
// On the plain screen, but neither of the dialog's two buttons.
constexpr uint32_t kOther = 0x82000013;
constexpr uint32_t kCredits = 0x82000003; // the exit dialog's credits item
// No test screen has an item with this id, so looking it up gives null.
constexpr uint32_t kMissing = 0x82000099;

// The list lives as long as the process, so SetUp empties it for each test.
std::vector<uint32_t>& SoundsAsked() {
    static std::vector<uint32_t> asked;
    return asked;
}
// Stands in for sound creation: it notes the id, leaves the output pointer unwritten and returns a
// negative result, so tests can check which sounds were requested without playing one.
int32_t NoSound(uint32_t soundId, SnSound**) {
    SoundsAsked().push_back(soundId);
    return -4;
}

// The dialog's calls, and whether it is gone.
struct DialogCalls {
    std::vector<std::string> calls;
    bool deleted = false;
};

// The overrides only note the call and do not pass it to the base class, so a click leaves this
// dialog open and the test has to delete it. The DialogCalls object must outlive the dialog,
// because the destructor still writes to it.
class RecordingDialog : public UiDialogBox {
  public:
    RecordingDialog(DialogCalls* calls, uint32_t interfaceId = kPlainDialog,
                    uint32_t second = kSecond)
        : UiDialogBox(interfaceId, kFirst, second), m_calls(calls) {}
    ~RecordingDialog() override { m_calls->deleted = true; }
    void OnFirstButton() override { m_calls->calls.push_back("first"); }
    void OnSecondButton() override { m_calls->calls.push_back("second"); }

  private:
    DialogCalls* m_calls;
};

class DialogBoxTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        // The buttons' press handling keeps state outside the dialogs, so it is reset at both ends
        // of a test. A press left without its release would otherwise carry over.
        ButtonsResetRunState();
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        ASSERT_TRUE(sandbox.Ready());
        const std::vector<TestInterfaceItem> plain = {TestPlainItem(kFirst), TestPlainItem(kSecond),
                                                      TestPlainItem(kOther)};
        const std::vector<TestInterfaceItem> exit = {TestPlainItem(MAIN_EXIT_QUIT_BUTTON),
                                                     TestPlainItem(MAIN_EXIT_STAY_BUTTON),
                                                     TestPlainItem(kCredits)};
        // Both screens go into one archive, which has to be written before the load below. A
        // dialog finds its screen and buttons by the ids in these records.
        ASSERT_TRUE(TestWriteInterfaceArchive(
            sandbox.App() + "/dialogs.qvr",
            {{kPlainDialog, TestInterfaceRecord(kPlainDialog, plain)},
             {MAIN_EXIT_INTERFACE, TestInterfaceRecord(MAIN_EXIT_INTERFACE, exit)}}));
        ASSERT_GE(RsResourceManager::LoadResourceFile("dialogs.qvr"), 0);
        SoundsAsked().clear();
        // Has to be in place before a dialog is built, since the exit dialog asks for its sound
        // while it is being constructed.
        sounds.createSound = NoSound;
        SnSoundManagerSetServices(&sounds);
        GsSetArrivalMarker(GS_NO_MARKER);
        GsSetPreviousLevelId(GS_NO_LEVEL);
    }
    void TearDown() override {
        // CurrentMainInterface points at a local of the test body, which is already destroyed
        // here, so it is cleared before any of the other steps can use it. AvatarAnim points at
        // the object held by the fixture.
        CurrentMainInterface = nullptr;
        AvatarAnim = nullptr;
        DestroyGlobalTUTREC();
        // The manager was given the address of a fixture member, so it is detached before the
        // fixture goes away.
        SnSoundManagerSetServices(nullptr);
        GsSetArrivalMarker(GS_NO_MARKER);
        GsSetPreviousLevelId(GS_NO_LEVEL);
        ButtonsResetRunState();
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // The mouse pressed on the item and, unless only held, released on it:
    // the 3D buttons' handling reports the completed click on the release.
    static void Click(UiEventListener* listener, UiItem* item, bool release = true) {
        Send(listener, item, 0x1);
        // With release false the item stays pressed, which lets a test check that a press alone
        // has no effect.
        if (release)
            Send(listener, item, 0x2);
    }
    // An item event over the item with the mouse buttons' flags (bit 0
    // held, bit 1 released).
    static void Send(UiEventListener* listener, UiItem* item, uint32_t buttons) {
        UiEvent event;
        event.kind = UI_EVENT_ITEM;
        event.action = UI_EVENT_OVER;
        event.item = item;
        // A null item stands for a click that hit nothing, and the event then has no interface
        // either.
        event.ui = item != nullptr ? item->GetInterface() : nullptr;
        event.buttons = buttons;
        listener->HandleEvent(&event);
    }
    // The screens in the dialogs' channel, the in-world interface's
    // heads-up screen (in the same channel) not counted.
    static int32_t ScreensShown() {
        const BrvMainInterface* world = CurrentMainInterface;
        // The heads-up screen is subtracted only while it is in the channel. With it and a dialog
        // both shown the count is 2 - 1 = 1; once a dialog has hidden it, the count is 1 - 0 = 1.
        const bool hud = world != nullptr && world->hud != nullptr &&
                         world->hud->GetChannelID() == GS_DIALOG_CHANNEL;
        return GrGraphicsManagerGetInterfaceCount(GS_DIALOG_CHANNEL) - (hud ? 1 : 0);
    }
    // The avatar, in the state.
    void MakeAvatar(uint32_t state) {
        // The fixture owns the avatar and the global merely points at it. AvatarState reads
        // through that global, so this has to be called first.
        avatar = std::make_unique<ObAnim>();
        AvatarAnim = avatar.get();
        (*avatar)[AvStateKeys::dkAvatarState].SetU32(state);
    }
    static uint32_t AvatarState() {
        return (*AvatarAnim)[AvStateKeys::dkAvatarState].GetU32Value();
    }
    // The in-world interface's heads-up screen, shown (in render channel 0).
    static void GiveHud(BrvMainInterface* world) {
        world->hud = new UiInterface(4);
        GrGraphicsManagerAddInterface(0, world->hud);
    }
    // A channel id of -1 means that the screen is in no channel. GiveHud must have been called, as
    // the pointer is not checked.
    static bool HudShown(const BrvMainInterface& world) { return world.hud->GetChannelID() != -1; }

    GrManagerScope graphics;
    LocationSandbox sandbox;
    SnSoundManagerServices sounds = SnSoundManagerServices{};
    std::unique_ptr<ObAnim> avatar;
};

} // namespace

TEST_F(DialogBoxTest, TheScreenShowsWithItsButtonsAndGoesWithTheDialog) {
    DialogCalls calls;
    auto* dialog = new RecordingDialog(&calls);
    ASSERT_NE(dialog->screen, nullptr);
    // The ids have their top bit set, so as int32_t they are negative. They are cast before
    // comparing because GetType is compared as a signed value.
    EXPECT_EQ(dialog->screen->GetType(), int32_t(kPlainDialog));
    EXPECT_EQ(dialog->screen->GetChannelID(), GS_DIALOG_CHANNEL);
    EXPECT_EQ(dialog->screen->GetEventListener(), dialog);
    // Room for 32 items made in code.
    EXPECT_EQ(dialog->screen->Capacity(), dialog->screen->SizeOf() + 32);
    // The lines below read through both pointers, so a missing button ends the test here.
    ASSERT_NE(dialog->firstButton, nullptr);
    ASSERT_NE(dialog->secondButton, nullptr);
    EXPECT_EQ(dialog->firstButton->GetType(), int32_t(kFirst));
    EXPECT_EQ(dialog->secondButton->GetType(), int32_t(kSecond));
    EXPECT_EQ(ScreensShown(), 1);
    // Deleting the dialog also takes its screen out of the channel, as the count of 0 shows.
    delete dialog;
    EXPECT_TRUE(calls.deleted);
    EXPECT_EQ(ScreensShown(), 0);
}

TEST_F(DialogBoxTest, OnlyACompletedClickOnAButtonReachesItsOperation) {
    // The "another item" row clicks an item that is on the screen but is not a button, and the "no
    // click" row sends a null item.
    struct Case {
        const char* what;
        uint32_t item; // 0: no completed click
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"first", kFirst, {"first"}},
        {"second", kSecond, {"second"}},
        {"another item", kOther, {}},
        {"no click", 0, {}},
    };
    for (const Case& c : cases) {
        DialogCalls calls;
        auto* dialog = new RecordingDialog(&calls);
        UiItem* item = c.item != 0 ? dialog->screen->GetItem(int32_t(c.item)) : nullptr;
        Click(dialog, item);
        EXPECT_EQ(calls.calls, c.calls) << c.what;
        // Only item events count: an edit event's press and release do nothing.
        UiEvent other;
        other.kind = UI_EVENT_EDIT;
        other.action = UI_EVENT_OVER;
        other.item = dialog->firstButton;
        // Sends the same press and release flags that make a click, aimed at a real button. The
        // recorded calls must stay as they were, so the event's kind alone decides here.
        for (uint32_t buttons : {0x1u, 0x2u}) {
            other.buttons = buttons;
            dialog->HandleEvent(&other);
        }
        EXPECT_EQ(calls.calls, c.calls) << c.what;
        delete dialog;
    }
}

TEST_F(DialogBoxTest, AMissingButtonOrScreenMatchesNoClick) {
    DialogCalls calls;
    // The second id is not on the screen, so secondButton is null. A click on a null item must not
    // be taken for a click on that null button, although the two pointers are equal.
    auto* dialog = new RecordingDialog(&calls, kPlainDialog, kMissing);
    EXPECT_EQ(dialog->secondButton, nullptr);
    Click(dialog, nullptr);
    Click(dialog, dialog->screen->GetItem(int32_t(kOther)));
    EXPECT_TRUE(calls.calls.empty());
    delete dialog;

    // Without its resource the dialog shows nothing and does nothing.
    auto* lost = new RecordingDialog(&calls, 0x81F00033);
    // No record exists for this interface id. The dialog object is still built, with null members,
    // and must take events and be deleted like any other.
    EXPECT_EQ(lost->screen, nullptr);
    EXPECT_EQ(lost->firstButton, nullptr);
    EXPECT_EQ(ScreensShown(), 0);
    Click(lost, nullptr);
    EXPECT_TRUE(calls.calls.empty());
    delete lost;
}

TEST_F(DialogBoxTest, EitherButtonClosesAPlainDialogByDefault) {
    for (uint32_t button : {kFirst, kSecond}) {
        // Uses the base class itself, whose button operations are not overridden. The click closes
        // the dialog, so there is no delete and the pointer is not used afterwards.
        auto* dialog = new UiDialogBox(kPlainDialog, kFirst, kSecond);
        EXPECT_EQ(ScreensShown(), 1);
        Click(dialog, dialog->screen->GetItem(int32_t(button)));
        EXPECT_EQ(ScreensShown(), 0) << std::hex << button;
    }
}

// ---- The exit dialog ----

TEST_F(DialogBoxTest, TheExitDialogHidesTheWorldAndFreezesTheAvatar) {
    // The interface, its heads-up screen and the avatar must exist before the dialog, because its
    // construction is what hides the one and freezes the other.
    BrvMainInterface world;
    GiveHud(&world);
    CurrentMainInterface = &world;
    MakeAvatar(AV_STATE_READY);
    auto* dialog = new MainExitDB;
    ASSERT_NE(dialog->screen, nullptr);
    EXPECT_EQ(dialog->screen->GetType(), int32_t(MAIN_EXIT_INTERFACE));
    ASSERT_NE(dialog->firstButton, nullptr);
    EXPECT_EQ(dialog->firstButton->GetType(), int32_t(MAIN_EXIT_QUIT_BUTTON));
    EXPECT_EQ(dialog->secondButton->GetType(), int32_t(MAIN_EXIT_STAY_BUTTON));
    EXPECT_FALSE(HudShown(world));
    EXPECT_EQ(AvatarState(), AV_STATE_FROZEN);
    // Comparing the whole list also proves that no other sound was requested.
    EXPECT_EQ(SoundsAsked(), std::vector<uint32_t>({MAIN_EXIT_OPEN_SOUND}));

    // Staying gives the avatar back and shows the world again.
    Click(dialog, dialog->secondButton);
    // The dialog is gone after the click on the stay button, so from here on the checks use the
    // world and the avatar.
    EXPECT_EQ(ScreensShown(), 0);
    EXPECT_EQ(AvatarState(), AV_STATE_READY);
    EXPECT_TRUE(HudShown(world));
    EXPECT_FALSE(world.quitRequested);
}

TEST_F(DialogBoxTest, TheHeadsUpExitButtonOpensTheExitDialogWhichOwnsTheMouse) {
    BrvMainInterface world;
    GiveHud(&world);
    CurrentMainInterface = &world;
    MakeAvatar(AV_STATE_READY);
    auto* exit = new UiItem(0);
    exit->typeId = 0x82000005;
    exit->SetObject(new ObPosition(0x20C000E1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(world.hud->Add(exit));
    // The heads-up screen is no modal screen.
    EXPECT_FALSE(MainInterfaceModalScreenShown());

    // The click goes to the in-world interface, which is the listener here, and that creates the
    // dialog by itself.
    Click(&world, exit);
    ASSERT_EQ(ScreensShown(), 1);
    EXPECT_TRUE(MainInterfaceModalScreenShown());
    EXPECT_FALSE(HudShown(world));
    EXPECT_EQ(AvatarState(), AV_STATE_FROZEN);
    // The test has no pointer to the new dialog and reaches it through its screen. The heads-up
    // screen has been hidden by now, so the first screen in the channel is the dialog's.
    UiInterface* screen = GrGraphicsManagerGetFirstInterface(GS_DIALOG_CHANNEL);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetType(), int32_t(MAIN_EXIT_INTERFACE));
    auto* dialog = dynamic_cast<MainExitDB*>(screen->GetEventListener());
    ASSERT_NE(dialog, nullptr);
    Click(dialog, dialog->secondButton);
    EXPECT_FALSE(MainInterfaceModalScreenShown());
    EXPECT_TRUE(HudShown(world));
    EXPECT_EQ(AvatarState(), AV_STATE_READY);

    // A list box owns the mouse as a dialog does, while its screen shows.
    auto* list = new UiListBox(kPlainDialog, 1, kFirst, kSecond);
    EXPECT_TRUE(MainInterfaceModalScreenShown());
    // The list box still exists, but its screen is no longer shown. The check therefore goes by
    // the screens in the channel and not by living objects.
    GrGraphicsManagerRemoveInterface(list->screen);
    EXPECT_FALSE(MainInterfaceModalScreenShown());
    delete list;
}

TEST_F(DialogBoxTest, InTheMapTheExitDialogTakesTheMapsClicksAndStayGivesThemBack) {
    BrvMainInterface world;
    UiInterface map;
    // Switched on beforehand, so that the dialog turning it off and the stay button turning it on
    // again can both be seen.
    map.SetCursorInteractive(true);
    world.mode = 1;
    world.mapScreen = &map;
    GiveHud(&world);
    CurrentMainInterface = &world;
    // The avatar is already frozen while the map is open. Staying must leave it so, unlike in the
    // world, where the same button sets it back to ready.
    MakeAvatar(AV_STATE_FROZEN);
    auto* dialog = new MainExitDB;
    EXPECT_FALSE(map.GetCursorInteractive());
    EXPECT_FALSE(HudShown(world));
    Click(dialog, dialog->secondButton);
    EXPECT_TRUE(map.GetCursorInteractive());
    // The avatar's state is the map's business.
    EXPECT_EQ(AvatarState(), AV_STATE_FROZEN);
    EXPECT_TRUE(HudShown(world));
    EXPECT_EQ(ScreensShown(), 0);
    // The map is declared after the world and so is destroyed first. Clearing the pointer keeps
    // the world's destructor from seeing a screen that is gone.
    world.mapScreen = nullptr; // the test's own
}

TEST_F(DialogBoxTest, QuitAsksTheWorldToEndTheProgramAndLeavesTheDialogShown) {
    BrvMainInterface world;
    CurrentMainInterface = &world;
    MakeAvatar(AV_STATE_READY);
    auto* dialog = new MainExitDB;
    Click(dialog, dialog->firstButton);
    // Quitting only sets a flag on the world. The dialog does not close itself and the avatar
    // stays frozen, so the test deletes the dialog at the end.
    EXPECT_TRUE(world.quitRequested);
    EXPECT_EQ(ScreensShown(), 1);
    EXPECT_EQ(AvatarState(), AV_STATE_FROZEN);
    delete dialog;
}

TEST_F(DialogBoxTest, TheCreditsItemLeavesForTheCreditsOnARelease) {
    BrvMainInterface world;
    CurrentMainInterface = &world;
    auto* dialog = new MainExitDB;
    UiItem* credits = dialog->screen->GetItem(int32_t(kCredits));
    ASSERT_NE(credits, nullptr);
    // The item gets an object of the credits type, which is what the dialog reacts to. Without it
    // this would be an ordinary item.
    credits->SetObject(new ObPosition(MAIN_EXIT_CREDITS_TYPE, nullptr, nullptr, nullptr, nullptr));
    // Held, not released: nothing yet.
    Click(dialog, credits, false);
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_EQ(ScreensShown(), 1);
    // An item of another object type does nothing on a release.
    UiItem* other = dialog->firstButton;
    other->SetObject(new ObPosition(0x20C000C5, nullptr, nullptr, nullptr, nullptr));
    // The earlier press was on the credits item, so this release over the quit button completes no
    // click. That is why quitRequested stays false as well.
    Send(dialog, other, 0x2);
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_FALSE(world.quitRequested);

    // A value other than the current level's id, so that the change of area visibly replaces it.
    GsSetPreviousLevelId(9);
    // The last area is saved in the child's record, so a user has to be open before the click.
    // TearDown destroys the record again.
    ASSERT_TRUE(CreateGlobalTUTREC());
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
    MakeAvatar(AV_STATE_FROZEN);
    // Released: the area is saved as the child's last one, the credits
    // marker, the change of area, the dialog gone (the test's level table
    // has no credits area, so the change is refused after it remembered the
    // area it came from).
    Click(dialog, credits);
    UtVariant saved;
    ASSERT_TRUE(
        GetGlobalTUTREC()->GetUserValue(GsThisProduct, UtString("LastLevel"), saved, -1, false));
    // The level id is stored as an unsigned 32-bit value, hence the widening cast in the
    // comparison that follows.
    EXPECT_EQ(saved.GetType(), UT_TYPE_ULONG);
    EXPECT_EQ(saved.GetU32(), uint32_t(RsResourceManager::GetCurrentLevelID()));
    EXPECT_EQ(GsArrivalMarker(), UtDictKeyFromName("NS_Credits.Marker_CreditsAvatar"));
    EXPECT_NE(GsPreviousLevelId(), 9);
    EXPECT_EQ(GsPreviousLevelId(), RsResourceManager::GetCurrentLevelID());
    EXPECT_EQ(ScreensShown(), 0);
    EXPECT_FALSE(world.quitRequested);
}

TEST_F(DialogBoxTest, TheExitDialogWorksWithoutAnInWorldInterface) {
    // TearDown clears both globals after each test, so there is neither a world nor an avatar
    // here. The quit button then has nobody to ask and the dialog stays open, which makes the
    // second click valid; staying still closes it.
    auto* dialog = new MainExitDB;
    Click(dialog, dialog->firstButton);
    EXPECT_EQ(ScreensShown(), 1);
    Click(dialog, dialog->secondButton);
    EXPECT_EQ(ScreensShown(), 0);
}
