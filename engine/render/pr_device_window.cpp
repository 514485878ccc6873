// The layer's timer and the window-message handlers that track whether the
// application is active.
#include "engine/render/pr_device.h"

#include "engine/host/host_clock.h"
#include "engine/host/host_cursor.h"
#include "engine/host/host_desktop.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"

// Measures elapsed time in units of a chosen rate and turns window messages into the layer's
// active flag. PR_InitTimer takes the first counter reading, from which the first PR_TimerElapsed
// measures, so it has to run before it. The activation and focus handlers write
// PR_State.window.active before they call PR_Input_AcquireDevices.
void PR_InitTimer(float rate) {
    PR_Timer& timer = PR_Settings.timer;
    timer.rate = rate;
    timer.frequency = int64_t(HostClockFrequency());
    timer.hasCounter = timer.frequency != 0 ? 1 : 0;
    timer.last = int64_t(HostClockCounter());
}

// With a rate of 60 and a frequency of 1000, 50 ticks since the last call give 50 / 1000 * 60 = 3.
// A zero rate returns 1 and leaves last and total alone; without a counter each call counts as 1.
float PR_TimerElapsed() {
    PR_Timer& timer = PR_Settings.timer;
    if (timer.rate == 0.0f)
        return 1.0f;
    float result = 1.0f;
    if (timer.hasCounter) {
        int64_t now = int64_t(HostClockCounter());
        result = float(double(now - timer.last) / double(timer.frequency) * timer.rate);
        timer.last = now;
    }
    timer.total += result;
    return result;
}

int64_t PR_HandleSetCursor(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!PR_Settings.windowed) {
        // Hidden once: the display counter does not sink with every message.
        if (HostCursorDisplayCount() >= 0)
            HostCursorShow(false);
        HostCursorSetCurrent(0);
    }
    return 0; // the default handling of the message answers "not handled"
}

int64_t PR_HandleActivate(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    uint32_t state = uint32_t(wParam & 0xFFFF);
    uint32_t minimised = uint32_t((wParam >> 16) & 0xFFFF);
    // A minimised window counts as inactive even when its state is 1 or 2.
    if ((state == 1 || state == 2) && minimised == 0) {
        PR_State.window.active = 1;
        PR_Input_AcquireDevices();
        HostDesktopSetForeground(window);
    } else if (state == 0 || minimised != 0) {
        PR_State.window.active = 0;
        PR_Input_AcquireDevices();
    }
    return 0;
}

int64_t PR_SuspendFocus(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    PR_State.window.active = 0;
    PR_Input_AcquireDevices();
    return 0;
}

int64_t PR_ResumeFocus(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    // The foreground window is asked for, because the message alone does not prove that this
    // window is in front.
    PR_State.window.active = HostDesktopGetForeground() == window ? 1 : 0;
    PR_Input_AcquireDevices();
    return 0;
}
