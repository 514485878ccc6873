// Key-id dictionaries.
//
// A UtDict maps 32-bit key ids to UtVariant values, ordered by ascending
// unsigned key id; iteration, copies and stored forms follow that order. Names
// are never stored. Subscripting a missing key inserts an empty variant, so a
// non-const typed read of a missing key creates it with the accessor's type;
// Find, HasKey and GetType never insert. Map nodes come from the calling
// thread's current heap.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"

#include <cstdint>
#include <map>

class UtDict {
  public:
    using Map = std::map<UtKeyId, UtVariant>;
    using Iterator = Map::iterator;
    using ConstIterator = Map::const_iterator;

    UtDict() = default;
    UtDict(const UtDict& other) = default;
    UtDict(UtDict&& other) noexcept = default;
    ~UtDict() = default;

    // Replaces every entry by a deep copy of other's. The copy is built
    // before the old entries go, so other may live inside this dictionary.
    UtDict& operator=(const UtDict& other);
    UtDict& operator=(UtDict&& other) noexcept {
        m_map.swap(other.m_map);
        return *this;
    }

    // The entry of the key, inserted empty when missing.
    UtVariant& operator[](UtKeyId key) { return m_map[key]; }

    Iterator Find(UtKeyId key) { return m_map.find(key); }
    ConstIterator Find(UtKeyId key) const { return m_map.find(key); }
    bool HasKey(UtKeyId key) const { return m_map.count(key) != 0; }
    // The entry's type code; UT_TYPE_NONE when the key is absent.
    uint32_t GetType(UtKeyId key) const;
    // Removes the entry; the number removed (0 or 1).
    uint32_t Erase(UtKeyId key) { return static_cast<uint32_t>(m_map.erase(key)); }
    void Clear() { m_map.clear(); }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_map.size()); }
    void Swap(UtDict& other) { m_map.swap(other.m_map); }

    // Entries in ascending key order: it->first is the key id, it->second
    // the value.
    Iterator begin() { return m_map.begin(); }
    Iterator end() { return m_map.end(); }
    ConstIterator begin() const { return m_map.begin(); }
    ConstIterator end() const { return m_map.end(); }

  private:
    Map m_map;
};

// The in-order successor of an entry.
inline UtDict::Iterator UtDictIteratorNext(UtDict::Iterator it) {
    return ++it;
}
inline UtDict::ConstIterator UtDictIteratorNext(UtDict::ConstIterator it) {
    return ++it;
}
