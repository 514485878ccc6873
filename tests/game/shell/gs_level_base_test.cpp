// The level base: what Init_Level and Init_Scene make and call, in order,
// the theme lights of the rows, the avatar's placement, the walk-over list
// and the date-theme tables.
#include "game/shell/gs_level_base.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_lights.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/mp_rigid.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/characters/ch_behaviour.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_voice_prompts.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kArrivalEffectElement = 0x9E; // GS_ARRIVAL_EFFECT_ID's
constexpr uint32_t kPlainRowObject = 0x206000AD; // row 5's object: no light
constexpr uint32_t kThemeDraw = 0x206000B0;
constexpr uint32_t kThemePlain = 0x206000B1;
constexpr uint32_t kTables = 0x81C00000; // kept global "TbFm" records
constexpr uint32_t kNone = 0xFFFFFFFFu;
const UtKeyId kMarker = UtDictKeyFromName("NS_Beach.Marker_Test");
const UtKeyId dkStartPos = UtDictKeyFromName("dkStartPos");
const UtKeyId dkStartOrientation = UtDictKeyFromName("dkStartOrientation");

// Class data of the class with its defaults, stored big-endian.
std::vector<uint8_t> StoredClassData(uint16_t objectClass) {
    // The defaults are first written in the machine's own byte order and then converted in place
    // by the class's own converter, so the conversion must follow InitDefaults and run exactly
    // once.
    const RsObjResInt* info = RsObjResIntGet(objectClass);
    std::vector<uint8_t> data(info->GetDataSize());
    info->InitDefaults(data.data());
    info->Convert(data.data(), &g_UtEndianNToB);
    return data;
}

// A head of 16 bytes, four 16-bit and two 32-bit values of which only the class is filled in,
// followed by the class data.
ArchiveBytes ObjectRecord(uint16_t objectClass) {
    ArchiveBytes e;
    e.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    e.Raw(StoredClassData(objectClass));
    return e;
}

using Rows = std::vector<std::vector<int32_t>>;

// A table record of seven signed 32-bit columns.
ArchiveBytes TableRecord(const Rows& rows) {
    constexpr uint32_t kColumns = 7;
    ArchiveBytes t;
    t.U32(kColumns).U32(0).U8(1).U8(0).U8(0).U8(0); // big-endian
    for (uint32_t c = 0; c < kColumns; ++c) {
        // The input is given row by row but stored column by column. Each column has a 16-byte
        // head, its values and a tag. The third head field counts the bytes up to the tag: with
        // two rows, 16 + 4 * 2 = 24. Every row must have seven values, because row[c] is not
        // checked.
        t.U32(0).U32(UT_TYPE_SLONG).U32(16 + 4 * uint32_t(rows.size())).U32(uint32_t(rows.size()));
        for (const std::vector<int32_t>& row : rows)
            t.U32(uint32_t(row[c]));
        t.U32(0); // the column's tag
    }
    return t;
}

// Gives each test running event, resource, light and graphics managers with a single empty level
// entry, a sandbox folder for the archives it writes, and a log of the calls made by the level's
// set-up. Tests usually load an archive first and then call Init_Level, Init_Scene or one of the
// theme functions.
class LevelBaseTest : public ::testing::Test {
  protected:
    // One test calls TearDown and SetUp itself between its cases, so both have to work repeatedly
    // on the same fixture object. Anything added to one needs its counterpart in the other.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        R0LightsInit();
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        ASSERT_TRUE(sounds.Ready());
        gNPCWalkOverObjectList.Clear();
        GsStandinLogStart();
        // Kept because tests and the level's set-up may change the global; TearDown puts it back.
        cameraIndex = GameCameraIndex;
    }
    void TearDown() override {
        GsStandinLogStop();
        // The level's own objects go first, while the resource and event managers that know them
        // are still up.
        GsLevelScopeClear();
        gNPCWalkOverObjectList.Clear();
        // Tests put the address of a local world here. It is dropped before the resource manager
        // is reset, so that the reset does not reach an object that has gone out of scope.
        RsResourceManager::ActiveSlot().world = nullptr;
        // The queue is emptied before the event manager that owns it is forgotten; afterwards
        // there would be no active manager to ask.
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        R0LightsShutdown();
        GsSetArrivalMarker(GS_NO_MARKER);
        ArrivalResetRunState();
        LevelBaseResetRunState();
        GameCameraIndex = cameraIndex;
    }

    // The global archive: the row lights 0x206000A8 to 0x206000AC, a plain
    // object for the sixth, an animated arrival effect, a drawable and a
    // plain theme object, a target of the enlarged type, the tables and the
    // marker's name.
    void LoadArchive(const std::vector<Rows>& tables = {}, int32_t markerId = -1) {
        // Elements by number: 0 (type 0x20200000, a positioned object) up to
        // 0xB1.
        std::vector<ArchiveElement> objects(0xB2);
        // The index in the vector is the low part of the object's id, as 0xB0 is for kThemeDraw.
        // The vector therefore has to reach 0xB1, and the numbers between stay empty.
        objects[0] = ObjectRecord(RS_OBJ_POSITION);
        objects[kArrivalEffectElement] = ObjectRecord(RS_OBJ_ANIM);
        for (uint32_t n = 0xA8; n <= 0xAC; ++n)
            objects[n] = ObjectRecord(RS_OBJ_LIGHT);
        objects[0xAD] = ObjectRecord(RS_OBJ_BASE);
        objects[0xB0] = ObjectRecord(RS_OBJ_DRAW);
        objects[0xB1] = ObjectRecord(RS_OBJ_BASE);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_DISK, 0,
                           objects);
        if (!tables.empty()) {
            std::vector<ArchiveElement> records;
            for (const Rows& rows : tables)
                records.push_back(TableRecord(rows));
            archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT,
                               0, records);
        }
        // Without an id no name table is written, so the marker's key resolves to nothing. The
        // arrival test uses this for its cases without a marker.
        if (markerId != -1)
            archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                              ArchiveNameTable({{kMarker, uint32_t(markerId)}}));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/test.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("test.qvr"), 0); // some stay on disk
        // Names are processed after the file is loaded, since the table they come from is in that
        // file.
        ASSERT_EQ(RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()), 0);
    }

    // A second archive of tables only (made after the objects they name).
    void LoadTables(const std::vector<Rows>& tables) {
        std::vector<ArchiveElement> records;
        for (const Rows& rows : tables)
            records.push_back(TableRecord(rows));
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           records);
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/tables.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("tables.qvr"), 0);
    }

    // The first two ids can be recognised again in the tests: one arrives as the argument of
    // InitNPCs, the other as LevelCameraTableID. Without a group table no placed-group registry is
    // made.
    static void OutdoorLevel(uint32_t groupTable = kNone) {
        Init_Level(0x1C00042, 0x1C00043, groupTable, kNone);
    }

    // The stand-ins' calls among the names, in call order.
    static std::vector<std::string> Calls(const std::set<std::string>& names) {
        // Keeps repeats and leaves out names that were not asked for. Comparing the result with a
        // list therefore checks order and number of calls, and a name in the set but not in the
        // list checks that it was not called.
        std::vector<std::string> calls;
        for (const std::string& name : GsStandinLogNames())
            if (names.count(name) != 0)
                calls.push_back(name);
        return calls;
    }
    // Finds the first call with that name, or null if there was none.
    static const GsLoggedStandin* Call(const char* name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return &call;
        return nullptr;
    }
    // The objects of the level made from the record.
    static std::vector<ObBase*> Instances(uint32_t type) {
        // Objects that were killed can still be in the slot's map, so those flagged dead are
        // skipped. An empty result means that no live instance is left.
        std::vector<ObBase*> found;
        for (const auto& [id, object] : RsResourceManager::ActiveSlot().objects)
            if (object->GetType() == type && (object->flags & OB_FLAG_DEAD) == 0)
                found.push_back(object);
        return found;
    }
    // The game's start-up on the date (its time of day picks the weather).
    void StartOn(uint16_t month, uint16_t day, uint16_t second = 0) {
        // The clock has to be set before Init_Engine, which takes both the start date and the seed
        // of the weather draw from it. The second is a parameter so that a test can try other
        // draws on the same day.
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, month, 0, day, 12, 0, second, 0}), 0);
        Init_Engine(nullptr, nullptr);
    }
    // The avatar's body leaves the update walk, its sensors their modules.
    static void ReleaseAvatarForTest(ObAnim* body) {
        // The body stores its sensors as object ids and not as pointers. A key that is absent, or
        // an id that does not lead to a positioned object, is passed over.
        for (const char* key : {"dkSensor", "dkSwingSensor"}) {
            const UtDict::Iterator id = body->Find(UtDictKeyFromName(key));
            if (id == body->end())
                continue;
            auto* sensor = dynamic_cast<ObPosition*>(
                RsResourceManager::GetObject(int32_t(id->second.GetU32Const())));
            if (sensor == nullptr)
                continue;
            // The module is detached before it is deleted, so the sensor never holds a pointer to
            // freed memory. The body's own module is only detached below and not deleted here.
            MpPhysicsModule* module = sensor->GetPhysicsModule();
            sensor->SetPhysicsModule(nullptr);
            delete module;
        }
        body->SetPhysicsModule(nullptr);
        EvEventManager::DeactivateObject(body);
    }
    static bool Queued(ObBase* object) { return EvEventManager::GetActive()->queue.Holds(object); }

    // Made once per test, these outlast every SetUp and TearDown run inside it. The box in
    // particular keeps the same folder, so an archive saved again under the same name replaces the
    // earlier one.
    ProcessStateScope process;
    LocationSandbox box;
    GrManagerScope graphics;
    GsStartUpScope hooks;
    TestSoundScope sounds;
    LevelTableEntry levels[1];
    uint32_t cameraIndex = 0; // the run's, put back
};

} // namespace

TEST_F(LevelBaseTest, AnOutdoorAreaIsSetUpInItsOrder) {
    LoadArchive();
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    TraceCapture trace;
    // Switched on first, so that finding it off afterwards shows that Init_Level did it.
    EnableVoiceOverSkip(true);
    OutdoorLevel();
    EXPECT_FALSE(VoiceOverSkipEnabled());

    const std::vector<std::string> order = {
        "CreateTaskIndex",        "RegisterActionFactories",
        "CBackpack::Init",        "InitNPCs",
        "CreateVoiceOverDisplay", "CreateConsoleInterface",
        "CreatePetManager",       "CreateAvatarFromRecord",
        "BuildObjectData::Load",  "BuildObjectData::LoadObjects"};
    // Only the listed names are picked from the log, so other calls may come between them, but a
    // second call of a listed name would fail the comparison.
    EXPECT_EQ(Calls(std::set<std::string>(order.begin(), order.end())), order);
    // The avatar's queue holds the idle prompts.
    ASSERT_NE(AvatarVoicePromptQueue, nullptr);
    EXPECT_EQ(AvatarVoicePromptQueue->GetCount(), 2);
    // The cameras keep the level's camera table.
    EXPECT_EQ(LevelCameraTableID, 0x1C00043u);
    EXPECT_EQ(Call("InitNPCs")->argument, 0x1C00042);
    EXPECT_EQ(Call("BuildObjectData::LoadObjects")->argument, 0);
    ASSERT_FALSE(trace.Lines().empty());
    // Looking at the last line also checks that the set-up traces nothing after its closing
    // message.
    EXPECT_EQ(trace.Lines().back(), "Init_Level... Executed.\n");

    // The level-wide objects.
    ASSERT_NE(LevelLogicObject, nullptr);
    EXPECT_EQ(LevelLogicObject->GetPriority(), LEVEL_LOGIC_PRIORITY);
    EXPECT_EQ(LevelLogicObject->behaviours, OutdoorBehaviourList);
    EXPECT_TRUE(Queued(LevelLogicObject));
    ASSERT_NE(LevelCameraLight, nullptr);
    EXPECT_TRUE(LevelCameraLight->IsOn());
    EXPECT_TRUE(Queued(LevelCameraLight));
    EXPECT_NE(CurrentTimedEventManager, nullptr);
    ASSERT_NE(CurrentTutorialManager, nullptr);
    EXPECT_FALSE(CurrentTutorialManager->IsRunning());
    EXPECT_NE(CurrentVoiceOverDisplay, nullptr);
    EXPECT_NE(LevelMusicController, nullptr);
    EXPECT_NE(LevelHighlightModule, nullptr);
    EXPECT_NE(LevelBuildObjects, nullptr);
    EXPECT_NE(LevelPlacementTable, nullptr);
    EXPECT_EQ(LevelPlacedGroups, nullptr); // no registry table
    EXPECT_TRUE(MainInterfaceDuckSwitch);
    EXPECT_NE(CurrentMainInterface, nullptr);
    EXPECT_NE(CurrentEngagementInterface, nullptr);
    ASSERT_NE(CurrentQuestManager, nullptr);
    EXPECT_EQ(CurrentQuestManager->GetFrameCount(), 0);
    EXPECT_EQ(ArrivalCountdown, LEVEL_ARRIVAL_COUNTDOWN);
    ASSERT_NE(LevelToyPhysics, nullptr);
    EXPECT_NE(AvatarMovement, nullptr); // the avatar's records were set up

    // The services the engine reaches them through.
    EngineSetApplicationServices(GameApplicationServices());
    // The service returns the base class, so the pointer is converted before the comparison. The
    // same service is asked again after the level is cleared and must then give null and not the
    // old address.
    EXPECT_EQ(R0AppServices().AppPhysics(), static_cast<MpPhysicsModule*>(LevelToyPhysics));
    EXPECT_EQ(R0AppServices().Init_Scene, &Init_Scene);

    // All of it goes with the area.
    GsLevelScopeClear();
    EXPECT_EQ(LevelLogicObject, nullptr);
    EXPECT_EQ(LevelToyPhysics, nullptr);
    EXPECT_EQ(R0AppServices().AppPhysics(), nullptr);
    EXPECT_EQ(LevelCameraLight, nullptr);
    EXPECT_EQ(LevelHighlightModule, nullptr);
    EXPECT_EQ(LevelBuildObjects, nullptr);
    EXPECT_EQ(CurrentQuestManager, nullptr);
}

TEST_F(LevelBaseTest, AnInteriorIsSetUpInItsOrder) {
    LoadArchive();
    TraceCapture trace;
    Init_Scene();

    const std::vector<std::string> order = {"CreateTaskIndex", "InitNPCs", "CreateVoiceOverDisplay",
                                            "CreateConsoleInterface"};
    std::set<std::string> names(order.begin(), order.end());
    // The outdoor names join the filter but not the expected list, so a call of any of them from
    // Init_Scene would turn up in the result and fail the comparison.
    for (const char* outdoor : {"CBackpack::Init", "RegisterActionFactories",
                                "CreateAvatarFromRecord", "BuildObjectData::Load"})
        names.insert(outdoor);
    EXPECT_EQ(Calls(names), order);
    EXPECT_EQ(LevelCameraTableID, 0xFFFFFFFFu);
    EXPECT_EQ(Call("InitNPCs")->argument, -1);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines().back(), "Init_Scene... Executed.\n");
    EXPECT_NE(AvatarMovement, nullptr); // the avatar's records were set up
    EXPECT_NE(CurrentQuestManager, nullptr);
    ASSERT_NE(CurrentTutorialManager, nullptr);
    EXPECT_FALSE(CurrentTutorialManager->IsRunning());

    ASSERT_NE(LevelLogicObject, nullptr);
    EXPECT_EQ(LevelLogicObject->GetPriority(), LEVEL_LOGIC_PRIORITY);
    EXPECT_EQ(LevelLogicObject->behaviours, InteriorBehaviourList);
    EXPECT_TRUE(Queued(LevelLogicObject));
    ASSERT_NE(LevelScenePromptQueue, nullptr);
    EXPECT_EQ(CurrentVoicePromptQueue, LevelScenePromptQueue);
    EXPECT_EQ(LevelBuildObjects, nullptr);
    EXPECT_EQ(LevelCameraLight, nullptr);
    EXPECT_EQ(LevelToyPhysics, nullptr);
    // Every row has a plain light of its own.
    std::set<ObBase*> lights;
    // An interior gives all rows a light, whereas the outdoor test below expects row 5 to have
    // none. The set drops repeats, so its size equals the row count only if no two rows share an
    // object.
    for (const LightThemeRow& row : GsLightRows) {
        ObBase* light = row.light.Get();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->GetClass(), OB_LIGHT);
        EXPECT_TRUE(Queued(light));
        lights.insert(light);
    }
    EXPECT_EQ(lights.size(), size_t(LIGHT_THEME_ROW_COUNT));
}

TEST_F(LevelBaseTest, EachRowGetsItsOwnLightOrNone) {
    LoadArchive();
    OutdoorLevel();
    std::set<ObBase*> lights;
    for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
        SCOPED_TRACE(i);
        ObBase* light = GsLightRows[i].light.Get();
        // This row's object exists in the archive but is of the base class, so the row must stay
        // empty. The check at the end of the test makes sure that no instance of it is left in the
        // level either.
        if (i == 5) {
            EXPECT_EQ(light, nullptr); // 0x206000AD is no light
            continue;
        }
        ASSERT_NE(light, nullptr);
        // The types repeat after LEVEL_THEME_LIGHT_KINDS rows: row 1 takes 0x206000A9, and row 6
        // starts over with 0x206000A8.
        EXPECT_EQ(light->GetType(), LEVEL_THEME_LIGHT_FIRST + i % LEVEL_THEME_LIGHT_KINDS);
        EXPECT_TRUE(Queued(light));
        lights.insert(light);
    }
    // Seven rows less row 5 make six. If rows 0 and 6 shared one instance, the set would hold
    // five.
    EXPECT_EQ(lights.size(), 6u); // rows 0 and 6: two instances of 0x206000A8
    EXPECT_TRUE(Instances(kPlainRowObject).empty());
}

TEST_F(LevelBaseTest, TheAvatarArrivesAtTheMarkerOrTheWorldsStart) {
    struct Case {
        const char* name;
        bool marker;       // the arrival key names a marker of the level
        bool pending;      // an engagement character waits
        bool world;        // the level has a world object
        bool noEffect;     // the no-arrival-effect switch
        const char* setUp; // the set-up called
        float x;           // of the place given
        bool effect;       // the arrival effect plays there
    };
    // The x values tell the places apart: 5 is the marker, 2 the world's start. A marker wins over
    // the world's start and ignores the switch, but a waiting character makes the arrival pass it
    // over. The switch only silences the effect at the world's start. With neither marker nor
    // world there is no place, so there is no effect either, although the switch is off.
    const Case cases[] = {
        {"at the marker", true, false, true, false, "SetUpAvatarAt", 5.0f, true},
        {"marker despite the switch", true, false, true, true, "SetUpAvatarAt", 5.0f, true},
        {"engagement pending", true, true, true, false, "SetUpAvatarAt", 2.0f, true},
        {"no marker named", false, false, true, false, "SetUpAvatarAt", 2.0f, true},
        {"world start, switch on", false, false, true, true, "SetUpAvatarAt", 2.0f, false},
        {"no world", false, false, false, false, "SetUpAvatar", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh level with its own archive, so the managers are taken down and
        // brought up again within the test.
        TearDown();
        SetUp();
        ObPosition* marker = RsResourceManager::CreatePositionObject();
        ASSERT_NE(marker, nullptr);
        marker->SetPosition(MpVector3D(5.0f, 0.0f, 1.0f), 2);
        // The marker is made before the archive, because its id has to be written into the name
        // table.
        LoadArchive({}, c.marker ? marker->GetID() : -1);
        ObWorld world;
        world[dkStartPos] = UtVariant().SetMpVector3D(MpVector3D(2.0f, 0.0f, 3.0f));
        world[dkStartOrientation] = UtVariant().SetMpVector3D(MpVector3D(0.0f, 0.0f, 1.0f));
        RsResourceManager::ActiveSlot().world = c.world ? &world : nullptr;
        // The key is set in every case, and the name table decides whether it leads anywhere. In
        // the last three rows it does not, and the key is expected to stay set.
        GsSetArrivalMarker(kMarker);
        ArrivalPendingCharacter = c.pending ? 0x20400095u : 0xFFFFFFFFu;
        LevelNoArrivalEffect = c.noEffect;
        // The body the avatar's set-up gets (the level keeps it).
        ObAnim* body = new ObAnim();
        // The logged call is told to answer with this body, so the test can examine the very
        // object that the arrival code worked on.
        GsStandinSetAnswer("CreateAvatarFromRecord", reinterpret_cast<intptr_t>(body));
        OutdoorLevel();
        EXPECT_EQ(GsStandinLogCount("CreateAvatarFromRecord"), 1);
        // A start point is kept only by the set-up at a place.
        const bool at = std::string(c.setUp) == "SetUpAvatarAt";
        // The key's presence tells which of the two set-ups ran: the one at a place writes it, the
        // one without a place does not.
        ASSERT_EQ(body->HasKey(UtDictKeyFromName("dkStartPos")), at);
        if (at) {
            EXPECT_FLOAT_EQ((*body)[UtDictKeyFromName("dkStartPos")].GetMpVector3D().x, c.x);
        }
        ReleaseAvatarForTest(body);
        const std::vector<ObBase*> effects = Instances(GS_ARRIVAL_EFFECT_ID);
        EXPECT_EQ(effects.size(), c.effect ? 1u : 0u);
        if (c.effect && !effects.empty()) {
            EXPECT_FLOAT_EQ(static_cast<ObPosition*>(effects[0])->GetPositionVec(2).x, c.x);
        }
        // A marker used is consumed; one passed over stays for later.
        EXPECT_EQ(GsArrivalMarker() == GS_NO_MARKER, c.marker && !c.pending);
        RsResourceManager::ActiveSlot().world = nullptr;
    }
}

TEST_F(LevelBaseTest, EveryAreaLoadsTheGlobalExtensionsAgain) {
    LoadArchive();
    // The extension holds nothing but one name with its id, so looking up "Pond" tells whether it
    // is loaded.
    ArchiveWriter extension;
    extension.BeginCat();
    extension.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 0,
                        ArchiveNameTable({{UtDictKeyFromName("Pond"), 0x00120001u}}));
    extension.EndChunk();
    ASSERT_TRUE(extension.Save(box.App() + "/Pond.qvr"));
    box.Tree().WriteFile("app/BrvMdExtensions.ini", "[Global]\next0=Pond.qvr\n");
    ASSERT_EQ(ScScriptingManager::SetupLevel(), 0);

    Init_Scene();
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), 0x00120001u);
    // The switch ends the old area's extensions.
    GsLevelScopeClear();
    RsResourceManager::DeleteExtensionManager();
    // The failed lookup matters for the next step: the name is really gone, so finding it again
    // can only come from the second Init_Scene.
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), kNone);
    Init_Scene();
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), 0x00120001u);
    RsResourceManager::DeleteExtensionManager();
    ScScriptingManager::ResetLevel();
}

TEST_F(LevelBaseTest, TheWalkOverListTakes32AndGoesWithTheArea) {
    LoadArchive();
    std::vector<ObBase*> objects;
    // One object more than the list takes: indices 0 to 31 fill it, and 32 is the one refused.
    for (int i = 0; i < 33; ++i)
        objects.push_back(RsResourceManager::CreateBaseObject());
    TraceCapture trace;
    for (int i = 0; i < 32; ++i)
        AddWalkOverObject(objects[i], 0);
    ASSERT_EQ(gNPCWalkOverObjectList.GetCount(), 32u);
    EXPECT_EQ(gNPCWalkOverObjectList.At(31), uint32_t(objects[31]->GetID()));
    EXPECT_EQ((*objects[0])[GsLevelBaseKeys::dkWalkoverObject].GetU32Const(), 1u);
    // Cleared so that the lines compared below come from the refused call alone.
    trace.Clear();

    AddWalkOverObject(objects[32], 0);
    EXPECT_EQ(gNPCWalkOverObjectList.GetCount(), 32u);
    // Mark and list entry go together: an object that found no room must not carry the key either.
    EXPECT_FALSE(objects[32]->HasKey(GsLevelBaseKeys::dkWalkoverObject));
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"Too many NPC walk over objects.  List full.\n"});

    // No id of this area survives into the next.
    GsLevelScopeClear();
    EXPECT_EQ(gNPCWalkOverObjectList.GetCount(), 0u);
}

TEST_F(LevelBaseTest, AHiddenWorldStaysHiddenInTheNextArea) {
    LoadArchive();
    ObWorld world;
    RsResourceManager::ActiveSlot().world = &world;
    // Set before the level is made, since it is Init_Level that carries the setting over to the
    // new world object.
    LevelWorldVisible = false;
    OutdoorLevel();
    EXPECT_EQ(world.GetVisibility(), 0);
    RsResourceManager::ActiveSlot().world = nullptr;
}

TEST_F(LevelBaseTest, APlacedGroupRegistryKillsItsPlacedGroups) {
    LoadArchive();
    OutdoorLevel(0x1C00044);
    ASSERT_NE(LevelPlacedGroups, nullptr);
    EXPECT_EQ(LevelPlacedGroups->tableId, 0x1C00044u);
    ObBase* placed = RsResourceManager::CreateBaseObject();
    ObBase* other = RsResourceManager::CreateBaseObject();
    // Taken before the kill, because the pointer must not be used afterwards; looking up the id
    // shows whether the object is gone.
    const int32_t placedId = placed->GetID();
    LevelPlacedGroups->placedGroups.Add(ObRef(placed));
    LevelPlacedGroups->groups.Add(ObRef(other));
    LevelPlacedGroups->KillGroups();
    EXPECT_EQ(LevelPlacedGroups->placedGroups.GetCount(), 0u);
    EXPECT_EQ(RsResourceManager::GetObject(placedId), nullptr);
    // Only the placed groups are killed. The other list keeps its entry, and the object in it can
    // still be reached.
    EXPECT_EQ(LevelPlacedGroups->groups.At(0).Get(), other);
}

TEST_F(LevelBaseTest, ALaterThemeObjectOnATargetReplacesTheEarlierOne) {
    // Table 0: two rows of today on one target; table 1: a theme object
    // that cannot be drawn; table 2: a row of another day.
    ObPosition* anchor = RsResourceManager::CreatePositionObject();
    ASSERT_NE(anchor, nullptr);
    anchor->SetPosition(MpVector3D(4.0f, 1.0f, -2.0f), 2);
    anchor->SetScaleUniform(3.0f);
    const int32_t id = anchor->GetID();
    // A row holds the first month and day, the last month and day, the target's id, a flag for
    // hiding the target, and the type of the theme object. The anchor is made before the archive
    // because its id is part of the rows.
    LoadArchive(
        {{{3, 1, 3, 31, id, 0, int32_t(kThemeDraw)}, {3, 10, 3, 10, id, 0, int32_t(kThemeDraw)}},
         {{3, 1, 3, 31, id, 1, int32_t(kThemePlain)}},
         {{3, 11, 3, 12, id, 1, int32_t(kThemeDraw)}}});
    // March 10 falls within both rows of table 0, whose second row covers that single day, and
    // just misses table 2, which starts on the 11th.
    StartOn(3, 10);

    // The two tables that must leave nothing behind are applied first, while the anchor has no
    // theme object. Table 1 has the hide flag set, yet the anchor has to survive it, as it is used
    // again below.
    ApplyThemeObjects(kTables + 1);
    ApplyThemeObjects(kTables + 2);
    EXPECT_FALSE(anchor->HasKey(GsLevelBaseKeys::dkThemeObject));
    EXPECT_TRUE(Instances(kThemePlain).empty());
    EXPECT_TRUE(Instances(kThemeDraw).empty());

    ApplyThemeObjects(kTables);
    const std::vector<ObBase*> themes = Instances(kThemeDraw);
    // Both rows apply to the same target, but one live instance remains, and the anchor's key must
    // name that one.
    ASSERT_EQ(themes.size(), 1u);
    ObDraw* theme = static_cast<ObDraw*>(themes[0]);
    ASSERT_TRUE(anchor->HasKey(GsLevelBaseKeys::dkThemeObject));
    EXPECT_EQ((*anchor)[GsLevelBaseKeys::dkThemeObject].GetU32Const(), uint32_t(theme->GetID()));
    EXPECT_TRUE(Queued(theme));
    EXPECT_NE(theme->GetVisibility(), 0);
    // The theme object takes over the target's position and scale; 4 and 3 are the values given to
    // the anchor above.
    EXPECT_FLOAT_EQ(theme->GetPositionVec(2).x, 4.0f);
    EXPECT_FLOAT_EQ(theme->GetScaleVec().y, 3.0f);
}

TEST_F(LevelBaseTest, AHiddenTargetThatCannotBeHiddenIsKilledLast) {
    // A positioned target cannot be hidden: it goes, after the theme object
    // took its place.
    ObPosition* target = RsResourceManager::CreatePositionObject();
    ASSERT_NE(target, nullptr);
    target->SetPosition(MpVector3D(-6.0f, 0.0f, 8.0f), 2);
    // The target is killed during the call, so the check afterwards goes by its id and not by the
    // pointer.
    const int32_t id = target->GetID();
    LoadArchive({{{7, 4, 7, 4, id, 1, int32_t(kThemeDraw)}}});
    StartOn(7, 4);
    ApplyThemeObjects(kTables);
    EXPECT_EQ(RsResourceManager::GetObject(id), nullptr);
    const std::vector<ObBase*> themes = Instances(kThemeDraw);
    ASSERT_EQ(themes.size(), 1u);
    // The 8 can only have come from the target, so its position must be taken over before it is
    // killed.
    EXPECT_FLOAT_EQ(static_cast<ObPosition*>(themes[0])->GetPositionVec(2).z, 8.0f);
}

TEST_F(LevelBaseTest, ThemeObjectsOnTheEnlargedTypeAreDoubled) {
    LoadArchive();
    // The target is made from a record of the first archive, and its id then goes into the rows.
    // This is why the table needs a second archive, loaded afterwards.
    ObBase* target = RsResourceManager::CreateObject(LEVEL_ENLARGED_TARGET_TYPE);
    ASSERT_NE(target, nullptr);
    LoadTables({{{5, 1, 5, 1, target->GetID(), 0, int32_t(kThemeDraw)}}});
    StartOn(5, 1);
    ApplyThemeObjects(kTables);
    const std::vector<ObBase*> themes = Instances(kThemeDraw);
    ASSERT_EQ(themes.size(), 1u);
    const MpVector3D scale = static_cast<ObPosition*>(themes[0])->GetScaleVec();
    // The target's scale is not changed in this test, so the 2 comes from the doubling alone.
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.z, 2.0f);
}

TEST_F(LevelBaseTest, SnowFallsOnlyInWinterAndNeverWithoutParticles) {
    // Holiday rows of every day: one of a holiday nobody chose, one always.
    const int32_t unchosen = int32_t(UtDictKeyFromName("NoSuchHoliday"));
    LoadArchive({{{1, 1, 12, 31, -1, -1, unchosen}, {1, 1, 12, 31, -1, -1, 0}}});
    for (uint16_t month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // Winter runs over the end of the year, so it takes two comparisons: December on its own,
        // or January and February.
        const bool winter = month == 12 || month <= 2;
        // With particles: a start time whose draw chooses the weather.
        for (uint16_t second = 0; second < 60; ++second) {
            // The weather depends on a random draw seeded by the start time, so successive seconds
            // are tried until one chooses it. The assertion after the loop fails if none of the
            // sixty does.
            StartOn(month, 15, second);
            if (GsWeatherChosen())
                break;
        }
        ASSERT_TRUE(GsWeatherChosen());
        ApplyHolidayThemes(kTables, kNone, kNone);
        // Row 0 covers the day too, but its holiday was not chosen, so the choice passes on to row
        // 1, whose key of 0 needs none.
        EXPECT_EQ(LevelHolidayRow, 1);
        EXPECT_EQ(GsWeatherShown(), winter);
        // Forced on in every month, so that a call without a table would be caught if it switched
        // the weather off.
        GsSetWeatherShown(true);
        ApplyHolidayThemes(kNone, kNone, kNone); // no table: nothing at all
        EXPECT_TRUE(GsWeatherShown());
    }
    // From here to the end of the test this sandbox's ini is the one in force. No second has to be
    // searched for, because no draw can choose the weather without particles.
    LocationSandbox off("[Brvland]\nParticle=0\n");
    for (uint16_t month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        StartOn(month, 15);
        ApplyHolidayThemes(kTables, kNone, kNone);
        EXPECT_FALSE(GsWeatherShown());
        EXPECT_EQ(GetCameraEmitter(), nullptr);
    }
}

TEST(LevelDateRows, RangesIncludeBothEndsAndWrapOverTheNewYear) {
    struct Case {
        // Each pair is a month followed by a day.
        uint32_t from[2], to[2], today[2];
        bool active;
    };
    // A range whose start is later in the year than its end wraps: from 12/20 to 1/5 a day counts
    // if it is on or after the start, or on or before the end. So 1/1 is inside, while 1/6, 12/19
    // and 6/15 are not. In an ordinary range both conditions must hold, and 10/31 to 10/31 covers
    // exactly one day.
    const Case cases[] = {
        {{12, 20}, {1, 5}, {12, 20}, true},    {{12, 20}, {1, 5}, {12, 31}, true},
        {{12, 20}, {1, 5}, {1, 1}, true},      {{12, 20}, {1, 5}, {1, 5}, true},
        {{12, 20}, {1, 5}, {1, 6}, false},     {{12, 20}, {1, 5}, {12, 19}, false},
        {{12, 20}, {1, 5}, {6, 15}, false},    {{10, 31}, {10, 31}, {10, 31}, true},
        {{10, 31}, {10, 31}, {10, 30}, false}, {{10, 31}, {10, 31}, {11, 1}, false},
        {{2, 1}, {2, 28}, {2, 14}, true},      {{2, 1}, {2, 28}, {3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from[0] << "/" << c.from[1] << "-" << c.to[0] << "/"
                                        << c.to[1] << " on " << c.today[0] << "/" << c.today[1]);
        EXPECT_EQ(
            LevelDateRowActive(c.from[0], c.from[1], c.to[0], c.to[1], c.today[0], c.today[1]),
            c.active);
    }
}
