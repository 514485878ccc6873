#include "tests/support/acon_writer.h"

#include <cstring>

namespace {
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}
} // namespace

std::vector<uint8_t> WriteAnimatedCursor(int frames) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, 0);
    PutTag(out, "ACON");
    PutTag(out, "anih");
    PutU32(out, 36);
    PutU32(out, 36);                   // header size
    PutU32(out, uint32_t(frames));     // frames
    PutU32(out, uint32_t(frames));     // steps
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);                // width, height, bit count, planes
    PutU32(out, 10);                   // display rate
    PutU32(out, 1);                    // flags: frames are icons
    PutTag(out, "LIST");
    size_t listSize = out.size();
    PutU32(out, 0);
    PutTag(out, "fram");
    for (int i = 0; i < frames; ++i) {
        PutTag(out, "icon");
        PutU32(out, 5);
        for (int b = 0; b < 5; ++b)
            out.push_back(uint8_t(i + b));
        out.push_back(0); // pad to an even size
    }
    SetU32(out, listSize, uint32_t(out.size() - listSize - 4));
    SetU32(out, 4, uint32_t(out.size() - 8));
    return out;
}
