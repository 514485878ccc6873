// The quest tests' fixture: an area of the scene tests with the child's
// record, "levelData.utd" of quests written by the test, the names of the
// quests' lines and speakers, their sounds on the voice channel, the timed
// events and the voice-over display.
#pragma once

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/r0_list.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_tasks.h"
#include "game/shell/gs_timed_events.h"
#include "learning/tr_tutrec.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quest_test {

// The lines of the quests (resource names after the dialogue prefix
// "NS_Dlg.") and their sound ids.
constexpr uint32_t kIntro = 0x21A00010;
constexpr uint32_t kStepEnd = 0x21A00011;
constexpr uint32_t kQuestEnd = 0x21A00012;
constexpr uint32_t kNoContent = 0x21A00013;
constexpr uint32_t kEndRecess = 0x21A00014;
// The speakers (object names) and their ids.
constexpr const char* kGiver = "Giver";
constexpr uint32_t kGiverId = 0x20400093;
// The same bits as -1 in a signed field, so a saved "no step", an engagement without a requested
// line and an absent TaskID all compare equal to it.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kExperienceNeeded = 5;

struct StepDef {
    // Takes a plain id list, so StepDef{{12}} names tasks alone; the remaining fields are set by
    // name afterwards.
    StepDef(std::vector<uint32_t> ids = {}) : tasks(std::move(ids)) {}
    std::vector<uint32_t> tasks;
    std::string endLine;         // after the prefix; empty none
    const char* endSpeaker = ""; // object name; empty none
    uint32_t reward = 0;         // reward animation key, 0 none
    std::vector<uint32_t> done;  // tasks whose row holds "TaskCompleted" 1
    bool taskColumn = true;      // the step's task table has a TaskID column
};

struct QuestDef {
    std::vector<StepDef> steps;
    std::string intro;
    const char* introSpeaker = "";
    std::string endLine;
    const char* endSpeaker = "";
};

// One row per step, with the step's task table nested in it. An absent line, speaker or reward is
// still written, as empty text or 0, so the cell exists. "TaskCompleted" is the exception and is
// written for done tasks alone.
inline FlatContainer StepTable(const std::vector<StepDef>& steps) {
    FlatContainer table("tsQuestStep");
    for (uint32_t row = 0; row < steps.size(); ++row) {
        const StepDef& s = steps[row];
        FlatContainer tasks("tsStepTask");
        for (uint32_t k = 0; k < s.tasks.size(); ++k) {
            // False puts the ids under "Other", which keeps the row count but leaves no TaskID to
            // match.
            if (s.taskColumn)
                tasks.Cell(k, "TaskID", FlatValue::U32(s.tasks[k]));
            else
                tasks.Cell(k, "Other", FlatValue::U32(s.tasks[k]));
            if (std::find(s.done.begin(), s.done.end(), s.tasks[k]) != s.done.end())
                tasks.Cell(k, "TaskCompleted", FlatValue::U32(1));
        }
        table.Cell(row, "tfStepRewardAnim", FlatValue::U32(s.reward));
        table.Cell(row, "tfStepEndIMVO", FlatValue::Text(s.endLine));
        // Tests the first character, so endSpeaker may be "" but not null. A named speaker is
        // stored as a key, which the name table from LoadNames turns into an id.
        table.Cell(row, "tfStepEndNPC",
                   FlatValue::U32(*s.endSpeaker != 0 ? FlatKey(s.endSpeaker) : 0));
        table.Cell(row, "tsStepTask", tasks);
    }
    return table;
}

// Line names are written without the prefix: "Intro" here and the level's dialogue set "Dlg"
// together give "NS_Dlg.Intro", the name LoadNames knows. The intro sits in the offer columns, the
// closing line in the end columns.
inline void QuestRow(FlatContainer& quests, uint32_t row, const QuestDef& q) {
    quests.Cell(row, "tfOfferIMNsName", FlatValue::Text(q.intro));
    quests.Cell(row, "tfOfferObjectNsName",
                FlatValue::U32(*q.introSpeaker != 0 ? FlatKey(q.introSpeaker) : 0));
    quests.Cell(row, "tfEndIMNsName", FlatValue::Text(q.endLine));
    quests.Cell(row, "tfEndObjectNsName",
                FlatValue::U32(*q.endSpeaker != 0 ? FlatKey(q.endSpeaker) : 0));
    quests.Cell(row, "tsQuestStep", StepTable(q.steps));
}

// GoogleTest builds a new fixture for each test, so both managers start fresh. Tests that loop
// over cases have to call FreeTasks and assign QuestManager() themselves, and what earlier cases
// wrote to the child's record stays.
class QuestTest : public SceneTest {
  protected:
    // The order matters. The sandbox and the sounds come before LoadNames, which writes to one and
    // registers with the other; the open user record and the status come before SetPlayerLevel,
    // which writes the first and reloads the second.
    void SetUp() override {
        SceneTest::SetUp();
        EvEventManager::Tick(0); // the first tick after a reset reads 1000 ms
        ASSERT_TRUE(box.Ready());
        ASSERT_TRUE(sounds.Ready());
        // The sandbox's DynamicPath2 points here, and WriteLevels saves "levelData.utd" into it.
        box.Tree().MakeDir("installed");
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
        GsStandinLogStart();
        QuestManagerResetRunState();
        CreateTimedEventManager();
        CreateVoiceOverDisplay();
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        // Render channel 0, which keeps the mouse state.
        uint8_t record[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(record);
        camera =
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, record, nullptr, nullptr);
        GrTestSetChannelCamera(0, camera.get());
        LoadNames();
        status = std::make_unique<AvatarStatus>();
        CurrentAvatarStatus = status.get();
        SetPlayerLevel(1);
    }
    // Pointers are cleared before the objects behind them go: the status global before the status,
    // channel 0's camera before the camera. The base class comes last, as it was set up first.
    void TearDown() override {
        for (QuestManager* manager : {&quests, &other})
            FreeTasks(*manager);
        CurrentAvatarStatus = nullptr;
        status.reset();
        CurrentQuestManager = nullptr;
        CurrentEngagementInterface = nullptr;
        GrTestSetChannelCamera(0, nullptr);
        camera.reset();
        // A test that clears the level scope itself, as the procedures test does, also deletes
        // these two objects. That depends on the scope clear setting both globals to null, since
        // deleting null does nothing.
        delete CurrentTimedEventManager;
        delete CurrentVoiceOverDisplay;
        GsLevelScopeClear();
        for (uint16_t channel = 0; channel < 32; ++channel)
            SnSoundManager::Stop(channel);
        QuestManagerResetRunState();
        GsStandinLogStop();
        DestroyGlobalTUTREC();
        SceneTest::TearDown();
    }

    // The name table of the lines and speakers, and the lines' sounds.
    void LoadNames() {
        const std::vector<std::pair<const char*, uint32_t>> named = {
            {"NS_Dlg.Intro", kIntro},         {"NS_Dlg.StepEnd", kStepEnd},
            {"NS_Dlg.QuestEnd", kQuestEnd},   {"DlgBodoNoContent", kNoContent},
            {"DlgBodoEndRecess", kEndRecess}, {kGiver, kGiverId}};
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        // The table maps keys made from names, not the names themselves, so a misspelt entry shows
        // up as a line or speaker that is not found.
        for (const auto& n : named)
            pairs.emplace_back(UtDictKeyFromName(n.first), n.second);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 1,
                          ArchiveNameTable(pairs));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/Names.qvr"));
        // A fatal assertion in a helper leaves the helper but not its caller, so a failure here is
        // recorded and SetUp goes on.
        ASSERT_GE(RsResourceManager::LoadGlobalResources("Names.qvr"), 0);
        for (uint32_t line : {kIntro, kStepEnd, kQuestEnd, kNoContent, kEndRecess})
            sounds.AddSound(line, 500, 1);
    }

    // "levelData.utd": the quests of each level (row level - 1), the
    // dialogue set "Dlg", 5 experience points a level; levels up to the
    // last one given.
    void WriteLevels(const std::map<uint32_t, std::vector<QuestDef>>& levels) {
        FlatContainer root;
        FlatContainer& table = root.Child("tsQuestLevel");
        // The highest level given decides the row count, and gaps are filled: {{13, ...}} writes
        // rows 0 to 12 with empty quest tables in rows 0 to 11, and an empty list for level 7
        // gives seven levels without quests.
        uint32_t last = 0;
        for (const auto& level : levels)
            last = std::max(last, level.first);
        // Starts at 1 because the row is level - 1 in unsigned arithmetic; a level of 0 in the map
        // is left out.
        for (uint32_t level = 1; level <= last; ++level) {
            FlatContainer params("Params");
            params.Field("tfDialogueQVRName", FlatValue::Text("Dlg"));
            params.Field("tfExp", FlatValue::U32(kExperienceNeeded));
            FlatContainer questTable("tsQuest");
            const auto found = levels.find(level);
            if (found != levels.end())
                for (uint32_t row = 0; row < found->second.size(); ++row)
                    QuestRow(questTable, row, found->second[row]);
            table.Cell(level - 1, "tsQuestLevelParams", params);
            table.Cell(level - 1, "tsQuest", questTable);
        }
        ASSERT_TRUE(root.Ok());
        ASSERT_TRUE(root.Save(box.Tree().At("installed/levelData.utd")));
        status->LoadAvatarStatus(); // the level's experience needed
    }
    void WriteQuests(const std::vector<QuestDef>& quests) { WriteLevels({{1, quests}}); }

    // The player's level (no experience), in the child's status record.
    void SetPlayerLevel(uint32_t level) {
        // Writes a whole new status record, so the experience goes back to 0 and a test that needs
        // points has to call SetExperience afterwards. The reload brings the values into the
        // status object.
        UtData record;
        record.SetValue(nullptr, UtDictKeyConst("dkLevel"), UtVariant(level), -1);
        record.SetValue(nullptr, UtDictKeyConst("dkExperience"), UtVariant(0u), -1);
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(""), UtString("AvatarStatus"),
                                                    UtVariant(record), -1, false));
        status->LoadAvatarStatus();
    }
    void SetExperience(uint32_t points) { status->SetExperience(points); }
    uint32_t Experience() const { return status->GetExperience(); }
    uint32_t Level() const { return status->GetLevel(); }
    // The curriculum pack before the level is complete.
    static void CompletePackBefore(uint32_t level) {
        // Level 2 gives "PackComplete1". The level must be at least 1, since 0 would wrap around
        // in the subtraction.
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(
            UtString("Curriculum"), UtString(("PackComplete" + std::to_string(level - 1)).c_str()),
            UtVariant(1u), -1, false));
    }
    // The level reward panel is on screen.
    bool PanelShown() const {
        return status->panel != nullptr && status->panel->GetChannelID() != -1;
    }

    // The child's saved values.
    static UtVariant Saved(const char* key, const char* subPath = "") {
        // A key that was never saved leaves the variant with type UT_TYPE_NONE, which tests use to
        // prove that nothing was written.
        UtVariant value;
        GetGlobalTUTREC()->GetUserValue(UtString(subPath), UtString(key), value, -1, false);
        return value;
    }
    static void Save(const char* key, const UtVariant& value) {
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(""), UtString(key), value, -1, false));
    }

    // A task of the id in the manager's list (as a step or a free task).
    static Task* AddTask(QuestManager& manager, uint32_t id, bool active, bool complete) {
        // Appends at the tail, so list order is call order. The list holds the task from here on,
        // and FreeTasks deletes it.
        Task* task = new Task;
        task->taskId = id;
        task->active = active;
        task->complete = complete;
        R0ListAddTail(&manager.tasks, task);
        return task;
    }
    static void FreeTasks(QuestManager& manager) {
        // Takes the head anew on each turn and unlinks it before the delete, so the loop never
        // steps on from a freed node.
        while (manager.tasks.head != nullptr) {
            r0listnode* node = manager.tasks.head;
            R0ListRemove(&manager.tasks, node);
            delete static_cast<TaskNode*>(node);
        }
    }

    // The step table's task rows of the data: (TaskID, TaskCompleted) each.
    static std::vector<std::pair<uint32_t, uint32_t>> StepRows(UtData& data, int32_t step) {
        // Copies the values out, so the result does not depend on the data's lifetime. A missing
        // table gives no rows; a missing TaskID reads as kNone and a missing mark as 0.
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        UtData* steps = UtDataGetDataPtr(&data, nullptr, UtDictKeyConst("tsQuestStep"), 0);
        if (steps == nullptr)
            return rows;
        UtData* tasks = UtDataGetDataPtr(steps, nullptr, UtDictKeyConst("tsStepTask"), step);
        if (tasks == nullptr)
            return rows;
        for (uint32_t row = 0; row < tasks->GetRowCount(nullptr); ++row) {
            const uint32_t* id =
                UtDataGetU32Ptr(tasks, nullptr, UtDictKeyConst("TaskID"), int32_t(row));
            const uint32_t* done =
                UtDataGetU32Ptr(tasks, nullptr, UtDictKeyConst("TaskCompleted"), int32_t(row));
            rows.emplace_back(id != nullptr ? *id : kNone, done != nullptr ? *done : 0);
        }
        return rows;
    }
    // The saved quest data's rows of the step.
    static std::vector<std::pair<uint32_t, uint32_t>> SavedStepRows(int32_t step) {
        UtVariant data = Saved("QuestData");
        if (data.GetType() != UT_TYPE_UTDATA)
            return {};
        return StepRows(data.GetUtData(), step);
    }

    static int32_t Count(const char* name) { return GsStandinLogCount(name); }
    static const GsLoggedStandin* Last(const char* name) {
        // Keeps the latest match. The pointer leads into the log, so it has to be used before the
        // log is cleared; null means no such call.
        const GsLoggedStandin* found = nullptr;
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                found = &call;
        return found;
    }
    // The lines waiting in the timed events, front first.
    static std::vector<uint32_t> Scheduled() {
        // Walks the queue without taking events out. Next returns 0 while there is an event, and
        // the queue's cursor is reset before the walk and again after it, so the next reader
        // starts at the front.
        std::vector<uint32_t> lines;
        TimedEventQueue& queue = CurrentTimedEventManager->GetQueue();
        queue.Reset();
        Event* e = nullptr;
        while (queue.Next(&e) == 0)
            lines.push_back(e->sound);
        queue.Reset();
        return lines;
    }
    // The voice line ends as its channel reports it.
    void LineEnds(QuestManager& manager, uint32_t line) {
        // The helper itself neither stops a sound nor takes the line out of the timed events.
        manager.OnVoiceEvent(SN_EVENT_FINISHED, line, 0, 0);
    }
    static void Seconds(float seconds) {
        // 3.9 s become 3900000 microseconds. The tick then lets the event manager take up the
        // moved clock.
        HostClockAdvanceMicroseconds(uint64_t(seconds * 1000000.0f));
        EvEventManager::Tick(0);
    }

    // Members are destroyed in reverse order, so the managers, the status and the camera are gone
    // before the graphics, the sounds and the sandbox.
    LocationSandbox box{"[R0Loc]\nDynamicPath2=@/installed\n"};
    TestSoundScope sounds;
    GrManagerScope graphics;
    std::unique_ptr<ObCamera> camera;
    std::unique_ptr<AvatarStatus> status;
    QuestManager quests;
    QuestManager other; // the next area's
};

} // namespace quest_test
