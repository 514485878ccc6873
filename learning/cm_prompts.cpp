// Prompts: the prompt index, prompt sets, and the prompt data of an
// activity and of its questions.
#include "learning/cm_local.h"

#include "engine/platform/rs_form_type.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

namespace {

// Fills the prompt tables of an activity in two passes that share one row walk. The first, run
// without a question, resolves the items that are the same for all questions and flags each kind
// of prompt that could not be completed. The second runs per question and revisits the flagged
// kinds, now taking items from that question's base and answers. Both passes must see the same
// prompt table and prompt type, because a prompt's place is its count within its kind. Prompt sets
// are found through an index in the shared state, so that index has to be loaded before either
// pass.
constexpr uint32_t kPromptType = RsFourCC("CPFm");

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The four prompt tables of prompt data, by the "PromptTypeK" that picks
// them.
struct PromptKind {
    const char* promptType;
    const char* table;
};
// The position in this list is the kind number, which also indexes the counters, tables and flags
// below.
constexpr PromptKind kKinds[] = {
    {"Visual", "tsVisualPrompt"},
    {"Audio", "tsAudioPrompt"},
    {"Positive Feedback", "tsPositiveFeedback"},
    {"Negative Feedback", "tsNegativeFeedback"},
};
constexpr uint32_t kKindCount = sizeof kKinds / sizeof kKinds[0];
static_assert(kKindCount == 4);

// The kind of a prompt-table row, or kKindCount when none (traced).
uint32_t KindOf(UtData* data, UtDict* table, uint32_t row) {
    uint32_t type = 0;
    if (CMReadU32(data, table, Key("PromptTypeK"), int32_t(row), &type))
        for (uint32_t k = 0; k < kKindCount; ++k)
            if (type == Key(kKinds[k].promptType))
                return k;
    UtDebugPrint("ContentManager - unknown prompt type in row %u\n", row);
    return kKindCount;
}

// Rows of the skill's prompt table for the prompt type: calls visit(row,
// kind, prompt id, index of the row within its kind).
template <typename Visit>
void WalkPromptRows(UtDict* promptTable, UtKeyId promptType, Visit visit) {
    ContentManager* manager = CMGetContentManager();
    UtData* data = manager != nullptr ? manager->GetContentData() : nullptr;
    // Rows are read with helpers for static containers, so a dynamic table is turned away here.
    if (data == nullptr || promptTable == nullptr || data->IsDynamic(promptTable))
        return;
    uint32_t counters[kKindCount] = {};
    const uint32_t rows = data->GetRowCount(promptTable);
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t gameType = 0;
        // Rows for other prompt types are dropped first, so they neither advance a counter nor
        // trace an unknown kind.
        if (!CMReadU32(data, promptTable, Key("GameTypeK"), int32_t(r), &gameType) ||
            gameType != promptType)
            continue;
        const uint32_t kind = KindOf(data, promptTable, r);
        if (kind == kKindCount)
            continue;
        uint32_t promptId = 0;
        CMReadU32(data, promptTable, Key("PromptID"), int32_t(r), &promptId);
        // The index counts within a kind, not over the table: matching rows Audio, Visual, Audio
        // get 0, 0 and 1. The counter moves on whatever visit does, so a prompt that fails does
        // not shift the later ones.
        visit(kind, promptId, counters[kind]++);
    }
}

// The "ContentItemID" of the first "Default" part; false for a part of a
// kind other than "Default" or "Leading Vowel".
bool DefaultPart(UtData* parts, int32_t* id) {
    // Keeps a failure from an earlier part: an unsupported part followed by "Default" still
    // delivers the id but returns false. Parts after the first "Default" are not looked at.
    bool ok = true;
    const uint32_t rows = parts != nullptr ? parts->GetRowCount(nullptr) : 0;
    for (uint32_t p = 0; p < rows; ++p) {
        uint32_t kind = 0;
        CMReadU32(parts, nullptr, Key("PartTypeK"), int32_t(p), &kind);
        if (kind == Key("Default")) {
            CMReadS32(parts, nullptr, Key("ContentItemID"), int32_t(p), id);
            return ok;
        }
        if (kind != Key("Leading Vowel")) {
            UtDebugPrint("FillPromptItems - unsupported prompt part kind %x\n", kind);
            ok = false;
        }
    }
    return false;
}

// The slot gets a copy of the row of table.
bool CopyRow(UtData* table, uint32_t row, UtData* items, uint32_t slot) {
    // CopyRecord reports failure as a negative number.
    return table != nullptr && table->CopyRecord(nullptr, row, *items, nullptr, slot) >= 0;
}

} // namespace

void CMFreePromptIndex() {
    CMState& state = CMStateGet();
    // Deleting null does nothing, so this may run with no index loaded. Clearing the pointer makes
    // later set loads fail instead of using freed memory.
    delete state.promptIndex;
    state.promptIndex = nullptr;
}

bool LoadPromptIndex() {
    // The old index goes first, so a failed load leaves prompts unavailable rather than outdated.
    CMFreePromptIndex();
    UtData* index = new UtData;
    if (!CMLoadRecord(kPromptType, CM_RECORD_BASE, index)) {
        delete index;
        UtDebugPrint("ContentManager - no prompt index; prompts are unavailable\n");
        return false;
    }
    // From here the shared state owns the index, and CMFreePromptIndex deletes it.
    CMStateGet().promptIndex = index;
    return true;
}

bool LoadPromptSet(uint32_t promptId, UtData* out) {
    UtData* index = CMStateGet().promptIndex;
    if (index == nullptr || out == nullptr)
        return false;
    // The index root maps a prompt id to a record number stored as an unsigned long; an entry of
    // another type is refused.
    const UtDict& root = index->GetRootContainer();
    auto entry = root.Find(promptId);
    if (entry == root.end() || entry->second.GetType() != UT_TYPE_ULONG)
        return false;
    const uint32_t number = entry->second.GetU32Const();
    // The number is an offset from the base record: 12 loads CM_RECORD_BASE + 12, while 0x10000 is
    // out of range and loads nothing.
    return number <= 0xFFFF && CMLoadRecord(kPromptType, CM_RECORD_BASE + number, out);
}

// Returns false as soon as one item stays unfilled, but still fills the others. BuildSkillPrompts
// relies on this to tell which kinds need a question. A null packet means the pass without a
// question.
bool FillPromptItems(uint32_t promptId, UtData* promptTable, uint32_t promptRow, UtData* packet,
                     UtDict* container, uint32_t questionRow, bool* usesBaseHelp) {
    if (promptTable == nullptr)
        return false;
    const int32_t promptAt = int32_t(promptRow);
    UtData* items = UtDataGetDataPtr(promptTable, nullptr, Key("tsPromptItem"), promptAt);
    if (items == nullptr) {
        const UtData empty;
        if (UtDataSetData(promptTable, nullptr, Key("tsPromptItem"), &empty, promptAt) != 0)
            return false;
        // Fetched again because the items must go into the table held by the prompt row, not into
        // the local empty one.
        items = UtDataGetDataPtr(promptTable, nullptr, Key("tsPromptItem"), promptAt);
    }
    // The pointers prompt and setItems lead into this local table, so it has to outlive the loop.
    UtData set;
    UtDict* prompt = nullptr;
    UtData* setItems = nullptr;
    if (items == nullptr || !LoadPromptSet(promptId, &set) ||
        (prompt = set.GetSubContainer(nullptr, UtString("tsPrompt"))) == nullptr ||
        (setItems = UtDataGetDataPtr(&set, prompt, Key("tsPromptItem"), 0)) == nullptr)
        return false;

    const int32_t q = int32_t(questionRow);
    UtData* base =
        packet != nullptr ? UtDataGetDataPtr(packet, container, Key("tsBase"), q) : nullptr;
    bool ok = true;
    const uint32_t count = setItems->GetRowCount(nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t at = int32_t(i);
        uint32_t seq = 0;
        uint32_t kind = 0;
        CMReadU32(setItems, nullptr, Key("Seq"), at, &seq);
        CMReadU32(setItems, nullptr, Key("PromptItemTypeK"), at, &kind);
        // Slots are 1 to the item count: slot 0 would be the table's own
        // entry, and a far slot would grow the table without bound.
        if (seq < 1 || seq > count) {
            UtDebugPrint("FillPromptItems - item %u has no slot (Seq %u)\n", i, seq);
            ok = false;
            continue;
        }
        // The sequence number decides the place, not the row order: items with Seq 3, 1, 2 go to
        // slots 2, 0 and 1.
        const uint32_t slot = seq - 1;
        // Below zero means there is nothing to resolve. A branch either sets an id for the common
        // step at the end of the loop or copies a row itself and leaves this negative.
        int32_t id = -1;
        if (kind == Key("PromptPart")) {
            // Prompt parts do not depend on the question, so they are resolved in the pass without
            // a packet. In the question pass the slot is left as it is.
            if (packet == nullptr &&
                !DefaultPart(UtDataGetDataPtr(setItems, nullptr, Key("tsPromptItemPart"), at), &id))
                ok = false;
        } else if (kind == Key("BaseCI")) {
            if (packet == nullptr || base == nullptr)
                ok = false;
            else if (!CMReadS32(base, nullptr, Key("ContentItemID"), 0, &id) || id < 0)
                ok = CopyRow(base, 0, items, slot) && ok;
        } else if (kind == Key("BaseAttrHelp")) {
            if (packet == nullptr) {
                // Tells the caller that the help of the base item is wanted, which cannot be
                // looked up before there is a question.
                if (usesBaseHelp != nullptr)
                    *usesBaseHelp = true;
                ok = false;
            } else {
                int32_t baseId = -1;
                CMReadS32(base, nullptr, Key("ContentItemID"), 0, &baseId);
                id = GetLinkedItemByAttribute(baseId, Key("Help"));
                if (id < 0)
                    ok = false;
            }
        } else if (kind == Key("CrctAnsr")) {
            UtData* answers = packet != nullptr
                                  ? UtDataGetDataPtr(packet, container, Key("tsAnswers"), q)
                                  : nullptr;
            if (packet == nullptr) {
                ok = false;
            } else if (answers != nullptr) {
                int32_t correct = -1;
                const uint32_t rows = answers->GetRowCount(nullptr);
                // The loop does not stop at the first hit, so the last flagged answer wins: flags
                // 0, 1, 0, 1 pick row 3.
                for (uint32_t a = 0; a < rows; ++a) {
                    uint32_t flag = 0;
                    if (CMReadU32(answers, nullptr, Key("CorrectAnswer"), int32_t(a), &flag) &&
                        flag != 0)
                        correct = int32_t(a);
                }
                if (correct >= 0 &&
                    (!CMReadS32(answers, nullptr, Key("ContentItemID"), correct, &id) || id < 0))
                    ok = CopyRow(answers, uint32_t(correct), items, slot) && ok;
            }
        } else {
            UtDebugPrint("FillPromptItems - unsupported prompt item kind %x\n", kind);
            ok = false;
        }
        if (id >= 0 && !ResolveContentItem(id, items, nullptr, slot, false))
            ok = false;
    }
    return ok;
}

void BuildSkillPrompts(UtDict* promptTable, UtKeyId, UtKeyId promptType, UtData* out) {
    if (out == nullptr)
        return;
    UtData fresh;
    // The swap empties out; its former content is freed with the local table on return.
    out->GetRootContainer().Swap(fresh.GetRootContainer());
    UtData tables[kKindCount];
    bool custom[kKindCount] = {};
    bool usesHelp = false;
    WalkPromptRows(promptTable, promptType, [&](uint32_t kind, uint32_t promptId, uint32_t index) {
        // Any failure marks the kind, whether an item needs a question or the prompt set could not
        // be loaded.
        if (!FillPromptItems(promptId, &tables[kind], index, nullptr, nullptr, 0, &usesHelp))
            custom[kind] = true;
    });
    if (usesHelp) {
        const int32_t one = 1;
        UtDataSetS32(out, nullptr, Key("UsesBaseAttrHelp"), &one, 0);
    }
    for (uint32_t k = 0; k < kKindCount; ++k) {
        if (custom[k]) {
            const uint32_t one = 1;
            // Stored at -1, the table's own entry and not one of its prompt rows; the readers of
            // this flag use the same position.
            UtDataSetU32(&tables[k], nullptr, Key("HasCustomPrompts"), &one, -1);
        }
        // A flagged kind is stored even without rows, since otherwise its flag would be lost and
        // the question pass would skip it.
        if (custom[k] || tables[k].GetRowCount(nullptr) != 0)
            UtDataSetData(out, nullptr, Key(kKinds[k].table), &tables[k], 0);
    }
}

void FillQuestionPrompts(UtDict* promptTable, UtKeyId, UtKeyId promptType, UtData* promptData,
                         UtData* packet, UtDict* container, uint32_t row) {
    if (promptData == nullptr)
        return;
    // The walk recomputes the same indexes as the first pass, so each prompt lands in the row it
    // was given there.
    WalkPromptRows(promptTable, promptType, [&](uint32_t kind, uint32_t promptId, uint32_t index) {
        UtData* table = UtDataGetDataPtr(promptData, nullptr, Key(kKinds[kind].table), 0);
        uint32_t custom = 0;
        // Kinds without the flag were completed in the first pass and are left alone.
        if (table != nullptr && CMReadU32(table, nullptr, Key("HasCustomPrompts"), -1, &custom) &&
            custom != 0)
            FillPromptItems(promptId, table, index, packet, container, row, nullptr);
    });
}

bool PromptsHaveCustomItems(UtData* promptData) {
    for (const PromptKind& kind : kKinds) {
        UtData* table = UtDataGetDataPtr(promptData, nullptr, Key(kind.table), 0);
        uint32_t custom = 0;
        if (table != nullptr && CMReadU32(table, nullptr, Key("HasCustomPrompts"), -1, &custom) &&
            custom != 0)
            return true;
    }
    return false;
}

bool PromptsUseBaseAttrHelp(UtData* promptData) {
    int32_t uses = 0;
    // A missing entry counts as no, because BuildSkillPrompts writes it only when some item asked
    // for base help.
    return CMReadS32(promptData, nullptr, Key("UsesBaseAttrHelp"), 0, &uses) && uses != 0;
}
