/*
 * Keyed lookups that walk the list from its head. One search finds the node, and the other two
 * return that node's value or record pointer.
 */
#include "engine/util/ut_list.h"

#include <cstring>

UtKeyedList::Node* UtListFindNodeByKey(const UtKeyedList& list, uint32_t key) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        const void* entry = it->entry;
        if (entry == nullptr)
            continue;
        uint32_t entryKey = 0;
        // Copying the bytes makes no assumption about the alignment of the untyped record.
        std::memcpy(&entryKey, entry, sizeof entryKey);
        if (entryKey == key)
            return it.GetNode();
    }
    return nullptr;
}

void* UtListFindValueByKey(const UtKeyedList& list, uint32_t key) {
    UtKeyedList::Node* node = UtListFindNodeByKey(list, key);
    // A matching node may itself store a null value, so null does not prove the key absent.
    return node != nullptr ? node->value.value : nullptr;
}

void* UtListFindEntryByKey(const UtKeyedList& list, uint32_t key) {
    UtKeyedList::Node* node = UtListFindNodeByKey(list, key);
    return node != nullptr ? node->value.entry : nullptr;
}
