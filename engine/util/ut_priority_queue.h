// Queue with N priority levels over items that carry their own level and
// links (the update queues build on it). Items are never owned.
#pragma once

#include <cstdint>

template <typename T, uint32_t N>
class UtPriorityQueue {
public:
    UtPriorityQueue() = default;
    virtual ~UtPriorityQueue() = default;
    UtPriorityQueue(const UtPriorityQueue&) = delete;
    UtPriorityQueue& operator=(const UtPriorityQueue&) = delete;

    uint32_t GetCount() const { return m_count; }
    static constexpr uint32_t GetLevelCount() { return N; }

protected:
    uint32_t m_count = 0;        // items queued
    T* m_heads[N] = {};          // first item of each level
    uint16_t m_cursorLevel = 0;  // level of the iteration
    T* m_cursor = nullptr;       // next item of the iteration
};
