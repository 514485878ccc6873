// The problem spaces of the four operations: what they count, the
// regrouping rule, the B-step multiplier and the first B of division.
#include "learning/gen_math_problems.h"

#include "engine/util/ut_random.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

bool Prepare(GenMathProblem* p, GenRange a, GenRange b, GenRange c, int32_t aStep = 1,
             int32_t bStep = 1, const char* regrouping = "RegroupAllow") {
    return p->Setup(a, b, c, K("C"), K("Equation"), K("Number"), false, aStep, bStep, K("="), true,
                    c, K(regrouping));
}

// Every problem a space can pick, over enough picks to see them all.
std::set<std::pair<int32_t, int32_t>> Picked(GenMathProblem* p, int picks = 200) {
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int i = 0; i < picks; ++i)
        if (p->PickProblem(false))
            seen.insert({p->GetA(), p->GetB()});
    return seen;
}

class GenProblemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GenResetProblemList();
        UtSrand(7);
    }
    void TearDown() override { GenResetProblemList(); }
};

} // namespace

TEST_F(GenProblemTest, SpacesCountTheirValidOperandPairs) {
    const struct {
        const char* op;
        GenRange a, b, c;
        int32_t aStep, bStep;
        int32_t count;
    } cases[] = {
        {"Add", {1, 3}, {1, 3}, {0, 10}, 1, 1, 9},
        {"Add", {1, 3}, {1, 3}, {5, 10}, 1, 1, 3},    // 2 + 3, 3 + 2, 3 + 3
        {"Add", {-3, 3}, {0, 0}, {-10, 10}, 2, 1, 3}, // A -2, 0, 2
        {"Subtract", {1, 3}, {1, 3}, {0, 10}, 1, 1, 9},
        {"Multiply", {1, 3}, {1, 3}, {0, 10}, 1, 1, 9},
        {"Multiply", {0, 4}, {0, 4}, {1, 10}, 1, 1, 13},
        {"Divide", {1, 3}, {0, 3}, {0, 10}, 1, 1, 9},   // B from 1, not 0
        {"Multiply", {0, 9}, {0, 9}, {0, 0}, 3, 1, 13}, // A 0 with any B, B 0 with any A
    };
    for (const auto& c : cases) {
        GenMathProblem* p = K(c.op) == K("Add") ? static_cast<GenMathProblem*>(new GenAddProblem)
                            : K(c.op) == K("Subtract") ? new GenSubProblem
                            : K(c.op) == K("Multiply")
                                ? static_cast<GenMathProblem*>(new GenMulProblem)
                                : new GenDivProblem;
        ASSERT_TRUE(Prepare(p, c.a, c.b, c.c, c.aStep, c.bStep)) << c.op;
        EXPECT_EQ(p->GetProblemCount(), c.count) << c.op << " " << c.a.begin << ".." << c.a.end;
        EXPECT_EQ(p->GetOperator(), K(c.op));
        delete p;
    }
}

TEST_F(GenProblemTest, RegroupingSettingsSelectPairsByTheirCarry) {
    // Ones digits are compared while either number is above 10.
    EXPECT_TRUE(GenHasCarry(15, 7));
    EXPECT_FALSE(GenHasCarry(7, 5));
    EXPECT_FALSE(GenHasCarry(10, 10));
    EXPECT_TRUE(GenHasCarry(153, 61)); // tens: 5 + 6
    EXPECT_FALSE(GenHasCarry(123, 45));

    GenAddProblem no;
    EXPECT_FALSE(Prepare(&no, {15, 15}, {7, 7}, {0, 100}, 1, 1, "RegroupNo"));
    ASSERT_TRUE(Prepare(&no, {7, 7}, {5, 5}, {0, 100}, 1, 1, "RegroupNo"));
    GenAddProblem only;
    ASSERT_TRUE(Prepare(&only, {11, 19}, {1, 9}, {0, 100}, 1, 1, "RegroupOnly"));
    for (const auto& [a, b] : Picked(&only))
        EXPECT_GT(a % 10 + b, 9) << a << " + " << b;
    GenAddProblem none;
    ASSERT_TRUE(Prepare(&none, {11, 19}, {1, 9}, {0, 100}, 1, 1, "RegroupNo"));
    for (const auto& [a, b] : Picked(&none))
        EXPECT_LE(a % 10 + b, 9) << a << " + " << b;
    // Products ignore the setting.
    GenMulProblem product;
    ASSERT_TRUE(Prepare(&product, {15, 15}, {7, 7}, {0, 200}, 1, 1, "RegroupNo"));
    EXPECT_EQ(product.GetProblemCount(), 1);
}

TEST_F(GenProblemTest, LargeSpacesAreThinnedByTheBStepMultiplier) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        GenResetProblemList();
        UtSrand(seed);
        // 10000 sums: one B in 3 or 4 leaves 100 x 34 or 100 x 25.
        GenAddProblem p;
        ASSERT_TRUE(Prepare(&p, {0, 99}, {0, 99}, {0, 200}));
        const uint32_t m = GenGetBStepMultiplier();
        EXPECT_TRUE(m == 3 || m == 4) << m;
        EXPECT_EQ(p.GetProblemCount(), 100 * (99 / int32_t(m) + 1));
        for (const auto& [a, b] : Picked(&p, 50))
            EXPECT_EQ(b % int32_t(m), 0);

        // 400 A values: 10 B values each would do at 10, which is skipped.
        GenResetProblemList();
        GenAddProblem q;
        ASSERT_TRUE(Prepare(&q, {0, 399}, {0, 99}, {0, 600}));
        EXPECT_EQ(GenGetBStepMultiplier(), 11u);
        EXPECT_EQ(q.GetProblemCount(), 4000);
    }
    // A space of the same count keeps the list and the multiplier.
    GenAddProblem again;
    ASSERT_TRUE(Prepare(&again, {0, 399}, {0, 99}, {0, 600}));
    EXPECT_EQ(GenGetBStepMultiplier(), 11u);
    // Another count starts again from 1.
    GenAddProblem small;
    ASSERT_TRUE(Prepare(&small, {1, 3}, {1, 3}, {0, 10}));
    EXPECT_EQ(GenGetBStepMultiplier(), 1u);
    EXPECT_EQ(small.GetProblemCount(), 9);
}

TEST_F(GenProblemTest, OperandsStartAtMultiplesOfTheirSteps) {
    // Division with a B range from 0 begins at the B step.
    GenDivProblem div;
    ASSERT_TRUE(Prepare(&div, {1, 1}, {0, 6}, {0, 100}, 1, 2));
    std::set<int32_t> bs;
    for (const auto& [a, b] : Picked(&div))
        bs.insert(b);
    EXPECT_EQ(*bs.begin(), 2);
    // Negative begins are raised too: -7 to -6 in steps of 3, -5 to -4 in
    // steps of 2.
    GenAddProblem add;
    ASSERT_TRUE(Prepare(&add, {-7, -6}, {-5, -4}, {-20, 0}, 3, 2));
    EXPECT_EQ(add.GetProblemCount(), 1);
    ASSERT_TRUE(add.PickProblem(false));
    EXPECT_EQ(add.GetA(), -6);
    EXPECT_EQ(add.GetB(), -4);
    EXPECT_EQ(GenRaiseToMultiple(-7, 3), -6);
    EXPECT_EQ(GenLowerToMultiple(-7, 3), -9);
    EXPECT_EQ(GenRaiseToMultiple(7, 3), 9);
    EXPECT_EQ(GenLowerToMultiple(7, 3), 6);
}
