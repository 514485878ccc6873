// The equation generators: question texts, correct answers and distracters,
// the eight classes and the generator entry of equations.
#include "learning/gen_equation.h"

#include "learning/gen_entries.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace {

// Makes multiple choice questions about arithmetic equations, with correct answers and
// distracters. EquivalenceGenerate reads the parameters, creates a generator for the operator and
// comparison, sets up its problem and hands it to WriteMCQuestions. Generate picks a problem,
// writes the question, then the correct answers and last the distracters; the derived classes
// supply the lists of equations. A problem is a triple, a + b = c or a times b = c, and
// subtraction and division show it turned round, so 3, 4, 7 reads as 7 - 4 = 3. The related triple
// found while making answers is used again for distracters, so that order matters.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

void AppendNumber(UtString* out, int64_t value) {
    out->AppendS32(int32_t(value));
}

// A triple as an equation text without the comparison: "3 + 4 " (with
// "Subtract" or "Divide": r, the symbol, b).
void WriteTriple(const GenTriple& t, UtKeyId shownOperator, UtString* out) {
    const bool inverse = shownOperator == K("Subtract") || shownOperator == K("Divide");
    *out = UtString();
    // An inverse operator shows r first, so the text is worth a: the triple 3, 4, 7 gives "3 + 4 "
    // as an addition, worth 7, and "7 - 4 " as a subtraction, worth 3.
    AppendNumber(out, inverse ? t.r : t.a);
    out->AppendText(" ");
    GenAppendSymbol(shownOperator, out);
    out->AppendText(" ");
    AppendNumber(out, t.b);
    out->AppendText(" ");
}

void WriteValue(int32_t value, GenTextKind kind, UtString* out) {
    if (kind == GenTextKind::ExpandedForm) {
        FormatExpandedForm(value, out);
    } else {
        *out = UtString();
        AppendNumber(out, value);
    }
}

// The answer kinds an answer type holds.
struct AnswerKinds {
    bool numbers, expanded, equations;
    uint32_t count;
};

AnswerKinds KindsOf(UtKeyId type) {
    AnswerKinds k{};
    k.numbers = type == K("Number") || type == K("Mixture") || type == K("Random") ||
                type == K("Number or Exp Form") || type == K("Number or Equation or Exp Form");
    k.expanded = type == K("Expanded Form") || type == K("Number or Exp Form") ||
                 type == K("Equation or Exp Form") || type == K("Number or Equation or Exp Form");
    k.equations = type == K("Equation") || type == K("Random") ||
                  type == K("Equation or Exp Form") || type == K("Number or Equation or Exp Form");
    // Generate divides by count, so it is at least 1 for every type; a type not named here gets 2.
    k.count = type == K("Number") || type == K("Equation") || type == K("Expanded Form") ? 1
              : type == K("Number or Equation or Exp Form")                              ? 3
                                                                                         : 2;
    return k;
}

// The target type of one question.
UtKeyId ResolveTarget(UtKeyId type) {
    if (type == K("Random"))
        return UtRand() % 2 != 0 ? K("Equation") : K("Number");
    if (type == K("Number or Exp Form"))
        return UtRand() % 2 != 0 ? K("Expanded Form") : K("Number");
    if (type == K("Equation or Exp Form"))
        return UtRand() % 2 == 0 ? K("Equation") : K("Expanded Form");
    if (type == K("Number or Equation or Exp Form")) {
        const int32_t pick = UtRand() % 3;
        return pick == 0 ? K("Expanded Form") : pick == 1 ? K("Equation") : K("Number");
    }
    // A type that names a single kind, or one not listed above, comes back unchanged.
    return type;
}

// Takes up to count triples of the lists into out, written as equations:
// one list in its order, or two taken in turn with a coin flip deciding
// which gives first at each step.
uint32_t TakeEquations(GenEquationList* first, GenEquationList* second, uint32_t count,
                       UtString* out) {
    uint32_t taken = 0;
    std::size_t at[2] = {0, 0};
    GenEquationList* lists[2] = {first, second};
    // The lists are shuffled in place first, so a list that holds more than count triples gives a
    // random choice of them.
    for (GenEquationList* list : lists)
        if (list != nullptr)
            GenShuffleTriples(&list->triples);
    auto remaining = [&](int i) { return lists[i] != nullptr && at[i] < lists[i]->triples.size(); };
    while (taken < count && (remaining(0) || remaining(1))) {
        // Each round takes at most one triple from each list, and the flip settles which goes
        // first. For a count of 3 with lists of 5 and 1, the first round takes one of each and the
        // second takes one from the longer list. With no second list the flip stays 0.
        const int flip = second != nullptr ? UtRand() % 2 : 0;
        for (int i : {flip, 1 - flip}) {
            if (taken < count && remaining(i)) {
                WriteTriple(lists[i]->triples[at[i]], lists[i]->shownOperator, &out[taken]);
                ++at[i];
                ++taken;
            }
        }
    }
    return taken;
}

} // namespace

// --- GenMCEquation -------------------------------------------------------------------

GenMCEquation::GenMCEquation(GenMathProblem* problem, UtKeyId secondaryOperator, bool equality,
                             bool allowEqual)
    : GenMCMath(problem, secondaryOperator), m_equality(equality), m_allowEqual(allowEqual) {}

// True for the answer types that hold just numbers or just expanded forms, whose values can be put
// in order. Generate passes an order container on only in that case.
bool GenMCEquation::HasAnswerSequence() {
    const UtKeyId type = m_problem->GetAnswerType();
    return type == K("Number") || type == K("Expanded Form");
}

bool GenMCEquation::ShowsInverse() const {
    const UtKeyId op = m_problem->GetOperator();
    return op == K("Subtract") || op == K("Divide");
}

// The value of the whole shown expression. For the triple 3, 4, 7 this is 7 when shown as 3 + 4,
// but 3 when shown as 7 - 4, because the inverse operators turn the triple round.
int32_t GenMCEquation::WholeValue() const {
    return ShowsInverse() ? m_problem->GetA() : m_problem->GetC();
}

// The number shown before the operator, so the counterpart of WholeValue: 3 in 3 + 4 and 7 in 7 -
// 4. The number after the operator is B in both cases.
int32_t GenMCEquation::FirstValue() const {
    return ShowsInverse() ? m_problem->GetC() : m_problem->GetA();
}

// Blank positions refer to the equation as shown, not to the triple. In a subtraction with the
// blank at "A" the missing number is therefore the problem's C. Any position other than "A" or "B"
// counts as the whole value.
int32_t GenMCEquation::BlankValue() const {
    const UtKeyId blank = m_problem->GetBlankPosition();
    return blank == K("A") ? FirstValue() : blank == K("B") ? m_problem->GetB() : WholeValue();
}

// The direction comes from the problem's comparison, and m_allowEqual tells strict from inclusive.
// For an equality both this and IsGreaterThan are false whatever the comparison key says, and the
// value methods treat two false results as an equality.
bool GenMCEquation::IsLessThan() const {
    const UtKeyId c = m_problem->GetComparison();
    return !m_equality && (c == K("<") || c == K("LessThanOrEqual"));
}

bool GenMCEquation::IsGreaterThan() const {
    const UtKeyId c = m_problem->GetComparison();
    return !m_equality && (c == K(">") || c == K("GreaterThanOrEqual"));
}

void GenMCEquation::WriteQuestion(UtString* out) {
    const UtKeyId op = m_problem->GetOperator();
    const UtKeyId comparison = m_problem->GetComparison();
    const UtKeyId blank = m_problem->GetBlankPosition();
    const bool display = m_problem->DisplaysCompSymbol();
    *out = UtString();
    // The comparison is followed by a space, so the text ends in one whenever the comparison comes
    // last.
    auto appendComparison = [&] {
        GenAppendSymbol(comparison, out);
        out->AppendText(" ");
    };
    if (m_target == K("Equation")) {
        if (blank == K("A"))
            out->AppendText("__");
        else
            AppendNumber(out, FirstValue());
        out->AppendText(" ");
        GenAppendSymbol(op, out);
        out->AppendText(" ");
        if (blank == K("B"))
            out->AppendText("__");
        else
            AppendNumber(out, m_problem->GetB());
        out->AppendText(" ");
        // With the blank at C the whole value is the answer and stays out of the text; the
        // comparison is then shown only if the problem asks for it. With the blank at A or B it is
        // always written, as in "__ + 4 = 7", since the question cannot be read without it.
        if (blank == K("C")) {
            if (display)
                appendComparison();
        } else {
            appendComparison();
            AppendNumber(out, WholeValue());
        }
        return;
    }
    // For the other targets the question is the value alone, such as 7 for the problem 3 + 4, and
    // equations worth the same can serve as its answers.
    if (m_target == K("Expanded Form"))
        FormatExpandedForm(WholeValue(), out);
    else
        AppendNumber(out, WholeValue());
    if (display) {
        out->AppendText(" ");
        appendComparison();
    }
}

// In an addition or subtraction two known numbers fix the third, so the blank has one solution.
// Multiplication and division replace this method because of zero.
bool GenMCEquation::IsBlankAmbiguous() {
    return false;
}

// The second argument of GenSearchSpaceOf is false for addition and subtraction and true in the
// multiplication and division classes. includeBase tells whether the problem's own triple may be
// in the list.
void GenMCEquation::GetSameValueEquations(bool includeBase, GenEquationList* out) {
    out->shownOperator = K("Add");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenSameValuePairs(GenSearchSpaceOf(*m_problem, false), base, includeBase, out);
}

void GenMCEquation::GetOtherValueEquations(GenEquationList* out) {
    out->shownOperator = K("Add");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenOtherValuePairs(GenSearchSpaceOf(*m_problem, false), base, false, out);
}

// A subtraction is worth the a of its triple, so one that equals 3 + 4 needs a triple with a = 7,
// such as 7 + 2 = 9 shown as "9 - 2". That is why the problem's C is handed over as the value to
// look for.
bool GenMCEquation::FindRelatedTriple(GenTriple* out) {
    return GenRelatedAddTriple(GenSearchSpaceOf(*m_problem, false), m_problem->GetC(), out);
}

void GenMCEquation::GetSameValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Subtract");
    // The search is made once per question and its result kept, also when it failed. Generate
    // resets both flags for the next problem.
    if (!m_relatedSearched) {
        m_relatedSearched = true;
        m_relatedFound = FindRelatedTriple(&m_related);
    }
    if (m_relatedFound)
        GenNeighbourPairs(GenSearchSpaceOf(*m_problem, false), m_related, true, out);
}

// Makes no search of its own: it uses the triple that GetSameValueInverseEquations found earlier
// for the same question. If that was not called or found none, nothing is added to the list.
void GenMCEquation::GetOtherValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Subtract");
    if (m_relatedFound)
        GenOtherValuePairs(GenSearchSpaceOf(*m_problem, false), m_related, true, out);
}

uint32_t GenMCEquation::GetCorrectValues(uint32_t count, GenTextKind kind, UtString* out,
                                         int32_t* values) {
    if (count == 0)
        return 0;
    // An equality has exactly one correct value, so a larger count still gives one answer. The
    // arrays out and values need room for count entries, and both are filled from index 0.
    const int32_t blankValue = BlankValue();
    if (!IsLessThan() && !IsGreaterThan()) {
        WriteValue(blankValue, kind, &out[0]);
        values[0] = blankValue;
        return 1;
    }
    // The values that make the comparison true: above the blank's value for
    // "less than" with the blank at C, below it with the blank at A or B
    // (and the other way round for "greater than").
    const UtKeyId blank = m_problem->GetBlankPosition();
    const GenRange range = blank == K("C")   ? m_problem->GetCompareRange()
                           : blank == K("B") ? m_problem->GetBRange()
                                             : m_problem->GetARange();
    // With a strict comparison, "3 + 4 < __" goes upwards from 8 and "3 + 4 > __" downwards from
    // 6. With the blank at A, "__ + 4 < 7" goes downwards from 2, because a smaller operand keeps
    // the sum below 7.
    const bool upwards = (blank == K("C")) == IsLessThan();
    const int64_t v = blankValue;
    int64_t from = 0;
    int64_t to = 0;
    if (upwards) {
        if (!(v < range.end || (v == range.end && m_allowEqual)))
            return 0;
        // A strict comparison starts one past the value, but not before the range: value 7 with a
        // range of 10 to 20 starts at 10. The 64-bit arithmetic keeps v + 1 from overflowing at
        // the top of int32_t.
        from = m_allowEqual ? v : std::max<int64_t>(v + 1, range.begin);
        to = range.end;
    } else {
        if (!(range.begin < v || (range.begin == v && m_allowEqual)))
            return 0;
        from = m_allowEqual ? v : std::min<int64_t>(v - 1, range.end);
        to = range.begin;
    }
    // The list stops at 100 values, counted from the start value, so a wide range does not make it
    // grow without limit. Answers are then drawn from those values alone.
    std::vector<int32_t> candidates;
    for (int64_t x = from; (upwards ? x <= to : x >= to) && candidates.size() < 100;
         x += upwards ? 1 : -1)
        candidates.push_back(int32_t(x));
    const std::size_t n = candidates.size();
    // With no candidates the loop does not run, so the remainder by n is never taken with n = 0.
    for (std::size_t i = 0; i < n; ++i)
        std::swap(candidates[std::size_t(UtRand()) % n], candidates[std::size_t(UtRand()) % n]);
    // The candidates differ from each other, so the values given by one call do too. Fewer than
    // count come back when the range is too short.
    const uint32_t made = uint32_t(std::min<std::size_t>(count, n));
    for (uint32_t i = 0; i < made; ++i) {
        WriteValue(candidates[i], kind, &out[i]);
        values[i] = candidates[i];
    }
    return made;
}

uint32_t GenMCEquation::GetDistracterValues(uint32_t count, GenTextKind kind, UtString* out,
                                            int32_t* values, UtDict* order, int32_t correct) {
    const UtKeyId blank = m_problem->GetBlankPosition();
    const int32_t v = BlankValue();
    const bool inverse = ShowsInverse();
    GenRange range;
    // The range must belong to the number missing from the shown equation. In 7 - 4 the first
    // number is the triple's C, so a blank at A takes the C range, and the result takes the A
    // range. For inequalities the result is compared with a free number, which has a range of its
    // own.
    if (blank == K("A"))
        range = inverse ? m_problem->GetCRange() : m_problem->GetARange();
    else if (blank == K("B"))
        range = m_problem->GetBRange();
    else if (IsLessThan() || IsGreaterThan())
        range = m_problem->GetCompareRange();
    else
        range = inverse ? m_problem->GetARange() : m_problem->GetCRange();
    // The false side of an inequality: at or below the blank's value for
    // "less than" with the blank at C, at or above it with the blank at A or
    // B (where the blank's value is the operand, not the result), and the
    // other way round for "greater than".
    if (IsLessThan() || IsGreaterThan()) {
        if ((blank == K("C")) == IsLessThan())
            range.end = v;
        else
            range.begin = v;
    }
    const uint32_t made = GetNumericDistracters(v, range, count, values);
    // The order is worked out from the numbers, before they are turned into text, so it does not
    // depend on how they are written.
    if (order != nullptr)
        AssignAnswerOrder(correct, made, values, order);
    // values and out stay in step: the text at index i always belongs to the number at index i.
    for (uint32_t i = 0; i < made; ++i)
        WriteValue(values[i], kind, &out[i]);
    return made;
}

uint32_t GenMCEquation::GetEquationAnswers(uint32_t count, UtString* out) {
    if (count == 0)
        return 0;
    GenEquationList primary;
    // Twice the number needed is allowed for, so that the shuffle in TakeEquations has something
    // to choose from.
    primary.room = 2 * std::size_t(count);
    // If the question itself shows the equation, its own triple is left out, since the answer
    // would repeat the question. For a question showing a value, that triple is a proper answer.
    GetSameValueEquations(m_target != K("Equation"), &primary);
    if (!m_problem->UsesSecondaryOperator())
        return TakeEquations(&primary, nullptr, count, out);
    GenEquationList inverse;
    inverse.room = 2 * std::size_t(count);
    // With the secondary operator on, equations of the inverse operator are mixed in. This call
    // also finds the related triple that GetEquationDistracters depends on later.
    GetSameValueInverseEquations(&inverse);
    return TakeEquations(&primary, &inverse, count, out);
}

uint32_t GenMCEquation::GetEquationDistracters(uint32_t count, UtString* out) {
    if (count == 0)
        return 0;
    // Built like the correct answers, but from equations of another value. Both lists may hold
    // fewer triples than count, and the return value tells how many texts were written.
    GenEquationList primary;
    primary.room = 2 * std::size_t(count);
    GetOtherValueEquations(&primary);
    if (!m_problem->UsesSecondaryOperator())
        return TakeEquations(&primary, nullptr, count, out);
    GenEquationList inverse;
    inverse.room = 2 * std::size_t(count);
    GetOtherValueInverseEquations(&inverse);
    return TakeEquations(&primary, &inverse, count, out);
}

bool GenMCEquation::Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect,
                             bool unique, const GenAnswerSlots& slots, uint32_t* numCorrect,
                             uint32_t minDistracters, uint32_t preferredTotal,
                             uint32_t* numDistracters, UtDict* order) {
    *numCorrect = 0;
    *numDistracters = 0;
    // A new problem has another value, so the related triple of the last question must not be used
    // again.
    m_relatedSearched = false;
    m_relatedFound = false;
    if (!m_problem->PickProblem(unique))
        return false;
    m_target = ResolveTarget(m_problem->GetTargetType());
    UtKeyId blank = K("C");
    // The blank moves into the equation only for an equation target with "AorB", with an even
    // chance for each side. In all other cases it stays at C, so the answer is the value of the
    // expression.
    if (m_target == K("Equation") && m_problem->GetBlankAt() == K("AorB"))
        blank = UtRand() % 2 == 0 ? K("B") : K("A");
    // The position has to be set before WriteQuestion, IsBlankAmbiguous and the value methods, as
    // they all read it from the problem.
    m_problem->SetBlankPosition(blank);
    WriteQuestion(question);
    // The question text has already been written here, as it has on the later false returns, so a
    // caller has to go by the result and not by the text.
    if (IsBlankAmbiguous())
        return false;

    const AnswerKinds kinds = KindsOf(m_problem->GetAnswerType());
    // In an equality, an answer of the same kind as the question would just repeat it: 7 for the
    // question "7 = ". That kind is left out of both answers and distracters.
    const bool numbers = kinds.numbers && !(m_equality && m_target == K("Number"));
    const bool expanded = kinds.expanded && !(m_equality && m_target == K("Expanded Form"));

    // Correct answers, each kind its share, the last kind what is missing.
    const uint32_t wantedCorrect = std::min(preferredCorrect, slots.correctRoom);
    // The divisor is the number of kinds in the type, even if one was left out above. Take three
    // kinds, 6 wanted and an equality that asks for a number: share is 2, numbers are skipped, the
    // expanded form gives its single value and equations are asked for the other 5.
    uint32_t share = wantedCorrect / kinds.count;
    // The vector has at least one element because values[0] is read for the distracters even if no
    // correct answer was wanted; it is 0 when no numeric answer was made.
    std::vector<int32_t> values(std::max<std::size_t>(wantedCorrect, 1));
    uint32_t made = 0;
    if (numbers)
        made += GetCorrectValues(share, GenTextKind::Number, slots.correct, values.data());
    if (expanded)
        made +=
            GetCorrectValues(kinds.equations ? share : wantedCorrect - made,
                             GenTextKind::ExpandedForm, slots.correct + made, values.data() + made);
    if (kinds.equations)
        made += GetEquationAnswers(wantedCorrect - made, slots.correct + made);
    *numCorrect = made;
    // numCorrect keeps the count made even though the question is given up.
    if (made < minCorrect)
        return false;

    // Distracters up to the preferred total, in the same kinds and shares.
    if (made < preferredTotal) {
        const uint32_t wanted = std::min(preferredTotal - made, slots.distracterRoom);
        // Above the limit no distracters are made at all, not even up to the limit. The question
        // then passes only if minDistracters is 0.
        if (preferredTotal - made > GEN_MAX_DISTRACTERS) {
            UtDebugPrint("GenMCEquation::Generate - %u distracters asked, at most %u\n",
                         preferredTotal - made, GEN_MAX_DISTRACTERS);
        } else {
            // An order is kept only for a single correct answer and one numeric kind. Several
            // correct answers, or numbers mixed with equations, have no single place in a
            // sequence, so the methods get null.
            UtDict* kept = made == 1 && HasAnswerSequence() ? order : nullptr;
            share = wanted / kinds.count;
            std::vector<int32_t> wrong(std::max<std::size_t>(wanted, 1));
            uint32_t d = 0;
            if (numbers)
                d += GetDistracterValues(share, GenTextKind::Number, slots.distracters,
                                         wrong.data(), kept, values[0]);
            if (expanded)
                d += GetDistracterValues(kinds.equations ? share : wanted - d,
                                         GenTextKind::ExpandedForm, slots.distracters + d,
                                         wrong.data() + d, kept, values[0]);
            if (kinds.equations)
                d += GetEquationDistracters(wanted - d, slots.distracters + d);
            *numDistracters = d;
        }
    }
    if (*numDistracters < minDistracters)
        return false;
    // Recorded only after all checks have passed, so a question that was given up leaves the last
    // picked problem as it was.
    GenSetLastProblemPicked(m_problem->GetCurrentProblem());
    return true;
}

// --- The classes ------------------------------------------------------------------------

GenMCAddEquation::GenMCAddEquation(GenAddProblem* problem)
    : GenMCAddEquation(problem, true, true) {}
// The flags are equality and allowEqual: true and true for "=", false and false for the strict
// comparisons, false and true for the inclusive ones. The "less than" and "greater than" classes
// pass the same flags, so the direction comes from the comparison given to the problem in Setup.
GenMCAddEquation::GenMCAddEquation(GenAddProblem* problem, bool equality, bool allowEqual)
    : GenMCEquation(problem, K("Subtract"), equality, allowEqual) {}
GenMCAddLTEquation::GenMCAddLTEquation(GenAddProblem* problem)
    : GenMCAddEquation(problem, false, false) {}
GenMCAddLTEqEquation::GenMCAddLTEqEquation(GenAddProblem* problem)
    : GenMCAddEquation(problem, false, true) {}
GenMCAddGTEquation::GenMCAddGTEquation(GenAddProblem* problem)
    : GenMCAddEquation(problem, false, false) {}
GenMCAddGTEqEquation::GenMCAddGTEqEquation(GenAddProblem* problem)
    : GenMCAddEquation(problem, false, true) {}

// Subtraction: the same-value equations of the shown subtraction are its
// neighbours (r - b for other b), the inverse ones additions to A.
GenMCSubEquation::GenMCSubEquation(GenSubProblem* problem)
    : GenMCEquation(problem, K("Add"), true, true) {}

void GenMCSubEquation::GetSameValueEquations(bool includeBase, GenEquationList* out) {
    // For 7 - 4, held as 3, 4, 7, a neighbour keeps a = 3 and changes b: 3, 5, 8 is shown as "8 -
    // 5" and is worth 3 as well.
    out->shownOperator = K("Subtract");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenNeighbourPairs(GenSearchSpaceOf(*m_problem, false), base, includeBase, out);
}

void GenMCSubEquation::GetOtherValueEquations(GenEquationList* out) {
    out->shownOperator = K("Subtract");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenOtherValuePairs(GenSearchSpaceOf(*m_problem, false), base, true, out);
}

// The shown subtraction is worth A, and an addition is worth the r of its triple. For 7 - 4 the
// related triple therefore has the result 3, such as 1 + 2, and A is the value to look for.
bool GenMCSubEquation::FindRelatedTriple(GenTriple* out) {
    return GenRelatedSubTriple(GenSearchSpaceOf(*m_problem, false), m_problem->GetA(), out);
}

void GenMCSubEquation::GetSameValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Add");
    if (!m_relatedSearched) {
        m_relatedSearched = true;
        m_relatedFound = FindRelatedTriple(&m_related);
    }
    // The related triple is an addition with the wanted result, so its same-value pairs serve
    // here, where the addition class needs neighbours. It is no repeat of the question's triple,
    // so it may be in the list itself.
    if (m_relatedFound)
        GenSameValuePairs(GenSearchSpaceOf(*m_problem, false), m_related, true, out);
}

void GenMCSubEquation::GetOtherValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Add");
    // The false passed on matches the "Add" set above, as true goes with the subtractions; the two
    // have to be changed together.
    if (m_relatedFound)
        GenOtherValuePairs(GenSearchSpaceOf(*m_problem, false), m_related, false, out);
}

GenMCMulEquation::GenMCMulEquation(GenMulProblem* problem)
    : GenMCEquation(problem, K("Divide"), true, true) {}

// In "0 x __ = 0" any number fits, so there would be no wrong answer. Generate gives such a
// question up. A zero on the side of the blank does no harm, as the other factor still fixes it.
bool GenMCMulEquation::IsBlankAmbiguous() {
    const UtKeyId blank = m_problem->GetBlankPosition();
    return (blank == K("B") && m_problem->GetA() == 0) ||
           (blank == K("A") && m_problem->GetB() == 0);
}

void GenMCMulEquation::GetSameValueEquations(bool includeBase, GenEquationList* out) {
    out->shownOperator = K("Multiply");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenSameValuePairs(GenSearchSpaceOf(*m_problem, true), base, includeBase, out);
}

void GenMCMulEquation::GetOtherValueEquations(GenEquationList* out) {
    out->shownOperator = K("Multiply");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenOtherValuePairs(GenSearchSpaceOf(*m_problem, true), base, false, out);
}

// A division is worth the a of its triple, so one that equals 3 times 4 needs a = 12, such as 12,
// 2, 24 shown as 24 divided by 2. The problem's C is the value to look for.
bool GenMCMulEquation::FindRelatedTriple(GenTriple* out) {
    return GenRelatedMulTriple(GenSearchSpaceOf(*m_problem, true), m_problem->GetC(), out);
}

void GenMCMulEquation::GetSameValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Divide");
    if (!m_relatedSearched) {
        m_relatedSearched = true;
        m_relatedFound = FindRelatedTriple(&m_related);
    }
    if (m_relatedFound)
        GenNeighbourPairs(GenSearchSpaceOf(*m_problem, true), m_related, true, out);
}

void GenMCMulEquation::GetOtherValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Divide");
    if (m_relatedFound)
        GenOtherValuePairs(GenSearchSpaceOf(*m_problem, true), m_related, true, out);
}

GenMCDivEquation::GenMCDivEquation(GenDivProblem* problem)
    : GenMCEquation(problem, K("Multiply"), true, true) {}

// Zero divided by any other number is 0, so a blank divisor has no single answer when the shown
// result, A, is 0. A blank dividend is no such case: the divisor and the result fix it.
bool GenMCDivEquation::IsBlankAmbiguous() {
    return m_problem->GetBlankPosition() == K("B") && m_problem->GetA() == 0;
}

void GenMCDivEquation::GetSameValueEquations(bool includeBase, GenEquationList* out) {
    out->shownOperator = K("Divide");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    // Neighbours keep the quotient: 12 divided by 4, held as 3, 4, 12, gives 3, 5, 15, shown as 15
    // divided by 5.
    GenNeighbourPairs(GenSearchSpaceOf(*m_problem, true), base, includeBase, out);
}

void GenMCDivEquation::GetOtherValueEquations(GenEquationList* out) {
    out->shownOperator = K("Divide");
    const GenTriple base{m_problem->GetA(), m_problem->GetB(), m_problem->GetC()};
    GenOtherValuePairs(GenSearchSpaceOf(*m_problem, true), base, true, out);
}

// Here the wanted value is the quotient A, so the related triple is a multiplication with that
// result. For 12 divided by 4 that is one with the product 3, such as 1 times 3.
bool GenMCDivEquation::FindRelatedTriple(GenTriple* out) {
    return GenRelatedDivTriple(GenSearchSpaceOf(*m_problem, true), m_problem->GetA(), out);
}

void GenMCDivEquation::GetSameValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Multiply");
    if (!m_relatedSearched) {
        m_relatedSearched = true;
        m_relatedFound = FindRelatedTriple(&m_related);
    }
    if (m_relatedFound)
        GenSameValuePairs(GenSearchSpaceOf(*m_problem, true), m_related, true, out);
}

void GenMCDivEquation::GetOtherValueInverseEquations(GenEquationList* out) {
    out->shownOperator = K("Multiply");
    if (m_relatedFound)
        GenOtherValuePairs(GenSearchSpaceOf(*m_problem, true), m_related, false, out);
}

// --- Making a generator -----------------------------------------------------------------

GenMCEquation* CreateEquationGenerator(UtKeyId op, bool useSecondary, UtKeyId comparison) {
    // With the secondary operator on, half of the additions become subtractions and half of the
    // multiplications divisions, decided once per generator. An operator that starts as "Subtract"
    // or "Divide" is not turned round.
    if (useSecondary && (op == K("Add") || op == K("Multiply")) && UtRand() % 2 != 0)
        op = op == K("Add") ? K("Subtract") : K("Divide");
    if (op == K("Add")) {
        // The comparison chooses a class for additions only; the classes of the other three
        // operators are built as equalities. The caller owns the generator returned, which is null
        // for an unknown operator or comparison.
        if (comparison == K("="))
            return new GenMCAddEquation(new GenAddProblem);
        if (comparison == K("<"))
            return new GenMCAddLTEquation(new GenAddProblem);
        if (comparison == K("LessThanOrEqual"))
            return new GenMCAddLTEqEquation(new GenAddProblem);
        if (comparison == K(">"))
            return new GenMCAddGTEquation(new GenAddProblem);
        if (comparison == K("GreaterThanOrEqual"))
            return new GenMCAddGTEqEquation(new GenAddProblem);
        UtDebugPrint("CreateEquationGenerator - unknown comparison\n");
        return nullptr;
    }
    if (op == K("Subtract"))
        return new GenMCSubEquation(new GenSubProblem);
    if (op == K("Multiply"))
        return new GenMCMulEquation(new GenMulProblem);
    if (op == K("Divide"))
        return new GenMCDivEquation(new GenDivProblem);
    UtDebugPrint("CreateEquationGenerator - unknown operator\n");
    return nullptr;
}

// --- The generator entry ----------------------------------------------------------------

uint32_t EquivalenceGenerate(UtData* content, UtDict* questions, uint32_t /*questionRow*/,
                             uint32_t wanted, bool unique, UtKeyId contentFormat,
                             const CMAnswerCounts* answerCounts, bool /*usesBaseHelp*/,
                             uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                             R0HeapIndex contentHeap) {
    // Opened before the first allocation and, being declared first, closed last, after the
    // generator has been deleted.
    const GenHeapScope heap(contentHeap);
    // The parameters come from the question container as a whole, so the template row passed in
    // makes no difference. Each early return below gives 0 before the row counter is touched, and
    // GetGeneratedContent then goes on to its next template.
    UtData* table = GenGetParamTable(content, questions);
    GenMathParams params;
    if (!ParseMathParams(table, &params)) {
        UtDebugPrint("EquivalenceGenerate - no generator parameters\n");
        return 0;
    }
    if (params.op != K("Add") && params.op != K("Subtract") && params.op != K("Multiply") &&
        params.op != K("Divide")) {
        UtDebugPrint("EquivalenceGenerate - unknown operator\n");
        return 0;
    }
    if (contentFormat != K("MCContent")) {
        UtDebugPrint("EquivalenceGenerate - the content format is not multiple choice\n");
        return 0;
    }
    // The operator can change inside this call, so the class of the generator, and not params.op,
    // tells which operation the questions show.
    std::unique_ptr<GenMCEquation> generator(
        CreateEquationGenerator(params.op, params.useSecondaryOperator != 0, params.comparison));
    if (generator == nullptr)
        return 0;
    // Setup has to succeed before questions are written, as Generate picks its problems from these
    // ranges, steps and types. The secondary operator flag is used twice: above for the choice of
    // class, here to mix inverse equations into the answers.
    if (!generator->GetMathProblem()->Setup(
            params.a, params.b, params.c, params.blankAt, params.targetType, params.answerType,
            params.useSecondaryOperator != 0, params.aStep, params.bStep, params.comparison,
            params.displayCompSymbol != 0, params.compare, params.regrouping)) {
        UtDebugPrint("EquivalenceGenerate - the problem set-up failed\n");
        return 0;
    }
    return WriteMCQuestions(content, questions, wanted, unique, answerCounts, generator.get(),
                            rowCounter, packet, packetContainer);
}
