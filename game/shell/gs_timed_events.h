// Timed events: the queue of spoken lines waiting for the voice-over display.
//
// Many parts of the game want a line said at once; the display plays one at a
// time. Lines wait here by priority (0 first; within a priority the newest
// first, unless scheduled as a follow-up) and the first deliverable one goes
// to the display as soon as it is idle. A line may expire unplayed, may be
// dropped when the display is busy, or may follow the line in front of it.
//
// One manager is current (level scope): every area start makes a new one, and
// TimedEventProc in the area's behaviour list pumps it once per frame.
#pragma once

#include "engine/util/ut_data.h"
#include "engine/util/ut_priority_queue.h"

#include <cstdint>

class ObBase;

constexpr uint32_t TIMED_EVENT_PRIORITIES = 256;
constexpr uint32_t TIMED_EVENT_NEVER = 0xFFFFFFFF; // lifetime and expiry: no end
constexpr uint32_t TIMED_EVENT_NO_SPEAKER = 0xFFFFFFFF;
constexpr int32_t TIMED_EVENT_NO_TAG = -1;

// Event flags.
constexpr uint32_t TIMED_EVENT_STOPPABLE = 0x1; // passed on: the display may cut the line
constexpr uint32_t TIMED_EVENT_DROP_BUSY = 0x2; // dropped when the display is busy
constexpr uint32_t TIMED_EVENT_FOLLOW_UP = 0x4; // plays right after the line in front

// One waiting line; owned by the manager whose queue holds it.
struct Event {
    uint16_t priority = 0; // 0 to 255, lower first
    Event* prev = nullptr;
    Event* next = nullptr;
    uint32_t speaker = TIMED_EVENT_NO_SPEAKER; // object id, or none (no portrait)
    uint32_t sound = 0;                        // the voice line's sound id
    uint32_t flags = 0;
    uint32_t expiry = TIMED_EVENT_NEVER; // engine ms after which it is dropped
    uint32_t waitedSound = 0;            // follow-up: the line it waits behind; 0 not yet
    int32_t tag = TIMED_EVENT_NO_TAG;    // the caller's owner tag
    const void* queue = nullptr;         // the queue holding it
};

using TimedEventQueue = UtPriorityQueue<Event, TIMED_EVENT_PRIORITIES>;

class TimedEventManager {
  public:
    // Empty and enabled.
    TimedEventManager();
    // Frees every waiting event.
    ~TimedEventManager();
    TimedEventManager(const TimedEventManager&) = delete;
    TimedEventManager& operator=(const TimedEventManager&) = delete;

    // Queues a line (expiry now + lifetime, or never for TIMED_EVENT_NEVER)
    // at the head of its priority; a follow-up goes second, behind the
    // former head. The caller may set the tag of the event returned; null
    // when memory runs out.
    Event* ScheduleEvent(uint32_t speaker, uint32_t sound, uint16_t priority, uint32_t flags,
                         uint32_t lifetimeMs);
    void CancelAll();
    void CancelPriority(uint16_t priority);
    void CancelTag(int32_t tag);
    // The frame's step: drops expired lines, hands the first deliverable one
    // to an idle display (at most one line starts), drops lines that cannot
    // wait. Nothing while disabled.
    void Update();

    uint32_t GetCount() const { return m_queue.GetCount(); }
    TimedEventQueue& GetQueue() { return m_queue; }

    bool enabled = true; // cleared while an engagement holds the lines
    UtData records;      // kept as loaded; the lines do not read it

  private:
    void Free(Event* event);
    TimedEventQueue m_queue;
};

// The current area's manager (level scope), or null.
extern TimedEventManager* CurrentTimedEventManager;
// Makes a new current manager, freeing one still current; the pointer is
// null when memory runs out.
void CreateTimedEventManager();

// Behaviour procedure: runs the current manager's Update, when there is one.
int32_t TimedEventProc(ObBase* object, uint32_t frameArgument);
