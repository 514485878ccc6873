// Bone motion files ("ANB").
//
// Layout read (little-endian, packed):
//   "ANB" (3 bytes), u32 motion count, then per motion:
//     char name[64], u32 bone count, u32 value, then per bone:
//       u32 n, n rotation keys {s32 time, f32 x, y, z, w}    (20 bytes each)
//       u32 n, n position keys {s32 time, f32 x, y, z}       (16 bytes each)
//       u32 n, n scale keys    {s32 time, f32 x, y, z}       (16 bytes each)
//       u32 value
// Every count is checked against the bytes left before its array is made.
#include "engine/render/pr_char.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/r0_memfile.h"

#include <cstring>

namespace {

constexpr uint32_t ROTATION_KEY = 20, VECTOR_KEY = 16;

// Reads what the file declares, checking every count against the bytes
// left before anything is allocated.
struct AnbReader {
    R0MemFile* file;
    bool failed = false;

    uint32_t Left() const { return file->size - file->position; }
    void Read(void* out, uint32_t n) {
        if (failed || n > Left()) {
            failed = true;
            std::memset(out, 0, n);
            return;
        }
        R0MemFileRead(out, n, 1, file);
    }
    uint32_t U32() {
        uint32_t v;
        Read(&v, 4);
        return v;
    }
    // count records of size bytes, or null (and failed) when they do not fit.
    template <class T> T* Array(uint32_t count, uint32_t size) {
        if (failed || uint64_t(count) * size > Left()) {
            failed = true;
            return nullptr;
        }
        if (count == 0)
            return nullptr;
        auto* a = static_cast<T*>(PR_MemAlloc(uint32_t(sizeof(T)) * count));
        if (a == nullptr) {
            failed = true;
            return nullptr;
        }
        std::memset(static_cast<void*>(a), 0, sizeof(T) * count);
        return a;
    }
    template <class Key> Key* Keys(int32_t* count, uint32_t size, int32_t* largest) {
        uint32_t n = U32();
        Key* keys = Array<Key>(n, size);
        if (failed)
            return nullptr;
        *count = int32_t(n);
        for (uint32_t i = 0; i < n; ++i)
            Read(&keys[i], size);
        if (*count > *largest)
            *largest = *count;
        return keys;
    }
};

static_assert(sizeof(CHR_RotationKey) == 20 && sizeof(CHR_VectorKey) == 16);

} // namespace

void CHR_FreeBoneMotions(CHR_BoneMotionSet* set) {
    if (set == nullptr)
        return;
    for (int32_t m = 0; m < set->count && set->motions != nullptr; ++m) {
        CHR_BoneMotion& motion = set->motions[m];
        for (int32_t b = 0; b < motion.boneCount && motion.bones != nullptr; ++b) {
            CHR_BoneTrack& t = motion.bones[b];
            for (void* p : {static_cast<void*>(t.rotations), static_cast<void*>(t.positions),
                            static_cast<void*>(t.scales)})
                if (p != nullptr)
                    PR_MemFree(p);
        }
        if (motion.bones != nullptr)
            PR_MemFree(motion.bones);
    }
    if (set->motions != nullptr)
        PR_MemFree(set->motions);
    PR_MemFree(set);
}

CHR_BoneMotionSet* CHR_ReadBoneMotions(const char* name, int32_t maxCounts[3]) {
    maxCounts[0] = maxCounts[1] = maxCounts[2] = 0;
    R0MemFile* file = PR_FileLoad(name);
    if (file == nullptr) {
        PR_Error(-12, "File open failed", name);
        return nullptr;
    }
    AnbReader r{file};
    char magic[3];
    r.Read(magic, 3);
    if (r.failed || std::memcmp(magic, "ANB", 3) != 0) {
        R0MemFileClose(file);
        PR_Error(-12, "Incorrect Motion data file", name);
        return nullptr;
    }
    auto* set = static_cast<CHR_BoneMotionSet*>(PR_MemAlloc(sizeof(CHR_BoneMotionSet)));
    if (set == nullptr) {
        R0MemFileClose(file);
        return nullptr;
    }
    std::memset(set, 0, sizeof *set);
    // A motion takes at least 72 bytes, a bone 16.
    uint32_t count = r.U32();
    set->motions = r.Array<CHR_BoneMotion>(count, 72);
    if (!r.failed)
        set->count = int32_t(count);
    for (int32_t m = 0; m < set->count && !r.failed; ++m) {
        CHR_BoneMotion& motion = set->motions[m];
        r.Read(motion.name, 64);
        motion.name[CHR_NAME - 1] = '\0';
        uint32_t bones = r.U32();
        motion.value = r.U32();
        motion.bones = r.Array<CHR_BoneTrack>(bones, 16);
        if (r.failed)
            break;
        motion.boneCount = int32_t(bones);
        for (uint32_t b = 0; b < bones && !r.failed; ++b) {
            CHR_BoneTrack& t = motion.bones[b];
            t.rotations = r.Keys<CHR_RotationKey>(&t.rotationCount, ROTATION_KEY, &maxCounts[0]);
            t.positions = r.Keys<CHR_VectorKey>(&t.positionCount, VECTOR_KEY, &maxCounts[1]);
            t.scales = r.Keys<CHR_VectorKey>(&t.scaleCount, VECTOR_KEY, &maxCounts[2]);
            t.value = r.U32();
        }
    }
    R0MemFileClose(file);
    if (r.failed) {
        CHR_FreeBoneMotions(set);
        maxCounts[0] = maxCounts[1] = maxCounts[2] = 0;
        PR_Error(-12, "Incorrect Motion data file", name);
        return nullptr;
    }
    return set;
}
