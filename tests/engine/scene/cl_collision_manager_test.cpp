// The collision manager's bookkeeping: its cache of objects and their
// slots, the life cycle and the flag words, the mover check and the pair
// rule, the default per-contact callback and the checks of its direct
// queries.
#include "tests/engine/scene/cl_collision_test_util.h"

#include <memory>
#include <vector>

namespace {

// ---- The cache ----

TEST(ClCollCacheTest, SlotsAreReusedLowestFirstAndTheCountShrinksByOneOnly) {
    ObPosition objects[5];
    ClCollCache cache;
    // The index starts at -1, so the first expected answer of 0 has to come from Add itself and
    // cannot be a leftover.
    int32_t index = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cache.Add(&objects[i], &index), 0);
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(cache.GetCount(), 4u);
    // Slots 1 and 2 become holes below slot 3, which is still in use. The count is therefore an
    // upper bound for walking the slots and not a number of objects, and a walk must expect null
    // entries below it.
    EXPECT_EQ(cache.Remove(1), 0);
    EXPECT_EQ(cache.Remove(2), 0);
    EXPECT_EQ(cache.GetCount(), 4u); // inner slots stay inside the count
    // Removing the last slot takes the count from 4 to 3 although slots 1 and 2 are empty too and
    // only slot 0 is in use. The shrink does not run on down over holes left earlier.
    EXPECT_EQ(cache.Remove(3), 0);
    EXPECT_EQ(cache.GetCount(), 3u); // the last used slot: by one only
    EXPECT_EQ(cache.Get(2), nullptr);
    EXPECT_EQ(cache.GetNextFree(), 1u);
    EXPECT_EQ(cache.Remove(3), -6); // outside the count
    EXPECT_EQ(cache.Remove(-1), -6);

    // The lowest hole is filled first: the new object goes to slot 1 and the next free slot moves
    // to 2. Filling slot 2 then closes the last hole, so the count stays at 3 throughout.
    ASSERT_EQ(cache.Add(&objects[4], &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cache.GetNextFree(), 2u);
    ASSERT_EQ(cache.Add(&objects[3], &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(cache.GetNextFree(), 3u); // the count: the next one appends
    EXPECT_EQ(cache.GetCount(), 3u);
    EXPECT_EQ(cache.Get(0), &objects[0]);
    EXPECT_EQ(cache.Get(1), &objects[4]);
    EXPECT_EQ(cache.Get(2), &objects[3]);

    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetNextFree(), 0u);
    EXPECT_EQ(cache.Get(0), nullptr);
}

TEST_F(ClCollisionManagerTest, AddAndRemoveKeepTheObjectsSlot) {
    ObPosition* a = Ball(MpVector3D(0, 0, 0));
    ObPosition* b = Ball(MpVector3D(5, 0, 0));
    Cache({a, b});
    EXPECT_EQ(a->collisionSlot, 0);
    EXPECT_EQ(b->collisionSlot, 1);
    // Adding a cached object again succeeds without taking a second slot, so callers need not
    // check first. The count of 2 below proves it.
    EXPECT_EQ(ClCollisionManager::AddObject(a), 0); // cached already
    EXPECT_EQ(ClCollisionManager::GetCache()->GetCount(), 2u);
    // A removal also resets the slot number kept in the object. The second removal then finds
    // nothing to free and answers -6, while a null object gets -3 from both calls.
    EXPECT_EQ(ClCollisionManager::RemoveObject(a), 0);
    EXPECT_EQ(a->collisionSlot, -1);
    EXPECT_EQ(ClCollisionManager::RemoveObject(a), -6);
    EXPECT_EQ(ClCollisionManager::AddObject(nullptr), -3);
    EXPECT_EQ(ClCollisionManager::RemoveObject(nullptr), -3);

    // Slot 0 is empty by now and b sits in slot 1, so the clearing has to pass over the hole and
    // still reset the slot number inside b.
    ClCollisionManager::ClearObjects();
    EXPECT_EQ(b->collisionSlot, -1);
    EXPECT_EQ(ClCollisionManager::GetCache()->GetCount(), 0u);
}

TEST_F(ClCollisionManagerTest, AnObjectKeptOverALevelSwitchIsCachedAgainAndFreesOnlyItsOwnSlot) {
    ObPosition* survivor = Ball(MpVector3D(0, 0, 0));
    Cache({survivor});
    ASSERT_EQ(survivor->collisionSlot, 0);
    // Create empties the cache but does not touch the objects that were in it. A slot number
    // inside an object is thus only a hint until the cache entry is compared with the object.
    ASSERT_EQ(ClCollisionManager::Create(), 0); // the level switch
    EXPECT_EQ(survivor->collisionSlot, 0);      // stale: the cache is empty

    ObPosition* newcomer = Ball(MpVector3D(5, 0, 0));
    // The newcomer takes slot 0, so two objects now claim the same slot and only the cache entry
    // tells which one owns it.
    Cache({newcomer});
    ASSERT_EQ(newcomer->collisionSlot, 0);
    // The survivor's removal does not free the newcomer's slot.
    EXPECT_EQ(ClCollisionManager::RemoveObject(survivor), -6);
    EXPECT_EQ(survivor->collisionSlot, -1);
    EXPECT_EQ(ClCollisionManager::GetCache()->Get(0), newcomer);

    // Its update enters it anew.
    survivor->collisionSlot = 0;
    // The stale 0 was put back by hand. The update must not take a slot number of 0 or more as
    // proof of being cached: slot 0 holds the newcomer, so the survivor is added anew and gets
    // slot 1.
    EXPECT_EQ(survivor->UpdateCollision(), 0);
    EXPECT_EQ(survivor->collisionSlot, 1);
    EXPECT_EQ(ClCollisionManager::GetCache()->Get(1), survivor);

    // One that stopped colliding meanwhile only forgets its slot.
    ASSERT_EQ(ClCollisionManager::Create(), 0);
    // The survivor still carries slot 1 from before the second Create. With object collision
    // switched off, the update succeeds and adds nothing.
    survivor->SetCollideObjects(false);
    EXPECT_EQ(survivor->UpdateCollision(), 0);
    EXPECT_EQ(survivor->collisionSlot, -1);
}

TEST_F(ClCollisionManagerTest, TheObjectPastTheLastSlotIsRefusedAndTakesPartInNoTest) {
    std::vector<std::unique_ptr<ObPosition>> fillers;
    // The loop stops one short of CL_CACHE_SLOTS, which leaves exactly one slot for the mover
    // below.
    for (uint32_t i = 0; i + 1 < CL_CACHE_SLOTS; ++i) {
        fillers.push_back(std::make_unique<ObPosition>());
        ASSERT_EQ(ClCollisionManager::AddObject(fillers.back().get()), 0);
    }
    ObPosition* mover =
        Ball(MpVector3D(0, 0, 0), 0.5f, OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_STILL);
    mover->SetPhysicsModule(&module);
    Cache({mover}); // the 1024th
    // Placed half a unit from the mover, so the empty module.asked after the frame shows that the
    // refused object was not paired with it. The update passes on the same -6 as the direct add.
    ObPosition* late = Ball(MpVector3D(0.5f, 0, 0));
    EXPECT_EQ(ClCollisionManager::AddObject(late), -6);
    EXPECT_EQ(late->collisionSlot, -1);
    EXPECT_EQ(late->UpdateCollision(), -6);
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_TRUE(module.asked.empty());
    // The cache holds plain pointers and the fillers die at the end of this scope, so it is
    // emptied while they still exist.
    ClCollisionManager::ClearObjects();
}

// ---- Life cycle and flag words ----

int32_t OtherCallback(ClContactResults*) {
    return 0;
}

TEST_F(ClCollisionManagerTest, InitInstallsTheDefaultCallbackAndShutdownNone) {
    EXPECT_EQ(ClGetContactCallback(), ClCollisionManager::DefaultContactCallback);
    // With a foreign callback in place, the null after Shutdown shows that it removes whatever is
    // installed and not just the default.
    ClSetContactCallback(OtherCallback);
    EXPECT_EQ(ClCollisionManager::Shutdown(), 0);
    EXPECT_EQ(ClGetContactCallback(), nullptr);
    EXPECT_EQ(ClCollisionManagerInit(0), 0);
    EXPECT_EQ(ClGetContactCallback(), ClCollisionManager::DefaultContactCallback);
    // The aliases of the engine's start-up, frame and level set-up.
    EXPECT_EQ(ClCollisionManagerSetupLevel(), 0);
    EXPECT_EQ(ClCollisionManagerUpdate(0), 0);
    ClCollisionManagerShutDown();
    EXPECT_EQ(ClGetContactCallback(), nullptr);
    // The collision grid's records are prepared from the start-up on.
    EXPECT_EQ(ClCollisionManager::Init(0), 0);
}

TEST_F(ClCollisionManagerTest, FlagWordsAreReadAndReplaced) {
    // The two words get different values, bit 20 against bit 16 beside the shared bit 0, so a
    // mix-up between them would show.
    ClCollisionManager::SetWorldFlags(0x100001);
    ClCollisionManager::SetObjectFlags(0x10001);
    EXPECT_EQ(ClCollisionManager::GetWorldFlags(), 0x100001u);
    EXPECT_EQ(ClCollisionManager::GetObjectFlags(), 0x10001u);
}

TEST_F(ClCollisionManagerTest, FrameWithClearEmptiesTheCache) {
    EXPECT_EQ(ClCollisionManager::Frame(true), 0); // empty
    ObPosition* a = Ball(MpVector3D(0, 0, 0));
    Cache({a});
    EXPECT_EQ(ClCollisionManager::Frame(false), 0);
    EXPECT_EQ(a->collisionSlot, 0);
    // Clearing through Frame also resets the slot number in the object, which a plain frame leaves
    // alone.
    EXPECT_EQ(ClCollisionManager::Frame(true), 0);
    EXPECT_EQ(a->collisionSlot, -1);
    EXPECT_EQ(ClCollisionManager::GetCache()->GetCount(), 0u);
}

// ---- Movers and pairs ----

TEST_F(ClCollisionManagerTest, MoverCheckAndPairRule) {
    ObPosition* still = Ball(MpVector3D(0, 0, 0));
    EXPECT_FALSE(ClCollisionManager::IsMover(still));
    // Each bit is tried on its own, because any one of the three is enough to make a mover.
    for (uint32_t bit : {OB_FLAG_COLLIDE_STILL, OB_FLAG_HAD_CONTACT, OB_FLAG_MOVED}) {
        ObPosition* o = Ball(MpVector3D(0, 0, 0), 0.5f, bit);
        EXPECT_TRUE(ClCollisionManager::IsMover(o)) << std::hex << bit;
    }

    EXPECT_TRUE(ClCollisionManager::IsCollidable(still));
    // Under this flag an object counts only while it is in the active event manager's queue. The
    // same object passes once the queue has accepted it, which it reports with 1000.
    ClCollisionManager::SetObjectFlags(CL_PASS_ACTIVE_ONLY);
    EXPECT_FALSE(ClCollisionManager::IsCollidable(still)); // not queued
    ASSERT_EQ(EvEventManager::GetActive()->queue.AddObject(still), 1000);
    EXPECT_TRUE(ClCollisionManager::IsCollidable(still));
    // The pass flag is dropped first, so that the dead bit alone decides the next answer.
    ClCollisionManager::SetObjectFlags(0);
    still->flags |= OB_FLAG_DEAD;
    EXPECT_FALSE(ClCollisionManager::IsCollidable(still));
    still->flags &= ~OB_FLAG_DEAD;

    ObPosition* parent = Ball(MpVector3D(0, 0, 0));
    ObPosition* child = Ball(MpVector3D(0, 0, 0));
    ObPosition* sibling = Ball(MpVector3D(0, 0, 0));
    ObPosition* loose = Ball(MpVector3D(0, 0, 0));
    ObPosition* other = Ball(MpVector3D(0, 0, 0));
    ASSERT_GE(parent->AddChild(child), 0);
    ASSERT_GE(parent->AddChild(sibling), 0);
    // Kinship alone does not skip a pair; at least one of the two must carry the inherit flag.
    // Once the child has it, parent and child are skipped in either order, and so is the sibling,
    // which never gets the flag itself.
    EXPECT_FALSE(ClCollisionManager::SkipPair(parent, child)); // neither inherits
    child->SetInheritFlag(OB_FLAG_INHERITS);
    loose->SetInheritFlag(OB_FLAG_INHERITS);
    other->SetInheritFlag(OB_FLAG_INHERITS);
    EXPECT_TRUE(ClCollisionManager::SkipPair(parent, child));
    EXPECT_TRUE(ClCollisionManager::SkipPair(child, parent));
    EXPECT_TRUE(ClCollisionManager::SkipPair(sibling, child));
    // Both carry the flag but neither was added to a parent here, so two missing parents must not
    // be taken for a shared one.
    EXPECT_FALSE(ClCollisionManager::SkipPair(loose, other)); // unrelated
    EXPECT_FALSE(ClCollisionManager::SkipPair(loose, parent));
}

// ---- Direct queries ----

TEST_F(ClCollisionManagerTest, RayQueryInstallsTheDefaultCallbackAfterwards) {
    ObPosition* target = Ball(MpVector3D(0, 0, 5), 1.0f, 0);
    ObPosition* bare = Position();
    ClContactInfo info(2);
    // The foreign callback serves as a marker: refused queries leave it in place, while a
    // completed one ends with the default installed. Code that needs its own callback must set it
    // again after a ray query.
    ClSetContactCallback(OtherCallback);
    EXPECT_EQ(ClCollisionManager::GetRayContactInfo(MpVector3D(0, 0, 0), MpVector3D(0, 0, 10), bare,
                                                    &info, 0),
              -3);
    EXPECT_EQ(info.objectB, nullptr); // nothing written
    EXPECT_EQ(ClGetContactCallback(), OtherCallback);
    EXPECT_EQ(ClCollisionManager::GetRayContactInfo(MpVector3D(0, 0, 0), MpVector3D(0, 0, 10),
                                                    nullptr, &info, 0),
              -3);

    // The ray runs along z from 0 to 10 and meets the ball at z = 5, which gives 6002. The next
    // ray is shifted to x = 5, misses the ball and gives 6001; it also shows that the contact
    // record may be null.
    EXPECT_EQ(ClCollisionManager::GetRayContactInfo(MpVector3D(0, 0, 0), MpVector3D(0, 0, 10),
                                                    target, &info, 0),
              6002);
    EXPECT_EQ(info.objectB, target); // object A was empty
    EXPECT_EQ(ClGetContactCallback(), ClCollisionManager::DefaultContactCallback);
    EXPECT_EQ(ClCollisionManager::GetRayContactInfo(MpVector3D(5, 0, 0), MpVector3D(5, 0, 10),
                                                    target, nullptr, 0),
              6001);
}

TEST_F(ClCollisionManagerTest, WorldQueryWithoutAWorldObjectOrBoundsWritesNothing) {
    ObPosition* ball = Ball(MpVector3D(0, 0, 0), 1.0f, 0);
    ClContactInfo info(2);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(ball, &info), -3007);
    EXPECT_EQ(info.objectA, nullptr);
    EXPECT_EQ(info.objectB, nullptr);
    // A world is set now, so the -3 answers that follow come from the object passed in and not
    // from the missing world.
    UseWorld(1.0f);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(Position(), &info), -3);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(nullptr, &info), -3);
    EXPECT_EQ(info.objectB, nullptr);
}

TEST_F(ClCollisionManagerTest, TheWorldObjectIsHeldUntilForgotten) {
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), nullptr);
    ObWorld* first = UseWorld(1.0f);
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), first);
    // The slot now holds the second world, but the lookup keeps answering with the pointer it
    // found first. A change of the slot is noticed only after a forget.
    ObWorld* second = UseWorld(1.0f);
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), first); // held
    ClCollisionManager::ForgetWorldObject(second);          // not the one held
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), first);
    ClCollisionManager::ForgetWorldObject(first);
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), second);
    // Null forgets whichever world is held, without a comparison. Without this call the second
    // world would still be returned after the slot is changed.
    ClCollisionManager::ForgetWorldObject(nullptr);
    RsResourceManager::CallerSlot().world = first;
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), first);
    // A level whose world slot holds no world has none.
    ObPosition* plain = Position();
    RsResourceManager::CallerSlot().world = plain;
    // The held world has to go first, otherwise the lookup would answer with it and never look at
    // the plain object in the slot.
    ClCollisionManager::ForgetWorldObject(nullptr);
    EXPECT_EQ(ClCollisionManager::GetWorldObject(), nullptr);
}

TEST_F(ClCollisionManagerTest, DefaultCallbackHandsTheRecordToObjectAsModule) {
    ObPosition* a = Ball(MpVector3D(0, 0, 0));
    ClContactInfo info(3);
    // The first three calls answer 0 just like the successful one, so the return value does not
    // tell whether a module was reached; the module's record list does.
    EXPECT_EQ(ClCollisionManager::DefaultContactCallback(nullptr), 0);
    EXPECT_EQ(ClCollisionManager::DefaultContactCallback(info.GetResults()), 0); // no object A
    info.SetObjects(a, nullptr);
    EXPECT_EQ(ClCollisionManager::DefaultContactCallback(info.GetResults()), 0); // no module
    EXPECT_TRUE(module.contactRecords.empty());
    a->SetPhysicsModule(&module);
    EXPECT_EQ(ClCollisionManager::DefaultContactCallback(info.GetResults()), 0);
    ASSERT_EQ(module.contactRecords.size(), 1u);
    // The callback is given the results but the module receives the contact info they belong to,
    // by address and not as a copy. Here it is a local, so the stored pointer is good only until
    // the test ends.
    EXPECT_EQ(module.contactRecords[0], &info);
}

} // namespace
