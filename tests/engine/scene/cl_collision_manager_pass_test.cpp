// The collision manager's passes against touching sphere volumes: the frame
// pass and the immediate object test, the world tests with the sector
// objects, the response protocol and the world query.
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/mp_physics_manager.h"
#include "engine/scene/ob_world_sectors.h"
#include "tests/engine/scene/cl_collision_test_util.h"
#include "tests/support/sector_record_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

int32_t OtherCallback(ClContactResults*) {
    return 0;
}

// ---- The frame pass ----

// How the frame pass answers two touching balls (slot 0 and 1) by which of
// them moves.
TEST_F(ClCollisionManagerTest, FramePassTestsEachMoverAgainstItsPartner) {
    struct Case {
        bool firstMoves, secondMoves;
        uint32_t objectWord;
        std::vector<int> askedFor; // slot of the object whose module was asked, in order
    };
    const Case cases[] = {
        {true, false, 0, {0}},
        {false, true, 0, {1}}, // the still object is the partner
        {true, true, 0, {0, 1}},
        {false, false, 0, {}},
        {true, true, CL_PASS_IMMEDIATE, {}},
        {true, true, CL_PASS_IMMEDIATE | CL_PASS_SWEPT, {}},
    };
    for (const Case& c : cases) {
        ObPosition* balls[2] = {Ball(MpVector3D(0, 0, 0)), Ball(MpVector3D(0.8f, 0, 0))};
        for (int i = 0; i < 2; ++i) {
            balls[i]->SetPhysicsModule(&module);
            if (i == 0 ? c.firstMoves : c.secondMoves)
                balls[i]->flags |= OB_FLAG_COLLIDE_STILL;
        }
        Cache({balls[0], balls[1]});
        module.asked.clear();
        ClCollisionManager::SetObjectFlags(c.objectWord);
        EXPECT_EQ(ClCollisionManager::Frame(false), 0);
        std::vector<int> asked;
        for (const Asked& a : module.asked) {
            EXPECT_FALSE(a.world);
            asked.push_back(a.object == balls[0] ? 0 : 1);
            EXPECT_EQ(a.other, balls[a.object == balls[0] ? 1 : 0]);
            EXPECT_EQ(a.part, -1);
            EXPECT_EQ(a.otherPart, -1);
        }
        EXPECT_EQ(asked, c.askedFor) << c.firstMoves << c.secondMoves << " " << c.objectWord;
        for (int i = 0; i < 2; ++i) {
            const bool touched = std::find(asked.begin(), asked.end(), i) != asked.end();
            EXPECT_EQ((balls[i]->flags & OB_FLAG_CONTACT_OBJECT) != 0, touched);
            EXPECT_EQ(balls[i]->GetLastContact(), touched ? balls[1 - i] : nullptr);
        }
        ClCollisionManager::ClearObjects();
        for (ObPosition* ball : balls)
            ball->Kill();
    }
}

// A response that moves an object the pass has already tested: later tests
// see it where it is now, also when the response first ran an immediate
// test of another object (which looks at every cached object again).
TEST_F(ClCollisionManagerTest, LaterTestsOfThePassSeeWhereAResponseMovedAnObject) {
    for (const bool nested : {false, true}) {
        ObPosition* mover = Ball(MpVector3D(0, 0, 0), 0.5f,
                                 OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL); // slot 0
        ObPosition* moved = Ball(MpVector3D(20, 0, 0));                            // slot 1
        ObPosition* touched = Ball(MpVector3D(0.8f, 0, 0));                        // slot 2
        ObPosition* last = Ball(MpVector3D(-20, 0, 0), 0.5f,
                                OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL); // slot 3
        ObPosition* elsewhere =
            Ball(MpVector3D(0, 40, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
        mover->SetPhysicsModule(&module);
        last->SetPhysicsModule(&module);
        module.answer = MP_HANDLED;
        module.asked.clear();
        bool once = false;
        module.during = [&](ObPosition* object, ObPosition* other) {
            if (object != mover || other != touched || once)
                return;
            once = true;
            if (nested)
                ClCollisionManager::CollideWithObjects(elsewhere);
            Place(moved, MpVector3D(-20.8f, 0, 0)); // now beside the last mover
        };
        Cache({mover, moved, touched, last, elsewhere});
        EXPECT_EQ(ClCollisionManager::Frame(false), 0);
        ASSERT_EQ(module.asked.size(), 2u) << nested;
        EXPECT_EQ(module.asked[0].other, touched);
        EXPECT_EQ(module.asked[1].object, last);
        EXPECT_EQ(module.asked[1].other, moved);
        module.during = nullptr;
        ClCollisionManager::ClearObjects();
        for (ObPosition* ball : {mover, moved, touched, last, elsewhere})
            ball->Kill();
    }
}

TEST_F(ClCollisionManagerTest, RelatedObjectsOneOfThemInheritingNeverCollide) {
    ObPosition* parent =
        Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* child =
        Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* a =
        Ball(MpVector3D(10, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* b =
        Ball(MpVector3D(10.5f, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ASSERT_GE(parent->AttachChildAt(child, MpVector3D(0, 0, 0)), 0);
    a->SetInheritFlag(OB_FLAG_INHERITS);
    b->SetInheritFlag(OB_FLAG_INHERITS);
    Cache({parent, child, a, b});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_EQ(parent->flags & OB_FLAG_CONTACT_OBJECT, 0u);
    EXPECT_EQ(child->flags & OB_FLAG_CONTACT_OBJECT, 0u);
    EXPECT_EQ(a->GetLastContact(), b);
    EXPECT_EQ(b->GetLastContact(), a);
    ClCollisionManager::ClearObjects();
}

TEST_F(ClCollisionManagerTest, SweptPairStopsOneStepBeforeTheContactOnDefaultResponse) {
    ClCollisionManager::SetObjectFlags(CL_PASS_SWEPT);
    ObPosition* mover = Ball(MpVector3D(0, 0, 0));
    ObPosition* wall = Ball(MpVector3D(3.6f, 0, 0));
    MoveTo(mover, MpVector3D(3, 0, 0));
    mover->SetPhysicsModule(&module);
    Cache({mover, wall});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_EQ(module.asked.size(), 1u);
    // Samples every 0.5 (the smaller radius): 3.0 touches, 2.5 is proposed.
    ExpectAt(module.asked[0].proposed, 2.5f, 0, 0);
    ExpectAt(WorldPosition(mover), 2.5f, 0, 0);

    // Handled: the object stays where it went.
    module.asked.clear();
    module.answer = MP_HANDLED;
    Place(mover, MpVector3D(0, 0, 0));
    MoveTo(mover, MpVector3D(3, 0, 0));
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_EQ(module.asked.size(), 1u);
    ExpectAt(WorldPosition(mover), 3, 0, 0);

    // Without a module an object contact moves nothing.
    mover->SetPhysicsModule(nullptr);
    Place(mover, MpVector3D(0, 0, 0));
    MoveTo(mover, MpVector3D(3, 0, 0));
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_NE(mover->flags & OB_FLAG_CONTACT_OBJECT, 0u);
    ExpectAt(WorldPosition(mover), 3, 0, 0);
    ClCollisionManager::ClearObjects();
}

TEST_F(ClCollisionManagerTest, TheLastContactIsThePartnerOfStrictlyHigherPriority) {
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 1.0f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* low = Ball(MpVector3D(1, 0, 0));
    ObPosition* high = Ball(MpVector3D(-1, 0, 0));
    ObPosition* same = Ball(MpVector3D(0, 1, 0));
    low->SetCollisionPriority(1);
    high->SetCollisionPriority(5);
    same->SetCollisionPriority(5);
    Cache({mover, low, high, same});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_EQ(mover->GetLastContact(), high);
    // The checked reference reads null once the partner is gone.
    high->Kill();
    EXPECT_EQ(mover->GetLastContact(), nullptr);
    ClCollisionManager::ClearObjects();
}

TEST_F(ClCollisionManagerTest, AResponseThatDestroysAPartnerLeavesThePassClean) {
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 1.0f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* victim =
        Ball(MpVector3D(1, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* after = Ball(MpVector3D(-1, 0, 0));
    mover->SetPhysicsModule(&module);
    victim->SetPhysicsModule(&module);
    module.during = [&](ObPosition* object, ObPosition* other) {
        if (object == mover && other == victim)
            victim->Kill(); // not queued: destroyed at once
    };
    Cache({mover, victim, after});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    // The victim never answered; the pass went on to the next partner.
    ASSERT_EQ(module.asked.size(), 2u);
    EXPECT_EQ(module.asked[1].other, after);
    EXPECT_EQ(ClCollisionManager::GetCache()->Get(1), nullptr);
    ClCollisionManager::ClearObjects();
}

TEST_F(ClCollisionManagerTest, GroupBitsHandTheContactsToTheModule) {
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* other = Ball(MpVector3D(0.5f, 0, 0));
    mover->SetPhysicsModule(&module);
    Cache({mover, other});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_TRUE(module.contactRecords.empty()); // a yes/no test
    mover->SetCollisionGroups(CL_GROUP_POINT | CL_GROUP_NORMAL);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_FALSE(module.contactRecords.empty());
    EXPECT_EQ(module.contactPairs[0].first, mover);
    EXPECT_EQ(module.contactPairs[0].second, other);
    ClCollisionManager::ClearObjects();
}

// In real frames with swept pair tests: a sphere walks into a box.
TEST_F(ClCollisionManagerTest, ASweptContactStopsTheMoverAndShowsInItsFlagsAndLastContact) {
    ClCollisionManager::SetObjectFlags(CL_PASS_SWEPT);
    ObPosition* walker = Ball(MpVector3D(0, 0, 0));
    ObPosition* box = Position();
    BoundsShape shape;
    for (int i = 0; i < 3; ++i) {
        shape.min[i] = -0.5f;
        shape.max[i] = 0.5f;
    }
    shape.radius = shape.secondRadius = 0.87f;
    shape.kind = R0_BOUNDS_BOX;
    box->SetCollisionModel(Model(shape));
    box->flags |= OB_FLAG_COLLIDE_OBJECTS;
    Place(box, MpVector3D(3.2f, 0, 0)); // its near face at 2.7
    walker->SetPhysicsModule(&module);
    for (ObPosition* o : {walker, box})
        ASSERT_EQ(EvEventManager::GetActive()->queue.AddObject(o), 1000);
    ASSERT_GE(Frame(), 0);
    ASSERT_GE(Frame(), 0); // settled
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_TRUE(module.asked.empty());

    walker->MoveByXYZ(2.4f, 0, 0, OB_SPACE_WORLD);
    ASSERT_GE(Frame(), 0);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    // Samples every 0.5 from 0; the last one (2.4) touches: one step back.
    ASSERT_EQ(module.asked.size(), 1u);
    EXPECT_EQ(module.asked[0].other, box);
    ExpectAt(module.asked[0].proposed, 1.9f, 0, 0);
    ExpectAt(WorldPosition(walker), 1.9f, 0, 0);
    EXPECT_NE(walker->flags & OB_FLAG_CONTACT_OBJECT, 0u);
    EXPECT_EQ(walker->flags & OB_FLAG_HAD_CONTACT, 0u);
    EXPECT_EQ(walker->GetLastContact(), box);
    EXPECT_EQ(box->flags & OB_FLAG_CONTACT_OBJECT, 0u); // still: never a mover

    ASSERT_EQ(EvEventManager::GetActive()->queue.RemoveObject(box), 1001);
    box->Kill();
    EXPECT_EQ(walker->GetLastContact(), nullptr);
    ASSERT_GE(Frame(), 0);
    EXPECT_NE(walker->flags & OB_FLAG_HAD_CONTACT, 0u);
    EXPECT_EQ(walker->flags & OB_FLAG_CONTACT_OBJECT, 0u);
}

// A module that logs its frame calls and the contacts it is asked about.
class OrderModule : public MpPhysicsModule {
  public:
    int32_t PreCollisionUpdate() override {
        calls.push_back('1');
        return 0;
    }
    int32_t PostCollisionUpdate() override {
        calls.push_back('2');
        return 0;
    }
    int32_t ProcessObjectCollision(ObPosition*, int16_t, ObPosition*, int16_t, R0Matrix*) override {
        calls.push_back('c');
        return MP_HANDLED;
    }
    std::string calls;
};

TEST_F(ClCollisionManagerTest, TheEnginesFrameRunsThePassBetweenTheUpdateWalkAndThePostPass) {
    *R0SystemGetState() = R0SystemState{}; // the pump's view: a running program
    R0SystemResetFrameThreshold();
    MpPhysicsManagerReset(0);
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(MpPhysicsManagerSetupLevel(), 0);
    R0MemSetCurrentHeap(heap);
    {
        OrderModule order;
        ObPosition* a =
            Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
        ObPosition* b = Ball(MpVector3D(0.5f, 0, 0));
        a->SetPhysicsModule(&order);
        for (ObPosition* o : {a, b})
            ASSERT_EQ(EvEventManager::GetActive()->queue.AddObject(o), 1000);
        EXPECT_EQ(EngineFrame(0), 0);
        // The update walk cached them; the pass ran before the second physics pass.
        EXPECT_EQ(ClCollisionManager::GetCache()->GetCount(), 2u);
        EXPECT_EQ(order.calls, "1c2");
        a->SetPhysicsModule(nullptr);
    }
    MpPhysicsManagerReset(0);
    R0SystemResetFrameThreshold();
}

// ---- The immediate object test ----

TEST_F(ClCollisionManagerTest, ImmediateTestAnswersForTheMoverAloneAgainstEveryCachedObject) {
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 1.0f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* before =
        Ball(MpVector3D(-1, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    ObPosition* after = Ball(MpVector3D(1, 0, 0));
    ObPosition* twin = Ball(MpVector3D(0, 1, 0)); // the mover's instance id
    ObPosition* deaf = Ball(MpVector3D(0, -1, 0), 0.5f, 0);
    twin->instanceId = mover->GetID();
    for (ObPosition* o : {mover, before, after, twin})
        o->SetPhysicsModule(&module);
    Cache({before, mover, after, twin, deaf});
    EXPECT_EQ(ClCollisionManager::CollideWithObjects(mover), 0);
    ASSERT_EQ(module.asked.size(), 2u);
    EXPECT_EQ(module.asked[0].object, mover);
    EXPECT_EQ(module.asked[0].other, before);
    EXPECT_EQ(module.asked[1].other, after);
    EXPECT_EQ(before->flags & OB_FLAG_CONTACT_OBJECT, 0u);

    // A still object is tested only as a partner.
    module.asked.clear();
    EXPECT_EQ(ClCollisionManager::CollideWithObjects(after), 0);
    EXPECT_TRUE(module.asked.empty());
    ClCollisionManager::ClearObjects();
}

// Objects made outside the resource manager all have instance id -1: that
// is no id, so they still meet each other.
TEST_F(ClCollisionManagerTest, ObjectsWithoutInstanceIdsMeetInTheImmediateTest) {
    ObPosition mover, other;
    for (ObPosition* o : {&mover, &other}) {
        o->SetCollisionModel(SphereModel(0.5f));
        o->flags |= OB_FLAG_COLLIDE_OBJECTS;
    }
    mover.flags |= OB_FLAG_COLLIDE_STILL;
    other.SetPosition(MpVector3D(0.5f, 0, 0), OB_SPACE_WORLD);
    ASSERT_EQ(mover.GetID(), -1);
    ASSERT_EQ(other.GetID(), -1);
    Cache({&mover, &other});
    EXPECT_EQ(ClCollisionManager::CollideWithObjects(&mover), 0);
    EXPECT_EQ(mover.GetLastContact(), &other);
    ClCollisionManager::ClearObjects();
    R0HandleReleaseObject(&other);
}

// In real frames with the game's object word: the frame pass runs no object
// test, each mover is tested inside its own update.
TEST_F(ClCollisionManagerTest, WithTheGamesObjectWordMoversAreTestedInTheirOwnUpdate) {
    ClCollisionManager::SetObjectFlags(0x10001);
    ObPosition* walker = Ball(MpVector3D(0, 0, 0));
    ObPosition* post = Ball(MpVector3D(2, 0, 0));
    walker->SetPhysicsModule(&module);
    post->SetPhysicsModule(&module);
    for (ObPosition* o : {walker, post})
        ASSERT_EQ(EvEventManager::GetActive()->queue.AddObject(o), 1000);
    ASSERT_GE(Frame(), 0); // both enter the cache
    ASSERT_GE(Frame(), 0); // and settle where they were placed
    ASSERT_EQ(ClCollisionManager::GetCache()->GetCount(), 2u);
    walker->MoveByXYZ(1.6f, 0, 0, OB_SPACE_WORLD);
    module.asked.clear();
    ASSERT_GE(Frame(), 0); // it moves in this update: a mover from the next one
    EXPECT_TRUE(module.asked.empty());
    ASSERT_GE(Frame(), 0);
    ASSERT_EQ(module.asked.size(), 1u);
    EXPECT_EQ(module.asked[0].object, walker);
    EXPECT_EQ(module.asked[0].other, post);
    module.asked.clear();
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_TRUE(module.asked.empty()); // the frame pass tests no pair
}

// ---- World tests ----

TEST_F(ClCollisionManagerTest, WorldContactResponses) {
    struct Case {
        bool withModule;
        int32_t answer;
        bool inherits;
        float endsAt;
    };
    const Case cases[] = {
        {true, MP_DEFAULT_RESPONSE, false, 2.5f},
        {true, MP_HANDLED, false, 3.0f},
        {false, 0, false, 2.5f},
        {false, 0, true, 3.0f}, // inherits: no module moves nothing
    };
    ClCollisionManager::SetWorldFlags(CL_PASS_SWEPT);
    ObWorld* world = UseWorld(0.5f, MpVector3D(3.6f, 0, 0));
    ObPosition* holder = Position(); // a parent at the origin
    for (const Case& c : cases) {
        ObPosition* mover = Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_WORLD);
        if (c.inherits) {
            ASSERT_GE(holder->AttachChildAt(mover, MpVector3D(0, 0, 0)), 0);
        }
        Place(mover, MpVector3D(0, 0, 0));
        MoveTo(mover, MpVector3D(3, 0, 0));
        module.asked.clear();
        module.answer = c.answer;
        if (c.withModule)
            mover->SetPhysicsModule(&module);
        Cache({mover});
        EXPECT_EQ(ClCollisionManager::Frame(false), 0);
        EXPECT_NE(mover->flags & OB_FLAG_CONTACT_WORLD, 0u);
        ExpectAt(WorldPosition(mover), c.endsAt, 0, 0);
        if (c.withModule) {
            ASSERT_EQ(module.asked.size(), 1u);
            EXPECT_TRUE(module.asked[0].world);
            EXPECT_EQ(module.asked[0].other, world);
            ExpectAt(module.asked[0].proposed, 2.5f, 0, 0);
        }
        EXPECT_EQ(mover->GetLastContact(), nullptr); // the world is never one
        ClCollisionManager::ClearObjects();
        mover->Kill();
    }
}

TEST_F(ClCollisionManagerTest, WorldTestsNeedAMoverAndAWorldObject) {
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_WORLD | OB_FLAG_COLLIDE_STILL);
    mover->SetPhysicsModule(&module);
    Cache({mover});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0); // no world object
    EXPECT_TRUE(module.asked.empty());

    ObWorld* world = UseWorld(1.0f);
    ClCollisionManager::SetWorldFlags(CL_PASS_ACTIVE_ONLY);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0); // the world is not active
    EXPECT_TRUE(module.asked.empty());
    ClCollisionManager::SetWorldFlags(CL_PASS_IMMEDIATE);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0); // tested in the update
    EXPECT_TRUE(module.asked.empty());
    ClCollisionManager::SetWorldFlags(0);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_EQ(module.asked.size(), 1u);
    EXPECT_EQ(module.asked[0].other, world);

    module.asked.clear();
    mover->flags &= ~OB_FLAG_COLLIDE_STILL;
    EXPECT_EQ(ClCollisionManager::Frame(false), 0); // not a mover
    EXPECT_TRUE(module.asked.empty());
    ClCollisionManager::ClearObjects();
}

TEST_F(ClCollisionManagerTest, SectorObjectsAreWalkedWithoutDisturbingTheQueuesCursor) {
    ObBase* sector = Base();
    ObPosition* first = Ball(MpVector3D(0.5f, 0, 0));
    ObPosition* deaf = Ball(MpVector3D(0, 0.5f, 0), 0.5f, 0);
    ObPosition* last = Ball(MpVector3D(-0.5f, 0, 0));
    for (ObPosition* child : {first, deaf, last})
        ASSERT_GE(sector->AddChild(child), 0);
    ObPosition* mover = Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_SECTORS);
    mover->SetPhysicsModule(&module);
    module.answer = MP_HANDLED;

    // A walk over the sector's queue is under way.
    EvEventQueue* queue = sector->GetChildQueue();
    queue->Reset();
    ObBase* visited = nullptr;
    ASSERT_EQ(queue->Next(&visited), 0);
    ObBase* expectedNext = nullptr;
    {
        EvEventQueue::State state;
        queue->SaveState(&state);
        queue->Next(&expectedNext);
        queue->RestoreState(&state);
    }

    R0Matrix working = *mover->GetWorldMatrix();
    ClSectorPass pass{mover, nullptr, &working, false};
    EXPECT_EQ(ClCollisionManager::CollideWithSectorObjects(queue, &pass), 0);
    ASSERT_EQ(module.asked.size(), 2u);
    for (const Asked& a : module.asked) {
        EXPECT_TRUE(a.world);
        EXPECT_NE(a.other, deaf);
    }
    EXPECT_NE(mover->flags & OB_FLAG_CONTACT_SECTOR, 0u);
    EXPECT_EQ(mover->GetLastContact(), nullptr);
    EXPECT_FALSE(pass.restored);
    ObBase* next = nullptr;
    EXPECT_EQ(queue->Next(&next), 0);
    EXPECT_EQ(next, expectedNext);
}

// A world whose sector tree has three leaves side by side along x (nodes 1
// to 3 over x 0-1, 1-2, 2-3; y -1 to 1; z 0 to 1), with no volume of its own.
class ClSectorPassTest : public ClCollisionManagerTest {
  protected:
    void SetUp() override {
        ClCollisionManagerTest::SetUp();
        record = SectorTreeRecord(SectorStripLayout(3)).bytes;
        RsRecord* stored = reinterpret_cast<RsRecord*>(record.data());
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        ASSERT_EQ(RsRecordPrepareChecked(stored, uint32_t(record.size())), 0);
        R0MemSetCurrentHeap(saved);
        world = std::make_unique<ObWorld>();
        world->AttachSectors(ObWorldSectorsFromResource(stored));
        ASSERT_NE(world->GetSector(3), nullptr);
        RsResourceManager::CallerSlot().world = world.get();
    }
    void TearDown() override {
        world.reset(); // lets its sector objects go
        ClCollisionManagerTest::TearDown();
    }
    // A ball of radius 0.4 placed at the point, in the sector of that node.
    ObPosition* InSector(int32_t node, const MpVector3D& at) {
        ObPosition* ball = Ball(at, 0.4f);
        ball->sectorIndex = node;
        EXPECT_EQ(world->AddChild(ball), 1000);
        return ball;
    }
    // A cached ball of radius 0.4 testing the sector objects.
    ObPosition* Mover(const MpVector3D& at) {
        ObPosition* mover = Ball(at, 0.4f, OB_FLAG_COLLIDE_SECTORS);
        mover->SetPhysicsModule(&module);
        Cache({mover});
        return mover;
    }

    std::vector<uint8_t> record;
    std::unique_ptr<ObWorld> world;
};

// The sector objects met are those of the sectors the mover's box reaches:
// a ball touching it but sorted into a sector out of its reach is never
// tested.
TEST_F(ClSectorPassTest, TheFramePassTestsTheObjectsOfTheSectorsTheMoverReaches) {
    ObPosition* near = InSector(2, MpVector3D(1.5f, 0.6f, 0.5f));
    InSector(3, MpVector3D(1.5f, -0.6f, 0.5f)); // touching, in a sector out of reach
    InSector(1, MpVector3D(0.5f, 0, 0.5f));     // reached, not touching
    ObPosition* mover = Mover(MpVector3D(1.5f, 0, 0.5f));
    mover->flags |= OB_FLAG_COLLIDE_STILL;
    module.answer = MP_HANDLED;
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_EQ(module.asked.size(), 1u);
    EXPECT_TRUE(module.asked[0].world);
    EXPECT_EQ(module.asked[0].other, near);
    ExpectAt(module.asked[0].proposed, 1.5f, 0, 0.5f);
    EXPECT_NE(mover->flags & OB_FLAG_CONTACT_SECTOR, 0u);
    EXPECT_EQ(mover->flags & OB_FLAG_CONTACT_WORLD, 0u);
    EXPECT_EQ(mover->GetLastContact(), nullptr); // sector objects never are one

    // Without 0x2000 the sectors are not walked.
    module.asked.clear();
    mover->flags &= ~OB_FLAG_COLLIDE_SECTORS;
    mover->flags |= OB_FLAG_COLLIDE_WORLD;
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_TRUE(module.asked.empty());
    ClCollisionManager::ClearObjects();
}

// A swept mover reaches the sectors of its start too: it stops before the
// ball on its way on the default response and stays where it is when the
// module handles the contact; a static test at its end touches nothing.
TEST_F(ClSectorPassTest, ASweptMoverMeetsTheSectorObjectsOnItsWay) {
    struct Case {
        uint32_t worldWord;
        int32_t answer;
        bool asked;
        float endsAt;
    };
    const Case cases[] = {
        {CL_PASS_SWEPT, MP_DEFAULT_RESPONSE, true, 2.5f},
        {CL_PASS_SWEPT, MP_HANDLED, true, 1.2f},
        {0, MP_DEFAULT_RESPONSE, false, 1.2f},
    };
    ObPosition* onTheWay = InSector(3, MpVector3D(1.95f, 0, 0.5f));
    onTheWay->SetCollisionModel(SphereModel(0.1f));
    for (const Case& c : cases) {
        ClCollisionManager::SetWorldFlags(c.worldWord);
        module.asked.clear();
        module.answer = c.answer;
        ObPosition* mover = Ball(MpVector3D(2.5f, 0, 0.5f), 0.4f, OB_FLAG_COLLIDE_SECTORS);
        mover->SetPhysicsModule(&module);
        MoveTo(mover, MpVector3D(1.2f, 0, 0.5f));
        Cache({mover});
        EXPECT_EQ(ClCollisionManager::Frame(false), 0);
        ASSERT_EQ(module.asked.size(), c.asked ? 1u : 0u) << c.worldWord << " " << c.answer;
        if (c.asked) {
            EXPECT_EQ(module.asked[0].other, onTheWay);
            ExpectAt(module.asked[0].proposed, 2.5f, 0, 0.5f);
        }
        ExpectAt(WorldPosition(mover), c.endsAt, 0, 0.5f);
        ClCollisionManager::ClearObjects();
        mover->Kill();
    }
}

// A response that destroys the mover ends its sector walk: no other sector
// object is tested and the pass goes on with the next cached object.
TEST_F(ClSectorPassTest, AResponseThatDestroysTheMoverEndsItsSectorWalk) {
    InSector(1, MpVector3D(0.9f, 0, 0.5f));
    InSector(2, MpVector3D(1.1f, 0, 0.5f));
    ObPosition* mover = Mover(MpVector3D(1.0f, 0, 0.5f));
    mover->flags |= OB_FLAG_COLLIDE_STILL;
    ObPosition* next = Mover(MpVector3D(2.5f, 0, 0.5f));
    next->flags |= OB_FLAG_COLLIDE_STILL;
    ObPosition* last = InSector(3, MpVector3D(2.5f, 0.5f, 0.5f));
    module.during = [&](ObPosition* object, ObPosition*) {
        if (object == mover)
            mover->Kill(); // not queued: destroyed at once
    };
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    ASSERT_EQ(module.asked.size(), 2u);
    EXPECT_EQ(module.asked[1].object, next);
    EXPECT_EQ(module.asked[1].other, last);
    EXPECT_EQ(ClCollisionManager::GetCache()->Get(0), nullptr);
    ClCollisionManager::ClearObjects();
}

// ---- Direct queries ----

TEST_F(ClCollisionManagerTest, WorldQueryBindsTheWorldObjectItHolds) {
    ObPosition* ball = Ball(MpVector3D(0, 0, 0), 1.0f, 0);
    ClContactInfo info(2);
    ObWorld* world = UseWorld(1.0f, MpVector3D(1.5f, 0, 0));
    ClSetContactCallback(OtherCallback);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(ball, &info), 6003);
    EXPECT_EQ(info.objectA, ball);
    EXPECT_EQ(info.objectB, world);
    EXPECT_EQ(ClGetContactCallback(), ClCollisionManager::DefaultContactCallback);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(Position(), nullptr), -3);

    // The world object is held until Init forgets it.
    ObWorld* next = UseWorld(1.0f, MpVector3D(50, 0, 0));
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(ball, nullptr), 6003);
    EXPECT_EQ(ClCollisionManager::Init(0), 0);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(ball, &info), 6001);
    EXPECT_EQ(info.objectB, next);
}

} // namespace
