// Byte-order converters.
//
// Stored numbers are converted in place through one of four stateless
// converter objects; readers and writers pick the one for their direction and
// never test the machine's order themselves. Floats are converted as bit
// patterns. Values need not be aligned.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

enum UtByteOrder : uint32_t {
    UT_BYTEORDER_BIG = 0,
    UT_BYTEORDER_LITTLE = 1,
    UT_BYTEORDER_NATIVE = 2,
};

class UtEndian {
  public:
    virtual void SwapF64(double* value) const = 0;
    virtual void SwapU64(uint64_t* value) const = 0;
    virtual void SwapS64(int64_t* value) const = 0;
    virtual void SwapF32(float* value) const = 0;
    virtual void SwapS32(int32_t* value) const = 0;
    virtual void SwapU32(uint32_t* value) const = 0;
    virtual void SwapU16(uint16_t* value) const = 0;
    virtual void SwapS16(int16_t* value) const = 0;
    virtual uint32_t GetSourceOrder() const = 0;
    virtual uint32_t GetTargetOrder() const = 0;

  protected:
    constexpr UtEndian() = default;
    ~UtEndian() = default; // the converters are static and never deleted
};

// Reverses the bytes of every value.
class UtEndianByteSwap : public UtEndian {
  public:
    void SwapF64(double* value) const override;
    void SwapU64(uint64_t* value) const override;
    void SwapS64(int64_t* value) const override;
    void SwapF32(float* value) const override;
    void SwapS32(int32_t* value) const override;
    void SwapU32(uint32_t* value) const override;
    void SwapU16(uint16_t* value) const override;
    void SwapS16(int16_t* value) const override;
    // The same work without a virtual call, for callers that know the side.
    static void Swap(uint32_t* value) { *value = __builtin_bswap32(*value); }
    static void Swap(uint16_t* value) { *value = __builtin_bswap16(*value); }

  protected:
    constexpr UtEndianByteSwap() = default;
    ~UtEndianByteSwap() = default;
};

// Leaves every value as it is.
class UtEndianNoSwap : public UtEndian {
  public:
    void SwapF64(double*) const override {}
    void SwapU64(uint64_t*) const override {}
    void SwapS64(int64_t*) const override {}
    void SwapF32(float*) const override {}
    void SwapS32(int32_t*) const override {}
    void SwapU32(uint32_t*) const override {}
    void SwapU16(uint16_t*) const override {}
    void SwapS16(int16_t*) const override {}
    static void Swap(uint32_t*) {}
    static void Swap(uint16_t*) {}

  protected:
    constexpr UtEndianNoSwap() = default;
    ~UtEndianNoSwap() = default;
};

// Which of the two does the work for each side, by the host's byte order.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed byte order host");
using UtEndianBigSide = std::conditional_t<std::endian::native == std::endian::little,
                                           UtEndianByteSwap, UtEndianNoSwap>;
using UtEndianLittleSide = std::conditional_t<std::endian::native == std::endian::little,
                                              UtEndianNoSwap, UtEndianByteSwap>;

template <typename Side, uint32_t Source, uint32_t Target> class UtEndianConverter : public Side {
  public:
    constexpr UtEndianConverter() = default;
    uint32_t GetSourceOrder() const final { return Source; }
    uint32_t GetTargetOrder() const final { return Target; }
};

class UtEndianBToN final
    : public UtEndianConverter<UtEndianBigSide, UT_BYTEORDER_BIG, UT_BYTEORDER_NATIVE> {};
class UtEndianNToB final
    : public UtEndianConverter<UtEndianBigSide, UT_BYTEORDER_NATIVE, UT_BYTEORDER_BIG> {};
class UtEndianNToL final
    : public UtEndianConverter<UtEndianLittleSide, UT_BYTEORDER_NATIVE, UT_BYTEORDER_LITTLE> {};
class UtEndianLToN final
    : public UtEndianConverter<UtEndianLittleSide, UT_BYTEORDER_LITTLE, UT_BYTEORDER_NATIVE> {};

// The one instance of each, there from program load on.
extern const UtEndianBToN g_UtEndianBToN;
extern const UtEndianNToB g_UtEndianNToB;
extern const UtEndianNToL g_UtEndianNToL;
extern const UtEndianLToN g_UtEndianLToN;

// (0, 2) big to native, (1, 2) little to native, (any of 0-2, 0) native to
// big, (any of 0-2, 1) native to little; null for (2, 2) and any other value.
const UtEndian* UtEndianGetConverter(uint32_t sourceOrder, uint32_t targetOrder);

uint16_t UtEndianByteSwap16(uint16_t value);
uint32_t UtEndianByteSwap32(uint32_t value);
uint64_t UtEndianByteSwap64(uint64_t value);
