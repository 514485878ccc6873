// The in-world interface: the click registry, showing and hiding, the
// buttons of its screens, photo mode, the modes and the sound-channel hook.
#include "game/shell/gs_main_interface.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_audio_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_sound_local.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_photo.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_voice_over.h"
#include "game/creative/cr_backpack.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/interface_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/tutorial_table_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");
constexpr UtKeyId dkScuba = UtDictKeyConst("dkScuba");

// LoadTutorials stores the tables under these names and TutorialActive turns the same strings into
// keys, so both have to use the same spelling.
const char* const kMapTutorial = "NS_tsTutorial.TbTutMap_tnMapFirst";
const char* const kCameraTutorial = "NS_tsTutorial.TbTutCamera_tnCamFirst";

// The sounds asked for, by id.
std::vector<uint32_t>& SoundsAsked() {
    static std::vector<uint32_t> asked;
    return asked;
}
// Returns -4 without writing the out pointer, so a caller never gets a sound object. The recorded
// id is the whole result, and code that plays sounds also has to cope with the refusal.
int32_t AskedSound(uint32_t soundId, SnSound**) {
    SoundsAsked().push_back(soundId);
    return -4;
}

int32_t g_clicks = 0;
ObBase* g_pickedDuringClick = nullptr;
// Reads the pick during the call, because ExecuteClickProc clears it again before the test could
// look.
bool CountClick() {
    ++g_clicks;
    g_pickedDuringClick = GetPickedObject();
    return true;
}
// A second address to register: if a repeated registration replaced the first callback, the lookup
// would return this one instead of CountClick.
bool OtherClick() {
    return false;
}

// Gives each test a new interface made by CreateMainInterface. Much of the code under test works
// through globals, so they are reset both before and after a test. The member ui only repeats
// CurrentMainInterface: a test that deletes or recreates the interface has to refresh ui or stop
// using it.
class MainInterfaceTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
        // These resets come before CreateMainInterface so that the constructor starts from the
        // same state whatever test ran earlier.
        MainInterfaceResetRunState();
        ObjectHelpersResetRunState();
        CamerasResetRunState();
        g_clicks = 0;
        g_pickedDuringClick = nullptr;
        ButtonPressedItem = nullptr;
        ButtonLastItem = nullptr;
        CreateMainInterface();
        ASSERT_NE(CurrentMainInterface, nullptr);
        ui = CurrentMainInterface;
        // The manager is a member of the fixture and the global only borrows it, which is why
        // TearDown clears the pointer before the member goes.
        CurrentTutorialManager = &tutorials;
    }
    void TearDown() override {
        // Some tests have already deleted the interface. Its destructor sets CurrentMainInterface
        // to null, and deleting null does nothing, so no flag is needed here.
        delete CurrentMainInterface;
        delete CurrentEngagementInterface;
        // Hud allocates this screen and hands ui only a pointer. In tests that never call Hud it
        // is still null.
        delete countdown; // the catch tasks' own
        GsLevelScopeClear();
        CurrentTutorialManager = nullptr;
        // The quest manager, the avatar and its status are locals of the test bodies, so their
        // globals have to be cleared before another test runs.
        CurrentQuestManager = nullptr;
        ButtonPressedItem = nullptr;
        ButtonLastItem = nullptr;
        CurrentAvatarStatus = nullptr;
        AvatarAnim = nullptr;
        for (ObCamera* camera : cameras) {
            EvEventManager::DeactivateObject(camera); // so the kill destroys it
            camera->Kill();
        }
        CurrentCamera = nullptr;
        CamerasResetRunState();
        ObjectHelpersResetRunState();
        MainInterfaceResetRunState();
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A registered drawable of the level.
    ObDraw* Drawable() {
        ObDraw* object = new ObDraw();
        // AddClickObject looks objects up by id and refuses an unknown one, so the object needs a
        // registered id before a test can use it.
        object->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(object), 0);
        EvEventManager::ActivateObject(object);
        return object;
    }
    // An item of the id showing a positioned object of the type (none for
    // type 0), added to the screen.
    static UiItem* Item(UiInterface* screen, int32_t id, uint32_t objectType = 0) {
        UiItem* item = new UiItem(0);
        item->typeId = id;
        if (objectType != 0) {
            ObPosition* object = RsResourceManager::CreatePositionObject();
            // For a click it is the type of the shown object that picks the action, not the id of
            // the item: the leave and close buttons below have ids made up for the test and still
            // work. LockMapDestinations is different and finds its items by id.
            object->typeId = objectType;
            item->SetObject(object);
        }
        EXPECT_TRUE(screen->Add(item));
        return item;
    }
    // The heads-up screen of the resources: items A to D, shown, listened to.
    void Hud() {
        // Puts together by hand what the archives would supply. A, B and C are also stored in ui,
        // since its code reaches them through those fields, while D is kept in the fixture for
        // clicks and checks.
        UiInterface* hud = new UiInterface(16);
        hud->SetEventListener(ui);
        GrGraphicsManagerAddInterface(0, hud);
        ui->hud = hud;
        ui->itemA = Item(hud, MAIN_INTERFACE_ITEM_A, 0x20C000DF);
        ui->itemB = Item(hud, MAIN_INTERFACE_ITEM_B, 0x20C000E3);
        ui->itemC = Item(hud, MAIN_INTERFACE_ITEM_C, 0x20C000E0);
        itemD = Item(hud, MAIN_INTERFACE_ITEM_D, 0x20C000E2);
        (*ui->itemC->GetObject())[dkInteractive] = UtVariant(uint32_t(1));
        countdown = new UiInterface(2);
        GrGraphicsManagerAddInterface(0, countdown);
        ui->countdownScreen = countdown;
    }
    // A click on the item: pressed, then released over it, as the 3D
    // buttons' handler takes it.
    void Click(UiItem* item, UiInterface* from = nullptr) {
        UiEvent event;
        event.kind = UI_EVENT_ITEM;
        event.action = UI_EVENT_OVER;
        // The screen named in the event can differ from the one that holds the item. The photo
        // test uses this to send item D as if it came from the photo screen.
        event.ui = from != nullptr ? from : item->GetInterface();
        event.item = item;
        event.buttons = 0x1;
        ui->HandleEvent(&event);
        event.buttons = 0x2;
        ui->HandleEvent(&event);
    }
    // The item held down under the mouse for one event.
    void Hold(UiItem* item) {
        // Sends no release, so the button never completes a click. Each call is one event with the
        // button down, which makes the number of calls the number of steps for steering and
        // zooming.
        UiEvent event;
        event.action = UI_EVENT_OVER;
        event.ui = item->GetInterface();
        event.item = item;
        event.buttons = 0x1;
        ui->HandleEvent(&event);
    }
    // The tests add their screens to channel 0, and a screen that was removed no longer reports
    // it.
    static bool Shown(const UiInterface* screen) { return screen->GetChannelID() == 0; }
    std::vector<int32_t> Arguments(const char* name) {
        // Keeps the calls of one name in their order. Comparing the result with {1} therefore
        // checks the argument and also that there was exactly one call since the log was last
        // cleared.
        std::vector<int32_t> values;
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                values.push_back(call.argument);
        return values;
    }
    // One of the game cameras, registered under its fixed id.
    ObCamera* Camera(uint32_t id) {
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        // The new camera is already in the slot's table under its generated id. That entry has to
        // go while GetID still returns the old id; once instanceId changes, the erase would miss
        // it and the camera would be listed twice.
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        camera->instanceId = int32_t(id);
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        camera->SetViewport(0, 0, 640, 480, 1.0f, 1000.0f);
        // TearDown goes through this list to deactivate and kill the cameras, so a camera made any
        // other way would not be cleaned up there.
        cameras.push_back(camera);
        return camera;
    }

    GrManagerScope graphics;
    BrvMainInterface* ui = nullptr;
    UiItem* itemD = nullptr;
    UiInterface* countdown = nullptr;
    TutorialManager tutorials;
    std::vector<ObCamera*> cameras;
    LocationSandbox box;

    // The map's and the camera's tutorials, each waiting for a click that
    // never comes.
    void LoadTutorials() {
        // An ASSERT that fails returns from this helper only, and the calling test goes on; its
        // own checks for an active tutorial then fail as well.
        ASSERT_TRUE(box.Ready());
        TestTutorials tables;
        for (const char* name : {kMapTutorial, kCameraTutorial})
            tables.Add(name,
                       {TestTutorialRow::Command(GsTutorialKeys::WAIT, TEST_TUTORIAL_NONE, 0)});
        ASSERT_EQ(tables.Load(box.App()), 0);
    }
    bool TutorialActive(const char* name) const {
        return tutorials.IsTutorialActive(UtDictKeyFromName(name));
    }
};

TEST_F(MainInterfaceTest, TheRegistryTakesLiveDrawablesOnceNewestFirst) {
    ObDraw* first = Drawable();
    ObDraw* second = Drawable();
    ObPosition* plain = Position();
    plain->instanceId = RsResourceManager::NewInstanceId();
    ASSERT_EQ(RsResourceManager::RegisterObject(plain), 0);

    EXPECT_EQ(ui->AddClickObject(first->GetID(), CountClick, 20.0f), 1);
    EXPECT_EQ(ui->AddClickObject(second->GetID(), OtherClick, 5.0f), 1);
    // The mark is put on the object itself, so removal has to take it off again; dropping the
    // registry entry alone would leave it behind.
    EXPECT_EQ(GsKeyNumber(first, GsAppKeys::dkIgnoreMouseOverHighlight, 0), 1);
    // Registered already, not drawable, no such object: nothing changes.
    EXPECT_EQ(ui->AddClickObject(first->GetID(), OtherClick, 99.0f), 0);
    EXPECT_EQ(ui->AddClickObject(plain->GetID(), CountClick, 1.0f), 0);
    EXPECT_EQ(ui->AddClickObject(0x7FFFFF, CountClick, 1.0f), 0);
    // Of the five calls, two were accepted. The newest entry is at the front, so second comes
    // before first.
    ASSERT_EQ(ui->ClickRegistry().size(), 2u);
    EXPECT_EQ(ui->ClickRegistry().front().objectId, second->GetID());
    EXPECT_FALSE(plain->HasKey(GsAppKeys::dkIgnoreMouseOverHighlight));

    ClickCallback callback = nullptr;
    float reach = 0.0f;
    ASSERT_TRUE(FindClickObject(first->GetID(), &callback, &reach));
    EXPECT_EQ(callback, &CountClick);
    // 20 and not 99: the refused second registration changed neither the callback nor the reach.
    EXPECT_FLOAT_EQ(reach, 20.0f);
    EXPECT_FALSE(FindClickObject(plain->GetID(), &callback, &reach));
    EXPECT_EQ(callback, &CountClick); // nothing written

    // Removing: the object is forgotten as picked and loses its mark.
    SetPickedObject(first, 3.0f);
    RemoveClickObject(first->GetID());
    // Both out pointers may be null when a caller only wants to know whether the object is
    // registered.
    EXPECT_FALSE(FindClickObject(first->GetID(), nullptr, nullptr));
    EXPECT_FALSE(first->HasKey(GsAppKeys::dkIgnoreMouseOverHighlight));
    EXPECT_EQ(GetPickedObject(), nullptr);
    // Picked object and distance are cleared together, so no distance of 3 is left behind without
    // an object it belongs to.
    EXPECT_EQ(GetPickDistance(), GS_PICK_DISTANCE_NONE);
    RemoveClickObject(first->GetID()); // not registered: nothing
    EXPECT_EQ(ui->ClickRegistry().size(), 1u);

    // Without an interface nothing is registered.
    delete CurrentMainInterface;
    EXPECT_EQ(CurrentMainInterface, nullptr);
    // second was never removed, but its entry went with the interface. The lookup starts from the
    // null global and has to answer false instead of reading through it.
    EXPECT_FALSE(FindClickObject(second->GetID(), nullptr, nullptr));
    RemoveClickObject(second->GetID());
}

TEST_F(MainInterfaceTest, TheWalksCallbackRunsWithItsTargetPicked) {
    ObAnim avatar;
    AvatarAnim = &avatar;
    ObDraw* target = Drawable();
    // The target travels as an id in a key of the avatar, not as a pointer. ExecuteClickProc looks
    // it up, makes it the picked object for the length of the callback and then clears the pick.
    avatar[GsInterfaceKeys::dkWalkDestObj] = UtVariant(uint32_t(target->GetID()));
    // StopVoice can only be logged if there is a voice-over display, so one is made before the
    // callback runs.
    CreateVoiceOverDisplay();
    ExecuteClickProc(CountClick);
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(g_pickedDuringClick, target);
    EXPECT_EQ(GetPickedObject(), nullptr);
    EXPECT_EQ(GsStandinLogCount("VoiceOverDisplay::StopVoice"), 1);
    ExecuteClickProc(nullptr); // no callback: only the pick comes and goes
    EXPECT_EQ(GetPickedObject(), nullptr);
}

TEST_F(MainInterfaceTest, ShowingMovesTheHeadsUpAndCountdownScreensTogether) {
    // Without screens the interface does nothing with them.
    ui->ShowInterface(true, false);
    // With no heads-up screen there is nothing to show, so the answer is false even right after a
    // request to show it.
    EXPECT_FALSE(MainInterfaceShown());
    Hud();
    EXPECT_TRUE(MainInterfaceShown());
    ShowMainInterface(false);
    EXPECT_FALSE(Shown(ui->hud));
    EXPECT_FALSE(Shown(countdown));
    EXPECT_FALSE(MainInterfaceShown());
    ui->ShowInterface(true, true);
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_TRUE(Shown(countdown));
    // Shown already: the countdown screen taken away alone stays away.
    GrGraphicsManagerRemoveInterface(countdown);
    // The state of the heads-up screen alone decides whether there is anything to do. A task that
    // has taken its countdown away does not get it back through a repeated call.
    ui->ShowInterface(true, false);
    EXPECT_FALSE(Shown(countdown));
    // The building mode keeps it hidden.
    ui->ShowInterface(false, false);
    // Set directly instead of through SetMode, which would hide the screen by itself and leave the
    // check inside ShowInterface untested.
    ui->mode = MAIN_INTERFACE_MODE_BUILDING;
    ui->ShowInterface(true, false);
    EXPECT_FALSE(Shown(ui->hud));
    EXPECT_FALSE(MainInterfacePhotoModeOn());
}

TEST_F(MainInterfaceTest, ConstructionSetsTheBackpackUpAndAnInterfaceFollows) {
    ASSERT_NE(GlobalBackpack, nullptr);
    EXPECT_EQ(Arguments("CBackpack::Init"), std::vector<int32_t>{int32_t(0x81F00000)});
    EXPECT_EQ(GlobalBackpack->closedCallback, &BrvMainInterface::OnBackpackClosed);
    EXPECT_NE(CurrentEngagementInterface, nullptr);
    EXPECT_EQ(ui->mode, 0u);
    EXPECT_TRUE(ui->rolloverOn);
    EXPECT_FALSE(ui->quitRequested);
    EXPECT_EQ(ui->hud, nullptr); // the area's archives lack the screen
    EXPECT_TRUE(ui->ClickRegistry().empty());

    // The next interface refreshes the player status and forgets the pick.
    AvatarStatus status;
    CurrentAvatarStatus = &status;
    SetPickedObject(Drawable(), 2.0f);
    delete CurrentMainInterface;
    delete CurrentEngagementInterface;
    // Still null, since nothing has refreshed this status yet. The item found after
    // CreateMainInterface must therefore come from the new interface.
    EXPECT_EQ(status.badgeItem, nullptr);
    CreateMainInterface();
    EXPECT_NE(status.badgeItem, nullptr); // made anew
    EXPECT_EQ(GetPickedObject(), nullptr);
    // Both go with the area.
    GsLevelScopeClear();
    // TearDown deletes through these globals later, so they have to be null once the level scope
    // has destroyed the objects; otherwise they would be freed twice.
    EXPECT_EQ(CurrentMainInterface, nullptr);
    EXPECT_EQ(CurrentEngagementInterface, nullptr);
    EXPECT_EQ(GlobalBackpack, nullptr);
}

TEST_F(MainInterfaceTest, TheButtonsOfTheHeadsUpScreen) {
    Hud();
    // The manager exists but is not yet the current one, so the first click meets a null global
    // and has to pass without effect.
    QuestManager quests;
    // The help button repeats the objective, only with a quest manager.
    Click(itemD);
    EXPECT_EQ(GsStandinLogCount("QuestManager::RepeatCurrentObjective"), 0);
    CurrentQuestManager = &quests;
    Click(itemD);
    EXPECT_EQ(GsStandinLogCount("QuestManager::RepeatCurrentObjective"), 1);

    // The backpack opens; without a panel the button does nothing.
    Click(ui->itemA);
    EXPECT_EQ(Arguments("CBackpack::Show"), std::vector<int32_t>{1});
    EXPECT_FALSE(Shown(ui->hud));
    // Brought back by hand, because the click hid it. Only from the shown state can the next click
    // prove that a missing backpack leaves the screen alone.
    ui->ShowInterface(true, false);
    CBackpack* backpack = GlobalBackpack;
    // Set aside rather than deleted, and put back below so that clearing the level scope can still
    // find it.
    GlobalBackpack = nullptr;
    Click(ui->itemA);
    EXPECT_TRUE(Shown(ui->hud));
    GlobalBackpack = backpack;

    // An item that is hidden, or a click without an object, does nothing.
    GsStandinLog().clear();
    ui->itemA->SetVisibility(false);
    Click(ui->itemA);
    EXPECT_EQ(GsStandinLogCount("CBackpack::Show"), 0);
    ui->itemA->SetVisibility(true);
    // With no object there is no type from which to choose an action, so the click falls through
    // and the screen stays.
    UiItem* bare = Item(ui->hud, 0x82000009);
    Click(bare);
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_EQ(GsStandinLogCount("CBackpack::Show"), 0);
}

TEST_F(MainInterfaceTest, TravellingOnTheMap) {
    Hud();
    UiInterface* map = new UiInterface(8);
    GrGraphicsManagerAddInterface(0, map);
    UiItem* beach = Item(map, 0x22000010, 0x20C000EC);
    UiItem* town = Item(map, 0x22000011, 0x20C000F1);
    ui->mapScreen = map;
    // Setting the field skips the actions of entering the map, such as pausing the characters; the
    // test needs only the state in which a destination can be clicked.
    ui->mode = MAIN_INTERFACE_MODE_MAP;

    // To the area the child is in: the map closes, the area stays.
    RsResourceManager::CallerSlot().levelNumber = 3;
    // 9 and GS_NO_MARKER are markers for the test: a real change of area would store 3 as the
    // previous level and set an arrival marker, as the second half shows. Finding both unchanged
    // proves that no travel began.
    GsSetPreviousLevelId(9);
    GsSetArrivalMarker(GS_NO_MARKER);
    Click(beach);
    EXPECT_EQ(ui->mode, 0u);
    EXPECT_EQ(ui->mapScreen, nullptr);
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_EQ(GsPreviousLevelId(), 9);

    // Elsewhere: the marker of the destination and the change of area.
    map = new UiInterface(8);
    // The first click made ui give up its map, so the second trip uses a new screen and a new item
    // instead of the old pointers.
    town = Item(map, 0x22000011, 0x20C000F1);
    ui->mapScreen = map;
    ui->mode = MAIN_INTERFACE_MODE_MAP;
    Click(town);
    EXPECT_EQ(GsArrivalMarker(), GsInterfaceKeys::NS_MdTown_Marker_Start);
    EXPECT_EQ(GsPreviousLevelId(), 3); // ChangeLevel left area 3
    // Arrival marker and previous level are global and outlive the fixture, so they are put back
    // to their empty values here.
    GsSetArrivalMarker(GS_NO_MARKER);
    GsSetPreviousLevelId(GS_NO_LEVEL);
    (void)beach;
}

TEST_F(MainInterfaceTest, TheMapsDestinationsFollowThePlayerLevel) {
    AvatarStatus status;
    CurrentAvatarStatus = &status;
    // This is the order of unlocking, not of the ids. The player level says how many places from
    // the front are open: level 2 opens 0x22000004 and 0x22000005, and level 3 adds 0x22000007.
    // The fourth place is left out of the screen on purpose, so GetItem returns null for it.
    const int32_t order[] = {0x22000004, 0x22000005, 0x22000007,
                             0x22000006, 0x22000002, 0x22000003};
    for (uint32_t level : {2u, 3u}) {
        // Locking changes the items and their objects, so each level gets a new map; otherwise the
        // locks of level 2 would still be there at level 3.
        UiInterface* map = new UiInterface(8);
        for (int32_t id : order)
            if (id != 0x22000006) // a missing destination is skipped
                Item(map, id, 0x20C00100)->SetCursorInteractive(true);
        ui->mapScreen = map;
        status.record.SetValue(nullptr, UtDictKeyConst("dkLevel"), UtVariant(level), -1);
        GsStandinLog().clear();
        ui->LockMapDestinations();
        for (uint32_t place = 0; place < 6; ++place) {
            UiItem* item = map->GetItem(order[place]);
            if (item == nullptr)
                continue;
            const bool usable = place < level;
            EXPECT_EQ(item->GetCursorInteractive() != 0, usable) << level << " " << place;
            // A locked place carries the key on its object and a usable one lacks it. Only its
            // presence is checked, not its value.
            EXPECT_EQ(item->GetObject()->HasKey(dkInteractive), !usable) << level << " " << place;
        }
        // The test owns this map. The pointer in ui is cleared with it, so that neither the next
        // round nor TearDown meets a deleted screen.
        delete map;
        ui->mapScreen = nullptr;
    }
}

TEST_F(MainInterfaceTest, EachModeIsLeftAndEnteredByItsTable) {
    Hud();
    UiItem* c = ui->itemC;
    const auto clickable = [&](std::initializer_list<UiItem*> items) {
        std::vector<int> values;
        for (UiItem* item : items)
            values.push_back(item->GetCursorInteractive());
        return values;
    };
    // Something is picked first, so that the null pick after SetMode shows that changing the mode
    // drops it.
    SetPickedObject(Drawable(), 1.0f);

    // Into the map (its screen is missing from these archives).
    LoadTutorials();
    ui->SetMode(MAIN_INTERFACE_MODE_MAP);
    EXPECT_EQ(GetPickedObject(), nullptr);
    EXPECT_EQ(ui->mode, 1u);
    EXPECT_TRUE(ui->rolloverOn);
    EXPECT_FALSE(Shown(countdown));
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_FALSE(c->GetVisibility());
    // In the order A, B, C, D: only the help button still takes clicks while the map is open,
    // although A and B remain visible.
    EXPECT_EQ(clickable({ui->itemA, ui->itemB, c, itemD}), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(Arguments("PauseNPCs"), std::vector<int32_t>{1});
    // The map's tutorial runs while the map is open.
    EXPECT_TRUE(TutorialActive(kMapTutorial));

    // Out of the map into the building mode.
    GsStandinLog().clear();
    // SetMode first undoes the mode it leaves and then applies the new one. Leaving the map lets
    // the characters move, ends the tutorial and gives the buttons back; entering the building
    // mode then hides the screens, turns the rollover off and makes C unclickable again. In the
    // other order, leaving would undo part of what entering had just set.
    ui->SetMode(MAIN_INTERFACE_MODE_BUILDING);
    EXPECT_EQ(Arguments("PauseNPCs"), std::vector<int32_t>{0});
    EXPECT_FALSE(TutorialActive(kMapTutorial));
    EXPECT_TRUE(c->GetVisibility());
    EXPECT_EQ(clickable({ui->itemA, ui->itemB, itemD}), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(ui->rolloverOn);
    EXPECT_FALSE(Shown(ui->hud));
    EXPECT_FALSE(Shown(countdown));
    EXPECT_FALSE(c->GetCursorInteractive());

    // Out of building: the photo button comes back only when interactive.
    (*c->GetObject())[dkInteractive] = UtVariant(uint32_t(0));
    ui->SetMode(MAIN_INTERFACE_MODE_WORLD);
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_TRUE(Shown(countdown));
    EXPECT_FALSE(c->GetCursorInteractive());
    EXPECT_TRUE(ui->rolloverOn);
    // The same trip again with the key at 1. Nothing else differs, so the key alone decides
    // whether C takes clicks afterwards.
    ui->SetMode(MAIN_INTERFACE_MODE_BUILDING);
    (*c->GetObject())[dkInteractive] = UtVariant(uint32_t(1));
    GsStandinLog().clear();
    ui->SetMode(MAIN_INTERFACE_MODE_WORLD);
    EXPECT_TRUE(c->GetCursorInteractive());

    // The gift backpack, and back.
    GsStandinLog().clear();
    ui->SetMode(MAIN_INTERFACE_MODE_GIFT);
    // While this callback is set, an item chosen in the backpack goes to the character. Leaving
    // the mode has to clear it, or choosing an item in ordinary play would still give it away.
    EXPECT_EQ(GlobalBackpack->itemCallback, &GiveBackpackItemToNPC);
    EXPECT_EQ(Arguments("CBackpack::SetExpanded"), std::vector<int32_t>{1});
    EXPECT_EQ(Arguments("CBackpack::Show"), std::vector<int32_t>{1});
    EXPECT_FALSE(Shown(ui->hud));
    GsStandinLog().clear();
    // A number without entering actions shows the leaving half by itself: the calls and states
    // checked below can only come from giving up the gift mode.
    ui->SetMode(7); // kept, without actions of its own
    EXPECT_EQ(ui->mode, 7u);
    EXPECT_EQ(GlobalBackpack->itemCallback, nullptr);
    EXPECT_EQ(Arguments("CBackpack::SetExpanded"), std::vector<int32_t>{0});
    EXPECT_EQ(Arguments("CBackpack::Show"), std::vector<int32_t>{0});
    EXPECT_TRUE(Shown(ui->hud));
}

TEST_F(MainInterfaceTest, ClosingTheBackpack) {
    Hud();
    EngagementInterface* engagement = CurrentEngagementInterface;
    // Opened for a gift: the engagement ends and the world mode returns.
    ui->SetMode(MAIN_INTERFACE_MODE_GIFT);
    GsStandinLog().clear();
    // Called through the pointer stored at construction, the way the backpack reports that it was
    // closed.
    GlobalBackpack->closedCallback();
    EXPECT_EQ(ui->mode, 0u);
    // The mode at closing time makes the difference: from the gift mode the engagement ends once,
    // while after the ordinary button the count below stays at 0.
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::EndEngagement"), 1);
    EXPECT_TRUE(Shown(ui->hud));
    // A single Show call with 0: returning to the world mode closes the backpack, and the callback
    // does not close it a second time.
    EXPECT_EQ(Arguments("CBackpack::Show"), std::vector<int32_t>{0});
    // Opened by its button: closed, normal size, the interface back.
    Click(ui->itemA);
    EXPECT_FALSE(Shown(ui->hud));
    GsStandinLog().clear();
    GlobalBackpack->closedCallback();
    EXPECT_EQ(ui->mode, 0u);
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::EndEngagement"), 0);
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_EQ(Arguments("CBackpack::SetExpanded"), std::vector<int32_t>{0});
    (void)engagement;
}

TEST_F(MainInterfaceTest, PhotoModeAimsZoomsAndGivesTheCameraBack) {
    Hud();
    LoadTutorials();
    ObCamera* overview = Camera(OVERVIEW_CAMERA_ID);
    ObCamera* follow = Camera(FOLLOW_CAMERA_ID);
    // A width of 1.0 and a height of 0.75 is the view that photo mode starts from. Zooming keeps
    // this ratio, which is why a width of 0.4 comes with a height of 0.3 further down.
    ASSERT_EQ(follow->SetFieldOfView(1.0f, 0.75f), 0);
    ASSERT_EQ(overview->SetFieldOfView(1.0f, 0.75f), 0);
    // A position and direction unlike the defaults, so the overview camera can only match them by
    // taking them over from the follow camera.
    follow->SetPosition(MpVector3D(5, 6, 7), OB_SPACE_WORLD);
    follow->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    follow->SetBehaviourList(FollowCameraList);
    SelectCamera(FOLLOW_CAMERA_INDEX);
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    ASSERT_EQ(CurrentCamera, follow);
    ObAnim avatar;
    // This key on the avatar is what makes the fog check below come out true; leaving photo mode
    // has to switch the fog off again.
    avatar[dkScuba] = UtVariant(uint32_t(1));
    AvatarAnim = &avatar;

    // Remembered before the click, because photo mode replaces the list with PhotoCameraList and
    // has to return exactly this one.
    const ObjectBehaviour* overviewList = overview->behaviours;
    Click(ui->itemC);
    EXPECT_FALSE(Shown(ui->hud));
    ASSERT_EQ(CurrentCamera, overview);
    const MpVector3D at = overview->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.z, 7.0f);
    EXPECT_NEAR(overview->GetOrientationAtVec().x, 1.0f, 1e-5f);
    EXPECT_TRUE(overview->GetFogEnable()); // under water
    EXPECT_EQ(overview->behaviours, PhotoCameraList);
    EXPECT_EQ(GsStandinLogCount("PetSitFacingAvatar"), 1);
    EXPECT_TRUE(TutorialActive(kCameraTutorial));

    // The steering buttons stop at their limits.
    UiInterface* photo = new UiInterface(8);
    // These archives have no photo screen, so one is put in place after photo mode has begun. The
    // buttons below need it as the screen their events come from.
    ui->photoScreen = photo;
    struct Steering {
        uint32_t type;
        UtKeyId key;
        float limit;
    };
    // The four buttons form two pairs, each turning one key in opposite directions. They run one
    // after another without a reset, so the second of a pair starts at the far limit and has to
    // cross the whole range, about 1.047, within its 150 frames. That takes at least 0.007 a
    // frame.
    for (const Steering& s : {Steering{0x20C000D7, GsAppKeys::dkXRotate, -0.5235984f},
                              Steering{0x20C000D8, GsAppKeys::dkYRotate, 0.5235984f},
                              Steering{0x20C000D9, GsAppKeys::dkYRotate, -0.5235984f},
                              Steering{0x20C000DA, GsAppKeys::dkXRotate, 0.5235984f}}) {
        // The low byte of the type keeps the ids apart within the screen: 0x20C000D7 gets the item
        // id 0x820001D7.
        UiItem* button = Item(photo, 0x82000100 + int32_t(s.type & 0xFF), s.type);
        for (int i = 0; i < 150; ++i) {
            // Steering is given a new frame before each hold, while the zoom loops below send
            // their events without one.
            Frame();
            Hold(button);
        }
        EXPECT_FLOAT_EQ((*overview)[s.key].GetF32Const(), s.limit) << std::hex << s.type;
    }
    // Zooming in stops at 0.4 wide, out at the width photo mode began with.
    UiItem* zoomIn = Item(photo, 0x82000200, 0x20C000DB);
    UiItem* zoomOut = Item(photo, 0x82000201, 0x20C000DC);
    float width = 0.0f, height = 0.0f;
    // Each hold narrows the view by 0.02, as the single one further down shows. From 1.0 it takes
    // 30 holds to reach 0.4, and the remaining ten check that it stops there.
    for (int i = 0; i < 40; ++i)
        Hold(zoomIn);
    overview->GetFieldOfView(&width, &height);
    EXPECT_FLOAT_EQ(width, 0.4f);
    EXPECT_FLOAT_EQ(height, 0.3f);
    for (int i = 0; i < 40; ++i)
        Hold(zoomOut);
    overview->GetFieldOfView(&width, &height);
    EXPECT_FLOAT_EQ(width, 1.0f);
    EXPECT_FLOAT_EQ(height, 0.75f);
    Hold(zoomIn);
    // Only while the button is held.
    UiEvent over;
    over.action = UI_EVENT_OVER;
    over.item = zoomIn;
    // No button bit is set, so this event only hovers. If it counted as held, the width would drop
    // to 0.96.
    ui->HandleEvent(&over);
    overview->GetFieldOfView(&width, &height);
    EXPECT_FLOAT_EQ(width, 0.98f);

    // The shutter goes round its five sounds.
    SnSoundManagerServices services{};
    // AskedSound refuses every request, so the list also shows that the shutter moves to its next
    // sound when the last one could not be made.
    services.createSound = AskedSound;
    SnSoundManagerSetServices(&services);
    SoundsAsked().clear();
    // One click more than there are sounds, so the sixth has to ask for the first id again.
    for (int i = 0; i < 6; ++i)
        Click(itemD, photo);
    // The table is a local of this test, so the manager has to let go of it before the function
    // ends.
    SnSoundManagerSetServices(nullptr);
    EXPECT_EQ(SoundsAsked(), (std::vector<uint32_t>{0x21A0007E, 0x21A0007F, 0x21A00080, 0x21A00081,
                                                    0x21A00082, 0x21A0007E}));
    // Item D did not repeat the objective, although it does so on the heads-up screen: the screen
    // named in the event decides which of its two roles applies.
    EXPECT_EQ(GsStandinLogCount("QuestManager::RepeatCurrentObjective"), 0);

    // The leave button of another screen only plays its animation.
    UiItem* leave = Item(ui->hud, 0x82000300, 0x20C000E4);
    Click(leave);
    EXPECT_EQ(ui->photoScreen, photo);
    // From the photo screen: the camera as it was and the area's camera.
    UiItem* leavePhoto = Item(photo, 0x82000301, 0x20C000E4);
    Click(leavePhoto);
    EXPECT_EQ(ui->photoScreen, nullptr);
    EXPECT_EQ(CurrentCamera, follow);
    EXPECT_EQ(follow->behaviours, FollowCameraList);
    EXPECT_EQ(overview->behaviours, overviewList);
    overview->GetFieldOfView(&width, &height);
    // The width was 0.98 when the leave button was clicked, so 1.0 means that the zoom was undone
    // and not merely left alone.
    EXPECT_FLOAT_EQ(width, 1.0f);
    EXPECT_FALSE(overview->GetFogEnable());
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_EQ(GsStandinLogCount("PetFollowAvatar"), 1);
    EXPECT_FALSE(TutorialActive(kCameraTutorial));
}

TEST_F(MainInterfaceTest, TheMapButtonAndItsCloseButton) {
    Hud();
    // Registered although nothing here refers to it again, so that opening the map has a choice
    // and must take the viewpoint camera.
    Camera(OVERVIEW_CAMERA_ID);
    ObCamera* follow = Camera(FOLLOW_CAMERA_ID);
    ObCamera* viewpoint = Camera(VIEWPOINT_CAMERA_ID);
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    SelectCamera(FOLLOW_CAMERA_INDEX);
    Click(ui->itemB);
    EXPECT_EQ(ui->mode, 1u);
    EXPECT_EQ(CurrentCamera, viewpoint);
    // There is no map screen to hold the close button, so it sits on the heads-up screen; its
    // object type is enough to close the map from there.
    UiItem* close = Item(ui->hud, 0x82000400, 0x20C000EB);
    Click(close);
    EXPECT_EQ(ui->mode, 0u);
    EXPECT_EQ(CurrentCamera, follow);
}

TEST_F(MainInterfaceTest, ScreensMissingFromTheArchivesAreLeftAlone) {
    // Every operation runs without the heads-up, map and photo screens.
    for (uint32_t mode : {1u, 3u, 4u, 0u, 1u, 0u})
        ui->SetMode(mode);
    ui->ShowInterface(false, false);
    ui->ShowInterface(true, false);
    ui->LockMapDestinations();
    // This test registers no camera either, so photo mode has to start and close without one.
    // CloseMap likewise runs when no map is open.
    ui->StartPhotoMode(nullptr);
    ui->ClosePhotoMode();
    ui->CloseMap();
    // A static function, so it has to find the interface through the global and works without ui.
    BrvMainInterface::OnBackpackClosed();
    EXPECT_EQ(ui->mode, 0u);
    EXPECT_FALSE(MainInterfaceShown());
}

TEST_F(MainInterfaceTest, TheExitButtonWithoutItsDialogGivesTheWorldBack) {
    Hud();
    ObAnim avatar;
    AvatarAnim = &avatar;
    // The ready state is set first, so the last check can tell whether the exit button left the
    // avatar in some other state.
    avatar[AvStateKeys::dkAvatarState].SetU32(AV_STATE_READY);
    UiItem* exit = Item(ui->hud, 0x82000005, 0x20C000E1);
    // The archives lack the dialog's screen: nothing stays open over the
    // world, and the child is not left frozen.
    Click(exit);
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_FALSE(MainInterfaceModalScreenShown());
    EXPECT_EQ(avatar[AvStateKeys::dkAvatarState].GetU32Value(), AV_STATE_READY);
}

TEST_F(MainInterfaceTest, TheFirstPanelShowsWhileItsItemIsShown) {
    Hud();
    // Hidden first, so that each ShowFirstPanel call below has something to change and its effect
    // can be seen.
    ui->ShowInterface(false, false);
    ui->itemC->SetVisibility(false); // as the map mode hides it
    ui->ShowFirstPanel();
    EXPECT_FALSE(Shown(ui->hud));
    ui->itemC->SetVisibility(true);
    ui->ShowFirstPanel();
    EXPECT_TRUE(Shown(ui->hud));
    EXPECT_TRUE(Shown(countdown));
}

TEST_F(MainInterfaceTest, ACatchCountsTheShownCounterDownToZero) {
    struct Case {
        const char* what;
        const char* text;
        bool shown;
        const char* after;
    };
    // The text itself is the counter: 12 becomes 11, while 0 stays 0 and never turns into -1. The
    // whole text has to be a number, so 3x is left as it is although it begins with a digit.
    const Case cases[] = {
        {"a number", "12", true, "11"}, {"the last one", "1", true, "0"},
        {"none left", "0", true, "0"},  {"no number", "3x", true, "3x"},
        {"no text", "", true, ""},      {"the screen hidden", "5", false, "5"},
    };
    Hud();
    auto* counter = new UiText;
    // The counter is found by this id within the countdown screen, so the test's own text item can
    // take its place.
    counter->typeId = MAIN_INTERFACE_COUNTER_ITEM;
    ASSERT_TRUE(countdown->Add(counter));
    for (const Case& c : cases) {
        counter->SetText(UtString(c.text));
        if (c.shown)
            GrGraphicsManagerAddInterface(0, countdown);
        else
            GrGraphicsManagerRemoveInterface(countdown);
        MainInterfaceCountDown();
        UtString text;
        counter->GetText(&text);
        EXPECT_STREQ(UtStrGetChars(text.Buffer()), c.after) << c.what;
    }
    // Without the screen, or without an interface, nothing happens.
    ui->countdownScreen = nullptr;
    // The fixture still holds the screen in countdown and frees it in TearDown, so clearing the
    // pointer in ui loses nothing.
    MainInterfaceCountDown();
    delete CurrentMainInterface;
    MainInterfaceCountDown();
}

// ---- Screens from the area's archives ----

class MainInterfaceArchiveTest : public MainInterfaceTest {
  protected:
    void SetUp() override {
        // The base SetUp has already made an interface, at a time when the archive did not exist.
        // A test that wants these screens has to delete that interface and create another.
        MainInterfaceTest::SetUp();
        ASSERT_TRUE(box.Ready());
        TestInterfaceItem c = TestPlainItem(MAIN_INTERFACE_ITEM_C);
        c.flags = 0x2; // shown, not clickable until the interface makes it so
        const std::vector<TestInterfaceItem> hud = {TestPlainItem(MAIN_INTERFACE_ITEM_A),
                                                    TestPlainItem(MAIN_INTERFACE_ITEM_B), c};
        ASSERT_TRUE(TestWriteInterfaceArchive(
            box.App() + "/hud.qvr",
            {{MAIN_INTERFACE_HUD_ID, TestInterfaceRecord(MAIN_INTERFACE_HUD_ID, hud)},
             {MAIN_INTERFACE_PHOTO_ID, TestInterfaceRecord(MAIN_INTERFACE_PHOTO_ID, {})}}));
        // Loaded by its bare name although it was written to the App folder of the sandbox, so the
        // resource manager has to look there by itself.
        ASSERT_GE(RsResourceManager::LoadResourceFile("hud.qvr"), 0);
    }
};

TEST_F(MainInterfaceArchiveTest, TheHeadsUpAndPhotoScreensComeFromTheArchives) {
    delete CurrentMainInterface;
    delete CurrentEngagementInterface;
    CreateMainInterface();
    ui = CurrentMainInterface;
    ASSERT_NE(ui, nullptr);
    UiInterface* hud = ui->hud;
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetType(), int32_t(MAIN_INTERFACE_HUD_ID));
    EXPECT_TRUE(Shown(hud));
    EXPECT_EQ(hud->GetEventListener(), ui);
    EXPECT_TRUE(hud->GetCursorInteractive());
    // Compared with SizeOf rather than a fixed number, so the check holds for however many items
    // the record contains.
    EXPECT_EQ(hud->Capacity(), hud->SizeOf() + int32_t(MAIN_INTERFACE_HUD_EXTRA));
    EXPECT_EQ(ui->itemA, hud->GetItem(MAIN_INTERFACE_ITEM_A));
    EXPECT_EQ(ui->itemB, hud->GetItem(MAIN_INTERFACE_ITEM_B));
    ASSERT_EQ(ui->itemC, hud->GetItem(MAIN_INTERFACE_ITEM_C));
    ASSERT_NE(ui->itemC, nullptr);
    // The record marks C as not clickable, so a true value here must have been set while the
    // interface was being made.
    EXPECT_TRUE(ui->itemC->GetCursorInteractive());
    EXPECT_TRUE(MainInterfaceShown());

    // Photo mode opens the photo screen over the hidden heads-up screen.
    ui->StartPhotoMode(nullptr);
    UiInterface* photo = ui->photoScreen;
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetType(), int32_t(MAIN_INTERFACE_PHOTO_ID));
    EXPECT_TRUE(Shown(photo));
    EXPECT_EQ(photo->GetEventListener(), ui);
    EXPECT_EQ(photo->Capacity(), photo->SizeOf() + int32_t(MAIN_INTERFACE_PHOTO_EXTRA));
    EXPECT_TRUE(MainInterfacePhotoModeOn());
    EXPECT_FALSE(MainInterfaceShown());
    ui->ClosePhotoMode();
    EXPECT_EQ(ui->photoScreen, nullptr);
    EXPECT_TRUE(MainInterfaceShown());
}

// ---- The sound-channel hook ----

class SoundHookTest : public MainInterfaceTest {
  protected:
    static float Volume(const char* group) {
        // Starts at -1, so a read that fails leaves a value that none of the checks expects. A
        // null name is passed on as it is, and the group found for it is ducked along with the
        // others.
        float volume = -1.0f;
        HostAudioChannelGroupGetVolume(R0SoundFindGroup(group), &volume);
        return volume;
    }
    static void Event(uint32_t event, uint16_t channel, uint32_t sound = 0x21A00001) {
        // Calls the hook directly, without the engine. The sound id has a default because the
        // ducking depends only on the event and the channel.
        SoundChannelEventHook(event, sound, channel, nullptr, 0);
    }
    TestSoundScope sounds;
};

TEST_F(SoundHookTest, TheVoiceChannelDucksTheOtherGroups) {
    ASSERT_TRUE(sounds.Ready());
    for (const char* group : {"Dialog", "Music"})
        SnSoundManager::SetGroupVolume(group, 1.0f);
    // Without the duck switch the attach changes no volume.
    Event(SN_EVENT_ATTACHED, 1);
    EXPECT_FLOAT_EQ(Volume("Music"), 1.0f);
    MainInterfaceDuckSwitch = true;
    Event(SN_EVENT_ATTACHED, 2);
    EXPECT_FLOAT_EQ(Volume("Music"), 1.0f);
    Event(SN_EVENT_ATTACHED, 1);
    EXPECT_FLOAT_EQ(Volume("Music"), 0.25f);
    EXPECT_FLOAT_EQ(Volume(nullptr), 0.25f);
    // Dialog keeps its full volume while the other groups drop to a quarter, so speech is not
    // lowered together with the music.
    EXPECT_FLOAT_EQ(Volume("Dialog"), 1.0f);

    // The playing count follows every channel; only the voice's end
    // restores the volumes.
    Event(SN_EVENT_STARTED, 1);
    Event(SN_EVENT_STARTED, 2);
    EXPECT_EQ(MainInterfaceSoundsPlaying, 2);
    Event(SN_EVENT_FINISHED, 2);
    EXPECT_EQ(MainInterfaceSoundsPlaying, 1);
    // The count went from 2 to 1, but it was channel 2 that ended. The voice still holds the music
    // down until channel 1 finishes.
    EXPECT_FLOAT_EQ(Volume("Music"), 0.25f);
    Event(SN_EVENT_FINISHED, 1);
    EXPECT_EQ(MainInterfaceSoundsPlaying, 0);
    EXPECT_FLOAT_EQ(Volume("Music"), 1.0f);
    EXPECT_FLOAT_EQ(Volume(nullptr), 1.0f);
    // A stop counts like an end, and the count stays at 0.
    Event(SN_EVENT_ATTACHED, 1);
    Event(SN_EVENT_STOPPED, 1);
    // Neither stop had a start before it, and the count was already 0 at both, so a plain
    // decrement would take it below 0.
    Event(SN_EVENT_STOPPED, 3);
    EXPECT_EQ(MainInterfaceSoundsPlaying, 0);
    EXPECT_FLOAT_EQ(Volume("Music"), 1.0f);
    // The console's duck volume.
    MainInterfaceDuckVolume = 0.5f;
    // The volume is read at the moment of the attach, so a changed value takes effect with the
    // next line.
    Event(SN_EVENT_ATTACHED, 1);
    EXPECT_FLOAT_EQ(Volume("Music"), 0.5f);
}

TEST_F(SoundHookTest, TheVoiceChannelsEventsArePassedOnInOrder) {
    QuestManager quests;
    CurrentQuestManager = &quests;
    constexpr uint32_t kLine = 0x21A00020;
    sounds.AddSound(kLine, 200, 1);
    CreateVoiceOverDisplay();
    // Playing the line makes the display busy, so that IsIdle can turn true only when the end of
    // the line reaches it.
    CurrentVoiceOverDisplay->Play(0, kLine, 0);
    // The quest manager answers the end of the step's closing line by
    // stopping the engaged character's talking.
    const std::vector<std::string> handlers = {"EngagementInterface::OnVoiceEvent",
                                               "EngagementInterface::StopTalking"};
    // A tutorial that said the line forgets it when the line ends.
    auto* said = new TutorialManager::Tutorial;
    // Set by hand as if the tutorial had just spoken the line. Its end is recognised by comparing
    // this id with the sound that finished, and -1 then means that no line is pending.
    said->lastVoice = int32_t(kLine);
    said->serial = 1;
    ASSERT_EQ(tutorials.active.Add(said), 0);
    // Picks the handler names out of the log in the order of the calls, so other logged calls
    // cannot disturb the comparison.
    const auto passed = [&] {
        std::vector<std::string> names;
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name.find("OnVoiceEvent") != std::string::npos ||
                call.name.find("OnSoundEvent") != std::string::npos ||
                call.name.find("StopTalking") != std::string::npos)
                names.push_back(call.name);
        return names;
    };
    const std::vector<std::string> withoutQuest = {handlers[0]};
    // The engagement only hears them while it runs.
    GsStandinLog().clear();
    Event(SN_EVENT_SYNC, 1);
    EXPECT_TRUE(passed().empty());
    // With state 2 the engagement counts as running; the same sync event just before reached no
    // handler.
    CurrentEngagementInterface->state = 2;
    for (uint32_t event : {SN_EVENT_ATTACHED, SN_EVENT_STARTED, SN_EVENT_SYNC}) {
        GsStandinLog().clear();
        Event(event, 1);
        EXPECT_EQ(passed(), withoutQuest) << event;
    }
    // Other channels keep their events.
    GsStandinLog().clear();
    // The right sound on the wrong channel: the display has to stay busy and the tutorial has to
    // keep its line.
    Event(SN_EVENT_FINISHED, 2, kLine);
    EXPECT_TRUE(passed().empty());
    EXPECT_FALSE(CurrentVoiceOverDisplay->IsIdle());
    EXPECT_EQ(said->lastVoice, int32_t(kLine));
    // The voice-over display and the tutorials hear the line end.
    quests.stepEndLine = kLine;
    // The closing line is set only just before this event, so none of the earlier ones could
    // trigger the quest manager's answer. This one event then reaches the engagement, the quest
    // manager and the tutorial in turn, which is why StopTalking appears twice.
    Event(SN_EVENT_FINISHED, 1, kLine);
    EXPECT_TRUE(CurrentVoiceOverDisplay->IsIdle());
    EXPECT_EQ(said->lastVoice, -1);
    // The tutorial that said the line ends the character's talking too.
    EXPECT_EQ(passed(), (std::vector<std::string>{handlers[0], handlers[1],
                                                  "EngagementInterface::StopTalking"}));
    // The closing line is used up by its end, so finishing the same sound again would not be
    // answered a second time.
    EXPECT_EQ(quests.stepEndLine, GS_QUEST_NO_LINE);
    CurrentQuestManager = nullptr;
}

TEST_F(SoundHookTest, TheGameRegistersTheHookWithTheEngine) {
    EngineSetApplicationServices(GameApplicationServices());
    // The other tests call the hook directly, so this comparison of addresses is what ties it to
    // the table that the engine uses.
    EXPECT_EQ(R0AppServices().GlobalInputHook, &SoundChannelEventHook);
    // The services are global, so the game's table is taken out again before other tests run.
    EngineSetApplicationServices(nullptr);
}

} // namespace
