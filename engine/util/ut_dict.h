// Key-id dictionaries.
//
// A UtDict maps 32-bit key ids to UtVariant values, ordered by ascending
// unsigned key id; iteration, copies and stored forms follow that order. Names
// are never stored. Subscripting a missing key inserts an empty variant, so a
// non-const typed read of a missing key creates it with the accessor's type;
// Find, HasKey and GetType never insert. Map nodes come from the calling
// thread's current heap.
//
// Design. The entries live in an ordered map, which gives the order, stable
// entries (a reference or iterator stays valid until its own entry is
// erased, whatever else is inserted) and cheap inserts anywhere. Once the
// dictionary holds UT_DICT_INDEX_FROM entries, lookups by key id go through
// an index beside the map: an open-addressing table of {key id, map entry}
// (linear probing, Fibonacci hashing of the key id, at most a quarter full
// below 4,096 entries and half full from there, deletion by backward
// shift), so a lookup is a short probe run in one array instead of a walk
// down the tree (measured in bench/engine_bench.cpp).
//
// From then on the map's nodes come from slabs of the dictionary's own:
// blocks of many nodes taken from the current heap in one allocation, each
// serving only while that heap is current (so an entry lives in the heap
// current when it was inserted, as a node of its own would), with a list
// of freed nodes. A slab goes back to its heap as soon as its last node is
// freed, and every slab with the dictionary. A node is then a few
// instructions to take or give, and a dictionary read in key order lies in
// memory in that order.
//
// The index and the slabs hang off one side record that the map's key
// comparator (which orders keys as std::less does) points to; a member
// that changes the map names its dictionary to the node allocator for the
// time of the call (a thread-local pointer). So the dictionary stays the
// size of the map (a UtData holds one inside a variant's storage), and the
// record moves with the map's nodes whenever they move (swap). Nodes move
// between dictionaries only by swapping maps, never by copying or moving a
// map, so each side record has one owner. Its memory comes from the
// current heap when it grows, like the nodes; when it cannot be had the
// dictionary goes on without an index, its nodes taken one by one from the
// heap.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

// Entries from which lookups go through the index.
constexpr uint32_t UT_DICT_INDEX_FROM = 8;

class UtDict {
  public:
    struct Side;
    // Ascending key ids; carries the dictionary's side record.
    struct KeyOrder {
        Side* side = nullptr;
        bool operator()(UtKeyId a, UtKeyId b) const { return a < b; }
    };
    // Map nodes from the slabs of the dictionary whose map is being changed
    // on this thread (every change of a map happens inside a member of its
    // dictionary, which names itself for the time of the call), else from
    // the current heap one by one.
    template <typename T> struct NodeAllocator {
        using value_type = T;
        NodeAllocator() = default;
        template <typename U> NodeAllocator(const NodeAllocator<U>&) {}
        T* allocate(std::size_t n) { return static_cast<T*>(AllocateNode(n * sizeof(T))); }
        void deallocate(T* node, std::size_t n) noexcept { FreeNode(node, n * sizeof(T)); }
        template <typename U> bool operator==(const NodeAllocator<U>&) const { return true; }
        template <typename U> bool operator!=(const NodeAllocator<U>&) const { return false; }
    };
    using Map =
        std::map<UtKeyId, UtVariant, KeyOrder, NodeAllocator<std::pair<const UtKeyId, UtVariant>>>;
    using Iterator = Map::iterator;
    using ConstIterator = Map::const_iterator;

    struct Slot {
        Iterator entry; // valid when full
        UtKeyId key;
        uint32_t full;
    };
    struct Index {
        Slot* slots;       // null: no index yet
        uint32_t capacity; // a power of two, or 0
        uint32_t shift;    // 32 - log2(capacity)
    };
    // A block of nodes: [nodes, fresh) handed out at least once, [fresh,
    // end) never yet; freed nodes are listed through their first word.
    struct Slab {
        Slab* next;
        uint8_t* nodes;
        uint8_t* fresh;
        uint8_t* end;
        void* freed;
        uint32_t live; // nodes handed out and not yet freed
        uint32_t heap; // the heap the slab came from
    };
    struct Side {
        Index index;
        Slab* slabs;       // newest first
        uint32_t want;     // nodes the next slab is made for (at least)
        uint32_t nodeSize; // bytes of a map node
    };

    UtDict() = default;
    UtDict(const UtDict& other);
    UtDict(UtDict&& other) noexcept { Swap(other); }
    ~UtDict();

    // Replaces every entry by a deep copy of other's. The copy is built
    // before the old entries go, so other may live inside this dictionary.
    UtDict& operator=(const UtDict& other);
    UtDict& operator=(UtDict&& other) noexcept {
        Swap(other);
        return *this;
    }

    // The entry of the key, inserted empty when missing.
    UtVariant& operator[](UtKeyId key);

    Iterator Find(UtKeyId key) {
        const Index* index = Indexed();
        if (index == nullptr)
            return m_map.find(key);
        const Slot* slot = Probe(*index, key);
        return slot != nullptr ? slot->entry : m_map.end();
    }
    ConstIterator Find(UtKeyId key) const {
        const Index* index = Indexed();
        if (index == nullptr)
            return m_map.find(key);
        const Slot* slot = Probe(*index, key);
        return slot != nullptr ? ConstIterator(slot->entry) : m_map.end();
    }
    bool HasKey(UtKeyId key) const { return Find(key) != m_map.end(); }
    // The entry's type code; UT_TYPE_NONE when the key is absent.
    uint32_t GetType(UtKeyId key) const;
    // Removes the entry; the number removed (0 or 1).
    uint32_t Erase(UtKeyId key);
    void Clear();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_map.size()); }
    // Makes room in the index for count entries, so that inserting them
    // rehashes nothing (readers of stored records know the count first).
    // Without memory the dictionary goes on as it is.
    void Reserve(uint32_t count);
    // Calls f (key, value) for every entry in no particular order: through
    // the index's slots when there is one, so a large dictionary is visited
    // without walking its tree node by node (for order-free work such as
    // adding up sizes).
    template <typename F> void ForEachUnordered(F&& f) const {
        const Index* index = Indexed();
        if (index == nullptr) {
            for (const auto& [key, value] : m_map)
                f(key, value);
            return;
        }
        for (uint32_t i = 0; i < index->capacity; ++i)
            if (index->slots[i].full)
                f(index->slots[i].key,
                  static_cast<const UtVariant&>(index->slots[i].entry->second));
    }
    // Asks the memory system early for the index slots a lookup of the key
    // will read (readers that know the next keys call it ahead of them).
    void Prefetch(UtKeyId key) const {
        if (const Index* index = Indexed())
            __builtin_prefetch(&index->slots[Home(*index, key)]);
    }
    void Swap(UtDict& other) noexcept { m_map.swap(other.m_map); }

    // Entries in ascending key order: it->first is the key id, it->second
    // the value.
    Iterator begin() { return m_map.begin(); }
    Iterator end() { return m_map.end(); }
    ConstIterator begin() const { return m_map.begin(); }
    ConstIterator end() const { return m_map.end(); }

  private:
    // The index when lookups use it, else null.
    const Index* Indexed() const {
        const Side* side = m_map.key_comp().side;
        return side != nullptr && side->index.slots != nullptr ? &side->index : nullptr;
    }
    static uint32_t Home(const Index& index, UtKeyId key) {
        return (key * 0x9E3779B1u) >> index.shift;
    }
    // The full slot of the key, or null. The index is never more than half
    // full, so every probe run ends at an empty slot, and runs stay short.
    static const Slot* Probe(const Index& index, UtKeyId key) {
        const uint32_t mask = index.capacity - 1;
        for (uint32_t i = Home(index, key);; i = (i + 1) & mask) {
            const Slot& slot = index.slots[i];
            if (!slot.full)
                return nullptr;
            if (slot.key == key)
                return &slot;
        }
    }
    // Gives the map a side record when it has none (the nodes move to a
    // map whose comparator carries it); false without memory.
    bool AttachSide();
    // Names the dictionary whose map the calling thread changes until the
    // scope ends (the one named before is named again then).
    class ChangeScope;
    // A node for the named dictionary: from a slab of its side record when
    // it has one, else a block of the current heap; throws std::bad_alloc
    // without memory.
    static void* AllocateNode(std::size_t size);
    static void FreeNode(void* node, std::size_t size) noexcept;
    // A node of size bytes from a slab of the current heap (a new slab when
    // none has room); throws std::bad_alloc without memory.
    static void* TakeNode(Side& side, std::size_t size);
    // Takes a node back into its slab; false when no slab holds it.
    static bool GiveNode(Side& side, void* node) noexcept;
    // Asks that the next slab be made for at least count nodes, so that
    // inserting that many takes one block.
    static void ReserveNodes(Side& side, uint32_t count) noexcept;
    static void ReleaseSlabs(Side& side) noexcept;
    // Inserts an empty entry for a key that is not there.
    Iterator InsertMissing(UtKeyId key);
    // Rebuilds the slots for every entry (none below UT_DICT_INDEX_FROM, or
    // without memory).
    void Reindex();
    // Slots for entries (at most a quarter or half full) with every entry placed;
    // false without memory (the index as it was).
    bool Rebuild(uint64_t entries);
    static void Place(Index& index, Iterator entry);
    static void Remove(Index& index, UtKeyId key);

    Map m_map;
};

// The in-order successor of an entry.
inline UtDict::Iterator UtDictIteratorNext(UtDict::Iterator it) {
    return ++it;
}
inline UtDict::ConstIterator UtDictIteratorNext(UtDict::ConstIterator it) {
    return ++it;
}
