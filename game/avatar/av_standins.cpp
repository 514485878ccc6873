// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_photo.h"
#include "game/avatar/av_walk_to.h"
#include "game/shell/gs_standin_report.h"

#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"

// ---- Cameras ----

void CameraFrameProc(ObCamera* camera) {
    GsStandinReport("CameraFrameProc", camera);
}

int32_t CameraKeyboardProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CameraKeyboardProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t CameraMouseCheatProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CameraMouseCheatProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// ---- Arrival ----

int32_t AvatarArrivalProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("AvatarArrivalProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// ---- Avatar ----

int32_t FinishAvatarSetUp(ObBase* object) {
    GsStandinReport("FinishAvatarSetUp", object);
    return 0;
}

// Answers as the real response does, so that movers record what they touch.
int32_t ProcessWorldCollisionAsObject(MovementPhysics* module, ObPosition* object, int16_t part,
                                      ObPosition* other, int16_t otherPart, R0Matrix* proposed) {
    GsStandinReport("ProcessWorldCollisionAsObject", other);
    if (other != nullptr && other->GetClass() == OB_WORLD)
        return MP_HANDLED;
    return module->ProcessObjectCollision(object, part, other, otherPart, proposed);
}

ObBase* AvatarObject() {
    GsStandinReport("AvatarObject");
    return reinterpret_cast<ObBase*>(GsStandinAnswer("AvatarObject"));
}

void InitAvatar() {
    GsStandinReport("InitAvatar");
}

void SetUpAvatar() {
    GsStandinReport("SetUpAvatar");
}

void SetUpAvatarAt(MpVector3D position, MpVector3D) {
    // The position is the call's subject (valid while the observer runs).
    GsStandinReport("SetUpAvatarAt", &position);
}

uint32_t GetAvatarState() {
    GsStandinReport("GetAvatarState");
    return uint32_t(GsStandinAnswer("GetAvatarState"));
}

// ---- Photo capture ----

void ClearAreaPhotoRecords() {
    GsStandinReport("ClearAreaPhotoRecords");
}

// ---- Walk-to ----

bool WalkAvatarTo(MpVector3D target, MpVector3D, MpVector3D, uint32_t walkType,
                  uint32_t direction) {
    // The target is the call's subject (valid while the observer runs).
    GsStandinReport("WalkAvatarTo", &target, int32_t(walkType * 10 + direction));
    return GsStandinAnswer("WalkAvatarTo") != 0;
}
