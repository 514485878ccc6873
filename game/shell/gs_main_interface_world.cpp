// The world procedure of the in-world interface: the walk over the click
// registry that highlights, sounds and fires the objects under the mouse,
// and the registered objects' rollover sounds.
//
// A click goes to the front-most object under the mouse only. The callback
// of the walk is kept with the object it was taken for, and after the walk
// a click fires only for the object that is then the picked object (the
// nearest one along the mouse ray): a registered object in reach through the
// ordinary click, an out-of-reach object with dkClickable (clicked from any
// distance) with its own actions. So an object hidden behind a nearer one
// never fires, whichever of them was registered first.
#include "game/shell/gs_main_interface.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_movement.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_main_interface_local.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_tutorial_manager.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_variant.h"

using namespace MainInterfaceKeys;

namespace {

constexpr uint16_t kVoiceChannel = 1;
constexpr int32_t kMouseInView = 2;
constexpr uint32_t kChannelReleased = 0x2; // render channel 0's mouse flags
constexpr uint32_t kRolloverSpent = 0xFFFFFFFF;
constexpr uint32_t kNoSound = 0xFFFFFFFF;

bool AvatarMayClick() {
    const uint32_t state = GetAvatarState();
    return state == 1 || state == 17;
}

MpVector3D SelectionPoint(ObDraw* object) {
    MpVector3D point = object->GetPositionVec(OB_SPACE_WORLD);
    const UtDict::Iterator center = object->Find(GsInterfaceKeys::dkSelectCenter);
    if (center != object->end() && center->second.GetType() == UT_TYPE_VECTOR3D)
        point = center->second.GetMpVector3D();
    const UtDict::Iterator offset = object->Find(GsInterfaceKeys::dkSelectOffset);
    if (offset != object->end() && offset->second.GetType() == UT_TYPE_VECTOR3D)
        point = point + offset->second.GetMpVector3D();
    return point;
}

bool MayBeClicked(ObBase* object) {
    return !object->HasKey(dkInteractive) || GsKeyNumber(object, dkInteractive, 0) == 1 ||
           (CheatFlags & CheatAllObjects) != 0;
}

bool MouseMoved() {
    return R0MouseGetX() != CameraLastMouseX || R0MouseGetY() != CameraLastMouseY;
}

// The rollover sound of the object under the mouse: resolved from its name
// once, due 750 ms after the mouse moved, played once on a free voice
// channel.
void ServeRollover(ObBase* object) {
    if (object->HasKey(dkRolloverSoundName) && !object->HasKey(dkRolloverID)) {
        const uint32_t name = uint32_t(GsKeyNumber(object, dkRolloverSoundName, 0));
        (*object)[dkRolloverID] = UtVariant(RsResourceManager::GetResourceID(name));
    }
    if (!object->HasKey(dkRolloverID))
        return;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (!object->HasKey(dkRolloverTime)) {
        if (MouseMoved())
            (*object)[dkRolloverTime] = UtVariant(now + MAIN_INTERFACE_ROLLOVER_DELAY_MS);
        return;
    }
    const uint32_t due = uint32_t(GsKeyNumber(object, dkRolloverTime, kRolloverSpent));
    if (due == kRolloverSpent || !(now > due))
        return;
    (*object)[dkRolloverTime] = UtVariant(kRolloverSpent);
    const uint32_t sound = uint32_t(GsKeyNumber(object, dkRolloverID, kNoSound));
    if (sound != kNoSound && SnSoundManager::GetSoundID(kVoiceChannel) == kNoSound) {
        uint16_t channel = kVoiceChannel;
        SnSoundManager::PlaySound(sound, &channel, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND, true,
                                  nullptr);
    }
}

void StopRollover(ObBase* object) {
    if (object == nullptr || !object->HasKey(dkRolloverTime))
        return;
    object->Erase(dkRolloverTime);
    const uint32_t sound = uint32_t(GsKeyNumber(object, dkRolloverID, kNoSound));
    if (sound != kNoSound && SnSoundManager::IsPlaying(kVoiceChannel) &&
        SnSoundManager::GetSoundID(kVoiceChannel) == sound)
        SnSoundManager::Stop(kVoiceChannel);
}

int32_t Finish() {
    if (CurrentEngagementInterface != nullptr)
        CurrentEngagementInterface->Update();
    return OB_RESULT_GO_ON;
}

} // namespace

ObDraw* MainInterfaceLiveDrawable(int32_t objectId) {
    ObBase* object = RsResourceManager::GetObject(objectId);
    if (object == nullptr || (object->GetFlags() & (OB_FLAG_DEAD | OB_FLAG_KILLING)) != 0)
        return nullptr;
    return (object->GetClassMask() & ObClassMaskBit(OB_DRAW)) != 0 ? static_cast<ObDraw*>(object)
                                                                   : nullptr;
}

int32_t MainInterfaceWorldProc(ObBase*, uint32_t) {
    BrvMainInterface* self = CurrentMainInterface;
    if (self != nullptr && self->quitRequested)
        return OB_RESULT_STOP;
    ObBase* avatarObject = AvatarObject();
    ObPosition* avatar = (avatarObject != nullptr &&
                          (avatarObject->GetClassMask() & ObClassMaskBit(OB_POSITION)) != 0)
                             ? static_cast<ObPosition*>(avatarObject)
                             : nullptr;

    // The heads-up screen goes while the avatar takes no input.
    if (self != nullptr && avatar != nullptr) {
        const bool inputOn = GsKeyNumber(avatar, dkInputEnabled, 1) != 0;
        if (!inputOn && self->hud != nullptr && self->hud->GetChannelID() != -1) {
            self->ShowInterface(false, false);
            self->hiddenForInput = true;
        } else if (inputOn && self->hiddenForInput) {
            self->ShowInterface(true, false);
            self->hiddenForInput = false;
        }
    }

    if (R0MouseGetState() != kMouseInView)
        return Finish();
    const bool released = (GrGraphicsManagerGetChannelMouseFlags(0) & kChannelReleased) != 0;
    if (self == nullptr || avatar == nullptr || self->hud == nullptr ||
        self->hud->GetChannelID() == -1 || self->mode != MAIN_INTERFACE_MODE_WORLD) {
        if (released)
            AvatarEdgeTurn = false;
        return Finish();
    }

    const MpVector3D avatarAt = avatar->GetPositionVec(OB_SPACE_WORLD);
    const bool inEdgeZone = GetScreenEdgeZone() != 0;
    const bool mayClick = AvatarMayClick();
    // The in-reach entry picked last, and an out-of-reach dkClickable one.
    ObBase* pendingObject = nullptr;
    ClickCallback pending = nullptr;
    ObBase* farObject = nullptr;
    ClickCallback farCallback = nullptr;

    auto it = self->clickRegistry.begin();
    while (it != self->clickRegistry.end()) {
        const ClickEntry entry = *it;
        ++it;
        ObDraw* object = MainInterfaceLiveDrawable(entry.objectId);
        if (object == nullptr) {
            self->RemoveClickObject(entry.objectId);
            continue;
        }
        const MpVector3D point = SelectionPoint(object);
        const float distance = R0Vec3Distance(&avatarAt, &point);
        ObBase* before = GetPickedObject();
        if (entry.reach >= distance) {
            bool picked = false;
            if (MayBeClicked(object)) {
                picked = self->rolloverOn && !inEdgeZone
                             ? PickAndHighlightObject(object, MAIN_INTERFACE_PICK_LIMIT)
                             : PickObjectUnderMouse(object, MAIN_INTERFACE_PICK_LIMIT);
                if (picked)
                    MainInterfaceRegistryPick = true;
            }
            if (picked) {
                pendingObject = object;
                pending = entry.callback;
                if (self->rolloverOn)
                    ServeRollover(object);
                if (before != nullptr && before != object)
                    StopRollover(before);
            } else {
                StopRollover(object);
            }
            continue;
        }
        const bool picked = PickObjectUnderMouse(object, MAIN_INTERFACE_PICK_LIMIT);
        if (mayClick && picked && object->HasKey(dkClickable)) {
            farObject = object;
            farCallback = entry.callback;
        } else if (mayClick && picked && !inEdgeZone) {
            HighlightObject(object, false);
            if (self->rolloverOn)
                ServeRollover(object);
            if (before != nullptr && before != object)
                StopRollover(before);
        } else {
            UnhighlightObject(object, false);
            StopRollover(object);
        }
        if (picked)
            MainInterfaceRegistryPick = false;
    }

    ObBase* picked = GetPickedObject();
    if (released && ButtonLastItem == nullptr && picked != nullptr && mayClick) {
        if (picked == farObject) {
            StopRollover(picked);
            avatar->Erase(GsInterfaceKeys::dkWalkDestProc);
            if (farCallback != nullptr)
                farCallback();
            return OB_RESULT_GO_ON;
        }
        if (!AvatarEdgeTurn && !picked->HasKey(dkClickable) && pending != nullptr &&
            picked == pendingObject) {
            if (CurrentVoiceOverDisplay != nullptr)
                CurrentVoiceOverDisplay->StopVoice();
            StopRollover(picked);
            const int64_t upSound = GsKeyNumber(picked, dkMouseUpSoundID, -1);
            if (picked->HasKey(dkMouseUpSoundID) && uint32_t(upSound) != kNoSound)
                SnSoundManager::PlayDefault(uint32_t(upSound), nullptr);
            StopObjectFlashing(picked);
            avatar->Erase(GsInterfaceKeys::dkWalkDestProc);
            const int32_t pickedId = picked->GetID();
            const bool used = pending();
            // The callback may have killed the object or left the area.
            ObBase* clicked = MainInterfaceLiveDrawable(pickedId);
            if (used && CurrentTutorialManager != nullptr && clicked != nullptr)
                CurrentTutorialManager->OnObjectClicked(clicked);
            ClearPickedObject();
            return OB_RESULT_GO_ON;
        }
    }
    // A release that fired nothing, or ended an edge turn.
    if (released)
        AvatarEdgeTurn = false;
    return Finish();
}
