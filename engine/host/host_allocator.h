// An allocator for containers whose memory must not come from the engine's
// heaps: global new goes to the calling thread's current heap, which a level
// switch resets, while some records (script machine side records, the handle
// table) outlive any heap. Blocks come from the C library.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

template <typename T>
struct HostAllocator {
    using value_type = T;

    HostAllocator() noexcept = default;
    template <typename U>
    HostAllocator(const HostAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* block = std::malloc(count * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }

    template <typename U>
    bool operator==(const HostAllocator<U>&) const noexcept
    {
        return true;
    }
};

using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;
template <typename T>
using HostVector = std::vector<T, HostAllocator<T>>;

// An object in C-library memory, value-initialised or (for an aggregate)
// initialised from the arguments; null when there is no memory.
template <typename T, typename... Args>
T* HostNewObject(Args&&... args)
{
    void* block = std::malloc(sizeof(T));
    if (block == nullptr) {
        return nullptr;
    }
    if constexpr (sizeof...(Args) == 0) {
        return new (block) T();
    } else {
        return new (block) T{std::forward<Args>(args)...};
    }
}

template <typename T>
void HostDeleteObject(T* object)
{
    if (object != nullptr) {
        object->~T();
        std::free(object);
    }
}
