// The voice-over display: plays one spoken line at a time, with the
// speaker's portrait, and tells whether it is busy.
#pragma once

#include <cstdint>

constexpr uint32_t VOICE_OVER_IDLE = 0xFFFFFFFF; // current sound while idle
constexpr uint32_t VOICE_OVER_STOPPABLE = 0x1;   // Play flag: StopVoice may cut the line

class VoiceOverDisplay {
  public:
    // Nothing for sound VOICE_OVER_IDLE; otherwise the sound becomes current
    // and plays with its own channel and settings, and flag bit 0 is kept.
    void Play(uint32_t speaker, uint32_t sound, uint32_t flags);
    // Stops the current line when it was played stoppable and its channel
    // still plays it.
    void StopVoice();
    // A sound channel's event: the end (8) or stop (16) of the current sound
    // makes the display idle.
    void OnSoundEvent(uint32_t event, uint32_t soundId, uint16_t channelId);

    uint32_t GetCurrentSound() const { return m_sound; }
    bool IsIdle() const { return m_sound == VOICE_OVER_IDLE; }

  private:
    uint32_t m_sound = VOICE_OVER_IDLE;
    uint32_t m_speaker = VOICE_OVER_IDLE;
    uint16_t m_channel = 0xFFFF;
    bool m_stoppable = false;
};

// The current area's display (level scope), or null.
extern VoiceOverDisplay* CurrentVoiceOverDisplay;
// Makes the current area's display.
void CreateVoiceOverDisplay();
