// The avatar's movement step, its collision responses and its input.

#include "game/avatar/av_movement.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_key_writes.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_walk_to.h"
#include "game/characters/ch_pets.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_virtual_keys.h"
#include "learning/tr_tutrec.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"

#include <cmath>
#include <vector>

using namespace AvKeys;
using GsAppKeys::dkFrwdMove;
using GsAppKeys::dkHorzMove;
using GsAppKeys::dkVertexColorData;
using GsAppKeys::dkYRotate;

// How far the movement step lowers a diver before the base step and raises it afterwards. With
// input off it is the least distance to the ground that the step keeps.
float AvatarScubaHeight = 3.0f;
// Starts set: until it is cleared, the walking, air and swimming key procedures handle mouse
// clicks alone.
bool AvatarKeyboardDisabled = true;
bool AvatarEdgeTurn = false;
// Alternates between channels 5 and 6, so a step can start while the one before it is still
// sounding.
uint16_t AvatarFootstepChannel = 5;
uint32_t AvatarFootstepCounter = 0;

// Repeats the initial values of the variables above. A new starting value has to be entered in
// both places, or a second run begins differently from the first.
void AvatarMovementResetRunState() {
    AvatarScubaHeight = 3.0f;
    AvatarKeyboardDisabled = true;
    AvatarEdgeTurn = false;
    AvatarFootstepChannel = 5;
    AvatarFootstepCounter = 0;
}

namespace {

constexpr float kScubaSlope = 57.0f;
constexpr float kDiveSpeed = 15.0f;
constexpr float kScubaProbeLift = 1.5f;
constexpr float kIceSpeed = 10.35f;
constexpr float kStillSpeed = 0.01f;
constexpr float kTiltWeight = 0.25f;
// Extra depth that an airborne avatar needs before water counts as deep. With a height of 4, a
// walking avatar swims from a depth of 4 and a falling one from 5.
constexpr float kFallMargin = 1.0f;
constexpr uint32_t kSplashSound = 0x21A00137;
constexpr uint32_t kLevelMountain = 10;
constexpr UtKeyId kCollectedInLevel10 = 0x6B0F3BA8;
constexpr UtKeyId kInventoryItem = 0x99F7B510;
constexpr UtKeyId kScoredObjectId = 0x61F9837A;
constexpr float kTunnelRayHeight = 20.0f;
constexpr float kRunSpeed = 15.0f;
constexpr uint8_t kLightGround = 128;
constexpr uint16_t kFootstepChannelA = 5;
constexpr uint16_t kFootstepChannelB = 6;
// The sounds of one step kind lie at consecutive resource ids, and the footstep counter modulo
// this number picks one of them.
constexpr uint32_t kFootstepVariants = 5;
constexpr float kFlyLiftLimit = 20.0f;
constexpr float kFlyLiftFactor = 2.5f;
constexpr float kCursorGroundRange = 200.0f;
constexpr int32_t kBlendMs = 200;
constexpr uint32_t kAnimFinished = 4;
constexpr uint32_t kMouseUsable = 2;
constexpr uint32_t kLeftButton = 0x1;
constexpr uint32_t kRightButton = 0x2;
// The underwater tint of a scuba diver's vertices.
constexpr float kTint[3] = {0.25f, 0.5f, 1.0f};
constexpr uint32_t kColourMask = 0x3C0;
// The face fidgets wait this long after the child moves the mouse or the
// avatar changes its swimming pose.
constexpr uint32_t kFidgetDelayMs = 10000;
// The tutorial shown when the child first walks with the keys.
constexpr const char* kGroundViewTutorial = "NS_tsTutorial.TbTutorials_tnGroundView";
// Set on the camera that walking by keys put back behind the avatar.
constexpr UtKeyId kCameraWalkReset = 0x3C7A32A8;
constexpr UtKeyId kWave = UtDictKeyConst("Wave");
constexpr UtKeyId kCurrentAnim = UtDictKeyConst("dkCurrentAnim");

int64_t KeyNumber(ObBase* object, UtKeyId key, int64_t absent) {
    return GsKeyNumber(object, key, absent);
}
// Reads a number whatever numeric type it was stored with, converting both integer types to float.
// A null object, a missing key and a value of another type all give the caller's default.
float KeyFloat(ObBase* object, UtKeyId key, float absent) {
    if (object == nullptr)
        return absent;
    const UtDict::Iterator it = object->Find(key);
    if (it == object->end())
        return absent;
    switch (it->second.GetType()) {
    case UT_TYPE_FLOAT:
        return it->second.GetF32Const();
    case UT_TYPE_ULONG:
        return float(it->second.GetU32Const());
    case UT_TYPE_SLONG:
        return float(it->second.GetS32Const());
    default:
        return absent;
    }
}
bool KeySet(ObBase* object, UtKeyId key) {
    return KeyNumber(object, key, 0) != 0;
}
void RequestState(ObBase* object, uint32_t state) {
    AvPutU32(object, dkAvatarNextState, state);
}
uint32_t RequestedState(ObBase* object) {
    return uint32_t(KeyNumber(object, dkAvatarNextState, 0));
}

// Null when the object has no position part, has no module, or has a module of another class;
// callers test the result before they use the ground values.
MovementPhysics* ModuleOf(ObBase* object) {
    ObPosition* position = GsAsPosition(object);
    return position != nullptr ? dynamic_cast<MovementPhysics*>(position->GetPhysicsModule())
                               : nullptr;
}
float Length(const MpVector3D& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// The order of the factors sets the side: the cross product of a facing of (0,0,1) with up (0,1,0)
// is (-1,0,0), which the camera-relative keys use as left.
MpVector3D Cross(const MpVector3D& a, const MpVector3D& b) {
    return MpVector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Whether the animation of the key is the current one and has finished.
bool Finished(ObAnim* anim, uint32_t key) {
    int32_t current = 0;
    // An empty table entry is 0, the value `current` starts with, so the test for a non-zero key
    // keeps an empty entry from passing as a finished animation.
    return anim != nullptr && key != 0 && anim->GetAnimKey(&current) == OB_OK &&
           uint32_t(current) == key && anim->GetAnimState() == kAnimFinished;
}
// Plays the table entry endless unless it plays already.
void PlayEntryEndless(ObBase* object, uint32_t entry) {
    // Both the range and the entry are tested, so an index past the table or an empty entry leaves
    // the running animation as it is.
    if (entry < AV_ANIM_COUNT && AvatarAnimTable[entry] != 0)
        AppQueryObjectAnim(object, AvatarAnimTable[entry], -1);
}

// The pet waits for the avatar's kick in its ball play.
bool PetPlaysBall() {
    ObBase* pet = GetPet(false);
    // A pet without a ball state reads as 0 and so passes the test for a state below 3.
    return pet != nullptr &&
           KeyNumber(pet, ChPetKeys::dkPetMode, 0) == int64_t(CH_PET_MODE_BALL_PLAY) &&
           KeyNumber(pet, ChPetKeys::dkPetBallState, 0) < 3;
}

// A character under the pointer waves; its idle procedure gives it its
// standing animation back when the wave has played.
void WaveAtTheChild(ObBase* character) {
    ObAnim* anim = GsAsAnim(character);
    int32_t current = 0;
    // AvatarCursorProc calls this each time it runs with the pointer on the character; without
    // this test the wave would start over on each call and never play out.
    if (anim == nullptr || (anim->GetAnimKey(&current) == OB_OK && uint32_t(current) == kWave))
        return;
    // The key is recorded only when the animation was accepted, so dkCurrentAnim does not name a
    // wave that did not start.
    if (PlayAnimByName(anim, kWave, 0.0f, kBlendMs, 0, 1.0f) >= 0)
        AvPutU32(anim, kCurrentAnim, kWave);
}

// Moves the due time to ten seconds from now, whatever it was before: called at 50000 ms it gives
// 60000. Repeated calls push the fidget back and do not add up.
void PutOffFaceFidget() {
    AvatarFaceFidgetDueTime = EvEventManager::GetMilliseconds() + kFidgetDelayMs;
}

bool KeyboardUsable() {
    return R0KeyboardGetState() == 2;
}
bool Down(uint32_t arrow, uint32_t letter) {
    // The arrow keys count in every case, the letter keys only while the CheatRight flag is set.
    return R0KeyboardKeyDown(arrow) != 0 ||
           ((CheatFlags & CheatRight) != 0 && R0KeyboardKeyDown(letter) != 0);
}

// Tints the model's vertex colours; the buffer holds what the same read
// counted.
void TintVertices(ObBase* object) {
    auto* draw = dynamic_cast<ObDraw*>(object);
    if (draw == nullptr)
        return;
    // The count sizes the buffer, so it is asked for with the same part arguments as the read
    // below. An empty model or a failed count ends here.
    const int32_t count = draw->GetVertexCount(-1, -1, -1, false);
    if (count <= 0)
        return;
    std::vector<R0ModelVertexItem> items(static_cast<size_t>(count));
    R0ModelVertexItem* buffer = items.data();
    int32_t read = count;
    // A read that reports more vertices than the buffer has room for is refused, because the loop
    // below indexes the vector by that number.
    if (draw->GetVertices(&buffer, &read, kColourMask, -1, -1, -1, false) != 0 || read <= 0 ||
        read > count)
        return;
    for (int32_t i = 0; i < read; ++i) {
        // Only the three colour fields change; whatever else the read filled in goes back as it
        // came, under the same mask.
        items[size_t(i)].red = kTint[0];
        items[size_t(i)].green = kTint[1];
        items[size_t(i)].blue = kTint[2];
    }
    draw->SetVertices(items.data(), read, kColourMask, -1, -1, -1);
}

} // namespace

// ---- The movement step ----

int32_t AvatarPhysics::OnObjectMoved(ObPosition* object) {
    if (object == nullptr)
        return 0;
    const uint32_t state = GetAvatarState();
    // In these states the whole step is skipped, the base step and the clearing of the slime and
    // ice flags included, so flags set by a contact stay until a step runs in another state.
    if (state == AV_STATE_SLIDE || state == AV_STATE_ZIPLINE || state == AV_STATE_WALK_TO ||
        state == AV_STATE_RAIL)
        return 0;
    // The speed is adjusted before the base step. The test for the key avoids creating one when no
    // movement was asked for. A request of 10 becomes 5 on slime, 20 with turbo and 10 with both.
    // The limit caps forward speed alone, since fmin leaves a negative speed as it is.
    if (object->HasKey(dkFrwdMove)) {
        float forward = KeyFloat(object, dkFrwdMove, 0.0f);
        if (KeySet(object, dkOnSlime))
            forward *= 0.5f;
        if (KeySet(object, dkPadTurboBoostOn))
            forward *= 2.0f;
        AvPutF32(object, dkFrwdMove, std::fmin(forward, AV_SPEED_LIMIT));
    }

    // Taken before the diver's slope is set, because the base step below needs the wider limit and
    // the old one must be put back after it.
    const float slope = GetMaxSlope();
    const bool scuba = object->HasKey(dkScuba);
    if (scuba && KeyNumber(object, dkInputEnabled, 0) == 1) {
        // The diver is lowered for the base step and lifted again after it, so the step meets the
        // ground as if the avatar were walking on it while it is shown floating above.
        object->MoveByXYZ(0, -AvatarScubaHeight, 0, OB_SPACE_WORLD);
        AvPutF32(object, dkForwardHeightAdj, kScubaProbeLift);
        SetMaxSlope(kScubaSlope);
    }

    MovementPhysics::OnObjectMoved(object);

    if (KeySet(object, dkTunnelCollision))
        object->Erase(dkTunnelCollision);

    if (scuba) {
        object->Erase(dkForwardHeightAdj);
        // The wider slope and the height adjustment hold for the base step alone. Left in place,
        // they would still apply once the avatar has stopped diving.
        SetMaxSlope(slope);
        if (KeyNumber(object, dkInputEnabled, 0) == 1) {
            object->MoveByXYZ(0, AvatarScubaHeight, 0, OB_SPACE_WORLD);
            const MpVector3D at = object->GetOrientationAtVec();
            const MpVector3D up = object->GetOrientationUpVec();
            const MpVector3D tilt = Cross(groundNormal, at);
            // The part of the up vector that differs from straight up. A quarter of it goes into
            // the next one: a lean of 0.4 counts as 0.1 before the vector is brought back to unit
            // length, so an old lean fades within a few steps.
            const MpVector3D currentTilt = up - MpVector3D(0, 1, 0);
            const float seconds = EvEventManager::GetSecondsDiff();
            MpVector3D wanted = MpVector3D(0, 1, 0) + (tilt * seconds + currentTilt) * kTiltWeight;
            const float length = Length(wanted);
            // A vector close to zero has no usable direction, and dividing by its length would
            // blow it up; the old orientation then stays.
            if (length > 0.0001f)
                object->SetOrientation(at, wanted * (1.0f / length));
        } else if (groundDistance < AvatarScubaHeight &&
                   KeyNumber(object, dkIgnoreGravity, 0) == 0) {
            // With input off and gravity on, a diver closer to the ground than the scuba height is
            // lifted by the difference: 1 above the ground with a height of 3, it rises by 2.
            object->MoveByXYZ(0, AvatarScubaHeight - groundDistance, 0, OB_SPACE_WORLD);
        } else if (!object->HasKey(dkVertexColorData)) {
            TintVertices(object);
        }
    }

    // Read after the base step, so this is the velocity that step left. Without a record the speed
    // counts as 0 and the avatar is not treated as sliding.
    MovementEntity* record = GetPhysicsEntity(object);
    const float speed = record != nullptr ? Length(record->velocity) : 0.0f;
    const bool onIce = KeySet(object, dkOnIce);
    // Fast sliding on ice takes the input away. For a swimmer the test below gives it back only
    // when the slide has nearly stopped: at a speed of 11 input goes off, at 5 it stays as it was,
    // and at 0.005 it comes back on.
    if (onIce && speed > kIceSpeed) {
        AvPutU32(object, dkInputEnabled, 0);
        PlayEntryEndless(object, state == AV_STATE_SWIM ? AV_ANIM_SWIM_IDLE : AV_ANIM_IDLE);
    }
    if (state == AV_STATE_SWIM ||
        (state == AV_STATE_SCUBA && !object->HasKey(dkDive) && !object->HasKey(dkAscend))) {
        if (!(onIce && speed > kStillSpeed))
            AvPutU32(object, dkInputEnabled, 1);
    }
    // The flags hold for one step and are cleared after their last use in it. Ground that still
    // touches the avatar has to set them again, or the effect ends.
    AvPutU32(object, dkOnSlime, 0);
    AvPutU32(object, dkOnIce, 0);
    if (AvatarTrailLog)
        RecordAvatarTrail(object);
    return 0;
}

// ---- Collision responses ----

namespace {

// The avatar meets water: deep water makes it swim, shallow water slows it.
void TouchWater(ObPosition* avatar, ObPosition* water, uint32_t state) {
    // In these states water changes nothing: the avatar is already in it, or its movement is
    // controlled elsewhere.
    if (state == AV_STATE_WALK_TO || state == AV_STATE_SWIM || state == AV_STATE_SCUBA ||
        state == AV_STATE_HELD_STILL)
        return;
    const float waterY = water->GetPositionVec(OB_SPACE_WORLD).y;
    const float avatarY = avatar->GetPositionVec(OB_SPACE_WORLD).y;
    // Depth of the avatar's position below the surface, compared with its height `h`. With the
    // surface at 10, the avatar at 3 and a height of 4, the depth is 7 and the water is deep; with
    // the avatar at 8 the depth is 2 and the water only slows it.
    const float d = waterY - avatarY;
    const float h = KeyFloat(avatar, dkHeight, 0.0f);
    const float margin = state == AV_STATE_AIRBORNE ? kFallMargin : 0.0f;
    if (d >= h + margin) {
        AvPutU32(avatar, dkWaterObject, uint32_t(water->GetID()));
        AvPutU32(avatar, dkIgnoreGravity, 1);
        AvPutF32(avatar, dkForwardHeightAdj, h - 1.0f);
        // A frozen avatar must end up frozen again. The state therefore passes through SWIM and
        // back, and the avatar is put at swimming height here, since the animation step does that
        // only in the swimming state. A previous state of SWIM skips this.
        if (state == AV_STATE_FROZEN) {
            if (avatar->HasKey(dkRestoreHud)) {
                AvPutU32(avatar, dkIgnoreGravity, 0);
            } else if (KeyNumber(avatar, dkAvatarPreviousState, 0) != AV_STATE_SWIM) {
                SetAvatarState(AV_STATE_SWIM, false);
                SetAvatarState(AV_STATE_FROZEN, false);
                MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
                at.y = waterY - h;
                PlaceAvatar(at);
            }
            return;
        }
        if (state == AV_STATE_AIRBORNE)
            SnSoundManager::PlayDefault(kSplashSound, avatar);
        if (!avatar->HasKey(dkInSub))
            SetAvatarState(AV_STATE_SWIM, false);
        // For a surface at 10, an avatar at 3 and a height of 4 this stores a depth of 3 and a
        // target height of 6, which the swimming animation step applies. At exactly swimming depth
        // it stores 0, and no move is needed.
        AvPutF32(avatar, dkSwimDepth, d - h);
        AvPutF32(avatar, dkNewYPosition, waterY - h);
        AvPutU32(avatar, dkInputEnabled, 1);
    } else if (state != AV_STATE_FROZEN && waterY > avatarY) {
        // Shallow water shares the slime flag, so the movement step halves the forward speed and
        // the animation step chooses the slime walk.
        AvPutU32(avatar, dkOnSlime, 1);
    }
}

// The avatar picks up a collectible.
void Collect(ObPosition* avatar, ObPosition* item) {
    // Collision goes off first, so that a further contact does not collect and count the same item
    // again.
    item->SetCollideObjects(false);
    if (auto* draw = dynamic_cast<ObDraw*>(item))
        draw->SetVisibility(false);
    // The item is hidden now; if it stayed the picked object, the cursor and the click check would
    // still act on it.
    if (GetPickedObject() == item)
        ClearPickedObject();
    if (KeyNumber(item, kInventoryItem, 0) != 0 && AvatarInventory != nullptr)
        AvatarInventory->AddItem(item->GetType(), 1);
    if (item->HasKey(GsAppKeys::dkChildren)) {
        const uint32_t count = item->GetChildCount();
        // The array holds 16 children. With more than that none is hidden, as the count is tested
        // before the array is filled.
        if (count > 0 && count <= 16) {
            ObBase* children[16];
            if (item->GetChildren(children, 16) == 0)
                for (uint32_t i = 0; i < count; ++i)
                    if (auto* draw = dynamic_cast<ObDraw*>(children[i]))
                        draw->SetVisibility(false);
        }
    }
    if (item->HasKey(dkSoundID))
        SnSoundManager::PlayDefault(uint32_t(KeyNumber(item, dkSoundID, 0)), item);
    if (RsResourceManager::GetCurrentLevelID() == kLevelMountain)
        AvPutU32(avatar, kCollectedInLevel10, 1);
    if (item->HasKey(dkActivationDistance))
        AppReleasePendingDrawObjects();
    if (item->HasKey(AV_KEY_SCORED))
        AvPutS32(avatar, AV_KEY_SCORED, int32_t(KeyNumber(item, AV_KEY_SCORED, 0)));
    // Scavenger items are taken off the quest manager's list and end here, so they do not add to
    // the catch counts below.
    if (item->HasKey(GsQuestKeys::dkScavengerHunt)) {
        if (CurrentQuestManager != nullptr)
            CurrentQuestManager->RemoveScavengerObject(
                int32_t(KeyNumber(item, GsAppKeys::dkObjID, -1)));
        return;
    }
    if (CurrentQuestManager == nullptr || !CurrentQuestManager->IsQuestRunning())
        return;
    ObBase* parent = item->GetParent();
    // Catches are counted per type of the item's parent, and the count is kept on the avatar under
    // that type key. Items without a parent share the key 0xFFFFFFFF.
    const uint32_t typeKey = parent != nullptr ? parent->GetTypeKey() : 0xFFFFFFFFu;
    // A missing count reads as 0, so the first catch stores 1. The new total, not the single
    // catch, goes to the quest manager.
    const uint32_t count = uint32_t(KeyNumber(avatar, typeKey, 0)) + 1;
    AvPutU32(avatar, typeKey, count);
    if (KeyNumber(item, dkShowCountdown, 0) == 1)
        MainInterfaceCountDown();
    const bool taken =
        CurrentQuestManager->NotifyEvent(UtDictKeyConst("Catch"), typeKey, int32_t(count), -1);
    // Read again after the notification, which may have moved the avatar to another state. During
    // a slide or zipline ride the finished tasks are not processed here.
    const uint32_t state = GetAvatarState();
    if (taken && state != AV_STATE_SLIDE && state != AV_STATE_ZIPLINE)
        CurrentQuestManager->ProcessCompletedTasks();
}

} // namespace

int32_t AvatarPhysics::ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                              int16_t otherPart, R0Matrix* proposed) {
    // Each contact gets at most one special response, the first that matches, so an object with
    // both the water and the collectible key acts as water. The base class then handles the
    // contact in every case, and its result is returned.
    if (object != nullptr && other != nullptr && other->IsActive()) {
        const uint32_t state = GetAvatarState();
        if (other->HasKey(AV_KEY_WATER)) {
            TouchWater(object, other, state);
        } else if (other->HasKey(dkJumpPadTarget)) {
            LaunchAvatarFromPad(other);
        } else if (other->HasKey(AV_KEY_TUNNEL)) {
            if (CastVerticalRayAtObject(object, other, kTunnelRayHeight, nullptr) == GS_RAY_HIT)
                AvPutU32(other, dkTunnelCollision, other->GetType());
        } else if (other->HasKey(AV_KEY_COLLECTIBLE)) {
            Collect(object, other);
        } else if (other->HasKey(AV_KEY_SCORED) && KeyNumber(other, dkInteractive, 1) != 0) {
            // Turning collision off makes the object score once. An object without dkInteractive
            // counts as interactive; a value of 0 leaves it solid and unscored.
            other->SetCollideObjects(false);
            AvPutS32(object, AV_KEY_SCORED, int32_t(KeyNumber(other, AV_KEY_SCORED, 0)));
            AvPutU32(object, kScoredObjectId, uint32_t(other->GetID()));
        }
    }
    return MovementPhysics::ProcessObjectCollision(object, part, other, otherPart, proposed);
}

// ---- Input ----

int32_t GetScreenEdgeZone() {
    ObCamera* camera = GrGraphicsManagerGetChannelCamera(0);
    if (camera == nullptr)
        return 0;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    // Without a camera or a viewport the answer is 0, the same as for the middle of the screen, so
    // callers take it as no edge.
    if (camera->GetViewportRect(&top, &bottom, &left, &right) != 0)
        return 0;
    const int32_t x = R0MouseGetX();
    const int32_t width = right - left + 1; // the rectangle is inclusive
    if (x < AV_EDGE_ZONE)
        return -1;
    if (x > width - AV_EDGE_ZONE)
        return 1;
    return 0;
}

void AvatarClickWalkCheck(ObBase* object) {
    if (R0MouseGetState() != int32_t(kMouseUsable) ||
        (R0MouseGetButtonsPressed() & kLeftButton) == 0)
        return;
    // Only a ready avatar leaves a click on a clickable object to that object's own handling. In
    // other states the click goes on to the walk, whatever lies under the pointer.
    if (GetAvatarState() == AV_STATE_READY) {
        ObBase* picked = GetPickedObject();
        ClickCallback callback = nullptr;
        float reach = 0;
        if (picked != nullptr &&
            (picked->HasKey(dkClickable) || FindClickObject(picked->GetID(), &callback, &reach)))
            return;
    }
    // A press in the edge zones turns the avatar, so it must not start a walk as well.
    if (GetScreenEdgeZone() != 0)
        return;
    (void)object;
    ClickToWalk();
}

int32_t AvatarKeyboardProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    // The keys are off, but the mouse must still make the avatar walk, so the click check runs on
    // this path too.
    if (AvatarKeyboardDisabled) {
        AvatarClickWalkCheck(object);
        return OB_RESULT_GO_ON;
    }
    // A request above 4 is still to be carried out; the keys leave it alone, and only the click
    // check at the end runs.
    if (RequestedState(object) <= 4) {
        // The default for this call. A walking key or the space key further down replaces it, so
        // the order of these writes decides which request stands.
        if (GetAvatarState() != AV_STATE_KEY_WALK)
            RequestState(object, AV_STATE_READY);
        if (KeyboardUsable() && ConsoleState <= 1) {
            const bool fast = KeyNumber(object, dkFastToggle, 0) == 1;
            if ((R0KeyboardKeyReleased(R0_VK_LCONTROL) || R0KeyboardKeyReleased(R0_VK_RCONTROL)) &&
                (CheatFlags & CheatBoost) != 0) {
                // The toggle flips when the control key is released, which happens once per press;
                // testing for a key held down would flip it on every call.
                const uint32_t toggled = fast ? 0 : 1;
                AvPutU32(object, dkFastToggle, toggled);
                if (TUTREC* keeper = GetGlobalTUTREC())
                    keeper->SetUserValue(UtString(GsThisProduct), UtString("FastToggle"),
                                         UtVariant(toggled), -1, false);
            }
            // Read again because the toggle may just have changed. A value of 1 selects the slow
            // speeds for walking and strafing.
            const bool slow = KeyNumber(object, dkFastToggle, 0) == 1;
            const float walk = slow ? AV_WALK_SPEED_SLOW : AV_WALK_SPEED;
            const float strafe = slow ? AV_STRAFE_SPEED_SLOW : AV_STRAFE_SPEED;
            const float turn = KeyFloat(object, dkRotForce, AV_TURN_RATE);
            const bool strafing =
                (R0MouseGetButtons() & kRightButton) != 0 && (CheatFlags & CheatStrafe) != 0;
            bool walking = false;
            // Two ways of steering. Without the camera-relative setting, left and right turn the
            // avatar and up and down move it along its facing. With it, the keys name directions
            // on the screen: the avatar is faced that way and walks forward.
            if (!AvatarCameraRelativeKeys) {
                if (Down(GS_VK_UP, GS_VK_W)) {
                    AvPutF32(object, dkFrwdMove, walk);
                    walking = true;
                }
                // Written after the up key, so walking back wins when both are held. The backward
                // speed ignores the slow toggle.
                if (Down(GS_VK_DOWN, GS_VK_S)) {
                    AvPutF32(object, dkFrwdMove, -AV_WALK_SPEED);
                    walking = true;
                }
                if (Down(GS_VK_LEFT, GS_VK_A)) {
                    if (strafing)
                        AvPutF32(object, dkHorzMove, -strafe);
                    else
                        AvPutF32(object, dkYRotate, turn);
                    walking = true;
                }
                if (Down(GS_VK_RIGHT, GS_VK_D)) {
                    if (strafing)
                        AvPutF32(object, dkHorzMove, strafe);
                    else
                        AvPutF32(object, dkYRotate, -turn);
                    walking = true;
                }
            } else if (ObPosition* avatar = GsAsPosition(object);
                       avatar != nullptr && CurrentCamera != nullptr) {
                MpVector3D facing = CurrentCamera->GetOrientationAtVec();
                // The height is dropped and the rest brought to unit length, so a camera looking
                // down at the avatar neither tilts it nor weakens the up and down keys against
                // left and right.
                facing.y = 0;
                const float flat = Length(facing);
                if (flat > 0.0001f)
                    facing = facing * (1.0f / flat);
                MpVector3D wanted(0, 0, 0);
                if (Down(GS_VK_UP, GS_VK_W))
                    wanted = wanted + facing;
                if (Down(GS_VK_DOWN, GS_VK_S))
                    wanted = wanted - facing;
                if (Down(GS_VK_LEFT, GS_VK_A))
                    wanted = wanted + Cross(facing, MpVector3D(0, 1, 0));
                if (Down(GS_VK_RIGHT, GS_VK_D))
                    wanted = wanted + Cross(facing, MpVector3D(0, -1, 0));
                const float length = Length(wanted);
                // Opposite keys cancel to a zero vector and the avatar stays put. Up with left
                // gives a length of about 1.41, scaled back to 1, so the diagonal sets only the
                // facing and the speed stays the same.
                if (length > 0.0001f) {
                    avatar->SetOrientation(wanted * (1.0f / length), MpVector3D(0, 1, 0));
                    AvPutF32(object, dkFrwdMove, walk);
                    walking = true;
                }
            }
            if (walking) {
                RequestState(object, AV_STATE_KEY_WALK);
                if (!AvatarCameraRelativeKeys && CurrentTutorialManager != nullptr)
                    CurrentTutorialManager->StartTutorialByName(kGroundViewTutorial, false, false);
            }
            // Space next to a swing object replaces the walking request made just above. Without
            // such an object the same key, held down, kicks the pet's ball.
            if (R0KeyboardKeyPressed(GS_VK_SPACE) && object->HasKey(dkSwingObject)) {
                RequestState(object, AV_STATE_SWING);
            } else {
                if (R0KeyboardKeyDown(GS_VK_SPACE) && PetPlaysBall())
                    TryKickBall();
                // Runs after all the direction keys, so it doubles the final value, backward speed
                // included. The movement step applies its own factors on top and then the speed
                // limit.
                if ((CheatFlags & CheatBoost) != 0 && object->HasKey(dkFrwdMove))
                    AvPutF32(object, dkFrwdMove, KeyFloat(object, dkFrwdMove, 0.0f) * 2.0f);
            }
            if ((CheatFlags & CheatFlying) != 0 && R0KeyboardKeyDown(R0_VK_LSHIFT)) {
                MovementPhysics* module = ModuleOf(object);
                MovementEntity* record =
                    module != nullptr ? MovementPhysics::GetPhysicsEntity(GsAsPosition(object))
                                      : nullptr;
                // Lift is added while the upward speed is below 20 and is scaled by the frame
                // time: with a gravity of 10 and a frame of 0.1 seconds it adds 2.5. The test
                // comes before the addition, so the last one may carry the speed a little past 20.
                if (record != nullptr && record->velocity.y < kFlyLiftLimit)
                    record->velocity.y +=
                        module->gravity * kFlyLiftFactor * EvEventManager::GetSecondsDiff();
            }
            const bool moving = RequestedState(object) == AV_STATE_KEY_WALK ||
                                KeyFloat(object, dkYRotate, 0.0f) != 0.0f;
            // The camera reset waits for the first movement by keys and clears its own request, so
            // it happens once and not on each frame of the walk.
            if (KeyNumber(object, dkResetCamera, 0) == 1 && moving) {
                ResetCameraSettings(false, false);
                AvPutU32(object, dkResetCamera, 0);
                if (CurrentCamera != nullptr)
                    AvPutU32(CurrentCamera, kCameraWalkReset, 1);
            }
            // Walking or turning by keys, the follow camera trails the avatar.
            if (moving)
                CameraTargetID = uint32_t(object->GetID());
        }
    }
    AvatarClickWalkCheck(object);
    return OB_RESULT_GO_ON;
}

int32_t AvatarAirKeysProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    // In the air the keys turn the avatar or catch a swing; they set no forward speed, so the
    // velocity it took off with is not replaced from here.
    if (!AvatarKeyboardDisabled && KeyboardUsable() && ConsoleState < 3) {
        const float turn = KeyFloat(object, dkRotForce, AV_TURN_RATE);
        if (Down(GS_VK_LEFT, GS_VK_A))
            AvPutF32(object, dkYRotate, turn);
        if (Down(GS_VK_RIGHT, GS_VK_D))
            AvPutF32(object, dkYRotate, -turn);
        if (R0KeyboardKeyPressed(GS_VK_SPACE) && object->HasKey(dkSwingObject))
            RequestState(object, AV_STATE_SWING);
    }
    AvatarClickWalkCheck(object);
    return OB_RESULT_GO_ON;
}

int32_t AvatarSwimKeysProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    if (!AvatarKeyboardDisabled && KeyboardUsable() && ConsoleState < 3) {
        float swim = KeyFloat(object, dkSwimMove, 0.0f);
        const float decay = 3.0f * EvEventManager::GetSecondsDiff();
        // The speed runs down by 3 per second towards zero from either side: 10 becomes 9.7 after
        // 0.1 seconds. The fmax and fmin stop it at zero, so a long frame cannot turn it round.
        swim = swim > 0 ? std::fmax(0.0f, swim - decay) : std::fmin(0.0f, swim + decay);
        // Takes the last small remainder away so that the avatar comes to rest.
        if (std::fabs(swim) <= 0.05f)
            swim = 0.0f;
        const float adjust = KeyFloat(object, dkSpeedAdjustment, 0.0f);
        // A held key sets the full speed again over the value that has run down, so the decay
        // shows only after the key is released.
        if (Down(GS_VK_UP, GS_VK_W))
            swim = adjust + 10.0f;
        if (Down(GS_VK_DOWN, GS_VK_S))
            swim = -(adjust + 10.0f);
        AvPutF32(object, dkSwimMove, swim);
        AvPutF32(object, dkFrwdMove, swim);
        const float turn = KeyFloat(object, dkRotForce, AV_TURN_RATE);
        const bool strafing =
            (R0MouseGetButtons() & kRightButton) != 0 && (CheatFlags & CheatStrafe) != 0;
        if (Down(GS_VK_LEFT, GS_VK_A)) {
            if (strafing)
                AvPutF32(object, dkHorzMove, -7.5f);
            else
                AvPutF32(object, dkYRotate, turn);
        }
        if (Down(GS_VK_RIGHT, GS_VK_D)) {
            if (strafing)
                AvPutF32(object, dkHorzMove, 7.5f);
            else
                AvPutF32(object, dkYRotate, -turn);
        }
        if (GetAvatarState() == AV_STATE_SCUBA && R0KeyboardKeyPressed(GS_VK_SPACE) &&
            object->HasKey(dkSwingObject))
            RequestState(object, AV_STATE_SWING);
        // Only the forward key gets the factor. dkSwimMove keeps the plain speed; otherwise the
        // boosted value would be the starting point of the next frame's decay.
        if ((CheatFlags & CheatBoost) != 0)
            AvPutF32(object, dkFrwdMove, swim * 4.0f);
    }
    AvatarClickWalkCheck(object);
    return OB_RESULT_GO_ON;
}

int32_t AvatarEdgeTurnProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    // While a modal screen is up, the edges neither turn the avatar nor show the turning cursors.
    if (MainInterfaceModalScreenShown()) {
        SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
        return OB_RESULT_GO_ON;
    }
    const int32_t zone = GetScreenEdgeZone();
    const bool held = (R0MouseGetButtons() & kLeftButton) != 0;
    const float turn = KeyFloat(object, dkRotForce, AV_TURN_RATE);
    if (zone != 0) {
        SetCursorImage(GsCursorHandle(zone < 0 ? GS_CURSOR_LEFT : GS_CURSOR_RIGHT));
        if (held) {
            // The left edge gives a positive turn and the right edge a negative one, the same
            // signs as the keys.
            AvPutF32(object, dkYRotate, zone < 0 ? turn : -turn);
            AvatarEdgeTurn = true;
        }
    } else {
        AvPutF32(object, dkYRotate, 0.0f);
    }
    if (AvatarEdgeTurn) {
        PlayEntryEndless(object, AV_ANIM_IDLE);
        PutOffFaceFidget();
    }
    return OB_RESULT_GO_ON;
}

int32_t AvatarCursorProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    if (R0MouseGetDX() != 0 || R0MouseGetDY() != 0)
        PutOffFaceFidget();
    // At the edges AvatarEdgeTurnProc chooses the cursor; setting one here would replace its
    // arrow.
    if (GetScreenEdgeZone() != 0)
        return OB_RESULT_GO_ON;
    int32_t cursor = GS_CURSOR_WALK;
    // The order of the tests decides for objects with several keys: a character shows the talk
    // cursor even when it is clickable too. A picked object that matches none of them gets the
    // door.
    if (ObBase* picked = GetPickedObject()) {
        const uint32_t type = picked->GetType();
        if (picked->HasKey(dkNPCObj)) {
            cursor = GS_CURSOR_TALK;
            WaveAtTheChild(picked);
        } else if (picked->HasKey(dkClickable))
            cursor = GS_CURSOR_STAR;
        else if (picked->HasKey(AV_KEY_COLLECTIBLE) || type == 0x20400082 ||
                 picked->HasKey(dkMailBoxAlert) || picked->HasKey(dkBuildObject) ||
                 type == 0x2040006A)
            cursor = GS_CURSOR_BUILD;
        else
            cursor = GS_CURSOR_DOOR;
    } else if (MainInterfaceModalScreenShown()) {
        cursor = GS_CURSOR_ARROW;
    } else {
        MpVector3D ground;
        // Without ground under the pointer within 200 units there is nowhere to walk to, and the
        // cursor says so.
        if (PickGroundUnderMouse(kCursorGroundRange, nullptr, &ground, nullptr) != GS_RAY_HIT) {
            cursor = GS_CURSOR_INVALID;
        } else if (CurrentCamera != nullptr && CurrentCameraIndex == FOLLOW_CAMERA_INDEX) {
            int32_t x = 0, y = 0;
            ObPosition* avatar = GsAsPosition(object);
            // Under the follow camera, a pointer lower on the screen than the avatar's own
            // position gets the down cursor. If the position cannot be projected, the walk cursor
            // stays.
            if (avatar != nullptr &&
                CurrentCamera->WorldToScreen(avatar->GetPositionVec(OB_SPACE_WORLD), &x, &y,
                                             nullptr) == 0 &&
                R0MouseGetY() > y)
                cursor = GS_CURSOR_DOWN;
        }
    }
    SetCursorImage(GsCursorHandle(cursor));
    return OB_RESULT_GO_ON;
}

int32_t AvatarGroundFlagProc(ObBase* object, uint32_t) {
    if (MovementPhysics* module = ModuleOf(object))
        AvPutU32(object, dkGroundContact, module->grounded);
    return OB_RESULT_GO_ON;
}

int32_t AvatarWhistleProc(ObBase* object, uint32_t) {
    if (object != nullptr && KeyNumber(object, dkAvatarSignal, 0) == 1)
        AvPutU32(object, dkAvatarSignal, 0);
    return OB_RESULT_GO_ON;
}

int32_t SelectFootstepSound(ObBase* object, uint8_t red) {
    if (object == nullptr)
        return -1;
    const bool running = KeyFloat(object, dkXZSpeed, 0.0f) >= kRunSpeed;
    const bool light = red >= kLightGround;
    static constexpr UtKeyId kWalkLight[] = {0xF8BAB2A3};
    static constexpr UtKeyId kWalkDark[] = {0x46258806, 0x7A0A3280};
    static constexpr UtKeyId kRunLight[] = {0x5D5C807E};
    static constexpr UtKeyId kRunDark[] = {0xE3C3BADB, 0x82CD7ADB};
    const UtKeyId* keys =
        running ? (light ? kRunLight : kRunDark) : (light ? kWalkLight : kWalkDark);
    // Must match the lengths of the tables above, as the chosen pointer no longer carries its
    // size: one key for light ground, two for dark.
    const size_t count = light ? 1 : 2;
    UtKeyId chosen = 0;
    bool found = false;
    // The loop does not stop at the first match, so when the object has both dark-ground keys the
    // second one is used.
    for (size_t i = 0; i < count; ++i) {
        if (object->HasKey(keys[i])) {
            chosen = keys[i];
            found = true;
        }
    }
    if (!found)
        return -1;
    const uint32_t resource =
        RsResourceManager::GetResourceID(uint32_t(KeyNumber(object, chosen, 0)));
    if (resource == 0xFFFFFFFFu)
        return -1;
    // Steps through the variants in turn: with a first resource of 100 and a counter of 7 the
    // sound is 102. The counter moves on only when a sound is returned.
    const int32_t sound = int32_t(resource + AvatarFootstepCounter % kFootstepVariants);
    ++AvatarFootstepCounter;
    return sound;
}

int32_t AvatarFootstepProc(ObBase* object, uint32_t) {
    if (object == nullptr || KeyNumber(object, dkStepRequest, 0) != 1)
        return OB_RESULT_GO_ON;
    // Cleared before the checks below, so a request made in the air or on silent ground is used up
    // and does not sound later.
    AvPutU32(object, dkStepRequest, 0);
    MovementPhysics* module = ModuleOf(object);
    ObPosition* avatar = GsAsPosition(object);
    if (module == nullptr || !module->grounded)
        return OB_RESULT_GO_ON;
    // The zeros stand when there is no world object; a red of 0 then selects the dark-ground
    // sounds.
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    if (auto* world = GsAsPosition(RsResourceManager::GetWorldObject()))
        world->GetGroundColorBytes(avatar->GetPositionVec(OB_SPACE_WORLD), &red, &green, &blue,
                                   &alpha);
    const int32_t sound = SelectFootstepSound(object, red);
    if (sound < 0)
        return OB_RESULT_GO_ON;
    if (object->HasKey(dkStep3D)) {
        SnSoundManager::PlayDefault(uint32_t(sound), avatar);
        return OB_RESULT_GO_ON;
    }
    if (SnSoundManager::IsPlaying(AvatarFootstepChannel) == 0) {
        // The call gets the address of a copy, so whatever it writes there cannot move
        // AvatarFootstepChannel off its two channels.
        uint16_t channel = AvatarFootstepChannel;
        SnSoundManager::PlaySound(uint32_t(sound), &channel, SN_SETTINGS_OF_SOUND,
                                  SN_PRIORITY_OF_SOUND, true, nullptr);
    }
    // Changes over even when the channel was busy and this step stayed silent, so the next step
    // tries the other channel.
    AvatarFootstepChannel =
        AvatarFootstepChannel == kFootstepChannelA ? kFootstepChannelB : kFootstepChannelA;
    return OB_RESULT_GO_ON;
}

int32_t AvatarLandingProc(ObBase* object, uint32_t) {
    MovementPhysics* module = ModuleOf(object);
    ObPosition* avatar = GsAsPosition(object);
    MovementEntity* record =
        module != nullptr ? MovementPhysics::GetPhysicsEntity(avatar) : nullptr;
    // Ground contact alone is not a landing: right after a jump the avatar may still be grounded
    // with an upward velocity. Both the velocity before and the one now must have stopped rising.
    if (record == nullptr || !module->grounded || record->previousVelocity.y > 0.0f ||
        record->velocity.y >= kStillSpeed)
        return OB_RESULT_GO_ON;
    SetAvatarState(AV_STATE_READY, false);
    PlayAnimByName(object, AvatarAnimTable[AV_ANIM_LAND], 0.0f, kBlendMs, 0, 1.0f);
    const MpVector3D facing = avatar->GetOrientationAtVec();
    // The landing carries on into a short walk to the point one facing vector ahead, with the same
    // facing at its end.
    WalkAvatarTo(avatar->GetPositionVec(OB_SPACE_WORLD) + facing, facing, facing, AV_WALK_PATH, 1);
    return OB_RESULT_GO_ON;
}

void EndAvatarSwim() {
    if (AvatarAnim == nullptr)
        return;
    // Deep water turned gravity off; it has to come back together with the change of state, or the
    // avatar would hang where it stopped swimming.
    AvPutU32(AvatarAnim, dkIgnoreGravity, 0);
    SetAvatarState(AV_STATE_READY, false);
}

int32_t AvatarSwimBottomProc(ObBase* object, uint32_t) {
    MovementPhysics* module = ModuleOf(object);
    if (module != nullptr && module->groundDistance <= 0.0f)
        EndAvatarSwim();
    return OB_RESULT_GO_ON;
}

// ---- Animations ----

int32_t AvatarAnimProc(ObBase* object, uint32_t) {
    auto* anim = dynamic_cast<ObAnim*>(object);
    if (anim == nullptr)
        return OB_RESULT_GO_ON;
    // The camera sets this key on what it hides. Erasing it uses the mark up, and for that call
    // the avatar's effects are not switched back on.
    if (object->HasKey(dkCollided))
        object->Erase(dkCollided);
    else if (!object->HasKey(GsAppKeys::dkIgnoreVisibility))
        SetAvatarEffectsVisible(true);
    const uint32_t state = GetAvatarState();
    switch (state) {
    case AV_STATE_READY:
        if (Finished(anim, AvatarAnimTable[AV_ANIM_LAND]) ||
            Finished(anim, AvatarAnimTable[AV_ANIM_PET_KICK]))
            PlayEntryEndless(object, AV_ANIM_IDLE);
        // Walking and slime scale the animation by speed; back at rest the idle must run at its
        // normal pace again.
        anim->SetAnimTimeScale(1.0f);
        break;
    case AV_STATE_KEY_WALK: {
        MovementPhysics* module = ModuleOf(object);
        ObPosition* avatar = anim;
        MovementEntity* record =
            module != nullptr ? MovementPhysics::GetPhysicsEntity(avatar) : nullptr;
        MpVector3D local = record != nullptr ? record->velocity : MpVector3D(0, 0, 0);
        // In the avatar's own axes z is forward and x is sideways, so the tests below hold
        // whichever way it faces.
        avatar->TransformDirectionByInverseWorld(&local);
        const float forward = local.z;
        const bool still = std::fabs(forward) < kStillSpeed && std::fabs(local.x) < kStillSpeed;
        const bool onSlime = KeySet(object, dkOnSlime);
        const bool onIce = KeySet(object, dkOnIce);
        if (still) {
            // The choices run from special to plain: a hit against something in front, then a
            // turn, then the idle. Each is tried only when the one before did not start, so a
            // model without those animations still stands idle.
            bool started = false;
            if (KeyNumber(object, dkForwardContact, 0) == 2)
                started =
                    PlayAnimByName(object, UtDictKeyConst("Hit"), 0.0f, kBlendMs, 0, 1.0f) >= 0;
            const float turn = KeyFloat(object, dkYRotate, 0.0f);
            if (!started && turn != 0.0f)
                started = AppQueryObjectAnim(object,
                                             turn > 0 ? UtDictKeyConst("IdleTurnLeft")
                                                      : UtDictKeyConst("IdleTurnRight"),
                                             -1);
            if (!started)
                PlayEntryEndless(object, AV_ANIM_IDLE);
        } else if (onSlime) {
            AppQueryObjectAnim(object, AvatarAnimTable[AV_ANIM_WALK_SLIME], -1);
            anim->SetAnimTimeScale(0.11f * std::fabs(forward));
        } else if (!onIce) {
            int32_t current = 0;
            anim->GetAnimKey(&current);
            const bool walkOrRun = uint32_t(current) == AvatarAnimTable[AV_ANIM_WALK] ||
                                   uint32_t(current) == AvatarAnimTable[AV_ANIM_RUN];
            // The walk or run follows the ground speed: 15 forward plays at 1.5 times the normal
            // pace. A sub-state other than 0 keeps the scale it has.
            if (walkOrRun) {
                if (GetAvatarSubState(object) == 0)
                    anim->SetAnimTimeScale(0.1f * std::fabs(forward));
            } else if (!AppQueryObjectAnim(object, AvatarAnimTable[AV_ANIM_WALK], -1)) {
                AppQueryObjectAnim(object, AvatarAnimTable[AV_ANIM_RUN], -1);
            }
        }
        // Further from the ground than twice the snap distance, the avatar is falling: with a snap
        // distance of 0.5 that begins above 1. The flying cheat leaves the ground on purpose and
        // is excepted.
        if (module != nullptr && module->groundDistance > 2.0f * module->snapDistance &&
            (CheatFlags & CheatFlying) == 0)
            SetAvatarState(AV_STATE_AIRBORNE, true);
        break;
    }
    case AV_STATE_IDLE_ANIM:
        anim->SetAnimTimeScale(1.0f);
        break;
    case AV_STATE_PET_KICK:
    case AV_STATE_WHISTLE:
    case AV_STATE_WAVE: {
        // Indexed by the state less AV_STATE_PET_KICK, so the three states must keep consecutive
        // values in the order of these entries.
        static constexpr uint32_t kEntries[] = {10, 14, 13}; // PetKick, Whistle, Wave
        if (Finished(anim, AvatarAnimTable[kEntries[state - AV_STATE_PET_KICK]]))
            RequestState(object, AV_STATE_READY);
        break;
    }
    case AV_STATE_SWING: {
        const uint32_t entry = AvatarSwingIndex;
        const uint32_t key = entry < AV_ANIM_COUNT ? AvatarAnimTable[entry] : 0;
        int32_t current = 0;
        const bool none =
            key == 0 || anim->GetAnimKey(&current) != OB_OK || uint32_t(current) != key;
        // An empty entry or another animation in place of the swing also ends the state; waiting
        // for a swing that is not playing would hold the avatar here.
        if (none || anim->GetAnimState() == kAnimFinished)
            RequestState(object,
                         uint32_t(KeyNumber(object, dkAvatarPreviousState, AV_STATE_READY)));
        break;
    }
    case AV_STATE_SWIM: {
        if (Finished(anim, UtDictKeyConst("SwimOut"))) {
            anim->MoveByXYZ(0, 0, 1.0f, OB_SPACE_OWN);
            break;
        }
        // Just in deep water: up at the swimming height (the water's surface
        // less the avatar's height). Dropping it on the ground below, the
        // bottom under deep water, would end the swim at once.
        if (KeyFloat(object, dkSwimDepth, 0.0f) != 0.0f) {
            // Cleared before the avatar is placed, so the move happens once per entry into the
            // water and later frames can change the height freely.
            AvPutF32(object, dkSwimDepth, 0.0f);
            if (object->HasKey(dkNewYPosition)) {
                MpVector3D at = anim->GetPositionVec(OB_SPACE_WORLD);
                at.y = KeyFloat(object, dkNewYPosition, at.y);
                PlaceAvatar(at);
            }
        }
        const bool moving = std::fabs(KeyFloat(object, dkXZSpeed, 0.0f)) >= kStillSpeed;
        const bool turning = KeyFloat(object, dkYRotate, 0.0f) != 0.0f;
        int32_t current = 0;
        anim->GetAnimKey(&current);
        if (!moving) {
            // A resting avatar changes to the idle only from the swimming stroke or while turning.
            // Other animations, such as the face fidget, are left to play out.
            if (uint32_t(current) == UtDictKeyConst("Swim")) {
                PlayEntryEndless(object, AV_ANIM_SWIM_IDLE);
                PutOffFaceFidget();
            } else if (turning) {
                PlayEntryEndless(object, AV_ANIM_SWIM_IDLE);
            }
        } else if (!KeySet(object, dkOnIce)) {
            AppQueryObjectAnim(object, UtDictKeyConst("Swim"), -1);
        }
        if (Finished(anim, UtDictKeyConst("SwimFaceFidg")))
            AppQueryObjectAnim(object, UtDictKeyConst("SwimFaceIdle"), -1);
        if (KeySet(object, dkOnSlime))
            anim->SetAnimTimeScale(0.11f * std::fabs(KeyFloat(object, dkSwimMove, 0.0f)));
        break;
    }
    case AV_STATE_SCUBA: {
        const bool moving = std::fabs(KeyFloat(object, dkXZSpeed, 0.0f)) >= kStillSpeed;
        const bool turning = KeyFloat(object, dkYRotate, 0.0f) != 0.0f;
        int32_t current = 0;
        anim->GetAnimKey(&current);
        if (!moving) {
            if (uint32_t(current) == UtDictKeyConst("Scuba") || turning) {
                // Models without the scuba animations fall back to the swimming ones, here and for
                // the stroke below.
                if (!AppQueryObjectAnim(object, UtDictKeyConst("ScubaIdle"), -1))
                    AppQueryObjectAnim(object, UtDictKeyConst("SwimIdle"), -1);
            }
        } else if (!AppQueryObjectAnim(object, UtDictKeyConst("Scuba"), -1)) {
            AppQueryObjectAnim(object, UtDictKeyConst("Swim"), -1);
        }
        int32_t now = current;
        // Compares the animation before and after the choice above, so the fidget is put off only
        // when the pose really changed.
        if (anim->GetAnimKey(&now) == OB_OK && now != current)
            PutOffFaceFidget();
        break;
    }
    case AV_STATE_REACTION:
        // A reaction has two parts: the swing that led to it plays out first, then the reaction
        // itself starts, and only the end of that one leads to the reward step below.
        if (Finished(anim, AvatarAnimTable[AV_ANIM_SWING_UP]) ||
            Finished(anim, AvatarAnimTable[AV_ANIM_SWING])) {
            PlayAvatarReaction(object);
        } else if (Finished(anim, AvatarAnimTable[AV_ANIM_REACTION])) {
            const int64_t mode = KeyNumber(object, dkRewardAnimMode, 0);
            if (mode == 0) {
                if (CurrentQuestManager != nullptr)
                    CurrentQuestManager->AfterStepReward();
            } else if (mode == 2) {
                SetAvatarState(AV_STATE_READY, false);
                ShowMainInterface(true);
            } else {
                RequestState(object,
                             uint32_t(KeyNumber(object, dkAvatarPreviousState, AV_STATE_READY)));
            }
            // Reached in each of the reward modes, so the camera settings are reset however the
            // reaction ends.
            ResetCameraSettings(true, false);
        }
        break;
    case AV_STATE_WALK_TO:
        AvPutF32(object, dkFrwdMove, 8.8f);
        break;
    case AV_STATE_CARRIED:
        if (Finished(anim, AvatarAnimTable[AV_ANIM_LAND])) {
            AvPutU32(object, dkIgnoreGravity, 0);
            PlayAnimByName(object, UtDictKeyConst("Dive"), 0.0f, kBlendMs, 0, 1.0f);
            // World place and facing are taken while the avatar still hangs on its carrier.
            // Removing it changes what its own coordinates are relative to, so both are set again
            // afterwards to keep it from jumping.
            const MpVector3D at = anim->GetPositionVec(OB_SPACE_WORLD);
            const MpVector3D facing = anim->GetOrientationAtVec();
            if (ObBase* carrier = anim->GetParent()) {
                carrier->RemoveChild(anim);
                anim->SetPosition(at, OB_SPACE_WORLD);
                anim->SetOrientation(facing, MpVector3D(0, 1, 0));
            }
            // The dive starts at 15 along the facing, with gravity already back on, so the avatar
            // travels in an arc and does not drop straight down.
            if (MovementEntity* record = MovementPhysics::GetPhysicsEntity(anim))
                record->velocity = facing * kDiveSpeed;
        }
        break;
    default:
        break;
    }
    return OB_RESULT_GO_ON;
}
