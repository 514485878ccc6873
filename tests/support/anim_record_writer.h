// Animation lists, clips and track records for tests, in their stored
// (little-endian) layouts. The offsets of each part are kept so a test can
// corrupt a field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A controller template of an animation list.
struct AnimTemplateSpec {
    int32_t kind = 0;
    uint32_t index = 0;
    std::string name;
    uint32_t state = 0;
    float blendIn = 0;
    float firstFrame = 0;
    float lastFrame = 0;
    int32_t length = 0;
    float rate = 0;
    std::vector<uint32_t> keySteps;  // event keys
    std::vector<int32_t> keyScripts; // each key's script id (0 past the end)
    bool eventData = false;          // 12 bytes of event data
    std::vector<uint8_t> clip;       // an embedded clip record (ClipWriter)
};

class AnimListWriter {
  public:
    AnimListWriter& Controller(const AnimTemplateSpec& spec);
    std::vector<uint8_t> Bytes();

    // Offsets from the list's first byte, valid after Bytes().
    uint32_t ControllerAt(size_t i) const { return at_[i].controller; }
    uint32_t EventDataAt(size_t i) const { return at_[i].eventData; }
    uint32_t KeyArrayAt(size_t i) const { return at_[i].keyArray; }
    uint32_t KeyAt(size_t i, size_t k) const { return at_[i].keys[k]; }
    uint32_t ClipAt(size_t i) const { return at_[i].clip; }

  private:
    struct Placed {
        uint32_t controller = 0, eventData = 0, keyArray = 0, clip = 0;
        std::vector<uint32_t> keys;
    };
    std::vector<AnimTemplateSpec> specs_;
    std::vector<Placed> at_;
};

// Track records (stored layout, offsets from the track's first byte).
namespace anim_track {
struct Frame {
    uint32_t textureKey;
    uint32_t time;
};
std::vector<uint8_t> Frames(const std::vector<Frame>& frames, int32_t length, float timeScale,
                            uint32_t flags = 0);
std::vector<uint8_t> Motion(uint32_t flags, float uSpeed, float vSpeed, float rotationSpeed,
                            int32_t length, float centreU = 0, float centreV = 0);
struct OffsetKey {
    uint32_t time;
    float u, v;
};
struct AngleKey {
    uint32_t time;
    float angle;
};
std::vector<uint8_t> Keyed(uint32_t flags, float timeScale, const std::vector<OffsetKey>& offsets,
                           const std::vector<AngleKey>& angles = {},
                           const std::vector<uint32_t>& thirdTimes = {});
// A resource record of kind 16 holding one track of the type.
std::vector<uint8_t> Record(uint32_t type, const std::vector<uint8_t>& track);
} // namespace anim_track

// A clip in an embedded resource record (header kind 16, sub-kind 0).
class ClipWriter {
  public:
    ClipWriter& Track(uint32_t type, std::vector<uint8_t> track, const std::string& material);
    ClipWriter& Length(int32_t length) {
        length_ = length;
        return *this;
    }
    std::vector<uint8_t> Bytes();

    // Offsets from the clip's first byte (after the record header).
    uint32_t TableAt() const { return tableAt_; }
    uint32_t TrackAt(size_t i) const { return trackAt_[i]; }

  private:
    struct Entry {
        uint32_t type;
        std::vector<uint8_t> track;
        std::string material;
    };
    std::vector<Entry> tracks_;
    int32_t length_ = 0;
    uint32_t tableAt_ = 0;
    std::vector<uint32_t> trackAt_;
};

// A flip-book model record (one frame of texture 1000) whose animations
// have the names, each a controller of the length that keeps its steps and
// draws nothing.
std::vector<uint8_t> FlipbookModelRecord(const std::vector<std::string>& names,
                                         int32_t length = 50);
