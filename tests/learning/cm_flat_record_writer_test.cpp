// The fixture writers' records read back through the engine's readers.
#include "engine/platform/rs_manager.h"
#include "engine/util/r0_location.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/string_text.h"
#include "tools/content/content_archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The store is written below the sandbox's "common" folder and loaded through this location id, so
// the path and the id have to lead to the same place.
constexpr uint32_t kCommonLoc = 0x40000002;

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// Records are written with the tool's keys and looked up with the engine's. If the two ever
// differed for a name, a field would be in the file and yet not be found.
TEST(FlatRecordWriter, KeysAreTheEnginesKeyIds) {
    for (const char* name : {"", "Content", "tsContentItem", "__schema", "ValueType"})
        EXPECT_EQ(FlatKey(name), Key(name)) << name;
}

TEST(FlatRecordWriter, AStoreOfFoldersAndFilesReadsBack) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    const std::string root = box.Tree().At("common/Store");
    FlatContainer table;
    table.Cell(0, "AttributeID", FlatValue::U32(4)).Cell(1, "AttributeID", FlatValue::U32(9));
    FlatContainer file;
    // Field sets a value outside the rows, read back below with row -1, and Cell sets one in a
    // row. The cells come out of order, 0, 2, 1, and the highest one decides the count: row 2
    // makes three rows.
    file.Field("Own", FlatValue::S32(-7))
        .Field("Title", FlatValue::Wide(u"Ab\u00e9"))
        .Cell(0, "Text", FlatValue::Text("first"))
        .Cell(2, "Text", FlatValue::Text("third"))
        .Cell(1, "Weight", FlatValue::F32(0.5f))
        .Cell(0, "Marks", FlatValue::U32Array({3, 5, 8}))
        .Cell(0, "tsCIAttribute", table);
    file.Child("tsSkill").Cell(0, "SkillID", FlatValue::U32(12));
    // The column already holds text, so a number in it is refused and Ok turns false. This is
    // tried on a copy, because the original must still be Ok to be saved.
    EXPECT_FALSE(FlatContainer(file).Cell(0, "Text", FlatValue::U32(1)).Ok());
    ASSERT_TRUE(file.Ok());
    ASSERT_TRUE(file.Save(root + "/Content/120_B.utd"));
    // A folder without files has to come back as a container too.
    ASSERT_TRUE(FlatMakeFolder(root + "/Content/Lists"));

    UtData store;
    ASSERT_EQ(store.Load(kCommonLoc, nullptr, UtString("Store"), true), 0);
    UtDict* content = store.GetSubContainer(nullptr, UtString("Content"));
    ASSERT_NE(content, nullptr);
    // Folders load as dynamic containers and files do not; the .utd file checked further down is
    // the other half of the pair.
    EXPECT_TRUE(store.IsDynamic(content));
    UtDict* lists = store.GetSubContainer(content, UtString("Lists"));
    ASSERT_NE(lists, nullptr);
    EXPECT_TRUE(store.IsDynamic(lists));
    // A file's container goes by the full file name, extension included.
    UtDict* c = store.GetSubContainer(content, UtString("120_B.utd"));
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(store.IsDynamic(c));
    EXPECT_EQ(store.GetRowCount(c), 3u);
    ASSERT_NE(UtDataGetS32Ptr(&store, c, Key("Own"), -1), nullptr);
    EXPECT_EQ(*UtDataGetS32Ptr(&store, c, Key("Own"), -1), -7);
    EXPECT_EQ(NativeText(*UtDataGetStringPtr(&store, c, Key("Title"), -1)), "Ab\u00e9");
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&store, c, Key("Text"), 0)), "first");
    // Row 1 was never given a text. It exists because of the other cells and reads back as an
    // empty string.
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&store, c, Key("Text"), 1)), "");
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&store, c, Key("Text"), 2)), "third");
    EXPECT_EQ(*UtDataGetF32Ptr(&store, c, Key("Weight"), 1), 0.5f);
    ASSERT_NE(UtDataGetU32ArrayElementPtr(&store, c, Key("Marks"), 0, 2), nullptr);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&store, c, Key("Marks"), 0, 2), 8u);
    // A nested table comes back as a UtData of its own, so its fields are read from its root, with
    // a null container.
    UtData* nested = UtDataGetDataPtr(&store, c, Key("tsCIAttribute"), 0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetRowCount(nullptr), 2u);
    EXPECT_EQ(*UtDataGetU32Ptr(nested, nullptr, Key("AttributeID"), 1), 9u);
    UtDict* skill = store.GetSubContainer(c, UtString("tsSkill"));
    ASSERT_NE(skill, nullptr);
    EXPECT_EQ(*UtDataGetU32Ptr(&store, skill, Key("SkillID"), 0), 12u);
}

// Swaps the leading count and leaves the bytes after it alone. The comma expression makes the
// result 0 after the swap; data shorter than four bytes is refused with -3010 before anything is
// touched.
int32_t ConvertList(void* element, uint32_t length, const UtEndian* converter) {
    return length >= 4 ? (converter->SwapU32(static_cast<uint32_t*>(element)), 0) : -3010;
}

TEST(FlatRecordWriter, AContentArchiveHoldsItsRecordsUnderTheirNumbers) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    ContentArchive archive;
    // The index chunk maps content id 7 to record 3, the number the item is stored under. Ids and
    // record numbers are separate, so the two must be kept in step here.
    archive.Chunk(0, ContentIndexChunk({{7, 3}}, 7))
        .Item(3, ContentItemRecord(7, "seven"))
        .Prompt(1, ContentItemRecord(8, "eight"))
        .List({"More.qvr"});
    ASSERT_TRUE(archive.Save(box.App() + "/Content.qvr"));

    // Each form type is registered with its converter. The two dictionary forms use the engine's,
    // the list its own. The count given to RegisterFormTypes must match this array.
    RsFormTypeInfo rows[] = {
        {RsFourCC("CIFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
        {RsFourCC("CPFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
        {RsFourCC("PPFm"), 1, 0, RS_FORM_ELEMENTS, ConvertList},
    };
    RsManager manager;
    manager.RegisterFormTypes(rows, 3, true);
    ASSERT_EQ(manager.LoadFile(R0_LOC_RESOURCEPATH_ID, "Content.qvr"), RS_ON_DISK);

    // Finds a record, loads it into the dictionary and releases it again. The load has to come
    // before the release, since it reads the record's data; a record that is not found returns
    // early with nothing to release.
    auto load = [&](uint32_t formType, uint32_t id, UtDict* out) {
        RsResourceRequest request{formType, id, nullptr, 0};
        if (manager.FindRecord(&request, nullptr) != 0)
            return false;
        const bool ok = RsDictResLoad(request.data, request.size, out) == 0;
        manager.ReleaseRecord(&request);
        return ok;
    };
    UtDict chunk;
    ASSERT_TRUE(load(RsFourCC("CIFm"), CONTENT_RECORD_BASE, &chunk));
    EXPECT_EQ(chunk[7].GetU32(), 3u);
    EXPECT_EQ(chunk[CONTENT_CHUNK_LAST_KEY].GetU32(), 7u);
    EXPECT_FALSE(load(RsFourCC("CIFm"), CONTENT_RECORD_BASE + 2, &chunk));
    UtData item;
    ASSERT_TRUE(load(RsFourCC("CIFm"), CONTENT_RECORD_BASE + 3, &item.GetRootContainer()));
    // The record went straight into the root dictionary, so the parent links are renewed before
    // the first lookup by name.
    UtDataRelinkParents(item.GetRootContainer());
    UtDict* fields = item.GetSubContainer(nullptr, UtString("tsContentItem"));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&item, fields, Key("Text"), 0)), "seven");
    UtData prompt;
    EXPECT_TRUE(load(RsFourCC("CPFm"), CONTENT_RECORD_BASE + 1, &prompt.GetRootContainer()));

    RsResourceRequest list{RsFourCC("PPFm"), CONTENT_LIST_ID, nullptr, 0};
    ASSERT_EQ(manager.FindRecord(&list, nullptr), 0);
    // A four-byte count is followed by one entry of 280 bytes. The name begins 24 bytes into the
    // entry, which is byte 28 of the record.
    ASSERT_EQ(list.size, 4u + 280u);
    uint32_t count;
    std::memcpy(&count, list.data, 4);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(list.data) + 4 + 24, "More.qvr", 8), 0);
}

} // namespace
