// Region-based heaps.
//
// Each heap owns a table of regions obtained from the host. A region holds a
// run of chunks ended by a fence chunk that is always "in use". A chunk has a
// 16-byte header: the sizes of the chunk before it and of itself (in 16-byte
// units), a check word, the owning heap and the flags. Free chunks sit in
// size bins (exact bins for small chunks, one bin per power of two above) and
// are merged with free neighbours when freed. A request is served from the
// smallest bin that holds a chunk large enough; the rest of that chunk goes
// back to a bin. Only a reset gives regions back.
//
// In an AddressSanitizer build the heaps show the sanitizer what is not a
// live block: every chunk gets one more unit as a red zone, and everything
// but the chunk headers and the requested bytes of live blocks is poisoned
// (the red zone behind each block, free chunks with their links, the unused
// end of a region). A freed block stays poisoned and out of reuse for a
// while (a small quarantine per heap, still counted as in use for merging
// but no longer as given out); a request that finds no room empties the
// quarantine before it fails. The counters, caps and results stay the same.
#include "engine/platform/r0_memory.h"

#include "engine/host/host_memory.h"
#include "engine/host/host_thread.h"
#include "engine/platform/r0_error.h"
#include "engine/platform/r0_result.h"
#include "engine/util/ut_debug.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define R0_MEM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define R0_MEM_POISON 1
#endif
#endif
#ifdef R0_MEM_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {
constexpr uint16_t kMagic = 0x4D48;
constexpr uint8_t kInUse = 0x1;
constexpr uint8_t kFence = 0x2;
constexpr uint32_t kUnit = 16;
constexpr uint32_t kMinUnits = 2; // header + two free-list links
constexpr uint32_t kSmallBins = 64;
constexpr uint32_t kBins = 96;
constexpr uint32_t kMaxRequest = 0xFFFFFFE0u;
constexpr uint8_t kHeld = 0x4; // in quarantine: freed, kept from reuse and merging

#ifdef R0_MEM_POISON
constexpr uint32_t kRedUnits = 1;
constexpr uint32_t kQuarantineBlocks = 256;
constexpr uint64_t kQuarantineBytes = 1u << 22;
void Poison(const void* p, uint64_t n) {
    if (n != 0)
        __asan_poison_memory_region(p, n);
}
void Unpoison(const void* p, uint64_t n) {
    if (n != 0)
        __asan_unpoison_memory_region(p, n);
}
#else
constexpr uint32_t kRedUnits = 0;
constexpr uint32_t kQuarantineBlocks = 1;
constexpr uint64_t kQuarantineBytes = 0;
void Poison(const void*, uint64_t) {}
void Unpoison(const void*, uint64_t) {}
#endif

struct Chunk {
    uint32_t prevUnits; // size of the chunk before this one (0 for the first of a region)
    uint32_t units;     // size of this chunk, header included
    uint16_t magic;
    uint8_t heap;
    uint8_t flags;
    uint32_t requested; // bytes asked for (in-use chunks)
};
static_assert(sizeof(Chunk) == kUnit, "chunk header is one unit");

struct FreeLinks {
    Chunk* next;
    Chunk* prev;
};
static_assert(sizeof(Chunk) + sizeof(FreeLinks) <= kMinUnits * kUnit);

struct Region {
    void* base;
    uint64_t bytes;
};

struct Heap {
    std::mutex lock;
    uint32_t regionCount = 0;
    Region regions[R0_HEAP_MAX_REGIONS];
    Chunk* bins[kBins] = {};
    uint64_t binMap[2] = {};
    uint64_t usedBytes = 0;
    uint64_t peakBytes = 0;
    uint64_t regionBytes = 0;
    uint32_t blocks = 0;
    // Freed chunks kept from reuse, oldest first (a ring).
    Chunk* held[kQuarantineBlocks] = {};
    uint32_t heldFirst = 0;
    uint32_t heldCount = 0;
    uint64_t heldBytes = 0;
};

Heap g_heaps[R0_HEAP_COUNT];

// Current heap per thread: the slot holds the address of the thread's heap
// byte; the main thread (the one that set the heaps up) has none and uses the
// default byte. Other threads without one (threads of the host's kits) keep a
// byte of their own that starts at heap 0, so they never land in a level heap
// by accident.
uint32_t g_slot = 0;
std::atomic<bool> g_slotReady{false};
std::atomic<uint8_t> g_defaultHeap{0};
thread_local bool t_isMain = false;
thread_local uint8_t t_ownHeap = 0;

// A free chunk's links lie in its poisoned payload: read and written only here.
FreeLinks* Links(Chunk* c) {
    return reinterpret_cast<FreeLinks*>(c + 1);
}
FreeLinks GetLinks(Chunk* c) {
    Unpoison(Links(c), sizeof(FreeLinks));
    FreeLinks links = *Links(c);
    Poison(Links(c), sizeof(FreeLinks));
    return links;
}
void SetLinks(Chunk* c, const FreeLinks& links) {
    Unpoison(Links(c), sizeof(FreeLinks));
    *Links(c) = links;
    Poison(Links(c), sizeof(FreeLinks));
}
Chunk* Next(Chunk* c) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(c) + uint64_t(c->units) * kUnit);
}
Chunk* Prev(Chunk* c) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(c) - uint64_t(c->prevUnits) * kUnit);
}
void* Payload(Chunk* c) {
    return c + 1;
}
Chunk* HeaderOf(const void* p) {
    return const_cast<Chunk*>(static_cast<const Chunk*>(p) - 1);
}

uint32_t BinOf(uint32_t units) {
    if (units - kMinUnits < kSmallBins)
        return units - kMinUnits;
    uint32_t log = 31 - static_cast<uint32_t>(__builtin_clz(units)); // >= 6
    uint32_t bin = kSmallBins + log - 6;
    return bin < kBins ? bin : kBins - 1;
}

void MarkBin(Heap& h, uint32_t bin, bool used) {
    uint64_t bit = uint64_t(1) << (bin & 63);
    if (used)
        h.binMap[bin >> 6] |= bit;
    else
        h.binMap[bin >> 6] &= ~bit;
}

// A chunk entering a bin is free: all of it after its header is poisoned.
void BinInsert(Heap& h, Chunk* c) {
    uint32_t bin = BinOf(c->units);
    Poison(Payload(c), (uint64_t(c->units) - 1) * kUnit);
    Chunk* first = h.bins[bin];
    SetLinks(c, FreeLinks{first, nullptr});
    if (first) {
        FreeLinks links = GetLinks(first);
        links.prev = c;
        SetLinks(first, links);
    }
    h.bins[bin] = c;
    MarkBin(h, bin, true);
}

void BinRemove(Heap& h, Chunk* c) {
    uint32_t bin = BinOf(c->units);
    const FreeLinks l = GetLinks(c);
    if (l.prev) {
        FreeLinks links = GetLinks(l.prev);
        links.next = l.next;
        SetLinks(l.prev, links);
    } else {
        h.bins[bin] = l.next;
    }
    if (l.next) {
        FreeLinks links = GetLinks(l.next);
        links.prev = l.prev;
        SetLinks(l.next, links);
    }
    if (h.bins[bin] == nullptr)
        MarkBin(h, bin, false);
}

// The first free chunk of at least units, or null.
Chunk* FindFree(Heap& h, uint32_t units) {
    for (uint32_t bin = BinOf(units); bin < kBins; ++bin) {
        uint64_t word = h.binMap[bin >> 6] >> (bin & 63);
        if (word == 0) {
            bin = (bin | 63); // rest of this word is empty
            continue;
        }
        bin += static_cast<uint32_t>(__builtin_ctzll(word));
        for (Chunk* c = h.bins[bin]; c != nullptr; c = GetLinks(c).next)
            if (c->units >= units)
                return c;
    }
    return nullptr;
}

// Adds a region large enough for a chunk of units; false when refused.
bool Grow(Heap& h, uint8_t index, uint32_t units) {
    if (h.regionCount >= R0_HEAP_MAX_REGIONS)
        return false;
    const uint64_t page = HostMemoryPageSize();
    uint64_t bytes = (uint64_t(units) + 1) * kUnit; // the chunk and the fence
    bytes = (bytes + page - 1) / page * page;
    if (bytes < R0_HEAP_REGION_SIZE)
        bytes = R0_HEAP_REGION_SIZE;
    if (bytes / kUnit - 1 > 0xFFFFFFFFu)
        return false;
    void* base = HostMemoryCommit(bytes, index); // the heap's regions go back together
    if (base == nullptr)
        return false;
    h.regions[h.regionCount++] = {base, bytes};
    h.regionBytes += bytes;
    auto* first = static_cast<Chunk*>(base);
    *first = {0, static_cast<uint32_t>(bytes / kUnit - 1), kMagic, index, 0, 0};
    Chunk* fence = Next(first);
    *fence = {first->units, 1, kMagic, index, kInUse | kFence, 0};
    BinInsert(h, first);
    return true;
}

// Cuts c down to units, returning the rest to a bin.
void Split(Heap& h, Chunk* c, uint32_t units) {
    if (c->units - units < kMinUnits)
        return;
    Chunk* rest = reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(c) + uint64_t(units) * kUnit);
    Unpoison(rest, sizeof(Chunk)); // a header inside what was poisoned
    *rest = {units, c->units - units, kMagic, c->heap, 0, 0};
    Next(rest)->prevUnits = rest->units;
    c->units = units;
    // The rest may touch a free chunk after it (after a shrink).
    Chunk* after = Next(rest);
    if (!(after->flags & kInUse)) {
        BinRemove(h, after);
        rest->units += after->units;
        Next(rest)->prevUnits = rest->units;
    }
    BinInsert(h, rest);
}

void Account(Heap& h, int64_t bytes, int32_t blocks) {
    h.usedBytes += static_cast<uint64_t>(bytes);
    h.blocks += static_cast<uint32_t>(blocks);
    if (h.usedBytes > h.peakBytes)
        h.peakBytes = h.usedBytes;
}

uint32_t UnitsFor(uint32_t size) {
    uint64_t units = (uint64_t(size) + kUnit + kUnit - 1) / kUnit + kRedUnits;
    return units < kMinUnits ? kMinUnits : static_cast<uint32_t>(units);
}

// The requested bytes of a live block are open, the rest of its chunk poisoned.
void ShowBlock(Chunk* c) {
    Unpoison(Payload(c), c->requested);
    Poison(static_cast<uint8_t*>(Payload(c)) + c->requested,
           (uint64_t(c->units) - 1) * kUnit - c->requested);
}

void ReleaseHeld(Heap& h);

void* Allocate(Heap& h, uint8_t index, uint32_t size) {
    const uint32_t units = UnitsFor(size);
    Chunk* c = FindFree(h, units);
    if (c == nullptr && !Grow(h, index, units)) {
        // Memory held in quarantine is free memory: use it before failing.
        if (h.heldCount == 0)
            return nullptr;
        ReleaseHeld(h);
    }
    if (c == nullptr)
        c = FindFree(h, units);
    if (c == nullptr)
        return nullptr;
    BinRemove(h, c);
    Split(h, c, units);
    c->flags |= kInUse;
    c->requested = size;
    ShowBlock(c);
    Account(h, int64_t(c->units) * kUnit, 1);
    return Payload(c);
}

// Gives a chunk back to the bins, merged with its free neighbours.
void Reclaim(Heap& h, Chunk* c) {
    c->flags &= static_cast<uint8_t>(~(kInUse | kHeld));
    Chunk* next = Next(c);
    if (!(next->flags & kInUse)) {
        BinRemove(h, next);
        c->units += next->units;
    }
    if (c->prevUnits != 0) {
        Chunk* prev = Prev(c);
        if (!(prev->flags & kInUse)) {
            BinRemove(h, prev);
            prev->units += c->units;
            c = prev;
        }
    }
    Next(c)->prevUnits = c->units;
    BinInsert(h, c);
}

void ReleaseHeld(Heap& h) {
    while (h.heldCount != 0) {
        Chunk* oldest = h.held[h.heldFirst];
        h.heldFirst = (h.heldFirst + 1) % kQuarantineBlocks;
        --h.heldCount;
        h.heldBytes -= uint64_t(oldest->units) * kUnit;
        Reclaim(h, oldest);
    }
}

void Release(Heap& h, Chunk* c) {
    Account(h, -int64_t(c->units) * kUnit, -1);
    if (kQuarantineBytes == 0) {
        Reclaim(h, c);
        return;
    }
    // Held back: poisoned, still in use for its neighbours, the oldest held
    // chunks given back once the quarantine is over its caps.
    c->flags |= kHeld;
    Poison(Payload(c), (uint64_t(c->units) - 1) * kUnit);
    const uint64_t bytes = uint64_t(c->units) * kUnit;
    while (h.heldCount != 0 &&
           (h.heldCount == kQuarantineBlocks || h.heldBytes + bytes > kQuarantineBytes)) {
        Chunk* oldest = h.held[h.heldFirst];
        h.heldFirst = (h.heldFirst + 1) % kQuarantineBlocks;
        --h.heldCount;
        h.heldBytes -= uint64_t(oldest->units) * kUnit;
        Reclaim(h, oldest);
    }
    h.held[(h.heldFirst + h.heldCount) % kQuarantineBlocks] = c;
    ++h.heldCount;
    h.heldBytes += bytes;
}

// The chunk of a pointer given out by a heap, or null (with a trace) for a
// block that is not in use.
Chunk* InUseChunk(const void* pointer) {
    Chunk* c = HeaderOf(pointer);
    if (c->magic != kMagic || c->heap >= R0_HEAP_COUNT || (c->flags & kFence)) {
        UtDebugPrint("WARNING: R0Mem -- block %p was not given out by a heap!\n", pointer);
        return nullptr;
    }
    if (!(c->flags & kInUse) || (c->flags & kHeld)) {
        UtDebugPrint("WARNING: R0Mem -- block %p is freed twice!\n", pointer);
        return nullptr;
    }
    return c;
}

// Guarded entry. A heap is worked on by one thread at a time: another
// thread waits for it. A second entry on the same thread (a re-entrant call
// while the heap is mid-operation) is fatal. The fatal path itself may need
// memory: while it runs, a request for a heap the thread is inside of is
// served by another heap, and a free into such a heap is dropped.
thread_local bool t_inside[R0_HEAP_COUNT] = {};
thread_local bool t_fatal = false;

[[noreturn]] void ReentryFatal() {
    struct Mark {
        Mark() { t_fatal = true; }
        ~Mark() { t_fatal = false; }
    } mark;
    R0ErrorFatal(-8);
}

// The heap a request for heap goes to (another one on the fatal path).
uint32_t UsableHeap(uint32_t heap) {
    if (!t_fatal || !t_inside[heap])
        return heap;
    for (uint32_t other = 0; other < R0_HEAP_COUNT; ++other)
        if (!t_inside[other])
            return other;
    return heap;
}

struct HeapEntry {
    Heap& heap;
    uint32_t index;
    HeapEntry(Heap& h, uint32_t i) : heap(h), index(i) {
        if (t_inside[index])
            ReentryFatal();
        heap.lock.lock();
        t_inside[index] = true;
    }
    ~HeapEntry() {
        t_inside[index] = false;
        heap.lock.unlock();
    }
    HeapEntry(const HeapEntry&) = delete;
    HeapEntry& operator=(const HeapEntry&) = delete;
};

// The calling thread's heap byte, or null for the default byte.
uint8_t* ThreadHeapByte() {
    if (!g_slotReady.load(std::memory_order_acquire) || t_isMain)
        return nullptr;
    auto* own = static_cast<uint8_t*>(HostTlsGetValue(g_slot));
    return own ? own : &t_ownHeap;
}

void* Fail() {
    errno = ENOMEM;
    return nullptr;
}
} // namespace

int32_t R0SystemMemoryInit() {
    if (!g_slotReady.load()) {
        uint32_t slot;
        if (HostTlsAlloc(&slot) != 0)
            return R0_ERR_FAILED;
        g_slot = slot;
        t_isMain = true;
        g_slotReady.store(true, std::memory_order_release);
    }
    R0MemSetCurrentHeap(0);
    return 0;
}

uint32_t R0MemHeapSlot() {
    return g_slot;
}

R0HeapIndex R0MemGetCurrentHeap() {
    uint8_t* own = ThreadHeapByte();
    return own ? *own : g_defaultHeap.load(std::memory_order_relaxed);
}

void R0MemSetCurrentHeap(uint32_t heap) {
    if (heap >= R0_HEAP_COUNT)
        return;
    if (uint8_t* own = ThreadHeapByte())
        *own = static_cast<uint8_t>(heap);
    else
        g_defaultHeap.store(static_cast<uint8_t>(heap), std::memory_order_relaxed);
}

void* R0MemAllocFromHeap(uint32_t size, uint32_t heap) {
    if (heap >= R0_HEAP_COUNT || size >= kMaxRequest)
        return Fail();
    heap = UsableHeap(heap);
    Heap& h = g_heaps[heap];
    HeapEntry entry(h, heap);
    void* p = Allocate(h, static_cast<uint8_t>(heap), size);
    return p ? p : Fail();
}

void* R0MemAllocZeroedFromHeap(uint32_t size, uint32_t heap) {
    void* p = R0MemAllocFromHeap(size, heap);
    if (p != nullptr)
        std::memset(p, 0, size);
    return p;
}

namespace {
std::atomic<R0MemFreeListener> g_freeListener{nullptr};
} // namespace

void R0MemSetFreeListener(R0MemFreeListener listener) {
    g_freeListener.store(listener, std::memory_order_release);
}

void R0MemFreeFromHeap(void* pointer, uint32_t) {
    if (pointer == nullptr)
        return;
    Chunk* c = InUseChunk(pointer);
    if (c == nullptr)
        return;
    if (t_fatal && t_inside[c->heap])
        return;
    if (R0MemFreeListener listener = g_freeListener.load(std::memory_order_acquire))
        listener(pointer, c->requested);
    Heap& h = g_heaps[c->heap];
    HeapEntry entry(h, c->heap);
    Release(h, c);
}

void* R0MemReallocFromHeap(void* pointer, uint32_t size, uint32_t heap) {
    if (pointer == nullptr)
        return R0MemAllocFromHeap(size, heap);
    if (size >= kMaxRequest)
        return Fail();
    Chunk* c = InUseChunk(pointer);
    if (c == nullptr)
        return Fail();
    const uint8_t owner = c->heap;
    Heap& h = g_heaps[owner];
    const uint32_t units = UnitsFor(size);
    {
        HeapEntry entry(h, owner);
        const uint32_t before = c->units;
        if (units > c->units) { // take the free chunk that follows, when it is enough
            Chunk* next = Next(c);
            if (!(next->flags & kInUse) && uint64_t(c->units) + next->units >= units) {
                BinRemove(h, next);
                c->units += next->units;
                Next(c)->prevUnits = c->units;
            }
        }
        if (units <= c->units) {
            Split(h, c, units);
            Account(h, (int64_t(c->units) - before) * kUnit, 0);
            c->requested = size;
            ShowBlock(c);
            return pointer;
        }
    }
    void* fresh = R0MemAllocFromHeap(size, owner);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, pointer, c->requested < size ? c->requested : size);
    R0MemFreeFromHeap(pointer, owner);
    return fresh;
}

void* R0MemAlloc(uint32_t size) {
    return R0MemAllocFromHeap(size, R0MemGetCurrentHeap());
}
void* R0MemAllocZeroed(uint32_t size) {
    return R0MemAllocZeroedFromHeap(size, R0MemGetCurrentHeap());
}
void* R0MemRealloc(void* pointer, uint32_t size) {
    return R0MemReallocFromHeap(pointer, size, R0MemGetCurrentHeap());
}
void R0MemFree(void* pointer) {
    R0MemFreeFromHeap(pointer, R0MemGetCurrentHeap());
}

namespace {

struct ResetListener {
    const char* name;
    R0MemResetListener forget;
    R0MemHeldBlocks held;
};

// A fixed table: registering allocates nothing.
struct ResetListeners {
    std::mutex lock;
    ResetListener rows[R0_MEM_MAX_RESET_LISTENERS] = {};
    uint32_t count = 0;
};

ResetListeners g_resetListeners;

uint32_t CopyListeners(ResetListener (&out)[R0_MEM_MAX_RESET_LISTENERS]) {
    std::lock_guard<std::mutex> guard(g_resetListeners.lock);
    for (uint32_t i = 0; i < g_resetListeners.count; ++i)
        out[i] = g_resetListeners.rows[i];
    return g_resetListeners.count;
}

#ifndef NDEBUG
// What a listener's held-blocks function is shown: the heap's regions.
struct HeldCheck {
    const Heap* heap;
    const char* listener;
    uint32_t index;
};

void CheckHeld(const void* pointer, void* context) {
    const HeldCheck& check = *static_cast<const HeldCheck*>(context);
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    for (uint32_t i = 0; i < check.heap->regionCount; ++i) {
        const auto base = reinterpret_cast<uintptr_t>(check.heap->regions[i].base);
        if (address >= base && address - base < check.heap->regions[i].bytes) {
            UtDebugPrint("Memory -- %s still holds a block of heap %u after its reset\n",
                         check.listener, static_cast<unsigned>(check.index));
            R0ErrorFatal(-8);
        }
    }
}
#endif

} // namespace

int32_t R0MemAddResetListener(const char* name, R0MemResetListener listener, R0MemHeldBlocks held) {
    if (listener == nullptr)
        return R0_ERR_FAILED;
    std::lock_guard<std::mutex> guard(g_resetListeners.lock);
    ResetListeners& l = g_resetListeners;
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.rows[i].forget == listener)
            return 0;
    if (l.count >= R0_MEM_MAX_RESET_LISTENERS)
        return R0_ERR_FAILED;
    l.rows[l.count++] = {name != nullptr ? name : "a reset listener", listener, held};
    return 0;
}

int32_t R0MemRemoveResetListener(R0MemResetListener listener) {
    std::lock_guard<std::mutex> guard(g_resetListeners.lock);
    ResetListeners& l = g_resetListeners;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.rows[i].forget == listener) {
            for (uint32_t j = i + 1; j < l.count; ++j)
                l.rows[j - 1] = l.rows[j];
            l.rows[--l.count] = {};
            return 0;
        }
    }
    return R0_ERR_FAILED;
}

void R0MemHeapReset(uint32_t heap) {
    if (heap >= R0_HEAP_COUNT)
        return;
    // Everything bound to the heap forgets it first, while its blocks are
    // still there (a copy of the table: a listener may register another).
    ResetListener listeners[R0_MEM_MAX_RESET_LISTENERS];
    const uint32_t listenerCount = CopyListeners(listeners);
    for (uint32_t i = 0; i < listenerCount; ++i)
        listeners[i].forget(heap);
#ifndef NDEBUG
    for (uint32_t i = 0; i < listenerCount; ++i) {
        if (listeners[i].held == nullptr)
            continue;
        HeldCheck check{&g_heaps[heap], listeners[i].name, heap};
        listeners[i].held(CheckHeld, &check);
    }
#endif
    Heap& h = g_heaps[heap];
    HeapEntry entry(h, heap);
    for (uint32_t i = 0; i < h.regionCount; ++i) {
        Unpoison(h.regions[i].base, h.regions[i].bytes); // the next mapping there starts clean
        HostMemoryRelease(h.regions[i].base, h.regions[i].bytes);
    }
    h.regionCount = 0;
    h.heldFirst = h.heldCount = 0;
    h.heldBytes = 0;
    std::memset(h.bins, 0, sizeof h.bins);
    h.binMap[0] = h.binMap[1] = 0;
    h.usedBytes = h.peakBytes = h.regionBytes = 0;
    h.blocks = 0;
}

void R0MemZero(void* pointer, uint32_t count) {
    if (pointer != nullptr && count != 0)
        std::memset(pointer, 0, count);
}

uint32_t R0MemGetBlockHeap(const void* pointer) {
    if (pointer == nullptr)
        return 255;
    const Chunk* c = HeaderOf(pointer);
    if (c->magic != kMagic || c->heap >= R0_HEAP_COUNT || !(c->flags & kInUse) ||
        (c->flags & (kFence | kHeld)))
        return 255;
    return c->heap;
}

R0HeapStats R0MemGetHeapStats(uint32_t heap) {
    if (heap >= R0_HEAP_COUNT)
        return {};
    const Heap& h = g_heaps[heap];
    return {h.usedBytes, h.peakBytes, h.regionBytes, h.regionCount, h.blocks};
}
