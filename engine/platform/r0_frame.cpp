// One turn of the engine, the main loop and the managers' level switch.
#include "engine/platform/r0_engine.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_device.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/ob_results.h"
#include "engine/util/fl_dir.h"
#include "engine/util/ut_debug.h"

namespace {
EngineFrameObserver g_observer = nullptr;
void* g_observerUser = nullptr;
uint32_t g_framesRun = 0;

// Clears the running mark on every way out of a frame that set it, and
// tells the observer.
struct RunningMark {
    explicit RunningMark(EvFrameState* frame) : frame(frame) { frame->running = 1; }
    // Runs after the frame's return value is settled. The mark is cleared before the observer is
    // called, and frames that end in a quit are counted too.
    ~RunningMark() {
        frame->running = 0;
        ++g_framesRun;
        if (g_observer != nullptr)
            g_observer(g_framesRun, g_observerUser);
    }
    EvFrameState* frame;
};
} // namespace

void EngineSetFrameObserver(EngineFrameObserver observer, void* user) {
    g_observer = observer;
    g_observerUser = user;
    // The count restarts with each call, so a new observer sees 1 for its first frame.
    g_framesRun = 0;
}

int32_t EngineFrame(uint32_t applicationValue) {
    EvFrameState* frame = EvEventManager::Frame();
    if (applicationValue == 0)
        applicationValue = frame->applicationValue;
    // The first call restarts the clock, before the regular Tick(0) below measures anything.
    if (!frame->clockPrimed) {
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        frame->clockPrimed = 1;
    }

    // Comes before the nested test, so that a nested call still pumps messages. A non-zero result
    // leaves before the running mark is set, so such a call is neither counted nor observed.
    const int32_t pump = R0SystemBeginFrame();
    if (pump != 0)
        return pump;
    if (frame->running)
        return 0; // nested (from inside a message handler): messages only
    // From here each return clears the mark through the destructor. Placed above the nested test,
    // it would clear the outer frame's mark.
    RunningMark mark(frame);

    // Keeps the last frame's count before this frame starts again from zero.
    frame->objectsUpdatedBefore = frame->objectsUpdated;
    frame->objectsUpdated = 0;
    EvEventManager::Tick(0);

    for (uint32_t i = 0; frame->devices != nullptr && i < frame->deviceCount; ++i) {
        const uint32_t row = frame->devices[i];
        // Row numbers outside the table are skipped, so a bad entry in the device list costs only
        // that device.
        if (row < R0_DEVICE_ROWS && R0DeviceOpsTable[row].poll != nullptr)
            R0DeviceOpsTable[row].poll(0);
    }
    SnSoundManager::Update();
    GrGraphicsManagerUpdate();
    R0ModelClearVisitMarks();
    // Physics is updated twice a frame, with 1 before the objects and with 2 after collision, so
    // the second pass follows the objects' updates and the collision update.
    MpPhysicsManagerUpdate(1);

    // Without an active event manager neither messages nor objects are updated, but the rest of
    // the frame still runs. Messages go first, so objects update after this frame's deliveries.
    if (EvEventManager* active = EvEventManager::GetActive()) {
        MgMessageManager::Update();
        EvEventQueue::UpdateObjects(&active->queue, applicationValue);
    }

    ClCollisionManagerUpdate(0);
    MpPhysicsManagerUpdate(2);
    // An update above may have asked to quit; the picture is then skipped, yet the loader is still
    // polled before the quit is returned.
    if (!frame->quit) {
        GrGraphicsManagerRender();
        ++frame->framesRendered;
    }

    frame->loaderBusy = RsResourceManager::PollLoader() == 3003 ? 1 : 0;
    if (frame->quit)
        return OB_RESULT_QUIT;

    // The switch waits for an idle loader and comes last, when no manager is in the middle of its
    // update. While the loader is busy the request stays pending for a later frame.
    if (frame->levelSwitchPending && !frame->loaderBusy) {
        const int32_t activated = EngineReinitForLevel(frame->pendingLevel);
        // The request is cleared whatever the activation returned, so a refused level is not tried
        // again on the next frame.
        frame->pendingLevel = 0xFFFF;
        frame->levelSwitchPending = 0;
        // Restarts the clock as on the first frame, after the time spent on the switch.
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        // A failed activation leaves no level to run: the program ends.
        if (activated < 0 && activated != RS_ERR_OTHER_LEVEL)
            return R0_PUMP_QUIT;
    }
    return 0;
}

int32_t EngineReinitForLevel(uint16_t levelId) {
    // The running level stays when the requested one is not the loaded one.
    if (!RsResourceManager::IsLevelLoaded(levelId))
        return RS_ERR_OTHER_LEVEL;
    UtDebugPrint("Progress -- Reinitializing engine managers...\n");
    // The old level's users are reset before its resources are shut down, and the new level is
    // activated last. The loaded test above must stay ahead of all this, since from here on the
    // running level cannot be kept.
    MpPhysicsManagerResetLevel();
    ScScriptingManager::ResetLevel();
    MgMessageManager::DestroyLevel();
    EvEventManager::Forget();
    SnSoundManager::Reinit();
    FlResetWorkingDir();
    GrGraphicsManagerDestroyContext();
    RsResourceManager::ShutDown();
    const int32_t result = RsResourceManager::ActivateLevel(levelId);
    if (result < 0) {
        R0MemSetCurrentHeap(0);            // the half-set-up level's heap is left alone
        R0ErrorShow(R0_FATAL_RESOURCE_IO); // "Resource I/O error."
    }
    return result;
}
