// Tagged values.
//
// A UtVariant is empty or holds one value of nine types in place: numbers, a
// float, a string, a 3-vector, a dictionary, a table, a data record or an
// untyped pointer (not owned). The variant owns what it holds and never
// converts between types:
//   - an empty variant takes the type of its first non-const access or set;
//   - an access of another type traces the accessor's text and is answered
//     with a default of the requested type; the variant stays as it was.
// Const accessors answer with shared defaults that never change. Non-const
// accessors answer with a per-thread scratch value reset to the default on
// every hand-out, so a write through it reaches nobody else. Setters and
// assignment of another type drop the value. Call Clear or ChangeType first
// to replace a value by one of another type.
//
// Scratch values are set up on heap 0; what a caller writes into one lives on
// the caller's heap until the next mismatched access on that thread.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class UtString;
class UtDict;
class UtTable;
class UtData;

// Type codes. The odd codes 3 to 17 are table column types whose cells are
// arrays of the even type below them; a UtVariant never holds them.
enum : uint32_t {
    UT_TYPE_NONE = 0,
    UT_TYPE_ULONG = 2,
    UT_TYPE_ULONG_ARRAY = 3,
    UT_TYPE_SLONG = 4,
    UT_TYPE_SLONG_ARRAY = 5,
    UT_TYPE_FLOAT = 6,
    UT_TYPE_FLOAT_ARRAY = 7,
    UT_TYPE_STRING = 8,
    UT_TYPE_STRING_ARRAY = 9,
    UT_TYPE_VECTOR3D = 10,
    UT_TYPE_VECTOR3D_ARRAY = 11,
    UT_TYPE_UTDICT = 12,
    UT_TYPE_UTDICT_ARRAY = 13,
    UT_TYPE_UTTABLE = 14,
    UT_TYPE_UTTABLE_ARRAY = 15,
    UT_TYPE_UTDATA = 16,
    UT_TYPE_UTDATA_ARRAY = 17,
    UT_TYPE_VOIDPTR = 18,
};

// True for the codes a variant can hold (0 and the even codes 2 to 18).
inline bool UtVariantIsValueType(uint32_t type) {
    return type <= UT_TYPE_VOIDPTR && type % 2 == 0;
}

// Room of the in-place storage: the largest held type is the data record.
// ut_variant.cpp checks every held type against it.
constexpr uint32_t SIZEOF_UTDATA = 112;
constexpr uint32_t SIZEOF_UTDICT = SIZEOF_UTDATA;

class UtVariant {
  public:
    UtVariant();
    UtVariant(uint32_t value);
    UtVariant(int32_t value);
    UtVariant(float value);
    UtVariant(const UtString& value);
    UtVariant(const UtData& value);
    // Copies by the source's type; an empty source gives an empty value silently.
    UtVariant(const UtVariant& other);
    ~UtVariant();

    // Copies the source's value when this variant is empty or of the source's
    // type (strings, dictionaries, tables and records deeply). Another type is
    // traced and nothing is copied; an empty source is traced and changes
    // nothing.
    UtVariant& operator=(const UtVariant& other);

    uint32_t GetType() const { return m_type; }

    // Reference accessors: the held value; an empty variant first takes the
    // type with its default; another type gives the scratch default.
    uint32_t& GetU32();
    int32_t& GetS32();
    float& GetF32();
    UtString& GetUtString();
    MpVector3D& GetMpVector3D();
    UtDict& GetUtDict();
    UtTable& GetUtTable();
    UtData& GetUtData();
    void*& GetVoidPtr();

    // Const accessors: the held value, or the shared default (empty included).
    uint32_t GetU32Const() const;
    int32_t GetS32Const() const;
    float GetF32Const() const;
    const UtString& GetUtString() const;
    const MpVector3D& GetMpVector3D() const;
    const UtDict& GetUtDict() const;
    const UtTable& GetUtTable() const;
    const UtData& GetUtData() const;
    void* GetVoidPtr() const;

    // By-value getters with the rule of the reference accessors.
    uint32_t GetU32Value();
    int32_t GetS32Value();
    float GetF32Value();
    void* GetVoidPtrValue();

    // An empty variant takes the type; one of the same type takes the value;
    // another type is traced and keeps its type and value.
    UtVariant& SetU32(uint32_t value);
    UtVariant& SetS32(int32_t value);
    UtVariant& SetF32(float value);
    UtVariant& SetVoidPtr(void* value);
    UtVariant& SetMpVector3D(const MpVector3D& value);
    UtVariant& SetString(const UtString& value);
    UtVariant& SetUtData(const UtData& value);

    // Read through the const accessors (another type compares the default 0).
    bool IsEqualU32(uint32_t value) const;
    bool IsNotEqualU32(uint32_t value) const;
    bool IsGreaterF32(float value) const;
    bool IsLessF32(float value) const;

    // An empty variant first becomes the float 0.0; another type is traced
    // and left unchanged.
    UtVariant& AddF32(float value);
    UtVariant& SubtractF32(float value);

    // Nothing for the held type; otherwise clears, then takes the new type
    // with its default. An odd code or one above 18 is traced and leaves the
    // variant empty; 0 leaves it empty.
    void ChangeType(uint32_t type);

    // Destroys the held value in place; the variant becomes empty.
    void Clear();
    void Reset() { Clear(); }

  private:
    template <typename T> T* Held();
    template <typename T> const T* Held() const;
    template <typename T> void Emplace();
    template <typename T> bool Writable();
    template <typename T> T& Access();
    template <typename T> const T& View() const;
    template <typename T> UtVariant& Store(const T& value);
    template <typename T> void CopyFrom(const UtVariant& other);

    uint32_t m_type;
    alignas(8) unsigned char m_storage[SIZEOF_UTDATA];
};
