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

} // namespace character_record
