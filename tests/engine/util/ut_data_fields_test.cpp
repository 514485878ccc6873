/*
 * Checks how a UtData record keeps its values, through the record's own methods and through the
 * free keyed functions that work on the same storage. A row number picks the place: -1 means a
 * single entry beside the table, 0 and up a table row that is added when needed. Refusals come
 * back as negative codes, null or false, so many checks follow a refused call with a look at the
 * state it must leave alone. A hand-built dynamic container shows that such a container takes no
 * fields at all.
 */
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"

#include "engine/util/ut_table_cell.h"
#include "tests/support/string_text.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

namespace {

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// A dynamic container in a static record (never saved).
UtDict* DynamicChild(UtDict& root) {
    // The child is stored inside root, so the returned pointer is good only while root keeps its
    // "dyn" entry.
    UtDict& child = root[Key("dyn")].GetUtDict();
    // Name and parent are the two entries the child gets, and it has no table. Tests that count
    // its entries rely on exactly these two.
    child[UtDataGetReservedKeys().name].SetString(UtString("dyn"));
    child[UtDataGetReservedKeys().parent].SetVoidPtr(&root);
    return &child;
}

} // namespace

TEST(UtDataFields, RowsColumnsAndTypes) {
    TraceCapture trace;
    UtData data;
    UtVariant v;
    // Writing row 3 of an empty record adds rows 0 to 3, hence the count of 4, and the first value
    // fixes the column's type.
    EXPECT_EQ(data.SetValue(nullptr, Key("a"), UtVariant(uint32_t(1)), 3), 0);
    EXPECT_EQ(data.GetRowCount(nullptr), 4u);
    // Row 4 is one past the last row, and reading it gives a variant without a type instead of
    // adding a row.
    EXPECT_EQ(data.GetValue(nullptr, Key("a"), v, 4).GetType(), UT_TYPE_NONE);
    EXPECT_EQ(data.GetValue(nullptr, Key("a"), v, 3).GetU32(), 1u);
    EXPECT_EQ(data.GetValueType(nullptr, Key("a")), UT_TYPE_ULONG);
    EXPECT_TRUE(data.HasKey(nullptr, Key("a")));
    // A column keeps its type.
    EXPECT_EQ(data.SetValue(nullptr, Key("a"), UtVariant(UtString("x")), 0), -3);
    // Row -2 is neither the entry place nor a table row, so it gets its own code and the row count
    // stays at 4.
    EXPECT_EQ(data.SetValue(nullptr, Key("a"), UtVariant(uint32_t(1)), -2), -6);
    EXPECT_EQ(data.GetRowCount(nullptr), 4u);

    UtVariant dict;
    // The call turns the empty variant into a dictionary. SetValue refuses that type with -2 and
    // must leave no entry "d" behind.
    dict.GetUtDict();
    EXPECT_EQ(data.SetValue(nullptr, Key("d"), dict, -1), -2);
    EXPECT_FALSE(data.HasKey(nullptr, Key("d")));
    EXPECT_EQ(data.SetValue(nullptr, Key("s"), UtVariant(UtString("text")), -1), 0);
    // Row -1 keeps the entry's type as well.
    EXPECT_EQ(data.SetValue(nullptr, Key("s"), UtVariant(uint32_t(2)), -1), -3);
    EXPECT_EQ(StringText(data.GetValue(nullptr, Key("s"), v, -1).GetUtString()), "text");
    EXPECT_TRUE(data.RemoveValue(nullptr, Key("s")));
    EXPECT_FALSE(data.RemoveValue(nullptr, Key("s")));

    // Row 3 is the last of four. Deleting it leaves three rows, so the same number is out of range
    // the second time.
    EXPECT_EQ(data.DeleteRow(nullptr, 3), 0);
    EXPECT_EQ(data.DeleteRow(nullptr, 3), -6);

    UtDict* dyn = DynamicChild(data.GetRootContainer());
    EXPECT_EQ(data.SetValue(dyn, Key("a"), UtVariant(uint32_t(1)), -1), -3);
    EXPECT_EQ(data.GetRowCount(dyn), 0u);
    // Without a table the answer is -5, not the -6 a static container gives for a row that is out
    // of range.
    EXPECT_EQ(data.DeleteRow(dyn, 0), -5);
    EXPECT_EQ(data.GetValueType(dyn, Key("a")), UT_TYPE_NONE);
}

TEST(UtDataFields, ArraySizesAndKeyIterator) {
    TraceCapture trace;
    UtData data;
    UtDict* root = data.GetContainer(nullptr);
    UtTable* table = UtDataGetTable(*root);
    uint32_t column;
    // Gives the index of the column, which the loop needs because it fills the array directly in
    // the table. Elements 0 to 4 make the size of 5 read back below.
    ASSERT_EQ(UtDataColumnFor(*root, Key("arr"), UT_TYPE_ULONG_ARRAY, &column), 0);
    for (uint32_t i = 0; i < 5; ++i)
        UtTableSetU32ArrayElement(table, 0, column, i, i);
    data.SetValue(root, Key("plain"), UtVariant(uint32_t(1)), 0);
    EXPECT_EQ(data.GetArraySize(root, Key("arr"), 0), 5u);
    // Drops earlier messages so the next two checks see just their own. Asking for row -1, where
    // no entry exists, gives 0 silently, while a column that is no array gives 0 and one message.
    trace.Clear();
    EXPECT_EQ(data.GetArraySize(root, Key("arr"), -1), 0u);
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_EQ(data.GetArraySize(root, Key("plain"), 0), 0u);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "Field type is not a supported array type.");

    data.SetValue(root, Key("f1"), UtVariant(uint32_t(1)), -1);
    data.SetValue(root, Key("f2"), UtVariant(1.5f), -1);
    // Root now holds a table, two entries and a child container. The key iterator must report the
    // entries alone, neither the columns "arr" and "plain" nor "kid".
    data.OpenContainer(root, UtString("kid"), false);
    UtData::UtKeyIterator* keys = data.CreateKeyIterator(root);
    // A new iterator counts as done until First is called, so a loop that starts without First
    // would visit nothing.
    EXPECT_TRUE(keys->IsDone());
    std::vector<UtKeyId> seen;
    for (keys->First(); !keys->IsDone(); keys->Next())
        seen.push_back(keys->GetKey());
    EXPECT_EQ(keys->GetKey(), 0u);
    data.DestroyKeyIterator(keys);
    std::vector<UtKeyId> expected{Key("f1"), Key("f2")};
    // The iterator walks in ascending key id, which need not be the order of the names, so the
    // expected ids are sorted before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    UtData::UtContainerIterator* kids = data.CreateContainerIterator(root);
    kids->First();
    ASSERT_FALSE(kids->IsDone());
    UtString name;
    kids->GetName(&name);
    EXPECT_EQ(StringText(name), "kid");
    // One step ends the walk, since the table and the plain entries of root are not listed as
    // containers.
    kids->Next();
    EXPECT_TRUE(kids->IsDone());
    EXPECT_EQ(kids->GetContainer(), nullptr);
    data.DestroyContainerIterator(kids);
}

TEST(UtDataFields, CopyRecordCopiesColumnsAndBoundsTheRow) {
    UtData source;
    source.SetValue(nullptr, Key("a"), UtVariant(uint32_t(5)), 1);
    source.SetValue(nullptr, Key("b"), UtVariant(UtString("bee")), 1);
    UtData target;
    // The target starts empty, so copying into its row 2 creates both columns and rows 0 to 2,
    // which gives the count of 3.
    EXPECT_EQ(source.CopyRecord(nullptr, 1, target, nullptr, 2), 0);
    UtVariant v;
    EXPECT_EQ(target.GetValue(nullptr, Key("a"), v, 2).GetU32(), 5u);
    EXPECT_EQ(StringText(target.GetValue(nullptr, Key("b"), v, 2).GetUtString()), "bee");
    EXPECT_EQ(target.GetRowCount(nullptr), 3u);
    EXPECT_EQ(source.CopyRecord(nullptr, 2, target, nullptr, 0), -5);
    // Row 0xFFFFFFFF would need a row count of 0xFFFFFFFF + 1, which wraps to 0 in 32 bits. The
    // copy is refused and the target keeps its three rows.
    EXPECT_EQ(source.CopyRecord(nullptr, 1, target, nullptr, 0xFFFFFFFF), -6);
    EXPECT_EQ(target.GetRowCount(nullptr), 3u);
}

TEST(UtDataKeyed, GettersSettersAndFinders) {
    TraceCapture trace;
    UtData data;
    const float one = 1.0f;
    ASSERT_EQ(UtDataSetF32(&data, nullptr, Key("f"), &one, -1), 0);
    // The U32 getter accepts a float entry and points at its raw bits. In IEEE single precision
    // 1.0 has sign 0, exponent 127 and fraction 0, which is 0x3F800000.
    uint32_t* bits = UtDataGetU32Ptr(&data, nullptr, Key("f"), -1);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(*bits, 0x3F800000u);

    const uint32_t seven = 7;
    EXPECT_EQ(UtDataSetU32(&data, nullptr, Key("u"), &seven, 2), 0);
    EXPECT_EQ(data.GetRowCount(nullptr), 3u);
    uint32_t uColumn = 99;
    ASSERT_TRUE(UtDataColumnOf(data.GetRootContainer(), Key("u"), &uColumn));
    EXPECT_EQ(UtDataGetTable(data.GetRootContainer())->columnTags[uColumn], 0u);
    EXPECT_EQ(UtDataGetTable(data.GetRootContainer())->GetColumnType(uColumn), UT_TYPE_ULONG);
    const UtString text("t");
    EXPECT_EQ(UtDataSetString(&data, nullptr, Key("u"), &text, 2), -3);
    EXPECT_EQ(UtDataGetStringPtr(&data, nullptr, Key("u"), 5), nullptr);
    EXPECT_EQ(UtDataGetStringPtr(&data, nullptr, Key("nocolumn"), 0), nullptr);
    EXPECT_EQ(UtDataGetU32ArrayElementPtr(&data, nullptr, Key("u"), -1, 0), nullptr);
    ASSERT_NE(UtDataGetU32Ptr(&data, nullptr, Key("u"), 2), nullptr);
    EXPECT_EQ(*UtDataGetU32Ptr(&data, nullptr, Key("u"), 2), 7u);

    // Rows 1 and 2 now both hold 7. A search from row 2 finds 2, one from row 0 passes row 0 and
    // finds 1, and a start of -1 finds nothing.
    EXPECT_EQ(UtDataSetU32(&data, nullptr, Key("u"), &seven, 1), 0);
    EXPECT_EQ(UtDataFindRowU32(&data, nullptr, 2, Key("u"), &seven), 2);
    EXPECT_EQ(UtDataFindRowU32(&data, nullptr, 0, Key("u"), &seven), 1);
    EXPECT_EQ(UtDataFindRowU32(&data, nullptr, -1, Key("u"), &seven), -1);
    EXPECT_EQ(UtDataFindRowU32(&data, nullptr, 0, Key("none"), &seven), -1);

    EXPECT_EQ(UtDataSetString(&data, nullptr, Key("name"), &text, -1), 0);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&data, nullptr, Key("name"), -1)), "t");
    EXPECT_EQ(UtDataSetString(&data, nullptr, Key("n2"), &text, 0), 0);
    EXPECT_EQ(UtDataFindRowString(&data, nullptr, 0, Key("n2"), UtString("t")), 0);
    // The search compares letter case, so "T" does not match the stored "t".
    EXPECT_EQ(UtDataFindRowString(&data, nullptr, 0, Key("n2"), UtString("T")), -1);

    // Getters of one type on an entry of another give null; setters -3.
    EXPECT_EQ(UtDataGetU32Ptr(&data, nullptr, Key("name"), -1), nullptr);
    EXPECT_EQ(UtDataGetVectorPtr(&data, nullptr, Key("name"), -1), nullptr);
    EXPECT_EQ(UtDataGetDataPtr(&data, nullptr, Key("f"), -1), nullptr);
    EXPECT_EQ(UtDataGetStringPtr(&data, nullptr, Key("f"), -1), nullptr);
    EXPECT_EQ(UtDataSetU32(&data, nullptr, Key("name"), &seven, -1), -3);
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    // The table sits in the root under a reserved key, and asking for it as a number must give
    // null.
    EXPECT_EQ(UtDataGetU32Ptr(&data, nullptr, keys.table, -1), nullptr);

    UtData inner;
    inner.SetValue(nullptr, Key("i"), UtVariant(uint32_t(1)), -1);
    EXPECT_EQ(UtDataSetData(&data, nullptr, Key("rec"), &inner, 0), 0);
    UtData* cell = UtDataGetDataPtr(&data, nullptr, Key("rec"), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetRootContainer()[Key("i")].GetU32(), 1u);
}

TEST(UtDataKeyed, DynamicContainersAreNeverChanged) {
    UtData data;
    UtDict* dyn = DynamicChild(data.GetRootContainer());
    const uint32_t value = 1;
    const UtString text("x");
    // Both places are tried, the entry and the table row, because a lookup that created a missing
    // key or table would alter the container.
    for (int32_t row : {-1, 0}) {
        EXPECT_EQ(UtDataGetU32Ptr(&data, dyn, Key("a"), row), nullptr);
        EXPECT_EQ(UtDataGetStringPtr(&data, dyn, Key("a"), row), nullptr);
        EXPECT_EQ(UtDataFindRowU32(&data, dyn, row, Key("a"), &value), -1);
        EXPECT_EQ(UtDataFindRowString(&data, dyn, row, Key("a"), text), -1);
        EXPECT_EQ(UtDataSetU32(&data, dyn, Key("a"), &value, row), -3);
        EXPECT_EQ(UtDataSetString(&data, dyn, Key("a"), &text, row), -3);
    }
    EXPECT_EQ(dyn->GetCount(), 2u);
    EXPECT_TRUE(data.IsDynamic(dyn));
}

TEST(UtDataKeyed, U32ArrayElementsGrowTheirArrayAndTheRows) {
    UtData data;
    const UtKeyId ids = Key("ids");
    // Array elements exist in table rows alone, so row -1 is refused with -2 before any row is
    // added.
    EXPECT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 5, -1, 0), -2);
    EXPECT_EQ(data.GetRowCount(nullptr), 0u);
    // Row 1 and element 2 of a new column: rows added, the array filled with 0.
    ASSERT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 9, 1, 2), 0);
    EXPECT_EQ(data.GetRowCount(nullptr), 2u);
    uint32_t column = 0;
    ASSERT_TRUE(UtDataColumnOf(data.GetRootContainer(), ids, &column));
    EXPECT_EQ(UtDataGetTable(data.GetRootContainer())->GetColumnType(column), UT_TYPE_ULONG_ARRAY);
    // Writing element 2 gives a size of 3, with elements 0 and 1 filled in as zeros.
    EXPECT_EQ(data.GetArraySize(nullptr, ids, 1), 3u);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&data, nullptr, ids, 1, 0), 0u);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&data, nullptr, ids, 1, 2), 9u);
    // An element inside is replaced; one far past the end is appended after zeros.
    ASSERT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 4, 1, 0), 0);
    ASSERT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 6, 1, 4), 0);
    EXPECT_EQ(data.GetArraySize(nullptr, ids, 1), 5u);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&data, nullptr, ids, 1, 0), 4u);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&data, nullptr, ids, 1, 3), 0u);
    EXPECT_EQ(*UtDataGetU32ArrayElementPtr(&data, nullptr, ids, 1, 4), 6u);
    // Row 0 was added merely to reach row 1, so its array is still empty.
    EXPECT_EQ(data.GetArraySize(nullptr, ids, 0), 0u);
    // A plain column is not an array column; a dynamic container holds none.
    const uint32_t one = 1;
    ASSERT_EQ(UtDataSetU32(&data, nullptr, Key("plain"), &one, 0), 0);
    EXPECT_EQ(UtDataSetU32ArrayElement(&data, nullptr, Key("plain"), 1, 0, 0), -3);
    EXPECT_EQ(UtDataSetU32ArrayElement(&data, DynamicChild(data.GetRootContainer()), ids, 1, 0, 0),
              -3);
    EXPECT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 1, -7, 0), -6);
    // Index 0x80000000 is one more than the largest signed 32-bit number and gets the same code as
    // a bad row.
    EXPECT_EQ(UtDataSetU32ArrayElement(&data, nullptr, ids, 1, 0, 0x80000000u), -6);
    EXPECT_EQ(data.GetRowCount(nullptr), 2u);
}
