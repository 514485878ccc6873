// Spline records (kind 10): the stored header, keys and key records are
// checked against the record's bytes and read into a native spline kept
// with the record.
#include "engine/graphics/r0_anim.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_debug.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t RECORD_HEADER = sizeof(RsRecord);

// The bytes are copied because a stored offset need not be a multiple of 4, and reading a float
// through a cast pointer would be undefined there.
float ReadFloat(const uint8_t* at) {
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

MpVector3D ReadVector(const uint8_t* at) {
    return MpVector3D(ReadFloat(at), ReadFloat(at + 4), ReadFloat(at + 8));
}

R0Quat ReadQuat(const uint8_t* at) {
    return R0Quat{ReadFloat(at), ReadFloat(at + 4), ReadFloat(at + 8), ReadFloat(at + 12)};
}

// [offset, offset + size) lies inside the record's bytes.
bool Inside(uint32_t offset, uint64_t size, uint32_t bytes) {
    // The sum is taken in 64 bits because in 32 bits offset 0xFFFFFFF0 plus 36 would wrap to 20
    // and pass. Offset 0 lies in the record's header, so it fails here; callers for which 0 means
    // "none" test for that first.
    return offset >= RECORD_HEADER && uint64_t(offset) + size <= bytes;
}

int32_t Refuse(const char* why) {
    UtDebugPrint("Spline record refused: %s.\n", why);
    return RS_ERR_CONVERT;
}

// Also used on a half-built spline: it starts out zeroed, so arrays not yet made are null and
// delete[] skips them. The keys' position and orientation pointers lead into the two blocks and
// are not freed on their own.
void FreeNative(R0Spline* spline) {
    delete[] spline->keys;
    delete[] spline->positionBlock;
    delete[] spline->orientationBlock;
    R0AnimFree(spline->events);
    delete spline;
}

// The events controller of the record's animation list: a copy of its first
// controller, sharing the record's keys, of 100000 steps. Null (0) without a
// list or controller; negative when the list cannot be relocated.
int32_t ReadEvents(uint8_t* base, uint32_t offset, uint32_t bytes, R0AnimController** out) {
    *out = nullptr;
    if (offset == 0)
        return 0;
    // Only the first 8 bytes are checked here. The relocation is given the number of bytes left in
    // the record, so a list at offset 200 of 1000 bytes gets 800.
    if (!Inside(offset, 8, bytes))
        return Refuse("the events list leaves the record");
    if (R0AnimListRelocate(base + offset, bytes - offset) < 0)
        return Refuse("the events list");
    int32_t count = 0;
    R0AnimController** list = R0AnimListCopy(base + offset, &count);
    // Only the first controller is kept. The copied list is freed on both ways out, while the new
    // controller still uses keys in the record, so the record's bytes must outlive the native
    // spline.
    if (list != nullptr && count > 0) {
        *out = R0AnimCopy(list[0]);
        if (*out == nullptr) {
            R0AnimListFree(list, count);
            return OB_ERROR_NO_MEMORY;
        }
        R0AnimSetLength(*out, R0_SPLINE_STEPS);
    }
    R0AnimListFree(list, count);
    return 0;
}

} // namespace

int32_t R0SplinePrepare(RsRecord* record, uint32_t bytes) {
    if (record == nullptr)
        return Refuse("no record");
    // A second run would relocate the events list again and replace the native spline without
    // freeing it.
    if (RsRecordIsPrepared(record) || RsRecordGetNative(record) != nullptr)
        return R0_SPLINE_ALREADY_PREPARED;
    if (bytes < RECORD_HEADER + R0_SPLINE_STORED_HEADER)
        return Refuse("shorter than its header");
    uint8_t* base = reinterpret_cast<uint8_t*>(record);
    const uint8_t* header = base + RECORD_HEADER;
    const uint32_t flags = RsReadU32(header + R0_SPLINE_STORED_FLAGS);
    const uint32_t count = RsReadU32(header + R0_SPLINE_STORED_COUNT);
    const uint32_t keysAt = RsReadU32(header + R0_SPLINE_STORED_KEYS);
    const uint32_t eventsAt = RsReadU32(header + R0_SPLINE_STORED_EVENTS);
    const bool positions = (flags & R0_SPLINE_POSITIONS) != 0;
    const bool orientations = (flags & R0_SPLINE_ORIENTATIONS) != 0;
    // Everything is checked before anything is made.
    if (count > 0 && !Inside(keysAt, uint64_t(count) * R0_SPLINE_STORED_KEY, bytes))
        return Refuse("the key array leaves the record");
    // The array check before this loop multiplies in 64 bits: a count of 0x10000001 times 16 would
    // wrap to 16 in 32 bits. Once it has passed, i * 16 cannot overflow.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* key = base + keysAt + i * R0_SPLINE_STORED_KEY;
        // A non-zero offset is checked even when the flag is off, because the filling loop below
        // goes by the offsets alone. With the flag on, offset 0 is refused too, so each key of
        // such a spline ends up with its record.
        const uint32_t positionAt = RsReadU32(key);
        const uint32_t orientationAt = RsReadU32(key + 4);
        // A spline whose keys have positions (orientations) reads every
        // key's record.
        if ((positionAt != 0 || positions) && !Inside(positionAt, R0_SPLINE_STORED_POSITION, bytes))
            return Refuse("a position record leaves the record");
        if ((orientationAt != 0 || orientations) &&
            !Inside(orientationAt, R0_SPLINE_STORED_ORIENTATION, bytes))
            return Refuse("an orientation record leaves the record");
    }

    R0Spline* spline = new (std::nothrow) R0Spline{};
    if (spline == nullptr)
        return OB_ERROR_NO_MEMORY;
    // The flag is cleared whatever the record says, since this spline belongs to the record and is
    // freed by FreeNative, not by the operations for engine-made splines.
    spline->flags = flags & ~R0_SPLINE_ENGINE_MADE;
    spline->keyCount = count;
    spline->length = ReadFloat(header + R0_SPLINE_STORED_LENGTH);
    spline->unused = RsReadU32(header + 12);
    spline->speed = ReadFloat(header + R0_SPLINE_STORED_SPEED);
    // The stored current parameter is not read; a prepared spline starts at 0.
    spline->current = 0.0f;
    if (count > 0) {
        // Both blocks get one entry per key, even for keys without such a record, so that key i's
        // data sits at index i.
        spline->keys = new (std::nothrow) R0SplineKey[count]{};
        spline->positionBlock = new (std::nothrow) R0SplinePosition[count]{};
        spline->orientationBlock = new (std::nothrow) R0SplineOrientation[count]{};
        if (spline->keys == nullptr || spline->positionBlock == nullptr ||
            spline->orientationBlock == nullptr) {
            FreeNative(spline);
            return OB_ERROR_NO_MEMORY;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* stored = base + keysAt + i * R0_SPLINE_STORED_KEY;
        const uint32_t positionAt = RsReadU32(stored);
        const uint32_t orientationAt = RsReadU32(stored + 4);
        R0SplineKey& key = spline->keys[i];
        key.parameter = ReadFloat(stored + 8);
        key.inverseSpan = ReadFloat(stored + 12);
        // Offset 0 leaves the key's pointer null. Keys that name the same stored record each get a
        // copy of their own.
        if (positionAt != 0) {
            key.position = &spline->positionBlock[i];
            key.position->position = ReadVector(base + positionAt);
            key.position->inTangent = ReadVector(base + positionAt + 12);
            key.position->outTangent = ReadVector(base + positionAt + 24);
        }
        if (orientationAt != 0) {
            key.orientation = &spline->orientationBlock[i];
            key.orientation->quaternion = ReadQuat(base + orientationAt);
            key.orientation->tangent = ReadQuat(base + orientationAt + 16);
        }
    }
    const int32_t events = ReadEvents(base, eventsAt, bytes, &spline->events);
    if (events < 0) {
        FreeNative(spline);
        return events;
    }
    // The spline is attached only once everything has succeeded, so a failed preparation leaves
    // the record without a native spline.
    RsRecordSetNative(record, spline);
    return 0;
}

R0Spline* R0SplineFromResource(const RsRecord* record) {
    if (record == nullptr)
        return nullptr;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(record);
    // The kind is tested before the cast because the native pointer has no type of its own.
    if (header[offsetof(RsRecord, kind)] != RS_RECORD_SPLINE || !RsRecordIsPrepared(record))
        return nullptr;
    return static_cast<R0Spline*>(RsRecordGetNative(record));
}
