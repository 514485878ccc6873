#include "engine/util/ut_dict.h"

#include <cstddef>
#include <iterator>
#include <new>

UtDict::UtDict(const UtDict& other)
    : m_map(KeyOrder{other.m_map.size() >= UT_DICT_INDEX_FROM ? new (std::nothrow)
                                                                    Index{nullptr, 0, 0}
                                                              : nullptr}) {
    // Entry by entry (sorted input at the end: linear), so the copy has an
    // index of its own.
    m_map.insert(other.m_map.begin(), other.m_map.end());
    Reindex();
}

UtDict::~UtDict() {
    Index* index = m_map.key_comp().index;
    m_map.clear();
    if (index != nullptr) {
        delete[] index->slots;
        delete index;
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
    Index* index = m_map.key_comp().index;
    if (index != nullptr && index->slots != nullptr) {
        if (const Slot* slot = Probe(*index, key))
            return slot->entry->second;
        const Iterator entry = InsertMissing(key);
        if (4 * uint64_t(m_map.size()) > index->capacity)
            Reindex();
        else
            Place(*index, entry);
        return entry->second;
    }
    if (!m_map.empty() && std::prev(m_map.end())->first < key) {
        const Iterator entry = InsertMissing(key);
        if (m_map.size() >= UT_DICT_INDEX_FROM && AttachIndex())
            Reindex();
        return entry->second;
    }
    const auto [entry, inserted] = m_map.try_emplace(key);
    if (inserted && m_map.size() >= UT_DICT_INDEX_FROM && AttachIndex())
        Reindex();
    return entry->second;
}

UtDict::Iterator UtDict::InsertMissing(UtKeyId key) {
    // Stored records and copies come in ascending key order: after the last
    // entry the end is the place, found without a search.
    if (m_map.empty() || std::prev(m_map.end())->first < key)
        return m_map.try_emplace(m_map.end(), key);
    return m_map.try_emplace(key).first;
}

uint32_t UtDict::GetType(UtKeyId key) const {
    ConstIterator it = Find(key);
    return it == m_map.end() ? UT_TYPE_NONE : it->second.GetType();
}

uint32_t UtDict::Erase(UtKeyId key) {
    Index* index = m_map.key_comp().index;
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
    m_map.clear();
    if (Index* index = m_map.key_comp().index) {
        delete[] index->slots;
        *index = Index{nullptr, 0, 0};
    }
}

void UtDict::Reserve(uint32_t count) {
    if (count < UT_DICT_INDEX_FROM || !AttachIndex())
        return;
    const Index* index = m_map.key_comp().index;
    const uint64_t total = uint64_t(m_map.size()) + count;
    if (index->slots == nullptr || 4 * total > index->capacity)
        Rebuild(total);
}

bool UtDict::AttachIndex() {
    if (m_map.key_comp().index != nullptr)
        return true;
    Index* index = new (std::nothrow) Index{nullptr, 0, 0};
    if (index == nullptr)
        return false;
    // merge moves the nodes themselves: references and iterators into the
    // entries stay valid, and after the swap they belong to this map again.
    Map carrier(KeyOrder{index});
    carrier.merge(m_map);
    m_map.swap(carrier);
    return true;
}

void UtDict::Reindex() {
    Index* index = m_map.key_comp().index;
    if (index == nullptr)
        return;
    if (m_map.size() >= UT_DICT_INDEX_FROM && Rebuild(m_map.size()))
        return;
    delete[] index->slots;
    *index = Index{nullptr, 0, 0};
}

bool UtDict::Rebuild(uint64_t entries) {
    Index* index = m_map.key_comp().index;
    uint32_t log = 4;
    while ((uint64_t(1) << log) < 4 * entries)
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
