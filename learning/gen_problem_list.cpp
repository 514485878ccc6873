// Problem spaces: set-up, the process-wide shuffled problem list and picks.
#include "learning/gen_mc.h"

#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The shuffled problem list and the B-step multiplier, shared by every
// problem object.
struct GenListState {
    // Only the first count entries are in use, a permutation of 0 to count - 1; those past them
    // may be left over from a longer list.
    std::array<uint16_t, GEN_MAX_PROBLEMS> entries{};
    int32_t count = 0; // 0: no list
    int32_t position = 0;
    uint32_t bMultiplier = 1;
    int32_t lastPicked = -1;
};

// A function-local static, built on first use, so every problem object in the process works on the
// same list, position and multiplier.
GenListState& ListState() {
    static GenListState state;
    return state;
}

// count swaps of two different random positions; a list of one entry stays.
void Shuffle(GenListState& state) {
    const int32_t n = state.count;
    // With one entry the redraw of y below could never differ from x and would loop forever.
    if (n < 2)
        return;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = UtRand() % n;
        int32_t y = UtRand() % n;
        while (y == x)
            y = UtRand() % n;
        std::swap(state.entries[std::size_t(x)], state.entries[std::size_t(y)]);
    }
}

void BuildList(int32_t count) {
    GenListState& state = ListState();
    state.count = count;
    for (int32_t i = 0; i < count; ++i)
        state.entries[std::size_t(i)] = uint16_t(i);
    Shuffle(state);
    state.position = 0;
}

// The number of values from first up to end in steps of step.
int64_t ValueCount(int64_t first, int64_t end, int64_t step) {
    // The end is included: 2 to 10 in steps of 3 gives (10 - 2) / 3 + 1 = 3 values, namely 2, 5
    // and 8.
    return first > end ? 0 : (end - first) / step + 1;
}

} // namespace

int32_t GetNextProblemNumber() {
    GenListState& state = ListState();
    if (state.count == 0)
        return GEN_NO_PROBLEM;
    // A used-up list is shuffled again from its present order, so within one pass no number
    // repeats, but the last number of a pass can come straight back as the first of the next.
    if (state.position >= state.count) {
        Shuffle(state);
        state.position = 0;
    }
    return state.entries[std::size_t(state.position++)];
}

int32_t GenGetShuffledListCount() {
    return ListState().count;
}

uint32_t GenGetBStepMultiplier() {
    return ListState().bMultiplier;
}

int32_t GenGetLastProblemPicked() {
    return ListState().lastPicked;
}

// PickProblem leaves this number alone; it changes only here and in GenResetProblemList.
void GenSetLastProblemPicked(int32_t number) {
    ListState().lastPicked = number;
}

// The count falls to 0, so GetNextProblemNumber gives GEN_NO_PROBLEM until a Setup that finds
// problems builds a new list.
void GenResetProblemList() {
    ListState() = GenListState();
}

int64_t GenRaiseToMultiple(int64_t value, int64_t step) {
    if (step <= 1)
        return value;
    const int64_t rest = value % step;
    // The remainder takes the sign of value: with step 5, 7 leaves 2 and goes up to 10, while -7
    // leaves -2 and goes up to -5.
    return rest == 0 ? value : rest > 0 ? value + (step - rest) : value - rest;
}

int64_t GenLowerToMultiple(int64_t value, int64_t step) {
    if (step <= 1)
        return value;
    const int64_t rest = value % step;
    // Mirror of the raise: with step 5, 7 goes down to 5, and -7 leaves -2, so 5 - 2 = 3 is taken
    // off to reach -10.
    return rest == 0 ? value : rest > 0 ? value - rest : value - (step + rest);
}

bool GenHasCarry(int64_t a, int64_t b) {
    // Digit pairs are tested from the ones upward, and the loop ends once both numbers are 10 or
    // less, so the leading pair is not tested: 57 and 8 carry (7 + 8), 57 and 61 do not.
    while (a > 10 || b > 10) {
        if (a % 10 + b % 10 > 9)
            return true;
        a /= 10;
        b /= 10;
    }
    return false;
}

bool GenRegroupingAllows(UtKeyId regrouping, int64_t a, int64_t b) {
    if (regrouping == K("RegroupNo"))
        return !GenHasCarry(a, b);
    if (regrouping == K("RegroupOnly"))
        return GenHasCarry(a, b);
    // Any key other than the two above lets every pair through.
    return true;
}

// --- GenMathProblem ---------------------------------------------------------------------

GenMathProblem::GenMathProblem(UtKeyId op)
    : m_regrouping(K("RegroupAllow")), m_blankAt(K("C")), m_targetType(K("Equation")),
      m_answerType(K("Number")), m_blankPosition(K("C")), m_operator(op), m_comparison(K("=")) {}

GenMathProblem::~GenMathProblem() = default;

int64_t GenMathProblem::FirstA() const {
    return GenRaiseToMultiple(m_aRange.begin, m_aStep);
}

int64_t GenMathProblem::FirstB() const {
    return GenRaiseToMultiple(m_bRange.begin, m_bStep);
}

int64_t GenMathProblem::EnumerationBStep() const {
    // The multiplier thins out the B values when a space has too many problems; it is shared, so
    // it holds for every problem object until a Setup changes it or the list is reset.
    return int64_t(m_bStep) * ListState().bMultiplier;
}

void GenMathProblem::BeginCount(int32_t limit) {
    m_limit = limit;
    m_counted = 0;
    m_found.clear();
}

// False means that the enumeration can stop, not that the triple was refused: with a limit of 3,
// the third triple is still stored and returns false.
bool GenMathProblem::Accept(int32_t a, int32_t b, int32_t c) {
    if (m_counted >= m_limit)
        return false;
    m_a = a;
    m_b = b;
    m_c = c;
    m_found.push_back({a, b, c});
    return ++m_counted < m_limit;
}

bool GenMathProblem::Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
                           UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
                           UtKeyId comparison, bool displaySymbol, GenRange compare,
                           UtKeyId regrouping) {
    // Cleared first, so that after any failed Setup the count stays 0 and PickProblem refuses.
    m_problemCount = 0;
    m_currentProblem = -1;
    m_found.clear();
    // Must come before the steps are narrowed to 16 bits and used as divisors.
    if (aStep < 1 || aStep > GEN_MAX_STEP || bStep < 1 || bStep > GEN_MAX_STEP) {
        UtDebugPrint("GenMathProblem::Setup - steps %d and %d outside 1 to %d\n", aStep, bStep,
                     GEN_MAX_STEP);
        return false;
    }
    m_aRange = a;
    m_bRange = b;
    m_cRange = c;
    m_compareRange = compare;
    m_blankAt = blankAt;
    m_targetType = targetType;
    m_answerType = answerType;
    m_useSecondary = useSecondary;
    m_aStep = uint16_t(aStep);
    m_bStep = uint16_t(bStep);
    m_comparison = comparison;
    m_displaySymbol = displaySymbol;
    m_regrouping = regrouping;
    m_blankPosition = K("C");
    m_usedValues.Clear();

    const int64_t aValues = ValueCount(FirstA(), m_aRange.end, m_aStep);
    const int64_t bValues = ValueCount(FirstB(), m_bRange.end, m_bStep);
    // Dividing the limit avoids overflow in the product, and the zero test guards the division.
    // With a limit of 100 and 30 A values, 100 / 30 = 3, so 4 B values are refused.
    if (aValues != 0 && bValues > GEN_MAX_OPERAND_PAIRS / aValues) {
        UtDebugPrint("GenMathProblem::Setup - %lld A values times %lld B values, more than %lld\n",
                     static_cast<long long>(aValues), static_cast<long long>(bValues),
                     static_cast<long long>(GEN_MAX_OPERAND_PAIRS));
        return false;
    }

    GenListState& state = ListState();
    // Counted first with the multiplier in force: if the count matches the shared list, the list,
    // its position and the multiplier are kept and picking goes on where it stopped. The limit of
    // one over the maximum reveals an oversized space without counting it all.
    int32_t count = CountProblems(GEN_MAX_PROBLEMS + 1);
    if (count != state.count) {
        state.bMultiplier = 1;
        count = CountProblems(GEN_MAX_PROBLEMS + 1);
        while (count > GEN_MAX_PROBLEMS) {
            // With a single B value left, a larger step can remove nothing more, so the loop would
            // never end.
            if (ValueCount(FirstB(), m_bRange.end, EnumerationBStep()) <= 1) {
                UtDebugPrint("GenMathProblem::Setup - more than %d problems with one B value\n",
                             GEN_MAX_PROBLEMS);
                state.bMultiplier = 1;
                return false;
            }
            state.bMultiplier += 1 + uint32_t(UtRand() % 2);
            // With a B step of 1, a multiple of ten would give all B values the same last digit;
            // from 8, adding 2 gives 10, which becomes 11.
            if (state.bMultiplier % 10 == 0)
                ++state.bMultiplier;
            count = CountProblems(GEN_MAX_PROBLEMS + 1);
        }
        if (count == 0) {
            UtDebugPrint("GenMathProblem::Setup - no valid problem\n");
            return false;
        }
        // The list holds only numbers, so one of the right length serves any space.
        if (count != state.count)
            BuildList(count);
    }
    // Reached with 0 when there is no list either: both counts are 0 and the block above is
    // skipped.
    if (count == 0) {
        UtDebugPrint("GenMathProblem::Setup - no valid problem\n");
        return false;
    }
    m_problemCount = count;
    m_currentProblem = -1;
    return true;
}

bool GenMathProblem::PickProblem(bool unique) {
    // The list is shared, so a Setup of another object may have rebuilt it with a different length
    // since this one was set up.
    if (m_problemCount == 0 || m_found.empty() || GenGetShuffledListCount() != m_problemCount)
        return false;
    // Problem number k is the k-th valid problem counted from 1; 0 is the
    // first as well.
    auto select = [&](int32_t k) {
        const std::size_t index = k > 0 ? std::size_t(k - 1) : 0;
        const Triple& t = m_found[index < m_found.size() ? index : m_found.size() - 1];
        m_a = t.a;
        m_b = t.b;
        m_c = t.c;
        m_currentProblem = k;
    };
    const int32_t first = GetNextProblemNumber();
    int32_t k = first;
    while (true) {
        select(k);
        if (!unique)
            return true;
        // Uniqueness goes by the value at the blank, not by the whole problem: with the blank at
        // C, a second problem with the same C is passed over. Setup empties the used values.
        const int32_t value = m_blankPosition == K("A")   ? m_a
                              : m_blankPosition == K("B") ? m_b
                                                          : m_c;
        if (!m_usedValues.HasKey(uint32_t(value))) {
            m_usedValues[uint32_t(value)].SetU32(1);
            return true;
        }
        k = GetNextProblemNumber();
        // The first number drawn has come round again without an unused value turning up; that
        // problem stays selected although the pick fails.
        if (k == first) {
            select(first);
            return false;
        }
    }
}
