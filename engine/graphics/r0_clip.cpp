// Clip and track records: checked against their record, prepared once
// (frame textures and materials resolved by key) and track lengths.
#include "engine/graphics/r0_clip.h"

#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_debug.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A list of `count` keys of `size` bytes at `offset` from the track, in
// ascending time (the word at `timeAt` of each key): inside the region's
// `size` bytes.
bool KeysFit(const uint8_t* region, uint64_t track, uint32_t offset, uint32_t count,
             uint32_t keySize, uint32_t bytes, uint32_t timeAt = 0) {
    // An empty list fits whatever its offset says, because the offset is then not read.
    if (count == 0)
        return true;
    // The sums are 64-bit, so huge stored offsets or counts cannot wrap round and pass the check.
    // With 100 bytes, a track at 16 and an offset of 24, five 12-byte keys end at exactly 100 and
    // fit; a sixth would not.
    const uint64_t first = track + offset;
    if (first + uint64_t(count) * keySize > bytes)
        return false;
    uint32_t previous = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t time = R0AnimLoad<uint32_t>(region + first + uint64_t(k) * keySize + timeAt);
        // Equal times are allowed; only a step backwards is refused.
        if (k > 0 && time < previous)
            return false;
        previous = time;
    }
    return true;
}

// The track record of the type at `track` in the region's bytes, with its
// frames or key lists. Unknown types are ignored (they fit).
const char* TrackFault(uint32_t type, const uint8_t* region, uint64_t track, uint32_t bytes) {
    switch (type) {
    case R0_CLIP_FRAMES: {
        // The fixed part must lie inside the region before it is loaded, since the counts and
        // offsets checked next come from it.
        if (track + sizeof(R0ClipFramesTrack) > bytes)
            return "a frame track passes the record's end";
        const auto t = R0AnimLoad<R0ClipFramesTrack>(region + track);
        // A frame's time is its third word, so its offset is passed; the other key lists have the
        // time first and use the default of 0.
        if (!KeysFit(region, track, t.frames, t.frameCount, sizeof(R0ClipFrame), bytes,
                     offsetof(R0ClipFrame, time)))
            return "frames pass the record's end or are out of order";
        return nullptr;
    }
    case R0_CLIP_MOTION:
        return track + sizeof(R0ClipMotionTrack) > bytes ? "a motion track passes the record's end"
                                                         : nullptr;
    case R0_CLIP_KEYED: {
        if (track + sizeof(R0ClipKeyedTrack) > bytes)
            return "a keyed track passes the record's end";
        const auto t = R0AnimLoad<R0ClipKeyedTrack>(region + track);
        if (!KeysFit(region, track, t.offsets, t.offsetCount, sizeof(R0ClipOffsetKey), bytes) ||
            !KeysFit(region, track, t.angles, t.angleCount, sizeof(R0ClipAngleKey), bytes) ||
            !KeysFit(region, track, t.third, t.thirdCount, 12, bytes))
            return "track keys pass the record's end or are out of order";
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// A checked track becomes prepared: type-5 frames take their textures.
void PrepareTrack(uint32_t type, uint8_t* track) {
    // The track must have passed TrackFault, because the offsets are followed here without checks.
    // An unknown type may have any layout, so nothing is written to it.
    if (type != R0_CLIP_FRAMES && type != R0_CLIP_MOTION && type != R0_CLIP_KEYED)
        return;
    // The state is the first word in all three track layouts, so one store serves them all.
    R0AnimStore<uint32_t>(track, R0_CLIP_PREPARED);
    if (type != R0_CLIP_FRAMES)
        return;
    const auto t = R0AnimLoad<R0ClipFramesTrack>(track);
    for (uint32_t f = 0; f < t.frameCount; ++f) {
        uint8_t* frame = track + t.frames + uint64_t(f) * sizeof(R0ClipFrame);
        auto stored = R0AnimLoad<R0ClipFrame>(frame);
        stored.texture = uint32_t(R0TextureFindByKey(stored.textureKey));
        // The frame was loaded as a copy, so the texture handle has to be stored back into the
        // record's bytes.
        R0AnimStore(frame, stored);
    }
}

uint32_t CountOf(const R0ClipRecord& clip) {
    // The high half is ignored: a stored 0x00010003 counts as 3 tracks.
    return clip.trackCount & 0xFFFF;
}

} // namespace

int16_t R0ClipMaterialOf(uint32_t key) {
    const int32_t index = key != 0 ? R0MaterialFind(key) : -1;
    // An index above 0x7FFF does not fit the 16-bit field and would turn into another number, so
    // it counts as unresolved. Key 0 is not looked up at all.
    return index >= 0 && index <= 0x7FFF ? int16_t(index) : int16_t(-1);
}

bool R0ClipRecordFits(const RsRecord* record, uint32_t available, const char** why) {
    const char* fault = nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
    // The claimed size is read only when the whole header is available; otherwise 0 stands in and
    // fails the next test.
    const uint64_t claimed = available >= sizeof(RsRecord) ? RsRecordClaimedBytes(record) : 0;
    if (claimed < sizeof(RsRecord) + sizeof(R0ClipRecord) || claimed > available) {
        fault = "the clip record passes the record's end";
    } else {
        // Table and track offsets count from the byte after the record header, so the header is
        // taken off both the pointer and the size.
        const uint8_t* clip = bytes + sizeof(RsRecord);
        const uint32_t size = uint32_t(claimed - sizeof(RsRecord));
        const auto header = R0AnimLoad<R0ClipRecord>(clip);
        const uint32_t count = CountOf(header);
        if (count > 0 && uint64_t(header.table) + uint64_t(count) * sizeof(R0ClipTableEntry) > size)
            fault = "the track table passes the clip's end";
        // The loop ends at the first fault, and that one is reported. A table that does not fit is
        // never read.
        for (uint32_t i = 0; fault == nullptr && i < count; ++i) {
            const auto entry = R0AnimLoad<R0ClipTableEntry>(clip + header.table +
                                                            uint64_t(i) * sizeof(R0ClipTableEntry));
            fault = TrackFault(entry.type, clip, entry.track, size);
        }
    }
    if (why != nullptr && fault != nullptr)
        *why = fault;
    return fault == nullptr;
}

// The whole record is checked before anything is allocated or written, so a refused record keeps
// its bytes unchanged.
int32_t R0ClipPrepare(RsRecord* record, uint32_t available) {
    if (record == nullptr)
        return R0_CLIP_ERR_RECORD;
    R0Clip* old = static_cast<R0Clip*>(RsRecordGetNative(record));
    // Both signs are needed: a native pointer without the prepared mark is treated as a leftover
    // and freed below.
    if (RsRecordIsPrepared(record) && old != nullptr)
        return 0;
    const char* why = nullptr;
    if (!R0ClipRecordFits(record, available, &why)) {
        UtDebugPrint("Animation clip refused: %s\n", why);
        return R0_CLIP_ERR_RECORD;
    }
    // A clip kept at this address before belonged to a record that went.
    if (old != nullptr) {
        // The pointer is cleared before the clip is freed, so a failed allocation further down
        // does not leave the record pointing at freed memory.
        RsRecordSetNative(record, nullptr);
        delete[] old->tracks;
        delete old;
    }
    uint8_t* clip = reinterpret_cast<uint8_t*>(record) + sizeof(RsRecord);
    const auto header = R0AnimLoad<R0ClipRecord>(clip);
    const uint32_t count = CountOf(header);
    R0Clip* native = new (std::nothrow) R0Clip{};
    if (native == nullptr)
        return R0_CLIP_ERR_NO_MEMORY;
    // The braces zero each track, which leaves its owned field at 0: the track records lie inside
    // this record and are not freed one by one.
    native->tracks = count > 0 ? new (std::nothrow) R0ClipTrack[count]{} : nullptr;
    if (count > 0 && native->tracks == nullptr) {
        delete native;
        return R0_CLIP_ERR_NO_MEMORY;
    }
    native->state = R0_CLIP_PREPARED;
    native->trackCount = count;
    native->length = header.length;
    for (uint32_t i = 0; i < count; ++i) {
        const auto entry = R0AnimLoad<R0ClipTableEntry>(clip + header.table +
                                                        uint64_t(i) * sizeof(R0ClipTableEntry));
        R0ClipTrack& track = native->tracks[i];
        track.type = entry.type;
        // This points into the resource record itself, so the record must stay in place for as
        // long as the native clip is used.
        track.record = clip + entry.track;
        track.materialKey = entry.materialKey;
        track.material = R0ClipMaterialOf(entry.materialKey);
        PrepareTrack(entry.type, track.record);
    }
    R0AnimStore<uint32_t>(clip, R0_CLIP_PREPARED);
    // The prepared mark and the native pointer are set last, after every allocation has succeeded
    // and every track is filled in.
    reinterpret_cast<uint8_t*>(record)[offsetof(RsRecord, prepared)] = 1;
    RsRecordSetNative(record, native);
    return 0;
}

// A stale native pointer on an unprepared record is hidden from callers, who get null instead.
R0Clip* R0ClipOf(const RsRecord* record) {
    if (record == nullptr || !RsRecordIsPrepared(record))
        return nullptr;
    return static_cast<R0Clip*>(RsRecordGetNative(record));
}

int32_t R0AnimClipPrepare(RsRecord* record, uint32_t bytes) {
    // The size test comes first so that the claimed size is read only from a complete header.
    if (record == nullptr || bytes < sizeof(RsRecord) || RsRecordClaimedBytes(record) > bytes)
        return R0_CLIP_ERR_RECORD;
    const uint32_t type = record->subKind;
    uint8_t* track = reinterpret_cast<uint8_t*>(record) + sizeof(RsRecord);
    const uint32_t size = uint32_t(RsRecordClaimedBytes(record) - sizeof(RsRecord));
    // The single track starts right after the record header, so its offset in the region is 0. No
    // native clip is made here, and this function does not set the record's prepared byte.
    if (const char* why = TrackFault(type, track, 0, size)) {
        UtDebugPrint("Animation track refused: %s\n", why);
        return R0_CLIP_ERR_RECORD;
    }
    PrepareTrack(type, track);
    return 0;
}

int32_t R0ClipGetTrackCount(const R0Clip* clip) {
    return clip != nullptr ? int32_t(clip->trackCount & 0xFFFF) : 0;
}

// Key offsets are followed without bounds checks, so the track must already have been checked.
// Only the keyed type writes to its record.
int32_t R0ClipTrackLength(uint32_t type, uint8_t* track) {
    if (track == nullptr)
        return 0;
    switch (type) {
    case R0_CLIP_FRAMES:
        return R0AnimLoad<R0ClipFramesTrack>(track).length;
    case R0_CLIP_MOTION:
        return R0AnimLoad<R0ClipMotionTrack>(track).length;
    case R0_CLIP_KEYED: {
        const auto t = R0AnimLoad<R0ClipKeyedTrack>(track);
        // A time scale of 0 gives no length rather than a division by it.
        int32_t length = 0;
        if (t.timeScale != 0) {
            // Keys are in ascending time, so the last one holds the largest time and no scan is
            // needed. A last time of 300 with a time scale of 2 gives 150 steps; the longest of
            // the three lists wins, and an empty list adds nothing.
            auto last = [&](uint32_t offset, uint32_t count, uint32_t size) {
                if (count == 0)
                    return;
                const uint32_t time =
                    R0AnimLoad<uint32_t>(track + offset + uint64_t(count - 1) * size);
                const float steps = float(time) / t.timeScale;
                // Converting a float beyond the int32_t range is undefined, so the value is capped
                // at 2147483520, the largest float below 2^31. A negative time scale cannot raise
                // the length above 0.
                if (steps > float(length))
                    length = steps >= 2147483520.0f ? 0x7FFFFF80 : int32_t(steps);
            };
            last(t.offsets, t.offsetCount, sizeof(R0ClipOffsetKey));
            last(t.angles, t.angleCount, sizeof(R0ClipAngleKey));
            last(t.third, t.thirdCount, 12);
        }
        // The cache is written even when the length is 0, so an older value does not survive.
        R0AnimStore(track + offsetof(R0ClipKeyedTrack, length), length);
        return length;
    }
    default:
        return 0;
    }
}
