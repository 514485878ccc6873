// Arrays that never grow past their capacity.
//
// UtArray keeps its count and N items inside its owner; UtDynamicArray takes
// its capacity at construction and holds its items in one block of the heap
// current at that time. Adding to a full array answers -6; element access
// past the end lands on the last slot, and slots that access brings into use
// are value-initialised first.
#pragma once

#include "engine/platform/r0_memory.h"

#include <cstdint>
#include <new>

// Puts items into their initial (value-initialised, for plain types zero)
// state.
template <typename T> struct UtArrayDefaultInit {
    static void Reset(T* items, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            items[i] = T();
    }
};

// B = 1: the items are reset at construction; B = 0: they are left as built.
template <typename T, uint32_t N, int B, typename Init = UtArrayDefaultInit<T>> class UtArray {
    static_assert(N > 0, "an array needs at least one slot");

  public:
    UtArray() {
        if (B != 0)
            Init::Reset(m_items, N);
    }
    virtual ~UtArray() = default;

    // items[index]; an index of N or more is taken as N - 1. Past the count the
    // count grows to index + 1 and the slots it exposes are reset.
    T& At(uint32_t index) {
        if (index >= N)
            index = N - 1;
        if (index >= m_count) {
            Init::Reset(m_items + m_count, index + 1 - m_count);
            m_count = index + 1;
        }
        return m_items[index];
    }

    // 0, or -6 when the array is full (nothing stored).
    int32_t Add(const T& value) {
        if (m_count >= N)
            return -6;
        m_items[m_count] = value;
        ++m_count;
        return 0;
    }

    // Removes items[index], keeping the order of the rest; -6 past the count.
    int32_t RemoveAt(uint32_t index) {
        if (index >= m_count)
            return -6;
        --m_count;
        for (uint32_t i = index; i < m_count; ++i)
            m_items[i] = m_items[i + 1];
        return 0;
    }

    // Count 0 and every slot reset.
    void Clear() {
        m_count = 0;
        Init::Reset(m_items, N);
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return N; }
    T* GetData() { return m_items; }
    const T* GetData() const { return m_items; }

  protected:
    uint32_t m_count = 0;
    T m_items[N];
};

// The flags A and B are kept for the instances' sake and change nothing.
// Elements are constructed (value-initialised) with the array and destroyed
// with it. When the block cannot be had the capacity is 0 and At answers a
// scratch element.
template <typename T, int A = 0, int B = 0> class UtDynamicArray {
  public:
    explicit UtDynamicArray(uint32_t capacity) : m_heap(R0MemGetCurrentHeap()) {
        uint64_t bytes = uint64_t(capacity) * sizeof(T);
        if (capacity == 0 || bytes > UINT32_MAX)
            return;
        void* block = R0MemAllocFromHeap(static_cast<uint32_t>(bytes), m_heap);
        if (block == nullptr)
            return;
        m_items = static_cast<T*>(block);
        for (uint32_t i = 0; i < capacity; ++i)
            new (m_items + i) T();
        m_capacity = capacity;
    }
    virtual ~UtDynamicArray() {
        for (uint32_t i = 0; i < m_capacity; ++i)
            m_items[i].~T();
        if (m_items != nullptr)
            R0MemFreeFromHeap(m_items, m_heap);
    }
    UtDynamicArray(const UtDynamicArray&) = delete;
    UtDynamicArray& operator=(const UtDynamicArray&) = delete;

    // items[index], the index taken as capacity - 1 when beyond; past the count
    // the count grows to index + 1.
    T& At(uint32_t index) {
        if (m_capacity == 0)
            return m_scratch;
        if (index >= m_capacity)
            index = m_capacity - 1;
        if (index >= m_count)
            SetCount(index + 1);
        return m_items[index];
    }

    // 0, or -6 when count is above the capacity (count unchanged).
    int32_t SetCount(uint32_t count) {
        if (count > m_capacity)
            return -6;
        m_count = count;
        return 0;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }

  private:
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    T* m_items = nullptr;
    R0HeapIndex m_heap;
    T m_scratch{};
};
