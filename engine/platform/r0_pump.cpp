// The message pump at the start of every frame.
#include "engine/platform/r0_window.h"

#include "engine/host/host_clock.h"
#include "engine/host/host_control.h"
#include "engine/host/host_process.h"
#include "engine/host/host_window.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window_local.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_debug.h"

namespace {
// Written when the pump sees the program go inactive while pausing is in force, and read on the
// way back to work out how much time the clock must leave out.
uint32_t g_inactiveSince = 0; // engine milliseconds when the program went inactive

// PR_TimerElapsed and the frame threshold count in these ticks; dividing by this turns a remainder
// into seconds for the wait.
constexpr float kTicksPerSecond = 120.0f;

// False means the queue was empty. A quit message is dispatched like the others, but also leaves a
// flag that the pump tests after each message.
bool TakeMessage() {
    HostMessage message;
    if (!HostWindowPeekMessage(&message))
        return false;
    if (message.message == HOST_WM_QUIT)
        R0SystemGetState()->flags |= R0_STATE_QUIT_REQUESTED;
    HostWindowDispatch(message);
    return true;
}

// The headless user closes the program once the frame limit is reached.
void CountFrame() {
    // The close is posted rather than the quit flag set, so the shutdown takes the same path
    // through the window's messages as a user closing it. It is posted before the pump loop
    // starts, so this same frame can pick it up.
    if (HostProcessCountFrame())
        HostWindowPostMessage(R0SystemGetState()->mainWindow, HOST_WM_CLOSE, 0, 0);
}

void DeliverControlEvents() {
    if (HostControlContainerStarted())
        HostControlPumpEvents();
}
} // namespace

// Each pass takes messages, then compares R0_STATE_ACTIVE, the activity already handled, with
// PR_State.window.active, the activity the window now reports. A difference is one transition,
// handled once because the flag is updated with it. The function returns 0 when a frame may run
// and R0_PUMP_QUIT as soon as a quit is seen.
int32_t R0SystemBeginFrame() {
    R0SystemState* state = R0SystemGetState();
    // Cleared once per call and not once per pass, so a change found in an early pass is still
    // visible to the caller when a later pass returns.
    state->flags &= ~R0_STATE_ACTIVATION_CHANGED;
    const bool pausing =
        R0ConfigHas(R0_CONFIG_FULL_SCREEN) || R0ConfigHas(R0_CONFIG_PAUSE_IN_BACKGROUND);
    const bool sleepAfterRestore = R0ConfigHas(R0_CONFIG_FULL_SCREEN) ||
                                   R0ConfigHas(R0_CONFIG_RES_SWITCH) ||
                                   R0ConfigHas(R0_CONFIG_MINIMIZE_IN_BACKGROUND);
    CountFrame();

    for (;;) {
        HostSleep(0);
        // An inactive program that pauses takes the other branch, which blocks for a message
        // instead of timing a frame.
        if ((state->flags & R0_STATE_ACTIVE) || !pausing) {
            const float threshold = R0SystemGetFrameThreshold();
            float accumulated = 0.0f;
            bool took;
            do {
                took = TakeMessage();
                DeliverControlEvents();
                if (state->flags & R0_STATE_QUIT_REQUESTED)
                    return R0_PUMP_QUIT;
                accumulated += PR_TimerElapsed();
                if (!took && accumulated < threshold) {
                    // Nothing to do before the frame is due: wait for a
                    // message at most that long.
                    const float seconds = (threshold - accumulated) / kTicksPerSecond;
                    // With a threshold of 1 tick and 0.25 accumulated, 0.75 / 120 is 0.00625 s, so
                    // the wait is about 6250 microseconds. The added 1 keeps a tiny remainder from
                    // being cut to a wait of zero.
                    HostWindowWaitMessage(uint64_t(seconds * 1e6f) + 1);
                }
            } while (accumulated < threshold || took);
        } else {
            HostMessage message;
            HostWindowGetMessage(&message);
            if (message.message == HOST_WM_QUIT)
                state->flags |= R0_STATE_QUIT_REQUESTED;
            HostWindowDispatch(message);
            DeliverControlEvents();
            if (state->flags & R0_STATE_QUIT_REQUESTED)
                return R0_PUMP_QUIT;
        }

        R0BoundChild* child = nullptr;
        const bool childValid = R0SystemValidateBoundApplication(&child) == 0;
        // A child that is still starting counts as bound, though there is no valid child yet.
        // While bound, losing activity leaves the display mode alone and the front window is not
        // contested.
        const bool bound = childValid || (state->flags & R0_STATE_CHILD_STARTING) != 0;

        const bool active = (state->flags & R0_STATE_ACTIVE) != 0;
        if (active && PR_State.window.active == 0) {
            // R0_STATE_KEEP_PUMPING goes too, or the test at the end of the pass would hold the
            // loop for a program that does not pause.
            state->flags &= ~(R0_STATE_ACTIVE | R0_STATE_KEEP_PUMPING);
            state->flags |= R0_STATE_ACTIVATION_CHANGED;
            if (pausing) {
                R0SoundSystemPause();
                g_inactiveSince = R0GetMilliseconds();
                R0SystemCallMessageHooks(1);
            }
            if (!bound) {
                if (R0ConfigHas(R0_CONFIG_MINIMIZE_IN_BACKGROUND))
                    HostWindowShow(state->mainWindow, HOST_SW_MINIMIZE);
                if (R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM) != 0)
                    UtDebugPrint("ERROR - R0SystemBeginFrame --> "
                                 "R0GrSystemSetDisplayMode(R0_DISPLAY_MODE_SYSTEM) failed!\n");
            } else if (childValid && child != nullptr) {
                HostWindowShow(state->mainWindow, HOST_SW_HIDE);
            }
        } else if (!active && PR_State.window.active != 0) {
            state->flags |= R0_STATE_ACTIVE | R0_STATE_ACTIVATION_CHANGED;
            if (R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_USER) != 0)
                UtDebugPrint("ERROR - R0SystemBeginFrame --> "
                             "R0GrSystemSetDisplayMode(R0_DISPLAY_MODE_USER) failed!\n");
            if (sleepAfterRestore)
                HostSleep(1000);
            if (pausing) {
                R0SoundSystemResume();
                // Inactive at 5000 and back at 8000 hands the clock 3000 ms of paused time.
                R0ClockAddPausedTime(R0GetMilliseconds() - g_inactiveSince);
                R0SystemCallMessageHooks(2);
            }
        }

        // The flag is read again because the transition above may have just changed it; the local
        // copy is out of date by now.
        if (state->flags & R0_STATE_ACTIVE) {
            const HostWindow front = HostWindowGetForeground();
            if (!bound && state->mainWindow != 0 && front != state->mainWindow &&
                front != state->contentWindow) {
                UtDebugPrint("NOTE - R0SystemBeginFrame --> Application state is active and front "
                             "window is not ours.\n");
                HostWindowShow(state->mainWindow, HOST_SW_RESTORE);
                // No frame starts until a later pass finds one of our windows in front, or the
                // program inactive.
                continue;
            }
        } else if (pausing) {
            continue;
        }
        // Holds back the frame even for an active program, until the flag is cleared while
        // messages are handled or by a loss of activity.
        if (state->flags & R0_STATE_KEEP_PUMPING)
            continue;
        return 0;
    }
}
