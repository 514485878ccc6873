// Material-list records loaded into the table, and the "MlFm" records'
// byte-order handler.
#include "engine/graphics/r0_material.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/material_entries.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Tests two kinds of record. Material lists are built with TestMaterialList and loaded by
// R0MaterialLoadList, whose mode decides the fate of entries already in the table: 1 restarts the
// table, 2 keeps them and 3 refreshes them. The fixture provides an empty table and two textures
// whose keys the lists refer to. MlFm records are built word by word in either byte order and
// converted directly or while an archive is read, after which R0MlFmRecordEntries gives the place
// of their entries.
class MaterialListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        heap = R0MemGetCurrentHeap();
        // Tables and textures are set up on heap 0, and TearDown frees them there before it puts
        // the caller's heap back.
        R0MemSetCurrentHeap(0);
        R0ConfigResetDefaults();
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        ASSERT_EQ(R0TextureTableInit(0, 100), 0);
        grass = R0TextureMakeEntry("GRASS", 8, 8);
        sand = R0TextureMakeEntry("SAND", 8, 8);
        // Texture numbers must be above 0, because 0 in a material's slot means that no texture
        // was found.
        ASSERT_GT(grass, 0);
        ASSERT_GT(sand, 0);
    }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        R0ConfigResetDefaults();
        R0TextureFreeAll();
        R0MaterialTableShutdown(0);
        R0MemSetCurrentHeap(heap);
    }
    static PR_Material Entry(const char* name, uint32_t kind) {
        PR_Material e = TestMaterialEntry(name);
        e.kind = kind;
        e.stageCount = 2;
        e.red = 100;
        // Loading must replace this index. No entry named SECOND is in the table, so the result is
        // -1 and not 77.
        e.nextPassIndex = 77; // whatever was stored
        e.nextPassKey = UtDictKeyFromName("SECOND");
        return e;
    }
    // Runs body with the given heap current, then puts the former one back. Entries loaded inside
    // take that heap as their context, which is 1 in the test below.
    template <typename F> static int32_t OnLevel(R0HeapIndex level, F body) {
        const R0HeapIndex saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(level);
        const int32_t result = body();
        R0MemSetCurrentHeap(saved);
        return result;
    }
    R0HeapIndex heap = 0;
    int32_t grass = 0, sand = 0;
};

TEST_F(MaterialListTest, EntriesAreAddedWithTheirTexturesResolved) {
    TestMaterialList list;
    // The middle key matches no texture. Its slot must become 0 without moving sand out of slot 2.
    list.Add(Entry("MEADOW", 3), {R0TextureGetKey(grass), 0x1234, R0TextureGetKey(sand)});
    list.Add(Entry("RIVER", 65537));
    RsRecord* record = list.Record();
    ASSERT_EQ(R0MaterialLoadList(record, 2), 0);
    EXPECT_TRUE(RsRecordIsPrepared(record));
    // The entry was stored as MEADOW, so the lookup does not depend on upper or lower case.
    const PR_Material* meadow = R0MaterialAt(R0MaterialFindByName("meadow"));
    ASSERT_NE(meadow, nullptr);
    EXPECT_EQ(meadow->textures[0], grass);
    EXPECT_EQ(meadow->textures[1], 0); // an unknown key
    EXPECT_EQ(meadow->textures[2], sand);
    EXPECT_EQ(meadow->red, 100.0f);
    EXPECT_EQ(meadow->references, 1);
    EXPECT_EQ(meadow->nextPassIndex, -1);
    const PR_Material* river = R0MaterialAt(R0MaterialFindByName("RIVER"));
    ASSERT_NE(river, nullptr);
    EXPECT_EQ(river->kind, 65537u); // layers kept without the switch
    EXPECT_EQ(river->stageCount, 2);
}

TEST_F(MaterialListTest, DisableLayerTextureReducesATwoLayerEntry) {
    // Set before the list is loaded, since the reduction is done during the load. Kind 65537 then
    // becomes 4 with one stage, and the second texture and the next-pass key are cleared.
    R0GetSystemConfig()->flags |= R0_CONFIG_DISABLE_LAYER_TEXTURE;
    TestMaterialList list;
    list.Add(Entry("RIVER", 65537), {R0TextureGetKey(grass), R0TextureGetKey(sand)});
    list.Add(Entry("MEADOW", 3), {R0TextureGetKey(grass), R0TextureGetKey(sand)});
    ASSERT_EQ(R0MaterialLoadList(list.Record(), 2), 0);
    const PR_Material* river = R0MaterialAt(R0MaterialFindByName("RIVER"));
    ASSERT_NE(river, nullptr);
    EXPECT_EQ(river->kind, 4u);
    EXPECT_EQ(river->stageCount, 1);
    EXPECT_EQ(river->textures[0], grass);
    EXPECT_EQ(river->textures[1], 0);
    EXPECT_EQ(river->nextPassIndex, -1);
    EXPECT_EQ(river->nextPassKey, 0u);
    const PR_Material* meadow = R0MaterialAt(R0MaterialFindByName("MEADOW"));
    EXPECT_EQ(meadow->kind, 3u); // other types keep their layers
    EXPECT_EQ(meadow->textures[1], sand);
}

TEST_F(MaterialListTest, ModeTwoKeepsExistingEntriesAndModeThreeRefreshesThem) {
    TestMaterialList first;
    first.Add(Entry("MEADOW", 3), {R0TextureGetKey(grass)});
    ASSERT_EQ(OnLevel(1, [&] { return R0MaterialLoadList(first.Record(), 2); }), 0);
    const int32_t index = OnLevel(1, [] { return R0MaterialFindByName("MEADOW"); });
    ASSERT_GE(index, 0);
    PR_Material* entry = R0MaterialAt(index);
    // Raises the count from 1 to 2, so that a refresh which started the count again would be
    // noticed.
    OnLevel(1, [&] { return R0MaterialAddRef(entry->nameKey); });
    ASSERT_EQ(entry->references, 2);
    ASSERT_EQ(entry->context, 1);

    PR_Material changed = Entry("MEADOW", 5);
    changed.red = 7;
    TestMaterialList again;
    again.Add(changed, {R0TextureGetKey(sand)});
    // Mode 2 finds MEADOW already there and still returns 0, leaving kind 3, the grass texture and
    // red 100 in place.
    ASSERT_EQ(OnLevel(1, [&] { return R0MaterialLoadList(again.Record(), 2); }), 0);
    EXPECT_EQ(entry->kind, 3u);
    EXPECT_EQ(entry->textures[0], grass);
    EXPECT_EQ(entry->red, 100.0f);

    // Mode 3 takes over the kind, textures and colour from the record but leaves the reference
    // count and the context, which belong to the table.
    ASSERT_EQ(OnLevel(1, [&] { return R0MaterialLoadList(again.Record(), 3); }), 0);
    EXPECT_EQ(R0MaterialAt(index), entry); // in place, nothing added
    EXPECT_EQ(entry->kind, 5u);
    EXPECT_EQ(entry->textures[0], sand);
    EXPECT_EQ(entry->red, 7.0f);
    EXPECT_EQ(entry->references, 2);
    EXPECT_EQ(entry->context, 1);
    // The slot after the entry is still free, so the refresh did not add a second MEADOW.
    EXPECT_EQ(R0MaterialAt(index + 1), nullptr);
}

TEST_F(MaterialListTest, ModeOneRestartsTheTableWithTheListsCountAsStep) {
    AddTestMaterial("OLD");
    TestMaterialList list;
    list.Add(Entry("A", 3)).Add(Entry("B", 3));
    ASSERT_EQ(R0MaterialLoadList(list.Record(), 1), 0);
    // -14 is the answer for a name that is not in the table.
    EXPECT_EQ(R0MaterialFindByName("OLD"), -14);
    EXPECT_EQ(R0Materials.count, 2);
    // A and B fill slots 0 and 1 of a table of two. C therefore makes it grow by the step of 2 and
    // takes slot 2, and count, which is the number of slots and not of entries, becomes 4.
    EXPECT_EQ(AddTestMaterial("C"), 2); // grows by two
    EXPECT_EQ(R0Materials.count, 4);

    // An empty list would leave a table that never grows.
    TestMaterialList empty;
    ASSERT_EQ(R0MaterialLoadList(empty.Record(), 1), 0);
    EXPECT_EQ(R0Materials.count, R0_MATERIAL_TABLE_STEP);
}

TEST_F(MaterialListTest, ACountTheRecordCannotHoldLoadsNothing) {
    TestMaterialList list;
    list.Add(Entry("A", 3)).Add(Entry("B", 3));
    RsRecord* record = list.Record();
    // Byte 8 holds the list's entry count. It now claims three entries while the record has room
    // for two.
    RsWriteU32(list.bytes.data() + 8, 3);
    EXPECT_EQ(R0MaterialLoadList(record, 1), -3);
    // The bytes for this many entries do not fit in 32 bits, so the size check must not be fooled
    // by a wrapped product.
    RsWriteU32(list.bytes.data() + 8, 0x7FFFFFFF);
    EXPECT_EQ(R0MaterialLoadList(record, 2), -3);
    EXPECT_FALSE(RsRecordIsPrepared(record));
    EXPECT_EQ(R0MaterialFindByName("A"), -14);
    // The true count is put back, so the refusals below come from the modes 0 and 4 and from the
    // null record.
    RsWriteU32(list.bytes.data() + 8, 2);
    EXPECT_EQ(R0MaterialLoadList(record, 0), -3);
    EXPECT_EQ(R0MaterialLoadList(record, 4), -3);
    EXPECT_EQ(R0MaterialLoadList(nullptr, 2), -3);
    EXPECT_EQ(R0MaterialFindByName("A"), -14);
}

// ---- "MlFm" records ----

std::vector<uint8_t> MlFm(uint32_t count, uint32_t entryWord, bool big) {
    ArchiveBytes b(big);
    b.U32(0x01020304u).U32(0x05060708u).U32(count).U32(entryWord);
    // An entry is a 4-byte number and 12 floats, 52 bytes, so entry i starts at 16 + 52 * i and
    // two entries make a record of 120 bytes. The floats are all different and exact in binary,
    // which makes a misplaced word show up.
    for (uint32_t i = 0; i < count; ++i) {
        b.U32(0x100 + i);
        for (int f = 0; f < 12; ++f)
            b.F32(float(i * 12 + f) + 0.5f);
    }
    return b.Bytes();
}

float F32At(const uint8_t* bytes) {
    float f;
    // Copied rather than read through a float pointer, since the bytes need not be aligned for a
    // float.
    std::memcpy(&f, bytes, 4);
    return f;
}

TEST(MlFmRecordTest, ABigEndianRecordIsSwappedAndItsEntriesFound) {
    std::vector<uint8_t> record = MlFm(2, 0xDDCCBBAAu, true);
    ASSERT_EQ(R0MlFmRecordConvert(record.data(), uint32_t(record.size()), &g_UtEndianBToN), 0);
    EXPECT_EQ(RsReadU32(record.data()), 0x01020304u);
    EXPECT_EQ(RsReadU32(record.data() + 4), 0x05060708u);
    EXPECT_EQ(RsReadU32(record.data() + 8), 2u);
    // Conversion replaces the stored fourth word with 16, the distance from the record's start to
    // its entries.
    EXPECT_EQ(RsReadU32(record.data() + 12), 16u);
    const uint8_t* entries = R0MlFmRecordEntries(record.data());
    ASSERT_EQ(entries, record.data() + 16);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* e = entries + R0_MLFM_ENTRY * i;
        EXPECT_EQ(RsReadU32(e), 0x100 + i);
        for (uint32_t f = 0; f < 12; ++f)
            EXPECT_EQ(F32At(e + 4 + 4 * f), float(i * 12 + f) + 0.5f) << i << " " << f;
    }

    // A little-endian record keeps its values and gets its entry word too.
    std::vector<uint8_t> little = MlFm(1, 0, false);
    ASSERT_EQ(R0MlFmRecordConvert(little.data(), uint32_t(little.size()), &g_UtEndianLToN), 0);
    EXPECT_EQ(RsReadU32(little.data() + 16), 0x100u);
    EXPECT_EQ(R0MlFmRecordEntries(little.data()), little.data() + 16);
}

// Read from a "FORM" chunk through the engine's form-type table.
class MlFmArchiveTest : public ArchiveTest {};

TEST_F(MlFmArchiveTest, AFormChunksRecordsAreConvertedAsTheyAreRead) {
    ArchiveBytes two, none;
    two.Raw(MlFm(2, 0xDDCCBBAAu, true));
    none.Raw(MlFm(0, 0xDDCCBBAAu, true));
    ArchiveWriter archive;
    // The two records are numbered from 5, so the one with entries is 5 and the empty one is 6.
    archive.FormRecord("MlFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 5, {two, none});
    Save(archive);
    EngineTableManager manager;
    ASSERT_EQ(Load(manager), 0);
    auto find = [&](uint32_t id) {
        RsResourceRequest request{RsFourCC("MlFm"), id, nullptr, 0};
        // A record that is not found gives null, which the assertions below catch before anything
        // is read.
        return manager.FindRecord(&request, nullptr) == 0 ? static_cast<uint8_t*>(request.data)
                                                          : nullptr;
    };
    const uint8_t* record = find(5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(RsReadU32(record + 8), 2u);
    ASSERT_EQ(R0MlFmRecordEntries(record), record + 16);
    EXPECT_EQ(RsReadU32(record + 16 + 52), 0x101u);
    // The last float of the second entry: entry 1 starts at 16 + 52, float 11 lies 48 bytes into
    // it, and its value is 12 + 11 + 0.5.
    EXPECT_EQ(F32At(record + 16 + 52 + 48), 23.5f);
    const uint8_t* empty = find(6);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(RsReadU32(empty), 0x01020304u);
    // With no entries the fourth word is neither swapped nor replaced by 16. Its bytes DD CC BB
    // AA, read in little-endian order, give this value.
    EXPECT_EQ(RsReadU32(empty + 12), 0xAABBCCDDu);
}

TEST(MlFmRecordTest, ACountOfZeroConvertsOnlyTheHeaderWords) {
    std::vector<uint8_t> record = MlFm(0, 0xDDCCBBAAu, true);
    ASSERT_EQ(record.size(), 16u);
    ASSERT_EQ(R0MlFmRecordConvert(record.data(), 16, &g_UtEndianBToN), 0);
    EXPECT_EQ(RsReadU32(record.data()), 0x01020304u);
    EXPECT_EQ(RsReadU32(record.data() + 8), 0u);
    EXPECT_EQ(RsReadU32(record.data() + 12), 0xAABBCCDDu); // as stored
    // The fourth word is not zero here, so the null result has to come from the count.
    EXPECT_EQ(R0MlFmRecordEntries(record.data()), nullptr);
}

TEST(MlFmRecordTest, RefusedRecordsAreLeftAsStored) {
    const std::vector<uint8_t> stored = MlFm(2, 0, true);
    std::vector<uint8_t> record = stored;
    EXPECT_EQ(R0MlFmRecordConvert(nullptr, 16, &g_UtEndianBToN), -3);
    EXPECT_EQ(R0MlFmRecordConvert(record.data(), uint32_t(record.size()), nullptr), -3);
    // One byte short of the 120 that two entries need.
    EXPECT_EQ(R0MlFmRecordConvert(record.data(), uint32_t(record.size()) - 1, &g_UtEndianBToN), -3);
    // 12 bytes cannot hold the four header words.
    EXPECT_EQ(R0MlFmRecordConvert(record.data(), 12, &g_UtEndianBToN), -3);
    // One comparison covers the refusals above, because they all worked on the same bytes.
    EXPECT_EQ(record, stored);
    // A count past the record (and past 32 bits of bytes) is refused too.
    ArchiveBytes huge;
    huge.U32(0).U32(0).U32(0x7FFFFFFFu).U32(0);
    record = huge.Bytes();
    EXPECT_EQ(R0MlFmRecordConvert(record.data(), 16, &g_UtEndianBToN), -3);
    EXPECT_EQ(record, huge.Bytes());
}

} // namespace
