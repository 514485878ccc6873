// Object behaviours of the gateway doors and of the sound-playing
// decorations.
//
// A gateway door gets a sensor sphere of its own whose physics module opens
// the door while the avatar is inside it (and the heads-up screen shows, or
// the avatar waits in state 3) and closes it otherwise. The sensor owns its
// module: the sensor's kill frees it with the sphere.

#include "game/shell/gs_object_behaviours.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_state.h"
#include "game/creative/cr_house_objects.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours_local.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <new>

using namespace GsBehaviourKeys;

namespace {

constexpr uint32_t kSensorType = 0x40200001;
constexpr float kSensorRadius = 15.0f;
constexpr uint32_t kAvatarWaitState = 3;
constexpr uint32_t kAvatarWalkState = 1;
// Time scales of the door's animation: forwards opens it, backwards closes it.
constexpr float kOpening = 1.0f;
constexpr float kClosing = -1.0f;
// Decorations: their texture, how near the avatar comes before a creation
// sounds, and how a creation's sound file plays.
constexpr uint32_t kDecorTexture = 0x21D0002F;
constexpr float kDefaultActivation = 30.0f;
constexpr uint32_t kCraftSoundSettings = 0x81B00004;
constexpr uint16_t kCraftSoundPriority = 31;
constexpr uint32_t kCreationsLocation = 0x40000000;
// GetCraftSound's id keeps this value when a creation has no sound id; CraftSoundProc then tries
// the file name.
constexpr uint32_t kNoSound = 0xFFFFFFFF;

// Click callback that GatewayDoorInit registers for the door.
bool WalkToDoor() {
    SetAvatarState(kAvatarWalkState, false);
    return true;
}

// The sensor's kill frees its module (and with it the sphere).
void SensorKilled(ObBase* object, int32_t) {
    ObPosition* sensor = GsAsPosition(object);
    if (sensor == nullptr)
        return;
    // The module is detached before it is deleted, so the sensor never points at freed memory.
    MpPhysicsModule* module = sensor->GetPhysicsModule();
    sensor->SetPhysicsModule(nullptr);
    delete module;
}

// Gives -1 when there is no avatar; callers must test for a negative result before comparing it
// with a reach.
float DistanceToAvatar(ObPosition* object) {
    ObPosition* avatar = GsAsPosition(AvatarObject());
    if (avatar == nullptr)
        return -1.0f;
    const MpVector3D a = avatar->GetPositionVec(OB_SPACE_WORLD);
    const MpVector3D b = object->GetPositionVec(OB_SPACE_WORLD);
    return R0Vec3Distance(&a, &b);
}

void StopStoredChannel(ObBase* object) {
    const UtDict::Iterator stored = object->Find(dkSoundChannel);
    if (stored == object->end())
        return;
    SnSoundManager::Stop(uint16_t(stored->second.GetU32Const()));
    // Erased with the stop, so that a later call can't stop whatever sound has since taken the
    // same channel number.
    object->Erase(dkSoundChannel);
}

void StoreChannel(ObBase* object, uint16_t channel) {
    UtVariant& stored = (*object)[dkSoundChannel];
    stored.Clear();
    stored.SetU32(channel);
}

} // namespace

// ---- Gateway doors ----

GatewayDoorAI::~GatewayDoorAI() {
    // Both fields stay null until SetSphere succeeds. The record is cut loose from the volume
    // first, because the two are freed separately here.
    if (record_ != nullptr) {
        RsRecordSetNative(record_, nullptr);
        delete record_;
    }
    R0BoundsDestroy(volume_);
}

int32_t GatewayDoorAI::PreCollisionUpdate() {
    return 0;
}

int32_t GatewayDoorAI::PostCollisionUpdate() {
    return 0;
}

int32_t GatewayDoorAI::SetSphere(ObPosition* sensor, float radius) {
    R0Bounds* volume = R0BoundsCreate();
    RsRecord* record = new (std::nothrow) RsRecord{RS_RECORD_BOUNDS, 0, 1, 0, 0};
    const MpVector3D centre(0, 0, 0);
    // The tests run left to right, so the sphere is set only when both allocations worked. On
    // failure both are released and the fields stay null, leaving nothing for the destructor to
    // free twice.
    if (volume == nullptr || record == nullptr ||
        R0BoundsSetSphere(volume, &centre, radius, R0_BOUNDS_WHOLE) < 0) {
        R0BoundsDestroy(volume);
        delete record;
        return OB_ERROR_NO_MEMORY;
    }
    RsRecordSetNative(record, volume);
    volume_ = volume;
    record_ = record;
    sensor->SetCollisionModel(record);
    return OB_OK;
}

// Compares the direction in which the door's own animation runs with avatarInside and acts only on
// a difference, so repeated calls don't restart a door that already moves the right way.
int32_t GatewayDoorAI::OnObjectMoved(ObPosition* sensor) {
    // The door is looked up by id on each call; once it no longer exists the result is null and
    // the sensor merely clears its flag.
    ObAnim* door = sensor != nullptr ? GsAsAnim(RsResourceManager::GetObject(
                                           int32_t(GsKeyNumber(sensor, GsAppKeys::dkObjID, -1))))
                                     : nullptr;
    if (door == nullptr) {
        avatarInside = false;
        return 0;
    }
    const uint32_t state = door->GetAnimState();
    const int32_t anim = int32_t(GsKeyNumber(door, dkAnimate, 0));
    int32_t current = -1;
    door->GetAnimID(&current);
    // Only the door's own animation tells opening from closing: a closed
    // door shows "Still", which plays forwards too and must not read as
    // open (the door would never open again).
    float speed = kClosing;
    if (state != OB_ANIM_NONE && current == anim)
        door->GetAnimTimeScale(&speed);
    if (!avatarInside) {
        // A finished opening needs a new backwards run. One still under way is only reversed, so a
        // half-open door turns back from where it stands.
        if (speed != kClosing) {
            if (state == OB_ANIM_FINISHED)
                door->StartAnim(anim, 1.0f, 0, kClosing);
            else
                door->SetAnimTimeScale(kClosing);
        } else if (state == OB_ANIM_FINISHED && current == anim) {
            // The backwards run has ended, so the door goes to its resting animation. From then on
            // current differs from anim and this branch is not taken again.
            PlayAnimByName(door, GsButtonKeys::Still, 0.0f, 0, 0, 1.0f);
        }
    } else if (speed != kOpening &&
               (MainInterfaceShown() || GetAvatarState() == kAvatarWaitState)) {
        // A door at rest, or one whose run has ended, starts a fresh opening with its sound. A
        // door caught while closing just reverses, without playing the sound again.
        if (current != anim || state == OB_ANIM_FINISHED || state == OB_ANIM_NONE) {
            door->StartAnim(anim, 0.0f, 0, kOpening);
            const int64_t sound = GsKeyNumber(door, GsButtonKeys::dkSoundID, 0);
            if (sound != 0)
                SnSoundManager::PlayDefault(uint32_t(sound), door);
        } else {
            door->SetAnimTimeScale(kOpening);
        }
    }
    // Cleared after each decision: the avatar counts as inside only if ProcessObjectCollision
    // reports it again before the next call.
    avatarInside = false;
    return 0;
}

int32_t GatewayDoorAI::ProcessObjectCollision(ObPosition*, int16_t, ObPosition* other, int16_t,
                                              R0Matrix*) {
    // The null test matters when there is no avatar: null would otherwise equal null and open the
    // door.
    if (other != nullptr && other == AvatarObject())
        avatarInside = true;
    return MP_HANDLED;
}

void GatewayDoorInit(ObBase* object, int32_t) {
    ObPosition* door = GsAsPosition(object);
    if (door == nullptr)
        return;
    ObPosition* sensor = GsAsPosition(RsResourceManager::CreateObject(kSensorType));
    // Without a sensor the door doesn't open by itself, but it still gets its collision flags,
    // click entry and start position below.
    if (sensor != nullptr) {
        EvEventManager::ActivateObject(sensor);
        sensor->SetCollideObjects(true);
        sensor->SetCollideWorldModel(true);
        sensor->SetCollideWhenStill(true);
        GatewayDoorAI* module = new (std::nothrow) GatewayDoorAI;
        // The order settles ownership: the sphere must exist before the module is attached, and
        // the kill callback is set only once the sensor holds the module. If any step fails, the
        // module is deleted here instead.
        if (module != nullptr && module->SetSphere(sensor, kSensorRadius) == OB_OK &&
            sensor->SetPhysicsModule(module) == OB_OK)
            sensor->SetKillCallback(SensorKilled);
        else
            delete module;
        sensor->SetPosition(door->GetPositionVec(OB_SPACE_WORLD), OB_SPACE_WORLD);
        // OnObjectMoved finds the door through this id. An id is stored rather than a pointer
        // because the door may go before the sensor does.
        UtVariant& id = (*sensor)[GsAppKeys::dkObjID];
        id.Clear();
        id.SetU32(uint32_t(door->GetID()));
    }
    door->SetCollideObjects(true);
    door->SetCollideWorldModel(true);
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->AddClickObject(door->GetID(), WalkToDoor, 0.0f);
    UtVariant& start = (*door)[GsHelperKeys::dkCamStartPos];
    start.Clear();
    start.SetMpVector3D(door->GetPositionVec(OB_SPACE_WORLD));
}

// ---- Decorations ----

void DecorObjectInit(ObBase* object, int32_t) {
    ObDraw* decor = GsAsDraw(object);
    if (decor == nullptr)
        return;
    const int32_t texture = RsResourceManager::CreateTexture(kDecorTexture);
    // An object with this key only has the texture noted as its default; any other gets it on its
    // named slot at once.
    if (decor->HasKey(GsCatalogueKeys::tfObjectNsName)) {
        UtVariant& stored = (*decor)[dkDefaultTexture];
        stored.Clear();
        stored.SetS32(texture);
    } else {
        // The slot's name is a text under the object's key.
        const UtDict::Iterator name = decor->Find(ReplaceableTextureSlot);
        int32_t slot = -1;
        // The type is checked before the text is read, and a result of 0 means the material was
        // found. Without a match, slot is unused and the texture is not applied.
        if (name != decor->end() && name->second.GetType() == UT_TYPE_STRING &&
            decor->FindMaterialByName(UtStrGetChars(name->second.GetUtString().Buffer()), &slot) ==
                0)
            decor->SetTexture(slot, 0, texture);
    }
    // Reached on both paths, even when no slot matched.
    RegisterHouseObject(decor);
}

// Brings the decoration's channel in line with the avatar's distance on each call. dkSoundChannel
// is the only memory between calls, and the procedure goes on whatever happens.
int32_t CraftSoundProc(ObBase* object, uint32_t) {
    ObPosition* decor = GsAsPosition(object);
    if (decor == nullptr)
        return OB_RESULT_GO_ON;
    const float reach = GsKeyFloat(decor, GsHelperKeys::dkActivationDistance, kDefaultActivation);
    const float distance = DistanceToAvatar(decor);
    uint32_t soundId = kNoSound;
    UtString fileName;
    // The lower bound rejects the -1 of a missing avatar. The reach itself is outside: with the
    // default, 29.9 is near and 30.0 is not.
    const bool near = distance >= 0.0f && distance < reach;
    // The sound is asked for only when the avatar is near and craft data exists. Failing any of
    // these silences a sound that was started earlier.
    if (!near || !decor->HasKey(dkCraftData) || !GetCraftSound(decor, &soundId, &fileName)) {
        StopStoredChannel(decor);
        return OB_RESULT_GO_ON;
    }
    const UtDict::Iterator stored = decor->Find(dkSoundChannel);
    // A channel that still carries this sound id is left alone; starting it again on each call
    // would keep cutting it off at its beginning.
    if (stored != decor->end() &&
        SnSoundManager::GetSoundID(uint16_t(stored->second.GetU32Const())) == soundId)
        return OB_RESULT_GO_ON;
    // The old channel is stopped before a new one is stored, since its number would be lost and
    // that sound could no longer be stopped from here.
    StopStoredChannel(decor);
    if (soundId != kNoSound) {
        const uint16_t channel = SnSoundManager::PlayDefault(soundId, decor);
        // 0xFFFF means that no channel was given. Nothing is stored then, so the next call near
        // the avatar tries again.
        if (channel != 0xFFFF)
            StoreChannel(decor, channel);
    } else if (UtStrGetLength(fileName.Buffer()) > 0) {
        // Done before PlayFile looks for the name under kCreationsLocation. A negative result from
        // PlayFile leaves no channel stored.
        SetUpCraftFolder();
        uint16_t channel = 0xFFFF;
        if (SnSoundManager::PlayFile(kCreationsLocation, UtStrGetChars(fileName.Buffer()), &channel,
                                     kCraftSoundSettings, kCraftSoundPriority, true, decor) >= 0)
            StoreChannel(decor, channel);
    }
    return OB_RESULT_GO_ON;
}
