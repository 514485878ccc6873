// The number-sense generators and their entries.
#include "learning/gen_number_sense.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "learning/gen_math_problems.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

namespace {

// Turns a name into its dictionary key, so that a key id read from the parameters can be compared
// with a literal name.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Goes through std::to_string on 64 bits, so sums and products of 32-bit operands can be written
// without being narrowed first. A negative value keeps its minus sign.
UtString NumberText(int64_t value) {
    const std::string text = std::to_string(value);
    return UtString(text.c_str(), R0_TEXT_ANSI);
}

// "left op right = result"
UtString Equation(int64_t left, UtKeyId op, int64_t right, int64_t result) {
    UtString out = NumberText(left);
    out.AppendText(" ");
    GenAppendSymbol(op, &out);
    out.AppendText(" ");
    out.Append(NumberText(right));
    out.AppendText(" ");
    GenAppendSymbol(K("="), &out);
    out.AppendText(" ");
    out.Append(NumberText(result));
    return out;
}

// Both ends count as inside here, while DrawIn leaves the end out: of the range 0 to 100 a draw
// gives 0 to 99, but a computed value of 100 still passes this test.
bool Within(int64_t value, GenRange range) {
    return value >= range.begin && value <= range.end;
}

// The count of values begin + UtRand() % width can give.
int64_t Reachable(GenRange range) {
    // The end is left out and one draw has at most UT_RAND_MAX + 1 different values, so a range of
    // 0 to 100000 yields only its first 32768 numbers. Zero or less means that nothing can be
    // drawn, which callers test before DrawIn.
    const int64_t width = int64_t(range.end) - range.begin;
    return std::min<int64_t>(width, int64_t(UT_RAND_MAX) + 1);
}

// The range must hold begin < end: a width of 0 would divide by zero. The generators check
// Reachable first for this reason.
int32_t DrawIn(GenRange range) {
    const int64_t width = int64_t(range.end) - range.begin;
    return int32_t(range.begin + UtRand() % width);
}

// Random values not taken yet, drawn one by one from a candidate list until
// none is left: every new value is found, and the draws stay bounded.
class NewValues {
  public:
    // Removes the values already taken, then sorts, because std::unique drops only neighbouring
    // duplicates. After this each value stands in the list once, so Next cannot return the same
    // one twice.
    NewValues(std::vector<int32_t> candidates, const std::set<int32_t>& taken)
        : m_left(std::move(candidates)) {
        m_left.erase(std::remove_if(m_left.begin(), m_left.end(),
                                    [&](int32_t v) { return taken.count(v) != 0; }),
                     m_left.end());
        std::sort(m_left.begin(), m_left.end());
        m_left.erase(std::unique(m_left.begin(), m_left.end()), m_left.end());
    }
    bool Next(int32_t* out) {
        if (m_left.empty())
            return false;
        // Safe from a modulo by zero only because the empty list returned above.
        const size_t at = size_t(UtRand()) % m_left.size();
        *out = m_left[at];
        // The last entry fills the gap of the drawn one, which removes it without shifting the
        // rest. The order of the list is lost, but the draws are random anyway.
        m_left[at] = m_left.back();
        m_left.pop_back();
        return true;
    }

  private:
    std::vector<int32_t> m_left;
};

// The digits of a non-negative number, ones first.
std::vector<int32_t> Digits(int64_t value, size_t places) {
    // The loop body runs before its test, so 0 gives one digit rather than none. The result is
    // padded with zeros up to the given places: 45 with 3 places gives 5, 4, 0.
    std::vector<int32_t> out;
    do {
        out.push_back(int32_t(value % 10));
        value /= 10;
    } while (value > 0);
    if (out.size() < places)
        out.resize(places, 0);
    return out;
}

// Reads from the highest place down, so zeros at the top vanish: the digits 5, 3, 0 (ones first)
// give 35.
int64_t FromDigits(const std::vector<int32_t>& digits) {
    int64_t value = 0;
    for (size_t i = digits.size(); i-- > 0;)
        value = value * 10 + digits[i];
    return value;
}

// The number with the digits at places i and j (ones 0) exchanged.
int64_t SwapDigits(int64_t value, size_t i, size_t j) {
    // Asking for one place more than the larger index makes both entries exist even in a short
    // number. Swapping places 0 and 2 of 305 gives 503, and swapping 1 and 2 gives 035, that is
    // 35.
    std::vector<int32_t> digits = Digits(value, std::max(i, j) + 1);
    std::swap(digits[i], digits[j]);
    return FromDigits(digits);
}

// Two digit places to exchange, ones 0. The lists built in this code keep i below j, so testing j
// against the number of places covers both.
struct DigitSwap {
    size_t i, j;
};

// Ten exchanges of two random entries.
void ShuffleSwaps(std::vector<DigitSwap>* swaps) {
    // An empty list has to leave here, since its size is the divisor below; a list of one has
    // nothing to exchange.
    if (swaps->size() < 2)
        return;
    for (int n = 0; n < 10; ++n) {
        const size_t x = size_t(UtRand()) % swaps->size();
        const size_t y = size_t(UtRand()) % swaps->size();
        std::swap((*swaps)[x], (*swaps)[y]);
    }
}

// Copies the texts into the slots; returns the number written.
uint32_t Fill(const std::vector<UtString>& texts, UtString* slots, uint32_t room) {
    // Texts beyond the room are dropped from the end, so the order in which a caller collects them
    // decides which ones are offered.
    const uint32_t n = std::min<uint32_t>(uint32_t(texts.size()), room);
    for (uint32_t i = 0; i < n; ++i)
        slots[i] = texts[i];
    return n;
}

// The value rounded to the unit: a remainder below half the unit rounds
// down.
int64_t RoundTo(int64_t value, int64_t unit) {
    // The unit must be at least 2, as half of 1 is 0 in integer arithmetic and the value would
    // move up by one. With unit 10, 44 leaves 4 and gives 40, while 45 leaves 5, which is not
    // below 5, and gives 50.
    return value % unit < unit * 5 / 10 ? unit * (value / unit) : unit * (value / unit + 1);
}

// The comparison comes before the subtraction because the counts are unsigned: with 1 answer in
// all and 2 correct ones the difference would wrap to a huge number instead of 0.
uint32_t DistracterCount(uint32_t preferredTotal, uint32_t numCorrect, uint32_t room) {
    return std::min(preferredTotal > numCorrect ? preferredTotal - numCorrect : 0, room);
}

} // namespace

// --- Parameters -------------------------------------------------------------------

bool ParseNumberParams(UtData* params, GenNumberParams* out) {
    // A missing table is the only failure. A table without a known parameter still gives true and
    // leaves out as the caller set it, so the entries check the values themselves.
    if (params == nullptr || out == nullptr)
        return false;
    const uint32_t rows = params->GetRowCount(nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        CMParam param(params, nullptr, r);
        const UtKeyId name = UtDictKeyFromString(param.GetName());
        const UtVariant& value = param.GetValue();
        // The type is checked before the name, so a number stored with another type is passed over
        // and its field stays as it was. When a name occurs in several rows, the last one counts.
        if (value.GetType() == UT_TYPE_SLONG) {
            const int32_t number = value.GetS32Const();
            if (name == K("NumRangeBegin"))
                out->range.begin = number;
            else if (name == K("NumRangeEnd"))
                out->range.end = number;
            else if (name == K("Place"))
                out->place = number;
            else if (name == K("RoundTo"))
                out->roundTo = number;
        } else if (value.GetType() == UT_TYPE_STRING && name == K("Base")) {
            out->base = UtDictKeyFromString(value.GetUtString());
        }
    }
    return true;
}

void FormatExpandedWords(int32_t value, UtString* out) {
    if (out == nullptr)
        return;
    *out = UtString();
    // The text stays empty for a value outside 0 to 9999. GenExpFormMC::Generate takes the empty
    // text as the sign that a number cannot be asked.
    if (value < 0 || value > 9999) {
        UtDebugPrint("FormatExpandedWords - %d has no words\n", value);
        return;
    }
    const std::string digits = std::to_string(value);
    const size_t n = digits.size();
    std::string text;
    // Only the digit 1 takes the singular, so 0 is written with the plural. 340 gives "3 hundreds
    // 4 tens 0 ones" and 1005 gives "1 thousand 0 hundreds 0 tens 5 ones".
    auto word = [&](char digit, const char* one, const char* many) {
        text += digit;
        text += digit == '1' ? one : many;
    };
    if (n == 4)
        word(digits[n - 4], " thousand ", " thousands ");
    if (n >= 3)
        word(digits[n - 3], " hundred ", " hundreds ");
    // The tens are always named, even for one digit: 7 gives "0 tens 7 ones". Hundreds and
    // thousands appear only when the number has that many digits.
    if (n >= 2)
        word(digits[n - 2], " ten ", " tens ");
    else
        text += "0 tens ";
    word(digits[n - 1], " one", " ones");
    *out = UtString(text.c_str(), R0_TEXT_ANSI);
}

// --- Fact families ------------------------------------------------------------------

GenMCFactFamily::GenMCFactFamily(GenMathProblem* problem, UtKeyId secondaryOperator)
    : GenMCMath(problem, secondaryOperator) {}

// Shows the three numbers of a picked problem, such as "3, 4, 7", and offers equations of that
// family as correct answers. The subclasses supply the equations through GetFamilyEquations and
// GetFamilyDistracters; picking, removing duplicates and the count limits are done here.
bool GenMCFactFamily::Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect,
                               bool unique, const GenAnswerSlots& slots, uint32_t* numCorrect,
                               uint32_t minDistracters, uint32_t preferredTotal,
                               uint32_t* numDistracters, UtDict* /*order*/) {
    *numCorrect = *numDistracters = 0;
    if (m_problem == nullptr)
        return false;
    // A problem the family cannot use is picked again, at most twice per
    // problem of the space: two rounds of the shuffled list meet every
    // usable problem.
    bool picked = false;
    // PickProblem has to run before Usable, which looks at the problem just made current. The
    // lower bound of 1 gives the loop two attempts even when the count is 0.
    for (int32_t n = 0; n < 2 * std::max(m_problem->GetProblemCount(), 1) && !picked; ++n)
        picked = m_problem->PickProblem(unique) && Usable();
    if (!picked) {
        UtDebugPrint("GenMCFactFamily - no problem of the family can be asked\n");
        return false;
    }
    *question = NumberText(m_problem->GetA());
    question->AppendText(", ");
    question->Append(NumberText(m_problem->GetB()));
    question->AppendText(", ");
    question->Append(NumberText(m_problem->GetC()));

    std::vector<UtString> equations;
    // The family has two or four equations. When fewer are wanted, the first ones of the list are
    // offered.
    GetFamilyEquations(&equations);
    *numCorrect = Fill(equations, slots.correct, std::min(preferredCorrect, slots.correctRoom));
    if (*numCorrect < minCorrect)
        return false;
    if (*numCorrect < preferredTotal) {
        // The subtraction cannot wrap because of the test above. Asking for more than the limit
        // gives no distracters at all rather than a shortened list, and the call then succeeds
        // only when none are required.
        const uint32_t asked = preferredTotal - *numCorrect;
        if (asked > GEN_MAX_FAMILY_DISTRACTERS) {
            UtDebugPrint("GenMCFactFamily - %u distracters asked\n", asked);
        } else {
            std::vector<UtString> found, distracters;
            GetFamilyDistracters(&found);
            // Equal addends make some equations twice: each is offered once.
            for (const UtString& text : found) {
                // The candidate is compared with the whole family, not just with the equations
                // offered. If only 3 + 4 = 7 is shown as correct, 7 - 3 = 4 still cannot appear as
                // a wrong answer.
                auto same = [&](const UtString& other) { return other == text; };
                if (std::none_of(distracters.begin(), distracters.end(), same) &&
                    std::none_of(equations.begin(), equations.end(), same))
                    distracters.push_back(text);
            }
            *numDistracters =
                Fill(distracters, slots.distracters, std::min(asked, slots.distracterRoom));
        }
    }
    return *numDistracters >= minDistracters;
}

// The problem object passes to the base class, which owns and frees it. It yields nothing until
// Setup has been called on it.
GenMCAddFactFamily::GenMCAddFactFamily() : GenMCFactFamily(new GenAddProblem, K("Subtract")) {}

// For 3, 4 and 7 this gives 3 + 4 = 7, 4 + 3 = 7, 7 - 4 = 3 and 7 - 3 = 4. With equal addends the
// mirrored equations would repeat the others, so 4, 4 and 8 give only 4 + 4 = 8 and 8 - 4 = 4.
void GenMCAddFactFamily::GetFamilyEquations(std::vector<UtString>* out) {
    const int64_t a = m_problem->GetA(), b = m_problem->GetB(), c = m_problem->GetC();
    const UtKeyId add = K("Add"), sub = K("Subtract");
    out->push_back(Equation(a, add, b, c));
    if (a != b)
        out->push_back(Equation(b, add, a, c));
    out->push_back(Equation(c, sub, b, a));
    if (a != b)
        out->push_back(Equation(c, sub, a, b));
}

// Collects equations that are arithmetically true but belong to another family, so the pupil must
// look at the numbers and not just at the sum. For 3 + 4 = 7 with steps 1, A up to 10 and C up to
// 20 it gives 4 - 3 = 1, 7 + 4 = 11, 3 + 7 = 10, 4 + 7 = 11, 7 + 3 = 10, 4 + 4 = 8, 4 - 4 = 0 and
// 3 + 5 = 8.
void GenMCAddFactFamily::GetFamilyDistracters(std::vector<UtString>* out) {
    const int64_t a = m_problem->GetA(), b = m_problem->GetB(), c = m_problem->GetC();
    const int64_t aStep = m_problem->GetAStep(), bStep = m_problem->GetBStep();
    const GenRange aRange = m_problem->GetARange(), cRange = m_problem->GetCRange();
    const UtKeyId add = K("Add"), sub = K("Subtract");
    const int64_t larger = std::max(a, b), smaller = std::min(a, b);
    // The difference equals C when the smaller addend is 0: 5 - 0 = 5 is part of the family of 5,
    // 0 and 5 and must not count as wrong.
    if (larger - smaller != c)
        out->push_back(Equation(larger, sub, smaller, larger - smaller));
    const int64_t cb = c + b;
    if (cb != a && Within(cb, cRange))
        out->push_back(Equation(c, add, b, cb));
    if (cb != a && Within(cb, aRange))
        out->push_back(Equation(cb, sub, b, c));
    const int64_t ac = a + c;
    if (ac != b && Within(ac, cRange))
        out->push_back(Equation(a, add, c, ac));
    const int64_t bc = b + c;
    if (b != c && bc != a && Within(bc, cRange))
        out->push_back(Equation(b, add, c, bc));
    if (a != c && ac != b && Within(ac, cRange))
        out->push_back(Equation(c, add, a, ac));
    // From here on one operand is moved by its step, which gives near misses such as 4 + 4 = 8
    // beside 3 + 4 = 7.
    const int64_t next = a + aStep;
    const int64_t u = next + b;
    if (Within(u, cRange) && u != a && u != b)
        out->push_back(Equation(next, add, b, u));
    // The operand that is larger is the one moved, so the difference does not go below zero. For 3
    // and 8 with steps 1 this gives 9 - 3 = 6. When e equals b, the B step equals a and the
    // equation would be the family's own C - A = B; the test of b against aStep in the other
    // branch serves the same purpose.
    if (next < b) {
        const int64_t e = b + bStep - a;
        if (e != c && e != b)
            out->push_back(Equation(b + bStep, sub, a, e));
    } else if (next - b != c && b != aStep) {
        out->push_back(Equation(next, sub, b, next - b));
    }
    const int64_t g = a + b + bStep;
    if (Within(g, cRange) && g != c && g != b)
        out->push_back(Equation(a, add, b + bStep, g));
}

GenMCMulFactFamily::GenMCMulFactFamily() : GenMCFactFamily(new GenMulProblem, K("Divide")) {}

// A product of 0 has a factor of 0, and the family would then contain a division by zero. Generate
// picks another problem in that case.
bool GenMCMulFactFamily::Usable() const {
    return m_problem->GetC() != 0;
}

// For 3, 4 and 12 this gives 4 x 3 = 12, 12 : 4 = 3, 3 x 4 = 12 and 12 : 3 = 4. Equal factors
// leave only the first two, as the others would repeat them.
void GenMCMulFactFamily::GetFamilyEquations(std::vector<UtString>* out) {
    const int64_t a = m_problem->GetA(), b = m_problem->GetB(), c = m_problem->GetC();
    const UtKeyId mul = K("Multiply"), div = K("Divide");
    out->push_back(Equation(b, mul, a, c));
    out->push_back(Equation(c, div, b, a));
    if (a != b) {
        out->push_back(Equation(a, mul, b, c));
        out->push_back(Equation(c, div, a, b));
    }
}

// Gives at most five true equations of other families. For 3 x 4 = 12 with steps 1 and both ranges
// 1 to 10 they are 4 x 4 = 16, 12 : 6 = 2, 5 x 3 = 15, 2 x 4 = 8 and 3 x 3 = 9.
void GenMCMulFactFamily::GetFamilyDistracters(std::vector<UtString>* out) {
    const int64_t a = m_problem->GetA(), b = m_problem->GetB(), c = m_problem->GetC();
    const int64_t aStep = m_problem->GetAStep(), bStep = m_problem->GetBStep();
    const GenRange aRange = m_problem->GetARange(), bRange = m_problem->GetBRange();
    const UtKeyId mul = K("Multiply"), div = K("Divide");
    if (Within(a + aStep, aRange))
        out->push_back(Equation(a + aStep, mul, b, (a + aStep) * b));
    // A divisor of C, other than A and B, whose quotient is an operand.
    const int64_t low = std::min(aRange.begin, bRange.begin);
    int64_t n = GenLowerToMultiple(std::max(aRange.end, bRange.end), aStep);
    // Walks down from the largest operand in A steps and stops at the first fitting divisor. The
    // cap on the steps bounds the time for very wide ranges. For 12 it passes 10, 9, 8 and 7 and
    // stops at 6, whose quotient 2 is an operand.
    for (int64_t walked = 0; n >= low && walked < GEN_MAX_OPERAND_PAIRS; n -= aStep, ++walked) {
        // The test for 0 has to stand before the remainder, which would otherwise divide by zero.
        // A and B themselves are skipped because dividing by them gives equations of the family.
        if (n == 0 || n == a || n == b || c % n != 0)
            continue;
        const int64_t q = c / n;
        if (Within(q, aRange) || Within(q, bRange)) {
            out->push_back(Equation(c, div, n, q));
            break;
        }
    }
    if (b + bStep < bRange.end)
        out->push_back(Equation(b + bStep, mul, a, (b + bStep) * a));
    if (a - aStep >= aRange.begin)
        out->push_back(Equation(a - aStep, mul, b, (a - aStep) * b));
    if (b - bStep >= bRange.begin)
        out->push_back(Equation(b - bStep, mul, a, (b - bStep) * a));
}

// --- Odd and even -------------------------------------------------------------------

GenOddEvenMC::GenOddEvenMC(GenRange range, UtKeyId kind) : m_range(range), m_kind(kind) {}

// Returns up to count different numbers of the parity (0 even, 1 odd), possibly fewer: a repeated
// number uses up a try without adding anything. Callers therefore compare the size with their
// minimum.
std::vector<int32_t> GenOddEvenMC::Draw(int32_t parity, uint32_t count, uint32_t tries) const {
    std::vector<int32_t> out;
    // The numbers a draw can give are begin and the ones after it: two or
    // more hold both parities, one only the parity of begin.
    const int64_t reachable = Reachable(m_range);
    // An empty range fails this test too, which keeps DrawIn from dividing by zero. The lowest bit
    // is used for the parity because the remainder of a negative odd number is -1, not 1.
    const bool holds = reachable >= 2 || (reachable == 1 && (m_range.begin & 1) == parity);
    if (!holds)
        return out;
    for (uint32_t t = 0; t < tries && out.size() < count; ++t) {
        int32_t value = DrawIn(m_range);
        // Half the draws fit; a bounded number of redraws.
        for (int redraw = 0; redraw < 64 && (value & 1) != parity; ++redraw)
            value = DrawIn(m_range);
        if ((value & 1) != parity || std::find(out.begin(), out.end(), value) != out.end())
            continue;
        out.push_back(value);
    }
    return out;
}

// The question is just the word "even" or "odd"; the correct answers are numbers of that parity
// and the distracters numbers of the other, so the two lists cannot share a value.
bool GenOddEvenMC::Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect,
                            bool /*unique*/, const GenAnswerSlots& slots, uint32_t* numCorrect,
                            uint32_t minDistracters, uint32_t preferredTotal,
                            uint32_t* numDistracters, UtDict* order) {
    *numCorrect = *numDistracters = 0;
    bool even;
    // Any other kind, including none, lets a random draw decide anew for each question.
    if (m_kind == K("Even"))
        even = true;
    else if (m_kind == K("Odd"))
        even = false;
    else
        even = UtRand() % 2 == 0;
    *question = UtString(even ? "even" : "odd", R0_TEXT_ANSI);
    const int32_t parity = even ? 0 : 1;
    const uint32_t wanted = std::min(preferredCorrect, slots.correctRoom);
    const std::vector<int32_t> correct = Draw(parity, wanted, 3 * preferredCorrect);
    // The test for an empty list matters when minCorrect is 0: a question without a correct answer
    // is still refused.
    if (correct.size() < minCorrect || correct.empty()) {
        UtDebugPrint("GenOddEvenMC - %u %s numbers found\n", uint32_t(correct.size()),
                     even ? "even" : "odd");
        return false;
    }
    *numCorrect = uint32_t(correct.size());
    for (uint32_t i = 0; i < *numCorrect; ++i)
        slots.correct[i] = NumberText(correct[i]);
    const uint32_t count = DistracterCount(preferredTotal, *numCorrect, slots.distracterRoom);
    // A narrow range may not hold enough numbers of the other parity. The range 1 to 4 draws 1, 2
    // and 3, so a question for odd numbers finds at most the distracter 2.
    const std::vector<int32_t> wrong = Draw(1 - parity, count, 3 * count);
    *numDistracters = uint32_t(wrong.size());
    for (uint32_t i = 0; i < *numDistracters; ++i)
        slots.distracters[i] = NumberText(wrong[i]);
    // The order by value is defined around a single correct answer, so it is left out when there
    // are several.
    if (*numCorrect == 1 && order != nullptr)
        AssignAnswerOrder(correct[0], *numDistracters, wrong.data(), order);
    return *numDistracters >= minDistracters;
}

// --- Rounding ---------------------------------------------------------------------------

GenRoundingMC::GenRoundingMC(GenRange range, int32_t roundTo)
    : m_range(range), m_roundTo(roundTo) {}

// Asks for a number rounded to the unit. The distracters come in order of preference: the multiple
// on the other side of the number, the number rounded to ten times the unit and to a tenth of it,
// and then random multiples from the range.
bool GenRoundingMC::Generate(UtString* question, uint32_t preferredCorrect, uint32_t /*minCorrect*/,
                             bool /*unique*/, const GenAnswerSlots& slots, uint32_t* numCorrect,
                             uint32_t minDistracters, uint32_t preferredTotal,
                             uint32_t* numDistracters, UtDict* order) {
    *numCorrect = *numDistracters = 0;
    if (preferredCorrect > 1) {
        UtDebugPrint("GenRoundingMC - a number has one rounded value\n");
        return false;
    }
    if (slots.correctRoom < 1 || m_roundTo <= 0)
        return false;
    // Held in 64 bits so that ten times the unit and the neighbouring multiples cannot overflow
    // before add checks them.
    const int64_t unit = m_roundTo;
    // Two numbers in a row are never both multiples of the unit.
    const int64_t reachable = Reachable(m_range);
    if (reachable < 1 || (reachable == 1 && m_range.begin % unit == 0)) {
        UtDebugPrint("GenRoundingMC - the range holds only multiples of %d\n", m_roundTo);
        return false;
    }
    int64_t b = DrawIn(m_range);
    // A multiple of the unit is its own rounded value, so question and answer would be the same.
    // After 64 redraws without luck the call fails.
    for (int redraw = 0; redraw < 64 && b % unit == 0; ++redraw)
        b = DrawIn(m_range);
    if (b % unit == 0)
        return false;
    // A number ending in 5 is no question of rounding to tens: it moves.
    if (unit == 10 && m_range.end > 99 && (b % 10 == 5 || b % 10 == -5)) {
        // Moving by 1 to 4 turns 45 into 41 to 44 or 46 to 49. The last digit thus stays between 1
        // and 9, so the number cannot become a multiple of 10.
        const int64_t by = UtRand() % 4 + 1;
        b += UtRand() % 2 == 0 ? -by : by;
    }
    const int64_t rounded = RoundTo(b, unit);
    const bool up = rounded > b;
    *question = NumberText(b);
    slots.correct[0] = NumberText(rounded);
    *numCorrect = 1;

    const uint32_t count = DistracterCount(preferredTotal, 1, slots.distracterRoom);
    std::vector<int32_t> wrong;
    std::set<int32_t> taken{int32_t(rounded)};
    // Checks the count and the 32-bit limits but not whether the value is new: callers compare
    // with the earlier values or draw from a list that leaves them out.
    auto add = [&](int64_t value) {
        if (wrong.size() < count && value >= INT32_MIN && value <= INT32_MAX) {
            wrong.push_back(int32_t(value));
            taken.insert(int32_t(value));
        }
    };
    // The multiple of the unit on the other side of the number: 347 to the nearest 10 gives 350
    // and so 340 here, while 343 gives 340 and so 350.
    const int64_t other = up ? rounded - unit : rounded + unit;
    add(other);
    // Rounds to the wrong place on purpose. With unit 100 and a range of 0 to 1000, 347 has the
    // answer 300 and the distracters 400, then 0 from rounding to 1000, then 350 from rounding to
    // 10.
    if (m_range.end >= 10 * unit) {
        const int64_t coarse = RoundTo(b, 10 * unit);
        if (coarse != rounded && coarse != other)
            add(coarse);
    }
    // The tenth of the unit must be above 1, so rounding to tens has no finer distracter: whole
    // numbers have no smaller place to round to.
    if (unit / 10 >= m_range.begin && unit / 10 > 1) {
        const int64_t fine = RoundTo(b, unit / 10);
        if (fine != other && fine != rounded)
            add(fine);
    }
    if (wrong.size() < count) {
        // The rounded values of the numbers a draw can give, from the lowest
        // to the highest.
        std::vector<int32_t> candidates;
        const int64_t last = RoundTo(m_range.begin + reachable - 1, unit);
        for (int64_t v = RoundTo(m_range.begin, unit); v <= last; v += unit)
            if (v >= INT32_MIN && v <= INT32_MAX)
                candidates.push_back(int32_t(v));
        // The answer and the distracters so far are in taken and drop out here, so add needs no
        // test for repeats. When the list runs out the question has fewer distracters, and the
        // minimum below decides.
        NewValues fill(std::move(candidates), taken);
        for (int32_t v = 0; wrong.size() < count && fill.Next(&v);)
            add(v);
    }
    *numDistracters = uint32_t(wrong.size());
    for (uint32_t i = 0; i < *numDistracters; ++i)
        slots.distracters[i] = NumberText(wrong[i]);
    if (order != nullptr)
        AssignAnswerOrder(int32_t(rounded), *numDistracters, wrong.data(), order);
    return *numDistracters >= minDistracters;
}

// --- Expanded form ------------------------------------------------------------------------

GenExpFormMC::GenExpFormMC(GenRange range, UtKeyId base) : m_range(range), m_base(base) {}

// Asks for the same number in its other form, as a numeral or in words. 340 is either shown as
// "340" with the answer "3 hundreds 4 tens 0 ones", or the other way round.
bool GenExpFormMC::Generate(UtString* question, uint32_t preferredCorrect, uint32_t /*minCorrect*/,
                            bool unique, const GenAnswerSlots& slots, uint32_t* numCorrect,
                            uint32_t minDistracters, uint32_t preferredTotal,
                            uint32_t* numDistracters, UtDict* order) {
    *numCorrect = *numDistracters = 0;
    if (preferredCorrect >= 2) {
        UtDebugPrint("GenExpFormMC - a number has one expanded form\n");
        return false;
    }
    if (slots.correctRoom < 1 || Reachable(m_range) < 1)
        return false;
    int32_t b = DrawIn(m_range);
    if (unique) {
        // The numbers asked are remembered in the generator object, so it has to live for the
        // whole run of questions. The number is entered as soon as it is chosen: a call that fails
        // further on has used it up as well.
        for (int redraw = 0; redraw < 11 && m_used.count(b) != 0; ++redraw)
            b = DrawIn(m_range);
        if (m_used.count(b) != 0) {
            UtDebugPrint("GenExpFormMC - no number left that was not asked\n");
            return false;
        }
        m_used.insert(b);
    }
    bool numeric;
    // Numeric shows the numeral and Expanded shows the words; any other base leaves the choice to
    // a random draw for each question.
    if (m_base == K("Numeric"))
        numeric = true;
    else if (m_base == K("Expanded"))
        numeric = false;
    else
        numeric = UtRand() % 2 == 0;
    UtString words;
    FormatExpandedWords(b, &words);
    // Tested for both forms, since the words are needed either as the question or as the answer.
    // It limits the numbers asked to 0 to 9999.
    if (UtStrGetLength(words.Buffer()) == 0)
        return false;
    // The answers are of the other form than the question.
    auto answerText = [&](int32_t value, UtString* out) {
        if (numeric && (value < 0 || value > 9999))
            return false; // no words
        if (numeric)
            FormatExpandedWords(value, out);
        else
            *out = NumberText(value);
        return UtStrGetLength(out->Buffer()) != 0;
    };
    *question = numeric ? NumberText(b) : words;
    // The result can be ignored: b has passed the test for words above, so it has a text in either
    // form.
    answerText(b, &slots.correct[0]);
    *numCorrect = 1;

    const uint32_t count = DistracterCount(preferredTotal, 1, slots.distracterRoom);
    std::vector<int32_t> wrong;
    std::set<int32_t> taken{b};
    auto add = [&](int64_t value) {
        // The value is compared while still 64 bits wide, before it is narrowed for the lookup.
        if (wrong.size() >= count || value > INT32_MAX || taken.count(int32_t(value)) != 0)
            return;
        UtString text;
        if (!answerText(int32_t(value), &text))
            return;
        // The text goes to the slot with the index its value gets in wrong. AssignAnswerOrder
        // numbers the distracters by that index, so the two must grow together.
        slots.distracters[wrong.size()] = text;
        wrong.push_back(int32_t(value));
        taken.insert(int32_t(value));
    };
    const size_t digits = std::to_string(b).size();
    std::vector<DigitSwap> swaps;
    // Only the three lowest places are exchanged. For 305 the candidates are 350, 503 and 35; for
    // a one-digit number there are none and the random fill supplies all distracters.
    if (digits >= 2)
        swaps.push_back({0, 1});
    if (digits >= 3) {
        swaps.push_back({0, 2});
        swaps.push_back({1, 2});
    }
    ShuffleSwaps(&swaps);
    const std::vector<int32_t> bDigits = Digits(b, digits);
    // Exchanging equal digits gives back the number itself, as with the two 3s of 334.
    for (const DigitSwap& s : swaps)
        if (bDigits[s.i] != bDigits[s.j])
            add(SwapDigits(b, s.i, s.j));
    if (wrong.size() < count) {
        std::vector<int32_t> candidates;
        for (int64_t i = 0; i < Reachable(m_range); ++i)
            candidates.push_back(int32_t(m_range.begin + i));
        // A candidate without a text is refused by add but has already left the list, so the loop
        // below moves on to the next and ends at the latest when the list is empty.
        NewValues fill(std::move(candidates), taken);
        for (int32_t v = 0; wrong.size() < count && fill.Next(&v);)
            add(v);
    }
    *numDistracters = uint32_t(wrong.size());
    if (order != nullptr)
        AssignAnswerOrder(b, *numDistracters, wrong.data(), order);
    return *numDistracters >= minDistracters;
}

// --- Place value ----------------------------------------------------------------------------

int32_t GenPlaceValueMC::CountPlaces(int32_t end) {
    int32_t places = 0;
    for (int64_t p = 1; p < end; p *= 10)
        ++places;
    return places;
}

GenPlaceValueMC::GenPlaceValueMC(GenRange range, int32_t place)
    : m_range(range), m_places(CountPlaces(range.end)) {
    // Counts the powers of ten below the place, so 1 adds nothing and 100 adds 2, matching the
    // index of the hundreds in the digit lists (ones 0).
    for (int64_t p = 1; p < place; p *= 10)
        ++m_placeIndex;
}

// Asks which numbers have a given digit at the asked place. Each place gets its own shuffled row
// of the digits 0 to 9, and reading entry i of all rows gives the i-th candidate number; correct
// answers and distracters are both made from these candidates.
bool GenPlaceValueMC::Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect,
                               bool /*unique*/, const GenAnswerSlots& slots, uint32_t* numCorrect,
                               uint32_t minDistracters, uint32_t preferredTotal,
                               uint32_t* numDistracters, UtDict* order) {
    *numCorrect = *numDistracters = 0;
    if (m_placeIndex >= m_places)
        return false;
    const size_t places = size_t(m_places);
    const size_t asked = size_t(m_placeIndex);
    m_digits.assign(places, std::vector<int32_t>());
    for (std::vector<int32_t>& row : m_digits) {
        for (int32_t digit = 0; digit < 10; ++digit)
            row.push_back(digit);
        // Exchanges leave each row a permutation of 0 to 9, so at any one place the ten candidates
        // all have different digits.
        for (int n = 0; n < 10; ++n) {
            const size_t x = size_t(UtRand()) % 10;
            size_t y = size_t(UtRand()) % 9;
            // y is drawn from 9 values and skips over x: for x = 4, the draws 0 to 3 stay and 4 to
            // 8 become 5 to 9.
            if (y >= x)
                ++y; // two different positions
            std::swap(row[x], row[y]);
        }
    }
    const bool highest = asked + 1 == places;
    // The highest place gets 1 to 9, since a 0 there would be a leading zero and not show in the
    // number.
    const int32_t d = highest ? UtRand() % 9 + 1 : UtRand() % 10;
    *question = NumberText(d);

    // Row i: entry i of each place's arrangement.
    auto rowDigits = [&](size_t i) {
        std::vector<int32_t> digits(places);
        for (size_t p = 0; p < places; ++p)
            digits[p] = m_digits[p][i];
        return digits;
    };
    std::vector<int32_t> correct;
    const uint32_t wanted = std::min(preferredCorrect, slots.correctRoom);
    for (size_t i = 0; i < 10 && correct.size() < wanted; ++i) {
        std::vector<int32_t> digits = rowDigits(i);
        // Putting the digit at the asked place makes the candidate correct. With the tens asked
        // and d = 4, the digits 7, 2, 3 (ones first) become 7, 4, 3, that is 347. If the range has
        // only one place, every candidate becomes d itself, and the test for repeats keeps just
        // one.
        digits[asked] = d;
        const int64_t value = FromDigits(digits);
        if (Within(value, m_range) &&
            std::find(correct.begin(), correct.end(), value) == correct.end())
            correct.push_back(int32_t(value));
    }
    if (correct.size() < minCorrect || correct.empty()) {
        UtDebugPrint("GenPlaceValueMC - %u numbers with %d at the place\n",
                     uint32_t(correct.size()), d);
        return false;
    }
    *numCorrect = uint32_t(correct.size());
    for (uint32_t i = 0; i < *numCorrect; ++i)
        slots.correct[i] = NumberText(correct[i]);

    // The exchanges below start from the first correct answer, so these distracters have the same
    // digits in other places.
    const int32_t v = correct[0];
    const uint32_t count = DistracterCount(preferredTotal, *numCorrect, slots.distracterRoom);
    std::vector<int32_t> wrong;
    std::set<int32_t> taken(correct.begin(), correct.end());
    auto add = [&](int64_t value) {
        // A distracter holds another digit at the asked place, lies in the
        // range and is new.
        if (wrong.size() >= count || !Within(value, m_range) || taken.count(int32_t(value)) != 0 ||
            Digits(value, places)[asked] == d)
            return;
        wrong.push_back(int32_t(value));
        taken.insert(int32_t(value));
    };
    std::vector<DigitSwap> swaps;
    const DigitSwap all[] = {{0, 1}, {0, 2}, {1, 2}};
    for (const DigitSwap& s : all)
        if ((s.i == asked || s.j == asked) && s.j < places)
            swaps.push_back(s);
    ShuffleSwaps(&swaps);
    const std::vector<int32_t> vDigits = Digits(v, places);
    for (const DigitSwap& s : swaps)
        if (vDigits[s.i] != vDigits[s.j])
            add(SwapDigits(v, s.i, s.j));
    // The places d may move to: any but the asked one, and not the highest
    // for a 0.
    std::vector<size_t> others;
    for (size_t p = 0; p < places; ++p)
        if (p != asked && !(d == 0 && p + 1 == places))
            others.push_back(p);
    // A range with one place has no other place to use, so it yields no distracters; the test for
    // an empty list also protects the modulo below.
    for (size_t i = 0; i < 10 && wrong.size() < count && !others.empty(); ++i) {
        std::vector<int32_t> digits = rowDigits(i);
        bool holds = false;
        for (size_t p = 0; p < places; ++p)
            holds = holds || (p != asked && digits[p] == d);
        // Candidates that already hold d at another place are left out, so d stands only where it
        // is put next. With d = 4 and the tens asked, 327 becomes 324 or 427. Should the asked
        // place itself hold d, add refuses the number.
        if (holds)
            continue;
        digits[others[size_t(UtRand()) % others.size()]] = d;
        add(FromDigits(digits));
    }
    *numDistracters = uint32_t(wrong.size());
    for (uint32_t i = 0; i < *numDistracters; ++i)
        slots.distracters[i] = NumberText(wrong[i]);
    if (order != nullptr)
        AssignAnswerOrder(v, *numDistracters, wrong.data(), order);
    return *numDistracters >= minDistracters;
}

// --- Entries ----------------------------------------------------------------------------------

namespace {

// The common steps of the number entries: the parameters and the content
// format. False (traced) when either does not fit.
bool ReadNumberEntry(const char* entry, UtData* content, UtDict* questions, UtKeyId contentFormat,
                     GenNumberParams* params) {
    // A missing parameter table arrives as null and makes ParseNumberParams fail, so it needs no
    // test of its own.
    if (!ParseNumberParams(GenGetParamTable(content, questions), params)) {
        UtDebugPrint("%s - no generator parameters\n", entry);
        return false;
    }
    // Ensures that the width DrawIn divides by is at least 1 in every generator made by these
    // entries.
    if (params->range.begin >= params->range.end) {
        UtDebugPrint("%s - the number range is empty\n", entry);
        return false;
    }
    if (contentFormat != K("MCContent")) {
        UtDebugPrint("%s - the content format is not multiple choice\n", entry);
        return false;
    }
    return true;
}

// Only traces: the entry goes on and passes false for unique, so the questions are written but may
// repeat.
void NoUnique(const char* entry, bool unique) {
    if (unique)
        UtDebugPrint("%s - unique questions are not supported\n", entry);
}

} // namespace

uint32_t FactFamiliesGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                              uint32_t wanted, bool unique, UtKeyId contentFormat,
                              const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                              uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                              R0HeapIndex contentHeap) {
    // Declared first so that it is destroyed last: the generator and its problem object are freed
    // while the content heap is still current.
    const GenHeapScope heap(contentHeap);
    GenMathParams params;
    if (!ParseMathParams(GenGetParamTable(content, questions), &params)) {
        UtDebugPrint("FactFamiliesGenerate - no generator parameters\n");
        return 0;
    }
    std::unique_ptr<GenMCFactFamily> generator;
    // An operator that was not given has the key 0, matches neither and ends in the trace below.
    if (params.op == K("Add"))
        generator = std::make_unique<GenMCAddFactFamily>();
    else if (params.op == K("Multiply"))
        generator = std::make_unique<GenMCMulFactFamily>();
    if (generator == nullptr) {
        UtDebugPrint("FactFamiliesGenerate - families are of addition or multiplication\n");
        return 0;
    }
    if (contentFormat != K("MCContent")) {
        UtDebugPrint("FactFamiliesGenerate - the content format is not multiple choice\n");
        return 0;
    }
    // Must come before the questions are written, because picks fail until the set-up has
    // enumerated the valid problems. The blank, target and answer settings are fixed for families,
    // and only the ranges, steps and regrouping come from the parameters; the C range also serves
    // as the compare range.
    if (!generator->GetMathProblem()->Setup(params.a, params.b, params.c, K("C"), K("Equation"),
                                            K("Number"), false, params.aStep, params.bStep, K("="),
                                            true, params.c, params.regrouping)) {
        UtDebugPrint("FactFamiliesGenerate - the problem set-up failed\n");
        return 0;
    }
    // The generator is only lent to the call; the unique_ptr frees it on return, together with its
    // problem object.
    return WriteMCQuestions(content, questions, wanted, unique, answerCounts, generator.get(),
                            rowCounter, packet, packetContainer);
}

uint32_t OddEvenGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                         uint32_t wanted, bool unique, UtKeyId contentFormat,
                         const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                         uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                         R0HeapIndex contentHeap) {
    const GenHeapScope heap(contentHeap);
    GenNumberParams params;
    if (!ReadNumberEntry("OddEvenGenerate", content, questions, contentFormat, &params))
        return 0;
    NoUnique("OddEvenGenerate", unique);
    // The base parameter serves as the kind here: "Even" or "Odd" fixes the question, anything
    // else mixes the two.
    GenOddEvenMC generator(params.range, params.base);
    return WriteMCQuestions(content, questions, wanted, false, answerCounts, &generator, rowCounter,
                            packet, packetContainer);
}

uint32_t RoundingGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                          uint32_t wanted, bool unique, UtKeyId contentFormat,
                          const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                          uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                          R0HeapIndex contentHeap) {
    const GenHeapScope heap(contentHeap);
    GenNumberParams params;
    if (!ReadNumberEntry("RoundingGenerate", content, questions, contentFormat, &params))
        return 0;
    // A multiple of 10 makes the tenth of the unit, which the generator uses for a distracter, a
    // whole number. 30 is accepted; 25 and 0 are not.
    if (params.roundTo <= 0 || params.roundTo % 10 != 0) {
        UtDebugPrint("RoundingGenerate - %d is no unit to round to\n", params.roundTo);
        return 0;
    }
    NoUnique("RoundingGenerate", unique);
    GenRoundingMC generator(params.range, params.roundTo);
    return WriteMCQuestions(content, questions, wanted, false, answerCounts, &generator, rowCounter,
                            packet, packetContainer);
}

uint32_t PlaceValueGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                            uint32_t wanted, bool unique, UtKeyId contentFormat,
                            const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                            uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                            R0HeapIndex contentHeap) {
    const GenHeapScope heap(contentHeap);
    GenNumberParams params;
    if (!ReadNumberEntry("PlaceValueGenerate", content, questions, contentFormat, &params))
        return 0;
    // The place must be exactly a power of ten below the range end: for an end of 1000 these are
    // 1, 10 and 100, while 50 and 1000 are refused. CountPlaces uses the same limit, so the place
    // index lies within the places of the generator.
    bool placeFits = false;
    for (int64_t p = 1; p < params.range.end && !placeFits; p *= 10)
        placeFits = p == params.place;
    if (!placeFits) {
        UtDebugPrint("PlaceValueGenerate - %d is no place below the range end\n", params.place);
        return 0;
    }
    NoUnique("PlaceValueGenerate", unique);
    GenPlaceValueMC generator(params.range, params.place);
    return WriteMCQuestions(content, questions, wanted, false, answerCounts, &generator, rowCounter,
                            packet, packetContainer);
}

uint32_t ExpandedFormGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                              uint32_t wanted, bool unique, UtKeyId contentFormat,
                              const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                              uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                              R0HeapIndex contentHeap) {
    const GenHeapScope heap(contentHeap);
    GenNumberParams params;
    if (!ReadNumberEntry("ExpandedFormGenerate", content, questions, contentFormat, &params))
        return 0;
    // Unlike the other number entries this one passes unique on, since the generator keeps the
    // numbers it has asked. That memory lasts for this one call of the entry.
    GenExpFormMC generator(params.range, params.base);
    return WriteMCQuestions(content, questions, wanted, unique, answerCounts, &generator,
                            rowCounter, packet, packetContainer);
}
