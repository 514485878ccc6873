/*
 * Runs the heads-up screen in the world and the modes around it (map, photo, building, gift), a
 * registry of clickable objects and the sound-channel hook. Events of its screens meet in
 * HandleEvent, which tells buttons apart by their objects' type ids and changes mode, camera,
 * avatar state or level. SetMode undoes the mode being left before it sets up the new one; photo
 * mode is separate, marked by a non-null photoScreen while mode keeps its value. Functions outside
 * the class reach the instance through CurrentMainInterface and must allow for null.
 */
#include "game/shell/gs_main_interface.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_photo.h"
#include "game/avatar/av_state.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_pets.h"
#include "game/characters/ch_voice_over.h"
#include "game/creative/cr_backpack.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_dialog_box.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_list_box.h"
#include "game/shell/gs_main_interface_local.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tutorial_manager.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/la_learning_house.h"

#include <algorithm>
#include <cstdint>
#include <new>

BrvMainInterface* CurrentMainInterface = nullptr;

namespace {

using namespace MainInterfaceKeys;

constexpr uint32_t kAvatarReady = 1;
constexpr uint32_t kAvatarFrozen = 12;
constexpr uint16_t kVoiceChannel = 1;
constexpr uint16_t kHudChannel = 0;

// Heads-up, map and photo buttons by their objects' type ids.
constexpr uint32_t kBackpackButton = 0x20C000DF;
constexpr uint32_t kPhotoButton = 0x20C000E0;
constexpr uint32_t kExitButton = 0x20C000E1;
constexpr uint32_t kHelpButton = 0x20C000E2; // the shutter in photo mode
constexpr uint32_t kMapButton = 0x20C000E3;
constexpr uint32_t kLeavePhotoButton = 0x20C000E4;
constexpr uint32_t kCloseMapButton = 0x20C000EB;
constexpr uint32_t kTiltUpButton = 0x20C000D7;
constexpr uint32_t kTurnLeftButton = 0x20C000D8;
constexpr uint32_t kTurnRightButton = 0x20C000D9;
constexpr uint32_t kTiltDownButton = 0x20C000DA;
constexpr uint32_t kZoomInButton = 0x20C000DB;
constexpr uint32_t kZoomOutButton = 0x20C000DC;

constexpr uint32_t kFirstShutterSound = 0x21A0007E;
constexpr uint32_t kShutterSoundCount = 5;

// The map's travel buttons: area and arrival marker.
struct Destination {
    // Matched against the type id of the clicked button's object.
    uint32_t button;
    // Compared with the low 16 bits of the current level id, and passed to ChangeLevel.
    int32_t area;
    UtKeyId marker;
};
// HandleEvent scans the whole table without stopping at a match, so each button id may appear only
// once.
constexpr Destination kDestinations[] = {
    {0x20C000EC, 3, GsInterfaceKeys::NS_Beach_Marker_AvatarStart},
    {0x20C000ED, 7, GsInterfaceKeys::NS_Jungle_Marker_AvatarStartJungle},
    {0x20C000EE, 12, GsInterfaceKeys::NS_Neighborhood_Marker_AvatarStart},
    {0x20C000EF, 13, GsInterfaceKeys::NS_Neighborhood2_Marker_AvatarStart},
    {0x20C000F0, 16, GsInterfaceKeys::NS_Zidodor_Marker_AvatarStart},
    {0x20C000F1, 14, GsInterfaceKeys::NS_MdTown_Marker_Start},
};

// The map's destination items, by the player level that opens them.
constexpr int32_t kMapDestinationItems[] = {0x22000004, 0x22000005, 0x22000007,
                                            0x22000006, 0x22000002, 0x22000003};

// Photo steering: radians per second, the aim's limit, the zoom step and
// the narrowest width.
constexpr float kSteerRate = 0.5487494f;
constexpr float kSteerLimit = 0.5235984f;
constexpr float kZoomStep = 0.02f;
constexpr float kZoomNarrowest = 0.4f;

const char* const kCameraTutorial = "NS_tsTutorial.TbTutCamera_tnCamFirst";
const char* const kMapTutorial = "NS_tsTutorial.TbTutMap_tnMapFirst";

// A channel id of -1 means the screen is in no channel; a null screen counts as not shown.
bool InChannel(const UiInterface* ui) {
    return ui != nullptr && ui->GetChannelID() != -1;
}

// Does nothing for a screen already in a channel, so the mode changes and ShowInterface can both
// ask for the same screen without adding it twice.
void AddToHudChannel(UiInterface* ui) {
    if (ui != nullptr && ui->GetChannelID() == -1)
        GrGraphicsManagerAddInterface(kHudChannel, ui);
}

void RemoveFromChannel(UiInterface* ui) {
    if (InChannel(ui))
        GrGraphicsManagerRemoveInterface(ui);
}

void SetClickable(UiItem* item, bool on) {
    if (item != nullptr)
        item->SetCursorInteractive(on);
}

void SetShown(UiItem* item, bool on) {
    if (item != nullptr)
        item->SetVisibility(on);
}

// A screen of the interface: made, listened to and shown in channel 0.
UiInterface* OpenScreen(uint32_t resourceId, uint32_t extra, UiEventListener* listener) {
    UiInterface* ui = RsResourceManager::CreateUiInterface(resourceId, extra);
    if (ui == nullptr)
        return nullptr;
    ui->SetEventListener(listener);
    GrGraphicsManagerAddInterface(kHudChannel, ui);
    return ui;
}

// Takes the address of the member so that it becomes null with the deletion. Other code reads that
// null as state: photoScreen decides whether photo mode is on, and mapScreen whether a new map is
// opened.
void CloseScreen(UiInterface** ui) {
    if (*ui == nullptr)
        return;
    (*ui)->RemoveAndDelete();
    *ui = nullptr;
}

// started, when given, receives false both when the manager is missing and when it refuses the
// tutorial; SetMode uses this to try again with other flags.
void StartTutorial(const char* name, bool flag1, bool flag2, bool* started = nullptr) {
    const bool ran = CurrentTutorialManager != nullptr &&
                     CurrentTutorialManager->StartTutorialByName(name, flag1, flag2);
    if (started != nullptr)
        *started = ran;
}

// The camera's and the map's tutorials are marked seen when they stop.
void StopTutorial(const char* name) {
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->StopTutorialByName(name, true);
}

void DefaultCursor() {
    SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
}

// A missing key and a key of another type both read as 0, so callers cannot tell them from a
// stored 0.
float FloatKey(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_FLOAT ? it->second.GetF32Const()
                                                                        : 0.0f;
}

MpVector3D VectorKey(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_VECTOR3D
               ? it->second.GetMpVector3D()
               : MpVector3D();
}

void PutVector(ObBase* object, UtKeyId key, const MpVector3D& value) {
    // Erasing first puts the vector into a fresh entry, whatever type the key held before.
    object->Erase(key);
    (*object)[key].SetMpVector3D(value);
}

// The photo camera's aim about one axis, one step toward the limit.
void Steer(ObCamera* camera, UtKeyId key, float step) {
    const float value = FloatKey(camera, key);
    if ((step < 0.0f && value > -kSteerLimit) || (step > 0.0f && value < kSteerLimit))
        (*camera)[key] = UtVariant(std::clamp(value + step, -kSteerLimit, kSteerLimit));
}

// The photo camera's zoom: the width moves by a step within the narrowest
// width and the width photo mode began with; the height keeps the shape.
void Zoom(ObCamera* camera, bool in) {
    const MpVector3D start = VectorKey(camera, GsInterfaceKeys::dkFOV);
    float width = 0.0f, height = 0.0f;
    if (start.x <= 0.0f || camera->GetFieldOfView(&width, &height) != 0)
        return;
    // Each branch lands exactly on its bound rather than stepping over it: zooming in from 0.41
    // gives 0.4, and zooming out from 0.79 with a start of 0.8 gives 0.8.
    if (in)
        width =
            width > kZoomNarrowest ? std::max(width - kZoomStep, kZoomNarrowest) : kZoomNarrowest;
    else
        width = start.x - width > kZoomStep ? std::min(width + kZoomStep, start.x) : start.x;
    camera->SetFieldOfView(width, start.y * width / start.x);
}

// The exit dialog over the world. Without its screen the child could neither
// quit nor stay, frozen under a hidden heads-up screen: it gives the world
// back at once, as its stay button does.
void OpenExitDialog() {
    MainExitDB* dialog = new (std::nothrow) MainExitDB();
    // The dialog pointer is not used after OnSecondButton, since a dialog may delete itself inside
    // its own handling.
    if (dialog != nullptr && dialog->screen == nullptr)
        dialog->OnSecondButton();
}

// The number a counter text shows: an optional minus sign and decimal digits
// within 32 bits. False for anything else.
bool CounterNumber(const UtString& text, int32_t* number) {
    char digits[16] = {}; // a longer text is no 32-bit number
    if (UtStrCopyToBuffer(digits, sizeof digits, R0_TEXT_ANSI, text.Buffer()) == 0)
        return false;
    const bool negative = digits[0] == '-';
    const char* at = digits + (negative ? 1 : 0);
    // Rejects an empty text and a lone minus sign, which would otherwise pass the loop as 0.
    if (*at == '\0')
        return false;
    // The buffer holds at most 15 characters, so the sum fits in 64 bits without overflow and the
    // 32-bit range can be checked once at the end. The text "-12" is read as 12 and then negated.
    int64_t value = 0;
    for (; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        value = value * 10 + (*at - '0');
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *number = int32_t(value);
    return true;
}

} // namespace

// ---- Construction ----

BrvMainInterface::BrvMainInterface() {
    // Allocation failure gives null rather than an exception, so the members set here may be null
    // and their users test them.
    backpack = GsLevelScoped(&GlobalBackpack, new (std::nothrow) CBackpack);
    if (backpack != nullptr) {
        backpack->Init(MAIN_INTERFACE_BACKPACK_ID);
        // The callback is a static function without an object argument; it finds the interface
        // again through CurrentMainInterface.
        backpack->SetClosedCallback(OnBackpackClosed);
    }
    hud = RsResourceManager::CreateUiInterface(MAIN_INTERFACE_HUD_ID, MAIN_INTERFACE_HUD_EXTRA);
    if (hud != nullptr) {
        hud->SetCursorInteractive(true);
        hud->SetEventListener(this);
        GrGraphicsManagerAddInterface(kHudChannel, hud);
        // Borrowed from the screen, which owns them: they are valid only as long as hud is.
        itemA = hud->GetItem(MAIN_INTERFACE_ITEM_A);
        itemB = hud->GetItem(MAIN_INTERFACE_ITEM_B);
        itemC = hud->GetItem(MAIN_INTERFACE_ITEM_C);
    }
    if (itemC != nullptr) {
        itemC->SetCursorInteractive(true);
        PlayButtonUpAnim(itemC);
        // SetMode reads this key when building mode ends and makes itemC usable again only if it
        // is 1.
        if (itemC->GetObject() != nullptr)
            (*itemC->GetObject())[dkInteractive] = UtVariant(uint32_t(1));
    }
}

// The two globals are cleared only while they still refer to this object and its backpack, so a
// successor already stored there is left alone.
BrvMainInterface::~BrvMainInterface() {
    if (CurrentMainInterface == this)
        CurrentMainInterface = nullptr;
    CloseScreen(&photoScreen);
    CloseScreen(&mapScreen);
    CloseScreen(&hud);
    if (GlobalBackpack == backpack)
        GlobalBackpack = nullptr;
    delete backpack;
}

void CreateMainInterface() {
    // The constructor finishes before GsLevelScoped receives the pointer, so code run by the
    // constructor cannot rely on CurrentMainInterface being this object.
    GsLevelScoped(&CurrentMainInterface, new (std::nothrow) BrvMainInterface);
    GsLevelScoped(&CurrentEngagementInterface, new (std::nothrow) EngagementInterface);
    if (CurrentAvatarStatus != nullptr)
        CurrentAvatarStatus->RebuildBadgeItem();
    ClearPickedObject();
}

// ---- Showing ----

void BrvMainInterface::ShowInterface(bool show, bool) {
    if (show) {
        if (InChannel(hud) || mode == MAIN_INTERFACE_MODE_BUILDING)
            return;
        AddToHudChannel(hud);
        AddToHudChannel(countdownScreen);
    } else {
        RemoveFromChannel(hud);
        RemoveFromChannel(countdownScreen);
    }
}

bool MainInterfaceShown() {
    return CurrentMainInterface != nullptr && InChannel(CurrentMainInterface->hud);
}

void ShowMainInterface(bool show) {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->ShowInterface(show, true);
}

bool MainInterfaceModalScreenShown() {
    // Dialogs and list boxes share channel 0 with the heads-up, map and photo screens, so being in
    // the channel is not enough; the type of the listener tells them apart.
    for (UiInterface* screen = GrGraphicsManagerGetFirstInterface(GS_DIALOG_CHANNEL);
         screen != nullptr; screen = static_cast<UiInterface*>(screen->next)) {
        UiEventListener* listener = screen->GetEventListener();
        if (dynamic_cast<UiDialogBox*>(listener) != nullptr ||
            dynamic_cast<UiListBox*>(listener) != nullptr)
            return true;
    }
    return false;
}

void MainInterfaceCountDown() {
    UiInterface* screen =
        CurrentMainInterface != nullptr ? CurrentMainInterface->countdownScreen : nullptr;
    // Counts only while the countdown screen is in a channel. The text item itself stores the
    // number: "5" becomes "4", while "0" and a text that is no number stay unchanged.
    if (!InChannel(screen))
        return;
    auto* counter = dynamic_cast<UiText*>(screen->GetItem(MAIN_INTERFACE_COUNTER_ITEM));
    if (counter == nullptr)
        return;
    UtString text;
    counter->GetText(&text);
    int32_t number = 0;
    // A count never shows below 0: more may be caught than a task asked for.
    if (CounterNumber(text, &number) && number > 0)
        counter->SetText(UtString(number - 1));
}

void BrvMainInterface::ShowFirstPanel() {
    // The visibility of itemC serves as the condition: map mode hides it, so this call cannot
    // bring the screens back while the map is open.
    if (itemC != nullptr && itemC->GetVisibility())
        ShowInterface(true, false);
}

bool MainInterfacePhotoModeOn() {
    return CurrentMainInterface != nullptr && CurrentMainInterface->photoScreen != nullptr;
}

// ---- The click registry ----

int32_t BrvMainInterface::AddClickObject(int32_t objectId, ClickCallback callback, float reach) {
    if (FindClickEntry(objectId) != nullptr)
        return 0;
    ObDraw* object = MainInterfaceLiveDrawable(objectId);
    if (object == nullptr)
        return 0;
    // The id is stored instead of a pointer, so an entry may outlive its object; RemoveClickObject
    // looks the object up again.
    clickRegistry.push_front(ClickEntry{objectId, reach, callback});
    (*object)[GsAppKeys::dkIgnoreMouseOverHighlight] = UtVariant(uint32_t(1));
    return 1;
}

void BrvMainInterface::RemoveClickObject(int32_t objectId) {
    const auto it =
        std::find_if(clickRegistry.begin(), clickRegistry.end(),
                     [objectId](const ClickEntry& e) { return e.objectId == objectId; });
    if (it == clickRegistry.end())
        return;
    // The entry goes before the object is looked up, so the registry is cleaned even when the
    // object no longer exists.
    clickRegistry.erase(it);
    ObBase* object = RsResourceManager::GetObject(objectId);
    if (object == nullptr)
        return;
    UnhighlightObject(object, false);
    object->Erase(GsAppKeys::dkIgnoreMouseOverHighlight);
    // Otherwise the pick would keep pointing at an object that no longer answers clicks.
    if (GetPickedObject() == object)
        ClearPickedObject();
}

const ClickEntry* BrvMainInterface::FindClickEntry(int32_t objectId) const {
    for (const ClickEntry& entry : clickRegistry)
        if (entry.objectId == objectId)
            return &entry;
    return nullptr;
}

// Either output may be null when the caller does not want it; both stay untouched when the result
// is false.
bool FindClickObject(int32_t objectId, ClickCallback* callback, float* reach) {
    const ClickEntry* entry =
        CurrentMainInterface != nullptr ? CurrentMainInterface->FindClickEntry(objectId) : nullptr;
    if (entry == nullptr)
        return false;
    if (callback != nullptr)
        *callback = entry->callback;
    if (reach != nullptr)
        *reach = entry->reach;
    return true;
}

void RemoveClickObject(int32_t objectId) {
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->RemoveClickObject(objectId);
}

// Runs a click callback with the avatar's walk destination as the picked object. The pick is set
// before the callback so that it can ask what was clicked, and cleared afterwards. When the
// avatar, the key or the object is missing, the callback still runs, with nothing picked.
void ExecuteClickProc(ClickCallback callback) {
    ObBase* avatar = AvatarObject();
    ObBase* target = nullptr;
    if (avatar != nullptr) {
        const UtDict::Iterator it = avatar->Find(GsInterfaceKeys::dkWalkDestObj);
        if (it != avatar->end() && it->second.GetType() == UT_TYPE_ULONG)
            target = RsResourceManager::GetObject(int32_t(it->second.GetU32Const()));
    }
    SetPickedObject(target, target != nullptr ? 0.0f : GS_PICK_DISTANCE_NONE);
    // Any voice still playing is stopped before the callback, so one that the callback starts is
    // not cut off.
    if (CurrentVoiceOverDisplay != nullptr)
        CurrentVoiceOverDisplay->StopVoice();
    if (callback != nullptr)
        callback();
    ClearPickedObject();
}

// ---- The screens' events ----

void BrvMainInterface::HandleEvent(UiEvent* event) {
    if (event == nullptr || event->kind != UI_EVENT_ITEM || event->item == nullptr ||
        !event->item->GetVisibility())
        return;
    // Gets every event that passes the test above, not just clicks, because it also drives the
    // buttons' rollover; it returns an item only for a completed click.
    UiItem* clicked = ButtonRolloverHandler(event);
    ObPosition* button = clicked != nullptr ? clicked->GetObject() : nullptr;
    if (button != nullptr) {
        const uint32_t type = button->GetType();
        switch (type) {
        case kBackpackButton:
            if (GlobalBackpack != nullptr) {
                DefaultCursor();
                GlobalBackpack->Show(true);
                // Hiding the screens, freezing the avatar and hiding it with the pet are undone by
                // OnBackpackClosed when the backpack closes.
                ShowInterface(false, false);
                SetAvatarState(kAvatarFrozen, false);
                HideAvatarAndPet(true);
            }
            break;
        case kPhotoButton:
            StartPhotoMode(clicked);
            break;
        case kExitButton:
            PlayButtonUpAnim(clicked);
            OpenExitDialog();
            break;
        case kHelpButton:
            // One button type serves two screens: with the photo screen open it plays the next of
            // five shutter sounds, going from the fifth back to the first; otherwise it repeats
            // the quest objective.
            if (photoScreen != nullptr) {
                SnSoundManager::PlayDefault(kFirstShutterSound + shutterSound, nullptr);
                shutterSound = (shutterSound + 1) % kShutterSoundCount;
            } else if (CurrentQuestManager != nullptr) {
                CurrentQuestManager->RepeatCurrentObjective();
            }
            break;
        case kMapButton:
            PlayButtonUpAnim(clicked);
            // CloseMap reverses these steps: mode, camera and avatar state. A new step added here
            // needs its counterpart there.
            SelectCamera(VIEWPOINT_CAMERA_INDEX);
            SetMode(MAIN_INTERFACE_MODE_MAP);
            SetAvatarState(kAvatarFrozen, false);
            break;
        case kLeavePhotoButton:
            // Leaves photo mode only when the click came from the photo screen itself; elsewhere
            // the button just returns to its "Up" look.
            if (photoScreen != nullptr && event->ui == photoScreen)
                ClosePhotoMode();
            else
                PlayButtonUpAnim(clicked);
            break;
        case kCloseMapButton:
            PlayButtonUpAnim(clicked);
            CloseMap();
            break;
        default:
            for (const Destination& destination : kDestinations) {
                if (destination.button != type)
                    continue;
                // Travelling to the area the player is already in only closes the map, with no
                // level load.
                if (int32_t(RsResourceManager::GetCurrentLevelID() & 0xFFFF) == destination.area) {
                    CloseMap();
                } else {
                    // The marker is set before the level change is requested, so it is in place
                    // when the new area needs it.
                    GsSetArrivalMarker(destination.marker);
                    ChangeLevel(destination.area);
                }
            }
            break;
        }
        // A click may have closed the screen of the event.
        return;
    }

    // The photo camera's steering buttons act while the button is held.
    ObPosition* steering = event->item->GetObject();
    ObCamera* camera = CurrentCamera;
    // Needs the mouse over the item with button bit 0 down, so steering repeats for as long as
    // such events arrive.
    if (event->action != UI_EVENT_OVER || (event->buttons & 0x1) == 0 || steering == nullptr ||
        camera == nullptr)
        return;
    // Scaled by the seconds since the last frame, so turning speed does not depend on the frame
    // rate: 0.02 seconds gives about 0.011 radians. Zoom uses a fixed step per event instead.
    const float step = EvEventManager::GetSecondsDiff() * kSteerRate;
    switch (steering->GetType()) {
    case kTiltUpButton:
        Steer(camera, GsAppKeys::dkXRotate, -step);
        break;
    case kTurnLeftButton:
        Steer(camera, GsAppKeys::dkYRotate, step);
        break;
    case kTurnRightButton:
        Steer(camera, GsAppKeys::dkYRotate, -step);
        break;
    case kTiltDownButton:
        Steer(camera, GsAppKeys::dkXRotate, step);
        break;
    case kZoomInButton:
        Zoom(camera, true);
        break;
    case kZoomOutButton:
        Zoom(camera, false);
        break;
    default:
        break;
    }
}

// ---- Photo mode ----

void BrvMainInterface::StartPhotoMode(UiItem* button) {
    PlayButtonUpAnim(button);
    RemoveFromChannel(hud);
    if (mode == MAIN_INTERFACE_MODE_WORLD) {
        HideAvatarAndPet(true);
        SetAvatarState(kAvatarFrozen, false);
        PetSitFacingAvatar();
    }
    ObBase* avatar = AvatarObject();
    const bool scuba = avatar != nullptr && avatar->HasKey(dkScuba);
    if (CurrentCameraIndex == FOLLOW_CAMERA_INDEX && CurrentCamera != nullptr) {
        // Kept before SelectCamera, which changes CurrentCamera; the two pointers are then
        // compared, so nothing is copied when the camera did not change.
        ObCamera* follow = CurrentCamera;
        SelectCamera(OVERVIEW_CAMERA_INDEX);
        ObCamera* photo = CurrentCamera;
        if (photo != nullptr && photo != follow) {
            if (scuba) {
                photo->SetFogColor(FollowCameraFogColor);
                photo->SetFogRange(FollowCameraFogStart, FollowCameraFogEnd);
                photo->SetFogEnable(true);
            }
            // The photo camera starts where the follow camera was, with the same view direction.
            // Its up vector is fixed to (0, 1, 0), so any roll is dropped.
            photo->SetPosition(follow->GetPositionVec(OB_SPACE_WORLD), OB_SPACE_WORLD);
            photo->SetOrientation(follow->GetOrientationAtVec(), MpVector3D(0, 1, 0));
        }
    }
    // Called before the behaviour list is replaced, as the counterpart of RestoreCameraProc in
    // ClosePhotoMode.
    SaveCameraProc();
    ObCamera* camera = CurrentCamera;
    if (camera != nullptr) {
        camera->SetBehaviourList(PhotoCameraList);
        // Stored after the copy above, so these keys hold the view photo mode opens with, and the
        // two rotations start at 0 relative to it.
        PutVector(camera, dkDesiredOAt, camera->GetOrientationAtVec());
        PutVector(camera, dkDesiredOUp, camera->GetOrientationUpVec());
        (*camera)[GsAppKeys::dkXRotate] = UtVariant(0.0f);
        (*camera)[GsAppKeys::dkYRotate] = UtVariant(0.0f);
        float width = 0.0f, height = 0.0f;
        camera->GetFieldOfView(&width, &height);
        // Width and height travel as x and y of a vector; Zoom takes x as its widest setting and
        // both for the shape.
        PutVector(camera, GsInterfaceKeys::dkFOV, MpVector3D(width, height, 0.0f));
    }
    if (photoScreen == nullptr)
        photoScreen = OpenScreen(MAIN_INTERFACE_PHOTO_ID, MAIN_INTERFACE_PHOTO_EXTRA, this);
    StartTutorial(kCameraTutorial, true, false);
}

void BrvMainInterface::ClosePhotoMode() {
    PetFollowAvatar();
    ObBase* avatar = AvatarObject();
    if (avatar != nullptr && avatar->HasKey(dkInSub))
        return;
    // The same condition as in StartPhotoMode, so an avatar that another mode has frozen and
    // hidden stays that way.
    if (mode == MAIN_INTERFACE_MODE_WORLD) {
        SetAvatarState(kAvatarReady, false);
        HideAvatarAndPet(false);
    }
    ObCamera* camera = CurrentCamera;
    if (camera != nullptr && avatar != nullptr && avatar->HasKey(dkScuba)) {
        camera->SetFogColor(FollowCameraFogColor);
        camera->SetFogRange(FollowCameraFogStart, FollowCameraFogEnd);
        camera->SetFogEnable(false);
    }
    RestoreCameraProc();
    if (camera != nullptr) {
        // Both keys must exist before the orientation is set, as VectorKey would otherwise supply
        // a default vector. The field of view has a similar guard: it is set only when both sizes
        // are positive.
        if (camera->HasKey(dkDesiredOAt) && camera->HasKey(dkDesiredOUp))
            camera->SetOrientation(VectorKey(camera, dkDesiredOAt),
                                   VectorKey(camera, dkDesiredOUp));
        const MpVector3D start = VectorKey(camera, GsInterfaceKeys::dkFOV);
        if (start.x > 0.0f && start.y > 0.0f)
            camera->SetFieldOfView(start.x, start.y);
    }
    // Only a switch made to the overview camera is reversed; if photo mode ran on another camera,
    // that one stays selected.
    if (CurrentCameraIndex == OVERVIEW_CAMERA_INDEX)
        SelectCamera(GameCameraIndex);
    // Photo mode counts as off from here on, since MainInterfacePhotoModeOn tests this pointer.
    CloseScreen(&photoScreen);
    ShowInterface(true, false);
    StopTutorial(kCameraTutorial);
}

// ---- Modes ----

void BrvMainInterface::CloseMap() {
    SetMode(MAIN_INTERFACE_MODE_WORLD);
    SelectCamera(GameCameraIndex);
    ResetCameraSettings(true, false);
    SetAvatarState(kAvatarReady, false);
}

// The first switch takes down the current mode and the second builds the new one; mode itself
// changes only at the very end. Asking for the mode already set therefore runs both halves, which
// for the map means closing the screen and opening a new one.
void BrvMainInterface::SetMode(uint32_t newMode) {
    ClearPickedObject();
    UiItem* itemD = hud != nullptr ? hud->GetItem(MAIN_INTERFACE_ITEM_D) : nullptr;
    switch (mode) {
    case MAIN_INTERFACE_MODE_MAP:
        CloseScreen(&mapScreen);
        AddToHudChannel(countdownScreen);
        SetShown(itemC, true);
        // Pairs with the PauseNPCs call made when the map opens.
        PauseNPCs(0, 0, 0);
        for (UiItem* item : {itemA, itemB, itemC, itemD})
            SetClickable(item, true);
        StopTutorial(kMapTutorial);
        break;
    case MAIN_INTERFACE_MODE_BUILDING:
        // Added directly and not through ShowInterface, which would refuse because mode still says
        // building at this point.
        AddToHudChannel(hud);
        if (itemC != nullptr && itemC->GetObject() != nullptr &&
            GsKeyNumber(itemC->GetObject(), dkInteractive, 0) == 1) {
            itemC->SetCursorInteractive(true);
            PlayButtonUpAnim(itemC);
        }
        AddToHudChannel(countdownScreen);
        break;
    case MAIN_INTERFACE_MODE_GIFT:
        AddToHudChannel(hud);
        AddToHudChannel(countdownScreen);
        if (GlobalBackpack != nullptr) {
            GlobalBackpack->Show(false);
            // Removes the gift callback, so that items picked in a later ordinary visit to the
            // backpack are not given away.
            GlobalBackpack->ClearItemCallback();
            GlobalBackpack->SetExpanded(false);
        }
        break;
    default:
        break;
    }

    switch (newMode) {
    case MAIN_INTERFACE_MODE_WORLD:
        rolloverOn = true;
        break;
    case MAIN_INTERFACE_MODE_MAP: {
        rolloverOn = true;
        if (mapScreen == nullptr)
            mapScreen = OpenScreen(MAIN_INTERFACE_MAP_ID, MAIN_INTERFACE_MAP_EXTRA, this);
        RemoveFromChannel(countdownScreen);
        // Needs the map screen to exist, so it follows OpenScreen; without a screen it returns at
        // once.
        LockMapDestinations();
        bool started = false;
        StartTutorial(kMapTutorial, true, false, &started);
        // A second attempt with the first flag off, made only when the first one did not start.
        if (!started)
            StartTutorial(kMapTutorial, false, false);
        PauseNPCs(1, 0, 0);
        SetShown(itemC, false);
        for (UiItem* item : {itemA, itemB, itemC})
            SetClickable(item, false);
        // itemD alone stays clickable while the map is open; leaving the map makes all four items
        // clickable again.
        SetClickable(itemD, true);
        break;
    }
    case MAIN_INTERFACE_MODE_BUILDING:
        // Turned off only for building mode; the world and map cases turn it back on, while gift
        // mode leaves it unchanged.
        rolloverOn = false;
        RemoveFromChannel(hud);
        if (itemC != nullptr) {
            itemC->SetCursorInteractive(false);
            PlayButtonDisabledAnim(itemC);
        }
        RemoveFromChannel(countdownScreen);
        break;
    case MAIN_INTERFACE_MODE_GIFT:
        if (GlobalBackpack != nullptr) {
            // The expanded layout and the callback are set before the backpack is shown at the end
            // of this case, so it never appears without them.
            GlobalBackpack->SetExpanded(true);
            GlobalBackpack->SetItemCallback(GiveBackpackItemToNPC);
        }
        RemoveFromChannel(hud);
        RemoveFromChannel(countdownScreen);
        SetAvatarState(kAvatarFrozen, false);
        HideAvatarAndPet(true);
        DefaultCursor();
        if (GlobalBackpack != nullptr)
            GlobalBackpack->Show(true);
        break;
    default:
        break;
    }
    mode = newMode;
}

// Disables the destinations beyond the player's level. It never enables any, so it relies on a
// freshly made map screen, which SetMode provides by closing the old one when the map is left.
void BrvMainInterface::LockMapDestinations() {
    if (mapScreen == nullptr)
        return;
    const uint32_t level = CurrentAvatarStatus != nullptr ? CurrentAvatarStatus->GetLevel() : 1;
    uint32_t place = 0;
    for (int32_t id : kMapDestinationItems) {
        UiItem* item = mapScreen->GetItem(id);
        // Level 1 leaves only the first item open, level 3 the first three, and level 6 or more
        // all of them. Without an avatar status the level counts as 1.
        if (item != nullptr && place >= level) {
            item->SetCursorInteractive(false);
            PlayButtonDisabledAnim(item);
            if (item->GetObject() != nullptr)
                (*item->GetObject())[dkInteractive] = UtVariant(uint32_t(0));
        }
        // Counts missing items too, so that the later ones keep the level that opens them.
        ++place;
    }
}

void BrvMainInterface::OnBackpackClosed() {
    BrvMainInterface* self = CurrentMainInterface;
    if (self == nullptr)
        return;
    // In gift mode SetMode already hides the backpack and brings the screens back, so the ordinary
    // path below is skipped and the engagement is ended instead.
    if (self->mode == MAIN_INTERFACE_MODE_GIFT) {
        self->SetMode(MAIN_INTERFACE_MODE_WORLD);
        if (CurrentEngagementInterface != nullptr)
            CurrentEngagementInterface->EndEngagement();
        return;
    }
    self->ShowInterface(true, false);
    SetAvatarState(kAvatarReady, false);
    HideAvatarAndPet(false);
    if (GlobalBackpack != nullptr) {
        GlobalBackpack->Show(false);
        GlobalBackpack->SetExpanded(false);
    }
}

// ---- The sound-channel hook ----

int32_t SoundChannelEventHook(uint32_t event, uint32_t soundId, uint16_t channelId, void* userData,
                              uint32_t value) {
    const bool voice = channelId == kVoiceChannel;
    switch (event) {
    case SN_EVENT_ATTACHED:
        if (voice && MainInterfaceDuckSwitch) {
            // The order matters: all groups are lowered first and "Dialog" is then raised again,
            // so the voice stays at full volume above the rest.
            SnSoundManager::SetAllGroupVolumes(MainInterfaceDuckVolume);
            SnSoundManager::SetGroupVolume("Dialog", 1.0f);
        }
        break;
    case SN_EVENT_STARTED:
        ++MainInterfaceSoundsPlaying;
        break;
    case SN_EVENT_STOPPED:
    case SN_EVENT_FINISHED:
        // A channel that reported no start takes the count no lower than 0.
        if (MainInterfaceSoundsPlaying > 0)
            --MainInterfaceSoundsPlaying;
        // Full volume returns at the end of every voice, even if the duck switch was turned off
        // while it played.
        if (voice)
            SnSoundManager::SetAllGroupVolumes(1.0f);
        break;
    default:
        break;
    }
    if (!voice)
        return 0;

    // The listeners take a 32-bit value, so only the low 32 bits of the pointer are passed on.
    const uint32_t value1 = uint32_t(reinterpret_cast<uintptr_t>(userData));
    if (CurrentEngagementInterface != nullptr && CurrentEngagementInterface->state > 0)
        CurrentEngagementInterface->OnVoiceEvent(event, soundId, value1, value);
    if (CurrentQuestManager != nullptr)
        CurrentQuestManager->OnVoiceEvent(event, soundId, value1, value);
    // The in-world interface itself ignores the voice channel's events.
    if (CurrentVoiceOverDisplay != nullptr)
        CurrentVoiceOverDisplay->OnSoundEvent(event, soundId, channelId);
    if (CurrentTutorialManager != nullptr)
        CurrentTutorialManager->OnSoundEvent(event, soundId, value1, value);
    if (LearningHouseActivity* house = LearnHouseGetCurrent())
        house->OnSoundEvent(event, soundId);
    return 0;
}
