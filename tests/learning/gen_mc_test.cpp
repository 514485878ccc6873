// The multiple-choice generator framework: numeric distracters, the answer
// order, the expanded form, the parameters, the question writer and the
// shuffled problem list.
#include "learning/gen_mc.h"

#include "learning/cm_activity_info.h"
#include "learning/gen_math_problems.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_random.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Gives the function room for count values, then cuts the vector to the number it reports, so
// size() tells how many distracters were really found.
std::vector<int32_t> Distracters(int32_t correct, GenRange range, uint32_t count) {
    std::vector<int32_t> out(count);
    out.resize(GetNumericDistracters(correct, range, count, out.data()));
    return out;
}

// The state the generators share starts fresh for every test.
class GenTest : public ::testing::Test {
  protected:
    // The problem list and the random state are global. Without the reset, a space set up by an
    // earlier test could still be in use here.
    void SetUp() override {
        GenResetProblemList();
        UtSrand(1);
    }
    void TearDown() override { GenResetProblemList(); }
};

} // namespace

TEST_F(GenTest, NearMissDistractersMoveTheLastNonZeroDigit) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Reseeding per round makes a failure repeatable and lets forty different draws check the
        // same rule.
        UtSrand(seed);
        // 40: the tens digit moves, never the ones.
        std::vector<int32_t> tens = Distracters(40, {0, 99}, 3);
        // Checked before the loop, as an empty result would pass every check inside it.
        ASSERT_EQ(tens.size(), 3u);
        for (int32_t v : tens) {
            EXPECT_EQ(v % 10, 0) << v;
            EXPECT_NE(v, 40);
        }
        EXPECT_EQ(std::set<int32_t>(tens.begin(), tens.end()).size(), 3u);
        // 0: the digits 1 to 9.
        for (int32_t v : Distracters(0, {0, 99}, 3)) {
            // Zero has no non-zero digit to move, so its ones digit is changed, and it can only
            // become 1 to 9.
            EXPECT_GE(v, 1);
            EXPECT_LE(v, 9);
        }
        // 305: the ones digit of a number with a zero inside.
        for (int32_t v : Distracters(305, {0, 999}, 3))
            EXPECT_EQ(v / 10, 30) << v;
    }
}

TEST_F(GenTest, NumericDistractersStayInTheirRangeAndAreFilledAtRandom) {
    // A single value gives nothing; so does a range running backwards.
    EXPECT_TRUE(Distracters(5, {5, 5}, 4).empty());
    // High below low has to be caught before a width is computed from the two.
    EXPECT_TRUE(Distracters(5, {9, 2}, 4).empty());
    // More than the near misses: the rest is drawn from [low, high), never
    // the correct value, never twice.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        UtSrand(seed);
        // A digit has only nine other values, so twenty distracters cannot all be near misses of
        // 40 and the random fill has to supply the rest.
        std::vector<int32_t> many = Distracters(40, {0, 99}, 20);
        EXPECT_EQ(many.size(), 20u);
        EXPECT_EQ(std::set<int32_t>(many.begin(), many.end()).size(), many.size());
        for (int32_t v : many) {
            EXPECT_NE(v, 40);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 99);
        }
    }
    // The widest range and a negative value run clean.
    std::vector<int32_t> wide = Distracters(-340, {INT_MIN, INT_MAX}, 12);
    // The width of this range is 4294967295, which does not fit a signed 32-bit number, so the
    // draw cannot compute it as one.
    EXPECT_EQ(wide.size(), 12u);
    for (int32_t v : wide)
        EXPECT_NE(v, -340);
    // INT_MIN has no positive counterpart in 32 bits, so its digits cannot be taken by simply
    // negating it.
    std::vector<int32_t> extreme = Distracters(INT_MIN, {INT_MIN, INT_MAX}, 3);
    EXPECT_EQ(extreme.size(), 3u);
}

TEST_F(GenTest, AnswersAreRankedByValue) {
    UtDict order;
    const int32_t values[] = {3, 9};
    // Key 0 of the result is the correct answer and key i + 1 is distracter i; the ranks count
    // from 1. Here 3 gets rank 1 under key 1, 7 rank 2 under key 0, and 9 rank 3 under key 2.
    AssignAnswerOrder(7, 2, values, &order);
    EXPECT_EQ(order[0].GetU32(), 2u);
    EXPECT_EQ(order[1].GetU32(), 1u);
    EXPECT_EQ(order[2].GetU32(), 3u);
    // A value equal to one ranked already gets no rank.
    const int32_t ties[] = {5, -2, 8};
    // The first distracter equals the correct 5 and is skipped, leaving -2, 5 and 8 with ranks 1,
    // 2 and 3. The dictionary is the one used above, so the check on key 1 also shows that its old
    // entry is gone.
    AssignAnswerOrder(5, 3, ties, &order);
    EXPECT_EQ(order.GetCount(), 3u);
    EXPECT_EQ(order[0].GetU32(), 2u);
    EXPECT_FALSE(order.HasKey(1));
    EXPECT_EQ(order[2].GetU32(), 1u);
    EXPECT_EQ(order[3].GetU32(), 3u);
}

TEST_F(GenTest, ExpandedFormsJoinEachDigitsPlaceValue) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {340, "300 + 40"},
        {305, "300 + 00 + 5"},
        {7, "7"},
        {-340, "-300 + 40"},
        {0, "0"},
        {1000, "1000"},
        {INT_MIN, "-2000000000 + 100000000 + 40000000 + 7000000 + 400000 + 80000 + 3000 + 600 + "
                  "40 + 8"},
    };
    // Trailing zeros give no term, but a zero inside the number does, written with the zeros of
    // its place: the tens of 305 become "00". The minus sign stands on the first term only.
    // INT_MIN is in the table because its absolute value does not fit 32 bits.
    for (const auto& c : cases) {
        UtString out;
        FormatExpandedForm(c.value, &out);
        EXPECT_EQ(StringText(out), c.text) << c.value;
    }
}

// --- Parameters -------------------------------------------------------------------

namespace {

// Writes one parameter row. ValueType names the column that holds the value, so type and column
// have to agree; the tests on mismatched types differ only in what the parser expects for that
// name.
void NumberParam(UtData* table, int32_t row, const char* name, int32_t value) {
    const UtString n(name), type("Number");
    UtDataSetString(table, nullptr, K("Parameter"), &n, row);
    UtDataSetString(table, nullptr, K("ValueType"), &type, row);
    UtDataSetS32(table, nullptr, K("ValueNumber"), &value, row);
}

void TextParam(UtData* table, int32_t row, const char* name, const char* value) {
    const UtString n(name), type("String"), text(value);
    UtDataSetString(table, nullptr, K("Parameter"), &n, row);
    UtDataSetString(table, nullptr, K("ValueType"), &type, row);
    UtDataSetString(table, nullptr, K("ValueString"), &text, row);
}

} // namespace

TEST_F(GenTest, MathParametersAreReadByNameWithTheirDefaults) {
    GenMathParams defaults;
    // No table at all is a failure, while an empty table is a success that leaves the defaults in
    // place.
    EXPECT_FALSE(ParseMathParams(nullptr, &defaults));
    UtData empty;
    ASSERT_TRUE(ParseMathParams(&empty, &defaults));
    EXPECT_EQ(defaults.aStep, 1);
    EXPECT_EQ(defaults.bStep, 1);
    EXPECT_EQ(defaults.displayCompSymbol, 1);
    EXPECT_EQ(defaults.a.end, 0);
    // The operator has no default: 0 means that none was named.
    EXPECT_EQ(defaults.op, 0u);
    EXPECT_EQ(defaults.blankAt, K("C"));
    EXPECT_EQ(defaults.targetType, K("Equation"));
    EXPECT_EQ(defaults.answerType, K("Number"));
    EXPECT_EQ(defaults.comparison, K("="));
    EXPECT_EQ(defaults.regrouping, K("RegroupAllow"));

    UtData table;
    TextParam(&table, 0, "Operator", "Subtract");
    NumberParam(&table, 1, "ARangeBegin", -5);
    NumberParam(&table, 2, "ARangeEnd", 20);
    NumberParam(&table, 3, "BStep", 5);
    TextParam(&table, 4, "Comparison", "LessThanOrEqual");
    TextParam(&table, 5, "AStep", "3");   // a number given as text stays 1
    NumberParam(&table, 6, "BlankAt", 2); // a key given as a number stays "C"
    NumberParam(&table, 7, "Unheard", 9);
    NumberParam(&table, 8, "CompareRangeEnd", 77);
    GenMathParams p;
    // A wrong type or an unknown name does not fail the whole table. The CompareRangeEnd row
    // stands after all the odd rows to show that parsing carries on past them.
    ASSERT_TRUE(ParseMathParams(&table, &p));
    EXPECT_EQ(p.op, K("Subtract"));
    EXPECT_EQ(p.a.begin, -5);
    EXPECT_EQ(p.a.end, 20);
    EXPECT_EQ(p.bStep, 5);
    EXPECT_EQ(p.aStep, 1);
    EXPECT_EQ(p.comparison, K("LessThanOrEqual"));
    EXPECT_EQ(p.blankAt, K("C"));
    EXPECT_EQ(p.compare.end, 77);
}

// --- The question writer ----------------------------------------------------------

namespace {

// A generator that answers from a script: the calls that fail first, then
// fixed answers (values as texts) and an order of them by value.
class ScriptedMC : public GenMC {
  public:
    // The writer does not depend on this count: it writes questions from this generator although
    // the count is 0.
    int32_t GetProblemCount() override { return 0; }
    bool HasAnswerSequence() override { return sequence; }
    // A scripted failure returns before any output is touched. On success the script is copied
    // into the slots, so correct and wrong must not be longer than the rooms the writer offers.
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override {
        ++calls;
        // Recorded before the failure check, so rooms has one entry for each call, failed ones
        // included.
        rooms.push_back({slots.correctRoom, slots.distracterRoom});
        if (failures > 0) {
            --failures;
            return false;
        }
        *question = UtString(("question " + std::to_string(calls)).c_str());
        *numCorrect = uint32_t(correct.size());
        *numDistracters = uint32_t(wrong.size());
        for (size_t i = 0; i < correct.size(); ++i)
            slots.correct[i] = UtString(std::to_string(correct[i]).c_str());
        for (size_t i = 0; i < wrong.size(); ++i)
            slots.distracters[i] = UtString(std::to_string(wrong[i]).c_str());
        // Ranking needs one correct value to place among the distracters, so with two correct
        // answers the order stays empty. The writer may also pass no order at all.
        if (correct.size() == 1 && order != nullptr)
            AssignAnswerOrder(correct[0], uint32_t(wrong.size()), wrong.data(), order);
        return true;
    }

    bool sequence = true;
    int failures = 0;
    int calls = 0;
    std::vector<int32_t> correct{7};
    std::vector<int32_t> wrong{3, 9};
    std::vector<std::pair<uint32_t, uint32_t>> rooms;
};

// A content row to copy from and a packet to write into. The container is opened inside packet, so
// it has to stay declared after it.
struct PacketFixture {
    PacketFixture() : container(packet.OpenContainer(nullptr, UtString("MCContent"), false)) {
        const uint32_t subLevel = 4, level = 2;
        const UtString skill("Math:Add");
        UtDataSetU32(&content, nullptr, K("SubLevelID"), &subLevel, 0);
        UtDataSetU32(&content, nullptr, K("Level"), &level, 0);
        UtDataSetString(&content, nullptr, K("SkillAddress"), &skill, 0);
    }
    UtData* Cell(uint32_t row, const char* key) {
        return UtDataGetDataPtr(&packet, container, K(key), int32_t(row));
    }
    // A missing cell gives 0xDEAD, a value no test expects, so the comparison fails with a
    // readable number instead of a null pointer being read.
    uint32_t U32(UtData* data, UtDict* at, const char* key, uint32_t row) {
        const uint32_t* v = UtDataGetU32Ptr(data, at, K(key), int32_t(row));
        return v != nullptr ? *v : 0xDEADu;
    }
    std::string Text(UtData* data, uint32_t row) {
        const UtString* t = UtDataGetStringPtr(data, nullptr, K("Text"), int32_t(row));
        return t != nullptr ? StringText(*t) : "";
    }

    UtData content;
    UtData packet;
    UtDict* container;
    // Starts at 5 rather than 0, so a writer that used the question number as its row would be
    // noticed.
    uint32_t rowCounter = 5;
};

} // namespace

TEST_F(GenTest, TheWriterWritesOneRowPerQuestionWithTheAnswersInOrder) {
    PacketFixture f;
    ScriptedMC gen;
    CMAnswerCounts counts;
    counts.minCorrect = 1;
    counts.preferredCorrect = 1;
    counts.minDistractors = 2;
    counts.minTotal = 3;
    counts.preferredTotal = 3;
    // The script gives one correct answer and two distracters, which just meets the minimum total
    // of 3, so each question succeeds at its first call.
    ASSERT_EQ(WriteMCQuestions(&f.content, nullptr, 3, false, &counts, &gen, &f.rowCounter,
                               &f.packet, f.container),
              3u);
    EXPECT_EQ(f.rowCounter, 8u);
    for (uint32_t q = 0; q < 3; ++q) {
        const uint32_t row = 5 + q;
        EXPECT_EQ(f.U32(&f.packet, f.container, "AnswerSequence", row), 1u);
        EXPECT_EQ(f.U32(&f.packet, f.container, "SubLevelID", row), 4u);
        EXPECT_EQ(f.U32(&f.packet, f.container, "Level", row), 2u);
        const UtString* skill =
            UtDataGetStringPtr(&f.packet, f.container, K("SkillAddress"), int32_t(row));
        ASSERT_NE(skill, nullptr);
        EXPECT_EQ(StringText(*skill), "Math:Add");
        UtData* base = f.Cell(row, "tsBase");
        ASSERT_NE(base, nullptr);
        // Made-up bases are numbered from 0x80000000 + 100, one further for each question:
        // 0x80000064, 0x80000065 and 0x80000066.
        EXPECT_EQ(f.U32(base, nullptr, "ContentItemID", 0), 0x80000000u + 100 + q);
        EXPECT_EQ(f.Text(base, 0), "question " + std::to_string(q + 1));
    }
    // Row 7 is the third question. Its answers are numbered from 0x80000000 again, so answer IDs
    // are unique within a question but not across the packet.
    UtData* answers = f.Cell(7, "tsAnswers");
    ASSERT_NE(answers, nullptr);
    ASSERT_EQ(answers->GetRowCount(nullptr), 3u);
    // The correct answer is written first and the distracters follow in slot order. The sequence
    // numbers carry the order by value instead: 3, 7, 9 gives 7 the number 2.
    const struct {
        const char* text;
        uint32_t correct, sequence;
    } rows[] = {{"7", 1, 2}, {"3", 0, 1}, {"9", 0, 3}};
    for (uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(f.Text(answers, r), rows[r].text);
        EXPECT_EQ(f.U32(answers, nullptr, "CorrectAnswer", r), rows[r].correct);
        EXPECT_EQ(f.U32(answers, nullptr, "ContentItemID", r), 0x80000000u + r);
        EXPECT_EQ(f.U32(answers, nullptr, "SequenceNum", r), rows[r].sequence);
    }
}

TEST_F(GenTest, TwoCorrectAnswersOrNoSequenceWriteNoSequenceNumbers) {
    // The two cases reach the same result by different ways: with two correct answers the
    // generator ranks nothing, and with sequence off the generator itself says that its answers
    // have no order.
    for (bool twoCorrect : {true, false}) {
        PacketFixture f;
        ScriptedMC gen;
        if (twoCorrect)
            gen.correct = {7, 8};
        else
            gen.sequence = false;
        CMAnswerCounts counts;
        counts.preferredCorrect = 2;
        counts.preferredTotal = 4;
        ASSERT_EQ(WriteMCQuestions(&f.content, nullptr, 1, false, &counts, &gen, &f.rowCounter,
                                   &f.packet, f.container),
                  1u);
        EXPECT_EQ(f.U32(&f.packet, f.container, "AnswerSequence", 5), 0u);
        UtData* answers = f.Cell(5, "tsAnswers");
        ASSERT_NE(answers, nullptr);
        // The column must be missing altogether, not present with zeros.
        EXPECT_FALSE(answers->HasKey(nullptr, K("SequenceNum")));
    }
}

TEST_F(GenTest, AQuestionGetsTenCallsBeforeItIsLeftOut) {
    CMAnswerCounts counts;
    counts.minTotal = 3;
    counts.preferredTotal = 3;
    counts.minDistractors = 2;
    {
        // Ten failures: the first question is left out, the second made by
        // the eleventh call and numbered as the first written.
        PacketFixture f;
        ScriptedMC gen;
        gen.failures = 10;
        EXPECT_EQ(WriteMCQuestions(&f.content, nullptr, 2, false, &counts, &gen, &f.rowCounter,
                                   &f.packet, f.container),
                  1u);
        // Ten calls go to the first question and one to the second, so the limit is counted per
        // question and not for the whole run.
        EXPECT_EQ(gen.calls, 11);
        // Both the row and the base number follow the questions written, so the skipped one leaves
        // no gap in either.
        EXPECT_EQ(f.U32(f.Cell(5, "tsBase"), nullptr, "ContentItemID", 0), 0x80000000u + 100);
    }
    {
        // Fewer answers than the minimum total count as a failure.
        PacketFixture f;
        ScriptedMC gen;
        // One correct answer and one distracter make 2, below the minimum total of 3. Generate
        // returns true each time, yet the writer tries again until its ten calls are used up.
        gen.wrong = {3};
        EXPECT_EQ(WriteMCQuestions(&f.content, nullptr, 1, false, &counts, &gen, &f.rowCounter,
                                   &f.packet, f.container),
                  0u);
        EXPECT_EQ(gen.calls, 10);
        EXPECT_EQ(f.rowCounter, 5u);
    }
}

TEST_F(GenTest, AnswerRoomsFollowTheCountsAndStayBounded) {
    PacketFixture f;
    ScriptedMC gen;
    CMAnswerCounts counts;
    counts.minCorrect = 1;
    counts.preferredCorrect = 2;
    counts.minDistractors = 1;
    counts.preferredTotal = 6;
    WriteMCQuestions(&f.content, nullptr, 1, false, &counts, &gen, &f.rowCounter, &f.packet,
                     f.container);
    ASSERT_FALSE(gen.rooms.empty());
    // The correct room is the larger of minimum 1 and preferred 2. The distracter room is 5, what
    // a total of 6 leaves beside the single correct answer that is required.
    EXPECT_EQ(gen.rooms[0], std::make_pair(2u, 5u));
    // Counts of an activity beyond reason are taken as 100 each.
    counts.minCorrect = 0xFFFFFFF0u;
    counts.preferredCorrect = 0xFFFFFFFFu;
    counts.minDistractors = 0xFFFFFFFFu;
    counts.minTotal = 0xFFFFFFFFu;
    counts.preferredTotal = 0xFFFFFFFFu;
    ScriptedMC big;
    // Nothing is written, as the script's three answers stay below a minimum total of 100. The
    // rooms are still recorded, and they show that the huge counts never reach the generator.
    EXPECT_EQ(WriteMCQuestions(&f.content, nullptr, 1, false, &counts, &big, &f.rowCounter,
                               &f.packet, f.container),
              0u);
    ASSERT_FALSE(big.rooms.empty());
    EXPECT_EQ(big.rooms[0], std::make_pair(100u, 100u));
}

// --- Problem spaces and the shuffled list ---------------------------------------------

namespace {

// Sets up a space with the blank at C and an open equation. The C range is passed twice, the
// second time as the next to last argument of Setup.
bool SetUpAdd(GenMathProblem* p, GenRange a, GenRange b, GenRange c, int32_t aStep = 1,
              int32_t bStep = 1, const char* regrouping = "RegroupAllow") {
    return p->Setup(a, b, c, K("C"), K("Equation"), K("Number"), false, aStep, bStep, K("="), true,
                    c, K(regrouping));
}

} // namespace

TEST_F(GenTest, TheShuffledListHandsOutEveryProblemOncePerRound) {
    GenAddProblem p;
    ASSERT_TRUE(SetUpAdd(&p, {1, 3}, {1, 3}, {0, 10}));
    EXPECT_EQ(p.GetProblemCount(), 9);
    EXPECT_EQ(GenGetShuffledListCount(), 9);
    EXPECT_EQ(p.GetCurrentProblem(), -1);
    // Nine draws make a round only because nothing has drawn from the list since Setup; a pick
    // before this loop would shift the rounds against the list.
    for (int round = 0; round < 3; ++round) {
        std::set<int32_t> seen;
        for (int i = 0; i < 9; ++i)
            seen.insert(GetNextProblemNumber());
        // Nine different numbers with 0 as the lowest and 8 as the highest can only be 0 to 8,
        // each drawn once.
        EXPECT_EQ(seen.size(), 9u);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), 8);
    }
    // Picks are problems of the space.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(p.PickProblem(false));
        EXPECT_EQ(p.GetA() + p.GetB(), p.GetC());
        EXPECT_GE(p.GetA(), 1);
        EXPECT_LE(p.GetA(), 3);
        EXPECT_GE(p.GetB(), 1);
        EXPECT_LE(p.GetB(), 3);
    }
}

TEST_F(GenTest, NoValidProblemFailsAndASingleOneIsAlwaysPicked) {
    GenAddProblem none;
    // The sums run from 2 to 6 and none reaches 50, so Setup fails, and after it both the pick and
    // the list give their failure values.
    EXPECT_FALSE(SetUpAdd(&none, {1, 3}, {1, 3}, {50, 60}));
    EXPECT_FALSE(none.PickProblem(false));
    EXPECT_EQ(GetNextProblemNumber(), -1);

    GenAddProblem one;
    ASSERT_TRUE(SetUpAdd(&one, {2, 2}, {5, 5}, {0, 10}));
    EXPECT_EQ(GenGetShuffledListCount(), 1);
    for (int i = 0; i < 5; ++i) {
        // Picks that need not be unique may repeat, so a space of one problem never runs out.
        ASSERT_TRUE(one.PickProblem(false));
        EXPECT_EQ(one.GetA(), 2);
        EXPECT_EQ(one.GetB(), 5);
        EXPECT_EQ(one.GetC(), 7);
    }
    // Unique: the value at the blank is not handed out twice.
    ASSERT_TRUE(SetUpAdd(&one, {2, 2}, {5, 5}, {0, 10}));
    // The only sum is 7. The first unique pick uses it up, and the second has no new value to give
    // and fails.
    EXPECT_TRUE(one.PickProblem(true));
    EXPECT_FALSE(one.PickProblem(true));
}

TEST_F(GenTest, UniquePicksGiveNewValuesUntilTheyRunOut) {
    GenAddProblem p;
    // Sums 2 .. 6 of A 1..3 and B 1..3: five values at the blank C.
    ASSERT_TRUE(SetUpAdd(&p, {1, 3}, {1, 3}, {0, 10}));
    std::set<int32_t> values;
    int picks = 0;
    // Unique picks are expected to end by themselves; the limit of 20 only keeps a broken
    // uniqueness check from looping forever. The insert fails the test as soon as a sum comes
    // twice.
    while (p.PickProblem(true) && picks < 20) {
        EXPECT_TRUE(values.insert(p.GetC()).second) << p.GetC();
        ++picks;
    }
    // Problem number k is the k-th problem counted from 1 (0 the first as
    // well), so 3 + 3, the ninth, is never drawn: four values.
    EXPECT_EQ(values.size(), 4u);
}

TEST_F(GenTest, SetUpRefusesStepsAndSpacesThatCannotBeEnumerated) {
    const struct {
        GenRange a, b, c;
        int32_t aStep, bStep;
    } cases[] = {
        {{0, 9}, {0, 9}, {0, 20}, 0, 1},                                // a step of 0
        {{0, 9}, {0, 9}, {0, 20}, 1, -2},                               // a negative step
        {{0, 9}, {0, 9}, {0, 20}, 1, 70000},                            // past 16 bits
        {{0, 9}, {0, 9}, {0, 20}, 65536, 1},                            // 0 in 16 bits
        {{0, INT_MAX}, {0, INT_MAX}, {INT_MIN, INT_MAX}, 1, 1},         // 2^62 pairs
        {{5, 1}, {0, 9}, {0, 20}, 1, 1},                                // a range backwards
        {{0, 9999}, {0, 99}, {0, 20000}, 1, 1},                         // 4096 not reachable
        {{INT_MAX - 1, INT_MAX}, {INT_MAX - 1, INT_MAX}, {0, 0}, 1, 1}, // sums past 32 bits
    };
    // A new object for each case keeps an earlier space from being picked from. The pick after a
    // refused Setup has to fail too, so callers that missed the first result get no problem.
    for (const auto& c : cases) {
        GenAddProblem p;
        EXPECT_FALSE(SetUpAdd(&p, c.a, c.b, c.c, c.aStep, c.bStep))
            << c.a.begin << ".." << c.a.end << " steps " << c.aStep << "," << c.bStep;
        EXPECT_FALSE(p.PickProblem(false));
    }
    // Sums past 32 bits are found as the values they are.
    GenAddProblem big;
    // Of the four pairs only INT_MAX - 1 plus -1 falls below the C range, which leaves three. Both
    // A and C end at INT_MAX, so a 32-bit loop that counts until it has passed the end would
    // overflow.
    ASSERT_TRUE(SetUpAdd(&big, {INT_MAX - 1, INT_MAX}, {-1, 0}, {INT_MAX - 1, INT_MAX}));
    EXPECT_EQ(big.GetProblemCount(), 3);
    EXPECT_EQ(GenGetBStepMultiplier(), 1u);
}

namespace {

// A math generator that makes no questions: only its problem object counts.
class ProblemOnlyMC : public GenMCMath {
  public:
    using GenMCMath::GenMCMath;
    bool Generate(UtString*, uint32_t, uint32_t, bool, const GenAnswerSlots&, uint32_t*, uint32_t,
                  uint32_t, uint32_t*, UtDict*) override {
        return false;
    }
};

} // namespace

TEST_F(GenTest, GetProblemPicksFromTheGeneratorsProblemObject) {
    // Without a problem object the pick fails and the count is 0, so neither call may rely on the
    // pointer being set.
    ProblemOnlyMC empty(nullptr, 0);
    int32_t a = 0, b = 0, c = 0;
    UtKeyId op = 0;
    EXPECT_FALSE(empty.GetProblem(&a, &b, &c, &op));
    EXPECT_EQ(empty.GetProblemCount(), 0);

    // The key given here differs from the problem's own operator on purpose: GetProblem has to
    // report Add, the operator of the object it picked from.
    ProblemOnlyMC gen(new GenAddProblem, K("Subtract"));
    EXPECT_FALSE(gen.GetProblem(&a, &b, &c, &op)); // not set up
    ASSERT_TRUE(SetUpAdd(gen.GetMathProblem(), {2, 2}, {5, 5}, {0, 10}));
    EXPECT_EQ(gen.GetProblemCount(), 1);
    ASSERT_TRUE(gen.GetProblem(&a, &b, &c, &op));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(op, K("Add"));
}

TEST_F(GenTest, TheGeneratorHeapIsCurrentOnlyWhileItsScopeLasts) {
    const R0HeapIndex before = R0MemGetCurrentHeap();
    // Picks an index that differs from the current heap, as the check inside the scope would prove
    // nothing if both were the same.
    const R0HeapIndex other = before == 1 ? 2 : 1;
    {
        GenHeapScope scope(other);
        EXPECT_EQ(R0MemGetCurrentHeap(), other);
    }
    // Leaving the block ends the scope object, and its destructor has to bring back the heap that
    // was current before it.
    EXPECT_EQ(R0MemGetCurrentHeap(), before);
}
