// The number-sense generators: fact families (which equations belong to the
// family of three numbers), odd and even, rounding, expanded form (a number
// and its words in thousands, hundreds, tens and ones) and place value
// (which numbers hold a digit at a place). Each makes multiple-choice
// questions for WriteMCQuestions.
//
// Every draw is bounded: a range that cannot give what is asked fails the
// attempt at once instead of drawing forever.
#pragma once

#include "learning/gen_mc.h"

#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <set>
#include <vector>

class UtData;

// The number parameters, as ParseNumberParams reads them.
struct GenNumberParams {
    GenRange range;      // "NumRangeBegin", "NumRangeEnd"
    int32_t place = 0;   // "Place"
    int32_t roundTo = 0; // "RoundTo"
    UtKeyId base = 0;    // "Base" (key text); 0 when not given
};

// Reads the rows of a "tsGenParams" table into out (numbers given as another
// type, or a key given as a number, leave the default; other names are
// ignored). False without a table.
bool ParseNumberParams(UtData* params, GenNumberParams* out);

// The words of a number: 347 gives "3 hundreds 4 tens 7 ones", 1010 "1
// thousand 0 hundreds 1 ten 0 ones", 5 "0 tens 5 ones". A negative number or
// one of five or more digits gives an empty text (traced).
void FormatExpandedWords(int32_t value, UtString* out);

// --- Fact families ------------------------------------------------------------------

class GenMCFactFamily : public GenMCMath {
  public:
    GenMCFactFamily(GenMathProblem* problem, UtKeyId secondaryOperator);
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;
    // The equations of the current problem's family, in order.
    virtual void GetFamilyEquations(std::vector<UtString>* out) = 0;
    // Equations of the current numbers that are not of the family, in order.
    virtual void GetFamilyDistracters(std::vector<UtString>* out) = 0;

  protected:
    // A picked problem the family can use.
    virtual bool Usable() const { return true; }
};

class GenMCAddFactFamily : public GenMCFactFamily {
  public:
    GenMCAddFactFamily();
    void GetFamilyEquations(std::vector<UtString>* out) override;
    void GetFamilyDistracters(std::vector<UtString>* out) override;
};

class GenMCMulFactFamily : public GenMCFactFamily {
  public:
    GenMCMulFactFamily();
    void GetFamilyEquations(std::vector<UtString>* out) override;
    void GetFamilyDistracters(std::vector<UtString>* out) override;

  protected:
    // A family of a product 0 has no division: picked again.
    bool Usable() const override;
};

// Most distracters a fact family is asked for; more gives none.
constexpr uint32_t GEN_MAX_FAMILY_DISTRACTERS = 39;

// --- Number generators ----------------------------------------------------------------

// The base of the number generators: no problem object, answers ordered by
// value.
class GenNumberMC : public GenMC {
  public:
    int32_t GetProblemCount() override { return 0; }
    bool HasAnswerSequence() override { return true; }
};

// "odd" or "even": which numbers of [begin, end) have that parity. The kind
// is "Odd", "Even" or (any other key) "Mixed".
class GenOddEvenMC : public GenNumberMC {
  public:
    GenOddEvenMC(GenRange range, UtKeyId kind);
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;

  private:
    // Up to count different numbers of [begin, end) of the parity (0 even,
    // 1 odd) in tries draws.
    std::vector<int32_t> Draw(int32_t parity, uint32_t count, uint32_t tries) const;

    GenRange m_range;
    UtKeyId m_kind;
};

// A number of [begin, end) that is not a multiple of the unit, and its
// value rounded to the unit.
class GenRoundingMC : public GenNumberMC {
  public:
    GenRoundingMC(GenRange range, int32_t roundTo);
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;

  private:
    GenRange m_range;
    int32_t m_roundTo;
};

// A number and its words; the base is "Numeric" (the number asked, words as
// answers), "Expanded" (the words asked) or (any other key) "Mixed".
class GenExpFormMC : public GenNumberMC {
  public:
    GenExpFormMC(GenRange range, UtKeyId base);
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;

  private:
    GenRange m_range;
    UtKeyId m_base;
    std::set<int32_t> m_used; // the numbers asked in this run (unique flag)
};

// A digit, and the numbers of the range that hold it at the place.
class GenPlaceValueMC : public GenNumberMC {
  public:
    // The place is one of 1, 10, 100 ... below the range end.
    GenPlaceValueMC(GenRange range, int32_t place);
    bool Generate(UtString* question, uint32_t preferredCorrect, uint32_t minCorrect, bool unique,
                  const GenAnswerSlots& slots, uint32_t* numCorrect, uint32_t minDistracters,
                  uint32_t preferredTotal, uint32_t* numDistracters, UtDict* order) override;
    // The number of places 1, 10, 100 ... below the end.
    static int32_t CountPlaces(int32_t end);

  private:
    GenRange m_range;
    int32_t m_placeIndex = 0; // the asked place: 0 ones, 1 tens ...
    int32_t m_places = 0;
    std::vector<std::vector<int32_t>> m_digits; // per place, the ten digits shuffled
};
