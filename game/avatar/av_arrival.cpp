// The avatar's start point and respawn, the first frames of an outdoor area
// and the session restore, teleports and the place beside an engaged
// character.

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_arrival_local.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_key_writes.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_pets.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_catalogue.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "learning/tr_tutrec.h"

#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"

#include <cmath>

using namespace AvKeys;

// Calls left in the arrival sequence: AvatarArrivalProc acts on the value, then lowers it by one
// until it rests at 0.
uint32_t ArrivalCountdown = 0;
// PlacePendingCharacter leaves this set, because BringCompany looks the character up again at
// countdown 1; Restore then clears it.
uint32_t ArrivalPendingCharacter = AV_NO_CHARACTER;

namespace {

constexpr uint32_t kNoMarker = 0xFFFFFFFFu;
const MpVector3D kUp(0.0f, 1.0f, 0.0f);
constexpr float kRespawnFog[4] = {0.5f, 0.85f, 1.0f, 0.0f};

// The free spot beside an engaged character.
constexpr float kSpotRayHeight = 100.0f;
constexpr float kSpotAngleStep = 45.0f;
constexpr float kSpotHeightDifference = 10.0f;

// The areas where the arrival brings neither the pet nor a quest character:
// the pet house, the catacomb, the credits and the mountain games.
constexpr uint16_t kNoCompanyLevels[] = {15, 4, 5, 10};
// Nor while the in-world interface is in this mode.
constexpr uint32_t kNoCompanyMode = 2;

// The session record and its fields.
constexpr const char* kSessionValue = "SessionData";
constexpr const char* kSessionContainer = "Vellumark";
constexpr const char* kPetPosition = "PetPosition";
constexpr const char* kPetOrientation = "PetOrientation";
constexpr const char* kPetState = "PetState";
constexpr const char* kNpcType = "NPCType";
constexpr const char* kNpcPosition = "NPCPosition";
constexpr const char* kNpcOrientation = "NPCOrientation";
constexpr uint32_t kPetFollows = 1;

// The default spawn point: x and its step.
float g_spawnX = 0.0f;
float g_spawnStep = 1.0f;

// The class mask is tested first because static_cast checks nothing itself. Null and objects of
// other classes come back as null, so lookups can be wrapped in this directly.
ObPosition* AsPosition(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & OB_MASK_POSITION) != 0
               ? static_cast<ObPosition*>(object)
               : nullptr;
}

UtKeyId FieldKey(const UtString& name) {
    return UtDictKeyFromName(UtStrGetChars(name.Buffer()));
}

// The vector key, when the object holds one.
bool VectorKey(ObBase* object, UtKeyId key, MpVector3D* out) {
    // The type test keeps a value of another type from passing as a position: GetMpVector3D would
    // answer it with a zero vector. On false, out is untouched.
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end() || it->second.GetType() != UT_TYPE_VECTOR3D)
        return false;
    *out = it->second.GetMpVector3D();
    return true;
}

// The facing levelled and made a unit vector; the fallback when nothing of
// it is left.
MpVector3D Levelled(MpVector3D facing, const MpVector3D& fallback) {
    // For example (3, 5, 4) becomes (3, 0, 4) and then (0.6, 0, 0.8).
    facing.y = 0.0f;
    MpVector3D unit;
    // A facing straight up or down levels to length zero, which has no direction. A failure
    // result, a non-finite part or a zero vector all give the fallback.
    if (R0Vec3Normalize(&facing, &unit) != 0 || !std::isfinite(unit.x) || !std::isfinite(unit.z) ||
        (unit.x == 0.0f && unit.z == 0.0f))
        return fallback;
    return unit;
}

MpVector3D NextSpawnPoint() {
    // Walks x back and forth so that consecutive respawns get different points. The direction
    // flips before a step that would pass the limit: with a step of 2 and a limit of 5, x would
    // run 2, 4, 2, 0, -2, -4, -2. The walk goes on from call to call until ArrivalResetRunState.
    if (std::fabs(g_spawnX + AV_SPAWN_STEP * g_spawnStep) > AV_SPAWN_LIMIT)
        g_spawnStep = -g_spawnStep;
    g_spawnX += AV_SPAWN_STEP * g_spawnStep;
    return MpVector3D(g_spawnX, AV_SPAWN_HEIGHT, 0.0f);
}

// Only the object in AvatarAnim goes through PlaceAvatar; another object passed to the respawn is
// just moved in world space.
void Place(ObPosition* avatar, const MpVector3D& position) {
    if (avatar == AvatarAnim)
        PlaceAvatar(position);
    else
        avatar->SetPosition(position, OB_SPACE_WORLD);
}

// The object of the level named by the marker key, or null.
ObPosition* MarkerObject(uint32_t markerKey) {
    if (markerKey == kNoMarker)
        return nullptr;
    // The key leads to a resource id and the id to a level object. A key without a resource, or an
    // object without a position, gives null just like no marker.
    const uint32_t id = RsResourceManager::GetResourceID(markerKey);
    if (id == 0xFFFFFFFFu)
        return nullptr;
    return AsPosition(RsResourceManager::GetObject(int32_t(id)));
}

bool BringsCompany() {
    if (CurrentMainInterface != nullptr && CurrentMainInterface->GetMode() == kNoCompanyMode)
        return false;
    const uint16_t level = RsResourceManager::GetCurrentLevelID();
    for (uint16_t skipped : kNoCompanyLevels)
        if (level == skipped)
            return false;
    return true;
}

void HideInterface() {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(false, false);
}

void PlaceQuestCharacters() {
    if (CurrentQuestManager != nullptr)
        CurrentQuestManager->SpawnFirstQuestNPC();
}

// Countdown 3: the pending character is found, or made at the pending
// marker, and the avatar put beside it.
void PlacePendingCharacter() {
    // Looking before creating avoids a second copy of a character already in the level. The marker
    // is needed only to create one.
    ObPosition* npc = AsPosition(FindNPC(ArrivalPendingCharacter));
    if (npc == nullptr) {
        if (ObPosition* marker = MarkerObject(GsArrivalMarker()))
            npc = AsPosition(CreateNPC(ArrivalPendingCharacter,
                                       marker->GetPositionVec(OB_SPACE_WORLD),
                                       marker->GetOrientationAtVec(), -1, 1, 0));
    }
    if (npc != nullptr) {
        SetAvatarState(AV_STATE_READY, true);
        PositionAvatarForEngagement(npc, true);
    }
    // Cleared whether or not a character was placed, so a later arrival does not use this marker
    // again.
    GsSetArrivalMarker(kNoMarker);
    HideInterface();
}

// Countdown 1 without a session container.
void BringCompany() {
    // Leaving here also skips the pending conversation; Restore still forgets the character
    // afterwards.
    if (!BringsCompany())
        return;
    PlacePetNearAvatar(false, false);
    PlaceQuestCharacters();
    if (ArrivalPendingCharacter == AV_NO_CHARACTER)
        return;
    // Looked up again by type, since no pointer is kept from countdown 3; if the character is not
    // found, no engagement starts.
    ObBase* npc = FindNPC(ArrivalPendingCharacter);
    if (npc != nullptr && CurrentEngagementInterface != nullptr)
        CurrentEngagementInterface->StartEngagement(npc, GS_ENGAGE_CONVERSATION, 0xFFFFFFFFu);
}

// Countdown 1 with the session container: the pet and the character go
// where the session left them.
void RestoreSession(UtData& record, UtDict* session) {
    MpVector3D petAt, petFacing;
    // The saved position is the condition for the whole block: without it the pet's saved facing
    // and state are not read.
    if (ReadSessionVector(record, session, UtString(kPetPosition), &petAt)) {
        if (ObPosition* pet = AsPosition(GetPet(true))) {
            GsPlacement placement;
            placement.position = petAt;
            placement.facing = pet->GetOrientationAtVec();
            if (ReadSessionVector(record, session, UtString(kPetOrientation), &petFacing))
                placement.facing = petFacing;
            SetObjectPlacement(pet, placement);
            // This 0 stands when the field is missing, so the pet stays unless the record holds
            // kPetFollows.
            uint32_t state = 0;
            ReadSessionU32(record, session, UtString(kPetState), &state);
            if (state == kPetFollows)
                PetFollowAvatar();
            else
                PetStay();
        }
    }
    uint32_t type = 0;
    ObPosition* npc = nullptr;
    if (ReadSessionU32(record, session, UtString(kNpcType), &type)) {
        npc = AsPosition(FindNPC(type));
        ObPosition* avatar = AvatarAnim;
        if (npc == nullptr && avatar != nullptr)
            npc = AsPosition(CreateNPC(type, avatar->GetPositionVec(OB_SPACE_WORLD),
                                       avatar->GetOrientationAtVec(), -1, 1, 0));
        if (npc != nullptr && avatar != nullptr) {
            GsPlacement atAvatar;
            atAvatar.position = avatar->GetPositionVec(OB_SPACE_WORLD);
            atAvatar.facing = avatar->GetOrientationAtVec();
            SetObjectPlacement(npc, atAvatar);
        }
    }
    // Runs before the final placement below, so the character's saved place is applied after
    // anything the spawn may have moved.
    PlaceQuestCharacters();
    if (npc != nullptr) {
        GsPlacement placement;
        placement.position = npc->GetPositionVec(OB_SPACE_WORLD);
        placement.facing = npc->GetOrientationAtVec();
        // A field that cannot be read leaves the preset value, so a record with an orientation but
        // no position turns the character on the spot.
        ReadSessionVector(record, session, UtString(kNpcPosition), &placement.position);
        ReadSessionVector(record, session, UtString(kNpcOrientation), &placement.facing);
        SetObjectPlacement(npc, placement);
    }
}

// Countdown 1: the avatar settles, and the session or the company arrives.
void Restore() {
    SetAvatarActive(true);
    // The input key is written after the activation, so a value the activation may put there does
    // not last.
    if (ObAnim* avatar = AvatarAnim)
        AvPutU32(avatar, dkInputEnabled, 0);
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant stored;
    UtData record;
    bool haveRecord = false;
    // The type is tested because GetUtData would answer a value of another type with an empty
    // scratch record, and would turn an empty variant into a record.
    if (keeper != nullptr &&
        keeper->GetUserValue(UtString(GsThisProduct), UtString(kSessionValue), stored, -1, false) &&
        stored.GetType() == UT_TYPE_UTDATA) {
        record = stored.GetUtData();
        haveRecord = true;
    }
    const UtString name(kSessionContainer);
    UtDict* session = haveRecord ? record.FindContainer(nullptr, name) : nullptr;
    if (session == nullptr) {
        BringCompany();
    } else {
        // session points into record, so it must be used before RemoveContainer takes that
        // container away.
        RestoreSession(record, session);
        // Read once: the next arrival finds nothing to restore.
        record.RemoveContainer(nullptr, name);
        // record is a copy, so the removal lasts only once it is stored back. keeper cannot be
        // null here: a session is found only with haveRecord set, which needs a keeper.
        keeper->SetUserValue(UtString(GsThisProduct), UtString(kSessionValue), UtVariant(record),
                             -1, false);
    }
    // The pending character belongs to this arrival alone.
    ArrivalPendingCharacter = AV_NO_CHARACTER;
}

} // namespace

// Puts the arrival state back to its starting values, so the fallback spawn walk begins again from
// x 0 towards positive x.
void ArrivalResetRunState() {
    ArrivalCountdown = 0;
    ArrivalPendingCharacter = AV_NO_CHARACTER;
    g_spawnX = 0.0f;
    g_spawnStep = 1.0f;
    ArrivalResetIdleState();
}

// ---- Start point and respawn ----

void RespawnAvatarAtStart(ObPosition* avatar) {
    if (avatar == nullptr)
        return;
    MpVector3D start, facing;
    // The mere presence of dkNoStartPos counts, whatever its value, and makes even a stored start
    // point be passed over. A stored facing is used only together with a stored position.
    if (!avatar->HasKey(dkNoStartPos) && VectorKey(avatar, dkStartPos, &start)) {
        Place(avatar, start);
        if (VectorKey(avatar, dkStartOrientation, &facing))
            avatar->SetOrientation(facing, kUp);
    } else {
        Place(avatar, NextSpawnPoint());
    }
    // The ready state without its leave or enter actions: only the key and
    // the state's procedures.
    AvPutU32(avatar, dkAvatarState, AV_STATE_READY);
    avatar->SetBehaviourList(AvatarStateTable[AV_STATE_READY].behaviours);
    AvPutU32(avatar, dkIgnoreGravity, 0);
    AvPutU32(avatar, dkInputEnabled, 1);
    // Comes after both placement branches, so it levels a stored facing as well as one the avatar
    // already had; a vertical facing becomes +z.
    avatar->SetOrientation(Levelled(avatar->GetOrientationAtVec(), MpVector3D(0, 0, 1)), kUp);
    SetFollowCameraFog(kRespawnFog, AV_RESPAWN_FOG_START, AV_RESPAWN_FOG_END);
}

// ---- The first frames of an area ----

int32_t AvatarArrivalProc(ObBase*, uint32_t) {
    // The steps run before the decrement, so each value is acted on in one call: at 3 a pending
    // character is placed, at 2 nothing happens, at 1 Restore runs, and at 0 the procedure is
    // idle.
    if (ArrivalCountdown == AV_ARRIVAL_PLACE_CHARACTER &&
        ArrivalPendingCharacter != AV_NO_CHARACTER)
        PlacePendingCharacter();
    if (ArrivalCountdown == AV_ARRIVAL_RESTORE)
        Restore();
    // Without the test the unsigned 0 would wrap to 4294967295 and the sequence would in time come
    // round again.
    if (ArrivalCountdown != 0)
        --ArrivalCountdown;
    return OB_RESULT_GO_ON;
}

// out is written only on success. RestoreSession relies on this when it presets a placement and
// ignores the result.
bool ReadSessionVector(UtData& record, UtDict* container, const UtString& fieldName,
                       MpVector3D* out) {
    if (record.GetValueType(container, FieldKey(fieldName)) != UT_TYPE_VECTOR3D)
        return false;
    const MpVector3D* value = UtDataGetVectorPtr(&record, container, FieldKey(fieldName), -1);
    if (value == nullptr || out == nullptr)
        return false;
    *out = *value;
    return true;
}

bool ReadSessionU32(UtData& record, UtDict* container, const UtString& fieldName, uint32_t* out) {
    const uint32_t* value = UtDataGetU32Ptr(&record, container, FieldKey(fieldName), -1);
    if (value == nullptr || out == nullptr)
        return false;
    *out = *value;
    return true;
}

// ---- Teleports ----

void TeleportAvatar(MpVector3D position, MpVector3D facing, bool recentreCamera, bool petWalks) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return;
    GsPlacement placement;
    placement.position = position;
    placement.facing = facing;
    placement.recentreCamera = recentreCamera ? 1 : 0;
    TeleportObjectWithEffect(avatar, placement, false);
    SnSoundManager::PlayDefault(AV_ARRIVAL_SOUND, avatar);
    // petWalks is inverted for the call: when it is false, the pet gets the same arguments as in
    // PositionAvatarForEngagement.
    PlacePetNearAvatar(!petWalks, false);
}

void TeleportAvatarToMarker(ObPosition* marker, bool recentreCamera, bool petWalks) {
    if (marker == nullptr)
        return;
    TeleportAvatar(marker->GetPositionVec(OB_SPACE_WORLD), marker->GetOrientationAtVec(),
                   recentreCamera, petWalks);
}

void PositionAvatarForEngagement(ObPosition* npc, bool withEffect) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr || npc == nullptr)
        return;
    UtVariant distance;
    CatalogGetNPCDataValue(distance, npc->GetTypeKey(), GsCatalogueKeys::tfEngagementDistance);
    // The type is tested first because GetF32 would turn an empty variant into a float and trace
    // any other type. Both cases give a radius of 0.
    const float radius = distance.GetType() == UT_TYPE_FLOAT ? distance.GetF32() : 0.0f;
    const MpVector3D centre = npc->GetPositionVec(OB_SPACE_WORLD);
    // Starts as the avatar's own position and is passed by address. The call's result is not
    // looked at, so whatever spot holds afterwards is used.
    MpVector3D spot = avatar->GetPositionVec(OB_SPACE_WORLD);
    FindPosNextToObject(&spot, avatar, npc, radius, kSpotRayHeight, nullptr, kSpotAngleStep, false,
                        nullptr, kSpotHeightDifference, 0.0f);
    // Level direction from the spot to the character. If one stands straight above the other, the
    // avatar's present facing is taken, and +z when that is vertical too.
    const MpVector3D toward =
        Levelled(centre - spot, Levelled(avatar->GetOrientationAtVec(), MpVector3D(0, 0, 1)));
    // Turns the direction about the vertical axis by AV_ENGAGEMENT_TURN. (0, 0, 1) becomes (s, 0,
    // c), so a positive quarter turn would give (1, 0, 0), from +z towards +x. The length stays 1.
    const float c = std::cos(AV_ENGAGEMENT_TURN);
    const float s = std::sin(AV_ENGAGEMENT_TURN);
    GsPlacement placement;
    placement.position = spot;
    placement.facing = MpVector3D(toward.x * c + toward.z * s, 0.0f, -toward.x * s + toward.z * c);
    if (withEffect) {
        TeleportObjectWithEffect(avatar, placement, false);
        SnSoundManager::PlayDefault(AV_ARRIVAL_SOUND, avatar);
    } else {
        SetObjectPlacement(avatar, placement);
    }
    PlacePetNearAvatar(true, false);
}
