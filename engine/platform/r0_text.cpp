/*
 * Converts text between encodings with UTF-16 as the pivot. R0ConvertText settles the arguments,
 * copies equal encodings directly and otherwise picks one of three helpers; NarrowToNarrow chains
 * the other two through a heap buffer. Sizes here are in bytes while the host's wide text is
 * counted in 16-bit units, hence the factors of two.
 */
#include "engine/platform/r0_text.h"

#include "engine/host/host_text.h"
#include "engine/platform/r0_memory.h"

#include <cstring>

namespace {
// Every encoding but UTF-8 falls to ANSI, so UTF-16 must be told apart before this is called, as
// R0ConvertText does.
uint32_t CodePage(uint32_t encoding) {
    return encoding == R0_TEXT_UTF8 ? HOST_CP_UTF8 : HOST_CP_ANSI;
}

bool Aligned(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 1) == 0;
}

// Heap block freed on scope exit (conversions never copy onto the stack).
struct HeapBlock {
    void* p = nullptr;
    // The pointer stays null for zero bytes or a size beyond 32 bits, as well as when the
    // allocation gives null, so users test p.
    explicit HeapBlock(uint64_t bytes) {
        if (bytes != 0 && bytes <= 0xFFFFFFFFu)
            p = R0MemAlloc(static_cast<uint32_t>(bytes));
    }
    ~HeapBlock() { R0MemFree(p); }
    // A copy would free the same block twice.
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
};

// 8-bit text in a code page to UTF-16 bytes; destination null measures.
uint32_t NarrowToWide(uint32_t codePage, const char* source, uint32_t bytes, void* destination,
                      uint32_t room) {
    if (destination == nullptr)
        return 2 * HostTextToWide(codePage, source, bytes, nullptr, 0);
    // Halving rounds down: a room of 7 bytes offers 3 units, so at most 6 bytes are written.
    if (Aligned(destination))
        return 2 * HostTextToWide(codePage, source, bytes, static_cast<char16_t*>(destination),
                                  room / 2);
    // An odd address cannot be written through a char16_t pointer, so the units go to an aligned
    // block first and are copied over as bytes.
    HeapBlock temp(room);
    if (temp.p == nullptr)
        return 0;
    uint32_t units =
        HostTextToWide(codePage, source, bytes, static_cast<char16_t*>(temp.p), room / 2);
    std::memcpy(destination, temp.p, 2 * units);
    return 2 * units;
}

// UTF-16 bytes to 8-bit text in a code page; destination null measures.
uint32_t WideToNarrow(uint32_t codePage, const void* source, uint32_t bytes, char* destination,
                      uint32_t room) {
    const char16_t* units = static_cast<const char16_t*>(source);
    // Zero bytes for an aligned source means no allocation; the source is then read in place.
    HeapBlock temp(Aligned(source) ? 0 : bytes);
    if (!Aligned(source)) {
        if (temp.p == nullptr)
            return 0;
        std::memcpy(temp.p, source, bytes);
        units = static_cast<const char16_t*>(temp.p);
    }
    // A trailing odd byte is dropped: 7 bytes convert as 3 units. A null destination forces the
    // room to 0, so the caller's value plays no part in measuring.
    return HostTextFromWide(codePage, units, bytes / 2, destination, destination ? room : 0);
}

// Between two code pages, through a UTF-16 copy on the heap.
uint32_t NarrowToNarrow(uint32_t fromPage, const char* source, uint32_t bytes, uint32_t toPage,
                        char* destination, uint32_t room) {
    // The first pass only measures, so the heap copy holds the whole wide text and only the final
    // narrowing is limited by the caller's room.
    uint32_t wideBytes = NarrowToWide(fromPage, source, bytes, nullptr, 0);
    if (wideBytes == 0)
        return 0;
    HeapBlock wide(wideBytes);
    if (wide.p == nullptr)
        return 0;
    wideBytes = NarrowToWide(fromPage, source, bytes, wide.p, wideBytes);
    return WideToNarrow(toPage, wide.p, wideBytes, destination, room);
}
} // namespace

uint32_t R0ConvertText(const void* source, uint32_t sourceBytes, uint32_t sourceEncoding,
                       void* destination, uint32_t* room, uint32_t destinationEncoding) {
    if (room == nullptr)
        return 0;
    // Resolved before the comparison below, so default to ANSI counts as equal encodings and is a
    // plain copy.
    if (sourceEncoding == R0_TEXT_DEFAULT)
        sourceEncoding = R0_TEXT_ANSI;
    if (destinationEncoding == R0_TEXT_DEFAULT)
        destinationEncoding = R0_TEXT_ANSI;
    if (sourceEncoding > R0_TEXT_UTF16 || destinationEncoding > R0_TEXT_UTF16 ||
        (source == nullptr && sourceBytes != 0)) {
        *room = 0;
        return 0;
    }
    if (sourceEncoding == destinationEncoding) {
        if (destination == nullptr || *room < sourceBytes) {
            *room = sourceBytes;
            return 0;
        }
        // An empty source may be null here, so the copy is skipped; memmove allows source and
        // destination to overlap.
        if (sourceBytes != 0)
            std::memmove(destination, source, sourceBytes);
        *room = sourceBytes;
        return sourceBytes;
    }
    if (!HostTextIsAvailable() || sourceBytes == 0) {
        *room = 0;
        return 0;
    }
    const char* narrow = static_cast<const char*>(source);
    char* out = static_cast<char*>(destination);
    uint32_t result;
    // Equal encodings have already returned, so the source is 8-bit text in this branch.
    if (destinationEncoding == R0_TEXT_UTF16)
        result = NarrowToWide(CodePage(sourceEncoding), narrow, sourceBytes, destination, *room);
    else if (sourceEncoding == R0_TEXT_UTF16)
        result = WideToNarrow(CodePage(destinationEncoding), source, sourceBytes, out, *room);
    else
        result = NarrowToNarrow(CodePage(sourceEncoding), narrow, sourceBytes,
                                CodePage(destinationEncoding), out, *room);
    *room = result;
    // When measuring, the size travels only through *room.
    return destination == nullptr ? 0 : result;
}
