/*
 * Moves the child from one area to another and closes the area being left. ChangeLevel runs
 * CleanUpLevel first, while the old level is still the current one, then works out the
 * destination, records the current level as the previous one and hands the request to the resource
 * manager. The previous level and the arrival marker share one static record, which other parts
 * reach through the small accessors here.
 */
#include "game/shell/gs_change_level.h"

#include "engine/graphics/ui_native_control.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_key.h"
#include "game/avatar/av_photo.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_loading_screen.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_voice_prompts.h"
#include "learning/la_flash_activity.h"
#include "learning/la_library_house.h"
#include "learning/tr_tutrec.h"

namespace {

struct Travel {
    uint16_t previousLevel = GS_NO_LEVEL;
    uint32_t arrivalMarker = GS_NO_MARKER;
};

Travel& TheTravel() {
    static Travel travel;
    return travel;
}

} // namespace

uint16_t GsPreviousLevelId() {
    return TheTravel().previousLevel;
}
void GsSetPreviousLevelId(uint16_t level) {
    TheTravel().previousLevel = level;
}
uint32_t GsArrivalMarker() {
    return TheTravel().arrivalMarker;
}
void GsSetArrivalMarker(uint32_t markerKey) {
    TheTravel().arrivalMarker = markerKey;
}
void GsSetArrivalMarkerName(const char* name) {
    // A null name clears the marker instead of being turned into a key.
    GsSetArrivalMarker(name != nullptr ? UtDictKeyFromName(name) : GS_NO_MARKER);
}

int32_t ChangeLevel(int32_t levelId) {
    CleanUpLevel();
    Travel& travel = TheTravel();
    const uint16_t asked = uint16_t(uint32_t(levelId) & 0xFFFF);
    // Worked out before previousLevel is overwritten below: with level 5 current and 9 previous, a
    // request of -1 masks to 0xFFFF and loads 9, and 5 becomes the previous level.
    const uint16_t destination = asked == GS_NO_LEVEL ? travel.previousLevel : asked;
    travel.previousLevel = RsResourceManager::GetCurrentLevelID();
    LoadingScreen::Prepare(destination);
    const int32_t result = RsResourceManager::LoadLevel(destination, nullptr);
    if (result < 0) {
        // Only a draw at 1.0 would release the textures and nothing would
        // show the cursor again.
        LoadingScreen::Release();
        R0CursorShow();
        return result;
    }
    GsLevelScopeClear();
    return result;
}

void CleanUpLevel() {
    SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
    // The video pointer is a global, so it is set to null after the destroy; a second clean-up in
    // the same level then does not destroy it again.
    if (RsResourceManager::GetCurrentLevelID() == GS_LEVEL_SIGNIN && SigninIntroVideo != nullptr) {
        R0MediaItemDestroy(SigninIntroVideo);
        SigninIntroVideo = nullptr;
    }
    PhotoSubjectsClear();
    ClearAreaPhotoRecords();
    // The build objects, inventory, voice queue, engagement and quest manager are each tested for
    // null, so the clean-up also works in a level that has none of them.
    if (LevelBuildObjects != nullptr)
        LevelBuildObjects->SaveObjects();
    if (AvatarInventory != nullptr)
        AvatarInventory->Save();
    if (AvatarVoicePromptQueue != nullptr)
        AvatarVoicePromptQueue->Stop();
    if (CurrentEngagementInterface != nullptr && CurrentEngagementInterface->IsEngaged())
        CurrentEngagementInterface->EndEngagement();
    if (CurrentQuestManager != nullptr)
        CurrentQuestManager->SaveQuestState();
    // A movie still open goes with the level: its activity ends here.
    LaFlashResetRunState();
    LibraryHouseResetRunState();
    if (TUTREC* keeper = GetGlobalTUTREC())
        keeper->FlushUsers();
    // The light itself goes with the level heap.
    LevelCameraLight = nullptr;
}
