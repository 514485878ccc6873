// The avatar's set-up for each area and the operations that show, hide,
// enable and dress it.

#include "game/avatar/av_avatar.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_key_writes.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_outfit.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_ai_entity.h"
#include "game/characters/ch_pets.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_user_folders.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/tr_tutrec.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_object_lookup.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_random.h"

#include <cstring>
#include <new>

using namespace AvKeys;

// Builds the avatar for an area and keeps the globals through which other code reaches it.
// InitAvatar resets those globals and fills the animation table; SetUpAvatar or SetUpAvatarAt then
// creates the object, gives it its keys, shirt, AI entity and sensors, and finishes it once an
// area camera exists. The other operations work on AvatarAnim and on object ids stored under the
// avatar's keys, and mostly do nothing while there is no avatar. AvatarActive decides whether the
// avatar has its physics module and collision, both when the set-up is finished and when it is
// switched later.
ObAnim* AvatarAnim = nullptr;
uint32_t AvatarAnimTable[AV_ANIM_COUNT] = {};
uint32_t AvatarSwingIndex = 0;
AvatarPhysics* AvatarMovement = nullptr;
bool AvatarActive = false;
ObDraw* AvatarWaterWingL = nullptr;
ObDraw* AvatarWaterWingR = nullptr;
ObEmitter* AvatarWalkMarker = nullptr;
bool AvatarTrailLog = false;
bool AvatarCameraRelativeKeys = false;
int32_t AvatarDefaultShirtTexture = 0;
char AvatarShirtName[AV_SHIRT_NAME_CAPACITY + 1] = {};

namespace {

constexpr int32_t kBlendMs = 200;
constexpr int32_t kEndless = -1;
constexpr const char* kShirtMaterial = "SHIRT";
constexpr const char* kShirtFolder = "T-Shirt";
constexpr const char* kShirtValue = "AvatarShirt";
constexpr const char* kFastToggleValue = "FastToggle";
constexpr const char* kAvatarRecordName = "MyAvatar";
constexpr const char* kAITemplate = "Avatar";

// The animation table's names; null: the entry holds none.
constexpr const char* kAnimNames[AV_ANIM_COUNT] = {
    nullptr,      "Idle",         "Walk",       "WalkSlime", "Run",         "Walk",
    "Fall",       "Land",         "Walk",       "Slide",     "PetKick",     "IdleFaceIn",
    "IdleFace",   "Wave",         "Whistle",    "SwimIdle",  "Swim",        "SwimOut",
    "SwimFaceIn", "SwimFaceIdle", "ScubaIdle",  "Scuba",     "ScubaFaceIn", "ScubaFaceIdle",
    nullptr,      nullptr,        "IdleEngage", "ReactPos",  "ZipIdle",
};

// Blinking: how long the eyes stay closed and open (milliseconds, drawn at
// random below these spans).
constexpr uint32_t kClosedSpanMs = 250;
constexpr uint32_t kOpenMinMs = 6000;
constexpr uint32_t kOpenSpanMs = 4000;

void PutPointer(ObBase* object, UtKeyId key, void* value) {
    UtVariant& v = (*object)[key];
    v.Clear();
    v.SetVoidPtr(value);
}
void PutVector(ObBase* object, UtKeyId key, const MpVector3D& value) {
    UtVariant& v = (*object)[key];
    v.Clear();
    v.SetMpVector3D(value);
}
// A number key as an integer whatever its numeric type; absent when missing.
int64_t KeyNumber(ObBase* object, UtKeyId key, int64_t absent) {
    return GsKeyNumber(object, key, absent);
}

ObBase* ObjectOfKey(ObBase* object, UtKeyId key) {
    // Ids are stored as numbers; a missing key reads as -1 and gives null, so callers need not
    // test for the key first.
    const int64_t id = KeyNumber(object, key, -1);
    return id < 0 ? nullptr : RsResourceManager::GetObject(int32_t(id));
}
// The object's children in queue order (at most the capacity): their count.
constexpr uint32_t kChildCapacity = 64;
int32_t ChildrenOf(ObBase* object, ObBase* (&out)[kChildCapacity]) {
    const uint32_t count = object->GetChildCount();
    // More than 64 children gives 0, not the first 64. SetAvatarVisible and
    // SetAvatarChildrenAnimState then act on the object itself, while FindBoneInChildren reports
    // its out-of-range error.
    if (count == 0 || count > kChildCapacity || object->GetChildren(out, kChildCapacity) != 0)
        return 0;
    return int32_t(count);
}
void SetVisible(ObBase* object, bool visible) {
    if (ObDraw* draw = GsAsDraw(object))
        draw->SetVisibility(visible);
}

// The user's "AvatarShirt" record (an empty one when the child has none).
UtData ReadShirtRecord(TUTREC* keeper) {
    UtVariant value;
    if (keeper != nullptr &&
        keeper->GetUserValue(UtString(GsThisProduct), UtString(kShirtValue), value, -1, false) &&
        value.GetType() == UT_TYPE_UTDATA)
        return value.GetUtData();
    return UtData();
}

// Whether the name is one plain file name of the shirt folder.
bool IsSafeShirtName(const char* name, size_t length) {
    // The upper limit also protects the copy into AvatarShirtName, which has room for the capacity
    // plus the terminating zero.
    if (length == 0 || length > AV_SHIRT_NAME_CAPACITY)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // Separators and colons are refused because they could make the name a path leading out of the
    // shirt folder.
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == '\0')
            return false;
    }
    return true;
}

// A new sensor sphere of the radius attached to the avatar, its id under
// the key: null when none could be made.
ObPosition* MakeSensor(ObAnim* avatar, UtKeyId key, float radius) {
    ObPosition* sensor = GsAsPosition(RsResourceManager::CreateObject(AV_SENSOR_TYPE));
    if (sensor == nullptr)
        return nullptr;
    EvEventManager::ActivateObject(sensor);
    // The sensor is found again through this id. It is stored before the physics module is made,
    // so a failed module allocation still leaves an attached sensor, but one without its sphere.
    AvPutU32(avatar, key, uint32_t(sensor->GetID()));
    sensor->SetCollideObjects(true);
    sensor->SetCollideWorldSectors(true);
    sensor->SetCollideWhenStill(true);
    AvatarSensorPhysics* module = new (std::nothrow) AvatarSensorPhysics;
    if (module != nullptr) {
        module->SetSphere(sensor, radius);
        sensor->SetPhysicsModule(module);
    }
    avatar->AttachChildAt(sensor, MpVector3D(0, 0, 0));
    return sensor;
}

// An effect emitter made, activated and off; its id, or -1.
int32_t MakeEffectEmitter(uint32_t type) {
    ObEmitter* emitter = RsCreateObjectAsObEmitter(type);
    // The callers write the emitter key only for an id of 0 or more, so a failed creation leaves
    // the key as it was.
    if (emitter == nullptr)
        return -1;
    EvEventManager::ActivateObject(emitter);
    emitter->SetEmitterOnOff(false);
    return emitter->GetID();
}

void SetEmitterShown(ObBase* object, bool shown) {
    auto* emitter = dynamic_cast<ObEmitter*>(object);
    if (emitter == nullptr)
        return;
    // The two directions mirror each other: the emitter is active before it is turned on, and
    // turned off before it is deactivated.
    if (shown) {
        EvEventManager::ActivateObject(emitter);
        emitter->SetEmitterOnOff(true);
    } else {
        emitter->SetEmitterOnOff(false);
        EvEventManager::DeactivateObject(emitter);
    }
}

// Fills the texture with the colour of its own top-left pixel.
void FillWithCornerColour(int32_t texture) {
    // Works through the locked pixels in the texture's own format. If the lock fails nothing
    // changes; once it succeeds, the unlock at the end is always reached, even when the surface
    // has no usable pixels.
    R0LockedSurface lock{};
    if (R0TextureLock(texture, &lock) != 0)
        return;
    if (lock.pixels != nullptr && lock.width > 0 && lock.height > 0 && lock.bytesPerPixel > 0) {
        int32_t r = 0, g = 0, b = 0, a = 0;
        R0PixelRead(lock.format, lock.pixels, &r, &g, &b, &a);
        for (uint32_t y = 0; y < lock.height; ++y) {
            // Rows are found by the pitch, not by width times pixel size, because a locked surface
            // may have padding at the end of each row.
            uint8_t* row = lock.pixels + size_t(y) * lock.pitch;
            for (uint32_t x = 0; x < lock.width; ++x)
                R0PixelWrite(lock.format, row + size_t(x) * lock.bytesPerPixel, r, g, b, a);
        }
        lock.modified = 1;
    }
    R0TextureUnlock(&lock);
}

void SetCollision(ObPosition* avatar, bool on) {
    avatar->SetCollideObjects(on);
    avatar->SetCollideWorldModel(on);
    avatar->SetCollideWorldSectors(on);
}

void FinishWhenCameraExists(ObAnim* avatar) {
    // Without an area camera the avatar stays created but unfinished: no respawn, no dust emitters
    // and no walk marker until FinishAvatarSetUp is called. A null avatar from a failed creation
    // ends here too.
    if (avatar == nullptr || AreaCameraPhysics() == nullptr)
        return;
    CameraTargetID = uint32_t(avatar->GetID());
    FinishAvatarSetUp(avatar);
}

// Removes the worn wing: detached from the avatar and deactivated.
void TakeOffWing(ObDraw** slot) {
    // The slot is emptied before the wing is detached, so the global no longer points at a wing
    // that is being removed. An empty slot is simply left alone.
    ObDraw* wing = *slot;
    *slot = nullptr;
    if (wing == nullptr)
        return;
    if (wing->GetParent() != nullptr)
        wing->GetParent()->RemoveChild(wing);
    EvEventManager::DeactivateObject(wing);
}

} // namespace

// ---- Set-up ----

ObBase* AvatarObject() {
    return AvatarAnim;
}

// Must run before CreateAvatarObject: it clears AvatarAnim, and the later steps need the table and
// the movement module made here. AvatarActive starts false, so a finished avatar stands without
// physics until SetAvatarActive turns it on.
void InitAvatar() {
    GsLevelScoped(&AvatarAnim, static_cast<ObAnim*>(nullptr));
    AvatarActive = false;
    AvatarCameraRelativeKeys = false;
    AvatarSwingIndex = 0;
    GsLevelScoped(&AvatarMovement, new (std::nothrow) AvatarPhysics);
    // Entries without a name become 0, the value that the fidget code's Play and Finished treat as
    // no animation.
    for (uint32_t i = 0; i < AV_ANIM_COUNT; ++i)
        AvatarAnimTable[i] = kAnimNames[i] != nullptr ? UtDictKeyFromName(kAnimNames[i]) : 0;
    // The player's status and inventory replace the ones of an earlier
    // set-up in the same area (a new area starts without them).
    delete CurrentAvatarStatus;
    GsLevelScoped(&CurrentAvatarStatus, new (std::nothrow) AvatarStatus);
    if (CurrentAvatarStatus != nullptr)
        CurrentAvatarStatus->LoadAvatarStatus();
    delete AvatarInventory;
    GsLevelScoped(&AvatarInventory, new (std::nothrow) Inventory);
    GsLevelScoped(&AvatarWaterWingL, static_cast<ObDraw*>(nullptr));
    GsLevelScoped(&AvatarWaterWingR, static_cast<ObDraw*>(nullptr));
    GsLevelScoped(&AvatarWalkMarker, static_cast<ObEmitter*>(nullptr));
}

// Makes the avatar and everything that does not depend on a camera. The prompt queue comes first
// because StartAvatarIdlePrompts does nothing without one. Null means the record gave no avatar;
// the queue then exists all the same.
ObAnim* CreateAvatarObject() {
    GsLevelScoped(&AvatarVoicePromptQueue, new (std::nothrow) VoicePromptQueue);
    StartAvatarIdlePrompts();

    ObAnim* avatar = CreateAvatarFromRecord(UtString(kAvatarRecordName));
    if (avatar == nullptr)
        return nullptr;
    EvEventManager::ActivateObject(avatar);
    // Set before the state change below, which is passed no object.
    GsLevelScoped(&AvatarAnim, avatar);
    avatar->SetAnimPropagate(true, false);

    // Both state keys get a known value before the change to ready. The next state is then copied
    // from whatever state that change left, so the two agree and no further change is pending.
    AvPutU32(avatar, dkAvatarState, AV_STATE_NONE);
    AvPutU32(avatar, dkAvatarPreviousState, AV_STATE_NONE);
    AvPutU32(avatar, dkSwimming, 0);
    SetAvatarState(AV_STATE_READY, false);
    AvPutU32(avatar, dkAvatarNextState, uint32_t(KeyNumber(avatar, dkAvatarState, AV_STATE_NONE)));
    AvPutU32(avatar, dkResetCamera, 0);
    AvPutF32(avatar, dkRotForce, AV_TURN_RATE);
    AvPutU32(avatar, dkInputEnabled, 1);
    AvPutF32(avatar, dkSpeedAdjustment, 0.0f);
    AvPutS32(avatar, dkRaceGateHit, -1);
    PutPointer(avatar, dkQuestPadBeacon, nullptr);
    uint32_t fastToggle = 0;
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant stored;
    // The stored value may be signed or unsigned; any other type, like a missing value, counts as
    // 0.
    if (keeper != nullptr && keeper->GetUserValue(UtString(GsThisProduct),
                                                  UtString(kFastToggleValue), stored, -1, false))
        fastToggle = uint32_t(stored.GetType() == UT_TYPE_ULONG   ? stored.GetU32Const()
                              : stored.GetType() == UT_TYPE_SLONG ? stored.GetS32Const()
                                                                  : 0);
    AvPutU32(avatar, dkFastToggle, fastToggle);

    // The shirt the avatar came with, then the child's own picture.
    AvatarDefaultShirtTexture = 0;
    AvatarShirtName[0] = '\0';
    int32_t shirt = -1;
    if (avatar->FindMaterialByName(kShirtMaterial, &shirt) == OB_OK) {
        // Recorded before the child's picture goes on. ApplyAvatarShirt compares against this
        // texture to tell a custom shirt, which it releases, from the avatar's own, which it must
        // keep for later.
        AvatarDefaultShirtTexture = avatar->GetTexture(shirt, 0);
        UtData record = ReadShirtRecord(keeper);
        UtVariant name;
        record.GetValue(nullptr, AVATAR, name, -1);
        if (name.GetType() == UT_TYPE_STRING && UtStrGetLength(name.GetUtString().Buffer()) > 0)
            ApplyAvatarShirt(avatar, name.GetUtString());
    }

    avatar->SetUserValue(0);
    if (ObBase* world = RsResourceManager::GetWorldObject())
        AvPutU32(world, dkAvatarID, uint32_t(avatar->GetID()));

    if (AIEntity* entity = new (std::nothrow) AIEntity) {
        entity->SetUpFromTemplate(kAITemplate);
        entity->SetOwner(avatar);
        // The avatar holds the entity only as an untyped pointer under this key;
        // ReleaseAvatarObjects detaches it again through DetachAIEntity.
        PutPointer(avatar, GsAppKeys::dkAIEntity, entity);
        RegisterAIEntity(entity);
    }

    MakeSensor(avatar, dkSensor, AV_SENSOR_RADIUS);
    // The same key has two uses: on the avatar it holds the sensor's id, on the sensor itself it
    // is 1 and marks it as the swing sensor.
    if (ObPosition* swing = MakeSensor(avatar, dkSwingSensor, AV_SWING_SENSOR_RADIUS))
        AvPutU32(swing, dkSwingSensor, 1);

    ApplyCameraSettings("WalkCamera", false, false);
    return avatar;
}

void SetUpAvatar() {
    FinishWhenCameraExists(CreateAvatarObject());
}

void SetUpAvatarAt(MpVector3D position, MpVector3D orientation) {
    ObAnim* avatar = CreateAvatarObject();
    if (avatar == nullptr)
        return;
    // The start keys must be in place before the set-up is finished, because FinishAvatarSetUp
    // respawns the avatar and the respawn reads them.
    PutVector(avatar, dkStartPos, position);
    PutVector(avatar, dkStartOrientation, orientation);
    FinishWhenCameraExists(avatar);
}

// Second half of the set-up, run once the camera exists. It always returns 0, also for an object
// that is not an ObAnim, which it leaves untouched.
int32_t FinishAvatarSetUp(ObBase* object) {
    auto* avatar = dynamic_cast<ObAnim*>(object);
    if (avatar == nullptr)
        return 0;
    avatar->SetVisibility(true);
    int32_t root = -1;
    MpVector3D rootAt;
    // The avatar's height is taken from the y of its root bone. If the bone or its position cannot
    // be found, the key is not written.
    if (avatar->FindBoneID(UtString("Root"), &root) == OB_OK &&
        avatar->GetBonePosition(root, &rootAt) == OB_OK)
        AvPutF32(avatar, dkHeight, rootAt.y);
    RespawnAvatarAtStart(avatar);
    // Erased only after the respawn has read it, so the request to ignore the start position holds
    // for this one set-up and later respawns use the start position again.
    avatar->Erase(dkNoStartPos);
    PlayAnimByName(avatar, AvatarAnimTable[AV_ANIM_IDLE], 0.0f, kBlendMs, kEndless, 1.0f);
    ResetCameraSettings(true, false);
    // Applies the flag directly instead of calling SetAvatarActive, which returns early when the
    // flag already has the wanted value and would leave this new object without its physics and
    // collision settings.
    if (AvatarActive) {
        avatar->SetPhysicsModule(AvatarMovement);
        SetCollision(avatar, true);
        avatar->SetCollisionGroups(AV_COLLISION_GROUPS);
    } else {
        avatar->SetPhysicsModule(nullptr);
        SetCollision(avatar, false);
        avatar->ClearCollisionGroups(AV_COLLISION_GROUPS);
    }
    avatar->SetCollideWhenStill(true);

    AvPutF32(avatar, dkSwimMove, 0.0f);
    AvPutF32(avatar, dkXZSpeed, 0.0f);
    AvPutU32(avatar, dkAvatarSignal, 0);
    AvPutU32(avatar, dkGroundContact, 1);
    AvPutU32(avatar, dkStepRequest, 0);
    AvPutU32(avatar, dkNeverUnderneath, 1);
    if (ObBase* world = RsResourceManager::GetWorldObject()) {
        AvPutU32(world, dkAvatarID, uint32_t(avatar->GetID()));
        AvPutU32(world, dkPlayerObject, uint32_t(avatar->GetID()));
    }
    const int32_t dustL = MakeEffectEmitter(AV_DUST_EMITTER_TYPE);
    if (dustL >= 0)
        AvPutU32(avatar, dkDustEmitterL, uint32_t(dustL));
    const int32_t dustR = MakeEffectEmitter(AV_DUST_EMITTER_TYPE);
    if (dustR >= 0)
        AvPutU32(avatar, dkDustEmitterR, uint32_t(dustR));
    // The variable serves both toes. Each key is written only when its own lookup succeeds, so the
    // left id can never end up under the right key.
    int32_t toe = -1;
    if (avatar->FindBoneID(UtString("LgL04_Toe"), &toe) == OB_OK)
        AvPutU32(avatar, dkToeBoneL, uint32_t(toe));
    if (avatar->FindBoneID(UtString("LgR04_Toe"), &toe) == OB_OK)
        AvPutU32(avatar, dkToeBoneR, uint32_t(toe));
    GsLevelScoped(&AvatarWalkMarker, RsCreateObjectAsObEmitter(AV_WALK_MARKER_TYPE));
    AvPutU32(avatar, dkSwimming, 0);
    return 0;
}

void ReleaseAvatarObjects(ObBase* object) {
    if (object == nullptr)
        return;
    DetachAIEntity(object);
    // The emitters are known only by id. Each key is erased whether or not its object was found,
    // so no later lookup uses the id of a killed emitter.
    for (UtKeyId key :
         {dkDustEmitterL, dkDustEmitterR, dkRippleEmitter, dkBubbleEmitter, dkSplashEmitter}) {
        if (ObBase* emitter = ObjectOfKey(object, key))
            emitter->Kill();
        object->Erase(key);
    }
    if (AvatarWalkMarker != nullptr)
        AvatarWalkMarker->Kill();
    AvatarWalkMarker = nullptr;
    // The inventory goes with the avatar (the level's clean-up saved it).
    delete AvatarInventory;
    AvatarInventory = nullptr;
}

// ---- Operations ----

void SetAvatarActive(bool on) {
    // Asking for the present state does nothing, so repeated calls neither reset the velocity nor
    // attach the module again.
    if (AvatarActive == on)
        return;
    // Without an avatar only the flag changes; FinishAvatarSetUp applies it when one is set up.
    if (ObAnim* avatar = AvatarAnim) {
        if (on) {
            SetCollision(avatar, true);
            avatar->SetCollisionGroups(AV_COLLISION_GROUPS);
            avatar->SetPhysicsModule(AvatarMovement);
        } else {
            SetCollision(avatar, false);
            // The movement record is fetched while the physics module is still attached, and the
            // module goes last. Velocity and move keys are zeroed so that the avatar does not
            // carry on with its old movement when it is made active again.
            if (MovementEntity* record = MovementPhysics::GetPhysicsEntity(avatar))
                record->velocity = MpVector3D(0, 0, 0);
            AvPutF32(avatar, GsAppKeys::dkHorzMove, 0.0f);
            AvPutF32(avatar, GsAppKeys::dkVertMove, 0.0f);
            AvPutF32(avatar, GsAppKeys::dkFrwdMove, 0.0f);
            avatar->SetPhysicsModule(nullptr);
        }
    }
    AvatarActive = on;
}

void PlaceAvatar(MpVector3D position) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return;
    // The contacts and the velocity belong to the old place. Left in the record, they would act on
    // the avatar's first movement at the new one.
    if (avatar->GetPhysicsModule() != nullptr) {
        if (MovementEntity* record = MovementPhysics::GetPhysicsEntity(avatar)) {
            record->touching.Clear();
            record->velocity = MpVector3D(0, 0, 0);
        }
    }
    avatar->SetPosition(position, OB_SPACE_WORLD);
    AvPutF32(avatar, dkXZSpeed, 0.0f);
}

void SetAvatarVisible(ObPosition* object, bool visible) {
    if (object == nullptr)
        return;
    // The attached parts when the object lists them, else the object.
    ObBase* children[kChildCapacity];
    // Children are used only when the object has the children key. If none of them can be drawn,
    // the count stays without effect and the object itself is switched, so the call always reaches
    // something.
    const int32_t count = object->HasKey(GsAppKeys::dkChildren) ? ChildrenOf(object, children) : 0;
    bool shown = false;
    for (int32_t i = 0; i < count; ++i) {
        if (GsAsDraw(children[i]) != nullptr) {
            SetVisible(children[i], visible);
            shown = true;
        }
    }
    if (!shown)
        SetVisible(object, visible);
    // The wings and the backpack are switched separately, whichever way the body was handled
    // above. Their pointers may be null here, when no wings are worn or no backpack id is stored.
    SetVisible(AvatarWaterWingL, visible);
    SetVisible(AvatarWaterWingR, visible);
    SetVisible(ObjectOfKey(object, dkBackpack), visible);
}

void SetAvatarChildrenAnimState() {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return;
    ObBase* children[kChildCapacity];
    const int32_t count = ChildrenOf(avatar, children);
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        if (auto* child = dynamic_cast<ObAnim*>(children[i])) {
            child->StopAnim();
            any = true;
        }
    }
    // Only when no child is animated does the avatar's own animation stop.
    if (!any)
        avatar->StopAnim();
}

void SetAvatarEffectsVisible(bool visible) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return;
    SetAvatarVisible(avatar, visible);
    const uint32_t state = GetAvatarState();
    // The ripples follow the swim state or the swimming key, the bubbles only the scuba state. In
    // other states the emitters are left alone, so showing the avatar on land does not start water
    // effects.
    if (state == AV_STATE_SWIM || KeyNumber(avatar, dkSwimming, 0) == 1)
        SetEmitterShown(ObjectOfKey(avatar, dkRippleEmitter), visible);
    if (state == AV_STATE_SCUBA)
        SetEmitterShown(ObjectOfKey(avatar, dkBubbleEmitter), visible);
}

void HideAvatarAndPet(bool hide) {
    SetAvatarEffectsVisible(!hide);
    SetVisible(GetPet(false), !hide);
}

void SetWaterWings(bool on) {
    // Both wings come off first in every case, so a second call to put them on replaces the pair
    // instead of adding another.
    TakeOffWing(&AvatarWaterWingL);
    TakeOffWing(&AvatarWaterWingR);
    ObAnim* avatar = AvatarAnim;
    if (!on || avatar == nullptr)
        return;
    struct Wing {
        ObDraw** slot;
        const char* resource;
        const char* avatarBone;
        const char* wingBone;
    };
    const Wing wings[] = {
        {&AvatarWaterWingL, "NS_AvatarParts.AvWaterWingL", "BicL", "WWingL"},
        {&AvatarWaterWingR, "NS_AvatarParts.AvWaterWingR", "BicR", "WWingR"},
    };
    for (const Wing& w : wings) {
        // A wing whose resource or object is missing is skipped on its own; the other is still
        // tried.
        uint32_t resource;
        if ((resource = RsResourceManager::GetResourceIDByName(w.resource)) == 0xFFFFFFFFu)
            continue;
        ObDraw* wing = RsCreateObjectAsObDraw(resource);
        if (wing == nullptr)
            continue;
        GsLevelScoped(w.slot, wing);
        EvEventManager::ActivateObject(wing);
        int32_t avatarBone = -1;
        int32_t wingBone = -1;
        // Both bones are needed to fit the wing to the arm. If either is missing, the wing is
        // attached at the avatar's origin, so it still moves with the avatar and TakeOffWing can
        // remove it.
        if (avatar->FindBoneID(UtString(w.avatarBone), &avatarBone) == OB_OK &&
            wing->FindBoneID(UtString(w.wingBone), &wingBone) == OB_OK)
            avatar->AttachChildToBone(wing, avatarBone, wingBone);
        else
            avatar->AttachChildAt(wing, MpVector3D(0, 0, 0));
    }
}

// An empty name takes the custom shirt off, any other name tries to put that picture on. In both
// cases the user's record is read, changed in its one shirt field and written back whole, so its
// other fields survive.
void ApplyAvatarShirt(ObAnim* avatar, const UtString& fileName) {
    int32_t shirt = -1;
    if (avatar == nullptr || avatar->FindMaterialByName(kShirtMaterial, &shirt) != OB_OK)
        return;
    const char* name = UtStrGetChars(fileName.Buffer());
    const size_t length = std::strlen(name);
    TUTREC* keeper = GetGlobalTUTREC();
    UtData record = ReadShirtRecord(keeper);
    const int32_t previous = avatar->GetTexture(shirt, 0);
    if (length == 0) {
        // The custom shirt comes off: the one the avatar came with goes back.
        if (previous != AvatarDefaultShirtTexture) {
            avatar->SetTexture(shirt, 0, AvatarDefaultShirtTexture);
            R0TextureRelease(previous);
        }
        AvatarShirtName[0] = '\0';
        record.SetValue(nullptr, AVATAR, UtVariant(UtString("")), -1);
    } else {
        int32_t texture = 0;
        if (IsSafeShirtName(name, length)) {
            // Copies the terminating zero as well; IsSafeShirtName has already limited the length
            // to what the buffer holds.
            std::memcpy(AvatarShirtName, name, length + 1);
            texture = LoadUserPhoto(UtString(kShirtFolder), fileName, false);
            EnsureCreationTexturesBuilt(GS_CREATION_TSHIRTS);
        }
        // Reached both for a refused name and for a picture that did not load. The stored name is
        // emptied so that the next set-up does not try the same picture again.
        if (texture == 0) {
            record.SetValue(nullptr, AVATAR, UtVariant(UtString("")), -1);
            AvatarShirtName[0] = '\0';
        } else {
            // Only a custom texture is released here. The default one must stay loaded, because
            // taking the custom shirt off puts it back.
            if (previous != AvatarDefaultShirtTexture)
                R0TextureRelease(previous);
            avatar->SetTexture(shirt, 0, texture);
            record.SetValue(nullptr, AVATAR, UtVariant(fileName), -1);
        }
    }
    if (keeper != nullptr)
        keeper->SetUserValue(UtString(GsThisProduct), UtString(kShirtValue), UtVariant(record), -1,
                             false);
}

int32_t FindBoneInChildren(ObBase* object, const UtString& boneName, int32_t* boneId) {
    if (object == nullptr)
        return OB_ERROR_OUT_OF_RANGE;
    ObBase* children[kChildCapacity];
    const int32_t count = ChildrenOf(object, children);
    // Returned as it is when there are no animated children; otherwise the result is that of the
    // last child searched. The first child with the bone ends the search, and boneId is written
    // only then.
    int32_t result = OB_ERROR_OUT_OF_RANGE;
    for (int32_t i = 0; i < count; ++i) {
        auto* child = dynamic_cast<ObAnim*>(children[i]);
        if (child == nullptr)
            continue;
        int32_t found = -1;
        result = child->FindBoneID(boneName, &found);
        if (result >= 0) {
            if (boneId != nullptr)
                *boneId = found;
            return result;
        }
    }
    return result;
}

void UpdateAvatarHeightMapStamp() {
    ObAnim* avatar = AvatarAnim;
    auto* world = GsAsPosition(RsResourceManager::GetWorldObject());
    if (avatar == nullptr || world == nullptr)
        return;
    // The stamp is passed by address and stored again afterwards, so each call hands over the
    // value the previous one left. The first call starts from 0.
    uint32_t stamp = uint32_t(KeyNumber(avatar, dkHeightMapStamp, 0));
    ClGridStampObjectOnModel(avatar, world, &stamp, false);
    AvPutU32(avatar, dkHeightMapStamp, stamp);
}

int32_t AvatarBlinkProc(ObBase* object, uint32_t) {
    // An object without the time key never blinks; the key has to be set once to start the cycle,
    // and from then on each blink sets the next time.
    if (object == nullptr || !object->HasKey(dkNextTime))
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (now < uint32_t(KeyNumber(object, dkNextTime, 0)))
        return OB_RESULT_GO_ON;
    const UtDict::Iterator parts = object->Find(dkAvatar);
    AvatarParts* list = parts != object->end() && parts->second.GetType() == UT_TYPE_VOIDPTR
                            ? static_cast<AvatarParts*>(parts->second.GetVoidPtr())
                            : nullptr;
    const int32_t face = list != nullptr ? AvatarFaceTexture(list) : 0;
    if (face == 0)
        return OB_RESULT_GO_ON;
    // Wipes the whole face texture, old eyes and mouth included, which is why the mouth is drawn
    // again below although only the eyes change. The top-left pixel must therefore keep the plain
    // face colour.
    FillWithCornerColour(face);
    if (KeyNumber(object, dkEyesOpen, 0) == 1) {
        DrawClosedEyes(list, AV_PART_EYES);
        AvPutU32(object, dkEyesOpen, 0);
        // The eyes stay closed for 0 to 249 milliseconds, so a draw of 0 lets them open again on
        // the next call.
        AvPutU32(object, dkNextTime, now + uint32_t(UtRand()) % kClosedSpanMs);
    } else {
        DrawFacePart(list, AV_PART_EYES);
        AvPutU32(object, dkEyesOpen, 1);
        // The open time is 6000 to 9999 milliseconds. At 20000 with a random number of 5234, the
        // remainder is 1234 and the eyes close at 27234.
        AvPutU32(object, dkNextTime, now + kOpenMinMs + uint32_t(UtRand()) % kOpenSpanMs);
    }
    DrawFacePart(list, AV_PART_MOUTH);
    return OB_RESULT_GO_ON;
}
