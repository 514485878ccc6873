// RIFF WAVE decoding of the headless audio kit.
//
// The image is "RIFF" <size> "WAVE" followed by chunks (<id> <size> <bytes>,
// padded to an even size). "fmt " gives the PCM layout, "data" the samples,
// "cue " the cue points (id and sample offset) and "LIST" of type "adtl" the
// "labl" names of cue points. Every size is checked against the image.
#include "engine/host/host_audio.h"
#include "engine/host/host_audio_local.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters. Callers check first that the bytes exist.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

bool IsId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

struct Chunk {
    const uint8_t* id;
    const uint8_t* body;
    uint32_t size;
};

// Walks the chunks of [begin, end); false when one runs past the end.
template <typename Visit> bool ForEachChunk(const uint8_t* begin, const uint8_t* end, Visit visit) {
    const uint8_t* p = begin;
    while (end - p >= 8) {
        Chunk chunk{p, p + 8, ReadU32(p + 4)};
        // Compares with the bytes left instead of forming body + size, so a huge declared size
        // cannot wrap past the check.
        if (chunk.size > size_t(end - chunk.body))
            return false;
        if (!visit(chunk))
            return false;
        // An odd size is followed by one pad byte: size 5 gives a step of 8 + 5 + 1 = 14.
        size_t step = 8 + size_t(chunk.size) + (chunk.size & 1);
        if (step > size_t(end - p))
            break; // a missing pad byte at the very end
        p += step;
    }
    return true;
}

struct Cue {
    uint32_t id;
    uint32_t sampleOffset;
};

} // namespace

int32_t HostAudioDecodeWave(const uint8_t* data, size_t size, HostAudioWave* out) {
    if (!data || !out || size < 12 || !IsId(data, "RIFF") || !IsId(data + 8, "WAVE"))
        return HOST_AUDIO_ERR_FORMAT;
    uint32_t riffSize = ReadU32(data + 4);
    // The RIFF size counts from byte 8, so it includes the 4 bytes of "WAVE"; a 44-byte image may
    // declare at most 36. Bytes after the declared end are not walked.
    if (riffSize < 4 || riffSize > size - 8)
        return HOST_AUDIO_ERR_FORMAT;

    bool haveFormat = false, haveData = false;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, dataBytes = 0;
    // Cues and labels are collected apart and joined by id after the walk, because the "LIST"
    // chunk may come before or after "cue ".
    std::vector<Cue> cues;
    std::map<uint32_t, std::string> labels;

    bool ok = ForEachChunk(data + 12, data + 8 + riffSize, [&](const Chunk& c) {
        if (IsId(c.id, "fmt ")) {
            if (c.size < 16)
                return false;
            formatTag = ReadU16(c.body);
            channels = ReadU16(c.body + 2);
            rate = ReadU32(c.body + 4);
            blockAlign = ReadU16(c.body + 12);
            bits = ReadU16(c.body + 14);
            haveFormat = true;
        } else if (IsId(c.id, "data")) {
            dataBytes = c.size;
            haveData = true;
        } else if (IsId(c.id, "cue ")) {
            if (c.size < 4)
                return false;
            uint32_t count = ReadU32(c.body);
            // Divides rather than multiplying count by 24, which could overflow. A 52-byte chunk
            // has room for (52 - 4) / 24 = 2 points.
            if (count > (c.size - 4) / 24)
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* point = c.body + 4 + size_t(i) * 24;
                cues.push_back({ReadU32(point), ReadU32(point + 20)});
            }
        } else if (IsId(c.id, "LIST") && c.size >= 4 && IsId(c.body, "adtl")) {
            // A damaged sub-chunk makes this nested walk return false, which ends the outer walk
            // and fails the whole decode.
            return ForEachChunk(c.body + 4, c.body + c.size, [&](const Chunk& sub) {
                if (IsId(sub.id, "labl") && sub.size >= 4) {
                    const char* text = reinterpret_cast<const char*>(sub.body + 4);
                    // The text ends at its zero byte or at the end of the sub-chunk, whichever
                    // comes first. A later label for the same id replaces the earlier one.
                    labels[ReadU32(sub.body)] = std::string(text, strnlen(text, sub.size - 4));
                }
                return true;
            });
        }
        return true;
    });
    if (!ok || !haveFormat || !haveData)
        return HOST_AUDIO_ERR_FORMAT;
    // Passing these checks also makes rate and blockAlign nonzero, which the divisions below rely
    // on.
    if (formatTag != 1 || channels == 0 || rate == 0 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        blockAlign != channels * (bits / 8))
        return HOST_AUDIO_ERR_FORMAT;

    // out is first written here, so a failed decode leaves it untouched.
    out->sampleRate = rate;
    out->channels = channels;
    out->bitsPerSample = bits;
    // A trailing partial frame is dropped: 10 data bytes with a blockAlign of 4 give 2 frames and
    // 8 pcmBytes.
    out->frames = dataBytes / blockAlign;
    out->pcmBytes = out->frames * blockAlign;
    // The product needs 64 bits, since frames * 1000 passes 32 bits above 4,294,967 frames. 22050
    // frames at 44100 Hz give 500 ms.
    out->lengthMs = uint32_t(uint64_t(out->frames) * 1000 / rate);
    out->syncPoints.clear();
    for (const Cue& cue : cues) {
        auto label = labels.find(cue.id);
        out->syncPoints.push_back(
            {label != labels.end() ? HostString(label->second.data(), label->second.size())
                                   : HostString(),
             uint32_t(std::min<uint64_t>(uint64_t(cue.sampleOffset) * 1000 / rate, UINT32_MAX))});
    }
    // Stable, so cues that fall on the same millisecond keep their file order and their indices
    // stay predictable.
    std::stable_sort(out->syncPoints.begin(), out->syncPoints.end(),
                     [](const HostAudioWaveSyncPoint& a, const HostAudioWaveSyncPoint& b) {
                         return a.offsetMs < b.offsetMs;
                     });
    return HOST_AUDIO_OK;
}
