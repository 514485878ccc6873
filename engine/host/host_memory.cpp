// Regions are carved from batches: system mappings of at least kBatch
// bytes, aligned to kBatch, with huge pages asked for, each serving the
// regions of one group in turn. Space in a batch is never given twice, so
// every region is fresh zeroed memory; a batch goes back to the system when
// the last region carved from it is released (a heap's reset is then one
// unmap per batch, not one per region).
#include "engine/host/host_memory_fake.h"

#include "engine/host/host_allocator.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr size_t kBatch = 2 * 1024 * 1024;
constexpr uint32_t kGroups = 8;

struct Batch {
    size_t bytes;
    size_t used;
    uint64_t liveRegions;
    uint32_t group;
};

std::mutex g_mutex;
HostMemoryStats g_stats{};
int64_t g_budget = -1;
std::atomic<HostMemoryCommitHook> g_commitHook{nullptr};
// Batches by base address (C-library memory: the heaps sit on top of this).
HostMap<uintptr_t, Batch>* g_batches = nullptr;
uintptr_t g_current[kGroups] = {}; // each group's batch being carved, 0 none

size_t RoundUp(size_t value, size_t unit) {
    return (value + unit - 1) / unit * unit;
}

// A mapping of bytes (a multiple of kBatch) aligned to kBatch, or null.
void* MapBatch(size_t bytes) {
    const size_t padded = bytes + kBatch;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kBatch);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (start + padded > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + padded - (aligned + bytes));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint: refusal is fine
#endif
    return reinterpret_cast<void*>(aligned);
}

// Under the lock: size bytes of the group's current batch, a new one when it
// has no room; null when the system has none.
void* Carve(size_t size, uint32_t group) {
    if (g_batches == nullptr) {
        g_batches = HostNewObject<HostMap<uintptr_t, Batch>>();
        if (g_batches == nullptr)
            return nullptr;
    }
    if (g_current[group] != 0) {
        Batch& batch = (*g_batches)[g_current[group]];
        if (batch.bytes - batch.used >= size) {
            void* base = reinterpret_cast<void*>(g_current[group] + batch.used);
            batch.used += size;
            ++batch.liveRegions;
            return base;
        }
    }
    const size_t bytes = RoundUp(size, kBatch);
    void* base = MapBatch(bytes);
    if (base == nullptr)
        return nullptr;
    try {
        (*g_batches)[reinterpret_cast<uintptr_t>(base)] = Batch{bytes, size, 1, group};
    } catch (...) {
        munmap(base, bytes);
        return nullptr;
    }
    ++g_stats.liveMappings;
    // The batch with more room left is carved next.
    const uintptr_t current = g_current[group];
    if (current == 0 || bytes - size > (*g_batches)[current].bytes - (*g_batches)[current].used)
        g_current[group] = reinterpret_cast<uintptr_t>(base);
    return base;
}
} // namespace

void* HostMemoryCommit(size_t size, uint32_t group) {
    if (HostMemoryCommitHook hook = g_commitHook.load())
        hook(size);
    if (size == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_budget == 0) {
        ++g_stats.refusedRequests;
        return nullptr;
    }
    void* base = Carve(RoundUp(size, HostMemoryPageSize()), group % kGroups);
    if (base == nullptr) {
        ++g_stats.refusedRequests;
        return nullptr;
    }
    if (g_budget > 0)
        --g_budget;
    ++g_stats.liveRegions;
    g_stats.liveBytes += size;
    ++g_stats.committedRegions;
    return base;
}

void HostMemoryRelease(void* base, size_t size) {
    if (base == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_stats.liveRegions;
    g_stats.liveBytes -= size;
    if (g_batches == nullptr)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    auto it = g_batches->upper_bound(address);
    if (it == g_batches->begin())
        return;
    --it;
    Batch& batch = it->second;
    if (address - it->first >= batch.bytes || --batch.liveRegions != 0)
        return;
    if (g_current[batch.group] == it->first)
        g_current[batch.group] = 0;
    munmap(reinterpret_cast<void*>(it->first), batch.bytes);
    ++g_stats.unmappedBatches;
    --g_stats.liveMappings;
    g_batches->erase(it);
}

size_t HostMemoryPageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

HostMemoryStats HostMemoryGetStats() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_stats;
}

void HostMemorySetRegionBudget(int64_t regions) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_budget = regions;
}

void HostMemorySetCommitHook(HostMemoryCommitHook hook) {
    g_commitHook.store(hook);
}
