/*
 * Keeps a set of separately stored columns in step as one table. Whole-table copies go through
 * each column's Clone, because the table knows its columns only by their abstract base. Row
 * changes are passed on to every column, and AddRow is a SetRowCount by one more. The row count is
 * stored apart from the columns, so any code that changes one must change the other.
 */
#include "engine/util/ut_table.h"

#include <new>
#include <utility>

namespace {
// Clones of every column of source; false (nothing kept) without memory.
bool CloneColumns(const UtTable& source, std::vector<std::unique_ptr<UtTable::Array>>& out) {
    try {
        out.reserve(source.columns.size());
        for (const auto& column : source.columns) {
            std::unique_ptr<UtTable::Array> clone(column->Clone());
            if (!clone) {
                out.clear();
                return false;
            }
            out.push_back(std::move(clone));
        }
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}
} // namespace

UtTable::UtTable() : rowCount(0) {}

UtTable::UtTable(const UtTable& other) : columnTags(other.columnTags), rowCount(other.rowCount) {
    if (!CloneColumns(other, columns))
        throw std::bad_alloc();
}

UtTable::UtTable(UtTable&& other) noexcept
    : columnTags(std::move(other.columnTags)), columns(std::move(other.columns)),
      rowCount(other.rowCount) {
    // Moving the vectors does not touch rowCount, so it is reset by hand and the source is left as
    // a valid empty table.
    other.columnTags.clear();
    other.columns.clear();
    other.rowCount = 0;
}

UtTable::~UtTable() = default;

UtTable& UtTable::Assign(const UtTable& other) {
    if (this == &other)
        return *this;
    std::vector<std::unique_ptr<Array>> clones;
    if (!CloneColumns(other, clones))
        throw std::bad_alloc();
    // Everything is read from other before the first swap, since the swaps may detach the column
    // that holds it. The swaps cannot fail, and the old columns die with the local vectors on
    // return.
    std::vector<uint32_t> tags(other.columnTags);
    uint32_t rows = other.rowCount;
    columns.swap(clones);
    columnTags.swap(tags);
    rowCount = rows;
    return *this;
}

int32_t UtTable::Clear() {
    columns.clear();
    columnTags.clear();
    rowCount = 0;
    return 0;
}

int32_t UtTable::SetRowCount(uint32_t count) {
    // Counts the columns already resized. The one that throws keeps its old size by itself, so
    // only those before it are rolled back.
    size_t done = 0;
    try {
        for (; done < columns.size(); ++done)
            columns[done]->Resize(count);
    } catch (const std::bad_alloc&) {
        // Columns already resized go back; shrinking allocates nothing.
        for (size_t i = 0; i < done; ++i)
            columns[i]->Resize(rowCount);
        return UT_ERR_NO_MEMORY;
    }
    rowCount = count;
    return 0;
}

uint32_t UtTable::AddRow() {
    uint32_t row = rowCount;
    // UINT32_MAX is the failure result and so cannot be a row index. The test also stops row + 1
    // from wrapping to 0, which would empty the table.
    if (row == UINT32_MAX || SetRowCount(row + 1) != 0)
        return UINT32_MAX;
    return row;
}

int32_t UtTable::DeleteRow(uint32_t row) {
    if (row >= rowCount)
        return UT_ERR_RANGE;
    --rowCount;
    for (auto& column : columns)
        column->RemoveAt(row);
    return 0;
}

uint32_t UtTable::GetColumnType(uint32_t column) const {
    Array* array = GetColumn(column);
    return array ? array->GetType() : UT_TYPE_NONE;
}

UtTable::Array* UtTable::GetColumn(uint32_t column) const {
    return column < columns.size() ? columns[column].get() : nullptr;
}
