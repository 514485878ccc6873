// Writes small RIFF WAVE images for sound tests: PCM silence of a given
// length, optional cue points with "labl" names, and temp files to hold them.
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

// A fresh folder for this test program's files (made once, under TMPDIR).
std::string TestTempDir();
// Writes the bytes to TestTempDir()/name and returns the full path.
std::string TestWriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
