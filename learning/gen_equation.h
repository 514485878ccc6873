// The equation generators of the content types "Whole Number Equation" and
// "Equivalents" (problem spaces: learning/gen_math_problems.h). An equation
// generator picks a problem per question and writes it as an equation with a
// blank, a number or an expanded form; its answers are numbers, expanded
// forms or other equations of the same value (distracters: of other values).
//
// For an activity's single equation: CreateEquationGenerator, then
// GenMathProblem::Setup on its GetMathProblem(), then GenMC::GetProblem.
#pragma once

#include "learning/gen_math_problems.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One equation of the searches: a op b = r.
struct GenTriple {
    int32_t a, b, r;
    bool operator==(const GenTriple& other) const {
        return a == other.a && b == other.b && r == other.r;
    }
};

// A list of found equations with its room and the operator they are shown
// with (a "Subtract" or "Divide" triple (a, b, r) reads r, the symbol, b).
struct GenEquationList {
    std::vector<GenTriple> triples;
    std::size_t room = 0;
    UtKeyId shownOperator = 0;

    bool Full() const { return triples.size() >= room; }
    bool Has(const GenTriple& t) const;
};

// How a value answer is written.
enum class GenTextKind { Number, ExpandedForm };

class GenMCEquation : public GenMCMath {
  public:
    // Takes the problem object.
    GenMCEquation(GenMathProblem* problem, UtKeyId secondaryOperator, bool equality,
                  bool allowEqual);

    // True for the answer types "Number" and "Expanded Form".
    bool HasAnswerSequence() override;
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;

    // Whether the blank of the current question has more than one answer.
    virtual bool IsBlankAmbiguous();
    // The four equation searches of the class into out (its room set by the
    // caller); includeBase puts the base equation first.
    virtual void GetSameValueEquations(bool includeBase, GenEquationList* out);
    virtual void GetOtherValueEquations(GenEquationList* out);
    // Nothing when no related triple is found; the other-value form only
    // after the same-value form found one for this question.
    virtual void GetSameValueInverseEquations(GenEquationList* out);
    virtual void GetOtherValueInverseEquations(GenEquationList* out);
    // Up to count correct values of the blank, written as the kind into out;
    // their values into values. Returns the number written.
    virtual uint32_t GetCorrectValues(uint32_t count, GenTextKind kind, UtString* out,
                                      int32_t* values);
    // Up to count distracter values near the blank's value; with an order,
    // the order of correct (the one correct answer) and the values made.
    virtual uint32_t GetDistracterValues(uint32_t count, GenTextKind kind, UtString* out,
                                         int32_t* values, UtDict* order, int32_t correct);

    // Equation answers and distracters written as equation texts.
    uint32_t GetEquationAnswers(uint32_t count, UtString* out);
    uint32_t GetEquationDistracters(uint32_t count, UtString* out);

    // The target type of the current question ("Equation", "Number" or
    // "Expanded Form") after resolution.
    UtKeyId GetResolvedTarget() const { return m_target; }

  protected:
    // The problem seen as shown: the whole value (C, or A for subtraction
    // and division), the first operand (A, or C) and the blank's value.
    bool ShowsInverse() const;
    int32_t WholeValue() const;
    int32_t FirstValue() const;
    int32_t BlankValue() const;
    // Whether the class's comparison is "<"-like or ">"-like.
    bool IsLessThan() const;
    bool IsGreaterThan() const;
    // The question text of the current problem.
    void WriteQuestion(UtString* out);
    // Finds the related triple once per question (for the inverse lists).
    virtual bool FindRelatedTriple(GenTriple* out);

    bool m_relatedSearched = false;
    bool m_relatedFound = false;
    GenTriple m_related{0, 0, 0};
    bool m_equality;
    bool m_allowEqual;
    UtKeyId m_target = 0;
};

// The addition classes: "=", "<", "LessThanOrEqual", ">",
// "GreaterThanOrEqual".
class GenMCAddEquation : public GenMCEquation {
  public:
    explicit GenMCAddEquation(GenAddProblem* problem);

  protected:
    GenMCAddEquation(GenAddProblem* problem, bool equality, bool allowEqual);
};
class GenMCAddLTEquation : public GenMCAddEquation {
  public:
    explicit GenMCAddLTEquation(GenAddProblem* problem);
};
class GenMCAddLTEqEquation : public GenMCAddEquation {
  public:
    explicit GenMCAddLTEqEquation(GenAddProblem* problem);
};
class GenMCAddGTEquation : public GenMCAddEquation {
  public:
    explicit GenMCAddGTEquation(GenAddProblem* problem);
};
class GenMCAddGTEqEquation : public GenMCAddEquation {
  public:
    explicit GenMCAddGTEqEquation(GenAddProblem* problem);
};

class GenMCSubEquation : public GenMCEquation {
  public:
    explicit GenMCSubEquation(GenSubProblem* problem);
    void GetSameValueEquations(bool includeBase, GenEquationList* out) override;
    void GetOtherValueEquations(GenEquationList* out) override;
    void GetSameValueInverseEquations(GenEquationList* out) override;
    void GetOtherValueInverseEquations(GenEquationList* out) override;

  protected:
    bool FindRelatedTriple(GenTriple* out) override;
};

class GenMCMulEquation : public GenMCEquation {
  public:
    explicit GenMCMulEquation(GenMulProblem* problem);
    bool IsBlankAmbiguous() override;
    void GetSameValueEquations(bool includeBase, GenEquationList* out) override;
    void GetOtherValueEquations(GenEquationList* out) override;
    void GetSameValueInverseEquations(GenEquationList* out) override;
    void GetOtherValueInverseEquations(GenEquationList* out) override;

  protected:
    bool FindRelatedTriple(GenTriple* out) override;
};

class GenMCDivEquation : public GenMCEquation {
  public:
    explicit GenMCDivEquation(GenDivProblem* problem);
    bool IsBlankAmbiguous() override;
    void GetSameValueEquations(bool includeBase, GenEquationList* out) override;
    void GetOtherValueEquations(GenEquationList* out) override;
    void GetSameValueInverseEquations(GenEquationList* out) override;
    void GetOtherValueInverseEquations(GenEquationList* out) override;

  protected:
    bool FindRelatedTriple(GenTriple* out) override;
};

// The equation generator of an operator key ("Add", "Subtract", "Multiply",
// "Divide") with its problem object; with useSecondary "Add" becomes
// "Subtract" and "Multiply" "Divide" when UtRand() is odd. "Add" takes its
// class from the comparison key ("=", "<", "LessThanOrEqual", ">",
// "GreaterThanOrEqual"); another comparison, or another operator, gives null.
GenMCEquation* CreateEquationGenerator(UtKeyId op, bool useSecondary, UtKeyId comparison);

// --- Equation searches (gen_equation_search.cpp) ------------------------------

// The problem space a search works in.
struct GenSearchSpace {
    GenRange a, b, c;
    int64_t aStep = 1, bStep = 1;
    bool multiply = false;
    UtKeyId regrouping = 0;
};
GenSearchSpace GenSearchSpaceOf(const GenMathProblem& problem, bool multiply);

// Each appends to out until it is full. Addition searches need equal steps
// (else a trace and nothing).
void GenSameValuePairs(const GenSearchSpace& space, GenTriple base, bool includeBase,
                       GenEquationList* out);
void GenNeighbourPairs(const GenSearchSpace& space, GenTriple base, bool includeBase,
                       GenEquationList* out);
void GenOtherValuePairs(const GenSearchSpace& space, GenTriple base, bool inverseVariant,
                        GenEquationList* out);
// Related triples: (C, m, C + m), (x, y, A) with x + y = A, (C, h, C x h) and
// (x, y, A) with x x y = A. False when none exists.
bool GenRelatedAddTriple(const GenSearchSpace& space, int32_t c, GenTriple* out);
bool GenRelatedSubTriple(const GenSearchSpace& space, int32_t a, GenTriple* out);
bool GenRelatedMulTriple(const GenSearchSpace& space, int32_t c, GenTriple* out);
bool GenRelatedDivTriple(const GenSearchSpace& space, int32_t a, GenTriple* out);
// Shuffles a found list: two entries swapped half the time, three with
// entries 1 and 2 swapped, four with entry 2 swapped with 0 or 1, more with
// as many swaps of two different positions.
void GenShuffleTriples(std::vector<GenTriple>* triples);
