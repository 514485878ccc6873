// Internals of the headless audio kit shared by its source files.
//
// The kit keeps its records in C-library memory (HostAllocator): they live
// as long as the kit's objects, across the resets of the engine's heaps that
// are current when the engine calls it.
#pragma once

#include "engine/host/host_allocator.h"

#include <cstddef>
#include <cstdint>

struct HostAudioWaveSyncPoint {
    HostString name; // the "labl" text of the cue, empty without one
    uint32_t offsetMs;
};

// What the kit keeps of decoded RIFF WAVE data.
struct HostAudioWave {
    uint32_t sampleRate;
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t frames;
    uint32_t pcmBytes;
    uint32_t lengthMs;
    HostVector<HostAudioWaveSyncPoint> syncPoints; // in offset order
};

// Decodes a RIFF WAVE image of PCM samples: HOST_AUDIO_OK, or
// HOST_AUDIO_ERR_FORMAT for anything else or a chunk running past the data.
int32_t HostAudioDecodeWave(const uint8_t* data, size_t size, HostAudioWave* out);
