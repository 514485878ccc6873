/*
 * Holds the engine clock, the frame record and the active and pending manager slots as file-level
 * state shared by static methods. A level's manager is made by SetupNextLevel, or by Activate when
 * none is pending, and Activate moves the pending one into the active slot. Object calls go
 * through Current to pick a manager and then to its queue. The time getters return what the last
 * Tick stored, so Tick has to run first in a frame.
 */
#include "engine/platform/ev_event_manager.h"

#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_results.h"

#include <cmath>
#include <new>

namespace {
struct Clock {
    uint32_t currentMs;
    uint32_t previousMs;
    float currentS;
    float previousS;
    float deltaS;
    uint32_t fpsFrameCount;
    float fpsSeconds;
    float fps;
};

// The frame count starts at 1, so the first rate is worked out on the tenth Tick, when the count
// reaches 11.
Clock g_clock{0, 0, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f};
EvFrameState g_frame;
EvEventManager* g_active = nullptr;
EvEventManager* g_pending = nullptr;

// A manager lives on the heap that was current when it was made and dies
// with it: a reset of that heap forgets it as the active or pending one.
void ForgetHeap(uint32_t heap) {
    if (g_active != nullptr && g_active->ownerHeap == heap)
        g_active = nullptr;
    if (g_pending != nullptr && g_pending->ownerHeap == heap)
        g_pending = nullptr;
}
void HeldManagers(R0MemHeldVisitor visit, void* context) {
    if (g_active != nullptr)
        visit(g_active, context);
    if (g_pending != nullptr)
        visit(g_pending, context);
}

EvEventManager* NewManager() {
    // The static registers the listener once, when the first manager is made. Its initialisation
    // is thread-safe, which matters because managers can be made on the loader's thread as well.
    static const int32_t listening =
        R0MemAddResetListener("the event managers", ForgetHeap, HeldManagers);
    (void)listening;
    EvEventManager* manager = new (std::nothrow) EvEventManager;
    // The heap number is kept in 8 bits but compared with full 32-bit numbers in ForgetHeap and
    // Current, so it has to fit 0 to 255.
    if (manager != nullptr)
        manager->ownerHeap = uint8_t(R0MemGetCurrentHeap());
    return manager;
}
} // namespace

int32_t EvEventManager::Init(const uint32_t* devices, uint32_t count, uint32_t applicationValue) {
    g_clock = Clock{0, 0, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f};
    g_frame = EvFrameState{};
    g_frame.applicationValue = applicationValue;
    // Only the pointer is kept, so the device array must outlive its use by the frame.
    g_frame.devices = devices;
    g_frame.deviceCount = count;
    g_active = nullptr;
    g_pending = nullptr;
    return 0;
}

uint32_t EvEventManager::Tick(uint32_t offset) {
    g_clock.previousMs = g_clock.currentMs;
    g_clock.currentMs = R0GetMilliseconds();
    // With offset 8 and a reading of 5000, both times become 4992 and the frame time is 0. A
    // Tick(0) at 5016 then gives 24 ms, the 16 elapsed plus the offset.
    if (offset != 0) {
        // A reading not above the offset is left as it is, since the unsigned subtraction would
        // wrap to a huge time.
        if (g_clock.currentMs > offset)
            g_clock.currentMs -= offset;
        g_clock.previousMs = g_clock.currentMs;
    } else if (!R0MillisecondsAfter(g_clock.currentMs, g_clock.previousMs)) {
        // Also right across the 32-bit wrap: time moves on by 1 ms at least.
        g_clock.currentMs = g_clock.previousMs + 1;
    }
    g_clock.previousS = g_clock.currentS;
    g_clock.currentS = float(g_clock.currentMs) / 1000.0f;
    // Subtracting whole milliseconds first keeps the result exact across the 32-bit wrap and
    // avoids the precision float seconds lose as they grow.
    g_clock.deltaS = float(g_clock.currentMs - g_clock.previousMs) / 1000.0f;

    g_clock.fpsFrameCount += 1;
    g_clock.fpsSeconds += g_clock.deltaS;
    // Ten frames of 20 ms sum to 0.2 s, so the tenth is 0.02 and the rate 50. A sum of 0 gives
    // rate 0 instead of a division by zero.
    if (g_clock.fpsFrameCount > 10) {
        g_clock.fpsFrameCount = 1;
        const float tenth = g_clock.fpsSeconds * 0.1f;
        g_clock.fps = tenth > 0.0f ? 1.0f / tenth : 0.0f;
        g_clock.fpsSeconds = 0.0f;
    }
    return g_clock.fpsFrameCount;
}

uint32_t EvEventManager::GetMilliseconds() {
    return g_clock.currentMs;
}
uint32_t EvEventManager::GetPrevMilliseconds() {
    return g_clock.previousMs;
}
uint32_t EvEventManager::GetMillisecondsDiff() {
    return g_clock.currentMs - g_clock.previousMs;
}
float EvEventManager::GetSeconds() {
    return g_clock.currentS;
}
float EvEventManager::GetSecondsDiff() {
    return g_clock.deltaS;
}
float EvEventManager::GetFrameRate() {
    return g_clock.fps;
}
uint32_t EvEventManager::GetUpdatedObjectCount() {
    return g_frame.objectsUpdatedBefore;
}

int32_t EvEventManager::SetFrameRate(float framesPerSecond) {
    // NaN needs its own test because it fails both comparisons and would reach the integer
    // conversion below.
    if (std::isnan(framesPerSecond) || framesPerSecond <= 1.0f)
        return EV_ERR_OUT_OF_RANGE;
    // Lower rates become whole milliseconds, rounded down: 60 gives 16.
    if (framesPerSecond >= 1000.0f)
        R0SystemResetFrameThreshold();
    else
        R0SystemSetFrameThreshold(uint32_t(1000.0f / framesPerSecond));
    return 0;
}

EvEventManager* EvEventManager::Current() {
    if (g_pending != nullptr && g_pending->ownerHeap == R0MemGetCurrentHeap())
        return g_pending;
    return g_active;
}

int32_t EvEventManager::ActivateObject(ObBase* object) {
    EvEventManager* manager = Current();
    if (manager == nullptr || object == nullptr || (object->flags & OB_FLAG_NEVER_QUEUE))
        return OB_ERROR_ALREADY_QUEUED;
    return manager->queue.AddObject(object);
}

int32_t EvEventManager::DeactivateObject(ObBase* object) {
    EvEventManager* manager = Current();
    if (manager == nullptr)
        return OB_ERROR_NOT_QUEUED;
    return manager->queue.RemoveObject(object);
}

int32_t EvEventManager::CreateActiveObject(uint32_t resourceId, const ObjectBehaviour* behaviours,
                                           uint32_t userValue, ObBase** object) {
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    if (object != nullptr)
        *object = made;
    if (made == nullptr)
        return RS_ERR_NO_RESOURCE;
    // The behaviours and user value are set before queueing, so the object's first update already
    // finds them.
    made->SetBehaviourList(behaviours);
    made->SetUserValue(userValue);
    // A failed activation does not destroy the object; the caller still has it through *object.
    return ActivateObject(made);
}

int32_t EvEventManager::SetupNextLevel() {
    if (g_pending != nullptr)
        return EV_ERR_PENDING_EXISTS;
    g_pending = NewManager();
    return g_pending != nullptr ? 0 : -4;
}

int32_t EvEventManager::Activate() {
    // The previous active manager is only unlinked, not deleted, as its memory goes with its heap.
    g_active = g_pending != nullptr ? g_pending : NewManager();
    g_pending = nullptr;
    return 0;
}

void EvEventManager::Forget() {
    g_active = nullptr;
    // The quit flag and any requested level switch survive this call.
    g_frame.objectsUpdated = 0;
    g_frame.objectsUpdatedBefore = 0;
}

void EvEventManager::ForgetPending() {
    g_pending = nullptr;
}
EvEventManager* EvEventManager::GetActive() {
    return g_active;
}
EvEventManager* EvEventManager::GetPending() {
    return g_pending;
}

int32_t EvEventManager::RequestLevelSwitch(uint16_t levelId) {
    // Only one request is held, so a later one replaces it.
    g_frame.pendingLevel = levelId;
    g_frame.levelSwitchPending = 1;
    return 0;
}

EvFrameState* EvEventManager::Frame() {
    return &g_frame;
}
