// The number-sense generators: fact families, odd and even, rounding,
// expanded form and place value, and their entries.
#include "learning/gen_number_sense.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "tests/learning/cm_content_test_util.h"
#include "tests/learning/gen_test_util.h"

#include "engine/util/ut_random.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the number-sense question generators in two ways: directly, by asking a generator object
// for one question at a time and comparing its text, answers, distracters and ranks, and through
// the entries that templates call, by counting the rows they write. The four numbers given to Ask
// are the correct answers wanted, the fewest accepted, a demand for distracters (0 makes them
// optional) and the total wanted. The fixture loads the content before a test makes its keys, and
// seeds the random numbers so that draws repeat between runs. Rank gives 0 for an unranked entry.
uint32_t Rank(const Made& m, uint32_t entry) {
    UtDict::Iterator at = const_cast<UtDict&>(m.order).Find(entry);
    return at != m.order.end() ? at->second.GetU32Const() : 0;
}

// Any op other than "Add" builds a multiplication family. The result is null when Setup refuses
// the ranges, so callers assert on it before asking. A range with equal ends, such as {3, 3},
// fixes that number at 3.
std::unique_ptr<GenMCFactFamily> Family(const char* op, GenRange a, GenRange b, GenRange c) {
    std::unique_ptr<GenMCFactFamily> gen;
    if (std::string(op) == "Add")
        gen = std::make_unique<GenMCAddFactFamily>();
    else
        gen = std::make_unique<GenMCMulFactFamily>();
    if (!gen->GetMathProblem()->Setup(a, b, c, Key("C"), Key("Equation"), Key("Number"), false, 1,
                                      1, Key("="), true, c, Key("RegroupAllow")))
        return nullptr;
    return gen;
}

// The symbol table comes from the content manager.
class GenNumberTest : public ContentTest {
  protected:
    // The order matters: the base prepares the test, the content must exist before Initialize
    // loads it, and the seed comes last so that a test's draws start from the same point. A failed
    // assertion here makes gtest skip the test body.
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        ASSERT_EQ(Initialize(), 0);
        GenResetProblemList();
        UtSrand(7);
    }
    void TearDown() override {
        GenResetProblemList();
        ContentTest::TearDown();
    }
};

} // namespace

TEST_F(GenNumberTest, FactFamiliesOfferTheFamilyAndEquationsOfOtherNumbers) {
    // The ranges leave one possible family per case, so the texts can be compared exactly and in
    // order. In the last case a may be 2, 3 or 4, but c is fixed at 12 and b at 4, which leaves a
    // = 3; the other two values of a come back as the distracters 2 × 4 = 8 and 4 × 4 = 16.
    const struct {
        const char* op;
        GenRange a, b, c;
        const char* question;
        std::vector<std::string> correct, wrong;
    } cases[] = {
        // Equal addends: the swapped equations are the same ones, and each
        // distracter is offered once.
        {"Add",
         {3, 3},
         {3, 3},
         {0, 20},
         "3, 3, 6",
         {"3 + 3 = 6", "6 - 3 = 3"},
         {"3 - 3 = 0", "6 + 3 = 9", "3 + 6 = 9", "4 + 3 = 7", "4 - 3 = 1", "3 + 4 = 7"}},
        {"Add",
         {3, 3},
         {4, 4},
         {0, 20},
         "3, 4, 7",
         {"3 + 4 = 7", "4 + 3 = 7", "7 - 4 = 3", "7 - 3 = 4"},
         {"4 - 3 = 1", "7 + 4 = 11", "3 + 7 = 10", "4 + 7 = 11", "7 + 3 = 10", "4 + 4 = 8",
          "4 - 4 = 0", "3 + 5 = 8"}},
        {"Multiply",
         {2, 4},
         {4, 4},
         {12, 12},
         "3, 4, 12",
         {"4 \xD7 3 = 12", "12 \xF7 4 = 3", "3 \xD7 4 = 12", "12 \xF7 3 = 4"},
         {"4 \xD7 4 = 16", "2 \xD7 4 = 8"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<GenMCFactFamily> gen = Family(c.op, c.a, c.b, c.c);
        ASSERT_NE(gen, nullptr);
        // Four correct equations are wanted but one is enough, because equal addends give just
        // two. The total leaves room for the listed distracters beside four answers, for example 4
        // + 8 = 12 for the family 3, 4, 7.
        const Made m = Ask(gen.get(), {4, 1, 0, 4 + uint32_t(c.wrong.size())});
        ASSERT_TRUE(m.ok) << c.question;
        EXPECT_EQ(m.question, c.question);
        EXPECT_EQ(m.correct, c.correct) << c.question;
        EXPECT_EQ(m.wrong, c.wrong) << c.question;
        EXPECT_FALSE(gen->HasAnswerSequence());
    }
    // The answers stop at the preferred numbers; too few distracters, or
    // more than 39 asked, fail when distracters are needed.
    std::unique_ptr<GenMCFactFamily> gen = Family("Add", {3, 3}, {4, 4}, {0, 20});
    // A total of 3 with two correct answers leaves one place, which goes to the first distracter
    // of the list above.
    Made m = Ask(gen.get(), {2, 1, 0, 3});
    EXPECT_EQ(m.correct, (std::vector<std::string>{"3 + 4 = 7", "4 + 3 = 7"}));
    EXPECT_EQ(m.wrong, (std::vector<std::string>{"4 - 3 = 1"}));
    // One answer in a total of 41 asks for 40 distracters, one above the limit. The question is
    // still made, with no distracters at all instead of 39; raising the third number turns the
    // same request into a failure.
    m = Ask(gen.get(), {1, 1, 0, 41});
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(m.wrong.empty());
    EXPECT_FALSE(Ask(gen.get(), {1, 1, 2, 41}).ok);
    // The family 3, 3, 6 has two different equations, so a minimum of three correct answers cannot
    // be met, although distracters are optional.
    gen = Family("Add", {3, 3}, {3, 3}, {0, 20});
    EXPECT_FALSE(Ask(gen.get(), {4, 3, 0, 4}).ok);
}

TEST_F(GenNumberTest, AMultiplicationFamilyOfOnlyZeroProductsFailsWithoutHanging) {
    // With a fixed at 0 every product is 0, and 0 ÷ 0 has no value, so there is no full family to
    // ask. Setup still accepts the ranges; the refusal comes from Ask, which has to give up
    // instead of drawing for a product above 0 forever.
    std::unique_ptr<GenMCFactFamily> gen = Family("Multiply", {0, 0}, {0, 5}, {0, 50});
    ASSERT_NE(gen, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Ask(gen.get(), {2, 1, 0, 2}).ok);
    // Products of 0 are passed over when others exist.
    gen = Family("Multiply", {0, 2}, {1, 1}, {0, 50});
    for (int i = 0; i < 5; ++i) {
        const Made m = Ask(gen.get(), {2, 1, 0, 2});
        ASSERT_TRUE(m.ok);
        // The question starts with a, which has one digit here, so its first character is enough
        // to tell the family 0, 1, 0 from 1, 1, 1 and 2, 1, 2.
        EXPECT_NE(m.question.substr(0, 1), "0");
    }
}

TEST_F(GenNumberTest, OddAndEvenAnswersHaveTheAskedParityAndDistractersTheOther) {
    // "Mixed" lets the generator choose the parity anew for a question, and the question text is
    // the chosen word. Both words must turn up in the 20 questions.
    GenOddEvenMC mixed({0, 100}, Key("Mixed"));
    std::set<std::string> questions;
    for (int i = 0; i < 20; ++i) {
        const Made m = Ask(&mixed, {3, 1, 2, 6});
        ASSERT_TRUE(m.ok);
        questions.insert(m.question);
        const int parity = m.question == "odd" ? 1 : 0;
        for (const std::string& a : m.correct) {
            EXPECT_EQ(std::stoi(a) % 2, parity);
            // 100 is the end of the range and is even, so it would pass the parity check; this
            // line is what shows that the end is left out.
            EXPECT_LT(std::stoi(a), 100);
        }
        // A set drops duplicates, so equal sizes mean that no correct answer is offered twice.
        EXPECT_EQ(std::set<std::string>(m.correct.begin(), m.correct.end()).size(),
                  m.correct.size());
        for (const std::string& a : m.wrong)
            EXPECT_EQ(std::stoi(a) % 2, 1 - parity);
    }
    EXPECT_EQ(questions, (std::set<std::string>{"odd", "even"}));

    // The end is never drawn: 2 .. 3 holds no odd number, 4 .. 5 only 4.
    GenOddEvenMC odd23({2, 3}, Key("Odd"));
    EXPECT_FALSE(Ask(&odd23, {1, 1, 0, 1}).ok);
    GenOddEvenMC even45({4, 5}, Key("Even"));
    // Three answers are wanted and one is accepted, so the lone 4 will do. The odd distracter
    // would be 5, but that is the end of the range, and an empty list passes because the third
    // number is 0.
    Made m = Ask(&even45, {3, 1, 0, 4});
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.question, "even");
    EXPECT_EQ(m.correct, (std::vector<std::string>{"4"}));
    EXPECT_TRUE(m.wrong.empty());
    GenOddEvenMC odd45({4, 5}, Key("Odd"));
    EXPECT_FALSE(Ask(&odd45, {1, 1, 0, 1}).ok);
    // A single correct answer is ranked with its distracters.
    GenOddEvenMC odd({0, 4}, Key("Odd"));
    // The range holds 0 to 3: one of the odd numbers 1 and 3 is the answer, and both even numbers,
    // 0 and 2, are needed as distracters.
    m = Ask(&odd, {1, 1, 1, 3});
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.wrong.size(), 2u);
    // Entry 0 is the correct answer and the distracters follow from 1, while ranks count from 1 in
    // rising order. An answer of 1 gives 0, 1, 2 and rank 2; an answer of 3 gives 0, 2, 3 and rank
    // 3.
    EXPECT_EQ(Rank(m, m.wrong[0] == "0" ? 1 : 2), 1u);
    EXPECT_EQ(Rank(m, 0), m.correct[0] == "1" ? 2u : 3u);
}

TEST_F(GenNumberTest, RoundingGivesTheNearestMultipleAndItsNeighbours) {
    // A range one wide fixes the number, since the end is not drawn. The case of 1250 is a tie
    // between 1200 and 1300 and goes up; its second distracter, 1000, is the number rounded to the
    // nearest thousand.
    const struct {
        GenRange range;
        int32_t unit;
        const char* question;
        const char* correct;
        std::vector<std::string> wrong;
    } cases[] = {
        {{44, 45}, 10, "44", "40", {"50"}},
        {{46, 47}, 10, "46", "50", {"40"}},
        {{45, 46}, 10, "45", "50", {"40"}}, // a range end below 100 keeps a 5
        {{1250, 1251}, 100, "1250", "1300", {"1200", "1000"}},
        {{7, 8}, 100, "7", "0", {"100", "10"}}, // rounded to tens as well
    };
    for (const auto& c : cases) {
        GenRoundingMC gen(c.range, c.unit);
        // Three distracters are wanted but the lists hold one or two. The shortfall passes because
        // distracters are optional in this request.
        const Made m = Ask(&gen, {1, 1, 0, 4});
        ASSERT_TRUE(m.ok) << c.question;
        EXPECT_EQ(m.question, c.question);
        EXPECT_EQ(m.correct, std::vector<std::string>{c.correct});
        EXPECT_EQ(m.wrong, c.wrong) << c.question;
        EXPECT_TRUE(gen.HasAnswerSequence());
    }
    // One rounded value only; a range of multiples alone has no question.
    GenRoundingMC tens({10, 11}, 10);
    EXPECT_FALSE(Ask(&tens, {1, 1, 0, 1}).ok);
    // The range has numbers to ask about, such as 11, and one answer would meet the minimum.
    // Wanting two correct answers is refused all the same.
    GenRoundingMC two({10, 30}, 10);
    EXPECT_FALSE(Ask(&two, {2, 1, 0, 2}).ok);

    // Over 0 .. 200 no number ends in 5 (45 moves to 41 .. 44 or 46 .. 49),
    // every answer is a multiple of ten, the random distracters differ.
    GenRoundingMC wide({0, 200}, 10);
    for (int i = 0; i < 200; ++i) {
        const Made m = Ask(&wide, {1, 1, 3, 5});
        ASSERT_TRUE(m.ok);
        const int b = std::stoi(m.question);
        EXPECT_NE(b % 10, 5) << b;
        EXPECT_NE(b % 10, 0) << b;
        const int r = std::stoi(m.correct[0]);
        // Integer division drops the remainder, so adding 5 first rounds to the nearest ten: 47
        // gives 52 / 10 = 5 and then 50, while 44 gives 49 / 10 = 4 and then 40.
        EXPECT_EQ(r, (b + 5) / 10 * 10) << b;
        std::set<std::string> all(m.wrong.begin(), m.wrong.end());
        all.insert(m.correct[0]);
        EXPECT_EQ(all.size(), 5u);
        for (const std::string& w : m.wrong)
            EXPECT_EQ(std::stoi(w) % 10, 0);
        // The rank must follow the numbers and not their texts, where "100" would sort before
        // "50". With an answer of 50 and the distracters 10, 40, 60 and 100, two are smaller and
        // the rank is 3.
        uint32_t below = 0;
        for (const std::string& w : m.wrong)
            below += std::stoi(w) < r ? 1 : 0;
        EXPECT_EQ(Rank(m, 0), below + 1) << b;
    }
}

// Tens and ones are named even when they are 0, higher places start at the first digit that is not
// 0, and a 0 after that is kept, as in 1010. A digit of 1 takes the singular. Negative numbers and
// those of five digits leave the text empty.
TEST_F(GenNumberTest, ExpandedWordsNameEachPlace) {
    const struct {
        int32_t value;
        const char* words;
    } cases[] = {
        {1010, "1 thousand 0 hundreds 1 ten 0 ones"},
        {347, "3 hundreds 4 tens 7 ones"},
        {5, "0 tens 5 ones"},
        {1, "0 tens 1 one"},
        {0, "0 tens 0 ones"},
        {11, "1 ten 1 one"},
        {9999, "9 thousands 9 hundreds 9 tens 9 ones"},
        {12345, ""},
        {-3, ""},
    };
    for (const auto& c : cases) {
        UtString out;
        FormatExpandedWords(c.value, &out);
        EXPECT_EQ(StringText(out), c.words) << c.value;
    }
}

TEST_F(GenNumberTest, ExpandedFormAsksOneFormAndAnswersWithTheOther) {
    // The range holds 347 alone, so it cannot supply a distracter itself. The three that are
    // demanded have to come from swapping two digits: 374, 743 and 437.
    GenExpFormMC numeric({347, 348}, Key("Numeric"));
    Made m = Ask(&numeric, {1, 1, 3, 4});
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.question, "347");
    EXPECT_EQ(m.correct, std::vector<std::string>{"3 hundreds 4 tens 7 ones"});
    // The digit swaps come first.
    EXPECT_EQ(std::set<std::string>(m.wrong.begin(), m.wrong.end()),
              (std::set<std::string>{"3 hundreds 7 tens 4 ones", "7 hundreds 4 tens 3 ones",
                                     "4 hundreds 3 tens 7 ones"}));

    GenExpFormMC expanded({347, 348}, Key("Expanded"));
    m = Ask(&expanded, {1, 1, 3, 4});
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.question, "3 hundreds 4 tens 7 ones");
    EXPECT_EQ(m.correct, std::vector<std::string>{"347"});
    EXPECT_EQ(std::set<std::string>(m.wrong.begin(), m.wrong.end()),
              (std::set<std::string>{"374", "743", "437"}));
    // The order ranks 347 among 374, 437 and 743.
    EXPECT_EQ(Rank(m, 0), 1u);

    // Same digits give no swap; the range fills the rest.
    GenExpFormMC same({22, 26}, Key("Expanded"));
    for (int i = 0; i < 5; ++i) {
        m = Ask(&same, {1, 1, 3, 4});
        ASSERT_TRUE(m.ok);
        std::set<std::string> all(m.wrong.begin(), m.wrong.end());
        all.insert(m.correct[0]);
        EXPECT_EQ(all.size(), 4u);
    }
    // Five digits have no words: no empty question is asked.
    GenExpFormMC big({12345, 12346}, Key("Numeric"));
    EXPECT_FALSE(Ask(&big, {1, 1, 0, 1}).ok);
    GenExpFormMC bigWords({12345, 12346}, Key("Expanded"));
    EXPECT_FALSE(Ask(&bigWords, {1, 1, 0, 1}).ok);
    // The same generator answered above, so the refusal comes from wanting two correct answers; a
    // number has one expanded form.
    EXPECT_FALSE(Ask(&numeric, {2, 1, 0, 2}).ok);
}

TEST_F(GenNumberTest, UniqueExpandedFormsAskEachNumberOnce) {
    GenExpFormMC gen({1, 3}, Key("Numeric"));
    std::set<std::string> asked;
    for (int i = 0; i < 2; ++i) {
        // The last argument asks for a number not used before. The range holds 1 and 2, so two
        // requests use it up, the third fails, and without the flag a repeat is allowed again.
        const Made m = Ask(&gen, {1, 1, 0, 1}, true);
        ASSERT_TRUE(m.ok);
        asked.insert(m.question);
    }
    EXPECT_EQ(asked, (std::set<std::string>{"1", "2"}));
    EXPECT_FALSE(Ask(&gen, {1, 1, 0, 1}, true).ok);
    EXPECT_TRUE(Ask(&gen, {1, 1, 0, 1}, false).ok);
}

TEST_F(GenNumberTest, PlaceValueAnswersHoldTheDigitAtThePlace) {
    // 100 counts as two places, like 99, the largest number below it; 101 is the first value to
    // need three.
    EXPECT_EQ(GenPlaceValueMC::CountPlaces(99), 2);
    EXPECT_EQ(GenPlaceValueMC::CountPlaces(100), 2);
    EXPECT_EQ(GenPlaceValueMC::CountPlaces(101), 3);
    const struct {
        GenRange range;
        int32_t place;
        // True when the place is the leading one for the range. A 0 is never asked there, while at
        // a lower place it has to turn up.
        bool highest;
    } cases[] = {
        {{0, 99}, 10, true},     {{0, 99}, 1, false},  {{0, 999}, 10, false},
        {{100, 999}, 100, true}, {{0, 999}, 1, false},
    };
    for (const auto& c : cases) {
        GenPlaceValueMC gen(c.range, c.place);
        std::set<int> digits;
        for (int i = 0; i < 100; ++i) {
            const Made m = Ask(&gen, {3, 1, 0, 6});
            // A draw that yields no question is passed over. The check on the number of digits
            // after the loop keeps a generator that fails all the time from passing.
            if (!m.ok)
                continue;
            const int d = std::stoi(m.question);
            digits.insert(d);
            for (const std::string& a : m.correct) {
                const int v = std::stoi(a);
                // Dividing moves the place to the ones and the remainder picks it out: for 347 and
                // place 10, 347 / 10 = 34 and 34 % 10 = 4.
                EXPECT_EQ(v / c.place % 10, d) << a;
                EXPECT_GE(v, c.range.begin);
                EXPECT_LE(v, c.range.end);
            }
            std::set<std::string> all(m.correct.begin(), m.correct.end());
            for (const std::string& w : m.wrong) {
                const int v = std::stoi(w);
                EXPECT_NE(v / c.place % 10, d) << w << " place " << c.place;
                EXPECT_GE(v, c.range.begin);
                EXPECT_LE(v, c.range.end);
                all.insert(w);
            }
            // The set holds answers and distracters together, so the sizes agree only if no number
            // appears twice, not even once on each side.
            EXPECT_EQ(all.size(), m.correct.size() + m.wrong.size());
        }
        EXPECT_GE(digits.size(), 5u) << c.place;
        if (c.highest)
            EXPECT_EQ(digits.count(0), 0u) << c.place;
        else
            EXPECT_EQ(digits.count(0), 1u) << c.place;
    }
    // One place only: the digit has nowhere else to go, no distracter.
    GenPlaceValueMC ones({0, 9}, 1);
    const Made m = Ask(&ones, {3, 1, 0, 4});
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.correct, std::vector<std::string>{m.question});
    EXPECT_TRUE(m.wrong.empty());
}

// --- Entries ------------------------------------------------------------------------

namespace {

// Adds one parameter as a table row. ValueType says which value column holds the value, so it has
// to agree with the column written here.
void NumberParam(UtData* table, int32_t row, const char* name, int32_t value) {
    const UtString n(name), type("Number");
    UtDataSetString(table, nullptr, Key("Parameter"), &n, row);
    UtDataSetString(table, nullptr, Key("ValueType"), &type, row);
    UtDataSetS32(table, nullptr, Key("ValueNumber"), &value, row);
}

void TextParam(UtData* table, int32_t row, const char* name, const char* value) {
    const UtString n(name), type("String"), text(value);
    UtDataSetString(table, nullptr, Key("Parameter"), &n, row);
    UtDataSetString(table, nullptr, Key("ValueType"), &type, row);
    UtDataSetString(table, nullptr, Key("ValueString"), &text, row);
}

// One generator template with its parameters and the packet its questions go to. Tests fill params
// between construction and Generate, which is why the table is attached there and not in the
// constructor.
struct Template {
    explicit Template(CMGeneratorEntry e) : entry(e) {
        const uint32_t level = 1;
        UtDataSetU32(&content, nullptr, Key("Level"), &level, 0);
    }
    uint32_t Generate(uint32_t wanted, const char* format = "MCContent") {
        UtDataSetData(&content, nullptr, Key("tsGenParams"), &params, 0);
        CMAnswerCounts counts;
        counts.preferredTotal = 3;
        counts.minTotal = 2;
        return entry(&content, nullptr, 0, wanted, false, Key(format), &counts, false, &rowCounter,
                     &packet, questions, R0MemGetCurrentHeap());
    }
    CMGeneratorEntry entry;
    UtData content, params, packet;
    // Initialised from packet, so it has to stay declared after it; members are built in the order
    // of their declaration.
    UtDict* questions = packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
};

} // namespace

TEST_F(GenNumberTest, TheEntriesWriteQuestionsAndRefuseWhatTheyCannotAsk) {
    // Templates name their generator by these texts, so the spelling and the spaces have to match.
    // Comparing addresses shows that a name leads to its own entry.
    EXPECT_EQ(ContentManager::GetGenerator(Key("Math Fact Families")), &FactFamiliesGenerate);
    EXPECT_EQ(ContentManager::GetGenerator(Key("PlaceValue")), &PlaceValueGenerate);
    EXPECT_EQ(ContentManager::GetGenerator(Key("ExpandedForm")), &ExpandedFormGenerate);
    EXPECT_EQ(ContentManager::GetGenerator(Key("Rounding")), &RoundingGenerate);
    EXPECT_EQ(ContentManager::GetGenerator(Key("Odd and Even")), &OddEvenGenerate);

    struct Param {
        const char* name;
        int32_t number;
        const char* text;
    };
    // The cases that write 0 rows hold an empty range, a RoundTo or Place the entry refuses, a
    // lone multiple of ten, numbers without expanded words, an operator that has no family, or
    // products that are all 0.
    const struct {
        CMGeneratorEntry entry;
        std::vector<Param> params;
        uint32_t written;
    } cases[] = {
        {&OddEvenGenerate, {{"NumRangeBegin", 0, nullptr}, {"NumRangeEnd", 50, nullptr}}, 3},
        {&OddEvenGenerate, {{"NumRangeBegin", 5, nullptr}, {"NumRangeEnd", 5, nullptr}}, 0},
        {&RoundingGenerate, {{"NumRangeEnd", 500, nullptr}, {"RoundTo", 100, nullptr}}, 3},
        {&RoundingGenerate, {{"NumRangeEnd", 500, nullptr}, {"RoundTo", 0, nullptr}}, 0},
        {&RoundingGenerate, {{"NumRangeEnd", 500, nullptr}, {"RoundTo", 15, nullptr}}, 0},
        {&RoundingGenerate, {{"NumRangeEnd", 500, nullptr}, {"RoundTo", -10, nullptr}}, 0},
        {&RoundingGenerate,
         {{"NumRangeBegin", 30, nullptr}, {"NumRangeEnd", 31, nullptr}, {"RoundTo", 10, nullptr}},
         0},
        {&PlaceValueGenerate, {{"NumRangeEnd", 99, nullptr}, {"Place", 10, nullptr}}, 3},
        {&PlaceValueGenerate, {{"NumRangeEnd", 99, nullptr}, {"Place", 0, nullptr}}, 0},
        {&PlaceValueGenerate, {{"NumRangeEnd", 99, nullptr}, {"Place", 20, nullptr}}, 0},
        {&PlaceValueGenerate, {{"NumRangeEnd", 99, nullptr}, {"Place", 100, nullptr}}, 0},
        {&ExpandedFormGenerate, {{"NumRangeEnd", 999, nullptr}, {"Base", 0, "Mixed"}}, 3},
        {&ExpandedFormGenerate,
         {{"NumRangeBegin", 12345, nullptr}, {"NumRangeEnd", 12400, nullptr}},
         0},
        {&FactFamiliesGenerate,
         {{"Operator", 0, "Add"},
          {"ARangeEnd", 9, nullptr},
          {"BRangeEnd", 9, nullptr},
          {"CRangeEnd", 18, nullptr}},
         3},
        {&FactFamiliesGenerate,
         {{"Operator", 0, "Subtract"},
          {"ARangeEnd", 9, nullptr},
          {"BRangeEnd", 9, nullptr},
          {"CRangeEnd", 18, nullptr}},
         0},
        {&FactFamiliesGenerate,
         {{"Operator", 0, "Multiply"}, {"BRangeEnd", 9, nullptr}, {"CRangeEnd", 18, nullptr}},
         0}, // A 0 .. 0
    };
    int n = 0;
    for (const auto& c : cases) {
        auto fill = [&](Template* t) {
            int32_t row = 0;
            for (const Param& p : c.params) {
                if (p.text != nullptr)
                    TextParam(&t->params, row++, p.name, p.text);
                else
                    NumberParam(&t->params, row++, p.name, p.number);
            }
        };
        Template t(c.entry);
        fill(&t);
        EXPECT_EQ(t.Generate(3), c.written) << "case " << n;
        EXPECT_EQ(t.rowCounter, c.written);
        if (c.written > 0) {
            // Run just for cases that write rows, since 0 would prove nothing for the others. A
            // fresh template with the same parameters leaves the format as the sole difference.
            Template other(c.entry);
            fill(&other);
            EXPECT_EQ(other.Generate(3, "SeqContent"), 0u) << "case " << n;
        }
        ++n;
    }
    // Without a parameter table nothing is written.
    Template bare(&RoundingGenerate);
    CMAnswerCounts counts;
    // The entry is called directly because Generate would attach a parameter table, even if an
    // empty one.
    EXPECT_EQ(RoundingGenerate(&bare.content, nullptr, 0, 3, false, Key("MCContent"), &counts,
                               false, &bare.rowCounter, &bare.packet, bare.questions, 0),
              0u);
}
