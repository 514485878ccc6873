// The event manager: the engine clock, the frame's state and the update
// queues of the levels.
//
// Each level has a manager owning its top-level update queue. Two global
// slots hold the active manager (used by the frame) and the pending one
// (built for the next level while it loads on the worker thread). The
// operations on "the calling thread's manager" take the pending one when it
// exists and was made on the caller's current heap, else the active one.
// Managers live in their level's heap and are never destroyed one by one.
//
// The clock: current and previous engine milliseconds (R0GetMilliseconds,
// r0_clock.h), seconds, the frame time and the frames per second, recomputed
// every 10 frames from the summed frame times.
#pragma once

#include "engine/platform/ev_event_queue.h"

#include <cstdint>

// The frame's state (one record for the whole run).
struct EvFrameState {
    uint8_t running = 0; // a frame is in progress
    uint8_t quit = 0;    // an object update asked to quit; never cleared
    uint8_t levelSwitchPending = 0;
    uint16_t pendingLevel = 0xFFFF; // 0xFFFF when none
    uint8_t loaderBusy = 0;         // the level loader is still loading
    uint8_t clockPrimed = 0;        // the first frame has started the clock
    uint32_t objectsUpdated = 0;    // object updates in this frame
    uint32_t objectsUpdatedBefore = 0;
    uint32_t applicationValue = 0;
    const uint32_t* devices = nullptr; // device-table rows polled each frame
    uint32_t deviceCount = 0;
    uint32_t framesRendered = 0;
};

// Offset that (re)starts the clock: the first frame's time is at least this.
constexpr uint32_t EV_CLOCK_RESTART_MS = 8;

// SetupNextLevel while a pending manager exists.
constexpr int32_t EV_ERR_PENDING_EXISTS = -2000;
// SetFrameRate with a rate of 1 or less, or not a number.
constexpr int32_t EV_ERR_OUT_OF_RANGE = -6;

class EvEventManager {
  public:
    EvEventManager() = default;
    EvEventManager(const EvEventManager&) = delete;
    EvEventManager& operator=(const EvEventManager&) = delete;

    uint8_t ownerHeap = 0; // heap current on the thread that made it
    EvEventQueue queue;

    // Engine start-up: keeps the device list and the application value and
    // clears the clock, the frame state and both slots. 0.
    static int32_t Init(const uint32_t* devices, uint32_t count, uint32_t applicationValue);

    // Advances the clock. A non-zero offset restarts it (the frame time
    // starts again at 0 and the next one is at least the offset); with 0 the
    // time moves on by at least 1 ms. Returns the fps frame count.
    static uint32_t Tick(uint32_t offset);
    static uint32_t GetMilliseconds();
    static uint32_t GetPrevMilliseconds();
    static uint32_t GetMillisecondsDiff();
    static float GetSeconds();
    static float GetSecondsDiff();
    static float GetFrameRate();
    static uint32_t GetUpdatedObjectCount(); // in the previous frame

    // Limits the frame rate through the pump's frame threshold: 0, or -6 for
    // a rate of 1 or less (or not a number), which changes nothing.
    static int32_t SetFrameRate(float framesPerSecond);

    // Queues the object in the calling thread's manager: 1000, or -1002 when
    // it is already queued, never to be queued, or there is no manager.
    static int32_t ActivateObject(ObBase* object);
    // As EvEventQueue::RemoveObject on the calling thread's manager (-1001
    // without one).
    static int32_t DeactivateObject(ObBase* object);

    // Creates the object of a resource, gives it the behaviour list and the
    // user value, and activates it: 1000, -3008 when the resource makes no
    // object, or the activation's failure. The object made (if any) is in
    // *object on every path.
    static int32_t CreateActiveObject(uint32_t resourceId, const ObjectBehaviour* behaviours,
                                      uint32_t userValue, ObBase** object);

    // Makes the pending manager on the caller's heap: 0, -2000 when one
    // exists already, -4 without memory.
    static int32_t SetupNextLevel();
    // The pending manager becomes the active one (a new one is made when
    // none is pending; null without memory). 0.
    static int32_t Activate();
    // Clears the active slot and the frame's two object counters.
    static void Forget();
    static void ForgetPending();
    static EvEventManager* GetActive();
    static EvEventManager* GetPending();
    // The calling thread's manager, or null.
    static EvEventManager* Current();

    // The frame performs the switch to the level once the loader is idle. 0.
    static int32_t RequestLevelSwitch(uint16_t levelId);

    static EvFrameState* Frame();
};
