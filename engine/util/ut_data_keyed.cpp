/*
 * Reaches one field of a static container by key and row, to hand out its address, search its
 * column or store a value. The exported functions pick a value type and a cell function and pass
 * them to Get, SetField or FindRow; the array element setter runs the steps of SetField itself.
 * StaticContainer turns away dynamic containers, then getters and setters split on the row: -1
 * leads to the dict entry, another row to the table cell. Getters and finders add no entry or
 * column, while setters may add either. Nothing is remembered between calls.
 */
#include "engine/util/ut_data_keyed.h"

#include "engine/util/ut_table_cell.h"

#include <new>

namespace {

// The static container the call works on, or null.
UtDict* StaticContainer(UtData* data, UtDict* container) {
    if (data == nullptr)
        return nullptr;
    // Resolve must come before the test, since a null container stands for the root and the caller
    // needs the real pointer back.
    UtDict* c = data->Resolve(container);
    return data->IsDynamic(c) ? nullptr : c;
}

// The entry of the key, or null.
UtVariant* Entry(UtDict* c, UtKeyId key) {
    // Find leaves the dict as it is; indexing with the key, as SetField does, would insert an
    // entry on a mere read.
    auto it = c->Find(key);
    return it == c->end() ? nullptr : &it->second;
}

// The table and the key's column (nothing created), or null.
UtTable* Cell(UtDict* c, UtKeyId key, uint32_t* column) {
    UtTable* table = UtDataGetTable(*c);
    return table != nullptr && UtDataColumnOf(*c, key, column) ? table : nullptr;
}

// T only chooses the pointer type, nothing is converted: a float entry holding 1.0 read as
// uint32_t shows 0x3F800000. An empty entry falls to the default case and gives null, unlike in
// Typed.
template <typename T> T* Numeric(UtVariant* e) {
    switch (e->GetType()) {
    case UT_TYPE_ULONG:
        return reinterpret_cast<T*>(&e->GetU32());
    case UT_TYPE_SLONG:
        return reinterpret_cast<T*>(&e->GetS32());
    case UT_TYPE_FLOAT:
        return reinterpret_cast<T*>(&e->GetF32());
    default:
        return nullptr;
    }
}

// Getter frame: row -1 through own, another row through cell.
template <typename T, typename Own, typename CellPtr>
T* Get(UtData* data, UtDict* container, UtKeyId key, int32_t row, Own own, CellPtr cell) {
    UtDict* c = StaticContainer(data, container);
    if (c == nullptr)
        return nullptr;
    if (row == -1) {
        UtVariant* e = Entry(c, key);
        return e != nullptr ? own(e) : nullptr;
    }
    // Holds a usable value only once Cell has returned a table, so the null test below must stay
    // ahead of its use.
    uint32_t column;
    UtTable* table = Cell(c, key, &column);
    return table != nullptr ? cell(table, uint32_t(row), column) : nullptr;
}

// The typed value of an entry of that type (an empty one takes it), or null.
template <uint32_t Type, typename Access>
auto Typed(UtVariant* e, Access access) -> decltype(access(e)) {
    // An empty entry must pass, because the accessor then gives it the type; an entry of another
    // type is refused before the accessor can touch it.
    if (e->GetType() != UT_TYPE_NONE && e->GetType() != Type)
        return nullptr;
    return access(e);
}

// Setter frame: row -1 stores into an entry of the type (or an empty one),
// another row goes to the key's column, added when missing.
template <typename T, typename Arg, typename CellArg>
int32_t SetField(UtData* data, UtDict* container, UtKeyId key, const T* value, int32_t row,
                 UtVariant& (UtVariant::*store)(Arg),
                 int32_t (*write)(UtTable*, uint32_t, uint32_t, CellArg)) {
    UtDict* c = StaticContainer(data, container);
    if (c == nullptr || value == nullptr)
        return UT_ERR_WRONG_KIND;
    // Derived from T, so the entry test and the column request below can't disagree about the
    // type.
    const uint32_t type = UtTableElementType<T>::code;
    try {
        if (row == -1) {
            // Indexing adds the entry when the key is missing, and it then passes the type test as
            // an empty one. An entry that already holds another type is left unchanged.
            UtVariant& e = (*c)[key];
            if (e.GetType() != UT_TYPE_NONE && e.GetType() != type)
                return UT_ERR_WRONG_KIND;
            (e.*store)(*value);
            return 0;
        }
        uint32_t column;
        // Must run before the table is fetched below: it finds or adds the column and sets its
        // index. An error ends the call before any cell is written.
        const int32_t result = UtDataColumnFor(*c, key, type, &column);
        if (result != 0)
            return result;
        return write(UtDataGetTable(*c), uint32_t(row), column, *value);
    } catch (const std::bad_alloc&) {
        // Callers get a code instead of an exception. Nothing is rolled back here, so a column
        // added before the failure stays.
        return UT_ERR_NO_MEMORY;
    }
}

template <typename Find>
int32_t FindRow(UtData* data, UtDict* container, int32_t start, UtKeyId key, Find find) {
    UtDict* c = StaticContainer(data, container);
    uint32_t column;
    // A negative start is stopped here; cast to unsigned, -1 would become row 4294967295. The null
    // test comes first because Cell dereferences the container.
    UtTable* table = c != nullptr && start >= 0 ? Cell(c, key, &column) : nullptr;
    return table != nullptr ? find(table, uint32_t(start), column) : -1;
}

} // namespace

uint32_t* UtDataGetU32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    // This and the next two getters share Numeric, so for row -1 each accepts all three numeric
    // entry types; for other rows the table's own getter decides.
    return Get<uint32_t>(data, container, key, row, Numeric<uint32_t>, UtTableGetU32Ptr);
}

int32_t* UtDataGetS32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    return Get<int32_t>(data, container, key, row, Numeric<int32_t>, UtTableGetS32Ptr);
}

float* UtDataGetF32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    return Get<float>(data, container, key, row, Numeric<float>, UtTableGetF32Ptr);
}

UtString* UtDataGetStringPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    return Get<UtString>(
        data, container, key, row,
        [](UtVariant* e) {
            return Typed<UT_TYPE_STRING>(e, [](UtVariant* v) { return &v->GetUtString(); });
        },
        UtTableGetStringPtr);
}

MpVector3D* UtDataGetVectorPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    return Get<MpVector3D>(
        data, container, key, row,
        [](UtVariant* e) {
            return Typed<UT_TYPE_VECTOR3D>(e, [](UtVariant* v) { return &v->GetMpVector3D(); });
        },
        UtTableGetVectorPtr);
}

UtData* UtDataGetDataPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row) {
    return Get<UtData>(
        data, container, key, row,
        [](UtVariant* e) {
            return Typed<UT_TYPE_UTDATA>(e, [](UtVariant* v) { return &v->GetUtData(); });
        },
        UtTableGetDataPtr);
}

uint32_t* UtDataGetU32ArrayElementPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row,
                                      uint32_t index) {
    // An entry of the container is never searched for array elements, so the own-entry function
    // gives null whatever the entry holds.
    return Get<uint32_t>(
        data, container, key, row, [](UtVariant*) -> uint32_t* { return nullptr; },
        [index](UtTable* t, uint32_t r, uint32_t column) {
            return UtTableGetU32ArrayElementPtr(t, r, column, index);
        });
}

int32_t UtDataFindRowU32(UtData* data, UtDict* container, int32_t start, UtKeyId key,
                         const uint32_t* value) {
    // Tested here because the lambda below dereferences the value.
    if (value == nullptr)
        return UT_ERR_NOT_FOUND;
    return FindRow(data, container, start, key, [value](UtTable* t, uint32_t s, uint32_t column) {
        return UtTableFindRowU32(t, s, column, *value);
    });
}

int32_t UtDataFindRowString(UtData* data, UtDict* container, int32_t start, UtKeyId key,
                            const UtString& text) {
    // Capturing the text by reference is enough, as FindRow calls the lambda before it returns and
    // doesn't keep it.
    return FindRow(data, container, start, key, [&text](UtTable* t, uint32_t s, uint32_t column) {
        return UtTableFindRowString(t, s, column, text);
    });
}

int32_t UtDataSetU32(UtData* data, UtDict* container, UtKeyId key, const uint32_t* value,
                     int32_t row) {
    // T is deduced from the value pointer, and through it the type code; the store and write
    // functions given here must match that type.
    return SetField(data, container, key, value, row, &UtVariant::SetU32, UtTableSetU32);
}

int32_t UtDataSetS32(UtData* data, UtDict* container, UtKeyId key, const int32_t* value,
                     int32_t row) {
    return SetField(data, container, key, value, row, &UtVariant::SetS32, UtTableSetS32);
}

int32_t UtDataSetF32(UtData* data, UtDict* container, UtKeyId key, const float* value,
                     int32_t row) {
    return SetField(data, container, key, value, row, &UtVariant::SetF32, UtTableSetF32);
}

int32_t UtDataSetString(UtData* data, UtDict* container, UtKeyId key, const UtString* value,
                        int32_t row) {
    return SetField(data, container, key, value, row, &UtVariant::SetString, UtTableSetString);
}

int32_t UtDataSetData(UtData* data, UtDict* container, UtKeyId key, const UtData* value,
                      int32_t row) {
    return SetField(data, container, key, value, row, &UtVariant::SetUtData, UtTableSetData);
}

int32_t UtDataSetU32ArrayElement(UtData* data, UtDict* container, UtKeyId key, uint32_t value,
                                 int32_t row, uint32_t element) {
    // Tested before the container, so row -1 gives this code even when the container is dynamic or
    // the data is null.
    if (row == -1)
        return UT_ERR_VALUE_TYPE;
    UtDict* c = StaticContainer(data, container);
    if (c == nullptr)
        return UT_ERR_WRONG_KIND;
    try {
        uint32_t column;
        // Asks for the array type, not the plain unsigned one: a column of single values under
        // this key is refused rather than reused.
        const int32_t result = UtDataColumnFor(*c, key, UT_TYPE_ULONG_ARRAY, &column);
        if (result != 0)
            return result;
        return UtTableSetU32ArrayElement(UtDataGetTable(*c), uint32_t(row), column, element, value);
    } catch (const std::bad_alloc&) {
        return UT_ERR_NO_MEMORY;
    }
}
