/*
 * The tests run a fake host for embedded Flash and media player controls. A test creates a host
 * window, puts a control in it, then sets properties, calls methods and connects event sinks
 * through that control. Fired events sit in a queue until HostControlPumpEvents delivers them on
 * the calling thread, so sinks run inside the pump and may call back into the host. The container,
 * windows, controls and queue are global state, which the fixture resets around each test.
 */
#include "engine/host/host_control_fake.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
constexpr uint64_t kParent = 77;
constexpr uint32_t kChild = HOST_WS_CHILD | HOST_WS_CLIPSIBLINGS;

class HostControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostControlReset();
        // Host windows can't be created until the container is started, so this must follow the
        // reset.
        HostControlContainerInit();
    }
    void TearDown() override { HostControlReset(); }

    // Puts a new control in a new window, because a window holds one control at most. The checks
    // are EXPECT, since ASSERT can't be used in a function that returns a value; if creation
    // fails, a test may therefore go on with a null control.
    HostControl* Make(const char* classId, uint64_t* windowOut = nullptr) {
        uint64_t window = HostControlCreateHostWindow(kParent, 0, 0, 10, 10, kChild);
        HostControl* control = nullptr;
        EXPECT_EQ(HostControlCreate(window, classId, &control), HOST_CONTROL_OK);
        if (windowOut)
            *windowOut = window;
        return control;
    }
};

// Records what a sink receives. Entry i of dispids and entry i of args belong to the same event.
struct EventLog {
    std::vector<int32_t> dispids;
    std::vector<std::vector<HostControlValue>> args;
    // The sink is a plain function pointer, so the log travels as the context pointer and must
    // outlive every pump that can reach it.
    static void Sink(void* context, int32_t dispid, const HostControlValue* args, int32_t count) {
        auto* log = static_cast<EventLog*>(context);
        log->dispids.push_back(dispid);
        // The argument array is copied into a vector so that it can be examined after the sink has
        // returned.
        log->args.emplace_back(args, args + count);
    }
};
} // namespace

TEST_F(HostControlTest, HostWindowsNeedTheContainerAndAParent) {
    // Undoes the container start made by SetUp, so that the first creation is tried without a
    // container.
    HostControlReset();
    EXPECT_EQ(HostControlCreateHostWindow(kParent, 0, 0, 10, 10, kChild), 0u);
    EXPECT_EQ(HostControlContainerInit(), HOST_CONTROL_OK);
    // Starting twice is allowed and reports success again.
    EXPECT_EQ(HostControlContainerInit(), HOST_CONTROL_OK);
    EXPECT_TRUE(HostControlContainerStarted());
    EXPECT_EQ(HostControlCreateHostWindow(0, 0, 0, 10, 10, kChild), 0u);

    uint64_t window = HostControlCreateHostWindow(kParent, 5, 6, 30, 40, kChild);
    ASSERT_NE(window, 0u);
    HostControlWindowInfo info{};
    ASSERT_TRUE(HostControlGetWindowInfo(window, &info));
    EXPECT_EQ(info.parent, kParent);
    EXPECT_EQ(info.x, 5);
    EXPECT_EQ(info.width, 30);
    EXPECT_FALSE(info.visible);

    // HOST_SWP_NOMOVE makes the host ignore the zero position, so x and y stay 5 and 6 while the
    // size becomes 800 by 600.
    EXPECT_EQ(HostControlSetWindowPos(window, 0, 0, 800, 600, HOST_SWP_NOMOVE | HOST_SWP_NOZORDER),
              HOST_CONTROL_OK);
    EXPECT_EQ(HostControlShowWindow(window, true), HOST_CONTROL_OK);
    ASSERT_TRUE(HostControlGetWindowInfo(window, &info));
    EXPECT_EQ(info.x, 5);
    EXPECT_EQ(info.y, 6);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_TRUE(info.visible);
    // The resize and the show together add up to one repaint.
    EXPECT_EQ(info.repaints, 1);

    EXPECT_EQ(HostControlDestroyHostWindow(window), HOST_CONTROL_OK);
    // A destroyed handle is reported as an error by later calls, so destroying twice is harmless
    // but not silent.
    EXPECT_EQ(HostControlDestroyHostWindow(window), HOST_CONTROL_E_NO_WINDOW);
    EXPECT_EQ(HostControlShowWindow(window, true), HOST_CONTROL_E_NO_WINDOW);
    EXPECT_FALSE(HostControlGetWindowInfo(window, &info));
}

TEST_F(HostControlTest, InjectedFailuresAndBadClassIds) {
    // The argument is how many of the next creations fail: with 1, the first returns 0 and the
    // second works.
    HostControlFailWindows(1);
    EXPECT_EQ(HostControlCreateHostWindow(kParent, 0, 0, 10, 10, kChild), 0u);
    uint64_t window = HostControlCreateHostWindow(kParent, 0, 0, 10, 10, kChild);
    ASSERT_NE(window, 0u);

    // Starts as a non-null value that must not be dereferenced. The null check below then proves
    // that a failed create overwrites the output.
    HostControl* control = reinterpret_cast<HostControl*>(1);
    EXPECT_EQ(HostControlCreate(window, "{00000000-0000-0000-0000-000000000000}", &control),
              HOST_CONTROL_E_NO_CLASS);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(HostControlCreate(window, nullptr, &control), HOST_CONTROL_E_NO_CLASS);
    // No window has this handle. The class id is valid, so the window must be the cause of the
    // error.
    EXPECT_EQ(HostControlCreate(window + 100, HOST_FLASH_CLASS_ID, &control),
              HOST_CONTROL_E_NO_WINDOW);
    // Makes one otherwise valid create fail. The window stays empty afterwards, which is why the
    // same window can take a control just below.
    HostControlFailControls(1);
    EXPECT_EQ(HostControlCreate(window, HOST_FLASH_CLASS_ID, &control), HOST_CONTROL_E_NO_CLASS);
    EXPECT_EQ(HostControlFromWindow(window), nullptr);

    // Class ids match in any case; one control per window.
    EXPECT_EQ(HostControlCreate(window, "{d27cdb6e-ae6d-11cf-96b8-444553540000}", &control),
              HOST_CONTROL_OK);
    EXPECT_EQ(HostControlFromWindow(window), control);
    // The id comes back in the host's own spelling, not in the lower case that was passed in.
    EXPECT_STREQ(HostControlClassId(control), HOST_FLASH_CLASS_ID);
    HostControl* second = nullptr;
    EXPECT_EQ(HostControlCreate(window, HOST_MEDIA_CLASS_ID, &second), HOST_CONTROL_E_IN_USE);

    // Destroying the window also ends its control. The old pointer is still accepted as an
    // argument, and the calls answer with null or HOST_CONTROL_E_NO_CONTROL.
    HostControlDestroyHostWindow(window);
    EXPECT_EQ(HostControlFromWindow(window), nullptr);
    EXPECT_EQ(HostControlClassId(control), nullptr);
    EXPECT_EQ(HostControlPut(control, nullptr, "Play", HostControlValue::I32(0)),
              HOST_CONTROL_E_NO_CONTROL);
}

TEST_F(HostControlTest, PutsAndCallsAreRecordedInOrderAndCheckedByName) {
    HostControl* flash = Make(HOST_FLASH_CLASS_ID);
    // Names match in any case, and the record keeps the host's spelling: "wmode" is found later as
    // "WMode".
    EXPECT_EQ(HostControlPut(flash, nullptr, "wmode", HostControlValue::Text(u"Window")),
              HOST_CONTROL_OK);
    EXPECT_EQ(HostControlPut(flash, nullptr, "Loop", HostControlValue::I32(-1)), HOST_CONTROL_OK);
    HostControlValue arg = HostControlValue::Text(u"<invoke/>");
    EXPECT_EQ(HostControlInvoke(flash, HOST_FLASH_CONTROL_IID, "CallFunction", &arg, 1),
              HOST_CONTROL_OK);

    // Refused: unknown names, forgotten names, wrong shapes, unknown interfaces.
    EXPECT_EQ(HostControlPut(flash, nullptr, "Volume", HostControlValue::I32(1)),
              HOST_CONTROL_E_UNKNOWN_NAME);
    EXPECT_EQ(HostControlPut(flash, nullptr, "Play", HostControlValue{}),
              HOST_CONTROL_E_BAD_ARGUMENT);
    // Stop is a method, so it can't be set like a property. The reverse case is Quality below, a
    // property that can't be invoked.
    EXPECT_EQ(HostControlPut(flash, nullptr, "Stop", HostControlValue::I32(1)),
              HOST_CONTROL_E_BAD_ARGUMENT);
    // CallFunction exists but needs its argument, so an empty call is a bad argument and not an
    // unknown name.
    EXPECT_EQ(HostControlInvoke(flash, nullptr, "CallFunction", nullptr, 0),
              HOST_CONTROL_E_BAD_ARGUMENT);
    EXPECT_EQ(HostControlInvoke(flash, nullptr, "Quality", nullptr, 0),
              HOST_CONTROL_E_BAD_ARGUMENT);
    EXPECT_EQ(HostControlInvoke(flash, HOST_MEDIA_CONTROLS_IID, "play", nullptr, 0),
              HOST_CONTROL_E_NO_INTERFACE);
    // After this the control acts as if it never had the property. This name, too, is matched in
    // any case.
    EXPECT_EQ(HostControlForgetName(flash, "scale"), HOST_CONTROL_OK);
    EXPECT_EQ(HostControlPut(flash, nullptr, "Scale", HostControlValue::Text(u"ShowAll")),
              HOST_CONTROL_E_UNKNOWN_NAME);

    std::vector<HostControlCall> calls = HostControlCalls(flash);
    // Only the two accepted puts and the one accepted call are recorded; the refused attempts
    // leave no trace.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "WMode");
    EXPECT_FALSE(calls[0].method);
    // A null interface is recorded as an empty id, while an explicit one is kept as given.
    EXPECT_EQ(calls[0].iid, "");
    EXPECT_EQ(calls[0].args[0], HostControlValue::Text(u"Window"));
    EXPECT_EQ(calls[1].args[0], HostControlValue::I32(-1));
    EXPECT_TRUE(calls[2].method);
    EXPECT_EQ(calls[2].iid, HOST_FLASH_CONTROL_IID);
    EXPECT_EQ(calls[2].args[0].text, u"<invoke/>");
    HostControlClearCalls(flash);
    EXPECT_TRUE(HostControlCalls(flash).empty());
}

TEST_F(HostControlTest, EventsWaitForThePumpAndReachConnectedSinks) {
    HostControl* flash = Make(HOST_FLASH_CLASS_ID);
    EventLog a, b;
    uint32_t cookieA = 0, cookieB = 0;
    // A control offers only its own event interface, so a Flash control refuses a sink for media
    // events.
    EXPECT_EQ(HostControlConnect(flash, HOST_MEDIA_EVENTS_IID, EventLog::Sink, &a, &cookieA),
              HOST_CONTROL_E_NO_INTERFACE);
    ASSERT_EQ(HostControlConnect(flash, HOST_FLASH_EVENTS_IID, EventLog::Sink, &a, &cookieA),
              HOST_CONTROL_OK);
    ASSERT_EQ(HostControlConnect(flash, HOST_FLASH_EVENTS_IID, EventLog::Sink, &b, &cookieB),
              HOST_CONTROL_OK);
    EXPECT_NE(cookieA, 0u);
    EXPECT_NE(cookieA, cookieB);

    EXPECT_EQ(HostFlashFireProgress(flash, 40), HOST_CONTROL_OK);
    EXPECT_EQ(HostFlashFireCommand(flash, u"quit", u""), HOST_CONTROL_OK);
    // Firing only queues. Nothing reaches a sink until the pump runs.
    EXPECT_TRUE(a.dispids.empty());
    EXPECT_EQ(HostControlPendingEvents(), 2);
    // The result counts events, not deliveries: two events to two sinks make four sink calls but
    // return 2.
    EXPECT_EQ(HostControlPumpEvents(), 2);
    EXPECT_EQ(a.dispids,
              (std::vector<int32_t>{HOST_FLASH_DISPID_PROGRESS, HOST_FLASH_DISPID_COMMAND}));
    EXPECT_EQ(a.args[0][0], HostControlValue::I32(40));
    EXPECT_EQ(a.args[1][0].text, u"quit");
    EXPECT_EQ(b.dispids.size(), 2u);

    EXPECT_EQ(HostControlDisconnect(flash, HOST_FLASH_EVENTS_IID, cookieB), HOST_CONTROL_OK);
    // A cookie is good for one disconnect; using it again is a bad argument.
    EXPECT_EQ(HostControlDisconnect(flash, HOST_FLASH_EVENTS_IID, cookieB),
              HOST_CONTROL_E_BAD_ARGUMENT);
    HostFlashFireReadyState(flash, 4);
    EXPECT_EQ(HostControlPumpEvents(), 1);
    EXPECT_EQ(a.dispids.size(), 3u);
    // The disconnected sink stays at 2 events while the connected one goes on to 3.
    EXPECT_EQ(b.dispids.size(), 2u);

    int32_t result = 0;
    // Pumping from a second thread is refused. The join comes before result is read, so the two
    // threads don't race on it.
    std::thread([&] { result = HostControlPumpEvents(); }).join();
    EXPECT_EQ(result, HOST_CONTROL_E_WRONG_THREAD);
}

namespace {
// A sink that destroys its control's window on the first event.
struct Destroyer {
    uint64_t window;
    int32_t calls = 0;
    static void Sink(void* context, int32_t, const HostControlValue*, int32_t) {
        auto* self = static_cast<Destroyer*>(context);
        ++self->calls;
        // Runs while the pump is still delivering the event, so the host must cope with the
        // control vanishing between two sinks.
        HostControlDestroyHostWindow(self->window);
    }
};
} // namespace

// Three events are queued: Flash, media, Flash. The first sink destroys the Flash window during
// the first event, so the second Flash sink is skipped and the third event is dropped. The media
// event still arrives, which makes the pump return 2.
TEST_F(HostControlTest, ASinkMayDestroyItsControlDuringDelivery) {
    uint64_t window = 0;
    HostControl* flash = Make(HOST_FLASH_CLASS_ID, &window);
    HostControl* other = Make(HOST_MEDIA_CLASS_ID);
    Destroyer first{window};
    EventLog second, otherLog;
    uint32_t cookie = 0;
    HostControlConnect(flash, HOST_FLASH_EVENTS_IID, Destroyer::Sink, &first, &cookie);
    // Sinks are called in the order they were connected, so the destroying sink must be connected
    // first for this case to be tested.
    HostControlConnect(flash, HOST_FLASH_EVENTS_IID, EventLog::Sink, &second, &cookie);
    HostControlConnect(other, HOST_MEDIA_EVENTS_IID, EventLog::Sink, &otherLog, &cookie);
    HostFlashFireCommand(flash, u"quit", u"");
    HostMediaFirePlayState(other, 3);
    HostFlashFireCommand(flash, u"quit", u"");
    EXPECT_EQ(HostControlPumpEvents(), 2);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(second.dispids.empty());
    EXPECT_EQ(otherLog.dispids.size(), 1u);
}

namespace {
// Answers every request with "<answer>" plus the request's length.
struct Answerer {
    HostControl* flash;
    bool answer = true;
    std::vector<std::u16string> requests;
    static void Sink(void* context, int32_t dispid, const HostControlValue* args, int32_t) {
        auto* self = static_cast<Answerer*>(context);
        // The sink is connected to all Flash events, but only requests expect an answer.
        if (dispid != HOST_FLASH_DISPID_REQUEST)
            return;
        self->requests.emplace_back(args[0].text);
        if (self->answer) {
            // The reply wraps the request text, so "a" gives "<string>a</string>". The string
            // stays alive until the invoke returns, as the value is built from its buffer.
            std::u16string reply = u"<string>" + std::u16string(args[0].text) + u"</string>";
            HostControlValue v = HostControlValue::Text(reply.c_str());
            // The answer is given from inside the sink, while the request is being delivered. That
            // is how the host ties it to the right movie step.
            HostControlInvoke(self->flash, HOST_FLASH_CONTROL_IID, "SetReturnValue", &v, 1);
        }
    }
};
} // namespace

TEST_F(HostControlTest, FlashMovieSendsRequestsOneAtATimeAndChecksAnswers) {
    HostControl* flash = Make(HOST_FLASH_CLASS_ID);
    Answerer answerer{flash, true, {}};
    uint32_t cookie = 0;
    HostControlConnect(flash, HOST_FLASH_EVENTS_IID, Answerer::Sink, &answerer, &cookie);
    EventLog log;
    HostControlConnect(flash, HOST_FLASH_EVENTS_IID, EventLog::Sink, &log, &cookie);

    // Each request step holds the request text and the answer it expects. Since the sink echoes
    // its input, "a" matches and "b" is a deliberate mismatch.
    std::vector<HostFlashStep> steps = {
        {HOST_FLASH_STEP_PROGRESS, u"", u"", 100},
        {HOST_FLASH_STEP_REQUEST, u"a", u"<string>a</string>"},
        {HOST_FLASH_STEP_REQUEST, u"b", u"<string>wrong</string>"},
        {HOST_FLASH_STEP_COMMAND, u"quit", u"now"},
    };
    ASSERT_EQ(HostFlashPlayMovie(flash, steps), HOST_CONTROL_OK);
    // Only up to the first request is queued: the movie waits for its answer.
    EXPECT_EQ(HostControlPendingEvents(), 2);
    EXPECT_TRUE(HostFlashGetMovieState(flash).playing);
    // Steps queued during the pump are handled by the same pump: two events were pending, yet all
    // four are delivered.
    EXPECT_EQ(HostControlPumpEvents(), 4);

    HostFlashMovieState state = HostFlashGetMovieState(flash);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.nextStep, 4);
    ASSERT_EQ(state.requests.size(), 2u);
    EXPECT_TRUE(state.requests[0].matched);
    EXPECT_TRUE(state.requests[1].answered);
    // Answered and matched are separate facts. A wrong answer still counts as answered, raises
    // mismatches to 1 and doesn't stop the movie.
    EXPECT_FALSE(state.requests[1].matched);
    EXPECT_EQ(state.requests[1].answer, u"<string>b</string>");
    EXPECT_EQ(state.mismatches, 1);
    EXPECT_EQ(log.dispids,
              (std::vector<int32_t>{HOST_FLASH_DISPID_PROGRESS, HOST_FLASH_DISPID_REQUEST,
                                    HOST_FLASH_DISPID_REQUEST, HOST_FLASH_DISPID_COMMAND}));
    // Event 3 is the command, and its second argument carries the step's second text.
    EXPECT_EQ(log.args[3][1].text, u"now");

    // An answer given outside a movie request belongs to no step.
    HostFlashFireRequest(flash, u"loose");
    HostControlPumpEvents();
    EXPECT_EQ(HostFlashGetMovieState(flash).requests.size(), 2u);
}

TEST_F(HostControlTest, FlashMovieUnansweredRequestsAndStop) {
    HostControl* flash = Make(HOST_FLASH_CLASS_ID);
    // With answer set to false, the sink notes requests and never replies.
    Answerer answerer{flash, false, {}};
    uint32_t cookie = 0;
    HostControlConnect(flash, HOST_FLASH_EVENTS_IID, Answerer::Sink, &answerer, &cookie);
    HostFlashPlayMovie(flash, {{HOST_FLASH_STEP_REQUEST, u"a", u""},
                               {HOST_FLASH_STEP_REQUEST, u"b", u""},
                               {HOST_FLASH_STEP_REQUEST, u"c", u""}});
    HostControlPumpEvents();
    HostFlashMovieState state = HostFlashGetMovieState(flash);
    ASSERT_EQ(state.requests.size(), 3u);
    EXPECT_FALSE(state.requests[0].answered);
    // A request left unanswered counts as a mismatch, and the movie still goes on to the next one.
    EXPECT_EQ(state.mismatches, 3);

    // Restarting replaces the movie; "Stop" ends it after the request in flight.
    HostFlashPlayMovie(
        flash, {{HOST_FLASH_STEP_REQUEST, u"x", u""}, {HOST_FLASH_STEP_REQUEST, u"y", u""}});
    // Request "x" was queued when the movie started and "y" waits for it. Stopping before the pump
    // therefore lets "x" through and keeps "y" from being sent.
    HostControlInvoke(flash, nullptr, "Stop", nullptr, 0);
    HostControlPumpEvents();
    state = HostFlashGetMovieState(flash);
    EXPECT_FALSE(state.playing);
    // The list holds only the new movie's request; the three from the first movie are gone.
    ASSERT_EQ(state.requests.size(), 1u);
    EXPECT_EQ(state.requests[0].request, u"x");

    HostControl* media = Make(HOST_MEDIA_CLASS_ID);
    // Flash functions treat a live control of another class as no control.
    EXPECT_EQ(HostFlashPlayMovie(media, {}), HOST_CONTROL_E_NO_CONTROL);
    EXPECT_EQ(HostFlashFireProgress(media, 1), HOST_CONTROL_E_NO_CONTROL);
}

TEST_F(HostControlTest, MediaPlayerPlaysOnlyWithAUrl) {
    HostControl* player = Make(HOST_MEDIA_CLASS_ID);
    EventLog log;
    uint32_t cookie = 0;
    HostControlConnect(player, HOST_MEDIA_EVENTS_IID, EventLog::Sink, &log, &cookie);
    // Without a URL the call is accepted and recorded, but the state stays 0 and no event is
    // queued.
    EXPECT_EQ(HostControlInvoke(player, HOST_MEDIA_CONTROLS_IID, "play", nullptr, 0),
              HOST_CONTROL_OK);
    EXPECT_EQ(HostControlPumpEvents(), 0);
    EXPECT_EQ(HostMediaPlayState(player), 0);

    EXPECT_EQ(HostControlPut(player, nullptr, "URL", HostControlValue::Text(u"a.wmv")),
              HOST_CONTROL_OK);
    EXPECT_EQ(HostControlPut(player, HOST_MEDIA_SETTINGS_IID, "volume", HostControlValue::I32(50)),
              HOST_CONTROL_OK);
    // Volume belongs to the settings interface. The same put through the default interface finds
    // no such name.
    EXPECT_EQ(HostControlPut(player, nullptr, "volume", HostControlValue::I32(50)),
              HOST_CONTROL_E_UNKNOWN_NAME);
    HostControlInvoke(player, HOST_MEDIA_CONTROLS_IID, "play", nullptr, 0);
    HostControlInvoke(player, HOST_MEDIA_CONTROLS_IID, "pause", nullptr, 0);
    HostControlInvoke(player, HOST_MEDIA_CONTROLS_IID, "stop", nullptr, 0);
    // A second stop changes nothing and fires no event. Play, pause and the first stop give three
    // events, and the fired end state makes four.
    HostControlInvoke(player, HOST_MEDIA_CONTROLS_IID, "stop", nullptr, 0);
    HostMediaFirePlayState(player, HOST_MEDIA_STATE_ENDED);
    EXPECT_EQ(HostControlPumpEvents(), 4);
    ASSERT_EQ(log.args.size(), 4u);
    EXPECT_EQ(log.args[0][0].number, HOST_MEDIA_STATE_PLAYING);
    EXPECT_EQ(log.args[1][0].number, HOST_MEDIA_STATE_PAUSED);
    EXPECT_EQ(log.args[2][0].number, HOST_MEDIA_STATE_STOPPED);
    EXPECT_EQ(log.args[3][0].number, HOST_MEDIA_STATE_ENDED);
    EXPECT_EQ(HostMediaPlayState(player), HOST_MEDIA_STATE_ENDED);

    std::vector<HostControlCall> calls = HostControlCalls(player);
    // The seven are play, URL, volume, play, pause, stop and stop. The refused put and the
    // directly fired state are not among them.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].iid, HOST_MEDIA_CONTROLS_IID);
    EXPECT_EQ(calls[0].name, "play");
    EXPECT_EQ(calls[1].iid, "");
    EXPECT_EQ(calls[2].iid, HOST_MEDIA_SETTINGS_IID);
}

namespace {
// The backend functions take no context pointer, so their log has to be a global that the test
// clears before use.
struct BackendLog {
    std::vector<std::string> calls;
} g_backendLog;

// Returns a fixed handle, so the test can tell that it came from the backend and not from the
// fake's own numbering.
uint64_t BackendCreate(const char* cls, uint64_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    g_backendLog.calls.push_back(std::string("create ") + cls);
    return 9000;
}
int32_t BackendDestroy(uint64_t) {
    g_backendLog.calls.push_back("destroy");
    return 0;
}
int32_t BackendShow(uint64_t, bool show) {
    g_backendLog.calls.push_back(show ? "show" : "hide");
    return 0;
}
int32_t BackendSetPos(uint64_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    g_backendLog.calls.push_back("pos");
    return 0;
}
} // namespace

TEST_F(HostControlTest, AWindowBackendTakesTheHostWindowsOver) {
    // Static storage keeps the table valid after the test body ends, when TearDown still calls
    // into the host.
    static const HostControlWindowBackend backend{BackendCreate, BackendDestroy, BackendShow,
                                                  BackendSetPos};
    g_backendLog.calls.clear();
    HostControlSetWindowBackend(&backend);
    uint64_t window = HostControlCreateHostWindow(kParent, 0, 0, 1, 1, kChild);
    EXPECT_EQ(window, 9000u);
    HostControl* control = nullptr;
    // The host accepts the backend's handle as a window of its own. Creating the control calls no
    // backend function, so it doesn't appear in the log.
    EXPECT_EQ(HostControlCreate(window, HOST_FLASH_CLASS_ID, &control), HOST_CONTROL_OK);
    HostControlShowWindow(window, false);
    HostControlSetWindowPos(window, 0, 0, 2, 2, 0);
    HostControlDestroyHostWindow(window);
    // The host still does its own bookkeeping: destroying the window through the backend also
    // removes the control attached to it.
    EXPECT_EQ(HostControlFromWindow(window), nullptr);
    EXPECT_EQ(g_backendLog.calls,
              (std::vector<std::string>{"create AtlAxWin80", "hide", "pos", "destroy"}));
}
