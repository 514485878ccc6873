// Textures loaded from files, file images in memory and stored-texture
// records.
#include "engine/graphics/r0_texture_load.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_texture.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "tests/engine/graphics/r0_image_encode.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/location_sandbox.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The tests build small BMP, TGA and JPEG images in memory and load them either directly or from
// files saved in a sandboxed resource folder. They then look at the texture table: which handle
// came back, its size, key, mip levels and reference count. Loads of one name share an entry, so
// tests that need a fresh load use another name, allow duplicates or release the texture first.
// Failed loads are expected to give handle 0 and leave the table usable.
std::vector<uint8_t> Bmp24(uint32_t width, uint32_t height) {
    const TestPicture p = TestPictureMake(width, height);
    BmpPicture picture;
    picture.width = int32_t(width);
    picture.height = int32_t(height);
    picture.rgba = p.rgba;
    return BmpFileWrite(picture);
}

// The name matters as much as the bytes: its extension picks the decoder and its text gives the
// key.
int32_t FromMemory(const char* name, const std::vector<uint8_t>& bytes) {
    return R0TextureCreateFromMemory(name, bytes.data(), uint32_t(bytes.size()));
}

// Each byte becomes one 16-bit unit without decoding, which is right for the ASCII names used
// here.
std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* c = text; *c != '\0'; ++c)
        out.push_back(char16_t(*c));
    return out;
}

class TextureLoadTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
    }
    // Writes the bytes into the resource folder (the program folder).
    void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream closes when the function returns, so the whole file is on disk before the
        // test loads it.
        std::ofstream out(sandbox.App() + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    LocationSandbox sandbox;
};

TEST(R0TextureGetFileType, TheExtensionPicksTheTypeWithoutRegardToCase) {
    struct Case {
        const char* name;
        int32_t type;
    };
    // The text behind the last dot decides, so "my.old.pic.jpg" is a JPEG and "a.jpg.bak" is
    // unknown. A dot in a folder name gives no type to a file without an extension, and a name
    // that is just ".tga" still counts.
    const Case cases[] = {
        {"a.jpg", 8},        {"a.JPG", 8},  {"a.Jpg", 8},     {"my.old.pic.jpg", 8},
        {"noextension", 0},  {"a.IFF", 5},  {"a.LBM", 5},     {"a.lbm", 5},
        {"a.pcx", 1},        {"a.BLK", 3},  {"a.pak", 4},     {"a.bmp", 6},
        {"a.3df", 7},        {"a.tga", 9},  {"a.dds", 10},    {"a.png", 11},
        {"a.gif", 0},        {"a.jpeg", 0}, {"a.jpg.bak", 0}, {"dir.v2/readme", 0},
        {"dir/pic.PNG", 11}, {"", 0},       {".tga", 9},      {"a.", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R0TextureGetFileType(c.name), c.type) << c.name;
    EXPECT_EQ(R0TextureGetFileType(nullptr), 0);
    const std::u16string wide = Wide("Bild.Tga");
    EXPECT_EQ(R0TextureGetFileType(UtString(wide.c_str(), R0_TEXT_UTF16)), 9);
}

TEST_F(TextureLoadTest, TheSameNameTwiceIsOneTextureWithTwoReferences) {
    const std::vector<uint8_t> file = Bmp24(4, 4);
    const int32_t first = FromMemory("grass.bmp", file);
    ASSERT_NE(first, 0);
    const R0Texture* entry = R0TextureEntry(first);
    EXPECT_EQ(entry->references, 1);
    EXPECT_EQ(entry->key, UtDictKeyFromName("grass.bmp"));
    EXPECT_EQ(entry->width, 4);
    EXPECT_NE(entry->texture, nullptr);
    // With duplicates off, the second load finds the entry by its name and adds a reference.
    EXPECT_EQ(FromMemory("grass.bmp", file), first);
    EXPECT_EQ(R0TextureEntry(first)->references, 2);
    // With duplicates allowed the name loads anew into the same entry.
    R0TextureSetAllowDuplicates(1);
    // The picture has another size this time, so the new width and height prove that the bytes
    // were read again although the handle is the same.
    EXPECT_EQ(FromMemory("grass.bmp", Bmp24(8, 2)), first);
    EXPECT_EQ(R0TextureEntry(first)->width, 8);
    EXPECT_EQ(R0TextureEntry(first)->height, 2);
    // Entries made by a load start at 1; afterwards new entries are at 10001.
    R0TextureSetAllowDuplicates(0);
    // The fixture had set the count for new entries to 1; the load leaves it changed, which shows
    // in an entry made without a load.
    const int32_t after = R0TextureMakeEntry("after a load", 2, 2);
    EXPECT_EQ(R0TextureEntry(after)->references, 10001);
}

TEST_F(TextureLoadTest, ASixteenBitNameAlwaysLoadsAnewUnderTheWideKey) {
    char before[32];
    // Asking for a generated name uses one up. If this call takes number n, the two loads take n +
    // 1 and n + 2, and the next call gets n + 3.
    R0TextureGeneratedName(before);
    unsigned counter = 0;
    ASSERT_EQ(std::sscanf(before, "UniqueTextureName%5u", &counter), 1);
    const std::u16string name = Wide("wide.bmp");
    const UtString wide(name.c_str(), R0_TEXT_UTF16);
    const std::vector<uint8_t> file = Bmp24(2, 2);
    const int32_t a = R0TextureCreateFromMemory(wide, file.data(), uint32_t(file.size()));
    const int32_t b = R0TextureCreateFromMemory(wide, file.data(), uint32_t(file.size()));
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // Both textures carry the same key, so a lookup by key cannot tell them apart; callers have to
    // hold on to the handles.
    EXPECT_NE(a, b);
    EXPECT_EQ(R0TextureGetKey(a), 0xFFFFFFFFu);
    EXPECT_EQ(R0TextureGetKey(b), 0xFFFFFFFFu);
    EXPECT_EQ(R0TextureEntry(a)->references, 1);
    // Each took the next generated name, right-aligned in five places.
    char next[32];
    R0TextureGeneratedName(next);
    char expected[32];
    std::snprintf(expected, sizeof expected, "UniqueTextureName%5u", counter + 3);
    EXPECT_STREQ(next, expected);
    char first[32];
    std::snprintf(first, sizeof first, "UniqueTextureName%5d", 0);
    EXPECT_STREQ(first, "UniqueTextureName    0");
    // The 8-bit name of the same text is another texture.
    const int32_t narrow = FromMemory("wide.bmp", file);
    EXPECT_NE(narrow, 0);
    EXPECT_NE(narrow, a);
    EXPECT_NE(narrow, b);
}

TEST_F(TextureLoadTest, AJpegBecomesAPowerOfTwoTexture) {
    // Three bytes of mid grey per pixel. Only the size matters: 100 rises to 128 and 60 to 64.
    std::vector<uint8_t> samples(100 * 60 * 3, 128);
    const int32_t handle = FromMemory("photo.jpg", JpegFileWrite(100, 60, 3, samples));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(R0TextureGetWidth(handle), 128u);
    EXPECT_EQ(R0TextureGetHeight(handle), 64u);
}

TEST_F(TextureLoadTest, PicturesThatAreNotDecodedGiveTheNullHandle) {
    const TestPicture p = TestPictureMake(4, 4);
    BmpPicture rle;
    rle.width = 4;
    rle.height = 4;
    rle.rgba = p.rgba;
    rle.compression = 1;
    TgaPicture mapped;
    mapped.width = 4;
    mapped.height = 4;
    mapped.colourMapType = 1;
    mapped.rgba = p.rgba;
    std::vector<uint8_t> corrupt = JpegFileWrite(16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 9));
    // Half of the bytes are cut off, so the picture ends too early for the decoder.
    corrupt.resize(corrupt.size() / 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Several rows hold a proper BMP under another extension. They fail because the name, not the
    // content, picks the decoder; "noextension" picks none.
    const Case cases[] = {
        {"rle.bmp", BmpFileWrite(rle)}, {"mapped.tga", TgaFileWrite(mapped)},
        {"corrupt.jpg", corrupt},       {"right.pcx", Bmp24(4, 4)},
        {"right.dds", Bmp24(4, 4)},     {"noextension", Bmp24(4, 4)},
        {"wrong.png", Bmp24(4, 4)},     {"empty.bmp", {}},
    };
    const int32_t count = R0TextureTableCount();
    for (const Case& c : cases) {
        EXPECT_EQ(FromMemory(c.name, c.bytes), 0) << c.name;
        EXPECT_EQ(R0TextureFind(c.name), 0) << c.name; // no entry left
    }
    // An unchanged count shows that the failures did not use up places in the table.
    EXPECT_EQ(R0TextureTableCount(), count);
    EXPECT_EQ(R0TextureCreateFromMemory("null.bmp", nullptr, 10), 0);
    EXPECT_EQ(R0TextureCreateFromMemory(static_cast<const char*>(nullptr), nullptr, 0), 0);
    // The program goes on: the next picture loads.
    EXPECT_NE(FromMemory("after.jpg", JpegFileWrite(8, 8, 3, std::vector<uint8_t>(192, 50))), 0);
}

TEST_F(TextureLoadTest, AnEightBitBmpSetsTheCurrentPalette) {
    std::vector<uint8_t> palette(256 * 3);
    // The steps of 5 give neighbouring bytes different values, so swapped channels or a wrong
    // entry would show.
    for (uint32_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i * 5);
    const int32_t handle = FromMemory(
        "indexed.bmp", BmpFileWrite(BmpPicture{4, 2, 8, 0, {}, {0, 1, 2, 3, 4, 5, 6, 7}, palette}));
    ASSERT_NE(handle, 0);
    EXPECT_NE(R0TextureEntry(handle)->texture, nullptr);
    PR_TextureSettings settings{};
    PR_GetTextureSettings(&settings);
    // The settings keep six bits per channel, so the file's values lose their low two. Entry 3
    // starts at byte 9: 45, 50 and 55 become 11, 12 and 13.
    EXPECT_EQ(settings.palette[3][0], palette[9] >> 2);
    EXPECT_EQ(settings.palette[3][1], palette[10] >> 2);
    EXPECT_EQ(settings.palette[3][2], palette[11] >> 2);
}

TEST_F(TextureLoadTest, FilesLoadThroughTheFileLayer) {
    Save("ground.tga", [] {
        const TestPicture p = TestPictureMake(16, 8);
        TgaPicture picture;
        picture.width = 16;
        picture.height = 8;
        picture.rgba = p.rgba;
        return TgaFileWrite(picture);
    }());
    // The last argument is the kind of source: 1 is a picture file, 2 a stored record.
    const int32_t handle = R0TextureLoadFromFile(R0_LOC_RESOURCEPATH_ID, "ground.tga", 1);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(R0TextureGetWidth(handle), 16u);
    EXPECT_EQ(R0TextureEntry(handle)->references, 1);
    // Another load function, but the same table: the name is already there, so the handle returns
    // with one more reference.
    EXPECT_EQ(R0TextureLoadDefault(R0_LOC_RESOURCEPATH_ID, "ground.tga", 1, 0), handle);
    EXPECT_EQ(R0TextureEntry(handle)->references, 2);
    EXPECT_EQ(R0TextureLoadFile(R0_LOC_RESOURCEPATH_ID, "missing.tga"), 0);
    EXPECT_EQ(R0TextureLoadFile(R0_LOC_RESOURCEPATH_ID, "folder/"), 0); // no file part
    // 3 is no known kind, so the load gives 0, as does the null name below.
    EXPECT_EQ(R0TextureLoad(R0_LOC_RESOURCEPATH_ID, "other.tga", 3, 0, 0), 0);
    EXPECT_EQ(R0TextureLoad(R0_LOC_RESOURCEPATH_ID, static_cast<const char*>(nullptr), 1, 0, 0), 0);
}

TEST_F(TextureLoadTest, AMaximumMipCountHoldsForOneLoad) {
    // Two files are needed, because a second load of the first name would return the existing
    // texture with its two levels.
    Save("big.bmp", Bmp24(64, 64));
    Save("big2.bmp", Bmp24(64, 64));
    const int32_t limited = R0TextureLoad(R0_LOC_RESOURCEPATH_ID, "big.bmp", 1, 0, 0x302);
    ASSERT_NE(limited, 0);
    EXPECT_EQ(R0TextureEntry(limited)->levels, 2); // the low byte only
    // The limit of the load must not stay behind in the shared settings.
    EXPECT_EQ(PR_Settings.maxMipmapLevels, 4);
    const int32_t kept = R0TextureLoad(R0_LOC_RESOURCEPATH_ID, "big2.bmp", 1, 0, 0);
    ASSERT_NE(kept, 0);
    // A 64 x 64 picture has room for seven levels, down to 1 x 1. The setting of 4 cuts the chain,
    // and the 2 of the load before has no effect.
    EXPECT_EQ(R0TextureEntry(kept)->levels, 4);
}

TEST_F(TextureLoadTest, StoredTextureRecordsLoadAsKindTwo) {
    const int32_t source = FromMemory("source.bmp", Bmp24(8, 4));
    ASSERT_NE(source, 0);
    ASSERT_EQ(R0TextureSave(source, R0_LOC_RESOURCEPATH_ID, "stored.rec", 2), 0);
    // The caller provides the buffer, sized by R0TextureGetRecordSize; the return value is the
    // number of bytes written.
    std::vector<uint8_t> record(R0TextureGetRecordSize(source));
    ASSERT_EQ(R0TextureMakeRecord(source, record.data(), uint32_t(record.size())), record.size());
    // The source goes first, so that the load has to build a texture from the file and cannot hand
    // back the one already in the table.
    ASSERT_EQ(R0TextureRelease(source), 0);
    const int32_t loaded = R0TextureLoad(R0_LOC_RESOURCEPATH_ID, "stored.rec", 2, 0, 0);
    ASSERT_NE(loaded, 0);
    EXPECT_EQ(R0TextureGetWidth(loaded), 8u);
    EXPECT_EQ(R0TextureGetHeight(loaded), 4u);
    ASSERT_EQ(R0TextureRelease(loaded), 0);
    // The same record from memory; cut short it is refused.
    const int32_t again = R0TextureLoadRecord(record.data(), uint32_t(record.size()), "ignored", 2);
    ASSERT_NE(again, 0);
    EXPECT_EQ(R0TextureGetWidth(again), 8u);
    // One byte too few is enough for a refusal, as are a block of only 7 bytes and an unknown
    // kind.
    EXPECT_EQ(R0TextureLoadRecord(record.data(), uint32_t(record.size() - 1), "x", 2), 0);
    EXPECT_EQ(R0TextureLoadRecord(record.data(), 7, "x", 2), 0);
    EXPECT_EQ(R0TextureLoadRecord(record.data(), uint32_t(record.size()), "x", 3), 0);
    // Kind 1 reads the block as a file image.
    const std::vector<uint8_t> file = Bmp24(2, 2);
    EXPECT_NE(R0TextureLoadRecord(file.data(), uint32_t(file.size()), "image.bmp", 1), 0);
}

// The handler below captures nothing, so the code it receives has to go through a variable outside
// the test.
int32_t g_reported = 0;

TEST_F(TextureLoadTest, AMissingFileIsReportedWhileTheOptionIsOn) {
    g_reported = 0;
    PR_SetErrorHandler([](int32_t code) { g_reported = code; });
    EXPECT_EQ(R0TextureLoadDefault(R0_LOC_RESOURCEPATH_ID, "absent.png", 1, 0), 0);
    EXPECT_EQ(g_reported, 0); // off by default
    // The option adds the report and changes nothing in the result: the load gives 0 either way.
    // Pictures and records report the same code.
    PR_Settings.missingTextureError = 1;
    EXPECT_EQ(R0TextureLoadDefault(R0_LOC_RESOURCEPATH_ID, "absent.png", 1, 0), 0);
    EXPECT_EQ(g_reported, -10);
    g_reported = 0;
    EXPECT_EQ(R0TextureLoadDefault(R0_LOC_RESOURCEPATH_ID, "absent.rec", 2, 0), 0);
    EXPECT_EQ(g_reported, -10);
    // A file that opens but does not decode is no missing file.
    g_reported = 0;
    // Three bytes are no PNG picture, but the file exists, so the load fails without a report.
    Save("bad.png", {1, 2, 3});
    EXPECT_EQ(R0TextureLoadDefault(R0_LOC_RESOURCEPATH_ID, "bad.png", 1, 0), 0);
    EXPECT_EQ(g_reported, 0);
    // Switched off again so that the option does not carry over into later tests.
    PR_Settings.missingTextureError = 0;
}

} // namespace
