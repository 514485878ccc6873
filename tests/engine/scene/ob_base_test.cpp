/*
 * Tests scene objects by building small trees, running frames over them and checking what the
 * objects' procedures logged. A case fills g_codes, gives an object a procedure list, activates it
 * and calls Frame(); the procedures append to g_log, and the codes they return decide where the
 * list stands in the next frame. Deaths are counted through a kill callback, and objects that may
 * be gone are looked up by an ID or handle read beforehand. The log, the codes and the other
 * globals are shared by the tests, so the fixture's SetUp clears the log and codes before each
 * one.
 */
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_ref.h"
#include "tests/engine/scene/scene_test_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Procedures that log their name and answer the code the case gives them.
std::vector<std::string> g_log;
int32_t g_codes[4];
// The index picks both the letter and the answer: Procedure<2> logs "C" and returns g_codes[2].
template <int I> int32_t Procedure(ObBase*, uint32_t) {
    g_log.push_back(std::string(1, char('A' + I)));
    return g_codes[I];
}
// The nullptr ends a list. kOther logs "D", a letter kList cannot produce, so the log shows which
// list ran.
const ObjectBehaviour kList[] = {Procedure<0>, Procedure<1>, Procedure<2>, nullptr};
const ObjectBehaviour kOther[] = {Procedure<3>, nullptr};

class ObBaseTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_log.clear();
        std::memset(g_codes, 0, sizeof g_codes);
        kills = 0;
        // CountKill is static and gets no pointer to the fixture, so it finds the counter through
        // s_test. Each test has a new fixture object, so the pointer must be set again here before
        // anything is killed.
        s_test = this;
    }
    static void CountKill(ObBase*, int32_t) { ++s_test->kills; }
    // The names the procedures logged in each of `frames` frames.
    std::vector<std::string> Frames(int frames) {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            // Clearing before each frame keeps the frames' names apart. It also means that g_log
            // holds just the last frame's names afterwards.
            g_log.clear();
            Frame();
            std::string names;
            for (const std::string& n : g_log)
                names += n;
            out.push_back(names);
        }
        return out;
    }

    int kills = 0;
    static ObBaseTest* s_test;
};
ObBaseTest* ObBaseTest::s_test = nullptr;

// In the first case A's 1101 lets B run in the same frame, B's 0 ends that frame, C runs in the
// second, and the last two frames find the list at its end. With {1101, 1102, 0} A is logged again
// in every frame, which tells a restart (1102) from 1104, which stays on the same procedure.
TEST_F(ObBaseTest, BehaviourCodesSteerTheListAcrossFrames) {
    struct Case {
        int32_t codes[3];
        std::vector<std::string> frames;
        int32_t firstResult;
    } cases[] = {
        // A continues, B ends the frame; the list end is reached in frame 2.
        {{1101, 0, 0}, {"AB", "C", "", ""}, 0},
        {{1101, 1101, 0}, {"ABC", "", "", ""}, 0},
        {{1104, 0, 0}, {"A", "A", "A", "A"}, 0},
        // A restart runs the list from its first procedure in the next frame.
        {{1101, 1102, 0}, {"AB", "AB", "AB", "AB"}, 0},
        {{1102, 0, 0}, {"A", "A", "A", "A"}, 0},
        // An unknown code ends the frame like 0.
        {{7, 1101, 0}, {"A", "BC", "", ""}, 0},
        // A stop quits; the list goes on from the next procedure.
        {{1199, 0, 0}, {"A", "B", "C", ""}, -2001},
    };
    for (const Case& c : cases) {
        std::memcpy(g_codes, c.codes, sizeof c.codes);
        ObBase* object = Base();
        ASSERT_NE(object, nullptr);
        object->SetBehaviourList(kList);
        ASSERT_EQ(EvEventManager::ActivateObject(object), 1000);
        // Frames() leaves the previous case's last names behind; after {1104, 0, 0} that would be
        // a stale "A".
        g_log.clear();
        EXPECT_EQ(Frame(), c.firstResult) << c.codes[0];
        // The first frame is run by hand because its result is checked too. Its names are joined
        // into one entry, "" if nothing ran, so that got lines up with the four strings of the
        // case.
        std::vector<std::string> got{g_log.empty() ? "" : g_log[0]};
        for (size_t i = 1; i < g_log.size(); ++i)
            got[0] += g_log[i];
        for (const std::string& f : Frames(3))
            got.push_back(f);
        EXPECT_EQ(got, c.frames) << c.codes[0] << " " << c.codes[1];
        // Kill of a queued object waits for the next walk, so the object is deactivated first and
        // does not linger into the next case's frame.
        EvEventManager::DeactivateObject(object);
        object->Kill();
    }
}

// Lower priorities are walked first and `later` is moved to 9, so the missing "D" shows that the
// stop ended the walk before reaching it.
TEST_F(ObBaseTest, StopMakesTheUpdateQuitAndEndsTheWalk) {
    g_codes[0] = 1199;
    ObBase* stopper = Base();
    ObBase* later = Base();
    stopper->SetBehaviourList(kList);
    later->SetBehaviourList(kOther);
    ASSERT_EQ(later->SetPriority(9), 0);
    EvEventManager::ActivateObject(stopper);
    EvEventManager::ActivateObject(later);
    EXPECT_EQ(Frame(), -2001);
    EXPECT_EQ(g_log, (std::vector<std::string>{"A"}));
    EXPECT_EQ(EvEventManager::Frame()->quit, 1);
    // After a stop the list stands at B, which would answer 0. Rewinding brings A and its 1199
    // back, so that Update itself is seen to return the stop result.
    stopper->RewindBehaviourList();
    EXPECT_EQ(stopper->Update(0), -2001);
}

// Procedures acting on their own object.
ObBase* g_replacement = nullptr;
// The 1101 asks for the next procedure, yet the case expects no "B": a dead object's list does not
// go on. The object stays queued and is removed by the next walk.
int32_t KillAndGoOn(ObBase* o, uint32_t) {
    g_log.push_back("kill");
    EXPECT_EQ(o->Kill(), 1000);
    return 1101;
}
// Once the dead object has left its parent no later walk would find it there, so it is expected to
// be gone when the first walk ends. The object must still outlast this call, as it is inside its
// own update.
int32_t KillAndLeaveParent(ObBase* o, uint32_t) {
    g_log.push_back("kill");
    EXPECT_EQ(o->Kill(), 1000);
    EXPECT_EQ(o->SetParent(nullptr), 1002);
    return 1101;
}
int32_t KillAndDeactivate(ObBase* o, uint32_t) {
    g_log.push_back("kill");
    EXPECT_EQ(o->Kill(), 1000);
    EXPECT_EQ(EvEventManager::DeactivateObject(o), 1002);
    EXPECT_EQ(o->Kill(), 1000); // still inside its update
    return 1101;
}
// With the list taken away, 1101 has nothing to go on to and the log ends at "take".
int32_t TakeList(ObBase* o, uint32_t) {
    g_log.push_back("take");
    const ObjectBehaviour* taken = nullptr;
    o->TakeBehaviourList(&taken);
    EXPECT_NE(taken, nullptr);
    return 1101;
}
// The 1101 goes on at the head of the new list in the same frame, giving "replace", "D"; the rest
// of the old list is dropped.
int32_t ReplaceList(ObBase* o, uint32_t) {
    g_log.push_back("replace");
    o->SetBehaviourList(kOther);
    return 1101;
}

TEST_F(ObBaseTest, AProcedureMayKillItsObjectOrTakeOrReplaceItsList) {
    struct Case {
        ObjectBehaviour first;
        bool asChild;
        std::vector<std::string> log;
        // False where the procedure also takes its object out of the queue or parent; a killed
        // object that stays in place lives until the second walk.
        bool aliveAfterFirstWalk;
    } cases[] = {
        {KillAndGoOn, false, {"kill"}, true},         {KillAndLeaveParent, true, {"kill"}, false},
        {KillAndDeactivate, false, {"kill"}, false},  {TakeList, false, {"take"}, true},
        {ReplaceList, false, {"replace", "D"}, true},
    };
    for (const Case& c : cases) {
        g_codes[1] = 1101;
        // Procedure<1> is the witness: a "B" in the log would mean that the old list went on after
        // its first procedure.
        const ObjectBehaviour list[] = {c.first, Procedure<1>, nullptr};
        ObBase* object = Base();
        ObBase* parent = Base();
        object->SetBehaviourList(list);
        object->SetKillCallback(CountKill);
        EvEventManager::ActivateObject(parent);
        if (c.asChild)
            ASSERT_EQ(parent->AddChild(object), 1000);
        else
            EvEventManager::ActivateObject(object);
        // Read while the object exists. After a kill the pointer may dangle, so the later checks
        // use the ID and handle.
        const int32_t id = object->GetID();
        const uint32_t handle = R0HandleCreateObject(object);
        kills = 0;
        g_log.clear();
        Frame();
        EXPECT_EQ(g_log, c.log) << c.log[0];
        EXPECT_EQ(Exists(id), c.aliveAfterFirstWalk) << c.log[0];
        Frame();
        const bool killed = c.log[0] == "kill";
        EXPECT_EQ(Exists(id), !killed) << c.log[0];
        EXPECT_EQ(kills, killed ? 1 : 0) << c.log[0];
        EXPECT_EQ(R0HandleResolveObject(handle) == nullptr, killed);
        // Only the survivors may be cleaned up through the pointer.
        if (!killed) {
            EvEventManager::DeactivateObject(object);
            object->Kill();
        }
        EvEventManager::DeactivateObject(parent);
        parent->Kill();
    }
}

// Kill answers 1000 when it merely marks a queued object dead. Until the next walk the ID still
// finds the object and the callback has not run; a second Kill changes nothing, and the callback
// runs once, at the removal.
TEST_F(ObBaseTest, KillOfAQueuedObjectWaitsForTheNextWalk) {
    ObBase* object = Base();
    object->SetKillCallback(CountKill);
    EvEventManager::ActivateObject(object);
    const int32_t id = object->GetID();
    const uint32_t handle = R0HandleCreateObject(object);
    EXPECT_EQ(object->Kill(), 1000);
    EXPECT_EQ(object->Kill(), 1000);
    EXPECT_TRUE(object->GetFlags() & OB_FLAG_DEAD);
    EXPECT_EQ(RsResourceManager::GetObject(id), object);
    EXPECT_EQ(kills, 0);
    Frame();
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(R0HandleResolveObject(handle), nullptr);
    EXPECT_EQ(kills, 1);
}

// Without a queue there is no walk to wait for: Kill answers 0 and the whole subtree is gone on
// return, with one callback for each of the three objects.
TEST_F(ObBaseTest, KillingAnUnqueuedParentDestroysItsSubtree) {
    ObBase* root = Base();
    ObBase* child = Base();
    ObBase* grandchild = Base();
    ASSERT_EQ(root->AddChild(child), 1000);
    ASSERT_EQ(child->AddChild(grandchild), 1000);
    for (ObBase* o : {root, child, grandchild})
        o->SetKillCallback(CountKill);
    const int32_t ids[] = {root->GetID(), child->GetID(), grandchild->GetID()};
    EXPECT_EQ(root->Kill(), 0);
    EXPECT_EQ(kills, 3);
    for (int32_t id : ids)
        EXPECT_FALSE(Exists(id));
}

// Discarding through the resource manager must also take the children along. Exactly 3 callbacks
// rule out both a forgotten child and one freed twice.
TEST_F(ObBaseTest, DiscardingAParentFreesItAndItsChildrenOnce) {
    ObBase* parent = Base();
    ObBase* a = Base();
    ObBase* b = Base();
    parent->AddChild(a);
    parent->AddChild(b);
    for (ObBase* o : {parent, a, b})
        o->SetKillCallback(CountKill);
    const int32_t ids[] = {parent->GetID(), a->GetID(), b->GetID()};
    RsResourceManager::DiscardObject(parent);
    EXPECT_EQ(kills, 3);
    for (int32_t id : ids)
        EXPECT_FALSE(Exists(id));
}

TEST_F(ObBaseTest, TreeOperationsRefuseBadArgumentsAndKeepTheTree) {
    ObBase* root = Base();
    ObBase* child = Base();
    ObBase* grandchild = Base();
    ObBase* other = Base();
    ASSERT_EQ(root->AddChild(child), 1000);
    ASSERT_EQ(child->AddChild(grandchild), 1000);
    EXPECT_EQ(other->AddChild(child), -1002); // has a parent
    EXPECT_EQ(root->AddChild(nullptr), -3);
    EXPECT_EQ(root->AddChild(root), -3);
    EXPECT_EQ(grandchild->AddChild(root), -3); // an ancestor
    EXPECT_EQ(child->SetParent(root), -1002);  // the parent it has
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(root->GetChildCount(), 1u);
    // A fresh object answers -3, while `other`, whose AddChild was refused above, answers -1001.
    EXPECT_EQ(Base()->RemoveChild(child), -3);   // no children
    EXPECT_EQ(other->RemoveChild(child), -1001); // not its child
    EXPECT_EQ(child->RemoveChild(root), -1001);
    EXPECT_EQ(root->SetPriority(64), -6);

    EXPECT_TRUE(grandchild->IsDescendantOf(root));
    EXPECT_TRUE(root->IsAncestorOf(grandchild));
    EXPECT_FALSE(root->IsDescendantOf(nullptr));
    EXPECT_EQ(grandchild->IsRelated(root), 1);
    EXPECT_EQ(grandchild->IsRelated(other), 0);
    // This makes `other` a sibling of `child`, so the check that it is unrelated has to come
    // first.
    ASSERT_EQ(root->AddChild(other), 1000);
    EXPECT_EQ(other->IsRelated(child), 1); // siblings

    ObBase* marker = Base();
    // The marker in both entries would expose a partial write: room for 1 with two children must
    // be refused before anything is stored.
    ObBase* array[2] = {marker, marker};
    EXPECT_EQ(root->GetChildren(array, 1), -3);
    EXPECT_EQ(array[0], marker);
    EXPECT_EQ(root->GetChildren(array, 2), 0);
    EXPECT_EQ(array[0], other); // newest first in its bucket
    EXPECT_EQ(array[1], child);
    UtList<ObBase*> list;
    EXPECT_EQ(root->ListChildren(&list), 0);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(marker->GetChildren(array, 0), 0);
    EXPECT_EQ(marker->ListChildren(&list), 0);
}

// SetPriority answers 1000 when it moves an object within its queue and 0 when the value is
// unchanged. A child's own 12 does not affect its effective priority, which follows the parent,
// also when that moves to 30. The top-level count stays 1 because the child is not queued there.
TEST_F(ObBaseTest, PriorityChangesKeepTheObjectWhereItIs) {
    ObBase* parent = Base();
    ObBase* child = Base();
    EvEventManager::ActivateObject(parent);
    parent->AddChild(child);
    EXPECT_EQ(child->SetPriority(12), 1000);
    EXPECT_EQ(child->GetPriority(), 12);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(parent->GetChildCount(), 1u);
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(child->GetEffectivePriority(), parent->GetPriority());
    EXPECT_EQ(parent->SetPriority(30), 1000);
    EXPECT_EQ(EvEventManager::GetActive()->queue.GetCount(), 1u);
    EXPECT_EQ(child->GetEffectivePriority(), 30);
    EXPECT_EQ(child->SetPriority(12), 0); // the same
    parent->Kill();
    EXPECT_EQ(parent->SetPriority(1), -1001); // queued and dead
}

// A child removed from an active parent moves to the top level (1000); one removed from an idle
// parent is left unqueued (1001). The single "A" shows that `a` is updated once per frame after
// the move.
TEST_F(ObBaseTest, AChildLeavingALiveParentGoesOnAtTheTopLevel) {
    g_codes[0] = 1104;
    ObBase* live = Base();
    ObBase* idle = Base();
    ObBase* a = Base();
    ObBase* b = Base();
    a->SetBehaviourList(kList);
    EvEventManager::ActivateObject(live);
    live->AddChild(a);
    idle->AddChild(b);
    EXPECT_TRUE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    EXPECT_EQ(live->RemoveChild(a), 1000);
    EXPECT_EQ(idle->RemoveChild(b), 1001);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(a->IsActive());
    EXPECT_EQ(b->GetFlags() & OB_FLAG_QUEUED, 0u);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A"}));
    // Adopting an active object takes it off the top level.
    EXPECT_EQ(live->AddChild(a), 1000);
    EXPECT_EQ(EvEventManager::GetActive()->queue.GetCount(), 1u);
}

int32_t g_initArgument = 0;
int g_inits = 0;
ObBase* g_initObject = nullptr;
void CountInit(ObBase* object, int32_t argument) {
    ++g_inits;
    g_initArgument = argument;
    g_initObject = object;
}

// Two different frame arguments make the order visible: 77 with a count of 1 means that init ran
// at the first update and not again at 78. Activation alone does not run it.
TEST_F(ObBaseTest, InitRunsOnceAtTheFirstUpdateWithTheFrameArgument) {
    g_inits = 0;
    g_initObject = nullptr;
    ObBase* object = Base();
    object->SetInitCallback(CountInit);
    EvEventManager::ActivateObject(object);
    EXPECT_EQ(g_inits, 0);
    EXPECT_FALSE(object->GetFlags() & OB_FLAG_INITIALISED);
    Frame(77);
    Frame(78);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(g_initArgument, 77);
    EXPECT_EQ(g_initObject, object);
    EXPECT_TRUE(object->GetFlags() & OB_FLAG_INITIALISED);
    EXPECT_TRUE(object->WasUpdatedThisFrame());
}

// Runs a nested walk of its own queue, in which the next object is dead.
int32_t NestedWalk(ObBase* o, uint32_t) {
    g_log.push_back("nested");
    g_replacement->Kill();
    // The queue field is an untyped const pointer, hence the two casts. This walk removes the dead
    // object that the outer walk would visit next, so the outer one must not hold on to it.
    EvEventQueue::UpdateObjects(static_cast<EvEventQueue*>(const_cast<void*>(o->queue)), 0);
    return 0;
}

TEST_F(ObBaseTest, AWalkSurvivesTheRemovalOfItsNextObjectInANestedWalk) {
    ObBase* first = Base();
    ObBase* doomed = Base();
    ObBase* last = Base();
    doomed->SetKillCallback(CountKill);
    const ObjectBehaviour nested[] = {NestedWalk, nullptr};
    first->SetBehaviourList(nested);
    last->SetBehaviourList(kOther);
    // Priorities 0, 1 and 2 fix the walk order, putting `doomed` right after the object that
    // starts the nested walk.
    first->SetPriority(0);
    doomed->SetPriority(1);
    last->SetPriority(2);
    for (ObBase* o : {first, doomed, last})
        EvEventManager::ActivateObject(o);
    g_replacement = doomed;
    const int32_t id = doomed->GetID();
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"nested", "D"})); // last once
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(kills, 1);
}

TEST_F(ObBaseTest, ClassesAndTheTypeKeyComeFromTheRecord) {
    EXPECT_STREQ(ObClassName(OB_BASE), "OB_BASE");
    EXPECT_STREQ(ObClassName(OB_GROUP), "OB_GROUP");
    EXPECT_STREQ(ObClassName(11), "");
    EXPECT_EQ(ObClassMaskBit(OB_CAMERA), 0x80u);
    EXPECT_EQ(ObClassMaskBit(OB_BASE), 0u);
    RsResourceRequest request{RsFourCC("ObFm"), RS_BUILTIN_BASE_ID, nullptr, 0};
    ASSERT_EQ(RsResourceManager::LockResource(&request, nullptr), 0);
    const uint32_t key = 0xBEEF0042u;
    // The key is written at byte 8 of the locked record before Base() makes the object, so
    // GetTypeKey can match it only by taking it from the record.
    std::memcpy(static_cast<uint8_t*>(request.data) + 8, &key, 4);
    ObBase* object = Base();
    EXPECT_EQ(object->GetTypeKey(), key);
    EXPECT_EQ(object->GetClassMask(), 0u);
    EXPECT_EQ(object->GetResourceID(), RS_BUILTIN_BASE_ID & 0xFFFF);
    RsResourceManager::UnlockResource(&request);
}

std::vector<std::string> g_dump;
// The line is copied into a string, so the caller's buffer need not outlive the call.
void CollectDump(const char* line) {
    g_dump.push_back(line);
}

TEST_F(ObBaseTest, TheWalkWritesADumpLinePerUpdatedObjectOnlyWhenOpen) {
    g_dump.clear();
    ObBase* object = Base();
    EvEventManager::ActivateObject(object);
    Frame();
    EXPECT_TRUE(g_dump.empty());
    EvEventQueue::SetObjectDumpSink(CollectDump);
    Frame();
    ASSERT_EQ(g_dump.size(), 1u);
    // With eight hex digits for both numbers the line takes 43 characters and the terminator, so
    // 80 is enough.
    char expected[80];
    std::snprintf(expected, sizeof expected, "# 1,\tOB_BASE,\tType: %x,\tID: %x\n",
                  RS_BUILTIN_BASE_ID, uint32_t(object->GetID()));
    EXPECT_EQ(g_dump[0], expected);
}

TEST_F(ObBaseTest, AnObjectsHandleDiesWithItsOwnHeapNotTheCurrentOne) {
    ObBase* object = Base(); // in the current heap
    const uint32_t own = R0MemGetCurrentHeap();
    // Any heap but the object's own will do: 2 if that is 1, otherwise 1.
    const uint32_t other = own == 1 ? 2 : 1;
    const uint32_t before = R0HandleCountInHeap(other);
    // The reference is made while the other heap is current. The unchanged count there shows that
    // the handle was not charged to it, and so releasing that heap's handles leaves the reference
    // valid.
    R0MemSetCurrentHeap(other);
    ObRef ref(object);
    R0MemSetCurrentHeap(own);
    EXPECT_EQ(R0HandleCountInHeap(other), before);
    R0HandleReleaseHeap(other); // as that heap's reset does
    EXPECT_EQ(ref.Get(), object);
    EXPECT_EQ(ObHandleOf(object), ref.GetHandle());
}

} // namespace
