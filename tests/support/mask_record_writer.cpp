/*
 * Assembles a mask record by appending its words in order, in the host's byte order. The data is
 * copied without checks against the dimensions.
 */
#include "tests/support/mask_record_writer.h"

#include <cstring>

namespace {
void Put(std::vector<uint8_t>* bytes, uint32_t value) {
    uint8_t word[4];
    std::memcpy(word, &value, 4);
    bytes->insert(bytes->end(), word, word + 4);
}
} // namespace

std::vector<uint8_t> MaskRecord(uint32_t width, uint32_t height, const std::vector<uint8_t>& data,
                                bool compressed, uint32_t depth, uint32_t offset) {
    std::vector<uint8_t> bytes{14, uint8_t(compressed ? 1 : 0), 0, 0};
    // Counts what follows the first 8 bytes: 10 data bytes give 34.
    Put(&bytes, 24 + uint32_t(data.size()));
    for (uint32_t word : {width, height, depth, width, offset, 0u})
        Put(&bytes, word);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
