#include "game/shell/gs_timed_events.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_user_folders.h"

#include <new>

TimedEventManager* CurrentTimedEventManager = nullptr;

TimedEventManager::TimedEventManager() {
    // Missing data leaves the store empty: the lines never read it.
    AppLoadDataFile(records, UtString("tsEvent.utd"));
}

TimedEventManager::~TimedEventManager() {
    CancelAll();
}

void TimedEventManager::Free(Event* event) {
    m_queue.Remove(event);
    delete event;
}

Event* TimedEventManager::ScheduleEvent(uint32_t speaker, uint32_t sound, uint16_t priority,
                                        uint32_t flags, uint32_t lifetimeMs) {
    Event* event = new (std::nothrow) Event;
    if (event == nullptr)
        return nullptr;
    event->priority = uint16_t(priority % TIMED_EVENT_PRIORITIES);
    event->speaker = speaker;
    event->sound = sound;
    event->flags = flags;
    event->expiry = lifetimeMs == TIMED_EVENT_NEVER
                        ? TIMED_EVENT_NEVER
                        : EvEventManager::GetMilliseconds() + lifetimeMs;
    m_queue.Insert(event);
    // A follow-up goes behind the line that led its priority: that one is
    // put back at the head.
    if ((flags & TIMED_EVENT_FOLLOW_UP) != 0 && event->next != nullptr) {
        Event* former = event->next;
        m_queue.Remove(former);
        m_queue.Insert(former);
    }
    return event;
}

void TimedEventManager::CancelAll() {
    m_queue.Reset();
    Event* event = nullptr;
    while (m_queue.Next(&event) == 0)
        Free(event);
    m_queue.Reset();
}

void TimedEventManager::CancelPriority(uint16_t priority) {
    m_queue.Reset();
    Event* event = nullptr;
    while (m_queue.Next(&event) == 0)
        if (event->priority == priority)
            Free(event);
    m_queue.Reset();
}

void TimedEventManager::CancelTag(int32_t tag) {
    m_queue.Reset();
    Event* event = nullptr;
    while (m_queue.Next(&event) == 0)
        if (event->tag == tag)
            Free(event);
    m_queue.Reset();
}

void TimedEventManager::Update() {
    m_queue.Reset();
    if (!enabled || m_queue.GetCount() == 0)
        return;
    const uint32_t now = EvEventManager::GetMilliseconds();
    bool started = false; // a line went to the display in this walk
    Event* event = nullptr;
    while (m_queue.Next(&event) == 0) {
        if (event->expiry != TIMED_EVENT_NEVER && R0MillisecondsAfter(now, event->expiry)) {
            Free(event);
            continue;
        }
        VoiceOverDisplay* display = CurrentVoiceOverDisplay;
        if (display != nullptr && display->IsIdle() && !started) {
            display->Play(event->speaker, event->sound, event->flags);
            // A line without sound is consumed and leaves the display idle.
            started = event->sound != VOICE_OVER_IDLE;
            Free(event);
            continue;
        }
        // The display is busy (or absent, or took a line in this walk).
        if ((event->flags & TIMED_EVENT_DROP_BUSY) != 0) {
            Free(event);
            continue;
        }
        if ((event->flags & TIMED_EVENT_FOLLOW_UP) == 0 || event->prev != nullptr ||
            display == nullptr)
            continue;
        // A follow-up at the front of its priority waits for the line that
        // plays now, and only for that one.
        const uint32_t playing = display->GetCurrentSound();
        if (event->waitedSound == 0)
            event->waitedSound = playing;
        else if (event->waitedSound != playing)
            Free(event);
    }
    m_queue.Reset();
}

void CreateTimedEventManager() {
    // A manager still current belongs to this area (the level scope nulls the
    // pointer before the area's heap goes): its lines go with it.
    delete CurrentTimedEventManager;
    CurrentTimedEventManager = nullptr;
    GsLevelScoped(&CurrentTimedEventManager, new (std::nothrow) TimedEventManager);
}

int32_t TimedEventProc(ObBase*, uint32_t) {
    if (CurrentTimedEventManager != nullptr)
        CurrentTimedEventManager->Update();
    return OB_RESULT_GO_ON;
}
