/*
 * Links and unlinks nodes that callers own, keeping head, tail and count in step with the chain.
 * The add calls handle the empty list themselves and otherwise go through the two insert calls;
 * removal by index finds the node with R0ListGetAt and unlinks it with R0ListRemove. Node and list
 * pointers are used unchecked, so callers must pass valid ones.
 */
#include "engine/util/r0_list.h"

int32_t R0ListInit(R0List* list) {
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    return 0;
}

namespace {
// Used only on an empty list, so the count is set to 1 and the node becomes both ends.
int32_t AddFirstNode(R0List* list, r0listnode* node) {
    node->next = nullptr;
    node->prev = nullptr;
    list->head = node;
    list->tail = node;
    list->count = 1;
    return 0;
}
} // namespace

int32_t R0ListAddHead(R0List* list, r0listnode* node) {
    if (list->head == nullptr)
        return AddFirstNode(list, node);
    return R0ListInsertBefore(list, list->head, node);
}

int32_t R0ListAddTail(R0List* list, r0listnode* node) {
    if (list->tail == nullptr)
        return AddFirstNode(list, node);
    return R0ListInsertAfter(list, list->tail, node);
}

int32_t R0ListInsertBefore(R0List* list, r0listnode* ref, r0listnode* node) {
    // The old ref->prev is needed for the node and its predecessor, so it must be read before
    // ref->prev is overwritten below. Without a predecessor the node becomes the head.
    node->prev = ref->prev;
    if (ref->prev != nullptr)
        ref->prev->next = node;
    else
        list->head = node;
    ref->prev = node;
    node->next = ref;
    ++list->count;
    return 0;
}

int32_t R0ListInsertAfter(R0List* list, r0listnode* ref, r0listnode* node) {
    node->next = ref->next;
    if (ref->next != nullptr)
        ref->next->prev = node;
    else
        list->tail = node;
    ref->next = node;
    node->prev = ref;
    ++list->count;
    return 0;
}

int32_t R0ListRemove(R0List* list, r0listnode* node) {
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list->head = node->next;
    // Cleared only after both neighbours, or the list's ends, have taken over these links.
    node->next = nullptr;
    node->prev = nullptr;
    --list->count;
    return 0;
}

int32_t R0ListFind(const R0List* list, const void* key, R0ListCompare compare,
                   r0listnode** outNode) {
    for (r0listnode* node = list->head; node != nullptr; node = node->next) {
        if (compare(node, key) > 0) {
            if (outNode != nullptr)
                *outNode = node;
            return 0;
        }
    }
    return UT_ERR_NOT_FOUND;
}

int32_t R0ListGetAt(const R0List* list, uint32_t index, r0listnode** outNode) {
    r0listnode* node = nullptr;
    // With 5 nodes, index 1 is below 2 and takes one step from the head; index 3 takes 5 - 3 - 1 =
    // 1 step back from the tail. An empty list falls to the second branch, as 0 is not below 0.
    if (index < list->count / 2) {
        node = list->head;
        for (uint32_t step = 0; step < index; ++step)
            node = node->next;
    } else if (index >= list->count) {
        if (outNode != nullptr)
            *outNode = nullptr;
        return UT_ERR_NOT_FOUND;
    } else {
        node = list->tail;
        for (uint32_t step = list->count - index - 1; step > 0; --step)
            node = node->prev;
    }
    if (outNode != nullptr)
        *outNode = node;
    return 0;
}

int32_t R0ListRemoveAt(R0List* list, uint32_t index, r0listnode** outNode) {
    r0listnode* node = nullptr;
    // A local node is used because outNode may be null while the removal still needs the node.
    int32_t result = R0ListGetAt(list, index, &node);
    if (outNode != nullptr)
        *outNode = node;
    if (result != 0)
        return result;
    return R0ListRemove(list, node);
}
