/*
 * Generates test pictures and serialises them as BMP or TGA bytes in memory. Both writers push the
 * header first through the little-endian helpers, so the order of those pushes is the file layout.
 * They then map each stored row back to a picture row, swapping red and blue on the way. Header
 * fields such as compression are written as given and do not change how the pixels are encoded.
 */
#include "tests/support/image_file_writer.h"

#include <cstddef>

namespace {

void U16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

} // namespace

TestPicture TestPictureMake(uint32_t width, uint32_t height, bool opaque) {
    TestPicture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * width + x) * 4];
            // Channels wrap modulo 256. A step right adds 37 to red and a step down adds 11, so
            // adjacent pixels in a row or column differ and a flipped or shifted decode shows.
            px[0] = uint8_t(x * 37 + y * 11 + 5);
            px[1] = uint8_t(y * 53 + x * 3 + 17);
            px[2] = uint8_t((x + 1) * (y + 2) * 7);
            px[3] = opaque ? 255 : uint8_t(x * 29 + y * 71 + 1);
        }
    return p;
}

std::vector<uint8_t> BmpFileWrite(const BmpPicture& picture) {
    const uint32_t width = uint32_t(picture.width < 0 ? -picture.width : picture.width);
    const uint32_t height = uint32_t(picture.height < 0 ? -picture.height : picture.height);
    // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12
    // bytes, 9 of them used.
    const uint32_t rowBytes = (width * picture.bits + 31) / 32 * 4;
    const uint32_t entries = picture.bits <= 8 ? 1u << picture.bits : 0;
    // Pixels start after 14 + 40 header bytes and four bytes per palette entry, so at 1078 for 8
    // bits.
    const uint32_t offset = 54 + entries * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    U32(out, offset + rowBytes * height);
    U32(out, 0);
    U32(out, offset);
    U32(out, 40);
    U32(out, uint32_t(picture.width));
    U32(out, uint32_t(picture.height));
    U16(out, 1);
    U16(out, picture.bits);
    U32(out, picture.compression);
    U32(out, rowBytes * height);
    U32(out, 2835);
    U32(out, 2835);
    U32(out, entries);
    U32(out, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        // An entry needs its full triple: with 7 palette bytes, entries 0 and 1 are used and the
        // rest are black.
        const bool known = i * 3 + 2 < picture.palette.size();
        out.push_back(known ? picture.palette[i * 3 + 2] : 0);
        out.push_back(known ? picture.palette[i * 3 + 1] : 0);
        out.push_back(known ? picture.palette[i * 3 + 0] : 0);
        out.push_back(0);
    }
    for (uint32_t stored = 0; stored < height; ++stored) {
        const uint32_t y = picture.height < 0 ? stored : height - 1 - stored;
        std::vector<uint8_t> row(rowBytes, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            // A 16-bit or 3-bit picture still gets rows of the full size, but its rgba and indices
            // are not read.
            if ((picture.bits > 8 && picture.bits < 24) ||
                (picture.bits < 8 && 8 % picture.bits != 0))
                continue; // rows of zero bytes
            if (picture.bits >= 24) {
                const uint32_t bytes = picture.bits / 8u;
                row[x * bytes + 0] = picture.rgba[at * 4 + 2];
                row[x * bytes + 1] = picture.rgba[at * 4 + 1];
                row[x * bytes + 2] = picture.rgba[at * 4 + 0];
                if (bytes == 4)
                    row[x * bytes + 3] = picture.rgba[at * 4 + 3];
            } else {
                const uint32_t bit = x * picture.bits;
                const uint32_t value = picture.indices[at] & ((1u << picture.bits) - 1);
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. The OR relies on the row starting zeroed.
                row[bit / 8] |= uint8_t(value << (8 - picture.bits - bit % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> TgaFileWrite(const TgaPicture& picture) {
    std::vector<uint8_t> out;
    // The length is a single byte, so an id may hold at most 255 bytes.
    out.push_back(uint8_t(picture.id.size()));
    out.push_back(picture.colourMapType);
    out.push_back(picture.type);
    for (int i = 0; i < 5; ++i)
        out.push_back(0); // colour map: first entry, length, entry size
    U16(out, 0);
    U16(out, 0);
    U16(out, picture.width);
    U16(out, picture.height);
    out.push_back(picture.depth);
    out.push_back(picture.descriptor);
    out.insert(out.end(), picture.id.begin(), picture.id.end());
    const uint32_t bytes = picture.depth == 24 ? 3 : 4;
    const bool topDown = (picture.descriptor & 0x20) != 0;
    const bool rightToLeft = (picture.descriptor & 0x10) != 0;
    for (uint32_t stored = 0; stored < picture.height; ++stored) {
        const uint32_t y = topDown ? stored : picture.height - 1u - stored;
        std::vector<std::vector<uint8_t>> row;
        for (uint32_t column = 0; column < picture.width; ++column) {
            const uint32_t x = rightToLeft ? picture.width - 1u - column : column;
            const uint8_t* px = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            std::vector<uint8_t> pixel = {px[2], px[1], px[0]};
            if (bytes == 4)
                pixel.push_back(px[3]);
            row.push_back(pixel);
        }
        if (picture.type != 10) {
            for (const auto& pixel : row)
                out.insert(out.end(), pixel.begin(), pixel.end());
            continue;
        }
        size_t x = 0;
        while (x < row.size()) {
            size_t run = 1;
            while (x + run < row.size() && run < 128 && row[x + run] == row[x])
                ++run;
            if (run > 1) {
                // The top bit marks a run and the low seven bits hold its length less one, so 128
                // pixels give 0xFF.
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), row[x].begin(), row[x].end());
                x += run;
                continue;
            }
            size_t raw = 1;
            // Stops before a pixel that equals its successor, leaving that pair to start a run
            // packet: A B C C gives 0x01 A B, then 0x81 C.
            while (x + raw < row.size() && raw < 128 &&
                   !(x + raw + 1 < row.size() && row[x + raw] == row[x + raw + 1]))
                ++raw;
            out.push_back(uint8_t(raw - 1));
            for (size_t i = 0; i < raw; ++i)
                out.insert(out.end(), row[x + i].begin(), row[x + i].end());
            x += raw;
        }
    }
    return out;
}
