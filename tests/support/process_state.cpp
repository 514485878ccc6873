/*
 * Tears down the running services first and resets the settings only afterwards, so no shutdown
 * step begins with settings already reset here. The calls depend on nothing from the caller, which
 * lets the same function run before a test as well as after it.
 */
#include "tests/support/process_state.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_settings_fake.h"
#include "engine/host/host_thread_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/r0_system.h"
#include "engine/render/pr_input.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"

void TestResetProcessState() {
    R0SoundSystemUninit();
    PR_Input_ReleaseDevices();
    GrGraphicsManagerReset();
    R0GraphicsSystemShutDown();
    HostProcessSetProgramPath(nullptr);
    HostProcessSetFrameLimit(0);
    HostTlsSetAllocRefused(false);
    HostSettingsReset();
    HostMessageBoxClearLog();
    R0ConfigResetDefaults();
    R0LocationsReset();
    *R0SystemGetState() = R0SystemState{}; // no quit request of an ended program
    R0SystemSetStepObserver(nullptr, nullptr);
    UtDebugSetSink(nullptr, nullptr);
    EngineSetApplication(nullptr);
    // Comes last, so heap 0 is current on return whatever the steps above selected.
    R0MemSetCurrentHeap(0);
}
