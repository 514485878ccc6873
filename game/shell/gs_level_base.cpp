/*
 * Sets up everything an area needs when it is entered, through one routine for outdoor areas and a
 * smaller one for interiors. Both load the extension archives first, then the catalogue, tasks,
 * cameras, characters and interface managers, then the logic object with its behaviour list, the
 * ambient colour and the row lights. Objects that belong to the area are handed to GsLevelScoped
 * together with the global pointer that publishes them. The outdoor routine goes on to place the
 * avatar and restore the placed objects. Global pointers left from the previous area are reset
 * along the way, so the order of the steps matters.
 */
#include "game/shell/gs_level_base.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/mp_rigid.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_light.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/characters/ch_behaviour.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_pets.h"
#include "game/characters/ch_voice_over.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_inventory.h"
#include "game/minigames/mn_games.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_sound.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_catalogue.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_voice_prompts.h"

#include <new>

// Any of these can be null: a failed creation does not stop the init, and some belong to one kind
// of area, such as LevelToyPhysics outdoors and LevelScenePromptQueue in interiors.
ObBase* LevelLogicObject = nullptr;
AppPhysics* LevelToyPhysics = nullptr;
PlacedGroupRegistry* LevelPlacedGroups = nullptr;
UtTable* LevelPlacementTable = nullptr;
VoicePromptQueue* LevelScenePromptQueue = nullptr;
HighlightRenderModule* LevelHighlightModule = nullptr;
ObLight* LevelCameraLight = nullptr;
BuildObjectData* LevelBuildObjects = nullptr;

namespace {

constexpr UtKeyId dkStartPos = UtDictKeyConst("dkStartPos");
constexpr UtKeyId dkStartOrientation = UtDictKeyConst("dkStartOrientation");
constexpr int32_t kWorldSpace = 2;
constexpr float kSunTilt = -1.5f; // radians about the x axis
constexpr int32_t kSunType = 3;   // directional
constexpr uint16_t kSplitPriority = 62;
constexpr float kAmbient[4] = {0.7f, 0.55f, 0.4f, 1.0f};

// The results are ignored, so an archive that fails to load does not stop the area. Both inits
// call this before they fetch tables or objects, which may come from these archives.
void LoadAreaExtensions() {
    RsResourceManager::LoadExtension(LEVEL_UPDATE_ARCHIVE, nullptr);
    LoadExtensionArchives(UtString(GS_EXTENSION_LIST), UtString(LEVEL_EXTENSION_SECTION));
}

void CreateCatalogue() {
    CatalogCreate();
    CatalogLoadCategories();
}

// The priority and behaviour list are set before activation, so the object is complete when the
// event manager takes it on. If it can't be made, the area carries on without its behaviours.
void CreateLogicObject(const ObjectBehaviour* list) {
    ObBase* logic = GsLevelScoped(&LevelLogicObject, RsResourceManager::CreateBaseObject());
    if (logic == nullptr)
        return;
    logic->SetPriority(LEVEL_LOGIC_PRIORITY);
    logic->SetBehaviourList(list);
    EvEventManager::ActivateObject(logic);
}

void SetAmbient() {
    GrGraphicsManagerSetAmbientColor(kAmbient[0], kAmbient[1], kAmbient[2], kAmbient[3]);
}

// Starts with zero strength and a black colour, so it adds no light until other code gives it
// some. The tilt of -1.5 radians is about -86 degrees, just short of a right angle.
void CreateSunLight() {
    ObLight* sun = GsLevelScoped(&LevelCameraLight, RsResourceManager::CreateLightObject());
    if (sun == nullptr)
        return;
    const float black[3] = {0.0f, 0.0f, 0.0f};
    sun->SetType(kSunType);
    sun->SetStrength(0.0f);
    sun->SetColor(black);
    sun->RotateAroundX(kSunTilt);
    sun->SetOn(true);
    sun->SetModeFlag(true);
    EvEventManager::ActivateObject(sun);
}

// Each row's light: an object made by the maker, kept only when it is a
// light.
template <typename Make> void CreateRowLights(Make make) {
    for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
        ObBase* made = make(i);
        // An object of another class is killed here, because nothing would hold it once the row
        // refuses it.
        if (made != nullptr && !GsIsClass(made, OB_LIGHT)) {
            made->Kill();
            made = nullptr;
        }
        // Set even when the result is null, so that a row never keeps the light of the previous
        // area; users of a row must therefore allow for an empty light.
        GsLightRows[i].light.Set(made);
        if (made != nullptr)
            EvEventManager::ActivateObject(made);
    }
}

// The marker object the key names, when it is a positioned object of the
// level.
ObPosition* ArrivalMarkerObject(uint32_t markerKey) {
    if (markerKey == GS_NO_MARKER)
        return nullptr;
    const uint32_t id = RsResourceManager::GetResourceID(markerKey);
    if (id == RS_NO_RESOURCE)
        return nullptr;
    return GsAsPosition(RsResourceManager::GetObject(int32_t(id)));
}

// A missing key and a value of another type both give the zero vector. A world without dkStartPos
// thus puts the avatar at the origin.
MpVector3D VectorKey(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end() || it->second.GetType() != UT_TYPE_VECTOR3D)
        return MpVector3D(0.0f, 0.0f, 0.0f);
    return it->second.GetMpVector3D();
}

// Tries the arrival marker first, then the start values on the world object, and last
// SetUpAvatar's own placing. A pending character (anything but 0xFFFFFFFF) skips the marker even
// when one is set. LevelNoArrivalEffect silences the effect on the world start but not on a marker
// arrival.
void PlaceAvatar() {
    const uint32_t marker = GsArrivalMarker();
    ObPosition* markerObject =
        ArrivalPendingCharacter == 0xFFFFFFFFu ? ArrivalMarkerObject(marker) : nullptr;
    if (markerObject != nullptr) {
        const MpVector3D position = markerObject->GetPositionVec(kWorldSpace);
        SetUpAvatarAt(position, markerObject->GetOrientationAtVec());
        // The marker is used up here so that the next area does not reuse it. When it was skipped
        // or not found, it stays set.
        GsSetArrivalMarker(GS_NO_MARKER);
        PlayArrivalEffect(position);
    } else if (ObBase* world = RsResourceManager::GetWorldObject()) {
        const MpVector3D position = VectorKey(world, dkStartPos);
        SetUpAvatarAt(position, VectorKey(world, dkStartOrientation));
        if (!LevelNoArrivalEffect)
            PlayArrivalEffect(position);
    } else {
        SetUpAvatar();
    }
}

void HideWorld() {
    if (ObDraw* world = GsAsDraw(RsResourceManager::GetWorldObject()))
        world->SetVisibility(false);
}

// Loads the saved set into the store but does not yet call LoadObjects; Init_Level does that after
// the placement table is in place.
void CreatePlacedObjects() {
    BuildObjectData* store = GsLevelScoped(&LevelBuildObjects, new (std::nothrow) BuildObjectData);
    if (store != nullptr)
        store->Load(UtString(LEVEL_PLACED_OBJECTS_NAME));
    AppReleasePendingDrawObjects();
    CatchTableGroup = nullptr;
}

void CreatePlacementTable(uint32_t tableId) {
    UtTable* table = GsLevelScoped(&LevelPlacementTable, new (std::nothrow) UtTable);
    if (table != nullptr)
        RsResourceManager::LoadTable(tableId, table);
}

} // namespace

// Entries that no longer give an object are skipped, and the list is emptied at the end, so a
// second call does nothing.
void PlacedGroupRegistry::KillGroups() {
    for (uint32_t i = 0; i < placedGroups.GetCount(); ++i) {
        if (ObBase* group = placedGroups.At(i).Get())
            group->Kill();
    }
    placedGroups.Clear();
}

void Init_Level(uint32_t npcTableId, uint32_t cameraTableId, uint32_t groupRegistryTableId,
                uint32_t placementTableId) {
    LoadAreaExtensions();
    // Cleared at once because the quest manager is made much later; code that runs in between sees
    // null and not the previous area's manager.
    CurrentQuestManager = nullptr;
    MainInterfaceDuckSwitch = true;

    CreateCatalogue();
    CreateTaskIndex();
    RegisterActionFactories();
    InitGameCamera(cameraTableId);
    InitAvatar();
    GsLevelScoped(&LevelToyPhysics, new (std::nothrow) AppPhysics);
    CreateMainInterface();
    InitNPCs(npcTableId);
    CreateTimedEventManager();
    CreateVoiceOverDisplay();
    CreateConsoleInterface();
    CreateTutorialManager();

    CreateLogicObject(OutdoorBehaviourList);
    SetAmbient();
    GrGraphicsManagerSetSplitPriority(0, kSplitPriority);
    CreateSunLight();
    // Rows 0 and 6 each get their own instance of the first kind.
    CreateRowLights([](uint32_t i) {
        return RsResourceManager::CreateObject(LEVEL_THEME_LIGHT_FIRST +
                                               i % LEVEL_THEME_LIGHT_KINDS);
    });
    LoadLightTheme(UtString(LEVEL_LIGHT_THEME_FILE));
    ArrivalCountdown = LEVEL_ARRIVAL_COUNTDOWN;
    if (!LevelWorldVisible)
        HideWorld();

    SetUpLevelSound();
    CreateQuestManager();
    CreatePetManager();

    // Needs the avatar from InitAvatar, and comes before the camera is selected so that the camera
    // starts with the avatar already in position.
    PlaceAvatar();
    SelectCamera(GameCameraIndex);

    // An area without a registry table gets an explicit null, so the pointer can't go on naming
    // the last area's registry.
    if (groupRegistryTableId != RS_NO_RESOURCE)
        GsLevelScoped(&LevelPlacedGroups,
                      new (std::nothrow) PlacedGroupRegistry(groupRegistryTableId));
    else
        LevelPlacedGroups = nullptr;
    CreatePlacedObjects();
    CreatePlacementTable(placementTableId);
    // Kept after both the store and the placement table; the store is null when its allocation
    // failed.
    if (LevelBuildObjects != nullptr)
        LevelBuildObjects->LoadObjects(false);

    CurrentGridGame = nullptr;
    SetCameraEmitter(0);
    ButtonPressedItem = nullptr;
    ButtonRolloverArmed = false;
    GsLevelScoped(&LevelHighlightModule, new (std::nothrow) HighlightRenderModule);
    EnableVoiceOverSkip(false);
    UtDebugPrint("Init_Level... Executed.\n");
}

// Differs from Init_Level in more than its tables: it makes no toy physics, main interface, pet
// manager or sun light, and it neither places the avatar nor selects a camera. The avatar is made
// after the characters here, not before them.
void Init_Scene() {
    LoadAreaExtensions();
    // Interiors have none of these until the area or InitAvatar makes them.
    AvatarInventory = nullptr;
    // These resets must stay ahead of InitAvatar, or they would wipe out pointers it has just
    // filled.
    LevelBuildObjects = nullptr;
    CurrentMainInterface = nullptr;
    CurrentEngagementInterface = nullptr;
    SetCameraEmitter(0);

    CreateCatalogue();
    CreateTaskIndex();
    InitGameCamera(RS_NO_RESOURCE);
    InitNPCs(RS_NO_RESOURCE);
    CreateTimedEventManager();
    CreateVoiceOverDisplay();
    CreateConsoleInterface();
    CreateTutorialManager();
    InitAvatar();
    CreateQuestManager();
    GsLevelScoped(&LevelScenePromptQueue, new (std::nothrow) VoicePromptQueue);

    CreateLogicObject(InteriorBehaviourList);
    SetAmbient();
    // Every row gets a plain light object, so unlike outdoors no light resources are looked up by
    // id.
    CreateRowLights([](uint32_t) -> ObBase* { return RsResourceManager::CreateLightObject(); });
    LoadLightTheme(UtString(LEVEL_LIGHT_THEME_FILE));
    SetUpLevelSound();
    UtDebugPrint("Init_Scene... Executed.\n");
    SetCursorImage(0); // the system's default cursor
}

void AddWalkOverObject(ObBase* object, int32_t) {
    if (object == nullptr)
        return;
    // Checked before anything is changed: an object that finds the list full is neither listed nor
    // marked.
    if (gNPCWalkOverObjectList.GetCount() >= CH_WALKOVER_CAPACITY) {
        UtDebugPrint("Too many NPC walk over objects.  List full.\n");
        return;
    }
    // The list's storage lasts the run; its ids go with the area.
    GsLevelScopeAdd(&gNPCWalkOverObjectList,
                    [](void* list) { static_cast<ChWalkOverList*>(list)->Clear(); });
    // Stores the id, not the pointer. Duplicates are not filtered, so adding the same object twice
    // takes two places.
    gNPCWalkOverObjectList.Add(uint32_t(object->GetID()));
    (*object)[GsLevelBaseKeys::dkWalkoverObject] = UtVariant(uint32_t(1));
    UtDebugPrint("Object type %x added to gNPCWalkOverObjectList.\n", object->GetType());
}
