// Table and column keys of the object catalogue.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsCatalogueKeys {

// These are compile-time constants, so a lookup by key needs no string work while the game runs. A
// name in the data has to match the quoted text for its id to agree.
constexpr UtKeyId tfInstanceName = UtDictKeyConst("tfInstanceName");
// This key and the two after it are independent: looking up one never falls back to another, so a
// caller that wants a substitute must ask for it by its own key.
constexpr UtKeyId tfObjectNsName = UtDictKeyConst("tfObjectNsName");
constexpr UtKeyId tfDragObjectNsName = UtDictKeyConst("tfDragObjectNsName");
constexpr UtKeyId tfPDAHeadObjectNsName = UtDictKeyConst("tfPDAHeadObjectNsName");
constexpr UtKeyId tsInventory = UtDictKeyConst("tsInventory");
constexpr UtKeyId tsInCategory = UtDictKeyConst("tsInCategory");
constexpr UtKeyId tfCategoryID = UtDictKeyConst("tfCategoryID");
constexpr UtKeyId tfSubCategoryID = UtDictKeyConst("tfSubCategoryID");
// The shortened form is the real key text. It does not follow the full wording of tfSubCategoryID,
// so copy such names and don't derive one from another.
constexpr UtKeyId tsInSubCat = UtDictKeyConst("tsInSubCat");
constexpr UtKeyId tfCost = UtDictKeyConst("tfCost");
constexpr UtKeyId tfQty = UtDictKeyConst("tfQty");
constexpr UtKeyId tfTexture = UtDictKeyConst("tfTexture");
constexpr UtKeyId tfItemName = UtDictKeyConst("tfItemName");
constexpr UtKeyId tsPlant = UtDictKeyConst("tsPlant");
constexpr UtKeyId tfCommonName = UtDictKeyConst("tfCommonName");
constexpr UtKeyId tsInstanceInfo = UtDictKeyConst("tsInstanceInfo");
// Distinct from tfTexture above, although that name is its beginning; the whole text makes the id,
// so a shared prefix links nothing.
constexpr UtKeyId tfTextureNsName = UtDictKeyConst("tfTextureNsName");
constexpr UtKeyId tfPetTrickSet = UtDictKeyConst("tfPetTrickSet");
constexpr UtKeyId tfPetTrickTimeKey = UtDictKeyConst("tfPetTrickTimeKey");
constexpr UtKeyId tsMood = UtDictKeyConst("tsMood");
constexpr UtKeyId tsMusic = UtDictKeyConst("tsMusic");
constexpr UtKeyId tfInventoryIconScale = UtDictKeyConst("tfInventoryIconScale");
// tfInvIcon and tfInventoryIconName are two different keys, not a short and a long form of one.
constexpr UtKeyId tfInvIcon = UtDictKeyConst("tfInvIcon");
constexpr UtKeyId tfInventoryIconName = UtDictKeyConst("tfInventoryIconName");
constexpr UtKeyId tfStoreIconName = UtDictKeyConst("tfStoreIconName");
constexpr UtKeyId tfBuildIconName = UtDictKeyConst("tfBuildIconName");
constexpr UtKeyId tfMusicNsName = UtDictKeyConst("tfMusicNsName");
constexpr UtKeyId tfUniqueItem = UtDictKeyConst("tfUniqueItem");
constexpr UtKeyId tfMoodChange = UtDictKeyConst("tfMoodChange");
// The start and the end are looked up separately, so one can be present without the other.
constexpr UtKeyId tfStartDate = UtDictKeyConst("tfStartDate");
constexpr UtKeyId tfEndDate = UtDictKeyConst("tfEndDate");
constexpr UtKeyId tfHoliday = UtDictKeyConst("tfHoliday");
constexpr UtKeyId tsNPCData = UtDictKeyConst("tsNPCData");
constexpr UtKeyId tfCharacterName = UtDictKeyConst("tfCharacterName");
constexpr UtKeyId tfGodBeaconTexture = UtDictKeyConst("tfGodBeaconTexture");
constexpr UtKeyId tfEngagementDistance = UtDictKeyConst("tfEngagementDistance");
constexpr UtKeyId tfDefaultWalk = UtDictKeyConst("tfDefaultWalk");
constexpr UtKeyId tfSadWalk = UtDictKeyConst("tfSadWalk");
constexpr UtKeyId tfSillyWalk = UtDictKeyConst("tfSillyWalk");
constexpr UtKeyId tfRun = UtDictKeyConst("tfRun");
// The four camera values each have their own key, and a lookup that fails for one says nothing
// about the rest.
constexpr UtKeyId tfCameraOffset = UtDictKeyConst("tfCameraOffset");
constexpr UtKeyId tfCameraDistance = UtDictKeyConst("tfCameraDistance");
constexpr UtKeyId tfCameraFocusHeight = UtDictKeyConst("tfCameraFocusHeight");
constexpr UtKeyId tfCameraRotation = UtDictKeyConst("tfCameraRotation");
// The digit is simply part of the text: the ids of tsNPCAct1 and tsNPCAct2 need not be neighbours,
// so adding one to the first does not give the second.
constexpr UtKeyId tsNPCAct1 = UtDictKeyConst("tsNPCAct1");
constexpr UtKeyId tsNPCAct2 = UtDictKeyConst("tsNPCAct2");
constexpr UtKeyId tsNPCActSad = UtDictKeyConst("tsNPCActSad");
constexpr UtKeyId tsNPCActSilly = UtDictKeyConst("tsNPCActSilly");
constexpr UtKeyId tfPropType = UtDictKeyConst("tfPropType");
constexpr UtKeyId tfParentBone = UtDictKeyConst("tfParentBone");
constexpr UtKeyId tfChildBone = UtDictKeyConst("tfChildBone");

} // namespace GsCatalogueKeys
