#include "engine/util/ut_dict.h"

#include "engine/platform/r0_memory.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define UT_DICT_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UT_DICT_POISON 1
#endif
#endif
#ifdef UT_DICT_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {
// Nodes of the smallest slab and of the largest one a dictionary grows by;
// in between a new slab holds half as many nodes as the slabs hold already,
// so at most a third of a growing dictionary's slab memory lies unused
// (a reserve asks for all it needs at once, and wastes nothing).
constexpr uint32_t kFirstSlabNodes = 4;
constexpr uint32_t kLargestSlabNodes = 4096;

// In the AddressSanitizer build the nodes not handed out are poisoned, so a
// stale iterator or reference into an erased entry is reported as it would
// be for a block of the heap.
void Poison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef UT_DICT_POISON
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}
void Unpoison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef UT_DICT_POISON
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

// Node sizes are multiples of 8 (the variant's alignment), so nodes laid end
// to end in a slab keep it.
UtDict::Side* NewSide() {
    return new (std::nothrow) UtDict::Side{{nullptr, 0, 0}, nullptr, 0, 0};
}

UtDict::Slab* NewSlab(std::size_t nodeSize, uint32_t nodes) noexcept {
    const std::size_t head = (sizeof(UtDict::Slab) + 15) & ~std::size_t(15);
    void* block = ::operator new(head + nodeSize * nodes, std::nothrow);
    if (block == nullptr)
        return nullptr;
    auto* slab = static_cast<UtDict::Slab*>(block);
    uint8_t* first = static_cast<uint8_t*>(block) + head;
    *slab = UtDict::Slab{
        nullptr, first, first, first + nodeSize * nodes, nullptr, 0, R0MemGetCurrentHeap()};
    Poison(first, nodeSize * nodes);
    return slab;
}

void FreeSlab(UtDict::Slab* slab) noexcept {
    Unpoison(slab->nodes, std::size_t(slab->end - slab->nodes));
    ::operator delete(slab);
}

// The fewest slots an index of entries may have: a quarter full at most,
// half full for large dictionaries (whose index would otherwise be several
// times the size of their entries to fill and to read).
constexpr uint64_t kHalfFullFrom = 4096;
uint64_t SlotsFor(uint64_t entries) {
    return entries * (entries >= kHalfFullFrom ? 2 : 4);
}

// The side record of the dictionary whose map this thread changes (null:
// none, or one without a side record).
thread_local UtDict::Side* t_changing = nullptr;
} // namespace

class UtDict::ChangeScope {
  public:
    explicit ChangeScope(const UtDict& dict) : m_saved(t_changing) {
        t_changing = dict.m_map.key_comp().side;
    }
    ~ChangeScope() { t_changing = m_saved; }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

  private:
    Side* m_saved;
};

void* UtDict::AllocateNode(std::size_t size) {
    if (t_changing != nullptr)
        return TakeNode(*t_changing, size);
    return ::operator new(size);
}

void UtDict::FreeNode(void* node, std::size_t) noexcept {
    if (t_changing == nullptr || !GiveNode(*t_changing, node))
        ::operator delete(node);
}

void* UtDict::TakeNode(Side& side, std::size_t size) {
    const uint32_t heap = R0MemGetCurrentHeap();
    side.nodeSize = static_cast<uint32_t>(size);
    Slab* slab = side.slabs;
    for (; slab != nullptr; slab = slab->next)
        if (slab->heap == heap && (slab->freed != nullptr || slab->fresh + size <= slab->end))
            break;
    if (slab == nullptr) {
        uint32_t held = 0;
        for (Slab* s = side.slabs; s != nullptr; s = s->next)
            held += s->live;
        const uint32_t grown = std::clamp(held / 2, kFirstSlabNodes, kLargestSlabNodes);
        slab = NewSlab(size, std::max(side.want, grown));
        if (slab == nullptr && side.want > grown)
            slab = NewSlab(size, grown); // what was reserved is more than the heap has
        if (slab == nullptr)
            throw std::bad_alloc();
        slab->next = side.slabs;
        side.slabs = slab;
        side.want = 0;
    }
    void* node;
    if (slab->freed != nullptr) {
        node = slab->freed;
        Unpoison(node, size);
        slab->freed = *static_cast<void**>(node);
    } else {
        node = slab->fresh;
        Unpoison(node, size);
        slab->fresh += size;
    }
    ++slab->live;
    return node;
}

bool UtDict::GiveNode(Side& side, void* node) noexcept {
    auto* at = static_cast<uint8_t*>(node);
    for (Slab** link = &side.slabs; *link != nullptr; link = &(*link)->next) {
        Slab* slab = *link;
        if (at < slab->nodes || at >= slab->end)
            continue;
        if (--slab->live == 0) {
            // Back to its heap at once: a dictionary that outlives a level
            // heap keeps nothing in it once its entries from there are gone.
            *link = slab->next;
            FreeSlab(slab);
            return true;
        }
        *static_cast<void**>(node) = slab->freed;
        slab->freed = node;
        Poison(node, side.nodeSize);
        return true;
    }
    return false;
}

void UtDict::ReserveNodes(Side& side, uint32_t count) noexcept {
    side.want = std::max(side.want, count);
}

void UtDict::ReleaseSlabs(Side& side) noexcept {
    while (Slab* slab = side.slabs) {
        side.slabs = slab->next;
        FreeSlab(slab);
    }
}

UtDict::UtDict(const UtDict& other) {
    const auto count = static_cast<uint32_t>(other.m_map.size());
    if (count >= UT_DICT_INDEX_FROM && AttachSide())
        ReserveNodes(*m_map.key_comp().side, count);
    // Entry by entry (sorted input at the end: linear), so the copy has an
    // index of its own.
    const ChangeScope scope(*this);
    m_map.insert(other.m_map.begin(), other.m_map.end());
    Reindex();
}

UtDict::~UtDict() {
    Side* side = m_map.key_comp().side;
    {
        const ChangeScope scope(*this);
        m_map.clear();
    }
    if (side != nullptr) {
        ReleaseSlabs(*side);
        delete[] side->index.slots;
        delete side;
    }
}

UtDict& UtDict::operator=(const UtDict& other) {
    if (this != &other) {
        UtDict copy(other);
        Swap(copy);
    }
    return *this;
}

UtVariant& UtDict::operator[](UtKeyId key) {
    Side* side = m_map.key_comp().side;
    Index* index = side != nullptr ? &side->index : nullptr;
    if (index != nullptr && index->slots != nullptr) {
        if (const Slot* slot = Probe(*index, key))
            return slot->entry->second;
        const Iterator entry = InsertMissing(key);
        if (SlotsFor(m_map.size()) > index->capacity)
            Reindex();
        else
            Place(*index, entry);
        return entry->second;
    }
    if (!m_map.empty() && std::prev(m_map.end())->first < key) {
        const Iterator entry = InsertMissing(key);
        if (m_map.size() >= UT_DICT_INDEX_FROM && AttachSide())
            Reindex();
        return entry->second;
    }
    const auto [entry, inserted] = [&] {
        const ChangeScope scope(*this);
        return m_map.try_emplace(key);
    }();
    if (inserted && m_map.size() >= UT_DICT_INDEX_FROM && AttachSide())
        Reindex();
    return entry->second;
}

UtDict::Iterator UtDict::InsertMissing(UtKeyId key) {
    // Stored records and copies come in ascending key order: after the last
    // entry the end is the place, found without a search.
    const ChangeScope scope(*this);
    if (m_map.empty() || std::prev(m_map.end())->first < key)
        return m_map.try_emplace(m_map.end(), key);
    return m_map.try_emplace(key).first;
}

uint32_t UtDict::GetType(UtKeyId key) const {
    ConstIterator it = Find(key);
    return it == m_map.end() ? UT_TYPE_NONE : it->second.GetType();
}

uint32_t UtDict::Erase(UtKeyId key) {
    const ChangeScope scope(*this);
    Side* side = m_map.key_comp().side;
    Index* index = side != nullptr ? &side->index : nullptr;
    if (index == nullptr || index->slots == nullptr)
        return static_cast<uint32_t>(m_map.erase(key));
    const Slot* slot = Probe(*index, key);
    if (slot == nullptr)
        return 0;
    const Iterator entry = slot->entry;
    Remove(*index, key);
    m_map.erase(entry);
    return 1;
}

void UtDict::Clear() {
    {
        const ChangeScope scope(*this);
        m_map.clear();
    }
    if (Side* side = m_map.key_comp().side) {
        ReleaseSlabs(*side);
        delete[] side->index.slots;
        side->index = Index{nullptr, 0, 0};
    }
}

void UtDict::Reserve(uint32_t count) {
    if (count < UT_DICT_INDEX_FROM || !AttachSide())
        return;
    Side* side = m_map.key_comp().side;
    ReserveNodes(*side, count);
    const Index* index = &side->index;
    const uint64_t total = uint64_t(m_map.size()) + count;
    if (index->slots == nullptr || SlotsFor(total) > index->capacity)
        Rebuild(total);
}

bool UtDict::AttachSide() {
    if (m_map.key_comp().side != nullptr)
        return true;
    Side* side = NewSide();
    if (side == nullptr)
        return false;
    // merge moves the nodes themselves: references and iterators into the
    // entries stay valid, and after the swap they belong to this map again.
    // The nodes made so far stay blocks of their own.
    Map carrier(KeyOrder{side});
    carrier.merge(m_map);
    m_map.swap(carrier);
    return true;
}

void UtDict::Reindex() {
    Side* side = m_map.key_comp().side;
    if (side == nullptr)
        return;
    Index* index = &side->index;
    if (m_map.size() >= UT_DICT_INDEX_FROM && Rebuild(m_map.size()))
        return;
    delete[] index->slots;
    *index = Index{nullptr, 0, 0};
}

bool UtDict::Rebuild(uint64_t entries) {
    Index* index = &m_map.key_comp().side->index;
    uint32_t log = 4;
    while ((uint64_t(1) << log) < SlotsFor(entries))
        ++log;
    if (log > 31)
        return false;
    Slot* slots = new (std::nothrow) Slot[std::size_t(1) << log]();
    if (slots == nullptr)
        return false;
    delete[] index->slots;
    *index = Index{slots, uint32_t(1) << log, 32 - log};
    for (Iterator it = m_map.begin(); it != m_map.end(); ++it)
        Place(*index, it);
    return true;
}

void UtDict::Place(Index& index, Iterator entry) {
    const uint32_t mask = index.capacity - 1;
    uint32_t i = Home(index, entry->first);
    while (index.slots[i].full)
        i = (i + 1) & mask;
    index.slots[i] = Slot{entry, entry->first, 1};
}

void UtDict::Remove(Index& index, UtKeyId key) {
    const uint32_t mask = index.capacity - 1;
    uint32_t hole = static_cast<uint32_t>(Probe(index, key) - index.slots);
    // Backward shift: a later slot of the run moves into the hole unless its
    // home lies cyclically in (hole, slot], so no probe run is broken.
    for (uint32_t i = (hole + 1) & mask; index.slots[i].full; i = (i + 1) & mask) {
        const uint32_t home = Home(index, index.slots[i].key);
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!stays) {
            index.slots[hole] = index.slots[i];
            hole = i;
        }
    }
    index.slots[hole].full = 0;
}
