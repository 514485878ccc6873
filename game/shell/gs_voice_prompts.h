// The voice prompt queue: spoken reminders that repeat while the child does
// nothing.
//
// A queue holds up to ten entries, played in order on sound channel 1. An
// entry plays its delay after Start, repeats every two delays (a limited or
// endless number of times, walking through up to five recorded variants,
// the first one at random) and then hands over to the next entry. A prompt
// never plays over another line: while channel 1 is busy it is postponed.
//
// Only the current queue (the one made last) is updated, by the timer object
// each queue makes; the timer is a level object.
#pragma once

#include "engine/scene/ob_ref.h"

#include <cstdint>

class ObBase;

constexpr int32_t VOICE_PROMPT_ENTRIES = 10;
constexpr uint32_t VOICE_PROMPT_VARIANTS = 5;
constexpr int32_t VOICE_PROMPT_ENDLESS = -1; // repeat limit: until Stop
constexpr uint16_t VOICE_PROMPT_CHANNEL = 1;
constexpr uint32_t VOICE_PROMPT_NO_SOUND = 0xFFFFFFFF;

struct VoicePromptEntry {
    uint32_t delay = 0; // ms before the first play, and half the repeat spacing
    uint32_t sounds[VOICE_PROMPT_VARIANTS] = {};
    int32_t repeatLimit = 0; // plays before the hand-over (0 as 1), or endless
    uint32_t due = 0;        // engine ms of the next play
    uint32_t plays = 0;      // since the entry became current
    int32_t lastPick = -1;   // variant played last, or none yet
    uint32_t soundCount = 0; // variants held, 1 to 5 when in use
};

class VoicePromptQueue {
  public:
    // Empty and idle; becomes the current queue and makes its timer object
    // (update priority 5, queued for update).
    VoicePromptQueue();
    // Stops being the current queue (the timer then updates nothing).
    ~VoicePromptQueue();
    VoicePromptQueue(const VoicePromptQueue&) = delete;
    VoicePromptQueue& operator=(const VoicePromptQueue&) = delete;

    // Adds an entry with one variant (Clear first when asked) and returns its
    // index; a full queue adds nothing and answers the last index, 9.
    int32_t Push(uint32_t sound, uint32_t delayMs, int32_t repeatLimit, bool clearFirst);
    // Adds a variant to an entry in use: false for an index at or beyond the
    // count, or an entry that holds five.
    bool AddAlternative(uint32_t sound, int32_t index);
    // Empties the entries; running and the current entry stay.
    void Clear();
    // Entry 0 becomes current and falls due its delay from now.
    void Rewind();
    // Rewinds and arms the queue when it holds entries; during a tutorial the
    // queue starts again from entry 0 once the tutorial ends.
    void Start();
    // Disarms the queue and cuts its own prompt when channel 1 plays it.
    void Stop();
    // The frame's step: plays the current entry when due (postponed while
    // channel 1 is busy), moves on, and restarts after a tutorial.
    void Update();

    bool IsRunning() const { return m_running; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCurrent() const { return m_current; }
    uint32_t GetCurrentSound() const { return m_currentSound; }
    bool GetRestartAfterTutorial() const { return m_restartAfterTutorial; }
    const VoicePromptEntry& GetEntry(int32_t index) const { return m_entries[index]; }
    ObBase* GetTimer() const { return m_timer.Get(); }

  private:
    bool m_running = false;
    ObRef m_timer;
    VoicePromptEntry m_entries[VOICE_PROMPT_ENTRIES];
    int32_t m_count = 0;
    int32_t m_current = 0;
    uint32_t m_currentSound = VOICE_PROMPT_NO_SOUND;
    bool m_restartAfterTutorial = false;
};

// The queue updated by the timers (the one made last; level scope), or null.
extern VoicePromptQueue* CurrentVoicePromptQueue;
// The shared queue the avatar set-up fills, which other areas clear and
// refill, or null.
extern VoicePromptQueue* AvatarVoicePromptQueue;

// The spacing factor of a prompt postponed by a busy channel: 0.0 until the
// first prompt of the run has played (retried the next frame), then 2.0.
extern float VoicePromptRetryFactor;
void VoicePromptsResetRunState();

// Behaviour procedure of every queue's timer: updates the current queue.
int32_t VoicePromptProc(ObBase* object, uint32_t frameArgument);

// Application-service forms of Start and Stop (a null queue does nothing).
void VoicePromptQueueStartService(void* queue);
void VoicePromptQueueStopService(void* queue);
// A new queue (the current one, on the caller's heap) with one entry per
// sound, played once after its delay; null without memory.
void* VoicePromptQueueCreateService(const uint32_t* sounds, const uint32_t* delays, int32_t count);
