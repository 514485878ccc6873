// The date textures of the outdoor areas: the rows active on the start date
// put their stored texture into a material of the object's own list.
#include "game/shell/gs_level_base.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_game_hooks.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/process_state.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTextures = 0x81D00000u; // kept global "TrFm" records
constexpr uint32_t kTables = 0x81C00000u;   // kept global "TbFm" records
constexpr uint32_t kSnowy = kTextures;      // element 0
constexpr uint32_t kLights = kTextures | 1; // element 1
constexpr uint32_t kNoTexture = kTextures | 7;
constexpr int32_t kFirstHouse = 0x00D00010;
constexpr int32_t kNoObject = 0x7777;

// A stored texture of one 1 x 1 level, named by its key.
ArchiveBytes StoredTexture(const char* name) {
    ArchiveBytes texture;
    texture.U32(UtDictKeyFromName(name)).U32(92);
    for (int i = 1; i < 10; ++i)
        texture.U32(0);
    texture.U32(16 + 4);
    for (int i = 1; i < 10; ++i)
        texture.U32(0);
    texture.U32(8).U8(4).U8(0).U8(0).U8(1);
    texture.U16(1).U16(1).U16(4).U16(4).U32(4).U32(21).U32(0xFFFFFFFFu);
    return texture;
}

using Rows = std::vector<std::vector<int32_t>>;

// A texture table: seven signed 32-bit columns, stored big-endian.
ArchiveBytes TableRecord(const Rows& rows) {
    constexpr uint32_t kColumns = 7;
    ArchiveBytes t;
    t.U32(kColumns).U32(0).U8(1).U8(0).U8(0).U8(0);
    for (uint32_t c = 0; c < kColumns; ++c) {
        t.U32(0).U32(UT_TYPE_SLONG).U32(16 + 4 * uint32_t(rows.size())).U32(uint32_t(rows.size()));
        for (const std::vector<int32_t>& row : rows)
            t.U32(uint32_t(row[c]));
        t.U32(0);
    }
    return t;
}

int32_t Key(const char* name) {
    return int32_t(UtDictKeyFromName(name));
}

class LevelDatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        // One model's shared list: a roof and a window, each with a texture.
        roofTexture = R0TextureCreate("roof", 4, 4, 8, 0, 1);
        windowTexture = R0TextureCreate("window", 4, 4, 8, 0, 1);
        materials[0].entryIndex = AddTestMaterial("ROOF");
        materials[0].texture = roofTexture;
        materials[1].entryIndex = AddTestMaterial("WINDOW");
        materials[1].texture = windowTexture;
        list = R0MaterialList{2, materials, uint8_t(R0MemGetCurrentHeap())};
        modelRecord = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    }
    void TearDown() override {
        for (ObDraw* house : houses) {
            house->model->materials = nullptr;
            house->Kill(); // never queued: destroyed at once
        }
        if (plain != nullptr)
            plain->Kill();
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        R0GraphicsSubsystemsShutDown();
        screen.reset();
    }

    // A level object with the two materials of the shared list.
    ObDraw* House() {
        auto* house = new ObDraw;
        house->model = R0ModelCreate(reinterpret_cast<RsRecord*>(modelRecord.data()), nullptr);
        EXPECT_NE(house->model, nullptr);
        house->model->materials = &list;
        house->instanceId = kFirstHouse + int32_t(houses.size());
        EXPECT_EQ(RsResourceManager::RegisterObject(house), 0);
        houses.push_back(house);
        return house;
    }
    void LoadArchive(const Rows& rows) {
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("TrFm", RsFormTypeGetVersion(RsFourCC("TrFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {StoredTexture("Snowy"), StoredTexture("Lights")});
        archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {TableRecord(rows)});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/dates.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("dates.qvr"), 0);
    }
    // The game's start-up on the date.
    static void StartOn(uint16_t month, uint16_t day) {
        ASSERT_EQ(HostClockSetStartDate(HostDateTime{2026, month, 0, day, 12, 0, 0, 0}), 0);
        Init_Engine(nullptr, nullptr);
    }
    // The key of the texture in the house's material, 0 for none.
    static uint32_t TextureKey(ObDraw* house, int32_t material) {
        const int32_t texture = house->GetTexture(material, 0);
        return texture != 0 ? R0TextureGetKey(texture) : 0;
    }

    ProcessStateScope process;
    LocationSandbox box;
    GsStartUpScope hooks;
    std::unique_ptr<HeadlessScreen> screen;
    LevelTableEntry levels[1];
    R0Material materials[2] = {};
    R0MaterialList list{};
    std::vector<uint8_t> modelRecord;
    int32_t roofTexture = 0, windowTexture = 0;
    std::vector<ObDraw*> houses;
    ObPosition* plain = nullptr;
};

} // namespace

TEST_F(LevelDatesTest, ActiveRowsPutTheirTextureIntoTheNamedMaterialOfThatObjectOnly) {
    ObDraw* house = House();
    ObDraw* neighbour = House(); // the same model's materials, named in no row
    plain = RsResourceManager::CreatePositionObject();
    ASSERT_NE(plain, nullptr);
    const int32_t id = house->GetID();
    // {start month, start day, end month, end day, object, material key,
    // texture}, applied in order on December 24.
    LoadArchive({
        {12, 20, 1, 5, id, Key("ROOF"), int32_t(kSnowy)},               // over the new year: on
        {7, 1, 7, 31, id, Key("ROOF"), int32_t(kLights)},               // not today
        {12, 24, 12, 24, id, Key("WINDOW"), int32_t(kSnowy)},           // today only
        {12, 24, 12, 24, id, Key("WINDOW"), int32_t(kLights)},          // a later row wins
        {12, 1, 12, 31, id, Key("DOOR"), int32_t(kSnowy)},              // no such material
        {12, 1, 12, 31, id, Key("ROOF"), int32_t(kNoTexture)},          // no such texture
        {12, 1, 12, 31, plain->GetID(), Key("ROOF"), int32_t(kLights)}, // not drawable
        {12, 1, 12, 31, kNoObject, Key("ROOF"), int32_t(kLights)},      // no object
    });
    StartOn(12, 24);
    ApplyDateTextures(kTables);

    EXPECT_EQ(TextureKey(house, 0), UtDictKeyFromName("Snowy"));
    EXPECT_EQ(TextureKey(house, 1), UtDictKeyFromName("Lights"));
    // The model's shared list, and so every other object of the model,
    // keeps its textures.
    EXPECT_EQ(house->GetSharedTexture(0, 0), roofTexture);
    EXPECT_EQ(house->GetSharedTexture(1, 0), windowTexture);
    EXPECT_EQ(neighbour->GetTexture(0, 0), roofTexture);
    EXPECT_EQ(neighbour->GetTexture(1, 0), windowTexture);
}

TEST_F(LevelDatesTest, OutsideEveryRowAndWithoutATableNothingChanges) {
    ObDraw* house = House();
    LoadArchive({{12, 20, 1, 5, house->GetID(), Key("ROOF"), int32_t(kSnowy)}});
    StartOn(1, 6);
    ApplyDateTextures(kTables);
    ApplyDateTextures(kTables | 3); // no such table
    ApplyDateTextures(0xFFFFFFFFu); // none
    EXPECT_EQ(house->GetTexture(0, 0), roofTexture);
    EXPECT_EQ(house->GetTexture(1, 0), windowTexture);
    EXPECT_EQ(house->model->ownMaterials, nullptr);
}
