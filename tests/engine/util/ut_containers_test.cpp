/*
 * Tests the intrusive list, the value list, the fixed and dynamic arrays and the priority queue by
 * comparing return codes, counts and contents step by step. Success is 0; a missing value or list
 * index gives -1, a failed node allocation -4, and an array index or count beyond its limit -6.
 * Small helpers copy list contents into vectors, so one comparison covers both order and length.
 * Each UtList is emptied before its test ends.
 */
#include "engine/util/r0_list.h"
#include "engine/util/ut_array.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_priority_queue.h"

#include "tests/support/heap_exhaustion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The links must stay the first member, because the helpers cast an r0listnode pointer straight to
// a TestNode pointer.
struct TestNode {
    r0listnode links;
    int id;
};

// Match callback for R0ListFind: the key points to an int, and 1 means a match.
int32_t MatchId(const r0listnode* node, const void* key) {
    return reinterpret_cast<const TestNode*>(node)->id == *static_cast<const int*>(key) ? 1 : 0;
}

std::vector<int> ForwardIds(const R0List& list) {
    std::vector<int> ids;
    for (r0listnode* n = list.head; n != nullptr; n = n->next)
        ids.push_back(reinterpret_cast<TestNode*>(n)->id);
    return ids;
}

// Follows prev from the tail. Only when this gives the exact reverse of ForwardIds do both link
// directions agree.
std::vector<int> BackwardIds(const R0List& list) {
    std::vector<int> ids;
    for (r0listnode* n = list.tail; n != nullptr; n = n->prev)
        ids.push_back(reinterpret_cast<TestNode*>(n)->id);
    return ids;
}

TEST(R0List, InsertAndRemoveKeepBothDirectionsConsistent) {
    R0List list;
    ASSERT_EQ(0, R0ListInit(&list));
    TestNode a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4}, e{{}, 5};
    R0ListAddTail(&list, &b.links);                // 2
    R0ListAddHead(&list, &a.links);                // 1 2
    R0ListAddTail(&list, &d.links);                // 1 2 4
    // The node already in the list comes first, the new one second.
    R0ListInsertBefore(&list, &d.links, &c.links); // 1 2 3 4
    // Here d is the tail, so the insert must also move list.tail to e, where the backward walk
    // starts.
    R0ListInsertAfter(&list, &d.links, &e.links);  // 1 2 3 4 5
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), ForwardIds(list));
    EXPECT_EQ((std::vector<int>{5, 4, 3, 2, 1}), BackwardIds(list));
    EXPECT_EQ(5u, list.count);

    R0ListRemove(&list, &a.links); // head
    R0ListRemove(&list, &e.links); // tail
    R0ListRemove(&list, &c.links); // middle
    EXPECT_EQ((std::vector<int>{2, 4}), ForwardIds(list));
    EXPECT_EQ((std::vector<int>{4, 2}), BackwardIds(list));
    EXPECT_EQ(2u, list.count);
    // A removed node must not keep pointing into the list; c sat in the middle, so both its links
    // were set before.
    EXPECT_EQ(nullptr, c.links.next);
    EXPECT_EQ(nullptr, c.links.prev);

    R0ListRemove(&list, &b.links);
    R0ListRemove(&list, &d.links);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    EXPECT_EQ(0u, list.count);
}

// Counts the steps of a walk through a node whose links were poisoned on the
// side the walk must not use.
TEST(R0List, GetAtWalksFromTheNearerEnd) {
    R0List list;
    R0ListInit(&list);
    TestNode nodes[4] = {{{}, 0}, {{}, 1}, {{}, 2}, {{}, 3}};
    for (TestNode& n : nodes)
        R0ListAddTail(&list, &n.links);

    struct Case {
        uint32_t index;
        int32_t result;
        int id; // -1: null node
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, -1, -1}, {100, -1, -1}};
    for (const Case& c : cases) {
        // Starts out non-null, so the null expected for indexes 4 and 100 proves that a failed
        // call clears the result.
        r0listnode* found = &nodes[0].links;
        EXPECT_EQ(c.result, R0ListGetAt(&list, c.index, &found)) << c.index;
        if (c.id < 0)
            EXPECT_EQ(nullptr, found) << c.index;
        else
            EXPECT_EQ(&nodes[c.id].links, found) << c.index;
    }

    // Index 1 is reached from the head, index 2 (the midpoint) from the tail:
    // cut the links each walk must not need.
    r0listnode* savedPrev = nodes[1].links.prev;
    nodes[2].links.prev = nullptr; // a walk from the tail to index 1 would fail
    r0listnode* found = nullptr;
    EXPECT_EQ(0, R0ListGetAt(&list, 1, &found));
    EXPECT_EQ(&nodes[1].links, found);
    // Mended before the next cut, so each check runs with a single broken link.
    nodes[2].links.prev = &nodes[1].links;
    nodes[1].links.next = nullptr; // a walk from the head to index 2 would fail
    // One step back from node 3 gives node 2 without reading the cut link.
    EXPECT_EQ(0, R0ListGetAt(&list, 2, &found));
    EXPECT_EQ(&nodes[2].links, found);
    nodes[1].links.next = &nodes[2].links;
    nodes[1].links.prev = savedPrev;
}

TEST(R0List, FindAndRemoveAt) {
    R0List list;
    R0ListInit(&list);
    TestNode nodes[3] = {{{}, 7}, {{}, 8}, {{}, 7}};
    for (TestNode& n : nodes)
        R0ListAddTail(&list, &n.links);

    int key = 7;
    r0listnode* found = nullptr;
    EXPECT_EQ(0, R0ListFind(&list, &key, MatchId, &found));
    EXPECT_EQ(&nodes[0].links, found);
    key = 9;
    EXPECT_EQ(-1, R0ListFind(&list, &key, MatchId, &found));
    // The result pointer may be null when only the return code matters.
    EXPECT_EQ(0, R0ListFind(&list, &nodes[1].id, MatchId, nullptr));

    EXPECT_EQ(0, R0ListRemoveAt(&list, 1, &found));
    EXPECT_EQ(&nodes[1].links, found);
    EXPECT_EQ((std::vector<int>{7, 7}), ForwardIds(list));
    // Two nodes are left, so index 2 is one past the end; the call must fail and clear the node
    // found earlier.
    EXPECT_EQ(-1, R0ListRemoveAt(&list, 2, &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(2u, list.count);
}

template <typename T> std::vector<T> Values(const UtList<T>& list) {
    std::vector<T> values;
    for (const T& v : list)
        values.push_back(v);
    return values;
}

// Remove takes the first equal value, so passing the front value takes off the front node even
// when duplicates follow. The front is read afresh on each turn because the previous node is gone.
template <typename T> void Drain(UtList<T>& list) {
    while (list.GetCount() != 0)
        list.Remove(*list.begin());
}

TEST(UtList, PrependAndAppendOrder) {
    int a = 1, b = 2, c = 3;
    UtList<int*> pre;
    // Each value goes in front of the earlier ones, so the order comes out reversed.
    for (int* p : {&a, &b, &c})
        EXPECT_EQ(0, pre.Prepend(p));
    EXPECT_EQ((std::vector<int*>{&c, &b, &a}), Values(pre));

    UtList<int*> app;
    EXPECT_EQ(0, app.Append(&a));
    // Placed between two Append calls to show that PushBack adds at the same end.
    EXPECT_EQ(0, app.PushBack(&b));
    EXPECT_EQ(0, app.Append(&c));
    EXPECT_EQ((std::vector<int*>{&a, &b, &c}), Values(app));
    EXPECT_EQ(3u, app.GetCount());
    Drain(pre);
    Drain(app);
}

TEST(UtList, RemoveTakesOnlyTheFirstEqualValue) {
    UtList<std::string> list;
    for (const char* s : {"x", "y", "x", "z"})
        list.Append(s);
    EXPECT_EQ(0, list.Remove("x"));
    EXPECT_EQ((std::vector<std::string>{"y", "x", "z"}), Values(list));
    EXPECT_EQ(-1, list.Remove("w"));
    EXPECT_EQ(3u, list.GetCount());
    Drain(list);
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_TRUE(list.begin() == list.end());
}

TEST(UtList, IndexedAccessAndTakingOffEitherEnd) {
    UtList<std::string> list;
    // A marker value: failed calls on the empty list must leave the output alone, unlike
    // R0ListGetAt, which nulls its result.
    std::string out = "untouched";
    EXPECT_EQ(-1, list.GetAt(0, &out));
    EXPECT_EQ(-1, list.RemoveHead(&out));
    EXPECT_EQ(-1, list.RemoveTail(&out));
    EXPECT_EQ("untouched", out);
    for (const char* s : {"a", "b", "c", "b", "e"})
        list.Append(s);
    // Walked from either end: every index, and one past the last.
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(0, list.GetAt(i, &out));
        EXPECT_EQ(std::string(1, "abcbe"[i]), out);
    }
    EXPECT_EQ(-1, list.GetAt(5, &out));
    // The list holds "b" at 1 and 3, and the first position wins.
    EXPECT_EQ(1, list.IndexOf("b"));
    EXPECT_EQ(4, list.IndexOf("e"));
    EXPECT_EQ(-1, list.IndexOf("z"));
    ASSERT_EQ(0, list.RemoveHead(&out));
    EXPECT_EQ("a", out);
    ASSERT_EQ(0, list.RemoveTail(&out));
    EXPECT_EQ("e", out);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "b"}), Values(list));
    // Takes off the three remaining values and stops when the empty list returns a nonzero code.
    while (list.RemoveTail(&out) == 0) {
    }
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_TRUE(list.begin() == list.end());
}

TEST(UtList, FailedNodeAllocationLeavesTheListUnchanged) {
    int a = 1, b = 2;
    UtList<int*> list;
    ASSERT_EQ(0, list.Append(&a));
    // Only the two inserts run without memory. The contents are compared afterwards, since
    // building the vector needs an allocation of its own.
    WithoutMemory([&] {
        EXPECT_EQ(-4, list.Append(&b));
        EXPECT_EQ(-4, list.Prepend(&b));
    });
    EXPECT_EQ((std::vector<int*>{&a}), Values(list));
    Drain(list);
}

struct KeyedRecord {
    uint32_t key;
    int payload;
};

TEST(UtList, KeyedLookupsFindTheFirstMatchingRecord) {
    KeyedRecord r1{0x11, 1}, r2{0x22, 2}, r3{0x22, 3};
    int v1 = 0, v2 = 0, v3 = 0;
    UtKeyedList list;
    // Each element pairs a value pointer with a record pointer, and the key is looked up in the
    // record.
    list.Append({&v1, &r1});
    list.Append({&v2, &r2});
    list.Append({&v3, &r3});

    // Both r2 and r3 carry 0x22; r2 was appended first, so the lookups must give r2 and v2.
    UtKeyedList::Node* node = UtListFindNodeByKey(list, 0x22);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(&r2, node->value.entry);
    EXPECT_EQ(&v2, UtListFindValueByKey(list, 0x22));
    EXPECT_EQ(&r1, UtListFindEntryByKey(list, 0x11));
    EXPECT_EQ(nullptr, UtListFindNodeByKey(list, 0x33));
    EXPECT_EQ(nullptr, UtListFindValueByKey(list, 0x33));
    EXPECT_EQ(nullptr, UtListFindEntryByKey(list, 0x33));
    Drain(list);
}

TEST(UtArray, AtPastTheCapacityLandsOnTheLastSlot) {
    int obj = 0;
    UtArray<int*, 256, 1> array;
    EXPECT_EQ(256u, array.GetCapacity());
    EXPECT_EQ(0, array.Add(&obj));
    // Index 300 is clamped to 255, the last slot, and the count grows from 1 to 256 to cover it.
    // Item 0 must survive this.
    int*& slot = array.At(300);
    EXPECT_EQ(&array.GetData()[255], &slot);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(256u, array.GetCount());
    EXPECT_EQ(&obj, array.At(0));
    // The count already equals the capacity, so the add is refused and changes nothing.
    EXPECT_EQ(-6, array.Add(&obj));
    EXPECT_EQ(256u, array.GetCount());
}

// Without the reset flag the slots start out as they were built; access past
// the count must still never hand out what was there.
TEST(UtArray, AtResetsTheSlotsItExposes) {
    alignas(UtArray<uint32_t, 8, 0>) unsigned char storage[sizeof(UtArray<uint32_t, 8, 0>)];
    // Fills the raw storage with a nonzero pattern before construction, so a slot exposed without
    // a reset would not read as 0.
    std::memset(storage, 0xAB, sizeof storage);
    auto* array = new (storage) UtArray<uint32_t, 8, 0>();
    EXPECT_EQ(0, array->Add(5));
    // With one item stored, At(3) raises the count to 4 and must zero slots 1, 2 and 3, not just
    // the one asked for.
    EXPECT_EQ(0u, array->At(3));
    EXPECT_EQ(4u, array->GetCount());
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_EQ(0u, array->GetData()[i]) << i;
    EXPECT_EQ(5u, array->At(0));

    // Slots left behind by RemoveAt are reset too when exposed again.
    array->At(1) = 9;
    // The items 5, 9, 0, 0 become 9, 0, 0 with a count of 3, so the next At(3) exposes the fourth
    // slot again.
    EXPECT_EQ(0, array->RemoveAt(0));
    EXPECT_EQ(3u, array->GetCount());
    EXPECT_EQ(0u, array->At(3));
    // An object built by placement new in local storage needs its destructor called by hand.
    array->~UtArray();
}

TEST(UtArray, RemoveAtKeepsOrderAndRefusesPastTheCount) {
    UtArray<uint32_t, 8, 0> array;
    for (uint32_t v : {10u, 20u, 30u, 40u})
        array.Add(v);
    // Four items make 0 to 3 the valid indexes, so 4 is refused.
    EXPECT_EQ(-6, array.RemoveAt(4));
    EXPECT_EQ(0, array.RemoveAt(3)); // the last
    // The remaining items close the gap: 20 moves to slot 0 and 30 to slot 1.
    EXPECT_EQ(0, array.RemoveAt(0));
    ASSERT_EQ(2u, array.GetCount());
    EXPECT_EQ(20u, array.GetData()[0]);
    EXPECT_EQ(30u, array.GetData()[1]);

    array.Clear();
    EXPECT_EQ(0u, array.GetCount());
    // Looks at all eight slots, past the count too, since Clear must also reset the storage.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(0u, array.GetData()[i]) << i;
}

// Keeps a running balance of constructions and destructions in alive. Assignment leaves it
// unchanged because no object begins or ends there, and the default value 7 marks a freshly built
// element.
struct Counted {
    static int alive;
    int value = 7;
    Counted() { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(UtDynamicArray, ConstructsAndDestroysItsElements) {
    // The counter is static, so it is reset before the array is built.
    Counted::alive = 0;
    {
        UtDynamicArray<Counted, 1, 0> array(8);
        EXPECT_EQ(8u, array.GetCapacity());
        EXPECT_EQ(0u, array.GetCount());
        EXPECT_EQ(9, Counted::alive); // eight items and the scratch element
        EXPECT_EQ(7, array.At(3).value);
        EXPECT_EQ(4u, array.GetCount());
    }
    // The array left scope above, so all nine objects must have been destroyed exactly once.
    EXPECT_EQ(0, Counted::alive);
}

TEST(UtDynamicArray, CountStaysWithinTheCapacity) {
    UtDynamicArray<uint32_t> array(8);
    EXPECT_EQ(-6, array.SetCount(9));
    EXPECT_EQ(0u, array.GetCount());
    EXPECT_EQ(0, array.SetCount(8));
    EXPECT_EQ(8u, array.GetCount());
    // Shrinking to 2 lets the next At(5) grow the count again, to 6.
    EXPECT_EQ(0, array.SetCount(2));
    EXPECT_EQ(0u, array.At(5)); // value-initialised at construction
    EXPECT_EQ(6u, array.GetCount());
    // The index is clamped to 7, so the count becomes 8 and the 42 is read back from the last
    // slot.
    array.At(100) = 42;
    EXPECT_EQ(8u, array.GetCount());
    EXPECT_EQ(42u, array.At(7));
}

TEST(UtDynamicArray, FailedAllocationLeavesCapacityZero) {
    // 2^31 eight-byte items do not fit a heap block at all.
    UtDynamicArray<uint64_t> array(0x80000000u);
    EXPECT_EQ(0u, array.GetCapacity());
    EXPECT_EQ(-6, array.SetCount(1));
    // With no slots, At hands out one scratch element for every index. It can be written to, yet
    // the count stays 0.
    uint64_t& scratch = array.At(5);
    scratch = 1;
    EXPECT_EQ(&scratch, &array.At(0));
    EXPECT_EQ(0u, array.GetCount());

    WithoutMemory([] {
        UtDynamicArray<uint32_t> unallocated(8);
        EXPECT_EQ(0u, unallocated.GetCapacity());
        EXPECT_EQ(0u, unallocated.At(3));
        EXPECT_EQ(0u, unallocated.GetCount());
    });

    // A requested capacity of zero behaves like the failed allocation: At still gives a readable
    // element.
    UtDynamicArray<uint64_t> empty(0);
    EXPECT_EQ(0u, empty.GetCapacity());
    EXPECT_EQ(0u, empty.At(0));
}

// Serves only as the queue's template argument; no item is built or queued here.
struct QueueItem {
    QueueItem* prev;
    QueueItem* next;
    uint16_t priority;
    const void* queue;
};

// Derives from the queue to reach its internal state, which the test inspects directly.
class TestQueue : public UtPriorityQueue<QueueItem, 64> {
  public:
    // Empty means more than a zero count: every level head is null and the cursor is back at level
    // 0 with no item.
    bool IsEmptyLayout() const {
        for (QueueItem* head : m_heads)
            if (head != nullptr)
                return false;
        return m_count == 0 && m_cursorLevel == 0 && m_cursor == nullptr;
    }
};

TEST(UtPriorityQueue, StartsEmpty) {
    TestQueue queue;
    EXPECT_TRUE(queue.IsEmptyLayout());
    EXPECT_EQ(0u, queue.GetCount());
    // The level count comes from the template argument and is asked of the class, without an
    // object.
    EXPECT_EQ(64u, TestQueue::GetLevelCount());
}

} // namespace
