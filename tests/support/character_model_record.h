// Character libraries for model records of kind 16: type "HERO" (or the
// name given) with two parts, a skinned body (one triangle on the bones
// Root at the origin, Spine 5 above it, Head 3 above the spine; motions
// idle, frames 4 to 10, and walk, 20 to 30) and a hat that is not shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace character_record {

// The type's definition script; `extra` goes after the layer count.
std::string Definition(const std::string& extra = "");
// The library with the definition as the type's script, word-padded;
// without `bones` it lacks the bones file the body names.
std::vector<uint8_t> Library(const std::string& type, const std::string& definition,
                             bool bones = true);

// A bone of a bones object: its initial translation and its links (-1 none).
struct Bone {
    std::string name;
    float x, y, z;
    int32_t child, sibling, parent;
};
std::vector<uint8_t> BonesObject(const std::vector<Bone>& bones);

// Bone motion files ("ANB"): per motion, per bone, its keys.
struct AnbRotation {
    int32_t time;
    float x, y, z, w;
};
struct AnbVector {
    int32_t time;
    float x, y, z;
};
struct AnbBone {
    std::vector<AnbRotation> rotations;
    std::vector<AnbVector> positions;
    std::vector<AnbVector> scales;
};
struct AnbMotion {
    std::string name;
    std::vector<AnbBone> bones;
};
std::vector<uint8_t> AnbFile(const std::vector<AnbMotion>& motions);

// The library with its parts replaced where given: the motion definitions
// (member "HERO.MOT"), the bones object ("BONES.PRO") and a bone motion
// file (member "HERO.ANB", named by the definition's ANIM_FILE).
struct LibraryParts {
    std::string motions;
    std::vector<uint8_t> bones;
    std::vector<uint8_t> anb;
};
std::vector<uint8_t> Library(const std::string& type, const std::string& definition,
                             const LibraryParts& parts);

} // namespace character_record
