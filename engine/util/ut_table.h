// Typed tables and their column arrays.
//
// A UtTable is a sequence of typed columns, each holding one element per row
// and carrying a 32-bit tag that no engine operation interprets. A column is
// a UtTable::TypedArray<T> over one of eight element types or over arrays of
// them (array cells are whole TypedArrays); the column type codes are the
// UT_TYPE_* codes, odd codes for array columns. A column may keep a default
// element: rows it gains receive copies of it instead of the zero value.
//
// Invariant: every column holds exactly rowCount elements and the tag
// sequence has one entry per column once an add-column operation has run.
// The row count may exceed zero while there are no columns; a column added
// later is filled to it. Tables are value types held by variants, records and
// other columns; copies clone every column, default elements included.
//
// Allocation failures inside a table operation leave the table as it was;
// the cell writers (ut_table_cell.h) report them as -4.
#pragma once

#include "engine/util/r0_math.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_result.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class UtTable {
  public:
    // A column, driven by the table through these operations only.
    class Array {
      public:
        virtual ~Array() = default;
        virtual uint32_t GetType() const = 0;
        virtual uint32_t GetCount() const = 0;
        // Deletes the default element; the elements stay.
        virtual void ReleaseDefault() = 0;
        // Shrinks, or appends copies of the fill value (the default element,
        // else the zero value). May throw std::bad_alloc, leaving the column
        // as it was.
        virtual void Resize(uint32_t count) = 0;
        // Removes element index; later ones move down. An index at or past
        // the count is ignored.
        virtual void RemoveAt(uint32_t index) = 0;
        // Removes every element; the default element stays.
        virtual void Clear() = 0;
        // New column with copies of the elements and the default element;
        // null without memory.
        virtual Array* Clone() const = 0;
        // New empty column of the same type without default element; null
        // without memory.
        virtual Array* CreateEmpty() const = 0;
        // True when other is a column over the same element type.
        virtual bool IsSameType(const Array& other) const = 0;
        // Element target becomes a copy of source's element sourceIndex; does
        // nothing for another type or an index out of range.
        virtual void CopyElement(const Array& source, uint32_t sourceIndex,
                                 uint32_t targetIndex) = 0;
    };

    template <typename T> class TypedArray;

    UtTable();
    UtTable(const UtTable& other);
    UtTable(UtTable&& other) noexcept;
    virtual ~UtTable();
    UtTable& operator=(const UtTable& other) { return Assign(other); }

    // Replaces columns, row count and tags by copies of other's. The copy is
    // built before the old columns go, so other may live inside this table.
    virtual UtTable& Assign(const UtTable& other);
    // Deletes every column and tag; row count 0. Returns 0.
    virtual int32_t Clear();

    // Appends a row filled with each column's fill value; returns its index,
    // or 0xFFFFFFFF (nothing changed) without memory.
    uint32_t AddRow();
    // Removes the row from every column; -6 (nothing changed) when it does
    // not exist, else 0.
    int32_t DeleteRow(uint32_t row);
    // Type code of the column, 0 when there is no such column.
    uint32_t GetColumnType(uint32_t column) const;

    uint32_t GetRowCount() const { return rowCount; }
    uint32_t GetColumnCount() const { return static_cast<uint32_t>(columns.size()); }
    // The column, or null when there is no such column.
    Array* GetColumn(uint32_t column) const;

    // Makes every column hold count elements and sets the row count. 0, or
    // -4 without memory (nothing changed).
    int32_t SetRowCount(uint32_t count);

    // Cell readers (the UtTableGet* functions of ut_table_cell.h).
    static int32_t GetU32(const UtTable* table, uint32_t row, uint32_t column, uint32_t* out);
    static int32_t GetS32(const UtTable* table, uint32_t row, uint32_t column, int32_t* out);
    static int32_t GetF32(const UtTable* table, uint32_t row, uint32_t column, float* out);
    static int32_t GetString(const UtTable* table, uint32_t row, uint32_t column, UtString* out);
    static int32_t GetVector(const UtTable* table, uint32_t row, uint32_t column, MpVector3D* out);
    static int32_t GetData(const UtTable* table, uint32_t row, uint32_t column, UtData* out);

    // Read directly by the cell operations and filled by the flat-record
    // reader, which keeps the invariant above.
    std::vector<uint32_t> columnTags;
    std::vector<std::unique_ptr<Array>> columns;
    uint32_t rowCount;
};

// Element type code of a column over T (0 for a type no column holds).
template <typename T> struct UtTableElementType {
    static constexpr uint32_t code = std::is_same_v<T, uint32_t>     ? UT_TYPE_ULONG
                                     : std::is_same_v<T, int32_t>    ? UT_TYPE_SLONG
                                     : std::is_same_v<T, float>      ? UT_TYPE_FLOAT
                                     : std::is_same_v<T, UtString>   ? UT_TYPE_STRING
                                     : std::is_same_v<T, MpVector3D> ? UT_TYPE_VECTOR3D
                                     : std::is_same_v<T, UtDict>     ? UT_TYPE_UTDICT
                                     : std::is_same_v<T, UtTable>    ? UT_TYPE_UTTABLE
                                     : std::is_same_v<T, UtData>     ? UT_TYPE_UTDATA
                                                                     : UT_TYPE_NONE;
};
// Arrays nest one level: the column of arrays of T has T's code plus one.
template <typename T> struct UtTableElementType<UtTable::TypedArray<T>> {
    static constexpr uint32_t code = UtTableElementType<T>::code + 1;
};

// A column (or an array cell) over T: an optional default element and the
// elements by value. The sixteen instances are built in ut_table_array.cpp.
template <typename T> class UtTable::TypedArray : public UtTable::Array {
  public:
    static constexpr uint32_t kType = UtTableElementType<T>::code;
    static_assert(kType != UT_TYPE_NONE && kType <= UT_TYPE_UTDATA_ARRAY,
                  "one of the sixteen column types");

    TypedArray() = default;
    explicit TypedArray(const std::vector<T>& elements);
    TypedArray(const std::vector<T>& elements, const T& defaultElement);
    TypedArray(const TypedArray& other);
    ~TypedArray() override;
    // Array assignment: the default element and the elements become copies
    // of other's (no default element when other has none).
    TypedArray& operator=(const TypedArray& other);

    uint32_t GetType() const override { return kType; }
    uint32_t GetCount() const override { return static_cast<uint32_t>(m_elements.size()); }
    void ReleaseDefault() override;
    void Resize(uint32_t count) override;
    void RemoveAt(uint32_t index) override;
    void Clear() override;
    Array* Clone() const override;
    Array* CreateEmpty() const override;
    bool IsSameType(const Array& other) const override;
    void CopyElement(const Array& source, uint32_t sourceIndex, uint32_t targetIndex) override;

    // The default element, or null.
    const T* GetDefault() const { return m_default.get(); }
    // Replaces the default element by a copy of value (the flat-record
    // reader sets it).
    void SetDefault(const T& value);

    // Unchecked element access; callers check the index against GetCount.
    T& operator[](uint32_t index) { return m_elements[index]; }
    const T& operator[](uint32_t index) const { return m_elements[index]; }
    std::vector<T>& Elements() { return m_elements; }
    const std::vector<T>& Elements() const { return m_elements; }

  private:
    std::unique_ptr<T> m_default;
    std::vector<T> m_elements;
};

extern template class UtTable::TypedArray<uint32_t>;
extern template class UtTable::TypedArray<int32_t>;
extern template class UtTable::TypedArray<float>;
extern template class UtTable::TypedArray<UtString>;
extern template class UtTable::TypedArray<MpVector3D>;
extern template class UtTable::TypedArray<UtDict>;
extern template class UtTable::TypedArray<UtTable>;
extern template class UtTable::TypedArray<UtData>;
extern template class UtTable::TypedArray<UtTable::TypedArray<uint32_t>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<int32_t>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<float>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<UtString>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<MpVector3D>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<UtDict>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<UtTable>>;
extern template class UtTable::TypedArray<UtTable::TypedArray<UtData>>;

// A new empty column of the type code (2 to 17), without default element;
// null for another code or without memory.
UtTable::Array* UtTableArrayCreate(uint32_t type);
