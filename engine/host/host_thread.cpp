/*
 * Holds every new thread at a gate: creation makes the system thread at once, but RunThread blocks
 * on the record's condition variable until a resume or a join sets the started flag. The procedure
 * then runs, its result is stored and the ended flag published. Creator and thread share the
 * record, so closing joins before freeing it. Thread-local slots pair a pointer array per thread
 * with one shared table of used numbers, and atomic switches make creation, allocation or setting
 * fail.
 */
#include "engine/host/host_thread_fake.h"

#include "engine/host/host_allocator.h"
#include "engine/host/host_result.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

// The record takes C-library memory and the thread is a plain system thread
// (whose start-up record a thread object would put in the creator's current
// heap and free only when the thread ends): threads are made with a level
// heap current and may end after that heap is reset.
struct HostThread : HostCMemory {
    HostThreadProc procedure = nullptr;
    void* parameter = nullptr;
    std::atomic<int32_t> priority{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    uint32_t result = 0;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by the mutex. RunThread sleeps until it is true, and it never goes back to false.
    bool started = false;
    // Keeps pthread_join to one call, since joining the same thread twice is undefined.
    bool joined = false;
    pthread_t thread{};
};

namespace {
// Set by RunThread alone, so null means the current thread was not made here.
thread_local HostThread* t_self = nullptr;
thread_local void* t_slots[HOST_TLS_SLOTS] = {};

std::mutex g_slotMutex;
bool g_slotUsed[HOST_TLS_SLOTS] = {};
std::atomic<bool> g_createRefused{false};
std::atomic<bool> g_allocRefused{false};
std::atomic<bool> g_setRefused{false};

void* RunThread(void* parameter) {
    HostThread* self = static_cast<HostThread*>(parameter);
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        // The predicate covers a resume that came before this wait as well as spurious wake-ups.
        self->wake.wait(lock, [self] { return self->started; });
    }
    t_self = self;
    self->result = self->procedure(self->parameter);
    // The release store pairs with the acquire load in HostThreadIsRunning: a caller that reads 0
    // there also sees what the procedure wrote.
    self->ended.store(true, std::memory_order_release);
    return nullptr;
}
} // namespace

HostThread* HostThreadCreate(HostThreadProc procedure, void* parameter) {
    if (procedure == nullptr || g_createRefused.load())
        return nullptr;
    auto* thread = new (std::nothrow) HostThread;
    if (thread == nullptr)
        return nullptr;
    thread->procedure = procedure;
    thread->parameter = parameter;
    if (pthread_create(&thread->thread, nullptr, RunThread, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

int32_t HostThreadSetPriority(HostThread* thread, int32_t priority) {
    if (thread == nullptr)
        return HOST_FAILED;
    thread->priority.store(priority);
    return 0;
}

int32_t HostThreadGetPriority(const HostThread* thread) {
    return thread ? thread->priority.load() : 0;
}

int32_t HostThreadResume(HostThread* thread) {
    if (thread == nullptr)
        return HOST_FAILED;
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (thread->started)
        return HOST_FAILED;
    thread->started = true;
    thread->wake.notify_all();
    return 0;
}

int32_t HostThreadIsRunning(const HostThread* thread) {
    if (thread == nullptr)
        return HOST_FAILED;
    return thread->ended.load(std::memory_order_acquire) ? 0 : 1;
}

void HostThreadRequestStop(HostThread* thread) {
    if (thread != nullptr)
        thread->stopRequested.store(true);
}

bool HostThreadStopRequested() {
    return t_self != nullptr && t_self->stopRequested.load();
}

int32_t HostThreadJoin(HostThread* thread, uint32_t* result) {
    if (thread == nullptr)
        return HOST_FAILED;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        // A thread left suspended would never end, so it is let go here with the stop request
        // raised first. Its procedure still runs and must read the flag to end early.
        if (!thread->started) {
            thread->stopRequested.store(true);
            thread->started = true;
            thread->wake.notify_all();
        }
    }
    if (!thread->joined) {
        pthread_join(thread->thread, nullptr);
        thread->joined = true;
    }
    if (result != nullptr)
        *result = thread->result;
    return 0;
}

void HostThreadClose(HostThread* thread) {
    if (thread == nullptr)
        return;
    // The join raises a stop only for a thread not yet started. A running one has to be asked
    // beforehand, or this waits until its procedure returns by itself.
    HostThreadJoin(thread, nullptr);
    delete thread;
}

int32_t HostTlsAlloc(uint32_t* slot) {
    if (slot == nullptr || g_allocRefused.load())
        return HOST_FAILED;
    std::lock_guard<std::mutex> lock(g_slotMutex);
    // The lowest free number wins: with 0 and 2 in use, the caller gets 1.
    for (uint32_t i = 0; i < HOST_TLS_SLOTS; ++i) {
        if (!g_slotUsed[i]) {
            g_slotUsed[i] = true;
            *slot = i;
            return 0;
        }
    }
    return HOST_FAILED;
}

void HostTlsFree(uint32_t slot) {
    if (slot >= HOST_TLS_SLOTS)
        return;
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_slotUsed[slot] = false;
}

int32_t HostTlsSetValue(uint32_t slot, void* value) {
    if (slot >= HOST_TLS_SLOTS || g_setRefused.load())
        return HOST_FAILED;
    t_slots[slot] = value;
    return 0;
}

void* HostTlsGetValue(uint32_t slot) {
    return slot < HOST_TLS_SLOTS ? t_slots[slot] : nullptr;
}

void HostThreadSetCreateRefused(bool refused) {
    g_createRefused.store(refused);
}
void HostTlsSetAllocRefused(bool refused) {
    g_allocRefused.store(refused);
}
void HostTlsSetSetRefused(bool refused) {
    g_setRefused.store(refused);
}
