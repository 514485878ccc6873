/*
 * Checks the functions that read, write and search single table cells by row and column. A failed
 * call is told apart by its code: -3 for a missing or differently typed column or a null table, -6
 * for a row or element index out of range, -4 when the storage for new cells can't be had. Reading
 * past the last row fails, while writing past it adds the rows in between, so many tests write
 * first and then read the row count and the filled cells. The pointer forms return null where the
 * readers return a code.
 */
#include "engine/util/ut_table_cell.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Columns: 0 u32, 1 s32, 2 float, 3 string, 4 vector, 5 data, 6 u32 array,
// 7 string array; rows rows.
UtTable MakeTable(uint32_t rows) {
    // The tags 10 to 17 differ from the column indices 0 to 7 that the tests pass, so a lookup by
    // tag instead of index would show up as a failure.
    UtTable t;
    UtTableAddColumnU32(&t, 10);
    UtTableAddColumnS32(&t, 11);
    UtTableAddColumnF32(&t, 12);
    UtTableAddColumnString(&t, 13);
    UtTableAddColumnVector(&t, 14);
    UtTableAddColumnData(&t, 15);
    UtTableAddColumnU32Array(&t, 16);
    UtTableAddColumn(&t, UT_TYPE_STRING_ARRAY, 17);
    // EXPECT is needed here because a fatal ASSERT only compiles in a function returning void.
    EXPECT_EQ(t.SetRowCount(rows), 0);
    return t;
}
} // namespace

TEST(UtTableCell, ReadersCheckColumnThenTypeThenRow) {
    UtTable t = MakeTable(3);
    UtTableSetU32(&t, 0, 0, 5);
    UtTableSetS32(&t, 0, 1, -5);
    // Row 3 is the first one past the end. Paired with the signed column 1 both checks would fail,
    // and -3 shows that the column is judged before the row.
    struct Case {
        uint32_t row, column;
        int32_t result;
    } cases[] = {
        {0, 0, 0},  {2, 0, 0},  {3, 0, -6}, {0xFFFFFFFF, 0, -6},
        {0, 1, -3}, {3, 1, -3}, {0, 8, -3}, {0, 0xFFFFFFFF, -3},
    };
    for (const Case& c : cases) {
        // The 77 must survive a failed read, since callers may rely on their own preset value.
        uint32_t out = 77;
        int32_t result = UtTableGetU32(&t, c.row, c.column, &out);
        EXPECT_EQ(result, c.result) << c.row << "," << c.column;
        if (result != 0) {
            EXPECT_EQ(out, 77u);
        }
    }
    int32_t s = 0;
    EXPECT_EQ(UtTable::GetS32(&t, 0, 1, &s), 0);
    EXPECT_EQ(s, -5);
    float f = 1.0f;
    EXPECT_EQ(UtTableGetF32(&t, 0, 0, &f), -3);
    EXPECT_EQ(UtTableGetU32(nullptr, 0, 0, nullptr), -3);
}

TEST(UtTableCell, EveryTypeRoundTrips) {
    // With no rows at the start, the first write has to create row 0 and the later ones must reuse
    // it.
    UtTable t = MakeTable(0);
    UtData record;
    record.GetRootContainer()[3].SetU32(33);
    EXPECT_EQ(UtTableSetU32(&t, 0, 0, 1), 0);
    EXPECT_EQ(UtTableSetS32(&t, 0, 1, -2), 0);
    EXPECT_EQ(UtTableSetF32(&t, 0, 2, 3.5f), 0);
    EXPECT_EQ(UtTableSetString(&t, 0, 3, UtString("four")), 0);
    EXPECT_EQ(UtTableSetVector(&t, 0, 4, MpVector3D(5, 6, 7)), 0);
    EXPECT_EQ(UtTableSetData(&t, 0, 5, record), 0);

    uint32_t u = 0;
    int32_t s = 0;
    float f = 0;
    // The old text proves that the read replaces the string's content.
    UtString text("old");
    MpVector3D v;
    UtData data;
    EXPECT_EQ(UtTableGetU32(&t, 0, 0, &u), 0);
    EXPECT_EQ(UtTableGetS32(&t, 0, 1, &s), 0);
    EXPECT_EQ(UtTableGetF32(&t, 0, 2, &f), 0);
    EXPECT_EQ(UtTableGetString(&t, 0, 3, &text), 0);
    EXPECT_EQ(UtTableGetVector(&t, 0, 4, &v), 0);
    EXPECT_EQ(UtTableGetData(&t, 0, 5, &data), 0);
    EXPECT_EQ(u, 1u);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(f, 3.5f);
    EXPECT_EQ(StringText(text), "four");
    EXPECT_EQ(v.z, 7.0f);
    EXPECT_EQ(data.GetRootContainer()[3].GetU32(), 33u);

    *UtTableGetU32Ptr(&t, 0, 0) = 11;
    *UtTableGetS32Ptr(&t, 0, 1) = -22;
    *UtTableGetF32Ptr(&t, 0, 2) = 33.0f;
    *UtTableGetStringPtr(&t, 0, 3) = UtString("44");
    // The pointer refers to the cell itself and not to a copy, so changes made through it are seen
    // by later reads.
    UtTableGetVectorPtr(&t, 0, 4)->x = 55.0f;
    // GetU32 yields a reference into the record. Key 3 already holds an unsigned value, 33, from
    // the record stored above.
    UtTableGetDataPtr(&t, 0, 5)->GetRootContainer()[3].GetU32() = 66;
    EXPECT_EQ(UtTableGetU32(&t, 0, 0, &u), 0);
    EXPECT_EQ(u, 11u);
    EXPECT_EQ(UtTableGetString(&t, 0, 3, &text), 0);
    EXPECT_EQ(StringText(text), "44");
    EXPECT_EQ(UtTableGetDataPtr(&t, 0, 5)->GetRootContainer()[3].GetU32(), 66u);
}

TEST(UtTableCell, PointerAccessorsGiveNullOnFailure) {
    UtTable t = MakeTable(1);
    EXPECT_EQ(UtTableGetU32Ptr(&t, 1, 0), nullptr);
    // Column 1 is signed, and the same cell size is not enough to pass the type check.
    EXPECT_EQ(UtTableGetU32Ptr(&t, 0, 1), nullptr);
    EXPECT_EQ(UtTableGetStringPtr(&t, 0, 99), nullptr);
    EXPECT_EQ(UtTableGetDataPtr(&t, 0, 4), nullptr);
    // The row exists but its array is still empty, so element 0 has no address until the next
    // write creates it.
    EXPECT_EQ(UtTableGetU32ArrayElementPtr(&t, 0, 6, 0), nullptr);
    UtTableSetU32ArrayElement(&t, 0, 6, 0, 3);
    ASSERT_NE(UtTableGetU32ArrayElementPtr(&t, 0, 6, 0), nullptr);
    EXPECT_EQ(*UtTableGetU32ArrayElementPtr(&t, 0, 6, 0), 3u);
    EXPECT_EQ(UtTableGetS32ArrayElementPtr(&t, 0, 6, 0), nullptr);
}

TEST(UtTableCell, WritersAddRowsWithTheFillValue) {
    UtTable t;
    // The column is built by hand to give it a fill value, and its tag is then pushed separately
    // to keep both lists equally long.
    UtTable::TypedArray<float>* column = new UtTable::TypedArray<float>({}, 1.25f);
    t.columns.emplace_back(column);
    t.columnTags.push_back(0);
    EXPECT_EQ(UtTableSetF32(&t, 4, 0, 9.0f), 0);
    EXPECT_EQ(t.rowCount, 5u);
    // Writing row 4 of an empty table makes five rows: rows 0 to 3 take the fill 1.25 and only row
    // 4 takes 9.
    EXPECT_EQ(column->Elements(), (std::vector<float>{1.25f, 1.25f, 1.25f, 1.25f, 9.0f}));

    UtTable plain;
    UtTableAddColumnF32(&plain, 0);
    EXPECT_EQ(UtTableSetF32(&plain, 4, 0, 9.0f), 0);
    EXPECT_EQ(plain.rowCount, 5u);
    float f = 1.0f;
    EXPECT_EQ(UtTableGetF32(&plain, 3, 0, &f), 0);
    EXPECT_EQ(f, 0.0f);
}

TEST(UtTableCell, WritersCheckBeforeTheyAddRows) {
    UtTable t = MakeTable(2);
    // Row 5 would need new rows, but the wrong column type has to be found before any are added.
    EXPECT_EQ(UtTableSetString(&t, 5, 0, UtString("x")), -3);
    EXPECT_EQ(UtTableSetU32(&t, 5, 42, 1), -3);
    // The row count needed here would be index plus one, which wraps to 0 in 32 bits, so the index
    // must be refused before that sum is used.
    EXPECT_EQ(UtTableSetU32(&t, 0xFFFFFFFF, 0, 1), -6);
    EXPECT_EQ(UtTableSetU32(&t, 0x80000000, 0, 1), -6);
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 0, 6, 0x80000000, 1), -6);
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 0, 0, 0, 1), -3);
    EXPECT_EQ(UtTableSetU32(nullptr, 0, 0, 1), -3);
    EXPECT_EQ(t.rowCount, 2u);
}

TEST(UtTableCell, WriterWithoutMemoryForRowsChangesNothing) {
    UtTable t = MakeTable(2);
    UtTableSetU32(&t, 1, 0, 8);
    // This index passes the range check, unlike 0x80000000 above, but needs 0x80000000 rows.
    // Column 0 alone would take 8 GiB.
    EXPECT_EQ(UtTableSetU32(&t, 0x7FFFFFFF, 0, 1), -4);
    EXPECT_EQ(t.rowCount, 2u);
    // A failure partway across the columns must not leave some of them longer than others.
    for (uint32_t column = 0; column < t.GetColumnCount(); ++column)
        EXPECT_EQ(t.GetColumn(column)->GetCount(), 2u);
    uint32_t u = 0;
    EXPECT_EQ(UtTableGetU32(&t, 1, 0, &u), 0);
    EXPECT_EQ(u, 8u);
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 0, 6, 0x7FFFFFFF, 1), -4);
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 0, 6), 0u);
}

TEST(UtTableCell, WritingAMovedCellIntoANewRow) {
    UtTable t = MakeTable(1);
    UtTableSetString(&t, 0, 3, UtString("first"));
    // The value passed sits in the very column that grows from 1 to 51 cells. Growth can move the
    // cells, so the text must outlive that move.
    EXPECT_EQ(UtTableSetString(&t, 50, 3, *UtTableGetStringPtr(&t, 0, 3)), 0);
    UtString text;
    EXPECT_EQ(UtTableGetString(&t, 50, 3, &text), 0);
    EXPECT_EQ(StringText(text), "first");
}

TEST(UtTableCell, ArrayElements) {
    UtTable t = MakeTable(1);
    // One call grows two things: the table from 1 row to 3, and the cell's array from 0 elements
    // to 4, with 0 in the skipped places.
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 2, 6, 3, 9), 0);
    EXPECT_EQ(t.rowCount, 3u);
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 2, 6), 4u);
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t v = 77;
        EXPECT_EQ(UtTableGetU32ArrayElement(&t, 2, 6, i, &v), 0);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 9}));
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 2, 6, 4, 10), 0); // append
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 2, 6, 0, 1), 0);  // replace
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 2, 6), 5u);
    uint32_t v = 0;
    EXPECT_EQ(UtTableGetU32ArrayElement(&t, 2, 6, 0, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(UtTableGetU32ArrayElement(&t, 2, 6, 5, &v), -6);
    EXPECT_EQ(UtTableGetU32ArrayElement(&t, 3, 6, 0, &v), -6);
    // The type mismatch is reported before the null output matters.
    EXPECT_EQ(UtTableGetS32ArrayElement(&t, 2, 6, 0, nullptr), -3);

    UtString text("keep");
    EXPECT_EQ(UtTableGetStringArrayElement(&t, 0, 7, 0, &text), -6);
    EXPECT_EQ(StringText(text), "keep");
    // The size functions answer 0 for a bad row and for a wrong type as well, so 0 alone does not
    // prove that an empty array exists.
    EXPECT_EQ(UtTableGetStringArraySize(&t, 9, 7), 0u);
    EXPECT_EQ(UtTableGetStringArraySize(&t, 0, 6), 0u);
    EXPECT_EQ(UtTableGetF32ArraySize(&t, 0, 6), 0u);
    EXPECT_EQ(UtTableGetVectorArraySize(&t, 0, 6), 0u);
    EXPECT_EQ(UtTableGetS32ArraySize(&t, 0, 6), 0u);
    MpVector3D vec;
    EXPECT_EQ(UtTableGetVectorArrayElement(&t, 0, 6, 0, &vec), -3);
}

TEST(UtTableCell, ArrayElementFillUsesTheCellDefault) {
    UtTable t;
    // The inner array is the column's fill cell and has a fill of its own, 4. The new cell copies
    // both, so writing element 2 gives 4, 4, 9.
    auto* column = new UtTable::TypedArray<UtTable::TypedArray<uint32_t>>(
        {}, UtTable::TypedArray<uint32_t>({}, 4));
    t.columns.emplace_back(column);
    t.columnTags.push_back(0);
    EXPECT_EQ(UtTableSetU32ArrayElement(&t, 0, 0, 2, 9), 0);
    EXPECT_EQ((*column)[0].Elements(), (std::vector<uint32_t>{4, 4, 9}));
}

TEST(UtTableCell, RowFinders) {
    UtTable t = MakeTable(0);
    const char* texts[] = {"Apple", "apple", "pear", "apple"};
    for (uint32_t row = 0; row < 4; ++row) {
        UtTableSetString(&t, row, 3, UtString(texts[row]));
        // Column 0 becomes 0, 1, 0, 1, which gives the number search a second match at row 3.
        UtTableSetU32(&t, row, 0, row % 2);
    }
    // Matching is case-sensitive, and the result is the table's row, not an offset from the start.
    // A start equal to the row count finds nothing.
    struct Case {
        const char* text;
        uint32_t start;
        int32_t row;
    } cases[] = {
        {"apple", 0, 1}, {"apple", 2, 3}, {"Apple", 1, -1}, {"APPLE", 0, -1}, {"pear", 4, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(UtTableFindRowString(&t, c.start, 3, UtString(c.text)), c.row)
            << c.text << c.start;
    EXPECT_EQ(UtTableFindRowU32(&t, 0, 0, 1), 1);
    EXPECT_EQ(UtTableFindRowU32(&t, 2, 0, 1), 3);
    EXPECT_EQ(UtTableFindRowU32(&t, 0, 0, 7), -1);
    // A column of another type and a missing column both give -1, the same as no match.
    EXPECT_EQ(UtTableFindRowU32(&t, 0, 1, 0), -1);
    EXPECT_EQ(UtTableFindRowU32(&t, 0, 50, 0), -1);
}

TEST(UtTableCell, AddColumn) {
    UtTable t;
    UtTableAddColumnU32(&t, 1);
    UtTableAddColumnS32(&t, 2);
    t.SetRowCount(3);
    // The result is the new column's index, and the column gets a cell for each of the three rows
    // already there.
    EXPECT_EQ(UtTableAddColumnU32(&t, 0xABC), 2);
    EXPECT_EQ(t.columnTags, (std::vector<uint32_t>{1, 2, 0xABC}));
    auto* column = static_cast<UtTable::TypedArray<uint32_t>*>(t.GetColumn(2));
    EXPECT_EQ(column->Elements(), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(column->GetDefault(), nullptr);

    UtTable rowsFirst;
    rowsFirst.AddRow();
    rowsFirst.AddRow();
    EXPECT_EQ(UtTableAddColumnF32(&rowsFirst, 0), 0);
    EXPECT_EQ(rowsFirst.GetColumn(0)->GetCount(), 2u);

    UtTable shortTags;
    UtTableAddColumnVector(&shortTags, 5);
    // With the tag list shorter than the column list, adding a column first pads it with 0, so
    // that tag 6 lands at index 1.
    shortTags.columnTags.clear();
    EXPECT_EQ(UtTableAddColumnData(&shortTags, 6), 1);
    EXPECT_EQ(shortTags.columnTags, (std::vector<uint32_t>{0, 6}));
}
