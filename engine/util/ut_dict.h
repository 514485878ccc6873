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
// (linear probing, Fibonacci hashing of the key id, at most a quarter full,
// deletion by backward shift), so a lookup is a short probe run in one array
// instead of a walk down the tree (measured in bench/engine_bench.cpp).
//
// The index is reached through the map's key comparator, which carries a
// pointer to it and orders keys as std::less does: the dictionary stays the
// size of the map (a UtData holds one inside a variant's storage), and the
// index moves with the map's nodes whenever they move (swap). Nodes move
// between dictionaries only by swapping maps, never by copying or
// moving a map, so each index has one owner. Its memory comes from the
// current heap when it grows, like the map's nodes; when it cannot be had
// the dictionary goes on without an index.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"

#include <cstdint>
#include <map>

// Entries from which lookups go through the index.
constexpr uint32_t UT_DICT_INDEX_FROM = 8;

class UtDict {
  public:
    struct Index;
    // Ascending key ids; carries the dictionary's index.
    struct KeyOrder {
        Index* index = nullptr;
        bool operator()(UtKeyId a, UtKeyId b) const { return a < b; }
    };
    using Map = std::map<UtKeyId, UtVariant, KeyOrder>;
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
        const Index* index = m_map.key_comp().index;
        return index != nullptr && index->slots != nullptr ? index : nullptr;
    }
    static uint32_t Home(const Index& index, UtKeyId key) {
        return (key * 0x9E3779B1u) >> index.shift;
    }
    // The full slot of the key, or null. The index is never more than a quarter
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
    // Gives the map an index record when it has none (the nodes move to a
    // map whose comparator carries it); false without memory.
    bool AttachIndex();
    // Inserts an empty entry for a key that is not there.
    Iterator InsertMissing(UtKeyId key);
    // Rebuilds the slots for every entry (none below UT_DICT_INDEX_FROM, or
    // without memory).
    void Reindex();
    // Slots for entries (at most a quarter full) with every entry placed;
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
