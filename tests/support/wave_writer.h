// Writes small RIFF WAVE images for sound tests: PCM silence of a given
// length and optional cue points with "labl" names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestWaveCue {
    uint32_t id;
    uint32_t sampleOffset;
    std::string label; // empty: the cue gets no "labl"
};

// 16-bit PCM unless bits says otherwise.
std::vector<uint8_t> TestWaveBuild(uint32_t sampleRate, uint16_t channels, uint32_t frames,
                                   const std::vector<TestWaveCue>& cues = {},
                                   uint16_t bits = 16);

