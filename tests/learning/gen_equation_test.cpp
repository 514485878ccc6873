// The equation generators: question texts, blanks, correct answers and
// distracters of every kind, the eight classes and their searches.
#include "learning/gen_equation.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "tests/learning/cm_content_test_util.h"
#include "tests/learning/gen_test_util.h"

#include "engine/util/ut_random.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value of an equation text "x S y " (S one of the four symbols).
bool Evaluate(const std::string& text, int64_t* out) {
    // Reads three whitespace-separated tokens, so "3 + 4 " gives x 3, symbol "+" and y 4. The text
    // must also end in a space, as the generated equations do; "3 + 4" is refused even though its
    // numbers parse.
    std::istringstream in(text);
    int64_t x = 0, y = 0;
    std::string symbol;
    if (!(in >> x >> symbol >> y) || text.empty() || text.back() != ' ')
        return false;
    // The symbols for times and divide are single Latin-1 bytes, so they compare as one-character
    // strings. Division yields a value only when it is exact: 12 by 4 gives 3, while 7 by 2 or a
    // zero divisor returns false and leaves *out untouched.
    if (symbol == "+")
        *out = x + y;
    else if (symbol == "-")
        *out = x - y;
    else if (symbol == "\xD7")
        *out = x * y;
    else if (symbol == "\xF7" && y != 0 && x % y == 0)
        *out = x / y;
    else
        return false;
    return true;
}

// Takes the second token and drops the first, so "12 - 4 " gives "-". A text with fewer than two
// tokens gives an empty string.
std::string SymbolOf(const std::string& text) {
    std::istringstream in(text);
    std::string x, symbol;
    in >> x >> symbol;
    return symbol;
}

int64_t Number(const std::string& text) {
    return std::stoll(text);
}

// The C range doubles as the compare range, so a test that asks for an inequality needs no extra
// setting. Fields not assigned here keep the defaults of GenMathParams, and tests change them on
// the returned copy before calling Make.
GenMathParams Params(const char* op, GenRange a, GenRange b, GenRange c) {
    GenMathParams p;
    p.op = Key(op);
    p.a = a;
    p.b = b;
    p.c = c;
    p.compare = c;
    return p;
}

// Returns null both when the factory knows no such generator and when the ranges fail Setup. The
// unique_ptr takes ownership before Setup runs, so a generator whose Setup fails is freed on the
// way out.
std::unique_ptr<GenMCEquation> Make(const GenMathParams& p) {
    std::unique_ptr<GenMCEquation> gen(
        CreateEquationGenerator(p.op, p.useSecondaryOperator != 0, p.comparison));
    if (gen == nullptr ||
        !gen->GetMathProblem()->Setup(p.a, p.b, p.c, p.blankAt, p.targetType, p.answerType,
                                      p.useSecondaryOperator != 0, p.aStep, p.bStep, p.comparison,
                                      p.displayCompSymbol != 0, p.compare, p.regrouping))
        return nullptr;
    return gen;
}

// The symbol table comes from the content manager.
class GenEquationTest : public ContentTest {
  protected:
    // The base fixture and the content must be in place before Initialize, and its zero result is
    // required because the question texts need the symbol table. The fixed seed makes the random
    // draws of a test repeatable; adding or reordering draws inside a test changes what later
    // questions in it look like.
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        ASSERT_EQ(Initialize(), 0);
        GenResetProblemList();
        UtSrand(11);
    }
    // The list is reset before the base class tears down, so problems recorded by one test do not
    // influence the next one.
    void TearDown() override {
        GenResetProblemList();
        ContentTest::TearDown();
    }
};

} // namespace

// Ranges of a single value pin the problem, so the exact text can be compared. A 3 and B 4 give C
// 7 for addition and 12 for multiplication; subtraction and division start from C, which is why
// the same ranges read 7 - 4 = 3 and 12 by 4 = 3.
TEST_F(GenEquationTest, QuestionTextsShowTheProblemAsItsOperationReadsIt) {
    const struct {
        const char* op;
        GenRange a, b;
        const char* target;
        // With 0 the "= " is left off. The "Equation" target then still ends in a space, "3 + 4 ",
        // but the expanded form does not, "300 + 40"; both endings are part of the expected text.
        int32_t display;
        const char* question;
        const char* answer;
    } cases[] = {
        {"Add", {3, 3}, {4, 4}, "Equation", 1, "3 + 4 = ", "7"},
        {"Add", {3, 3}, {4, 4}, "Equation", 0, "3 + 4 ", "7"},
        {"Subtract", {3, 3}, {4, 4}, "Equation", 1, "7 - 4 = ", "3"},
        {"Multiply", {3, 3}, {4, 4}, "Equation", 1, "3 \xD7 4 = ", "12"},
        {"Divide", {3, 3}, {4, 4}, "Equation", 1, "12 \xF7 4 = ", "3"},
        {"Add", {300, 300}, {40, 40}, "Expanded Form", 1, "300 + 40 = ", "340"},
        {"Add", {300, 300}, {40, 40}, "Expanded Form", 0, "300 + 40", "340"},
    };
    for (const auto& c : cases) {
        GenMathParams p = Params(c.op, c.a, c.b, {0, 1000});
        p.targetType = Key(c.target);
        p.displayCompSymbol = c.display;
        std::unique_ptr<GenMCEquation> gen = Make(p);
        ASSERT_NE(gen, nullptr) << c.op;
        const Made m = Ask(gen.get(), {});
        ASSERT_TRUE(m.ok) << c.op;
        EXPECT_EQ(m.question, c.question);
        ASSERT_EQ(m.correct.size(), 1u);
        EXPECT_EQ(m.correct[0], c.answer);
    }
}

// With A and B pinned, the texts a generator can produce are few enough to list. Twenty draws per
// setting give the random choice of "AorB" room to show both positions.
TEST_F(GenEquationTest, BlanksMoveToAOrBOnlyForAOrB) {
    std::set<std::string> questions;
    for (const char* blankAt : {"A", "AorB"}) {
        GenMathParams p = Params("Add", {3, 3}, {4, 4}, {0, 20});
        p.blankAt = Key(blankAt);
        std::unique_ptr<GenMCEquation> gen = Make(p);
        ASSERT_NE(gen, nullptr);
        for (int i = 0; i < 20; ++i) {
            const Made m = Ask(gen.get(), {});
            ASSERT_TRUE(m.ok);
            ASSERT_EQ(m.correct.size(), 1u);
            // Asking for "A" alone leaves the blank at the result, so the text stays "3 + 4 = ".
            // The continue keeps these questions out of the set, which must hold the two "AorB"
            // forms and nothing else.
            if (Key(blankAt) == Key("A")) {
                EXPECT_EQ(m.question, "3 + 4 = ");
                continue;
            }
            questions.insert(m.question + "|" + m.correct[0]);
        }
    }
    // Set equality checks two things at once: both blank positions turned up, and no third form
    // did. The part after the bar is the answer, so a blank paired with the wrong operand fails
    // too.
    EXPECT_EQ(questions, (std::set<std::string>{"__ + 4 = 7|3", "3 + __ = 7|4"}));
    // Subtraction and division show the result at A: the first operand of
    // the shown equation is C.
    GenMathParams sub = Params("Subtract", {3, 3}, {4, 4}, {0, 20});
    // A is 3, B is 4 and C is 7, shown as 7 - 4 = 3. A blank on the first shown operand therefore
    // asks for C, 7, and one on the second asks for B, 4.
    sub.blankAt = Key("AorB");
    std::unique_ptr<GenMCEquation> gen = Make(sub);
    std::set<std::string> shown;
    for (int i = 0; i < 20; ++i) {
        const Made m = Ask(gen.get(), {});
        ASSERT_TRUE(m.ok);
        shown.insert(m.question + "|" + m.correct[0]);
    }
    EXPECT_EQ(shown, (std::set<std::string>{"__ - 4 = 3|7", "7 - __ = 3|4"}));
}

TEST_F(GenEquationTest, AmbiguousBlanksAndImpossibleAnswersFailTheAttempt) {
    // 2 x 0 = 0: a blank at A has every answer.
    GenMathParams p = Params("Multiply", {2, 2}, {0, 0}, {0, 0});
    // The problem is pinned to 2 times 0 = 0. A blank at B still has the single answer 0, so the
    // outcome depends on which position was drawn.
    p.blankAt = Key("AorB");
    std::unique_ptr<GenMCEquation> mul = Make(p);
    ASSERT_NE(mul, nullptr);
    int failed = 0;
    for (int i = 0; i < 20; ++i) {
        const Made m = Ask(mul.get(), {});
        // rfind with position 0 matches at the start of the text, so this is a prefix test: an
        // attempt must fail exactly when the question begins with the blank. It relies on a failed
        // attempt still leaving its question text in m.
        EXPECT_EQ(m.ok, m.question.rfind("__", 0) != 0) << m.question;
        failed += m.ok ? 0 : 1;
    }
    // Both outcomes must occur in the twenty draws; otherwise the check in the loop would have
    // covered one blank position only.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 20);
    // 0 / 4 = 0 shown as 0 / __ = 0.
    GenMathParams d = Params("Divide", {0, 0}, {4, 4}, {0, 0});
    // C is 0 times 4 = 0, shown as 0 by 4 = 0. With the dividend blank the answer is 0, but with
    // the divisor blank any non-zero number fits, so that form must fail.
    d.blankAt = Key("AorB");
    std::unique_ptr<GenMCEquation> div = Make(d);
    ASSERT_NE(div, nullptr);
    for (int i = 0; i < 20; ++i) {
        const Made m = Ask(div.get(), {});
        EXPECT_EQ(m.ok, m.question != "0 \xF7 __ = 0") << m.question;
    }
    // Target "Number" with an equality and number answers: the answer would
    // be the question itself, so none is made.
    GenMathParams n = Params("Add", {3, 3}, {4, 4}, {0, 20});
    n.targetType = Key("Number");
    std::unique_ptr<GenMCEquation> number = Make(n);
    // The sum 7 is shown alone as "7 = ", and a number answer could only repeat it. The attempt
    // fails while a correct answer is required; the same generator succeeds below once minCorrect
    // is 0.
    const Made required = Ask(number.get(), {});
    EXPECT_FALSE(required.ok);
    EXPECT_EQ(required.question, "7 = ");
    Counts optional;
    optional.minCorrect = 0;
    EXPECT_TRUE(Ask(number.get(), optional).ok);
}

TEST_F(GenEquationTest, NumberDistractersComeWithTheirOrderByValue) {
    GenMathParams p = Params("Add", {1, 9}, {1, 9}, {0, 18});
    std::unique_ptr<GenMCEquation> gen = Make(p);
    ASSERT_NE(gen, nullptr);
    Counts c;
    c.minDistracters = 3;
    // One correct answer and three distracters make up the four, which fixes the sizes checked
    // below and the ranks 1 to 4.
    c.preferredTotal = 4;
    for (int i = 0; i < 20; ++i) {
        Made m = Ask(gen.get(), c);
        ASSERT_TRUE(m.ok);
        ASSERT_EQ(m.correct.size(), 1u);
        ASSERT_EQ(m.wrong.size(), 3u);
        int64_t sum = 0;
        // Cutting the last two characters turns "3 + 4 = " into "3 + 4 ", which keeps the trailing
        // space Evaluate insists on.
        ASSERT_TRUE(Evaluate(m.question.substr(0, m.question.size() - 2), &sum)) << m.question;
        EXPECT_EQ(Number(m.correct[0]), sum);
        // Index 0 is the correct answer and the distracters follow in the order they were made.
        // The order table uses the same indexes, so values must be filled in this order.
        std::vector<int64_t> values{Number(m.correct[0])};
        for (const std::string& w : m.wrong) {
            EXPECT_NE(Number(w), sum);
            EXPECT_GE(Number(w), 0);
            EXPECT_LE(Number(w), 18);
            values.push_back(Number(w));
        }
        // Ranks 1 to 4 by value.
        for (uint32_t e = 0; e < 4; ++e) {
            // The rank is one more than the number of smaller values. For the values 7, 5, 9, 8
            // the ranks are 2, 1, 4, 3.
            uint32_t below = 0;
            for (int64_t v : values)
                below += v < values[e] ? 1 : 0;
            ASSERT_TRUE(m.order.HasKey(e));
            EXPECT_EQ(m.order[e].GetU32(), below + 1);
        }
    }
    // More than 40 distracters: none, so the question fails when they are
    // required.
    Counts many;
    many.minDistracters = 41;
    many.preferredTotal = 42;
    EXPECT_FALSE(Ask(gen.get(), many).ok);
}

// Runs each operation with and without the secondary operator and recomputes the value of each
// answer equation from its text, so the check does not depend on the search that produced it.
TEST_F(GenEquationTest, EquationAnswersHaveTheValueAndDistractersAnother) {
    const struct {
        const char* op;
        GenRange a, b, c;
    } spaces[] = {
        {"Add", {0, 10}, {0, 10}, {0, 20}},
        {"Subtract", {0, 10}, {0, 10}, {0, 20}},
        {"Multiply", {-3, 6}, {1, 6}, {-20, 40}}, // an A range holding 0
        {"Divide", {1, 6}, {0, 6}, {0, 40}},
    };
    for (const auto& s : spaces)
        for (int32_t secondary : {0, 1}) {
            GenMathParams p = Params(s.op, s.a, s.b, s.c);
            p.answerType = Key("Equation");
            p.useSecondaryOperator = secondary;
            std::unique_ptr<GenMCEquation> gen = Make(p);
            ASSERT_NE(gen, nullptr) << s.op;
            // The class may be the inverse one with the secondary operator.
            const bool inverse = Key(s.op) == Key("Subtract") || Key(s.op) == Key("Divide") ||
                                 gen->GetMathProblem()->GetOperator() == Key("Subtract") ||
                                 gen->GetMathProblem()->GetOperator() == Key("Divide");
            // One correct equation and one distracter are enough for success, though two correct
            // ones are preferred. The low minimum keeps problems with few equal-valued equations
            // in play.
            Counts c;
            c.preferredCorrect = 2;
            c.minCorrect = 1;
            c.minDistracters = 1;
            c.preferredTotal = 5;
            int made = 0;
            // Collected over all attempts rather than per question, because a single question need
            // not show both operators.
            std::set<std::string> symbols;
            for (int i = 0; i < 30; ++i) {
                // A failed attempt is allowed here and skipped; the count of made questions after
                // the loop keeps the test from passing with nothing checked.
                const Made m = Ask(gen.get(), c);
                if (!m.ok)
                    continue;
                ++made;
                GenMathProblem* problem = gen->GetMathProblem();
                // Subtraction and division have their result in A, addition and multiplication in
                // C. With A 3, B 4 and C 7, "3 + 4" is worth C, but "7 - 4" is worth A. The
                // problem is read after Ask, since the value belongs to the question just made.
                const int64_t value = inverse ? problem->GetA() : problem->GetC();
                for (const std::string& t : m.correct) {
                    int64_t v = 0;
                    ASSERT_TRUE(Evaluate(t, &v)) << t;
                    EXPECT_EQ(v, value) << s.op << " " << m.question << " answer " << t;
                    symbols.insert(SymbolOf(t));
                }
                for (const std::string& t : m.wrong) {
                    int64_t v = 0;
                    ASSERT_TRUE(Evaluate(t, &v)) << t;
                    EXPECT_NE(v, value) << s.op << " " << m.question << " distracter " << t;
                }
            }
            // Products with one factorisation have no other equation of their value.
            EXPECT_GT(made, 5) << s.op << " secondary " << secondary;
            // With the secondary operator the inverse forms take turns.
            EXPECT_EQ(symbols.size(), secondary != 0 ? 2u : 1u) << s.op;
        }
}

// Each comparison comes with a plain function that decides it, so answers are judged by arithmetic
// and not by the generator's own rules. The pairs with and without equality differ exactly at the
// boundary value.
TEST_F(GenEquationTest, InequalityAnswersMakeTheComparisonTrueAndDistractersFalse) {
    const struct {
        const char* comparison;
        bool (*holds)(int64_t, int64_t);
    } classes[] = {
        {"<", [](int64_t l, int64_t r) { return l < r; }},
        {"LessThanOrEqual", [](int64_t l, int64_t r) { return l <= r; }},
        {">", [](int64_t l, int64_t r) { return l > r; }},
        {"GreaterThanOrEqual", [](int64_t l, int64_t r) { return l >= r; }},
    };
    for (const auto& k : classes) {
        // The sums run from 4 to 16 and lie inside the range 0 to 20, which leaves numbers on both
        // sides of a sum for true and false answers.
        GenMathParams p = Params("Add", {2, 8}, {2, 8}, {0, 20});
        p.comparison = Key(k.comparison);
        p.blankAt = Key("AorB");
        std::unique_ptr<GenMCEquation> gen = Make(p);
        ASSERT_NE(gen, nullptr) << k.comparison;
        Counts c;
        c.preferredCorrect = 2;
        c.minDistracters = 1;
        c.preferredTotal = 4;
        int made = 0;
        for (int i = 0; i < 40; ++i) {
            const Made m = Ask(gen.get(), c);
            if (!m.ok)
                continue;
            ++made;
            GenMathProblem* problem = gen->GetMathProblem();
            // The blank position is drawn per question, so it has to be read again after each
            // successful Ask before an answer can be put in its place.
            const UtKeyId blank = problem->GetBlankPosition();
            // The statement with x in the blank.
            auto statement = [&](int64_t x) {
                // With B 4 and C 7 under "<", 2 in the blank holds because 6 < 7, and 3 does not
                // because 7 < 7. Under "LessThanOrEqual" the 3 becomes a correct answer.
                if (blank == Key("A"))
                    return k.holds(x + problem->GetB(), problem->GetC());
                if (blank == Key("B"))
                    return k.holds(problem->GetA() + x, problem->GetC());
                // With neither operand blank, the sum stands on the left and the answer on the
                // right. For a sum of 7 under "<", 8 is correct and 7 is a distracter.
                return k.holds(problem->GetC(), x);
            };
            for (const std::string& t : m.correct)
                EXPECT_TRUE(statement(Number(t))) << m.question << " answer " << t;
            for (const std::string& t : m.wrong)
                EXPECT_FALSE(statement(Number(t))) << m.question << " distracter " << t;
        }
        EXPECT_GT(made, 10) << k.comparison;
    }
}

TEST_F(GenEquationTest, MixedAnswerTypesShareTheAnswersOut) {
    GenMathParams p = Params("Add", {100, 300}, {10, 40}, {0, 400});
    // Steps of 10 from 100 and from 10 keep both operands multiples of ten, so a sum such as 120 +
    // 30 = 150 has an expanded form of two or more terms unless it lands on a full hundred.
    p.aStep = 10;
    p.bStep = 10;
    p.answerType = Key("Number or Equation or Exp Form");
    std::unique_ptr<GenMCEquation> gen = Make(p);
    ASSERT_NE(gen, nullptr);
    // Numbers, expanded forms and equations mixed together get no order by value, unlike the
    // single-type generators in the other tests.
    EXPECT_FALSE(gen->HasAnswerSequence());
    Counts c;
    // Three correct answers for three answer types means one of each, and the remaining three of
    // the six places go to distracters.
    c.preferredCorrect = 3;
    c.preferredTotal = 6;
    for (int i = 0; i < 10; ++i) {
        const Made m = Ask(gen.get(), c);
        ASSERT_TRUE(m.ok);
        ASSERT_EQ(m.correct.size(), 3u) << m.question;
        const int32_t value = gen->GetMathProblem()->GetC();
        UtString expanded;
        FormatExpandedForm(value, &expanded);
        // A number, an expanded form, an equation, in this order.
        EXPECT_EQ(Number(m.correct[0]), value);
        EXPECT_EQ(m.correct[1], StringText(expanded));
        int64_t v = 0;
        // The trailing space matters here: Evaluate accepts an equation but would refuse an
        // expanded form, which ends in a digit, so a swap of the two types is caught.
        ASSERT_TRUE(Evaluate(m.correct[2], &v)) << m.correct[2];
        EXPECT_EQ(v, value);
        EXPECT_EQ(m.wrong.size(), 3u);
    }
}

TEST_F(GenEquationTest, TargetTypesAreDrawnPerQuestion) {
    // "Number or Exp Form" shows the sum as a number or as its expanded form;
    // with expanded-form answers only the number can be asked.
    GenMathParams p = Params("Add", {100, 300}, {10, 40}, {0, 400});
    p.aStep = 10;
    p.bStep = 10;
    p.targetType = Key("Number or Exp Form");
    p.answerType = Key("Expanded Form");
    std::unique_ptr<GenMCEquation> gen = Make(p);
    ASSERT_NE(gen, nullptr);
    EXPECT_TRUE(gen->HasAnswerSequence());
    Counts c;
    c.minDistracters = 2;
    c.preferredTotal = 3;
    std::set<UtKeyId> targets;
    for (int i = 0; i < 30; ++i) {
        // The result is not asserted at once, because one of the two targets is expected to fail.
        // The question and the resolved target are still readable after that failure.
        const Made m = Ask(gen.get(), c);
        const UtKeyId target = gen->GetResolvedTarget();
        targets.insert(target);
        const int32_t value = gen->GetMathProblem()->GetC();
        UtString expanded;
        FormatExpandedForm(value, &expanded);
        if (target == Key("Expanded Form")) {
            // Question and answer would both be the expanded form of the same sum, so no usable
            // answer remains and the attempt fails.
            EXPECT_FALSE(m.ok);
            EXPECT_EQ(m.question, StringText(expanded) + " = ");
            continue;
        }
        ASSERT_EQ(target, Key("Number"));
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.question, std::to_string(value) + " = ");
        ASSERT_EQ(m.correct.size(), 1u);
        EXPECT_EQ(m.correct[0], StringText(expanded));
        ASSERT_EQ(m.wrong.size(), 2u);
        for (const std::string& w : m.wrong) {
            // An expanded form of another number: its terms add up to it.
            int64_t sum = 0;
            // For "300 + 40" the terms add up to 340. Formatting 340 again must give the same
            // text, which rules out forms such as "200 + 140" that have the right sum but are not
            // expanded by place value.
            std::istringstream terms(w);
            std::string term;
            while (terms >> term)
                if (term != "+")
                    sum += Number(term);
            UtString form;
            FormatExpandedForm(int32_t(sum), &form);
            EXPECT_EQ(w, StringText(form));
            EXPECT_NE(sum, value);
        }
        EXPECT_EQ(m.order.GetCount(), 3u);
    }
    // Both targets must have been drawn in the thirty questions, so neither branch of the loop
    // went unchecked.
    EXPECT_EQ(targets, (std::set<UtKeyId>{Key("Number"), Key("Expanded Form")}));
}

// Covers the factory alone, without Setup: which pairs of operator and comparison give a
// generator, and which operation its problem carries. Rows that give none hold 0 as operation, and
// that value is not compared.
TEST_F(GenEquationTest, GeneratorsAreMadeByOperatorAndComparison) {
    const struct {
        const char* op;
        const char* comparison;
        bool made;
        UtKeyId problemOp;
    } cases[] = {
        {"Add", "=", true, Key("Add")},
        {"Add", "<", true, Key("Add")},
        {"Add", "GreaterThanOrEqual", true, Key("Add")},
        {"Add", "Equals", false, 0},
        {"Subtract", "<", true, Key("Subtract")}, // the comparison is not asked
        {"Multiply", "=", true, Key("Multiply")},
        {"Divide", ">", true, Key("Divide")},
        {"Power", "=", false, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<GenMCEquation> gen(
            CreateEquationGenerator(Key(c.op), false, Key(c.comparison)));
        EXPECT_EQ(gen != nullptr, c.made) << c.op << " " << c.comparison;
        if (gen != nullptr) {
            EXPECT_EQ(gen->GetMathProblem()->GetOperator(), c.problemOp);
        }
    }
    // The temporary unique_ptr lives until the end of the whole expression, so the raw pointer is
    // still valid during the cast and the generator is freed afterwards.
    EXPECT_NE(
        dynamic_cast<GenMCAddLTEquation*>(
            std::unique_ptr<GenMCEquation>(CreateEquationGenerator(Key("Add"), false, Key("<")))
                .get()),
        nullptr);
    // The secondary operator: the inverse half the time.
    std::set<UtKeyId> ops;
    // Twenty generators are made because the choice of operation happens at creation, not per
    // question. Whichever of the pair a generator takes, its secondary operator must be the other
    // one.
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<GenMCEquation> gen(
            CreateEquationGenerator(Key("Multiply"), true, Key("=")));
        ops.insert(gen->GetMathProblem()->GetOperator());
        EXPECT_EQ(gen->GetSecondaryOperator(),
                  gen->GetMathProblem()->GetOperator() == Key("Multiply") ? Key("Divide")
                                                                          : Key("Multiply"));
    }
    EXPECT_EQ(ops, (std::set<UtKeyId>{Key("Multiply"), Key("Divide")}));
}

TEST_F(GenEquationTest, SearchesFindTheirEquationsInOrder) {
    // A and B run 0 to 5 and C runs 0 to 10, so every sum of two operands is in range and the
    // limits that show in the lists below come from A and B.
    GenSearchSpace s;
    s.a = {0, 5};
    s.b = {0, 5};
    s.c = {0, 10};
    // Same value as 2 + 3: the base and its commuted form first, then u
    // from a - 1 down, then from the end down to just above a.
    GenEquationList same;
    same.room = 20;
    // From 2 + 3 the downward pass gives 1 + 4 and 0 + 5, each followed by its commuted form. The
    // pass from the end would then meet 5 + 0, 4 + 1 and 3 + 2, which are already listed, so six
    // triples remain without duplicates.
    GenSameValuePairs(s, {2, 3, 5}, true, &same);
    const std::vector<GenTriple> expected{{2, 3, 5}, {3, 2, 5}, {1, 4, 5},
                                          {4, 1, 5}, {0, 5, 5}, {5, 0, 5}};
    EXPECT_EQ(same.triples, expected);
    // Steps that differ: no addition equations.
    GenSearchSpace uneven = s;
    // A base of 2 + 4 fits the uneven steps itself, yet the list must stay empty: not even the
    // base is entered.
    uneven.bStep = 2;
    GenEquationList none;
    none.room = 20;
    GenSameValuePairs(uneven, {2, 4, 6}, true, &none);
    EXPECT_TRUE(none.triples.empty());
    // Neighbours keep the first number: below b, then above.
    GenEquationList next;
    next.room = 20;
    // From 2 + 3 the second number runs 2, 1, 0 and then 4, 5, and C is worked out anew for each.
    // The base itself is left out, since these serve as equations of a different value.
    GenNeighbourPairs(s, {2, 3, 5}, false, &next);
    const std::vector<GenTriple> neighbours{{2, 2, 4}, {2, 1, 3}, {2, 0, 2}, {2, 4, 6}, {2, 5, 7}};
    EXPECT_EQ(next.triples, neighbours);
    // Products over an A range holding 0 skip it.
    GenSearchSpace product = s;
    product.a = {-2, 4};
    product.c = {-20, 20};
    product.multiply = true;
    GenEquationList same12;
    same12.room = 20;
    // No second factor makes 12 when the first is 0, so that value of A must be passed over. The
    // product is widened to 64 bits before multiplying so that the check itself cannot overflow.
    GenSameValuePairs(product, {3, 4, 12}, false, &same12);
    for (const GenTriple& t : same12.triples)
        EXPECT_EQ(int64_t(t.a) * t.b, 12);
    GenEquationList zero;
    zero.room = 20;
    // A base value of 0 is the opposite case: here 0 is a legal first factor, and the triples
    // found must still multiply to 0.
    GenSameValuePairs(product, {0, 3, 0}, false, &zero);
    for (const GenTriple& t : zero.triples)
        EXPECT_EQ(int64_t(t.a) * t.b, 0);
    // Related triples.
    GenTriple t{};
    ASSERT_TRUE(GenRelatedAddTriple(s, 5, &t));
    EXPECT_EQ(t, (GenTriple{5, 2, 7})); // m from the middle of the B range
    ASSERT_TRUE(GenRelatedSubTriple(s, 4, &t));
    EXPECT_EQ(t, (GenTriple{0, 4, 4}));
    ASSERT_TRUE(GenRelatedMulTriple(product, 3, &t));
    EXPECT_EQ(t, (GenTriple{3, 1, 3}));
    // 1 times 8 is ruled out because B ends at 5, so 8 splits as 2 times 4.
    ASSERT_TRUE(GenRelatedDivTriple(product, 8, &t));
    EXPECT_EQ(t, (GenTriple{2, 4, 8}));
    // 7 splits only as 1 times 7 or 7 times 1, up to sign. A ends at 4 and B runs from 0 to 5, so
    // neither fits and the search reports failure.
    EXPECT_FALSE(GenRelatedDivTriple(product, 7, &t));
}

TEST_F(GenEquationTest, ShortListsAreShuffledByTheirOwnRules) {
    // The list is taken by value, so each call starts from the order given and the named triples
    // can be reused.
    auto shuffled = [](std::vector<GenTriple> list) {
        GenShuffleTriples(&list);
        return list;
    };
    const GenTriple x{1, 0, 1}, y{2, 0, 2}, z{3, 0, 3}, w{4, 0, 4};
    // Three entries are not random: the last two change places and the first stays.
    EXPECT_EQ(shuffled({x, y, z}), (std::vector<GenTriple>{x, z, y}));
    std::set<int32_t> firstOfTwo, thirdOfFour;
    for (int i = 0; i < 30; ++i) {
        firstOfTwo.insert(shuffled({x, y})[0].a);
        const std::vector<GenTriple> four = shuffled({x, y, z, w});
        // Of four entries the last keeps its place, and the third place goes to one of the first
        // two. The former third entry therefore ends up among the first two.
        EXPECT_EQ(four[3], w);
        thirdOfFour.insert(four[2].a);
    }
    EXPECT_EQ(firstOfTwo, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(thirdOfFour, (std::set<int32_t>{1, 2}));
    // Nine entries with distinct first numbers; finding nine different ones afterwards shows that
    // the longer shuffle loses none. Their order is not fixed here.
    std::vector<GenTriple> many;
    for (int32_t i = 0; i < 9; ++i)
        many.push_back({i, 0, i});
    std::vector<GenTriple> mixed = shuffled(many);
    std::set<int32_t> kept;
    for (const GenTriple& t : mixed)
        kept.insert(t.a);
    EXPECT_EQ(kept.size(), 9u);
}

// --- The generator entry -----------------------------------------------------------

namespace {

// Writes one parameter as a table row: its name, the type "Number" and the value in the column for
// that type. Writing to a row that does not exist yet extends the table, which is how the tests
// below add their own parameters.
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

// A template container (the root of its record) with the parameters of an
// addition of A 10..30 and B 1..9 in 0..50 and its row-0 copies.
struct Template {
    // Fills parameter rows 0 to 6, so row 7 is the next free one and is where the refusal test
    // puts its extra parameter. The sums run from 11 to 39 and fit the C range of 0 to 50.
    Template() {
        const uint32_t subLevel = 3, level = 1;
        const UtString skill("Math:Equations");
        UtDataSetU32(&content, nullptr, Key("SubLevelID"), &subLevel, 0);
        UtDataSetU32(&content, nullptr, Key("Level"), &level, 0);
        UtDataSetString(&content, nullptr, Key("SkillAddress"), &skill, 0);
        TextParam(&params, 0, "Operator", "Add");
        NumberParam(&params, 1, "ARangeBegin", 10);
        NumberParam(&params, 2, "ARangeEnd", 30);
        NumberParam(&params, 3, "BRangeBegin", 1);
        NumberParam(&params, 4, "BRangeEnd", 9);
        NumberParam(&params, 5, "CRangeBegin", 0);
        NumberParam(&params, 6, "CRangeEnd", 50);
    }
    // The parameter table is put into the container here and not in the constructor, so rows that
    // a test adds to params beforehand are part of the run. The counts ask for one correct answer
    // with two or three distracters.
    uint32_t Generate(uint32_t wanted, const char* format = "MCContent") {
        UtDataSetData(&content, nullptr, Key("tsGenParams"), &params, 0);
        CMAnswerCounts counts;
        counts.minDistractors = 2;
        counts.minTotal = 3;
        counts.preferredTotal = 4;
        return EquivalenceGenerate(&content, nullptr, 0, wanted, true, Key(format), &counts, false,
                                   &rowCounter, &packet, questions, R0MemGetCurrentHeap());
    }
    // Each row as "question | correct ; distracters".
    std::string Rows() {
        // Flattens the packet into one string so that a whole run can be compared at once. An
        // answer reads "11(1,2)": its text, the correct flag and its rank by value. A missing cell
        // prints as "-", and a missing table ends the output with "missing row".
        std::string out;
        for (uint32_t r = 0; r < rowCounter; ++r) {
            UtData* base = UtDataGetDataPtr(&packet, questions, Key("tsBase"), int32_t(r));
            UtData* answers = UtDataGetDataPtr(&packet, questions, Key("tsAnswers"), int32_t(r));
            if (base == nullptr || answers == nullptr)
                return out + "missing row\n";
            out += StringText(*UtDataGetStringPtr(base, nullptr, Key("Text"), 0)) + "|";
            auto number = [&](const char* key, uint32_t a) {
                const uint32_t* v = UtDataGetU32Ptr(answers, nullptr, Key(key), int32_t(a));
                return v != nullptr ? std::to_string(*v) : std::string("-");
            };
            for (uint32_t a = 0; a < answers->GetRowCount(nullptr); ++a) {
                const UtString* text =
                    UtDataGetStringPtr(answers, nullptr, Key("Text"), int32_t(a));
                out += " " + (text != nullptr ? StringText(*text) : std::string("-"));
                out += "(" + number("CorrectAnswer", a) + "," + number("SequenceNum", a) + ")";
            }
            out += "\n";
        }
        return out;
    }

    UtData content, params, packet;
    // Initialised from packet, so packet must stay declared above it: members are constructed in
    // declaration order.
    UtDict* questions = packet.OpenContainer(nullptr, UtString("tsMCContent"), false);
    uint32_t rowCounter = 0;
};

} // namespace

TEST_F(GenEquationTest, WholeNumberEquationsWriteASeededPacket) {
    Template t;
    // Replaces the fixture's seed. The rows expected below depend on the exact sequence of random
    // draws, so a change in the number or order of draws in the generator changes them even when
    // the questions remain valid.
    UtSrand(2024);
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // For 15 + 5 = 20 the last non-zero digit is the 2, so the distracters 0, 40 and 50 differ in
    // the tens; for 11 it is the final 1, giving 10, 12 and 13.
    ASSERT_EQ(t.Generate(3), 3u);
    EXPECT_EQ(R0MemGetCurrentHeap(), heap);
    // Near misses of the last non-zero digit, ranked by value; the answers
    // are unique within the call.
    EXPECT_EQ(t.Rows(), "10 + 1 = | 11(1,2) 10(0,1) 13(0,4) 12(0,3)\n"
                        "15 + 5 = | 20(1,2) 50(0,4) 40(0,3) 0(0,1)\n"
                        "10 + 4 = | 14(1,2) 13(0,1) 18(0,4) 17(0,3)\n");
    // The sub-level and skill address must arrive in each question row from row 0 of the template,
    // and number answers must switch the answer sequence on.
    for (uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("AnswerSequence"), int32_t(r)), 1u);
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("SubLevelID"), int32_t(r)), 3u);
        EXPECT_EQ(StringText(
                      *UtDataGetStringPtr(&t.packet, t.questions, Key("SkillAddress"), int32_t(r))),
                  "Math:Equations");
    }
    // The content types of equations reach this entry.
    EXPECT_EQ(ContentManager::GetGenerator(Key("Whole Number Equation")), &EquivalenceGenerate);
    EXPECT_EQ(ContentManager::GetGenerator(Key("Equivalents")), &EquivalenceGenerate);
}

TEST_F(GenEquationTest, TheEntryRefusesWhatItCannotGenerate) {
    {
        // Generate is bypassed on purpose, because it would attach the parameter table. The entry
        // is called directly with a container that has none.
        Template t; // no parameter table
        CMAnswerCounts counts;
        EXPECT_EQ(EquivalenceGenerate(&t.content, nullptr, 0, 3, false, Key("MCContent"), &counts,
                                      false, &t.rowCounter, &t.packet, t.questions, 0),
                  0u);
    }
    // Each case adds one parameter to an otherwise valid template. Where it repeats a name from
    // rows 0 to 6, the later row has to win, or "Power" would be ignored in favour of "Add". The
    // "SeqContent" case repeats a valid operator, so its format alone causes the refusal. A
    // CRangeBegin of 60 lies above both CRangeEnd 50 and the largest sum, 39.
    const struct {
        const char* name;
        const char* text;
        int32_t number;
        const char* format;
    } cases[] = {
        {"Operator", "Power", 0, "MCContent"},
        {"Operator", "Add", 0, "SeqContent"},
        {"Comparison", "Equals", 0, "MCContent"},
        {"AStep", nullptr, 0, "MCContent"},
        {"BStep", nullptr, 70000, "MCContent"},
        {"CRangeBegin", nullptr, 60, "MCContent"}, // no valid problem
    };
    for (const auto& c : cases) {
        Template t;
        if (c.text != nullptr)
            TextParam(&t.params, 7, c.name, c.text);
        else
            NumberParam(&t.params, 7, c.name, c.number);
        // A refusal must leave no trace: besides the zero result, the row counter stays at 0 and
        // no question row is left in the packet.
        EXPECT_EQ(t.Generate(3, c.format), 0u) << c.name;
        EXPECT_EQ(t.rowCounter, 0u);
        EXPECT_EQ(t.packet.GetRowCount(t.questions), 0u);
    }
}
