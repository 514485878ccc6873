// The problem spaces of addition, subtraction, multiplication and division.
#include "learning/gen_math_problems.h"

#include "engine/util/ut_debug.h"

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Equal ends pass, so a range may hold a single value.
bool Forwards(GenRange a, GenRange b, GenRange c) {
    if (a.begin > a.end || b.begin > b.end || c.begin > c.end) {
        UtDebugPrint("GenMathProblem::Setup - a range runs backwards\n");
        return false;
    }
    return true;
}

// Both ends belong to the range. The value is 64-bit, so a sum or product beyond 32 bits is
// rejected here before the callers narrow it for Accept.
bool InRange(int64_t value, GenRange range) {
    return value >= range.begin && value <= range.end;
}

} // namespace

// --- Addition and subtraction ----------------------------------------------------

GenAddProblem::GenAddProblem() : GenMathProblem(K("Add")) {}
GenAddProblem::GenAddProblem(UtKeyId op) : GenMathProblem(op) {}
GenSubProblem::GenSubProblem() : GenAddProblem(K("Subtract")) {}

bool GenAddProblem::Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
                          UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
                          UtKeyId comparison, bool displaySymbol, GenRange compare,
                          UtKeyId regrouping) {
    if (!Forwards(a, b, c)) {
        // The base Setup is not reached on this path, so a count from an earlier Setup would
        // otherwise remain.
        m_problemCount = 0;
        return false;
    }
    return GenMathProblem::Setup(a, b, c, blankAt, targetType, answerType, useSecondary, aStep,
                                 bStep, comparison, displaySymbol, compare, regrouping);
}

int32_t GenAddProblem::CountProblems(int32_t limit) {
    BeginCount(limit);
    const int64_t bStep = EnumerationBStep();
    // The 64-bit counters can step past a range end near the 32-bit maximum without overflowing.
    // Both steps must be above zero for the loops to end.
    for (int64_t a = FirstA(); a <= m_aRange.end; a += m_aStep)
        for (int64_t b = FirstB(); b <= m_bRange.end; b += bStep) {
            const int64_t c = a + b;
            // Accept sees only triples that pass both tests, and a false from it ends both loops
            // at once. With a and b each running over 1, 2, 3 and a C range of 4..5, the sums in
            // range are 1+3, 2+2, 2+3, 3+1 and 3+2.
            if (InRange(c, m_cRange) && GenRegroupingAllows(m_regrouping, a, b) &&
                !Accept(int32_t(a), int32_t(b), int32_t(c)))
                return CountSoFar();
        }
    return CountSoFar();
}

// --- Multiplication and division ---------------------------------------------------

GenMulProblem::GenMulProblem() : GenMathProblem(K("Multiply")) {}
GenMulProblem::GenMulProblem(UtKeyId op) : GenMathProblem(op) {}
GenDivProblem::GenDivProblem() : GenMulProblem(K("Divide")) {}

bool GenMulProblem::Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
                          UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
                          UtKeyId comparison, bool displaySymbol, GenRange compare,
                          UtKeyId regrouping) {
    if (!Forwards(a, b, c)) {
        m_problemCount = 0;
        return false;
    }
    // This only prints a message: Setup goes on and passes the setting to the base.
    if (regrouping != K("RegroupAllow"))
        UtDebugPrint("GenMulProblem::Setup - regrouping does not apply to products\n");
    return GenMathProblem::Setup(a, b, c, blankAt, targetType, answerType, useSecondary, aStep,
                                 bStep, comparison, displaySymbol, compare, regrouping);
}

int32_t GenMulProblem::CountProblems(int32_t limit) {
    BeginCount(limit);
    const int64_t bStep = EnumerationBStep();
    for (int64_t a = FirstA(); a <= m_aRange.end; a += m_aStep)
        for (int64_t b = FirstB(); b <= m_bRange.end; b += bStep) {
            const int64_t c = a * b;
            // With a and b each running over 1 to 4 and a C range of 12..12, only 3 x 4 and 4 x 3
            // reach Accept.
            if (InRange(c, m_cRange) && !Accept(int32_t(a), int32_t(b), int32_t(c)))
                return CountSoFar();
        }
    return CountSoFar();
}

// Only a begin of exactly 0 is moved. A range 0..12 with B step 3 starts at 3, while 0..0 starts
// past its end and yields no problems.
int64_t GenDivProblem::FirstB() const {
    return m_bRange.begin == 0 ? int64_t(m_bStep) : GenMathProblem::FirstB();
}
