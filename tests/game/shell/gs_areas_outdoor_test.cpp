// The outdoor areas: what each init starts on, what the child may click and
// what the clicks start, the child's house and the Catacomb's start.
#include "game/shell/gs_areas_outdoor.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_lights.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/creative/cr_house_builder.h"
#include "game/minigames/mn_games.h"
#include "game/minigames/mn_grid_game.h"
#include "game/minigames/mn_parades.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "learning/la_flash_activity.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands for no value in two checks: the subject of the submarine's quest event and the Catacomb's
// table id when no task was handed over.
constexpr uint32_t kNone = 0xFFFFFFFFu;

using Rows = std::vector<std::vector<int32_t>>;

// A table record of seven signed 32-bit columns.
ArchiveBytes TableRecord(const Rows& rows) {
    // Rows come in row by row but are written column by column, so each row must hold at least
    // seven values. A column's size field is 16 bytes for the four words before its values plus 4
    // for each row: with 3 rows that is 28, and the tag after the values is not counted.
    constexpr uint32_t kColumns = 7;
    ArchiveBytes t;
    t.U32(kColumns).U32(0).U8(1).U8(0).U8(0).U8(0); // big-endian
    for (uint32_t c = 0; c < kColumns; ++c) {
        t.U32(0).U32(UT_TYPE_SLONG).U32(16 + 4 * uint32_t(rows.size())).U32(uint32_t(rows.size()));
        for (const std::vector<int32_t>& row : rows)
            t.U32(uint32_t(row[c]));
        t.U32(0); // the column's tag
    }
    return t;
}

// Holiday rows active every day (a range over the new year), always chosen,
// that apply no tables.
Rows HolidayRows(size_t count) {
    // The seven values fill the seven columns of TableRecord.
    return Rows(count, {12, 31, 12, 30, -1, -1, 0});
}

class OutdoorAreasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        box.Tree().MakeDir("installed");
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        EvEventManager::Tick(0); // the first tick after a reset reports 1000 ms
        R0LightsInit();
        ASSERT_EQ(GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0), 0);
        ASSERT_TRUE(sounds.Ready());
        // The music of all five outdoor areas is among these three ids.
        for (const uint32_t music : {0x11A00028u, 0x1A00000u, 0x11A00019u})
            sounds.AddSound(music, 60000, 2);
        sounds.AddSound(OUTDOOR_DOOR_SOUND, 500, 3);
        ASSERT_TRUE(CreateGlobalTUTREC());
        // The counter gives each set-up another child, Ann1, Ann2 and so on, so a test that sets
        // up anew for each case does not find what the case before stored.
        const std::string child = "Ann" + std::to_string(++children);
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString(child.c_str()), false, true, false));
        GsStandinLogStart();
        // The areas' inits change this global, so its value is kept here and put back at the end
        // of TearDown.
        cameraIndex = GameCameraIndex;
        GsSetPreviousLevelId(0xFFFF);
        GsSetArrivalMarker(GS_NO_MARKER);
    }
    void TearDown() override {
        // A ride or a game may still be there when a test ends early. Deleting null does nothing,
        // and clearing the pointers afterwards keeps a second TearDown from deleting them again.
        delete BeachSubmarineRide;
        delete CurrentGridGame;
        BeachSubmarineRide = nullptr;
        CurrentGridGame = nullptr;
        // The avatar, camera and quest manager belong to the fixture and not to the game, so the
        // globals only let go of them here.
        AvatarAnim = nullptr;
        CurrentCamera = nullptr;
        CurrentQuestManager = nullptr;
        LaFlashResetRunState();
        GsStandinLogStop();
        GsLevelScopeClear();
        DestroyGlobalTUTREC();
        // The active slot may still hold the lists borrowed by InstallLevelTables. It gets its own
        // back before the resource manager is reset, and only if they were really exchanged, since
        // slotLists means nothing otherwise.
        if (tablesInstalled)
            RsResourceManager::ActiveSlot().lists = slotLists;
        tablesInstalled = false;
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        // Destroyed only after the reset, so that the resource manager does not hold a registered
        // camera that is already gone.
        cameras.clear();
        R0LightsShutdown();
        GsSetArrivalMarker(GS_NO_MARKER);
        GsSetPreviousLevelId(0xFFFF);
        LevelBaseResetRunState();
        GameCameraIndex = cameraIndex;
    }

    // The level's tables of the areas' ids: each holiday table has its own
    // number of rows (so the row that applies last tells which table it
    // was), and the two placement tables 5 and 7 rows.
    void InstallLevelTables() {
        // The position in this vector is the table's index, so 0x39 places make 0x38 the last
        // usable one. Places that are not filled below stay empty records.
        std::vector<ArchiveElement> tables(0x39);
        tables[0x05] = TableRecord(Rows(5, std::vector<int32_t>(7, 0)));
        tables[0x07] = TableRecord(Rows(7, std::vector<int32_t>(7, 0)));
        // One to four rows, all of which apply, leave 0 to 3 as the last row applied. That number
        // tells the tables apart: 0 the Beach's, 1 the Jungle's, 2 the Neighborhood's, and 3 the
        // table Neighborhood2 and the town share.
        tables[0x28] = TableRecord(HolidayRows(1));
        tables[0x38] = TableRecord(HolidayRows(2));
        tables[0x2A] = TableRecord(HolidayRows(3));
        tables[0x23] = TableRecord(HolidayRows(4));
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           tables);
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/tables.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("tables.qvr"), 0);
        // The level keeps them: its lists are the kept ones for the test.
        slotLists = RsResourceManager::ActiveSlot().lists;
        // The archive was loaded as globally kept, so its tables are in the engine manager's
        // lists. Giving those lists to the active slot lets the areas find the tables as their
        // level's own.
        RsResourceManager::ActiveSlot().lists = RsResourceManager::EngineManager().Lists();
        // Tells TearDown that slotLists holds the lists to put back.
        tablesInstalled = true;
    }

    // A drawable of the level under the instance id (the level frees it).
    static ObDraw* Drawable(int32_t id) {
        // The id is set before registering, because the areas look their objects up by it. Tests
        // therefore have to make the drawables before they call the init.
        ObDraw* draw = new ObDraw();
        draw->instanceId = id;
        EXPECT_EQ(RsResourceManager::RegisterObject(draw), 0);
        return draw;
    }
    // The registered objects' ids and callbacks, oldest first.
    static std::vector<std::pair<int32_t, ClickCallback>> Registry() {
        // The interface's registry has the newest entry first. Putting each entry at the front
        // turns that round, so objects registered as A, B, C come out as A, B, C. Without an
        // interface the list is empty.
        std::vector<std::pair<int32_t, ClickCallback>> entries;
        if (CurrentMainInterface == nullptr)
            return entries;
        for (const ClickEntry& entry : CurrentMainInterface->ClickRegistry())
            entries.insert(entries.begin(), {entry.objectId, entry.callback});
        return entries;
    }
    // Gives the first logged call of the name, or null. The pointer leads into the log and ends
    // with the next clear of it.
    static const GsLoggedStandin* Call(const char* name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return &call;
        return nullptr;
    }
    // The level's overview camera, which the level base makes current.
    ObCamera* Camera() {
        // The camera is built from a record of default values, since the test level has no camera
        // record to load.
        uint8_t record[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(record);
        cameras.push_back(
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, record, nullptr, nullptr));
        ObCamera* camera = cameras.back().get();
        // Registered under the overview id, this is the camera an init finds; it therefore has to
        // be made before the init is called.
        camera->instanceId = int32_t(OVERVIEW_CAMERA_ID);
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        // Switched on so that a test can see an init turn it off.
        camera->SetOnOff(true);
        return camera;
    }
    // An avatar of the test.
    ObAnim* Avatar() {
        // A second call replaces the avatar and destroys the one before, so pointers from an
        // earlier call must not be used any more.
        avatar = std::make_unique<ObAnim>();
        (*avatar)[AvKeys::dkAvatarState] = UtVariant(uint32_t(AV_STATE_READY));
        AvatarAnim = avatar.get();
        return avatar.get();
    }
    // Reads through the global, so Avatar must have been called before.
    static uint32_t AvatarState() { return (*AvatarAnim)[AvKeys::dkAvatarState].GetU32Const(); }

    // Built from here downwards and destroyed in reverse, so process goes last of all.
    ProcessStateScope process;
    LocationSandbox box;
    GrManagerScope graphics;
    GsStartUpScope hooks;
    TestSoundScope sounds;
    LevelTableEntry levels[1];
    uint32_t cameraIndex = 0;
    std::unique_ptr<ObAnim> avatar;
    std::vector<std::unique_ptr<ObCamera>> cameras; // freed after the level
    int32_t children = 0;                           // a new child's record each set-up
    RsFormLists slotLists;
    bool tablesInstalled = false;
    // Lent to CurrentQuestManager by the tests that expect quest events; TearDown takes it back.
    QuestManager quests;
};

// ---- What each area starts on ----

struct AreaStart {
    // One area's expected start. The placement table and the holiday table are recognised by
    // numbers InstallLevelTables gave them, the row count and the last row applied, and not by
    // their ids.
    const char* name;
    int32_t (*init)(LevelInitInfo*);
    uint32_t npcTable;
    uint32_t cameraTable;
    uint32_t placementRows; // of its placement table
    uint32_t music;
    int32_t holidayRow;         // the last row of its holiday table
    const char* artHouseMarker; // set when the child comes from the art house
    const char* trace;
};

// Runs each of the five areas twice, after level 2, which is the art house, and after level 3.
// Only the Beach and Neighborhood2 set an arrival marker, and only after the art house.
TEST_F(OutdoorAreasTest, EachAreaStartsOnItsTablesAndMusic) {
    const AreaStart areas[] = {
        {"Beach", Init_Beach, 0x1C0001E, 0x1C00007, 5, 0x11A00028, 0,
         "NS_Beach.Marker_ArtHouseExit", "Init_Beach... Executed.\n"},
        {"Jungle", Init_Jungle, 0x1C0002E, 0x1C00007, 5, 0x1A00000, 1, nullptr,
         "Init_Jungle... Executed.\n"},
        {"Neighborhood", Init_Neighborhood, 0x1C00020, 0x1C00009, 7, 0x11A00019, 2, nullptr,
         "Init_Neighborhood... Executed.\n"},
        {"Neighborhood2", Init_Neighborhood2, 0x1C00019, 0x1C00007, 5, 0x1A00000, 3,
         "NS_Neighborhood2.Marker_ArtHouseExit", "Init_Neighborhood2... Executed.\n"},
        {"MdTown", Init_MdTown, 0x1C00019, 0x1C00007, 5, 0x1A00000, 3, nullptr,
         "Init_MdTown... Executed."},
    };
    for (const AreaStart& area : areas) {
        for (const uint16_t previous : {uint16_t(2), uint16_t(3)}) {
            SCOPED_TRACE(std::string(area.name) + " after " + std::to_string(previous));
            // Each run gets a fresh level and child. The tables have to be installed after SetUp,
            // because it resets the resource manager they are loaded into.
            TearDown();
            SetUp();
            InstallLevelTables();
            GsSetPreviousLevelId(previous);
            // Starts on the other camera, so that the follow camera found afterwards must have
            // been chosen by the init.
            GameCameraIndex = TRACKING_CAMERA_INDEX;
            TraceCapture trace;
            LevelInitInfo info{0, 0, 0};
            EXPECT_EQ(area.init(&info), 0);

            EXPECT_EQ(GameCameraIndex, FOLLOW_CAMERA_INDEX);
            ASSERT_NE(Call("InitNPCs"), nullptr);
            EXPECT_EQ(uint32_t(Call("InitNPCs")->argument), area.npcTable);
            EXPECT_EQ(LevelCameraTableID, area.cameraTable);
            EXPECT_EQ(LevelPlacedGroups, nullptr);
            ASSERT_NE(LevelPlacementTable, nullptr);
            EXPECT_EQ(LevelPlacementTable->GetRowCount(), area.placementRows);
            EXPECT_EQ(LevelHolidayRow, area.holidayRow);
            EXPECT_NE(CurrentMainInterface, nullptr);
            EXPECT_EQ(SnSoundManager::GetSoundID(OUTDOOR_MUSIC_CHANNEL), area.music);
            // Two conditions have to meet: the Neighborhood after the art house has no marker of
            // this kind, and the Beach after level 3 is not entered through the art house's door.
            const bool marked = previous == 2 && area.artHouseMarker != nullptr;
            EXPECT_EQ(GsArrivalMarker(),
                      marked ? UtDictKeyFromName(area.artHouseMarker) : GS_NO_MARKER);
            ASSERT_FALSE(trace.Lines().empty());
            EXPECT_EQ(trace.Lines().back(), area.trace);
        }
    }
}

// The order of the registry is compared along with its content. Object ids belong to their level:
// 0x1000060 is the avatar tent in the Neighborhood and a fire house object in the town.
TEST_F(OutdoorAreasTest, TheAreasRegisterTheirObjectsInTheirOrder) {
    using Entries = std::vector<std::pair<int32_t, ClickCallback>>;
    struct Case {
        const char* name;
        int32_t (*init)(LevelInitInfo*);
        Entries entries;
    };
    // The house's base part, which carries the door's click. It is no fixed object of the level,
    // so the init gets it by asking the house builder.
    constexpr int32_t kHouseBase = 0x0E000100;
    const Case cases[] = {
        {"Beach",
         Init_Beach,
         {{0x1000064, BeachCatchClick},
          {0x1000069, BeachSubmarineClick},
          {0x1000065, BeachTreasureClick}}},
        {"Jungle",
         Init_Jungle,
         {{0x1000070, ClickOn_Catacomb},
          {0x1000071, ClickOn_MountainTavi},
          {0x1000072, JungleHideAndSeekClick},
          {0x100006E, JungleFishingClick}}},
        {"Neighborhood",
         Init_Neighborhood,
         {{kHouseBase, MyHouseDoorClick},
          {0x1000060, ClickOn_AvatarTent},
          {0x1000068, ClickOn_LibraryHouse},
          {0x1000067, ClickOn_LearningHouse}}},
        {"Neighborhood2", Init_Neighborhood2, {{0x100005F, ClickOn_ArtHouse}}},
        {"MdTown",
         Init_MdTown,
         {{0x1000062, ClickOn_GroceryStore},
          {0x1000063, MdTownMusicHouseClick},
          {0x100005D, ClickOn_Catacomb},
          {0x1000060, MdTownFireHouseClick},
          {0x100005E, MdTownFireHouseClick},
          {0x1000064, MdTownPostOfficeClick},
          {0x1000066, MdTownPostOfficeClick}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const auto& [id, callback] : c.entries)
            Drawable(id);
        // Made in every area and visible at first, so that the check at the end can tell the
        // Beach, which hides it, from the others, which must leave it alone.
        ObDraw* hidden = Drawable(BEACH_HIDDEN_OBJECT_ID);
        hidden->SetVisibility(true);
        GsStandinSetAnswer("HouseBuilder::GetPartObject",
                           reinterpret_cast<intptr_t>(RsResourceManager::GetObject(kHouseBase)));
        LevelInitInfo info{0, 0, 0};
        c.init(&info);
        EXPECT_EQ(Registry(), c.entries);
        // Only the Beach hides its object.
        EXPECT_EQ(hidden->GetVisibility() != 0, c.init != Init_Beach);
    }
}

// The parade must be set up on the very object left in CurrentTruckParade.
TEST_F(OutdoorAreasTest, TheTownSetsItsParadeUp) {
    LevelInitInfo info{14, 0, 0};
    Init_MdTown(&info);
    ASSERT_NE(CurrentTruckParade, nullptr);
    ASSERT_NE(Call("TruckParade::SetUp"), nullptr);
    EXPECT_EQ(Call("TruckParade::SetUp")->subject, CurrentTruckParade);
    EXPECT_EQ(uint32_t(Call("TruckParade::SetUp")->argument), MDTOWN_PARADE_INTERFACE);
    // Deleted by the test before the scope is cleared, because clearing sets the global to null
    // and the object could not be reached any more.
    delete CurrentTruckParade;
    GsLevelScopeClear();
    EXPECT_EQ(CurrentTruckParade, nullptr);
}

// ---- What the clicks start ----

TEST_F(OutdoorAreasTest, EachClickStartsItsGameOrRideWithItsValues) {
    ObDraw* picked = Drawable(0x1000072);
    // Lives on the test's stack, so the global has to let go of it before the test returns.
    TruckParade parade;
    CurrentTruckParade = &parade;
    struct Case {
        const char* name;
        bool (*click)();
        const char* started;
        intptr_t subject; // a number, a marker name's text, or the picked object
        int32_t argument;
    };
    const Case cases[] = {
        {"catch", BeachCatchClick, "StartClickGame", 0, 0x1C0001A},
        {"fishing", JungleFishingClick, "StartClickGame", 1, 0x1C0002C},
        {"treasure", BeachTreasureClick, "CreateTreasureHunt", reinterpret_cast<intptr_t>(picked),
         0},
        {"hide-and-seek", JungleHideAndSeekClick, "StartHideAndSeek",
         reinterpret_cast<intptr_t>(picked), 0},
        {"fire house", MdTownFireHouseClick, "TruckParade::StartRide", 0, 0x1000060},
        {"post office", MdTownPostOfficeClick, "TruckParade::StartRide", 0, 0x1000064},
    };
    const char* const markers[] = {"NS_MdTown.Marker_FireHouseExit",
                                   "NS_MdTown.Marker_PostOfficeExit"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, since catch and fishing start the same function and Call would
        // find the older entry.
        GsStandinLog().clear();
        SetPickedObject(picked, 5.0f);
        EXPECT_TRUE(c.click());
        const GsLoggedStandin* call = Call(c.started);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(GsStandinLogCount(c.started), 1);
        EXPECT_EQ(call->argument, c.argument);
        // A ride's subject is a marker's name and is compared as text, as its address says
        // nothing. For the others the subject is a number or an object's address, and the value
        // itself is compared.
        if (std::strcmp(c.started, "TruckParade::StartRide") == 0)
            EXPECT_STREQ(static_cast<const char*>(call->subject),
                         markers[c.click == MdTownFireHouseClick ? 0 : 1]);
        else
            EXPECT_EQ(reinterpret_cast<intptr_t>(call->subject), c.subject);
    }
    CurrentTruckParade = nullptr;
    ClearPickedObject();
}

// Follows the ride from the click to its end. The avatar starts out swimming, with one wing on and
// two ripple emitters named, of which only the first exists; the click must cope with the missing
// one.
TEST_F(OutdoorAreasTest, TheSubmarineTakesTheWaterWingsOffBeforeTheRide) {
    ObAnim* swimmer = Avatar();
    (*swimmer)[AvKeys::dkSwimming] = UtVariant(uint32_t(1));
    ObEmitter* ripples = new ObEmitter();
    ripples->instanceId = RsResourceManager::NewInstanceId();
    ASSERT_EQ(RsResourceManager::RegisterObject(ripples), 0);
    ripples->SetEmitterOnOff(true);
    (*swimmer)[0xE203D8D1] = UtVariant(uint32_t(ripples->GetID()));
    (*swimmer)[0xF738AA4E] = UtVariant(uint32_t(0x7FFFFF)); // no such emitter
    auto wing = std::make_unique<ObDraw>();
    AvatarWaterWingL = wing.get();
    Drawable(BEACH_SUBMARINE_ID);
    // What the avatar wears when the ride starts.
    static ObDraw* wingAtStart;
    // Starts as the real wing, so that null afterwards can only come from the observer, which saw
    // the wing already taken off when the ride started.
    wingAtStart = wing.get();
    // The observer has to write the log entries itself, or the checks below would find no calls.
    // It is a lambda without captures, which is why wingAtStart is static.
    GsSetStandinObserver([](const GsStandinCall& call) {
        GsStandinLog().push_back(GsLoggedStandin{call.name, call.subject, call.argument});
        if (std::strcmp(call.name, "SubmarineParade::Start") == 0)
            wingAtStart = AvatarWaterWingL;
    });

    EXPECT_TRUE(BeachSubmarineClick());
    ASSERT_NE(Call("SubmarineParade::Start"), nullptr);
    EXPECT_EQ(wingAtStart, nullptr);
    EXPECT_STREQ(static_cast<const char*>(Call("SubmarineParade::Start")->subject),
                 BEACH_SUBMARINE_EXIT);
    EXPECT_EQ(Call("SubmarineParade::Start")->argument, BEACH_SUBMARINE_ID);
    // The click also ends swimming: the state is cleared, the idle animation is the standing one
    // again and the ripples stop.
    EXPECT_EQ((*swimmer)[AvKeys::dkSwimming].GetU32Const(), 0u);
    EXPECT_EQ(AvatarAnimTable[AV_ANIM_IDLE], UtDictKeyFromName("Idle"));
    EXPECT_FALSE(ripples->EmitterIsOn());
    ASSERT_NE(BeachSubmarineRide, nullptr);
    EXPECT_EQ(BeachSubmarineRide->onEnd, SubmarineRideEnd);

    // A second click while it runs starts no second ride.
    EXPECT_TRUE(BeachSubmarineClick());
    EXPECT_EQ(GsStandinLogCount("SubmarineParade::SubmarineParade"), 1);

    // The ride's end: the Beach's music again and the parade reported.
    CurrentQuestManager = &quests;
    // The log is emptied so that the list below holds the calls of the ride's end and nothing from
    // its start.
    GsStandinLog().clear();
    SubmarineRideEnd();
    EXPECT_EQ(BeachSubmarineRide, nullptr);
    const std::vector<std::string> order = {
        "SubmarineParade::Stop", "SubmarineParade::~SubmarineParade", "QuestManager::NotifyEvent",
        "QuestManager::ProcessCompletedTasks"};
    // The whole log is compared: the ride is stopped before it is destroyed, and the quest event
    // is sent before completed tasks are processed, so that a task finished by this event is found
    // at once.
    EXPECT_EQ(GsStandinLogNames(), order);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Call("QuestManager::NotifyEvent")->subject),
              uintptr_t(kNone));
    EXPECT_EQ(Call("QuestManager::NotifyEvent")->argument, -1);
    EXPECT_EQ(SnSoundManager::GetSoundID(OUTDOOR_MUSIC_CHANNEL), BEACH_MUSIC);
    // The wing is destroyed when the test returns, so the global must not keep its address.
    AvatarWaterWingL = nullptr;
}

// The sandbox has no movie to play. The click is still handled and the door still sounds, but the
// avatar must be ready again, with no window open and no quest event sent, or the child would be
// stuck.
TEST_F(OutdoorAreasTest, TheMusicHouseGivesTheAvatarBackWhenItsMovieCannotPlay) {
    Avatar();
    CurrentQuestManager = &quests;
    EXPECT_TRUE(MdTownMusicHouseClick());
    EXPECT_EQ(AvatarState(), uint32_t(AV_STATE_READY));
    EXPECT_FALSE(LaTownMusicFlag());
    EXPECT_EQ(LaFlashWindow(), nullptr);
    EXPECT_EQ(GsStandinLogCount("QuestManager::NotifyEvent"), 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(OUTDOOR_CLICK_CHANNEL), OUTDOOR_DOOR_SOUND);
}

// ---- The child's house ----

TEST_F(OutdoorAreasTest, TheHousePartsStandAtTheAnchorAndTheDoorOpensTheBuilder) {
    ObDraw* anchor = Drawable(MYHOUSE_ANCHOR_ID);
    anchor->SetPosition(MpVector3D(40.0f, 1.0f, -6.0f), OB_SPACE_WORLD);
    ObDraw* place = Drawable(MYHOUSE_AVATAR_PLACE_ID);
    place->SetPosition(MpVector3D(30.0f, 0.0f, 2.0f), OB_SPACE_WORLD);
    ObDraw* base = Drawable(0x0E000100);
    // Hidden first, so that the init has to show it.
    base->SetVisibility(false);
    GsStandinSetAnswer("HouseBuilder::GetPartCount", 1);
    GsStandinSetAnswer("HouseBuilder::GetPartObjectAt", reinterpret_cast<intptr_t>(base));
    GsStandinSetAnswer("HouseBuilder::GetPartObject", reinterpret_cast<intptr_t>(base));
    LevelInitInfo info{12, 0, 0};
    Init_Neighborhood(&info);

    ASSERT_NE(CurrentHouseBuilder, nullptr);
    EXPECT_NE(base->GetVisibility(), 0);
    EXPECT_FLOAT_EQ(base->GetPositionVec(OB_SPACE_WORLD).x, 40.0f);
    ASSERT_NE(Call("HouseBuilder::SetDoneCallback"), nullptr);
    EXPECT_EQ(Call("HouseBuilder::SetDoneCallback")->subject,
              reinterpret_cast<const void*>(MyHouseBuilderDone));
    ASSERT_NE(CurrentMainInterface->FindClickEntry(base->GetID()), nullptr);

    ObAnim* child = Avatar();
    // From here on the log holds only what the door's click does.
    GsStandinLog().clear();
    EXPECT_TRUE(MyHouseDoorClick());
    // The door leaves the click registry while the builder is open, so it cannot be clicked a
    // second time; MyHouseBuilderDone puts it back.
    EXPECT_EQ(CurrentMainInterface->FindClickEntry(base->GetID()), nullptr);
    ASSERT_NE(Call("HouseBuilder::Open"), nullptr);
    EXPECT_EQ(uint32_t(Call("HouseBuilder::Open")->argument), MYHOUSE_SCREEN_INTERFACE);
    EXPECT_EQ(GsStandinLogCount("HouseBuilder::Populate"), 1);
    EXPECT_EQ(AvatarState(), uint32_t(AV_STATE_FROZEN));
    EXPECT_FLOAT_EQ(child->GetPositionVec(OB_SPACE_WORLD).x, 30.0f);
    EXPECT_EQ(GsStandinLogCount("PlacePetNearAvatar"), 1);
    EXPECT_EQ(SnSoundManager::GetSoundID(OUTDOOR_CLICK_CHANNEL), OUTDOOR_DOOR_SOUND);

    // Done: the house is saved, the world given back and the door
    // registered again; "Build" only when the child changed the house.
    CurrentQuestManager = &quests;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        GsStandinLog().clear();
        GsStandinSetAnswer("HouseBuilder::HasChanged", changed ? 1 : 0);
        // The first round leaves the door registered. Removing it each time makes sure that the
        // entry found below was made by this call.
        CurrentMainInterface->RemoveClickObject(base->GetID());
        MyHouseBuilderDone();
        EXPECT_EQ(GsStandinLogCount("HouseBuilder::Save"), 1);
        EXPECT_EQ(GsStandinLogCount("HouseBuilder::Close"), 1);
        EXPECT_EQ(AvatarState(), uint32_t(AV_STATE_READY));
        ASSERT_NE(CurrentMainInterface->FindClickEntry(base->GetID()), nullptr);
        EXPECT_EQ(CurrentMainInterface->FindClickEntry(base->GetID())->callback, MyHouseDoorClick);
        // The house is saved in both rounds, but an unchanged one reports nothing to the quests.
        EXPECT_EQ(GsStandinLogCount("QuestManager::NotifyEvent"), changed ? 1 : 0);
        EXPECT_EQ(GsStandinLogCount("QuestManager::ProcessCompletedTasks"), changed ? 1 : 0);
        if (changed) {
            EXPECT_EQ(Call("QuestManager::NotifyEvent")->argument, MYHOUSE_ANCHOR_ID);
        }
        // Freezes the avatar again, as the open builder does, so that the second round has a state
        // to give back.
        SetAvatarState(AV_STATE_FROZEN, false);
    }
}

// ---- The Catacomb ----

TEST_F(OutdoorAreasTest, TheCatacombStaysDarkForThreeFramesThenStartsAtTheChildsLevel) {
    struct Case {
        uint16_t previous;
        const char* stored; // the child's value, or null
        uint32_t value;
        uint32_t level;
    };
    const Case cases[] = {
        {7, "GridLevelJungle", 12, CATACOMB_OFFSET_JUNGLE + 2},
        {3, "GridLevelBeach", 0, CATACOMB_OFFSET_OTHER},
        {12, "GridLevelBeach", 20, CATACOMB_OFFSET_OTHER + 4},
        {7, "GridLevelJungle", 99, CATACOMB_OFFSET_JUNGLE + 4},
        {7, "GridLevelBeach", 12, CATACOMB_OFFSET_JUNGLE}, // the other area's value
        {14, nullptr, 0, CATACOMB_OFFSET_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " " + std::to_string(c.value));
        // A new child for each case, so that a value stored under one name does not show up in the
        // next one.
        TearDown();
        SetUp();
        if (c.stored != nullptr) {
            ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(""), UtString(c.stored),
                                                        UtVariant(c.value), -1, false));
        }
        GsSetPreviousLevelId(c.previous);
        // Made before the init, which has to find the camera and switch it off.
        ObCamera* view = Camera();
        LevelInitInfo info{4, 0, 0};
        TraceCapture trace;
        Init_Catacomb(&info);
        EXPECT_FALSE(view->IsOn());
        EXPECT_FALSE(MainInterfaceShown());
        EXPECT_EQ(trace.Lines().back(), "Init_Catacomb... Executed.");
        for (int frame = 1; frame <= 3; ++frame) {
            // The range is set back before each frame, so the black fog from 1 to 2 found
            // afterwards was set again by that frame and not left over from the one before.
            view->SetFogRange(100.0f, 500.0f);
            CatacombStartProc(nullptr, 0);
            EXPECT_FALSE(view->IsOn());
            ASSERT_NE(view->renderCamera, nullptr);
            EXPECT_FLOAT_EQ(view->renderCamera->fogStart, 1.0f);
            EXPECT_FLOAT_EQ(view->renderCamera->fogEnd, 2.0f);
            EXPECT_FLOAT_EQ(view->renderCamera->fogColor[0], 0.0f);
        }
        EXPECT_EQ(GsStandinLogCount("GridGameCreate"), 0);
        // The fourth call ends the dark: it turns the camera on, creates the game and starts it at
        // the level worked out from the child's value.
        CatacombStartProc(nullptr, 0);
        EXPECT_TRUE(view->IsOn());
        ASSERT_NE(CurrentGridGame, nullptr);
        EXPECT_EQ(CurrentGridGame->mode, CATACOMB_GRID_MODE);
        ASSERT_NE(Call("GridGameStart"), nullptr);
        EXPECT_EQ(uint32_t(Call("GridGameStart")->argument), c.level);
        // Once: later frames run the game's two updates.
        view->SetFogRange(100.0f, 500.0f);
        // Both procs run once more. Between them they give one late update and one update, and no
        // second game is created.
        CatacombStartProc(nullptr, 0);
        CatacombGameProc(nullptr, 0);
        EXPECT_EQ(GsStandinLogCount("GridGameCreate"), 1);
        EXPECT_EQ(GsStandinLogCount("GridGameLateUpdate"), 1);
        EXPECT_EQ(GsStandinLogCount("GridGameUpdate"), 1);
        // The start proc leaves the fog alone once the game runs, so the range set before the call
        // is still there.
        EXPECT_FLOAT_EQ(view->renderCamera->fogStart, 100.0f);
    }
}

// A handed-over task reaches the grid in steps: "tsTask" holds "tsObjective", whose
// "tfObjectiveMood" holds the key of a name, and the level's name table turns that key into table
// id 0x1C00031.
TEST_F(OutdoorAreasTest, AGridTaskHandedOverInTheCatacombIsWhatTheGameGets) {
    // The objective's grid: a name the level knows.
    const UtKeyId grid = UtDictKeyFromName("NS_Catacomb.TbGridTest");
    // Writes a name table with the single pair of the grid's key and its table id.
    ArchiveWriter archive;
    archive.BeginCat();
    archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                      ArchiveNameTable({{grid, 0x1C00031u}}));
    archive.EndChunk();
    ASSERT_TRUE(archive.Save(box.App() + "/names.qvr"));
    ASSERT_GE(RsResourceManager::LoadResourceFile("names.qvr"), 0);
    // The loaded names have to be processed before the task is taken, because that is when the key
    // is looked up.
    ASSERT_EQ(RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()), 0);

    // A task record: its fields in row 0 of "tsTask", the objective a
    // record in a cell of that row with its own fields in row 0.
    UtData objective;
    // The key itself is stored as the value, in row 0, not the name's text.
    ASSERT_EQ(UtDataSetU32(&objective, nullptr, UtDictKeyFromName("tfObjectiveMood"), &grid, 0), 0);
    UtData task;
    UtDict* fields = task.OpenContainer(nullptr, UtString("tsTask"), false);
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(UtDataSetData(&task, fields, UtDictKeyFromName("tsObjective"), &objective, 0), 0);

    // Outside the Catacomb nothing is taken.
    RsResourceManager::ActiveSlot().levelNumber = 7;
    // The active level is 7 here, so the task must be ignored.
    CatacombTakeTask(&task);
    EXPECT_EQ(Catacomb.gridData, nullptr);

    Camera();
    RsResourceManager::ActiveSlot().levelNumber = 4;
    // The init comes before the task is handed over, since it clears whatever grid was set; a task
    // taken earlier would be lost.
    Init_Catacomb(nullptr);
    CatacombTakeTask(&task);
    // Catacomb keeps the address of the task and no copy, and so does the game below, so the task
    // has to outlive both.
    EXPECT_EQ(Catacomb.gridData, &task);
    EXPECT_EQ(Catacomb.tableId, 0x1C00031u);
    // Three dark frames and the fourth that creates the game.
    for (int frame = 0; frame < 4; ++frame)
        CatacombStartProc(nullptr, 0);
    ASSERT_NE(CurrentGridGame, nullptr);
    EXPECT_EQ(CurrentGridGame->gridData, &task);
    EXPECT_EQ(CurrentGridGame->tableId, 0x1C00031u);

    // The next visit starts without it.
    delete CurrentGridGame;
    CurrentGridGame = nullptr;
    // The same task still exists, so finding no grid and no table id afterwards shows that the
    // init forgot them.
    Init_Catacomb(nullptr);
    EXPECT_EQ(Catacomb.gridData, nullptr);
    EXPECT_EQ(Catacomb.tableId, kNone);
}

} // namespace
