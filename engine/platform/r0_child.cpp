/*
 * Starts child programs, binds to one at a time and follows it until it ends. A launch resolves
 * and starts the program, may wait for it, and then either binds at once or leaves
 * R0_STATE_CHILD_STARTING up for a later R0SystemBindApplication. Binding records the child in
 * g_child, points the system state at it and hides the main window.
 * R0SystemValidateBoundApplication refreshes the child's window on each call and undoes the
 * binding once the process is gone.
 */
#include "engine/platform/r0_child.h"

#include <cstring>
#include <string>

#include "engine/host/host_child.h"
#include "engine/host/host_desktop.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"

namespace {
R0BoundChild g_child;
bool g_binding = false; // guards R0SystemBindApplication against re-entry

constexpr uint32_t kWaitReadyMs = 10000;

// Tests only the recorded binding, not whether the process still runs;
// R0SystemValidateBoundApplication asks the host for that.
bool ChildIsValid(const R0SystemState* state) {
    return (state->flags & R0_STATE_CHILD_ACTIVE) != 0 && state->boundChild != nullptr;
}

// Clears the state before the hooks run, so that a hook already sees no bound child.
void Unbind(R0SystemState* state) {
    state->flags &= ~(R0_STATE_CHILD_ACTIVE | R0_STATE_CHILD_IN_FRONT);
    state->boundChild = nullptr;
    g_child = R0BoundChild{};
    R0SystemCallMessageHooks(4);
}

// The program's full path: the first folder of the location holding the
// file (names matched without case when the exact one is missing).
bool ResolveProgram(uint32_t location, const char* relativePath, std::string* out) {
    return R0PathIsInside(relativePath) &&
           R0LocResolveNative(location, R0LocNativeFromAnsi(relativePath), R0_LOC_CHECK_FILE, out);
}
} // namespace

// The length limit is enforced here and not in R0LaunchDoCreateProcess: 1023 characters pass, 1024
// return 0 before the path is looked at.
uint32_t R0LaunchProgram(const char* relativePath, uint32_t location, const char* arguments,
                         uint32_t flags) {
    // Only a program named by a location and a path is started: arguments
    // alone would have to be split into a program and its arguments.
    if (arguments != nullptr && std::strlen(arguments) > size_t(R0_LAUNCH_ARGUMENTS_MAX))
        return 0;
    std::string program;
    if (relativePath == nullptr || !ResolveProgram(location, relativePath, &program))
        return 0;
    return R0LaunchDoCreateProcess(flags, program.c_str(), arguments);
}

uint32_t R0LaunchDoCreateProcess(uint32_t flags, const char* programPath, const char* argument) {
    if (programPath == nullptr)
        return 0;
    R0SystemState* state = R0SystemGetState();
    HostProcessStartRequest request{programPath, {}, 0, {}};
    // The whole text becomes one element, so "-x 1" is handed over as a single argument; an empty
    // text adds none.
    if (argument != nullptr && *argument != '\0')
        request.args.emplace_back(argument);
    if (flags & R0_LAUNCH_HIDDEN)
        request.flags |= HOST_PROCESS_START_HIDDEN;
    const bool bind = (flags & (R0_LAUNCH_BIND_NOW | R0_LAUNCH_BIND_LATER)) != 0;
    if (bind) {
        state->flags |= R0_STATE_CHILD_STARTING;
        // A failed rectangle query costs only the placement; the child is started all the same.
        if (HostDesktopGetRect(state->contentWindow, &request.placement))
            request.flags |= HOST_PROCESS_START_PLACED;
        else
            UtDebugPrint("ERROR: R0LaunchDoCreateProcess -> GetWindowRect failed, unable to "
                         "match content window size and position.\n");
    }
    uint32_t processId = HostProcessStart(request);
    // The wait comes before the binding, so the main window is not hidden by it until the child is
    // ready or kWaitReadyMs has passed.
    if (processId != 0 && (flags & R0_LAUNCH_WAIT_READY)) {
        state->flags |= R0_STATE_KEEP_PUMPING;
        HostProcessWaitReady(processId, kWaitReadyMs);
        state->flags &= ~R0_STATE_KEEP_PUMPING;
    }
    if (!bind)
        return processId;
    // R0_LAUNCH_BIND_NOW wins when both bind flags are given. With R0_LAUNCH_BIND_LATER alone a
    // successful start keeps the starting flag, while a failed start falls through and clears it.
    if (processId != 0 && (flags & R0_LAUNCH_BIND_NOW)) {
        R0SystemBindApplication(processId);
    } else if (processId != 0) {
        UtDebugPrint("NOTE: R0LaunchDoCreateProcess -> Successful launch, "
                     "R0_WIN32_BOUND_APP_STARTING state left until binding occurs.\n");
        return processId;
    }
    state->flags &= ~R0_STATE_CHILD_STARTING;
    return processId;
}

int32_t R0SystemBindApplication(uint32_t processId) {
    if (g_binding)
        return R0_ERR_FAILED;
    if (processId == HostProcessCurrentId())
        return R0_ERR_FAILED;
    // Stays set while the hooks run below, so a hook that calls back in is refused instead of
    // changing g_child halfway through.
    g_binding = true;
    R0SystemState* state = R0SystemGetState();
    if (ChildIsValid(state) && state->boundChild->processId == processId) {
        g_binding = false;
        return 0;
    }
    if (ChildIsValid(state))
        Unbind(state);
    state->flags &= ~R0_STATE_CHILD_STARTING;
    if (processId != 0) {
        g_child = R0BoundChild{processId, 0};
        state->boundChild = &g_child;
        state->flags |= R0_STATE_CHILD_ACTIVE;
        R0SystemCallMessageHooks(3);
        HostDesktopShow(state->mainWindow, HOST_DESKTOP_HIDE);
    }
    g_binding = false;
    return 0;
}

// *child is written only on success and points at g_child, which Unbind clears in place; use it
// before anything can rebind.
int32_t R0SystemValidateBoundApplication(R0BoundChild** child) {
    R0SystemState* state = R0SystemGetState();
    if ((state->flags & R0_STATE_CHILD_ACTIVE) == 0) {
        if (state->flags & R0_STATE_CHILD_STARTING)
            UtDebugPrint("NOTE: R0SystemValidateBoundApplication -> State shows bound "
                         "application starting.\n");
        return R0_ERR_FAILED;
    }
    R0BoundChild* bound = state->boundChild;
    if (bound != nullptr && HostProcessIsRunning(bound->processId)) {
        // A window that went away is looked for again.
        if (bound->window != 0 && HostDesktopFind(bound->window) == nullptr)
            bound->window = 0;
        if (bound->window == 0)
            bound->window = HostDesktopFindProcessWindow(bound->processId);
        if (bound->window != 0 && HostDesktopGetForeground() == bound->window)
            state->flags |= R0_STATE_CHILD_IN_FRONT;
        else
            state->flags &= ~R0_STATE_CHILD_IN_FRONT;
        if (child != nullptr)
            *child = bound;
        return 0;
    }
    // Reached when the process has ended. The binding hid the main window, so it has to be brought
    // back here.
    Unbind(state);
    HostDesktopShow(state->mainWindow, HOST_DESKTOP_RESTORE);
    return R0_ERR_FAILED;
}

int32_t R0SystemActivateBoundApplication() {
    R0BoundChild* child = nullptr;
    if (R0SystemValidateBoundApplication(&child) != 0)
        return 0;
    // Hidden even while the child has no window yet; the result is 1 in that case too.
    HostDesktopShow(R0SystemGetState()->mainWindow, HOST_DESKTOP_HIDE);
    if (child->window != 0) {
        HostDesktopShow(child->window, HOST_DESKTOP_RESTORE);
        HostDesktopSetForeground(child->window);
    }
    return 1;
}

int32_t R0ProcessIsRunning(uint32_t processId) {
    return processId != 0 && HostProcessIsRunning(processId) ? 1 : 0;
}

uint64_t R0FindProcessWindow(uint32_t processId) {
    return processId != 0 ? HostDesktopFindProcessWindow(processId) : 0;
}

int32_t R0ShowProcessWindow(uint32_t processId) {
    // The program's own id is answered from the system state, without a window search.
    uint64_t window = processId == HostProcessCurrentId() ? R0SystemGetState()->mainWindow
                                                          : R0FindProcessWindow(processId);
    if (window == 0 || !HostDesktopShow(window, HOST_DESKTOP_RESTORE))
        return R0_ERR_FAILED;
    HostDesktopSetForeground(window);
    return 0;
}

void R0ChildReset() {
    g_child = R0BoundChild{};
    g_binding = false;
}
