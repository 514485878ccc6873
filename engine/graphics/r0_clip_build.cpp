// Clips built at run time: empty clips, tracks set by material name,
// self-contained copies of track records and duplicates of prepared clips.
#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_material.h"
#include "engine/util/ut_key.h"

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace {

// A block of `header` bytes copied from the track, then each key list
// {offset word, count word, key size} copied after it and its offset word
// pointed there; state 1.
struct KeyList {
    // Both positions are byte offsets of words inside the track's header, so one routine can serve
    // every track layout; keySize is the size of one key in bytes.
    uint32_t offsetAt;
    uint32_t countAt;
    uint32_t keySize;
};

// Header and lists share one block, so a single free releases the record with all its keys. For
// example, a 64-byte header with lists of 2 and 3 keys of 12 bytes needs 64 + 24 + 36 = 124 bytes,
// and the lists land at 64 and 88. Returns null for a null track, a total that does not fit 32
// bits or a failed allocation.
uint8_t* CopyTrack(const uint8_t* track, uint32_t header, std::initializer_list<KeyList> lists) {
    if (track == nullptr)
        return nullptr;
    uint64_t size = header;
    for (const KeyList& list : lists)
        size += uint64_t(R0AnimLoad<uint32_t>(track + list.countAt)) * list.keySize;
    // Offsets in a record are 32-bit words. Once the total fits, neither the running position nor
    // the products below can wrap.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, track, header);
    uint32_t at = header;
    for (const KeyList& list : lists) {
        const uint32_t count = R0AnimLoad<uint32_t>(track + list.countAt);
        const uint32_t from = R0AnimLoad<uint32_t>(track + list.offsetAt);
        if (count > 0)
            std::memcpy(copy + at, track + from, size_t(count) * list.keySize);
        // The copied header still holds the source's offset, so the word is rewritten even for an
        // empty list, which gets 0.
        R0AnimStore<uint32_t>(copy + list.offsetAt, count > 0 ? at : 0);
        at += count * list.keySize;
    }
    R0AnimStore<uint32_t>(copy, R0_CLIP_RUN_TIME);
    return copy;
}

// A record that is not owned is only dropped, since its memory belongs to someone else. Clearing
// both fields makes a repeated call harmless.
void FreeTrack(R0ClipTrack& track) {
    if (track.owned)
        std::free(track.record);
    track.record = nullptr;
    track.owned = 0;
}

} // namespace

// A count of 0 is valid and leaves the track array null.
R0Clip* R0ClipCreate(int32_t trackCount) {
    if (trackCount < 0 || trackCount > 0xFFFF)
        return nullptr;
    R0Clip* clip = new (std::nothrow) R0Clip{};
    if (clip == nullptr)
        return nullptr;
    if (trackCount > 0) {
        clip->tracks = new (std::nothrow) R0ClipTrack[size_t(trackCount)]{};
        if (clip->tracks == nullptr) {
            delete clip;
            return nullptr;
        }
    }
    // A negative index marks the material as unresolved, which makes R0ClipApplyTrack look it up
    // by key; 0 would be taken for a real index.
    for (int32_t i = 0; i < trackCount; ++i)
        clip->tracks[i].material = -1;
    clip->state = R0_CLIP_RUN_TIME;
    clip->trackCount = uint32_t(trackCount);
    return clip;
}

// The record is stored without copying. FreeTrack has cleared the owned flag, so the caller keeps
// ownership unless it sets the flag afterwards, as R0ClipDuplicate does.
int32_t R0ClipSetTrack(R0Clip* clip, int32_t index, uint32_t type, uint8_t* track,
                       const char* materialName) {
    if (clip == nullptr || index < 0 || index >= R0ClipGetTrackCount(clip))
        return R0_CLIP_ERR_ARGUMENT;
    R0ClipTrack& entry = clip->tracks[index];
    FreeTrack(entry);
    entry.type = type;
    entry.record = track;
    entry.material = -1;
    entry.materialKey = 0;
    if (materialName != nullptr) {
        const int32_t found = R0MaterialFindByName(materialName);
        const PR_Material* material = found >= 0 ? R0MaterialAt(found) : nullptr;
        // The entry holds the index in 16 signed bits, so a material beyond 0x7FFF is kept by key
        // only.
        if (material != nullptr && found <= 0x7FFF) {
            entry.material = int16_t(found);
            entry.materialKey = material->nameKey;
        } else {
            // The key is made from the upper-case name, cut to the material name size, so that the
            // material can still be found when the track is applied.
            char upper[R0_MATERIAL_NAME_SIZE];
            size_t n = 0;
            for (; n < sizeof upper - 1 && materialName[n] != '\0'; ++n)
                upper[n] = char(std::toupper(static_cast<unsigned char>(materialName[n])));
            upper[n] = '\0';
            entry.materialKey = UtDictKeyFromName(upper);
        }
    }
    // The clip's length is only ever raised here, and an endless track does not count towards it.
    const int32_t length = R0ClipTrackLength(type, track);
    if (length != R0_CLIP_ENDLESS && length > clip->length)
        clip->length = length;
    return 0;
}

uint8_t* R0ClipCopyFramesTrack(const uint8_t* track) {
    return CopyTrack(track, sizeof(R0ClipFramesTrack),
                     {{offsetof(R0ClipFramesTrack, frames), offsetof(R0ClipFramesTrack, frameCount),
                       sizeof(R0ClipFrame)}});
}

uint8_t* R0ClipCopyMotionTrack(const uint8_t* track) {
    return CopyTrack(track, sizeof(R0ClipMotionTrack), {});
}

uint8_t* R0ClipCopyKeyedTrack(const uint8_t* track) {
    // The header copy includes the last applied offset and angle, so the copy continues from the
    // source's coordinates.
    return CopyTrack(
        track, sizeof(R0ClipKeyedTrack),
        {{offsetof(R0ClipKeyedTrack, offsets), offsetof(R0ClipKeyedTrack, offsetCount),
          sizeof(R0ClipOffsetKey)},
         {offsetof(R0ClipKeyedTrack, angles), offsetof(R0ClipKeyedTrack, angleCount),
          sizeof(R0ClipAngleKey)},
         {offsetof(R0ClipKeyedTrack, third), offsetof(R0ClipKeyedTrack, thirdCount), 12}});
}

R0Clip* R0ClipDuplicate(const R0Clip* clip) {
    if (clip == nullptr)
        return nullptr;
    R0Clip* copy = R0ClipCreate(R0ClipGetTrackCount(clip));
    if (copy == nullptr)
        return nullptr;
    for (int32_t i = 0; i < R0ClipGetTrackCount(clip); ++i) {
        const R0ClipTrack& from = clip->tracks[i];
        uint8_t* record = nullptr;
        switch (from.type) {
        case R0_CLIP_FRAMES:
            record = R0ClipCopyFramesTrack(from.record);
            break;
        case R0_CLIP_MOTION:
            record = R0ClipCopyMotionTrack(from.record);
            break;
        case R0_CLIP_KEYED:
            record = R0ClipCopyKeyedTrack(from.record);
            break;
        default:
            continue; // an unknown type stays empty
        }
        // A null copy of a null record is fine; a null copy of a real one means the copy failed,
        // and the tracks built so far are released.
        if (record == nullptr && from.record != nullptr) {
            R0ClipFree(copy);
            return nullptr;
        }
        R0ClipSetTrack(copy, i, from.type, record, nullptr);
        copy->tracks[i].owned = record != nullptr ? 1 : 0;
        copy->tracks[i].material = from.material;
        copy->tracks[i].materialKey = from.materialKey;
    }
    // Replaces the length gathered by R0ClipSetTrack, which may differ from the source's.
    copy->length = clip->length;
    return copy;
}

// Only clips in the run-time state are released, because that is the state R0ClipCreate gives to
// what it allocates; a clip in any other state is left untouched.
void R0ClipFree(R0Clip* clip) {
    if (clip == nullptr || clip->state != R0_CLIP_RUN_TIME)
        return;
    for (int32_t i = 0; clip->tracks != nullptr && i < R0ClipGetTrackCount(clip); ++i)
        FreeTrack(clip->tracks[i]);
    delete[] clip->tracks;
    delete clip;
}
