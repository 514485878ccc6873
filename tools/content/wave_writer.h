// Writes small RIFF WAVE images for sound tests and the demo content: PCM
// silence or a sine tone of a given length and optional cue points with
// "labl" names. Plain C++, so that tools can use it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestWaveCue {
    uint32_t id;
    uint32_t sampleOffset;
    std::string label; // empty: the cue gets no "labl"
};

// 16-bit PCM unless bits says otherwise; silence, or with toneHz (8 and 16
// bits) a sine tone at half the full scale on every channel.
std::vector<uint8_t> TestWaveBuild(uint32_t sampleRate, uint16_t channels, uint32_t frames,
                                   const std::vector<TestWaveCue>& cues = {}, uint16_t bits = 16,
                                   uint32_t toneHz = 0);
