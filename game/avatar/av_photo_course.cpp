// The course of a photo: aiming and the shot, the flash wait, the end of
// photo mode, and the capture that the camera frame procedure runs after the
// scene of the frame that asked for it.
#include "game/avatar/av_photo.h"

#include "game/avatar/av_cameras.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_voice_over.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"
#include "game/shell/gs_user_folders.h"

#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"

#include <cstdio>

// Carries a photo from aiming to the saved picture. PhotoCameraList gives the order: PhotoAimProc
// turns the camera until space or a click fires the flash, PhotoFlashWaitProc lets the flash time
// pass and raises PhotoCaptureRequest, and PhotoModeEndProc closes the mode and tells the quests.
// CapturePhoto does the copying and saving outside that list and lowers the request. The aim
// angles and the end of the flash wait are kept as keys on the camera object, so they last from
// frame to frame.
bool PhotoCaptureRequest = false;

namespace {

constexpr int32_t kKeyboardUsable = 2;
// Virtual keys of the shot and the aim.
constexpr uint32_t kKeySpace = 0x20;
constexpr uint32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;
constexpr uint32_t kMouseButtons = 0x3; // left and right
constexpr uint32_t kModeNoAiming = 2;
constexpr float kFlashDistance = 10.0f;
constexpr const char* kCameraTutorial = "NS_tsTutorial.TbTutCamera_tnCamFirst";
constexpr UtKeyId dkDesiredOAt = UtDictKeyConst("dkDesiredOAt");
constexpr UtKeyId dkDesiredOUp = UtDictKeyConst("dkDesiredOUp");
constexpr UtKeyId dkNextTime = UtDictKeyConst("dkNextTime");
constexpr UtKeyId kPhotoEvent = UtDictKeyConst("Photo");

MpVector3D VectorOf(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_VECTOR3D
               ? it->second.GetMpVector3D()
               : MpVector3D();
}

// A float key; 0 when absent or of another type.
float FloatOf(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_FLOAT ? it->second.GetF32Const()
                                                                        : 0.0f;
}

UiInterface* PhotoScreen() {
    return CurrentMainInterface != nullptr ? CurrentMainInterface->photoScreen : nullptr;
}

// One arrow key held turns the aim by the step while the aim is within the
// limit on that side; the test comes before the step.
void TurnAim(ObBase* camera) {
    // Mode 2 stops the turning only; the shot is read in PhotoAimProc and still works.
    if (CurrentMainInterface != nullptr && CurrentMainInterface->GetMode() == kModeNoAiming)
        return;
    // Scaled by the frame's time: a frame of 0.02 s turns about 0.011 radians, so the limit of 30
    // degrees is reached from the middle after roughly a second.
    const float step = EvEventManager::GetSecondsDiff() * AV_PHOTO_AIM_SPEED;
    float x = FloatOf(camera, GsAppKeys::dkXRotate);
    float y = FloatOf(camera, GsAppKeys::dkYRotate);
    // The aim can pass the limit by one step: from 0.52 a step of 0.011 gives 0.531, and then only
    // the opposite key still turns it.
    if (R0KeyboardKeyDown(kKeyLeft) && y < AV_PHOTO_AIM_LIMIT)
        y += step;
    if (R0KeyboardKeyDown(kKeyRight) && y > -AV_PHOTO_AIM_LIMIT)
        y -= step;
    if (R0KeyboardKeyDown(kKeyUp) && x < AV_PHOTO_AIM_LIMIT)
        x += step;
    if (R0KeyboardKeyDown(kKeyDown) && x > -AV_PHOTO_AIM_LIMIT)
        x -= step;
    (*camera)[GsAppKeys::dkXRotate] = UtVariant(x);
    (*camera)[GsAppKeys::dkYRotate] = UtVariant(y);
}

// The flash: an emitter of the flash object ten units ahead of the camera.
void Flash(ObPosition* camera) {
    ObBase* made = RsResourceManager::CreateObject(AV_PHOTO_FLASH_OBJECT);
    if (made == nullptr)
        return;
    auto* emitter = dynamic_cast<ObEmitter*>(made);
    if (emitter == nullptr) {
        made->Kill();
        return;
    }
    EvEventManager::ActivateObject(emitter);
    emitter->SetEmitterOnOff(true);
    const MpVector3D at =
        camera->GetPositionVec(OB_SPACE_WORLD) + camera->GetOrientationAtVec() * kFlashDistance;
    emitter->SetPosition(at, OB_SPACE_WORLD);
}

} // namespace

int32_t PhotoAimProc(ObBase* object, uint32_t) {
    ObPosition* camera = GsAsPosition(object);
    if (camera == nullptr)
        return OB_RESULT_RESTART;
    bool shot = false;
    if (R0KeyboardGetState() == kKeyboardUsable) {
        shot = R0KeyboardKeyDown(kKeySpace);
        TurnAim(camera);
    }
    // A click counts only while ButtonLastItem is null, so a press with an item recorded there
    // takes no photo.
    if ((R0MouseGetButtonsPressed() & kMouseButtons) != 0 && ButtonLastItem == nullptr)
        shot = true;
    if (shot) {
        if (UiInterface* screen = PhotoScreen())
            screen->SetCursorInteractive(false);
        Flash(camera);
        (*camera)[dkNextTime] = UtVariant(EvEventManager::GetMilliseconds() + AV_PHOTO_FLASH_MS);
        if (CurrentTutorialManager != nullptr)
            CurrentTutorialManager->StopTutorialByName(kCameraTutorial, true);
        if (CurrentVoiceOverDisplay != nullptr)
            CurrentVoiceOverDisplay->StopVoice();
        SnSoundManager::PlayDefault(AV_PHOTO_SHOT_SOUND, nullptr);
        // Returns before the orientation is set, so an arrow key held in the frame of the shot no
        // longer turns the view.
        return OB_RESULT_GO_ON;
    }
    // The angles are totals, so the camera goes back to its base orientation before they are
    // applied; otherwise a steady y of 0.1 would add another 0.1 every frame. The turn about y
    // comes before x, and swapping them gives another view.
    camera->SetOrientation(VectorOf(camera, dkDesiredOAt), VectorOf(camera, dkDesiredOUp));
    camera->RotateAroundY(FloatOf(camera, GsAppKeys::dkYRotate));
    camera->RotateAroundX(FloatOf(camera, GsAppKeys::dkXRotate));
    return OB_RESULT_RESTART;
}

int32_t PhotoFlashWaitProc(ObBase* object, uint32_t) {
    // Without an object or the key the end is 0, so there is nothing to wait for. A shot at 5000
    // ms sets the end to 6200: that millisecond still stays, 6201 goes on.
    const int64_t end = object != nullptr ? GsKeyNumber(object, dkNextTime, 0) : 0;
    if (int64_t(EvEventManager::GetMilliseconds()) <= end)
        return OB_RESULT_STAY;
    // Hidden before the request is raised, so the screen is out of the way when the picture is
    // copied.
    if (UiInterface* screen = PhotoScreen())
        screen->SetVisibility(false);
    PhotoCaptureRequest = true;
    return OB_RESULT_GO_ON;
}

int32_t PhotoModeEndProc(ObBase*, uint32_t) {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ClosePhotoMode();
    if (CurrentQuestManager != nullptr) {
        CurrentQuestManager->NotifyEvent(kPhotoEvent, 0, 0, -1);
        CurrentQuestManager->ProcessCompletedTasks();
    }
    return OB_RESULT_RESTART;
}

// The order is the course of the photo, closed by null. The two waits between the capture request
// and PhotoModeEndProc leave room for CapturePhoto to record the contents before the quests are
// told.
const ObjectBehaviour PhotoCameraList[] = {CameraKeyboardProc, CameraMouseCheatProc,
                                           FreeCameraMoveProc, PhotoAimProc,
                                           PhotoFlashWaitProc, BehaviourWaitProc,
                                           BehaviourWaitProc,  PhotoModeEndProc,
                                           BehaviourEndProc,   nullptr};

void PhotoCaptureRect(int32_t width, int32_t height, int32_t rect[4]) {
    // Each axis scales by itself and fractions are cut: 1024 x 768 has a factor of 1.28 and gives
    // 102, 92, 824 and 583.
    const float sx = float(width) / float(AV_PHOTO_LAYOUT_WIDTH);
    const float sy = float(height) / float(AV_PHOTO_LAYOUT_HEIGHT);
    rect[0] = int32_t(float(AV_PHOTO_RECT_X) * sx);
    rect[1] = int32_t(float(AV_PHOTO_RECT_Y) * sy);
    rect[2] = int32_t(float(AV_PHOTO_RECT_WIDTH) * sx);
    rect[3] = int32_t(float(AV_PHOTO_RECT_HEIGHT) * sy);
}

bool CapturePhoto(ObCamera* camera) {
    // Lowered before anything can fail, so a failed capture does not leave the request standing.
    PhotoCaptureRequest = false;
    if (camera == nullptr)
        return false;
    const uint32_t number =
        CurrentAvatarStatus != nullptr ? CurrentAvatarStatus->GetPhotoNum() : AV_PHOTO_FIRST_NUMBER;
    char name[32];
    std::snprintf(name, sizeof name, "Photo%lu.jpg", static_cast<unsigned long>(number));
    const int32_t texture =
        R0TextureCreate(name, AV_PHOTO_TEXTURE_SIZE, AV_PHOTO_TEXTURE_SIZE, 8, 0, 1);
    if (texture == 0)
        return false;
    // The rectangle is laid out for 800 x 600; a camera without a viewport
    // keeps that layout.
    int32_t top = 0, bottom = -1, left = 0, right = -1;
    camera->GetViewportRect(&top, &bottom, &left, &right);
    // The edges are inclusive: 0 to 799 is 800 wide. The start values of -1 describe an empty
    // rectangle, so a call that leaves them untouched selects the layout size.
    const bool sized = right >= left && bottom >= top;
    int32_t rect[4];
    PhotoCaptureRect(sized ? right - left + 1 : AV_PHOTO_LAYOUT_WIDTH,
                     sized ? bottom - top + 1 : AV_PHOTO_LAYOUT_HEIGHT, rect);
    camera->CopyToTexture(rect[0], rect[1], rect[2], rect[3], 0, 0, texture,
                          int32_t(AV_PHOTO_TEXTURE_SIZE), int32_t(AV_PHOTO_TEXTURE_SIZE));
    // The file first: a photo that could not be saved leaves no trace.
    const bool saved = SaveUserImage(UtString("Photos"), UtString(name), texture);
    if (saved) {
        // RecordContents looks through CurrentCamera, not the camera passed in; the two must be
        // the same for the contents to fit the picture.
        PhotoObjectives::RecordContents();
        if (AvatarInventory != nullptr) {
            AvatarInventory->AddPhoto(name, false);
            AvatarInventory->Save();
        }
        // Advanced only after a save, so the next attempt after a failure uses the same name
        // again.
        if (CurrentAvatarStatus != nullptr)
            CurrentAvatarStatus->SetPhotoNum(number + 1);
    }
    R0TextureRelease(texture);
    return saved;
}
