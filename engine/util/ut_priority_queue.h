// Queue with N priority levels over items that carry their own level and
// links (the update queues and the timed events build on it). Items are never
// owned, and queueing, unqueueing and walking allocate nothing.
//
// An item type provides `T* prev`, `T* next`, `uint16_t priority` (its level, below N) and
// `const void* queue` (the queue holding it, null when in none). Each level
// is a doubly-linked list; a new item goes to the head of its level.
//
// Iteration: Reset puts the cursor at the head of level 0; Next returns the
// cursor's item and moves on, to the next non-empty level when a level ends;
// levels come in ascending order, within a level the newest item first.
// Removing the item under the cursor moves the cursor on first, so a walk
// may remove what it visits. A walk nested in another saves the outer cursor
// in a State and restores it afterwards; while saved, the state is kept up
// to date by removals, so a restored cursor never points at an item that left
// the queue meanwhile.
#pragma once

#include <cstdint>

template <typename T, uint32_t N> class UtPriorityQueue {
  public:
    // A saved iteration cursor. It stays attached to its queue (and follows
    // removals) from SaveState until RestoreState or its destruction.
    class State {
      public:
        State() = default;
        ~State() { Detach(); }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

      private:
        friend class UtPriorityQueue;
        void Detach() {
            if (m_owner != nullptr)
                m_owner->Unregister(this);
        }
        UtPriorityQueue* m_owner = nullptr;
        State* m_nextSaved = nullptr;
        uint16_t m_level = 0;
        T* m_item = nullptr;
    };

    UtPriorityQueue() = default;
    virtual ~UtPriorityQueue() {
        RemoveAll();
        while (m_saved != nullptr)
            Unregister(m_saved);
    }
    UtPriorityQueue(const UtPriorityQueue&) = delete;
    UtPriorityQueue& operator=(const UtPriorityQueue&) = delete;

    uint32_t GetCount() const { return m_count; }
    static constexpr uint32_t GetLevelCount() { return N; }
    bool Holds(const T* item) const { return item != nullptr && item->queue == this; }

    // Links the item at the head of its level. 0, or -5 when the item is
    // already in a queue (linking it twice would corrupt both lists).
    int32_t Insert(T* item) {
        if (item == nullptr || item->queue != nullptr)
            return -5;
        T*& head = m_heads[item->priority % N];
        item->prev = nullptr;
        item->next = head;
        if (head != nullptr)
            head->prev = item;
        head = item;
        item->queue = this;
        ++m_count;
        return 0;
    }

    // Unlinks the item. 0, or -5 when this queue does not hold it (nothing
    // changes then, whatever queue the item is in).
    int32_t Remove(T* item) {
        if (!Holds(item))
            return -5;
        T*& head = m_heads[item->priority % N];
        if (item->prev == nullptr && head != item)
            return -5; // its level changed while queued: leave the lists alone
        if (m_cursor == item)
            m_cursor = item->next;
        for (State* s = m_saved; s != nullptr; s = s->m_nextSaved)
            if (s->m_item == item)
                s->m_item = item->next;
        if (item->prev != nullptr)
            item->prev->next = item->next;
        else
            head = item->next;
        if (item->next != nullptr)
            item->next->prev = item->prev;
        item->prev = nullptr;
        item->next = nullptr;
        item->queue = nullptr;
        --m_count;
        return 0;
    }

    void Reset() {
        m_cursorLevel = 0;
        m_cursor = m_heads[0];
    }

    // 0 with the next item, or -5 with null at the end.
    int32_t Next(T** out) {
        T* item = m_count != 0 ? Advance(&m_cursorLevel, &m_cursor) : nullptr;
        if (out != nullptr)
            *out = item;
        return item != nullptr ? 0 : -5;
    }

    // Unlinks every item; -5 (the last Next result).
    int32_t RemoveAll() {
        Reset();
        T* item = nullptr;
        int32_t result;
        while ((result = Next(&item)) == 0)
            Remove(item);
        Reset();
        return result;
    }

    void SaveState(State* state) {
        if (state == nullptr)
            return;
        state->Detach();
        state->m_level = m_cursorLevel;
        state->m_item = m_cursor;
        state->m_owner = this;
        state->m_nextSaved = m_saved;
        m_saved = state;
    }

    // Puts a cursor saved from this queue back; a state of another queue (or
    // never saved) changes nothing.
    void RestoreState(State* state) {
        if (state == nullptr || state->m_owner != this)
            return;
        m_cursorLevel = state->m_level;
        m_cursor = state->m_item;
        Unregister(state);
    }

  protected:
    // The item at the cursor (stepping to the next non-empty level when the
    // cursor is null), with the cursor moved past it; null at the end.
    T* Advance(uint16_t* level, T** cursor) const {
        while (*cursor == nullptr) {
            if (*level + 1u >= N)
                return nullptr;
            ++*level;
            *cursor = m_heads[*level];
        }
        T* item = *cursor;
        *cursor = item->next;
        return item;
    }

    uint32_t m_count = 0;       // items queued
    T* m_heads[N] = {};         // first item of each level
    uint16_t m_cursorLevel = 0; // level of the iteration
    T* m_cursor = nullptr;      // next item of the iteration

  private:
    void Unregister(State* state) {
        for (State** p = &m_saved; *p != nullptr; p = &(*p)->m_nextSaved) {
            if (*p == state) {
                *p = state->m_nextSaved;
                break;
            }
        }
        state->m_owner = nullptr;
        state->m_nextSaved = nullptr;
    }

    State* m_saved = nullptr; // saved cursors that follow removals
};
