/*
 * Builds a RIFF WAVE image in memory, from the inside out. Each chunk's body is filled first, then
 * PutChunk appends it to its parent with the size now known. The format chunk precedes the
 * samples, and cue points with their labels follow only when cues are given.
 */
#include "tools/content/wave_writer.h"

#include <cmath>

namespace {

// Low byte first on every machine, as RIFF needs: 8000 (0x1F40) becomes 40 1F 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    PutId(out, id);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start at even offsets; the pad byte is not counted in the size written above.
    if (body.size() & 1)
        out.push_back(0);
}

// frames of silence, or of a sine at toneHz; 8-bit samples are unsigned.
std::vector<uint8_t> Samples(uint32_t sampleRate, uint16_t channels, uint32_t frames, uint16_t bits,
                             uint32_t toneHz) {
    std::vector<uint8_t> out;
    out.reserve(size_t(frames) * channels * (bits / 8));
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // Taken from the frame number rather than summed up, so rounding errors do not build up.
        const double phase = 2.0 * 3.14159265358979323846 * double(toneHz) * frame / sampleRate;
        const double value = toneHz != 0 ? 0.5 * std::sin(phase) : 0.0;
        for (uint16_t channel = 0; channel < channels; ++channel) {
            if (bits == 8)
                out.push_back(uint8_t(128 + std::lround(value * 127)));
            else if (bits == 16)
                PutU16(out, uint16_t(int16_t(std::lround(value * 32767))));
            else
                out.insert(out.end(), bits / 8, uint8_t(0)); // other depths: silence
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> TestWaveBuild(uint32_t sampleRate, uint16_t channels, uint32_t frames,
                                   const std::vector<TestWaveCue>& cues, uint16_t bits,
                                   uint32_t toneHz) {
    // Bytes per frame over all channels: 2 channels of 16 bits give 4.
    uint16_t blockAlign = uint16_t(channels * (bits / 8));
    std::vector<uint8_t> format;
    PutU16(format, 1);
    PutU16(format, channels);
    PutU32(format, sampleRate);
    PutU32(format, sampleRate * blockAlign);
    PutU16(format, blockAlign);
    PutU16(format, bits);

    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    PutChunk(body, "fmt ", format);
    PutChunk(body, "data", Samples(sampleRate, channels, frames, bits, toneHz));
    if (!cues.empty()) {
        std::vector<uint8_t> cue;
        PutU32(cue, uint32_t(cues.size()));
        for (const TestWaveCue& c : cues) {
            // Id, play position, chunk holding the sample, chunk start and block start (0 for
            // plain PCM), then the sample offset.
            PutU32(cue, c.id);
            PutU32(cue, c.sampleOffset);
            PutId(cue, "data");
            PutU32(cue, 0);
            PutU32(cue, 0);
            PutU32(cue, c.sampleOffset);
        }
        PutChunk(body, "cue ", cue);
        std::vector<uint8_t> list;
        PutId(list, "adtl");
        for (const TestWaveCue& c : cues) {
            if (c.label.empty())
                continue;
            std::vector<uint8_t> label;
            // The id ties the name to its cue point; the closing zero counts in the chunk's size.
            PutU32(label, c.id);
            label.insert(label.end(), c.label.begin(), c.label.end());
            label.push_back(0);
            PutChunk(list, "labl", label);
        }
        PutChunk(body, "LIST", list);
    }
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // Covers "WAVE" and all chunks, so the image's length less 8.
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
