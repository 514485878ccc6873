/*
 * Reverses the byte order of 16-, 32- and 64-bit values and hands out the converter for a pair of
 * byte orders. Each in-place member passes its pointer and the reversal function of its width to
 * one template, so signed, unsigned and floating values share the same integer code. The converter
 * objects hold no state.
 */
#include "engine/util/ut_endian.h"

#include <cstring>

uint16_t UtEndianByteSwap16(uint16_t value) {
    // The operands widen to int, so the cast must drop the high bits: 0x1234 gives 0x12 |
    // 0x123400, cut to 0x3412.
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t UtEndianByteSwap32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

// The two halves exchanged and each reversed: the full reversal of 8 bytes.
uint64_t UtEndianByteSwap64(uint64_t value) {
    uint64_t low = UtEndianByteSwap32(static_cast<uint32_t>(value));
    uint64_t high = UtEndianByteSwap32(static_cast<uint32_t>(value >> 32));
    return (low << 32) | high;
}

namespace {
// Works on the bytes where they lie, so neither alignment nor the float's
// value matters.
template <typename Bits, typename Value> void SwapInPlace(Value* value, Bits (*swap)(Bits)) {
    static_assert(sizeof(Bits) == sizeof(Value));
    Bits bits;
    // Copying avoids reading a double or float through an integer pointer, which the aliasing
    // rules forbid.
    std::memcpy(&bits, value, sizeof bits);
    bits = swap(bits);
    std::memcpy(value, &bits, sizeof bits);
}
} // namespace

void UtEndianByteSwap::SwapF64(double* value) const {
    SwapInPlace<uint64_t>(value, UtEndianByteSwap64);
}
void UtEndianByteSwap::SwapU64(uint64_t* value) const {
    SwapInPlace<uint64_t>(value, UtEndianByteSwap64);
}
void UtEndianByteSwap::SwapS64(int64_t* value) const {
    SwapInPlace<uint64_t>(value, UtEndianByteSwap64);
}
void UtEndianByteSwap::SwapF32(float* value) const {
    SwapInPlace<uint32_t>(value, UtEndianByteSwap32);
}
void UtEndianByteSwap::SwapS32(int32_t* value) const {
    SwapInPlace<uint32_t>(value, UtEndianByteSwap32);
}
void UtEndianByteSwap::SwapU32(uint32_t* value) const {
    SwapInPlace<uint32_t>(value, UtEndianByteSwap32);
}
void UtEndianByteSwap::SwapU16(uint16_t* value) const {
    SwapInPlace<uint16_t>(value, UtEndianByteSwap16);
}
void UtEndianByteSwap::SwapS16(int16_t* value) const {
    SwapInPlace<uint16_t>(value, UtEndianByteSwap16);
}

constinit const UtEndianBToN g_UtEndianBToN;
constinit const UtEndianNToB g_UtEndianNToB;
constinit const UtEndianNToL g_UtEndianNToL;
constinit const UtEndianLToN g_UtEndianLToN;

const UtEndian* UtEndianGetConverter(uint32_t sourceOrder, uint32_t targetOrder) {
    // This is the only test of the source for big and little targets: (big, little) still yields
    // the native-to-little converter.
    if (sourceOrder > UT_BYTEORDER_NATIVE)
        return nullptr;
    switch (targetOrder) {
    case UT_BYTEORDER_BIG:
        return &g_UtEndianNToB;
    case UT_BYTEORDER_LITTLE:
        return &g_UtEndianNToL;
    case UT_BYTEORDER_NATIVE:
        if (sourceOrder == UT_BYTEORDER_BIG)
            return &g_UtEndianBToN;
        if (sourceOrder == UT_BYTEORDER_LITTLE)
            return &g_UtEndianLToN;
        // Only a native source gets here, so callers must expect null for native to native.
        return nullptr;
    default:
        return nullptr;
    }
}
