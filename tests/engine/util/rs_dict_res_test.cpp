/*
 * Checks the stored form of dictionaries, tables and id maps against bytes laid out by hand. A
 * live container goes through RsDictResCreate into a record in a chosen byte order,
 * RsDictResConvert turns that record into native order in place, and RsDictResLoad reads it into a
 * container. Loading needs the conversion first and refuses a record that has not had it. Bytes
 * builds expected or damaged records, Block holds them in a tight allocation, and Record owns what
 * the writer returned. Refused input has to leave both the bytes and the target as they were.
 */
#include "engine/util/rs_dict_res.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_table_cell.h"
#include "tests/support/string_text.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes records by hand from the stored layout, big-endian unless told
// otherwise, and remembers where the size and count words went.
class Bytes {
  public:
    explicit Bytes(bool big = true) : m_big(big) {}
    // The value 0x01020304 is stored as 01 02 03 04 in big order and as 04 03 02 01 in little
    // order, whatever the host uses.
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_b.push_back(uint8_t(m_big ? v >> (24 - 8 * i) : v >> (8 * i)));
        return *this;
    }
    // The bit pattern of the float is copied into a word, so floats follow the same byte order as
    // integers.
    Bytes& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // The offset is noted before the word is written, so a test can later overwrite exactly this
    // size. Words written with U32 are not noted.
    Bytes& Size(uint32_t v) {
        m_sizes.push_back(m_b.size());
        return U32(v);
    }
    // Zeros fill the text up to the next multiple of four: "ab" takes two of them, "Root" takes
    // none. The padding is counted from the start of the buffer, which works because the other
    // parts are whole words.
    Bytes& Text(const std::string& text) {
        m_b.insert(m_b.end(), text.begin(), text.end());
        while (m_b.size() % 4)
            m_b.push_back(0);
        return *this;
    }
    // Each unit is written in the record's byte order, then padded as text is. Two units fill one
    // word exactly.
    Bytes& Utf16(const std::u16string& text) {
        for (char16_t c : text) {
            m_b.push_back(uint8_t(m_big ? c >> 8 : c));
            m_b.push_back(uint8_t(m_big ? c : c >> 8));
        }
        while (m_b.size() % 4)
            m_b.push_back(0);
        return *this;
    }
    // The header takes 12 bytes: the count, a zero word, one byte for the order (1 for big, 2 for
    // little) and three zero bytes.
    Bytes& Header(uint32_t count) {
        U32(count).U32(0);
        m_b.push_back(m_big ? 1 : 2);
        m_b.insert(m_b.end(), 3, 0);
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        for (size_t s : other.m_sizes)
            m_sizes.push_back(m_b.size() + s);
        m_b.insert(m_b.end(), other.m_b.begin(), other.m_b.end());
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return m_b; }
    const std::vector<size_t>& SizeWords() const { return m_sizes; }
    uint32_t Length() const { return uint32_t(m_b.size()); }

  private:
    bool m_big;
    std::vector<uint8_t> m_b;
    std::vector<size_t> m_sizes;
};

// A heap block of exactly the bytes, so that any read past them is caught.
struct Block {
    // With n = 0 one byte is still allocated while length stays 0, so the shortest cut passes a
    // real address.
    explicit Block(const std::vector<uint8_t>& bytes, size_t n)
        : data(new uint8_t[n == 0 ? 1 : n]), length(uint32_t(n)) {
        std::memcpy(data.get(), bytes.data(), n);
    }
    explicit Block(const std::vector<uint8_t>& bytes) : Block(bytes, bytes.size()) {}
    std::vector<uint8_t> Copy() const { return {data.get(), data.get() + length}; }
    std::unique_ptr<uint8_t[]> data;
    uint32_t length;
};

// Owns the block that the writer allocated and returns it with R0MemFree. One block belongs to one
// Record, so keep the object that Create returns and do not copy it.
struct Record {
    explicit Record(void* p, uint32_t size) : data(static_cast<uint8_t*>(p)), length(size) {}
    ~Record() { R0MemFree(data); }
    std::vector<uint8_t> Copy() const { return {data, data + length}; }
    uint8_t* data;
    uint32_t length;
};

// When the writer refuses, data is null and length is 0, so tests check data before they read from
// it.
Record Create(const UtDict& dict, const UtEndian* converter) {
    uint32_t size = 0;
    void* p = RsDictResCreate(dict, converter, &size);
    return Record(p, size);
}

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// Entries of a dict body sorted by key, each written by its maker.
struct EntryMaker {
    UtKeyId key;
    // A plain function pointer cannot carry captured values, so the key is handed to the maker
    // when the entry is written.
    void (*make)(Bytes&, UtKeyId);
};
Bytes DictRecord(std::vector<EntryMaker> entries, bool big = true) {
    // The writer puts entries out in ascending key order, and ids made from names have no relation
    // to the order in which a test lists them. The list is taken by value, so the caller's order
    // is kept.
    std::sort(entries.begin(), entries.end(),
              [](const EntryMaker& a, const EntryMaker& b) { return a.key < b.key; });
    Bytes b(big);
    b.Header(uint32_t(entries.size()));
    for (const EntryMaker& e : entries)
        e.make(b, e.key);
    return b;
}

// The default record's root: an empty table, an empty schema, its name and
// a null parent.
std::vector<EntryMaker> DefaultRootEntries() {
    return {
        {Key("__table"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(14).U32(0).Size(4).U32(0); }},
        {Key("__schema"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(12).U32(0).Size(4).U32(0); }},
        {Key("__name"),
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(8).U32(0).Size(8).U32(4).Text("Root"); }},
        {Key("__parent"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(18).U32(0).Size(4).U32(0); }},
    };
}

// A record with the field "level" = 7 and a string column "name" of two
// rows ("ab", "xyz") with tag 0.
UtData FieldAndColumnRecord() {
    UtData data;
    UtDict& root = data.GetRootContainer();
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    root[Key("level")].SetU32(7);
    UtTable& table = root[keys.table].GetUtTable();
    // The call returns the index of the new column, here 0, and the second argument is the
    // column's tag. The schema entry below maps the name to that index.
    const int32_t column = UtTableAddColumnString(&table, 0);
    root[keys.schema].GetUtDict()[Key("name")].SetU32(uint32_t(column));
    UtTableSetString(&table, 0, 0, UtString("ab"));
    // Writing to row 1 gives the column its second row.
    UtTableSetString(&table, 1, 0, UtString("xyz"));
    return data;
}

Bytes FieldAndColumnFixture() {
    std::vector<EntryMaker> entries = DefaultRootEntries();
    // Index 0 is the table and index 1 the schema in the list from DefaultRootEntries. They are
    // replaced before DictRecord sorts, so this depends on the order of that list.
    entries[0].make = [](Bytes& b, UtKeyId k) {
        // __table: one string column of two rows, then its tag.
        b.U32(k).U32(14).U32(0).Size(4 + 48 + 4).U32(1);
        // The column takes 48 bytes: a 16-byte header with flags, type, size and count, and two
        // cells of 16. A cell holds its own size, the text length, the encoding and the text
        // padded to four bytes. The entry around it adds a count word before and a tag word after,
        // so 56.
        b.U32(0).U32(8).Size(48).U32(2);
        b.Size(16).U32(2).U32(0).Text("ab");
        b.Size(16).U32(3).U32(0).Text("xyz");
        b.U32(0);
    };
    entries[1].make = [](Bytes& b, UtKeyId k) {
        // The size of 24 is the count word plus one nested entry of 20 bytes: four header words
        // and one value word.
        b.U32(k).U32(12).U32(0).Size(24).U32(1);
        b.U32(Key("name")).U32(2).U32(0).Size(4).U32(0);
    };
    entries.push_back(
        {Key("level"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(2).U32(0).Size(4).U32(7); }});
    return DictRecord(entries);
}

UtDict MixedDict() {
    UtDict dict;
    dict[Key("wide")].SetString(UtString(u"h\u00e9", R0_TEXT_UTF16));
    dict[Key("place")].SetMpVector3D(MpVector3D(1.0f, -2.5f, 3.0f));
    dict[Key("speed")].SetF32(0.75f);
    return dict;
}

// The same three entries are built for either byte order. An entry has a 16-byte header, so they
// take 24, 32 and 20 bytes and the record 88 with its own header. The text length is 4 because it
// counts bytes, not UTF-16 units.
Bytes MixedFixture(bool big = true) {
    return DictRecord(
        {
            {Key("wide"),
             [](Bytes& b, UtKeyId k) { b.U32(k).U32(8).U32(3).Size(8).U32(4).Utf16(u"h\u00e9"); }},
            {Key("place"),
             [](Bytes& b, UtKeyId k) {
                 b.U32(k).U32(10).U32(0).Size(16).U32(3).F32(1.0f).F32(-2.5f).F32(3.0f);
             }},
            {Key("speed"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(6).U32(0).Size(4).F32(0.75f); }},
        },
        big);
}

void ExpectMixed(UtDict& dict) {
    UtString& wide = dict[Key("wide")].GetUtString();
    EXPECT_EQ(wide.Buffer()->encoding, R0_TEXT_UTF16);
    // The length is in bytes, so 4 stands for two units. The check has to hold before the units
    // are read.
    ASSERT_EQ(UtStrGetLength(wide.Buffer()), 4u);
    const char16_t* units = reinterpret_cast<const char16_t*>(wide.Buffer()->characters);
    EXPECT_EQ(units[0], u'h');
    EXPECT_EQ(units[1], u'\u00e9');
    const MpVector3D& v = dict[Key("place")].GetMpVector3D();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(dict[Key("speed")].GetF32(), 0.75f);
}

} // namespace

TEST(RsDictRes, WritesTheFixturesByteForByte) {
    // A fresh UtData is not empty on disk, since its root already has the four reserved entries.
    UtData empty;
    EXPECT_EQ(Create(empty.GetRootContainer(), &g_UtEndianNToB).Copy(),
              DictRecord(DefaultRootEntries()).Data());
    UtData record = FieldAndColumnRecord();
    EXPECT_EQ(Create(record.GetRootContainer(), &g_UtEndianNToB).Copy(),
              FieldAndColumnFixture().Data());
    EXPECT_EQ(Create(MixedDict(), &g_UtEndianNToB).Copy(), MixedFixture().Data());
    EXPECT_EQ(Create(MixedDict(), &g_UtEndianNToL).Copy(), MixedFixture(false).Data());
    // RsDictResSize counts the entries without the 12-byte header: 76 + 12 = 88.
    EXPECT_EQ(RsDictResSize(MixedDict()) + 12, MixedFixture().Length());
}

TEST(RsDictRes, ConvertedFixturesReadBackTheirValues) {
    Block mixed(MixedFixture().Data());
    // Without a converter the byte order is taken from the record's own header, which is why the
    // little-endian record below can be converted by the same call.
    ASSERT_EQ(RsDictResConvert(mixed.data.get(), mixed.length, nullptr), 0);
    UtDict dict;
    ASSERT_EQ(RsDictResLoad(mixed.data.get(), mixed.length, &dict), 0);
    ExpectMixed(dict);
    // A second conversion changes nothing.
    const std::vector<uint8_t> once = mixed.Copy();
    // The conversion has to notice that the record is already native. Swapping again on a
    // little-endian host would turn the words back.
    EXPECT_EQ(RsDictResConvert(mixed.data.get(), mixed.length, &g_UtEndianBToN), 0);
    EXPECT_EQ(mixed.Copy(), once);

    Block little(MixedFixture(false).Data());
    ASSERT_EQ(RsDictResConvert(little.data.get(), little.length, nullptr), 0);
    UtDict fromLittle;
    ASSERT_EQ(RsDictResLoad(little.data.get(), little.length, &fromLittle), 0);
    ExpectMixed(fromLittle);

    Block fields(FieldAndColumnFixture().Data());
    ASSERT_EQ(RsDictResConvert(fields.data.get(), fields.length, &g_UtEndianBToN), 0);
    UtData data;
    ASSERT_EQ(RsDictResLoad(fields.data.get(), fields.length, &data.GetRootContainer()), 0);
    UtDict& root = data.GetRootContainer();
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    EXPECT_EQ(root[Key("level")].GetU32(), 7u);
    UtTable& table = root[keys.table].GetUtTable();
    EXPECT_EQ(table.GetRowCount(), 2u);
    UtString text;
    EXPECT_EQ(UtTableGetString(&table, 1, 0, &text), 0);
    EXPECT_EQ(StringText(text), "xyz");
    EXPECT_EQ(StringText(root[keys.name].GetUtString()), "Root");
    // The root has no parent, so the stored zero comes back as null.
    EXPECT_EQ(root[keys.parent].GetVoidPtr(), nullptr);
}

TEST(RsDictRes, NativeRoundTripKeepsEveryType) {
    UtData record = FieldAndColumnRecord();
    UtDict& root = record.GetRootContainer();
    root[Key("s")].SetS32(-5);
    root[Key("child")].GetUtDict()[Key("x")].SetU32(1);
    root[Key("inner")].GetUtData().GetRootContainer()[Key("y")].SetU32(2);
    UtTable& table = root[UtDataGetReservedKeys().table].GetUtTable();
    UtTableAddColumnU32Array(&table, 0x55);
    // The arguments are row 1, column 1, element 2 and the value 9. Setting element 2 makes the
    // array three long, which the size check after reading relies on.
    UtTableSetU32ArrayElement(&table, 1, 1, 2, 9);

    Record native = Create(root, UtEndianGetConverter(UT_BYTEORDER_NATIVE, UT_BYTEORDER_LITTLE));
    ASSERT_NE(native.data, nullptr);
    ASSERT_EQ(RsDictResConvert(native.data, native.length, nullptr), 0);
    UtData back;
    ASSERT_EQ(RsDictResLoad(native.data, native.length, &back.GetRootContainer()), 0);
    UtDict& r = back.GetRootContainer();
    EXPECT_EQ(r[Key("s")].GetS32(), -5);
    EXPECT_EQ(r[Key("child")].GetUtDict()[Key("x")].GetU32(), 1u);
    EXPECT_EQ(r[Key("inner")].GetUtData().GetRootContainer()[Key("y")].GetU32(), 2u);
    UtTable& t = r[UtDataGetReservedKeys().table].GetUtTable();
    EXPECT_EQ(t.GetColumnCount(), 2u);
    EXPECT_EQ(t.columnTags[1], 0x55u);
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 1, 1), 3u);
    uint32_t element = 0;
    EXPECT_EQ(UtTableGetU32ArrayElement(&t, 1, 1, 2, &element), 0);
    EXPECT_EQ(element, 9u);
    // Equal contents, equal bytes.
    Record again = Create(r, &g_UtEndianNToB);
    // Comparing the bytes of both dictionaries also covers values that are not checked one by one
    // above.
    EXPECT_EQ(again.Copy(), Create(root, &g_UtEndianNToB).Copy());
}

TEST(RsDictRes, WrongOrderAndUnconvertedRecordsAreRefused) {
    Block little(MixedFixture(false).Data());
    const std::vector<uint8_t> before = little.Copy();
    // The converter asks for big order while the header says little. This mismatch has its own
    // result, -3, unlike the -3010 for damaged records, and no byte is changed.
    EXPECT_EQ(RsDictResConvert(little.data.get(), little.length, &g_UtEndianBToN), -3);
    EXPECT_EQ(little.Copy(), before);
    UtDict dict;
    // A record that still has its stored order is refused by the reader, and nothing reaches the
    // dictionary.
    EXPECT_EQ(RsDictResLoad(little.data.get(), little.length, &dict), -3010);
    EXPECT_EQ(dict.GetCount(), 0u);
    // No record for a native target order.
    uint32_t size = 99;
    // The size starts at 99 to show that a refusal sets it to 0.
    EXPECT_EQ(RsDictResCreate(dict, UtEndianGetConverter(0, 2), &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(RsDictRes, EveryTruncationAndOversizeWordIsRefusedUntouched) {
    for (const Bytes& fixture :
         {DictRecord(DefaultRootEntries()), FieldAndColumnFixture(), MixedFixture()}) {
        // The cuts run from no bytes at all to just one byte missing, through header, entries and
        // padding. Because the bytes must stay as they were, the whole record has to be checked
        // before the first word is swapped.
        for (size_t n = 0; n < fixture.Data().size(); ++n) {
            Block cut(fixture.Data(), n);
            const std::vector<uint8_t> before = cut.Copy();
            EXPECT_EQ(RsDictResConvert(cut.data.get(), cut.length, nullptr), -3010) << n;
            EXPECT_EQ(cut.Copy(), before);
        }
        ASSERT_FALSE(fixture.SizeWords().empty());
        for (size_t at : fixture.SizeWords()) {
            std::vector<uint8_t> bytes = fixture.Data();
            // The damaged size is 0xFFFFFFF0, a multiple of four, so a check for whole words lets
            // it through. Adding a 16-byte header to it in 32 bits wraps to 0, so a bounds check
            // built on such a sum would accept it.
            bytes[at] = bytes[at + 1] = bytes[at + 2] = 0xFF;
            bytes[at + 3] = 0xF0;
            Block bad(bytes);
            EXPECT_EQ(RsDictResConvert(bad.data.get(), bad.length, nullptr), -3010) << at;
            EXPECT_EQ(bad.Copy(), bytes);
        }
        // A converted record read with a shorter length is refused as well.
        Block whole(fixture.Data());
        ASSERT_EQ(RsDictResConvert(whole.data.get(), whole.length, nullptr), 0);
        UtDict dict;
        // One entry is put in beforehand, so the count of 1 afterwards shows that the refused load
        // neither added nor removed anything.
        dict[1].SetU32(1);
        EXPECT_EQ(RsDictResLoad(whole.data.get(), whole.length - 4, &dict), -3010);
        EXPECT_EQ(dict.GetCount(), 1u);
    }
}

TEST(RsDictRes, MalformedEntriesAreRefused) {
    struct Case {
        const char* what;
        void (*make)(Bytes&, UtKeyId);
    };
    // Each case breaks one rule and otherwise adds up, so the refusal can be traced to the text
    // beside it. In "text longer than its size", for example, the size of 8 covers the length word
    // and four bytes, but the length claims 9.
    const Case cases[] = {
        {"number of size 8",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(2).U32(0).U32(8).U32(1).U32(0); }},
        {"vector of size 12",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(10).U32(0).U32(12).U32(3).U32(0).U32(0); }},
        {"vector of 4 words",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(10).U32(0).U32(16).U32(4).U32(0).U32(0).U32(0); }},
        {"text longer than its size",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(8).U32(0).U32(8).U32(9).Text("abcd"); }},
        {"odd UTF-16 length",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(8).U32(3).U32(8).U32(3).Text("abcd"); }},
        {"encoding 5",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(8).U32(5).U32(8).U32(4).Text("abcd"); }},
        {"nested count past its entry",
         [](Bytes& b, UtKeyId k) { b.U32(k).U32(12).U32(0).U32(4).U32(1); }},
        {"entry without a value word", [](Bytes& b, UtKeyId k) { b.U32(k).U32(0).U32(0).U32(0); }},
        {"column of element type 19",
         [](Bytes& b, UtKeyId k) {
             // The column has a header and no elements, and the sizes are right, so only the
             // element type can cause the refusal.
             b.U32(k).U32(14).U32(0).U32(4 + 16 + 4).U32(1);
             b.U32(0).U32(19).U32(16).U32(0).U32(0);
         }},
        {"columns of different lengths",
         [](Bytes& b, UtKeyId k) {
             // The columns take 16 + 4 = 20 and 16 + 8 = 24 bytes, each with a tag word after it,
             // and 4 + 24 + 28 matches the entry. Only the row counts, 1 and 2, disagree.
             b.U32(k).U32(14).U32(0).U32(4 + 24 + 28).U32(2);
             b.U32(0).U32(2).U32(20).U32(1).U32(5).U32(0);
             b.U32(0).U32(2).U32(24).U32(2).U32(5).U32(6).U32(0);
         }},
        {"column size below its elements",
         [](Bytes& b, UtKeyId k) {
             // One element needs a column size of 20, but 16 covers only the header. The entry's
             // own size does count the element.
             b.U32(k).U32(14).U32(0).U32(4 + 20 + 4).U32(1);
             b.U32(0).U32(2).U32(16).U32(1).U32(5).U32(0);
         }},
        {"array cell of another type",
         [](Bytes& b, UtKeyId k) {
             // The column size of 32 is its header plus the 16-byte header of one cell without
             // elements. The only conflict is between the column's type 3 and the cell's type 4.
             b.U32(k).U32(14).U32(0).U32(4 + 32 + 4).U32(1);
             b.U32(0).U32(3).U32(32).U32(1);
             b.U32(0).U32(4).U32(16).U32(0);
             b.U32(0);
         }},
    };
    for (const Case& c : cases) {
        Bytes record = DictRecord({{Key("x"), c.make}});
        Block block(record.Data());
        EXPECT_EQ(RsDictResConvert(block.data.get(), block.length, nullptr), -3010) << c.what;
        EXPECT_EQ(block.Copy(), record.Data()) << c.what;
    }
}

TEST(RsDictRes, NestingDeeperThanTheLimitIsNeitherWrittenNorRead) {
    UtDict deep;
    UtDict* at = &deep;
    // Asking a new entry for its dictionary creates it, so each pass goes one level deeper, until
    // the limit is just reached. One further level after the first record makes the writer refuse.
    for (uint32_t i = 0; i < RS_RES_MAX_DEPTH; ++i)
        at = &(*at)[1].GetUtDict();
    Record fits = Create(deep, &g_UtEndianNToB);
    ASSERT_NE(fits.data, nullptr);
    ASSERT_EQ(RsDictResConvert(fits.data, fits.length, nullptr), 0);
    (*at)[1].GetUtDict();
    // The size starts at 1 so that the refusal can be seen to set it to 0.
    uint32_t size = 1;
    EXPECT_EQ(RsDictResCreate(deep, &g_UtEndianNToB, &size), nullptr);
    EXPECT_EQ(size, 0u);

    // By hand: 66 dictionaries inside each other.
    Bytes b;
    const uint32_t levels = RS_RES_MAX_DEPTH + 2;
    b.Header(1);
    // Each level adds 20 bytes, a 16-byte entry header and a count word. The outermost entry
    // therefore has the size 4 + 20 * 65 = 1304 and the innermost 4, with a count of 0. All sizes
    // fit, so only the depth is left to refuse.
    for (uint32_t i = 0; i < levels; ++i)
        b.U32(1).U32(12).U32(0).U32(4 + 20 * (levels - 1 - i)).U32(i + 1 < levels ? 1 : 0);
    Block block(b.Data());
    EXPECT_EQ(RsDictResConvert(block.data.get(), block.length, nullptr), -3010);
}

TEST(RsDictRes, PointersAreWrittenAsZeroAndReadAsNull) {
    UtDict dict;
    int anything = 0;
    dict[Key("p")].SetVoidPtr(&anything);
    Record record = Create(dict, &g_UtEndianNToB);
    // The 32 bytes are the record header of 12, the entry header of 16 and one value word, which
    // starts at byte 28.
    ASSERT_EQ(record.length, 32u);
    const std::vector<uint8_t> bytes = record.Copy();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.end()), std::vector<uint8_t>(4, 0));

    // A stored pointer that is not zero must not come back as an address, as it would mean nothing
    // in this process.
    Bytes stored = DictRecord(
        {{Key("p"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(18).U32(0).U32(4).U32(0x12345678); }}});
    Block block(stored.Data());
    ASSERT_EQ(RsDictResConvert(block.data.get(), block.length, nullptr), 0);
    UtDict back;
    // The entry starts with a real address, so the null below can only come from the load.
    back[Key("p")].SetVoidPtr(&anything);
    ASSERT_EQ(RsDictResLoad(block.data.get(), block.length, &back), 0);
    EXPECT_EQ(back[Key("p")].GetVoidPtr(), nullptr);
}

TEST(RsDictRes, ReadingKeepsOtherKeysAndValuesOfAnotherType) {
    Bytes stored = DictRecord({
        {Key("a"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(2).U32(0).U32(4).U32(5); }},
        {Key("b"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(2).U32(0).U32(4).U32(6); }},
        {Key("odd"), [](Bytes& b, UtKeyId k) { b.U32(k).U32(3).U32(0).U32(8).U32(0).U32(0); }},
    });
    Block block(stored.Data());
    ASSERT_EQ(RsDictResConvert(block.data.get(), block.length, nullptr), 0);
    UtDict dict;
    // The record has a number under this key while the dictionary holds a string. The type already
    // in the dictionary wins and its text stays.
    dict[Key("a")].SetString(UtString("text"));
    dict[Key("c")].SetU32(1);
    TraceCapture trace;
    ASSERT_EQ(RsDictResLoad(block.data.get(), block.length, &dict), 0);
    EXPECT_EQ(StringText(dict[Key("a")].GetUtString()), "text");
    EXPECT_EQ(dict[Key("b")].GetU32(), 6u);
    EXPECT_EQ(dict[Key("c")].GetU32(), 1u);
    // The indexing operator would add the key, so its absence has to be tested with HasKey. An
    // entry of this type is skipped without failing the rest of the record.
    EXPECT_FALSE(dict.HasKey(Key("odd")));
}

TEST(RsDictRes, EmptyDictionaryAndEmptyTable) {
    Record empty = Create(UtDict(), &g_UtEndianNToB);
    EXPECT_EQ(empty.Copy(), Bytes().Header(0).Data());
    UtTable table;
    UtTableAddColumnU32(&table, 0);
    // The table starts with a column of five rows, so the zeros below show that loading a table
    // replaces its contents, unlike loading a dictionary, which keeps other keys.
    UtTableSetU32(&table, 4, 0, 1);
    Bytes body;
    body.Header(0);
    Block block(body.Data());
    ASSERT_EQ(RsTableResConvert(block.data.get(), block.length, nullptr), 0);
    ASSERT_EQ(RsTableResLoad(block.data.get(), block.length, &table), 0);
    EXPECT_EQ(table.GetColumnCount(), 0u);
    EXPECT_EQ(table.GetRowCount(), 0u);
}

TEST(RsDictRes, TableRecordWithDefaultElementReadsItsRowCount) {
    UtTable table;
    UtTableAddColumnF32(&table, 9);
    UtTableSetF32(&table, 4, 0, 1.5f);
    static_cast<UtTable::TypedArray<float>*>(table.GetColumn(0))->SetDefault(2.0f);
    Bytes b;
    b.Header(1);
    // The table functions size and fill only the columns. The number of columns comes back
    // separately, and the caller has to put the 12-byte header in front.
    std::vector<uint8_t> body(RsTableResSize(table));
    uint32_t columns = 0;
    ASSERT_EQ(RsTableResFill(table, &g_UtEndianNToB, body.data(), &columns), body.size());
    EXPECT_EQ(columns, 1u);
    std::vector<uint8_t> record = b.Data();
    record.insert(record.end(), body.begin(), body.end());
    // The flags are the first word of the column header right after the 12 header bytes, and in
    // big order the lowest byte is the last one.
    EXPECT_EQ(record[12 + 3], 1u); // flags bit 0: a default element
    Block block(record);
    ASSERT_EQ(RsTableResConvert(block.data.get(), block.length, nullptr), 0);
    UtTable back;
    ASSERT_EQ(RsTableResLoad(block.data.get(), block.length, &back), 0);
    // Setting row 4 gives five rows. The default element is stored next to them and is not
    // counted.
    EXPECT_EQ(back.GetRowCount(), 5u);
    EXPECT_EQ(back.columnTags[0], 9u);
    auto* column = static_cast<UtTable::TypedArray<float>*>(back.GetColumn(0));
    ASSERT_NE(column->GetDefault(), nullptr);
    EXPECT_EQ(*column->GetDefault(), 2.0f);
    EXPECT_EQ((*column)[4], 1.5f);
}

// Number columns are written, converted and read as whole runs of words:
// each word in the record's order, a vector's as x, y, z, in both orders.
TEST(RsDictRes, NumberColumnsGoWordForWordInEitherOrder) {
    UtTable table;
    UtTableAddColumnU32(&table, 1);
    UtTableAddColumnS32(&table, 2);
    UtTableAddColumnF32(&table, 3);
    UtTableAddColumnVector(&table, 4);
    for (uint32_t row = 0; row < 3; ++row) {
        // The four bytes of this number all differ, so any wrong swap shows up.
        UtTableSetU32(&table, row, 0, 0x01020304u + row);
        UtTableSetS32(&table, row, 1, -int32_t(row) - 1);
        UtTableSetF32(&table, row, 2, 1.5f * float(row));
        UtTableSetVector(&table, row, 3, MpVector3D(1.0f + row, -2.0f, 0.25f));
    }
    static_cast<UtTable::TypedArray<MpVector3D>*>(table.GetColumn(3))
        ->SetDefault(MpVector3D(7, 8, 9));
    // The casts bring both converters to one pointer type, which the braced list needs.
    for (const UtEndian* order : {static_cast<const UtEndian*>(&g_UtEndianNToB),
                                  static_cast<const UtEndian*>(&g_UtEndianNToL)}) {
        const bool big = order == static_cast<const UtEndian*>(&g_UtEndianNToB);
        SCOPED_TRACE(big);
        std::vector<uint8_t> body(RsTableResSize(table));
        uint32_t columns = 0;
        ASSERT_EQ(RsTableResFill(table, order, body.data(), &columns), body.size());
        // Puts a word together from single bytes in the record's order, so the offsets below can
        // be checked on any host and before the conversion.
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= uint32_t(body[at + i]) << (big ? 8 * (3 - i) : 8 * i);
            return v;
        };
        // Column records: 16-byte header, elements, tag word.
        EXPECT_EQ(word(16), 0x01020304u);
        EXPECT_EQ(word(16 + 8), 0x01020306u);
        // The first three columns each take a 16-byte header, three 4-byte elements and a tag
        // word, so 32 bytes, and the vector column starts at 96.
        const size_t vectors = 3 * (16 + 12 + 4);
        EXPECT_EQ(word(vectors), 1u);                             // with a default element
        EXPECT_EQ(word(vectors + 12), 3u);                        // and three elements
        // The default vector comes straight after the column header and takes 12 bytes, so the
        // rows start at 96 + 16 + 12 = 124. Row 1 is then at 136, and the y of row 2 at 124 + 24 +
        // 4 = 152.
        EXPECT_EQ(word(vectors + 16 + 8), 0x41100000u);           // the default's z: 9.0
        EXPECT_EQ(word(vectors + 16 + 12 + 12), 0x40000000u);     // row 1's x: 2.0
        EXPECT_EQ(word(vectors + 16 + 12 + 24 + 4), 0xC0000000u); // row 2's y: -2.0
        Bytes b(big);
        b.Header(columns);
        std::vector<uint8_t> record = b.Data();
        record.insert(record.end(), body.begin(), body.end());
        Block block(record);
        ASSERT_EQ(RsTableResConvert(block.data.get(), block.length, nullptr), 0);
        UtTable back;
        ASSERT_EQ(RsTableResLoad(block.data.get(), block.length, &back), 0);
        ASSERT_EQ(back.GetRowCount(), 3u);
        for (uint32_t row = 0; row < 3; ++row) {
            uint32_t u = 0;
            int32_t i = 0;
            float f = 0;
            MpVector3D v;
            EXPECT_EQ(UtTableGetU32(&back, row, 0, &u), 0);
            EXPECT_EQ(UtTableGetS32(&back, row, 1, &i), 0);
            EXPECT_EQ(UtTableGetF32(&back, row, 2, &f), 0);
            EXPECT_EQ(UtTableGetVector(&back, row, 3, &v), 0);
            EXPECT_EQ(u, 0x01020304u + row);
            EXPECT_EQ(i, -int32_t(row) - 1);
            EXPECT_EQ(f, 1.5f * float(row));
            EXPECT_EQ(v.x, 1.0f + row);
            EXPECT_EQ(v.y, -2.0f);
            EXPECT_EQ(v.z, 0.25f);
        }
    }
}

// A record handed over at any address reads the same numbers: number
// columns are copied out of the record whatever the alignment of their run.
TEST(RsDictRes, NumberColumnsReadFromARecordAtAnyAddress) {
    UtDict dict;
    UtTable& table = dict[Key("table")].GetUtTable();
    UtTableAddColumnU32(&table, 1);
    UtTableAddColumnF32(&table, 2);
    UtTableAddColumnVector(&table, 3);
    constexpr uint32_t kRows = 37;
    for (uint32_t row = 0; row < kRows; ++row) {
        ASSERT_EQ(UtTableSetU32(&table, row, 0, 0xA0B0C0D0u + row), 0);
        ASSERT_EQ(UtTableSetF32(&table, row, 1, -0.5f * float(row)), 0);
        ASSERT_EQ(UtTableSetVector(&table, row, 2, MpVector3D(float(row), 2, -3)), 0);
    }
    Record record = Create(dict, &g_UtEndianNToB);
    ASSERT_NE(record.data, nullptr);
    // The vector's buffer is aligned, so offsets 0 to 3 cover each position a word can have within
    // four bytes.
    for (size_t offset : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> buffer(offset + record.length);
        // The conversion changes the bytes in place, so each pass starts from a new copy of the
        // unconverted record.
        std::memcpy(buffer.data() + offset, record.data, record.length);
        uint8_t* at = buffer.data() + offset;
        ASSERT_EQ(RsDictResConvert(at, record.length, nullptr), 0);
        UtDict back;
        ASSERT_EQ(RsDictResLoad(at, record.length, &back), 0);
        const UtTable& read = back[Key("table")].GetUtTable();
        ASSERT_EQ(read.GetRowCount(), kRows);
        for (uint32_t row = 0; row < kRows; ++row) {
            uint32_t u = 0;
            float f = 0;
            MpVector3D v;
            EXPECT_EQ(UtTableGetU32(&read, row, 0, &u), 0);
            EXPECT_EQ(UtTableGetF32(&read, row, 1, &f), 0);
            EXPECT_EQ(UtTableGetVector(&read, row, 2, &v), 0);
            EXPECT_EQ(u, 0xA0B0C0D0u + row);
            EXPECT_EQ(f, -0.5f * float(row));
            EXPECT_EQ(v.x, float(row));
            EXPECT_EQ(v.z, -3.0f);
        }
    }
}

// A dictionary of many entries, inserted in no key order, with every kind of
// entry and a large nested dictionary.
UtDict ManyEntries(uint32_t count, uint32_t seed) {
    // The generator gives the same numbers for the same seed everywhere, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    UtDict dict;
    while (dict.GetCount() < count) {
        const UtKeyId key = random();
        // A key drawn twice is skipped. The loop runs on the dictionary's own count, so it still
        // ends with exactly the number asked for.
        if (dict.HasKey(key))
            continue;
        UtVariant& value = dict[key];
        // Kind and value both follow from the key, so a test can work out what an entry must hold.
        // The key 10 gives 10 % 7 = 3, a string of ten times "k", and the key 14 gives a number.
        switch (key % 7) {
        case 0:
            value.SetU32(key ^ 0x5A5A5A5Au);
            break;
        case 1:
            value.SetS32(-int32_t(key % 1000));
            break;
        case 2:
            value.SetF32(float(key % 977) * 0.25f);
            break;
        case 3:
            // A key divisible by 13 gives an empty string, so empty texts can occur among the
            // entries.
            value.SetString(UtString(std::string(key % 13, char('a' + key % 26)).c_str()));
            break;
        case 4:
            value.SetMpVector3D(MpVector3D(float(key % 5), -1.5f, 2));
            break;
        case 5:
            value.GetUtDict()[key / 2].SetU32(key % 3);
            break;
        default:
            // The address only has to be something other than null. It is written as zero.
            value.SetVoidPtr(&dict);
            break;
        }
    }
    return dict;
}

TEST(RsDictRes, LargeDictionariesWriteEntryForEntryInKeyOrderAndReadBack) {
    UtDict dict = ManyEntries(1500, 11);
    dict[Key("nested")].GetUtDict() = ManyEntries(600, 12);
    for (const UtEndian* order : {static_cast<const UtEndian*>(&g_UtEndianNToB),
                                  static_cast<const UtEndian*>(&g_UtEndianNToL)}) {
        Record whole = Create(dict, order);
        ASSERT_NE(whole.data, nullptr);
        // The reference: each entry written alone (small dictionaries walk
        // their entries in order), bodies put together in ascending key order.
        std::vector<uint8_t> expected = whole.Copy();
        // The header of the full record is kept and its entries are cut off, ready for the ones
        // written singly.
        expected.resize(sizeof(RsResHeader));
        for (const auto& [key, value] : dict) {
            UtDict single;
            single[key] = value;
            Record one = Create(single, order);
            ASSERT_NE(one.data, nullptr);
            // Each single record brings a header of its own, which is left out so that only its
            // entry is added.
            expected.insert(expected.end(), one.data + sizeof(RsResHeader), one.data + one.length);
        }
        EXPECT_EQ(whole.Copy(), expected);

        // Read back and written again: the same bytes.
        ASSERT_EQ(RsDictResConvert(whole.data, whole.length, nullptr), 0);
        UtDict back;
        ASSERT_EQ(RsDictResLoad(whole.data, whole.length, &back), 0);
        EXPECT_EQ(back.GetCount(), dict.GetCount());
        // The pointers came back as null, but they were already zero in the record, so the bytes
        // can still be equal.
        EXPECT_EQ(Create(back, order).Copy(), expected);

        // Reading into a dictionary that has entries keeps the rules.
        UtDict into;
        // Both searches use their result without looking for the end, so the dictionary has to
        // contain at least one number and one string.
        const UtKeyId number = std::find_if(dict.begin(), dict.end(), [](const auto& e) {
                                   return e.second.GetType() == UT_TYPE_ULONG;
                               })->first;
        const UtKeyId text = std::find_if(dict.begin(), dict.end(), [](const auto& e) {
                                 return e.second.GetType() == UT_TYPE_STRING;
                             })->first;
        into[number].SetU32(0xDEAD);
        into[text].SetU32(77); // another type: kept
        into[1].SetU32(1);     // not in the record: kept
        ASSERT_EQ(RsDictResLoad(whole.data, whole.length, &into), 0);
        // The old value 0xDEAD has the same type as the entry in the record, so it is overwritten
        // by the value that ManyEntries made from the key.
        EXPECT_EQ(into[number].GetU32(), number ^ 0x5A5A5A5Au);
        EXPECT_EQ(into.GetType(text), uint32_t(UT_TYPE_ULONG));
        EXPECT_EQ(into[text].GetU32(), 77u);
        EXPECT_EQ(into[1].GetU32(), 1u);
        // The keys number and text are in the record already, so only key 1 can raise the count,
        // and only if the record lacks it.
        EXPECT_EQ(into.GetCount(), dict.GetCount() + (dict.HasKey(1) ? 0 : 1));
    }
}

TEST(RsDictRes, ChildContainersReadIntoAnEmptyDictionaryPointAtIt) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    UtDict dict;
    for (int i = 0; i < 10; ++i)
        dict[Key(("plain" + std::to_string(i)).c_str())].SetU32(uint32_t(i));
    UtDict& child = dict[Key("child")].GetUtDict();
    // The child gets a name and a parent entry. The parent is stored as null, so the address
    // checked below cannot come from the record.
    child[keys.name].SetString(UtString("child"));
    child[keys.parent].SetVoidPtr(nullptr);
    Record record = Create(dict, &g_UtEndianNToB);
    ASSERT_NE(record.data, nullptr);
    ASSERT_EQ(RsDictResConvert(record.data, record.length, nullptr), 0);
    UtDict back;
    ASSERT_EQ(RsDictResLoad(record.data, record.length, &back), 0);
    // The parent link is set to the dictionary that is being filled, which is the object back
    // itself.
    EXPECT_EQ(back[Key("child")].GetUtDict()[keys.parent].GetVoidPtr(), &back);
    EXPECT_EQ(back[Key("plain3")].GetU32(), 3u);
}

TEST(RsTableArrayResReadData, ElementsTakeTheirEntriesOnTopOfTheDefault) {
    // The data is a run of dictionary bodies, each a count word and its entries, without the
    // 12-byte header. The first body is the default and the second is element 0. No conversion
    // runs here, so the words are built in little order to be native on the host.
    Bytes b(false);
    b.U32(1).U32(Key("A")).U32(2).U32(0).U32(4).U32(1);
    b.U32(1).U32(Key("B")).U32(2).U32(0).U32(4).U32(2);
    Block block(b.Data());
    // The count of 1 leaves out the default, which the flag announces. Both bodies take 24 bytes,
    // so the size is 16 + 48.
    RsResColumnHeader header{RS_RES_COLUMN_HAS_DEFAULT, UT_TYPE_UTDATA, 16 + block.length, 1};
    UtTable::TypedArray<UtData> column;
    uint32_t consumed = 0;
    ASSERT_EQ(RsTableArrayResReadData(block.data.get(), block.length, header, &column, &consumed),
              0);
    EXPECT_EQ(consumed, block.length);
    ASSERT_EQ(column.GetCount(), 1u);
    UtDict& root = column[0].GetRootContainer();
    // Key A comes from the default and B from the element's own body. The name "Root" is neither:
    // it belongs to the freshly made UtData, whose entries are kept.
    EXPECT_EQ(root[Key("A")].GetU32(), 1u);
    EXPECT_EQ(root[Key("B")].GetU32(), 2u);
    EXPECT_EQ(StringText(root[UtDataGetReservedKeys().name].GetUtString()), "Root");

    RsResColumnHeader none{0, UT_TYPE_UTDATA, 16, 0};
    UtTable::TypedArray<UtData> empty;
    EXPECT_EQ(RsTableArrayResReadData(block.data.get(), 0, none, &empty, &consumed), 0);
    // The count of used bytes still holds 48 from the call before, so a column without elements
    // has to set it to 0.
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(empty.GetCount(), 0u);
    // Three elements are claimed while the data holds two bodies, so the read runs out and the
    // column must stay empty.
    RsResColumnHeader tooMany{0, UT_TYPE_UTDATA, 16, 3};
    EXPECT_EQ(RsTableArrayResReadData(block.data.get(), block.length, tooMany, &empty, &consumed),
              -3010);
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST(RsTableArrayResReadData, ArraysOfRecordsReadEachNestedColumn) {
    Bytes b(false);
    // Each array cell starts with a column header of its own, whose size of 40 is that header plus
    // one body of 24 bytes. The used bytes therefore include the nested header.
    b.U32(0).U32(16).U32(16 + 24).U32(1);
    b.U32(1).U32(Key("A")).U32(2).U32(0).U32(4).U32(3);
    Block block(b.Data());
    RsResColumnHeader header{0, UT_TYPE_UTDATA_ARRAY, 16 + block.length, 1};
    UtTable::TypedArray<UtTable::TypedArray<UtData>> column;
    uint32_t consumed = 0;
    ASSERT_EQ(
        RsTableArrayResReadDataArray(block.data.get(), block.length, header, &column, &consumed),
        0);
    EXPECT_EQ(consumed, block.length);
    ASSERT_EQ(column.GetCount(), 1u);
    ASSERT_EQ(column[0].GetCount(), 1u);
    EXPECT_EQ(column[0][0].GetRootContainer()[Key("A")].GetU32(), 3u);
}

TEST(RsIdMapRes, ConvertsFindsAndRemapsThroughTheHook) {
    Bytes b;
    // After the header come pairs of id and value, with the ids ascending as unsigned numbers. As
    // a signed number 0xF0000000 would sort before 5.
    b.Header(3).U32(5).U32(0x10000001).U32(9).U32(0xFFFFFFFF).U32(0xF0000000).U32(0x10000002);
    Block block(b.Data());
    // The hook runs during the conversion and its results are stored in the record: 0x10000001
    // becomes 0x10020001.
    RsIdMapSetRemapHook([](uint32_t id) { return id | 0x20000; });
    ASSERT_EQ(RsIdMapResConvert(block.data.get(), block.length, nullptr), 0);
    // The hook is shared by the whole process, so it is removed at once. The lookups below still
    // see the changed values because they are in the record.
    RsIdMapSetRemapHook(nullptr);
    EXPECT_EQ(RsIdMapResFind(block.data.get(), block.length, 5), 0x10020001u);
    EXPECT_EQ(RsIdMapResFind(block.data.get(), block.length, 9), 0xFFFFFFFFu);
    EXPECT_EQ(RsIdMapResFind(block.data.get(), block.length, 0xF0000000), 0x10020002u);
    // An id that is not in the map gives 0xFFFFFFFF, the same answer as for id 9, whose stored
    // value it is. A caller cannot tell the two apart.
    EXPECT_EQ(RsIdMapResFind(block.data.get(), block.length, 6), 0xFFFFFFFFu);
    // With one byte missing the last pair is incomplete, so even an id at the front is not looked
    // up.
    EXPECT_EQ(RsIdMapResFind(block.data.get(), block.length - 1, 5), 0xFFFFFFFFu);

    Bytes none;
    none.Header(0);
    Block empty(none.Data());
    ASSERT_EQ(RsIdMapResConvert(empty.data.get(), empty.length, nullptr), 0);
    EXPECT_EQ(RsIdMapResFind(empty.data.get(), empty.length, 5), 0xFFFFFFFFu);

    Bytes cut;
    // Two pairs need 16 bytes after the header, but only one pair of 8 follows.
    cut.Header(2).U32(1).U32(2);
    Block shortMap(cut.Data());
    EXPECT_EQ(RsIdMapResConvert(shortMap.data.get(), shortMap.length, nullptr), -3010);
}
