/*
 * Turns typed values, dictionaries, tables and containers into the bytes of flat records and
 * writes them to files. FlatContainer::Dict reduces a container tree to plain dictionaries, and
 * FlatDict::Record hands these to FlatOut, whose Entries, Element and Body call one another for
 * nested values. Counts and sizes not known beforehand are written as 0 and patched once the
 * payload is out. Names turn into keys through FlatKey, so entries come out in the order of their
 * key ids, not of their names.
 */
#include "tools/content/flat_record_writer.h"

#include "tools/content/archive_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

// The common reflected CRC-32, as in zlib: "123456789" gives 0xCBF43926. Upper and lower case give
// different keys.
uint32_t FlatKey(std::string_view name) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : name) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// --- Values -------------------------------------------------------------------

FlatValue FlatValue::U32(uint32_t value) {
    FlatValue v;
    v.m_type = FLAT_ULONG;
    v.m_word = value;
    return v;
}

FlatValue FlatValue::S32(int32_t value) {
    FlatValue v;
    v.m_type = FLAT_SLONG;
    v.m_word = uint32_t(value);
    return v;
}

FlatValue FlatValue::F32(float value) {
    FlatValue v;
    v.m_type = FLAT_FLOAT;
    std::memcpy(&v.m_word, &value, 4);
    return v;
}

FlatValue FlatValue::Text(const std::string& text) {
    FlatValue v;
    v.m_type = FLAT_STRING;
    v.m_text.assign(text.begin(), text.end());
    return v;
}

FlatValue FlatValue::Wide(const std::u16string& text) {
    FlatValue v;
    v.m_type = FLAT_STRING;
    v.m_encoding = 3;
    // Two bytes per UTF-16 unit, still in native order; the record's order is applied only when
    // FlatOut::Text passes each unit to U16.
    v.m_text.resize(text.size() * 2);
    std::memcpy(v.m_text.data(), text.data(), v.m_text.size());
    return v;
}

FlatValue FlatValue::Vector(float x, float y, float z) {
    FlatValue v;
    v.m_type = FLAT_VECTOR;
    v.m_vector[0] = x;
    v.m_vector[1] = y;
    v.m_vector[2] = z;
    return v;
}

FlatValue FlatValue::Pointer() {
    FlatValue v;
    v.m_type = FLAT_POINTER;
    return v;
}

FlatValue FlatValue::Dict(const FlatDict& dict) {
    FlatValue v;
    v.m_type = FLAT_DICT;
    // Holds a snapshot: later changes to dict do not reach this value. Copies of the value share
    // the one const object.
    v.m_dict = std::make_shared<const FlatDict>(dict);
    return v;
}

FlatValue FlatValue::Data(const FlatDict& root) {
    FlatValue v = Dict(root);
    // The payload is written just like a dictionary's; only the type code differs, 16 instead of
    // 12.
    v.m_type = FLAT_DATA;
    return v;
}

FlatValue FlatValue::Table(const FlatTable& table) {
    FlatValue v;
    v.m_type = FLAT_TABLE;
    v.m_table = std::make_shared<const FlatTable>(table);
    return v;
}

FlatValue FlatValue::U32Array(const std::vector<uint32_t>& values) {
    FlatValue v;
    v.m_type = FLAT_ULONG_ARRAY;
    v.m_array = values;
    return v;
}

FlatValue FlatValue::S32Array(const std::vector<int32_t>& values) {
    FlatValue v;
    v.m_type = FLAT_SLONG_ARRAY;
    // Negative numbers keep their bit pattern: -1 is held as 0xFFFFFFFF.
    v.m_array.assign(values.begin(), values.end());
    return v;
}

// --- Writing --------------------------------------------------------------------

struct FlatOut {
    ArchiveBytes bytes;

    void Word(uint32_t value) { bytes.U32(value); }
    void Patch(uint32_t at, uint32_t value) { bytes.PatchU32(at, value); }

    // The text in its encoding (UTF-16 units in the record's order), then
    // zeros to a whole word.
    void Text(const FlatValue& v) {
        if (v.m_encoding == 3) {
            for (size_t i = 0; i + 1 < v.m_text.size(); i += 2) {
                uint16_t unit;
                std::memcpy(&unit, v.m_text.data() + i, 2);
                bytes.U16(unit);
            }
        } else {
            bytes.Raw(v.m_text);
        }
        // The outer % 4 turns a padding of 4 into 0: 5 bytes of text get 3 zeros, 8 bytes get
        // none.
        bytes.Zeros((4 - v.m_text.size() % 4) % 4);
    }

    uint32_t TextLength(const FlatValue& v) const { return uint32_t(v.m_text.size()); }
    uint32_t Padded(uint32_t length) const { return (length + 3) & ~3u; }

    // Entries of a dictionary; their count.
    uint32_t Entries(const FlatDict& dict) {
        uint32_t count = 0;
        for (const auto& [key, v] : dict.m_entries) {
            // Skipped before a word is written and not counted, so the returned count matches the
            // entries really present.
            if (v.m_type == FLAT_ULONG_ARRAY || v.m_type == FLAT_SLONG_ARRAY)
                continue; // arrays are table cells only
            const uint32_t start = bytes.Size();
            Word(key);
            Word(v.m_type);
            Word(v.m_type == FLAT_STRING ? v.m_encoding : 0);
            Word(0); // size, patched
            switch (v.m_type) {
            case FLAT_STRING:
                Word(TextLength(v));
                Text(v);
                break;
            case FLAT_VECTOR:
                // The count word 3 belongs to dictionary entries only; in a column Element writes
                // the three floats alone.
                Word(3);
                Element(v);
                break;
            case FLAT_DICT:
            case FLAT_DATA:
            case FLAT_TABLE:
                Element(v); // the count word, then the entries or columns
                break;
            case FLAT_POINTER:
                Word(0);
                break;
            default:
                Word(v.m_word);
                break;
            }
            // The size leaves out the entry's own four header words but includes padding: 8-bit
            // text "abcde" has a length word and 8 bytes, so 12.
            Patch(start + 12, bytes.Size() - start - 16);
            ++count;
        }
        return count;
    }

    // One column element (the column's element form).
    void Element(const FlatValue& v) {
        switch (v.m_type) {
        case FLAT_STRING:
            // Here the size counts its own three leading words as well: "abcde" gives 12 + 8 = 20.
            Word(12 + Padded(TextLength(v)));
            Word(TextLength(v));
            Word(v.m_encoding);
            Text(v);
            break;
        case FLAT_VECTOR:
            for (float f : v.m_vector) {
                uint32_t w;
                std::memcpy(&w, &f, 4);
                Word(w);
            }
            break;
        case FLAT_DICT:
        case FLAT_DATA: {
            // Remembered as an offset, so it still holds after the buffer grows. Entries appends
            // behind the placeholder and returns the count that goes into it.
            const uint32_t at = bytes.Size();
            Word(0);
            Patch(at, Entries(*v.m_dict));
            break;
        }
        case FLAT_TABLE: {
            const uint32_t at = bytes.Size();
            Word(0);
            Patch(at, Body(*v.m_table));
            break;
        }
        case FLAT_ULONG_ARRAY:
        case FLAT_SLONG_ARRAY: {
            // A nested column record of the numbers.
            const uint32_t start = bytes.Size();
            Word(0);
            // The nested column names the type of its numbers, not the array type: 2 for an
            // unsigned array of type 3, 4 for a signed one of type 5.
            Word(v.m_type == FLAT_ULONG_ARRAY ? FLAT_ULONG : FLAT_SLONG);
            Word(0);
            Word(uint32_t(v.m_array.size()));
            for (uint32_t n : v.m_array)
                Word(n);
            // Covers the four header words and the numbers: two numbers give 16 + 8 = 24. Unlike a
            // column in Body, no tag follows.
            Patch(start + 8, bytes.Size() - start);
            break;
        }
        default:
            Word(v.m_word);
            break;
        }
    }

    // A table body: each column record followed by its tag; the count.
    uint32_t Body(const FlatTable& table) {
        for (const FlatTable::Column& column : table.m_columns) {
            const uint32_t start = bytes.Size();
            Word(0);
            Word(column.type);
            Word(0);
            Word(uint32_t(column.elements.size()));
            for (const FlatValue& v : column.elements)
                Element(v);
            // Patched before the tag is written, so the tag lies outside the size: a column of two
            // u32 values has size 24 and takes 28 bytes with its tag.
            Patch(start + 8, bytes.Size() - start);
            Word(column.tag);
        }
        return uint32_t(table.m_columns.size());
    }
};

FlatDict& FlatDict::Set(uint32_t key, const FlatValue& value) {
    m_entries[key] = value;
    return *this;
}

std::vector<uint8_t> FlatDict::Record(bool bigEndian) const {
    FlatOut out{ArchiveBytes(bigEndian)};
    out.Word(0);
    out.Word(0);
    // A single byte reads the same in either order, so it can tell a reader how to take the words.
    // The three zeros fill the header to 12 bytes.
    out.bytes.U8(bigEndian ? 1 : 2).Zeros(3);
    // Entries runs first, as its result is the argument; its count then replaces the 0 in the
    // first word. An empty dictionary gives the 12 header bytes alone.
    out.Patch(0, out.Entries(*this));
    return out.bytes.Bytes();
}

uint32_t FlatTable::AddColumn(uint32_t type, uint32_t tag) {
    m_columns.push_back(Column{type, tag, {}});
    return uint32_t(m_columns.size() - 1);
}

bool FlatTable::Append(uint32_t column, const FlatValue& value) {
    // Types must match exactly: a data record is refused by a FLAT_DICT column although both have
    // the same payload form.
    if (column >= m_columns.size() || m_columns[column].type != value.Type())
        return false;
    m_columns[column].elements.push_back(value);
    return true;
}

// --- Containers -----------------------------------------------------------------

FlatContainer::FlatContainer(std::string name) : m_name(std::move(name)) {}

FlatContainer::FlatContainer(const FlatContainer& other)
    : m_name(other.m_name), m_fields(other.m_fields), m_columns(other.m_columns),
      m_rows(other.m_rows), m_ok(other.m_ok) {
    // The children are held by unique_ptr and cannot be copied as pointers, so this constructor
    // clones them recursively and the copy owns a tree of its own.
    for (const auto& child : other.m_children)
        m_children.push_back(std::make_unique<FlatContainer>(*child));
}

FlatContainer& FlatContainer::operator=(const FlatContainer& other) {
    if (this != &other) {
        // The full copy is made before anything here is replaced. It therefore works even when
        // other is a descendant of this container, which the move destroys, and a throwing copy
        // leaves this container unchanged.
        FlatContainer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FlatContainer::~FlatContainer() = default;

FlatContainer& FlatContainer::Field(std::string_view key, const FlatValue& value) {
    return Field(FlatKey(key), value);
}

FlatContainer& FlatContainer::Field(uint32_t key, const FlatValue& value) {
    m_fields.Set(key, value);
    return *this;
}

FlatContainer& FlatContainer::Cell(uint32_t row, std::string_view key, const FlatValue& value) {
    return Cell(row, FlatKey(key), value);
}

FlatContainer& FlatContainer::Cell(uint32_t row, uint32_t key, const FlatValue& value) {
    Column* column = nullptr;
    for (Column& c : m_columns)
        if (c.key == key)
            column = &c;
    if (column == nullptr) {
        // The first cell of a key fixes the column's type and its position. The pointer is taken
        // only after push_back, since growth may move the columns.
        m_columns.push_back(Column{key, value.Type(), {}});
        column = &m_columns.back();
    }
    if (column->type != value.Type()) {
        // The row count stays as it was too. Only this container's flag turns; a parent's Ok()
        // does not look into its children or nested tables.
        m_ok = false;
        return *this;
    }
    column->cells[row] = value;
    // Setting row 4 first gives 5 rows at once; Dict fills the gaps.
    if (row + 1 > m_rows)
        m_rows = row + 1;
    return *this;
}

FlatContainer& FlatContainer::Cell(uint32_t row, std::string_view key, const FlatContainer& table) {
    // The table is converted at once, so it has to be complete before this call; cells added to it
    // later do not show up here.
    return Cell(row, key, FlatValue::Data(table.Dict()));
}

// The reference stays valid while further children are added, because the vector holds pointers.
// Assigning to this container destroys the old children and ends it.
FlatContainer& FlatContainer::Child(const std::string& name) {
    for (auto& child : m_children)
        if (child->m_name == name)
            return *child;
    m_children.push_back(std::make_unique<FlatContainer>(name));
    return *m_children.back();
}

namespace {

// The value of a cell left unset.
FlatValue EmptyCell(uint32_t type) {
    switch (type) {
    case FLAT_SLONG:
        return FlatValue::S32(0);
    case FLAT_FLOAT:
        return FlatValue::F32(0);
    case FLAT_STRING:
        return FlatValue::Text("");
    case FLAT_VECTOR:
        return FlatValue::Vector(0, 0, 0);
    case FLAT_DATA:
        // An empty container is not an empty dictionary: it still has its four reserved entries,
        // with the default name "Root".
        return FlatValue::Data(FlatContainer().Dict());
    case FLAT_DICT:
        return FlatValue::Dict(FlatDict());
    case FLAT_TABLE:
        return FlatValue::Table(FlatTable());
    case FLAT_ULONG_ARRAY:
        return FlatValue::U32Array({});
    case FLAT_SLONG_ARRAY:
        return FlatValue::S32Array({});
    default:
        return FlatValue::U32(0);
    }
}

} // namespace

FlatDict FlatContainer::Dict() const {
    FlatDict dict = m_fields;
    FlatTable table;
    FlatDict schema;
    for (const Column& c : m_columns) {
        const uint32_t index = table.AddColumn(c.type);
        schema.Set(c.key, FlatValue::U32(index));
        // Runs over the rows instead of the set cells, so that element n belongs to row n: with
        // u32 cells in rows 0 and 2 only, element 1 is a 0.
        for (uint32_t row = 0; row < m_rows; ++row) {
            auto it = c.cells.find(row);
            table.Append(index, it != c.cells.end() ? it->second : EmptyCell(c.type));
        }
    }
    // A child replaces an own field of the same key, since Set overwrites.
    for (const auto& child : m_children)
        dict.Set(child->m_name, FlatValue::Dict(child->Dict()));
    // The reserved entries are set last, so they win over a field or child of the same name.
    dict.Set("__name", FlatValue::Text(m_name));
    dict.Set("__parent", FlatValue::Pointer());
    dict.Set("__table", FlatValue::Table(table));
    dict.Set("__schema", FlatValue::Dict(schema));
    return dict;
}

bool FlatContainer::Save(const std::string& path) const {
    return FlatSaveFile(path, Record(true));
}

bool FlatSaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path file(path);
    std::error_code error;
    // A bare file name has no parent and needs no folder. The error is not read here: if the
    // folder is still missing, opening the file fails below.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool FlatMakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Asks for the state of the path because create_directories returns false for a folder that
    // already exists. A plain file at that path gives false.
    return std::filesystem::is_directory(path, error);
}
