// The sequence generators and their entries.
#include "learning/gen_sequence.h"

#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "learning/gen_mc.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds practice sequences of numbers, letters or list items with some positions left blank, and
// writes one packet row per sequence. The three entry functions at the end each make one kind of
// generator and pass it to SequenceGenerator, which resets it, feeds it the template's parameters,
// validates it and then asks it for items, once per wanted question. Validation also prepares
// state that the writing step relies on, so the order of these calls matters. The last start drawn
// is kept in file-level variables that all three kinds share.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The flag is needed because 0 is itself a possible start. The value is in the units of the
// generator that drew it: a number, an offset from the first letter or a list index. A number run
// from 3 therefore makes a letter run right after it redraw an offset of 3.
bool g_hasLastStart = false;
int64_t g_lastStart = 0;

// A number parameter, signed or unsigned.
bool NumberOf(const CMParam& param, int64_t* out) {
    const UtVariant& value = param.GetValue();
    if (value.GetType() == UT_TYPE_SLONG) {
        *out = value.GetS32Const();
        return true;
    }
    if (value.GetType() == UT_TYPE_ULONG) {
        *out = value.GetU32Const();
        return true;
    }
    return false;
}

// Leaves the field as it was when the parameter holds no number, so after a Reset such a parameter
// counts as not given.
bool ReadS32(const CMParam& param, int32_t* out) {
    int64_t value = 0;
    if (!NumberOf(param, &value))
        return false;
    *out = int32_t(value);
    return true;
}

std::string TextOf(const UtString& text) {
    const char* chars = UtStrGetChars(text.Buffer());
    return chars != nullptr ? std::string(chars) : std::string();
}

// One item row: its text (when given), position and id.
void WriteItem(UtData* items, int32_t row, const UtString* text, uint32_t id) {
    if (text != nullptr)
        UtDataSetString(items, nullptr, K("Text"), text, row);
    // Rows count from 0 but positions from 1, the same numbering PlaceSeqBlanks uses, so a blank's
    // SequenceNum matches its item's.
    const uint32_t position = uint32_t(row + 1);
    UtDataSetU32(items, nullptr, K("SequenceNum"), &position, row);
    UtDataSetU32(items, nullptr, K("ContentItemID"), &id, row);
}

// begin + UtRand() % (end - begin), the begin itself when they are equal.
int32_t DrawCount(GenRange range) {
    // Equal ends must not reach the modulo, which would divide by zero. The end itself is not
    // drawn: 3 .. 6 gives 3, 4 or 5, while 4 .. 4 gives 4.
    if (range.end <= range.begin)
        return range.begin;
    return int32_t(range.begin + UtRand() % (int64_t(range.end) - range.begin));
}

} // namespace

int64_t SeqGetLastStart() {
    return g_lastStart;
}

void SeqResetLastStart() {
    g_hasLastStart = false;
    g_lastStart = 0;
}

// --- The common part ------------------------------------------------------------------

SeqGenerator::~SeqGenerator() = default;

void SeqGenerator::Reset() {
    m_blanksAt = 0;
    m_ghostBlanks = 0;
    m_length = GenRange();
    m_blanks = GenRange();
}

// Returns true for a known name even when its value has the wrong type; the field then keeps its
// reset value. A placement that is not text thus stays 0, which Validate refuses.
bool SeqGenerator::ReadCommonParam(UtKeyId name, const CMParam& param) {
    if (name == K("BlanksAt")) {
        if (param.GetValue().GetType() == UT_TYPE_STRING)
            m_blanksAt = UtDictKeyFromString(param.GetValue().GetUtString());
        return true;
    }
    struct Field {
        const char* name;
        int32_t* field;
    };
    const Field fields[] = {
        {"GhostBlanks", &m_ghostBlanks},      {"SeqLengthRangeBegin", &m_length.begin},
        {"SeqLengthRangeEnd", &m_length.end}, {"NumBlanksRangeBegin", &m_blanks.begin},
        {"NumBlanksRangeEnd", &m_blanks.end},
    };
    for (const Field& f : fields)
        if (name == K(f.name)) {
            ReadS32(param, f.field);
            return true;
        }
    return false;
}

bool SeqGenerator::Validate() {
    if (m_blanksAt == 0) {
        UtDebugPrint("SeqGenerator - no blank placement\n");
        return false;
    }
    // A begin of at least 1 matters later: DrawCount never returns less than the begin, so no
    // sequence of zero items is asked for.
    if (m_length.end < m_length.begin || m_length.begin < 1 || m_length.end > SEQ_MAX_LENGTH) {
        UtDebugPrint("SeqGenerator - lengths %d .. %d\n", m_length.begin, m_length.end);
        return false;
    }
    // A begin of 0 is accepted, so 0 .. 3 can give a sequence without blanks. The end may exceed
    // the sequence's length; PlaceSeqBlanks cuts the count down.
    if (m_blanks.end < m_blanks.begin || m_blanks.end == 0 || m_blanks.begin < 0 ||
        m_blanks.end > SEQ_MAX_BLANKS) {
        UtDebugPrint("SeqGenerator - blanks %d .. %d\n", m_blanks.begin, m_blanks.end);
        return false;
    }
    return true;
}

int64_t SeqGenerator::DrawStart(int64_t begin, int64_t count, int64_t multiple) {
    int64_t start = begin;
    // With a count of 1 the loop is skipped and begin is returned even if it repeats the last
    // start, as there is nothing else to draw.
    for (int32_t draw = 0; draw < SEQ_START_DRAWS && count > 1; ++draw) {
        start = begin + UtRand() % count;
        // Lowering cannot take the start below begin as long as begin is itself a multiple, which
        // SeqNumberGenerator::Validate arranges. With begin 10 and multiple 5, a draw of 13
        // becomes 10 and one of 19 becomes 15.
        if (multiple != 1)
            start = GenLowerToMultiple(start, multiple);
        // Compared after the lowering, because two different draws can end on the same multiple.
        if (!g_hasLastStart || start != g_lastStart)
            break;
    }
    g_hasLastStart = true;
    g_lastStart = start;
    return start;
}

// --- Numbers ------------------------------------------------------------------------------

void SeqNumberGenerator::Reset() {
    SeqGenerator::Reset();
    m_range = GenRange();
    m_step = 0;
    m_startMultiple = 0;
}

// The "|| true" marks the name as known whatever the value's type. A step or start multiple that
// could not be read stays 0 and is refused by Validate.
bool SeqNumberGenerator::ReadParam(UtKeyId name, const CMParam& param) {
    if (name == K("NumberRangeBegin"))
        return ReadS32(param, &m_range.begin) || true;
    if (name == K("NumberRangeEnd"))
        return ReadS32(param, &m_range.end) || true;
    if (name == K("Step"))
        return ReadS32(param, &m_step) || true;
    if (name == K("StartMultiple"))
        return ReadS32(param, &m_startMultiple) || true;
    return false;
}

bool SeqNumberGenerator::Validate() {
    if (!SeqGenerator::Validate())
        return false;
    if (m_range.end < m_range.begin || m_range.end == 0 || m_step <= 0 || m_startMultiple <= 0) {
        UtDebugPrint("SeqNumberGenerator - numbers %d .. %d, step %d, start multiple %d\n",
                     m_range.begin, m_range.end, m_step, m_startMultiple);
        return false;
    }
    // Moves the begin up to the first multiple, from 7 to 10 with a multiple of 5, so that rounded
    // starts stay in the range. A range of 7 .. 9 holds no multiple of 5 and is refused.
    const int64_t begin = GenRaiseToMultiple(m_range.begin, m_startMultiple);
    if (begin > m_range.end)
        return false;
    m_range.begin = int32_t(begin);
    return true;
}

int32_t SeqNumberGenerator::WriteItems(UtData* items, int32_t length) {
    // Worked out in 64 bits, since length times step can pass 32: 100 items at a step of
    // 30,000,000 span 3,000,000,000. A count below 1 means that the run does not fit, and nothing
    // is drawn or written.
    const int64_t count = int64_t(m_range.end) - int64_t(length) * m_step - m_range.begin + 1;
    if (count < 1 || length < 1)
        return 0;
    const int64_t start = DrawStart(m_range.begin, count, m_startMultiple);
    for (int32_t i = 0; i < length; ++i) {
        const std::string text = std::to_string(start + int64_t(i) * m_step);
        const UtString item(text.c_str(), R0_TEXT_ANSI);
        // Generated items have no content id to take over, so they are numbered up from
        // GEN_ITEM_ID_BASE; a position has the same id in every sequence.
        WriteItem(items, i, &item, GEN_ITEM_ID_BASE + uint32_t(i + 1));
    }
    return length;
}

// --- Letters -------------------------------------------------------------------------------

void SeqLetterGenerator::Reset() {
    SeqGenerator::Reset();
    m_begin = UtStrFixed<256>();
    m_end = UtStrFixed<256>();
}

bool SeqLetterGenerator::ReadParam(UtKeyId name, const CMParam& param) {
    UtStrFixed<256>* field = name == K("LetterRangeBegin") ? &m_begin
                             : name == K("LetterRangeEnd") ? &m_end
                                                           : nullptr;
    if (field == nullptr)
        return false;
    if (param.GetValue().GetType() == UT_TYPE_STRING)
        *field = UtStrFixed<256>(param.GetValue().GetUtString());
    return true;
}

bool SeqLetterGenerator::Validate() {
    if (!SeqGenerator::Validate())
        return false;
    const std::string begin = TextOf(m_begin), end = TextOf(m_end);
    // std::string compares bytes as unsigned, which agrees with the uint8_t reads in WriteItems.
    // Refusing empty texts also means that WriteItems finds a letter at index 0.
    if (begin.empty() || end.empty() || end < begin) {
        UtDebugPrint("SeqLetterGenerator - letters \"%s\" .. \"%s\"\n", begin.c_str(), end.c_str());
        return false;
    }
    return true;
}

int32_t SeqLetterGenerator::WriteItems(UtData* items, int32_t length) {
    // Only the first byte of each text counts here. Going through uint8_t keeps bytes above 127
    // positive where char is signed.
    const int64_t b = uint8_t(TextOf(m_begin)[0]);
    const int64_t e = uint8_t(TextOf(m_end)[0]);
    const int64_t count = e - length - b;
    if (count < 1 || length < 1)
        return 0;
    const int64_t offset = DrawStart(0, count);
    for (int32_t i = 0; i < length; ++i) {
        const char letter[2] = {char(b + offset + i), 0};
        const UtString item(letter, R0_TEXT_ANSI);
        WriteItem(items, i, &item, GEN_ITEM_ID_BASE + uint32_t(i + 1));
    }
    return length;
}

// --- Lists ----------------------------------------------------------------------------------

void SeqGeneratorFromList::Reset() {
    SeqGenerator::Reset();
    m_items = GenRange();
    m_list = 0;
    m_listItems.Clear();
    m_listCount = 0;
}

bool SeqGeneratorFromList::ReadParam(UtKeyId name, const CMParam& param) {
    if (name == K("ItemRangeBegin"))
        return ReadS32(param, &m_items.begin) || true;
    if (name == K("ItemRangeEnd"))
        return ReadS32(param, &m_items.end) || true;
    if (name == K("List")) {
        int64_t list = 0;
        if (NumberOf(param, &list))
            m_list = uint32_t(list);
        return true;
    }
    return false;
}

bool SeqGeneratorFromList::Validate() {
    if (!SeqGenerator::Validate())
        return false;
    // Cleared first, so that a repeated Validate does not mix the ids of two lists. WriteItems
    // reads this dictionary, so it needs a successful Validate before it.
    m_listItems.Clear();
    if (!GetListItems(m_list, &m_listItems)) {
        UtDebugPrint("SeqGeneratorFromList - list %u is missing or empty\n", m_list);
        return false;
    }
    m_listCount = m_listItems.GetCount();
    if (m_items.end < m_items.begin || m_items.end == 0 || m_items.begin < 0 ||
        uint32_t(m_items.end) > m_listCount ||
        int64_t(m_items.end) - m_items.begin < int64_t(m_length.end) - m_length.begin) {
        UtDebugPrint("SeqGeneratorFromList - items %d .. %d of %u\n", m_items.begin, m_items.end,
                     m_listCount);
        return false;
    }
    return true;
}

int32_t SeqGeneratorFromList::WriteItems(UtData* items, int32_t length) {
    // The range's end is not included: items 0 .. 10 and length 3 give 10 - 0 - 3 + 1 = 8 starts,
    // 0 to 7, and the last one takes items 7, 8 and 9.
    const int64_t count = int64_t(m_items.end) - m_items.begin - length + 1;
    if (count < 1 || length < 1)
        return 0;
    const int64_t start = DrawStart(m_items.begin, count);
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < length; ++i) {
        // All ids are collected before the first row is written. A gap in the dictionary or an id
        // of another type then returns 0 with the table untouched, and the driver leaves the
        // question out.
        UtDict::Iterator at = m_listItems.Find(UtKeyId(start + i));
        if (at == m_listItems.end() || at->second.GetType() != UT_TYPE_ULONG)
            return 0;
        ids.push_back(at->second.GetU32Const());
    }
    for (int32_t i = 0; i < length; ++i)
        WriteItem(items, i, nullptr, ids[size_t(i)]);
    return length;
}

// --- Blanks ------------------------------------------------------------------------------------

int32_t PlaceSeqBlanks(UtKeyId blanksAt, int32_t n, int32_t k, int32_t* out) {
    // Keeps k within 0 .. n, so out needs room for no more than n positions and the Disjoint
    // search has a free one to find.
    k = std::max(0, std::min(k, n));
    if (blanksAt == K("Disjoint")) {
        std::vector<bool> taken(size_t(n) + 1, false);
        for (int32_t i = 0; i < k; ++i) {
            int32_t position = UtRand() % n + 1;
            // The redraws keep the choice random while free positions are left to hit; after 100
            // of them the scan from 1 puts an end to the search. It stops because fewer than n
            // positions are taken at this point.
            for (int redraw = 0; redraw < 100 && taken[size_t(position)]; ++redraw)
                position = UtRand() % n + 1;
            // Still taken: the first free position.
            for (position = taken[size_t(position)] ? 1 : position; taken[size_t(position)];)
                ++position;
            taken[size_t(position)] = true;
            out[i] = position;
        }
    } else if (blanksAt == K("End")) {
        for (int32_t i = 0; i < k; ++i)
            out[i] = n - i;
    } else if (blanksAt == K("Middle")) {
        // Starts at half the length, but further left when the run would pass the end, and never
        // below 1. n = 7 and k = 3 blank 3, 4, 5; n = 6 and k = 5 would start at 3, are moved to 2
        // and end at 6.
        const int32_t first = std::max(1, std::min(n / 2, n - k + 1));
        for (int32_t i = 0; i < k; ++i)
            out[i] = first + i;
    } else if (blanksAt == K("Random")) {
        // With k equal to n the run can only start at 1, and the test keeps the modulo from
        // dividing by zero.
        const int32_t first = k < n ? UtRand() % (n - k) + 1 : 1;
        for (int32_t i = 0; i < k; ++i)
            out[i] = first + i;
    } else {
        // Every other key, unknown ones included, blanks the first k positions.
        for (int32_t i = 0; i < k; ++i)
            out[i] = i + 1;
    }
    return k;
}

// --- The driver ----------------------------------------------------------------------------------

uint32_t SequenceGenerator(UtData* content, UtDict* questions, uint32_t questionRow,
                           uint32_t wanted, bool unique, UtKeyId contentFormat,
                           SeqGenerator* generator, uint32_t* rowCounter, UtData* packet,
                           UtDict* packetContainer, R0HeapIndex contentHeap) {
    if (content == nullptr || generator == nullptr || rowCounter == nullptr || packet == nullptr)
        return 0;
    if (contentFormat != K("SeqContent")) {
        UtDebugPrint("SequenceGenerator - the content format is not a sequence\n");
        return 0;
    }
    const int32_t templateRow = int32_t(questionRow);
    UtData* params = content->GetValueType(questions, K("tsGenParams")) == UT_TYPE_UTDATA
                         ? UtDataGetDataPtr(content, questions, K("tsGenParams"), templateRow)
                         : nullptr;
    if (params == nullptr) {
        UtDebugPrint("SequenceGenerator - no generator parameters\n");
        return 0;
    }
    generator->Reset();
    const uint32_t rows = params->GetRowCount(nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        const CMParam param(params, nullptr, r);
        const UtKeyId name = UtDictKeyFromString(param.GetName());
        // Common names are tried first, so a generator is not offered them. A name that neither
        // reader knows is passed over without failing the template.
        if (!generator->ReadCommonParam(name, param))
            generator->ReadParam(name, param);
    }
    if (!generator->Validate()) {
        UtDebugPrint("SequenceGenerator - the parameters do not make a sequence\n");
        return 0;
    }
    if (unique)
        UtDebugPrint("SequenceGenerator - unique sequences are not supported\n");

    const GenHeapScope heap(contentHeap);
    const GenQuestionAddress address = GenReadQuestionAddress(content, questions, templateRow);
    uint32_t written = 0;
    for (uint32_t q = 0; q < wanted; ++q) {
        // Random numbers are used in a fixed order: length, start, number of blanks, positions.
        // Changing it changes which questions a given random state yields.
        const int32_t n = DrawCount(generator->GetLengthRange());
        UtData items;
        if (generator->WriteItems(&items, n) != n || n < 1) {
            // No sequence of this length fits: the question is left out.
            UtDebugPrint("SequenceGenerator - no sequence of %d items\n", n);
            // The row counter is not advanced, so the packet rows stay without gaps and the result
            // can be below wanted.
            continue;
        }
        // n places are enough, as PlaceSeqBlanks cuts the drawn number of blanks to n: 5 blanks
        // drawn for 4 items become 4.
        std::vector<int32_t> positions(static_cast<size_t>(n));
        const int32_t k = PlaceSeqBlanks(generator->GetBlanksAt(), n,
                                         DrawCount(generator->GetBlanksRange()), positions.data());
        UtData blanks;
        for (int32_t i = 0; i < k; ++i) {
            const uint32_t position = uint32_t(positions[size_t(i)]);
            UtDataSetU32(&blanks, nullptr, K("SequenceNum"), &position, i);
        }
        const int32_t row = int32_t(*rowCounter);
        GenWriteQuestionAddress(address, packet, packetContainer, row);
        const uint32_t zero = 0;
        UtDataSetU32(packet, packetContainer, K("Repeating"), &zero, row);
        UtDataSetU32(packet, packetContainer, K("NumExamples"), &zero, row);
        const int32_t ghost = generator->GetGhostBlanks();
        UtDataSetS32(packet, packetContainer, K("GhostBlanks"), &ghost, row);
        UtDataSetData(packet, packetContainer, K("tsSeqItems"), &items, row);
        UtDataSetData(packet, packetContainer, K("tsSeqBlankPos"), &blanks, row);
        // The counter belongs to the caller, so a later call with the same counter goes on after
        // these rows.
        ++*rowCounter;
        ++written;
    }
    return written;
}

uint32_t NumberSequenceGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                uint32_t wanted, bool unique, UtKeyId contentFormat,
                                const CMAnswerCounts* /*answerCounts*/, bool /*usesBaseHelp*/,
                                uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                R0HeapIndex contentHeap) {
    SeqNumberGenerator generator;
    return SequenceGenerator(content, questions, questionRow, wanted, unique, contentFormat,
                             &generator, rowCounter, packet, packetContainer, contentHeap);
}

uint32_t LetterSequenceGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                uint32_t wanted, bool unique, UtKeyId contentFormat,
                                const CMAnswerCounts* /*answerCounts*/, bool /*usesBaseHelp*/,
                                uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                R0HeapIndex contentHeap) {
    SeqLetterGenerator generator;
    return SequenceGenerator(content, questions, questionRow, wanted, unique, contentFormat,
                             &generator, rowCounter, packet, packetContainer, contentHeap);
}

uint32_t SeqContentFromListGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                    uint32_t wanted, bool unique, UtKeyId contentFormat,
                                    const CMAnswerCounts* /*answerCounts*/, bool /*usesBaseHelp*/,
                                    uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                    R0HeapIndex contentHeap) {
    SeqGeneratorFromList generator;
    return SequenceGenerator(content, questions, questionRow, wanted, unique, contentFormat,
                             &generator, rowCounter, packet, packetContainer, contentHeap);
}
