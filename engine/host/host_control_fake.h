// The control host's test side: the host windows kept by the container, the
// event queue, failure injection and the reset; and the headless controls, a
// Flash player and a media player that record what they are asked and fire
// the events tests ask for.
//
// Every control records its accepted property puts and method calls in order.
// The Flash fake can also play a scripted movie: a list of steps (requests it
// sends, each with the answer it expects; progress and command events) that
// it runs through the event queue. A request waits for the program's answer
// ("SetReturnValue" invoked while the request is being delivered) before the
// movie goes on; an unanswered request counts as answered with nothing.
//
// The media-player fake keeps a play state: "play" with a URL set moves to
// playing (3), "pause" while playing to paused (2), "stop" to stopped (1);
// each change is fired as a play-state event.
#pragma once

#include "engine/host/host_control.h"
#include "engine/host/host_control_ids.h"

#include <string>
#include <vector>

// ---- The container ------------------------------------------------------

// A host window kept by the container.
struct HostControlWindowInfo {
    uint64_t parent;
    int32_t x, y, width, height;
    uint32_t style;
    bool visible;
    int32_t repaints; // number of repaints asked for
};
// False when the window is unknown (or belongs to an installed backend).
bool HostControlGetWindowInfo(uint64_t window, HostControlWindowInfo* info);

const char* HostControlClassId(const HostControl* control); // null for an unknown control
// Queues an event of the control on one of its event interfaces.
int32_t HostControlQueueEvent(HostControl* control, const char* eventIid, int32_t dispid,
                              std::vector<HostControlValue> args);
int32_t HostControlPendingEvents();

// Failure injection: the next count host windows / controls fail to be made.
void HostControlFailWindows(int32_t count);
void HostControlFailControls(int32_t count);

// Forgets every window, control, queued event, injected failure and backend,
// and stops the container.
void HostControlReset();

// ---- The headless controls --------------------------------------------

// One accepted property put or method call.
struct HostControlCall {
    HostString iid;                    // the interface asked for, empty for the control's own
    bool method;                       // invoked (true) or put (false)
    HostString name;                   // the member's own spelling (names match in any case)
    HostVector<HostControlValue> args; // the put value, or the method's arguments
};

// The calls a control recorded, oldest first (empty for an unknown control).
std::vector<HostControlCall> HostControlCalls(const HostControl* control);
void HostControlClearCalls(HostControl* control);
// Makes the control refuse a member name from now on (puts and calls of it
// give HOST_CONTROL_E_UNKNOWN_NAME and are not recorded).
int32_t HostControlForgetName(HostControl* control, const char* name);

// Flash events, queued for the next pump.
int32_t HostFlashFireProgress(HostControl* flash, int32_t percent);
int32_t HostFlashFireReadyState(HostControl* flash, int32_t state);
int32_t HostFlashFireRequest(HostControl* flash, const char16_t* request);
int32_t HostFlashFireCommand(HostControl* flash, const char16_t* command, const char16_t* args);

// A scripted movie.
enum HostFlashStepKind : int32_t {
    HOST_FLASH_STEP_REQUEST = 0,  // text = request, expected = the answer it waits for
    HOST_FLASH_STEP_COMMAND = 1,  // text = command, expected = its arguments
    HOST_FLASH_STEP_PROGRESS = 2, // percent
};
struct HostFlashStep {
    HostFlashStepKind kind;
    HostU16String text;
    HostU16String expected;
    int32_t percent = 0;
};
struct HostFlashStepResult {
    HostU16String request;
    HostU16String expected;
    HostU16String answer; // the last answer given while it was delivered
    bool answered;        // false when no answer came
    bool matched;         // answered with the expected text
};
struct HostFlashMovieState {
    bool playing;                             // steps remain and the movie was not stopped
    int32_t nextStep;                         // index of the next step to send
    HostVector<HostFlashStepResult> requests; // one per request sent, in order
    int32_t mismatches; // requests unanswered or answered otherwise than expected
};
// Starts the movie (replacing one that plays): the first steps are queued at
// once. "Stop" invoked on the control ends it. 0, or a negative result for a
// control that is not a Flash fake.
int32_t HostFlashPlayMovie(HostControl* flash, std::vector<HostFlashStep> steps);
HostFlashMovieState HostFlashGetMovieState(const HostControl* flash);

// Media events, queued for the next pump.
int32_t HostMediaFirePlayState(HostControl* player, int32_t state);
int32_t HostMediaPlayState(const HostControl* player); // 0 for an unknown control
