// The problem spaces of the four operations. A problem is always A + B = C
// or A x B = C; subtraction and division reuse the triples and show them as
// C - B = A and C / B = A. Each counts the operand pairs of the A and B
// ranges at their steps (the B step times the process-wide multiplier) whose
// result lies in the C range.
#pragma once

#include "learning/gen_mc.h"

#include <cstdint>

class GenAddProblem : public GenMathProblem {
  public:
    GenAddProblem();
    // Fails when the A, B or C range runs backwards, then as the base.
    bool Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
               UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
               UtKeyId comparison, bool displaySymbol, GenRange compare,
               UtKeyId regrouping) override;
    // A + B = C within the C range and allowed by the regrouping rule.
    int32_t CountProblems(int32_t limit) override;

  protected:
    explicit GenAddProblem(UtKeyId op);
};

class GenSubProblem : public GenAddProblem {
  public:
    GenSubProblem();
};

class GenMulProblem : public GenMathProblem {
  public:
    GenMulProblem();
    bool Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
               UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
               UtKeyId comparison, bool displaySymbol, GenRange compare,
               UtKeyId regrouping) override;
    // A x B = C within the C range; the regrouping setting does not apply.
    int32_t CountProblems(int32_t limit) override;

  protected:
    explicit GenMulProblem(UtKeyId op);
};

class GenDivProblem : public GenMulProblem {
  public:
    GenDivProblem();

  protected:
    // A B range that begins at 0 begins at the B step: no division by 0.
    int64_t FirstB() const override;
};
