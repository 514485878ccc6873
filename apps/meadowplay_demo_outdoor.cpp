#include "apps/meadowplay_demo_outdoor.h"

#include "apps/meadowplay_demo.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_follow_camera.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_standin_report.h"
#include "tools/demo_content_outdoor.h"

#include <cmath>
#include <cstdint>

namespace {

using namespace AvCameraKeys;

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Once the set-up is reported the child walks the avatar ahead for a while;
// the follow camera trails it and then closes in behind it.
constexpr uint32_t kReportFrame = 2;
// The walk covers frames 3 to 32, after the report frame, so the report still shows the avatar
// where it started.
constexpr uint32_t kWalkEnd = kReportFrame + 30;
// Distance for one frame, not scaled by time: 30 steps of 0.1 move the avatar 3 units along its
// own z axis.
constexpr float kWalkStep = 0.1f;
// With the walk ending at frame 32, the line at frame 20 says "walking" and the one at frame 40
// "standing".
constexpr uint32_t kReportEvery = 20;

// Raised before it is tested, so the area's first frame is 1.
uint32_t g_areaFrame = 0;

// Where the follow camera is from the avatar: along the avatar's back and
// above it.
bool CameraPlace(float* behind, float* above) {
    // When either object is missing the result is false and the outputs keep the caller's values.
    ObCamera* camera = GameCamera(FOLLOW_CAMERA_INDEX);
    ObAnim* avatar = AvatarAnim;
    if (camera == nullptr || avatar == nullptr)
        return false;
    const MpVector3D offset =
        camera->GetPositionVec(OB_SPACE_WORLD) - avatar->GetPositionVec(OB_SPACE_WORLD);
    // The offset is projected on the avatar's forward vector and negated, so a camera at the back
    // gives a positive distance: ahead (0, 0, 1) and offset (0, 2, -5) give 5 behind and 2 above.
    // The height is the plain world y difference, whatever the avatar's tilt.
    const MpVector3D ahead = avatar->GetOrientationAtVec();
    *behind = -(offset.x * ahead.x + offset.y * ahead.y + offset.z * ahead.z);
    *above = offset.y;
    return true;
}

void ReportSetUp();

// The area's frames: the set-up's report once the objects' handlers have
// run (in the area's first frame), the walk, and the camera's place now and
// then.
int32_t Walk(ObBase*, uint32_t) {
    const uint32_t frame = ++g_areaFrame;
    if (frame == kReportFrame)
        ReportSetUp();
    ObAnim* avatar = AvatarAnim;
    if (avatar != nullptr && frame > kReportFrame && frame <= kWalkEnd)
        avatar->MoveBy(MpVector3D(0, 0, kWalkStep), OB_SPACE_OWN);
    float behind = 0, above = 0;
    if (frame % kReportEvery == 0 && CameraPlace(&behind, &above))
        MeadowplayDemoPrint("cameras: frame %u of the area, the avatar %s, the follow camera "
                            "%.2f behind and %.2f above it",
                            frame, frame <= kWalkEnd ? "walking" : "standing", double(behind),
                            double(above));
    return OB_RESULT_STAY;
}

const ObjectBehaviour kWalk[] = {Walk, nullptr};

// Both dust emitters, each of its own, and the walk marker.
bool HasEffects(ObAnim* avatar) {
    // Starts as null, so a missing key and an id that resolves to no object both count as a
    // missing emitter.
    ObBase* dust[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const UtDict::Iterator id =
            avatar->Find(i == 0 ? AvKeys::dkDustEmitterL : AvKeys::dkDustEmitterR);
        if (id != avatar->end())
            dust[i] = RsResourceManager::GetObject(int32_t(id->second.GetU32Const()));
    }
    // Comparing the two pointers catches both keys naming one and the same emitter.
    return dust[0] != nullptr && dust[1] != nullptr && dust[0] != dust[1] &&
           AvatarWalkMarker != nullptr;
}

void ReportSetUp() {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr) {
        MeadowplayDemoPrint("avatar: none was made");
        return;
    }
    // Only the finish of the set-up writes the never-underneath key.
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    MeadowplayDemoPrint(
        "avatar: 0x%08X %s at its start (%.2f, %.2f, %.2f), %s, %s, %s", uint32_t(avatar->GetID()),
        avatar->HasKey(AvKeys::dkNeverUnderneath) ? "finished" : "not finished", double(at.x),
        double(at.y), double(at.z), avatar->GetVisibility() != 0 ? "visible" : "hidden",
        CameraTargetID == uint32_t(avatar->GetID()) ? "followed by the camera" : "not followed",
        HasEffects(avatar) ? "with its dust emitters and walk marker" : "without its effects");
    ObCamera* follow = GameCamera(FOLLOW_CAMERA_INDEX);
    if (CurrentCamera == nullptr || follow == nullptr) {
        MeadowplayDemoPrint("cameras: no follow camera in the area");
        return;
    }
    uint32_t cameras = 0;
    for (uint32_t i = 0; i < GAME_CAMERA_COUNT; ++i)
        cameras += GameCamera(i) != nullptr ? 1 : 0;
    // The module is tested for null first, since a camera without a module would otherwise match
    // an area without one.
    MeadowplayDemoPrint("cameras: %u game cameras, camera 0x%08X current after the level base "
                        "(index %u)%s",
                        cameras, uint32_t(CurrentCamera->GetID()), CurrentCameraIndex,
                        CurrentCamera == follow && AreaCameraPhysics() != nullptr &&
                                follow->GetPhysicsModule() == AreaCameraPhysics()
                            ? ", moved by the follow camera's module"
                            : "");
    // The key only chooses the wording; the four settings are read from the camera the same way in
    // both cases.
    MeadowplayDemoPrint("cameras: %s: distance %.1f, height %.1f, speed %.1f, precision %.1f",
                        follow->HasKey(dkCamSlotSelected)
                            ? "the area's \"CameraDicts.ini\" section"
                            : "no \"CameraDicts.ini\" section for the area, the defaults",
                        double(GetCameraSetting(follow, dkCamDistance)),
                        double(GetCameraSetting(follow, dkCamOffsetY)),
                        double(GetCameraSetting(follow, dkCamSpeed)),
                        double(GetCameraSetting(follow, dkCamPrecision)));
}

} // namespace

void DemoOutdoorRow(LevelTableEntry* row) {
    // The row is the caller's own copy of the game's, so the game's table keeps its bindings. Each
    // count is cleared along with its pointer.
    row->recordBindings = nullptr;
    row->recordBindingCount = 0;
    row->instanceBindings = nullptr;
    row->instanceBindingCount = 0;
}

int32_t DemoOutdoorInit(LevelInitInfo* info) {
    // A background load makes no avatar and leaves the frame count alone.
    if (info->background != 0)
        return 0;
    // The avatar's outfit is still to come: the area's body stands for it.
    ObBase* body = RsResourceManager::CreateObject(DEMO_AVATAR_RECORD_ID);
    // The cast to ObAnim comes before the conversion to an integer, so the number is the address
    // of the ObAnim part; a failed creation or another type gives 0. The answer is set just for
    // Init_Level and put back to 0 after it, so later calls are not handed this body.
    GsStandinSetAnswer("CreateAvatarFromRecord",
                       reinterpret_cast<intptr_t>(dynamic_cast<ObAnim*>(body)));
    GameCameraIndex = FOLLOW_CAMERA_INDEX;
    Init_Level(kNone, kNone, kNone, kNone);
    GsStandinSetAnswer("CreateAvatarFromRecord", 0);
    // Starting from 0 on each activation gives a second visit its own report and walk.
    g_areaFrame = 0;
    // This object drives everything timed here: if it can't be made, the level still starts, but
    // without report, walk or periodic camera lines.
    if (ObBase* walker = RsResourceManager::CreateBaseObject()) {
        walker->SetBehaviourList(kWalk);
        EvEventManager::ActivateObject(walker);
    }
    return 0;
}

// Called before a level change and at shutdown when the outdoor area is the current level; it
// prints nothing if the avatar or the follow camera is missing.
void DemoOutdoorLastFrame() {
    float behind = 0, above = 0;
    ObCamera* follow = GameCamera(FOLLOW_CAMERA_INDEX);
    if (!CameraPlace(&behind, &above) || follow == nullptr)
        return;
    const float speed = GetCameraSetting(follow, dkCamSpeed);
    const float seconds = EvEventManager::GetSecondsDiff();
    // The share of the way closed in a frame is speed times frame time, capped at 1: speed 2 at
    // 0.05 s gives 0.100, while speed 30 would give 1.5 and is printed as 1.000.
    MeadowplayDemoPrint("cameras: the area's last frame (%u): the follow camera %.2f behind and "
                        "%.2f above the avatar, closing on %.1f behind and %.1f above by %.3f of "
                        "the way a frame (dkCamSpeed %.1f x %.4f s)",
                        g_areaFrame, double(behind), double(above),
                        double(GetCameraSetting(follow, dkCamDistance)),
                        double(GetCameraSetting(follow, dkCamOffsetY)),
                        double(std::fmin(speed * seconds, 1.0f)), double(speed), double(seconds));
}
