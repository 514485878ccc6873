// Starting a learning house activity and coming back from it.
//
// A Flash activity plays in the game's own Flash window (la_flash_activity.h);
// a Director game plays in the learning-game launcher "Lessonlaunch.exe",
// which the game starts as a child program and talks to through the
// interconnect library (engine/platform/r0_linkage.h). While the activity
// runs the house's logic object runs LearnHouseFrameProc; once the activity
// has ended, the house reopens the child's record, books the present the
// child may have earned, marks lessons and kits complete, unlocks the next
// kit and tells the quest system.
//
// The launcher gets one property list:
//   [#LaunchPath: "<launch data>", #pack:<n>, #packet:<n>, #lesson:<n>,
//    #user: "<child>", #LearningActivitiesPath: "<R0Loc DynamicPath1>",
//    #ContentSubPath: "<TUTREC ContentSubPath>", #ContentLoc: <TUTREC ContentLoc>,
//    #left:<n>, #top:<n>, #right:<n>, #bottom:<n>]
// (one line), its texts quoted as activity messages quote Lingo text, so no
// name can end its string. While it runs the child's record is closed and
// the global record read-only, so that the launcher may open them.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObBase;
class UiItem;
class UtDict;

// The activity being started: made when the preview is clicked, deleted at
// the end of the return processing.
struct LearnHouseKit {
    uint32_t pack = 0;
    uint32_t packet = 0;
    uint32_t lesson = 0;
    bool previouslyCompleted = false;
    UiItem* checkMark = nullptr;
    UiItem* tile = nullptr;
    UtString launchData;
    UtKeyId platform = 0; // key id of "Director" or "Flash"
    UtDict* tileObject = nullptr;
    UtString activitiesPath;
    // Beside the record: the start failed, so the return books nothing.
    bool startFailed = false;
};

// The launcher and its messages.
constexpr const char* LA_LAUNCHER_PROGRAM = "Lessonlaunch.exe";
constexpr uint32_t LA_LAUNCHER_LOCATION = 0x40000001;
constexpr int32_t LA_LINKAGE_APPLICATION = 0;
enum : int32_t {
    LA_LINK_TYPE = 1,
    LA_LINK_GAME_ENDED = 2,
    LA_LINK_SHUTDOWN_ANSWER = 1000,
    LA_LINK_PREPARE_SHUTDOWN = 1003,
    LA_LINK_PREPARE_FORCE_QUIT = 1004,
    LA_LINK_FIRST_MOVIE = 1005,
};
constexpr const char* LA_LINK_SHUTDOWN_TEXT = "shutdown";
constexpr int32_t LA_LINK_SHUTDOWN_LENGTH = 9; // the terminating zero included

// Frame pacing while an activity runs, and the default.
constexpr float LA_ACTIVITY_FRAME_RATE = 5.0f;
constexpr float LA_DEFAULT_FRAME_RATE = 1000.0f;

// The reopen after an external game: tries after the first, and the sleep
// before each.
constexpr uint32_t LA_REOPEN_RETRIES = 100;
constexpr uint32_t LA_REOPEN_SLEEP_MS = 100;
constexpr const char* LA_REOPEN_FAIL_PATH = "VKOpenFail";
constexpr const char* LA_REOPEN_FAIL_KEY = "OpenUser failed in Vellumark:%d";

// What outlives the house: the flags the interconnect callback sets when no
// learning house exists (the library house's frame procedure takes them),
// and the launcher's process id.
struct LearnHouseProcessFlags {
    bool finished;
    bool forceQuit;
    uint32_t launcherProcessId;
};
LearnHouseProcessFlags& LearnHouseProcessState();

// The property list for the launcher (the format above); the rectangle is
// the game window's in screen coordinates.
struct LaWindowRect {
    int32_t left, top, right, bottom;
};
void LaBuildPropertyList(const UtString& launchData, uint32_t pack, uint32_t packet,
                         uint32_t lesson, const UtString& userName, const UtString& activitiesPath,
                         const UtString& contentSubPath, uint32_t contentLoc,
                         const LaWindowRect& window, UtString* out);

// The interconnect's message callback: (type, message number, data, length
// of the data, which may lack a terminating zero). 0.
int32_t LearnHouseInterconCallback(int32_t type, int32_t message, const char* data, int32_t length);

// The frame procedure of the house's logic object while an activity runs:
// 1101, or 1199 after the return processing of a force-quit request.
int32_t LearnHouseFrameProc(ObBase* object, uint32_t frameArgument);
