/*
 * Plays a list of spoken prompts in order on one sound channel. Push and AddAlternative fill the
 * entries, Start arms the queue, and Update, reached each time a timer object's behaviour runs,
 * plays the entry that is due and sets the next due time. The timers act on
 * CurrentVoicePromptQueue rather than on their own queue, so making a new queue takes the updates
 * away from the earlier one. The retry factor is shared by all queues.
 */
#include "game/shell/gs_voice_prompts.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_random.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_tutorial_manager.h"

#include <new>

namespace {

constexpr uint16_t kTimerPriority = 5;
constexpr float kRetryFactorAfterFirstPrompt = 2.0f;

const ObjectBehaviour kTimerList[] = {VoicePromptProc, BehaviourEndProc, nullptr};

bool TutorialRuns() {
    return CurrentTutorialManager != nullptr && CurrentTutorialManager->IsRunning();
}

// now + delay x factor, in floating point, truncated, modulo 2^32.
uint32_t After(uint32_t now, uint32_t delay, double factor) {
    // Doubling a large delay can pass 32 bits, and converting such a double straight to uint32_t
    // is undefined, so it goes through uint64_t and then wraps. A delay of 3000 with factor 2.0
    // gives now + 6000.
    return now + uint32_t(uint64_t(double(delay) * factor));
}

} // namespace

VoicePromptQueue* CurrentVoicePromptQueue = nullptr;
VoicePromptQueue* AvatarVoicePromptQueue = nullptr;
float VoicePromptRetryFactor = 0.0f;

void VoicePromptsResetRunState() {
    VoicePromptRetryFactor = 0.0f;
}

VoicePromptQueue::VoicePromptQueue() {
    GsLevelScoped(&CurrentVoicePromptQueue, this);
    ObBase* timer = RsResourceManager::CreateBaseObject();
    if (timer != nullptr) {
        timer->SetPriority(kTimerPriority);
        timer->SetBehaviourList(kTimerList);
        EvEventManager::ActivateObject(timer);
        m_timer.Set(timer);
    }
    Clear();
}

VoicePromptQueue::~VoicePromptQueue() {
    // Each pointer is cleared only while it still names this queue, so a newer queue that has
    // taken over stays current.
    if (CurrentVoicePromptQueue == this)
        CurrentVoicePromptQueue = nullptr;
    if (AvatarVoicePromptQueue == this)
        AvatarVoicePromptQueue = nullptr;
}

int32_t VoicePromptQueue::Push(uint32_t sound, uint32_t delayMs, int32_t repeatLimit,
                               bool clearFirst) {
    // Clearing comes before the capacity test, so a push with clearFirst finds room even in a full
    // queue.
    if (clearFirst)
        Clear();
    if (m_count >= VOICE_PROMPT_ENTRIES)
        return VOICE_PROMPT_ENTRIES - 1;
    VoicePromptEntry& entry = m_entries[m_count];
    entry.due = 0;
    entry.delay = delayMs;
    entry.sounds[0] = sound;
    entry.soundCount = 1;
    entry.repeatLimit = repeatLimit;
    return m_count++;
}

bool VoicePromptQueue::AddAlternative(uint32_t sound, int32_t index) {
    if (index < 0 || index >= m_count)
        return false;
    VoicePromptEntry& entry = m_entries[index];
    if (entry.soundCount >= VOICE_PROMPT_VARIANTS)
        return false;
    entry.sounds[entry.soundCount++] = sound;
    return true;
}

void VoicePromptQueue::Clear() {
    for (VoicePromptEntry& entry : m_entries) {
        entry.soundCount = 0;
        entry.lastPick = -1;
    }
    m_count = 0;
}

void VoicePromptQueue::Rewind() {
    // Only entry 0 is prepared here; later ones get plays and due at their hand-over. lastPick is
    // kept, so a restart goes on with the next variant.
    m_current = 0;
    m_entries[0].plays = 0;
    m_entries[0].due = EvEventManager::GetMilliseconds() + m_entries[0].delay;
}

void VoicePromptQueue::Start() {
    Rewind();
    if (m_count > 0)
        m_running = true;
    // Set even for an empty queue, so entries pushed during the tutorial start when it ends.
    if (TutorialRuns())
        m_restartAfterTutorial = true;
}

void VoicePromptQueue::Stop() {
    // The channel is shared, so the sound id is compared first: another speaker's line must not be
    // cut.
    if (m_currentSound != VOICE_PROMPT_NO_SOUND &&
        SnSoundManager::GetSoundID(VOICE_PROMPT_CHANNEL) == m_currentSound)
        SnSoundManager::Stop(VOICE_PROMPT_CHANNEL);
    m_running = false;
}

void VoicePromptQueue::Update() {
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (m_running && m_count > 0 && m_current < m_count &&
        R0MillisecondsAfter(now, m_entries[m_current].due)) {
        VoicePromptEntry& entry = m_entries[m_current];
        if (SnSoundManager::IsPlaying(VOICE_PROMPT_CHANNEL)) {
            // A postponed prompt is not counted as a play. With factor 0.0 it is due again at
            // once; with 2.0 and a delay of 5000 it waits 10000 ms.
            entry.due = After(now, entry.delay, VoicePromptRetryFactor);
            return;
        }
        if (entry.soundCount == 0)
            return; // cleared under a running queue: nothing to say
        // With three variants and a random first pick of 2, the next is (2 + 1) % 3 = 0.
        if (entry.lastPick < 0)
            entry.lastPick = int32_t(uint32_t(UtRand()) % entry.soundCount);
        else
            entry.lastPick = int32_t((uint32_t(entry.lastPick) + 1) % entry.soundCount);
        m_currentSound = entry.sounds[entry.lastPick];
        uint16_t channel = VOICE_PROMPT_CHANNEL;
        SnSoundManager::PlaySound(m_currentSound, &channel, SN_SETTINGS_OF_SOUND,
                                  SN_PRIORITY_OF_SOUND, true, nullptr);
        VoicePromptRetryFactor = kRetryFactorAfterFirstPrompt;

        ++entry.plays;
        // plays is already raised here, so limits 0 and 1 both give one play. Limit 3 with delay
        // 4000 on entry 0 plays about 4, 12 and 20 seconds after Start.
        if (entry.repeatLimit != VOICE_PROMPT_ENDLESS &&
            int64_t(entry.plays) >= int64_t(entry.repeatLimit)) {
            if (m_current + 1 < m_count) {
                ++m_current;
                VoicePromptEntry& next = m_entries[m_current];
                next.plays = 0;
                // The next entry waits twice its own delay; only entry 0, through Rewind, waits it
                // once.
                next.due = After(now, next.delay, 2.0);
            } else {
                m_running = false;
            }
        } else {
            entry.due = After(now, entry.delay, 2.0);
        }
    }
    if (m_restartAfterTutorial && !TutorialRuns()) {
        // The early returns above only put this off to a later update, since the flag stays set.
        m_restartAfterTutorial = false;
        Start();
    }
}

int32_t VoicePromptProc(ObBase*, uint32_t) {
    if (CurrentVoicePromptQueue != nullptr)
        CurrentVoicePromptQueue->Update();
    return OB_RESULT_GO_ON;
}

void VoicePromptQueueStartService(void* queue) {
    if (queue != nullptr)
        static_cast<VoicePromptQueue*>(queue)->Start();
}

void VoicePromptQueueStopService(void* queue) {
    if (queue != nullptr)
        static_cast<VoicePromptQueue*>(queue)->Stop();
}

void* VoicePromptQueueCreateService(const uint32_t* sounds, const uint32_t* delays, int32_t count) {
    auto* queue = new (std::nothrow) VoicePromptQueue;
    if (queue == nullptr)
        return nullptr;
    // Limit 0 plays each sound once, and Push drops sounds beyond the tenth. The queue stays idle
    // until Start is called.
    for (int32_t i = 0; i < count && sounds != nullptr && delays != nullptr; ++i)
        queue->Push(sounds[i], delays[i], 0, false);
    return queue;
}
