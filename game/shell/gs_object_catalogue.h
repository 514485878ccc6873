// The object catalogue: what every placeable, collectable or characterful
// object of the game is (names, inventory category and icons, price and
// quantity, character data), and the inventory categories.
//
// The records are data records of the global archive, of form type "GlFm"
// (stored as "mFlG"): the index (resource 0x20000000), whose root container
// maps an object's name key to its record number n (u32), and the object
// records (0x20000000 + n), whose container "tsGlobalListing" describes the
// object in row 0: tfObjectNsName, tfDragObjectNsName and sub-tables (data
// records in cells of row 0) such as tsInventory and tsNPCData. The
// categories come from the data file "tsCategories.utd" (AppLoadDataFile):
// container "tsInCategory", one row per category with tfCategoryID and the
// sub-table tsInSubCat of sub-categories (tfSubCategoryID,
// tfInventoryIconName, tfStoreIconName, tfBuildIconName).
//
// The three records are made anew at every area start on the level heap and
// registered with the level scope: null until made and after the switch.
// Lookups take object name keys unless said otherwise; without the index
// every lookup answers "not found" (false, null, 0xFFFFFFFF, or the key
// itself where said). Every lookup loads the object's record into the work
// record, overwriting the one before.
#pragma once

#include "engine/platform/rs_form_type.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class UtData;
class UtVariant;

constexpr uint32_t GS_CATALOG_FORM_TYPE = RsFourCC("GlFm");
constexpr uint32_t GS_CATALOG_INDEX_ID = 0x20000000;
constexpr const char* GS_CATALOG_CATEGORIES_FILE = "tsCategories.utd";
// A lookup that finds nothing, and the walks' end.
constexpr uint32_t GS_CATALOG_NONE = 0xFFFFFFFF;
constexpr int32_t GS_CATALOG_NOT_FOUND = -5;

extern UtData* CatalogIndex;      // name key -> record number
extern UtData* CatalogWorkRecord; // the object record of the last lookup
extern UtData* CatalogCategories; // "tsCategories.utd"

// Makes the index and work records and loads the index. True when that
// failed: both are deleted again. A catalogue made before is destroyed
// first.
bool CatalogCreate();
// Deletes the index, the work record and the categories.
void CatalogDestroy();
// Makes the categories record (replacing one made before) and loads the
// categories file into it.
void CatalogLoadCategories();

// Fetches the "GlFm" resource, replaces out's root container with the
// record's and releases the resource. 0; or the error of a resource that is
// missing or cannot be read, out left as it was.
int32_t CatalogLoadRecord(uint32_t resourceId, UtData& out);
// Record n (a resource number: at most 0xFFFF) into out; false without an
// index or when it cannot be loaded.
bool CatalogLoadByNumber(uint32_t number, UtData& out);
// The object's record into out; false without an index, for an object the
// index does not name, or when it cannot be loaded.
bool CatalogLoadObject(UtKeyId name, UtData& out);

// tfObjectNsName of record n; GS_CATALOG_NONE when it cannot be loaded or
// has none.
uint32_t CatalogGetObjectNsNameByNumber(uint32_t number);
// The object's sub-table of that key in "tsGlobalListing" row 0 when it
// exists and has a row, else null. The table lives in the work record: the
// pointer is valid only until the next catalogue call.
UtData* CatalogGetObjectTable(UtKeyId name, UtKeyId table);
// The object shown while the object is dragged: its tfDragObjectNsName when
// present and not 0, else the key itself (also for an object the catalogue
// does not hold).
uint32_t CatalogGetDragObjectId(UtKeyId name);

// Fields of the object's tsInventory row 0: the ids and the icon are
// GS_CATALOG_NONE, the scale 1.0 and the flags false for a missing object,
// table or column.
uint32_t CatalogGetCategoryId(UtKeyId name);
uint32_t CatalogGetSubCategoryId(UtKeyId name);
uint32_t CatalogGetInventoryIcon(UtKeyId name);
float CatalogGetInventoryIconScale(UtKeyId name);
bool CatalogIsTextureItem(UtKeyId name); // tfTexture is 1
bool CatalogIsUniqueItem(UtKeyId name);  // tfUniqueItem is 1

// out is emptied, then takes the column's value of the object's tsNPCData
// row 0 when that table exists.
void CatalogGetNPCDataValue(UtVariant& out, UtKeyId name, UtKeyId column);

// tfBuildIconName of the first category row of the category id and, in it,
// the first sub-category row of the sub-category id; GS_CATALOG_NONE when
// there is none.
uint32_t CatalogGetBuildIcon(uint32_t categoryId, uint32_t subCategoryId);

// Walks "tsInCategory" from the cursor (category row, sub row; later
// categories from sub row 0) for the next sub-category whose inventory or
// store icon name is the key. On a match: 0, the sub row moves past the
// match (a next call finds the next one), and the category's and the
// sub-category's ids come back (GS_CATALOG_NONE when a row has none).
// Moving on to a category sets the category row to it and the sub row to 0.
// GS_CATALOG_NOT_FOUND at the end of the table, at once for a category row
// beyond it, and without the categories.
int32_t CatalogFindCategoryByIcon(UtKeyId name, uint32_t& categoryRow, uint32_t& subRow,
                                  uint32_t& categoryId, uint32_t& subCategoryId);
// The same walk, matching a sub-category whose build icon name has that
// resource id (RsResourceManager::GetResourceID). A row without a build icon,
// or whose name names no resource, matches nothing.
int32_t CatalogFindCategoryByBuildIcon(uint32_t resourceId, uint32_t& categoryRow, uint32_t& subRow,
                                       uint32_t& categoryId, uint32_t& subCategoryId);
