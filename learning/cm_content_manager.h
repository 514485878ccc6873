// The managed content: one read-only record store of skills, content
// groups, generated-question groups and content lists, and the content
// archives ("CMResource.qvr" and the archives its list names) whose records
// hold the content items and the prompts.
//
// Record ids: "CIFm" and "CPFm" records are numbered 0x20000000 + n, the
// archive list is the "PPFm" record 0x80000000. The content-item index is a
// chain of "CIFm" chunks (dictionaries from item id to record number, the key
// 0xFFFFFFFE holding the chunk's last item id; the next chunk is numbered
// that id + 1). Only the index chunks and the prompt index stay loaded;
// items and prompt sets are read on demand and copied into the caller's
// records.
//
// Process-wide state (one content manager at a time, main thread only): the
// current manager, the "Content"/"Lists" container, the prompt index, the
// content-item index and the operator symbol table, made by Initialize and
// freed by Shutdown.
//
// Content-item ids are signed: an id below 0 names no item (0x800003E8
// marks a name record that holds its own text).
#pragma once

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_key.h"
#include "learning/gen_entries.h"

#include <cstdint>

class CMActivityInfo;
class LMLesson;
class LMSkill;
class UtData;
class UtDict;
class UtString;

// Content requests ask for at most this many questions.
constexpr int32_t CM_MAX_QUESTIONS = 100;

// Results of the content manager.
enum : int32_t {
    CM_ERR_ALREADY = -1,      // Initialize with content data present
    CM_ERR_NO_CONTAINER = -5, // "Content" or "Lists" is missing
    CM_ERR_NO_LIST = -3008,   // the archive list is missing or malformed
};

constexpr uint32_t CM_RECORD_BASE = 0x20000000u; // "CIFm"/"CPFm" records: base + n
constexpr uint32_t CM_ARCHIVE_LIST_ID = 0x80000000u;
constexpr uint32_t CM_CHUNK_LAST_KEY = 0xFFFFFFFEu; // a chunk's last item id
constexpr int32_t CM_NAME_RECORD_ITEM = int32_t(0x800003E8u);

class ContentManager {
  public:
    // No content data, both flags set, content heap 0.
    ContentManager();
    ~ContentManager(); // frees what Shutdown would
    ContentManager(const ContentManager&) = delete;
    ContentManager& operator=(const ContentManager&) = delete;

    // Loads the content data read-only (location, sub path or none, name).
    // -1 when content data is present (nothing changes); the load result
    // when it is negative, or when openOnly is set; then the content-item
    // index, "Content" and "Lists" below it (-5 when either is missing), the
    // prompt index and the operator symbol table. 0 on success.
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       bool openOnly);
    // Frees the symbol table, the index chunks and the content data; the
    // manager may be initialized again.
    void Shutdown();
    // Converts the operator symbols' texts to the encoding (nothing when
    // the "Add" symbol already has it).
    void SetTextEncoding(uint32_t encoding);

    UtData* GetContentData() const { return m_data; }
    // The container at the ":"-separated path below parent (null: the root).
    UtDict* GetSubContainer(UtDict* parent, const UtString& path);
    // A container below parent by the name rule (CMFindContainer) with the
    // manager's exact-names flag.
    UtDict* FindContainer(UtDict* parent, const UtString& name, bool isDirectory,
                          const UtString* suffix);
    // "tsMCContent", "tsMOContent", "tsSeqContent" or "tsBasicContent" for
    // the format's key id; another format leaves out unchanged.
    void GetContainerName(UtKeyId contentFormat, UtString* out);
    // The "tsSkill" container of the file container named after the skill
    // container (its name cut at the first "_" unless the exact-names flag
    // is set) below it; null when missing.
    UtDict* GetSkillContainer(UtDict* container);
    // Resolves in place the content items of the question in that row:
    // "MCContent" (ResolveMCQuestion), "SeqContent" (ResolveSeqItemsOfRow),
    // "BasicContent" (ResolveBasicParamsOfRow); false for another format, a
    // missing table or a failed resolution.
    bool ResolveContentItems(UtData* data, UtDict* container, uint32_t row, UtKeyId contentFormat);

    // The heap retrieved content is written under, and the bracket around
    // every write of it: Enter saves the current heap and makes the content
    // heap current when they differ; Leave makes the saved heap current again
    // when it differs from the content heap.
    void SetContentHeap(R0HeapIndex heap) { m_contentHeap = heap; }
    R0HeapIndex GetContentHeap() const { return m_contentHeap; }
    R0HeapIndex GetSavedHeap() const { return m_savedHeap; }
    void EnterContentHeap();
    void LeaveContentHeap();

    // --- Content retrieval (cm_retrieval.cpp) -------------------------------
    // Questions are copied as rows of the packet's container named by the
    // activity's content format, at a running row counter, with their
    // content items resolved, "tsContentParams" (the level's parameters for
    // the format, when it has them) and "tsContentPrompts" (the prompt data,
    // question-dependent items filled in). Rows are written under the
    // content heap; content containers are looked up, and the shuffled
    // orders kept, under the caller's heap.

    // The lesson's questions: the content heap becomes heap, the packet is
    // cleared, the random generator seeded with the millisecond clock; the
    // number wanted (at most CM_MAX_QUESTIONS; below 1 none) is split over
    // the lesson's skills. Returns the number written.
    int32_t GetLessonContent(LMLesson* lesson, int32_t wanted, bool unique, UtData* packet,
                             R0HeapIndex heap);
    // The skill's questions over its sublevels (subLevel -1: first to last,
    // split by the lesson type; else that sublevel alone). A skill whose last
    // sublevel is below its first gives none.
    int32_t GetSkillContent(LMSkill* skill, const CMActivityInfo& info, UtKeyId lessonType,
                            uint32_t masteredFrequency, int32_t wanted, bool unique,
                            bool everCompleted, uint32_t* rowCounter, UtData* packet,
                            int32_t subLevel);
    // The questions of sublevel row subLevelRow from its groups and its
    // generated groups; the number written is added to the skill's count of
    // handed-out questions for the sublevel.
    int32_t GetSublevelContent(LMSkill* skill, const CMActivityInfo& info, uint32_t subLevelRow,
                               int32_t wanted, bool unique, uint32_t* rowCounter, UtData* packet,
                               UtDict* packetContainer);
    // One source of a sublevel: number comes in as the number wanted and goes
    // out as the number written; true when the number wanted was reached.
    bool GetGroupContent(uint32_t subLevelRow, LMSkill* skill, const CMActivityInfo& info,
                         int32_t* number, bool unique, UtData* params, UtData* prompts,
                         uint32_t* rowCounter, UtData* packet, UtDict* packetContainer);
    bool GetGeneratedContent(uint32_t subLevelRow, LMSkill* skill, const CMActivityInfo& info,
                             int32_t* number, bool unique, UtData* params, UtData* prompts,
                             uint32_t* rowCounter, UtData* packet, UtDict* packetContainer);
    // Whether the row's "ContentFormatNameK" is the activity's content
    // format; false (traced) without one.
    bool GroupMatchesFormat(UtData* groupTable, uint32_t row, const CMActivityInfo& info);
    // The "tsGroup" / "tsGeneratedGroup" table of the sublevel row, or null.
    UtData* GetGroupTable(uint32_t subLevelRow, LMSkill* skill);
    UtData* GetGeneratedGroupTable(uint32_t subLevelRow, LMSkill* skill);
    // The generator entry of a content type key, or null (traced).
    static CMGeneratorEntry GetGenerator(UtKeyId contentType);

    bool GetRandomFlag() const { return m_random; }
    void SetRandomFlag(bool random) { m_random = random; }
    bool GetExactNamesFlag() const { return m_exactNames; }

  private:
    UtData* m_data;
    bool m_random;
    bool m_exactNames; // cleared for good by the first prefix-only find
    R0HeapIndex m_contentHeap;
    R0HeapIndex m_savedHeap;
};

// The content manager that Initialize made current, or null.
ContentManager* CMGetContentManager();

// The name rule of containers below parent in store (content data and
// lessons data alike):
//   1. with a suffix: name + "_" + suffix (+ ".utd" for a file), directly;
//   2. else, while *exactNames is set: name (directory) or name + ".utd"
//      (file), directly; a hit is returned;
//   3. else, or when that failed: the first child of parent whose name has
//      "_" right after the name's length, starts with the name without regard
//      to case and is of the kind asked (directory or file); finding one this
//      way while *exactNames is set clears it for good.
UtDict* CMFindContainer(UtData* store, UtDict* parent, const UtString& name, bool isDirectory,
                        const UtString* suffix, bool* exactNames);

// --- Shuffled orders (cm_retrieval.cpp) ---------------------------------------
// The order a table's rows are walked in, kept in the table's own container
// (null: the root) in memory: the entries keyed 0 to count - 1 hold the row
// numbers (a permutation), "CurrentIndex" the position of the current one.

// Sets the order up for count rows. An order that exists is kept as it is
// (false) unless keep is set; then it moves one on, the rows not yet taken
// move to the front and the rest is shuffled. A new order is the rows in a
// shuffled order. True when set up.
bool InitShuffledOrder(uint32_t count, UtData* data, UtDict* container, bool keep);
// The next position; past the last one the order is shuffled again and
// starts over.
void AdvanceShuffledOrder(UtData* data, UtDict* container);
// The row number at the current position (0 without an order).
uint32_t GetCurrentOrderEntry(UtData* data, UtDict* container);

// --- Content archives and items (cm_content_items.cpp) ---------------------

// Loads "CMResource.qvr" through the resource manager, then every archive
// its list names, in order, stopping at the first failure. -3008 when the
// list is missing, malformed or names a name that is no safe 8-bit file name;
// else the result of the last load.
int32_t LoadContentResources();
// Loads the index chunk's item record into out (emptied first): the chunks
// are searched from the last to the first. False when no chunk holds the id
// or its record cannot be loaded.
bool FindContentItemRecord(int32_t id, UtData* out);
// Copies the item's "tsContentItem" row into the row of the target container
// (null: the root); with followLinks, each row of the copied "tsCIAttribute"
// with a non-zero "LinkedCIID" gets that item copied into it (one level).
bool ResolveContentItem(int32_t id, UtData* target, UtDict* container, uint32_t row,
                        bool followLinks);
// "LinkedCIID" of the item's first "tsCIAttribute" row of that id or
// attribute key; -1 when the item, the row or a non-zero link is missing.
int32_t GetLinkedItemByAttributeId(int32_t id, uint32_t attributeId);
int32_t GetLinkedItemByAttribute(int32_t id, UtKeyId attribute);
// False when needsPicture is set and "tsImage" is missing or empty, or when
// one of the attribute ids (ULONG values under the keys 0 to count - 1) is
// no "AttributeID" of the item; true otherwise, also without the item or its
// attribute table.
bool ContentItemHasAttributes(int32_t id, bool needsPicture, const UtDict& attributeIds);
// For every row of the table by "ValueType": "CI" resolves "ValueCI" into the
// row, "CI List" resolves the items of the list "ValueCIList" into the rows
// of a new "tsList" table of the row, links followed; other types stay.
// False when any resolution failed.
bool ResolveBasicParams(UtData* table);
// The "ContentItemID"s of the list's "tsListItems" under the keys 0, 1, ...
// (ULONG); false when the list is missing or empty.
bool GetListItems(uint32_t listId, UtDict* out);
// Resolves "tsBase" row 0 and every "tsAnswers" row whose "ContentItemID" is
// 0 or more, links followed; false without a "tsBase" row or when one fails.
bool ResolveMCQuestion(UtData* packet, UtDict* container, uint32_t row);

// --- Prompts (cm_prompts.cpp) ------------------------------------------------

// Loads the prompt index ("CPFm" 0x20000000); false (prompts unavailable)
// when it cannot be loaded.
bool LoadPromptIndex();
// The prompt set of the id into out; true when the index holds the id and
// its record was loaded.
bool LoadPromptSet(uint32_t promptId, UtData* out);
// Fills slot Seq - 1 of the prompt row's "tsPromptItem" table for every item
// of the prompt set ("PromptPart", "BaseCI", "BaseAttrHelp", "CrctAnsr").
// Without a packet only question-independent items are filled. False when
// an item could not be filled; usesBaseHelp (optional) is set for an item
// of kind "BaseAttrHelp".
bool FillPromptItems(uint32_t promptId, UtData* promptTable, uint32_t promptRow, UtData* packet,
                     UtDict* container, uint32_t questionRow, bool* usesBaseHelp);
// The prompt data of an activity from the skill's prompt table (a container
// of the content data with the rows "GameTypeK", "PromptTypeK", "PromptID"):
// rows whose "GameTypeK" is the prompt type fill the next row of
// "tsVisualPrompt", "tsAudioPrompt", "tsPositiveFeedback" or
// "tsNegativeFeedback" without a question. The content format is not used.
void BuildSkillPrompts(UtDict* promptTable, UtKeyId contentFormat, UtKeyId promptType, UtData* out);
// Fills the question-dependent items of the prompt tables with
// "HasCustomPrompts" from the question in the packet's row.
void FillQuestionPrompts(UtDict* promptTable, UtKeyId contentFormat, UtKeyId promptType,
                         UtData* promptData, UtData* packet, UtDict* container, uint32_t row);
bool PromptsHaveCustomItems(UtData* promptData);
bool PromptsUseBaseAttrHelp(UtData* promptData);

// The operator symbols (key id of the name -> string), or null before
// Initialize.
UtDict* CMGetOperatorSymbols();
