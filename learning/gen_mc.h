// The multiple-choice question generators: the generator and problem class
// tree, the math parameters, the question writer, the answer order by value,
// numeric distracters near a correct value, the expanded form of a number and
// the process-wide shuffled problem list.
//
// A generator entry (learning/gen_entries.h) makes its generator, hands it to
// WriteMCQuestions, which calls GenMC::Generate up to 10 times per question
// and writes a packet row for each success, and destroys it. A math generator
// owns a problem object (GenMathProblem): the valid operand pairs of two
// ranges, enumerated at set-up, from which it picks one problem per question
// through the shuffled problem list.
//
// All randomness is the engine's generator UtRand (0 .. 32767), reduced with
// %; the shuffled problem list and the B-step multiplier are shared by every
// problem object of the process. Main thread only.
#pragma once

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <vector>

struct CMAnswerCounts;
class UtData;

// The longest shuffled problem list; a problem space with more valid problems
// is thinned by the B-step multiplier until it fits.
constexpr int32_t GEN_MAX_PROBLEMS = 4096;
// Most distracters the equation and fact-family generators make.
constexpr uint32_t GEN_MAX_DISTRACTERS = 40;
// Calls of GenMC::Generate per question before it is left out.
constexpr uint32_t GEN_TRIES_PER_QUESTION = 10;
// Each answer count of an activity is taken as at most this.
constexpr uint32_t GEN_MAX_ANSWER_COUNT = 100;
// Most operand pairs (A values times B values at their steps) a problem
// space may hold, and the largest step.
constexpr int64_t GEN_MAX_OPERAND_PAIRS = 1000000;
constexpr int32_t GEN_MAX_STEP = 32767;
// Content item ids of generated texts: the question's base item is
// GEN_ITEM_ID_BASE + 100 + its number within the call, answer row r is
// GEN_ITEM_ID_BASE + r.
constexpr uint32_t GEN_ITEM_ID_BASE = 0x80000000u;

struct GenRange {
    int32_t begin = 0;
    int32_t end = 0;
};

// The generator parameters of the math generators, as ParseMathParams reads
// them: numbers as signed values, key texts as their key ids.
struct GenMathParams {
    UtKeyId op = 0; // "Operator"; 0 when not given
    GenRange a, b, c, compare;
    int32_t aStep = 1;
    int32_t bStep = 1;
    UtKeyId blankAt;    // "C"
    UtKeyId targetType; // "Equation"
    UtKeyId answerType; // "Number"
    int32_t useSecondaryOperator = 0;
    UtKeyId comparison; // "="
    int32_t displayCompSymbol = 1;
    UtKeyId regrouping; // "RegroupAllow"

    GenMathParams();
};

// Reads the rows of a "tsGenParams" table (each a parameter row: "Parameter",
// "ValueType" and its value) into out, which starts at the defaults. A
// number of another type, or a key text given as a number, leaves the
// default; parameters of other names are ignored. False without a table.
bool ParseMathParams(UtData* params, GenMathParams* out);

// --- Problem spaces -------------------------------------------------------------

// A problem space of two operands and a result (A op B = C) within three
// ranges. Set-up enumerates the valid problems once (at most 4097 are
// counted) and builds the process-wide shuffled list for their count; a pick
// takes the next number of that list.
class GenMathProblem {
  public:
    GenMathProblem(UtKeyId op);
    virtual ~GenMathProblem();

    // Stores the parameters and counts the valid problems. False (traced)
    // when a range runs backwards (the class's check), a step is outside 1 to
    // GEN_MAX_STEP, the A values times the B values pass
    // GEN_MAX_OPERAND_PAIRS, no problem is valid, or more than
    // GEN_MAX_PROBLEMS stay valid when one B value per A is left.
    virtual bool Setup(GenRange a, GenRange b, GenRange c, UtKeyId blankAt, UtKeyId targetType,
                       UtKeyId answerType, bool useSecondary, int32_t aStep, int32_t bStep,
                       UtKeyId comparison, bool displaySymbol, GenRange compare,
                       UtKeyId regrouping);
    // Enumerates the valid problems in order until limit are counted; the
    // current A, B and C are left at the last one counted. Returns the count.
    virtual int32_t CountProblems(int32_t limit) = 0;

    // Makes the problem of the next number of the shuffled list current. With
    // unique set, the value at the blank position must not have been used by
    // this object before (it is then remembered); numbers are taken until
    // one gives a new value. False before a set-up, or when no number of the
    // list gives a new value (the pick's first problem is current then).
    bool PickProblem(bool unique);

    int32_t GetProblemCount() const { return m_problemCount; }
    int32_t GetCurrentProblem() const { return m_currentProblem; }
    int32_t GetA() const { return m_a; }
    int32_t GetB() const { return m_b; }
    int32_t GetC() const { return m_c; }
    UtKeyId GetOperator() const { return m_operator; }
    UtKeyId GetRegrouping() const { return m_regrouping; }
    UtKeyId GetBlankAt() const { return m_blankAt; }
    UtKeyId GetTargetType() const { return m_targetType; }
    UtKeyId GetAnswerType() const { return m_answerType; }
    bool UsesSecondaryOperator() const { return m_useSecondary; }
    UtKeyId GetComparison() const { return m_comparison; }
    bool DisplaysCompSymbol() const { return m_displaySymbol; }
    int32_t GetAStep() const { return m_aStep; }
    int32_t GetBStep() const { return m_bStep; }
    GenRange GetARange() const { return m_aRange; }
    GenRange GetBRange() const { return m_bRange; }
    GenRange GetCRange() const { return m_cRange; }
    GenRange GetCompareRange() const { return m_compareRange; }
    // The blank position of the current question: the key id of "C", "A" or
    // "B".
    UtKeyId GetBlankPosition() const { return m_blankPosition; }
    void SetBlankPosition(UtKeyId position) { m_blankPosition = position; }

  protected:
    // For CountProblems: the first A and B values of the loops (the range
    // begins raised to a multiple of their steps) and the B step of the
    // enumeration (the B step times the process-wide multiplier).
    virtual int64_t FirstA() const;
    virtual int64_t FirstB() const;
    int64_t EnumerationBStep() const;
    // For CountProblems: counts the valid problem (a, b, c), makes it current
    // and keeps it. False once the limit is reached.
    bool Accept(int32_t a, int32_t b, int32_t c);
    // Starts an enumeration up to limit.
    void BeginCount(int32_t limit);
    int32_t CountSoFar() const { return m_counted; }

    int32_t m_problemCount = 0;
    uint16_t m_aStep = 1;
    uint16_t m_bStep = 1;
    int32_t m_currentProblem = -1;
    UtKeyId m_regrouping;
    UtKeyId m_blankAt;
    UtKeyId m_targetType;
    UtKeyId m_answerType;
    bool m_useSecondary = false;
    GenRange m_aRange, m_bRange, m_cRange, m_compareRange;
    int32_t m_a = 0, m_b = 0, m_c = 0;
    UtKeyId m_blankPosition;
    UtKeyId m_operator;
    UtKeyId m_comparison;
    bool m_displaySymbol = true;
    UtDict m_usedValues;

  private:
    struct Triple {
        int32_t a, b, c;
    };
    std::vector<Triple> m_found; // the problems counted by the last enumeration
    int32_t m_limit = 0;
    int32_t m_counted = 0;
};

// The shuffled problem list: the entry at the read position, advanced; past
// the last entry the list is shuffled again first. GEN_NO_PROBLEM without a list.
constexpr int32_t GEN_NO_PROBLEM = -1;
int32_t GetNextProblemNumber();
// The count the list was built for (0 without one) and the B-step multiplier.
int32_t GenGetShuffledListCount();
uint32_t GenGetBStepMultiplier();
// The problem number of the last successful question.
int32_t GenGetLastProblemPicked();
void GenSetLastProblemPicked(int32_t number);
// Forgets the list and sets the multiplier back to 1 (a fresh process).
void GenResetProblemList();

// The smallest multiple of step not below value, and the largest not above.
int64_t GenRaiseToMultiple(int64_t value, int64_t step);
int64_t GenLowerToMultiple(int64_t value, int64_t step);
// Whether adding a and b carries from one digit to the next under the
// regrouping rule (ones digits compared while either value is above 10).
bool GenHasCarry(int64_t a, int64_t b);
// Whether the regrouping key ("RegroupAllow", "RegroupNo", "RegroupOnly")
// allows the pair.
bool GenRegroupingAllows(UtKeyId regrouping, int64_t a, int64_t b);

// --- Generators -------------------------------------------------------------------

// The answers one GenMC::Generate call may write: room for the preferred
// number of correct answers, and for the larger of the minimum distracters
// and preferred total - minimum correct.
struct GenAnswerSlots {
    UtString* correct;
    uint32_t correctRoom;
    UtString* distracters;
    uint32_t distracterRoom;
};

class GenMC {
  public:
    GenMC() = default;
    GenMC(const GenMC&) = delete;
    GenMC& operator=(const GenMC&) = delete;
    virtual ~GenMC();
    virtual int32_t GetProblemCount() = 0;
    virtual bool HasAnswerSequence() = 0;
    // Makes one question: its text, between minCorrect and preferredCorrect
    // correct answers and distracters up to preferredTotal answers in all
    // (at least minDistracters), within the rooms of the slots. With an order
    // given and exactly one correct answer of a generator with an answer
    // sequence, the order of the answers by value goes into it (entry 0 the
    // correct answer, 1 + i distracter i). False when the minimums cannot be
    // met.
    virtual bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect,
                          bool unique, const GenAnswerSlots& slots, uint32_t* numCorrect,
                          uint32_t minDistracters, uint32_t preferredTotal,
                          uint32_t* numDistracters, UtDict* order) = 0;

    // Picks a problem of the problem object (without the unique rule): its
    // A, B and C (A op B = C) and the operator key. False without a problem
    // object that was set up.
    bool GetProblem(int32_t* a, int32_t* b, int32_t* c, UtKeyId* op);
    GenMathProblem* GetMathProblem() { return m_problem; }
    UtKeyId GetSecondaryOperator() const { return m_secondaryOperator; }

  protected:
    GenMathProblem* m_problem = nullptr; // owned by GenMCMath
    UtKeyId m_secondaryOperator = 0;
};

class GenMCMath : public GenMC {
  public:
    // Takes the problem object.
    GenMCMath(GenMathProblem* problem, UtKeyId secondaryOperator);
    ~GenMCMath() override;
    int32_t GetProblemCount() override;
    bool HasAnswerSequence() override { return false; }
};

// The address of a question as a content row holds it: "SubLevelID" and
// "Level" when their columns are unsigned, and "SkillAddress" (empty unless it
// is a string). Generators that write their own packet rows copy it into each.
struct GenQuestionAddress {
    bool hasSubLevel = false;
    bool hasLevel = false;
    uint32_t subLevel = 0;
    uint32_t level = 0;
    UtString skill;
};
GenQuestionAddress GenReadQuestionAddress(UtData* content, UtDict* questions, int32_t row);
// Writes "SubLevelID" and "Level" when the address holds them, and
// "SkillAddress" always, into the packet row.
void GenWriteQuestionAddress(const GenQuestionAddress& address, UtData* packet,
                             UtDict* packetContainer, int32_t row);

// Writes up to wanted questions of the generator as rows of the packet's
// container at the row counter (which goes up by one per row): "AnswerSequence",
// "SubLevelID", "Level" and "SkillAddress" copied from row 0 of the content
// container, "tsBase" (the question text) and "tsAnswers" (the correct answers
// first, then the distracters; "SequenceNum" when the order is kept). Null
// answer counts are the defaults. Returns the number written.
uint32_t WriteMCQuestions(UtData* content, UtDict* questions, uint32_t wanted, bool unique,
                          const CMAnswerCounts* answerCounts, GenMC* generator,
                          uint32_t* rowCounter, UtData* packet, UtDict* packetContainer);

// Ranks the values by size: entry 0 is the correct value, entries 1 .. count
// the values; the smallest gets rank 1. A value equal to one ranked already
// gets no rank. Ranks go into out (cleared first) as unsigned values keyed
// by entry number.
void AssignAnswerOrder(int32_t correct, uint32_t count, const int32_t* values, UtDict* out);

// Up to count values near the correct value within [low, high]: first values
// with the last non-zero digit moved, then random values of [low, high).
// None when low equals high. Returns the number written to out.
uint32_t GetNumericDistracters(int32_t correct, GenRange range, uint32_t count, int32_t* out);

// The expanded form: 340 gives "300 + 40", 305 "300 + 00 + 5", -340
// "-300 + 40".
void FormatExpandedForm(int32_t value, UtString* out);

// The symbol text of an operator or comparison key (the content manager's
// table), appended to out; nothing for an unknown key or without a table.
void GenAppendSymbol(UtKeyId key, UtString* out);

// The heap the generators allocate from during one entry call: made
// current on construction, the previous heap restored on destruction.
class GenHeapScope {
  public:
    explicit GenHeapScope(R0HeapIndex heap);
    ~GenHeapScope();
    GenHeapScope(const GenHeapScope&) = delete;
    GenHeapScope& operator=(const GenHeapScope&) = delete;

  private:
    R0HeapIndex m_saved;
};

// The parameter table of row 0 of a "tsGenQuestions" container, or null.
UtData* GenGetParamTable(UtData* content, UtDict* questions);
