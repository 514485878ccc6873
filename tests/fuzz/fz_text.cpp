// Text: ini files, code-page conversion and Base64.
#include "engine/host/host_ini_fake.h"
#include "engine/platform/r0_base64.h"
#include "engine/platform/r0_text.h"
#include "tests/fuzz/fz_target.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the ini reader, the text converter and the Base64 encoder with arbitrary input. The ini
// target has no check of its own; the other two end the process through FzFail when a conversion
// reports more than its room or when encoded text does not decode to the input. The decoder used
// for that check is written here, apart from the engine, so an encoder fault cannot be cancelled
// out by a matching decoder fault. The first bytes of an input choose the encodings or the line
// length, so these vary along with the data.
int Sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of Base64 text with line feeds and padding; false when another
// character is found.
bool Decode(const char* text, size_t length, std::vector<uint8_t>* out) {
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' || text[i] == '=')
            continue;
        const int value = Sextet(text[i]);
        if (value < 0)
            return false;
        bits = (bits << 6) | uint32_t(value);
        held += 6;
        // A byte is due once 8 bits are held; the cast drops older bits above it. For "QUI=" the
        // values are 16, 20 and 8: after two, 12 bits are held and the upper 8 give 0x41; after
        // the third, 10 are held and give 0x42. The 2 bits left over are dropped.
        if (held >= 8) {
            held -= 8;
            out->push_back(uint8_t(bits >> held));
        }
    }
    return true;
}

} // namespace

int FzIni(const uint8_t* data, size_t size) {
    FzStart();
    HostIniClearLog(); // the service logs every request
    const std::string path = FzAppFolder() + "/" + FzWriteAppFile("fuzz.ini", data, size);
    std::vector<std::string> sections;
    if (HostIniSectionsA(path.c_str(), &sections) != 0)
        return 0;
    // At most 8 sections are read, which bounds the time one input can take.
    for (size_t i = 0; i < sections.size() && i < 8; ++i)
        for (const char* key : {"Level", "Name", ""}) {
            std::string value;
            HostIniReadA(path.c_str(), sections[i].c_str(), key, &value);
        }
    return 0;
}

int FzText(const uint8_t* data, size_t size) {
    FzStart();
    if (size < 1 || size > 0xFFFFFF)
        return 0;
    // First byte: the source encoding (bits 0-1) and the destination's (2-3).
    const uint32_t from = data[0] & 3;
    // A first byte of 0x06, for example, gives source encoding 2 and destination encoding 1.
    const uint32_t to = (data[0] >> 2) & 3;
    const uint32_t bytes = uint32_t(size - 1);
    auto* source = static_cast<uint8_t*>(std::malloc(bytes + 1));
    std::memcpy(source, data + 1, bytes);
    uint32_t room = 0;
    // Without a destination the call just measures: room receives the size needed.
    R0ConvertText(source, bytes, from, nullptr, &room, to);
    // Into exactly the room measured, then into a smaller room.
    for (uint32_t give : {room, room / 2}) {
        auto* destination = static_cast<uint8_t*>(std::malloc(give + 1));
        uint32_t given = give;
        const uint32_t written = R0ConvertText(source, bytes, from, destination, &given, to);
        std::free(destination);
        if (written > give)
            FzFail("a conversion wrote more than its room");
    }
    std::free(source);
    return 0;
}

int FzBase64(const uint8_t* data, size_t size) {
    FzStart();
    if (size < 2 || size > 0xFFFFFF)
        return 0;
    // First two bytes: the line length.
    const uint32_t lineLength = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    const int32_t count = int32_t(size - 2);
    const uint32_t needed = R0Base64EncodedSize(uint32_t(count), lineLength);
    // The encoder takes its room as an int32_t, so a larger size could not be passed on.
    if (needed > 0x7FFFFFFF)
        return 0;
    char* text = static_cast<char*>(std::malloc(needed + 1));
    const int32_t written = R0Base64Encode(data + 2, count, lineLength, text, int32_t(needed));
    std::vector<uint8_t> back;
    // An input of two bytes leaves nothing to encode and skips the check. Otherwise the written
    // length is tested first, because Decode reads that many characters.
    if (count > 0 &&
        (written <= 0 || uint32_t(written) > needed || !Decode(text, size_t(written), &back) ||
         back.size() != size_t(count) || std::memcmp(back.data(), data + 2, back.size()) != 0))
        FzFail("Base64 text does not give its bytes back");
    std::free(text);
    return 0;
}
