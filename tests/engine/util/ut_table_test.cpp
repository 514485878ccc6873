/*
 * Checks the table as a whole and the typed arrays that serve as its columns. The table keeps each
 * column as long as its row count, whichever of rows or columns comes first, and copies are deep,
 * down to nested tables and array cells. The array tests then work on columns alone: how new cells
 * are filled, and which calls are ignored when the index or the type does not fit.
 */
#include "engine/util/ut_table.h"

#include "engine/util/ut_table_cell.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
using U32Array = UtTable::TypedArray<uint32_t>;
using F32Array = UtTable::TypedArray<float>;
using StringArray = UtTable::TypedArray<UtString>;

// Reads a whole column through the cell reader. A failed read leaves 0xDEAD in the list, so the
// caller's comparison fails too.
std::vector<uint32_t> CellsU32(const UtTable& t, uint32_t column) {
    std::vector<uint32_t> cells;
    for (uint32_t row = 0; row < t.rowCount; ++row) {
        uint32_t v = 0xDEAD;
        EXPECT_EQ(UtTable::GetU32(&t, row, column, &v), 0);
        cells.push_back(v);
    }
    return cells;
}
} // namespace

TEST(UtTable, RowsWithoutColumnsAreFilledWhenAColumnArrives) {
    UtTable t;
    // AddRow returns the index of the new row, not the new count, and works without columns.
    EXPECT_EQ(t.AddRow(), 0u);
    EXPECT_EQ(t.rowCount, 1u);
    EXPECT_EQ(t.GetColumnCount(), 0u);
    EXPECT_EQ(UtTableAddColumnF32(&t, 0), 0);
    EXPECT_EQ(t.GetColumn(0)->GetCount(), 1u);
    EXPECT_EQ(t.AddRow(), 1u);
    EXPECT_EQ(t.GetColumn(0)->GetCount(), 2u);
}

TEST(UtTable, DeleteRow) {
    UtTable empty;
    EXPECT_EQ(empty.DeleteRow(0), -6);

    UtTable t;
    UtTableAddColumnU32(&t, 0);
    UtTableAddColumnString(&t, 0);
    for (uint32_t row = 0; row < 3; ++row) {
        UtTableSetU32(&t, row, 0, 10 + row);
        // The second column shows that the deletion shifts all columns together: "last" moves from
        // row 2 to row 1 along with the number 12.
        UtTableSetString(&t, row, 1, UtString(row == 2 ? "last" : "other"));
    }
    EXPECT_EQ(t.DeleteRow(3), -6);
    EXPECT_EQ(t.DeleteRow(1), 0);
    EXPECT_EQ(t.rowCount, 2u);
    EXPECT_EQ(CellsU32(t, 0), (std::vector<uint32_t>{10, 12}));
    UtString text;
    EXPECT_EQ(UtTableGetString(&t, 1, 1, &text), 0);
    EXPECT_EQ(StringText(text), "last");
}

TEST(UtTable, ColumnTypes) {
    UtTable t;
    UtTableAddColumn(&t, UT_TYPE_STRING_ARRAY, 0);
    EXPECT_EQ(t.GetColumnType(0), 9u);
    EXPECT_EQ(t.GetColumnType(1), 0u);
    // The loop relies on the type constants being consecutive from the first to the last. The
    // caller owns the created array, hence the unique_ptr.
    for (uint32_t type = UT_TYPE_ULONG; type <= UT_TYPE_UTDATA_ARRAY; ++type) {
        std::unique_ptr<UtTable::Array> column(UtTableArrayCreate(type));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetType(), type);
    }
    EXPECT_EQ(UtTableArrayCreate(UT_TYPE_NONE), nullptr);
    EXPECT_EQ(UtTableArrayCreate(UT_TYPE_VOIDPTR), nullptr);
    // A type for which no array can be created makes the column call fail with -3.
    EXPECT_EQ(UtTableAddColumn(&t, UT_TYPE_VOIDPTR, 0), -3);
}

TEST(UtTable, CopyIsIndependent) {
    UtTable source;
    UtTableAddColumnU32(&source, 5);
    UtTableAddColumn(&source, UT_TYPE_UTTABLE, 6);
    UtTableAddColumnU32Array(&source, 7);
    UtTableSetU32(&source, 0, 0, 1);
    // This pointer leads into the column's own storage, so source must not gain rows while it is
    // in use. The later writes to source stay in row 0.
    UtTable* nested =
        static_cast<UtTable::TypedArray<UtTable>*>(source.GetColumn(1))->Elements().data();
    UtTableAddColumnU32(nested, 0);
    UtTableSetU32(nested, 0, 0, 100);
    UtTableSetU32ArrayElement(&source, 0, 2, 0, 1000);

    UtTable copy(source);
    UtTable assigned;
    // The target starts with a float column, which the assignment has to drop.
    UtTableAddColumnF32(&assigned, 0);
    assigned = source;
    // Each copy is changed at three depths: a plain cell, a nested table and an array cell. The
    // source must still hold 1, 100 and 1000 afterwards.
    for (UtTable* t : {&copy, &assigned}) {
        EXPECT_EQ(t->columnTags, (std::vector<uint32_t>{5, 6, 7}));
        EXPECT_EQ(t->rowCount, 1u);
        UtTableSetU32(t, 0, 0, 2);
        UtTable& inner = static_cast<UtTable::TypedArray<UtTable>*>(t->GetColumn(1))->Elements()[0];
        UtTableSetU32(&inner, 0, 0, 200);
        UtTableSetU32ArrayElement(t, 0, 2, 0, 2000);
    }
    EXPECT_EQ(CellsU32(source, 0), std::vector<uint32_t>{1});
    EXPECT_EQ(CellsU32(*nested, 0), std::vector<uint32_t>{100});
    uint32_t element = 0;
    EXPECT_EQ(UtTableGetU32ArrayElement(&source, 0, 2, 0, &element), 0);
    EXPECT_EQ(element, 1000u);
}

TEST(UtTable, SelfAssignmentAndClear) {
    UtTable t;
    UtTableAddColumnU32(&t, 3);
    UtTableSetU32(&t, 1, 0, 9);
    UtTable& alias = t;
    // Both sides are the same object, so an assignment that emptied its target before copying
    // would lose the cells 0 and 9.
    t = alias;
    EXPECT_EQ(t.columnTags, std::vector<uint32_t>{3});
    EXPECT_EQ(CellsU32(t, 0), (std::vector<uint32_t>{0, 9}));
    EXPECT_EQ(t.Clear(), 0);
    EXPECT_EQ(t.GetColumnCount(), 0u);
    EXPECT_TRUE(t.columnTags.empty());
    EXPECT_EQ(t.rowCount, 0u);
}

TEST(UtTable, AssignmentFromATableNestedInsideIt) {
    UtTable t;
    UtTableAddColumn(&t, UT_TYPE_UTTABLE, 0);
    t.AddRow();
    UtTable& inner = static_cast<UtTable::TypedArray<UtTable>*>(t.GetColumn(0))->Elements()[0];
    UtTableAddColumnU32(&inner, 4);
    UtTableSetU32(&inner, 0, 0, 44);
    // The source lives in a column that this assignment replaces, so its contents must be taken
    // before the old columns go. The reference inner is not usable afterwards.
    t = inner;
    EXPECT_EQ(t.columnTags, std::vector<uint32_t>{4});
    EXPECT_EQ(CellsU32(t, 0), std::vector<uint32_t>{44});
}

TEST(UtTableArray, ResizeFillsWithDefaultOrZero) {
    struct Case {
        bool withDefault;
        float fill;
    } cases[] = {{false, 0.0f}, {true, 2.5f}};
    for (const Case& c : cases) {
        F32Array column = c.withDefault ? F32Array({}, 2.5f) : F32Array();
        column.Resize(3);
        EXPECT_EQ(column.Elements(), (std::vector<float>(3, c.fill)));
        column[0] = 7.0f;
        // Shrinking cuts from the end, so the 7 at the front stays.
        column.Resize(1);
        EXPECT_EQ(column.Elements(), std::vector<float>{7.0f});
    }
}

TEST(UtTableArray, ResizedStringsAreIndependentCopiesOfTheDefault) {
    StringArray column({}, UtString("dflt"));
    column.Resize(3);
    // Changing one filled cell must leave its neighbours and the default untouched, which would
    // fail if they shared one string.
    column[1] = UtString("changed");
    EXPECT_EQ(StringText(column[0]), "dflt");
    EXPECT_EQ(StringText(column[2]), "dflt");
    EXPECT_EQ(StringText(*column.GetDefault()), "dflt");
    // Dropping the default affects later fills only; the three cells already made remain.
    column.ReleaseDefault();
    EXPECT_EQ(column.GetDefault(), nullptr);
    EXPECT_EQ(column.GetCount(), 3u);
}

TEST(UtTableArray, RemoveAt) {
    U32Array column({7, 8, 9});
    column.RemoveAt(0);
    EXPECT_EQ(column.Elements(), (std::vector<uint32_t>{8, 9}));
    // Two elements are left, so index 2 is the first one past the end. Such calls do nothing and
    // report nothing.
    column.RemoveAt(2);
    column.RemoveAt(0x7FFFFFFF);
    EXPECT_EQ(column.Elements(), (std::vector<uint32_t>{8, 9}));
    column.Clear();
    EXPECT_EQ(column.GetCount(), 0u);
}

TEST(UtTableArray, IsSameTypeAndCopyElement) {
    U32Array a({1, 2});
    U32Array b({5});
    UtTable::TypedArray<int32_t> s({-1});
    UtTable::TypedArray<UtTable::TypedArray<UtString>> stringArrays;
    StringArray strings;
    EXPECT_TRUE(a.IsSameType(b));
    EXPECT_FALSE(a.IsSameType(s));
    EXPECT_FALSE(strings.IsSameType(stringArrays));

    // The arguments are source, source index, target index. This call fails on the type, as
    // unsigned and signed differ, and the array stays unchanged as it does for the two bad indices
    // below.
    a.CopyElement(s, 0, 0);
    a.CopyElement(b, 1, 0); // source index equal to the source's count
    a.CopyElement(b, 0, 2); // target index past the target
    EXPECT_EQ(a.Elements(), (std::vector<uint32_t>{1, 2}));
    // Element 0 of b, the 5, replaces element 1 of a.
    a.CopyElement(b, 0, 1);
    EXPECT_EQ(a.Elements(), (std::vector<uint32_t>{1, 5}));
}

TEST(UtTableArray, CloneKeepsTheDefaultAndCreateEmptyDoesNot) {
    U32Array column({1}, 6);
    std::unique_ptr<UtTable::Array> clone(column.Clone());
    std::unique_ptr<UtTable::Array> empty(column.CreateEmpty());
    // The clone keeps its 1 and fills with the copied default 6, while the empty array has the
    // same type but neither cells nor default, so it fills with 0.
    clone->Resize(3);
    empty->Resize(2);
    EXPECT_EQ(static_cast<U32Array&>(*clone).Elements(), (std::vector<uint32_t>{1, 6, 6}));
    EXPECT_EQ(static_cast<U32Array&>(*empty).Elements(), (std::vector<uint32_t>{0, 0}));
}

TEST(UtTableArray, ArrayCellsHaveTheirOwnLengths) {
    UtTable t;
    UtTableAddColumnU32Array(&t, 0);
    UtTableSetU32ArrayElement(&t, 0, 0, 2, 5);
    // Growing the table for row 1 must not give it the three elements of row 0. The sizes end as
    // 3, 1 and 0.
    UtTableSetU32ArrayElement(&t, 1, 0, 0, 6);
    t.AddRow();
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 0, 0), 3u);
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 1, 0), 1u);
    EXPECT_EQ(UtTableGetU32ArraySize(&t, 2, 0), 0u);
}

TEST(UtTableArray, DataColumnFillIsAFreshRootRecord) {
    UtTable::TypedArray<UtData> column;
    column.Resize(2);
    // The key is set in the first record only; finding it in the second would mean that both cells
    // share one record. A fresh root already counts four entries, and key 1 is not among them.
    column[0].GetRootContainer()[1].SetU32(1);
    EXPECT_FALSE(column[1].GetRootContainer().HasKey(1));
    EXPECT_EQ(column[1].GetRootContainer().GetCount(), 4u);
}
