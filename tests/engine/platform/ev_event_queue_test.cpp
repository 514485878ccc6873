/*
 * Checks the event queue and its manager with objects that log their names as they update, so a
 * walk's order can be compared as a list. The fixture resets the host clock and the manager before
 * a test, and its walk helper moves the clock, ticks the manager and updates one queue, which
 * together make one frame. Objects can act from inside their own update, which is how removal,
 * death, moves and deletion during a walk are provoked. The queue has one internal cursor, so code
 * that iterates inside another iteration has to save and restore it.
 */
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_order;
// Kept outside the objects because killed ones are deleted before a test could read their own
// count. SetUp does not clear it, so a test that reads it zeroes it first.
int g_kills = 0;

// An object that records its updates and can act during them.
class TestObject : public ObBase {
  public:
    explicit TestObject(std::string name, uint16_t level = 0, int32_t result = 0)
        : name(std::move(name)), result(result) {
        // The level picks the bucket: 0 is walked first and 63, the highest used here, after the
        // others.
        priority = level;
    }
    int32_t Update(uint32_t) override {
        // Logged before the callback, so an object that removes or kills itself still shows that
        // it was updated.
        g_order.push_back(name);
        if (onUpdate)
            onUpdate();
        // Reads a member after the callback has run, so a callback may unlink or kill its object
        // but must not delete it.
        return result;
    }
    int32_t Kill() override {
        // Counted before the base call, because the Kill made by the queue's removal destroys the
        // object.
        ++kills;
        ++g_kills;
        return ObBase::Kill();
    }
    std::string name;
    int32_t result;
    int32_t kills = 0;
    std::function<void()> onUpdate;
};

class EvEventQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostClockReset();
        R0ClockReset();
        EvEventManager::Init(nullptr, 0, 0);
        g_order.clear();
    }
    // A test that stops early at a failed ASSERT may leave heap 1 current; this puts the thread
    // back on heap 0 for the next one.
    void TearDown() override { R0MemSetCurrentHeap(0); }
    // One frame's walk with the clock moved on.
    int32_t Walk(EvEventQueue* queue) {
        // Both steps are needed for a new frame. An object is updated once per frame, so a second
        // UpdateObjects without them skips what has already run.
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        return EvEventQueue::UpdateObjects(queue, 0);
    }
    // Lists the queue without updating anything. It rewinds and uses up the queue's own cursor,
    // and the cast holds only while the queue contains nothing but TestObject.
    std::vector<std::string> Names(EvEventQueue* queue) {
        std::vector<std::string> names;
        queue->Reset();
        ObBase* o = nullptr;
        while (queue->Next(&o) == 0)
            names.push_back(static_cast<TestObject*>(o)->name);
        return names;
    }
};
} // namespace

TEST_F(EvEventQueueTest, UpdatesInPriorityOrderNewestFirstWithinABucket) {
    EvEventQueue queue;
    // a and c share bucket 5. c is added later and goes in front, so the expected order is b0, c5,
    // a5, d63.
    TestObject a("a5", 5), b("b0", 0), c("c5", 5), d("d63", 63);
    for (ObBase* o : std::initializer_list<ObBase*>{&a, &b, &c, &d})
        EXPECT_EQ(queue.AddObject(o), 1000);
    EXPECT_EQ(queue.GetCount(), 4u);
    EXPECT_EQ(Walk(&queue), 0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"b0", "c5", "a5", "d63"}));
    EXPECT_EQ(EvEventManager::Frame()->objectsUpdated, 4u);
}

TEST_F(EvEventQueueTest, NextAndRemoveAllEndWithMinusFiveAndUnlinkEverything) {
    EvEventQueue queue;
    TestObject marker("marker");
    ObBase* out = &marker;
    queue.Reset();
    // The marker makes the null visible: at the end Next clears the output instead of leaving the
    // old pointer in it.
    EXPECT_EQ(queue.Next(&out), -5);
    EXPECT_EQ(out, nullptr);
    TestObject a("a", 3), b("b", 3);
    queue.AddObject(&a);
    queue.AddObject(&b);
    // RemoveAll reports -5, the same code that ends a walk, so here it means that nothing is left
    // and not that the call failed.
    EXPECT_EQ(queue.RemoveAll(), -5);
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(a.queue, nullptr);
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(queue.Insert(&a), 0); // free to be queued again
}

TEST_F(EvEventQueueTest, RemovingAnObjectOfAnotherQueueChangesNothing) {
    EvEventQueue first, second;
    TestObject a("a", 1), b("b", 1), c("c", 2);
    first.AddObject(&a);
    // Added last, b heads bucket 1 and a follows it, which is why the walk of this queue gives b
    // before a.
    first.AddObject(&b);
    second.AddObject(&c);
    // a is its bucket's head in first; second's bucket 1 is empty.
    EXPECT_EQ(second.Remove(&a), -5);
    EXPECT_EQ(second.Remove(&b), -5);
    // The two layers answer differently: Insert and Remove give 0 or -5, while AddObject and
    // RemoveObject give 1000 and 1001, or -1002 and -1001 when refused.
    EXPECT_EQ(second.RemoveObject(&a), -1001);
    EXPECT_EQ(second.GetCount(), 1u);
    EXPECT_EQ(first.GetCount(), 2u);
    // A refused removal must not clear the queued flag, or a would look free while first still
    // links it.
    EXPECT_TRUE(a.flags & OB_FLAG_QUEUED);
    // second is walked first, so c leads the list although its bucket number is higher.
    Walk(&second);
    Walk(&first);
    EXPECT_EQ(g_order, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(first.Insert(&c), -5); // already in second
    EXPECT_EQ(first.RemoveObject(&a), 1001);
    EXPECT_EQ(first.RemoveObject(&a), -1001);
}

TEST_F(EvEventQueueTest, AWalkSurvivesRemovalsOfTheObjectsItVisits) {
    EvEventQueue queue;
    TestObject a("a", 0), b("b", 0), c("c", 1), d("d", 2);
    queue.AddObject(&d);
    queue.AddObject(&c);
    queue.AddObject(&b);
    // Within a bucket the newest comes first, so a goes in after b to be visited before it.
    queue.AddObject(&a);                          // bucket 0: a, b
    a.onUpdate = [&] { queue.RemoveObject(&b); }; // the next one
    c.onUpdate = [&] { queue.RemoveObject(&c); }; // itself
    Walk(&queue);
    // b is gone before its turn and never updates. c removes itself after it was logged, and the
    // walk still finds d.
    EXPECT_EQ(g_order, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(Names(&queue), (std::vector<std::string>{"a", "d"}));
}

TEST_F(EvEventQueueTest, NestedWalkLeavesTheOuterCursorIntact) {
    EvEventQueue queue;
    TestObject a("a", 0), b("b", 1), c("c", 2), d("d", 3);
    for (ObBase* o : std::initializer_list<ObBase*>{&d, &c, &b, &a})
        queue.AddObject(o);
    queue.Reset();
    ObBase* o = nullptr;
    ASSERT_EQ(queue.Next(&o), 0);
    EXPECT_EQ(o, &a);
    {
        EvEventQueue::State saved;
        // The walk has just returned a, so the saved position is the one before b.
        queue.SaveState(&saved);
        EXPECT_EQ(Names(&queue).size(), 4u); // a full inner walk
        // Removal has to correct saved states as well as the queue's live cursor, otherwise the
        // restore would bring back a pointer to b.
        queue.RemoveObject(&b);              // the saved cursor's object leaves
        queue.RestoreState(&saved);
    }
    ASSERT_EQ(queue.Next(&o), 0);
    EXPECT_EQ(o, &c); // moved on past the removed object, not dangling
    // A state that was never restored detaches itself when it goes.
    {
        EvEventQueue::State forgotten;
        queue.SaveState(&forgotten);
    }
    // d is the next object due. Removing it moves every attached cursor, so a state still attached
    // after its scope ended would be written to here.
    queue.RemoveObject(&d);
    EXPECT_EQ(queue.Next(&o), -5);
}

TEST_F(EvEventQueueTest, DoubleQueueingAndNeverQueuedObjectsAreRefused) {
    EvEventManager::Activate();
    TestObject a("a"), never("never");
    never.flags |= OB_FLAG_NEVER_QUEUE;
    EXPECT_EQ(EvEventManager::ActivateObject(&a), 1000);
    EXPECT_EQ(EvEventManager::ActivateObject(&a), -1002);
    EXPECT_EQ(EvEventManager::ActivateObject(&never), -1002);
    EXPECT_EQ(EvEventManager::GetActive()->queue.GetCount(), 1u);
    EXPECT_EQ(EvEventManager::DeactivateObject(&a), 1001);
    EXPECT_EQ(EvEventManager::DeactivateObject(&a), -1001);
    // a was taken out first, so it keeps no links into the manager being forgotten. Without a
    // manager the calls return the ordinary refusal codes.
    EvEventManager::Forget();
    EXPECT_EQ(EvEventManager::ActivateObject(&a), -1002); // no manager
    EXPECT_EQ(EvEventManager::DeactivateObject(&a), -1001);
}

TEST_F(EvEventQueueTest, DeadObjectsLeaveOnTheNextWalkThroughTheirParent) {
    EvEventQueue queue;
    TestObject parent("parent", 0);
    // Killed objects are destroyed, so they live on the heap.
    auto* child = new TestObject("child", 0);
    auto* loner = new TestObject("loner", 1);
    // The parent is queued before the child is attached, and the child then runs right after it in
    // the same bucket.
    queue.AddObject(&parent);
    queue.AddObject(loner);
    EXPECT_EQ(parent.AddChild(child), 1000);
    EXPECT_EQ(parent.AddChild(child), -1002);
    EXPECT_EQ(child->GetParent(), &parent);
    // Kill only marks the object as dead: it stays queued and counted as a child until the next
    // walk takes it out.
    child->onUpdate = [child] { EXPECT_EQ(child->Kill(), 1000); };
    loner->onUpdate = [loner] { EXPECT_EQ(loner->Kill(), 1000); };
    g_kills = 0;
    Walk(&queue);
    EXPECT_EQ(g_order, (std::vector<std::string>{"parent", "child", "loner"}));
    EXPECT_EQ(parent.GetChildCount(), 1u); // still queued, dead
    g_order.clear();
    // This walk removes both dead objects without updating them and destroys them, so child and
    // loner must not be used afterwards.
    Walk(&queue);
    EXPECT_EQ(g_order, (std::vector<std::string>{"parent"}));
    EXPECT_EQ(parent.GetChildCount(), 0u);
    EXPECT_EQ(g_kills, 4); // each: its own, then the removal's that destroyed it
    EXPECT_EQ(Names(&queue), (std::vector<std::string>{"parent"}));
}

TEST_F(EvEventQueueTest, AnObjectMovedBetweenQueuesUpdatesOncePerFrame) {
    EvEventQueue first, second;
    TestObject mover("mover", 0), later("later", 5);
    first.AddObject(&mover);
    second.AddObject(&later);
    mover.onUpdate = [&] {
        first.RemoveObject(&mover);
        second.AddObject(&mover);
    };
    Walk(&first);
    // Called directly and not through Walk, so the frame is still the one in which mover ran. It
    // now sits in bucket 0 of second but is skipped, and only later is added to the log.
    EXPECT_EQ(EvEventQueue::UpdateObjects(&second, 0), 0); // same frame
    EXPECT_EQ(g_order, (std::vector<std::string>{"mover", "later"}));
    // Otherwise the next update would try the move again.
    mover.onUpdate = nullptr;
    Walk(&second);
    EXPECT_EQ(g_order, (std::vector<std::string>{"mover", "later", "mover", "later"}));
}

TEST_F(EvEventQueueTest, QuitFromAChildStopsTheWholeWalk) {
    EvEventQueue queue;
    TestObject parent("parent", 0), child("child", 0, OB_RESULT_QUIT), after("after", 1),
        failing("failing", 0, -7);
    queue.AddObject(&parent);
    queue.AddObject(&after);
    parent.AddChild(&failing);
    // Children also run newest first, so child, added after failing, returns the quit result
    // before failing gets a turn.
    parent.AddChild(&child);
    EXPECT_EQ(Walk(&queue), OB_RESULT_QUIT);
    EXPECT_EQ(g_order, (std::vector<std::string>{"parent", "child"}));
    EXPECT_EQ(EvEventManager::Frame()->quit, 1);
    // Other negative results do not stop the walk.
    g_order.clear();
    child.result = 0;
    EvEventManager::Frame()->quit = 0;
    failing.result = -7;
    after.result = 3;
    // The results in order are 0, 0, -7 and 3. The -7 is passed over and the walk gives back the 3
    // of the last object.
    EXPECT_EQ(Walk(&queue), 3);
    EXPECT_EQ(g_order, (std::vector<std::string>{"parent", "child", "failing", "after"}));
}

TEST_F(EvEventQueueTest, DestroyedObjectsLeaveTheirQueueAndFreeTheirChildren) {
    EvEventQueue queue;
    TestObject child("child");
    {
        TestObject parent("parent");
        // Locals go in reverse order, so passing is destroyed before parent. child is declared
        // outside and outlives both, which shows that it is detached and not deleted.
        TestObject passing("passing");
        queue.AddObject(&parent);
        queue.AddObject(&passing);
        parent.AddChild(&child);
    }
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.flags & OB_FLAG_QUEUED, 0u);
    EXPECT_EQ(queue.AddObject(&child), 1000);
}

TEST_F(EvEventQueueTest, TheCallingThreadsManagerIsThePendingOneOnItsHeap) {
    EvEventManager::Activate();
    EvEventManager* active = EvEventManager::GetActive();
    ASSERT_NE(active, nullptr);
    // The current heap decides which manager a call means: heap 1 leads to the pending one made
    // there, heap 0 to the active one.
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(EvEventManager::SetupNextLevel(), 0);
    // Only one level can be pending at a time, so a second setup before Activate is refused.
    EXPECT_EQ(EvEventManager::SetupNextLevel(), -2000);
    EvEventManager* pending = EvEventManager::GetPending();
    TestObject loaded("loaded"), running("running");
    EXPECT_EQ(EvEventManager::ActivateObject(&loaded), 1000);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(EvEventManager::ActivateObject(&running), 1000);
    EXPECT_EQ(pending->queue.GetCount(), 1u);
    EXPECT_EQ(active->queue.GetCount(), 1u);
    EXPECT_EQ(EvEventManager::Activate(), 0);
    EXPECT_EQ(EvEventManager::GetActive(), pending);
    EXPECT_EQ(EvEventManager::GetPending(), nullptr);
    // The objects are locals of this test, so they are unlinked before the reset takes away the
    // memory of a queue that holds them.
    active->queue.RemoveAll();
    pending->queue.RemoveAll();
    // The active manager now lives on heap 1: a reset of that heap forgets it,
    // as it does a pending one made there.
    R0MemHeapReset(1);
    EXPECT_EQ(EvEventManager::GetActive(), nullptr);
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(EvEventManager::SetupNextLevel(), 0);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(1);
    EXPECT_EQ(EvEventManager::GetPending(), nullptr);
    EXPECT_EQ(EvEventManager::ActivateObject(&running), -1002); // no manager left
}

TEST_F(EvEventQueueTest, CreatingAnActiveObjectOfAMissingResourceFails) {
    EvEventManager::Activate();
    TestObject marker("marker");
    ObBase* made = &marker;
    EXPECT_EQ(EvEventManager::CreateActiveObject(0x1234, nullptr, 7, &made), -3008);
    // The output starts non-null to show that a failed creation clears it.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(EvEventManager::GetActive()->queue.GetCount(), 0u);
}

// Deletes itself in its update.
class SelfDeleting : public ObBase {
  public:
    int32_t Update(uint32_t) override {
        g_order.push_back("doomed");
        delete this;
        // A constant, because after the delete no member may be read.
        return 0;
    }
};

TEST_F(EvEventQueueTest, AnObjectDestroyedInItsOwnUpdateIsLeftAlone) {
    EvEventQueue queue;
    TestObject after("after", 1);
    auto* doomed = new SelfDeleting;
    TestObject child("child");
    // The child is attached before its parent is queued. It never updates, since the parent's
    // destructor detaches it first.
    doomed->AddChild(&child);
    queue.AddObject(doomed);
    queue.AddObject(&after);
    // Once doomed is deleted the walk can read neither its links nor its flags, yet it must still
    // reach after.
    EXPECT_EQ(Walk(&queue), 0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"doomed", "after"}));
    EXPECT_EQ(Names(&queue), (std::vector<std::string>{"after"}));
    EXPECT_EQ(child.GetParent(), nullptr);
}
