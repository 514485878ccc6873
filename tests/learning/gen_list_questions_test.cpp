// Multiple-choice questions from content lists: the base, the correct
// answers of one list and the distracters of the others.
#include "learning/gen_list_questions.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "tests/learning/cm_content_test_util.h"

#include "engine/util/ut_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Lists: 300 the animals 1, 2, 3 (attribute 10); 301 the fruits 11, 12
// (attribute 20); 302 the rock 21 (no attribute); 310 the item 5 whose
// attribute 30 links to its base 41, whose help is 6, and the item 6 whose
// base is 42.
class GenListTest : public ContentTest {
  protected:
    // The list file and the archive are both saved before LoadContentResources runs, as it reads
    // what is on disk at that moment. The seed comes last, so each test draws the same numbers
    // whatever ran before it.
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        // Builds the nested table of one list, with one row per item and the rows in the order of
        // the IDs given.
        auto list = [](const std::vector<uint32_t>& ids) {
            FlatContainer items;
            for (uint32_t i = 0; i < ids.size(); ++i)
                items.Cell(i, "ContentItemID", FlatValue::U32(ids[i]));
            return items;
        };
        FlatContainer hundreds;
        hundreds.Child("tsCIList")
            .Cell(0, "CIListID", FlatValue::U32(300))
            .Cell(0, "tsListItems", list({1, 2, 3}))
            .Cell(1, "CIListID", FlatValue::U32(301))
            .Cell(1, "tsListItems", list({11, 12}))
            .Cell(2, "CIListID", FlatValue::U32(302))
            .Cell(2, "tsListItems", list({21}))
            .Cell(3, "CIListID", FlatValue::U32(310))
            .Cell(3, "tsListItems", list({5, 6}));
        ASSERT_TRUE(hundreds.Save(Content("Content/Lists/300_Things.utd")));
        // Each index pair is an item ID and the chunk that holds the item, so {5, 17} needs the
        // Item(17, Item(5, ...)) below. A new item has to be added in both places with the same
        // chunk number.
        SaveArchive(ContentArchive()
                        .Chunk(0, ContentIndexChunk({{1, 11},
                                                     {2, 12},
                                                     {3, 13},
                                                     {11, 14},
                                                     {12, 15},
                                                     {21, 16},
                                                     {5, 17},
                                                     {6, 18},
                                                     {41, 19},
                                                     {42, 20}},
                                                    9))
                        .Item(11, Item(1, "cat", {{10, "Animal", 0}}))
                        .Item(12, Item(2, "dog", {{10, "Animal", 0}}))
                        .Item(13, Item(3, "cow", {{10, "Animal", 0}}))
                        .Item(14, Item(11, "apple", {{20, "Fruit", 0}}))
                        .Item(15, Item(12, "pear", {{20, "Fruit", 0}}))
                        .Item(16, Item(21, "rock"))
                        .Item(17, Item(5, "moo", {{30, "Sound", 41}}))
                        .Item(18, Item(6, "cow picture", {{30, "Sound", 42}}))
                        .Item(19, Item(41, "cow", {{4, "Help", 6}}))
                        .Item(20, Item(42, "calf"))
                        .List({}));
        // ASSERT stops the setup here on a failure, since the tests would otherwise report missing
        // items instead of the load that failed.
        ASSERT_GE(LoadContentResources(), 0);
        ASSERT_EQ(Initialize(), 0);
        UtSrand(3);
    }
};

// One question template with its own output packet. The constructor fills the parameters, Generate
// runs the generator, and Base and Answers read back the rows it wrote. Tests that need several
// templates make several objects, so their rows never mix.
struct Template {
    Template(uint32_t target, const std::vector<uint32_t>& lists,
             const std::vector<uint32_t>& correctAttributes, uint32_t baseAttribute = 0) {
        UtDataSetU32(&params, nullptr, Key("TargetListID"), &target, 0);
        UtDataSetU32(&params, nullptr, Key("BaseAttrID"), &baseAttribute, 0);
        // The list IDs are elements i of one array in row 0, not one row each. Their order counts
        // when no target is given, as the lists are then tried in turn.
        for (uint32_t i = 0; i < lists.size(); ++i)
            UtDataSetU32ArrayElement(&params, nullptr, Key("tsListID"), lists[i], 0, i);
        for (uint32_t i = 0; i < correctAttributes.size(); ++i)
            UtDataSetU32ArrayElement(&params, nullptr, Key("tsCorAnsAttrID"), correctAttributes[i],
                                     0, i);
        const uint32_t level = 2;
        UtDataSetU32(&content, nullptr, Key("Level"), &level, 0);
    }
    // Attaches the parameters to the content and runs the generator. Count fields not set here
    // keep the defaults of CMAnswerCounts. The row counter is a member, so a second call on the
    // same object would go on from the rows of the first.
    uint32_t Generate(uint32_t wanted, uint32_t minTotal, uint32_t preferredTotal,
                      bool help = false, uint32_t preferredCorrect = 1) {
        UtDataSetData(&content, nullptr, Key("tsGenFromList"), &params, 0);
        CMAnswerCounts counts;
        counts.minTotal = minTotal;
        counts.preferredTotal = preferredTotal;
        counts.preferredCorrect = preferredCorrect;
        return MCContentFromListGenerate(&content, nullptr, 0, wanted, false, Key("MCContent"),
                                         &counts, help, &rowCounter, &packet, questions,
                                         R0MemGetCurrentHeap());
    }
    // The base is a nested table inside the question row, with its item in row 0. The row has to
    // be one that Generate wrote.
    uint32_t Base(uint32_t row) {
        UtData* base = UtDataGetDataPtr(&packet, questions, Key("tsBase"), int32_t(row));
        return *UtDataGetU32Ptr(base, nullptr, Key("ContentItemID"), 0);
    }
    // Returns the item IDs whose CorrectAnswer equals the second argument: 1 gives the correct
    // answers, 0 the distracters. They come in row order, so tests that accept any order compare
    // them as sets.
    std::vector<uint32_t> Answers(uint32_t row, uint32_t correct) {
        std::vector<uint32_t> out;
        UtData* answers = UtDataGetDataPtr(&packet, questions, Key("tsAnswers"), int32_t(row));
        for (uint32_t i = 0; i < answers->GetRowCount(nullptr); ++i)
            if (*UtDataGetU32Ptr(answers, nullptr, Key("CorrectAnswer"), int32_t(i)) == correct)
                out.push_back(*UtDataGetU32Ptr(answers, nullptr, Key("ContentItemID"), int32_t(i)));
        return out;
    }

    UtData content, params, packet;
    // Opened inside packet by its initializer, so it has to stay declared after packet: members
    // are initialized in the order of their declaration.
    UtDict* questions = packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    // Starts at 0, which lets the tests use the question number as the row number.
    uint32_t rowCounter = 0;
};

} // namespace

TEST_F(GenListTest, ListItemsArePickedByTheirAttributes) {
    UtData params;
    UtDataSetU32ArrayElement(&params, nullptr, Key("tsCorAnsAttrID"), 10, 0, 0);
    UtDict out;
    // Asking for five gives only what the list has: 1, 2 and 3 carry attribute 10, and the last
    // argument leaves out item 2, so two remain.
    EXPECT_EQ(PickListItems(&out, 300, 5, &params, Key("tsCorAnsAttrID"), 2), 2u);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < 2; ++i)
        ids.insert(out.Find(i)->second.GetU32Const());
    EXPECT_EQ(ids, (std::set<uint32_t>{1, 3}));
    // The fruits have attribute 20, not 10, so none of them qualifies.
    EXPECT_EQ(PickListItems(&out, 301, 5, &params, Key("tsCorAnsAttrID"), -1), 0u);
    // The parameters hold no tsDistracterAttrID, and without an attribute to match both fruits are
    // taken. The unknown list 999 gives 0 rather than an error.
    EXPECT_EQ(PickListItems(&out, 301, 5, &params, Key("tsDistracterAttrID"), -1), 2u);
    EXPECT_EQ(PickListItems(&out, 999, 5, &params, Key("tsCorAnsAttrID"), -1), 0u);
}

TEST_F(GenListTest, AnswersComeFromTheTargetListAndDistractersFromTheOthers) {
    Template t(300, {300, 301}, {10});
    // Three answers with one of them correct leave two distracters, exactly the two fruits of list
    // 301. That is why the wrong answers can be compared with the whole set.
    ASSERT_EQ(t.Generate(3, 3, 3), 3u);
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t base = t.Base(r);
        EXPECT_TRUE(base >= 1 && base <= 3) << base;
        const std::vector<uint32_t> correct = t.Answers(r, 1);
        ASSERT_EQ(correct.size(), 1u);
        EXPECT_NE(correct[0], base); // the base is no answer
        EXPECT_TRUE(correct[0] >= 1 && correct[0] <= 3);
        const std::vector<uint32_t> wrong = t.Answers(r, 0);
        EXPECT_EQ(std::set<uint32_t>(wrong.begin(), wrong.end()), (std::set<uint32_t>{11, 12}));
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("AnswerSequence"), int32_t(r)), 0u);
        // The level 2 that the template put into its content is carried over to each question row.
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("Level"), int32_t(r)), 2u);
    }
    EXPECT_EQ(ContentManager::GetGenerator(Key("MCContent From List")), &MCContentFromListGenerate);
}

TEST_F(GenListTest, QuestionsThatCannotBeCompletedAreLeftOut) {
    // The target's items lack the correct-answer attribute.
    Template lacking(302, {302, 301}, {10});
    // The only item of list 302 is the rock, which has no attribute at all, so there is no correct
    // answer. Neither the counter nor the packet may move for a question that was given up.
    EXPECT_EQ(lacking.Generate(2, 2, 2), 0u);
    EXPECT_EQ(lacking.rowCounter, 0u);
    EXPECT_EQ(lacking.packet.GetRowCount(lacking.questions), 0u);
    // A single list has no other list for distracters.
    Template single(0, {300}, {10});
    EXPECT_EQ(single.Generate(2, 3, 3), 0u);
    EXPECT_EQ(single.packet.GetRowCount(single.questions), 0u);
    // The same single list works once the minimum total is 1: a base and one correct answer are
    // enough, and no distracter is needed.
    Template enough(0, {300}, {10});
    EXPECT_EQ(enough.Generate(2, 1, 1), 2u);
    // Without a target, the lists are walked until one makes the question.
    Template walk(0, {302, 300, 301}, {10});
    // Only list 300 has items with attribute 10, so each of the four questions has to end up
    // there, although 302 comes first.
    ASSERT_EQ(walk.Generate(4, 3, 3), 4u);
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_TRUE(walk.Base(r) >= 1 && walk.Base(r) <= 3) << walk.Base(r);
}

TEST_F(GenListTest, ABaseAttributeNamesTheBaseAndItsHelpIsNoAnswer) {
    Template t(310, {310, 301}, {30}, 30);
    // Two correct answers are preferred, but a total of 2 is enough, so a base left with one
    // correct answer can still be filled up with fruits.
    ASSERT_EQ(t.Generate(8, 2, 3, true, 2), 8u);
    std::set<uint32_t> bases;
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t base = t.Base(r);
        bases.insert(base);
        const std::vector<uint32_t> correct = t.Answers(r, 1);
        // The help of 41 is 6: then only 5 is a correct answer.
        if (base == 41)
            EXPECT_EQ(correct, std::vector<uint32_t>{5});
        else
            EXPECT_EQ(std::set<uint32_t>(correct.begin(), correct.end()),
                      (std::set<uint32_t>{5, 6}));
    }
    // Eight questions are asked for so that both linked bases turn up with the fixed seed.
    EXPECT_EQ(bases, (std::set<uint32_t>{41, 42}));
    Template noHelp(310, {310, 301}, {30}, 30);
    // With help off, item 6 stays a correct answer even when the base is 41.
    ASSERT_EQ(noHelp.Generate(4, 2, 3, false, 2), 4u);
    for (uint32_t r = 0; r < 4; ++r) {
        const std::vector<uint32_t> correct = noHelp.Answers(r, 1);
        EXPECT_EQ(std::set<uint32_t>(correct.begin(), correct.end()), (std::set<uint32_t>{5, 6}));
    }
}
