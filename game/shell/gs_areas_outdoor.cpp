// The outdoor areas' common frame, the Beach, the Jungle, the second
// Neighborhood and the town, with their click callbacks.

#include "game/shell/gs_areas_outdoor.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/minigames/mn_games.h"
#include "game/minigames/mn_parades.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor_local.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_treasure_hunt.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/la_flash_activity.h"

#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <new>

// Set while a ride is under way, which is how BeachSubmarineClick refuses a second one. The level
// scope holds the ride through this pointer; SubmarineRideEnd clears it and deletes the ride.
SubmarineParade* BeachSubmarineRide = nullptr;

namespace {

// Marks an absent table or sound in an area frame, an absent emitter id on the avatar and an
// absent object key in a quest event.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// As a frame's level to come from, it switches the arrival marker off; the marker name may then be
// null.
constexpr uint16_t kNever = 0xFFFF;
constexpr uint16_t kArtHouse = 2;
constexpr uint32_t kPlainMusic = 0x1A00000;
constexpr uint16_t kPlayOnce = 0;

// The avatar's swimming emitters (their instance ids, u32).
constexpr UtKeyId kSwimEmitterA = 0xE203D8D1;
constexpr UtKeyId kSwimEmitterB = 0xF738AA4E;
constexpr UtKeyId kIdle = UtDictKeyConst("Idle");
constexpr UtKeyId kMusicHouse = UtDictKeyConst("MusicHouse");

// The click games: the Beach's catching and the Jungle's fishing.
constexpr uint32_t kCatchTable = 0x1C0001A;
constexpr uint32_t kCatchKind = 0;
constexpr uint32_t kFishingTable = 0x1C0002C;
constexpr uint32_t kFishingKind = 1;

// One ride of the town's parade.
struct TownRide {
    int32_t stillObject; // the building that shows "Still" as the ride starts
    uint32_t vehicle;
    uint32_t rider;
    uint32_t splines[3];
    uint32_t count;
    uint32_t sound;
    const char* endMarker;
};
// The building and the vehicle are separate objects, but Init_MdTown registers both ids with the
// same callback, so a click on either starts this ride.
constexpr TownRide kFireHouseRide = {0x100005E,
                                     0x1000060,
                                     0x10400009,
                                     {0xA00004, 0xA00005, 0xA00004},
                                     5,
                                     0x11A00006,
                                     "NS_MdTown.Marker_FireHouseExit"};
constexpr TownRide kPostOfficeRide = {0x1000066,
                                      0x1000064,
                                      0x1040000D,
                                      {0xA00009, 0xA0000A, 0xA00009},
                                      3,
                                      0x11A00007,
                                      "NS_MdTown.Marker_PostOfficeExit"};

// The level tables, music and holiday tables of the areas.
constexpr OutdoorAreaFrame kBeach = {"Beach",   kArtHouse,   "NS_Beach.Marker_ArtHouseExit",
                                     0x1C0001E, 0x1C00007,   kNone,
                                     0x1C00005, BEACH_MUSIC, 0x1C00028,
                                     0x1C00003, 0x1C00001};
// A null section means no extension archives are loaded. The values are positional, so their order
// has to follow the fields of OutdoorAreaFrame.
constexpr OutdoorAreaFrame kJungle = {nullptr,   kNever,    nullptr,   0x1C0002E,
                                      0x1C00007, kNone,     0x1C00005, kPlainMusic,
                                      0x1C00038, 0x1C00003, 0x1C00001};
constexpr OutdoorAreaFrame kNeighborhood2 = {
    nullptr,   kArtHouse,   "NS_Neighborhood2.Marker_ArtHouseExit",
    0x1C00019, 0x1C00007,   kNone,
    0x1C00005, kPlainMusic, 0x1C00023,
    0x1C00003, 0x1C00001};
constexpr OutdoorAreaFrame kMdTown = {nullptr,   kNever,    nullptr,   0x1C00019,
                                      0x1C00007, kNone,     0x1C00005, kPlainMusic,
                                      0x1C00023, 0x1C00003, 0x1C00001};

// The avatar leaves the water: no water wings, the land idle, no swimming
// and its swimming emitters off.
void LeaveWater(ObAnim* avatar) {
    // Each of these steps undoes a separate piece of swimming state; leaving one out would show,
    // for example, a swimming idle on land.
    SetWaterWings(false);
    AvatarAnimTable[AV_ANIM_IDLE] = kIdle;
    (*avatar)[AvKeys::dkSwimming] = UtVariant(uint32_t(0));
    for (const UtKeyId key : {kSwimEmitterA, kSwimEmitterB}) {
        // An avatar without this key yields kNone, and the loop goes on to the other emitter.
        const uint32_t id = uint32_t(GsKeyNumber(avatar, key, kNone));
        if (id == kNone)
            continue;
        // The cast gives null when the id leads to no object or to something that is not an
        // emitter, so such an id is passed over.
        if (auto* emitter = dynamic_cast<ObEmitter*>(OutdoorObject(int32_t(id))))
            emitter->SetEmitterOnOff(false);
    }
}

// The building reacts to the click before the parade is looked at, so it shows "Still" and loses
// its highlight even if no ride can start.
void StartTownRide(const TownRide& ride) {
    ObBase* building = OutdoorObject(ride.stillObject);
    OutdoorStartStill(building);
    UnhighlightObject(building, false);
    // Null when Init_MdTown could not allocate the parade.
    if (CurrentTruckParade != nullptr)
        CurrentTruckParade->StartRide(ride.vehicle, ride.rider, ride.splines[0], ride.splines[1],
                                      ride.splines[2], 1, ride.count, ride.sound, ride.endMarker);
}

} // namespace

// ---- The common frame ----

void OutdoorAreaStart(const OutdoorAreaFrame& frame) {
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    if (frame.extensionSection != nullptr)
        LoadExtensionArchives(UtString(OUTDOOR_EXTENSION_LIST), UtString(frame.extensionSection));
    // Coming from level 2, the Beach names its art house exit as the arrival marker; coming from
    // elsewhere, the marker is left as it was. The kNever test comes first, so a null marker name
    // is not passed on.
    if (frame.markerFromLevel != kNever && GsPreviousLevelId() == frame.markerFromLevel)
        GsSetArrivalMarkerName(frame.arrivalMarker);
    // Archives and marker come before this call, so both are in place while the level is built.
    Init_Level(frame.npcTable, frame.cameraTable, frame.groupRegistryTable, frame.placementTable);
    if (frame.music != kNone)
        OutdoorPlaySound(frame.music, OUTDOOR_MUSIC_CHANNEL);
    // The holiday table decides for all three: without it the birthday tables are not applied
    // either.
    if (frame.holidayTable != kNone)
        ApplyHolidayThemes(frame.holidayTable, frame.birthdayTextureTable,
                           frame.birthdayThemeTable);
}

void OutdoorPlaySound(uint32_t soundId, uint16_t channel) {
    SnSoundManager::PlaySound(soundId, &channel, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true,
                              nullptr);
}

void OutdoorRegister(int32_t objectId, ClickCallback callback) {
    // Without a main interface the registration is dropped silently, so the interface has to exist
    // before an init registers its clicks.
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->AddClickObject(objectId, callback, 0.0f);
}

void OutdoorStarCounter(int32_t displayId, const char* gameName) {
    UpdateStarCounter(displayId, UtString(gameName), 0);
}

void OutdoorStartStill(ObBase* object) {
    ObAnim* anim = GsAsAnim(object);
    int32_t id = -1;
    // FindAnimIDByKey returns 0 when it finds the key. An object without a "Still" animation, or
    // one that is not animated, is left as it is.
    if (anim != nullptr && anim->FindAnimIDByKey(GsButtonKeys::Still, &id) == 0)
        anim->StartAnim(id, 0.0f, kPlayOnce, 1.0f);
}

void OutdoorNotifyQuests(uint32_t kind, uint32_t objectKey, int32_t value, int32_t extra,
                         bool processCompleted) {
    if (CurrentQuestManager == nullptr)
        return;
    CurrentQuestManager->NotifyEvent(kind, objectKey, value, extra);
    // Comes after the notification, so tasks completed by this very event are processed in the
    // same call.
    if (processCompleted)
        CurrentQuestManager->ProcessCompletedTasks();
}

ObBase* OutdoorObject(int32_t objectId) {
    return RsResourceManager::GetObject(objectId);
}

// ---- Inits ----

int32_t Init_Beach(LevelInitInfo*) {
    // The common frame comes first here and in the other inits: the click registrations and object
    // lookups that follow depend on the level it builds.
    OutdoorAreaStart(kBeach);
    OutdoorRegister(0x1000064, BeachCatchClick);
    OutdoorStarCounter(0xF00014, "MirraCatch");
    OutdoorRegister(BEACH_SUBMARINE_ID, BeachSubmarineClick);
    OutdoorRegister(0x1000065, BeachTreasureClick);
    OutdoorStarCounter(0xF00013, "OllexFlute");
    UtDebugPrint("Init_Beach... Executed.\n");
    // Looked up only now that the level is built. A missing object, or one that can't be drawn, is
    // no error.
    if (ObDraw* hidden = GsAsDraw(OutdoorObject(BEACH_HIDDEN_OBJECT_ID)))
        hidden->SetVisibility(false);
    return 0;
}

int32_t Init_Jungle(LevelInitInfo*) {
    OutdoorAreaStart(kJungle);
    // The doors use the shared ClickOn callbacks, which change the level; hide-and-seek and
    // fishing use callbacks of this area and start their games without a level change of their
    // own.
    OutdoorRegister(0x1000070, ClickOn_Catacomb);
    OutdoorStarCounter(0xF0000F, "JungleCaverns");
    OutdoorRegister(0x1000071, ClickOn_MountainTavi);
    OutdoorStarCounter(0xF00010, "TaviCanoe");
    OutdoorRegister(0x1000072, JungleHideAndSeekClick);
    OutdoorStarCounter(0xF00011, "WimbleHide");
    OutdoorRegister(0x100006E, JungleFishingClick);
    OutdoorStarCounter(0xF00012, "FishingHut");
    UtDebugPrint("Init_Jungle... Executed.\n");
    return 0;
}

int32_t Init_Neighborhood2(LevelInitInfo*) {
    OutdoorAreaStart(kNeighborhood2);
    OutdoorRegister(0x100005F, ClickOn_ArtHouse);
    UtDebugPrint("Init_Neighborhood2... Executed.\n");
    return 0;
}

int32_t Init_MdTown(LevelInitInfo*) {
    OutdoorAreaStart(kMdTown);
    OutdoorRegister(0x1000062, ClickOn_GroceryStore);
    OutdoorStarCounter(0xF0001A, "GroceryStore");
    OutdoorRegister(0x1000063, MdTownMusicHouseClick);
    OutdoorRegister(0x100005D, ClickOn_Catacomb);
    OutdoorStarCounter(0xF0001B, "CrystalCaverns");
    // Vehicle and building get the same callback, as do the two post office ids below, so the
    // child can click either part.
    OutdoorRegister(0x1000060, MdTownFireHouseClick);
    OutdoorRegister(0x100005E, MdTownFireHouseClick);
    OutdoorRegister(0x1000064, MdTownPostOfficeClick);
    OutdoorRegister(0x1000066, MdTownPostOfficeClick);
    // The level scope holds the parade, so the town rides reuse this one object until the area
    // ends. SetUp runs here once, before a click can start a ride.
    if (TruckParade* parade = GsLevelScoped(&CurrentTruckParade, new (std::nothrow) TruckParade))
        parade->SetUp(MDTOWN_PARADE_INTERFACE, 0, 10);
    UtDebugPrint("Init_MdTown... Executed.");
    return 0;
}

// ---- Click callbacks ----

bool BeachCatchClick() {
    StartClickGame(0, 0, kCatchTable, kCatchKind);
    return true;
}

bool JungleFishingClick() {
    // The same entry point as the Beach's catching; the table and the kind make it the fishing
    // game.
    StartClickGame(0, 0, kFishingTable, kFishingKind);
    return true;
}

bool BeachTreasureClick() {
    // Fetched once, so that the object losing its highlight is the same one the treasure hunt is
    // created for.
    ObBase* picked = GetPickedObject();
    UnhighlightObject(picked, false);
    CreateTreasureHunt(picked);
    return true;
}

bool JungleHideAndSeekClick() {
    ObBase* picked = GetPickedObject();
    UnhighlightObject(picked, false);
    StartHideAndSeek(picked);
    return true;
}

bool BeachSubmarineClick() {
    // Looked up by its id instead of taken from the pick, so the animation and the highlight
    // concern the submarine itself.
    ObBase* submarine = OutdoorObject(BEACH_SUBMARINE_ID);
    OutdoorStartStill(submarine);
    ObAnim* avatar = AvatarAnim;
    // The child may click while swimming. A missing key reads as 0, so an avatar that never swam
    // is left alone.
    if (avatar != nullptr && GsKeyNumber(avatar, AvKeys::dkSwimming, 0) != 0)
        LeaveWater(avatar);
    UnhighlightObject(submarine, false);
    // One ride at a time: its end forgets it.
    if (BeachSubmarineRide != nullptr)
        return true;
    // The level scope covers the child leaving in mid-ride; a ride that runs to its end is deleted
    // by SubmarineRideEnd, which is passed in here as the end callback. If the allocation fails
    // the click still counts as used.
    SubmarineParade* ride =
        GsLevelScoped(&BeachSubmarineRide, new (std::nothrow) SubmarineParade(SubmarineRideEnd));
    if (ride != nullptr)
        ride->Start(uint32_t(BEACH_SUBMARINE_ID), BEACH_SUBMARINE_RIDER, BEACH_SUBMARINE_SPLINE,
                    BEACH_SUBMARINE_SOUND, BEACH_SUBMARINE_EXIT);
    return true;
}

// This is the ride's own end callback and it deletes the ride. Code of the ride that calls it must
// therefore not touch the ride's members afterwards.
void SubmarineRideEnd() {
    if (SubmarineParade* ride = BeachSubmarineRide) {
        ride->Stop();
        OutdoorPlaySound(BEACH_MUSIC, OUTDOOR_MUSIC_CHANNEL);
        // Cleared before the delete, so nothing can reach the ride through the global while it is
        // being destroyed, and the next click may start a new one.
        BeachSubmarineRide = nullptr;
        delete ride;
    }
    // Sent even when no ride was set. Completed tasks are processed at once, as the parade is over
    // by now.
    OutdoorNotifyQuests(GsQuestKeys::Parade, kNone, -1, -1, true);
}

bool MdTownFireHouseClick() {
    StartTownRide(kFireHouseRide);
    return true;
}

bool MdTownPostOfficeClick() {
    StartTownRide(kPostOfficeRide);
    return true;
}

bool MdTownMusicHouseClick() {
    // The avatar is frozen before the movie is tried; on failure the branch below sets it back to
    // ready.
    SetAvatarState(AV_STATE_FROZEN, false);
    OutdoorPlaySound(OUTDOOR_DOOR_SOUND, OUTDOOR_CLICK_CHANNEL);
    // Raised before OpenFlashActivity, so the flag is already set while the movie opens; a failed
    // opening takes it back.
    LaSetTownMusicFlag(true);
    // Ends queued voice prompts so that they don't speak over the movie.
    if (AvatarVoicePromptQueue != nullptr)
        AvatarVoicePromptQueue->Stop();
    if (!OpenFlashActivity(UtString(MDTOWN_MUSIC_MOVIE))) {
        // No movie plays and nothing would give the avatar back.
        LaSetTownMusicFlag(false);
        SetAvatarState(AV_STATE_READY, false);
        return true;
    }
    // Reached only when the movie opened, so a failed try does not count as a visit. Completed
    // tasks are not processed here, in contrast to the end of a submarine ride.
    OutdoorNotifyQuests(GsQuestKeys::Visit, kMusicHouse, 0, -1, false);
    return true;
}
