/*
 * Carries the platform from process entry to exit, with the engine run in between. WinMain calls
 * R0SystemInit, which clears g_state and hands over to StartPlatform; that runs its steps in
 * sequence, records readiness in g_state.flags and gives up at the first failure. Saved system
 * settings live apart in g_saved, filled by R0SystemSaveSettings and emptied on restoring, so
 * clearing g_state leaves them alone. Step passes results on to the observer held in g_observer.
 */
#include "engine/platform/r0_system.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/host/host_child.h"
#include "engine/host/host_os.h"
#include "engine/host/host_process.h"
#include "engine/host/host_settings.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"

#include <atomic>
#include <string>

namespace {
R0SystemState g_state{};
R0StepObserver g_observer = nullptr;
void* g_observerUser = nullptr;
// Kept outside g_state, so a repeated R0SystemInit finds it still set and R0InitMultiByte skips
// the library search.
std::atomic<bool> g_wideReady{false};

// Settings saved at start-up, restored once. Only a value the system gave
// is written back: one it did not give is left as the system has it.
struct SavedValue {
    bool read;
    int32_t value;
};
struct SavedSettings {
    // While set, another save leaves this group alone: by then the system would report the
    // switched-off value, not the user's.
    bool screenSaverSaved;
    bool powerSaved;
    SavedValue screenSaverActive;
    SavedValue lowPowerActive;
    SavedValue powerOffActive;
};
SavedSettings g_saved{};

SavedValue Read(uint32_t setting) {
    SavedValue saved{false, 0};
    // A failed read leaves the mark false, which makes WriteBack skip the setting.
    saved.read = HostSettingsGet(setting, &saved.value) == 0;
    return saved;
}

void WriteBack(uint32_t setting, const SavedValue& saved) {
    if (saved.read)
        HostSettingsSet(setting, saved.value);
}

// The mask 0x1C is 4 + 8 + 16, the Windows 95, 98 and ME types; NT (1) and Win32s (2) miss it. The
// answer depends on osType, which R0SystemInit fills before StartPlatform.
bool Win9x() {
    return (g_state.osType & R0_OS_WIN9X_MASK) != 0;
}

void RestoreSavedSettings() {
    if (g_saved.screenSaverSaved) {
        // The running state is not read on saving, only forced to 1, so it goes back to a plain 0.
        if (Win9x())
            HostSettingsSet(HOST_SETTING_SCREENSAVER_RUNNING, 0);
        WriteBack(HOST_SETTING_SCREENSAVE_ACTIVE, g_saved.screenSaverActive);
    }
    if (g_saved.powerSaved) {
        WriteBack(HOST_SETTING_LOWPOWER_ACTIVE, g_saved.lowPowerActive);
        WriteBack(HOST_SETTING_POWEROFF_ACTIVE, g_saved.powerOffActive);
    }
    // Clears both saved marks, so a second restore writes nothing and a later save reads fresh
    // values.
    g_saved = SavedSettings{};
}

// The result argument is evaluated before the call, so the observer hears of a step after it ran.
// Handing the result back lets callers test it in the same expression.
int32_t Step(const char* name, int32_t result) {
    R0SystemReportStep(name, result);
    return result;
}

// Start-up steps 3 to 12; -1 ends start-up.
int32_t StartPlatform() {
    // What counts as success differs by step: memory, sound and graphics give 0 for success, while
    // wide text and locations give 0 for failure. Configuration and window fail only on
    // R0_ERR_FAILED.
    if (Step("R0SystemMemoryInit", R0SystemMemoryInit()) != 0) {
        R0ErrorShow(R0_FATAL_MEMORY_MANAGER);
        return R0_ERR_FAILED;
    }
    g_state.flags |= R0_STATE_MEMORY_READY;

    if (Step("R0SoundSystemInit", R0SoundSystemInit(R0GetSystemConfig()->soundMemorySize)) != 0) {
        R0ErrorShow(R0_FATAL_SOUND_DEVICE);
        return R0_ERR_FAILED;
    }
    g_state.flags |= R0_STATE_SOUND_READY;

    if (Step("R0InitMultiByte", R0InitMultiByte()) == 0) {
        R0ErrorShow(R0_FATAL_UNICODE_SUPPORT);
        return R0_ERR_FAILED;
    }
    g_state.flags |= R0_STATE_WIDE_TEXT_READY;

    if (Step("R0LocationsStaticInit", R0LocationsStaticInit() ? 1 : 0) == 0) {
        UtDebugPrint("ERROR - R0SystemInit --> R0LocationsStaticInit failed!!\n");
        R0ErrorShow(R0_FATAL_FILE_SYSTEM);
        return R0_ERR_FAILED;
    }
    g_state.flags |= R0_STATE_LOCATIONS_READY;

    // No box is raised here for this failure or for the window step's; WinMain's exit code then
    // depends on whether the called function showed one.
    if (Step("R0InitConfig", R0InitConfig()) == R0_ERR_FAILED)
        return R0_ERR_FAILED;

    PR_SetErrorHandler(R0PR_ErrorHandler);
    PR_InitTimer(120.0f);
    R0SystemResetFrameThreshold();
    Step("PR_InitTimer", 0);

    if (Step("R0WindowsInit", R0WindowsInit()) == R0_ERR_FAILED)
        return R0_ERR_FAILED;

    // Fetched after R0InitConfig, so the device gets the width and height in force once
    // configuration has run.
    const R0SystemConfig* config = R0GetSystemConfig();
    if (Step("R0GrSystemInitializeDevice",
             R0GrSystemInitializeDevice(config->defaultWidth, config->defaultHeight)) != 0) {
        R0ErrorShow(R0_FATAL_GRAPHICS_DEVICE);
        return R0_ERR_FAILED;
    }
    g_state.flags |= R0_STATE_GRAPHICS_READY;

    // Sets or clears the flag to match the renderer's window state, so a value left by an earlier
    // step cannot linger.
    if (PR_State.window.active)
        g_state.flags |= R0_STATE_ACTIVE;
    else
        g_state.flags &= ~R0_STATE_ACTIVE;

    PR_Input_SetDeferCreation(1);
    PR_Input_InitializeDevices();
    Step("PR_Input_InitializeDevices", 0);
    return 0;
}
} // namespace

R0SystemState* R0SystemGetState() {
    return &g_state;
}

void R0SystemSetStepObserver(R0StepObserver observer, void* user) {
    g_observer = observer;
    g_observerUser = user;
}

void R0SystemReportStep(const char* step, int32_t result) {
    if (g_observer != nullptr)
        g_observer(step, result, g_observerUser);
}

uint32_t R0GetOSType() {
    HostOsVersion version;
    if (HostOsGetVersion(&version) != 0)
        return R0_OS_UNKNOWN;
    switch (version.platform) {
    case HOST_OS_PLATFORM_NT:
        return R0_OS_WINNT;
    case HOST_OS_PLATFORM_WIN32S:
        return R0_OS_WIN32S;
    case HOST_OS_PLATFORM_WIN9X:
        // Windows 95, 98 and ME are versions 4.0, 4.10 and 4.90, so the minor number alone tells
        // them apart.
        return version.minor == 0    ? R0_OS_WIN95
               : version.minor == 10 ? R0_OS_WIN98
               : version.minor == 90 ? R0_OS_WINME
                                     : R0_OS_UNKNOWN;
    default:
        return R0_OS_UNKNOWN;
    }
}

uint32_t R0GetOSVersionCode() {
    switch (R0GetOSType()) {
    case R0_OS_WINNT:
        return 2;
    case R0_OS_WIN95:
        return 3;
    case R0_OS_WIN98:
        return 4;
    case R0_OS_WINME:
        return 5;
    case R0_OS_WIN32S:
        return 6;
    default:
        return 0;
    }
}

// The host gives every wide-text service itself. Older systems need the
// Unicode layer library, looked for in the program folder; it must offer the
// conversion, comparison and case-mapping entry points.
int32_t R0InitMultiByte() {
    if (g_wideReady.load())
        return 1;
    const uint32_t code = R0GetOSVersionCode();
    // Code 0, an unknown system, is treated like the older ones and needs the library; codes 2 and
    // 6 go straight to success.
    if (code == 3 || code == 4 || code == 5 || code == 0) {
        std::string program;
        if (!HostProcessGetProgramPath(&program))
            return 0;
        // A program at /games/run/app gives /games/run/unicows.dll.
        const std::string path = program.substr(0, program.find_last_of('/')) + "/unicows.dll";
        HostLibrary library = HostLibraryLoad(path.c_str());
        if (library == 0)
            return 0;
        static const char* const kRequired[] = {"MultiByteToWideChar", "WideCharToMultiByte",
                                                "CompareStringW",      "CharUpperBuffW",
                                                "CharUpperW",          "CharLowerW"};
        // One absent entry point is enough to fail; g_wideReady then stays false, so a later call
        // searches again.
        for (const char* name : kRequired)
            if (HostLibrarySymbol(library, name) == nullptr)
                return 0;
    }
    g_wideReady.store(true);
    return 1;
}

// The two groups are independent, each with its own configuration switch and saved mark. Within a
// group the current value is read before 0 is written; in the other order the restore would put
// back 0.
void R0SystemSaveSettings() {
    if (R0ConfigHas(R0_CONFIG_DISABLE_POWER_SAVING) && !g_saved.powerSaved) {
        g_saved.lowPowerActive = Read(HOST_SETTING_LOWPOWER_ACTIVE);
        g_saved.powerOffActive = Read(HOST_SETTING_POWEROFF_ACTIVE);
        g_saved.powerSaved = true;
        HostSettingsSet(HOST_SETTING_LOWPOWER_ACTIVE, 0);
        HostSettingsSet(HOST_SETTING_POWEROFF_ACTIVE, 0);
    }
    if (R0ConfigHas(R0_CONFIG_DISABLE_SCREEN_SAVER) && !g_saved.screenSaverSaved) {
        g_saved.screenSaverActive = Read(HOST_SETTING_SCREENSAVE_ACTIVE);
        g_saved.screenSaverSaved = true;
        HostSettingsSet(HOST_SETTING_SCREENSAVE_ACTIVE, 0);
        if (Win9x())
            HostSettingsSet(HOST_SETTING_SCREENSAVER_RUNNING, 1);
    }
}

void R0SystemRestoreSettings() {
    // Start-up can fail before a main window exists, and WinMain calls this after a failed start,
    // so the display mode is touched only when there is a window.
    if (g_state.mainWindow != 0)
        R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM);
    RestoreSavedSettings();
}

int32_t R0SystemInit(uint64_t instance, uint64_t, const char*, int32_t) {
    // Clearing comes first, because a later reset would lose the fields set below and the flags
    // StartPlatform collects.
    g_state = R0SystemState{};
    R0ChildReset();
    g_state.instance = instance;
    g_state.osType = R0GetOSType();
    Step("R0GetOSType", static_cast<int32_t>(g_state.osType));
    return StartPlatform();
}

int32_t R0SystemShutDown() {
    // Heap 0 is made current before the parts are torn down, whichever heap the engine left
    // selected.
    R0MemSetCurrentHeap(0);
    // Kept as the return value; a failure here does not stop the remaining steps.
    const int32_t result = Step("R0SoundSystemUninit", R0SoundSystemUninit());
    PR_Input_ReleaseDevices();
    Step("PR_Input_ReleaseDevices", 0);
    R0GraphicsSystemShutDown();
    Step("R0GraphicsSystemShutDown", 0);
    RestoreSavedSettings();
    Step("R0SystemRestoreSettings", 0);
    R0WindowsShutDown();
    return result;
}

int32_t WinMain(uint64_t instance, uint64_t previousInstance, const char* commandLine,
                int32_t showCommand) {
    // Compared with the count after a failed start: 0 before and 1 after means a box was shown and
    // gives exit code 1, while an unchanged count gives 0.
    const uint32_t boxesBefore = R0ErrorShownCount();
    // The program file's own resources.
    R0CursorResourcesInstall();
    if (R0SystemInit(instance, previousInstance, commandLine, showCommand) != 0) {
        // Whatever start-up switched off is switched on again.
        R0SystemRestoreSettings();
        R0WindowsShutDown();
        return R0ErrorShownCount() != boxesBefore ? 1 : 0;
    }
    const int32_t init = EngineInit();
    // A negative result skips only the main loop; the engine and then the platform are still shut
    // down, and the exit code is 1.
    if (init >= 0)
        EngineMainLoop();
    EngineShutDown();
    R0SystemShutDown();
    return init < 0 ? 1 : 0;
}
