#include "engine/host/host_memory_fake.h"

#include <atomic>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {
std::mutex g_mutex;
HostMemoryStats g_stats{};
int64_t g_budget = -1;
std::atomic<HostMemoryCommitHook> g_commitHook{nullptr};
} // namespace

void* HostMemoryCommit(size_t size) {
    if (HostMemoryCommitHook hook = g_commitHook.load())
        hook(size);
    if (size == 0)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_budget == 0) {
            ++g_stats.refusedRequests;
            return nullptr;
        }
    }
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (base == MAP_FAILED) {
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
    munmap(base, size);
    std::lock_guard<std::mutex> lock(g_mutex);
    --g_stats.liveRegions;
    g_stats.liveBytes -= size;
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
