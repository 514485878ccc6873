// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/creative/cr_backpack.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_craft_repair.h"
#include "game/creative/cr_house_builder.h"
#include "game/creative/cr_house_objects.h"
#include "game/creative/cr_inventory.h"
#include "game/creative/cr_paint_manager.h"
#include "game/shell/gs_standin_report.h"

#include "engine/util/ut_string.h"

// ---- Build mode ----

ObBase* BuildModeListEntry(int32_t list, int32_t index) {
    GsStandinReport("BuildModeListEntry", nullptr, list * 1000 + index);
    return nullptr;
}

void BuildModeObjectInit(ObBase* object, int32_t argument) {
    GsStandinReport("BuildModeObjectInit", object, argument);
}

int32_t BuildObjectData::Load(const UtString& name) {
    GsStandinReport("BuildObjectData::Load", this);
    return int32_t(GsStandinAnswer("BuildObjectData::Load"));
}

int32_t BuildObjectData::LoadObjects(bool flag) {
    GsStandinReport("BuildObjectData::LoadObjects", this, flag ? 1 : 0);
    return int32_t(GsStandinAnswer("BuildObjectData::LoadObjects"));
}

int32_t BuildObjectData::SaveObjects() {
    GsStandinReport("BuildObjectData::SaveObjects", this);
    return int32_t(GsStandinAnswer("BuildObjectData::SaveObjects"));
}

// ---- Inventory ----

Inventory* AvatarInventory = nullptr;

void Inventory::AddItem(uint32_t type, int32_t count) {
    // The type is the call's number; the count is always 1 here.
    GsStandinReport("Inventory::AddItem", this, int32_t(type));
    (void)count;
}

// The item is the call's number.
int32_t Inventory::FindItem(uint32_t item) {
    GsStandinReport("Inventory::FindItem", this, int32_t(item));
    return int32_t(GsStandinAnswer("Inventory::FindItem", -1));
}

int32_t Inventory::RemoveItem(uint32_t item) {
    GsStandinReport("Inventory::RemoveItem", this, int32_t(item));
    return int32_t(GsStandinAnswer("Inventory::RemoveItem"));
}

int32_t Inventory::Save() {
    GsStandinReport("Inventory::Save", this);
    return int32_t(GsStandinAnswer("Inventory::Save"));
}

// ---- Inventory: what the quest flow calls ----

void Inventory::GrantLevelItems() {
    GsStandinReport("Inventory::GrantLevelItems", this);
}

// ---- Inventory: the photos taken ----

// Imported photos give the call's number 1.
int32_t Inventory::AddPhoto(const char* name, bool imported) {
    GsStandinReport("Inventory::AddPhoto", name, imported ? 1 : 0);
    return int32_t(GsStandinAnswer("Inventory::AddPhoto"));
}

// ---- Printing and repairing creations ----

void RebuildCraftTextures(int32_t family) {
    GsStandinReport("RebuildCraftTextures", nullptr, family);
}

// ---- House objects ----

void RegisterHouseObject(ObBase* object) {
    GsStandinReport("RegisterHouseObject", object);
}

// A test sets "GetCraftSound" (non-zero: the object carries a creation),
// "GetCraftSound id" (absent: -1) and "GetCraftSound file" (a literal's
// address, or 0).
bool GetCraftSound(ObBase* object, uint32_t* soundId, UtString* fileName) {
    GsStandinReport("GetCraftSound", object);
    if (GsStandinAnswer("GetCraftSound") == 0)
        return false;
    if (soundId != nullptr)
        *soundId = uint32_t(GsStandinAnswer("GetCraftSound id", -1));
    const char* file = reinterpret_cast<const char*>(GsStandinAnswer("GetCraftSound file"));
    if (fileName != nullptr)
        *fileName = UtString(file != nullptr ? file : "");
    return true;
}

void SetUpCraftFolder() {
    GsStandinReport("SetUpCraftFolder");
}

// ---- Backpack ----

CBackpack* GlobalBackpack = nullptr;

int32_t CBackpack::Init(uint32_t interfaceId) {
    GsStandinReport("CBackpack::Init", this, int32_t(interfaceId));
    return int32_t(GsStandinAnswer("CBackpack::Init"));
}

void CBackpack::Show(bool show) {
    GsStandinReport("CBackpack::Show", this, show ? 1 : 0);
}

void CBackpack::SetExpanded(bool expanded) {
    GsStandinReport("CBackpack::SetExpanded", this, expanded ? 1 : 0);
}

void CBackpack::SetItemCallback(BackpackItemCallback callback) {
    GsStandinReport("CBackpack::SetItemCallback", this);
    itemCallback = callback;
}

void CBackpack::ClearItemCallback() {
    GsStandinReport("CBackpack::ClearItemCallback", this);
    itemCallback = nullptr;
}

void CBackpack::SetClosedCallback(BackpackClosedCallback callback) {
    GsStandinReport("CBackpack::SetClosedCallback", this);
    closedCallback = callback;
}

// ---- Outdoor areas: the house builder ----

HouseBuilder* CurrentHouseBuilder = nullptr;

void HouseBuilder::Load() {
    GsStandinReport("HouseBuilder::Load", this);
}

uint32_t HouseBuilder::GetPartCount() const {
    GsStandinReport("HouseBuilder::GetPartCount", this);
    return uint32_t(GsStandinAnswer("HouseBuilder::GetPartCount"));
}

// A list of one part: the object a test set.
ObBase* HouseBuilder::GetPartObjectAt(uint32_t index) const {
    GsStandinReport("HouseBuilder::GetPartObjectAt", this, int32_t(index));
    return index == 0 ? reinterpret_cast<ObBase*>(GsStandinAnswer("HouseBuilder::GetPartObjectAt"))
                      : nullptr;
}

// The part kind is the call's number.
ObBase* HouseBuilder::GetPartObject(uint32_t partKind) const {
    GsStandinReport("HouseBuilder::GetPartObject", this, int32_t(partKind));
    return reinterpret_cast<ObBase*>(GsStandinAnswer("HouseBuilder::GetPartObject"));
}

// The interface is the call's number.
void HouseBuilder::Open(uint32_t interfaceId, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                        uint32_t, uint32_t) {
    GsStandinReport("HouseBuilder::Open", this, int32_t(interfaceId));
}

void HouseBuilder::Populate() {
    GsStandinReport("HouseBuilder::Populate", this);
}

// The callback is the call's subject.
void HouseBuilder::SetDoneCallback(void (*callback)()) {
    GsStandinReport("HouseBuilder::SetDoneCallback", reinterpret_cast<const void*>(callback));
}

void HouseBuilder::Save() {
    GsStandinReport("HouseBuilder::Save", this);
}

void HouseBuilder::Close() {
    GsStandinReport("HouseBuilder::Close", this);
}

bool HouseBuilder::HasChanged() const {
    GsStandinReport("HouseBuilder::HasChanged", this);
    return GsStandinAnswer("HouseBuilder::HasChanged") != 0;
}

// ---- Paint manager ----

// The child's record is the call's subject.
BrvCraftPaintManager::BrvCraftPaintManager(const UtString&, QVUser* record) {
    GsStandinReport("BrvCraftPaintManager::BrvCraftPaintManager", record);
}

BrvCraftPaintManager::~BrvCraftPaintManager() {
    GsStandinReport("BrvCraftPaintManager::~BrvCraftPaintManager", this);
}
