#include "game/shell/gs_level_table.h"

#include "game/avatar/av_cameras.h"
#include "game/characters/ch_areas.h"
#include "game/characters/ch_characters.h"
#include "game/minigames/mn_grocery_store.h"
#include "game/minigames/mn_mountain.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_credits.h"
#include "game/shell/gs_learning_houses.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_signin.h"
#include "tests/support/gs_standin_log.h"

#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/rs_dict_res.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

int32_t LoadGlobalResources(LevelInitInfo* info);

namespace {

// Searches by level id, not by index, so a caller needs no knowledge of the row order; null means
// the id is in no row.
const LevelTableEntry* Row(uint16_t levelId) {
    for (const LevelTableEntry& row : GsLevelTable)
        if (row.levelId == levelId)
            return &row;
    return nullptr;
}

// The engine given a copy of the rows (it sorts the rows it is handed); the
// binding tables and form types are the game's own.
class GsLevelTableEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::copy(std::begin(GsLevelTable), std::end(GsLevelTable), rows);
        // The manager is global state, so leftovers of an earlier test go before Init; a failed
        // Init ends SetUp and the test body does not run.
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(rows, GS_LEVEL_COUNT, 0), 0);
        GsStandinLogStart();
    }
    void TearDown() override {
        GsStandinLogStop();
        // The rows belong to the fixture and die with it, so the manager is reset while they still
        // exist.
        RsResourceManager::Reset();
    }
    void EnterArea(uint16_t area) {
        // Either slot may be the caller's (by the current heap): both.
        RsResourceManager::ResetLevelSlot(0, area);
        RsResourceManager::ResetLevelSlot(1, area);
    }
    const ObjectBinding* Find(uint32_t id) {
        // Starts as null and the call's result code is dropped, so a lookup that finds nothing
        // shows up as a null row.
        const ObjectBinding* row = nullptr;
        RsResourceManager::FindBinding(id, 0, &row, 0);
        return row;
    }

    LevelTableEntry rows[GS_LEVEL_COUNT];
};

} // namespace

TEST(GsLevelTable, RowsInStoredOrderWithTheirCounts) {
    struct Case {
        uint16_t levelId;
        LevelInitHook init;
        uint32_t bindings;
    } cases[] = {
        {0, LoadGlobalResources, 17}, {1, Init_AVCreator, 4},      {2, Init_ArtHouse, 3},
        {3, Init_Beach, 28},          {5, Init_Credits, 3},        {6, Init_GroceryStore, 4},
        {8, Init_LearningHouse, 3},   {9, Init_LibraryHouse, 3},   {11, Init_MovieHouse, 4},
        {10, Init_MountainTavi, 26},  {12, Init_Neighborhood, 23}, {13, Init_Neighborhood2, 33},
        {4, Init_Catacomb, 21},       {14, Init_MdTown, 25},       {15, Init_PetHouse, 1},
        {16, Init_Zidodor, 20},       {7, Init_Jungle, 36},        {17, Init_Signin, 4},
    };
    // Together with the set check at the end this proves full cover: 18 cases, 18 rows and 18
    // different ids leave no row out.
    ASSERT_EQ(std::size(cases), GS_LEVEL_COUNT);
    std::set<uint16_t> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelId);
        const LevelTableEntry* row = Row(c.levelId);
        ASSERT_NE(row, nullptr);
        seen.insert(c.levelId);
        EXPECT_EQ(row->init, c.init);
        EXPECT_EQ(row->recordBindingCount, c.bindings);
        EXPECT_NE(row->recordBindings, nullptr);
        EXPECT_EQ(row->instanceBindings, nullptr);
        EXPECT_EQ(row->instanceBindingCount, 0u);
        EXPECT_EQ(row->formTypes, c.levelId == 0 ? GsLevelFormTypes : nullptr);
        EXPECT_EQ(row->formTypeCount, c.levelId == 0 ? R0_LEVEL_FORM_TYPE_COUNT : 0u);
        std::set<uint32_t> ids;
        for (uint32_t i = 0; i < row->recordBindingCount; ++i) {
            // A repeated key would be stored once and make the set smaller than the row's count:
            // 28 Beach bindings must leave 28 ids.
            ids.insert(row->recordBindings[i].key);
            EXPECT_EQ(row->recordBindings[i].userValue, 0u);
        }
        EXPECT_EQ(ids.size(), c.bindings) << "an object bound twice";
    }
    EXPECT_EQ(seen.size(), GS_LEVEL_COUNT);
}

TEST(GsLevelTable, FormTypesOfLevelZero) {
    // The expected versions of the RsDictResConvert rows are the low 16 bits of this value, so it
    // must be known before the cases are built.
    const uint32_t dataVersion = RsFormTypeGetVersion(RsFourCC("DaFm"));
    ASSERT_NE(dataVersion, 0u);
    struct Case {
        uint32_t formType;
        uint32_t version; // major * 256 + minor
        RsFormHandler handler;
    } cases[] = {
        {0x476C466Du, dataVersion & 0xFFFF, RsDictResConvert},
        {0x4169466Du, 0x0000, AIRecordResConvert},
        {0x4349466Du, dataVersion & 0xFFFF, RsDictResConvert},
        {0x4350466Du, dataVersion & 0xFFFF, RsDictResConvert},
        {0x5050466Du, 0x0100, RsArchiveListResConvert},
        {0x546B466Du, dataVersion & 0xFFFF, RsDictResConvert},
    };
    // "GlFm" reads "mFlG" in memory.
    EXPECT_EQ(std::memcmp(&cases[0].formType, "mFlG", 4), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formType);
        const RsFormTypeInfo* found = nullptr;
        for (const RsFormTypeInfo& row : GsLevelFormTypes)
            if (row.formType == c.formType)
                found = &row;
        ASSERT_NE(found, nullptr);
        // Joins the two version parts the way the cases hold them: major 1 and minor 0 give 1 *
        // 256 + 0 = 0x0100.
        EXPECT_EQ(found->majorVersion * 256u + found->minorVersion, c.version);
        EXPECT_EQ(found->flags, 0u);
        EXPECT_EQ(found->handler, c.handler);
    }
}

TEST_F(GsLevelTableEngineTest, TheCurrentAreaIsSearchedBeforeLevelZero) {
    EnterArea(GS_AREA_MOVIEHOUSE);
    const ObjectBinding* camera = Find(0x205000AFu);
    ASSERT_NE(camera, nullptr);
    // The area does bind the camera, but with empty callbacks. Such a row still ends the search,
    // which is how an area switches a global object off.
    EXPECT_EQ(camera->init, nullptr);
    EXPECT_EQ(camera->kill, nullptr);
    EXPECT_EQ(camera->behaviours, nullptr);

    // The Neighborhood binds no camera: the global follow camera's binding.
    EnterArea(GS_AREA_NEIGHBORHOOD);
    camera = Find(0x205000AFu);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->init, InitFollowCamera);
    ASSERT_NE(camera->behaviours, nullptr);
    EXPECT_EQ(camera->behaviours[0], CameraKeyboardProc);
    EXPECT_EQ(camera->behaviours[1], FollowCameraProc);
    EXPECT_EQ(camera->behaviours[2], BehaviourEndProc);
    EXPECT_EQ(camera->behaviours[3], nullptr);

    // The pet house switches off only its own object.
    EnterArea(GS_AREA_PETHOUSE);
    ASSERT_NE(Find(0x205000B1u), nullptr);
    // Not bound by the pet house, whose single binding is the object checked below, so this one
    // must come from level 0.
    EXPECT_EQ(Find(0x205000B1u)->init, InitOverviewCamera);
    ASSERT_NE(Find(0x00400007u), nullptr);
    EXPECT_EQ(Find(0x00400007u)->init, nullptr);
}

TEST_F(GsLevelTableEngineTest, OnlyIdsWithATopBitReachLevelZero) {
    struct Case {
        uint16_t area;
        uint32_t id;
        ObjectBindingCallback init; // null: no binding found
        ObjectBehaviour first;
    } cases[] = {
        {GS_AREA_CREDITS, 0x10300000u, nullptr, nullptr},
        {GS_AREA_BEACH, 0x10300000u, AddWalkOverObject, nullptr},
        {GS_AREA_JUNGLE, 0x20400094u, FishInit, FishProc},
        {GS_AREA_BEACH, 0x20400094u, FishInit, FishProc},
        {GS_AREA_SIGNIN, 0x2040009Au, JumpPadInit, nullptr},
        {GS_AREA_CATACOMB, 0x10400055u, NoOpObjectInit, CatacombDoorProc},
        {GS_AREA_MOUNTAINTAVI, 0x10400014u, nullptr, MountainAreaProc},
        {GS_AREA_JUNGLE, 0x00A0000Du, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr},
        {GS_AREA_ZIDODOR, 0x10A0000Eu, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area << " " << std::hex << c.id);
        EnterArea(c.area);
        const ObjectBinding* row = Find(c.id);
        // Both callbacks null in a case stand for no row at all, unlike the movie house's camera,
        // which has a row with null callbacks; the loop moves on before the row is read.
        if (c.init == nullptr && c.first == nullptr) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->init, c.init);
        if (c.first == nullptr) {
            EXPECT_EQ(row->behaviours, nullptr);
        } else {
            ASSERT_NE(row->behaviours, nullptr);
            EXPECT_EQ(row->behaviours[0], c.first);
        }
    }
}

TEST_F(GsLevelTableEngineTest, ABoundCharacterRunsItsListEveryFrame) {
    EnterArea(GS_AREA_BEACH);
    const ObjectBinding* row = Find(0x20400097u);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kill, CharacterObjectKill);
    ObBase character;
    // Applying the binding does not run the init callback; the call below does, which is why its
    // name stands once in the log, with the 5 as argument.
    ASSERT_EQ(RsResourceManager::ApplyBinding(&character, row), 0);
    character.initCallback(&character, 5);
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(character.RunBehaviourList(frame), 0);
    // One init followed by two frames of three procedures gives seven names; the init must not
    // come back in the second frame.
    const std::vector<std::string> expected = {
        "CharacterObjectInit", "CharacterFrameProc", "AIUpdateCallback",  "CharacterIdleProc",
        "CharacterFrameProc",  "AIUpdateCallback",   "CharacterIdleProc",
    };
    EXPECT_EQ(GsStandinLogNames(), expected);
    EXPECT_EQ(GsStandinLog()[0].subject, &character);
    EXPECT_EQ(GsStandinLog()[0].argument, 5);
}
