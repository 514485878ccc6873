/*
 * Collects the parts of a model record through chained setters, then lays them out in one byte
 * vector. Bytes() starts with a zeroed fixed part whose size depends on the kind, appends the
 * variable parts and patches their offsets back into the fixed words once they are known. It also
 * stores those offsets in the members behind the accessors, so they describe the latest call.
 */
#include "tests/support/model_record_writer.h"

#include <cstring>

namespace {

// Writes at an offset, growing the vector with zeros if the value would pass its end.
void Put(std::vector<uint8_t>* b, uint32_t at, const void* value, size_t size) {
    if (b->size() < at + size)
        b->resize(at + size, 0);
    std::memcpy(b->data() + at, value, size);
}

void PutU32(std::vector<uint8_t>* b, uint32_t at, uint32_t value) {
    Put(b, at, &value, 4);
}

// Returns where the part begins, as an offset rather than a pointer, since later appends may
// reallocate the vector.
uint32_t Append(std::vector<uint8_t>* b, const std::vector<uint8_t>& part) {
    const uint32_t at = uint32_t(b->size());
    b->insert(b->end(), part.begin(), part.end());
    return at;
}

} // namespace

ModelRecordWriter& ModelRecordWriter::TexturePack(std::vector<uint8_t> record) {
    texturePack_ = std::move(record);
    return *this;
}
ModelRecordWriter& ModelRecordWriter::MaterialList(std::vector<uint8_t> record) {
    materialList_ = std::move(record);
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Animations(std::vector<uint8_t> list) {
    animations_ = std::move(list);
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Name(const std::string& name) {
    name_ = name;
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Data(std::vector<uint8_t> data) {
    data_ = std::move(data);
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Level(float distance, std::vector<uint8_t> data,
                                            const std::string& name) {
    levels_.push_back({distance, std::move(data), name});
    return *this;
}
// Overrides only the stated number; the entries written stay the same, so the two can be made to
// disagree.
ModelRecordWriter& ModelRecordWriter::LevelCount(uint32_t count) {
    levelCount_ = count;
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Texture(uint8_t levels, int32_t handle, uint32_t key,
                                              uint32_t word0, uint32_t word1) {
    textureLevels_ = levels;
    textureWords_[0] = uint32_t(handle);
    textureWords_[1] = key;
    textureWords_[2] = word0;
    textureWords_[3] = word1;
    return *this;
}
ModelRecordWriter& ModelRecordWriter::Frame(uint32_t textureKey, int16_t hotSpotX,
                                            int16_t hotSpotY) {
    frames_.push_back({textureKey, hotSpotX, hotSpotY});
    return *this;
}

std::vector<uint8_t> ModelRecordWriter::Bytes() {
    const bool character = kind_ == 16;
    const bool entity = kind_ == 32;
    // Each sum is the 8-byte record header plus the kind's own fields; other kinds have just the
    // texture pack and material list offsets.
    uint32_t fixed = 8 + 8;
    if (character)
        fixed = 8 + 84;
    else if (entity)
        fixed = 8 + 20;
    else if (kind_ == 64)
        fixed = 8 + 36;
    else if (kind_ == 112)
        fixed = 8 + 12;
    std::vector<uint8_t> b(fixed, 0);
    b[0] = 1; // model record
    b[1] = kind_;
    if (character) {
        char name[64] = {};
        // Copies at most 63 characters into a zeroed buffer, so a longer name is cut and the
        // terminator stays.
        std::strncpy(name, name_.c_str(), 63);
        Put(&b, 8 + 8, name, 64);
    }
    if (kind_ == 64) {
        b[8 + 12] = textureLevels_;
        for (int i = 0; i < 4; ++i)
            PutU32(&b, 8 + 20 + 4 * i, textureWords_[i]);
    }
    frameListAt_ = 0;
    if (kind_ == 112) {
        std::vector<uint8_t> list(8 + 12 + frames_.size() * 24, 0);
        list[0] = 1;
        // The size leaves out the list's first 8 bytes: two frames make 68 bytes and a size of 60.
        PutU32(&list, 4, uint32_t(list.size() - 8));
        PutU32(&list, 8, uint32_t(frames_.size()));
        PutU32(&list, 12, 0xABCD); // reserved until prepared
        // The frames' offset counts from the start of the list, not of the model record.
        PutU32(&list, 16, 8 + 12);
        for (size_t i = 0; i < frames_.size(); ++i) {
            const uint32_t at = 8 + 12 + uint32_t(i) * 24;
            Put(&list, at + 8, &frames_[i].x, 2);
            Put(&list, at + 10, &frames_[i].y, 2);
            PutU32(&list, at + 20, frames_[i].key);
        }
        frameListAt_ = Append(&b, list);
    }
    dataAt_ = 0;
    if (character || entity)
        dataAt_ = Append(&b, data_);
    // Cleared so that a repeated call does not keep the entries of the previous one.
    levelAt_.clear();
    for (const LevelEntry& level : levels_) {
        std::vector<uint8_t> entry(character ? 72 : 8, 0);
        Put(&entry, 4, &level.distance, 4);
        if (character) {
            char name[64] = {};
            std::strncpy(name, level.name.c_str(), 63);
            Put(&entry, 8, name, 64);
        }
        entry.insert(entry.end(), level.data.begin(), level.data.end());
        levelAt_.push_back(Append(&b, entry));
    }
    // Links each level to the next through its first word; the last keeps 0 as the end. For an
    // entity without level 0 data and with 10 bytes in each of two levels, the entries lie at 28
    // and 46, so the word at 28 holds 46.
    for (size_t i = 0; i + 1 < levelAt_.size(); ++i)
        PutU32(&b, levelAt_[i], levelAt_[i + 1]);
    if (character || entity) {
        const uint32_t words = character ? 8 + 76 : 8 + 12;
        // Any negative count means none was stated, so an explicit 0 is still written as 0.
        PutU32(&b, words, levelCount_ >= 0 ? uint32_t(levelCount_) : uint32_t(levels_.size()));
        PutU32(&b, words + 4, levelAt_.empty() ? 0 : levelAt_[0]);
    }
    // An empty part is not appended and its offset stays 0, which marks it absent.
    animationsAt_ = animations_.empty() ? 0 : Append(&b, animations_);
    if (animationsAt_ != 0)
        PutU32(&b, 8 + (character ? 72 : 8), animationsAt_);
    texturePackAt_ = texturePack_.empty() ? 0 : Append(&b, texturePack_);
    materialListAt_ = materialList_.empty() ? 0 : Append(&b, materialList_);
    PutU32(&b, 8, texturePackAt_);
    PutU32(&b, 12, materialListAt_);
    // Must come after the last append, because it counts the whole record less its first 8 bytes.
    PutU32(&b, 4, uint32_t(b.size() - 8));
    return b;
}
