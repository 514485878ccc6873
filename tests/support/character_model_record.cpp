// Character libraries for model records of kind 16.
#include "tests/support/character_model_record.h"

#include "tests/support/character_library_writer.h"
#include "tools/content/chunk_writer.h"

namespace character_record {
namespace {

// One triangle segment with corners (0, 0, 0), (10, 0, 0), (0, 10, 0) and
// the object's box x -1 to 2, y 0 to 4, z 0 to 4 (shifted by `shift` in x).
std::vector<uint8_t> MeshFile(const std::string& name, float shift = 0) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    w.ChunkName(0x1010, name);
    objfile::Vertices(w, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    objfile::Faces(w, {objfile::Face{}});
    w.End();
    w.Begin(0x3010).F32(-1 + shift).F32(2 + shift).F32(0).F32(4).F32(0).F32(4);
    w.Zeros(244 - 24).End();
    w.End();
    return w.Bytes();
}

// A segment's initial matrix: identity with the translation.
void Initial(ChunkWriter& w, float x, float y, float z) {
    w.Begin(0x1F10);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    for (float v : m)
        w.F32(v);
    w.End();
}

// Root at the origin, Spine 5 above it, Head 3 above the spine.
std::vector<uint8_t> BonesFile() {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(3);
    w.ChunkName(0x1010, "Root");
    Initial(w, 0, 0, 0);
    objfile::Hierarchy(w, 1, -1, -1);
    w.ChunkName(0x1010, "Spine");
    Initial(w, 0, 5, 0);
    objfile::Hierarchy(w, 2, -1, 0);
    w.ChunkName(0x1010, "Head");
    Initial(w, 0, 3, 0);
    objfile::Hierarchy(w, -1, -1, 1);
    w.End().End();
    return w.Bytes();
}

// Corner 0 on the root, corner 1 on the spine at (10, -5, 0) of its space,
// corner 2 on the head at (0, 2, 0): posed, the corners stay where the
// mesh has them.
std::vector<uint8_t> WeightFile() {
    ChunkWriter w;
    w.U32(1).U32(3);
    w.U32(1).U32(0).F32(0).F32(0).F32(0).F32(1);
    w.U32(2).U32(1).F32(10).F32(-5).F32(0).F32(0.8f).U32(2).F32(10).F32(-8).F32(0).F32(0.2f);
    w.U32(1).U32(2).F32(0).F32(2).F32(0).F32(1);
    return w.Bytes();
}

const char* const kMotions = "NUM_MOTIONS 2\n"
                             "MOTION 0\n"
                             "MOTION_NAME idle\n"
                             "MOTION_FRAMES 4 10\n"
                             "MOTION 1\n"
                             "MOTION_NAME walk\n"
                             "MOTION_FRAMES 20 30\n"
                             "end\n";

} // namespace

// Two parts: a skinned body and a hat that is not shown.
std::string Definition(const std::string& extra) {
    return "NUM_LAYERS 2\n" + extra +
           "MESH_LAYER 0\n"
           "LAYER_ACTIVE 1\n"
           "ANIMATION_TYPE ANB\n"
           "MESH_FILE body.pro\n"
           "BONES_FILE bones.pro\n"
           "MOT_FILE hero.mot\n"
           "WEIGHT_FILE body.wgt\n"
           "MESH_LAYER 1\n"
           "MESH_FILE hat.pro\n"
           "end\n";
}

std::vector<uint8_t> BonesObject(const std::vector<Bone>& bones) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(uint32_t(bones.size()));
    for (const Bone& bone : bones) {
        w.ChunkName(0x1010, bone.name);
        Initial(w, bone.x, bone.y, bone.z);
        objfile::Hierarchy(w, bone.child, bone.sibling, bone.parent);
    }
    w.End().End();
    return w.Bytes();
}

std::vector<uint8_t> AnbFile(const std::vector<AnbMotion>& motions) {
    ChunkWriter w;
    w.U8('A').U8('N').U8('B').U32(uint32_t(motions.size()));
    for (const AnbMotion& motion : motions) {
        char name[64] = {};
        motion.name.copy(name, 63);
        for (char c : name)
            w.U8(uint8_t(c));
        w.U32(uint32_t(motion.bones.size())).U32(0);
        for (const AnbBone& bone : motion.bones) {
            w.U32(uint32_t(bone.rotations.size()));
            for (const AnbRotation& k : bone.rotations)
                w.S32(k.time).F32(k.x).F32(k.y).F32(k.z).F32(k.w);
            for (const std::vector<AnbVector>* keys : {&bone.positions, &bone.scales}) {
                w.U32(uint32_t(keys->size()));
                for (const AnbVector& k : *keys)
                    w.S32(k.time).F32(k.x).F32(k.y).F32(k.z);
            }
            w.U32(0);
        }
    }
    return w.Bytes();
}

std::vector<uint8_t> Library(const std::string& type, const std::string& definition, bool bones) {
    return Library(type, definition,
                   bones ? LibraryParts{"", BonesFile(), {}} : LibraryParts{"", {}, {}});
}

std::vector<uint8_t> Library(const std::string& type, const std::string& definition,
                             const LibraryParts& parts) {
    LibraryWriter w;
    w.Member(type + ".SCR", definition)
        .Member("HERO.MOT", parts.motions.empty() ? std::string(kMotions) : parts.motions)
        .Member("BODY.PRO", MeshFile("body"))
        .Member("HAT.PRO", MeshFile("hat", 10))
        .Member("BODY.WGT", WeightFile());
    if (!parts.bones.empty())
        w.Member("BONES.PRO", parts.bones);
    if (!parts.anb.empty())
        w.Member("HERO.ANB", parts.anb);
    // Whole words, so the sections after it stay aligned (a short tail
    // holds no member).
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
    return bytes;
}

} // namespace character_record
