/*
 * Turns a stored bounds record into a native volume with a linked list of keyed sub-volumes, and
 * builds, edits and queries such volumes at run time. Preparation checks the sub-volume chain and
 * the embedded geometry first, then allocates, prepares the geometry, and last of all writes to
 * the volume's bytes and attaches the native volume. Queries take a key: the whole-volume key
 * reads the volume's own fields, another key searches the list. The owned flag separates the two
 * lifetimes: a record's volume shares one block with its sub-volumes, while a run-time volume has
 * a separate allocation for each, which destruction frees one by one.
 */
#include "engine/graphics/r0_bounds.h"

#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_world_sectors.h"

#include <cstring>
#include <new>
#include <set>

namespace {

constexpr uint32_t kHeader = sizeof(RsRecord);
constexpr uint32_t kVolume = sizeof(R0BoundsStored);
constexpr uint32_t kKey = sizeof(R0BoundsKeyStored);

// Keeps the low 16 bits as a signed value, so 0xFFFF becomes -1 and 0x10005 becomes 5. Every
// comparison with a stored key goes through this, or two spellings of the same key would not
// match.
int16_t KeyOf(int32_t key) {
    return static_cast<int16_t>(key);
}

bool IsWhole(int32_t key) {
    return KeyOf(key) == R0_BOUNDS_WHOLE;
}

// Record kinds that have a preparation of their own.
bool KindIsPrepared(uint8_t kind) {
    // The listed kinds are refused as finer geometry, and so is any number at or past the kind
    // count.
    switch (kind) {
    case 0:
    case 2:
    case 4:
    case 6:
    case 13:
        return false;
    default:
        return kind < RS_RECORD_KIND_COUNT;
    }
}

MpVector3D Vec(const float v[3]) {
    return MpVector3D(v[0], v[1], v[2]);
}

// The sub-volume offsets (from the record's first byte) of the chain that
// starts `first` bytes after the volume, each checked to lie inside the
// record with room for its 52 bytes and to be visited once. False for a
// chain that fails.
bool WalkKeys(const uint8_t* bytes, uint32_t size, uint32_t first, std::set<uint64_t>* seen,
              uint64_t* order, uint32_t room, uint32_t* count) {
    *count = 0;
    if (first == 0)
        return true;
    // Signed 64-bit, because a link may be negative and point backwards; neither the sum nor the
    // range test can then wrap in 32 bits.
    int64_t at = int64_t(kHeader) + int64_t(first);
    for (;;) {
        // The lower bound matters for backward links. It is tested first, so the cast to unsigned
        // never sees a negative offset.
        if (at < int64_t(kHeader) || uint64_t(at) + kKey > size)
            return false;
        // An offset met twice means the chain loops. With a first offset of 60 and links of 52
        // then -52, the walk visits 60 and 112, returns to 60 and fails here instead of running
        // forever.
        if (!seen->insert(uint64_t(at)).second)
            return false;
        // Counting goes on without an array or past its room, so one call can measure the chain
        // and a second one record it.
        if (order != nullptr && *count < room)
            order[*count] = uint64_t(at);
        ++*count;
        R0BoundsKeyStored stored;
        // Copied out rather than read in place, since a sub-volume may start at any byte and need
        // not be aligned for floats.
        std::memcpy(&stored, bytes + at, kKey);
        if (stored.next == 0)
            return true;
        at += stored.next;
    }
}

// Copies everything but the link: the stored one is a byte offset, while the native one is a
// pointer the caller sets.
void CopyShape(const R0BoundsKeyStored& from, R0BoundsKey* to) {
    to->min = Vec(from.min);
    to->max = Vec(from.max);
    to->centre = Vec(from.centre);
    to->radius = from.radius;
    to->secondRadius = from.secondRadius;
    to->key = from.key;
    to->kind = from.kind;
}

// A run-time sub-volume from the heap of the volume it joins.
R0BoundsKey* NewKey(const R0Bounds* volume) {
    uint32_t heap = R0MemGetBlockHeap(volume);
    // A block heap of 255 is taken as no usable answer, and the current heap serves instead.
    if (heap == 255)
        heap = R0MemGetCurrentHeap();
    void* block = R0MemAllocZeroedFromHeap(sizeof(R0BoundsKey), heap);
    // Constructing in the zeroed block applies the member defaults; the caller still has to link
    // the sub-volume in.
    return block != nullptr ? new (block) R0BoundsKey() : nullptr;
}

} // namespace

int32_t R0BoundsPrepare(RsRecord* record, uint32_t bytes) {
    if (record == nullptr || bytes < kHeader + kVolume)
        return RS_ERR_CONVERT;
    uint8_t* raw = reinterpret_cast<uint8_t*>(record);
    R0BoundsStored stored;
    // Works on a copy of the volume's bytes, which goes back into the record only after the last
    // failure exit.
    std::memcpy(&stored, raw + kHeader, kVolume);

    // The finer geometry: a whole record of a prepared kind, behind the volume.
    RsRecord* geometry = nullptr;
    if (stored.geometry != 0) {
        const uint64_t at = uint64_t(kHeader) + stored.geometry;
        // The geometry may not overlap the volume itself, and its header must fit in the record
        // before the kind byte is read from it.
        if (stored.geometry < kVolume || at + kHeader > bytes)
            return RS_ERR_CONVERT;
        geometry = reinterpret_cast<RsRecord*>(raw + at);
        if (!KindIsPrepared(raw[at + offsetof(RsRecord, kind)]) ||
            RsRecordClaimedBytes(geometry) > bytes - at)
            return RS_ERR_CONVERT;
    }

    std::set<uint64_t> seen;
    uint32_t count = 0;
    if (!WalkKeys(raw, bytes, stored.firstKey, &seen, nullptr, 0, &count))
        return RS_ERR_CONVERT;
    // The chain again, in order, now that its length is known.
    uint64_t* order = count > 0 ? new (std::nothrow) uint64_t[count] : nullptr;
    if (count > 0 && order == nullptr)
        return RS_ERR_NO_MEMORY;
    // The set still holds every offset of the first walk; left filled, it would make the second
    // walk fail at its first sub-volume.
    seen.clear();
    WalkKeys(raw, bytes, stored.firstKey, &seen, order, count, &count);

    // One block holds the volume followed by its sub-volumes, so these must never be freed singly.
    const size_t total = sizeof(R0Bounds) + size_t(count) * sizeof(R0BoundsKey);
    void* block = R0MemAllocZeroed(uint32_t(total));
    if (block == nullptr) {
        delete[] order;
        return RS_ERR_NO_MEMORY;
    }
    // Prepared only once the block is in hand, so running out of memory leaves the geometry
    // untouched. A failure here gives the block back.
    if (geometry != nullptr && RsRecordPrepare(geometry) < 0) {
        R0MemFree(block);
        delete[] order;
        return RS_ERR_CONVERT;
    }

    if (stored.min[0] > stored.max[0]) {
        const float x = stored.min[0];
        stored.min[0] = stored.max[0];
        stored.max[0] = x;
    }
    stored.owned = 0;
    std::memcpy(raw + kHeader, &stored, kVolume);

    R0Bounds* volume = new (block) R0Bounds();
    volume->min = Vec(stored.min);
    volume->max = Vec(stored.max);
    volume->centre = Vec(stored.centre);
    volume->radius = stored.radius;
    volume->secondRadius = stored.secondRadius;
    volume->geometry = geometry;
    volume->kind = stored.kind;
    // The lookup comes after the geometry's own preparation. A null result is not final: the
    // getters look again when the cached pointer is null.
    if (geometry != nullptr && volume->kind == R0_BOUNDS_HEIGHTFIELD)
        volume->grid = ClGridFromResource(geometry);
    if (geometry != nullptr && volume->kind == R0_BOUNDS_SECTORS)
        volume->sectors = ObWorldSectorsFromResource(geometry);
    R0BoundsKey* keys =
        reinterpret_cast<R0BoundsKey*>(static_cast<uint8_t*>(block) + sizeof(R0Bounds));
    // Points at the link to fill next, first the volume's head and then each sub-volume's next, so
    // the list keeps the chain's order.
    R0BoundsKey** link = &volume->keys;
    for (uint32_t i = 0; i < count; ++i) {
        R0BoundsKey* key = new (&keys[i]) R0BoundsKey();
        R0BoundsKeyStored from;
        std::memcpy(&from, raw + order[i], kKey);
        CopyShape(from, key);
        *link = key;
        link = &key->next;
    }
    delete[] order;
    RsRecordSetNative(record, volume);
    return 0;
}

int32_t R0BoundsPrepareRecord(RsRecord* record) {
    if (record == nullptr)
        return RS_ERR_CONVERT;
    if (RsRecordIsPrepared(record))
        return R0_BOUNDS_PREPARED_ALREADY;
    const int32_t result = RsRecordPrepare(record);
    // Positive results are folded into 0; failures pass through unchanged.
    return result < 0 ? result : 0;
}

R0Bounds* R0BoundsFromRecord(const RsRecord* record) {
    if (record == nullptr || !RsRecordIsPrepared(record))
        return nullptr;
    // The cast does not check the record's kind, so the caller must pass a bounds record.
    return static_cast<R0Bounds*>(RsRecordGetNative(record));
}

R0Bounds* R0BoundsCreate() {
    void* block = R0MemAllocZeroed(sizeof(R0Bounds));
    if (block == nullptr)
        return nullptr;
    R0Bounds* volume = new (block) R0Bounds();
    // This mark is what lets R0BoundsDestroy free the volume and R0BoundsAddKey append to it.
    volume->owned = 1;
    return volume;
}

void R0BoundsDestroy(R0Bounds* volume) {
    if (volume == nullptr || volume->owned == 0)
        return;
    for (R0BoundsKey* key = volume->keys; key != nullptr;) {
        // The link is read before its sub-volume is freed.
        R0BoundsKey* next = key->next;
        R0MemFree(key);
        key = next;
    }
    // An owned volume also owns its geometry record, so a record still used elsewhere must not be
    // put there.
    R0MemFree(volume->geometry);
    R0MemFree(volume);
}

int32_t R0BoundsSetSphere(R0Bounds* volume, const MpVector3D* centre, float radius, int32_t key) {
    if (volume == nullptr || centre == nullptr)
        return R0_BOUNDS_ERR_ARGUMENT;
    if (IsWhole(key)) {
        volume->centre = *centre;
        volume->radius = radius;
        volume->secondRadius = radius;
        volume->kind = R0_BOUNDS_SPHERE;
        // Needs the kind set beforehand, since the update chooses by it which fields to derive.
        R0BoundsUpdate(volume);
        return 0;
    }
    // Null here means no memory, or a record's volume that lacks the key; both report the memory
    // error.
    R0BoundsKey* sub = R0BoundsAddKey(volume, R0_BOUNDS_SPHERE, key);
    if (sub == nullptr)
        return RS_ERR_NO_MEMORY;
    sub->centre = *centre;
    sub->radius = radius;
    sub->secondRadius = radius;
    return 0;
}

void R0BoundsUpdate(R0Bounds* volume) {
    if (volume == nullptr)
        return;
    switch (volume->kind) {
    case R0_BOUNDS_SPHERE: {
        const R0Sphere sphere{volume->centre, volume->radius};
        ClAxisBox box;
        ClSphereToBox(&sphere, &box);
        volume->min = box.min;
        volume->max = box.max;
        break;
    }
    case R0_BOUNDS_BOX:
    // An oriented box is measured in its own frame, like a plain box; no rotation enters here.
    case R0_BOUNDS_ORIENTED_BOX: {
        const ClAxisBox box{volume->min, volume->max};
        R0Sphere sphere;
        ClBoxToSphere(&box, &sphere);
        volume->centre = sphere.centre;
        volume->radius = sphere.radius;
        volume->secondRadius = sphere.radius;
        break;
    }
    case R0_BOUNDS_ELLIPSOID: {
        // The second radius runs along y: radius 2 and second radius 5 about the origin give a box
        // from (-2, -5, -2) to (2, 5, 2).
        const MpVector3D extent(volume->radius, volume->secondRadius, volume->radius);
        volume->min = volume->centre - extent;
        volume->max = volume->centre + extent;
        break;
    }
    case R0_BOUNDS_SECTORS: {
        const ObWorldSectors* tree = R0BoundsGetSectors(volume);
        // Without a tree the previous sphere and box stay.
        if (tree == nullptr)
            break;
        ObWorldSectorsGetSphere(tree, &volume->centre, &volume->radius);
        volume->secondRadius = volume->radius;
        ObWorldSectorsGetBox(tree, &volume->min, &volume->max);
        break;
    }
    // Other kinds, heightfields and models among them, keep the shape they have.
    default:
        break;
    }
}

uint8_t R0BoundsGetKind(const R0Bounds* volume, int32_t key) {
    if (volume == nullptr)
        return R0_BOUNDS_NONE;
    if (IsWhole(key))
        return volume->kind;
    const R0BoundsKey* sub = R0BoundsFindKey(volume, key);
    return sub != nullptr ? sub->kind : uint8_t(R0_BOUNDS_NONE);
}

int32_t R0BoundsGetBox(const R0Bounds* volume, int32_t key, MpVector3D* outMin,
                       MpVector3D* outMax) {
    if (volume == nullptr)
        return 1;
    const MpVector3D* min = &volume->min;
    const MpVector3D* max = &volume->max;
    if (!IsWhole(key)) {
        const R0BoundsKey* sub = R0BoundsFindKey(volume, key);
        // Leaves before any output is written, so a caller's defaults survive a missing key.
        if (sub == nullptr)
            return 1;
        min = &sub->min;
        max = &sub->max;
    }
    if (outMin != nullptr)
        *outMin = *min;
    if (outMax != nullptr)
        *outMax = *max;
    return 0;
}

int32_t R0BoundsGetSphere(const R0Bounds* volume, int32_t key, float* outRadius,
                          float* outSecondRadius, MpVector3D* outCentre) {
    if (volume == nullptr)
        return 1;
    float radius = volume->radius;
    float second = volume->secondRadius;
    const MpVector3D* centre = &volume->centre;
    if (!IsWhole(key)) {
        const R0BoundsKey* sub = R0BoundsFindKey(volume, key);
        if (sub == nullptr)
            return 1;
        radius = sub->radius;
        second = sub->secondRadius;
        centre = &sub->centre;
    }
    if (outRadius != nullptr)
        *outRadius = radius;
    if (outSecondRadius != nullptr)
        *outSecondRadius = second;
    if (outCentre != nullptr)
        *outCentre = *centre;
    return 0;
}

R0BoundsKey* R0BoundsFindKey(const R0Bounds* volume, int32_t key) {
    if (volume == nullptr)
        return nullptr;
    // A linear search in list order; should a record hold the same key twice, the earlier
    // sub-volume answers.
    for (R0BoundsKey* sub = volume->keys; sub != nullptr; sub = sub->next)
        if (sub->key == KeyOf(key))
            return sub;
    return nullptr;
}

R0BoundsKey* R0BoundsAddKey(R0Bounds* volume, uint8_t kind, int32_t key) {
    if (volume == nullptr || IsWhole(key))
        return nullptr;
    // Walking the links rather than the sub-volumes leaves this at the tail's empty link, so
    // appending to an empty list needs no special case.
    R0BoundsKey** link = &volume->keys;
    while (*link != nullptr) {
        if ((*link)->key == KeyOf(key)) {
            (*link)->kind = kind;
            return *link;
        }
        link = &(*link)->next;
    }
    // A record's sub-volumes are shared by every object made from it and
    // stay as stored.
    if (volume->owned == 0)
        return nullptr;
    R0BoundsKey* sub = NewKey(volume);
    if (sub == nullptr)
        return nullptr;
    sub->key = KeyOf(key);
    sub->kind = kind;
    *link = sub;
    return sub;
}

ClGrid* R0BoundsGetHeightfield(const R0Bounds* volume) {
    if (volume == nullptr || volume->kind != R0_BOUNDS_HEIGHTFIELD || volume->geometry == nullptr)
        return nullptr;
    return volume->grid != nullptr ? volume->grid : ClGridFromResource(volume->geometry);
}

ObWorldSectors* R0BoundsGetSectors(const R0Bounds* volume) {
    if (volume == nullptr || volume->kind != R0_BOUNDS_SECTORS || volume->geometry == nullptr)
        return nullptr;
    return volume->sectors != nullptr ? volume->sectors
                                      : ObWorldSectorsFromResource(volume->geometry);
}

void R0BoundsDescribe(const R0Bounds* volume, R0BoundsDescription* out) {
    if (out == nullptr)
        return;
    // Cleared before the volume is tested, so a null volume gives an all-zero description of kind
    // 0.
    std::memset(out, 0, sizeof(*out));
    if (volume == nullptr)
        return;
    out->kind = volume->kind;
    const MpVector3D* from[3] = {&volume->min, &volume->max, &volume->centre};
    float* to[3] = {out->min, out->max, out->centre};
    for (int i = 0; i < 3; ++i) {
        to[i][0] = from[i]->x;
        to[i][1] = from[i]->y;
        to[i][2] = from[i]->z;
    }
    out->radius = volume->radius;
    out->secondRadius = volume->secondRadius;
}
