// Content retrieval: the questions of a lesson, split over its skills and
// their sublevels, taken from content groups and generated groups in
// shuffled orders, and the generator lookup.
#include "learning/cm_local.h"

#include "learning/cm_activity_info.h"
#include "learning/lm_lesson.h"
#include "learning/lm_skill.h"

#include "engine/platform/r0_clock.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Fills a packet with the questions of a lesson. GetLessonContent empties the packet and divides
// the wanted number over the lesson's skills, GetSkillContent divides a skill's part over its
// sublevels, and GetSublevelContent draws on stored groups and generators until the number is met
// or a source runs dry. One row counter runs through the whole request, so rows of different
// skills and sublevels follow each other. The shuffled orders are kept inside the data tables
// themselves, so a later request can go on where an earlier one stopped.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// A random number below n (n > 0).
uint32_t RandomBelow(uint32_t n) {
    // The cast comes before the remainder, so the result lies in 0 to n - 1 whatever the sign of
    // the random number. With n = 0 this would divide by zero, so callers test for that first.
    return uint32_t(UtRand()) % n;
}

// --- Shuffled orders -----------------------------------------------------------

bool ReadEntry(UtData* data, UtDict* container, UtKeyId key, uint32_t* out) {
    // A value of another type counts as missing, which keeps foreign content under the same key
    // from being read as a position or row number. On false, out keeps what the caller put there.
    if (data == nullptr)
        return false;
    UtDict* c = data->Resolve(container);
    auto it = c->Find(key);
    if (it == c->end() || it->second.GetType() != UT_TYPE_ULONG)
        return false;
    *out = it->second.GetU32Const();
    return true;
}

void WriteEntry(UtData* data, UtDict* container, UtKeyId key, uint32_t value) {
    UtDataSetU32(data, container, key, &value, -1);
}

void SwapEntries(UtData* data, UtDict* container, uint32_t a, uint32_t b) {
    // Both entries are read before either is written, so a missing one leaves the order unchanged
    // instead of half swapped.
    uint32_t first = 0, second = 0;
    if (a == b || !ReadEntry(data, container, a, &first) || !ReadEntry(data, container, b, &second))
        return;
    WriteEntry(data, container, a, second);
    WriteEntry(data, container, b, first);
}

// The position lies in the same container as the entries, under a named key, while the entries use
// the plain numbers 0 to count - 1 as keys. With position 1 and entries 2, 0, 1 the current row is
// 0.
UtKeyId CurrentKey() {
    return K("CurrentIndex");
}

// An order of count rows is there: its position and every entry, each a
// row number below count. Anything else (an order of another table size,
// or content that happens to hold such keys) counts as none.
bool HasOrder(UtData* data, UtDict* container, uint32_t count) {
    uint32_t current = 0;
    // For a count of 0 no position is below count, so an empty table never has an order.
    if (!ReadEntry(data, container, CurrentKey(), &current) || current >= count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        if (!ReadEntry(data, container, i, &entry) || entry >= count)
            return false;
    }
    return true;
}

// --- Retrieval -------------------------------------------------------------------

// The level's parameters for the format and the activity's prompt data,
// built once per sublevel request.
struct SourceData {
    UtData params;
    bool hasParams = false;
    UtData prompts;
};

// Everything a written row needs after its question was copied: its items
// resolved (a failure is traced and the question kept), its parameters and
// prompts. Runs under the content heap.
void FinishRow(ContentManager* manager, LMSkill* skill, const CMActivityInfo& info, UtData* params,
               UtData* prompts, UtData* packet, UtDict* container, uint32_t row) {
    manager->ResolveContentItems(packet, container, row, info.GetContentFormat());
    const int32_t at = int32_t(row);
    if (params != nullptr)
        UtDataSetData(packet, container, K("tsContentParams"), params, at);
    if (prompts == nullptr)
        return;
    UtDataSetData(packet, container, K("tsContentPrompts"), prompts, at);
    if (!PromptsHaveCustomItems(prompts))
        return;
    // The prompts are read back from the packet row and filled there, because the prompts argument
    // is passed again for the other rows of the request and must stay free of one question's
    // items.
    UtData* own = UtDataGetDataPtr(packet, container, K("tsContentPrompts"), at);
    FillQuestionPrompts(skill->GetPromptContainer(), info.GetContentFormat(), info.GetPromptType(),
                        own, packet, container, row);
}

// The group file of the row's "GroupID" in a level directory, or null.
UtDict* GroupFile(ContentManager* manager, UtDict* directory, UtData* groupTable, uint32_t row) {
    // The group's number, turned into text, is the name of its container in the directory. A row
    // without a number gives null, which both callers treat as an empty group.
    uint32_t id = 0;
    if (directory == nullptr || !CMReadU32(groupTable, nullptr, K("GroupID"), int32_t(row), &id))
        return nullptr;
    return manager->FindContainer(directory, UtString(id), false, nullptr);
}

// Splits number evenly over shares: each gets number / shares, then
// number % shares times a random one gets one more.
void SplitEvenly(std::map<uint32_t, int32_t>* split, int32_t number, uint32_t shares) {
    // shares must lie in 1 to 0x7FFFFFFF, as it is a divisor and is cast to int32_t. Splitting 8
    // over 3 gives 2 each and draws twice for the 2 left over; both draws may hit the same share,
    // which gives 4, 2, 2.
    const int32_t each = number / int32_t(shares);
    // With more shares than questions nothing is added here, so the map holds just the shares that
    // are drawn later. When the loop does run, shares is at most number.
    if (each > 0)
        for (uint32_t i = 0; i < shares; ++i)
            (*split)[i] += each;
    for (int32_t i = 0; i < number % int32_t(shares); ++i)
        (*split)[RandomBelow(shares)] += 1;
}

} // namespace

// Returns true when the order was built or rearranged and the position is back at 0. False means
// nothing was changed: data is null, the container is dynamic, or an order exists and keep is off.
// A caller that wants a new entry has to advance after false, since the position may still stand
// on the entry last used.
bool InitShuffledOrder(uint32_t count, UtData* data, UtDict* container, bool keep) {
    if (data == nullptr || data->IsDynamic(container))
        return false;
    uint32_t kept = 0;
    if (HasOrder(data, container, count)) {
        if (!keep)
            return false;
        // Steps past the entry last used, then brings those not yet reached to the front. With 5
        // rows and position 1 the position becomes 2, and the swaps (2,0), (3,1), (4,2) turn a b c
        // d e into c d e b a.
        AdvanceShuffledOrder(data, container);
        uint32_t current = 0;
        ReadEntry(data, container, CurrentKey(), &current);
        for (uint32_t i = current; i < count; ++i)
            SwapEntries(data, container, i, i - current);
        // In that example kept is 5 - 2 + 1 = 4, so one random swap follows. If the advance
        // wrapped to position 0, it has already reshuffled the order; kept is then count + 1 and
        // no swap follows.
        kept = count - current + 1;
        WriteEntry(data, container, CurrentKey(), 0);
    } else {
        // A new order starts as 0, 1, 2 and so on and is mixed by the swaps below. As it is
        // changed by swaps alone, each row number stays in it exactly once.
        WriteEntry(data, container, CurrentKey(), 0);
        for (uint32_t i = 0; i < count; ++i)
            WriteEntry(data, container, i, i);
    }
    // The test is needed because kept can be count + 1, where the unsigned count - kept would wrap
    // to a huge number of swaps. Both places are drawn from the whole order, so a swap can also
    // move an entry that was brought to the front.
    if (kept < count)
        for (uint32_t i = 0; i < count - kept; ++i)
            SwapEntries(data, container, RandomBelow(count), RandomBelow(count));
    return true;
}

void AdvanceShuffledOrder(UtData* data, UtDict* container) {
    uint32_t current = 0;
    if (!ReadEntry(data, container, CurrentKey(), &current))
        return;
    // No count is passed in, so the end of the order shows as a missing entry at next. The test
    // for 0 covers a position at the top of uint32_t, where next wraps round.
    const uint32_t next = current + 1;
    uint32_t entry = 0;
    if (next != 0 && ReadEntry(data, container, next, &entry)) {
        WriteEntry(data, container, CurrentKey(), next);
        return;
    }
    // Here next equals the number of entries. With 4 entries and position 3, four random swaps
    // among entries 0 to 3 are made and the position returns to 0; the row used last can come
    // first again.
    for (uint32_t i = 0; i < next; ++i)
        SwapEntries(data, container, RandomBelow(next), RandomBelow(next));
    WriteEntry(data, container, CurrentKey(), 0);
}

// A missing position or entry gives 0, which looks the same as a real row 0. Callers therefore
// check that the table has rows before they use the result.
uint32_t GetCurrentOrderEntry(UtData* data, UtDict* container) {
    uint32_t current = 0, entry = 0;
    if (!ReadEntry(data, container, CurrentKey(), &current) ||
        !ReadEntry(data, container, current, &entry))
        return 0;
    return entry;
}

// Types are compared as keys, and two names may share one entry, as "Whole Number Equation" and
// "Equivalents" do. An unknown type gives null, on which GetGeneratedContent passes over the
// group.
CMGeneratorEntry ContentManager::GetGenerator(UtKeyId contentType) {
    static const struct {
        const char* type;
        CMGeneratorEntry entry;
    } kGenerators[] = {
        {"Whole Number Equation", EquivalenceGenerate},
        {"Equivalents", EquivalenceGenerate},
        {"Number Sequencing", NumberSequenceGenerate},
        {"Letter Sequencing", LetterSequenceGenerate},
        {"MCContent From List", MCContentFromListGenerate},
        {"SeqContent From List", SeqContentFromListGenerate},
        {"Math Fact Families", FactFamiliesGenerate},
        {"PlaceValue", PlaceValueGenerate},
        {"ExpandedForm", ExpandedFormGenerate},
        {"Rounding", RoundingGenerate},
        {"Odd and Even", OddEvenGenerate},
    };
    for (const auto& g : kGenerators)
        if (K(g.type) == contentType)
            return g.entry;
    UtDebugPrint("ContentManager::GetGenerator - no generator for content type %x\n", contentType);
    return nullptr;
}

// A group row without a format is traced and counts as not matching, so its questions are not
// used.
bool ContentManager::GroupMatchesFormat(UtData* groupTable, uint32_t row,
                                        const CMActivityInfo& info) {
    uint32_t format = 0;
    if (!CMReadU32(groupTable, nullptr, K("ContentFormatNameK"), int32_t(row), &format)) {
        UtDebugPrint("ContentManager::GroupMatchesFormat - group row %u has no content format\n",
                     row);
        return false;
    }
    return format == info.GetContentFormat();
}

// subLevelRow counts from 0, while the sublevel numbers of a skill count from 1; GetSkillContent
// converts between them. A null skill, a missing table or a row past its end gives null, which the
// caller treats as having no groups.
UtData* ContentManager::GetGroupTable(uint32_t subLevelRow, LMSkill* skill) {
    UtData* subLevels = skill != nullptr ? skill->GetSubLevelTable() : nullptr;
    if (subLevels == nullptr || subLevelRow >= subLevels->GetRowCount(nullptr))
        return nullptr;
    return UtDataGetDataPtr(subLevels, nullptr, K("tsGroup"), int32_t(subLevelRow));
}

UtData* ContentManager::GetGeneratedGroupTable(uint32_t subLevelRow, LMSkill* skill) {
    UtData* subLevels = skill != nullptr ? skill->GetSubLevelTable() : nullptr;
    if (subLevels == nullptr || subLevelRow >= subLevels->GetRowCount(nullptr))
        return nullptr;
    return UtDataGetDataPtr(subLevels, nullptr, K("tsGeneratedGroup"), int32_t(subLevelRow));
}

// number comes in as the count wanted and goes out as the count written, also when the result is
// false. It is set to 0 before the other checks, so an early return reports no rows. True means
// the full number was reached.
bool ContentManager::GetGroupContent(uint32_t subLevelRow, LMSkill* skill,
                                     const CMActivityInfo& info, int32_t* number, bool unique,
                                     UtData* params, UtData* prompts, uint32_t* rowCounter,
                                     UtData* packet, UtDict* packetContainer) {
    if (number == nullptr)
        return false;
    const int32_t wanted = *number;
    *number = 0;
    UtDict* directory = skill != nullptr ? skill->GetGroupsContainer() : nullptr;
    UtData* groups = GetGroupTable(subLevelRow, skill);
    const uint32_t groupCount = groups != nullptr ? groups->GetRowCount(nullptr) : 0;
    if (m_data == nullptr || directory == nullptr || groupCount == 0 || wanted <= 0 ||
        rowCounter == nullptr || packet == nullptr)
        return false;
    UtString tableName;
    GetContainerName(info.GetContentFormat(), &tableName);
    if (UtStrGetLength(tableName.Buffer()) == 0)
        return false;
    // Questions in the "BasicContent" format carry a game type of their own and are filtered by it
    // below; other formats are taken unfiltered.
    const bool basic = info.GetContentFormat() == K("BasicContent");

    // After a false return the position may still stand on the group that filled the last request,
    // so one step leads to the next group. After true the position is 0 on a renewed order, and a
    // step would skip its first group.
    if (!InitShuffledOrder(groupCount, groups, nullptr, unique))
        AdvanceShuffledOrder(groups, nullptr);
    // Several groups are gone through twice, so 3 groups get 6 visits, and a number larger than
    // the groups hold can be filled by taking questions again. A single group gets one visit. The
    // product is 64 bits wide so that a large group count cannot overflow.
    const uint64_t visits = groupCount == 1 ? 1 : uint64_t(groupCount) * 2;
    for (uint64_t v = 0; v < visits; ++v) {
        const uint32_t g = GetCurrentOrderEntry(groups, nullptr);
        UtDict* file = GroupFile(this, directory, groups, g);
        UtDict* questions = nullptr;
        if (!GroupMatchesFormat(groups, g, info)) {
            UtDebugPrint("ContentManager::GetGroupContent - group row %u cannot be used for "
                         "this activity\n",
                         g);
        } else if (file == nullptr ||
                   (questions = m_data->GetSubContainer(file, tableName)) == nullptr) {
            UtDebugPrint("ContentManager::GetGroupContent - group row %u is empty\n", g);
        } else {
            const uint32_t rows = m_data->GetRowCount(questions);
            // rows is tested first, so no order is written into an empty question container.
            if (rows != 0 && !InitShuffledOrder(rows, m_data, questions, unique))
                AdvanceShuffledOrder(m_data, questions);
            for (uint32_t i = 0; i < rows; ++i) {
                const uint32_t q = GetCurrentOrderEntry(m_data, questions);
                UtKeyId gameType = 0;
                // A question that is skipped here, or whose copy fails, moves neither the row
                // counter nor number, so the next question is written at the same packet row.
                const bool skip = basic && (!CMReadKey(m_data, questions, K("BasicContentTypeName"),
                                                       int32_t(q), &gameType) ||
                                            gameType != info.GetGameType());
                if (!skip) {
                    EnterContentHeap();
                    const bool copied = m_data->CopyRecord(questions, q, *packet, packetContainer,
                                                           *rowCounter) >= 0;
                    if (copied)
                        FinishRow(this, skill, info, params, prompts, packet, packetContainer,
                                  *rowCounter);
                    LeaveContentHeap();
                    if (copied) {
                        ++*rowCounter;
                        // Returns before the order is advanced, so the position stays on the
                        // question just given and the next request steps past it. The content heap
                        // has been left by this point, which keeps enter and leave paired.
                        if (++*number >= wanted)
                            return true;
                    }
                }
                AdvanceShuffledOrder(m_data, questions);
            }
        }
        AdvanceShuffledOrder(groups, nullptr);
    }
    return *number >= wanted;
}

bool ContentManager::GetGeneratedContent(uint32_t subLevelRow, LMSkill* skill,
                                         const CMActivityInfo& info, int32_t* number, bool unique,
                                         UtData* params, UtData* prompts, uint32_t* rowCounter,
                                         UtData* packet, UtDict* packetContainer) {
    if (number == nullptr)
        return false;
    const int32_t wanted = *number;
    *number = 0;
    UtDict* directory = skill != nullptr ? skill->GetGeneratedContainer() : nullptr;
    UtData* groups = GetGeneratedGroupTable(subLevelRow, skill);
    const uint32_t groupCount = groups != nullptr ? groups->GetRowCount(nullptr) : 0;
    if (m_data == nullptr || directory == nullptr || groupCount == 0 || wanted <= 0 ||
        rowCounter == nullptr || packet == nullptr)
        return false;
    const bool usesBaseHelp = PromptsUseBaseAttrHelp(prompts);

    // Unlike in GetGroupContent, a kept order is not advanced here. Without unique, a request that
    // was filled leaves the position on its group, and the next request starts with that group and
    // goes on to its next template.
    InitShuffledOrder(groupCount, groups, nullptr, unique);
    for (uint32_t v = 0; v < groupCount; ++v) {
        const uint32_t g = GetCurrentOrderEntry(groups, nullptr);
        UtDict* file = GroupFile(this, directory, groups, g);
        UtDict* templates =
            file != nullptr ? m_data->GetSubContainer(file, UtString("tsGenQuestions")) : nullptr;
        const uint32_t count = templates != nullptr ? m_data->GetRowCount(templates) : 0;
        uint32_t type = 0;
        CMGeneratorEntry generate = nullptr;
        // The type is read from template row 0, so one generator serves all templates of a group.
        // A group with no templates, another format or an unknown type leaves generate null and is
        // stepped over.
        if (count != 0 && GroupMatchesFormat(groups, g, info) &&
            CMReadU32(m_data, templates, K("GeneratedContentTypeK"), 0, &type))
            generate = GetGenerator(type);
        if (generate != nullptr) {
            if (!InitShuffledOrder(count, m_data, templates, unique))
                AdvanceShuffledOrder(m_data, templates);
            for (uint32_t call = 0; call < count; ++call) {
                // Each template gets one call, which asks for what is still missing: with 10
                // wanted and 4 written it asks for 6.
                const uint32_t first = *rowCounter;
                const uint32_t made =
                    generate(m_data, templates, GetCurrentOrderEntry(m_data, templates),
                             uint32_t(wanted - *number), unique, info.GetContentFormat(),
                             info.GetAnswerCounts(), usesBaseHelp, rowCounter, packet,
                             packetContainer, m_contentHeap);
                // The rows the generator counted, as far as it moved the
                // counter.
                const uint32_t written = std::min(made, *rowCounter - first);
                // If a generator returns 5 but moved the counter from 10 to 13, written is 3 and
                // rows 10 to 12 are finished and counted.
                EnterContentHeap();
                for (uint32_t r = *rowCounter - written; r < *rowCounter; ++r)
                    FinishRow(this, skill, info, params, prompts, packet, packetContainer, r);
                LeaveContentHeap();
                *number += int32_t(written);
                if (*number >= wanted)
                    return true;
                AdvanceShuffledOrder(m_data, templates);
            }
        }
        AdvanceShuffledOrder(groups, nullptr);
    }
    return *number >= wanted;
}

int32_t ContentManager::GetSublevelContent(LMSkill* skill, const CMActivityInfo& info,
                                           uint32_t subLevelRow, int32_t wanted, bool unique,
                                           uint32_t* rowCounter, UtData* packet,
                                           UtDict* packetContainer) {
    if (skill == nullptr || wanted <= 0)
        return 0;
    // The coin is thrown once per request, so the same source leads in each round of the loop
    // below.
    const bool groupsFirst = (UtRand() & 1) != 0;
    SourceData source;
    if (UtData* levelParams = skill->GetContentParams(info.GetContentFormat())) {
        UtDataFromParamTable(&source.params, levelParams);
        source.hasParams = true;
    }
    BuildSkillPrompts(skill->GetPromptContainer(), info.GetContentFormat(), info.GetPromptType(),
                      &source.prompts);
    // Without a parameter table the pointer is null, and FinishRow then writes no parameters into
    // the rows.
    UtData* params = source.hasParams ? &source.params : nullptr;

    auto ask = [&](bool groups, int32_t missing) {
        // Both getters replace number with the count they wrote, so the lambda returns rows made,
        // not rows missing.
        int32_t number = missing;
        if (groups)
            GetGroupContent(subLevelRow, skill, info, &number, unique, params, &source.prompts,
                            rowCounter, packet, packetContainer);
        else
            GetGeneratedContent(subLevelRow, skill, info, &number, unique, params, &source.prompts,
                                rowCounter, packet, packetContainer);
        return number;
    };
    int32_t written = 0;
    for (;;) {
        // Without unique the rounds go on while they add rows. For 10 wanted, 4 from the first
        // source and 3 from the second, the next round asks the first for 3. A round that leaves
        // written at before ends the loop, which would otherwise never stop.
        const int32_t before = written;
        const int32_t first = ask(groupsFirst, wanted - written);
        written += first;
        // With unique there is a single round, and the second source is asked only if the first
        // gave nothing. The result can therefore be less than wanted.
        if (written >= wanted || (unique && first > 0))
            break;
        written += ask(!groupsFirst, wanted - written);
        if (unique || written >= wanted || written == before)
            break;
    }
    skill->AddPendingQuestions(written, subLevelRow);
    return written;
}

int32_t ContentManager::GetSkillContent(LMSkill* skill, const CMActivityInfo& info,
                                        UtKeyId lessonType, uint32_t masteredFrequency,
                                        int32_t wanted, bool unique, bool everCompleted,
                                        uint32_t* rowCounter, UtData* packet, int32_t subLevel) {
    if (skill == nullptr || packet == nullptr || rowCounter == nullptr || wanted <= 0)
        return 0;
    // Share index -> number of questions; the key is the sublevel row less
    // the first sublevel's.
    std::map<uint32_t, int32_t> split;
    int64_t firstRow = 0;
    if (subLevel == -1) {
        const int64_t first = skill->GetStartSubLevel();
        const int64_t last = skill->GetEndSubLevel();
        if (last < first) {
            UtDebugPrint("ContentManager::GetSkillContent - the skill has no sublevels\n");
            return 0;
        }
        const uint32_t shares = uint32_t(std::min<int64_t>(last - first + 1, 0x7FFFFFFF));
        // Sublevels count from 1 and table rows from 0. Sublevels 4 to 6 give 3 shares and
        // firstRow 3, so share 2 stands for row 5.
        firstRow = first - 1;
        if (lessonType == K("Practice in Order")) {
            if (skill->IsMastered(everCompleted)) {
                SplitEvenly(&split, wanted, shares);
            } else {
                // The current sublevel's share; a current sublevel outside the
                // skill's counts as its nearest end.
                const uint32_t c = uint32_t(
                    std::clamp<int64_t>(skill->GetCurrentSubLevel() - first, 0, shares - 1));
                // With masteredFrequency 20 and c = 2, each question has a chance of 20 in 100 to
                // go to share 0 or 1, and goes to share 2 otherwise. With c = 0 there is no
                // earlier sublevel, and the test also keeps 0 away from RandomBelow.
                for (int32_t i = 0; i < wanted; ++i) {
                    if (masteredFrequency != 0 && c != 0 && RandomBelow(100) < masteredFrequency)
                        split[RandomBelow(c)] += 1;
                    else
                        split[c] += 1;
                }
            }
        } else if (lessonType == K("Assessment") || lessonType == K("Exposure")) {
            SplitEvenly(&split, wanted, shares);
        } else {
            for (int32_t i = 0; i < wanted; ++i)
                split[RandomBelow(shares)] += 1;
        }
    } else {
        // A given sublevel takes the whole number. It counts from 1, so 0 and negative values
        // other than -1 give no questions.
        if (subLevel < 1)
            return 0;
        firstRow = int64_t(subLevel) - 1;
        split[0] = wanted;
    }

    UtString name;
    GetContainerName(info.GetContentFormat(), &name);
    if (UtStrGetLength(name.Buffer()) == 0)
        return 0;
    EnterContentHeap();
    UtDict* container = packet->OpenContainer(nullptr, name, false);
    LeaveContentHeap();
    if (container == nullptr)
        return 0;
    int32_t written = 0;
    // The map is walked in ascending order, so lower sublevels fill earlier packet rows however
    // they were drawn. The upper limit on row keeps it within int32_t, to which the table lookups
    // cast it.
    for (const auto& [share, count] : split) {
        const int64_t row = firstRow + share;
        if (count > 0 && row >= 0 && row < 0x80000000LL)
            written += GetSublevelContent(skill, info, uint32_t(row), count, unique, rowCounter,
                                          packet, container);
    }
    return written;
}

int32_t ContentManager::GetLessonContent(LMLesson* lesson, int32_t wanted, bool unique,
                                         UtData* packet, R0HeapIndex heap) {
    if (packet == nullptr)
        return 0;
    // The packet is emptied before the lesson and the number are checked, so a call that gives up
    // on these leaves no questions of an earlier request behind. The heap has to be set before it
    // is entered.
    SetContentHeap(heap);
    EnterContentHeap();
    packet->Clear();
    LeaveContentHeap();
    m_random = true;
    // Seeded before the first draw, since the splits, the shuffles and the choice of source all
    // use UtRand.
    UtSrand(R0GetMilliseconds());
    if (lesson == nullptr || wanted < 1)
        return 0;
    wanted = std::min(wanted, CM_MAX_QUESTIONS);
    const uint32_t skills = lesson->GetSkillCount();
    if (skills == 0) {
        UtDebugPrint("ContentManager::GetLessonContent - no skills are attached to the lesson\n");
        return 0;
    }
    const CMActivityInfo& info = lesson->GetActivityInfo();
    const UtKeyId type = lesson->GetLessonType();
    const uint32_t frequency = lesson->GetMasteredSubLevelFrequency();
    const bool everCompleted = lesson->IsCompleted(true);
    uint32_t rowCounter = 0;
    auto ask = [&](uint32_t index, int32_t number) {
        return GetSkillContent(lesson->GetSkillAt(index), info, type, frequency, number, unique,
                               everCompleted, &rowCounter, packet, -1);
    };
    if (skills == 1)
        return ask(0, wanted);
    int32_t written = 0;
    if (type != K("Assessment")) {
        // Each question is a request of its own with a newly drawn skill. A draw that yields
        // nothing is not repeated, so the total can fall short of wanted.
        for (int32_t i = 0; i < wanted; ++i)
            written += ask(RandomBelow(skills), 1);
        return written;
    }
    // An assessment covers the skills evenly: 10 questions over 3 skills give 3 each, and one
    // random skill gets the tenth.
    std::vector<int32_t> shares(skills, wanted / int32_t(skills));
    for (int32_t i = 0; i < wanted % int32_t(skills); ++i)
        shares[RandomBelow(skills)] += 1;
    for (uint32_t s = 0; s < skills; ++s) {
        int32_t given = 0;
        while (given < shares[s]) {
            // A skill may give fewer than asked, so the rest is asked for again. A request that
            // adds nothing ends the loop for this skill, and its missing questions are not passed
            // on to the others.
            const int32_t got = ask(s, shares[s] - given);
            if (got <= 0)
                break;
            given += got;
        }
        written += given;
    }
    return written;
}
