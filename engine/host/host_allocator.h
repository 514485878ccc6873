// C-library memory for records that must not come from the engine's heaps:
// global new goes to the calling thread's current heap, which a level switch
// resets, while the host services' state, the objects they hand out and some
// engine records (script machine side records, the handle table) outlive any
// heap.
//
// Containers take HostAllocator (HostVector, HostString, HostMap ...); single
// objects come from HostNewObject / HostDeleteObject or HostMakeShared; a
// class whose objects are made with plain new derives from HostCMemory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional> // std::less
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename T> struct HostAllocator {
    using value_type = T;

    HostAllocator() noexcept = default;
    template <typename U> HostAllocator(const HostAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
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

    template <typename U> bool operator==(const HostAllocator<U>&) const noexcept { return true; }
};

using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;
using HostU16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, HostAllocator<char16_t>>;
template <typename T> using HostVector = std::vector<T, HostAllocator<T>>;
template <typename T> using HostDeque = std::deque<T, HostAllocator<T>>;
template <typename T> using HostList = std::list<T, HostAllocator<T>>;
template <typename K, typename V, typename Less = std::less<K>>
using HostMap = std::map<K, V, Less, HostAllocator<std::pair<const K, V>>>;
template <typename K, typename Less = std::less<K>>
using HostSet = std::set<K, Less, HostAllocator<K>>;

// Host texts and lists compare with engine ones of the same contents.
template <typename C, typename Traits>
bool operator==(const std::basic_string<C, Traits, HostAllocator<C>>& a,
                const std::basic_string<C, Traits, std::allocator<C>>& b) noexcept {
    return std::basic_string_view<C, Traits>(a) == std::basic_string_view<C, Traits>(b);
}
template <typename T, typename U>
bool operator==(const std::vector<T, HostAllocator<T>>& a, const std::vector<U>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// An object in C-library memory, value-initialised or (for an aggregate)
// initialised from the arguments; null when there is no memory.
template <typename T, typename... Args> T* HostNewObject(Args&&... args) {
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

template <typename T> void HostDeleteObject(T* object) {
    if (object != nullptr) {
        object->~T();
        std::free(object);
    }
}

// A shared object whose block (count included) is C-library memory.
template <typename T, typename... Args> std::shared_ptr<T> HostMakeShared(Args&&... args) {
    return std::allocate_shared<T>(HostAllocator<T>(), std::forward<Args>(args)...);
}

// A base whose objects (those of every class derived from it, made with plain
// new and deleted with plain delete) take C-library memory.
struct HostCMemory {
    static void* operator new(std::size_t size) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) {
            return block;
        }
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return std::malloc(size == 0 ? 1 : size);
    }
    static void operator delete(void* block) noexcept { std::free(block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
};
