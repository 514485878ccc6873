/*
 * Turns bytes into Base64 text, three bytes to four characters, with a size function and an
 * encoder that share no state but must count the same line feeds, so that a buffer sized by the
 * first fits the output of the second.
 */
#include "engine/platform/r0_base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t RoundUp4(uint32_t n) {
    return (n + 3) & ~3u;
}
} // namespace

uint32_t R0Base64EncodedSize(uint32_t count, uint32_t lineLength) {
    // Four bytes give 32 / 6 = 5, rounded up to 8: one full group and one padded group.
    uint32_t size = RoundUp4(uint32_t(uint64_t(count) * 8 / 6));
    uint32_t line = RoundUp4(lineLength & 0xFFFF);
    if (line != 0)
        size += size / line;
    return size;
}

int32_t R0Base64Encode(const void* bytes, int32_t count, uint32_t lineLength, char* buffer,
                       int32_t bufferSize) {
    if (bytes == nullptr || buffer == nullptr || count <= 0 || bufferSize <= 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint32_t line = lineLength & 0xFFFF;
    int32_t written = 0;
    uint32_t sinceBreak = 0;
    for (int32_t at = 0; at < count; at += 3) {
        int32_t left = count - at;
        uint32_t group = uint32_t(in[at]) << 16;
        if (left > 1)
            group |= uint32_t(in[at + 1]) << 8;
        if (left > 2)
            group |= in[at + 2];
        if (bufferSize - written < 4)
            return 0;
        buffer[written++] = kAlphabet[(group >> 18) & 63];
        buffer[written++] = kAlphabet[(group >> 12) & 63];
        buffer[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        buffer[written++] = left > 2 ? kAlphabet[group & 63] : '=';
        sinceBreak += 4;
        // sinceBreak grows by 4, so a length of 10 breaks after 12 characters, the value RoundUp4
        // gives the size function. A full last line gets its line feed too.
        if (line != 0 && sinceBreak >= line) {
            if (written == bufferSize)
                return 0;
            buffer[written++] = '\n';
            sinceBreak = 0;
        }
    }
    return written;
}
