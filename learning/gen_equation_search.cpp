// The equation searches: equations of the same value as a base equation,
// of the same first number, of other values, the related triples of the
// inverse operation, and the shuffle of the lists found.
#include "learning/gen_equation.h"

#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// A search walks at most this many values per pass: a base far outside the
// ranges (a related triple) cannot make it walk for long.
constexpr int64_t kMaxSearchSteps = GEN_MAX_OPERAND_PAIRS;

bool InRange(int64_t value, GenRange range) {
    return value >= range.begin && value <= range.end;
}

bool MultipleOf(int64_t value, int64_t step) {
    // A step of 1 or less accepts any value, and testing it first also keeps the remainder from
    // dividing by 0.
    return step <= 1 || value % step == 0;
}

// The A range and step apply to the first number and the B range and step to the second, so a
// swapped pair needs its own test: (2, 9) may fit where (9, 2) does not.
bool Fits(const GenSearchSpace& s, int64_t first, int64_t second) {
    return InRange(first, s.a) && MultipleOf(first, s.aStep) && InRange(second, s.b) &&
           MultipleOf(second, s.bStep);
}

// Adds the triple when there is room and it is new; true when added.
bool Add(GenEquationList* out, int64_t a, int64_t b, int64_t r) {
    // Only r is tested before the narrowing below, so a and b must already fit 32 bits, as numbers
    // that passed Fits or came from a base triple do.
    if (out->Full() || !InRange(r, GenRange{INT32_MIN, INT32_MAX}))
        return false;
    const GenTriple t{int32_t(a), int32_t(b), int32_t(r)};
    // Order counts in the comparison: (2, 5, 7) and (5, 2, 7) are two entries.
    if (out->Has(t))
        return false;
    out->triples.push_back(t);
    return true;
}

void AddIfFits(const GenSearchSpace& s, GenEquationList* out, int64_t a, int64_t b, int64_t r) {
    if (Fits(s, a, b))
        Add(out, a, b, r);
}

// The 64-bit operands keep a product of two 32-bit numbers from overflowing before its range is
// tested.
int64_t Apply(const GenSearchSpace& s, int64_t x, int64_t y) {
    return s.multiply ? x * y : x + y;
}

// Products pass with any steps; only sums require the two to be equal.
bool StepsAgree(const GenSearchSpace& s) {
    if (!s.multiply && s.aStep != s.bStep) {
        UtDebugPrint("GenMCEquation - A step %lld and B step %lld differ; no equations\n",
                     static_cast<long long>(s.aStep), static_cast<long long>(s.bStep));
        return false;
    }
    return true;
}

// The base goes in without a range test, since a related triple may lie outside the ranges; its
// swapped form must fit like any other pair.
void AddBase(const GenSearchSpace& s, GenTriple base, GenEquationList* out) {
    Add(out, base.a, base.b, base.r);
    if (base.a != base.b)
        AddIfFits(s, out, base.b, base.a, base.r);
}

} // namespace

bool GenEquationList::Has(const GenTriple& t) const {
    return std::find(triples.begin(), triples.end(), t) != triples.end();
}

// The space is a copy, so later changes to the problem do not reach it. The caller chooses sums or
// products because subtraction and division triples are stored as those too.
GenSearchSpace GenSearchSpaceOf(const GenMathProblem& problem, bool multiply) {
    GenSearchSpace s;
    s.a = problem.GetARange();
    s.b = problem.GetBRange();
    s.c = problem.GetCRange();
    s.aStep = problem.GetAStep();
    s.bStep = problem.GetBStep();
    s.multiply = multiply;
    s.regrouping = problem.GetRegrouping();
    return s;
}

void GenSameValuePairs(const GenSearchSpace& s, GenTriple base, bool includeBase,
                       GenEquationList* out) {
    if (!StepsAgree(s))
        return;
    if (includeBase)
        AddBase(s, base, out);
    const int64_t a = base.a, b = base.b, r = base.r;
    if (s.multiply) {
        int64_t steps = 0;
        // Walks the divisors of r downwards. For base (3, 4, 12) with both ranges 1 to 12 and
        // steps of 1, u = 12 adds (12, 1) and (1, 12), and u = 6 adds (6, 2) and (2, 6); u = 2 and
        // u = 1 then find only duplicates, which Add drops.
        for (int64_t u = GenLowerToMultiple(s.a.end, s.aStep);
             u >= s.a.begin && !out->Full() && steps++ < kMaxSearchSteps; u -= s.aStep) {
            // 0 divides nothing.
            if (u == a || u == b || u == 0 || r % u != 0)
                continue;
            AddIfFits(s, out, u, r / u, r);
            AddIfFits(s, out, r / u, u, r);
        }
        return;
    }
    auto visit = [&](int64_t u) {
        // These two values would give the base or its swapped form, which belong in the list only
        // through includeBase.
        if (u == a || u == b)
            return;
        AddIfFits(s, out, u, r - u, r);
        AddIfFits(s, out, r - u, u, r);
    };
    int64_t steps = 0;
    // Nearest smaller first numbers come first, then the rest from the range end down to just
    // above a. For 3 + 4 = 7 with range 0 to 7 the order is 2, 1, 0, then 7, 6, 5.
    for (int64_t u = GenLowerToMultiple(a - 1, s.aStep);
         u >= s.a.begin && !out->Full() && steps++ < kMaxSearchSteps; u -= s.aStep)
        visit(u);
    steps = 0;
    for (int64_t u = GenLowerToMultiple(s.a.end, s.aStep);
         u > a && !out->Full() && steps++ < kMaxSearchSteps; u -= s.aStep)
        visit(u);
}

// Keeps the first number and moves the second, so every result shown as r, the symbol, b has the
// value a: (3, 4, 7) leads to (3, 3, 6) and (3, 5, 8), read as 6 - 3 and 8 - 5.
void GenNeighbourPairs(const GenSearchSpace& s, GenTriple base, bool includeBase,
                       GenEquationList* out) {
    if (!StepsAgree(s))
        return;
    if (includeBase)
        Add(out, base.a, base.b, base.r);
    const int64_t a = base.a, b = base.b;
    if (s.multiply) {
        int64_t steps = 0;
        // These are shown as a x x divided by x: never by 0.
        for (int64_t x = GenLowerToMultiple(s.b.end, s.bStep);
             x >= s.b.begin && !out->Full() && steps++ < kMaxSearchSteps; x -= s.bStep)
            if (x != b && x != 0 && InRange(a * x, s.c))
                Add(out, a, x, a * x);
        return;
    }
    // Each direction ends at the first x that leaves the B range or takes the sum out of the C
    // range. With a = 3, b = 4, B 1 to 6 and C up to 8, this gives 3, 2, 1 and then 5.
    for (int64_t x = b - s.bStep; InRange(x, s.b) && InRange(a + x, s.c) && !out->Full();
         x -= s.bStep)
        Add(out, a, x, a + x);
    for (int64_t x = b + s.bStep; InRange(x, s.b) && InRange(a + x, s.c) && !out->Full();
         x += s.bStep)
        Add(out, a, x, a + x);
}

void GenOtherValuePairs(const GenSearchSpace& s, GenTriple base, bool inverseVariant,
                        GenEquationList* out) {
    if (!StepsAgree(s))
        return;
    const int64_t a = base.a, b = base.b, r = base.r;
    auto visit = [&](int64_t v, bool checkValue) {
        // One draw per visit picks the second number, and a rejected pick is not retried, so the
        // list can end up shorter than its room.
        const int32_t pick = UtRand() % 3;
        const int64_t y = pick == 0 ? b - s.bStep : pick == 1 ? b + s.bStep : b;
        const int64_t value = Apply(s, v, y);
        // Moving both numbers can restore the base value: for 3 + 4, v = 2 with y = 5 is 7 again
        // and is dropped, while y = 4 gives 6.
        if ((checkValue && value == r) || !InRange(value, s.c))
            return;
        // The inverse products are shown divided by their second number:
        // never by 0.
        const bool byZero = inverseVariant && s.multiply;
        if (!(byZero && y == 0))
            AddIfFits(s, out, v, y, value);
        // In the inverse form the first number is the value shown, so a swapped pair starting with
        // a would equal the base equation and must stay out.
        if ((!inverseVariant || y != a) && !(byZero && v == 0))
            AddIfFits(s, out, y, v, value);
    };
    int64_t steps = 0;
    for (int64_t v = a - s.aStep; v >= s.a.begin && !out->Full() && steps++ < kMaxSearchSteps;
         v -= s.aStep)
        visit(v, true);
    steps = 0;
    for (int64_t v = a + s.aStep; v <= s.a.end && !out->Full() && steps++ < kMaxSearchSteps;
         v += s.aStep)
        visit(v, !inverseVariant);
}

bool GenRelatedAddTriple(const GenSearchSpace& s, int32_t c, GenTriple* out) {
    if (s.b.begin > s.b.end)
        return false;
    // Starts in the middle of the B range and goes up before it goes down: for B 1 to 10 with step
    // 1, m runs 5 to 10, then 4 to 1.
    const int64_t middle =
        GenRaiseToMultiple(int64_t(s.b.begin) + (int64_t(s.b.end) - s.b.begin) / 2, s.bStep);
    auto found = [&](int64_t m) {
        // The C range test comes first, so the sum is known to be in range before it is narrowed.
        if (!InRange(c + m, s.c) || !GenRegroupingAllows(s.regrouping, c, m))
            return false;
        *out = GenTriple{c, int32_t(m), int32_t(c + m)};
        return true;
    };
    int64_t steps = 0;
    for (int64_t m = middle; m <= s.b.end && steps++ < kMaxSearchSteps; m += s.bStep)
        if (found(m))
            return true;
    steps = 0;
    for (int64_t m = middle - s.bStep; m >= s.b.begin && steps++ < kMaxSearchSteps; m -= s.bStep)
        if (found(m))
            return true;
    return false;
}

bool GenRelatedSubTriple(const GenSearchSpace& s, int32_t a, GenTriple* out) {
    // y runs down from the B range end in steps of the B step, so it is a
    // multiple of the step within the B range; x = a - y.
    const int64_t yFirst = GenLowerToMultiple(s.b.end, s.bStep);
    int64_t steps = 0;
    // The smallest fitting x wins: for a = 9, A 1 to 10, B 0 to 5 and steps of 1, x = 1 to 3 leave
    // y too large, and the result is (4, 5, 9).
    for (int64_t x = GenRaiseToMultiple(s.a.begin, s.aStep);
         x <= s.a.end && steps++ < kMaxSearchSteps; x += s.aStep) {
        const int64_t y = int64_t(a) - x;
        if (y <= yFirst && y >= s.b.begin && MultipleOf(y, s.bStep) &&
            GenRegroupingAllows(s.regrouping, x, y)) {
            *out = GenTriple{int32_t(x), int32_t(y), a};
            return true;
        }
    }
    return false;
}

bool GenRelatedMulTriple(const GenSearchSpace& s, int32_t c, GenTriple* out) {
    int64_t steps = 0;
    // Starting no lower than 1 keeps h from being 0, as the triple is shown divided by h. The
    // smallest h whose product lies in the C range is taken.
    for (int64_t h = GenRaiseToMultiple(std::max<int64_t>(s.b.begin, 1), s.bStep);
         h <= s.b.end && steps++ < kMaxSearchSteps; h += s.bStep)
        if (InRange(int64_t(c) * h, s.c)) {
            *out = GenTriple{c, int32_t(h), int32_t(int64_t(c) * h)};
            return true;
        }
    return false;
}

bool GenRelatedDivTriple(const GenSearchSpace& s, int32_t a, GenTriple* out) {
    const int64_t yFirst = GenRaiseToMultiple(s.b.begin, s.bStep);
    if (yFirst > s.b.end)
        return false;
    int64_t steps = 0;
    for (int64_t x = GenRaiseToMultiple(s.a.begin, s.aStep);
         x <= s.a.end && steps++ < kMaxSearchSteps; x += s.aStep) {
        // The first y from the B range begin upwards with x y = a.
        int64_t y = 0;
        // 0 times any y is 0, so x = 0 serves only a = 0, and the lowest allowed y is taken; this
        // branch also keeps 0 out of the remainder below.
        if (x == 0) {
            if (a != 0)
                continue;
            y = yFirst;
        } else {
            if (a % x != 0)
                continue;
            // A nonzero x leaves a single candidate y. For a = 12, A 2 to 6, B 1 to 5 and steps of
            // 1, x = 2 needs 6 and fails, and x = 3 gives (3, 4, 12).
            y = a / x;
            if (y < yFirst || y > s.b.end || !MultipleOf(y, s.bStep))
                continue;
        }
        *out = GenTriple{int32_t(x), int32_t(y), a};
        return true;
    }
    return false;
}

void GenShuffleTriples(std::vector<GenTriple>* triples) {
    std::vector<GenTriple>& t = *triples;
    const std::size_t n = t.size();
    if (n == 2) {
        // Two swaps restore the order and three leave it reversed.
        const int32_t swaps = 2 + UtRand() % 2;
        for (int32_t i = 0; i < swaps; ++i)
            std::swap(t[0], t[1]);
    } else if (n == 3) {
        std::swap(t[1], t[2]);
    } else if (n == 4) {
        // The last entry stays in place, and entry 2 always moves.
        std::swap(t[2], t[std::size_t(UtRand() % 2)]);
    } else if (n >= 5) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t x = std::size_t(UtRand()) % n;
            std::size_t y = std::size_t(UtRand()) % n;
            // Ends because n is at least 5 here, so a different position exists.
            while (y == x)
                y = std::size_t(UtRand()) % n;
            std::swap(t[x], t[y]);
        }
    }
}
