// Writes character libraries in memory, scrambling member names with the
// library's generator.
#pragma once

#include "engine/render/pr_char_library.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds the library by appending: the constructor writes a 21-byte header (version, a zero byte,
// seed, 15 bytes of text) and each Member call adds a complete entry, so members lie in call
// order. Bytes gives the live buffer, which a test can alter in place.
class LibraryWriter {
  public:
    explicit LibraryWriter(uint8_t version = 4, uint32_t seed = 0x1234567u) : version_(version) {
        bytes_.push_back(version);
        bytes_.push_back(0);
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(uint8_t(seed >> (8 * i)));
        const char text[15] = "test library";
        bytes_.insert(bytes_.end(), text, text + 15);
        seed_ = seed;
    }

    // A member; nameLength overrides the stored length byte when not -1.
    LibraryWriter& Member(const std::string& name, const std::vector<uint8_t>& data,
                          int32_t nameLength = -1) {
        // The name field has a fixed width chosen by version; longer names are cut to it and
        // shorter ones padded with zeros.
        const size_t field = version_ == 4 ? 121 : 14;
        bytes_.push_back(uint8_t(nameLength == -1 ? int32_t(name.size()) : nameLength));
        // Restarts from the seed for each member, so a name's scrambling doesn't depend on the
        // members before it. The padding is scrambled too.
        int32_t state = int32_t(seed_);
        for (size_t i = 0; i < field; ++i) {
            uint8_t c = i < name.size() ? uint8_t(name[i]) : 0;
            bytes_.push_back(uint8_t(c + CHR_NextNameOffset(&state)));
        }
        uint32_t size = uint32_t(data.size());
        // Low half first, each half low byte first: size 0x12345 is stored as 45 23 01 00.
        for (uint32_t half : {size & 0xFFFF, size >> 16}) {
            bytes_.push_back(uint8_t(half));
            bytes_.push_back(uint8_t(half >> 8));
        }
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    LibraryWriter& Member(const std::string& name, const std::string& text,
                          int32_t nameLength = -1) {
        return Member(name, std::vector<uint8_t>(text.begin(), text.end()), nameLength);
    }

    std::vector<uint8_t>& Bytes() { return bytes_; }

  private:
    uint8_t version_;
    uint32_t seed_;
    std::vector<uint8_t> bytes_;
};
