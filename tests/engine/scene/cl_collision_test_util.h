// The collision manager's tests: sphere volumes from prepared bounds
// records, a recording physics module, a world object in the level's slot.
#pragma once

#include "engine/graphics/r0_bounds.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What a module was asked.
struct Asked {
    // Tells which of the two callbacks ran, as both are kept in one list.
    bool world; // ProcessWorldCollision, else ProcessObjectCollision
    ObPosition* object;
    int16_t part;
    ObPosition* other;
    int16_t otherPart;
    // Read out during the call, so it stays what it was even if the matrix is changed afterwards.
    MpVector3D proposed; // the proposal's translation
};

// Both collision callbacks go through Answer and differ only in the world flag, so a test reads
// object and world questions from one list in the order they came.
class RecordingModule : public MpPhysicsModule {
  public:
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override {
        return Answer(false, object, part, other, otherPart, proposed);
    }
    int32_t ProcessWorldCollision(ObPosition* object, int16_t part, ObPosition* world,
                                  int16_t otherPart, R0Matrix* proposed) override {
        return Answer(true, object, part, world, otherPart, proposed);
    }
    // The objects are copied out as well as the pointer, so a test can still tell which pair was
    // reported once the record has been bound to others or destroyed.
    int32_t ProcessContacts(ClContactInfo* info) override {
        contactRecords.push_back(info);
        contactPairs.push_back({info->objectA, info->objectB});
        return 0;
    }

    // Returned to both collision questions until a test, or its during callback, sets another.
    int32_t answer = MP_DEFAULT_RESPONSE;
    std::vector<Asked> asked;
    std::vector<ClContactInfo*> contactRecords;
    std::vector<std::pair<ObPosition*, ObPosition*>> contactPairs;
    // Runs inside each collision answer.
    std::function<void(ObPosition* object, ObPosition* other)> during;

  private:
    int32_t Answer(bool world, ObPosition* object, int16_t part, ObPosition* other,
                   int16_t otherPart, R0Matrix* proposed) {
        // The question is recorded before during runs, so questions raised from inside the
        // callback come later in the list. The translation is row 3 of the matrix.
        asked.push_back(Asked{world, object, part, other, otherPart,
                              MpVector3D(proposed->m[3][0], proposed->m[3][1], proposed->m[3][2])});
        // Calling an empty std::function is an error, so a test that needs no callback leaves it
        // unset.
        if (during)
            during(object, other);
        // Read after the callback, which can therefore still choose the answer to the very
        // question it runs in.
        return answer;
    }
};

inline MpVector3D WorldPosition(ObPosition* object) {
    return object->GetPositionVec(OB_SPACE_WORLD);
}

inline void ExpectAt(const MpVector3D& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// Bounds records are prepared on level heap 1, whose reset at the end drops
// their native volumes.
class ClCollisionManagerTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        ASSERT_EQ(ClCollisionManager::Create(), 0);
        // These flags are set through static calls, not on a fixture object, so they are cleared
        // before and after a test to keep one test's choice out of the next.
        ClCollisionManager::SetWorldFlags(0);
        ClCollisionManager::SetObjectFlags(0);
    }
    void TearDown() override {
        // The slot points at a world held by owned, so it is emptied before that world is
        // destroyed below.
        RsResourceManager::CallerSlot().world = nullptr;
        ClCollisionManager::Shutdown();
        ClCollisionManager::SetWorldFlags(0);
        ClCollisionManager::SetObjectFlags(0);
        SceneTest::TearDown();
        owned.clear();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        // Comes after the worlds in owned are gone, because their collision models were prepared
        // on this heap.
        R0MemHeapReset(1);
    }

    // A prepared sphere volume's record, for an object's collision model.
    const void* SphereModel(float radius) {
        BoundsShape shape;
        shape.radius = shape.secondRadius = radius;
        shape.kind = R0_BOUNDS_SPHERE;
        return Model(shape);
    }
    // A prepared record of the volume.
    const void* Model(const BoundsShape& shape) {
        // Growing the outer vector moves the inner ones with their buffers, so record pointers
        // handed out earlier stay valid.
        records.push_back(BoundsRecordWriter(shape).Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        // The heap is switched for the preparation alone; anything allocated later on heap 1 would
        // be dropped by the reset in TearDown.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    // A sphere of the radius at the place, with the flags; its collision
    // sweep starts where it is.
    ObPosition* Ball(const MpVector3D& at, float radius = 0.5f,
                     uint32_t flags = OB_FLAG_COLLIDE_OBJECTS) {
        ObPosition* ball = Position();
        Place(ball, at);
        ball->SetCollisionModel(SphereModel(radius));
        ball->flags |= flags;
        return ball;
    }
    static void Place(ObPosition* object, const MpVector3D& at) {
        object->SetPosition(at, OB_SPACE_WORLD);
        // With the start taken from the present matrix the sweep has no length until MoveTo is
        // called.
        object->collisionStartMatrix = *object->GetWorldMatrix();
    }
    // Moves the object from where its sweep starts (as its update would
    // have seen it move).
    static void MoveTo(ObPosition* object, const MpVector3D& to) {
        // MoveBy takes a step, not a target: from (1, 0, 0) to (3, 0, 0) it is given (2, 0, 0).
        // The start matrix is not written here, so the sweep runs from where Place left it.
        const MpVector3D at = object->GetPositionVec(OB_SPACE_WORLD);
        object->MoveBy(MpVector3D(to.x - at.x, to.y - at.y, to.z - at.z), OB_SPACE_WORLD);
        object->flags |= OB_FLAG_MOVED;
    }
    // A second call puts its world in the slot, while the first stays alive in owned until
    // TearDown.
    ObWorld* UseWorld(float radius, const MpVector3D& at = MpVector3D(0, 0, 0)) {
        owned.push_back(std::make_unique<ObWorld>());
        ObWorld* world = static_cast<ObWorld*>(owned.back().get());
        world->SetPosition(at, OB_SPACE_WORLD);
        world->SetCollisionModel(SphereModel(radius));
        RsResourceManager::CallerSlot().world = world;
        return world;
    }
    static void Cache(std::initializer_list<ObPosition*> objects) {
        // A failed ASSERT leaves this function but not the test that called it.
        for (ObPosition* object : objects)
            ASSERT_EQ(ClCollisionManager::AddObject(object), 0);
    }

    RecordingModule module;
    // The bytes of the prepared records. Model returns pointers into them, so they are kept for
    // the whole test.
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::unique_ptr<ObBase>> owned;
};
