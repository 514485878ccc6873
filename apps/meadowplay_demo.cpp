#include "apps/meadowplay_demo.h"

#include "apps/meadowplay_demo_outdoor.h"
#include "apps/meadowplay_demo_signin.h"
#include "apps/r0_headless.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/host/host_allocator.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_process.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_date.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_table.h"
#include "game/shell/gs_loading_screen.h"
#include "game/shell/gs_standin_report.h"
#include "learning/cm_activity_info.h"
#include "learning/lm_lesson_summary.h"
#include "learning/qv_user_database.h"
#include "learning/tr_activity_connection.h"
#include "learning/tr_message_args.h"
#include "learning/tr_tutrec.h"
#include "tools/demo_content.h"
#include "tools/demo_content_outdoor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct Line {
    uint32_t milliseconds;
    HostString text;
};

// Kept in C-library memory: the hooks run with a level heap current, and
// every level change resets one.
struct DemoState {
    std::vector<Line, HostAllocator<Line>> log;
    HostString nextLevel;           // from the command line; empty: none
    bool signInPressed = false;     // the start area's way on, once
    bool changeRequested = false;   // asked for once
    bool returnRequested = false;   // and back, once
    bool changing = false;          // loaded, the activation follows
    uint16_t visited = RS_NO_LEVEL; // the level asked for
    uint16_t oldLevel = RS_NO_LEVEL;
    uint8_t oldHeap = 0;
    uint64_t oldHeapBytes = 0;
    bool keeperMade = false; // the record keeper, once the global archives are in
    std::vector<HostString, HostAllocator<HostString>> replies; // sent to the activity
    // The meadow's objects.
    uint32_t meadowFrame = 0; // frames the logic object has run
    ObRef watched;            // the first walker
    ObRef victim;             // the walker the logic object kills
    bool cameraDrawn = false; // the level's camera has drawn its channel
};

DemoState& State() {
    static DemoState state;
    return state;
}

void PrintText(const char* text) {
    const uint32_t milliseconds = EvEventManager::GetMilliseconds();
    std::printf("demo  clock %8u ms  %s\n", milliseconds, text);
    State().log.push_back(Line{milliseconds, HostString(text)});
}

void PrintArgs(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    PrintText(text);
}

void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintArgs(format, args);
    va_end(args);
}

const char* LevelName(uint16_t level) {
    switch (level) {
    case DEMO_LEVEL_MEADOW:
        return DEMO_MEADOW_NAME;
    case DEMO_LEVEL_POND:
        return DEMO_POND_NAME;
    case DEMO_LEVEL_OUTDOOR:
        return DEMO_OUTDOOR_NAME;
    default:
        return "-";
    }
}

unsigned long long HeapBytes(uint8_t heap) {
    return R0MemGetHeapStats(heap).usedBytes;
}

const char* EventName(uint32_t event) {
    switch (event) {
    case SN_EVENT_STARTED:
        return "started";
    case SN_EVENT_PAUSED:
        return "paused";
    case SN_EVENT_RESUMED:
        return "resumed";
    case SN_EVENT_STOPPED:
        return "stopped";
    case SN_EVENT_FINISHED:
        return "finished";
    case SN_EVENT_ATTACHED:
        return "attached";
    case SN_EVENT_DETACHED:
        return "detached";
    default:
        return "event";
    }
}

// The clean-up's calls of the game's later parts, as they come.
void PrintCleanUpStep(const GsStandinCall& call) {
    Print("clean-up: %s", call.name);
}

// The level being left, before a change.
void KeepOldLevel() {
    DemoState& state = State();
    state.oldLevel = RsResourceManager::GetCurrentLevelID();
    if (state.oldLevel == DEMO_LEVEL_OUTDOOR)
        DemoOutdoorLastFrame();
    state.oldHeap = RsResourceManager::ActiveHeap();
    state.oldHeapBytes = HeapBytes(state.oldHeap);
}

// Asks the game for a level as its doors do, through ChangeLevel, and prints
// what the change did: the clean-up, the previous level and the result. The
// level loads at once, the loading screen drawn meanwhile; the running level
// goes on to the end of the frame, which then activates the loaded one.
void Change(int32_t level) {
    DemoState& state = State();
    KeepOldLevel();
    Print("change: ChangeLevel(%d) from level %u \"%s\", loading into heap %u", int(level),
          state.oldLevel, LevelName(state.oldLevel), RsResourceManager::LoadingHeap());
    const GsStandinObserver before = GsSetStandinObserver(PrintCleanUpStep);
    const int32_t result = ChangeLevel(level);
    GsSetStandinObserver(before);
    if (result < 0) {
        Print("change: refused (%d), previous level %u", int(result), GsPreviousLevelId());
        return;
    }
    state.changing = true;
    Print("change: accepted (%d), previous level %u; the switch follows at the frame's end",
          int(result), GsPreviousLevelId());
}

// The child presses Enter on the sign-in screen, which signs it in and
// changes through the game's ChangeLevel to the child's area; the change is
// printed as the demo's own are.
void SignIn() {
    DemoState& state = State();
    KeepOldLevel();
    Print("change: the sign-in from level %u \"%s\", loading into heap %u", state.oldLevel,
          LevelName(state.oldLevel), RsResourceManager::LoadingHeap());
    const GsStandinObserver before = GsSetStandinObserver(PrintCleanUpStep);
    const bool pressed = DemoSigninPressEnter();
    GsSetStandinObserver(before);
    const EvFrameState* frame = EvEventManager::Frame();
    if (!pressed || !frame->levelSwitchPending) {
        Print("change: none asked for, previous level %u", GsPreviousLevelId());
        return;
    }
    state.changing = true;
    Print("change: ChangeLevel(%u) by the sign-in accepted, previous level %u; the switch follows "
          "at the frame's end",
          frame->pendingLevel, GsPreviousLevelId());
}

// Once the start level's tune is over, the child signs in, which leads to
// the outdoor area; once its tune is over, the level named on the command
// line; once that level's tune is over too, back to where the child came
// from.
void RequestNextLevel() {
    DemoState& state = State();
    const uint16_t current = RsResourceManager::GetCurrentLevelID();
    if (current == DEMO_LEVEL_MEADOW) {
        if (!state.signInPressed) {
            state.signInPressed = true;
            SignIn();
        }
        return;
    }
    if (state.nextLevel.empty())
        return;
    if (state.changeRequested) {
        if (!state.returnRequested && RsResourceManager::GetCurrentLevelID() == state.visited) {
            state.returnRequested = true;
            Change(-1);
        }
        return;
    }
    state.changeRequested = true;
    const char* name = state.nextLevel.c_str();
    const uint32_t id = RsResourceManager::GetResourceIDByName(name);
    void* record = nullptr;
    if (id == RS_NO_RESOURCE || RsIdClass(id) != 0x8 ||
        RsResourceManager::GetLevelRecord(uint16_t(id & RS_ID_NUMBER_MASK), &record) < 0) {
        Print("level \"%s\": no level has that name", name);
        return;
    }
    state.visited = uint16_t(id & RS_ID_NUMBER_MASK);
    Change(state.visited);
}

int32_t ChannelEvent(uint32_t event, uint32_t soundId, uint16_t channelId, void*, uint32_t value) {
    if (event == SN_EVENT_SYNC) {
        if (value == UtDictKeyFromName(DEMO_SYNC_NAME))
            Print("channel %u  sound 0x%08X  sync point \"%s\" (%u)", channelId, soundId,
                  DEMO_SYNC_NAME, event);
        else
            Print("channel %u  sound 0x%08X  sync point 0x%08X (%u)", channelId, soundId, value,
                  event);
    } else {
        Print("channel %u  sound 0x%08X  %s (%u)", channelId, soundId, EventName(event), event);
    }
    // The tune is over and its channel released: on to the level asked for.
    if (event == SN_EVENT_DETACHED)
        RequestNextLevel();
    return 0;
}

// Plays the active level's tune on the sound's own channel, with its own
// settings and priority.
void PlayTune() {
    const uint32_t tune = RsResourceManager::GetResourceIDByName(DEMO_TUNE_NAME);
    if (tune == RS_NO_RESOURCE) {
        Print("no \"%s\" in this level", DEMO_TUNE_NAME);
        return;
    }
    for (uint16_t id = 0; id < SnSoundManager::GetChannelCount(); ++id)
        SnSoundManager::SetChannelCallback(id, ChannelEvent);
    if (SnSoundManager::PlayDefault(tune, nullptr) == SN_CHANNEL_ANY)
        Print("sound 0x%08X could not be played", tune);
}

// The meadow's walkers walk along their own axes every frame.
int32_t Walk(ObBase* object, uint32_t) {
    static_cast<ObPosition*>(object)->MoveBy(MpVector3D(0.05f, 0, 0.02f), OB_SPACE_OWN);
    return OB_RESULT_STAY;
}

// The meadow's logic object: every 60 frames the objects updated in the last
// frame and where the first walker is; at frame 100 it kills a walker, and
// two frames on (after the walk that destroyed it) looks for it again.
constexpr uint32_t kKillFrame = 100;
int32_t Watch(ObBase*, uint32_t) {
    DemoState& state = State();
    const uint32_t frame = ++state.meadowFrame;
    const int32_t victimId = int32_t(DEMO_LOGIC_INSTANCE + 2);
    if (frame % 60 == 0) {
        MpVector3D at(0, 0, 0);
        ObBase* walker = state.watched.Get();
        if (walker != nullptr)
            static_cast<ObPosition*>(walker)->GetPosition(&at, OB_SPACE_WORLD);
        Print("objects: frame %u, %u updated in the last frame, walker 0x%08X at (%.2f, %.2f, "
              "%.2f)",
              frame, EvEventManager::GetUpdatedObjectCount(), DEMO_LOGIC_INSTANCE + 1, at.x, at.y,
              at.z);
    }
    if (frame == kKillFrame) {
        ObBase* victim = RsResourceManager::GetObject(victimId);
        state.victim.Set(victim);
        Print("objects: frame %u, the logic object kills walker 0x%08X: %d", frame,
              uint32_t(victimId), victim != nullptr ? victim->Kill() : -1);
    }
    if (frame == kKillFrame + 2)
        Print("objects: frame %u, walker 0x%08X %s", frame, uint32_t(victimId),
              RsResourceManager::GetObject(victimId) == nullptr && state.victim.Get() == nullptr
                  ? "no longer resolves, by id or by handle"
                  : "still resolves");
    return OB_RESULT_STAY;
}

const ObjectBehaviour kWalk[] = {Walk, nullptr};
const ObjectBehaviour kWatch[] = {Watch, nullptr};

// What the meadow's instance list made; the logic object and the walkers
// take their behaviours.
void ReportMeadowObjects() {
    uint32_t logic = 0, walkers = 0, riders = 0;
    for (const auto& entry : RsResourceManager::ActiveSlot().objects) {
        ObBase* object = entry.second;
        if (object->GetType() == DEMO_LOGIC_RECORD_ID) {
            ++logic;
            object->SetBehaviourList(kWatch);
        } else if (object->GetType() == DEMO_WALKER_RECORD_ID) {
            (object->GetParent() != nullptr ? riders : walkers) += 1;
            object->SetBehaviourList(kWalk);
        }
    }
    DemoState& state = State();
    state.meadowFrame = 0;
    state.watched.Set(RsResourceManager::GetObject(int32_t(DEMO_LOGIC_INSTANCE + 1)));
    Print("objects: %u made at activation: %u logic, %u walkers, %u of them riding a walker",
          logic + walkers + riders, logic, walkers + riders, riders);
}

// The level's camera reports the first frame it draws, once per level.
void CameraDrawn(ObCamera* camera) {
    DemoState& state = State();
    if (state.cameraDrawn)
        return;
    state.cameraDrawn = true;
    Print("graphics: channel %d drawn by camera 0x%08X in the level's frame %u",
          camera->GetChannelIndex(), camera->GetType(), GrGraphicsManagerGetFrameCount());
}

// A switched-on camera for the level: the graphics manager's camera
// assignment gives it channel 0 in the next frame, which it then draws.
void MakeCamera() {
    State().cameraDrawn = false;
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    if (camera == nullptr) {
        Print("graphics: no camera could be made");
        return;
    }
    camera->SetOnOff(true);
    camera->SetPostRenderCallback(CameraDrawn);
}

// The game's own init of each row, which the demo's runs first.
LevelInitHook g_gameInits[GS_LEVEL_COUNT] = {};

LevelInitHook GameInit(uint16_t level) {
    return level < GS_LEVEL_COUNT ? g_gameInits[level] : nullptr;
}

// Called by the activation once the level is set up: the game's init, then
// the demo's level.
int32_t LevelInit(LevelInitInfo* info) {
    const LevelInitHook game = GameInit(info->levelId);
    const int32_t result = game != nullptr ? game(info) : 0;
    if (info->background != 0)
        return result;
    DemoState& state = State();
    Print("level %u \"%s\": activated in heap %u", info->levelId, LevelName(info->levelId),
          RsResourceManager::ActiveHeap());
    if (state.changing) {
        state.changing = false;
        Print("heap %u of level %u \"%s\" reset: %llu bytes in use before, %llu now", state.oldHeap,
              state.oldLevel, LevelName(state.oldLevel),
              static_cast<unsigned long long>(state.oldHeapBytes), HeapBytes(state.oldHeap));
        Print("objects: %u handles of heap %u left", R0HandleCountInHeap(state.oldHeap),
              state.oldHeap);
    }
    if (info->levelId == DEMO_LEVEL_MEADOW)
        ReportMeadowObjects();
    if (info->levelId == DEMO_LEVEL_MEADOW || info->levelId == DEMO_LEVEL_POND) {
        MakeCamera();
        if (info->levelId == DEMO_LEVEL_MEADOW)
            DemoSigninStart();
        PlayTune();
    }
    // The outdoor area has the game's cameras.
    if (info->levelId == DEMO_LEVEL_OUTDOOR)
        PlayTune();
    return result;
}

// The activity's side of the connection: what the record keeper sends it.
void ReceiveReply(const UtString& text, void*) {
    UtString copy(text);
    State().replies.emplace_back(UtStrGetChars(copy.Buffer()), UtStrGetLength(copy.Buffer()));
}

// The text of the first element name in an XML message from at on, or "".
HostString Element(const HostString& message, const char* name, size_t* at = nullptr) {
    const HostString open = HostString("<") + name + ">", close = HostString("</") + name + ">";
    const size_t from = message.find(open, at != nullptr ? *at : 0);
    if (from == HostString::npos)
        return HostString();
    const size_t begin = from + open.size(), end = message.find(close, begin);
    if (end == HostString::npos)
        return HostString();
    if (at != nullptr)
        *at = end + close.size();
    return message.substr(begin, end - begin);
}

// Sends the request as the activity would and returns the reply ("" when
// none came).
HostString Ask(TUTREC* keeper, CMActivityConnection* connection, const UtDict& request) {
    DemoState& state = State();
    state.replies.clear();
    keeper->ProcessMessage(request, connection);
    return state.replies.empty() ? HostString() : state.replies.back();
}

UtDict Request(const char* msg) {
    UtDict request;
    request[UtDictKeyFromName("msg")] = UtVariant(UtString(msg));
    return request;
}

int32_t Number(const HostString& text) {
    int32_t value = 0;
    return TrParseSignedDecimal(UtString(text.c_str()), &value) ? value : -1;
}

// One learning activity on the child's current lesson, driven the way a
// connected activity drives it: it connects, asks how many questions a
// round needs and for that many, answers them in one round (the first
// right, the second wrong and then right), and disconnects, which books the
// lesson log and saves the child. Then the child's booked rounds of today.
void PlayActivity(TUTREC* keeper) {
    CMActivityInfo info;
    if (!keeper->FindActivityInfo(&info)) {
        Print("activity: the lesson has no activity");
        return;
    }
    State().replies.clear();
    CMActivityConnection* connection = keeper->ConnectActivity(info, ReceiveReply, nullptr);
    if (connection == nullptr) {
        Print("activity: no connection to the lesson");
        return;
    }
    UtString name;
    info.GetDisplayName(&name);
    const HostString greeting = State().replies.empty() ? HostString() : State().replies.back();
    Print("activity: \"%s\" connected to lesson %u, greeted with \"%s\"",
          UtStrGetChars(name.Buffer()), keeper->GetCurrentLesson(),
          Element(greeting, "msg").c_str());

    const int32_t wanted = Number(Element(
        Ask(keeper, connection, Request("GetMinQuestionsPerRound")), "MinQuestionsPerRound"));
    UtDict ask = Request("GetContent");
    ask[UtDictKeyFromName("NumberOfItems")] = UtVariant(wanted);
    const HostString reply = Ask(keeper, connection, ask);
    const HostString content = Element(reply, "Content");
    // The packet's first element names the questions' table.
    HostString format;
    if (content.rfind("<ts", 0) == 0 && content.find('>') != HostString::npos)
        format = content.substr(3, content.find('>') - 3);
    Print("activity: asked for %d questions, %d came back, of format %s", int(wanted),
          int(Number(Element(reply, "NumberOfItems"))), format.c_str());

    // Each question is answered under the skill, level and sublevel it
    // carries.
    Ask(keeper, connection, Request("BeginRound"));
    uint32_t results = 0;
    size_t at = 0;
    for (uint32_t question = 0;; ++question) {
        size_t next = at;
        const HostString address = Element(content, "SkillAddress", &next);
        if (address.empty())
            break;
        const HostString level = Element(content, "Level", &next);
        const HostString subLevel = Element(content, "SubLevelID", &next);
        at = next;
        const char* first[] = {"SetResultSuccess"};
        const char* later[] = {"SetResultFailure", "SetResultSuccess"};
        const uint32_t count = question == 0 ? 1 : 2;
        for (uint32_t i = 0; i < count; ++i) {
            UtDict result = Request(question == 0 ? first[i] : later[i]);
            result[UtDictKeyFromName("SkillAddress")] = UtVariant(UtString(address.c_str()));
            result[UtDictKeyFromName("Level")] = UtVariant(Number(level));
            result[UtDictKeyFromName("SubLevelID")] = UtVariant(Number(subLevel));
            if (Element(Ask(keeper, connection, result), "errorCode") == "0")
                ++results;
        }
    }
    UtDict end = Request("EndRound");
    end[UtDictKeyFromName("RoundCompleted")] = UtVariant(int32_t(1));
    const HostString ended = Ask(keeper, connection, end);
    Print("activity: round of %u results ended, LessonCompleted %s", results,
          Element(ended, "LessonCompleted").c_str());
    keeper->DisconnectActivity(connection);
    const bool saved = keeper->FlushUsers() == 0;

    // Today's rounds of the lesson as the child's records hold them.
    R0LocalDate today{};
    int64_t start = LM_SUMMARY_OPEN;
    if (R0TimeToLocalDate(R0GetTime(), &today) != nullptr) {
        today.hours = today.minutes = today.seconds = 0;
        start = R0DateToTime(&today);
    }
    const uint32_t lesson = keeper->GetCurrentLesson();
    LMLessonSummary* summary =
        keeper->CreateLessonSummary(keeper->GetCurrentPack(), keeper->GetCurrentPacket(),
                                    int32_t(lesson), start, LM_SUMMARY_OPEN);
    if (summary == nullptr) {
        Print("records: lesson %u has no summary", lesson);
        return;
    }
    const uint32_t rounds = summary->GetRoundCount();
    LMSummaryRound last{};
    summary->GetRound(rounds, &last);
    Print("records: lesson %u today: %u rounds booked%s; the last %u of %u right (%u%%), %s, %s",
          lesson, rounds, saved ? "" : " (not saved)", last.successes, last.answers,
          last.percentage, last.completed ? "completed" : "not completed",
          last.mastered ? "mastered" : "not mastered");
    keeper->DeleteLessonSummary(summary);
}

// The child the demo signs in, and the value it counts its runs in.
constexpr const char* kDemoChild = "Demo";
constexpr const char* kDemoRuns = "DemoRuns";

// Level 0's init: the game's, which loads the content and global archives
// and makes the record keeper; then the demo child is signed in, its run
// count raised and saved, an activity round played, and the child signed
// out again, before the start area's sign-in screen.
int32_t GlobalInit(LevelInitInfo* info) {
    DemoState& state = State();
    const int32_t made = LoadGlobalResources(info);
    if (info->background != 0 || state.keeperMade)
        return made;
    state.keeperMade = true;
    TUTREC* keeper = GetGlobalTUTREC();
    Print("records: the record keeper %s (%d)", keeper != nullptr ? "made" : "not made", int(made));
    if (keeper == nullptr)
        return made;
    if (!keeper->OpenUser(UtString(kDemoChild), false, true, false)) {
        Print("records: the child \"%s\" could not be signed in", kDemoChild);
        return made;
    }
    UtVariant runs;
    uint32_t count = 0;
    if (keeper->GetUserValue(GsThisProduct, UtString(kDemoRuns), runs, -1, false) &&
        runs.GetType() == UT_TYPE_ULONG)
        count = runs.GetU32();
    ++count;
    const bool saved =
        keeper->SetUserValue(GsThisProduct, UtString(kDemoRuns), UtVariant(count), -1, false) &&
        keeper->FlushUsers() == 0;
    UtString folder;
    const UtData* store = keeper->GetDatabase()->GetStore();
    if (!R0LocResolvePath(store->GetLocation(), store->GetPath(), false, &folder))
        folder = store->GetPath();
    UtStrFixed<256> appName, record;
    keeper->GetAppName(&appName);
    keeper->GetUserRecordName(&record);
    // The child's position in the lessons and the lesson's display text.
    UtData display;
    keeper->GetLessonDisplayName(int32_t(keeper->GetCurrentLesson()), &display);
    const UtString* text = display.GetRowCount(nullptr) > 0
                               ? UtDataGetStringPtr(&display, nullptr, UtDictKeyFromName("Text"), 0)
                               : nullptr;
    Print("records: database \"%s\", AppName \"%s\", child \"%s\" in %s, %s %u%s, "
          "pack %u, packet %u, lesson %u \"%s\"",
          UtStrGetChars(folder.Buffer()), UtStrGetChars(appName.Buffer()), kDemoChild,
          UtStrGetChars(record.Buffer()), kDemoRuns, count, saved ? "" : " (not saved)",
          keeper->GetCurrentPack(), keeper->GetCurrentPacket(), keeper->GetCurrentLesson(),
          text != nullptr ? UtStrGetChars(text->Buffer()) : "");
    PlayActivity(keeper);
    const bool out = keeper->OpenUser(UtString(""), false, true, false);
    Print("records: the child \"%s\" %s", kDemoChild, out ? "signed out" : "still signed in");
    return made;
}

const char* Text(const UtString& text) {
    return UtStrGetChars(text.Buffer());
}

// The loading screen's draws, as the engine calls them while a level loads.
void DrawLoading(R0Camera* camera, uint16_t level, float progress) {
    const float step = LoadingScreen::NextStepProgress();
    LoadingScreen::Draw(camera, level, progress);
    if (progress == 1.0f) {
        Print("loading screen: progress 1.00, done, %u textures held",
              LoadingScreen::TexturesHeld());
        return;
    }
    Print("loading screen: progress %.2f, %u textures held, frame %u%s, next step %.2f",
          double(progress), LoadingScreen::TexturesHeld(), LoadingScreen::CurrentFrame(),
          LoadingScreen::NextStepProgress() != step ? " (stepped)" : "",
          double(LoadingScreen::NextStepProgress()));
}

// The game's start-up hook, then what it read.
void InitEngine(uint32_t* flags, uint32_t* value) {
    Init_Engine(flags, value);
    const R0LocalDate& date = GsStartDate();
    Print("settings: SaveLoc 0x%08X, SaveFolder \"%s\", SaveImageFolder \"%s\", "
          "SaveRecordingFolder \"%s\", PhotoImportFolder \"%s\", MovieHouseMovieFolder \"%s\"",
          GsSaveLocation(), Text(GsSaveFolder), Text(GsSaveImageFolder),
          Text(GsSaveRecordingFolder), Text(GsPhotoImportFolder), Text(GsMovieFolder));
    Print("settings: Particle %u (weather %s), CompanyName \"%s\", start date %04d-%02d-%02d, "
          "arrow cursor %s",
          GsParticleSetting(), GsWeatherChosen() ? "chosen" : "not chosen", Text(GsCompanyName),
          int(date.year), int(date.month), int(date.day),
          GsCursorHandle(GS_CURSOR_ARROW) != 0 ? "loaded" : "missing");
    // The loading screen draws as the game installed it, the demo printing
    // each draw.
    RsResourceManager::SetLoadProgressHook(DrawLoading);
    // The placeholder launcher beside the program may start.
    std::string program;
    if (HostProcessGetProgramPath(&program) && program.rfind('/') != std::string::npos)
        HostProcessRegisterProgram(program.substr(0, program.rfind('/') + 1) + GS_LAUNCHER_NAME);
}

// The exit's calls of the game's later parts, as they come.
void PrintExitStep(const GsStandinCall& call) {
    Print("exit: %s", call.name);
}

// The game's shutdown hook, then what it left: the launch and the last
// level.
void ShutDown(uint32_t* flags, uint32_t* value) {
    if (RsResourceManager::GetCurrentLevelID() == DEMO_LEVEL_OUTDOOR)
        DemoOutdoorLastFrame();
    Print("graphics: %u frames drawn in the last level, %u rendered in the run",
          GrGraphicsManagerGetFrameCount(), EvEventManager::Frame()->framesRendered);
    Print("exit: in level %u \"%s\", %s", RsResourceManager::GetCurrentLevelID(),
          LevelName(RsResourceManager::GetCurrentLevelID()),
          AvatarObject() != nullptr ? "with an avatar" : "no avatar: no \"LastLevel\" stored");
    const size_t launches = HostProcessStartLog().size();
    const GsStandinObserver before = GsSetStandinObserver(PrintExitStep);
    Exit_Engine(flags, value);
    GsSetStandinObserver(before);
    Print("exit: record keeper %s", GetGlobalTUTREC() == nullptr ? "destroyed" : "still there");
    const HostVector<HostProcessStartRecord>& log = HostProcessStartLog();
    if (log.size() == launches) {
        Print("exit: no launcher started");
        return;
    }
    const HostProcessStartRecord& launch = log.back();
    const size_t slash = launch.program.rfind('/');
    Print("exit: launcher \"%s\" started with %s%s%s",
          launch.program.substr(slash == HostString::npos ? 0 : slash + 1).c_str(),
          launch.args.empty() ? "no argument" : "the argument \"",
          launch.args.empty() ? "" : launch.args[0].c_str(), launch.args.empty() ? "" : "\"");
}

} // namespace

int32_t MeadowplayRun(int argc, char** argv) {
    DemoState& state = State();
    state = DemoState();
    std::vector<char*, HostAllocator<char*>> rest;
    for (int i = 0; i < argc; ++i) {
        if (i == 0 || std::strcmp(argv[i], "--level") != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "usage: meadowplay --headless [--frames N] [--content DIR] "
                                 "[--trace] [--level NAME]\n");
            return 2;
        }
        state.nextLevel = argv[++i];
    }
    // The game's application and services; each row's init runs the game's
    // own first, then the demo's report of the level.
    static LevelTableEntry rows[GS_LEVEL_COUNT];
    const R0Application* game = GameApplication();
    for (uint32_t i = 0; i < GS_LEVEL_COUNT; ++i) {
        rows[i] = game->levels[i];
        if (rows[i].levelId < GS_LEVEL_COUNT)
            g_gameInits[rows[i].levelId] = game->levels[i].init;
        if (rows[i].levelId == DEMO_LEVEL_OUTDOOR) {
            DemoOutdoorRow(&rows[i]);
            g_gameInits[DEMO_LEVEL_OUTDOOR] = DemoOutdoorInit;
        }
        rows[i].init = rows[i].levelId == GS_AREA_GLOBAL ? GlobalInit : LevelInit;
    }
    const R0Application watched{InitEngine, ShutDown, rows, GS_LEVEL_COUNT};
    EngineSetApplicationServices(GameApplicationServices());
    const int32_t code = R0RunHeadless(int(rest.size()), rest.data(), "meadowplay", &watched);
    EngineSetApplicationServices(nullptr);
    return code;
}

void MeadowplayDemoPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintArgs(format, args);
    va_end(args);
}

std::vector<MeadowplayDemoLine> MeadowplayDemoLog() {
    std::vector<MeadowplayDemoLine> lines;
    for (const Line& line : State().log)
        lines.push_back(MeadowplayDemoLine{line.milliseconds, std::string(line.text)});
    return lines;
}
