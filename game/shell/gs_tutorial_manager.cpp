// The tutorial manager: starts, stops, the seen marks, the run over the
// rows and the end of a tutorial.
#include "game/shell/gs_tutorial_manager.h"

#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_timed_events.h"
#include "learning/tr_tutrec.h"

#include <new>

TutorialManager* CurrentTutorialManager = nullptr;

namespace {

const char* const kSeenPath = "Tutorial";

// The manager CreateTutorialManager made last (level scope), or null.
TutorialManager* g_madeManager = nullptr;

// The serials the frame helpers hold; process-wide, so that a helper left
// by a replaced manager never names a tutorial of the next one.
uint32_t g_nextSerial = 0;

uint32_t NextSerial() {
    if (++g_nextSerial == 0)
        ++g_nextSerial;
    return g_nextSerial;
}

uint32_t Cell(const UtTable& table, uint32_t row, uint32_t column) {
    uint32_t value = TUTORIAL_NONE;
    if (UtTable::GetU32(&table, row, column, &value) < 0)
        return TUTORIAL_NONE;
    return value;
}

// The tutorial's table, when it has the ten columns a row is read from.
bool LoadTutorialTable(uint32_t tableId, UtTable* table) {
    if (RsResourceManager::LoadTable(tableId, table) < 0)
        return false;
    if (table->GetColumnCount() < TUTORIAL_COLUMN_COUNT)
        return false;
    for (uint32_t column = 0; column < TUTORIAL_COLUMN_COUNT; ++column)
        if (table->GetColumnType(column) != UT_TYPE_ULONG)
            return false;
    return true;
}

struct TutorialRow {
    uint32_t flags;
    uint32_t voice;
    uint32_t speaker;
    int32_t interfaceId;
    int32_t groupId;
    int32_t elementId;
    uint32_t command;
};

TutorialRow ReadRow(const UtTable& table, uint32_t row) {
    TutorialRow r;
    r.flags = Cell(table, row, TUTORIAL_COL_FLAGS);
    r.voice = Cell(table, row, TUTORIAL_COL_VOICE);
    r.speaker = Cell(table, row, TUTORIAL_COL_SPEAKER);
    r.interfaceId = int32_t(Cell(table, row, TUTORIAL_COL_INTERFACE));
    r.groupId = int32_t(Cell(table, row, TUTORIAL_COL_GROUP));
    uint32_t element = Cell(table, row, TUTORIAL_COL_ELEMENT);
    if (element == TUTORIAL_NONE)
        element = Cell(table, row, TUTORIAL_COL_ALT_ELEMENT);
    r.elementId = int32_t(element);
    r.command = Cell(table, row, TUTORIAL_COL_COMMAND);
    return r;
}

// The engaged character speaks the line when it is the row's speaker.
bool EngagedSpeaker(uint32_t speaker) {
    EngagementInterface* engagement = CurrentEngagementInterface;
    if (engagement == nullptr || !engagement->IsEngaged())
        return false;
    ObBase* character = engagement->GetCharacter();
    return character != nullptr && character->GetType() == speaker;
}

bool ChannelHoldsOtherSound(uint32_t voice) {
    if (!SnSoundManager::IsPlaying(TUTORIAL_VOICE_CHANNEL))
        return false;
    const uint32_t playing = SnSoundManager::GetSoundID(TUTORIAL_VOICE_CHANNEL);
    return playing != TUTORIAL_NONE && playing != voice;
}

} // namespace

void CreateTutorialManager() {
    // A manager made here and still current belongs to this area (the level
    // scope nulls both pointers before the area's heap goes): its tutorials
    // go with it. One the current pointer was set to otherwise is its
    // owner's.
    if (CurrentTutorialManager != nullptr && CurrentTutorialManager == g_madeManager)
        delete CurrentTutorialManager;
    CurrentTutorialManager = nullptr;
    TutorialManager* made = new (std::nothrow) TutorialManager;
    GsLevelScoped(&g_madeManager, made);
    GsLevelScoped(&CurrentTutorialManager, made);
}

TutorialManager::~TutorialManager() {
    for (uint32_t i = 0; i < active.GetCount(); ++i) {
        Tutorial* tutorial = active.GetData()[i];
        if (ObBase* helper = tutorial->frameHelper.Get())
            helper->Kill();
        delete tutorial;
    }
    active.Clear();
}

// ---- Starts, stops and the seen marks ----

bool TutorialManager::StartTutorialByName(const char* name, bool markSeen, uint32_t options) {
    if (name == nullptr)
        return false;
    return StartTutorial(UtDictKeyFromName(name), markSeen, options);
}

bool TutorialManager::StartTutorial(uint32_t nameId, bool markSeen, uint32_t options) {
    if (TUTREC* keeper = GetGlobalTUTREC()) {
        UtVariant seen;
        if (keeper->GetUserValueById(UtString(kSeenPath), nameId, seen, -1, false) &&
            seen.GetType() == UT_TYPE_ULONG && seen.GetU32Const() == 1)
            return false;
    }
    const uint32_t tableId = RsResourceManager::GetResourceID(nameId);
    if (tableId == TUTORIAL_NONE)
        return false;
    UtTable table;
    if (!LoadTutorialTable(tableId, &table))
        return false;
    Tutorial* tutorial = new (std::nothrow) Tutorial;
    if (tutorial == nullptr)
        return false;
    tutorial->nameId = nameId;
    tutorial->tableId = tableId;
    tutorial->state = markSeen ? TUTORIAL_STATE_MARK_SEEN : 0;
    tutorial->options = options;
    tutorial->serial = NextSerial();
    // A ninth tutorial would run unlisted: it is not started.
    if (active.Add(tutorial) < 0) {
        delete tutorial;
        return false;
    }
    running = true;
    RunTutorial(tutorial, TUTORIAL_EVENT_RESUME);
    return true;
}

void TutorialManager::StopTutorialByName(const char* name, bool markSeen) {
    if (name != nullptr)
        StopTutorial(UtDictKeyFromName(name), markSeen);
}

void TutorialManager::StopTutorial(uint32_t nameId, bool markSeen) {
    for (uint32_t i = 0; i < active.GetCount(); ++i) {
        Tutorial* tutorial = active.GetData()[i];
        if (tutorial->nameId != nameId)
            continue;
        Unlist(tutorial);
        if (markSeen)
            MarkTutorialSeen(nameId);
        EndTutorial(tutorial);
        return;
    }
}

bool TutorialManager::IsTutorialActive(uint32_t nameId) const {
    for (uint32_t i = 0; i < active.GetCount(); ++i)
        if (active.GetData()[i]->nameId == nameId)
            return true;
    return false;
}

void TutorialManager::MarkTutorialSeen(uint32_t nameId) {
    if (TUTREC* keeper = GetGlobalTUTREC())
        keeper->SetUserValueById(UtString(kSeenPath), nameId, UtVariant(uint32_t(1)), -1, false);
}

void TutorialManager::MarkTutorialSeenByName(const char* name) {
    if (name != nullptr)
        MarkTutorialSeen(UtDictKeyFromName(name));
}

TutorialManager::Tutorial* TutorialManager::FindBySerial(uint32_t serial) const {
    if (serial == 0)
        return nullptr;
    for (uint32_t i = 0; i < active.GetCount(); ++i)
        if (active.GetData()[i]->serial == serial)
            return active.GetData()[i];
    return nullptr;
}

void TutorialManager::Unlist(Tutorial* tutorial) {
    for (uint32_t i = 0; i < active.GetCount(); ++i)
        if (active.GetData()[i] == tutorial) {
            active.RemoveAt(i);
            break;
        }
    if (active.GetCount() == 0)
        running = false;
}

// ---- The run ----

void TutorialManager::SpeakLine(Tutorial* tutorial, uint32_t rowFlags, uint32_t voice,
                                uint32_t speaker) {
    tutorial->lastVoice = int32_t(voice);
    const bool talk = (rowFlags & TUTORIAL_ROW_TALK) != 0;
    if (EngagedSpeaker(speaker)) {
        CurrentEngagementInterface->PlayVoice(voice, talk, true);
        return;
    }
    TimedEventManager* events = CurrentTimedEventManager;
    if (events != nullptr && events->enabled) {
        if (Event* line =
                events->ScheduleEvent(speaker, voice, TUTORIAL_LINE_PRIORITY,
                                      talk ? TIMED_EVENT_STOPPABLE : 0, TIMED_EVENT_NEVER)) {
            line->tag = int32_t(tutorial->tableId);
            tutorial->state |= TUTORIAL_STATE_LINE_POSTED;
            return;
        }
        // No room for the event: the line is said at once, or the tutorial
        // would wait for a line that never starts.
    }
    SnSoundManager::PlayDefault(voice, nullptr);
}

void TutorialManager::RunTutorial(Tutorial* tutorial, uint32_t event) {
    UtTable table;
    if (!LoadTutorialTable(tutorial->tableId, &table)) {
        // The table went away (a level's archive): the tutorial stops.
        Unlist(tutorial);
        EndTutorial(tutorial);
        return;
    }
    const uint32_t rows = table.GetRowCount();
    if (tutorial->row == 0 && rows > 0) {
        tutorial->restartInterface = int32_t(Cell(table, 0, TUTORIAL_COL_RESTART_INTERFACE));
        tutorial->restartElement = int32_t(Cell(table, 0, TUTORIAL_COL_RESTART_ELEMENT));
    }
    while (tutorial->row < rows) {
        const TutorialRow row = ReadRow(table, tutorial->row);
        bool speak = true;
        bool checked = false; // a line's end let the row through
        if (row.flags & TUTORIAL_ROW_AFTER_OWN_LINE) {
            if (event == TUTORIAL_EVENT_LINE_ENDED) {
                tutorial->state &= ~TUTORIAL_STATE_WAIT_OWN_LINE;
                checked = true;
            } else if (tutorial->lastVoice != -1 && uint32_t(tutorial->lastVoice) != row.voice) {
                tutorial->state |= TUTORIAL_STATE_WAIT_OWN_LINE;
                return;
            }
        } else if (row.flags & TUTORIAL_ROW_AFTER_CHANNEL) {
            if (event == TUTORIAL_EVENT_LINE_ENDED) {
                tutorial->state &= ~TUTORIAL_STATE_WAIT_CHANNEL;
                checked = true;
            } else if (ChannelHoldsOtherSound(row.voice)) {
                tutorial->state |= TUTORIAL_STATE_WAIT_CHANNEL;
                return;
            }
        }
        if (!checked && event == TUTORIAL_EVENT_LINE_STARTED) {
            tutorial->state &= ~TUTORIAL_STATE_LINE_POSTED;
            speak = false; // the row's line is playing already
        }
        // The event belongs to the row it resumed; the rows after it run as
        // a plain resume.
        event = TUTORIAL_EVENT_RESUME;
        if (speak && row.voice != TUTORIAL_NONE)
            SpeakLine(tutorial, row.flags, row.voice, row.speaker);
        if (tutorial->state & TUTORIAL_STATE_LINE_POSTED)
            return;
        if (row.command == GsTutorialKeys::WAIT) {
            tutorial->waitInterface = row.interfaceId;
            tutorial->waitGroup = row.groupId;
            tutorial->waitElement = row.elementId;
            return;
        }
        if (row.command == GsTutorialKeys::ONEFRAME && CreateTutorialFrameHelper(tutorial))
            return;
        // Without a helper the tutorial goes on at once rather than stay.
        if (row.command != GsTutorialKeys::ONEFRAME)
            ApplyTutorialCommand(row.interfaceId, row.groupId, row.elementId, row.command);
        ++tutorial->row;
    }
    FinishTutorial(tutorial);
}

void TutorialManager::FinishTutorial(Tutorial* tutorial) {
    // Out of the list first: whatever the quest manager does on the event
    // (starting or stopping tutorials) never meets this record.
    Unlist(tutorial);
    const uint32_t nameId = tutorial->nameId;
    const bool markSeen = (tutorial->state & TUTORIAL_STATE_MARK_SEEN) != 0;
    delete tutorial;
    if (markSeen)
        MarkTutorialSeen(nameId);
    if (QuestManager* quests = CurrentQuestManager)
        if (quests->NotifyEvent(GsQuestKeys::Tutorial, nameId, -1, -1))
            quests->ProcessCompletedTasks();
}

void TutorialManager::RestartTutorial(Tutorial* tutorial) {
    // Only this tutorial's queued line goes: another tutorial's posted line
    // still starts and resumes that one.
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->CancelTag(int32_t(tutorial->tableId));
    if (ObBase* helper = tutorial->frameHelper.Get())
        helper->Kill();
    tutorial->frameHelper.Clear();
    tutorial->row = 0;
    tutorial->lastVoice = -1;
    tutorial->waitInterface = tutorial->waitGroup = tutorial->waitElement = -1;
    tutorial->state &=
        ~(TUTORIAL_STATE_WAIT_OWN_LINE | TUTORIAL_STATE_WAIT_CHANNEL | TUTORIAL_STATE_LINE_POSTED);
    RunTutorial(tutorial, TUTORIAL_EVENT_RESUME);
}

void TutorialManager::EndTutorial(Tutorial* tutorial) {
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->CancelTag(int32_t(tutorial->tableId));
    if (ObBase* helper = tutorial->frameHelper.Get())
        helper->Kill();
    tutorial->frameHelper.Clear();
    UtTable table;
    if (LoadTutorialTable(tutorial->tableId, &table)) {
        const uint32_t rows = table.GetRowCount();
        const uint32_t last = tutorial->row < rows ? tutorial->row : rows;
        for (uint32_t r = last; r-- > 0;) {
            const TutorialRow row = ReadRow(table, r);
            if (row.command == GsTutorialKeys::FLASH)
                ApplyTutorialCommand(row.interfaceId, row.groupId, row.elementId,
                                     GsTutorialKeys::STILL);
        }
    }
    delete tutorial;
}
