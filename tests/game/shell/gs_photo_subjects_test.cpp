/*
 * Checks the list of photo subjects that the draw object hooks keep: creation adds a marked
 * drawable once, destruction takes it out and closes the gap. The tests call the hooks by hand and
 * read the list back through its count and index. The list is global, so the fixture clears it
 * before and after each test.
 */
#include "game/shell/gs_photo_subjects.h"

#include "engine/platform/r0_memory.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_variant.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PhotoSubjectsTest : public ::testing::Test {
  protected:
    void SetUp() override { PhotoSubjectsClear(); }
    void TearDown() override { PhotoSubjectsClear(); }

    // A drawable that is a subject when marked.
    ObDraw* Make(bool subject) {
        objects.push_back(std::make_unique<ObDraw>());
        ObDraw* object = objects.back().get();
        // The mark has to be set before the creation hook is called, because the hook decides by
        // this key whether to list the object.
        if (subject)
            (*object)[GS_PHOTO_SUBJECT_KEY] = UtVariant(uint32_t(1));
        return object;
    }
    std::vector<ObBase*> Listed() {
        std::vector<ObBase*> listed;
        for (uint32_t i = 0; i < PhotoSubjectCount(); ++i)
            listed.push_back(PhotoSubjectAt(i));
        return listed;
    }

    std::vector<std::unique_ptr<ObDraw>> objects;
};

} // namespace

TEST_F(PhotoSubjectsTest, SubjectsAreListedOnceInTheOrderMadeAndLeaveInOrder) {
    ObDraw* a = Make(true);
    ObDraw* plain = Make(false);
    ObDraw* b = Make(true);
    ObDraw* c = Make(true);
    // a and b are passed twice and plain has no mark, so six calls leave three entries in
    // first-seen order.
    for (ObDraw* object : {a, plain, b, a, c, b})
        OnDrawObjectCreated(object);
    EXPECT_EQ(Listed(), (std::vector<ObBase*>{a, b, c}));
    EXPECT_FALSE(plain->HasKey(GS_PHOTO_SUBJECT_KEY)); // the test made no key

    OnDrawObjectDestroyed(b);
    EXPECT_EQ(Listed(), (std::vector<ObBase*>{a, c}));
    // Never added, or a drawable without the key: nothing changes.
    ObDraw* stranger = Make(true);
    OnDrawObjectDestroyed(stranger);
    OnDrawObjectDestroyed(plain);
    OnDrawObjectDestroyed(nullptr);
    EXPECT_EQ(Listed(), (std::vector<ObBase*>{a, c}));
    // Two entries remain, so index 2 is just past the end and reads as null.
    EXPECT_EQ(PhotoSubjectAt(2), nullptr);
}

TEST_F(PhotoSubjectsTest, TheFiveHundredThirteenthIsNotAdded) {
    for (uint32_t i = 0; i < GS_PHOTO_SUBJECT_CAPACITY; ++i)
        OnDrawObjectCreated(Make(true));
    ASSERT_EQ(PhotoSubjectCount(), 512u);
    ObDraw* late = Make(true);
    OnDrawObjectCreated(late);
    EXPECT_EQ(PhotoSubjectCount(), 512u);
    // The last valid slot is 511; a full list drops the newcomer and replaces nothing.
    EXPECT_NE(PhotoSubjectAt(511), late);
    // Room again once one leaves.
    OnDrawObjectDestroyed(objects.front().get());
    OnDrawObjectCreated(late);
    // Removing the first entry shifts the rest down to 0..510, so the late one lands at 511.
    EXPECT_EQ(PhotoSubjectAt(511), late);
}

TEST_F(PhotoSubjectsTest, AnEntryWhoseObjectWentWithItsHeapReadsAsGone) {
    ObDraw* kept = Make(true);
    OnDrawObjectCreated(kept);
    R0MemSetCurrentHeap(1);
    // Allocated while heap 1 is current and kept out of objects, since a unique_ptr would later
    // delete memory that the heap reset has already taken back.
    ObDraw* levelObject = new ObDraw();
    (*levelObject)[GS_PHOTO_SUBJECT_KEY] = UtVariant(uint32_t(1));
    OnDrawObjectCreated(levelObject);
    R0MemSetCurrentHeap(0);
    ASSERT_EQ(Listed(), (std::vector<ObBase*>{kept, levelObject}));
    // The level heap goes without destroying its objects one by one.
    R0MemHeapReset(1);
    // The stale entry still counts, so a loop up to the count must expect null from
    // PhotoSubjectAt().
    EXPECT_EQ(PhotoSubjectCount(), 2u);
    EXPECT_EQ(PhotoSubjectAt(0), kept);
    EXPECT_EQ(PhotoSubjectAt(1), nullptr);
    PhotoSubjectsClear();
    EXPECT_EQ(PhotoSubjectCount(), 0u);
}
