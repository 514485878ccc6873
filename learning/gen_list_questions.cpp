// Multiple-choice questions from content lists.
#include "learning/gen_list_questions.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "learning/gen_mc.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"

#include <algorithm>
#include <vector>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The stored column type picks the getter. A signed -1 comes back as 4294967295, and a column of
// another type reads as 0, which the question generator below takes as not set.
uint32_t U32Of(UtData* data, const char* key) {
    const uint32_t type = data->GetValueType(nullptr, K(key));
    if (type == UT_TYPE_ULONG)
        return *UtDataGetU32Ptr(data, nullptr, K(key), 0);
    if (type == UT_TYPE_SLONG)
        return uint32_t(*UtDataGetS32Ptr(data, nullptr, K(key), 0));
    return 0;
}

// The unsigned array of row 0 of the key's column.
std::vector<uint32_t> ArrayOf(UtData* data, UtKeyId key) {
    std::vector<uint32_t> out;
    const uint32_t n = data->GetArraySize(nullptr, key, 0);
    for (uint32_t i = 0; i < n; ++i)
        if (const uint32_t* v = UtDataGetU32ArrayElementPtr(data, nullptr, key, 0, i))
            out.push_back(*v);
    return out;
}

// One item answer row.
void WriteAnswer(UtData* answers, uint32_t row, uint32_t id, uint32_t correct) {
    UtDataSetU32(answers, nullptr, K("ContentItemID"), &id, int32_t(row));
    UtDataSetU32(answers, nullptr, K("CorrectAnswer"), &correct, int32_t(row));
}

// Looks up keys 0 up to the entry count, so it relies on dense keys counted from 0, as
// PickListItems writes them. Entries of another type are dropped.
std::vector<uint32_t> Picked(const UtDict& dict) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < dict.GetCount(); ++i) {
        UtDict::Iterator at = const_cast<UtDict&>(dict).Find(i);
        if (at != dict.end() && at->second.GetType() == UT_TYPE_ULONG)
            out.push_back(at->second.GetU32Const());
    }
    return out;
}

} // namespace

uint32_t PickListItems(UtDict* out, uint32_t listId, uint32_t n, UtData* listParams,
                       UtKeyId attributeKey, int32_t excluded) {
    if (out == nullptr || listParams == nullptr)
        return 0;
    // Cleared before the lookup, so a missing list leaves out empty and a dictionary reused
    // between calls keeps nothing old.
    out->Clear();
    UtDict listItems;
    if (!GetListItems(listId, &listItems))
        return 0;
    std::vector<uint32_t> items = Picked(listItems);
    const size_t count = items.size();
    // Mixes by one random swap per item, both positions drawn from the whole list. An empty list
    // skips the loop, so no remainder by zero is taken.
    for (size_t i = 0; i < count; ++i)
        std::swap(items[size_t(UtRand()) % count], items[size_t(UtRand()) % count]);
    const bool needsImage = U32Of(listParams, "NeedsImage") != 0;
    const std::vector<uint32_t> attributes = ArrayOf(listParams, attributeKey);
    UtDict attributeIds;
    for (uint32_t i = 0; i < attributes.size(); ++i)
        attributeIds[i].SetU32(attributes[i]);
    uint32_t taken = 0;
    for (uint32_t id : items) {
        if (taken >= n)
            break;
        if (int32_t(id) == excluded)
            continue;
        if ((needsImage || !attributes.empty()) &&
            !ContentItemHasAttributes(int32_t(id), needsImage, attributeIds))
            continue;
        (*out)[taken++].SetU32(id);
    }
    return taken;
}

namespace {

// The answers of one question, made from one list.
struct ListQuestion {
    uint32_t base = 0;
    std::vector<uint32_t> correct, wrong;
};

// The correct answers of the list; false when fewer than the minimum.
bool MakeCorrect(uint32_t list, UtData* params, uint32_t baseAttribute, bool usesBaseHelp,
                 uint32_t preferredCorrect, uint32_t minCorrect, ListQuestion* q) {
    UtDict picked;
    // This first draw settles the question. With a base attribute the question is the item linked
    // to the drawn one; without it the drawn item is the question itself.
    if (PickListItems(&picked, list, 1, params, K("tsCorAnsAttrID"), -1) < 1)
        return false;
    const uint32_t item = Picked(picked)[0];
    int32_t excluded = -1;
    int32_t base = int32_t(item);
    if (baseAttribute != 0) {
        base = GetLinkedItemByAttributeId(int32_t(item), baseAttribute);
        // The base goes into an unsigned field, so a negative link result must end the attempt
        // before it is stored.
        if (base < 0)
            return false;
        if (usesBaseHelp)
            excluded = GetLinkedItemByAttribute(base, K("Help"));
    } else {
        // The question must not be its own answer, so a list of four different fitting items gives
        // at most three correct answers here.
        excluded = int32_t(item);
    }
    q->base = uint32_t(base);
    // A fresh draw that replaces the first one, so with a base attribute the item that led to the
    // question is not sure to be among the answers.
    PickListItems(&picked, list, preferredCorrect, params, K("tsCorAnsAttrID"), excluded);
    q->correct = Picked(picked);
    // An empty result fails even with a minimum of 0, so a finished question has at least one
    // correct answer.
    return q->correct.size() >= minCorrect && !q->correct.empty();
}

// The distracters shared over the other lists; false when fewer than
// needed at least.
bool MakeDistracters(uint32_t list, const std::vector<uint32_t>& lists, UtData* params,
                     uint32_t wanted, uint32_t least, ListQuestion* q) {
    std::vector<uint32_t> others;
    for (uint32_t other : lists)
        if (other != list)
            others.push_back(other);
    // Returning here also keeps the divisions below from dividing by zero.
    if (others.empty())
        return least == 0; // no other list gives distracters
    // Each list gets an equal share, then the remainder goes out one by one to random lists,
    // possibly the same list twice. Five wanted from three lists starts as 1, 1, 1 and may end as
    // 2, 2, 1 or 3, 1, 1.
    std::vector<uint32_t> shares(others.size(), wanted / uint32_t(others.size()));
    for (uint32_t i = 0; i < wanted % others.size(); ++i)
        ++shares[size_t(UtRand()) % others.size()];
    // Adds up to n new ids to the wrong answers, passing over ids already used as a correct
    // answer, a distracter or the base.
    auto take = [&](uint32_t from, uint32_t n) {
        UtDict picked;
        // One more than asked for each answer already present.
        PickListItems(&picked, from, n + uint32_t(q->correct.size() + q->wrong.size()), params,
                      K("tsDistracterAttrID"), -1);
        uint32_t added = 0;
        for (uint32_t id : Picked(picked)) {
            if (added >= n)
                break;
            if (std::find(q->correct.begin(), q->correct.end(), id) != q->correct.end() ||
                std::find(q->wrong.begin(), q->wrong.end(), id) != q->wrong.end() || id == q->base)
                continue;
            q->wrong.push_back(id);
            ++added;
        }
    };
    for (size_t i = 0; i < others.size(); ++i)
        take(others[i], shares[i]);
    // A list with too few fitting items leaves a gap. The last list is asked once more to close
    // it, and take skips the ids it already gave.
    if (q->wrong.size() < wanted)
        take(others.back(), wanted - uint32_t(q->wrong.size()));
    return q->wrong.size() >= least;
}

} // namespace

uint32_t MCContentFromListGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                   uint32_t wanted, bool unique, UtKeyId /*contentFormat*/,
                                   const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                   uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                   R0HeapIndex contentHeap) {
    if (content == nullptr || rowCounter == nullptr || packet == nullptr)
        return 0;
    // Holds contentHeap as the current heap until the function returns. Declared before the tables
    // below, it is destroyed after them, so they are released while that heap is still current.
    const GenHeapScope heap(contentHeap);
    const int32_t templateRow = int32_t(questionRow);
    if (wanted == 1)
        unique = false;
    UtData* params = content->GetValueType(questions, K("tsGenFromList")) == UT_TYPE_UTDATA
                         ? UtDataGetDataPtr(content, questions, K("tsGenFromList"), templateRow)
                         : nullptr;
    if (params == nullptr) {
        UtDebugPrint("MCContentFromListGenerate - no list parameters\n");
        return 0;
    }
    const CMAnswerCounts defaults;
    const CMAnswerCounts& counts = answerCounts != nullptr ? *answerCounts : defaults;
    const uint32_t preferredCorrect = std::min(counts.preferredCorrect, GEN_MAX_ANSWER_COUNT);
    const uint32_t minCorrect = std::min(counts.minCorrect, GEN_MAX_ANSWER_COUNT);
    const uint32_t minDistracters = std::min(counts.minDistractors, GEN_MAX_ANSWER_COUNT);
    const uint32_t minTotal = std::min(counts.minTotal, GEN_MAX_ANSWER_COUNT);
    const uint32_t preferredTotal = std::min(counts.preferredTotal, GEN_MAX_ANSWER_COUNT);

    const uint32_t target = U32Of(params, "TargetListID");
    const uint32_t baseAttribute = U32Of(params, "BaseAttrID");
    const std::vector<uint32_t> lists = ArrayOf(params, K("tsListID"));
    // A target list alone is enough to go on, but with no other list MakeDistracters then succeeds
    // only when no distracter is required.
    if (target == 0 && lists.empty()) {
        UtDebugPrint("MCContentFromListGenerate - no lists\n");
        return 0;
    }
    if (target == 0)
        InitShuffledOrder(uint32_t(lists.size()), params, nullptr, unique);

    const GenQuestionAddress address = GenReadQuestionAddress(content, questions, templateRow);
    uint32_t written = 0;
    for (uint32_t q = 0; q < wanted; ++q) {
        // q also counts questions that were left out. With three lists and five unique questions
        // wanted, the loop stops at q = 3, so at most three are written.
        if (unique && target == 0 && q >= lists.size()) {
            UtDebugPrint("MCContentFromListGenerate - more unique questions than lists\n");
            break;
        }
        ListQuestion made;
        bool complete = false;
        // A fixed target gets one attempt per question. Otherwise each failed attempt moves on in
        // the shuffled order, for as many attempts as there are lists.
        const uint32_t tries = target != 0 ? 1 : uint32_t(lists.size());
        for (uint32_t t = 0; t < tries && !complete; ++t) {
            uint32_t list = target;
            if (target == 0) {
                const uint32_t entry = GetCurrentOrderEntry(params, nullptr);
                list = entry < lists.size() ? lists[entry] : lists[0];
                AdvanceShuffledOrder(params, nullptr);
            }
            // MakeDistracters appends, so distracters from a failed attempt would otherwise carry
            // over into this one.
            made = ListQuestion();
            if (!MakeCorrect(list, params, baseAttribute, usesBaseHelp, preferredCorrect,
                             minCorrect, &made))
                continue;
            const uint32_t numCorrect = uint32_t(made.correct.size());
            auto less = [&](uint32_t x) { return x > numCorrect ? x - numCorrect : 0; };
            // needed is the count to aim for, least the count that must be met. With 2 correct
            // answers, minDistracters 1, minTotal 4 and preferredTotal 6, needed is max(1, 2, 4) =
            // 4 and least is max(1, 2) = 2.
            const uint32_t needed =
                std::max({minDistracters, less(minTotal), less(preferredTotal)});
            const uint32_t least = std::max(minDistracters, less(minTotal));
            complete = MakeDistracters(list, lists, params, needed, least, &made);
        }
        // Nothing has been written for this question yet and the row counter has not moved, so the
        // next question takes the same row and no gap appears.
        if (!complete) {
            UtDebugPrint("MCContentFromListGenerate - question %u left out\n", q);
            continue;
        }
        const int32_t row = int32_t(*rowCounter);
        const uint32_t zero = 0;
        UtDataSetU32(packet, packetContainer, K("AnswerSequence"), &zero, row);
        GenWriteQuestionAddress(address, packet, packetContainer, row);
        UtData base;
        UtDataSetU32(&base, nullptr, K("ContentItemID"), &made.base, 0);
        UtDataSetData(packet, packetContainer, K("tsBase"), &base, row);
        UtData answers;
        uint32_t r = 0;
        for (uint32_t id : made.correct)
            WriteAnswer(&answers, r++, id, 1);
        for (uint32_t id : made.wrong)
            WriteAnswer(&answers, r++, id, 0);
        UtDataSetData(packet, packetContainer, K("tsAnswers"), &answers, row);
        ++*rowCounter;
        ++written;
    }
    return written;
}
