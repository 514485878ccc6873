/*
 * Keeps one value of a tagged type in a fixed buffer, the type code deciding which object, if any,
 * lives there. Non-const reads pass through Access and writes through Store; both ask Writable,
 * which gives an empty variant the wanted type or traces a mismatch. Const reads pass through
 * View, which changes nothing. Mismatched reads get a default set up on heap 0, a per-thread
 * scratch for non-const callers and a shared constant for const ones. Emplace builds over raw
 * storage, so an old value must go through Clear first.
 */
#include "engine/util/ut_variant.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"

#include <new>
#include <optional>
#include <type_traits>

// The header only forward-declares the held classes, so its room is a number kept by hand. If a
// type grows past 112 bytes, the build stops here instead of Emplace writing past m_storage.
static_assert(sizeof(UtData) <= SIZEOF_UTDATA, "SIZEOF_UTDATA must hold a UtData");
static_assert(sizeof(UtDict) <= SIZEOF_UTDATA && sizeof(UtTable) <= SIZEOF_UTDATA &&
                  sizeof(UtString) <= SIZEOF_UTDATA && sizeof(MpVector3D) <= SIZEOF_UTDATA,
              "every held type fits the storage");
static_assert(alignof(UtData) <= 8 && alignof(UtDict) <= 8 && alignof(UtTable) <= 8 &&
                  alignof(UtString) <= 8,
              "the storage is 8-byte aligned");

namespace {
// Per held type: its code and the texts traced on a mismatch.
template <typename T> struct Kind;
// The primary template has no body, so a type without an entry fails to compile in Writable and
// View. A new held type also needs cases in operator= and ChangeType, and one in Clear if its
// destructor must run.
template <> struct Kind<uint32_t> {
    static constexpr uint32_t code = UT_TYPE_ULONG;
    static constexpr const char* text =
        "UtVariant GetU32(): type is not UT_TYPE_ULONG, returning 0\n";
    static constexpr const char* constText = text;
};
template <> struct Kind<int32_t> {
    static constexpr uint32_t code = UT_TYPE_SLONG;
    static constexpr const char* text =
        "UtVariant GetS32(): type is not UT_TYPE_SLONG, returning 0\n";
    static constexpr const char* constText = text;
};
template <> struct Kind<float> {
    static constexpr uint32_t code = UT_TYPE_FLOAT;
    static constexpr const char* text =
        "UtVariant GetF32(): type is not UT_TYPE_FLOAT, returning 0\n";
    static constexpr const char* constText = text;
};
template <> struct Kind<UtString> {
    static constexpr uint32_t code = UT_TYPE_STRING;
    static constexpr const char* text =
        "UtVariant GetUtString: type is not UT_TYPE_STRING, returning empty string\n";
    static constexpr const char* constText = text;
};
template <> struct Kind<MpVector3D> {
    static constexpr uint32_t code = UT_TYPE_VECTOR3D;
    static constexpr const char* text =
        "UtVariant GetMpVector3D: type is not UT_TYPE_VECTOR3D, returning zero vector\n";
    static constexpr const char* constText =
        "UtVariant MpVector3D: type is not UT_TYPE_VECTOR3D, returning zero vector\n";
};
template <> struct Kind<UtDict> {
    static constexpr uint32_t code = UT_TYPE_UTDICT;
    static constexpr const char* text =
        "UtVariant GetUtDict: type is not UT_TYPE_UTDICT, returning empty dict\n";
    static constexpr const char* constText =
        "UtVariant UtDict: type is not UT_TYPE_UTDICT, returning empty dict\n";
};
template <> struct Kind<UtTable> {
    static constexpr uint32_t code = UT_TYPE_UTTABLE;
    static constexpr const char* text =
        "UtVariant GetUtTable: type is not UT_TYPE_UTTABLE, returning empty table\n";
    static constexpr const char* constText =
        "UtVariant UtTable: type is not UT_TYPE_UTTABLE, returning empty table\n";
};
template <> struct Kind<UtData> {
    static constexpr uint32_t code = UT_TYPE_UTDATA;
    static constexpr const char* text =
        "UtVariant GetUtData: type is not UT_TYPE_UTDATA, returning empty data\n";
    static constexpr const char* constText =
        "UtVariant UtData: type is not UT_TYPE_UTDATA, returning empty data\n";
};
template <> struct Kind<void*> {
    static constexpr uint32_t code = UT_TYPE_VOIDPTR;
    static constexpr const char* text =
        "UtVariant GetVoidPtr: type is not UT_TYPE_VOIDPTR, returning 0\n";
    static constexpr const char* constText = text;
};

// Runs f with heap 0 current, so that what it builds outlives level heaps.
template <typename F> void OnGlobalHeap(F f) {
    // The old heap is read before the switch below and put back by the destructor, so every way
    // out of f, an exception included, leaves the caller's heap current.
    struct Restore {
        R0HeapIndex previous = R0MemGetCurrentHeap();
        ~Restore() { R0MemSetCurrentHeap(previous); }
    } restore;
    R0MemSetCurrentHeap(0);
    f();
}

// The shared default of a type: built once on heap 0, never written, never
// destroyed.
template <typename T> const T& SharedDefault() {
    static const T* value = [] {
        const T* built = nullptr;
        OnGlobalHeap([&] { built = new T(); });
        return built;
    }();
    return *value;
}

// The calling thread's scratch value of a type, reset to the default.
template <typename T> T& Scratch() {
    thread_local std::optional<T> scratch;
    // emplace destroys the value of the last hand-out before building a fresh one. There is one
    // slot per type and thread, so a reference kept from an earlier mismatch of the same type sees
    // its contents reset here.
    OnGlobalHeap([&] { scratch.emplace(); });
    return *scratch;
}
} // namespace

// Does not look at m_type: callers must know that a T lives in the storage. launder is needed
// because m_storage is a byte array, not the object built in it.
template <typename T> T* UtVariant::Held() {
    return std::launder(reinterpret_cast<T*>(m_storage));
}

template <typename T> const T* UtVariant::Held() const {
    return std::launder(reinterpret_cast<const T*>(m_storage));
}

template <typename T> void UtVariant::Emplace() {
    // Nothing is destroyed here, so the variant must be empty. The code is set after construction,
    // so a constructor that throws leaves the variant empty, not tagged with a value that was
    // never built.
    new (m_storage) T();
    m_type = Kind<T>::code;
    if constexpr (std::is_same_v<T, UtDict>)
        UtDebugPrint("UtDict sizeof == %u, current SIZEOF_UTDICT == %u\n", unsigned(sizeof(UtDict)),
                     unsigned(SIZEOF_UTDICT));
    if constexpr (std::is_same_v<T, UtData>)
        UtDebugPrint("UtData sizeof == %u, current SIZEOF_UTDATA == %u\n", unsigned(sizeof(UtData)),
                     unsigned(SIZEOF_UTDATA));
}

// Decides for the non-const accessors and the setters whether the storage may be used as T. An
// empty variant becomes a default T as a side effect, even if the caller only wanted to read.
template <typename T> bool UtVariant::Writable() {
    if (m_type == Kind<T>::code)
        return true;
    if (m_type == UT_TYPE_NONE) {
        Emplace<T>();
        return true;
    }
    UtDebugPrint("%s", Kind<T>::text);
    return false;
}

// On a variant holding the signed value 5, GetU32 traces and returns a scratch 0; writing 7
// through that reference leaves the 5 as it was.
template <typename T> T& UtVariant::Access() {
    return Writable<T>() ? *Held<T>() : Scratch<T>();
}

// An empty variant takes the mismatch path too: it is traced and stays empty, where Access would
// have given it the type.
template <typename T> const T& UtVariant::View() const {
    if (m_type == Kind<T>::code)
        return *Held<T>();
    UtDebugPrint("%s", Kind<T>::constText);
    return SharedDefault<T>();
}

// Returns *this in both cases, so only the trace shows that a value was dropped; a caller that
// must know can look at GetType first.
template <typename T> UtVariant& UtVariant::Store(const T& value) {
    if (Writable<T>())
        *Held<T>() = value;
    return *this;
}

template <typename T> void UtVariant::CopyFrom(const UtVariant& other) {
    Store<T>(*other.Held<T>());
}

UtVariant::UtVariant() : m_type(UT_TYPE_NONE) {}

UtVariant::UtVariant(uint32_t value) : m_type(UT_TYPE_ULONG) {
    *Held<uint32_t>() = value;
}

UtVariant::UtVariant(int32_t value) : m_type(UT_TYPE_SLONG) {
    *Held<int32_t>() = value;
}

UtVariant::UtVariant(float value) : m_type(UT_TYPE_FLOAT) {
    *Held<float>() = value;
}

UtVariant::UtVariant(const UtString& value) : m_type(UT_TYPE_STRING) {
    new (m_storage) UtString(value);
}

// Record assignment, as SetUtData: the read-only flag and the status are the
// new record's own.
UtVariant::UtVariant(const UtData& value) : m_type(UT_TYPE_UTDATA) {
    new (m_storage) UtData();
    *Held<UtData>() = value;
}

// Starting empty lets operator= adopt the source's type. An empty source is left out because
// operator= would trace it.
UtVariant::UtVariant(const UtVariant& other) : m_type(UT_TYPE_NONE) {
    if (UtVariantIsValueType(other.m_type) && other.m_type != UT_TYPE_NONE)
        *this = other;
}

UtVariant::~UtVariant() {
    Clear();
}

UtVariant& UtVariant::operator=(const UtVariant& other) {
    if (this == &other)
        return *this;
    // The source's code selects T, then Store tests this variant's own type: a float 1.5 assigned
    // from an unsigned 3 traces the unsigned text and stays 1.5.
    switch (other.m_type) {
    case UT_TYPE_ULONG:
        CopyFrom<uint32_t>(other);
        break;
    case UT_TYPE_SLONG:
        CopyFrom<int32_t>(other);
        break;
    case UT_TYPE_FLOAT:
        CopyFrom<float>(other);
        break;
    case UT_TYPE_STRING:
        CopyFrom<UtString>(other);
        break;
    case UT_TYPE_VECTOR3D:
        CopyFrom<MpVector3D>(other);
        break;
    case UT_TYPE_UTDICT:
        CopyFrom<UtDict>(other);
        break;
    case UT_TYPE_UTTABLE:
        CopyFrom<UtTable>(other);
        break;
    case UT_TYPE_UTDATA:
        CopyFrom<UtData>(other);
        break;
    case UT_TYPE_VOIDPTR:
        CopyFrom<void*>(other);
        break;
    default:
        UtDebugPrint("UtVariant operator =, value of UtVariant is of type UT_TYPE_NONE");
        break;
    }
    return *this;
}

uint32_t& UtVariant::GetU32() {
    return Access<uint32_t>();
}
int32_t& UtVariant::GetS32() {
    return Access<int32_t>();
}
float& UtVariant::GetF32() {
    return Access<float>();
}
UtString& UtVariant::GetUtString() {
    return Access<UtString>();
}
MpVector3D& UtVariant::GetMpVector3D() {
    return Access<MpVector3D>();
}
UtDict& UtVariant::GetUtDict() {
    return Access<UtDict>();
}
UtTable& UtVariant::GetUtTable() {
    return Access<UtTable>();
}
UtData& UtVariant::GetUtData() {
    return Access<UtData>();
}
void*& UtVariant::GetVoidPtr() {
    return Access<void*>();
}

uint32_t UtVariant::GetU32Const() const {
    return View<uint32_t>();
}
int32_t UtVariant::GetS32Const() const {
    return View<int32_t>();
}
float UtVariant::GetF32Const() const {
    return View<float>();
}
const UtString& UtVariant::GetUtString() const {
    return View<UtString>();
}
const MpVector3D& UtVariant::GetMpVector3D() const {
    return View<MpVector3D>();
}
const UtDict& UtVariant::GetUtDict() const {
    return View<UtDict>();
}
const UtTable& UtVariant::GetUtTable() const {
    return View<UtTable>();
}
const UtData& UtVariant::GetUtData() const {
    return View<UtData>();
}
void* UtVariant::GetVoidPtr() const {
    return View<void*>();
}

// On an empty variant this read leaves an unsigned 0 behind, so a later SetS32 is refused;
// GetU32Const reads without that effect.
uint32_t UtVariant::GetU32Value() {
    return Access<uint32_t>();
}
int32_t UtVariant::GetS32Value() {
    return Access<int32_t>();
}
float UtVariant::GetF32Value() {
    return Access<float>();
}
void* UtVariant::GetVoidPtrValue() {
    return Access<void*>();
}

UtVariant& UtVariant::SetU32(uint32_t value) {
    return Store<uint32_t>(value);
}
UtVariant& UtVariant::SetS32(int32_t value) {
    return Store<int32_t>(value);
}
UtVariant& UtVariant::SetF32(float value) {
    return Store<float>(value);
}
UtVariant& UtVariant::SetVoidPtr(void* value) {
    return Store<void*>(value);
}
UtVariant& UtVariant::SetMpVector3D(const MpVector3D& value) {
    return Store<MpVector3D>(value);
}
UtVariant& UtVariant::SetString(const UtString& value) {
    return Store<UtString>(value);
}
UtVariant& UtVariant::SetUtData(const UtData& value) {
    return Store<UtData>(value);
}

// An empty variant compares as 0, so IsEqualU32(0) is true for it, with a trace.
bool UtVariant::IsEqualU32(uint32_t value) const {
    return GetU32Const() == value;
}
bool UtVariant::IsNotEqualU32(uint32_t value) const {
    return GetU32Const() != value;
}
bool UtVariant::IsGreaterF32(float value) const {
    return GetF32Const() > value;
}
bool UtVariant::IsLessF32(float value) const {
    return GetF32Const() < value;
}

// On an empty variant Writable first builds 0.0, so adding 2.5 leaves 2.5, and subtracting it
// instead leaves -2.5.
UtVariant& UtVariant::AddF32(float value) {
    if (Writable<float>())
        *Held<float>() += value;
    return *this;
}

UtVariant& UtVariant::SubtractF32(float value) {
    if (Writable<float>())
        *Held<float>() -= value;
    return *this;
}

void UtVariant::ChangeType(uint32_t type) {
    // Keeps the held value: asking for the type already held does not reset it to the default.
    if (type == m_type)
        return;
    // Must come before any Emplace, which would build over a live string or table without
    // destroying it. It also runs before the code is checked, so type 3 loses the old value and
    // leaves the variant empty.
    Clear();
    if (!UtVariantIsValueType(type)) {
        UtDebugPrint("ChangeType: unsupported type, shouldn't get here");
        return;
    }
    switch (type) {
    case UT_TYPE_ULONG:
        Emplace<uint32_t>();
        break;
    case UT_TYPE_SLONG:
        Emplace<int32_t>();
        break;
    case UT_TYPE_FLOAT:
        Emplace<float>();
        break;
    case UT_TYPE_STRING:
        Emplace<UtString>();
        break;
    case UT_TYPE_VECTOR3D:
        Emplace<MpVector3D>();
        break;
    case UT_TYPE_UTDICT:
        Emplace<UtDict>();
        break;
    case UT_TYPE_UTTABLE:
        Emplace<UtTable>();
        break;
    case UT_TYPE_UTDATA:
        Emplace<UtData>();
        break;
    case UT_TYPE_VOIDPTR:
        Emplace<void*>();
        break;
    // Reached by code 0 alone, since the check above lets only even codes up to 18 through; Clear
    // has already emptied the variant.
    default:
        break;
    }
}

void UtVariant::Clear() {
    switch (m_type) {
    case UT_TYPE_STRING:
        Held<UtString>()->~UtString();
        break;
    case UT_TYPE_UTDICT:
        Held<UtDict>()->~UtDict();
        break;
    case UT_TYPE_UTTABLE:
        Held<UtTable>()->~UtTable();
        break;
    case UT_TYPE_UTDATA:
        Held<UtData>()->~UtData();
        break;
    default:
        break;
    }
    // Marks the storage as raw, so a second Clear or the destructor finds nothing to destroy.
    m_type = UT_TYPE_NONE;
}
