// Fields of data-record containers and the container iterators.
//
// A field is (container, key, row): row -1 is the container's own entry,
// any other row the cell of "__table" in the column "__schema" names for
// the key. Dynamic containers hold no fields.
#include "engine/util/ut_data.h"

#include "engine/util/fl_dir.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_table_cell.h"

#include <new>
#include <string>

namespace {

// Accepts the types WriteCell has a case for. SetValue asks before it looks for a column, so a
// value that cannot be stored never leaves a new, unused column behind.
bool IsCellType(uint32_t type) {
    switch (type) {
    case UT_TYPE_ULONG:
    case UT_TYPE_SLONG:
    case UT_TYPE_FLOAT:
    case UT_TYPE_STRING:
    case UT_TYPE_VECTOR3D:
    case UT_TYPE_UTDATA:
        return true;
    default:
        return false;
    }
}

// The setter follows the type of the value, not that of the column. UtDataColumnFor hands back an
// existing column whatever its type, so a mismatch shows up only in the setter's result, which is
// passed on unchanged.
int32_t WriteCell(UtTable* t, uint32_t row, uint32_t column, const UtVariant& v) {
    switch (v.GetType()) {
    case UT_TYPE_ULONG:
        return UtTableSetU32(t, row, column, v.GetU32Const());
    case UT_TYPE_SLONG:
        return UtTableSetS32(t, row, column, v.GetS32Const());
    case UT_TYPE_FLOAT:
        return UtTableSetF32(t, row, column, v.GetF32Const());
    case UT_TYPE_STRING:
        return UtTableSetString(t, row, column, v.GetUtString());
    case UT_TYPE_VECTOR3D:
        return UtTableSetVector(t, row, column, v.GetMpVector3D());
    case UT_TYPE_UTDATA:
        return UtTableSetData(t, row, column, v.GetUtData());
    default:
        return UT_ERR_VALUE_TYPE;
    }
}

// Joins a typed cell getter to the UtVariant setter for the same type. T comes from the getter and
// Arg from the setter, so the setter may take its argument by value or by reference. When the
// getter fails, out is not touched.
template <typename T, typename Arg>
bool Take(int32_t (*get)(const UtTable*, uint32_t, uint32_t, T*), UtVariant& (UtVariant::*set)(Arg),
          const UtTable* t, uint32_t row, uint32_t column, UtVariant& out) {
    T v;
    if (get(t, row, column, &v) != 0)
        return false;
    (out.*set)(v);
    return true;
}

// Reads the cell into the empty out value; false when it cannot be read.
bool ReadCell(const UtTable* t, uint32_t row, uint32_t column, UtVariant& out) {
    switch (t->GetColumnType(column)) {
    case UT_TYPE_ULONG:
        return Take(UtTableGetU32, &UtVariant::SetU32, t, row, column, out);
    case UT_TYPE_SLONG:
        return Take(UtTableGetS32, &UtVariant::SetS32, t, row, column, out);
    case UT_TYPE_FLOAT:
        return Take(UtTableGetF32, &UtVariant::SetF32, t, row, column, out);
    case UT_TYPE_STRING:
        return Take(UtTableGetString, &UtVariant::SetString, t, row, column, out);
    case UT_TYPE_VECTOR3D:
        return Take(UtTableGetVector, &UtVariant::SetMpVector3D, t, row, column, out);
    case UT_TYPE_UTDATA:
        return Take(UtTableGetData, &UtVariant::SetUtData, t, row, column, out);
    // Array columns end here too: GetArraySize can measure them, but their cells are not read into
    // a variant.
    default:
        UtDebugPrint("UtData::GetValue() - invalid type");
        return false;
    }
}

} // namespace

// Writes *column only when it returns true. A schema entry that is not a UT_TYPE_ULONG counts as
// no column.
bool UtDataColumnOf(const UtDict& container, UtKeyId key, uint32_t* column) {
    auto schema = container.Find(UtDataGetReservedKeys().schema);
    if (schema == container.end() || schema->second.GetType() != UT_TYPE_UTDICT)
        return false;
    const UtDict& dict = schema->second.GetUtDict();
    auto it = dict.Find(key);
    if (it == dict.end() || it->second.GetType() != UT_TYPE_ULONG)
        return false;
    *column = it->second.GetU32Const();
    return true;
}

// An existing column wins and type is then ignored, so callers that depend on the type must check
// it themselves.
int32_t UtDataColumnFor(UtDict& container, UtKeyId key, uint32_t type, uint32_t* column) {
    if (UtDataColumnOf(container, key, column))
        return 0;
    UtTable* table = UtDataGetTable(container);
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    auto schema = container.Find(keys.schema);
    // UtDataColumnOf has already failed, so the key is either absent from the schema or holds
    // something other than an index. The last test refuses the second case instead of overwriting
    // that entry.
    if (table == nullptr || schema == container.end() ||
        schema->second.GetType() != UT_TYPE_UTDICT ||
        schema->second.GetUtDict().GetType(key) != UT_TYPE_NONE)
        return UT_ERR_WRONG_KIND;
    // The result is the new column's index or a negative error, which is why only values below 0
    // are failures: a first column gives 0.
    const int32_t added = UtTableAddColumn(table, type, 0);
    if (added < 0)
        return added;
    try {
        schema->second.GetUtDict()[key].SetU32(uint32_t(added));
    } catch (const std::bad_alloc&) {
        // The column was appended before its schema entry could be made. Removing it from both
        // lists keeps columns and tags the same length and leaves no column that no key names.
        table->columns.pop_back();
        table->columnTags.pop_back();
        return UT_ERR_NO_MEMORY;
    }
    *column = uint32_t(added);
    return 0;
}

// The pointer leads into the container's own entry, so it must not be used after that entry is
// erased or replaced.
UtTable* UtDataGetTable(UtDict& container) {
    auto it = container.Find(UtDataGetReservedKeys().table);
    if (it == container.end() || it->second.GetType() != UT_TYPE_UTTABLE)
        return nullptr;
    return &it->second.GetUtTable();
}

int32_t UtData::SetValue(UtDict* container, UtKeyId key, const UtVariant& value, int32_t row) {
    UtDict* c = Resolve(container);
    if (IsDynamic(c)) {
        UtDebugPrint("Cannot SetValue() for a dynamic container");
        return UT_ERR_WRONG_KIND;
    }
    const uint32_t type = value.GetType();
    // Inserting a key, copying a value or growing the table may throw; the handler turns that into
    // an error code so that callers see only results.
    try {
        if (row == -1) {
            if (type == UT_TYPE_NONE || type == UT_TYPE_UTDICT || type == UT_TYPE_UTTABLE)
                return UT_ERR_VALUE_TYPE;
            // Indexing creates an empty entry for a new key, and UT_TYPE_NONE is how that case is
            // recognised. After the first write the type is fixed: storing a float over an
            // unsigned value answers UT_ERR_WRONG_KIND and keeps the old value.
            UtVariant& entry = (*c)[key];
            if (entry.GetType() != UT_TYPE_NONE && entry.GetType() != type)
                return UT_ERR_WRONG_KIND;
            entry = value;
            return 0;
        }
        if (!IsCellType(type))
            return UT_ERR_VALUE_TYPE;
        uint32_t column;
        const int32_t result = UtDataColumnFor(*c, key, type, &column);
        if (result != 0)
            return result;
        // Any row other than -1 arrives here, so -2 becomes 4294967294 and is left for the cell
        // writer to judge.
        return WriteCell(UtDataGetTable(*c), uint32_t(row), column, value);
    } catch (const std::bad_alloc&) {
        return UT_ERR_NO_MEMORY;
    }
}

int32_t UtData::SetValueByName(UtDict* container, const UtString& name, const UtVariant& value,
                               int32_t row) {
    return SetValue(container, UtDictKeyFromString(name), value, row);
}

// Out is emptied first, so a missing key, an unreadable cell or a dynamic container all give the
// caller a value of UT_TYPE_NONE rather than stale content.
UtVariant& UtData::GetValue(UtDict* container, UtKeyId key, UtVariant& out, int32_t row) {
    out.Clear();
    UtDict* c = Resolve(container);
    if (IsDynamic(c)) {
        UtDebugPrint("Cannot UtData::GetValue() for a dynamic container");
        return out;
    }
    if (row == -1) {
        auto it = c->Find(key);
        if (it != c->end() && it->second.GetType() != UT_TYPE_NONE)
            out = it->second;
        return out;
    }
    uint32_t column;
    const UtTable* table = UtDataGetTable(*c);
    if (table != nullptr && UtDataColumnOf(*c, key, &column) &&
        !ReadCell(table, uint32_t(row), column, out))
        out.Clear();
    return out;
}

UtVariant& UtData::GetValueByName(UtDict* container, const UtString& name, UtVariant& out,
                                  int32_t row) {
    return GetValue(container, UtDictKeyFromString(name), out, row);
}

// True for an own entry as well as for a table column, so a hit does not tell the caller whether
// to read with row -1 or with a table row.
bool UtData::HasKey(UtDict* container, UtKeyId key) {
    UtDict* c = Resolve(container);
    uint32_t column;
    return c->HasKey(key) || UtDataColumnOf(*c, key, &column);
}

bool UtData::HasKeyByName(UtDict* container, const UtString& name) {
    return HasKey(container, UtDictKeyFromString(name));
}

// Erases only the container's own entry. A key that "__schema" maps to a column keeps that column
// and its cells, and HasKey goes on answering true for it.
bool UtData::RemoveValue(UtDict* container, UtKeyId key) {
    return Resolve(container)->Erase(key) != 0;
}

uint32_t UtData::GetValueType(UtDict* container, UtKeyId key) {
    UtDict* c = Resolve(container);
    if (IsDynamic(c))
        return UT_TYPE_NONE;
    // An own entry hides a column with the same key, so the type reported is then that of row -1.
    if (c->HasKey(key))
        return c->GetType(key);
    uint32_t column;
    const UtTable* table = UtDataGetTable(*c);
    if (table != nullptr && UtDataColumnOf(*c, key, &column))
        return table->GetColumnType(column);
    return UT_TYPE_NONE;
}

uint32_t UtData::GetRowCount(UtDict* container) {
    UtDict* c = Resolve(container);
    const UtTable* table = IsDynamic(c) ? nullptr : UtDataGetTable(*c);
    return table != nullptr ? table->GetRowCount() : 0;
}

int32_t UtData::DeleteRow(UtDict* container, uint32_t row) {
    UtDict* c = Resolve(container);
    UtTable* table = IsDynamic(c) ? nullptr : UtDataGetTable(*c);
    return table != nullptr ? table->DeleteRow(row) : -5;
}

// The answer 0 covers an empty array as well as row -1, an unknown key, a missing table and a
// column that holds no array.
uint32_t UtData::GetArraySize(UtDict* container, UtKeyId key, int32_t row) {
    UtDict* c = Resolve(container);
    uint32_t column;
    const UtTable* table = IsDynamic(c) ? nullptr : UtDataGetTable(*c);
    if (row == -1 || table == nullptr || !UtDataColumnOf(*c, key, &column))
        return 0;
    const uint32_t r = uint32_t(row);
    switch (table->GetColumnType(column)) {
    case UT_TYPE_ULONG_ARRAY:
        return UtTableGetU32ArraySize(table, r, column);
    case UT_TYPE_SLONG_ARRAY:
        return UtTableGetS32ArraySize(table, r, column);
    case UT_TYPE_FLOAT_ARRAY:
        return UtTableGetF32ArraySize(table, r, column);
    case UT_TYPE_STRING_ARRAY:
        return UtTableGetStringArraySize(table, r, column);
    case UT_TYPE_VECTOR3D_ARRAY:
        return UtTableGetVectorArraySize(table, r, column);
    default:
        UtDebugPrint("Field type is not a supported array type.");
        return 0;
    }
}

// Fields are matched by key, not by position: a key in source column 2 may land in destination
// column 0, and missing columns are appended. The copy goes field by field and is not undone, so
// an error part way leaves the earlier fields, and any rows already added, in the destination.
int32_t UtData::CopyRecord(UtDict* source, uint32_t sourceRow, UtData& destination,
                           UtDict* destinationContainer, uint32_t destinationRow) {
    UtDict* src = Resolve(source);
    UtDict* dst = destination.Resolve(destinationContainer);
    if (IsDynamic(src) || destination.IsDynamic(dst))
        return UT_ERR_NO_ENTRY;
    UtTable* srcTable = UtDataGetTable(*src);
    UtTable* dstTable = UtDataGetTable(*dst);
    auto schema = src->Find(UtDataGetReservedKeys().schema);
    if (srcTable == nullptr || dstTable == nullptr || schema == src->end() ||
        schema->second.GetType() != UT_TYPE_UTDICT)
        return UT_ERR_NO_ENTRY;
    int32_t result = 0;
    // If source and destination are the same container, each key that passes the check below
    // already has its column, so UtDataColumnFor inserts nothing into the dictionary being walked.
    for (const auto& [key, entry] : schema->second.GetUtDict()) {
        uint32_t srcColumn;
        if (!UtDataColumnOf(*src, key, &srcColumn) || sourceRow >= srcTable->GetRowCount())
            return UT_ERR_NO_ENTRY;
        const uint32_t type = srcTable->GetColumnType(srcColumn);
        // Of the array types only UT_TYPE_ULONG_ARRAY can be copied; another one stops the whole
        // copy.
        if (type != UT_TYPE_ULONG && type != UT_TYPE_ULONG_ARRAY && type != UT_TYPE_SLONG &&
            type != UT_TYPE_FLOAT && type != UT_TYPE_STRING && type != UT_TYPE_VECTOR3D &&
            type != UT_TYPE_UTDATA) {
            UtDebugPrint("UtData::CopyRecord() - unsupported field type\n");
            return UT_ERR_VALUE_TYPE;
        }
        // Tested before a column or row is added, so a refused row does not change the destination
        // for this field, and destinationRow + 1 below cannot wrap.
        if (destinationRow >= UT_TABLE_INDEX_LIMIT)
            return UT_ERR_RANGE;
        uint32_t dstColumn;
        result = UtDataColumnFor(*dst, key, type, &dstColumn);
        // With 3 rows and destinationRow 7 the table grows to 8 rows, so rows 3 to 6 come into
        // being as well.
        if (result == 0 && destinationRow >= dstTable->GetRowCount())
            result = dstTable->SetRowCount(destinationRow + 1);
        if (result < 0)
            return result;
        if (UtTable::Array* target = dstTable->GetColumn(dstColumn))
            target->CopyElement(*srcTable->GetColumn(srcColumn), sourceRow, destinationRow);
    }
    return result;
}

// --- Iterators ------------------------------------------------------------

namespace {

// Walks the dictionary in memory and stands at its end until First is called. It holds a position
// inside the live dictionary, so the current entry must not be erased during the walk.
class StaticContainerIterator : public UtData::UtContainerIterator {
  public:
    explicit StaticContainerIterator(UtDict* container)
        : m_container(container), m_at(container->end()) {}
    void First() override {
        m_at = m_container->begin();
        Skip();
    }
    void Next() override {
        if (m_at != m_container->end()) {
            ++m_at;
            Skip();
        }
    }
    bool IsDone() const override { return m_at == m_container->end(); }
    void GetName(UtString* out) const override {
        if (!IsDone() && out != nullptr)
            *out = m_at->second.GetUtDict()[UtDataGetReservedKeys().name].GetUtString();
    }
    UtDict* GetContainer() override { return IsDone() ? nullptr : &m_at->second.GetUtDict(); }
    bool IsDirectory() const override { return false; }

  private:
    // Leaves m_at on a child container or at the end. GetName and GetContainer rely on this when
    // they take the entry as a dictionary without checking its type.
    void Skip() {
        while (m_at != m_container->end() && !UtDataIsChildContainer(m_at->second))
            ++m_at;
    }
    UtDict* m_container;
    UtDict::Iterator m_at;
};

// Walks the directory on disk instead of the dictionary, so children not yet loaded are listed
// too. It keeps plain pointers to the record and the container, and both must outlive it.
class DynamicContainerIterator : public UtData::UtContainerIterator {
  public:
    DynamicContainerIterator(UtData* data, UtDict* container, const UtString& directory)
        : m_dir(data->GetLocation(), &directory, nullptr, false), m_data(data),
          m_container(container) {}
    void First() override {
        m_dir.First();
        SkipTemporaries();
    }
    void Next() override {
        m_dir.Next();
        SkipTemporaries();
    }
    bool IsDone() const override { return m_dir.IsDone(); }
    bool IsDirectory() const override { return !IsDone() && m_dir.IsDirectory(); }
    // The entry's name cut at its first ".utd" (any case).
    void GetName(UtString* out) const override {
        if (out == nullptr)
            return;
        UtString name;
        m_dir.GetName(&name);
        std::string text = UtStrGetChars(name.Buffer());
        std::string lower = text;
        // Lowering changes single bytes and never the length, so a position found in lower also
        // fits text: "Items.UTD" is cut at 5 and gives "Items", with its case kept.
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
        const size_t at = lower.find(".utd");
        if (at != std::string::npos)
            text.resize(at);
        *out = UtString(text.c_str());
    }
    UtDict* GetContainer() override {
        if (IsDone())
            return nullptr;
        UtString name;
        GetName(&name);
        // Goes through the record by name, so the child is looked up under the container and not
        // taken from the directory entry itself.
        return m_data->GetSubContainer(m_container, name);
    }

  private:
    // A file being written, or a crash's leftover of one, is no container.
    void SkipTemporaries() {
        static constexpr char kSuffix[] = ".new~";
        // The array's size counts the closing NUL, so 6 - 1 gives the 5 characters to compare.
        constexpr size_t suffix = sizeof kSuffix - 1;
        while (!m_dir.IsDone()) {
            UtString name;
            m_dir.GetName(&name);
            const std::string text = UtStrGetChars(name.Buffer());
            // The length test comes first because the subtraction would wrap for a shorter name.
            // For "a.new~" the comparison starts at 1 and matches, so the entry is passed over.
            if (text.size() < suffix || text.compare(text.size() - suffix, suffix, kSuffix) != 0)
                return;
            m_dir.Next();
        }
    }
    FlDirIterator m_dir;
    UtData* m_data;
    UtDict* m_container;
};

} // namespace

// The caller owns the result and gives it back through DestroyContainerIterator. First must be
// called before the walk, since the static kind starts out as done.
UtData::UtContainerIterator* UtData::CreateContainerIterator(UtDict* container) {
    UtDict* c = Resolve(container);
    if (IsDynamic(c))
        return new DynamicContainerIterator(this, c, ContainerPath(c));
    return new StaticContainerIterator(c);
}

UtData::UtKeyIterator* UtData::CreateKeyIterator(UtDict* container) {
    return new UtKeyIterator(Resolve(container));
}

UtData::UtKeyIterator::UtKeyIterator(UtDict* container)
    : m_container(container), m_at(container->end()), m_started(false) {}

void UtData::UtKeyIterator::Skip() {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    while (m_at != m_container->end()) {
        const uint32_t type = m_at->second.GetType();
        // "__table" and "__schema" drop out by their types; "__name" and "__parent" hold plain
        // types and have to be excluded by key.
        if (type != UT_TYPE_UTDICT && type != UT_TYPE_UTTABLE && m_at->first != keys.name &&
            m_at->first != keys.parent)
            return;
        ++m_at;
    }
}

void UtData::UtKeyIterator::First() {
    m_started = true;
    m_at = m_container->begin();
    Skip();
}

void UtData::UtKeyIterator::Next() {
    if (m_at != m_container->end()) {
        ++m_at;
        Skip();
    }
}

bool UtData::UtKeyIterator::IsDone() const {
    // Before First the iterator counts as done, so GetKey cannot read through a position that was
    // never set to a field.
    return !m_started || m_at == m_container->end();
}

UtKeyId UtData::UtKeyIterator::GetKey() const {
    if (IsDone()) {
        UtDebugPrint("UtData::UtKeyIterator::GetKey() on invalid item!\n");
        // The 0 only stands in for a missing field, so callers should test IsDone rather than the
        // key.
        return 0;
    }
    return m_at->first;
}
