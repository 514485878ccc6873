// The record keeper with content and lessons: the product's name and
// mastery percentage, and the lessons following the signed-in child.
#include "learning/tr_tutrec.h"

#include "engine/platform/r0_text.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "learning/cm_content_manager.h"
#include "learning/lm_lesson_manager.h"
#include "tests/learning/records_test_util.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string AppName(TUTREC& keeper) {
    UtStrFixed<256> name;
    keeper.GetAppName(&name);
    return StringText(name);
}

// Pack, packet and lesson joined by points, so "1.2.3" is lesson 3 of packet 2 in pack 1.
std::string Position(TUTREC& keeper) {
    return std::to_string(keeper.GetCurrentPack()) + "." +
           std::to_string(keeper.GetCurrentPacket()) + "." +
           std::to_string(keeper.GetCurrentLesson());
}

LearningPacket Packet(uint32_t lessons) {
    LearningPacket packet{"Packet", {}};
    for (uint32_t i = 1; i <= lessons; ++i) {
        LearningLesson lesson;
        lesson.name = "L" + std::to_string(i);
        lesson.displayName = "Lesson " + std::to_string(i);
        packet.lessons.push_back(lesson);
    }
    return packet;
}

// Content and lessons in the program folder of a sandbox with the ini text.
struct Learning {
    // Pack 1 has packets of two and three lessons, pack 2 a single packet of two; the selections
    // and range checks of the tests rest on these counts. The checks are EXPECT because ASSERT
    // contains a return that a constructor does not allow.
    explicit Learning(const std::string& ini, const std::string& product = "Garden",
                      uint32_t mastery = 0)
        : box(ini) {
        EXPECT_TRUE(LearningWriteManagedContent(box.App(), {}));
        EXPECT_TRUE(LearningWriteLessons(box.App(), product, mastery,
                                         {{1, {Packet(2), Packet(3)}, {}}, {2, {Packet(2)}, {}}}));
    }
    // Created before the constructor body, which writes into its program folder. It must outlive
    // the keepers that read from there.
    LocationSandbox box;
};

} // namespace

TEST(TUTRECLessons, MasteryPercentageAndAppNameComeFromTheLessonsUnlessSet) {
    struct Case {
        const char* ini;
        const char* product;
        uint32_t productMastery;
        const char* overrideName;
        uint32_t mastery;
        const char* appName;
    };
    // The mastery percentage comes from the ini text when it is not 0, then from the lessons when
    // theirs is not 0, and is 80 otherwise: 75 beats 60, but 0 gives way to 60. The name is taken
    // from the override first, then from AppName in the ini text, then from the product, and falls
    // back to QVApp.
    const Case cases[] = {
        {"[TUTREC]\n", "Garden", 0, nullptr, 80, "Garden"},
        {"[TUTREC]\nMasteryPercentage=0\n", "Garden", 60, nullptr, 60, "Garden"},
        {"[TUTREC]\nMasteryPercentage=75\n", "Garden", 60, nullptr, 75, "Garden"},
        {"[TUTREC]\nAppName=Orchard\n", "Garden", 0, nullptr, 80, "Orchard"},
        {"[TUTREC]\nAppName=Orchard\n", "Garden", 0, "Meadow", 80, "Meadow"},
        // A product name that cannot be a container name is not taken.
        {"[TUTREC]\n", "a:b", 0, nullptr, 80, "QVApp"},
        {"[TUTREC]\n", "..", 0, nullptr, 80, "QVApp"},
    };
    int index = 0;
    for (const Case& c : cases) {
        Learning learning(c.ini, c.product, c.productMastery);
        UtDict overrides;
        if (c.overrideName != nullptr)
            overrides[UtDictKeyFromName("AppName")].SetString(Str(c.overrideName));
        TUTREC keeper;
        ASSERT_TRUE(keeper.Initialize(&overrides, true, false)) << "case " << index;
        ASSERT_NE(keeper.GetLessonManager(), nullptr) << "case " << index;
        EXPECT_EQ(keeper.GetMasteryPercentage(), c.mastery) << "case " << index;
        EXPECT_EQ(AppName(keeper), c.appName) << "case " << index;
        ++index;
    }
}

TEST(TUTRECLessons, TheLessonsFollowTheSignedInChild) {
    Learning learning("[TUTREC]\n");
    TUTREC keeper;
    ASSERT_TRUE(keeper.Initialize(nullptr, true, false));
    EXPECT_EQ(keeper.GetPackCount(), 2u);
    EXPECT_EQ(Position(keeper), "1.1.1");
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    // The second packet of pack 1 has three lessons, so 3 is the last valid number. The refused 0
    // and 4 must leave the position where it was.
    ASSERT_TRUE(keeper.SelectPacket(2, false));
    ASSERT_TRUE(keeper.SelectLesson(3));
    EXPECT_FALSE(keeper.SelectLesson(0));
    EXPECT_FALSE(keeper.SelectLesson(4));
    EXPECT_EQ(Position(keeper), "1.2.3");
    UtString name;
    keeper.GetLessonName(3, &name);
    EXPECT_EQ(StringText(name), "L3");
    // Another child starts at the beginning; Ann's position comes back.
    ASSERT_TRUE(keeper.OpenUser(Str("Bob"), false, true, false));
    EXPECT_EQ(Position(keeper), "1.1.1");
    ASSERT_TRUE(keeper.SelectPack(2));
    ASSERT_TRUE(keeper.SelectLesson(2)); // saves Bob's position
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    EXPECT_EQ(Position(keeper), "1.2.3");
    keeper.Shutdown();
    EXPECT_TRUE(learning.box.Tree().Exists(DatabaseDir() + "/QVU0000/Curriculum/Lessons/Garden"));
    // A second keeper has nothing in memory, so Bob's position can come only from what was saved
    // in his record, although Ann was the last child signed in.
    TUTREC next;
    ASSERT_TRUE(next.Initialize(nullptr, true, false));
    ASSERT_TRUE(next.OpenUser(Str("Bob"), false, true, false));
    EXPECT_EQ(Position(next), "2.1.2");
}

// The content's operator symbols take the text encoding of the first lesson
// packet's "Description".
TEST(TUTRECLessons, OperatorSymbolsTakeTheEncodingOfTheFirstPacketsDescription) {
    Learning learning("[TUTREC]\n");
    {
        // Rewrites the generated lessons before a keeper reads them. The way to the text goes from
        // pack 1 through its LessonPackets.utd file and the tsProductPack container to the
        // tsLessonPacket records, whose row 0 is the first packet.
        UtData lessons(0x40000001, nullptr, Str("Lessons"), false, false);
        UtDict* pack = lessons.FindContainer(nullptr, Str("1"));
        UtDict* file = lessons.FindContainer(pack, Str("LessonPackets.utd"));
        UtDict* info = lessons.GetSubContainer(file, Str("tsProductPack"));
        UtData* packets = UtDataGetDataPtr(&lessons, info, UtDictKeyFromName("tsLessonPacket"), 0);
        ASSERT_NE(packets, nullptr);
        const UtString wide(u"Z\u00e4hlen", R0_TEXT_UTF16);
        ASSERT_EQ(UtDataSetString(packets, nullptr, UtDictKeyFromName("Description"), &wide, 0), 0);
        // Without the save the text would change in this store's memory only. The scope then ends
        // the store before the keeper opens the same file.
        ASSERT_EQ(lessons.Save(file), 0);
    }
    TUTREC keeper;
    ASSERT_TRUE(keeper.Initialize(nullptr, true, false));
    ASSERT_NE(keeper.GetLessonManager(), nullptr);
    EXPECT_EQ(keeper.GetLessonManager()->GetDescriptionEncoding(), uint32_t(R0_TEXT_UTF16));
    UtDict* symbols = CMGetOperatorSymbols();
    ASSERT_NE(symbols, nullptr);
    // Looks at the symbol's own buffer, as the manager's value alone would not show that the
    // symbols were converted.
    EXPECT_EQ((*symbols)[UtDictKeyFromName("Add")].GetUtString().Buffer()->encoding,
              uint32_t(R0_TEXT_UTF16));
}
