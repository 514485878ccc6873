// Mask records as the content tools store them: the record header, the
// 24-byte bitmap header with the pixel offset, then raw rows or a
// run-length stream.
#pragma once

#include <cstdint>
#include <vector>

// A mask record of width x height whose pixel data is `data` (raw rows, or
// with compressed the stream as given). The offset and depth words may be
// overridden to build broken records.
std::vector<uint8_t> MaskRecord(uint32_t width, uint32_t height, const std::vector<uint8_t>& data,
                                bool compressed, uint32_t depth = 8, uint32_t offset = 32);
