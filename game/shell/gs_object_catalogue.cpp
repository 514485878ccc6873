/*
 * Turns an object's name key into its catalogue data by loading records on demand. CatalogCreate
 * must succeed first, because a key is resolved through the index to a record number, and that
 * number to a resource id. The object lookups then load this record into the one shared work
 * record and read its listing row or a sub-table of it, so each load replaces what an earlier
 * lookup left there. The category functions use neither record: they search the separate
 * categories record, which CatalogLoadCategories has to fill beforehand.
 */
#include "game/shell/gs_object_catalogue.h"

#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_user_folders.h"

UtData* CatalogIndex = nullptr;
UtData* CatalogWorkRecord = nullptr;
UtData* CatalogCategories = nullptr;

namespace {

using namespace GsCatalogueKeys;

// Also turns away negative numbers: a signed -1 in the index becomes 0xFFFFFFFF once converted,
// which is above this limit.
constexpr uint32_t kNumberLimit = 0xFFFF; // element numbers of a resource id
constexpr float kDefaultIconScale = 1.0f;

// A 32-bit integer field (unsigned or signed, the same four bytes).
bool ReadU32(UtData* data, UtDict* container, UtKeyId key, int32_t row, uint32_t* out) {
    if (data == nullptr)
        return false;
    // The stored type is looked up first so that the getter matching it is used. A signed -1 comes
    // out as 0xFFFFFFFF, the same value as GS_CATALOG_NONE.
    const uint32_t type = data->GetValueType(container, key);
    if (type == UT_TYPE_SLONG) {
        const int32_t* value = UtDataGetS32Ptr(data, container, key, row);
        if (value == nullptr)
            return false;
        *out = uint32_t(*value);
        return true;
    }
    const uint32_t* value =
        type == UT_TYPE_ULONG ? UtDataGetU32Ptr(data, container, key, row) : nullptr;
    // On failure out keeps the caller's value, whether the type is not an integer or the cell
    // cannot be reached.
    if (value == nullptr)
        return false;
    *out = *value;
    return true;
}

// A null data is allowed and gives the absent value, so callers can pass on the result of a table
// lookup without testing it.
uint32_t U32Or(UtData* data, UtDict* container, UtKeyId key, int32_t row, uint32_t absent) {
    uint32_t value = absent;
    return ReadU32(data, container, key, row, &value) ? value : absent;
}

// Row 0 of the work record's "tsGlobalListing", after the object's record was
// loaded into it; null when it has none.
UtDict* Listing() {
    if (CatalogWorkRecord == nullptr)
        return nullptr;
    UtDict* listing = CatalogWorkRecord->GetSubContainer(nullptr, UtString("tsGlobalListing"));
    // An empty listing counts as none, so callers may read row 0 of whatever comes back.
    return listing != nullptr && CatalogWorkRecord->GetRowCount(listing) > 0 ? listing : nullptr;
}

// A field of the object's tsInventory row 0.
uint32_t InventoryU32(UtKeyId name, UtKeyId column, uint32_t absent) {
    // The value is copied out of the work record here, so unlike a table pointer it outlives the
    // next lookup.
    return U32Or(CatalogGetObjectTable(name, tsInventory), nullptr, column, 0, absent);
}

// Takes the pointer by reference so that the global itself becomes null, which is what the lookups
// test for. Calling it on a record that is already null does nothing.
void DeleteRecord(UtData*& record) {
    delete record;
    record = nullptr;
}

// The categories' "tsInCategory", or null.
UtDict* CategoryTable() {
    return CatalogCategories != nullptr
               ? CatalogCategories->GetSubContainer(nullptr, UtString("tsInCategory"))
               : nullptr;
}

// Whether sub-category row s matches.
using SubCategoryMatch = bool (*)(UtData* subCategories, uint32_t row, uint32_t wanted);

// One matching icon is enough. A row lacking the inventory icon can still match by its store icon.
bool MatchesIcon(UtData* subCategories, uint32_t row, uint32_t name) {
    uint32_t icon = 0;
    return (ReadU32(subCategories, nullptr, tfInventoryIconName, int32_t(row), &icon) &&
            icon == name) ||
           (ReadU32(subCategories, nullptr, tfStoreIconName, int32_t(row), &icon) && icon == name);
}

// The row holds an icon name while the caller has a resource id, so the name is resolved before
// comparing. A wanted id of GS_CATALOG_NONE is refused up front, or it could match a row whose
// name resolves to no resource.
bool MatchesBuildIcon(UtData* subCategories, uint32_t row, uint32_t resourceId) {
    uint32_t icon = 0;
    if (resourceId == GS_CATALOG_NONE ||
        !ReadU32(subCategories, nullptr, tfBuildIconName, int32_t(row), &icon))
        return false;
    return RsResourceManager::GetResourceID(icon) == resourceId;
}

// The cursor belongs to the caller, who passes the same two variables back to continue the walk.
// With matches at sub rows 1 and 2 of category 0, a start at (0, 0) returns with (0, 1 + 1 = 2),
// the next call returns with (0, 3), and the one after goes on to category 1 from sub row 0.
int32_t FindCategory(SubCategoryMatch matches, uint32_t wanted, uint32_t& categoryRow,
                     uint32_t& subRow, uint32_t& categoryId, uint32_t& subCategoryId) {
    UtDict* categories = CategoryTable();
    if (categories == nullptr)
        return GS_CATALOG_NOT_FOUND;
    const uint32_t rows = CatalogCategories->GetRowCount(categories);
    for (uint32_t row = categoryRow; row < rows; ++row) {
        // The first pass keeps the caller's sub row; later categories start at 0. The cursor moves
        // before the sub-table is tested, so it also advances over a category that has none.
        if (row != categoryRow) {
            categoryRow = row;
            subRow = 0;
        }
        UtData* subCategories =
            UtDataGetDataPtr(CatalogCategories, categories, tsInSubCat, int32_t(row));
        if (subCategories == nullptr)
            continue;
        const uint32_t subRows = subCategories->GetRowCount(nullptr);
        for (uint32_t sub = subRow; sub < subRows; ++sub) {
            if (!matches(subCategories, sub, wanted))
                continue;
            // Stepping past the match before returning keeps the next call from finding the same
            // row again.
            subRow = sub + 1;
            categoryId =
                U32Or(CatalogCategories, categories, tfCategoryID, int32_t(row), GS_CATALOG_NONE);
            subCategoryId =
                U32Or(subCategories, nullptr, tfSubCategoryID, int32_t(sub), GS_CATALOG_NONE);
            return 0;
        }
    }
    return GS_CATALOG_NOT_FOUND;
}

} // namespace

bool CatalogCreate() {
    // This also deletes the categories, so CatalogLoadCategories has to run after CatalogCreate,
    // not before it.
    CatalogDestroy();
    GsLevelScoped(&CatalogIndex, new UtData);
    GsLevelScoped(&CatalogWorkRecord, new UtData);
    // CatalogLoadRecord answers 0 on success, and this function then returns false, the opposite
    // sense of CatalogLoadByNumber and CatalogLoadObject.
    if (CatalogLoadRecord(GS_CATALOG_INDEX_ID, *CatalogIndex) == 0)
        return false;
    // With the index null again, later lookups by name or number stop at their first test instead
    // of searching an empty index.
    DeleteRecord(CatalogIndex);
    DeleteRecord(CatalogWorkRecord);
    return true;
}

void CatalogDestroy() {
    DeleteRecord(CatalogIndex);
    DeleteRecord(CatalogWorkRecord);
    DeleteRecord(CatalogCategories);
}

void CatalogLoadCategories() {
    // The old record is deleted first because the next line overwrites the pointer to it.
    DeleteRecord(CatalogCategories);
    GsLevelScoped(&CatalogCategories, new UtData);
    AppLoadDataFile(*CatalogCategories, UtString(GS_CATALOG_CATEGORIES_FILE));
}

int32_t CatalogLoadRecord(uint32_t resourceId, UtData& out) {
    RsResourceRequest request{GS_CATALOG_FORM_TYPE, resourceId, nullptr, 0};
    int32_t result = RsResourceManager::GetResource(&request);
    if (result != 0)
        return result;
    // The record is read into a local container, so a failed read leaves out untouched. After the
    // swap this local holds out's old contents and frees them on return.
    UtDict fresh;
    result = request.data != nullptr ? RsDictResLoad(request.data, request.size, &fresh)
                                     : RS_ERR_NO_RESOURCE;
    // Released before the result is tested, so that the error path gives the resource back as
    // well.
    RsResourceManager::ReleaseResource(&request);
    if (result != 0)
        return result;
    UtDict& root = out.GetRootContainer();
    root.Swap(fresh);
    // The entries now sit under a different root than the one they were read into, so their parent
    // links have to be set again after the swap.
    UtDataRelinkParents(root);
    return result;
}

bool CatalogLoadByNumber(uint32_t number, UtData& out) {
    if (CatalogIndex == nullptr || number > kNumberLimit)
        return false;
    // Record 0x12 is resource 0x20000012. Number 0 gives the index's own id.
    return CatalogLoadRecord(GS_CATALOG_INDEX_ID + number, out) == 0;
}

bool CatalogLoadObject(UtKeyId name, UtData& out) {
    if (CatalogIndex == nullptr)
        return false;
    // The root's own entries, read as they are: the index may be a plain
    // dictionary record as well as a static container.
    const UtDict& index = CatalogIndex->GetRootContainer();
    const auto entry = index.Find(name);
    if (entry == index.end())
        return false;
    const UtVariant& number = entry->second;
    // The index may store the number signed or unsigned; an entry of another type counts as not
    // found.
    if (number.GetType() == UT_TYPE_SLONG)
        return CatalogLoadByNumber(uint32_t(number.GetS32Const()), out);
    return number.GetType() == UT_TYPE_ULONG && CatalogLoadByNumber(number.GetU32Const(), out);
}

uint32_t CatalogGetObjectNsNameByNumber(uint32_t number) {
    // A failed load leaves the previous object's record in the work record, so the function must
    // return here rather than read on and report that object's name.
    if (CatalogWorkRecord == nullptr || !CatalogLoadByNumber(number, *CatalogWorkRecord))
        return GS_CATALOG_NONE;
    return U32Or(CatalogWorkRecord, Listing(), tfObjectNsName, 0, GS_CATALOG_NONE);
}

UtData* CatalogGetObjectTable(UtKeyId name, UtKeyId table) {
    if (CatalogWorkRecord == nullptr || !CatalogLoadObject(name, *CatalogWorkRecord))
        return nullptr;
    UtDict* listing = Listing();
    // The cell's type is tested before it is read as a sub-table, because the caller chooses the
    // key and it may name a plain value.
    if (listing == nullptr || CatalogWorkRecord->GetValueType(listing, table) != UT_TYPE_UTDATA)
        return nullptr;
    UtData* found = UtDataGetDataPtr(CatalogWorkRecord, listing, table, 0);
    return found != nullptr && found->GetRowCount(nullptr) > 0 ? found : nullptr;
}

uint32_t CatalogGetDragObjectId(UtKeyId name) {
    // The key itself is the answer when nothing loads, so a caller can use the result without a
    // test for GS_CATALOG_NONE.
    if (CatalogWorkRecord == nullptr || !CatalogLoadObject(name, *CatalogWorkRecord))
        return name;
    const uint32_t drag = U32Or(CatalogWorkRecord, Listing(), tfDragObjectNsName, 0, 0);
    return drag != 0 ? drag : name;
}

uint32_t CatalogGetCategoryId(UtKeyId name) {
    return InventoryU32(name, tfCategoryID, GS_CATALOG_NONE);
}

uint32_t CatalogGetSubCategoryId(UtKeyId name) {
    return InventoryU32(name, tfSubCategoryID, GS_CATALOG_NONE);
}

uint32_t CatalogGetInventoryIcon(UtKeyId name) {
    return InventoryU32(name, tfInvIcon, GS_CATALOG_NONE);
}

float CatalogGetInventoryIconScale(UtKeyId name) {
    UtData* inventory = CatalogGetObjectTable(name, tsInventory);
    // Only a float column is accepted; a scale stored as an integer gives the default.
    if (inventory == nullptr ||
        inventory->GetValueType(nullptr, tfInventoryIconScale) != UT_TYPE_FLOAT)
        return kDefaultIconScale;
    const float* scale = UtDataGetF32Ptr(inventory, nullptr, tfInventoryIconScale, 0);
    return scale != nullptr ? *scale : kDefaultIconScale;
}

bool CatalogIsTextureItem(UtKeyId name) {
    // Only the value 1 counts as set; a 2 in the column reads as false.
    return InventoryU32(name, tfTexture, 0) == 1;
}

bool CatalogIsUniqueItem(UtKeyId name) {
    return InventoryU32(name, tfUniqueItem, 0) == 1;
}

void CatalogGetNPCDataValue(UtVariant& out, UtKeyId name, UtKeyId column) {
    // Emptied before the lookup, so a caller reusing the variant does not see the previous
    // object's value when this one has no such table.
    out.Clear();
    UtData* npc = CatalogGetObjectTable(name, tsNPCData);
    if (npc != nullptr)
        npc->GetValue(nullptr, column, out, 0);
}

uint32_t CatalogGetBuildIcon(uint32_t categoryId, uint32_t subCategoryId) {
    UtDict* categories = CategoryTable();
    if (categories == nullptr)
        return GS_CATALOG_NONE;
    // Only the first row with this category id is searched. If the sub-category is listed under a
    // later row with the same id, the answer is still GS_CATALOG_NONE.
    const int32_t row =
        UtDataFindRowU32(CatalogCategories, categories, 0, tfCategoryID, &categoryId);
    if (row < 0)
        return GS_CATALOG_NONE;
    UtData* subCategories = UtDataGetDataPtr(CatalogCategories, categories, tsInSubCat, row);
    if (subCategories == nullptr)
        return GS_CATALOG_NONE;
    const int32_t sub =
        UtDataFindRowU32(subCategories, nullptr, 0, tfSubCategoryID, &subCategoryId);
    if (sub < 0)
        return GS_CATALOG_NONE;
    return U32Or(subCategories, nullptr, tfBuildIconName, sub, GS_CATALOG_NONE);
}

int32_t CatalogFindCategoryByIcon(UtKeyId name, uint32_t& categoryRow, uint32_t& subRow,
                                  uint32_t& categoryId, uint32_t& subCategoryId) {
    // Start with both cursor values at 0 for a full search, and leave them unchanged between calls
    // to go through the matches one by one.
    return FindCategory(MatchesIcon, name, categoryRow, subRow, categoryId, subCategoryId);
}

int32_t CatalogFindCategoryByBuildIcon(uint32_t resourceId, uint32_t& categoryRow, uint32_t& subRow,
                                       uint32_t& categoryId, uint32_t& subCategoryId) {
    return FindCategory(MatchesBuildIcon, resourceId, categoryRow, subRow, categoryId,
                        subCategoryId);
}
