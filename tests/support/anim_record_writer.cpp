// Animation lists, clips and track records for tests.
#include "tests/support/anim_record_writer.h"

#include "tests/support/model_record_writer.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"

#include <cctype>
#include <cstring>

namespace {

// Writes at an offset and grows the buffer with zeros when needed, so skipped bytes read as 0. The
// bytes are copied in host order, which gives the little-endian layout on a little-endian host.
void Put(std::vector<uint8_t>* b, size_t at, const void* value, size_t size) {
    if (b->size() < at + size)
        b->resize(at + size, 0);
    std::memcpy(b->data() + at, value, size);
}
void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t value) {
    Put(b, at, &value, 4);
}
void PutF32(std::vector<uint8_t>* b, size_t at, float value) {
    Put(b, at, &value, 4);
}
// Returns where the part starts, then pads the end to a multiple of 4 so that the next part is
// aligned. Appending 5 bytes to a buffer of 8 returns 8 and leaves 16 bytes.
uint32_t Append(std::vector<uint8_t>* b, const std::vector<uint8_t>& part) {
    const uint32_t at = uint32_t(b->size());
    b->insert(b->end(), part.begin(), part.end());
    while (b->size() % 4 != 0)
        b->push_back(0);
    return at;
}
// The CRC-32 key of a name (as the engine's key ids).
uint32_t Key(const std::string& name) {
    // An empty name skips the loop and gives ~0xFFFFFFFF, which is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : name) {
        crc ^= c;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

AnimListWriter& AnimListWriter::Controller(const AnimTemplateSpec& spec) {
    specs_.push_back(spec);
    return *this;
}

// Lays out a count and array offset, the array of controller offsets, then each 72-byte controller
// followed by its optional parts. Array entries count from the list's start, but offsets inside a
// controller count from that controller. With one controller the array is at 8, the controller at
// 12 and its first part at 84, stored as 72.
std::vector<uint8_t> AnimListWriter::Bytes() {
    std::vector<uint8_t> b(8, 0);
    PutU32(&b, 0, uint32_t(specs_.size()));
    const uint32_t array = Append(&b, std::vector<uint8_t>(specs_.size() * 4, 0));
    PutU32(&b, 4, specs_.empty() ? 0 : array);
    // Placements start afresh, so calling Bytes again does not pile up key offsets from the
    // earlier call.
    at_.assign(specs_.size(), Placed{});
    for (size_t i = 0; i < specs_.size(); ++i) {
        const AnimTemplateSpec& s = specs_[i];
        Placed& p = at_[i];
        p.controller = Append(&b, std::vector<uint8_t>(72, 0));
        PutU32(&b, array + 4 * i, p.controller);
        // Fields are addressed by offset and not by pointer, because each Append may move the
        // buffer.
        const size_t c = p.controller;
        PutU32(&b, c + 0, uint32_t(s.kind));
        PutU32(&b, c + 4, s.index);
        PutU32(&b, c + 8, s.name.empty() ? 0 : Key(s.name));
        PutU32(&b, c + 12, s.state);
        PutF32(&b, c + 16, s.blendIn);
        PutF32(&b, c + 20, s.firstFrame);
        PutF32(&b, c + 24, s.lastFrame);
        PutU32(&b, c + 32, 0xFFFFFFFFu);
        PutU32(&b, c + 52, uint32_t(s.length));
        PutF32(&b, c + 56, s.rate);
        if (s.eventData) {
            std::vector<uint8_t> data(12, 0);
            PutU32(&data, 0, 0xDA7A);
            PutU32(&data, 8, 0x1234); // a stored word that stays as it is
            p.eventData = Append(&b, data);
            PutU32(&b, c + 60, p.eventData - p.controller);
        }
        if (!s.keySteps.empty()) {
            // The key array is reserved before its keys are appended, so that each slot exists
            // when its key's offset is known. Without event data, one key gives an array at 72 and
            // the key at 76.
            p.keyArray = Append(&b, std::vector<uint8_t>(s.keySteps.size() * 4, 0));
            PutU32(&b, c + 64, uint32_t(s.keySteps.size()));
            PutU32(&b, c + 68, p.keyArray - p.controller);
            for (size_t k = 0; k < s.keySteps.size(); ++k) {
                std::vector<uint8_t> key(12, 0);
                PutU32(&key, 0, s.keySteps[k]);
                if (k < s.keyScripts.size())
                    PutU32(&key, 4, uint32_t(s.keyScripts[k]));
                PutU32(&key, 8, 0x5678);
                const uint32_t at = Append(&b, key);
                p.keys.push_back(at);
                PutU32(&b, p.keyArray + 4 * k, at - p.controller);
            }
        }
        if (!s.clip.empty()) {
            p.clip = Append(&b, s.clip);
            PutU32(&b, c + 40, p.clip - p.controller);
        }
    }
    return b;
}

namespace anim_track {

// A 24-byte header, then 12 bytes for each frame whose first word stays 0. Frame 1 starts at 36,
// with its texture key at 40 and its time at 44.
std::vector<uint8_t> Frames(const std::vector<Frame>& frames, int32_t length, float timeScale,
                            uint32_t flags) {
    std::vector<uint8_t> b(24, 0);
    PutU32(&b, 0, 1);
    PutU32(&b, 4, flags);
    PutU32(&b, 8, uint32_t(frames.size()));
    PutU32(&b, 12, frames.empty() ? 0 : 24);
    PutU32(&b, 16, uint32_t(length));
    PutF32(&b, 20, timeScale);
    for (size_t f = 0; f < frames.size(); ++f) {
        PutU32(&b, 24 + 12 * f + 4, frames[f].textureKey);
        PutU32(&b, 24 + 12 * f + 8, frames[f].time);
    }
    return b;
}

// A fixed record of 40 bytes; the words at 24 and 28 are left at 0.
std::vector<uint8_t> Motion(uint32_t flags, float uSpeed, float vSpeed, float rotationSpeed,
                            int32_t length, float centreU, float centreV) {
    std::vector<uint8_t> b(40, 0);
    PutU32(&b, 0, 1);
    PutU32(&b, 4, flags);
    PutF32(&b, 8, centreU);
    PutF32(&b, 12, centreV);
    PutF32(&b, 16, uSpeed);
    PutF32(&b, 20, vSpeed);
    PutF32(&b, 32, rotationSpeed);
    PutU32(&b, 36, uint32_t(length));
    return b;
}

// A 60-byte header, then three runs of keys with sizes 12, 8 and 12, and "at" moving along as they
// are written. Two offsets and one angle put the offsets at 60, the angle at 84 and the third run
// at 92. An empty run stores offset 0.
std::vector<uint8_t> Keyed(uint32_t flags, float timeScale, const std::vector<OffsetKey>& offsets,
                           const std::vector<AngleKey>& angles,
                           const std::vector<uint32_t>& thirdTimes) {
    std::vector<uint8_t> b(60, 0);
    PutU32(&b, 0, 1);
    PutU32(&b, 4, flags);
    PutF32(&b, 8, timeScale);
    uint32_t at = 60;
    PutU32(&b, 24, uint32_t(offsets.size()));
    PutU32(&b, 28, offsets.empty() ? 0 : at);
    for (const OffsetKey& k : offsets) {
        PutU32(&b, at, k.time);
        PutF32(&b, at + 4, k.u);
        PutF32(&b, at + 8, k.v);
        at += 12;
    }
    PutU32(&b, 40, uint32_t(angles.size()));
    PutU32(&b, 44, angles.empty() ? 0 : at);
    for (const AngleKey& k : angles) {
        PutU32(&b, at, k.time);
        PutF32(&b, at + 4, k.angle);
        at += 8;
    }
    PutU32(&b, 52, uint32_t(thirdTimes.size()));
    PutU32(&b, 56, thirdTimes.empty() ? 0 : at);
    for (uint32_t time : thirdTimes) {
        PutU32(&b, at, time);
        // Writing this zero grows the buffer to the key's full 12 bytes; without it the last key
        // would be cut short.
        PutU32(&b, at + 8, 0);
        at += 12;
    }
    return b;
}

std::vector<uint8_t> Record(uint32_t type, const std::vector<uint8_t>& track) {
    std::vector<uint8_t> b(8, 0);
    b[0] = 16;
    b[1] = uint8_t(type);
    Append(&b, track);
    // The size covers the padded track but not the 8-byte header.
    PutU32(&b, 4, uint32_t(b.size() - 8));
    return b;
}

} // namespace anim_track

ClipWriter& ClipWriter::Track(uint32_t type, std::vector<uint8_t> track,
                              const std::string& material) {
    tracks_.push_back(Entry{type, std::move(track), material});
    return *this;
}

std::vector<uint8_t> ClipWriter::Bytes() {
    // The clip: 16-byte header, the table, then the track records.
    std::vector<uint8_t> c(16, 0);
    PutU32(&c, 0, 1);
    PutU32(&c, 4, uint32_t(tracks_.size()));
    PutU32(&c, 8, uint32_t(length_));
    // The clip is built in a buffer of its own, so its offsets count from the clip and not from
    // the record header. The table is reserved first: with two tracks it is at 16 and the first
    // track at 48.
    tableAt_ = Append(&c, std::vector<uint8_t>(tracks_.size() * 16, 0));
    PutU32(&c, 12, tableAt_);
    trackAt_.clear();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const uint32_t at = Append(&c, tracks_[i].track);
        trackAt_.push_back(at);
        const size_t e = tableAt_ + 16 * i;
        PutU32(&c, e, tracks_[i].type);
        PutU32(&c, e + 4, at);
        // Material names are upper-cased before hashing, unlike controller names, which are hashed
        // as given.
        PutU32(&c, e + 8, tracks_[i].material.empty() ? 0 : Key(Upper(tracks_[i].material)));
        const int16_t unresolved = -1;
        // Fills two bytes of the entry's last word; the other two stay 0.
        Put(&c, e + 12, &unresolved, 2);
    }
    std::vector<uint8_t> b(8, 0);
    b[0] = 16;
    Append(&b, c);
    PutU32(&b, 4, uint32_t(b.size() - 8));
    return b;
}

// Repeated names are kept as separate controllers, in the order given.
std::vector<uint8_t> FlipbookModelRecord(const std::vector<std::string>& names, int32_t length) {
    AnimListWriter list;
    for (const std::string& name : names) {
        AnimTemplateSpec s;
        s.kind = R0_ANIM_SPLINE;
        s.name = name;
        s.length = length;
        s.rate = 1;
        list.Controller(s);
    }
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(1000, 0, 0);
    writer.Animations(list.Bytes());
    return writer.Bytes();
}
