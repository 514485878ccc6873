// Writes small animated-cursor images (RIFF "ACON") for cursor tests.
#pragma once

#include <cstdint>
#include <vector>

// An image with an "anih" header and the given number of "icon" frames of a
// few bytes each inside a "LIST"/"fram" chunk.
std::vector<uint8_t> WriteAnimatedCursor(int frames);
