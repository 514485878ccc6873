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
            px[0] = uint8_t(x * 37 + y * 11 + 5);
            px[1] = uint8_t(y * 53 + x * 3 + 17);
            px[2] = uint8_t((x + 1) * (y + 2) * 7);
            px[3] = opaque ? 255 : uint8_t(x * 29 + y * 71 + 1);
        }
    return p;
}

std::vector<uint8_t> BmpFileWrite(const BmpSpec& spec) {
    const uint32_t width = uint32_t(spec.width < 0 ? -spec.width : spec.width);
    const uint32_t height = uint32_t(spec.height < 0 ? -spec.height : spec.height);
    const uint32_t rowBytes = (width * spec.bits + 31) / 32 * 4;
    const uint32_t entries = spec.bits <= 8 ? 1u << spec.bits : 0;
    const uint32_t offset = 54 + entries * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    U32(out, offset + rowBytes * height);
    U32(out, 0);
    U32(out, offset);
    U32(out, 40);
    U32(out, uint32_t(spec.width));
    U32(out, uint32_t(spec.height));
    U16(out, 1);
    U16(out, spec.bits);
    U32(out, spec.compression);
    U32(out, rowBytes * height);
    U32(out, 2835);
    U32(out, 2835);
    U32(out, entries);
    U32(out, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const bool known = i * 3 + 2 < spec.palette.size();
        out.push_back(known ? spec.palette[i * 3 + 2] : 0);
        out.push_back(known ? spec.palette[i * 3 + 1] : 0);
        out.push_back(known ? spec.palette[i * 3 + 0] : 0);
        out.push_back(0);
    }
    for (uint32_t stored = 0; stored < height; ++stored) {
        const uint32_t y = spec.height < 0 ? stored : height - 1 - stored;
        std::vector<uint8_t> row(rowBytes, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            if ((spec.bits > 8 && spec.bits < 24) || (spec.bits < 8 && 8 % spec.bits != 0))
                continue; // rows of zero bytes
            if (spec.bits >= 24) {
                const uint32_t bytes = spec.bits / 8u;
                row[x * bytes + 0] = spec.rgba[at * 4 + 2];
                row[x * bytes + 1] = spec.rgba[at * 4 + 1];
                row[x * bytes + 2] = spec.rgba[at * 4 + 0];
                if (bytes == 4)
                    row[x * bytes + 3] = spec.rgba[at * 4 + 3];
            } else {
                const uint32_t bit = x * spec.bits;
                const uint32_t value = spec.indices[at] & ((1u << spec.bits) - 1);
                row[bit / 8] |= uint8_t(value << (8 - spec.bits - bit % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> TgaFileWrite(const TgaSpec& spec) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(spec.id.size()));
    out.push_back(spec.colourMapType);
    out.push_back(spec.type);
    for (int i = 0; i < 5; ++i)
        out.push_back(0); // colour-map specification
    U16(out, 0);
    U16(out, 0);
    U16(out, spec.width);
    U16(out, spec.height);
    out.push_back(spec.depth);
    out.push_back(spec.descriptor);
    out.insert(out.end(), spec.id.begin(), spec.id.end());
    const uint32_t bytes = spec.depth == 24 ? 3 : 4;
    const bool topDown = (spec.descriptor & 0x20) != 0;
    const bool rightToLeft = (spec.descriptor & 0x10) != 0;
    for (uint32_t stored = 0; stored < spec.height; ++stored) {
        const uint32_t y = topDown ? stored : spec.height - 1u - stored;
        std::vector<std::vector<uint8_t>> row;
        for (uint32_t column = 0; column < spec.width; ++column) {
            const uint32_t x = rightToLeft ? spec.width - 1u - column : column;
            const uint8_t* px = &spec.rgba[(size_t(y) * spec.width + x) * 4];
            std::vector<uint8_t> pixel = {px[2], px[1], px[0]};
            if (bytes == 4)
                pixel.push_back(px[3]);
            row.push_back(pixel);
        }
        if (spec.type != 10) {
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
                out.push_back(uint8_t(0x80 | (run - 1)));
                out.insert(out.end(), row[x].begin(), row[x].end());
                x += run;
                continue;
            }
            size_t raw = 1;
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
