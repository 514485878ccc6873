// Writes dictionaries, tables and data records in the flat record form, and
// the static containers of data records (".utd" files and archive records)
// built from them. Plain C++ with no engine or test framework dependency, so
// that tools can use it too.
//
// A record is a 12-byte header {count, state 0, order byte} and count
// dictionary entries {key, type, encoding, size, value} with their payloads,
// in ascending key order. A static container is a dictionary holding
// "__name", "__parent" (a pointer, written as 0), "__table" (its rows) and
// "__schema" (key id -> column index) beside its own fields and its child
// containers. Nested tables of a row are data records in a column of type 16.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Key id of a name: the CRC-32 of its bytes.
uint32_t FlatKey(std::string_view name);

// Value types (the record form's type codes).
enum FlatType : uint32_t {
    FLAT_ULONG = 2,
    FLAT_ULONG_ARRAY = 3,
    FLAT_SLONG = 4,
    FLAT_SLONG_ARRAY = 5,
    FLAT_FLOAT = 6,
    FLAT_STRING = 8,
    FLAT_VECTOR = 10,
    FLAT_DICT = 12,
    FLAT_TABLE = 14,
    FLAT_DATA = 16,
    FLAT_POINTER = 18,
};

class FlatDict;
class FlatTable;

// One typed value. Arrays are table cells only.
class FlatValue {
  public:
    FlatValue() = default; // an unsigned 0
    static FlatValue U32(uint32_t value);
    static FlatValue S32(int32_t value);
    static FlatValue F32(float value);
    static FlatValue Text(const std::string& text);    // 8-bit text
    static FlatValue Wide(const std::u16string& text); // UTF-16 text, length in bytes
    static FlatValue Vector(float x, float y, float z);
    static FlatValue Pointer();
    static FlatValue Dict(const FlatDict& dict);
    static FlatValue Data(const FlatDict& root); // a data record of that root container
    static FlatValue Table(const FlatTable& table);
    static FlatValue U32Array(const std::vector<uint32_t>& values);
    static FlatValue S32Array(const std::vector<int32_t>& values);

    uint32_t Type() const { return m_type; }

  private:
    friend struct FlatOut;
    uint32_t m_type = FLAT_ULONG;
    uint32_t m_word = 0;           // numbers
    float m_vector[3] = {0, 0, 0}; // vectors
    std::vector<uint8_t> m_text;   // text bytes (UTF-16 in native units)
    uint32_t m_encoding = 0;       // 0 8-bit, 3 UTF-16
    std::vector<uint32_t> m_array; // array cells
    std::shared_ptr<const FlatDict> m_dict;
    std::shared_ptr<const FlatTable> m_table;
};

class FlatDict {
  public:
    FlatDict& Set(uint32_t key, const FlatValue& value); // replaces
    FlatDict& Set(std::string_view name, const FlatValue& value) {
        return Set(FlatKey(name), value);
    }
    bool Has(uint32_t key) const { return m_entries.count(key) != 0; }
    uint32_t Count() const { return uint32_t(m_entries.size()); }
    // The whole record, numbers in the chosen order (files are big-endian).
    std::vector<uint8_t> Record(bool bigEndian = true) const;

  private:
    friend struct FlatOut;
    std::map<uint32_t, FlatValue> m_entries;
};

// Columns of one element type each, all of one element count when written.
class FlatTable {
  public:
    // Appends a column; returns its index.
    uint32_t AddColumn(uint32_t type, uint32_t tag = 0);
    // Appends an element of the column's type (false for another type or a
    // column that does not exist).
    bool Append(uint32_t column, const FlatValue& value);
    uint32_t ColumnCount() const { return uint32_t(m_columns.size()); }

  private:
    friend struct FlatOut;
    struct Column {
        uint32_t type;
        uint32_t tag;
        std::vector<FlatValue> elements;
    };
    std::vector<Column> m_columns;
};

// A static container of a data record: its own fields (row -1), rows of
// fields (the container's table, one column per key, in order of first
// use) and child containers. Rows grow to the highest row set; cells left
// unset are 0, empty text or an empty container.
class FlatContainer {
  public:
    explicit FlatContainer(std::string name = "Root");
    FlatContainer(const FlatContainer& other);
    FlatContainer& operator=(const FlatContainer& other);
    FlatContainer(FlatContainer&&) = default;
    FlatContainer& operator=(FlatContainer&&) = default;
    ~FlatContainer();

    // Row -1: the container's own entry.
    FlatContainer& Field(std::string_view key, const FlatValue& value);
    FlatContainer& Field(uint32_t key, const FlatValue& value);
    // A row's cell. A key keeps the type of its first cell: a cell of
    // another type is not written and Ok() turns false.
    FlatContainer& Cell(uint32_t row, std::string_view key, const FlatValue& value);
    FlatContainer& Cell(uint32_t row, uint32_t key, const FlatValue& value);
    // A nested table in a row's cell: a data record holding the container.
    FlatContainer& Cell(uint32_t row, std::string_view key, const FlatContainer& table);
    // The child container of that name, made empty on first use.
    FlatContainer& Child(const std::string& name);
    // Rows: one more than the highest row set, or 0.
    uint32_t RowCount() const { return m_rows; }
    bool Ok() const { return m_ok; }
    const std::string& Name() const { return m_name; }

    // The container as the dictionary it is stored as.
    FlatDict Dict() const;
    // A record file or archive record of the container.
    std::vector<uint8_t> Record(bool bigEndian = true) const { return Dict().Record(bigEndian); }
    // Writes the record file, making missing parent folders; false when it
    // cannot be written.
    bool Save(const std::string& path) const;

  private:
    struct Column {
        uint32_t key;
        uint32_t type;
        std::map<uint32_t, FlatValue> cells;
    };
    std::string m_name;
    FlatDict m_fields;
    std::vector<Column> m_columns;
    uint32_t m_rows = 0;
    std::vector<std::unique_ptr<FlatContainer>> m_children;
    bool m_ok = true;
};

// Writes bytes to a file, making missing parent folders; false on failure.
bool FlatSaveFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Makes a folder and its missing parents (a dynamic container); false on
// failure.
bool FlatMakeFolder(const std::string& path);
