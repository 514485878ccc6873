// Content retrieval: the split of a request over skills and sublevels, the
// two sources of a sublevel, the shuffled orders and the generator lookup.
#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/cm_content_xml.h"
#include "learning/lm_lesson.h"
#include "learning/lm_skill.h"
#include "learning/tr_tutrec.h"

#include "engine/host/host_clock_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/trace_capture.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Columns ending in K hold the key id of a name, not its text. The engine compares such a value
// with its own keys, which works because FlatKey gives the same ids.
FlatValue KeyValue(const std::string& name) {
    return FlatValue::U32(FlatKey(name));
}

// A content group: its format and its questions' texts (a basic question's
// text is its "BasicContentTypeName").
struct Group {
    // The id is both the GroupID cell and the name of the group's file. All sublevels of a skill
    // share one groups folder, so an id used twice within a skill would overwrite the earlier
    // file.
    uint32_t id;
    std::string format;
    std::vector<std::string> questions;
};
// A generated group: its format, its content type and its template count.
struct Generated {
    uint32_t id;
    std::string format;
    std::string type;
    // Entries that give just an id, a format and a type get one template.
    uint32_t templates = 1;
};
// The id is independent of the position: the first sublevel in the list gets number 1 whatever its
// id is, and the tests use 101 for it.
struct SubLevel {
    uint32_t id;
    std::vector<Group> groups;
    std::vector<Generated> generated;
};

std::string Dec(uint32_t value) {
    return std::to_string(value);
}

// Skill 1:2:3:skill with level 1 (level id 10) and the sublevels 1, 2, ...
// Every question records its skill address and sublevel id.
bool WriteSkill(const std::string& app, uint32_t skill, const std::vector<SubLevel>& subLevels) {
    // Writes the files of a skill from the outside in: the skill file, the folders, one file for
    // each group and, last, the level map and the prompts. The address text and the folder path
    // use the same four numbers; skill 4 is "1:2:3:4" in the folder 1/2/3/4.
    const std::string address = "1:2:3:" + Dec(skill);
    const std::string dir = app + "/ManagedContent/SkillTree/1/2/3/" + Dec(skill);
    bool ok = FlatMakeFolder(app + "/ManagedContent/Content/Lists");
    FlatContainer file(Dec(skill));
    FlatContainer levels("tsSkillLevels");
    levels.Cell(0, "Level", FlatValue::U32(1)).Cell(0, "LevelID", FlatValue::U32(10));
    file.Child("tsSkill").Cell(0, "tsSkillLevels", levels);
    // The call stands before the && so that the file is written even when an earlier step failed,
    // while the failure is still kept in ok.
    ok = file.Save(dir + "/" + Dec(skill) + ".utd") && ok;
    ok = FlatMakeFolder(dir + "/10/10_Groups") && FlatMakeFolder(dir + "/10/10_Generated") && ok;
    FlatContainer table("tsSubLevel");
    // Fills one row of the sublevel table per sublevel and saves the files of its groups along the
    // way. A row names its groups by id and format; the questions themselves are in the files.
    for (uint32_t s = 0; s < subLevels.size(); ++s) {
        const SubLevel& sub = subLevels[s];
        table.Cell(s, "SubLevel", FlatValue::U32(s + 1))
            .Cell(s, "SubLevelID", FlatValue::U32(sub.id));
        FlatContainer groups("tsGroup");
        for (uint32_t g = 0; g < sub.groups.size(); ++g) {
            const Group& group = sub.groups[g];
            groups.Cell(g, "GroupID", FlatValue::U32(group.id))
                .Cell(g, "ContentFormatNameK", KeyValue(group.format));
            // The container name is the format with "ts" in front: "MCContent" gives
            // "tsMCContent", the name the packet uses too.
            const std::string tableName = "ts" + group.format;
            FlatContainer questions(tableName);
            for (uint32_t q = 0; q < group.questions.size(); ++q) {
                questions.Cell(q, "SkillAddress", FlatValue::Text(address))
                    .Cell(q, "Level", FlatValue::U32(1))
                    .Cell(q, "SubLevelID", FlatValue::U32(sub.id));
                // A basic question has no base item. It is told apart by its type name, which the
                // activity's game type is matched against, so the text of the group goes there
                // instead.
                if (group.format == "BasicContent") {
                    questions.Cell(q, "BasicContentTypeName", FlatValue::Text(group.questions[q]));
                } else {
                    FlatContainer base("tsBase");
                    base.Cell(0, "ContentItemID", FlatValue::S32(-1))
                        .Cell(0, "Text", FlatValue::Text(group.questions[q]));
                    questions.Cell(q, "tsBase", base);
                }
            }
            FlatContainer container(Dec(group.id));
            // Assigning through the returned reference puts the question table into the file's
            // container under its format name.
            container.Child(tableName) = questions;
            ok = container.Save(dir + "/10/10_Groups/" + Dec(group.id) + ".utd") && ok;
        }
        table.Cell(s, "tsGroup", groups);
        FlatContainer generated("tsGeneratedGroup");
        for (uint32_t g = 0; g < sub.generated.size(); ++g) {
            // A generated group holds templates instead of questions. Its file goes to a separate
            // folder, so its id may equal that of a plain group.
            const Generated& group = sub.generated[g];
            generated.Cell(g, "GroupID", FlatValue::U32(group.id))
                .Cell(g, "ContentFormatNameK", KeyValue(group.format));
            FlatContainer container(Dec(group.id));
            FlatContainer& templates = container.Child("tsGenQuestions");
            for (uint32_t t = 0; t < group.templates; ++t)
                templates.Cell(t, "GeneratedContentTypeK", KeyValue(group.type))
                    .Cell(t, "SubLevelID", FlatValue::U32(sub.id));
            ok = container.Save(dir + "/10/10_Generated/" + Dec(group.id) + ".utd") && ok;
        }
        table.Cell(s, "tsGeneratedGroup", generated);
    }
    // Saved after the loop, because the level map contains the finished sublevel table with all
    // its group lists.
    FlatContainer map("10_LevelMap");
    FlatContainer params("tsMCParams");
    // A parameter in name, type and value form. The retrieval turns it into a field, so that
    // packet rows carry a CPDisplayAreaType of "Grid".
    params.Cell(0, "Parameter", FlatValue::Text("CPDisplayAreaType"))
        .Cell(0, "ValueType", FlatValue::Text("String"))
        .Cell(0, "ValueString", FlatValue::Text("Grid"));
    map.Child("tsLevel").Cell(0, "tsSubLevel", table).Cell(0, "tsMCParams", params);
    ok = map.Save(dir + "/10/10_LevelMap.utd") && ok;
    FlatContainer prompts("10_ContentPrompts");
    // The prompt container is written without rows. Questions are still expected to carry prompt
    // data.
    prompts.Child("tsContentPrompt");
    return prompts.Save(dir + "/10/10_ContentPrompts.utd") && ok;
}

// Sublevels 1 to n of ids 101, 102, ..., each with one group of count
// multiple-choice questions "s.q".
std::vector<SubLevel> PlainSubLevels(uint32_t n, uint32_t count) {
    // With n = 3 and count = 5 this gives the ids 101 to 103, the group ids 1 to 3 and texts from
    // "1.1" to "3.5". Group ids follow the sublevel number and so stay unique within the skill.
    std::vector<SubLevel> subLevels;
    for (uint32_t s = 1; s <= n; ++s) {
        Group group{s, "MCContent", {}};
        for (uint32_t q = 1; q <= count; ++q)
            group.questions.push_back(Dec(s) + "." + Dec(q));
        subLevels.push_back({100 + s, {group}, {}});
    }
    return subLevels;
}

// Start and end are sublevel numbers counted from 1. An end of 0 sets no upper limit, so the
// defaults cover the whole skill.
struct SkillRef {
    uint32_t skill;
    uint32_t start = 1;
    uint32_t end = 0;
};

// The tests call Start to write the content and open a user, then Lesson, then Request. The
// results stay in m_packet, where the counting helpers read them. Some tests skip Request and call
// the content manager's inner steps with a container they open themselves.
class RetrievalTest : public ::testing::Test {
  protected:
    // The files are written before the keeper is initialised, so that it finds them. Skills are
    // numbered from 4 in list order. An ASSERT that fails here leaves this helper alone; the
    // calling test goes on.
    void Start(const std::vector<std::vector<SubLevel>>& skills) {
        for (uint32_t i = 0; i < skills.size(); ++i)
            ASSERT_TRUE(WriteSkill(m_box.App(), 4 + i, skills[i]));
        ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false));
        ASSERT_TRUE(m_keeper.OpenUser(Str("Ann"), false, true, false));
        m_content = m_keeper.GetContentManager();
        ASSERT_NE(m_content, nullptr);
        ASSERT_NE(m_content->GetContentData(), nullptr);
    }

    // A lesson of the type over the skills, played by an activity of the
    // content format.
    LMLesson* Lesson(const char* type, uint32_t frequency, const std::vector<SkillRef>& skills,
                     const char* format = "MCContent", const char* gameType = "Meadow") {
        // Builds the lesson as a table with one row, as a lesson packet would hold it. The type is
        // stored as a key id, and the frequency is the percentage of review questions, 30 meaning
        // about 30 in 100.
        UtData lessons;
        const uint32_t typeKey = K(type);
        UtDataSetU32(&lessons, nullptr, K("LessonType"), &typeKey, 0);
        UtDataSetU32(&lessons, nullptr, K("MasteredSubLevelFrequency"), &frequency, 0);
        UtData table;
        const char* keys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
        // One row per skill. The first three ids are fixed to the 1, 2, 3 of the folders that
        // WriteSkill creates, and the level is the one level it writes; other values would lead to
        // no content.
        for (uint32_t r = 0; r < skills.size(); ++r) {
            const uint32_t ids[] = {1, 2, 3, skills[r].skill};
            for (int k = 0; k < 4; ++k)
                UtDataSetU32(&table, nullptr, K(keys[k]), &ids[k], int32_t(r));
            const uint32_t level = 1;
            UtDataSetU32(&table, nullptr, K("Level"), &level, int32_t(r));
            UtDataSetU32(&table, nullptr, K("StartSubLevel"), &skills[r].start, int32_t(r));
            UtDataSetU32(&table, nullptr, K("EndSubLevel"), &skills[r].end, int32_t(r));
        }
        UtDataSetData(&lessons, nullptr, K("tslsSkillInfo"), &table, 0);
        // The previous lesson is destroyed here, so a lesson pointer returned by an earlier call
        // must not be used any more.
        m_lesson = std::make_unique<LMLesson>(&m_keeper, &lessons, 0, Str("packet"));
        m_lesson->SetActivityInfo(Info(format, gameType));
        return m_lesson.get();
    }

    // Static, so tests that bypass the lesson can pass the same kind of activity straight to the
    // content manager. Format, game type and prompt type are key ids, like the columns they are
    // compared with.
    static CMActivityInfo Info(const char* format, const char* gameType = "Meadow") {
        UtData row;
        const uint32_t keys[] = {K(format), K(gameType), K("Visual")};
        UtDataSetU32(&row, nullptr, K("ContentFormat"), &keys[0], 0);
        UtDataSetU32(&row, nullptr, K("GameType"), &keys[1], 0);
        UtDataSetU32(&row, nullptr, K("PromptType"), &keys[2], 0);
        CMActivityInfo info;
        info.Load(&row, nullptr, 0);
        return info;
    }

    // A request of the lesson with a new seed: the clock moves on first.
    int32_t Request(int32_t wanted, bool unique = false) {
        HostClockAdvanceMicroseconds(7000);
        // Writes with the heap that is current at the call and returns the number of questions
        // written. The packet is reused, so what an earlier request left there is gone afterwards.
        return m_content->GetLessonContent(m_lesson.get(), wanted, unique, &m_packet,
                                           R0MemGetCurrentHeap());
    }

    // The questions of the packet by sublevel id.
    std::map<uint32_t, int> BySubLevel(const char* container = "tsMCContent") {
        std::map<uint32_t, int> counts;
        UtDict* questions = m_packet.GetSubContainer(nullptr, UtString(container));
        // The null test is part of the loop condition, so a packet without the container gives an
        // empty map instead of a failed read.
        for (uint32_t r = 0; questions != nullptr && r < m_packet.GetRowCount(questions); ++r)
            ++counts[*UtDataGetU32Ptr(&m_packet, questions, K("SubLevelID"), int32_t(r))];
        return counts;
    }

    std::map<std::string, int> BySkill() {
        std::map<std::string, int> counts;
        UtDict* questions = m_packet.GetSubContainer(nullptr, UtString("tsMCContent"));
        for (uint32_t r = 0; questions != nullptr && r < m_packet.GetRowCount(questions); ++r)
            ++counts[StringText(
                *UtDataGetStringPtr(&m_packet, questions, K("SkillAddress"), int32_t(r)))];
        return counts;
    }

    // The base texts of a packet container's rows from row first on.
    static std::vector<std::string> Texts(UtData& packet, UtDict* questions, uint32_t first = 0) {
        // Reads the tsBase table of each row, so it suits formats that have a base item, not basic
        // questions.
        std::vector<std::string> texts;
        for (uint32_t r = first; r < packet.GetRowCount(questions); ++r) {
            UtData* base = UtDataGetDataPtr(&packet, questions, K("tsBase"), int32_t(r));
            texts.push_back(StringText(*UtDataGetStringPtr(base, nullptr, K("Text"), 0)));
        }
        return texts;
    }

    // A content container below the skill's level directory of a kind.
    UtDict* GroupQuestions(LMSkill* skill, bool generated, uint32_t id, const char* table) {
        // The file container is looked up by its number, and the question or template table is
        // then taken from inside it. Null comes back when the file is not there.
        UtDict* dir = generated ? skill->GetGeneratedContainer() : skill->GetGroupsContainer();
        UtDict* file = m_content->FindContainer(dir, UtString(id), false, nullptr);
        return file != nullptr ? m_content->GetContentData()->GetSubContainer(file, UtString(table))
                               : nullptr;
    }

    // Members are destroyed in reverse order. The packet goes first, then the lesson, then the
    // keeper the lesson points to, and the sandbox with the files last.
    LocationSandbox m_box;
    TUTREC m_keeper;
    ContentManager* m_content = nullptr;
    std::unique_ptr<LMLesson> m_lesson;
    UtData m_packet;
};

// Counts lines that contain the text, so a line holding it twice counts once.
size_t TraceCount(const TraceCapture& trace, const std::string& text) {
    return size_t(std::count_if(trace.Lines().begin(), trace.Lines().end(), [&](const auto& line) {
        return line.find(text) != std::string::npos;
    }));
}

} // namespace

TEST_F(RetrievalTest, AnAssessmentSplitsEvenlyOverTheSublevels) {
    Start({PlainSubLevels(3, 5)});
    Lesson("Assessment", 0, {{4}});
    // Ten questions over three sublevels are three each with one left over. Which sublevel gets
    // the extra one is not fixed, so the shares are sorted before they are compared with 3, 3, 4.
    for (int request = 0; request < 5; ++request) {
        ASSERT_EQ(Request(10), 10);
        std::vector<int> shares;
        for (const auto& [id, count] : BySubLevel())
            shares.push_back(count);
        std::sort(shares.begin(), shares.end());
        EXPECT_EQ(shares, (std::vector<int>{3, 3, 4}));
    }
    // Each row carries the level's parameters and the prompt data.
    UtDict* questions = m_packet.GetSubContainer(nullptr, UtString("tsMCContent"));
    ASSERT_NE(questions, nullptr);
    UtData* params = UtDataGetDataPtr(&m_packet, questions, K("tsContentParams"), 0);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(params, nullptr, K("CPDisplayAreaType"), 0)), "Grid");
    EXPECT_NE(UtDataGetDataPtr(&m_packet, questions, K("tsContentPrompts"), 0), nullptr);
    UtString xml;
    WriteMCContentXml(&m_packet, &xml);
    // The text ends after "10" on purpose: it matches whichever of 101, 102 and 103 comes out.
    EXPECT_NE(StringText(xml).find("<SubLevelID>10"), std::string::npos);
    EXPECT_NE(StringText(xml).find(
                  "<tsContentParams><CPDisplayAreaType>Grid</CPDisplayAreaType></tsContentParams>"),
              std::string::npos);
    // The questions handed out are counted for the sublevels: 10 a request.
    LMSkill* skill = m_lesson->GetSkillAt(0);
    // Five requests of ten make 50. The sum is checked because the split between the sublevels
    // varies.
    EXPECT_EQ(skill->GetPendingQuestions(101) + skill->GetPendingQuestions(102) +
                  skill->GetPendingQuestions(103),
              50);
}

TEST_F(RetrievalTest, PracticeInOrderTakesTheCurrentSublevelAndReviewsEarlierOnes) {
    Start({PlainSubLevels(3, 10)});
    Lesson("Practice in Order", 30, {{4}});
    LMSkill* skill = m_lesson->GetSkillAt(0);
    // The result is the number of the current sublevel, counted from 1; here no sublevel has been
    // mastered yet.
    ASSERT_EQ(skill->StartActivity(false), 1);
    // At the first sublevel there is nothing to review.
    ASSERT_EQ(Request(10), 10);
    EXPECT_EQ(BySubLevel(), (std::map<uint32_t, int>{{101, 10}}));

    // Sublevels 1 and 2 mastered: the third is current, about 30 per cent
    // of the questions review the first two.
    skill->AddPendingQuestions(1, 0);
    // The question is added by sublevel index, 0, and the result is booked by sublevel id, 101.
    // Both mean the first sublevel, and the question is made pending before it is answered.
    ASSERT_TRUE(skill->SetResultSuccess(101));
    skill->AddPendingQuestions(1, 1);
    ASSERT_TRUE(skill->SetResultSuccess(102));
    ASSERT_EQ(skill->StartActivity(false), 3);
    std::map<uint32_t, int> total;
    // Reviews are drawn at random, so single requests vary. Over 2000 questions, 30 per cent is
    // 600, and the bounds below allow 500 to 700.
    for (int request = 0; request < 200; ++request) {
        ASSERT_EQ(Request(10), 10);
        for (const auto& [id, count] : BySubLevel())
            total[id] += count;
    }
    // The size has to be read before the sums below, since operator[] would add a missing sublevel
    // to the map and make the check pass.
    EXPECT_EQ(total.size(), 3u);
    const int review = total[101] + total[102];
    EXPECT_GT(review, 2000 * 25 / 100);
    EXPECT_LT(review, 2000 * 35 / 100);
    EXPECT_EQ(total[101] + total[102] + total[103], 2000);
}

TEST_F(RetrievalTest, ALessonEverCompletedCountsItsSublevelsAsMastered) {
    Start({PlainSubLevels(3, 5)});
    // The frequency of 0 given to Lesson turns reviews off. What the requests return then depends
    // on which sublevels count as mastered.
    m_keeper.SetMasteryPercentage(80);
    Lesson("Practice in Order", 0, {{4}});
    m_lesson->StartActivity(false);
    LMSkill* skill = m_lesson->GetSkillAt(0);
    // One failure on each sublevel: none is mastered, unless forced.
    for (uint32_t s = 0; s < 3; ++s) {
        skill->AddPendingQuestions(1, s);
        ASSERT_TRUE(skill->SetResultFailure(101 + s));
    }
    // With nothing mastered, the first sublevel is the current one and supplies all ten questions.
    ASSERT_EQ(Request(10), 10);
    EXPECT_EQ(BySubLevel(), (std::map<uint32_t, int>{{101, 10}}));
    // A mastered round booked: the lesson was once completed, every sublevel
    // counts as mastered and the questions are split evenly.
    m_lesson->BeginRound();
    // The round holds a single failure and is still booked as mastered by the arguments to
    // EndRound. The change in the next request comes from the lesson's completion and not from
    // better results.
    m_lesson->SetResultFailure(Str("1:2:3:4"), 101);
    ASSERT_TRUE(m_lesson->EndRound(true, true));
    ASSERT_TRUE(m_lesson->IsCompleted(true));
    ASSERT_EQ(Request(10), 10);
    std::vector<int> shares;
    for (const auto& [id, count] : BySubLevel())
        shares.push_back(count);
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (std::vector<int>{3, 3, 4}));
}

TEST_F(RetrievalTest, RequestsAreBoundedAndBadSublevelRangesGiveNothing) {
    Start({PlainSubLevels(3, 5)});
    // Skill 4 has 3 x 5 = 15 questions here. A request for 100000 is cut to 100, and as that
    // exceeds 15, questions repeat.
    struct Case {
        const char* what;
        uint32_t start, end;
        int32_t wanted;
        int32_t written;
    } cases[] = {
        {"the whole range", 1, 0, 4, 4},
        {"nothing wanted", 1, 0, 0, 0},
        {"fewer than nothing wanted", 1, 0, -5, 0},
        {"far too many wanted", 1, 0, 100000, 100},
        {"the last sublevel below the first", 3, 2, 10, 0},
    };
    for (const Case& c : cases) {
        // A packet left from an earlier request is emptied in every case.
        UtDataSetU32(&m_packet, nullptr, K("Stale"), &c.start, 0);
        // The lesson is built anew for each case, because the sublevel range belongs to the lesson
        // and not to the request.
        Lesson("Exposure", 0, {{4, c.start, c.end}});
        EXPECT_EQ(Request(c.wanted), c.written) << c.what;
        EXPECT_EQ(m_packet.GetValueType(nullptr, K("Stale")), uint32_t(UT_TYPE_NONE)) << c.what;
    }
}

TEST_F(RetrievalTest, RowsAreWrittenUnderTheContentHeap) {
    Start({PlainSubLevels(1, 3)});
    Lesson("Exposure", 0, {{4}});
    const R0HeapIndex caller = R0MemGetCurrentHeap();
    // If the caller's heap were 1 already, the checks below would pass without any heap switch
    // having taken place.
    ASSERT_NE(caller, 1);
    {
        // The packet lives in this inner block, so its memory is given back before the last check.
        // That check shows that freeing rows of another heap leaves the caller's heap current.
        UtData packet;
        ASSERT_EQ(m_content->GetLessonContent(m_lesson.get(), 2, false, &packet, 1), 2);
        EXPECT_EQ(R0MemGetCurrentHeap(), caller);
        UtDict* questions = packet.GetSubContainer(nullptr, UtString("tsMCContent"));
        ASSERT_NE(questions, nullptr);
        UtString* address = UtDataGetStringPtr(&packet, questions, K("SkillAddress"), 1);
        ASSERT_NE(address, nullptr);
        // The block behind the string's characters is asked for its heap, which shows that texts,
        // too, were allocated in the heap passed in.
        EXPECT_EQ(R0MemGetBlockHeap(UtStrGetRawChars(address->Buffer(), nullptr)), 1u);
    }
    EXPECT_EQ(R0MemGetCurrentHeap(), caller);
}

TEST_F(RetrievalTest, LessonsOfSeveralSkillsSplitTheRequest) {
    // Skill 5 has no content at all.
    Start({PlainSubLevels(1, 5), PlainSubLevels(1, 5), {}});
    Lesson("Assessment", 0, {{4}, {5}});
    // Five questions over two skills are two and three. Either skill may get the larger part, so
    // the check is that the smaller one is 2.
    for (int request = 0; request < 4; ++request) {
        ASSERT_EQ(Request(5), 5);
        const auto counts = BySkill();
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_EQ(std::min(counts.at("1:2:3:4"), counts.at("1:2:3:5")), 2);
    }
    // Other types give each question to a random skill.
    Lesson("Review", 0, {{4}, {5}});
    // Twenty requests of ten give 200 questions, about 100 per skill. The floor of 50 leaves wide
    // room for chance.
    std::map<std::string, int> total;
    for (int request = 0; request < 20; ++request) {
        ASSERT_EQ(Request(10), 10);
        for (const auto& [skill, count] : BySkill())
            total[skill] += count;
    }
    EXPECT_GT(total["1:2:3:4"], 50);
    EXPECT_GT(total["1:2:3:5"], 50);
    // A skill that gives nothing ends its part of an assessment.
    Lesson("Assessment", 0, {{4}, {6}});
    // The four questions are split two and two. Skill 6 has nothing to give, and its two are not
    // handed to skill 4, so the request ends short.
    EXPECT_EQ(Request(4), 2);
}

TEST_F(RetrievalTest, GroupsOfAnotherFormatAreSkippedAndEachGroupVisitedAtMostTwice) {
    // Group 7 has the wrong format for the activity and group 8 the right one, with three
    // questions.
    Start({{{101, {{7, "SeqContent", {"s1", "s2"}}, {8, "MCContent", {"a", "b", "c"}}}, {}}}});
    Lesson("Exposure", 0, {{4}});
    LMSkill* skill = m_lesson->GetSkillAt(0);
    const CMActivityInfo info = Info("MCContent");
    UtData params, prompts;
    // GetGroupContent is called directly, so the test opens the packet's container itself and
    // passes it in with the row counter.
    UtDict* questions = m_packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
    // Goes in as the number wanted and comes back as the number written. Two visits to the group
    // of three questions give 6, short of the 10, so the call returns false.
    int32_t number = 10;
    TraceCapture trace;
    EXPECT_FALSE(m_content->GetGroupContent(0, skill, info, &number, false, &params, &prompts,
                                            &rowCounter, &m_packet, questions));
    EXPECT_EQ(number, 6);
    EXPECT_EQ(rowCounter, 6u);
    // The unsuitable group is also met on both rounds, hence two messages.
    EXPECT_EQ(TraceCount(trace, "cannot be used for this activity"), 2u);
    const std::vector<std::string> texts = Texts(m_packet, questions);
    // Six rows hold three different texts, so the second visit repeated the questions of the
    // first.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()),
              (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(RetrievalTest, BasicQuestionsOfAnotherGameTypeAreSkipped) {
    Start({{{101, {{9, "BasicContent", {"Meadow", "Pond", "Meadow"}}}, {}}}});
    Lesson("Exposure", 0, {{4}}, "BasicContent", "Meadow");
    // Two of the three questions fit the game type. Asking for three therefore forces a repeat,
    // and "Pond" must not be used to fill the gap.
    ASSERT_EQ(Request(3), 3);
    UtDict* questions = m_packet.GetSubContainer(nullptr, UtString("tsBasicContent"));
    ASSERT_NE(questions, nullptr);
    for (uint32_t r = 0; r < 3; ++r)
        EXPECT_EQ(StringText(*UtDataGetStringPtr(&m_packet, questions, K("BasicContentTypeName"),
                                                 int32_t(r))),
                  "Meadow");
}

TEST_F(RetrievalTest, AQuestionOrderContinuesAcrossRequestsAndIsShuffledAfterTheLastRow) {
    Start({{{101, {{8, "MCContent", {"a", "b", "c"}}}, {}}}});
    Lesson("Exposure", 0, {{4}});
    LMSkill* skill = m_lesson->GetSkillAt(0);
    const CMActivityInfo info = Info("MCContent");
    UtData params, prompts;
    UtDict* questions = m_packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
    // The first call takes two of the three questions and so stops in the middle of the order.
    int32_t number = 2;
    ASSERT_TRUE(m_content->GetGroupContent(0, skill, info, &number, false, &params, &prompts,
                                           &rowCounter, &m_packet, questions));
    // The variable now holds the result of the first call and must be set again. The row counter
    // is left as it is, so the new rows follow the first two.
    number = 3;
    ASSERT_TRUE(m_content->GetGroupContent(0, skill, info, &number, false, &params, &prompts,
                                           &rowCounter, &m_packet, questions));
    const std::vector<std::string> texts = Texts(m_packet, questions);
    ASSERT_EQ(texts.size(), 5u);
    // The first three are the three rows; then a new order begins.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.begin() + 3),
              (std::set<std::string>{"a", "b", "c"}));
    // Both come from the second order, in which no row occurs twice. The fourth text may well
    // equal one of the first three.
    EXPECT_NE(texts[3], texts[4]);
    UtDict* stored = GroupQuestions(skill, false, 8, "tsMCContent");
    ASSERT_NE(stored, nullptr);
    // Three of the five questions use up the first order; the other two stand at positions 0 and 1
    // of the next, and the index is left at 1. It is stored in the content data beside the
    // questions, which is how it outlives a request.
    EXPECT_EQ(*UtDataGetU32Ptr(m_content->GetContentData(), stored, K("CurrentIndex"), -1), 1u);
}

TEST_F(RetrievalTest, AUniqueRequestAsksNoGeneratedGroupOnceTheGroupsGaveSome) {
    Start({{{101, {{8, "MCContent", {"a", "b"}}}, {{20, "MCContent", "Rounding"}}}}});
    Lesson("Exposure", 0, {{4}});
    LMSkill* skill = m_lesson->GetSkillAt(0);
    const CMActivityInfo info = Info("MCContent");
    // Fetched before any content is asked for. A CurrentIndex in this table later shows whether
    // the generated groups were reached.
    UtData* generated = m_content->GetGeneratedGroupTable(0, skill);
    ASSERT_NE(generated, nullptr);
    // A seed whose first draw is odd puts the groups first.
    uint32_t seed = 1;
    // The order of the two sources hangs on a random draw. The loop looks for a seed that gives
    // the wanted one, and seeding again before each call makes that draw come out the same.
    for (;; ++seed) {
        UtSrand(seed);
        if (UtRand() % 2 == 1)
            break;
    }
    UtDict* questions = m_packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
    UtSrand(seed);
    // Five are wanted and the group has two. With unique set the call stops at 2 instead of
    // repeating them or turning to the generated groups.
    EXPECT_EQ(
        m_content->GetSublevelContent(skill, info, 0, 5, true, &rowCounter, &m_packet, questions),
        2);
    EXPECT_FALSE(generated->HasKey(nullptr, K("CurrentIndex")));
    // Without unique the generated groups are asked, and the groups again.
    UtSrand(seed);
    // Without unique the call reaches five, even though the group has just two different
    // questions, so some are repeated.
    EXPECT_EQ(
        m_content->GetSublevelContent(skill, info, 0, 5, false, &rowCounter, &m_packet, questions),
        5);
    EXPECT_TRUE(generated->HasKey(nullptr, K("CurrentIndex")));
    // The rows of both calls add up, 2 + 5 = 7, and the same seven are pending for the sublevel.
    EXPECT_EQ(rowCounter, 7u);
    EXPECT_EQ(skill->GetPendingQuestions(101), 7);
}

TEST_F(RetrievalTest, GeneratedGroupsNeedAGeneratorOfTheirContentType) {
    // The first sublevel has two templates of a type that has a generator, the second one template
    // of a type that has none. Neither has plain groups.
    Start({{{101, {}, {{20, "MCContent", "Rounding", 2}}},
            {102, {}, {{21, "MCContent", "Counting"}}}}});
    Lesson("Exposure", 0, {{4}});
    LMSkill* skill = m_lesson->GetSkillAt(0);
    const CMActivityInfo info = Info("MCContent");
    UtData params, prompts;
    UtDict* questions = m_packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
    TraceCapture trace;
    // Both calls give no question, and number comes back as 0. The results look alike, so the
    // stored indexes and the trace have to tell the two cases apart.
    for (uint32_t subLevel = 0; subLevel < 2; ++subLevel) {
        int32_t number = 3;
        EXPECT_FALSE(m_content->GetGeneratedContent(subLevel, skill, info, &number, false, &params,
                                                    &prompts, &rowCounter, &m_packet, questions));
        EXPECT_EQ(number, 0);
    }
    EXPECT_EQ(rowCounter, 0u);
    // The known type's templates were walked, the unknown one's not.
    UtData* content = m_content->GetContentData();
    EXPECT_TRUE(
        content->HasKey(GroupQuestions(skill, true, 20, "tsGenQuestions"), K("CurrentIndex")));
    EXPECT_FALSE(
        content->HasKey(GroupQuestions(skill, true, 21, "tsGenQuestions"), K("CurrentIndex")));
    // Exactly one message is expected: the known type must not cause it, and the unknown group
    // must not repeat it.
    EXPECT_EQ(TraceCount(trace, "no generator for content type"), 1u);
}

TEST(ContentGenerators, EveryContentTypeOfTheTableHasItsEntry) {
    // The names must match the content's type names letter for letter, as the lookup goes by their
    // key. Two of the names share one generator.
    const struct {
        const char* type;
        CMGeneratorEntry entry;
    } table[] = {
        {"Whole Number Equation", EquivalenceGenerate},
        {"Equivalents", EquivalenceGenerate},
        {"Number Sequencing", NumberSequenceGenerate},
        {"Letter Sequencing", LetterSequenceGenerate},
        {"MCContent From List", MCContentFromListGenerate},
        {"SeqContent From List", SeqContentFromListGenerate},
        {"Math Fact Families", FactFamiliesGenerate},
        {"PlaceValue", PlaceValueGenerate},
        {"ExpandedForm", ExpandedFormGenerate},
        {"Rounding", RoundingGenerate},
        {"Odd and Even", OddEvenGenerate},
    };
    for (const auto& row : table)
        EXPECT_EQ(ContentManager::GetGenerator(K(row.type)), row.entry) << row.type;
    EXPECT_EQ(ContentManager::GetGenerator(K("Counting")), nullptr);
    // The same word with a small first letter has another key and finds nothing.
    EXPECT_EQ(ContentManager::GetGenerator(K("rounding")), nullptr);
}

TEST(ShuffledOrder, AnOrderIsAPermutationKeptUntilItsEnd) {
    UtData table;
    auto entries = [&table](uint32_t count) {
        // An order is stored outside the rows, with the position itself as the key: key 0 holds
        // the first row to take, key 1 the second. That is why row -1 and a plain number are used
        // to read it.
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < count; ++i)
            order.push_back(*UtDataGetU32Ptr(&table, nullptr, i, -1));
        return order;
    };
    auto current = [&table] { return *UtDataGetU32Ptr(&table, nullptr, K("CurrentIndex"), -1); };
    // Takes the order by value, so that sorting does not disturb the caller's copy. Sorted, a
    // permutation of n rows must read 0, 1, 2 and so on up to n - 1.
    auto isPermutation = [](std::vector<uint32_t> order) {
        std::sort(order.begin(), order.end());
        for (uint32_t i = 0; i < order.size(); ++i)
            if (order[i] != i)
                return false;
        return true;
    };
    UtSrand(5);
    ASSERT_TRUE(InitShuffledOrder(4, &table, nullptr, false));
    const std::vector<uint32_t> first = entries(4);
    EXPECT_TRUE(isPermutation(first));
    EXPECT_EQ(current(), 0u);
    EXPECT_EQ(GetCurrentOrderEntry(&table, nullptr), first[0]);
    // An order that exists is kept without keep.
    EXPECT_FALSE(InitShuffledOrder(4, &table, nullptr, false));
    // The result false means that no new order was made, and the entries are indeed unchanged.
    EXPECT_EQ(entries(4), first);
    for (uint32_t step = 1; step < 4; ++step) {
        // Advancing moves the index alone. The entries stay put until the index passes the last of
        // the four, and then a new order is shuffled.
        AdvanceShuffledOrder(&table, nullptr);
        EXPECT_EQ(current(), step);
        EXPECT_EQ(GetCurrentOrderEntry(&table, nullptr), first[step]);
    }
    // Past the end: shuffled again, from the start.
    AdvanceShuffledOrder(&table, nullptr);
    EXPECT_EQ(current(), 0u);
    const std::vector<uint32_t> second = entries(4);
    EXPECT_TRUE(isPermutation(second));
    // Keep at the first position: the order moves one on and the rows not
    // taken come first, the taken one last.
    ASSERT_TRUE(InitShuffledOrder(4, &table, nullptr, true));
    // For example, if the second order were 2, 0, 3, 1, then 2 would be the entry taken and the
    // result would be 0, 3, 1, 2. The index starts at 0 again, now on a row not yet used.
    EXPECT_EQ(entries(4), (std::vector<uint32_t>{second[1], second[2], second[3], second[0]}));
    EXPECT_EQ(current(), 0u);
    // An order of another size is made anew.
    ASSERT_TRUE(InitShuffledOrder(6, &table, nullptr, false));
    // Six rows cannot use an order of four, so it is replaced although keep is false.
    EXPECT_TRUE(isPermutation(entries(6)));
}

TEST(ParamTable, EachParameterBecomesAFieldOfRowZero) {
    UtData table;
    // Writes one text cell of the parameter table. The number and the decimal are set directly,
    // since they need setters of their own types.
    auto text = [&table](const char* key, const char* value, int32_t row) {
        const UtString s(value);
        UtDataSetString(&table, nullptr, K(key), &s, row);
    };
    text("Parameter", "Count", 0);
    text("ValueType", "Number", 0);
    const int32_t number = -4;
    UtDataSetS32(&table, nullptr, K("ValueNumber"), &number, 0);
    text("Parameter", "Word", 1);
    text("ValueType", "String", 1);
    text("ValueString", "moon", 1);
    text("Parameter", "Size", 2);
    text("ValueType", "Decimal", 2);
    const float size = 1.5f;
    UtDataSetF32(&table, nullptr, K("ValueDecimal"), &size, 2);
    text("Parameter", "", 3); // no name
    text("ValueType", "String", 3);
    text("Parameter", "Odd", 4);
    text("ValueType", "Xylophone", 4); // no such type

    UtData out;
    // An old field in the target shows that the conversion empties the table first instead of
    // adding to it.
    const uint32_t stale = 1;
    UtDataSetU32(&out, nullptr, K("Stale"), &stale, 0);
    UtDataFromParamTable(&out, &table);
    // Five parameter rows become fields of one row. The row without a name adds nothing, and the
    // type nobody knows leaves no field called "Odd".
    EXPECT_EQ(out.GetRowCount(nullptr), 1u);
    // The value type picks the source column and also the type of the new field, so the number is
    // read back signed, the word as text and the size as a float.
    EXPECT_EQ(*UtDataGetS32Ptr(&out, nullptr, K("Count"), 0), -4);
    EXPECT_EQ(StringText(*UtDataGetStringPtr(&out, nullptr, K("Word"), 0)), "moon");
    EXPECT_EQ(*UtDataGetF32Ptr(&out, nullptr, K("Size"), 0), 1.5f);
    EXPECT_EQ(out.GetValueType(nullptr, K("Odd")), uint32_t(UT_TYPE_NONE));
    EXPECT_EQ(out.GetValueType(nullptr, K("Stale")), uint32_t(UT_TYPE_NONE));
    // A null source is allowed and still clears the target, leaving it without rows.
    UtDataFromParamTable(&out, nullptr);
    EXPECT_EQ(out.GetRowCount(nullptr), 0u);
}
