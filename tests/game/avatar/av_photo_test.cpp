// The photo records: objectives built from a task's rows, the contents of a
// photo and whether they meet an objective, the contents saved with a photo,
// the places of the objective entries, the distance limit of a zoomed view
// and the vertex test.
#include "game/avatar/av_photo.h"

#include "engine/graphics/r0_model_geometry.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_tasks.h"
#include "tests/support/gs_standin_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using AvPhotoKeys::AvatarPet;

// One objective row: its tfObjectNsName and tfInstanceName (0: absent).
struct ObjectiveRow {
    uint32_t objectName;
    // Read only when the object name is absent: the case {0, shell} is met by the shell's instance
    // key, while {kite, shell} asks for the kite alone.
    uint32_t instanceName;
};

// Gives the task a record whose row 0 holds a tsPhotoObjective table of the
// rows.
void GiveObjectiveRows(Task& task, const std::vector<ObjectiveRow>& rows) {
    // Frees the record of an earlier call, so the helper can be used again on the same task;
    // deleting a null pointer does nothing.
    delete task.record;
    task.record = new UtData();
    // The table is local and gone when the helper returns, while the task's record is read later
    // by AddTaskPhotoObjectives.
    UtData table;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t row = int32_t(i);
        // A column the objective does not read keeps the rows that name
        // nothing.
        const uint32_t other = 7;
        // Written for every row, so {0, 0} still makes a row. An empty list skips the loop and
        // stores a table with no rows, which the tests treat as a different case.
        UtDataSetU32(&table, nullptr, UtDictKeyConst("tfRowNote"), &other, row);
        // A zero name is left unset instead of being stored as 0, so the row lacks the column's
        // value.
        if (rows[i].objectName != 0)
            UtDataSetU32(&table, nullptr, GsCatalogueKeys::tfObjectNsName, &rows[i].objectName,
                         row);
        if (rows[i].instanceName != 0)
            UtDataSetU32(&table, nullptr, GsCatalogueKeys::tfInstanceName, &rows[i].instanceName,
                         row);
    }
    // A failed ASSERT_EQ returns from this helper only, and it needs a function returning void;
    // the calling test carries on.
    ASSERT_EQ(UtDataSetData(task.record, nullptr, GsQuestKeys::tsPhotoObjective, &table, 0), 0);
}

// The contents, objectives and subject list are static and outlive a test, so they are emptied on
// both sides of each one.
class PhotoRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GsStandinLogStart();
        ClearAreaPhotoRecords();
        PhotoSubjectsClear();
    }
    void TearDown() override {
        // The test body's tasks and drawables are already destroyed here, so entries still holding
        // their addresses must go before the next test.
        ClearAreaPhotoRecords();
        PhotoSubjectsClear();
        GsStandinLogStop();
    }
    // A drawable with the instance-name and type keys.
    static std::unique_ptr<ObDraw> Object(uint32_t instance, uint32_t type) {
        // The caller owns the object. The records are given its plain pointer, so it has to
        // outlive their use of it.
        auto object = std::make_unique<ObDraw>();
        object->instanceKey = instance;
        object->typeKey = type;
        return object;
    }
};

// Each case runs the whole course: objectives built from rows, objects added to the photo,
// evaluation, the question, and forgetting the task.
TEST_F(PhotoRecordsTest, AnObjectiveIsMetWhenThePhotoShowsEveryIdItNames) {
    const uint32_t ball = UtDictKeyFromName("NS_Beach.Ball");
    const uint32_t kite = UtDictKeyFromName("NS_Beach.Kite");
    const uint32_t shell = UtDictKeyFromName("NS_Beach.Shell01");
    auto ballObject = Object(UtDictKeyFromName("Ball01"), ball);
    auto kiteObject = Object(UtDictKeyFromName("Kite01"), kite);
    // The shell's id is its instance key and its type key differs, so an objective naming the
    // shell can match by instance only. The ball and the kite are the reverse and match by type.
    auto shellObject = Object(shell, UtDictKeyFromName("NS_Beach.Shell"));
    // Neither of the pet's own keys is AvatarPet, so the objective with that key can be met only
    // through the entry's petKey.
    auto pet = Object(UtDictKeyFromName("Pet01"), UtDictKeyFromName("NS_Pets.Dog"));
    struct Case {
        const char* what;
        std::vector<ObjectiveRow> rows;
        std::vector<ObDraw*> seen;
        bool met;
    };
    const Case cases[] = {
        {"rows naming nothing, an empty photo", {{0, 0}, {0, 0}}, {}, true},
        {"rows naming nothing, any photo", {{0, 0}}, {kiteObject.get()}, true},
        {"two ids, both seen", {{ball, 0}, {kite, 0}}, {ballObject.get(), kiteObject.get()}, true},
        {"two ids, seen the other way round",
         {{ball, 0}, {kite, 0}},
         {kiteObject.get(), ballObject.get()},
         true},
        {"two ids, one seen", {{ball, 0}, {kite, 0}}, {ballObject.get()}, false},
        {"an id, an empty photo", {{ball, 0}}, {}, false},
        {"the instance name when the object name is absent",
         {{0, shell}},
         {shellObject.get()},
         true},
        {"the object name before the instance name", {{kite, shell}}, {shellObject.get()}, false},
        {"the pet's key, the pet seen", {{AvatarPet, 0}}, {pet.get()}, true},
        {"the pet's key, another object seen", {{AvatarPet, 0}}, {kiteObject.get()}, false},
    };
    // Must be set before the objects are added, because Add decides at that moment whether an
    // object is the pet. The pointer travels as an integer.
    GsStandinSetAnswer("GetPetWithAI", reinterpret_cast<intptr_t>(pet.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, objects seen in the previous case would count towards this one.
        ClearAreaPhotoRecords();
        Task task;
        GiveObjectiveRows(task, c.rows);
        ASSERT_TRUE(AddTaskPhotoObjectives(&task, false));
        for (ObDraw* object : c.seen)
            PhotoContents::Add(object);
        // IsTaskMet reports a result kept by Evaluate. Even the rows naming nothing, which any
        // photo meets, answer false until it has run.
        EXPECT_FALSE(PhotoObjectives::IsTaskMet(&task)); // not evaluated yet
        PhotoObjectives::Evaluate();
        EXPECT_EQ(PhotoObjectives::IsTaskMet(&task), c.met);
        // Forgetting removes the entry, so the result is gone with it and a second call finds
        // nothing and returns false.
        EXPECT_TRUE(PhotoObjectives::ForgetTask(&task));
        EXPECT_FALSE(PhotoObjectives::IsTaskMet(&task));
        EXPECT_FALSE(PhotoObjectives::ForgetTask(&task));
    }
}

TEST_F(PhotoRecordsTest, AContentEntryKeepsThePetKeyOnlyForThePet) {
    auto pet = Object(11, 12);
    auto other = Object(21, 22);
    GsStandinSetAnswer("GetPetWithAI", reinterpret_cast<intptr_t>(pet.get()));
    // The other object goes in first, so the pet's key cannot depend on being the first entry.
    PhotoContents::Add(other.get());
    PhotoContents::Add(pet.get());
    ASSERT_EQ(PhotoContents::count, 2u);
    EXPECT_EQ(PhotoContents::entries[0].petKey, AV_PHOTO_ANY);
    EXPECT_EQ(PhotoContents::entries[0].instanceKey, 21u);
    EXPECT_EQ(PhotoContents::entries[0].typeKey, 22u);
    EXPECT_EQ(PhotoContents::entries[1].petKey, AvatarPet);
    // Without a pet no entry is the pet's.
    GsStandinSetAnswer("GetPetWithAI", 0);
    PhotoContents::Add(other.get());
    EXPECT_EQ(PhotoContents::entries[2].petKey, AV_PHOTO_ANY);
    // Surplus objects are ignored.
    for (uint32_t i = PhotoContents::count; i < AV_PHOTO_CONTENT_CAPACITY + 3; ++i)
        PhotoContents::Add(other.get());
    // Three places were taken and the loop calls Add as many times as the capacity, so the last
    // three calls meet a full array.
    EXPECT_EQ(PhotoContents::count, AV_PHOTO_CONTENT_CAPACITY);
}

TEST_F(PhotoRecordsTest, ATaskWithoutObjectivesGetsNoEntry) {
    Task bare; // no record at all
    EXPECT_FALSE(AddTaskPhotoObjectives(&bare, false));
    EXPECT_FALSE(AddTaskPhotoObjectives(nullptr, false));
    Task noTable;
    noTable.record = new UtData();
    EXPECT_FALSE(AddTaskPhotoObjectives(&noTable, false));
    Task empty;
    GiveObjectiveRows(empty, {});
    // With true, a table without rows makes no entry, so entryCount stays 0; the same table with
    // false does make one.
    EXPECT_FALSE(AddTaskPhotoObjectives(&empty, true));
    EXPECT_EQ(PhotoObjectives::entryCount, 0u);
    // Set up for real, a table without rows gives an entry any photo meets.
    EXPECT_TRUE(AddTaskPhotoObjectives(&empty, false));
    PhotoObjectiveEntry* entry = PhotoObjectives::FindEntry(&empty, false);
    ASSERT_NE(entry, nullptr);
    // The entry has no row to take an id from, so it holds the single id AV_PHOTO_ANY, which any
    // photo satisfies.
    EXPECT_EQ(entry->count, 1u);
    EXPECT_EQ(entry->ids[0], AV_PHOTO_ANY);
    // Built again, the entry is made anew at the end; its old place is free.
    Task named;
    GiveObjectiveRows(named, {{5, 0}, {6, 0}});
    ASSERT_TRUE(AddTaskPhotoObjectives(&named, false));
    ASSERT_TRUE(AddTaskPhotoObjectives(&named, true));
    // entryCount counts places used so far, not live entries: place 0 is the empty task's, place 1
    // was freed by the rebuild, and place 2 holds the new entry.
    EXPECT_EQ(PhotoObjectives::entryCount, 3u);
    EXPECT_EQ(PhotoObjectives::entries[1].task, nullptr);
    entry = PhotoObjectives::FindEntry(&named, false);
    ASSERT_EQ(entry, &PhotoObjectives::entries[2]);
    EXPECT_EQ(entry->count, 2u);
    // Ids keep the order of the rows: 5 from row 0, then 6 from row 1.
    EXPECT_EQ(entry->ids[1], 6u);
}

TEST_F(PhotoRecordsTest, AFreedPlaceIsTakenOnlyOnceEveryPlaceIsUsed) {
    // Entries are compared by task address. Holding each task through its own pointer keeps that
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<Task>> tasks;
    // The loop includes the capacity itself, which gives one task more than there are places: 129
    // for 128.
    for (uint32_t i = 0; i <= AV_PHOTO_OBJECTIVE_CAPACITY; ++i) {
        tasks.push_back(std::make_unique<Task>());
        // Each task names a different id, 100 plus its index, so an entry's id shows which task
        // filled it.
        GiveObjectiveRows(*tasks.back(), {{100 + i, 0}});
    }
    // A cleared place stays while there is room at the end.
    ASSERT_TRUE(AddTaskPhotoObjectives(tasks[0].get(), false));
    PhotoObjectives::ClearEntry(tasks[0].get());
    // Task i lands in place i, from 1 to 127, because new entries go to the end while there is
    // room and pass over the cleared place 0.
    for (uint32_t i = 1; i < AV_PHOTO_OBJECTIVE_CAPACITY; ++i)
        ASSERT_TRUE(AddTaskPhotoObjectives(tasks[i].get(), false)) << i;
    EXPECT_EQ(PhotoObjectives::entryCount, AV_PHOTO_OBJECTIVE_CAPACITY);
    EXPECT_EQ(PhotoObjectives::entries[0].task, nullptr);
    EXPECT_EQ(PhotoObjectives::entries[1].task, tasks[1].get());

    // All used: the 129th task takes the cleared place.
    Task* last = tasks[AV_PHOTO_OBJECTIVE_CAPACITY].get();
    ASSERT_TRUE(AddTaskPhotoObjectives(last, false));
    EXPECT_EQ(PhotoObjectives::entries[0].task, last);
    EXPECT_EQ(PhotoObjectives::entries[0].count, 1u);
    // The last task's id, 100 + 128 = 228, shows that the reused place was filled afresh and holds
    // nothing of task 0.
    EXPECT_EQ(PhotoObjectives::entries[0].ids[0], 100 + AV_PHOTO_OBJECTIVE_CAPACITY);
    EXPECT_EQ(PhotoObjectives::entryCount, AV_PHOTO_OBJECTIVE_CAPACITY);

    // None free: no entry is made.
    EXPECT_FALSE(AddTaskPhotoObjectives(tasks[0].get(), false));
    EXPECT_FALSE(AddTaskPhotoObjectives(tasks[0].get(), true));
    EXPECT_EQ(PhotoObjectives::FindEntry(tasks[0].get(), true), nullptr);
    // A task done frees its place as well.
    ASSERT_TRUE(PhotoObjectives::ForgetTask(tasks[5].get()));
    EXPECT_TRUE(AddTaskPhotoObjectives(tasks[0].get(), false));
    // Task 5 sat in place 5, so that is the one free place left for task 0.
    EXPECT_EQ(PhotoObjectives::entries[5].task, tasks[0].get());
}

TEST_F(PhotoRecordsTest, ContentsSavedWithAPhotoLoadBackEqual) {
    auto pet = Object(31, 32);
    auto a = Object(41, 42);
    GsStandinSetAnswer("GetPetWithAI", reinterpret_cast<intptr_t>(pet.get()));
    PhotoContents::Add(a.get());
    PhotoContents::Add(pet.get());
    UtData photos;
    ASSERT_EQ(PhotoContents::Save(photos, 2), 0);
    ClearAreaPhotoRecords();
    // Leaves one entry in the list, so the count of 2 after loading proves that Load replaces the
    // contents; appending would give 3.
    PhotoContents::Add(a.get());
    PhotoContents::Load(photos, 2);
    ASSERT_EQ(PhotoContents::count, 2u);
    const PhotoContentEntry& first = PhotoContents::entries[0];
    const PhotoContentEntry& second = PhotoContents::entries[1];
    EXPECT_EQ(first.instanceKey, 41u);
    EXPECT_EQ(first.typeKey, 42u);
    EXPECT_EQ(first.petKey, AV_PHOTO_ANY);
    EXPECT_EQ(second.instanceKey, 31u);
    EXPECT_EQ(second.petKey, AvatarPet);
    // A row the data does not have, or without a table, loads nothing.
    PhotoContents::Load(photos, 7);
    EXPECT_EQ(PhotoContents::count, 0u);
    PhotoContents::Load(photos, 0);
    EXPECT_EQ(PhotoContents::count, 0u);
}

// A saved table of the rows, with the columns given.
UtData SavedContents(uint32_t rows, bool withType) {
    UtData table;
    for (uint32_t i = 0; i < rows; ++i) {
        const int32_t row = int32_t(i);
        const uint32_t pet = AV_PHOTO_ANY;
        // Each row stores its own number as its key, so a loaded entry tells which row it came
        // from.
        UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoInstanceID, &i, row);
        if (withType)
            UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoTemplateID, &i, row);
        UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoKeyID, &pet, row);
    }
    // EXPECT is used here because a function that returns a value cannot contain ASSERT.
    EXPECT_EQ(table.GetRowCount(nullptr), rows);
    UtData photo;
    EXPECT_EQ(UtDataSetData(&photo, nullptr, AvPhotoKeys::dkInPhotoObjectTable, &table, 0), 0);
    return photo;
}

TEST_F(PhotoRecordsTest, LoadingReadsAtMostTheCapacityAndSkipsIncompleteRows) {
    // 600 rows are more than the array holds; loading has to stop at the capacity and keep the
    // first rows in order.
    UtData large = SavedContents(600, true);
    PhotoContents::Load(large, 0);
    ASSERT_EQ(PhotoContents::count, AV_PHOTO_CONTENT_CAPACITY);
    EXPECT_EQ(PhotoContents::entries[1].instanceKey, 1u);
    EXPECT_EQ(PhotoContents::entries[1].typeKey, 1u);
    EXPECT_EQ(PhotoContents::entries[511].instanceKey, 511u);
    // Rows without their type key load nothing.
    UtData incomplete = SavedContents(3, false);
    PhotoContents::Load(incomplete, 0);
    // The full list from the load above is emptied, and none of the three rows lacking a type key
    // is taken.
    EXPECT_EQ(PhotoContents::count, 0u);
}

TEST_F(PhotoRecordsTest, TheSubjectListHoldsEachObjectOnce) {
    auto a = Object(1, 1);
    auto b = Object(2, 2);
    // AddSubject returns the object's place in the list. Adding the same object again returns its
    // existing place and leaves the count alone.
    EXPECT_EQ(PhotoObjectives::AddSubject(a.get()), 0u);
    EXPECT_EQ(PhotoObjectives::AddSubject(b.get()), 1u);
    EXPECT_EQ(PhotoObjectives::AddSubject(a.get()), 0u);
    EXPECT_EQ(PhotoSubjectCount(), 2u);
    PhotoObjectives::RemoveSubject(a.get());
    // Removing the first object closes the gap, so places stay contiguous from 0 and an index kept
    // from AddSubject may go stale.
    EXPECT_EQ(PhotoSubjectAt(0), b.get());
    EXPECT_EQ(PhotoSubjectCount(), 1u);
    // Keeps the filling objects alive while the list holds their pointers.
    std::vector<std::unique_ptr<ObDraw>> many;
    while (PhotoSubjectCount() < AV_PHOTO_SUBJECT_CAPACITY) {
        many.push_back(Object(3, 3));
        PhotoObjectives::AddSubject(many.back().get());
    }
    // The result 0 is also the first place, so it does not tell a refusal from success; the
    // unchanged count and last subject do.
    EXPECT_EQ(PhotoObjectives::AddSubject(a.get()), 0u); // full: not added
    EXPECT_EQ(PhotoSubjectCount(), AV_PHOTO_SUBJECT_CAPACITY);
    EXPECT_EQ(PhotoSubjectAt(AV_PHOTO_SUBJECT_CAPACITY - 1), many.back().get());
    // Done while the drawables still exist, so the list does not keep pointers to destroyed
    // objects when the test returns.
    PhotoSubjectsClear();
}

TEST(PhotoDistanceLimit, TheLimitGrowsAsTheViewZoomsIn) {
    struct Case {
        float width, startWidth, limit;
    };
    // The expected values fit 120 + 180 * (start - width) / (start - 0.4): from 0.7 to 0.5 that is
    // 120 + 180 * 0.2 / 0.3 = 240. A start at or next to 0.4 makes the divisor vanish, and the
    // limit must then stay at 120.
    const Case cases[] = {
        {1.0f, 1.0f, 120.0f}, {0.95f, 1.0f, 135.0f}, {0.4f, 1.0f, 300.0f},
        {0.4f, 0.4f, 120.0f}, {1.0f, 0.4f, 120.0f},  {0.7f, 0.4000005f, 120.0f},
        {0.5f, 0.7f, 240.0f},
    };
    for (const Case& c : cases) {
        const float limit = PhotoDistanceLimit(c.width, c.startWidth);
        EXPECT_TRUE(std::isfinite(limit)) << c.width << " " << c.startWidth;
        EXPECT_NEAR(limit, c.limit, 1e-3f) << c.width << " " << c.startWidth;
    }
    // An object 130 away: inside the limit at 0.95, not at the start width.
    EXPECT_LT(130.0f * 130.0f, PhotoDistanceLimit(0.95f, 1.0f) * PhotoDistanceLimit(0.95f, 1.0f));
    // Squares are compared: 130 squared is 16900, above 120 squared, 14400, but below 135 squared,
    // 18225.
    EXPECT_GT(130.0f * 130.0f, PhotoDistanceLimit(1.0f, 1.0f) * PhotoDistanceLimit(1.0f, 1.0f));
}

// A frustum at the origin looking along +z, 90 degrees each way, from 1 to
// 100.
ClFrustum ForwardFrustum() {
    ClFrustum frustum = {};
    const MpVector3D eye(0, 0, 0), forward(0, 0, 1), up(0, 1, 0);
    // Both angles are half pi in radians. The tests move points along the z axis, so only the near
    // and far distances decide whether they are seen.
    ClFrustumSetup(&frustum, &eye, &forward, &up, 1.5707963f, 1.5707963f, 1.0f, 100.0f);
    return frustum;
}

TEST(AnyVertexInFrustum, EverySecondVertexOfALargeModelIsTested) {
    const ClFrustum frustum = ForwardFrustum();
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    const int32_t count = 20000;
    // Every vertex behind the eye; one placed in view.
    std::vector<R0ModelVertexItem> vertices(size_t(count),
                                            R0ModelVertexItem{{0, 0, -5}, {}, 0, 0, 0, 0});
    EXPECT_FALSE(AnyVertexInFrustum(&frustum, &identity, vertices.data(), count, 2));
    vertices[19999].position[2] = 10.0f; // odd: skipped with step 2
    EXPECT_FALSE(AnyVertexInFrustum(&frustum, &identity, vertices.data(), count, 2));
    EXPECT_TRUE(AnyVertexInFrustum(&frustum, &identity, vertices.data(), count, 1));
    // Index 19998 is even and the last one a step of 2 reaches among 20000 vertices.
    vertices[19998].position[2] = 10.0f;
    EXPECT_TRUE(AnyVertexInFrustum(&frustum, &identity, vertices.data(), count, 2));
    // The count bounds the walk.
    EXPECT_FALSE(AnyVertexInFrustum(&frustum, &identity, vertices.data(), 19998, 2));
    // The matrix places the vertices: moved 20 forward, all are in view.
    R0Matrix forward = identity;
    // The fourth row holds the translation, so a vertex at z -5 comes to 15, between the near
    // distance 1 and the far distance 100.
    forward.m[3][2] = 20.0f;
    EXPECT_TRUE(AnyVertexInFrustum(&frustum, &forward, vertices.data(), 1, 2));
    // The first vertex would be in view, but a count of zero tests nothing and gives false.
    EXPECT_FALSE(AnyVertexInFrustum(&frustum, &forward, vertices.data(), 0, 2));
}

} // namespace
