// The player's status: its record in the child's record, the level
// parameters, the badge that fills with the experience and the reward
// panel.

#include "game/avatar/av_status.h"

#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_timed_events.h"
#include "game/shell/gs_user_folders.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <cstdio>
#include <new>

// Keeps the player's level, experience and photo number in one record that is stored with the
// child's data, and shows progress as a badge filled by texture blits. Loading, or a change of
// level, reads that level's parameters, which give the experience needed and the badge object; the
// badge item is then built from them. Gained experience is saved at once, but its fill is drawn
// later, by a per-frame procedure on the badge object that calls back through the shared status
// pointer. A level change first has to pass the mission pack check, then starts again at zero
// experience with a new badge.
AvatarStatus* CurrentAvatarStatus = nullptr;

namespace {

constexpr UtKeyId dkLevel = UtDictKeyConst("dkLevel");
constexpr UtKeyId dkExperience = UtDictKeyConst("dkExperience");
constexpr UtKeyId dkPhotoNum = UtDictKeyConst("dkPhotoNum");
constexpr UtKeyId tsQuestLevelParams = UtDictKeyConst("tsQuestLevelParams");
constexpr UtKeyId tfExp = UtDictKeyConst("tfExp");
constexpr UtKeyId tfBadgeNsNameGrey = UtDictKeyConst("tfBadgeNsNameGrey");

constexpr const char* kStatusValue = "AvatarStatus";
constexpr const char* kWorldPath = "Online:World";
constexpr const char* kLastMission = "LastCompletedMission";
constexpr const char* kLastBadge = "LastCompletedBadge";
constexpr const char* kCurriculumPath = "Curriculum";
constexpr const char* kLevelDataFile = "levelData.utd";
constexpr const char* kQuestLevelTable = "tsQuestLevel";
constexpr uint32_t kNoAnimation = 0xFFFFFFFF;
// Doubles as the "not found" answer of the name lookups, so callers compare with this value and
// not with 0.
constexpr uint32_t kNoResource = 0xFFFFFFFF;
constexpr uint32_t kFirstPhoto = 1;

// BadgeDelayProc takes this list off the object once the wait is over, so each setting of the list
// leads to one redraw.
const ObjectBehaviour kBadgeDelayList[] = {BadgeDelayProc, BehaviourEndProc, nullptr};

// The u32 under the key of a record's root values, or `absent`.
uint32_t RootU32(const UtData& data, UtKeyId key, uint32_t absent) {
    const UtDict& root = data.GetRootContainer();
    const UtDict::ConstIterator it = root.Find(key);
    if (it == root.end() || it->second.GetType() != UT_TYPE_ULONG)
        return absent;
    return it->second.GetU32Const();
}

// A text of row 0 of a record's root table, empty when absent.
UtString RowText(UtData& data, UtKeyId key) {
    UtVariant value;
    data.GetValue(nullptr, key, value, 0);
    return value.GetType() == UT_TYPE_STRING ? value.GetUtString() : UtString("");
}

bool IsEmpty(const UtString& text) {
    return UtStrGetLength(text.Buffer()) == 0;
}

uint32_t ResourceIdByName(const UtString& name) {
    if (IsEmpty(name))
        return kNoResource;
    return RsResourceManager::GetResourceIDByName(UtStrGetChars(name.Buffer()));
}

void WriteWorldValue(const char* key, uint32_t value) {
    if (TUTREC* keeper = GetGlobalTUTREC())
        keeper->SetUserValue(UtString(kWorldPath), UtString(key), UtVariant(value), -1, false);
}

int32_t TextureOfSlot(R0Model* model, uint32_t slot) {
    const R0ModelFrame* frame =
        model != nullptr ? R0ModelGetTextureEntry(model, int32_t(slot)) : nullptr;
    return frame != nullptr ? frame->texture : 0;
}

// The reward line of the running quest and its speaker: false when the
// quest names no line the archives have.
bool FindRewardLine(uint32_t* speaker, uint32_t* line) {
    QuestManager* quest = CurrentQuestManager;
    if (quest == nullptr)
        return false;
    const UtString name = RowText(quest->questData, GsQuestKeys::tfRewardIMNsName);
    if (IsEmpty(name))
        return false;
    UtString full(quest->dialoguePrefix);
    UtStrAppend(full.Buffer(), name.Buffer());
    *line = ResourceIdByName(full);
    if (*line == kNoResource)
        return false;
    *speaker = ResourceIdByName(RowText(quest->questData, GsQuestKeys::tfRewardObjectNsName));
    if (*speaker == kNoResource)
        *speaker = AV_STATUS_REWARD_SPEAKER;
    return true;
}

} // namespace

AvatarStatus::AvatarStatus() {
    panel = new UiInterface(int32_t(AV_STATUS_PANEL_CAPACITY));
    panel->SetNativeResolution(AV_STATUS_PANEL_WIDTH, AV_STATUS_PANEL_HEIGHT);
    panel->SetEventListener(this);
    frameItem = CreateObjectItem(panel, AV_STATUS_FRAME_OBJECT, kNoAnimation, AV_STATUS_FRAME_X,
                                 AV_STATUS_FRAME_Y, AV_STATUS_FRAME_PRIORITY);
}

AvatarStatus::~AvatarStatus() {
    // The interface leaves its channel and deletes its items (and their
    // objects) with it.
    badgeItem = nullptr;
    frameItem = nullptr;
    if (panel != nullptr) {
        // A deferred deletion must not reach this listener any more.
        panel->SetEventListener(nullptr);
        panel->RemoveAndDelete();
    }
    panel = nullptr;
}

// The panel reports here because the constructor made this object its listener. Item events go on
// to the shared rollover handler and other kinds are dropped.
void AvatarStatus::HandleEvent(UiEvent* event) {
    if (event != nullptr && event->kind == UI_EVENT_ITEM)
        ButtonRolloverHandler(event);
}

// False means that no saved record of the right type was found and the starting values are in use.
// Those exist only in memory until one of the setters saves. The parameters are loaded in both
// cases because they depend on the level just settled; the badge item is not built here.
bool AvatarStatus::LoadAvatarStatus() {
    record.Clear();
    bool found = false;
    UtVariant saved;
    TUTREC* keeper = GetGlobalTUTREC();
    if (keeper != nullptr &&
        keeper->GetUserValue(GsThisProduct, UtString(kStatusValue), saved, -1, false) &&
        saved.GetType() == UT_TYPE_UTDATA) {
        record = saved.GetUtData();
        found = true;
    } else {
        SetRecordValue(dkLevel, AV_STATUS_FIRST_LEVEL);
        SetRecordValue(dkExperience, 0);
        SetRecordValue(dkPhotoNum, kFirstPhoto);
    }
    LoadLevelParameters();
    return found;
}

bool AvatarStatus::SaveAvatarStatus() {
    TUTREC* keeper = GetGlobalTUTREC();
    return keeper != nullptr && keeper->SetUserValue(GsThisProduct, UtString(kStatusValue),
                                                     UtVariant(record), -1, false);
}

uint32_t AvatarStatus::GetLevel() const {
    return RootU32(record, dkLevel, 0);
}

uint32_t AvatarStatus::GetExperience() const {
    return RootU32(record, dkExperience, 0);
}

uint32_t AvatarStatus::GetPhotoNum() const {
    return RootU32(record, dkPhotoNum, kFirstPhoto);
}

void AvatarStatus::SetPhotoNum(uint32_t number) {
    SetRecordValue(dkPhotoNum, number);
    SaveAvatarStatus();
}

void AvatarStatus::SetExperience(uint32_t experience) {
    SetRecordValue(dkExperience, experience);
    SaveAvatarStatus();
}

// The sum is saved immediately and is not capped at the experience needed, nor does reaching that
// amount raise the level here. Above the last badge level points still add up, but the badge is
// left alone.
void AvatarStatus::AddExperience(uint32_t points) {
    SetExperience(GetExperience() + points);
    if (GetLevel() <= AV_STATUS_LAST_BADGE_LEVEL)
        UpdateBadge(true);
}

// Returns 0 after a change, otherwise the error of CanStartMissionPack with the record untouched.
int32_t AvatarStatus::SetLevel(uint32_t level) {
    const int32_t result = CanStartMissionPack(level);
    // Written before the result is looked at, so a refused level also leaves its predecessor here:
    // asking for level 4 stores 3 either way.
    WriteWorldValue(kLastMission, level - 1);
    if (result != 0)
        return result;
    // The order matters from here on. LoadLevelParameters reads the level back from the record,
    // and ResetExperience builds the badge item from the object those parameters name.
    SetRecordValue(dkLevel, level);
    SaveAvatarStatus();
    LoadLevelParameters();
    ResetExperience();
    return 0;
}

// Showing freezes the avatar and hides the main interface; hiding undoes both, so the calls belong
// in pairs.
void AvatarStatus::ShowLevelReward(bool show) {
    if (!show) {
        if (panel != nullptr && panel->GetChannelID() != -1)
            GrGraphicsManagerRemoveInterface(panel);
        SetAvatarState(AV_STATE_READY, false);
        ShowMainInterface(true);
        return;
    }
    SetAvatarState(AV_STATE_FROZEN, false);
    ShowMainInterface(false);
    uint32_t speaker = 0, line = 0;
    // The spoken line is optional: without one the panel and the sound still come.
    if (FindRewardLine(&speaker, &line) && CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->ScheduleEvent(speaker, line, AV_STATUS_REWARD_PRIORITY, 0,
                                                TIMED_EVENT_NEVER);
    // Channel -1 means the panel is not on display. The test keeps a repeated call from adding it
    // twice.
    if (panel != nullptr && panel->GetChannelID() == -1)
        GrGraphicsManagerAddInterface(0, panel);
    SnSoundManager::PlayDefault(AV_STATUS_REWARD_SOUND, nullptr);
}

void AvatarStatus::RebuildBadgeItem() {
    if (panel == nullptr)
        return;
    if (badgeItem != nullptr) {
        // The panel deletes the items it still holds, so the old badge must leave it before being
        // deleted here.
        panel->Remove(badgeItem);
        delete badgeItem;
        badgeItem = nullptr;
    }
    badgeItem = CreateObjectItem(panel, badge, kNoAnimation, AV_STATUS_BADGE_X, AV_STATUS_BADGE_Y,
                                 AV_STATUS_BADGE_PRIORITY);
    if (badgeItem != nullptr)
        badgeItem->SetScale(MpVector3D(AV_STATUS_BADGE_SCALE, AV_STATUS_BADGE_SCALE, 1.0f));
    // A new item starts without any fill, so the current experience is drawn into it at once.
    UpdateBadge(false);
}

// The experience must be zero before the rebuild, because the rebuild draws the fill from it.
// UpdateBadge only adds colour, so emptying the badge takes a new item.
void AvatarStatus::ResetExperience() {
    SetExperience(0);
    RebuildBadgeItem();
}

// With later set, this only puts the delay list on the badge object, and BadgeDelayProc calls
// again with false to draw. Drawing copies the colour texture over the grey one through a mask
// chosen by the experience. It needs the badge item, its model and both textures, and does nothing
// when one is missing.
void AvatarStatus::UpdateBadge(bool later) {
    ObPosition* object = badgeItem != nullptr ? badgeItem->GetObject() : nullptr;
    if (later) {
        if (object != nullptr)
            object->SetBehaviourList(kBadgeDelayList);
        return;
    }
    const uint32_t experience = GetExperience();
    if (experience == 0)
        return;
    ObDraw* drawable = GsAsDraw(object);
    R0Model* model = drawable != nullptr ? drawable->GetModel() : nullptr;
    const int32_t colour = TextureOfSlot(model, AV_STATUS_BADGE_COLOUR_SLOT);
    const int32_t grey = TextureOfSlot(model, AV_STATUS_BADGE_GREY_SLOT);
    if (colour == 0 || grey == 0)
        return;
    // With 10 points needed, 4 points use the mask numbered base + 4, while 10 or more use no mask
    // and copy the whole picture.
    const bool whole = experience >= experienceNeeded;
    R0Bitmap* mask = nullptr;
    if (!whole) {
        mask = RsResourceManager::CreateMask(AV_STATUS_MASK_BASE + experience);
        if (mask == nullptr) {
            UtDebugPrint("AvatarStatus: no fill mask 0x%x\n", AV_STATUS_MASK_BASE + experience);
            return;
        }
    }
    // The blit flags are shared state, so the previous ones are put back for whoever blits next.
    const uint32_t saved = R0TextureGetBlitFlags();
    R0TextureSetBlitFlags(AV_STATUS_BADGE_BLIT_FLAGS);
    R0TextureBlit(colour, 0, 0, 0, 0, grey, 0, 0, mask, 0, 0);
    R0TextureSetBlitFlags(saved);
    RsResourceManager::DeleteBitmap(mask);
    if (whole)
        WriteWorldValue(kLastBadge, GetLevel());
}

void AvatarStatus::LoadLevelParameters() {
    // A level the table lacks reads as parameters without fields.
    UtData params;
    const uint32_t level = GetLevel();
    if (level >= AV_STATUS_FIRST_LEVEL)
        LoadQuestLevelParams(params, tsQuestLevelParams, int32_t(level));
    // A level without this field keeps the amount already in force, whereas a missing badge name
    // falls back to the no-badge object.
    experienceNeeded = RootU32(params, tfExp, experienceNeeded);
    const uint32_t name = RootU32(params, tfBadgeNsNameGrey, kNoResource);
    badge = name != kNoResource ? RsResourceManager::GetResourceID(name) : AV_STATUS_NO_BADGE;
}

void AvatarStatus::SetRecordValue(uint32_t key, uint32_t value) {
    record.SetValue(nullptr, key, UtVariant(value), -1);
}

// Returns 0 when the level may start and changes nothing itself. Levels inside the pack range need
// the pack before them completed, so level 4 reads "PackComplete3"; a missing value counts as
// incomplete. Levels outside the range skip that test but still need their row in the level table.
int32_t CanStartMissionPack(uint32_t level) {
    if (level >= AV_STATUS_FIRST_PACK_LEVEL && level <= AV_STATUS_LAST_PACK_LEVEL) {
        char key[32];
        std::snprintf(key, sizeof key, "PackComplete%u", level - 1);
        UtVariant complete;
        TUTREC* keeper = GetGlobalTUTREC();
        if (keeper == nullptr ||
            !keeper->GetUserValue(UtString(kCurriculumPath), UtString(key), complete, -1, false))
            return AV_STATUS_ERR_PACK_INCOMPLETE;
        const uint32_t type = complete.GetType();
        // The flag is accepted as a signed or an unsigned number; other types count as not done.
        const bool done = (type == UT_TYPE_ULONG && complete.GetU32Const() != 0) ||
                          (type == UT_TYPE_SLONG && complete.GetS32Const() != 0);
        if (!done)
            return AV_STATUS_ERR_PACK_INCOMPLETE;
    }
    UtData levels;
    uint32_t rows = 0;
    if (AppLoadDataFile(levels, UtString(kLevelDataFile)) == 0)
        if (UtDict* table = levels.FindContainer(nullptr, UtString(kQuestLevelTable)))
            rows = levels.GetRowCount(table);
    // Rows stand for levels counted from 1, so level 5 needs at least five rows. An unreadable
    // file or absent table leaves the count at 0, which refuses level 1 and up.
    if (rows < level)
        return AV_STATUS_ERR_NO_LEVEL_ROW;
    return 0;
}

// The first frame notes the time under dkNextTime, which here holds the start of the wait, and
// later frames measure from it.
int32_t BadgeDelayProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    const UtDict::Iterator started = object->Find(AvKeys::dkNextTime);
    if (started == object->end() || started->second.GetType() != UT_TYPE_ULONG) {
        (*object)[AvKeys::dkNextTime].SetU32(now);
        return OB_RESULT_GO_ON;
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x100 gives 0x200, or 512 ms.
    if (now - started->second.GetU32Const() <= AV_STATUS_BADGE_DELAY_MS)
        return OB_RESULT_GO_ON;
    // Erasing the start time lets the next gain of experience wait its full delay again; a
    // leftover time would end that wait at once.
    object->Erase(AvKeys::dkNextTime);
    object->TakeBehaviourList(nullptr);
    if (CurrentAvatarStatus != nullptr)
        CurrentAvatarStatus->UpdateBadge(false);
    return OB_RESULT_GO_ON;
}

// The service functions answer 0 while no status object exists, so callers need no check of their
// own.
int32_t AvatarStatusLevelService() {
    return CurrentAvatarStatus != nullptr ? int32_t(CurrentAvatarStatus->GetLevel()) : 0;
}

int32_t AvatarStatusExperienceService() {
    return CurrentAvatarStatus != nullptr ? int32_t(CurrentAvatarStatus->GetExperience()) : 0;
}

int32_t AvatarStatusExperienceNeededService() {
    return CurrentAvatarStatus != nullptr ? int32_t(CurrentAvatarStatus->GetExperienceNeeded()) : 0;
}
