// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_builder.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_outfit.h"
#include "game/avatar/av_photo.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_standin_report.h"

#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"

// ---- Cameras ----

// Only its photo step is built.
void CameraFrameProc(ObCamera* camera) {
    GsStandinReport("CameraFrameProc", camera);
    if (PhotoCaptureRequest)
        CapturePhoto(camera);
}

int32_t CameraKeyboardProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CameraKeyboardProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t CameraMouseCheatProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CameraMouseCheatProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// ---- Avatar objects of the belongings and the mini-games ----

void ReleaseAvatarObject(ObBase* object, int32_t argument) {
    GsStandinReport("ReleaseAvatarObject", object, argument);
}

void SetAvatarLightMode(int32_t mode) {
    GsStandinReport("SetAvatarLightMode", nullptr, mode);
}

// ---- Avatar outfit ----

// Until the outfit is built the avatar is the animated object a test hands
// over.
ObAnim* CreateAvatarFromRecord(const UtString& valueName) {
    GsStandinReport("CreateAvatarFromRecord", &valueName);
    return reinterpret_cast<ObAnim*>(GsStandinAnswer("CreateAvatarFromRecord"));
}

void ReleaseAvatarParts(ObBase* body) {
    GsStandinReport("ReleaseAvatarParts", body);
}

int32_t AvatarFaceTexture(AvatarParts* list) {
    GsStandinReport("AvatarFaceTexture", list);
    return int32_t(GsStandinAnswer("AvatarFaceTexture"));
}

void DrawFacePart(AvatarParts* list, UtKeyId part) {
    GsStandinReport("DrawFacePart", list, int32_t(part));
}

void DrawClosedEyes(AvatarParts* list, UtKeyId part) {
    GsStandinReport("DrawClosedEyes", list, int32_t(part));
}

// ---- Dress-up screen ----

AvatarBuilder* CurrentAvatarBuilder = nullptr;

AvatarBuilder::AvatarBuilder() {
    GsStandinReport("AvatarBuilder::AvatarBuilder", this);
}

AvatarBuilder::~AvatarBuilder() {
    GsStandinReport("AvatarBuilder::~AvatarBuilder", this);
}

void AvatarBuilder::Populate() {
    GsStandinReport("AvatarBuilder::Populate", this);
}
