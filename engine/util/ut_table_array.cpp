// The column template and its sixteen instances.
//
// Element copies use each type's own assignment: string copy, dictionary
// assignment, UtTable::Assign, data-record assignment or array assignment.
// Every operation that builds new elements builds them aside first, so an
// allocation failure (std::bad_alloc) leaves the column as it was.
#include "engine/util/ut_table.h"

#include <new>
#include <utility>

template <typename T>
UtTable::TypedArray<T>::TypedArray(const std::vector<T>& elements) : m_elements(elements) {}

template <typename T>
UtTable::TypedArray<T>::TypedArray(const std::vector<T>& elements, const T& defaultElement)
    : m_default(new T(defaultElement)), m_elements(elements) {}

// The default element is owned through a pointer and needs a copy of its own. If copying the
// elements then throws, the new default is released with the member already built.
template <typename T>
UtTable::TypedArray<T>::TypedArray(const TypedArray& other)
    : Array(), m_default(other.m_default ? new T(*other.m_default) : nullptr),
      m_elements(other.m_elements) {}

template <typename T> UtTable::TypedArray<T>::~TypedArray() = default;

template <typename T>
UtTable::TypedArray<T>& UtTable::TypedArray<T>::operator=(const TypedArray& other) {
    if (this == &other)
        return *this;
    // Both copies exist before either member changes, so a failure leaves the target whole. It
    // also allows other to lie inside one of this array's own elements, as the old elements are
    // destroyed only on return.
    std::unique_ptr<T> defaultCopy(other.m_default ? new T(*other.m_default) : nullptr);
    std::vector<T> elementsCopy(other.m_elements);
    m_default = std::move(defaultCopy);
    m_elements.swap(elementsCopy);
    return *this;
}

template <typename T> void UtTable::TypedArray<T>::ReleaseDefault() {
    m_default.reset();
}

template <typename T> void UtTable::TypedArray<T>::SetDefault(const T& value) {
    // The new value is built before the old default is deleted, so value may refer to the current
    // default, and a failed allocation keeps it.
    m_default.reset(new T(value));
}

template <typename T> void UtTable::TypedArray<T>::Resize(uint32_t count) {
    if (count <= m_elements.size()) {
        // Erasing up to the end only destroys elements; nothing is moved or allocated. The
        // rollback in UtTable::SetRowCount depends on this.
        m_elements.erase(m_elements.begin() + count, m_elements.end());
        return;
    }
    // One fill value per call; vector::resize keeps the elements on failure.
    const T fill = m_default ? T(*m_default) : T();
    // Going from 3 elements to 5 appends two copies of fill.
    m_elements.resize(count, fill);
}

// Later elements are shifted down one place, so pointers to them afterwards see a different row's
// value.
template <typename T> void UtTable::TypedArray<T>::RemoveAt(uint32_t index) {
    if (index < m_elements.size())
        m_elements.erase(m_elements.begin() + index);
}

template <typename T> void UtTable::TypedArray<T>::Clear() {
    m_elements.clear();
}

template <typename T> UtTable::Array* UtTable::TypedArray<T>::Clone() const {
    // The exception becomes null here, which CloneColumns checks and reports as failure.
    try {
        return new TypedArray(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename T> UtTable::Array* UtTable::TypedArray<T>::CreateEmpty() const {
    // An empty column allocates nothing beyond the object itself, so the non-throwing new is
    // enough and no catch is needed.
    return new (std::nothrow) TypedArray();
}

template <typename T> bool UtTable::TypedArray<T>::IsSameType(const Array& other) const {
    // The cast tells apart a column over T and a column over arrays of T, since they are unrelated
    // instances.
    return dynamic_cast<const TypedArray*>(&other) != nullptr;
}

template <typename T>
void UtTable::TypedArray<T>::CopyElement(const Array& source, uint32_t sourceIndex,
                                         uint32_t targetIndex) {
    // The cast has to come before the index tests, because the elements of source can be reached
    // only through the matching type. Neither vector is resized, so source and target may be the
    // same column.
    const TypedArray* typed = dynamic_cast<const TypedArray*>(&source);
    if (typed == nullptr || sourceIndex >= typed->m_elements.size() ||
        targetIndex >= m_elements.size())
        return;
    if (typed == this && sourceIndex == targetIndex)
        return;
    m_elements[targetIndex] = typed->m_elements[sourceIndex];
}

// These definitions answer the extern template declarations in the header. Other translation units
// do not instantiate the members themselves, so a new element type needs an entry in both lists
// for its plain and its array form, as well as cases in UtTableArrayCreate.
template class UtTable::TypedArray<uint32_t>;
template class UtTable::TypedArray<int32_t>;
template class UtTable::TypedArray<float>;
template class UtTable::TypedArray<UtString>;
template class UtTable::TypedArray<MpVector3D>;
template class UtTable::TypedArray<UtDict>;
template class UtTable::TypedArray<UtTable>;
template class UtTable::TypedArray<UtData>;
template class UtTable::TypedArray<UtTable::TypedArray<uint32_t>>;
template class UtTable::TypedArray<UtTable::TypedArray<int32_t>>;
template class UtTable::TypedArray<UtTable::TypedArray<float>>;
template class UtTable::TypedArray<UtTable::TypedArray<UtString>>;
template class UtTable::TypedArray<UtTable::TypedArray<MpVector3D>>;
template class UtTable::TypedArray<UtTable::TypedArray<UtDict>>;
template class UtTable::TypedArray<UtTable::TypedArray<UtTable>>;
template class UtTable::TypedArray<UtTable::TypedArray<UtData>>;

namespace {
// Relies on the array code being the element code plus one: for element code 2, type 2 gives a
// plain column and type 3 a column whose cells are arrays.
template <typename T> UtTable::Array* CreateColumn(uint32_t type) {
    if (type == UtTableElementType<T>::code)
        return new (std::nothrow) UtTable::TypedArray<T>();
    if (type == UtTableElementType<T>::code + 1)
        return new (std::nothrow) UtTable::TypedArray<UtTable::TypedArray<T>>();
    return nullptr;
}
} // namespace

// Both codes of a pair lead to the same element type, and CreateColumn picks the form. Null means
// either an unknown code or no memory, so a caller that must tell them apart checks the range
// first, as UtTableAddColumn does.
UtTable::Array* UtTableArrayCreate(uint32_t type) {
    switch (type) {
    case UT_TYPE_ULONG:
    case UT_TYPE_ULONG_ARRAY:
        return CreateColumn<uint32_t>(type);
    case UT_TYPE_SLONG:
    case UT_TYPE_SLONG_ARRAY:
        return CreateColumn<int32_t>(type);
    case UT_TYPE_FLOAT:
    case UT_TYPE_FLOAT_ARRAY:
        return CreateColumn<float>(type);
    case UT_TYPE_STRING:
    case UT_TYPE_STRING_ARRAY:
        return CreateColumn<UtString>(type);
    case UT_TYPE_VECTOR3D:
    case UT_TYPE_VECTOR3D_ARRAY:
        return CreateColumn<MpVector3D>(type);
    case UT_TYPE_UTDICT:
    case UT_TYPE_UTDICT_ARRAY:
        return CreateColumn<UtDict>(type);
    case UT_TYPE_UTTABLE:
    case UT_TYPE_UTTABLE_ARRAY:
        return CreateColumn<UtTable>(type);
    case UT_TYPE_UTDATA:
    case UT_TYPE_UTDATA_ARRAY:
        return CreateColumn<UtData>(type);
    default:
        return nullptr;
    }
}
