// Skins of character layers: weight files and "matrices.dat".
//
// Layouts read (little-endian):
//   weight file     u32 segment count, then per segment: u32 vertex count,
//                   then per vertex: u32 n and n influences of 20 bytes
//                   {u32 bone, f32 x, y, z, f32 weight}
//   "matrices.dat"  s32 count (a negative count is its magnitude), then
//                   count bone offset matrices of 16 f32 (64 bytes)
// Every count is checked against the bytes left before its array is made.
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/r0_memfile.h"

#include <cstring>

namespace {

// Builds a skin from a layer's weight file, adds the bone offset matrices and frees the whole.
// Both loaders read through a small checked reader whose failure flag stays set, so they can test
// it after a group of reads. Arrays start zeroed and their counts are stored only once the arrays
// exist, which lets CHR_FreeSkin take a half-built skin. The skin owns its weights, counts and
// offsets.
constexpr uint32_t INFLUENCE_RECORD = 20;
constexpr uint32_t MATRIX_RECORD = 64;

// After a failure U32 returns 0 and reads nothing more, so a loop already running finishes with
// zeros.
struct Reader {
    R0MemFile* file;
    bool failed = false;
    uint32_t Left() const { return file->size - file->position; }
    uint32_t U32() {
        uint32_t v = 0;
        if (failed || Left() < 4)
            failed = true;
        else
            R0MemFileRead(&v, 4, 1, file);
        return v;
    }
    bool Fits(uint32_t count, uint32_t size) {
        // The product is 64-bit: 0x40000000 records of 4 bytes would wrap to 0 in 32 bits and seem
        // to fit. An earlier failure also makes the result false, so a count of 0 from a failed
        // U32 is not accepted.
        if (uint64_t(count) * size > Left())
            failed = true;
        return !failed;
    }
    // Null has two meanings here: a count of 0 is no failure, but a failed allocation is. Callers
    // therefore test failed and not the pointer.
    void* Zeroed(uint32_t count, uint32_t size) {
        if (count == 0 || failed)
            return nullptr;
        void* p = PR_MemAlloc(count * size);
        if (p == nullptr)
            failed = true;
        else
            std::memset(p, 0, size_t(count) * size);
        return p;
    }
};

void ReadInfluence(Reader& r, PR_Influence& in) {
    in.bone = r.U32();
    for (float& c : in.position) {
        uint32_t bits = r.U32();
        std::memcpy(&c, &bits, 4);
    }
    uint32_t bits = r.U32();
    std::memcpy(&in.weight, &bits, 4);
}

} // namespace

// Frees from the inside out, as the weight arrays are reached through the tables freed last. Null
// tables and entries are skipped.
void CHR_FreeSkin(PR_Skin* skin) {
    if (skin == nullptr)
        return;
    for (int32_t s = 0; s < skin->segmentCount && skin->weights != nullptr; ++s) {
        PR_WeightEntry* entries = skin->weights[s];
        for (int32_t v = 0; entries != nullptr && v < skin->vertexCounts[s]; ++v)
            if (entries[v].influences != nullptr)
                PR_MemFree(entries[v].influences);
        if (entries != nullptr)
            PR_MemFree(entries);
    }
    for (void* p : {static_cast<void*>(skin->weights), static_cast<void*>(skin->vertexCounts),
                    static_cast<void*>(skin->offsets)})
        if (p != nullptr)
            PR_MemFree(p);
    PR_MemFree(skin);
}

// A missing file, or no memory for the skin itself, gives null without an error report. Later
// failures free the partial skin and report it. A file with zero segments gives a valid empty
// skin.
PR_Skin* CHR_ReadWeights(const char* name) {
    R0MemFile* file = PR_FileLoad(name);
    if (file == nullptr)
        return nullptr;
    Reader r{file};
    auto* skin = static_cast<PR_Skin*>(r.Zeroed(1, sizeof(PR_Skin)));
    if (skin == nullptr) {
        R0MemFileClose(file);
        return nullptr;
    }
    // Every segment takes at least its 4-byte count, every vertex 4 bytes.
    uint32_t segments = r.U32();
    if (r.Fits(segments, 4)) {
        skin->weights = static_cast<PR_WeightEntry**>(r.Zeroed(segments, sizeof(PR_WeightEntry*)));
        skin->vertexCounts = static_cast<int32_t*>(r.Zeroed(segments, sizeof(int32_t)));
        // Set only when both tables exist, because CHR_FreeSkin uses this count to index them.
        if (!r.failed)
            skin->segmentCount = int32_t(segments);
    }
    for (int32_t s = 0; s < skin->segmentCount && !r.failed; ++s) {
        uint32_t vertices = r.U32();
        if (!r.Fits(vertices, 4))
            break;
        skin->weights[s] = static_cast<PR_WeightEntry*>(r.Zeroed(vertices, sizeof(PR_WeightEntry)));
        if (r.failed)
            break;
        skin->vertexCounts[s] = int32_t(vertices);
        for (uint32_t v = 0; v < vertices && !r.failed; ++v) {
            PR_WeightEntry& e = skin->weights[s][v];
            uint32_t n = r.U32();
            if (!r.Fits(n, INFLUENCE_RECORD))
                break;
            e.influences = static_cast<PR_Influence*>(r.Zeroed(n, sizeof(PR_Influence)));
            if (r.failed)
                break;
            // Stored after the allocation so that count never exceeds the array. With n = 0 the
            // pointer stays null and the count 0.
            e.count = int32_t(n);
            for (uint32_t i = 0; i < n; ++i)
                ReadInfluence(r, e.influences[i]);
        }
    }
    R0MemFileClose(file);
    if (r.failed) {
        CHR_FreeSkin(skin);
        PR_Error(-12, "Error in file format", name);
        return nullptr;
    }
    return skin;
}

int32_t CHR_ReadBoneMatrices(PR_Skin* skin) {
    R0MemFile* file = PR_FileLoad("matrices.dat");
    if (file == nullptr)
        return PR_Error(-12, "Cannot open matrices.dat file", " ");
    Reader r{file};
    int32_t count = int32_t(r.U32());
    // A negative count is taken as its magnitude.
    uint32_t n = count < 0 ? 0u - uint32_t(count) : uint32_t(count);
    PR_Matrix* matrices = nullptr;
    if (r.Fits(n, MATRIX_RECORD)) {
        matrices = static_cast<PR_Matrix*>(r.Zeroed(n, sizeof(PR_Matrix)));
        if (matrices != nullptr)
            R0MemFileRead(matrices, MATRIX_RECORD, n, file);
    }
    R0MemFileClose(file);
    if (r.failed) {
        if (matrices != nullptr)
            PR_MemFree(matrices);
        return PR_Error(-12, "Error in file format", "matrices.dat");
    }
    // The skin is changed only after the file has passed, so a failure leaves its earlier offsets
    // and bone count in place. Without a skin the file is still checked and the matrices are
    // dropped.
    if (skin != nullptr) {
        if (skin->offsets != nullptr)
            PR_MemFree(skin->offsets);
        skin->offsets = matrices;
        skin->boneCount = int32_t(n);
    } else if (matrices != nullptr) {
        PR_MemFree(matrices);
    }
    return 0;
}
