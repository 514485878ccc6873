// Model records (kind 1) for tests: the fixed part of the model kind, then
// an embedded frame list (flip-books), level 0's data, the level-of-detail
// entries each followed by its data, the animation list, the texture pack
// and the material list. The offsets of each part are kept so a test can
// corrupt a field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ModelRecordWriter {
  public:
    explicit ModelRecordWriter(uint8_t kind) : kind_(kind) {}

    ModelRecordWriter& TexturePack(std::vector<uint8_t> record);
    ModelRecordWriter& MaterialList(std::vector<uint8_t> record);
    ModelRecordWriter& Animations(std::vector<uint8_t> list);
    // Characters and entities.
    ModelRecordWriter& Name(const std::string& name);
    ModelRecordWriter& Data(std::vector<uint8_t> data);
    ModelRecordWriter& Level(float distance, std::vector<uint8_t> data,
                             const std::string& name = "");
    // The stated count of further levels (default: the levels given).
    ModelRecordWriter& LevelCount(uint32_t count);
    // Texture-only models.
    ModelRecordWriter& Texture(uint8_t levels, int32_t handle, uint32_t key, uint32_t word0,
                               uint32_t word1);
    // Flip-books.
    ModelRecordWriter& Frame(uint32_t textureKey, int16_t hotSpotX, int16_t hotSpotY);

    std::vector<uint8_t> Bytes();

    // Offsets from the record's first byte, valid after Bytes() (0 absent).
    uint32_t DataAt() const { return dataAt_; }
    uint32_t LevelAt(size_t i) const { return levelAt_[i]; }
    uint32_t FrameListAt() const { return frameListAt_; }
    uint32_t AnimationsAt() const { return animationsAt_; }
    uint32_t TexturePackAt() const { return texturePackAt_; }
    uint32_t MaterialListAt() const { return materialListAt_; }

  private:
    struct LevelEntry {
        float distance;
        std::vector<uint8_t> data;
        std::string name;
    };
    uint8_t kind_;
    std::vector<uint8_t> texturePack_, materialList_, animations_, data_;
    std::string name_;
    std::vector<LevelEntry> levels_;
    int64_t levelCount_ = -1;
    uint8_t textureLevels_ = 0;
    uint32_t textureWords_[4] = {};
    struct FrameEntry {
        uint32_t key;
        int16_t x, y;
    };
    std::vector<FrameEntry> frames_;
    uint32_t dataAt_ = 0, frameListAt_ = 0, animationsAt_ = 0, texturePackAt_ = 0,
             materialListAt_ = 0;
    std::vector<uint32_t> levelAt_;
};
