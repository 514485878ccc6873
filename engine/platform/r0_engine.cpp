/*
 * Starts the engine's managers in a fixed order, loads the global resources and the first level,
 * runs frames until one returns non-zero, and takes the managers down again. The application
 * record and its value are shared by all of this: EngineSetApplication must fill them before
 * EngineInit, and the pre-init hook may still change the value before the managers receive it.
 * Results pass through one reporting helper, and a negative one from a manager ends start-up.
 */
#include "engine/platform/r0_engine.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_device.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/util/fl_dir.h"
#include "engine/util/ut_debug.h"

namespace {
R0Application g_application{};
uint32_t g_applicationValue = 0;

constexpr uint16_t kSoundChannels = 32;

// Returns the result unchanged, so a call can be reported and tested in one expression.
int32_t Step(const char* name, int32_t result) {
    R0SystemReportStep(name, result);
    return result;
}

void CallHook(R0ApplicationHook hook, const char* name) {
    if (hook == nullptr)
        return;
    // The hook gets the addresses of the system flags and the application value, so what it writes
    // there is seen by the steps that follow. It returns nothing used here, hence the fixed 0 in
    // the report.
    hook(&R0SystemGetState()->flags, &g_applicationValue);
    Step(name, 0);
}

// Steps 2 to 12: devices and managers; the first negative result ends
// start-up.
int32_t StartManagers() {
    // The results of the device inits are not looked at: a device that fails to start does not
    // stop the engine, and the step is reported as 0.
    for (uint32_t row : R0DeviceList)
        R0DeviceOpsTable[row].init(0);
    Step("DeviceInit", 0);

    int32_t r;
    if ((r = Step("RsResourceManager::Init",
                  RsResourceManager::Init(g_application.levels, g_application.levelCount,
                                          g_applicationValue))) < 0)
        return r;
    if ((r = Step("RsResourceManager::SortLookupTables", RsResourceManager::SortLookupTables())) <
        0)
        return r;
    if ((r = Step("FlFileManagerInit", FlFileManagerInit())) < 0)
        return r;
    if ((r = Step("GrGraphicsManagerStartUp", GrGraphicsManagerStartup())) < 0)
        return r;
    if ((r = Step("SnSoundManager::Init", SnSoundManager::Init(kSoundChannels))) < 0)
        return r;
    if ((r = Step("EvEventManager::Init",
                  EvEventManager::Init(R0DeviceList, R0_DEVICE_COUNT, g_applicationValue))) < 0)
        return r;
    if ((r = Step("MgMessageManager::Start", MgMessageManager::Start())) < 0)
        return r;
    if ((r = Step("ClCollisionManagerInit", ClCollisionManagerInit(g_applicationValue))) < 0)
        return r;
    if ((r = Step("ScScriptingManager::Init", ScScriptingManager::Init())) < 0)
        return r;
    if ((r = Step("MpPhysicsManagerReset", MpPhysicsManagerReset(g_applicationValue))) < 0)
        return r;
    return 0;
}
} // namespace

void EngineSetApplication(const R0Application* application) {
    // The record is copied, so the caller's may go away afterwards, though what its pointers refer
    // to, such as the level table, must stay. Null leaves an empty record without hooks or levels.
    g_application = application ? *application : R0Application{};
    g_applicationValue = 0;
}

const R0Application* EngineGetApplication() {
    return &g_application;
}
uint32_t* EngineApplicationValue() {
    return &g_applicationValue;
}

int32_t EngineInit() {
    // Must come before StartManagers, which hands the application value to several managers.
    CallHook(g_application.preInit, "PreInitHook");

    int32_t r = StartManagers();
    if (r < 0)
        return r;

    r = Step("RsResourceManager::LoadGlobalResources",
             RsResourceManager::LoadGlobalResources(R0_GLOBAL_ARCHIVE));
    // A missing global archive is fatal only when the configuration demands resources. Otherwise
    // start-up goes on and the start-level test below decides whether there is anything to load.
    if (r < 0 && R0ConfigHas(R0_CONFIG_REQUIRE_RESOURCES)) {
        R0ErrorShow(R0_FATAL_RESOURCE_IO);
        return r;
    }

    // Without level records (no global archive) there is no first level.
    const uint16_t start = RsResourceManager::GetStartLevel();
    // 0xFFFF stands for no level. This still counts as a successful start, so the main loop can
    // run without one.
    if (start == 0xFFFF) {
        UtDebugPrint("WARNING - EngineInit --> No start level, running without a level.\n");
        return 0;
    }
    r = Step("RsResourceManager::LoadLevel", RsResourceManager::LoadLevel(start, nullptr));
    if (r < 0) {
        R0ErrorShow(R0_FATAL_RESOURCE_IO);
        return r;
    }
    return 0;
}

int32_t EngineMainLoop() {
    // The frame runs in the condition, so the body stays empty. The code that ended the loop is
    // dropped.
    while (EngineFrame(0) == 0) {
    }
    return 0;
}

void EngineShutDown() {
    UtDebugPrint("ShutDown -- Quit requested...\n");
    // Runs first, while the managers are still up and the hook can use them.
    CallHook(g_application.shutDown, "ShutDownHook");
    UtDebugPrint("ShutDown -- Physics manager...\n");
    Step("MpPhysicsManagerReset", MpPhysicsManagerReset(g_applicationValue));
    // The scripting, message and event managers are only announced in the log; no call is made for
    // them here.
    UtDebugPrint("ShutDown -- Scripting manager...\n");
    UtDebugPrint("ShutDown -- Collision manager...\n");
    ClCollisionManagerShutDown();
    Step("ClCollisionManagerShutDown", 0);
    UtDebugPrint("ShutDown -- Message manager...\n");
    UtDebugPrint("ShutDown -- Event manager...\n");
    UtDebugPrint("ShutDown -- Sound manager...\n");
    SnSoundManager::Shutdown();
    Step("SnSoundManager::Shutdown", 0);
    UtDebugPrint("ShutDown -- Graphics manager...\n");
    GrGraphicsManagerShutdown();
    Step("GrGraphicsManagerShutDown", 0);
    UtDebugPrint("ShutDown -- Resource manager...\n");
    RsResourceManager::ShutDown();
    Step("RsResourceManager::ShutDown", 0);
    UtDebugPrint("ShutDown -- Devices...\n");
    // Same order as at start-up, not reversed, and after the managers that may still use the
    // devices.
    for (uint32_t row : R0DeviceList)
        R0DeviceOpsTable[row].shutdown();
    Step("DeviceShutdown", 0);
    UtDebugPrint("ShutDown -- Complete!\n");
}
