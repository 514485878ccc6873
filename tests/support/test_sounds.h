// A sound manager of 32 channels over the headless audio kit, whose sounds
// are short test waves made by the test (no archive): game tests play, stop
// and end lines on real channels with it.
#pragma once

#include "engine/platform/sn_sound_manager.h"

#include <cstdint>

class TestSoundScope {
  public:
    // Starts the sound system and the manager (32 channels), no sounds.
    TestSoundScope();
    // Shuts both down and forgets the sounds.
    ~TestSoundScope();
    TestSoundScope(const TestSoundScope&) = delete;
    TestSoundScope& operator=(const TestSoundScope&) = delete;

    // A sound of the id that lasts ms and plays on its default channel.
    void AddSound(uint32_t soundId, uint32_t ms, uint16_t defaultChannel = 1);
    // One frame of the sound layer: the kit moves on by ms and channel events
    // reach their callbacks.
    void Frame(uint32_t ms);
    bool Ready() const { return m_ready; }

  private:
    bool m_ready = false;
};
