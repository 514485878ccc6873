/*
 * Tests the movie host of the platform layer against a fake control container. Creating a host
 * makes a window, a control in it and a series of property puts, all of which the fake records. In
 * the other direction, events queued on the control wait until they are pumped; the host then
 * turns them into codes for the callback, and the answer to a request goes back as a call on the
 * movie. Failures are injected before the create call, since that is where the window and control
 * are made.
 */
#include "engine/host/host_control_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_text_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"

#include <gtest/gtest.h>

namespace {
constexpr uint64_t kParent = 0x51;
constexpr uint64_t kContent = 0x52;

// What one callback brought. Text is copied during the call, while value is kept only to compare
// addresses and is never read through later.
struct Seen {
    int32_t code;
    int32_t percent;     // for progress codes
    std::u16string text; // for requests and commands
    const void* value;
};

// A callback target that logs each code and can answer requests or destroy the host in mid-event.
// It is passed as the context pointer, so it must live as long as events can still arrive.
struct Recorder {
    std::vector<Seen> seen;
    std::u16string answer = u"<string>ok</string>";
    bool destroyOnProgress = false;

    static int32_t Callback(AxHostRecord* host, int32_t code, const void* value, void* context) {
        auto* self = static_cast<Recorder*>(context);
        Seen s{code, 0, u"", value};
        // The code decides what value points to: a 32-bit percentage for the two progress codes, a
        // zero-ended UTF-16 string for the others.
        if (code == AX_FLASH_PROGRESS || code == AX_FLASH_LOADED)
            s.percent = *static_cast<const int32_t*>(value);
        else
            s.text = static_cast<const char16_t*>(value);
        self->seen.push_back(s);
        // The answer is given from inside the callback, before the request returns to the movie.
        if (code == AX_FLASH_REQUEST)
            AxFlashSetReturnValue(host, self->answer.c_str());
        // The host is gone after this, so nothing below may use it.
        if (code == AX_FLASH_PROGRESS && self->destroyOnProgress)
            AxFlashDestroy(host);
        return 0;
    }
};

class AxFlashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostControlReset();
        // The content window belongs to engine state shared with other tests, so it is saved here
        // and put back in TearDown.
        savedContent_ = R0SystemGetState()->contentWindow;
        R0SystemGetState()->contentWindow = kContent;
        // The container must be started after the reset, because a reset leaves it stopped and no
        // control could be made in it.
        AxHostInit();
    }
    void TearDown() override {
        R0SystemGetState()->contentWindow = savedContent_;
        HostControlReset();
    }

    static HostControlWindowInfo Window(const AxHostRecord* host) {
        HostControlWindowInfo info{};
        // The expectation cannot be an ASSERT, which returns without a value. The result is a
        // snapshot, so tests fetch it again after each change.
        EXPECT_TRUE(HostControlGetWindowInfo(host->hostWindow, &info));
        return info;
    }

    uint64_t savedContent_ = 0;
};
} // namespace

TEST_F(AxFlashTest, InitStartsTheContainerWithoutErrorBoxes) {
    // SetUp already ran the init once. Resetting the container and clearing the error mode proves
    // that the results below come from this call.
    HostControlReset();
    HostSetErrorMode(0);
    EXPECT_EQ(AxHostInit(), 0);
    EXPECT_TRUE(HostControlContainerStarted());
    EXPECT_EQ(HostGetErrorMode(), HOST_SEM_FAILCRITICALERRORS);
}

TEST_F(AxFlashTest, CreatePutsTheMoviePropertiesInOrderAndSizesTheWindow) {
    // The last two numbers are inclusive corners measured from 0,0, so 799 and 599 make a window
    // of 800 by 600. The path is ANSI text and reaches the movie as UTF-16.
    AxHostRecord* host = AxFlashCreate(kParent, 10, 20, 0, 0, 799, 599, "movies\\caf\xE9.swf");
    ASSERT_NE(host, nullptr);
    HostControl* flash = HostControlFromWindow(host->hostWindow);
    ASSERT_NE(flash, nullptr);

    struct Expected {
        const char* name;
        HostControlValue value;
    };
    // Order counts: the movie comes last, once the other properties have been put.
    const Expected expected[] = {
        {"WMode", HostControlValue::Text(u"Window")},
        {"Quality", HostControlValue::Text(u"High")},
        {"AllowScriptAccess", HostControlValue::Text(u"always")},
        {"Scale", HostControlValue::Text(u"ShowAll")},
        {"Play", HostControlValue::I32(0)},
        {"Loop", HostControlValue::I32(-1)},
        {"DeviceFont", HostControlValue::I32(0)},
        {"EmbedMovie", HostControlValue::I32(0)},
        {"SeamlessTabbing", HostControlValue::I32(1)},
        {"Movie", HostControlValue::Text(u"movies\\caf\u00e9.swf")},
    };
    std::vector<HostControlCall> calls = HostControlCalls(flash);
    // The sizes must match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(calls[i].method);
        EXPECT_EQ(calls[i].name, expected[i].name);
        EXPECT_EQ(calls[i].args[0], expected[i].value) << expected[i].name;
    }

    HostControlWindowInfo info = Window(host);
    EXPECT_EQ(info.parent, kParent);
    EXPECT_EQ(info.x, 10);
    EXPECT_EQ(info.y, 20);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(info.style & HOST_WS_CHILD, HOST_WS_CHILD);
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, NoParentUsesTheContentWindowAndNoMoviePutsNoMovie) {
    AxHostRecord* host = AxFlashCreate(0, 0, 0, 0, 0, 99, 49, nullptr);
    EXPECT_EQ(Window(host).parent, kContent);
    std::vector<HostControlCall> calls = HostControlCalls(HostControlFromWindow(host->hostWindow));
    // Nine puts are the ten of the full list without the movie path.
    EXPECT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls.back().name, "SeamlessTabbing");
    AxFlashDestroy(host);

    // A path that cannot be converted is not handed to the movie either.
    HostTextSetAvailable(false);
    host = AxFlashCreate(0, 0, 0, 0, 0, 99, 49, "a.swf");
    // Turned on again at once, since the switch is global and other tests convert text.
    HostTextSetAvailable(true);
    calls = HostControlCalls(HostControlFromWindow(host->hostWindow));
    EXPECT_EQ(calls.size(), 9u);
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, EventsBecomeCallbackCodes) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, "a.swf");
    HostControl* flash = HostControlFromWindow(host->hostWindow);
    Recorder rec;

    // Without a callback nothing is called.
    HostFlashFireProgress(flash, 100);
    // Pumping here uses up the event while no callback is set. Left in the queue, it would be
    // delivered to the recorder later.
    HostControlPumpEvents();
    AxFlashSetCallback(host, Recorder::Callback, &rec);
    EXPECT_TRUE(rec.seen.empty());

    // The seven events up to the request give five codes. 40 gives one progress code, 100 gives
    // progress and then loaded, and "quit" and the request give one each. The ready state, the
    // capitalised "Quit" and the fullscreen command give none.
    HostFlashFireProgress(flash, 40);
    HostFlashFireProgress(flash, 100);
    HostFlashFireReadyState(flash, 4);
    HostFlashFireCommand(flash, u"Quit", u"");
    HostFlashFireCommand(flash, u"fullscreen", u"true");
    HostFlashFireCommand(flash, u"quit", u"");
    HostFlashFireRequest(flash, u"<invoke name=\"callFlash\"/>");
    // Malformed events are ignored.
    HostControlQueueEvent(flash, HOST_FLASH_EVENTS_IID, HOST_FLASH_DISPID_PROGRESS,
                          {HostControlValue::Text(u"100")});
    // A request without its argument has no text to hand on, and a percentage sent as text is not
    // converted to a number.
    HostControlQueueEvent(flash, HOST_FLASH_EVENTS_IID, HOST_FLASH_DISPID_REQUEST, {});
    HostControlPumpEvents();

    ASSERT_EQ(rec.seen.size(), 5u);
    EXPECT_EQ(rec.seen[0].code, AX_FLASH_PROGRESS);
    EXPECT_EQ(rec.seen[0].percent, 40);
    EXPECT_EQ(rec.seen[1].code, AX_FLASH_PROGRESS);
    EXPECT_EQ(rec.seen[2].code, AX_FLASH_LOADED);
    EXPECT_EQ(rec.seen[2].percent, 100);
    EXPECT_EQ(rec.seen[1].value, rec.seen[2].value); // the same pointer
    EXPECT_EQ(rec.seen[3].code, AX_FLASH_QUIT);
    EXPECT_EQ(rec.seen[3].text, u"quit");
    EXPECT_EQ(rec.seen[4].code, AX_FLASH_REQUEST);
    EXPECT_EQ(rec.seen[4].text, u"<invoke name=\"callFlash\"/>");

    // The answer went back to the movie.
    std::vector<HostControlCall> calls = HostControlCalls(flash);
    // The recorder's answer is the last call on the control, so no later event led to another
    // call.
    EXPECT_EQ(calls.back().name, "SetReturnValue");
    EXPECT_EQ(calls.back().iid, HOST_FLASH_CONTROL_IID);
    EXPECT_EQ(calls.back().args[0].text, u"<string>ok</string>");

    // Destroyed: the control and its sinks are gone with the window.
    uint64_t window = host->hostWindow;
    AxFlashDestroy(host);
    EXPECT_EQ(HostControlFromWindow(window), nullptr);
    // The old control pointer is now used only to show that firing an event at it is refused.
    EXPECT_EQ(HostFlashFireProgress(flash, 1), HOST_CONTROL_E_NO_CONTROL);
}

TEST_F(AxFlashTest, CallbackMayDestroyTheHostBetweenProgressAndLoaded) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, "a.swf");
    uint64_t window = host->hostWindow;
    HostControl* flash = HostControlFromWindow(window);
    Recorder rec;
    // The first 100 would give progress and then loaded, but the callback destroys the host in
    // between. The host must notice this, skip the loaded code and drop the second queued event,
    // so one entry is seen.
    rec.destroyOnProgress = true;
    AxFlashSetCallback(host, Recorder::Callback, &rec);
    HostFlashFireProgress(flash, 100);
    HostFlashFireProgress(flash, 100);
    HostControlPumpEvents();
    // The callback has already destroyed the host, so this test must not destroy it again.
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].code, AX_FLASH_PROGRESS);
    EXPECT_EQ(HostControlFromWindow(window), nullptr);
    HostControlWindowInfo info{};
    EXPECT_FALSE(HostControlGetWindowInfo(window, &info));
}

TEST_F(AxFlashTest, CallsOnTheMovie) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, "a.swf");
    HostControl* flash = HostControlFromWindow(host->hostWindow);
    // Drops the property puts made by the create call, so the list holds only what the test does.
    HostControlClearCalls(flash);
    EXPECT_EQ(AxFlashCallFunction(host, u"<invoke name=\"start\"/>"), 0);
    EXPECT_EQ(AxFlashCallFunction(host, nullptr), 0);
    EXPECT_EQ(AxFlashSetReturnValue(host, nullptr), 0);
    EXPECT_EQ(AxFlashStop(host), 0);
    std::vector<HostControlCall> calls = HostControlCalls(flash);
    // Four calls leave two entries, because null text is not passed on. Every one returns 0, so
    // only this list tells them apart.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "CallFunction");
    EXPECT_EQ(calls[0].args[0].text, u"<invoke name=\"start\"/>");
    EXPECT_EQ(calls[1].name, "Stop");
    EXPECT_TRUE(calls[1].method);

    // A control that does not know a method does nothing.
    HostControlForgetName(flash, "Stop");
    HostControlClearCalls(flash);
    EXPECT_EQ(AxFlashStop(host), 0);
    EXPECT_TRUE(HostControlCalls(flash).empty());
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, HostWindowOperations) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, nullptr);
    AxHostHideWindow(host);
    EXPECT_FALSE(Window(host).visible);
    AxHostShowWindow(host);
    EXPECT_TRUE(Window(host).visible);
    int32_t repaints = Window(host).repaints;
    // The arguments are corners, not sizes: 110 - 10 + 1 is 101 wide and 220 - 20 + 1 is 201 high.
    AxHostMoveWindow(host, 10, 20, 110, 220);
    HostControlWindowInfo info = Window(host);
    EXPECT_EQ(info.x, 10);
    EXPECT_EQ(info.y, 20);
    EXPECT_EQ(info.width, 101); // inclusive, as the window was made
    EXPECT_EQ(info.height, 201);
    EXPECT_EQ(info.repaints, repaints + 1);
    EXPECT_EQ(AxHostShowWindow(nullptr), 0);
    EXPECT_EQ(AxHostMoveWindow(nullptr, 0, 0, 1, 1), 0);
    AxFlashDestroy(host);
    EXPECT_EQ(AxFlashDestroy(nullptr), 0);
}

TEST_F(AxFlashTest, AFailedHostWindowMakesLaterCallsDoNothing) {
    // Makes the next window fail. The caller still gets a record, with no window, and must destroy
    // it to free it.
    HostControlFailWindows(1);
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, "a.swf");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->hostWindow, 0u);
    Recorder rec;
    EXPECT_EQ(AxFlashSetCallback(host, Recorder::Callback, &rec), 0);
    EXPECT_EQ(AxFlashStop(host), 0);
    EXPECT_EQ(AxFlashCallFunction(host, u"x"), 0);
    EXPECT_EQ(AxFlashSetReturnValue(host, u"x"), 0);
    EXPECT_EQ(AxHostShowWindow(host), 0);
    EXPECT_EQ(AxHostMoveWindow(host, 0, 0, 5, 5), 0);
    EXPECT_EQ(HostControlPumpEvents(), 0);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(AxFlashDestroy(host), 0); // frees the record (no leak under ASan)

    // No content window yet: the host window cannot be made either.
    R0SystemGetState()->contentWindow = 0;
    host = AxFlashCreate(0, 0, 0, 0, 0, 9, 9, "a.swf");
    EXPECT_EQ(host->hostWindow, 0u);
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, AFailedControlKeepsTheWindowButCallsDoNothing) {
    HostControlFailControls(1);
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 799, 599, "a.swf");
    // The window stands on its own: it is sized and shown as usual, but holds no control, so calls
    // on the movie have nothing to reach and return 0.
    ASSERT_NE(host->hostWindow, 0u);
    EXPECT_EQ(HostControlFromWindow(host->hostWindow), nullptr);
    EXPECT_EQ(Window(host).width, 800);
    EXPECT_TRUE(Window(host).visible);
    EXPECT_EQ(AxFlashStop(host), 0);
    EXPECT_EQ(AxFlashCallFunction(host, u"x"), 0);
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, AScriptedMovieTalksToTheProgram) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 799, 599, "lesson.swf");
    HostControl* flash = HostControlFromWindow(host->hostWindow);
    Recorder rec;
    AxFlashSetCallback(host, Recorder::Callback, &rec);
    // Three steps give four codes, since 100 percent counts as progress and as loaded. The request
    // step names the answer it expects, the same text the recorder gives, so no mismatch is
    // counted.
    HostFlashPlayMovie(flash, {
                                  {HOST_FLASH_STEP_PROGRESS, u"", u"", 100},
                                  {HOST_FLASH_STEP_REQUEST, u"<invoke name=\"callFlash\"/>",
                                   u"<string>ok</string>"},
                                  {HOST_FLASH_STEP_COMMAND, u"quit", u""},
                              });
    HostControlPumpEvents();
    HostFlashMovieState movie = HostFlashGetMovieState(flash);
    EXPECT_FALSE(movie.playing);
    EXPECT_EQ(movie.mismatches, 0);
    ASSERT_EQ(rec.seen.size(), 4u);
    EXPECT_EQ(rec.seen[1].code, AX_FLASH_LOADED);
    EXPECT_EQ(rec.seen[2].code, AX_FLASH_REQUEST);
    EXPECT_EQ(rec.seen[3].code, AX_FLASH_QUIT);
    AxFlashDestroy(host);
}

TEST_F(AxFlashTest, TheMessagePumpDeliversTheMoviesEvents) {
    AxHostRecord* host = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, "a.swf");
    Recorder rec;
    AxFlashSetCallback(host, Recorder::Callback, &rec);
    HostFlashFireCommand(HostControlFromWindow(host->hostWindow), u"quit", u"");
    // Starting a frame pumps the events itself, so the test does not call HostControlPumpEvents.
    R0SystemBeginFrame();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].code, AX_FLASH_QUIT);
    AxFlashDestroy(host);
}
