// List of values on the intrusive list R0List.
//
// Each value sits in a node allocated with global new. The list never frees
// nodes on its own: the owner removes every value before destroying the list
// (a list's nodes may live in a level heap that is released in one step).
#pragma once

#include "engine/util/r0_list.h"

#include <cstdint>
#include <new>

template <typename T> class UtList {
  public:
    struct Node : r0listnode {
        T value;
    };

    class Iterator {
      public:
        explicit Iterator(Node* node = nullptr) : m_node(node) {}
        virtual ~Iterator() = default;
        Iterator(const Iterator&) = default;
        Iterator& operator=(const Iterator&) = default;

        T& operator*() const { return m_node->value; }
        T* operator->() const { return &m_node->value; }
        Iterator& operator++() {
            m_node = static_cast<Node*>(m_node->next);
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        Node* GetNode() const { return m_node; }

      private:
        Node* m_node; // null at the end
    };

    UtList() { R0ListInit(&m_list); }
    virtual ~UtList() = default;
    UtList(const UtList&) = delete;
    UtList& operator=(const UtList&) = delete;

    // 0, or -4 when no node can be allocated (list unchanged).
    int32_t Prepend(const T& value) {
        Node* node = NewNode(value);
        if (node == nullptr)
            return -4;
        return R0ListAddHead(&m_list, node);
    }
    int32_t Append(const T& value) {
        Node* node = NewNode(value);
        if (node == nullptr)
            return -4;
        return R0ListAddTail(&m_list, node);
    }
    int32_t PushBack(const T& value) { return Append(value); }

    // Removes and frees the first node holding value; -1 when none does.
    int32_t Remove(const T& value) {
        r0listnode* found = nullptr;
        int32_t result = R0ListFind(&m_list, &value, &EqualsValue, &found);
        if (result != 0)
            return result;
        R0ListRemove(&m_list, found);
        delete static_cast<Node*>(found);
        return 0;
    }

    // Removes and frees every node.
    void Clear() {
        while (m_list.head != nullptr) {
            r0listnode* node = m_list.head;
            R0ListRemove(&m_list, node);
            delete static_cast<Node*>(node);
        }
    }

    // The value at index (from the head): 0, or -1 past the end.
    int32_t GetAt(uint32_t index, T* out) const {
        r0listnode* node = nullptr;
        int32_t result = R0ListGetAt(&m_list, index, &node);
        if (result != 0)
            return result;
        *out = static_cast<Node*>(node)->value;
        return 0;
    }
    // The index of the first node holding value; -1 when none does.
    int32_t IndexOf(const T& value) const {
        int32_t index = 0;
        for (r0listnode* node = m_list.head; node != nullptr; node = node->next, ++index)
            if (static_cast<Node*>(node)->value == value)
                return index;
        return UT_ERR_NOT_FOUND;
    }
    // Takes the first (last) value off the list: 0, or -1 when empty.
    int32_t RemoveHead(T* out) { return Take(m_list.head, out); }
    int32_t RemoveTail(T* out) { return Take(m_list.tail, out); }

    uint32_t GetCount() const { return m_list.count; }
    Iterator begin() const { return Iterator(static_cast<Node*>(m_list.head)); }
    Iterator end() const { return Iterator(); }
    const R0List& GetList() const { return m_list; }

  private:
    int32_t Take(r0listnode* node, T* out) {
        if (node == nullptr)
            return UT_ERR_NOT_FOUND;
        R0ListRemove(&m_list, node);
        *out = static_cast<Node*>(node)->value;
        delete static_cast<Node*>(node);
        return 0;
    }
    static Node* NewNode(const T& value) { return new (std::nothrow) Node{r0listnode{}, value}; }
    static int32_t EqualsValue(const r0listnode* node, const void* key) {
        return static_cast<const Node*>(node)->value == *static_cast<const T*>(key) ? 1 : 0;
    }

    R0List m_list;
};

// Value of the keyed lists: a value and a record whose first field is a u32
// key id.
struct UtListKeyedValue {
    void* value;
    void* entry;
    bool operator==(const UtListKeyedValue&) const = default;
};
using UtKeyedList = UtList<UtListKeyedValue>;

// First node (from the head) whose record's key id equals key, else null.
UtKeyedList::Node* UtListFindNodeByKey(const UtKeyedList& list, uint32_t key);
// That node's value pointer, else null.
void* UtListFindValueByKey(const UtKeyedList& list, uint32_t key);
// That node's record pointer, else null.
void* UtListFindEntryByKey(const UtKeyedList& list, uint32_t key);
