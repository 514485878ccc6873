// Intrusive doubly-linked list.
//
// A node embeds an r0listnode as its first part (or derives from it); the list
// only links nodes and never allocates or frees them. An empty list has null
// head and tail and a count of 0. Results: 0 success, -1 not found or index
// out of range.
#pragma once

#include "engine/util/ut_result.h"

#include <cstdint>

struct r0listnode {
    r0listnode* next = nullptr;
    r0listnode* prev = nullptr;
};

struct R0List {
    r0listnode* head = nullptr;
    r0listnode* tail = nullptr;
    uint32_t count = 0;
};

// Answers above 0 when the node matches the key.
using R0ListCompare = int32_t (*)(const r0listnode* node, const void* key);

int32_t R0ListInit(R0List* list);
int32_t R0ListAddHead(R0List* list, r0listnode* node);
int32_t R0ListAddTail(R0List* list, r0listnode* node);
// ref must be linked in list; node must not be linked anywhere.
int32_t R0ListInsertBefore(R0List* list, r0listnode* ref, r0listnode* node);
int32_t R0ListInsertAfter(R0List* list, r0listnode* ref, r0listnode* node);
// Unlinks node (which must be in list) and clears its links; does not free it.
int32_t R0ListRemove(R0List* list, r0listnode* node);
// First node from the head for which compare answers above 0, stored in
// outNode when given; -1 when none matches.
int32_t R0ListFind(const R0List* list, const void* key, R0ListCompare compare,
                   r0listnode** outNode);
// Node at index, walked from the nearer end; -1 and a null node past the end.
int32_t R0ListGetAt(const R0List* list, uint32_t index, r0listnode** outNode);
// R0ListGetAt, then unlinks that node (handed back, not freed).
int32_t R0ListRemoveAt(R0List* list, uint32_t index, r0listnode** outNode);
