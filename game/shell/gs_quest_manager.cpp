// The quest manager: its creation, its frame step and the quest state kept
// in the child's record.
//
// The saved state is the running step ("QuestCurrentStep"), the loaded
// quest with its steps ("QuestData", the completed tasks marked in their
// rows), whether the step's tasks were activated ("QuestStepActive") and the
// recess values ("RecessActive", "RecessTime", "ScavengerData"). While a
// recess runs only the recess values are written, so the last quest data
// and step stay in the record. Values read back are checked: a step outside
// the saved quest's steps, or a recess code the game never writes, counts
// as none, so a damaged record neither indexes outside the step table nor
// pauses the quests for good.

#include "game/shell/gs_quest_manager.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager_local.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <new>

using namespace GsQuestLocal;

namespace {

constexpr uint16_t kVoiceChannel = 1;
constexpr int32_t kMouseChannel = 0;
constexpr uint32_t kMouseClicked = 0x4;
// The areas whose first frame only reads the saved state, and the learning
// house, which resumes before it reads it.
constexpr uint16_t kAreaAvatarCreator = 1;
constexpr uint16_t kAreaCredits = 5;
constexpr uint16_t kAreaLearningHouse = 8;
constexpr uint32_t kCreditsQuestLevel = 12;
constexpr float kDefaultReach = 20.0f;

// A saved recess code the game writes; anything else counts as none.
int32_t CheckedRecess(uint32_t saved) {
    const int32_t code = int32_t(saved);
    return code == GS_RECESS_SCAVENGER || code == GS_RECESS_NO_LEVEL || code == GS_RECESS_CURRICULUM
               ? code
               : GS_RECESS_NONE;
}

} // namespace

// ---- Shared helpers ----

namespace GsQuestLocal {

bool RecordGet(const char* key, UtVariant& out) {
    TUTREC* keeper = GetGlobalTUTREC();
    return keeper != nullptr && keeper->GetUserValue(GsThisProduct, UtString(key), out, -1, false);
}

bool RecordSet(const char* key, const UtVariant& value) {
    TUTREC* keeper = GetGlobalTUTREC();
    return keeper != nullptr &&
           keeper->SetUserValue(GsThisProduct, UtString(key), value, -1, false);
}

bool RecordSetIn(const char* subPath, const char* key, const UtVariant& value) {
    TUTREC* keeper = GetGlobalTUTREC();
    return keeper != nullptr &&
           keeper->SetUserValue(UtString(subPath), UtString(key), value, -1, false);
}

void RecordFlush() {
    if (TUTREC* keeper = GetGlobalTUTREC())
        keeper->FlushUsers();
}

uint32_t LineId(const UtString& prefix, const UtString* name) {
    if (name == nullptr || UtStrGetLength(name->Buffer()) == 0)
        return GS_QUEST_NO_LINE;
    UtString full(prefix);
    full.Append(*name);
    char text[512];
    if (UtStrCopyToBuffer(text, sizeof text, R0_TEXT_ANSI, full.Buffer()) == 0)
        return GS_QUEST_NO_LINE;
    return RsResourceManager::GetResourceIDByName(text);
}

const UtString* TextOf(UtData* data, UtKeyId key, int32_t row) {
    return data != nullptr ? UtDataGetStringPtr(data, nullptr, key, row) : nullptr;
}

uint32_t U32Of(UtData* data, UtKeyId key, int32_t row, uint32_t fallback) {
    const uint32_t* value = data != nullptr ? UtDataGetU32Ptr(data, nullptr, key, row) : nullptr;
    return value != nullptr ? *value : fallback;
}

UtData* Steps(UtData& questData) {
    return UtDataGetDataPtr(&questData, nullptr, GsQuestKeys::tsQuestStep, 0);
}

UtData* StepTable(UtData& questData, int32_t step, UtKeyId key) {
    UtData* steps = Steps(questData);
    if (steps == nullptr || step < 0 || uint32_t(step) >= steps->GetRowCount(nullptr))
        return nullptr;
    return UtDataGetDataPtr(steps, nullptr, key, step);
}

uint32_t PlayerLevel() {
    return CurrentAvatarStatus != nullptr ? CurrentAvatarStatus->GetLevel() : 0;
}

uint32_t PlayerExperience() {
    return CurrentAvatarStatus != nullptr ? CurrentAvatarStatus->GetExperience() : 0;
}

ObBase* ObjectOfKey(uint32_t nameKey) {
    const uint32_t id = RsResourceManager::GetResourceID(nameKey);
    return id != GS_QUEST_NO_LINE ? RsResourceManager::GetObject(int32_t(id)) : nullptr;
}

bool WithinReach(ObBase* object) {
    ObPosition* place = GsAsPosition(object);
    ObPosition* avatar = GsAsPosition(AvatarObject());
    if (place == nullptr || avatar == nullptr)
        return false;
    float reach = kDefaultReach;
    if (!FindClickObject(int32_t(object->GetID()), nullptr, &reach))
        reach = kDefaultReach;
    const MpVector3D a = avatar->GetPositionVec(OB_SPACE_WORLD);
    const MpVector3D b = place->GetPositionVec(OB_SPACE_WORLD);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < reach * reach;
}

} // namespace GsQuestLocal

// ---- The manager ----

QuestManager* CurrentQuestManager = nullptr;

void CreateQuestManager() {
    GsLevelScoped(&CurrentQuestManager, new (std::nothrow) QuestManager);
}

int32_t QuestProc(ObBase*, uint32_t) {
    if (CurrentQuestManager != nullptr)
        CurrentQuestManager->Update();
    return OB_RESULT_GO_ON;
}

int32_t QuestSpareProc(ObBase*, uint32_t) {
    return OB_RESULT_GO_ON;
}

int32_t QuestManager::GetFrameCount() const {
    return frameCounter;
}

bool QuestManager::IsQuestRunning() const {
    return step != GS_QUEST_NO_STEP;
}

uint32_t QuestManager::GetRewardAnimation() const {
    return rewardAnimation;
}

void QuestManager::Update() {
    if (frameCounter == 0) {
        const uint16_t area = RsResourceManager::GetCurrentLevelID();
        if (area == kAreaLearningHouse) {
            ResumeQuest();
            RestoreQuestState();
        } else if (area == kAreaAvatarCreator ||
                   (area == kAreaCredits && PlayerLevel() <= kCreditsQuestLevel)) {
            RestoreQuestState();
        } else {
            ResumeQuest();
            // The child has arrived from the previous area.
            NotifyEvent(GsQuestKeys::Visit, GsPreviousLevelId(), 0, -1);
            ProcessCompletedTasks();
        }
        frameCounter = 1;
    } else if (frameCounter == 1) {
        R0CursorShow();
        frameCounter = 2;
    }

    PollTasks();

    if (rewardPanelShown && EvEventManager::GetSeconds() > rewardPanelTime &&
        SnSoundManager::IsPlaying(kVoiceChannel) == 0) {
        GrGraphicsManagerSetChannelMouse(kMouseChannel, R0MouseGetX(), R0MouseGetY(),
                                         kMouseClicked);
        CloseLevelReward();
    }

    // A click skips the quest's own lines.
    const bool awaited = introLine != GS_QUEST_NO_LINE || stepEndLine != GS_QUEST_NO_LINE ||
                         questEndLine != GS_QUEST_NO_LINE;
    if (awaited && SnSoundManager::IsPlaying(kVoiceChannel) != 0 &&
        (GrGraphicsManagerGetChannelMouseFlags(kMouseChannel) & kMouseClicked) != 0 &&
        CurrentVoiceOverDisplay != nullptr)
        CurrentVoiceOverDisplay->StopVoice();
}

void QuestManager::SaveQuestState() {
    RecordSet(kRecessActive, UtVariant(uint32_t(recessState)));
    RecordSet(kRecessTime, UtVariant(recessTime));
    RecordSet(kScavengerData, UtVariant(scavengerData));
    if (recessState == GS_RECESS_NONE) {
        RecordSet(kQuestCurrentStep, UtVariant(uint32_t(step)));
        UtData* stepTasks = StepTable(questData, step, GsQuestKeys::tsStepTask);
        for (r0listnode* node = tasks.head; node != nullptr; node = node->next) {
            Task* task = static_cast<Task*>(static_cast<TaskNode*>(node));
            if (task->active)
                RecordSet(kQuestStepActive, UtVariant(1u));
            if (!task->complete || stepTasks == nullptr)
                continue;
            // Only the task's own row: a task no row names (a free task, a
            // table without the column) marks nothing.
            const int32_t row =
                UtDataFindRowU32(stepTasks, nullptr, 0, GsQuestKeys::TaskID, &task->taskId);
            if (row >= 0) {
                const uint32_t done = 1;
                UtDataSetU32(stepTasks, nullptr, TaskCompleted, &done, row);
            }
        }
        RecordSet(kQuestData, UtVariant(questData));
    }
    RecordFlush();
}

void QuestManager::ClearSavedQuestState() {
    RecordSet(kQuestCurrentStep, UtVariant(uint32_t(GS_QUEST_NO_STEP)));
    RecordSet(kQuestData, UtVariant(UtData()));
    RecordSet(kQuestPadData, UtVariant(UtData()));
    RecordSet(kQuestStepActive, UtVariant(0u));
    RecordSet(kRecessActive, UtVariant(0u));
    RecordSet(kRecessTime, UtVariant(0.0f));
    RecordSet(kScavengerData, UtVariant(UtData()));
    RecordFlush();
}

bool QuestManager::RestoreQuestState() {
    UtVariant saved;
    if (!RecordGet(kQuestCurrentStep, saved))
        return false;
    const uint32_t savedStep = saved.GetType() == UT_TYPE_ULONG ? saved.GetU32Const() : 0;

    if (savedStep != uint32_t(GS_QUEST_NO_STEP)) {
        UtVariant data;
        const bool read = RecordGet(kQuestData, data) && data.GetType() == UT_TYPE_UTDATA;
        UtData restored;
        if (read)
            restored = data.GetUtData();
        UtData* steps = Steps(restored);
        // The step count itself is kept: it is the finished quest.
        const uint32_t count = steps != nullptr ? steps->GetRowCount(nullptr) : 0;
        if (savedStep <= count) {
            // A step without its quest is not taken: nothing could start it.
            if (!read)
                return false;
            step = int32_t(savedStep);
            questData.Clear();
            questData = restored;
            return true;
        }
        // Any other number is no saved step.
    }

    UtVariant recess;
    if (RecordGet(kRecessActive, recess) && recess.GetType() == UT_TYPE_ULONG &&
        recess.GetU32Const() != 0) {
        recessState = CheckedRecess(recess.GetU32Const());
        if (recessState == GS_RECESS_SCAVENGER) {
            UtVariant time;
            if (RecordGet(kRecessTime, time) && time.GetType() == UT_TYPE_FLOAT)
                recessTime = time.GetF32Const();
        }
        if (recessState != GS_RECESS_NONE) {
            UtVariant rows;
            if (RecordGet(kScavengerData, rows) && rows.GetType() == UT_TYPE_UTDATA)
                scavengerData = rows.GetUtData();
            RecreateScavengerObjects();
        }
    }
    return false;
}

void QuestManager::Reset() {
    for (r0listnode* node = tasks.head; node != nullptr;) {
        r0listnode* next = node->next;
        Task* task = static_cast<Task*>(static_cast<TaskNode*>(node));
        task->ReleaseAll();
        RemoveTask(task);
        node = next;
    }
    questData.Clear();
    recessTime = 0.0f;
    stepItemsGiven = 0;
    step = GS_QUEST_NO_STEP;
    recessState = GS_RECESS_NONE;
    ClearSavedQuestState();
    introLine = GS_QUEST_NO_LINE;
    stepEndLine = GS_QUEST_NO_LINE;
    questEndLine = GS_QUEST_NO_LINE;
    offeringCharacter.Clear();
    offerEngaged = false;
    QuestOfferMade = false;
    rewardAnimation = GS_QUEST_NO_LINE;
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->CancelAll();
    if (CurrentVoiceOverDisplay != nullptr)
        CurrentVoiceOverDisplay->StopVoice();
}
