// Writes the project's demo content into a folder: the global archive
// "QVResource.qvr" and the archive its global level names.
//
//   meadow_demo_content FOLDER
#include "tests/support/archive_writer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// CRC-32 (reflected 0xEDB88320) of a name's 8-bit characters: its key id.
uint32_t KeyId(const std::string& name) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : name) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

// Physics settings: flags and 26 floats.
ArchiveBytes Physics(float mass) {
    ArchiveBytes physics;
    physics.U32(1).F32(mass);
    for (int i = 1; i < 26; ++i)
        physics.F32(0.0f);
    return physics;
}

// A sphere object record with defaults and a radius, little-endian for a
// "RIFF" chunk.
ArchiveBytes Sphere(float radius) {
    ArchiveBytes object(false);
    object.U16(7).U16(0).U16(0).U16(0).U32(0).U32(0);
    object.U16(32).U16(4).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu)
        .U32(0xFFFFFFFFu);
    object.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    object.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    object.U32(1).U32(0xFFFFFFFFu).F32(radius).U32(0);
    return object;
}

std::vector<uint8_t> Names(const std::vector<std::pair<std::string, uint32_t>>& names) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& name : names)
        pairs.emplace_back(KeyId(name.first), name.second);
    return ArchiveNameTable(pairs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    ArchiveWriter global;
    global.BeginCat();
    global.FormRecord("LvFm", ArchiveVersion(2, 0), 1, 0,
                      {LevelRecord(2, {"QVMeadowGlobal.qvr"}), LevelRecord(1, {})});
    global.RawRecord("IdFm", ArchiveVersion(0, 0), 1,
                     Names({{"Meadow", 0x80800000u}, {"Pond", 0x80800001u}}));
    global.FormRecord("PhFm", ArchiveVersion(1, 0), 2, 0, {Physics(1.0f), Physics(4.0f)});
    global.EndChunk();

    ArchiveWriter meadow;
    meadow.BeginCat();
    meadow.FormRecord("ObFm", ArchiveVersion(2, 0), 1, 0, {Sphere(1.0f), Sphere(2.5f)}, true);
    meadow.EndChunk();

    if (!global.Save(folder + "/QVResource.qvr") || !meadow.Save(folder + "/QVMeadowGlobal.qvr")) {
        std::fprintf(stderr, "%s: cannot write the demo content into \"%s\"\n", argv[0],
                     folder.c_str());
        return 1;
    }
    return 0;
}
