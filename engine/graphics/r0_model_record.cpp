// Model records: the checked layout and the kind-1 preparation.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kHeader = sizeof(RsRecord);

// Copies the bytes because an offset from the record need not be aligned for a 32-bit read. The
// caller must have checked that four bytes fit.
uint32_t ReadWord(const uint8_t* bytes, uint64_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, 4);
    return value;
}

// The search never leaves the name field, so a name that fills it without a zero byte is refused.
bool Terminated(const uint8_t* bytes, uint64_t at) {
    return std::memchr(bytes + at, 0, R0_MODEL_NAME_SIZE) != nullptr;
}

// A nested record at `at` that lies at or after `start` and fits.
bool NestedFits(const uint8_t* bytes, uint32_t size, uint32_t at, uint32_t start) {
    // The sum is taken in 64 bits, so an offset near 0xFFFFFFFF cannot wrap and pass. Once the
    // header fits, its claimed size can be read and size - at cannot go below zero.
    if (at < start || uint64_t(at) + kHeader > size)
        return false;
    return RsRecordClaimedBytes(reinterpret_cast<const RsRecord*>(bytes + at)) <= size - at;
}

// Collects where sections start, to find the end of data that carries no size of its own. With an
// end of 500 and sections at 200 and 320, After(150) is 200, After(200) is 320 and After(400) is
// 500. The order of adding does not matter.
class Sections {
  public:
    explicit Sections(uint32_t end) : end_(end) {}
    void Add(uint32_t at) {
        // Offset 0 stands for an absent section.
        if (at != 0 && count_ < kMost)
            at_[count_++] = at;
    }
    // The first present section after `from`, else the record's end.
    uint32_t After(uint32_t from) const {
        uint32_t next = end_;
        for (uint32_t i = 0; i < count_; ++i)
            if (at_[i] > from && at_[i] < next)
                next = at_[i];
        return next;
    }

  private:
    // Room for the texture pack, the material list, the animations and a full chain of levels.
    static constexpr uint32_t kMost = R0_MODEL_MAX_LEVELS + 4;
    uint32_t end_;
    uint32_t at_[kMost] = {};
    uint32_t count_ = 0;
};

// The level chain from `first`: entries of entrySize bytes at or after
// start, at most `count` of them (and R0_MODEL_MAX_LEVELS), none twice.
bool WalkLevels(const uint8_t* bytes, uint32_t size, uint32_t start, uint32_t first, uint32_t count,
                uint32_t entrySize, bool named, R0ModelRecordLayout* out) {
    out->levelCount = 0;
    for (uint32_t at = first; at != 0;) {
        // Checked before the entry is stored, so the levels array cannot overflow. A chain that
        // ends before count is accepted.
        if (out->levelCount >= count || out->levelCount >= R0_MODEL_MAX_LEVELS)
            return false;
        if (at < start || uint64_t(at) + entrySize > size)
            return false;
        if (named && !Terminated(bytes, uint64_t(at) + R0_MODEL_CHAR_LEVEL_NAME))
            return false;
        for (uint32_t i = 0; i < out->levelCount; ++i)
            if (out->levels[i].entry == at)
                return false;
        R0ModelLevelLayout& level = out->levels[out->levelCount++];
        level.entry = at;
        // An entry starts with the offset of the next one, then its distance; its data follows the
        // fixed part. The data's size is filled in later, once all the sections are known.
        std::memcpy(&level.distance, bytes + at + 4, 4);
        level.name = named ? at + R0_MODEL_CHAR_LEVEL_NAME : 0;
        level.data = at + entrySize;
        at = ReadWord(bytes, at);
    }
    return true;
}

} // namespace

bool R0ModelRecordLayoutOf(const RsRecord* record, R0ModelRecordLayout* out) {
    if (record == nullptr || out == nullptr)
        return false;
    // Absent sections keep offset 0 and size 0. After a false return the layout may be partly
    // filled and must not be used.
    std::memset(out, 0, sizeof(*out));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
    const uint64_t claimed = RsRecordClaimedBytes(record);
    // Offsets are 32 bits wide, so a larger record is refused before its size is narrowed.
    if (claimed > 0xFFFFFFFFu)
        return false;
    const uint32_t size = uint32_t(claimed);
    out->bytes = size;
    out->kind = bytes[offsetof(RsRecord, subKind)];
    const uint32_t data = kHeader;

    // The end of the kind's fixed part: sections lie at or after it.
    uint32_t fixed = 0;
    switch (out->kind) {
    case R0_MODEL_CHARACTER:
        fixed = data + R0_MODEL_CHAR_DATA;
        break;
    case R0_MODEL_ENTITY:
        fixed = data + R0_MODEL_ENTITY_DATA;
        break;
    case R0_MODEL_TEXTURE:
        fixed = data + R0_MODEL_TEXTURE_END;
        break;
    case R0_MODEL_FLIPBOOK:
        fixed = data + R0_MODEL_FLIPBOOK_FRAMES;
        break;
    default:
        return false;
    }
    // From here on the words of the fixed part can be read without further bounds checks.
    if (size < fixed)
        return false;

    if (out->kind == R0_MODEL_FLIPBOOK) {
        const uint32_t list = fixed;
        // The frame list is a nested record that starts exactly where the fixed part ends, not one
        // reached through an offset.
        if (!NestedFits(bytes, size, list, list))
            return false;
        const uint64_t listBytes =
            RsRecordClaimedBytes(reinterpret_cast<const RsRecord*>(bytes + list));
        if (listBytes < kHeader + R0_MODEL_FRAME_LIST_HEADER)
            return false;
        const uint32_t count = ReadWord(bytes, list + kHeader);
        const uint32_t frames = ReadWord(bytes, list + kHeader + 8);
        // The frame offset counts from the nested record, not from the outer one, and may not
        // point into the list's own header. The product is 64-bit, so a huge count cannot wrap
        // into a small size.
        if (frames < kHeader + R0_MODEL_FRAME_LIST_HEADER ||
            uint64_t(frames) + uint64_t(count) * sizeof(R0ModelFrame) > listBytes)
            return false;
        out->frameList = list;
        out->frames = list + frames;
        out->frameCount = count;
        // Moves the lower bound past the frame list, so the sections checked below cannot overlap
        // it. NestedFits has shown that this end lies within the record, so the cast loses
        // nothing.
        fixed = uint32_t(list + listBytes);
    }

    out->texturePack = ReadWord(bytes, data + R0_MODEL_DATA_TEXTURE_PACK);
    out->materialList = ReadWord(bytes, data + R0_MODEL_DATA_MATERIAL_LIST);
    // Zero means absent; any other offset must lead to a nested record that fits behind the fixed
    // part.
    for (uint32_t nested : {out->texturePack, out->materialList})
        if (nested != 0 && !NestedFits(bytes, size, nested, fixed))
            return false;

    // Word offsets within the kind's data. One left at 0 means the kind has no such section, and
    // an entry size of 0 skips the level walk.
    uint32_t animationsWord = 0;
    uint32_t levelCountWord = 0;
    uint32_t firstLevelWord = 0;
    uint32_t entrySize = 0;
    switch (out->kind) {
    case R0_MODEL_CHARACTER:
        if (!Terminated(bytes, data + R0_MODEL_CHAR_NAME))
            return false;
        out->name = data + R0_MODEL_CHAR_NAME;
        animationsWord = R0_MODEL_CHAR_ANIMATIONS;
        levelCountWord = R0_MODEL_CHAR_LEVEL_COUNT;
        firstLevelWord = R0_MODEL_CHAR_FIRST_LEVEL;
        entrySize = R0_MODEL_CHAR_LEVEL_DATA;
        out->data = data + R0_MODEL_CHAR_DATA;
        break;
    case R0_MODEL_ENTITY:
        animationsWord = R0_MODEL_ENTITY_ANIMATIONS;
        levelCountWord = R0_MODEL_ENTITY_LEVEL_COUNT;
        firstLevelWord = R0_MODEL_ENTITY_FIRST_LEVEL;
        entrySize = R0_MODEL_ENTITY_LEVEL_DATA;
        out->data = data + R0_MODEL_ENTITY_DATA;
        break;
    case R0_MODEL_FLIPBOOK:
        animationsWord = R0_MODEL_FLIPBOOK_ANIMATIONS;
        break;
    default:
        break;
    }
    if (animationsWord != 0) {
        out->animations = ReadWord(bytes, data + animationsWord);
        // The list's header: a count and the offset of its controller array.
        if (out->animations != 0 &&
            (out->animations < fixed || uint64_t(out->animations) + 8 > size))
            return false;
    }
    if (entrySize != 0 && !WalkLevels(bytes, size, fixed, ReadWord(bytes, data + firstLevelWord),
                                      ReadWord(bytes, data + levelCountWord), entrySize,
                                      out->kind == R0_MODEL_CHARACTER, out))
        return false;

    // Object and library data run up to the next present section.
    Sections sections(size);
    sections.Add(out->texturePack);
    sections.Add(out->materialList);
    sections.Add(out->animations);
    for (uint32_t i = 0; i < out->levelCount; ++i)
        sections.Add(out->levels[i].entry);
    if (out->data != 0)
        out->size = sections.After(out->data - 1) - out->data;
    for (uint32_t i = 0; i < out->levelCount; ++i) {
        R0ModelLevelLayout& level = out->levels[i];
        // The level's own entry lies before its data and is passed over, so the next entry or
        // section ends it, or else the record's end.
        const uint32_t end = sections.After(level.data - 1);
        level.size = end > level.data ? end - level.data : 0;
    }
    return true;
}

int32_t R0ModelPrepare(RsRecord* record, uint32_t bytes) {
    R0ModelRecordLayout layout;
    // The claimed size is held against the real byte count first, because the layout check trusts
    // that claim for all its bounds. Nothing in the record has been changed up to this point.
    if (record == nullptr || RsRecordClaimedBytes(record) > bytes ||
        !R0ModelRecordLayoutOf(record, &layout))
        return RS_ERR_CONVERT;
    uint8_t* raw = reinterpret_cast<uint8_t*>(record);
    // Nested records are prepared in place, one after the other. A failure here or in the
    // animations can come after an earlier part was prepared, so the record must not be used after
    // an error.
    for (uint32_t nested : {layout.texturePack, layout.materialList})
        if (nested != 0 && RsRecordPrepare(reinterpret_cast<RsRecord*>(raw + nested)) < 0)
            return RS_ERR_CONVERT;
    if (layout.animations != 0 &&
        R0AnimListRelocate(raw + layout.animations, layout.bytes - layout.animations) < 0)
        return RS_ERR_CONVERT;
    return 0;
}
