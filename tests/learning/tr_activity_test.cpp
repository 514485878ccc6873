// Learning activities talking to the record keeper: connecting and
// disconnecting, the requests and their replies through a recording send
// callback, rounds and results, content and saved values.
#include "learning/tr_activity_connection.h"
#include "learning/tr_message_args.h"
#include "learning/tr_tutrec.h"

#include "engine/host/host_clock_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/lm_lesson.h"
#include "learning/lm_lesson_manager.h"
#include "learning/lm_round.h"
#include "learning/qv_user.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/activity_message_recorder.h"
#include "tests/support/trace_capture.h"
#include "tools/content/flat_record_writer.h"
#include "tools/content/learning_content_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names become key ids here, both for the columns that are addressed and for values that are
// themselves keys, such as the platform or the content format.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// A cell that holds a key stores it as a plain u32, so the name has to go through FlatKey first;
// the text itself would be a different kind of value.
FlatValue KeyValue(const std::string& name) {
    return FlatValue::U32(FlatKey(name));
}

// Skill 1:2:3:4 has one sublevel (id 101) with one group of three
// multiple-choice questions; skill 1:2:3:5 has none.
bool WriteContent(const std::string& app) {
    // The folders spell out the skill's address 1:2:3:4, so this path, the "SkillAddress" cells
    // below and the skills that Review() builds have to change together.
    const std::string dir = app + "/ManagedContent/SkillTree/1/2/3/4";
    // The folders have to exist before the first Save. "Lists" and "10_Generated" get no file here
    // and stay empty.
    bool ok = FlatMakeFolder(app + "/ManagedContent/Content/Lists") &&
              FlatMakeFolder(dir + "/10/10_Groups") && FlatMakeFolder(dir + "/10/10_Generated");
    FlatContainer file("4");
    FlatContainer levels("tsSkillLevels");
    // Level 1 is given the id 10, and that id names the folder "10" and prefixes everything in it
    // ("10_Groups", "10_LevelMap", "10_ContentPrompts"). Another id here means renaming all of
    // these.
    levels.Cell(0, "Level", FlatValue::U32(1)).Cell(0, "LevelID", FlatValue::U32(10));
    file.Child("tsSkill").Cell(0, "tsSkillLevels", levels);
    // Save stands left of the && so that each file is still written after an earlier failure,
    // while ok stays false once anything has failed.
    ok = file.Save(dir + "/4.utd") && ok;
    FlatContainer questions("tsMCContent");
    // The three rows differ only in their text, "q1" to "q3". The content test counts on exactly
    // three and looks for each of these texts.
    for (uint32_t q = 0; q < 3; ++q) {
        FlatContainer base("tsBase");
        base.Cell(0, "ContentItemID", FlatValue::S32(-1))
            .Cell(0, "Text", FlatValue::Text("q" + std::to_string(q + 1)));
        questions.Cell(q, "SkillAddress", FlatValue::Text("1:2:3:4"))
            .Cell(q, "Level", FlatValue::U32(1))
            .Cell(q, "SubLevelID", FlatValue::U32(101))
            .Cell(q, "tsBase", base);
    }
    // The group's number 1 appears three times: as this container's name, as the file name 1.utd
    // and as "GroupID" in the level map below.
    FlatContainer group("1");
    group.Child("tsMCContent") = questions;
    ok = group.Save(dir + "/10/10_Groups/1.utd") && ok;
    FlatContainer groups("tsGroup");
    groups.Cell(0, "GroupID", FlatValue::U32(1))
        .Cell(0, "ContentFormatNameK", KeyValue("MCContent"));
    FlatContainer subLevels("tsSubLevel");
    // SubLevelID 101 ties the level map to the question rows above, and it is the id the tests
    // send with their results.
    subLevels.Cell(0, "SubLevel", FlatValue::U32(1))
        .Cell(0, "SubLevelID", FlatValue::U32(101))
        .Cell(0, "tsGroup", groups);
    FlatContainer map("10_LevelMap");
    map.Child("tsLevel").Cell(0, "tsSubLevel", subLevels);
    ok = map.Save(dir + "/10/10_LevelMap.utd") && ok;
    FlatContainer prompts("10_ContentPrompts");
    // The prompt table is named but gets no cell, so the file exists without a single prompt.
    prompts.Child("tsContentPrompt");
    return prompts.Save(dir + "/10/10_ContentPrompts.utd") && ok;
}

// Only the last part of the skill's address varies: Review(4) plays 1:2:3:4, which has the
// questions, and Review(5) plays 1:2:3:5, for which nothing is written.
LearningLesson Review(uint32_t skill) {
    LearningLesson lesson;
    lesson.name = "Review " + std::to_string(skill);
    lesson.displayName = lesson.name;
    lesson.lessonType = "Review";
    lesson.skills.push_back(LearningSkill{{1, 2, 3, skill}, {}});
    return lesson;
}

// Lesson 1 plays skill 4 (three questions), lesson 2 skill 5 (none).
enum : int32_t { kWithContent = 1, kWithoutContent = 2 };

bool WriteLearning(const std::string& app) {
    // The order of the two lessons in the list gives them the numbers 1 and 2 that the enum above
    // names. When the content cannot be written, the lessons are not attempted and SetUp stops.
    return WriteContent(app) &&
           LearningWriteLessons(app, "Garden", 80, {{1, {{"First", {Review(4), Review(5)}}}, {}}});
}

// An activity of the platform playing multiple-choice content, with the
// parameters "Speed" 3 and "Theme" "Pond".
CMActivityInfo Info(const char* platform) {
    UtData row;
    // keys[i] is stored under names[i], so both lists have to keep the same order. The values are
    // key ids, which is why a test can compare GetPlatform() with K("Flash").
    const uint32_t keys[] = {K(platform), K("MCContent"), K("Meadow"), K("Visual")};
    const char* names[] = {"Platform", "ContentFormat", "GameType", "PromptType"};
    for (int i = 0; i < 4; ++i)
        UtDataSetU32(&row, nullptr, K(names[i]), &keys[i], 0);
    UtData params;
    // The setters take the address of a value, so each one needs a named variable that is alive
    // during the call.
    const UtString speed("Speed"), number("Number"), theme("Theme"), text("String"), pond("Pond");
    const int32_t three = 3;
    // Each parameter takes one row: its name, its value type, and the value in the column
    // belonging to that type. Row 0 is a "Number" with 3 in "ValueNumber", row 1 a "String" with
    // "Pond" in "ValueString". The "ActivityParams" reply lists them in this row order.
    UtDataSetString(&params, nullptr, K("Parameter"), &speed, 0);
    UtDataSetString(&params, nullptr, K("ValueType"), &number, 0);
    UtDataSetS32(&params, nullptr, K("ValueNumber"), &three, 0);
    UtDataSetString(&params, nullptr, K("Parameter"), &theme, 1);
    UtDataSetString(&params, nullptr, K("ValueType"), &text, 1);
    UtDataSetString(&params, nullptr, K("ValueString"), &pond, 1);
    // The parameters hang below row 0 of the activity's own data and have to be in place before
    // Load reads that row.
    UtDataSetData(&row, nullptr, K("tsActivityInfo"), &params, 0);
    CMActivityInfo info;
    info.Load(&row, nullptr, 0);
    return info;
}

using Element = std::pair<std::string, std::string>;

// The elements of an XML message in their order ("msg" first); the value of
// an element runs to its own closing tag.
std::vector<Element> Elements(const std::string& message) {
    std::vector<Element> out;
    const std::string open = "<TUTRECMsg>", close = "</TUTRECMsg>";
    // The length is tested before the subtraction because size() is unsigned: for a lone
    // "<TUTRECMsg>", 11 - 12 would wrap around to a huge position. Whatever lacks the full frame
    // gives an empty list.
    if (message.rfind(open, 0) != 0 || message.size() < open.size() + close.size() ||
        message.compare(message.size() - close.size(), close.size(), close) != 0)
        return out;
    size_t at = open.size();
    const size_t end = message.size() - close.size();
    while (at < end) {
        // A malformed element discards what was collected so far, so a comparison can never pass
        // on the good first half of a broken message.
        const size_t nameEnd = message.find('>', at);
        if (message[at] != '<' || nameEnd == std::string::npos)
            return {};
        const std::string name = message.substr(at + 1, nameEnd - at - 1);
        // The first closing tag of the same name ends the value. Markup with other tag names stays
        // whole inside it, as the questions do in "Content", but a nested element of the same name
        // would cut the value short.
        const size_t valueEnd = message.find("</" + name + ">", nameEnd);
        if (valueEnd == std::string::npos)
            return {};
        out.emplace_back(name, message.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        // The 3 covers "</" and ">". With "<Name>Ann</Name>" starting at 0, valueEnd is 9, and 9 +
        // 4 + 3 = 16 is the first position after the element.
        at = valueEnd + name.size() + 3;
    }
    return out;
}

// The properties of an XML reply by name.
std::map<std::string, std::string> Props(const std::string& message) {
    // The order is lost here and a repeated name keeps its last value, so tests that care about
    // either use Elements() directly. Reading a missing name with [] gives "" and also inserts it,
    // so only count() tells an absent property from an empty one.
    std::map<std::string, std::string> out;
    for (const Element& e : Elements(message))
        out[e.first] = e.second;
    return out;
}

// A request as the decoder gives it: numbers of plain digits as signed
// values, every other text as a string.
class Request {
  public:
    explicit Request(const char* msg) { Text("msg", msg); }
    // A value replaces any earlier one of the name, whatever its type.
    Request& Text(const char* name, const std::string& value) {
        // The erase makes chains such as Equation(...).Text("AMin", "-5") work, where a text takes
        // the place of the number set before it.
        m_dict.Erase(K(name));
        m_dict[K(name)] = UtVariant(UtString(value.c_str()));
        return *this;
    }
    Request& Int(const char* name, int32_t value) {
        m_dict.Erase(K(name));
        m_dict[K(name)] = UtVariant(value);
        return *this;
    }
    const UtDict& Dict() const { return m_dict; }

  private:
    UtDict m_dict;
};

// Content and lessons in the program folder; the keeper set up on them with
// "Ann" signed in, on 16 December 2026 at 10:00.
class ActivityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostDateTime start{2026, 12, 0, 16, 10, 0, 0, 0};
        ASSERT_EQ(HostClockSetStartDate(start), 0);
        // The lessons have to be on disk before Initialize: a keeper set up without them has no
        // lesson manager, and the check two lines down would stop the test.
        ASSERT_TRUE(WriteLearning(m_box.App()));
        ASSERT_TRUE(m_keeper.Initialize(nullptr, true, false));
        ASSERT_NE(m_keeper.GetLessonManager(), nullptr);
        // With this flag on, disconnecting an activity adds an entry to the child's lesson log.
        // One test turns it off again to see the entry missing.
        m_keeper.SetLessonLogFlag(true);
        ASSERT_TRUE(m_keeper.OpenUser(Str("Ann"), false, true, false));
    }
    // The clock is set through free functions and not held by the fixture, so without the reset
    // the date would carry over into whatever test runs next.
    void TearDown() override { HostClockReset(); }

    // Lesson l selected and an activity of the platform connected to it.
    CMActivityConnection* Connect(int32_t lesson = kWithContent, const char* platform = "Flash") {
        // Failures are only reported here, since the fatal ASSERT macros cannot be used in a
        // function that returns a value. The caller has to store the result in m_connection
        // itself, as Ask() reads that member. The greeting is recorded too, so a test that counts
        // messages clears the recorder first.
        EXPECT_TRUE(m_keeper.SelectLesson(lesson));
        CMActivityConnection* connection =
            m_keeper.ConnectActivity(Info(platform), &ActivityMessageRecorder::Send, &m_sent);
        EXPECT_NE(connection, nullptr);
        return connection;
    }

    // Sends the request and returns the reply's properties ("msg" included);
    // empty when no reply came.
    std::map<std::string, std::string> Ask(const Request& request) {
        // Older messages, the greeting among them, have to go, or the count of one below would not
        // hold.
        m_sent.Clear();
        const bool replied = m_keeper.ProcessMessage(request.Dict(), m_connection);
        // This checks on every request that the return value and the recorder agree: true goes
        // with exactly one message, false with none or with several.
        EXPECT_EQ(replied, m_sent.Count() == 1);
        return replied ? Props(m_sent.Last()) : std::map<std::string, std::string>();
    }

    // Members are built in this order and destroyed in reverse, so the sandbox is in place before
    // the keeper exists and is removed only after the keeper is gone.
    LocationSandbox m_box;
    TUTREC m_keeper;
    ActivityMessageRecorder m_sent;
    CMActivityConnection* m_connection = nullptr;
};

// Part of a line is enough for a match, so callers pass only the telling words. The capture has to
// exist before the call whose trace is looked for.
bool Traced(const TraceCapture& trace, const char* text) {
    for (const std::string& line : trace.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(MessageArgs, IntegersAreReadFromNumbersAndSignedDecimalTexts) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The limits are tried from both sides: 2147483648 is refused as a positive number but
    // accepted with a minus, as INT32_MIN. The value of twenty nines does not fit 64 bits either,
    // so a parser that merely wraps would be caught.
    const Case cases[] = {
        {"-1", true, -1},
        {"-5", true, -5},
        {"0", true, 0},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5a", false, 0},
        {"--5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 77 stands for "untouched": a refused text has to leave the caller's variable as it was,
        // not set it to 0.
        int32_t value = 77;
        EXPECT_EQ(TrParseSignedDecimal(UtString(c.text), &value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 77);
    }

    UtDict request;
    request[K("S")] = UtVariant(int32_t(-3));
    // An unsigned value is read by its 32 bits, so 0xFFFFFFFF comes out as -1 and is not refused
    // as too large.
    request[K("U")] = UtVariant(uint32_t(0xFFFFFFFF));
    request[K("T")] = UtVariant(UtString("-12"));
    request[K("Bad")] = UtVariant(UtString("twelve"));
    request[K("F")] = UtVariant(1.5f);
    const TrMessageArgs args(request);
    int32_t value = 9;
    EXPECT_EQ(args.ReadInt("S", &value), TR_ARG_READ);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(args.ReadInt("U", &value), TR_ARG_READ);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(args.ReadInt("T", &value), TR_ARG_READ);
    EXPECT_EQ(value, -12);
    // The value is set again because the three reads that follow must not write to it; the check
    // for 9 after them covers all three.
    value = 9;
    EXPECT_EQ(args.ReadInt("Bad", &value), TR_ARG_NOT_NUMBER);
    EXPECT_EQ(args.ReadInt("F", &value), TR_ARG_NOT_NUMBER);
    EXPECT_EQ(args.ReadInt("None", &value), TR_ARG_ABSENT);
    EXPECT_EQ(value, 9);
    // Flags and modes: the default when absent, 0 for what is no number.
    EXPECT_EQ(args.ReadMode("None", 1), 1);
    // A present but unreadable argument gives 0, not the default of 1 passed in. This is why
    // "RoundCompleted" with the text "yes" counts as not completed further down.
    EXPECT_EQ(args.ReadMode("Bad", 1), 0);
    EXPECT_EQ(args.ReadMode("T", 1), -12);
    // Texts: a number given for a text is its decimal text.
    UtString text("kept");
    EXPECT_TRUE(args.ReadText("S", &text));
    EXPECT_EQ(StringText(text), "-3");
    EXPECT_FALSE(args.ReadText("F", &text));
    EXPECT_FALSE(args.ReadText("None", &text));
    // Both failed reads left the text of the last successful one in place.
    EXPECT_EQ(StringText(text), "-3");
    // The dictionary holds no "msg" entry, so there is no message name to return.
    EXPECT_FALSE(args.GetMessageName(&text));
}

TEST_F(ActivityTest, ConnectingSendsTheGreetingInThePlatformsForm) {
    m_connection = Connect(kWithContent, "Flash");
    ASSERT_EQ(m_sent.Count(), 1u);
    EXPECT_EQ(m_sent.Last(), "<TUTRECMsg><msg>TUTRECConnected</msg><SenderID>TUTREC</SenderID>"
                             "</TUTRECMsg>");
    LMLesson* lesson = m_keeper.GetLessonManager()->GetCurrentLesson();
    // Connecting ties the connection to the manager's current lesson, hands that lesson the
    // activity's info and gives it a round. The connection itself still counts as outside a round
    // until BeginRound.
    EXPECT_EQ(m_connection->GetLesson(), lesson);
    EXPECT_EQ(lesson->GetActivityInfo().GetPlatform(), K("Flash"));
    EXPECT_NE(lesson->GetRound(), nullptr);
    EXPECT_FALSE(m_connection->IsInRound());
    EXPECT_EQ(m_connection->GetOwner(), nullptr);

    m_sent.Clear();
    // The first connection is still open at this point, and both share one recorder, so the clear
    // before this line keeps their greetings apart.
    CMActivityConnection* director = Connect(kWithContent, "Director");
    // The same properties go out as a bracketed list here: names carry a #, texts are quoted and
    // numbers are bare, as the reply below shows with "#LessonNumber: 1".
    EXPECT_EQ(m_sent.Last(), "[#msg: \"TUTRECConnected\", #SenderID: \"TUTREC\"]");
    m_sent.Clear();
    EXPECT_TRUE(m_keeper.ProcessMessage(Request("GetLesson").Dict(), director));
    EXPECT_EQ(m_sent.Last(),
              "[#msg: \"AckGetLesson\", #SenderID: \"TUTREC\", #LessonNumber: 1, #errorCode: 0]");

    // Another platform is sent nothing and gets no reply.
    m_sent.Clear();
    // The capture starts before Connect so that it covers both the greeting that cannot be sent
    // and the request after it.
    TraceCapture trace;
    CMActivityConnection* other = Connect(kWithContent, "Any");
    EXPECT_EQ(m_sent.Count(), 0u);
    EXPECT_FALSE(m_keeper.ProcessMessage(Request("GetLesson").Dict(), other));
    EXPECT_EQ(m_sent.Count(), 0u);
    EXPECT_TRUE(Traced(trace, "Failed to SendMsgToLA"));
    EXPECT_TRUE(Traced(trace, "ProcessMessage() - Unsupported platform"));
    // Connections left open are freed with the keeper.
}

TEST_F(ActivityTest, WithoutALessonNoConnectionIsMade) {
    // This second sandbox is left empty, in contrast to the fixture's. Initialize still succeeds
    // on it but yields no lesson manager, so ConnectActivity has no lesson to work with.
    LocationSandbox box;
    TUTREC keeper;
    ASSERT_TRUE(keeper.Initialize(nullptr, true, false));
    ASSERT_EQ(keeper.GetLessonManager(), nullptr);
    ActivityMessageRecorder sent;
    EXPECT_EQ(keeper.ConnectActivity(Info("Flash"), &ActivityMessageRecorder::Send, &sent),
              nullptr);
    EXPECT_EQ(sent.Count(), 0u);
    // Nothing answers for a connection that is not one.
    EXPECT_FALSE(keeper.ProcessMessage(Request("GetLesson").Dict(), nullptr));
    EXPECT_FALSE(keeper.DisconnectActivity(nullptr));
    EXPECT_FALSE(keeper.SetResultSuccess(nullptr, Str("1:2:3:4"), 1, 101));
    EXPECT_EQ(sent.Count(), 0u);
}

TEST_F(ActivityTest, DisconnectingLogsTheLessonAndSavesTheChild) {
    m_connection = Connect();
    QVUser* ann = m_keeper.GetCurrentUser();
    ASSERT_NE(ann, nullptr);
    // The saved value is here to make the child's record dirty; otherwise the clean state after
    // disconnecting would prove nothing.
    Ask(Request("SetProductValue").Text("KeyName", "Stars").Int("Value", 4));
    EXPECT_TRUE(ann->IsDirty());
    // The result is false although the work is done, so the save is judged by the dirty flag and
    // the log by its entry. The call on a connection already gone returns false as well, and only
    // the trace tells the two apart.
    EXPECT_FALSE(m_keeper.DisconnectActivity(m_connection));
    EXPECT_FALSE(ann->IsDirty());
    UtVariant id;
    ASSERT_TRUE(m_keeper.GetUserValue(Str("LessonLog:1:1"), Str("LessonID"), id, 0, false));
    EXPECT_EQ(id.GetU32Const(), 101u);
    // The connection is gone: a second disconnect does nothing.
    TraceCapture trace;
    EXPECT_FALSE(m_keeper.DisconnectActivity(m_connection));
    EXPECT_TRUE(Traced(trace, "not a connection"));
    m_connection = nullptr;

    // Without the lesson-log flag no entry is written.
    m_keeper.SetLessonLogFlag(false);
    m_connection = Connect(kWithoutContent);
    m_keeper.DisconnectActivity(m_connection);
    m_connection = nullptr;
    // Row 0 holds the entry of the first disconnect, so a second entry would have appeared in row
    // 1.
    EXPECT_FALSE(m_keeper.GetUserValue(Str("LessonLog:1:1"), Str("LessonID"), id, 1, false));
}

// Each request's reply name and properties; every reply starts with
// "SenderID" "TUTREC". The long ones are encoded into the shared reply text.
TEST_F(ActivityTest, EveryRequestOfTheTableIsAnsweredUnderItsReplyName) {
    m_connection = Connect();
    struct Case {
        Request request;
        const char* reply;
        bool shared;
        std::vector<Element> properties; // after "SenderID", in order
    };
    // The cases run in this order against one connection and one child, and later ones lean on
    // earlier ones. "GetProductValue" finds the 4 that "SetProductValue" stored, and the results
    // fall between "BeginRound" and "EndRound". One success, one failure and one exposed question
    // leave the mastery at 0 and the lesson not completed.
    const Case cases[] = {
        {Request("GetPlayerName"), "PlayerName", false, {{"Name", "Ann"}, {"errorCode", "0"}}},
        {Request("SetProductValue").Text("KeyName", "Stars").Int("Value", 4),
         "AckSetProductValue",
         true,
         {{"KeyName", "Stars"}, {"ProductSubPath", ""}, {"RecordIdx", "-1"}, {"errorCode", "0"}}},
        {Request("GetProductValue").Text("KeyName", "Stars"),
         "ProductValue",
         true,
         {{"KeyName", "Stars"},
          {"ProductSubPath", ""},
          {"RecordIdx", "-1"},
          {"Value", "4"},
          {"errorCode", "0"}}},
        {Request("BeginRound"), "AckBeginRound", false, {{"errorCode", "0"}}},
        {Request("SetResultSuccess")
             .Text("SkillAddress", "1:2:3:4")
             .Int("Level", 1)
             .Int("SubLevelID", 101),
         "AckSetResultSuccess",
         false,
         {{"errorCode", "0"}}},
        {Request("SetResultFailure")
             .Text("SkillAddress", "1:2:3:4")
             .Int("Level", 1)
             .Int("SubLevelID", 101),
         "AckSetResultFailure",
         false,
         {{"errorCode", "0"}}},
        {Request("SetResultExposed")
             .Text("SkillAddress", "1:2:3:4")
             .Int("Level", 1)
             .Int("SubLevelID", 101),
         "AckSetResultExposed",
         false,
         {{"errorCode", "0"}}},
        {Request("CurrRoundAchievedMasteryPct"),
         "AckCurrRoundAchievedMasteryPct",
         false,
         {{"RoundAchievedMasteryPct", "0"}, {"errorCode", "0"}}},
        {Request("EndRound"),
         "AckEndRound",
         false,
         {{"LessonCompleted", "0"}, {"InterventionNeeded", "0"}, {"errorCode", "0"}}},
        {Request("GetLesson"), "AckGetLesson", false, {{"LessonNumber", "1"}, {"errorCode", "0"}}},
        {Request("GetLessonCompleted"),
         "AckGetLessonCompleted",
         false,
         {{"LessonCompleted", "0"}, {"errorCode", "0"}}},
        {Request("GetActivityParams"),
         "ActivityParams",
         true,
         {{"Speed", "3"}, {"Theme", "Pond"}, {"errorCode", "0"}}},
        {Request("GetMinQuestionsPerRound"),
         "MinQuestionsPerRound",
         false,
         {{"MinQuestionsPerRound", "2"}, {"errorCode", "0"}}},
        {Request("GetEquation")
             .Text("OperatorType", "Add")
             .Int("AMin", 1)
             .Int("AMax", 3)
             .Int("BMin", 1)
             .Int("BMax", 3)
             .Int("CMin", 0)
             .Int("CMax", 10),
         "Equation",
         true,
         {}},
        {Request("GetContent").Int("NumberOfItems", 1), "Content", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The shared text is overwritten with a marker before each request, so it can equal the
        // sent message at the end only if this very request was encoded into it.
        UtString* shared = TRGetReplyText();
        ASSERT_NE(shared, nullptr);
        *shared = UtString("old");
        m_sent.Clear();
        ASSERT_TRUE(m_keeper.ProcessMessage(c.request.Dict(), m_connection));
        ASSERT_EQ(m_sent.Count(), 1u);
        const std::vector<Element> elements = Elements(m_sent.Last());
        ASSERT_GE(elements.size(), 3u) << m_sent.Last();
        EXPECT_EQ(elements[0], Element("msg", c.reply));
        EXPECT_EQ(elements[1], Element("SenderID", "TUTREC"));
        // "Equation" and "Content" carry values that are picked anew each time, so for them only
        // the name, the sender and the presence of something more are checked.
        if (!c.properties.empty()) {
            EXPECT_EQ(std::vector<Element>(elements.begin() + 2, elements.end()), c.properties);
        }
        // This holds in both directions: a long reply has to be found in the shared text, and a
        // short one has to leave the marker there.
        EXPECT_EQ(StringText(*shared) == m_sent.Last(), c.shared);
    }
}

TEST_F(ActivityTest, UnknownRequestsGetNoReply) {
    m_connection = Connect();
    TraceCapture trace;
    EXPECT_TRUE(Ask(Request("Hello")).empty());
    EXPECT_TRUE(Traced(trace, "Hello is an unsupported message"));
    // Built by hand because a Request always puts "msg" in.
    UtDict nameless;
    nameless[K("KeyName")] = UtVariant(UtString("Stars"));
    m_sent.Clear();
    EXPECT_FALSE(m_keeper.ProcessMessage(nameless, m_connection));
    EXPECT_EQ(m_sent.Count(), 0u);
}

TEST_F(ActivityTest, RequestsRunInEightBitTextAndGiveTheEncodingBack) {
    m_connection = Connect();
    m_sent.Clear();
    const uint32_t before = UtStrGetNativeEncoding();
    // The encoding is set to something other than the eight-bit text the requests use, so a
    // request that did not restore it would show.
    UtStrSetNativeEncoding(R0_TEXT_UTF16);
    for (const char* msg : {"GetPlayerName", "GetActivityParams", "Hello"}) {
        SCOPED_TRACE(msg);
        m_keeper.ProcessMessage(Request(msg).Dict(), m_connection);
        // Only non-fatal checks are allowed in this loop: an ASSERT would leave the test before
        // the old encoding is put back. "Hello" gets no reply, which shows that the path without
        // an answer restores the encoding too, and it explains the two messages counted below.
        EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
    }
    UtStrSetNativeEncoding(before);
    ASSERT_EQ(m_sent.Count(), 2u);
    EXPECT_EQ(Props(m_sent.Messages()[0])["Name"], "Ann");
    EXPECT_EQ(Props(m_sent.Messages()[1])["Theme"], "Pond");
}

TEST_F(ActivityTest, ContentRepliesCompareWhatCameWithWhatWasAsked) {
    m_connection = Connect(kWithContent);
    struct Case {
        const char* what;
        Request request;
        const char* number;
        const char* code;
    };
    // The code follows from comparing the two counts: 0 when as many came as were asked for, -2
    // when some but fewer came, -1 when none did. Five or 100000 unique questions both end at the
    // three that exist, giving "3" and "-2". A zero, a negative number and a text that is no
    // number all end at "0" and "-1".
    const Case cases[] = {
        {"all there", Request("GetContent").Int("NumberOfItems", 2), "2", "0"},
        {"fewer there", Request("GetContent").Int("NumberOfItems", 5).Int("Unique", 1), "3", "-2"},
        {"nothing asked", Request("GetContent").Int("NumberOfItems", 0), "0", "-1"},
        {"less than nothing", Request("GetContent").Text("NumberOfItems", "-4"), "0", "-1"},
        {"far too many", Request("GetContent").Int("NumberOfItems", 100000).Int("Unique", 1), "3",
         "-2"},
        {"no number", Request("GetContent").Text("NumberOfItems", "five"), "0", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostClockAdvanceMicroseconds(7000);
        auto reply = Ask(c.request);
        EXPECT_EQ(reply["NumberOfItems"], c.number);
        EXPECT_EQ(reply["errorCode"], c.code);
    }
    // The questions come as the packet's XML.
    auto reply = Ask(Request("GetContent").Int("NumberOfItems", 5).Int("Unique", 1));
    // This refers into the reply map and must not be used after reply is assigned again below.
    const std::string& content = reply["Content"];
    EXPECT_EQ(content.rfind("<tsMCContent>", 0), 0u) << content;
    // With five unique questions asked for and three in existence, each of them has to appear,
    // whatever the order.
    for (const char* text : {"q1", "q2", "q3"})
        EXPECT_NE(content.find(text), std::string::npos) << text;
    // A request that is no number leaves the packet as it was.
    UtData* data = m_keeper.GetMessageData();
    UtDict* questions = data->GetSubContainer(nullptr, UtString("tsMCContent"));
    ASSERT_NE(questions, nullptr);
    Ask(Request("GetContent").Text("NumberOfItems", "x"));
    // The container is looked up again instead of using the earlier pointer. Its three rows are
    // those of the request for five.
    EXPECT_EQ(data->GetRowCount(data->GetSubContainer(nullptr, UtString("tsMCContent"))), 3u);

    // A lesson whose skill has no content.
    m_keeper.DisconnectActivity(m_connection);
    m_connection = Connect(kWithoutContent);
    reply = Ask(Request("GetContent").Int("NumberOfItems", 5));
    EXPECT_EQ(reply["NumberOfItems"], "0");
    // Five were asked for and none came, which is -1; the -2 is kept for a partial delivery.
    EXPECT_EQ(reply["errorCode"], "-1");
}

TEST_F(ActivityTest, ContentForTheCallerLivesOnTheCallersHeap) {
    m_connection = Connect();
    const R0HeapIndex caller = R0MemGetCurrentHeap();
    // The test tells two heaps apart, so it makes sense only when the usual heap is not already
    // heap 1.
    ASSERT_NE(caller, 1);
    auto heapOfAddress = [&]() {
        UtData* data = m_keeper.GetMessageData();
        UtDict* questions = data->GetSubContainer(nullptr, UtString("tsMCContent"));
        // The text of the first question stands in for the whole packet: the block holding its
        // characters tells which heap the content was made on. Without such a text the lambda
        // returns 0xFFFFFFFF, which matches neither heap.
        UtString* address = UtDataGetStringPtr(data, questions, K("SkillAddress"), 0);
        return address != nullptr ? R0MemGetBlockHeap(UtStrGetRawChars(address->Buffer(), nullptr))
                                  : 0xFFFFFFFFu;
    };
    R0MemSetCurrentHeap(1);
    int32_t count = 2;
    // Here the content follows the heap that is current at the call, and that heap is still
    // current afterwards.
    EXPECT_EQ(m_keeper.GetContentForCaller(m_connection, &count, false), m_keeper.GetMessageData());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    EXPECT_EQ(heapOfAddress(), 1u);
    // The count goes in as the number wanted and comes back as the number delivered, so it is set
    // anew before each call.
    count = 2;
    // Heap 1 is still current, yet this call puts its content on the heap that was in use before
    // the switch, and it leaves heap 1 current on return.
    m_keeper.GetContent(m_connection, &count, false);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    R0MemSetCurrentHeap(caller);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(heapOfAddress(), uint32_t(caller));
}

TEST_F(ActivityTest, SavedValuesAreTheKeysOwnEntryUnderTheProductPath) {
    m_connection = Connect();
    // A key never written.
    auto reply = Ask(Request("GetProductValue").Text("KeyName", "Stars"));
    // count() is used here because reading "Value" with [] would insert it and hide that the
    // property is absent.
    EXPECT_EQ(reply.count("Value"), 0u);
    EXPECT_EQ(reply["RecordIdx"], "-1");
    EXPECT_EQ(reply["ProductSubPath"], "");
    EXPECT_EQ(reply["errorCode"], "-1");
    // "RecordIdx" 2 writes the key's own entry and is only echoed.
    reply = Ask(Request("SetProductValue")
                    .Text("KeyName", "Stars")
                    .Int("Value", 7)
                    .Text("ProductSubPath", "Meadow")
                    .Int("RecordIdx", 2));
    EXPECT_EQ(reply["RecordIdx"], "2");
    EXPECT_EQ(reply["ProductSubPath"], "Meadow");
    EXPECT_EQ(reply["errorCode"], "0");
    UtVariant stored;
    ASSERT_TRUE(m_keeper.GetUserValue(Str("Meadow"), Str("Stars"), stored, -1, false));
    EXPECT_EQ(stored.GetS32Const(), 7);
    // Index -1 finds the 7 and index 2 finds nothing, so the requested index went into the reply
    // and not into the store.
    EXPECT_FALSE(m_keeper.GetUserValue(Str("Meadow"), Str("Stars"), stored, 2, false));

    struct Case {
        const char* what;
        Request request;
        const char* value; // null: no "Value"
        const char* record;
        const char* code;
    };
    // An absent "RecordIdx" stands for -1, the key's own entry. The text "-7" is read as a number,
    // echoed and refused, while "first" is no number and is echoed as 0, not as the default.
    const Case cases[] = {
        {"own entry",
         Request("GetProductValue").Text("KeyName", "Stars").Text("ProductSubPath", "Meadow"), "7",
         "-1", "0"},
        {"own entry by text",
         Request("GetProductValue")
             .Text("KeyName", "Stars")
             .Text("ProductSubPath", "Meadow")
             .Text("RecordIdx", "-1"),
         "7", "-1", "0"},
        {"a row below -1",
         Request("GetProductValue")
             .Text("KeyName", "Stars")
             .Text("ProductSubPath", "Meadow")
             .Text("RecordIdx", "-7"),
         nullptr, "-7", "-1"},
        {"a row that is no number",
         Request("GetProductValue")
             .Text("KeyName", "Stars")
             .Text("ProductSubPath", "Meadow")
             .Text("RecordIdx", "first"),
         nullptr, "0", "-1"},
        {"no key name", Request("GetProductValue").Text("ProductSubPath", "Meadow"), nullptr, "-1",
         "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reply = Ask(c.request);
        EXPECT_EQ(reply.count("Value"), c.value != nullptr ? 1u : 0u);
        if (c.value != nullptr) {
            EXPECT_EQ(reply["Value"], c.value);
        }
        EXPECT_EQ(reply["RecordIdx"], c.record);
        EXPECT_EQ(reply["errorCode"], c.code);
    }
    // A text value, and requests that cannot write.
    reply = Ask(Request("SetProductValue").Text("KeyName", "Pet").Text("Value", "duck"));
    EXPECT_EQ(reply["errorCode"], "0");
    EXPECT_EQ(Ask(Request("GetProductValue").Text("KeyName", "Pet"))["Value"], "duck");
    // Without a "Value" there is nothing to write, and without a "KeyName" there is no place for
    // it; each of the two is refused with -1.
    EXPECT_EQ(Ask(Request("SetProductValue").Text("KeyName", "Pet"))["errorCode"], "-1");
    EXPECT_EQ(Ask(Request("SetProductValue").Int("Value", 1))["errorCode"], "-1");
    reply = Ask(
        Request("SetProductValue").Text("KeyName", "Pet").Int("Value", 1).Text("RecordIdx", "x"));
    EXPECT_EQ(reply["RecordIdx"], "0");
}

// No name from an activity reaches outside the child's record: sub paths
// whose parts are no safe names touch nothing.
TEST_F(ActivityTest, UnsafeSubPathsAreRefusedAndTheDiskStaysAsItWas) {
    m_connection = Connect();
    // What the sign-in left pending is written out before the listing is taken, or it would turn
    // up later as a difference. The flush at the end does the same for anything the refused
    // requests might have queued.
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    // The listing covers the whole common location and not just the database folder, so that a
    // path climbing out of the record would show as well.
    const std::string root = m_box.Tree().At("common");
    const std::vector<std::string> before = ListTree(root);
    // The colon separates the parts of a sub path and each part is judged by itself: "Meadow:.."
    // fails on its second part and "x::y" on its empty middle one.
    for (const char* path : {"..:x", "..", "a/b", "a\\b", "Meadow:..", ".", "x::y"}) {
        SCOPED_TRACE(path);
        auto reply = Ask(Request("SetProductValue")
                             .Text("KeyName", "Stars")
                             .Int("Value", 1)
                             .Text("ProductSubPath", path));
        EXPECT_EQ(reply["errorCode"], "-1");
        // The path is echoed unchanged even though the request is refused.
        EXPECT_EQ(reply["ProductSubPath"], path);
        reply =
            Ask(Request("GetProductValue").Text("KeyName", "Stars").Text("ProductSubPath", path));
        EXPECT_EQ(reply["errorCode"], "-1");
    }
    ASSERT_EQ(m_keeper.FlushUsers(), 0);
    EXPECT_EQ(ListTree(root), before);
}

TEST_F(ActivityTest, RoundsAreBookedOnlyBetweenBeginAndEnd) {
    m_connection = Connect();
    const Request success = Request("SetResultSuccess")
                                .Text("SkillAddress", "1:2:3:4")
                                .Int("Level", 1)
                                .Int("SubLevelID", 101);
    // An end without a beginning books nothing.
    {
        TraceCapture trace;
        // A result outside a round is still acknowledged with 0; only the trace tells that it came
        // too early.
        EXPECT_EQ(Ask(success)["errorCode"], "0");
        EXPECT_TRUE(Traced(trace, "before getting a BeginRound()"));
        auto reply = Ask(Request("EndRound"));
        EXPECT_EQ(reply["LessonCompleted"], "0");
        EXPECT_EQ(reply["InterventionNeeded"], "0");
        EXPECT_TRUE(Traced(trace, "EndRound() before getting a BeginRound()"));
        EXPECT_EQ(Ask(Request("CurrRoundAchievedMasteryPct"))["RoundAchievedMasteryPct"], "0");
    }
    EXPECT_EQ(Ask(Request("GetLessonCompleted").Int("WasEverCompleted", 1))["LessonCompleted"],
              "0");

    // Results with an argument missing or no number book nothing.
    Ask(Request("BeginRound"));
    EXPECT_TRUE(m_connection->IsInRound());
    // The first three each leave out one of the needed arguments, and the last one has all three
    // but with a text where the sublevel's number belongs.
    const Request broken[] = {
        Request("SetResultFailure").Text("SkillAddress", "1:2:3:4").Int("Level", 1),
        Request("SetResultFailure").Int("Level", 1).Int("SubLevelID", 101),
        Request("SetResultFailure").Text("SkillAddress", "1:2:3:4").Int("SubLevelID", 101),
        Request("SetResultFailure")
            .Text("SkillAddress", "1:2:3:4")
            .Int("Level", 1)
            .Text("SubLevelID", "one"),
    };
    for (const Request& request : broken)
        EXPECT_EQ(Ask(request)["errorCode"], "-1");
    LMLesson* lesson = m_connection->GetLesson();
    // The round was begun, so a booked result would have been counted here.
    EXPECT_EQ(lesson->GetRound()->GetQuestions(), 0u);

    // A round of successes masters the Review lesson.
    for (int i = 0; i < 3; ++i)
        Ask(success);
    // Mastery is reported as "1" once it is reached, and as "0" before that.
    EXPECT_EQ(Ask(Request("CurrRoundAchievedMasteryPct"))["RoundAchievedMasteryPct"], "1");
    EXPECT_EQ(Ask(Request("EndRound").Int("RoundCompleted", 1))["LessonCompleted"], "1");
    EXPECT_FALSE(m_connection->IsInRound());
    EXPECT_EQ(Ask(Request("GetLessonCompleted"))["LessonCompleted"], "1");

    // "RoundCompleted" that is no number counts as not completed.
    Ask(Request("BeginRound"));
    // One success is booked in this round, which ends with a "RoundCompleted" read as 0. That
    // takes the lesson back to not completed, while the answer to "WasEverCompleted" keeps the
    // earlier success.
    Ask(success);
    EXPECT_EQ(Ask(Request("EndRound").Text("RoundCompleted", "yes"))["LessonCompleted"], "0");
    EXPECT_EQ(Ask(Request("GetLessonCompleted"))["LessonCompleted"], "0");
    EXPECT_EQ(Ask(Request("GetLessonCompleted").Int("WasEverCompleted", 1))["LessonCompleted"],
              "1");

    // A second BeginRound is traced and starts the round again.
    Ask(Request("BeginRound"));
    Ask(success);
    // The capture starts after the first BeginRound, so the trace found below can only come from
    // the second.
    TraceCapture trace;
    Ask(Request("BeginRound"));
    EXPECT_TRUE(Traced(trace, "BeginRound() before getting an EndRound()"));
    // The success booked before the second BeginRound is dropped with the old round.
    EXPECT_EQ(lesson->GetRound()->GetQuestions(), 0u);
}

TEST_F(ActivityTest, TheLearningHouseBooksARoundWithTheResultItGives) {
    // This activity is driven by direct calls instead of messages and therefore connects without a
    // send callback.
    m_connection = m_keeper.ConnectActivity(Info("Flash"), nullptr, nullptr);
    ASSERT_NE(m_connection, nullptr);
    m_keeper.BeginRound(m_connection);
    int32_t count = 1;
    m_keeper.GetContentForCaller(m_connection, &count, false);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(m_keeper.SetResultSuccess(m_connection, Str("1:2:3:4"), 1, 101));
    // The result passed in decides, not the answers booked: a success ended with false leaves the
    // lesson not completed, and the failure below ended with true completes it.
    EXPECT_FALSE(m_keeper.EndRoundWithResult(m_connection, false));
    EXPECT_FALSE(m_keeper.IsLessonCompleted(true));
    m_keeper.BeginRound(m_connection);
    EXPECT_TRUE(m_keeper.SetResultFailure(m_connection, Str("1:2:3:4"), 1, 101));
    EXPECT_TRUE(m_keeper.EndRoundWithResult(m_connection, true));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(false));
    // Outside a round nothing more is booked.
    EXPECT_FALSE(m_keeper.EndRoundWithResult(m_connection, false));
    EXPECT_TRUE(m_keeper.IsLessonCompleted(false));
    // Without a send callback requests are answered but nothing is sent.
    EXPECT_FALSE(m_keeper.ProcessMessage(Request("GetLesson").Dict(), m_connection));
    m_keeper.DisconnectActivity(m_connection);
}

TEST_F(ActivityTest, PlayerNameIsEmptyWithNobodySignedIn) {
    m_connection = Connect();
    // Opening a user with an empty name leaves nobody signed in, while the connection stays open
    // and can still ask.
    ASSERT_TRUE(m_keeper.OpenUser(UtString(), false, true, false));
    auto reply = Ask(Request("GetPlayerName"));
    EXPECT_EQ(reply["Name"], "");
    EXPECT_EQ(reply["errorCode"], "0");
}

namespace {

// A "GetEquation" request over the ranges; steps and the regroup mode only
// when given.
Request Equation(const char* op, int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax,
                 int32_t cMin, int32_t cMax) {
    // Int() and Text() return the request itself, so a caller can chain further arguments onto the
    // result or replace one of these seven. The chained temporary has to be copied within the same
    // statement, as the case tables do.
    Request request("GetEquation");
    request.Text("OperatorType", op)
        .Int("AMin", aMin)
        .Int("AMax", aMax)
        .Int("BMin", bMin)
        .Int("BMax", bMax)
        .Int("CMin", cMin)
        .Int("CMax", cMax);
    return request;
}

int32_t Number(const std::string& text) {
    // An unreadable text is reported as a failure and then counts as 0, so the caller goes on. An
    // empty string, which is what a missing property reads as, fails here too.
    int32_t value = 0;
    EXPECT_TRUE(TrParseSignedDecimal(UtString(text.c_str()), &value)) << text;
    return value;
}

} // namespace

TEST_F(ActivityTest, EquationsComeFromTheRangesOfTheRequest) {
    m_connection = Connect();
    // The ranges allow nine pairs, and their sums of 2 to 6 all lie within 0 to 10, so the range
    // of C excludes none. Forty requests have to produce more than one of them.
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int i = 0; i < 40; ++i) {
        auto reply = Ask(Equation("Add", 1, 3, 1, 3, 0, 10));
        ASSERT_EQ(reply["errorCode"], "0");
        EXPECT_EQ(reply["OperatorType"], "Add");
        const int32_t a = Number(reply["AValue"]), b = Number(reply["BValue"]);
        EXPECT_EQ(a + b, Number(reply["CValue"]));
        EXPECT_TRUE(a >= 1 && a <= 3 && b >= 1 && b <= 3) << a << " + " << b;
        seen.insert({a, b});
    }
    EXPECT_GT(seen.size(), 1u);

    // A signed text is read as its value.
    auto reply = Ask(Equation("Add", 0, 0, 1, 1, -10, 10).Text("AMin", "-5").Text("AMax", "-5"));
    EXPECT_EQ(reply["AValue"], "-5");
    EXPECT_EQ(reply["CValue"], "-4");

    // What cannot be made replies "errorCode" -1 alone.
    struct Case {
        const char* what;
        Request request;
    };
    // With this as the upper end of all three ranges, a sum of A and B could reach twice what an
    // int32_t holds.
    const int32_t big = 2147483647;
    const Case cases[] = {
        {"A step 0", Equation("Add", 1, 3, 1, 3, 0, 10).Int("AStep", 0)},
        {"B step 70000", Equation("Add", 1, 3, 1, 3, 0, 10).Int("BStep", 70000)},
        {"a step that is no number", Equation("Add", 1, 3, 1, 3, 0, 10).Text("AStep", "one")},
        {"huge ranges", Equation("Add", 0, big, 0, big, 0, big)},
        {"no valid problem", Equation("Add", 1, 3, 1, 3, 50, 60)},
        {"a range that is no number", Equation("Add", 1, 3, 1, 3, 0, 10).Text("CMax", "ten")},
        {"another operator", Equation("Modulo", 1, 3, 1, 3, 0, 10)},
        {"no operator", Equation("Add", 1, 3, 1, 3, 0, 10).Int("OperatorType", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw element list is compared instead of Ask()'s map, so the order counts and a stray
        // "AValue" next to the error would be noticed.
        const std::vector<Element> elements = [&] {
            m_sent.Clear();
            m_keeper.ProcessMessage(c.request.Dict(), m_connection);
            return Elements(m_sent.Last());
        }();
        EXPECT_EQ(elements, (std::vector<Element>{
                                {"msg", "Equation"}, {"SenderID", "TUTREC"}, {"errorCode", "-1"}}));
    }
    // Equation() fills in every range limit, so a missing one can only be had by erasing it from a
    // copy of the dictionary.
    UtDict missing = Equation("Add", 1, 3, 1, 3, 0, 10).Dict();
    missing.Erase(K("CMax"));
    m_sent.Clear();
    EXPECT_TRUE(m_keeper.ProcessMessage(missing, m_connection));
    EXPECT_EQ(Props(m_sent.Last())["errorCode"], "-1");
}

// The low 8 bits of "AllowRegrouping" choose the mode: 0 no regrouping, 2
// only regrouping, anything else allowed.
TEST_F(ActivityTest, TheRegroupModeComesFromTheLowEightBits) {
    m_connection = Connect();
    struct Case {
        int32_t mode;
        bool carry; // 15 + 7, else 12 + 3
        bool made;
    };
    // 256 has zero low bits and acts like 0, 258 leaves 2, and -1 leaves 255, which falls under
    // "anything else". The high bits never count.
    const Case cases[] = {
        {7, true, true},    {256, true, false}, {0, true, false},  {2, true, true},
        {258, true, true},  {1, true, true},    {2, false, false}, {0, false, true},
        {256, false, true}, {-1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.carry ? " with a carry" : " without"));
        // 5 + 7 = 12 carries into the tens, while 2 + 3 = 5 does not. Each range is a single
        // value, so the mode alone decides whether the problem can be made.
        const int32_t a = c.carry ? 15 : 12, b = c.carry ? 7 : 3;
        auto reply = Ask(Equation("Add", a, a, b, b, 0, 100).Int("AllowRegrouping", c.mode));
        EXPECT_EQ(reply["errorCode"], c.made ? "0" : "-1");
        // A refused problem carries no "CValue", and Number() would report the empty text as a
        // failure.
        if (c.made) {
            EXPECT_EQ(Number(reply["CValue"]), a + b);
        }
    }
    // Without the argument regrouping is allowed.
    EXPECT_EQ(Ask(Equation("Add", 15, 15, 7, 7, 0, 100))["errorCode"], "0");
}
