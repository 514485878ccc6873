// The multiple-choice generator framework: parameters, the question writer,
// the answer order, numeric distracters and the expanded form.
#include "learning/gen_mc.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// A row value read as unsigned whether stored signed or unsigned.
bool ReadU32(UtData* data, UtDict* container, const char* name, int32_t row, uint32_t* out) {
    const uint32_t type = data->GetValueType(container, K(name));
    if (type == UT_TYPE_ULONG) {
        if (const uint32_t* value = UtDataGetU32Ptr(data, container, K(name), row)) {
            *out = *value;
            return true;
        }
    } else if (type == UT_TYPE_SLONG) {
        if (const int32_t* value = UtDataGetS32Ptr(data, container, K(name), row)) {
            *out = uint32_t(*value);
            return true;
        }
    }
    // On false, out keeps its old value, so callers set a default first or test the result.
    return false;
}

uint32_t AtMost100(uint32_t count) {
    return std::min(count, GEN_MAX_ANSWER_COUNT);
}

} // namespace

// --- Parameters -------------------------------------------------------------------

GenMathParams::GenMathParams()
    : blankAt(K("C")), targetType(K("Equation")), answerType(K("Number")), comparison(K("=")),
      regrouping(K("RegroupAllow")) {}

// Each row gives one name and value, stored in the field paired with that name. An unknown name or
// a value of the wrong type changes nothing, so defaults survive, and when a name comes twice the
// later row wins. True means only that both pointers were given.
bool ParseMathParams(UtData* params, GenMathParams* out) {
    if (params == nullptr || out == nullptr)
        return false;
    const uint32_t rows = params->GetRowCount(nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        CMParam param(params, nullptr, r);
        const UtKeyId name = UtDictKeyFromString(param.GetName());
        const UtVariant& value = param.GetValue();
        const bool isNumber = value.GetType() == UT_TYPE_SLONG;
        const bool isText = value.GetType() == UT_TYPE_STRING;
        const int32_t number = isNumber ? value.GetS32Const() : 0;
        const UtKeyId key = isText ? UtDictKeyFromString(value.GetUtString()) : 0;
        struct NumberField {
            const char* name;
            int32_t* field;
        };
        // The two tables pair a parameter name with the field it fills: signed numbers go through
        // this one, strings turned into keys through the next. A new parameter needs an entry in
        // the table of its type.
        const NumberField numbers[] = {
            {"ARangeBegin", &out->a.begin},
            {"ARangeEnd", &out->a.end},
            {"BRangeBegin", &out->b.begin},
            {"BRangeEnd", &out->b.end},
            {"CRangeBegin", &out->c.begin},
            {"CRangeEnd", &out->c.end},
            {"AStep", &out->aStep},
            {"BStep", &out->bStep},
            {"UseSecondaryOperator", &out->useSecondaryOperator},
            {"DisplayCompSymbol", &out->displayCompSymbol},
            {"CompareRangeBegin", &out->compare.begin},
            {"CompareRangeEnd", &out->compare.end},
        };
        struct KeyField {
            const char* name;
            UtKeyId* field;
        };
        const KeyField keys[] = {
            {"Operator", &out->op},           {"BlankAt", &out->blankAt},
            {"TargetType", &out->targetType}, {"AnswerType", &out->answerType},
            {"Comparison", &out->comparison}, {"Regrouping", &out->regrouping},
        };
        for (const NumberField& f : numbers)
            if (name == K(f.name) && isNumber)
                *f.field = number;
        for (const KeyField& f : keys)
            if (name == K(f.name) && isText)
                *f.field = key;
    }
    return true;
}

// Uses row 0 whichever question is being made. A column of another type gives null, for which
// ParseMathParams returns false.
UtData* GenGetParamTable(UtData* content, UtDict* questions) {
    if (content == nullptr || content->GetValueType(questions, K("tsGenParams")) != UT_TYPE_UTDATA)
        return nullptr;
    return UtDataGetDataPtr(content, questions, K("tsGenParams"), 0);
}

// --- Heap ---------------------------------------------------------------------------

GenHeapScope::GenHeapScope(R0HeapIndex heap) : m_saved(R0MemGetCurrentHeap()) {
    // m_saved is filled in the initializer list, before this switch; reading it afterwards would
    // save the new heap instead of the old one.
    R0MemSetCurrentHeap(heap);
}

GenHeapScope::~GenHeapScope() {
    R0MemSetCurrentHeap(m_saved);
}

// --- Generators ---------------------------------------------------------------------

GenMC::~GenMC() = default;

// Picks a problem, then reads its parts from m_problem, so the getters must follow a successful
// pick. Any output may be null, and on failure none is touched.
bool GenMC::GetProblem(int32_t* a, int32_t* b, int32_t* c, UtKeyId* op) {
    if (m_problem == nullptr || !m_problem->PickProblem(false))
        return false;
    if (a != nullptr)
        *a = m_problem->GetA();
    if (b != nullptr)
        *b = m_problem->GetB();
    if (c != nullptr)
        *c = m_problem->GetC();
    if (op != nullptr)
        *op = m_problem->GetOperator();
    return true;
}

// Takes ownership: the destructor deletes the problem, so it must come from new and have no other
// owner.
GenMCMath::GenMCMath(GenMathProblem* problem, UtKeyId secondaryOperator) {
    m_problem = problem;
    m_secondaryOperator = secondaryOperator;
}

GenMCMath::~GenMCMath() {
    delete m_problem;
}

int32_t GenMCMath::GetProblemCount() {
    return m_problem != nullptr ? m_problem->GetProblemCount() : 0;
}

// --- The question writer -------------------------------------------------------------

namespace {

// One generated text as a row of an item table.
void WriteItem(UtData* table, uint32_t row, const UtString& text, uint32_t id) {
    UtDataSetString(table, nullptr, K("Text"), &text, int32_t(row));
    UtDataSetU32(table, nullptr, K("ContentItemID"), &id, int32_t(row));
}

} // namespace

// Reads the fields once so the caller can write them to many question rows. The numbers are taken
// only from ULONG columns, and the has flags tell a missing value from a stored 0.
GenQuestionAddress GenReadQuestionAddress(UtData* content, UtDict* questions, int32_t row) {
    GenQuestionAddress address;
    if (content->GetValueType(questions, K("SubLevelID")) == UT_TYPE_ULONG) {
        if (const uint32_t* value = UtDataGetU32Ptr(content, questions, K("SubLevelID"), row)) {
            address.hasSubLevel = true;
            address.subLevel = *value;
        }
    }
    if (content->GetValueType(questions, K("Level")) == UT_TYPE_ULONG) {
        if (const uint32_t* value = UtDataGetU32Ptr(content, questions, K("Level"), row)) {
            address.hasLevel = true;
            address.level = *value;
        }
    }
    if (content->GetValueType(questions, K("SkillAddress")) == UT_TYPE_STRING) {
        if (const UtString* skill = UtDataGetStringPtr(content, questions, K("SkillAddress"), row))
            address.skill = *skill;
    }
    return address;
}

void GenWriteQuestionAddress(const GenQuestionAddress& address, UtData* packet,
                             UtDict* packetContainer, int32_t row) {
    if (address.hasSubLevel)
        UtDataSetU32(packet, packetContainer, K("SubLevelID"), &address.subLevel, row);
    if (address.hasLevel)
        UtDataSetU32(packet, packetContainer, K("Level"), &address.level, row);
    // Written even when the template had no skill address; the two numbers above are left out in
    // that case.
    UtDataSetString(packet, packetContainer, K("SkillAddress"), &address.skill, row);
}

uint32_t WriteMCQuestions(UtData* content, UtDict* questions, uint32_t wanted, bool unique,
                          const CMAnswerCounts* answerCounts, GenMC* generator,
                          uint32_t* rowCounter, UtData* packet, UtDict* packetContainer) {
    if (content == nullptr || generator == nullptr || rowCounter == nullptr || packet == nullptr)
        return 0;
    const CMAnswerCounts defaults;
    const CMAnswerCounts& counts = answerCounts != nullptr ? *answerCounts : defaults;
    const uint32_t minCorrect = AtMost100(counts.minCorrect);
    const uint32_t minDistracters = AtMost100(counts.minDistractors);
    const uint32_t preferredCorrect = AtMost100(counts.preferredCorrect);
    const uint32_t minTotal = AtMost100(counts.minTotal);
    const uint32_t preferredTotal = AtMost100(counts.preferredTotal);
    // The fewest correct answers leave the most places for distracters, hence minCorrect. With
    // minCorrect 1, minDistracters 2 and preferredTotal 4 the room is max(2, 3) = 3. The
    // comparison keeps the unsigned difference from wrapping.
    const uint32_t distracterRoom =
        std::max(minDistracters, preferredTotal > minCorrect ? preferredTotal - minCorrect : 0);

    uint32_t subLevel = 0, level = 0;
    // The address comes from row 0 and is repeated on each question written. Unlike
    // GenReadQuestionAddress, this also accepts signed columns.
    const bool hasSubLevel = ReadU32(content, questions, "SubLevelID", 0, &subLevel);
    const bool hasLevel = ReadU32(content, questions, "Level", 0, &level);
    const UtString* skillAddress =
        content->GetValueType(questions, K("SkillAddress")) == UT_TYPE_STRING
            ? UtDataGetStringPtr(content, questions, K("SkillAddress"), 0)
            : nullptr;
    const UtString skill = skillAddress != nullptr ? *skillAddress : UtString();

    // The slots keep raw pointers into these vectors, so they must not be resized while the loop
    // runs. The tries share them, so text from an earlier try may remain beyond the current counts
    // and must not be read.
    std::vector<UtString> correct(preferredCorrect);
    std::vector<UtString> distracters(distracterRoom);
    const GenAnswerSlots slots{correct.data(), preferredCorrect, distracters.data(),
                               distracterRoom};
    uint32_t written = 0;
    for (uint32_t q = 0; q < wanted; ++q) {
        UtString question;
        uint32_t numCorrect = 0, numDistracters = 0;
        UtDict order;
        bool made = false;
        for (uint32_t call = 0; call < GEN_TRIES_PER_QUESTION && !made; ++call) {
            question = UtString();
            order.Clear();
            numCorrect = numDistracters = 0;
            // The counts are tested as well as the result, because they index the slot vectors
            // further down and one above its room would read past the end. A question with fewer
            // than minTotal answers counts as a failed try.
            made = generator->Generate(&question, preferredCorrect, minCorrect, unique, slots,
                                       &numCorrect, minDistracters, preferredTotal, &numDistracters,
                                       &order) &&
                   numCorrect <= preferredCorrect && numDistracters <= distracterRoom &&
                   numCorrect + numDistracters >= minTotal;
        }
        // The packet and the row counter are untouched at this point, so the next question takes
        // the row and the rows stay without gaps.
        if (!made) {
            UtDebugPrint("WriteMCQuestions - question %u left out after %u tries\n", q,
                         GEN_TRIES_PER_QUESTION);
            continue;
        }
        const int32_t row = int32_t(*rowCounter);
        // Ranks are written only for a single correct answer, because the order has just one entry
        // for it.
        const uint32_t sequence = numCorrect == 1 && generator->HasAnswerSequence() ? 1 : 0;
        UtDataSetU32(packet, packetContainer, K("AnswerSequence"), &sequence, row);
        if (hasSubLevel)
            UtDataSetU32(packet, packetContainer, K("SubLevelID"), &subLevel, row);
        if (hasLevel)
            UtDataSetU32(packet, packetContainer, K("Level"), &level, row);
        UtDataSetString(packet, packetContainer, K("SkillAddress"), &skill, row);

        UtData base;
        // Question ids rise with the questions written, so the third gets GEN_ITEM_ID_BASE + 102.
        // Answer ids start again at GEN_ITEM_ID_BASE in each question.
        WriteItem(&base, 0, question, GEN_ITEM_ID_BASE + 100 + written);
        UtDataSetData(packet, packetContainer, K("tsBase"), &base, row);

        UtData answers;
        for (uint32_t r = 0; r < numCorrect + numDistracters; ++r) {
            const bool isCorrect = r < numCorrect;
            WriteItem(&answers, r, isCorrect ? correct[r] : distracters[r - numCorrect],
                      GEN_ITEM_ID_BASE + r);
            const uint32_t flag = isCorrect ? 1 : 0;
            UtDataSetU32(&answers, nullptr, K("CorrectAnswer"), &flag, int32_t(r));
            if (sequence == 1) {
                // The correct answer is entry 0 of the order, distracter i
                // entry 1 + i.
                const uint32_t entry = isCorrect ? 0 : 1 + (r - numCorrect);
                UtDict::Iterator at = order.Find(entry);
                // An entry may have no rank, as AssignAnswerOrder leaves repeated values out; its
                // row then gets no SequenceNum.
                if (at != order.end() && at->second.GetType() == UT_TYPE_ULONG) {
                    const uint32_t rank = at->second.GetU32Const();
                    UtDataSetU32(&answers, nullptr, K("SequenceNum"), &rank, int32_t(r));
                }
            }
        }
        UtDataSetData(packet, packetContainer, K("tsAnswers"), &answers, row);
        ++*rowCounter;
        ++written;
    }
    return written;
}

// --- Answer order ---------------------------------------------------------------------

void AssignAnswerOrder(int32_t correct, uint32_t count, const int32_t* values, UtDict* out) {
    if (out == nullptr)
        return;
    out->Clear();
    // Entry 0 is the correct value and entry 1 + i is values[i], the layout WriteMCQuestions looks
    // up. With null values the count is ignored and the correct answer alone gets rank 1.
    std::vector<int32_t> all(1, correct);
    if (values != nullptr)
        all.insert(all.end(), values, values + count);
    std::vector<uint32_t> entries(all.size());
    std::iota(entries.begin(), entries.end(), 0u);
    // Sorts entry numbers rather than values, so a rank can be stored under its entry. Being
    // stable, it keeps entry 0 ahead of equal distracters, so the correct answer is the one that
    // gets the rank.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](uint32_t x, uint32_t y) { return all[x] < all[y]; });
    uint32_t rank = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // Repeats get no rank and use none up. Correct 7 with values 3, 7, 9 sorts to entries 1,
        // 0, 2, 3: entry 1 gets rank 1, entry 0 rank 2, entry 2 none and entry 3 rank 3.
        if (i > 0 && all[entries[i]] == all[entries[i - 1]])
            continue;
        (*out)[entries[i]].SetU32(++rank);
    }
}

// --- Numeric distracters --------------------------------------------------------------

uint32_t GetNumericDistracters(int32_t correct, GenRange range, uint32_t count, int32_t* out) {
    // Works in two stages: changes to the last non-zero digit of the correct value first, then
    // random values of the range for what is still short. out needs room for count values; the
    // result says how many were filled, which may be fewer.
    if (out == nullptr || range.begin == range.end || count == 0)
        return 0;
    const int64_t v = correct;
    const int64_t low = range.begin;
    const int64_t high = range.end;
    // The last non-zero digit of v: s is its place, d the digit.
    int64_t s = 1;
    // Zero has no non-zero digit and would keep this loop running forever, so it stays at s = 1
    // with d = 0.
    if (v != 0)
        while ((v / s) % 10 == 0)
            s *= 10;
    const int64_t w = v / s;
    const int64_t d = w % 10;
    // Cumulative percentages of the moves j = 1 .. 9.
    static constexpr int32_t kCumulative[10] = {0, 17, 30, 40, 47, 52, 59, 69, 82, 100};

    uint32_t found = 0;
    // Marks the moves already used, which limits this stage to nine values.
    bool used[10] = {};
    auto taken = [&](int64_t x) {
        for (uint32_t i = 0; i < found; ++i)
            if (out[i] == x)
                return true;
        return false;
    };
    // Each distracter gets ten draws, and the first one to find nothing ends the stage, so a
    // narrow range cannot hold the loop.
    while (found < count) {
        bool accepted = false;
        for (int draw = 0; draw < 10 && !accepted; ++draw) {
            const int32_t roll = UtRand() % 100;
            int32_t j = 1;
            // Stops at the first move whose cumulative bound lies above the roll. A roll of 35
            // passes 17 and 30 but not 40, so j is 3. Moves 1 and 9, which reach the neighbouring
            // digits, have the largest shares, 17 and 18 percent.
            while (j < 9 && roll >= kCumulative[j])
                ++j;
            // Swaps the digit, wrapping past 9, and keeps the higher digits and the trailing
            // zeros. For 340, s is 10, w is 34 and d is 4: j = 3 gives (30 + 7) * 10 = 370, and j
            // = 8 gives digit 12 % 10 = 2, so 320.
            const int64_t candidate = ((w / 10) * 10 + (d + j) % 10) * s;
            if (candidate != v && candidate >= low && candidate <= high && !used[j]) {
                used[j] = true;
                out[found++] = int32_t(candidate);
                accepted = true;
            }
        }
        if (!accepted)
            break;
    }
    // The fill draws from [low, high); nothing when the range is empty.
    if (high > low) {
        const int64_t width = high - low;
        while (found < count) {
            bool accepted = false;
            for (int draw = 0; draw < 10 && !accepted; ++draw) {
                const int64_t candidate = low + UtRand() % width;
                // taken looks through the results of both stages, since a random value may equal
                // one that a digit move already gave.
                if (candidate != v && !taken(candidate)) {
                    out[found++] = int32_t(candidate);
                    accepted = true;
                }
            }
            if (!accepted)
                break;
        }
    }
    return found;
}

// --- Expanded form ----------------------------------------------------------------------

void FormatExpandedForm(int32_t value, UtString* out) {
    if (out == nullptr)
        return;
    // Widened before negating, because the lowest 32-bit value has no positive 32-bit counterpart.
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const std::string digits = std::to_string(magnitude);
    const size_t lastNonZero = digits.find_last_not_of('0');
    // Trailing zeros make no terms of their own: in 4200 the last non-zero digit is at index 1, so
    // there are two terms. The value 0 has no such digit and keeps one term.
    const size_t terms = lastNonZero == std::string::npos ? 1 : lastNonZero + 1;
    std::string text = value < 0 ? "-" : "";
    for (size_t i = 0; i < terms; ++i) {
        if (i > 0)
            text += " + ";
        text += digits[i];
        // Pads the digit with the zeros of its place: in 4200 the 4 gets three and the 2 gets two,
        // giving 4000 + 200.
        text.append(digits.size() - 1 - i, '0');
    }
    *out = UtString(text.c_str(), R0_TEXT_ANSI);
}

// Adds to the text already in out. Without a symbol table or a string entry for the key, out stays
// as it was.
void GenAppendSymbol(UtKeyId key, UtString* out) {
    UtDict* symbols = CMGetOperatorSymbols();
    if (symbols == nullptr || out == nullptr)
        return;
    UtDict::Iterator at = symbols->Find(key);
    if (at != symbols->end() && at->second.GetType() == UT_TYPE_STRING)
        out->Append(at->second.GetUtString());
}
