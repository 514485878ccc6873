// Global allocation on the calling thread's current heap.
//
// Every block records the heap that gave it out, so delete returns it there
// whatever heap is current by then. Plain new throws std::bad_alloc when the
// heap is exhausted; engine code that answers -4 on a failed allocation uses
// the nothrow form (or R0MemAlloc), so no exception leaves an engine call.
#include "engine/platform/r0_memory.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {
void* AllocateOrNull(std::size_t size) noexcept {
    if (size > UINT32_MAX)
        return nullptr;
    return R0MemAlloc(static_cast<uint32_t>(size));
}

void* AllocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* block = AllocateOrNull(size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}
} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}

void operator delete(void* block) noexcept {
    R0MemFree(block);
}
void operator delete[](void* block) noexcept {
    R0MemFree(block);
}
void operator delete(void* block, std::size_t) noexcept {
    R0MemFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    R0MemFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    R0MemFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    R0MemFree(block);
}

// Named by the link of every program, so this file is always part of it even
// where a runtime library already offers the operators.
extern "C" const int UtGlobalAllocAnchor = 0;
