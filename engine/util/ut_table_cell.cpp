/*
 * Gives typed access to single table cells, to elements of array cells, and to row search and
 * column creation. The public functions are thin wrappers that fix the element type, while the
 * templates check column type, row and index. Reads and pointer lookups never change the table,
 * but a set beyond the last row first adds the rows it needs in every column. Columns are stored
 * untyped, so each access begins with a checked cast, and a wrong type is reported before any row
 * is added.
 */
#include "engine/util/ut_table_cell.h"

#include <memory>
#include <new>

namespace {
template <typename T> using Column = UtTable::TypedArray<T>;

// The column when it exists and is exactly the instance over T.
template <typename T> Column<T>* TypedColumn(const UtTable* t, uint32_t column) {
    if (t == nullptr)
        return nullptr;
    // GetColumn returns null for a missing column and the cast passes null on, so a missing table,
    // a missing column and a column of another type all look the same to callers.
    return dynamic_cast<Column<T>*>(t->GetColumn(column));
}

// The cell, or null when the column or the row is missing.
template <typename T> T* Cell(const UtTable* t, uint32_t row, uint32_t column) {
    Column<T>* c = TypedColumn<T>(t, column);
    // The row is tested against the column as well as the table, because rowCount and the columns
    // are public members that are set separately.
    if (c == nullptr || row >= t->rowCount || row >= c->GetCount())
        return nullptr;
    return &(*c)[row];
}

template <typename T> int32_t ReadCell(const UtTable* t, uint32_t row, uint32_t column, T* out) {
    // Cell alone returns null for both kinds of failure, so the column is looked up first to tell
    // a wrong type from a missing row.
    if (TypedColumn<T>(t, column) == nullptr)
        return UT_ERR_WRONG_KIND;
    const T* cell = Cell<T>(t, row, column);
    if (cell == nullptr)
        return UT_ERR_RANGE;
    // A null out turns the read into a test of whether the cell exists.
    if (out != nullptr)
        *out = *cell;
    return 0;
}

// Adds rows until row exists. 0, -6 past the limit, -4 without memory.
int32_t ReachRow(UtTable* t, uint32_t row) {
    if (row >= UT_TABLE_INDEX_LIMIT)
        return UT_ERR_RANGE;
    if (row < t->rowCount)
        return 0;
    // Writing row 6 of a 3-row table makes 7 rows; rows 3 to 5 keep each column's fill value. The
    // limit test above also ensures that row + 1 cannot wrap.
    return t->SetRowCount(row + 1);
}

// Runs the write after the row exists; a write that runs out of memory
// takes the added rows back.
template <typename T, typename Write>
int32_t WriteCell(UtTable* t, uint32_t row, uint32_t column, Write write) {
    // Checked before ReachRow so that a write to the wrong type adds no rows. The pointer stays
    // good while rows are added, since that changes the column's elements and not the column
    // object.
    Column<T>* c = TypedColumn<T>(t, column);
    if (c == nullptr)
        return UT_ERR_WRONG_KIND;
    uint32_t oldRows = t->rowCount;
    int32_t result = ReachRow(t, row);
    if (result != 0)
        return result;
    try {
        // The cell is looked up only now, as adding rows may have moved the elements.
        return write((*c)[row]);
    } catch (const std::bad_alloc&) {
        // Going back to the old count only shrinks and needs no memory. If no row was added, it
        // changes nothing.
        t->SetRowCount(oldRows);
        return UT_ERR_NO_MEMORY;
    }
}

template <typename T> int32_t SetCell(UtTable* t, uint32_t row, uint32_t column, const T& value) {
    auto assign = [](T& cell, const T& from) {
        cell = from;
        return 0;
    };
    // No rows are added on this path: the table is missing, the row exists, or the row is past the
    // limit and WriteCell refuses it. The value can therefore be used without a copy.
    if (t == nullptr || row < t->rowCount || row >= UT_TABLE_INDEX_LIMIT)
        return WriteCell<T>(t, row, column, [&](T& cell) { return assign(cell, value); });
    // Adding rows moves the cells, and the value may be one of them.
    try {
        // For example, storing the string of row 0 into row 5 of a 3-row table passes a reference
        // into the very column that is about to grow. Making the copy may itself run out of
        // memory, hence the surrounding try.
        const T kept(value);
        return WriteCell<T>(t, row, column, [&](T& cell) { return assign(cell, kept); });
    } catch (const std::bad_alloc&) {
        return UT_ERR_NO_MEMORY;
    }
}

// The array cell's element, or null.
template <typename T> T* Element(const UtTable* t, uint32_t row, uint32_t column, uint32_t index) {
    // In an array column the cell is itself a whole TypedArray, so the lookup is made twice: row
    // first, then index within the cell.
    Column<T>* cell = Cell<Column<T>>(t, row, column);
    if (cell == nullptr || index >= cell->GetCount())
        return nullptr;
    return &(*cell)[index];
}

template <typename T>
int32_t ReadElement(const UtTable* t, uint32_t row, uint32_t column, uint32_t index, T* out) {
    if (TypedColumn<Column<T>>(t, column) == nullptr)
        return UT_ERR_WRONG_KIND;
    const T* element = Element<T>(t, row, column, index);
    if (element == nullptr)
        return UT_ERR_RANGE;
    if (out != nullptr)
        *out = *element;
    return 0;
}

// Returns 0 for an empty array as well as for a missing row or a column of another type, so 0 does
// not prove that the cell exists.
template <typename T> uint32_t ArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    const Column<T>* cell = Cell<Column<T>>(t, row, column);
    return cell ? cell->GetCount() : 0;
}

template <typename T, typename Equal>
int32_t FindRow(const UtTable* t, uint32_t start, uint32_t column, Equal equal) {
    Column<T>* c = TypedColumn<T>(t, column);
    if (c == nullptr)
        return UT_ERR_NOT_FOUND;
    // The smaller count bounds the search, and a start at or past it finds nothing. A column of
    // another type also gives not found, unlike the readers. To go on after a hit, pass the
    // returned row plus one as start.
    uint32_t end = t->rowCount < c->GetCount() ? t->rowCount : c->GetCount();
    for (uint32_t row = start; row < end && row < UT_TABLE_INDEX_LIMIT; ++row) {
        if (equal((*c)[row]))
            return static_cast<int32_t>(row);
    }
    return UT_ERR_NOT_FOUND;
}
} // namespace

int32_t UtTable::GetU32(const UtTable* t, uint32_t row, uint32_t column, uint32_t* out) {
    // The element type is deduced from the out pointer, so its type decides which column type is
    // accepted.
    return ReadCell(t, row, column, out);
}
int32_t UtTable::GetS32(const UtTable* t, uint32_t row, uint32_t column, int32_t* out) {
    return ReadCell(t, row, column, out);
}
int32_t UtTable::GetF32(const UtTable* t, uint32_t row, uint32_t column, float* out) {
    return ReadCell(t, row, column, out);
}
int32_t UtTable::GetString(const UtTable* t, uint32_t row, uint32_t column, UtString* out) {
    return ReadCell(t, row, column, out);
}
int32_t UtTable::GetVector(const UtTable* t, uint32_t row, uint32_t column, MpVector3D* out) {
    return ReadCell(t, row, column, out);
}
int32_t UtTable::GetData(const UtTable* t, uint32_t row, uint32_t column, UtData* out) {
    try {
        // Copying a data record can run out of memory, which is turned into a result code here.
        return ReadCell(t, row, column, out);
    } catch (const std::bad_alloc&) {
        return UT_ERR_NO_MEMORY;
    }
}

// The pointer leads straight into the column's storage. Adding rows may move that storage and
// deleting a row shifts later cells, so do not keep it across such calls.
uint32_t* UtTableGetU32Ptr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<uint32_t>(t, row, column);
}
int32_t* UtTableGetS32Ptr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<int32_t>(t, row, column);
}
float* UtTableGetF32Ptr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<float>(t, row, column);
}
UtString* UtTableGetStringPtr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<UtString>(t, row, column);
}
MpVector3D* UtTableGetVectorPtr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<MpVector3D>(t, row, column);
}
UtData* UtTableGetDataPtr(UtTable* t, uint32_t row, uint32_t column) {
    return Cell<UtData>(t, row, column);
}

int32_t UtTableSetU32(UtTable* t, uint32_t row, uint32_t column, uint32_t value) {
    // The type of value selects the column type. A row that does not exist yet is created along
    // with the write.
    return SetCell(t, row, column, value);
}
int32_t UtTableSetS32(UtTable* t, uint32_t row, uint32_t column, int32_t value) {
    return SetCell(t, row, column, value);
}
int32_t UtTableSetF32(UtTable* t, uint32_t row, uint32_t column, float value) {
    return SetCell(t, row, column, value);
}
int32_t UtTableSetString(UtTable* t, uint32_t row, uint32_t column, const UtString& value) {
    return SetCell(t, row, column, value);
}
int32_t UtTableSetVector(UtTable* t, uint32_t row, uint32_t column, const MpVector3D& value) {
    return SetCell(t, row, column, value);
}
int32_t UtTableSetData(UtTable* t, uint32_t row, uint32_t column, const UtData& value) {
    return SetCell(t, row, column, value);
}

int32_t UtTableGetU32ArrayElement(const UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  uint32_t* out) {
    return ReadElement(t, row, column, index, out);
}
int32_t UtTableGetS32ArrayElement(const UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  int32_t* out) {
    return ReadElement(t, row, column, index, out);
}
int32_t UtTableGetVectorArrayElement(const UtTable* t, uint32_t row, uint32_t column,
                                     uint32_t index, MpVector3D* out) {
    return ReadElement(t, row, column, index, out);
}
int32_t UtTableGetStringArrayElement(const UtTable* t, uint32_t row, uint32_t column,
                                     uint32_t index, UtString* out) {
    return ReadElement(t, row, column, index, out);
}
// This pointer has a shorter life than a cell pointer: it is also lost when the array in the cell
// grows, as UtTableSetU32ArrayElement can make it do.
uint32_t* UtTableGetU32ArrayElementPtr(UtTable* t, uint32_t row, uint32_t column, uint32_t index) {
    return Element<uint32_t>(t, row, column, index);
}
int32_t* UtTableGetS32ArrayElementPtr(UtTable* t, uint32_t row, uint32_t column, uint32_t index) {
    return Element<int32_t>(t, row, column, index);
}

uint32_t UtTableGetU32ArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    return ArraySize<uint32_t>(t, row, column);
}
uint32_t UtTableGetS32ArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    return ArraySize<int32_t>(t, row, column);
}
uint32_t UtTableGetF32ArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    return ArraySize<float>(t, row, column);
}
uint32_t UtTableGetVectorArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    return ArraySize<MpVector3D>(t, row, column);
}
uint32_t UtTableGetStringArraySize(const UtTable* t, uint32_t row, uint32_t column) {
    return ArraySize<UtString>(t, row, column);
}

int32_t UtTableSetU32ArrayElement(UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  uint32_t value) {
    // The limit is tested before WriteCell can add rows. A missing table or wrong column type
    // skips this test, so that WriteCell reports the wrong kind instead.
    if (TypedColumn<Column<uint32_t>>(t, column) != nullptr && index >= UT_TABLE_INDEX_LIMIT)
        return UT_ERR_RANGE;
    return WriteCell<Column<uint32_t>>(t, row, column, [&](Column<uint32_t>& cell) {
        if (index < cell.GetCount()) {
            cell[index] = value;
            return 0;
        }
        // Builds the new elements aside, so the cell stays whole on failure.
        Column<uint32_t> grown(cell);
        // Here index is at least the current count, so this pads and never shrinks. Setting index
        // 5 in an array of 2 resizes to 5 and then appends the value, giving 6 elements. The gap
        // takes the cell's default element, or zero without one.
        grown.Resize(index);
        grown.Elements().push_back(value);
        // Only the elements are exchanged; the cell keeps its own default element.
        cell.Elements().swap(grown.Elements());
        return 0;
    });
}

int32_t UtTableFindRowU32(const UtTable* t, uint32_t start, uint32_t column, uint32_t value) {
    return FindRow<uint32_t>(t, start, column, [&](const uint32_t& cell) { return cell == value; });
}

int32_t UtTableFindRowString(const UtTable* t, uint32_t start, uint32_t column,
                             const UtString& value) {
    return FindRow<UtString>(t, start, column, [&](const UtString& cell) {
        // A comparison result of 0 counts as a match.
        return UtStrCompare(cell.Buffer(), value.Buffer(), 0) == 0;
    });
}

int32_t UtTableAddColumn(UtTable* t, uint32_t type, uint32_t tag) {
    // With the type range checked here, a null from UtTableArrayCreate can only mean that memory
    // ran out.
    if (t == nullptr || type < UT_TYPE_ULONG || type > UT_TYPE_UTDATA_ARRAY)
        return UT_ERR_WRONG_KIND;
    uint32_t index = t->GetColumnCount();
    if (index >= UT_TABLE_INDEX_LIMIT)
        return UT_ERR_RANGE;
    try {
        std::unique_ptr<UtTable::Array> column(UtTableArrayCreate(type));
        if (!column)
            return UT_ERR_NO_MEMORY;
        // The column is filled before it joins the table, so the table never holds a column
        // shorter than its row count.
        if (t->rowCount != 0)
            column->Resize(t->rowCount);
        std::vector<uint32_t> tags(t->columnTags);
        // Brings the tags to one per column even if they were out of step. With 3 columns and 1
        // tag, the list grows to 4: entries 1 and 2 become 0 and entry 3 takes the new tag.
        tags.resize(index + 1, 0);
        tags[index] = tag;
        // This is the last step that can throw. The tags are swapped in afterwards, which cannot
        // fail, so columns and tags change together or not at all.
        t->columns.push_back(std::move(column));
        t->columnTags.swap(tags);
    } catch (const std::bad_alloc&) {
        return UT_ERR_NO_MEMORY;
    }
    return static_cast<int32_t>(index);
}

int32_t UtTableAddColumnU32(UtTable* t, uint32_t tag) {
    // Like the wrappers below, returns the new column's index or an error code, so check the
    // result before using it as a column number.
    return UtTableAddColumn(t, UT_TYPE_ULONG, tag);
}
int32_t UtTableAddColumnS32(UtTable* t, uint32_t tag) {
    return UtTableAddColumn(t, UT_TYPE_SLONG, tag);
}
int32_t UtTableAddColumnF32(UtTable* t, uint32_t tag) {
    return UtTableAddColumn(t, UT_TYPE_FLOAT, tag);
}
int32_t UtTableAddColumnString(UtTable* t, uint32_t tag) {
    return UtTableAddColumn(t, UT_TYPE_STRING, tag);
}
int32_t UtTableAddColumnVector(UtTable* t, uint32_t tag) {
    return UtTableAddColumn(t, UT_TYPE_VECTOR3D, tag);
}
int32_t UtTableAddColumnData(UtTable* t, uint32_t tag) {
    return UtTableAddColumn(t, UT_TYPE_UTDATA, tag);
}
int32_t UtTableAddColumnU32Array(UtTable* t, uint32_t tag) {
    // Each cell of the new column starts as an empty array, which UtTableSetU32ArrayElement
    // extends on demand.
    return UtTableAddColumn(t, UT_TYPE_ULONG_ARRAY, tag);
}
