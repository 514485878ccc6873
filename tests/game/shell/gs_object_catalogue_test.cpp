/*
 * Builds small archives and data files on a temporary tree and checks what the object and category
 * lookups answer from them. The fixture starts a resource manager for each test. A test then
 * writes its records, creates the catalogue or loads the categories, and only after that asks
 * questions, because the lookups read shared global records. The expected values fix both the hits
 * and the fallback answers, such as an object's own key standing in for a drag object it lacks.
 * The last test covers the level scope, which drops the global pointers without freeing what they
 * point to.
 */
#include "game/shell/gs_object_catalogue.h"

#include "engine/platform/r0_application.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_table.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace GsCatalogueKeys;

// Test data and expected values both go through this one function, so a test can name an object in
// plain text and still compare the key the catalogue returns.
uint32_t Key(const char* name) {
    return UtDictKeyFromName(name);
}

// An object record: "tsGlobalListing" row 0 with the object's name key, its
// drag object and the sub-tables given.
FlatContainer ObjectRecord(const char* name, uint32_t drag,
                           const std::map<std::string, FlatContainer>& tables = {}) {
    FlatContainer record;
    FlatContainer& listing = record.Child("tsGlobalListing");
    listing.Cell(0, "tfObjectNsName", FlatValue::U32(Key(name)))
        .Cell(0, "tfDragObjectNsName", FlatValue::U32(drag));
    // Each map entry becomes a nested table in a cell of row 0, named by the map's key. An object
    // given no tables gets a listing with only its two name cells.
    for (const auto& [key, table] : tables)
        listing.Cell(0, key, table);
    return record;
}

// The icon scale is left out on purpose: a caller that wants one adds it to row 0 afterwards, and
// without it the lookup has to answer 1.0.
FlatContainer Inventory(uint32_t category, uint32_t sub, uint32_t icon, uint32_t texture,
                        uint32_t unique) {
    FlatContainer table;
    table.Cell(0, "tfCategoryID", FlatValue::U32(category))
        .Cell(0, "tfSubCategoryID", FlatValue::U32(sub))
        .Cell(0, "tfInvIcon", FlatValue::U32(icon))
        .Cell(0, "tfTexture", FlatValue::U32(texture))
        .Cell(0, "tfUniqueItem", FlatValue::U32(unique));
    return table;
}

// A sub-category row of the categories file.
struct SubCategory {
    uint32_t id;
    // The three icons are plain names here. WriteCategories stores their keys, and a build icon is
    // also matched by resource id, which needs its name in the archive's name table.
    const char* inventoryIcon;
    const char* storeIcon;
    const char* buildIcon;
};

// A global archive of "GlFm" records 0x20000000 + n (and names) on a
// temporary tree, loaded by a resource manager with the game's form types.
class CatalogueTest : public ::testing::Test {
  protected:
    // Globals and the manager are reset before anything is set up, so no catalogue pointer or
    // loaded archive from an earlier test can answer for this one.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        GsResetGlobals();
        GsLevelScopeClear();
        RsResourceManager::Reset();
        // A copy: the manager sorts the rows it is handed.
        std::memcpy(rows, GsLevelFormTypes, sizeof rows);
        // The level entry carries nothing but the form types and points straight at the rows
        // member, so the array has to live as long as the manager uses it. TearDown resets the
        // manager while the fixture's members still exist.
        levels[0] =
            LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, rows, R0_LEVEL_FORM_TYPE_COUNT};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
    }
    void TearDown() override {
        // The catalogue is destroyed before the scope is cleared. The other way round the scope
        // would null the pointers first, and CatalogDestroy could no longer reach the records to
        // free them.
        CatalogDestroy();
        GsLevelScopeClear();
        RsResourceManager::Reset();
    }

    // Writes and loads the archive of the records by number, with the names
    // given resource ids.
    void LoadArchive(const std::map<uint32_t, std::vector<uint8_t>>& records,
                     const std::vector<std::pair<uint32_t, uint32_t>>& names = {}) {
        ArchiveWriter archive;
        archive.BeginCat();
        if (!records.empty()) {
            // The map is sorted, so its last key is the highest element number. Numbers without a
            // record stay as empty elements: a map holding only record 1 gives two elements, and
            // element 0, the place of the index, is empty.
            std::vector<ArchiveElement> elements(records.rbegin()->first + 1);
            for (const auto& [number, bytes] : records)
                elements[number] = ArchiveBytes().Raw(bytes);
            archive.FormRecord("GlFm", RsFormTypeGetVersion(RsFourCC("DaFm")), 2, 0, elements);
        }
        // The name table is a record of its own, so an archive can hold names without objects, as
        // the category walk needs, or objects without names.
        if (!names.empty())
            archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 1,
                              ArchiveNameTable(names));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/Catalogue.qvr"));
        // Any result that is not negative counts as loaded. A failed assertion here ends only this
        // helper, not the calling test, though the test is still marked as failed.
        ASSERT_GE(RsResourceManager::LoadGlobalResources("Catalogue.qvr"), 0);
    }

    // The categories file among the updatable data: one row per category id
    // with its sub-categories.
    void WriteCategories(const std::vector<std::pair<uint32_t, std::vector<SubCategory>>>& list) {
        FlatContainer file;
        FlatContainer& categories = file.Child("tsInCategory");
        // Row numbers follow the order of the list, and the walks report those rows, so the order
        // in which a test lists its categories is part of its expectations.
        for (uint32_t row = 0; row < list.size(); ++row) {
            FlatContainer subs;
            for (uint32_t s = 0; s < list[row].second.size(); ++s) {
                const SubCategory& sub = list[row].second[s];
                subs.Cell(s, "tfSubCategoryID", FlatValue::U32(sub.id))
                    .Cell(s, "tfInventoryIconName", FlatValue::U32(Key(sub.inventoryIcon)))
                    .Cell(s, "tfStoreIconName", FlatValue::U32(Key(sub.storeIcon)))
                    .Cell(s, "tfBuildIconName", FlatValue::U32(Key(sub.buildIcon)));
            }
            categories.Cell(row, "tfCategoryID", FlatValue::U32(list[row].first))
                .Cell(row, "tsInSubCat", subs);
        }
        // CatalogLoadCategories takes no path, so the file has to lie exactly here. A test that
        // wants no categories simply does not call this helper.
        ASSERT_TRUE(file.Save(
            box.Tree().At("common/Vantorel/Brenlow World/Meadowplay/Data/tsCategories.utd")));
    }

    // Declared first, so it is constructed before the sandbox and the tables and destroyed after
    // them.
    ProcessStateScope process;
    LocationSandbox box;
    RsFormTypeInfo rows[R0_LEVEL_FORM_TYPE_COUNT];
    LevelTableEntry levels[1];
};

} // namespace

TEST_F(CatalogueTest, ObjectLookupsReadTheObjectsRecord) {
    FlatContainer lampInventory = Inventory(4, 8, 0x2000, 1, 1);
    FlatContainer npc;
    npc.Cell(0, "tfCharacterName", FlatValue::Text("Rex"))
        .Cell(0, "tfEngagementDistance", FlatValue::F32(4.0f));
    FlatContainer chairInventory = Inventory(3, 7, 0x1000, 0, 0);
    // Only the chair has a scale of its own. The lamp has an inventory without one and so shows
    // the default of 1.0.
    chairInventory.Cell(0, "tfInventoryIconScale", FlatValue::F32(0.5f));
    // The index is element 0 and maps each name to an element number. Ghost points at element 9
    // although the archive ends at 4, and Stranger is not entered at all, which gives two
    // different ways of not being found.
    FlatDict index;
    index.Set("Chair", FlatValue::U32(1))
        .Set("Lamp", FlatValue::U32(2))
        .Set("Dog", FlatValue::U32(3))
        .Set("Empty", FlatValue::U32(4))
        .Set("Ghost", FlatValue::U32(9));
    LoadArchive({
        {0, index.Record()},
        {1, ObjectRecord("Chair", 0, {{"tsInventory", chairInventory}}).Record()},
        {2, ObjectRecord("Lamp", Key("LampDrag"), {{"tsInventory", lampInventory}}).Record()},
        {3, ObjectRecord("Dog", 0, {{"tsNPCData", npc}}).Record()},
        {4, ObjectRecord("Empty", 0, {{"tsInventory", FlatContainer()}}).Record()},
    });
    // CatalogCreate answers true on failure, so false is the good result here.
    ASSERT_FALSE(CatalogCreate());
    ASSERT_NE(CatalogIndex, nullptr);

    struct Case {
        const char* name;
        uint32_t drag, category, sub, icon;
        float scale;
        bool texture, unique, inventory;
    };
    const uint32_t none = GS_CATALOG_NONE;
    const Case cases[] = {
        {"Chair", Key("Chair"), 3, 7, 0x1000, 0.5f, false, false, true},
        {"Lamp", Key("LampDrag"), 4, 8, 0x2000, 1.0f, true, true, true},
        {"Dog", Key("Dog"), none, none, none, 1.0f, false, false, false},
        {"Empty", Key("Empty"), none, none, none, 1.0f, false, false, false}, // no row
        {"Ghost", Key("Ghost"), none, none, none, 1.0f, false, false, false}, // no record
        {"Stranger", Key("Stranger"), none, none, none, 1.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t key = Key(c.name);
        // The drag object falls back to the key asked for, both when the record holds 0, as for
        // Chair, and when there is no record, as for Ghost. The other id lookups answer
        // GS_CATALOG_NONE instead.
        EXPECT_EQ(CatalogGetDragObjectId(key), c.drag);
        EXPECT_EQ(CatalogGetCategoryId(key), c.category);
        EXPECT_EQ(CatalogGetSubCategoryId(key), c.sub);
        EXPECT_EQ(CatalogGetInventoryIcon(key), c.icon);
        EXPECT_FLOAT_EQ(CatalogGetInventoryIconScale(key), c.scale);
        EXPECT_EQ(CatalogIsTextureItem(key), c.texture);
        EXPECT_EQ(CatalogIsUniqueItem(key), c.unique);
        // Empty has an inventory table without a row, and that must look the same as having no
        // inventory.
        EXPECT_EQ(CatalogGetObjectTable(key, tsInventory) != nullptr, c.inventory);
    }

    // This goes the other way, from element number to name key, and so takes the name from the
    // record itself.
    EXPECT_EQ(CatalogGetObjectNsNameByNumber(2), Key("Lamp"));
    EXPECT_EQ(CatalogGetObjectNsNameByNumber(9), none);
    // Cut to 16 bits, 0x10001 would be 1, the chair's element. The whole number has to be checked
    // before it is used.
    EXPECT_EQ(CatalogGetObjectNsNameByNumber(0x10001), none); // no element number

    UtData out;
    EXPECT_TRUE(CatalogLoadObject(Key("Dog"), out));
    EXPECT_FALSE(CatalogLoadObject(Key("Ghost"), out));
    EXPECT_FALSE(CatalogLoadObject(Key("Stranger"), out));
    EXPECT_TRUE(CatalogLoadByNumber(1, out));
    EXPECT_FALSE(CatalogLoadByNumber(9, out));

    // The variant starts as a number and is used for all three questions. Each answer must
    // therefore replace both type and value, and the last one must empty it rather than leave the
    // distance of 4.0 behind.
    UtVariant value(uint32_t(7));
    CatalogGetNPCDataValue(value, Key("Dog"), tfCharacterName);
    ASSERT_EQ(value.GetType(), UT_TYPE_STRING);
    EXPECT_EQ(NativeText(value.GetUtString()), "Rex");
    CatalogGetNPCDataValue(value, Key("Dog"), tfEngagementDistance);
    ASSERT_EQ(value.GetType(), UT_TYPE_FLOAT);
    EXPECT_FLOAT_EQ(value.GetF32(), 4.0f);
    CatalogGetNPCDataValue(value, Key("Chair"), tfCharacterName); // no character data
    EXPECT_EQ(value.GetType(), UT_TYPE_NONE);
}

TEST_F(CatalogueTest, WithoutTheIndexEveryLookupFindsNothing) {
    const FlatContainer chair =
        ObjectRecord("Chair", Key("ChairDrag"), {{"tsInventory", Inventory(3, 7, 1, 1, 1)}});
    // The pass without an archive has to come first, since a loaded archive stays until TearDown.
    // The second pass loads one whose element 0 is empty: the chair is there but the index is not.
    for (const bool anyArchive : {false, true}) {
        SCOPED_TRACE(anyArchive);
        if (anyArchive)
            LoadArchive({{1, chair.Record()}});
        EXPECT_TRUE(CatalogCreate());
        EXPECT_EQ(CatalogIndex, nullptr);
        // A failed creation leaves neither of the two records behind.
        EXPECT_EQ(CatalogWorkRecord, nullptr);
        const uint32_t key = Key("Chair");
        UtData out;
        EXPECT_FALSE(CatalogLoadObject(key, out));
        // In the second pass element 1 does exist, yet loading by number is refused too while
        // there is no index.
        EXPECT_FALSE(CatalogLoadByNumber(1, out));
        EXPECT_EQ(CatalogGetObjectNsNameByNumber(1), GS_CATALOG_NONE);
        EXPECT_EQ(CatalogGetObjectTable(key, tsInventory), nullptr);
        // The chair's record names ChairDrag, so getting the plain key back shows that the record
        // was not read.
        EXPECT_EQ(CatalogGetDragObjectId(key), key);
        EXPECT_EQ(CatalogGetCategoryId(key), GS_CATALOG_NONE);
        EXPECT_EQ(CatalogGetInventoryIcon(key), GS_CATALOG_NONE);
        EXPECT_FLOAT_EQ(CatalogGetInventoryIconScale(key), 1.0f);
        EXPECT_FALSE(CatalogIsTextureItem(key));
        EXPECT_FALSE(CatalogIsUniqueItem(key));
    }
}

TEST_F(CatalogueTest, AMissingOrBadRecordLeavesTheOutputAsItWas) {
    FlatDict index;
    index.Set("Chair", FlatValue::U32(1));
    LoadArchive({{0, index.Record()}, {1, {1, 2, 3}}});
    ASSERT_FALSE(CatalogCreate());
    UtData out;
    // A marker entry: if a failed load cleared or replaced the output, this key would be gone.
    out.GetRootContainer()[Key("Old")] = UtVariant(uint32_t(5));
    // The archive has elements 0 and 1 only, so number 7 has no resource, and the exact error is
    // expected.
    EXPECT_EQ(CatalogLoadRecord(GS_CATALOG_INDEX_ID + 7, out), RS_ERR_NO_RESOURCE);
    EXPECT_TRUE(out.GetRootContainer().HasKey(Key("Old")));
    // Element 1 exists but is three bytes that do not form a record. Here only the sign of the
    // error is fixed.
    EXPECT_LT(CatalogLoadRecord(GS_CATALOG_INDEX_ID + 1, out), 0);
    EXPECT_TRUE(out.GetRootContainer().HasKey(Key("Old")));
    // A record that fails to load gives the same fallback as one that is missing.
    EXPECT_EQ(CatalogGetDragObjectId(Key("Chair")), Key("Chair"));
}

TEST_F(CatalogueTest, CategoryWalksFindEachMatchInTurnThenEnd) {
    // The names give the build icons their resource ids. NoSuchResource is left out, so its row
    // has an icon name but no id.
    LoadArchive({}, {{Key("BuildLamp"), 0x1A00001}, {Key("BuildChair"), 0x1A00002}});
    WriteCategories({
        {10, {{1, "Shared", "StoreA", "BuildLamp"}, {2, "IconB", "StoreB", "BuildChair"}}},
        {20, {{5, "IconC", "StoreC", "NoSuchResource"}, {6, "Shared", "StoreD", "BuildLamp"}}},
    });
    CatalogLoadCategories();
    ASSERT_NE(CatalogCategories, nullptr);

    struct Step {
        int32_t result;
        // The cursor after the call. A match leaves the sub-row one past the row found, so the
        // next call goes on from there: Shared is found in row 0 at sub-row 0 and leaves (0, 1),
        // then in row 1 at sub-row 1 and leaves (1, 2).
        uint32_t categoryRow, subRow, categoryId, subCategoryId;
    };
    struct Walk {
        const char* what;
        bool build;
        // A name key for the walks by icon, a resource id for the walks by build icon.
        uint32_t wanted;
        std::vector<Step> steps;
    };
    const uint32_t none = GS_CATALOG_NONE;
    // At the end the category row stays on the last row, 1, and does not pass it. The ids keep the
    // last match, so the IconB walk still shows 10 and 2. Asking for GS_CATALOG_NONE must not
    // match the row whose build icon has no resource.
    const Walk walks[] = {
        {"a store icon", false, Key("StoreD"), {{0, 1, 2, 20, 6}, {-5, 1, 2, 20, 6}}},
        {"a shared inventory icon",
         false,
         Key("Shared"),
         {{0, 0, 1, 10, 1}, {0, 1, 2, 20, 6}, {-5, 1, 2, 20, 6}}},
        {"an inventory icon", false, Key("IconB"), {{0, 0, 2, 10, 2}, {-5, 1, 0, 10, 2}}},
        {"a build icon", true, 0x1A00001, {{0, 0, 1, 10, 1}, {0, 1, 2, 20, 6}, {-5, 1, 2, 20, 6}}},
        {"no icon", false, Key("Nothing"), {{-5, 1, 0, none, none}}},
        {"no resource never matches", true, none, {{-5, 1, 0, none, none}}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.what);
        uint32_t categoryRow = 0, subRow = 0, categoryId = none, subCategoryId = none;
        // One call for each step, with cursor and ids carried over untouched. The last step of
        // each walk is the call that finds nothing more.
        for (const Step& step : walk.steps) {
            const int32_t result =
                walk.build ? CatalogFindCategoryByBuildIcon(walk.wanted, categoryRow, subRow,
                                                            categoryId, subCategoryId)
                           : CatalogFindCategoryByIcon(walk.wanted, categoryRow, subRow, categoryId,
                                                       subCategoryId);
            EXPECT_EQ(result, step.result);
            EXPECT_EQ(categoryRow, step.categoryRow);
            EXPECT_EQ(subRow, step.subRow);
            EXPECT_EQ(categoryId, step.categoryId);
            EXPECT_EQ(subCategoryId, step.subCategoryId);
        }
    }

    // A category row beyond the table ends at once, the cursor as it was.
    uint32_t categoryRow = 2, subRow = 1, categoryId = 3, subCategoryId = 4;
    EXPECT_EQ(
        CatalogFindCategoryByIcon(Key("Shared"), categoryRow, subRow, categoryId, subCategoryId),
        -5);
    EXPECT_EQ(categoryRow, 2u);
    EXPECT_EQ(subRow, 1u);
    EXPECT_EQ(categoryId, 3u);

    // The answer is the icon's name key, not the resource id that the walk by build icon takes.
    EXPECT_EQ(CatalogGetBuildIcon(10, 2), Key("BuildChair"));
    EXPECT_EQ(CatalogGetBuildIcon(20, 6), Key("BuildLamp"));
    // Sub-category 1 exists, but under category 10. Both ids have to match in the same row.
    EXPECT_EQ(CatalogGetBuildIcon(20, 1), none);
    EXPECT_EQ(CatalogGetBuildIcon(30, 1), none);
}

TEST_F(CatalogueTest, WithoutTheCategoriesFileNothingIsFound) {
    // No file was written, so this load finds none. Both walks must end at their first call
    // instead of relying on a table.
    CatalogLoadCategories();
    uint32_t categoryRow = 0, subRow = 0, categoryId = 1, subCategoryId = 2;
    EXPECT_EQ(
        CatalogFindCategoryByIcon(Key("Shared"), categoryRow, subRow, categoryId, subCategoryId),
        -5);
    EXPECT_EQ(CatalogFindCategoryByBuildIcon(1, categoryRow, subRow, categoryId, subCategoryId),
              -5);
    EXPECT_EQ(CatalogGetBuildIcon(10, 1), GS_CATALOG_NONE);
    // After destruction the pointer is null and a walk still has to end in the same way.
    CatalogDestroy();
    EXPECT_EQ(CatalogCategories, nullptr);
    EXPECT_EQ(
        CatalogFindCategoryByIcon(Key("Shared"), categoryRow, subRow, categoryId, subCategoryId),
        -5);
}

TEST_F(CatalogueTest, TheLevelScopeForgetsTheCatalogue) {
    FlatDict index;
    index.Set("Chair", FlatValue::U32(1));
    LoadArchive({{0, index.Record()}});
    // Made twice, as every area start does: the records made before go first.
    ASSERT_FALSE(CatalogCreate());
    CatalogLoadCategories();
    ASSERT_FALSE(CatalogCreate());
    CatalogLoadCategories();
    // The pointers are copied before the scope is cleared, because afterwards nothing else leads
    // to the records.
    UtData* records[] = {CatalogIndex, CatalogWorkRecord, CatalogCategories};
    for (UtData* record : records)
        ASSERT_NE(record, nullptr);
    // The switch resets the level heap: the scope only forgets the records.
    GsLevelScopeClear();
    EXPECT_EQ(CatalogIndex, nullptr);
    EXPECT_EQ(CatalogWorkRecord, nullptr);
    EXPECT_EQ(CatalogCategories, nullptr);
    // With the globals forgotten, the lookup behaves as if the catalogue had never been created.
    EXPECT_EQ(CatalogGetDragObjectId(Key("Chair")), Key("Chair"));
    for (UtData* record : records)
        delete record; // made on heap 0 here, which no switch resets
}
