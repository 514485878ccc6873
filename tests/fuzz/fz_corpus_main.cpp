// Writes the fuzz targets' seed corpus and regression inputs with the test
// writers: <folder>/seeds/<target>/<name> and <folder>/regressions/<target>/<name>.
// A regression input is the smallest input that showed a fault once; the
// replay tests run every one of them.
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "tests/support/character_library_writer.h"
#include "tests/support/script_assembler.h"
#include "tools/content/archive_writer.h"
#include "tools/content/chunk_writer.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path g_root;
bool g_ok = true;

void Put(const char* kind, const char* target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path folder = g_root / kind / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    g_ok = g_ok && bool(out);
}
void Seed(const char* target, const std::string& name, const Bytes& bytes) {
    Put("seeds", target, name, bytes);
}
void Regression(const char* target, const std::string& name, const Bytes& bytes) {
    Put("regressions", target, name, bytes);
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes from hexadecimal digits, two a byte.
Bytes FromHex(const std::string& digits) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

ArchiveBytes Physics(uint32_t value) {
    return ArchiveBytes().U32(value).Zeros(104);
}

ArchiveBytes Level(uint32_t flags, const std::vector<std::string>& files) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0).F32(0).F32(0).F32(0).U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

// A script whose main returns at once, with room for its stack and heap.
Bytes SmallScript() {
    ScriptAssembler a;
    a.SetMain(a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    return a.Build();
}

// A sound element: its 20-byte head, then a description whose sound follows.
ArchiveBytes SoundElement(const Bytes& sound) {
    ArchiveBytes element;
    element.U32(0).U16(0).U16(0).U16(0).U16(0).U32(0).U32(20);
    element.U32(0).U32(0xFFFFFFFFu).U32(0).U32(0).U32(0).U32(uint32_t(sound.size())).U32(28);
    element.Raw(sound);
    return element;
}

void Archives() {
    {
        ArchiveWriter w;
        w.BeginCat();
        w.FormRecord("PhFm", ArchiveVersion(1, 0), 1, 0, {Physics(7), std::nullopt, Physics(9)});
        w.FormRecord("PhFm", ArchiveVersion(1, 0), 2, 4, {Physics(5), Physics(6)});
        w.FormRecord("PhFm", ArchiveVersion(1, 0), 4, 8, {Physics(3)});
        w.RawRecord("ScFm", ArchiveVersion(1, 0), 1, SmallScript());
        w.EndChunk();
        for (const char* target : {"archive", "resources", "level"})
            Seed(target, "records_of_each_class", w.Bytes());
    }
    {
        ArchiveWriter w;
        w.FormRecord("PhFm", ArchiveVersion(1, 0), 1, 0, {Physics(1), Physics(2)}, true);
        for (const char* target : {"archive", "resources", "level"})
            Seed(target, "little_endian", w.Bytes());
    }
    {
        ArchiveWriter w;
        w.BeginCat();
        w.FormRecord("LvFm", ArchiveVersion(2, 0), 1, 0,
                     {Level(0x2, {}), Level(0x1, {"one.qvr"}), Level(0, {"two.qvr"})});
        w.FormRecord("SnFm", ArchiveVersion(2, 0), 1, 0,
                     {SoundElement(TestWaveBuild(8000, 1, 200, {{1, 10, "cue"}}))});
        w.EndChunk();
        for (const char* target : {"archive", "resources"})
            Seed(target, "levels_and_a_sound", w.Bytes());
    }
    {
        ArchiveWriter w;
        w.BeginCat();
        w.FormRecord("PhFm", ArchiveVersion(1, 0), 0, 0, {Physics(11)});
        w.RawRecord("ScFm", ArchiveVersion(1, 0), 0, SmallScript());
        w.EndChunk();
        Seed("level", "a_level_with_a_script", w.Bytes());
    }

    // One archive file listed by the global records on disk and by the
    // loading slot: a level load closed it under the global records.
    ArchiveWriter shared;
    shared.BeginCat();
    shared.FormRecord("PhFm", ArchiveVersion(1, 0), 2, 0, {Physics(66)});
    shared.FormRecord("PhFm", ArchiveVersion(1, 0), 4, 0, {Physics(88)});
    shared.EndChunk();
    Regression("resources", "an_archive_listed_twice", shared.Bytes());
    // A raw record of class 2 listed in the loading slot from heap 0.
    ArchiveWriter raw;
    raw.RawRecord("ScFm", ArchiveVersion(1, 0), 2, Bytes(4000, 0xEE));
    Regression("resources", "a_raw_record_of_class_two", raw.Bytes());
    // A sound whose track is its own description, read as a string table of
    // one entry (the size word is swapped twice on conversion).
    ArchiveWriter track;
    ArchiveBytes element;
    element.U32(0).U16(0).U16(0).U16(0).U16(0).U32(0).U32(20);
    element.U32(11).U32(0x01000000u).U32(0).U32(29).U32(0).U32(0).U32(0).U8(0);
    track.FormRecord("SnFm", ArchiveVersion(2, 0), 1, 0, {element});
    Regression("archive", "a_sound_track_counting_entries", track.Bytes());
    // A fuzzer's input: shared form-3 nodes that borrow their vertices add
    // vertex counts past the int range of the segment's totals.
    Regression(
        "object", "vertex_totals_past_the_int_range",
        FromHex("03036c03000000010c0000006d6f64656c0000105a0100000200000010100b000000726f6f74003010"
                "40000000030000"
                "000000000000000000000000000000000000040000803f200000000000000000000000000400000000"
                "0000803f000000"
                "000000000000045210d500000000000000050000001100000000000000000000000000000000000000"
                "00000000000000"
                "0000000000000000000000000000000000000000000400000000000000000000000000000000000000"
                "00000000000000"
                "00000000000000002c0000000000000000000000000000000000000000000000000000000000000000"
                "00000000000000"
                "0001000000b902000000000000ffff6050000c337500000062000000009effffffffffffffffffffff"
                "ffffffffffffff"
                "ff0600000000000000ffff00f9c03e0000403e0000003f0000803e0000203f2002c23f0000b03f0000"
                "303f0000c03f00"
                "00403f0000d03f0000503f0020400000ff803f80a080808080ff808080ff00000050000407"));
}

// The description's first byte: the shift from an aligned address and
// whether a 20-byte sound head comes first.
Bytes Description(uint8_t control, const Bytes& bytes) {
    return Join({Bytes{control}, bytes});
}

void Sounds() {
    const Bytes wave = TestWaveBuild(8000, 1, 400, {{1, 20, "first"}, {2, 40, "second"}});
    Seed("wave", "two_cues", wave);
    Seed("wave", "eight_bit_stereo", TestWaveBuild(11025, 2, 100, {}, 8, 440));
    Seed("sound_description", "in_memory", Description(0, TestSoundDescriptionBytes(wave)));
    Seed("sound_description", "element", Description(4, SoundElement(wave).Bytes()));
    R0SoundDescription bank{};
    bank.fileOffset = 16;
    bank.length = 100;
    Bytes bankBytes(sizeof bank);
    std::memcpy(bankBytes.data(), &bank, sizeof bank);
    Seed("sound_description", "in_a_bank", Description(0, bankBytes));

    // 29 bytes whose track is the description itself: a string-table
    // header that counts one 280-byte entry.
    R0SoundDescription self{};
    self.reserved = 11;
    self.fileOffset = 1;
    self.trackSize = 29;
    Bytes selfBytes(29, 0);
    std::memcpy(selfBytes.data(), &self, sizeof self);
    Regression("sound_description", "a_track_that_is_its_description", Description(0, selfBytes));
    // A string table of one entry as the track, one byte past an aligned
    // address: the table was read in place.
    Bytes table(8 + 280, 0);
    table[0] = 11;
    table[4] = 1;
    Bytes withTable = TestSoundDescriptionBytes(wave);
    R0SoundDescription fields;
    std::memcpy(&fields, withTable.data(), sizeof fields);
    fields.trackOffset = uint32_t(withTable.size());
    fields.trackSize = uint32_t(table.size());
    std::memcpy(withTable.data(), &fields, sizeof fields);
    withTable.insert(withTable.end(), table.begin(), table.end());
    Regression("sound_description", "a_string_table_track_at_an_odd_address",
               Description(1, withTable));
    // A description one byte past an aligned address.
    Regression("sound_description", "a_description_at_an_odd_address",
               Description(1, TestSoundDescriptionBytes(wave)));
}

void Scripts() {
    const Bytes script = SmallScript();
    Seed("script", "small", script);
    ScriptAssembler a;
    const int32_t counter = a.AddData({0});
    a.AddPublic("count", a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_INC, {counter});
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    Seed("script", "a_public_and_data", a.Build({.stackHeapBytes = 8192}));
    // A stack top 4 MiB past the record: the record asked for that much memory.
    Bytes far = script;
    const uint32_t stackTop = uint32_t(script.size()) + (4u << 20);
    std::memcpy(far.data() + 24, &stackTop, 4);
    Regression("script", "a_stack_top_far_past_the_record", far);
}

void Records() {
    R0SystemMemoryInit();
    UtDict dict;
    dict[UtDictKeyFromName("level")].SetU32(3);
    dict[UtDictKeyFromName("name")].SetString(UtString("Anna"));
    dict[UtDictKeyFromName("speed")].SetF32(1.5f);
    uint32_t size = 0;
    void* record =
        RsDictResCreate(dict, UtEndianGetConverter(UT_BYTEORDER_NATIVE, UT_BYTEORDER_BIG), &size);
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        Seed("dict_record", "three_entries", Bytes(bytes, bytes + size));
        R0MemFree(record);
    } else {
        g_ok = false;
    }
    Seed("idmap_record", "two_pairs",
         Join({Bytes{1, 0, 0, 0}, ArchiveNameTable({{1, 0x20000001u}, {5, 0x10000002u}})}));
    // A table record: header, one column of two 32-bit numbers.
    ArchiveBytes table;
    table.U32(1).U32(0).U32(0).U32(3).U32(0).U32(8).U32(2).U32(1).U32(2);
    Seed("table_record", "one_column", table.Bytes());
}

void Texts() {
    Seed("ini", "sections",
         Text("[Game]\nLevel=2\nName=Anna\n\n[Sound]\nVolume = 80\n; note\n[Empty]\n"));
    Seed("ini", "crlf_and_blanks", Text("[ Game ]\r\n Level = 1 \r\nName=\r\n"));
    Seed("text", "ansi_to_utf16", Join({Bytes{0 | 3 << 2}, Text("Caf\xe9 \x80 fun")}));
    Seed("text", "utf8_to_ansi", Join({Bytes{2 | 0 << 2}, Text("Caf\xc3\xa9 \xe2\x82\xac")}));
    Seed("text", "utf16_to_utf8", Bytes{3 | 2 << 2, 'h', 0, 0x3d, 0xd8, 0x00, 0xde, 'i', 0});
    Seed("base64", "no_lines", Join({Bytes{0, 0}, Text("Meadow")}));
    Seed("base64", "lines_of_eight", Join({Bytes{8, 0}, Bytes(40, 0xA7)}));
}

void RenderFiles() {
    ChunkWriter object;
    object.Begin(0x0303).ChunkName(0x0100, "model").Begin(0x1000).U32(2);
    objfile::TriangleSegment(object, "root");
    objfile::Hierarchy(object, -1, 1, -1);
    objfile::RotationKeys(object, {0, 10});
    objfile::TriangleSegment(object, "leaf");
    object.End().End();
    Seed("object", "two_segments", object.Bytes());

    LibraryWriter library;
    library.Member("HERO.SCR", Text("MAX_HEALTH 75\n")).Member("BODY.PRO", object.Bytes());
    Seed("char_library", "two_members", library.Bytes());

    ChunkWriter motion;
    motion.Raw("ANB", 3).U32(1);
    std::string name(64, '\0');
    name.replace(0, 4, "walk");
    motion.Raw(name.data(), 64).U32(1).U32(9);
    motion.U32(1).S32(0).F32(0).F32(0).F32(0).F32(1);
    motion.U32(1).S32(0).F32(1).F32(2).F32(3);
    motion.U32(1).S32(0).F32(1).F32(1).F32(1);
    motion.U32(5);
    Seed("motion", "one_bone", motion.Bytes());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    std::error_code error;
    std::filesystem::remove_all(g_root, error);
    Archives();
    Sounds();
    Scripts();
    Records();
    Texts();
    RenderFiles();
    if (!g_ok)
        std::fprintf(stderr, "fuzz corpus: some inputs could not be written\n");
    return g_ok ? 0 : 1;
}
