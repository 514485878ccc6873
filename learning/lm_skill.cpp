// Skill records: the content links of a lesson's skill, the child's level
// progress, and the counting of answers into mastery.
#include "learning/lm_skill.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_content_manager.h"
#include "learning/lm_lesson_results.h"
#include "learning/qv_local.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

#include <algorithm>

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The unsigned value of a row's field, or the fallback.
uint32_t RowU32(UtData* data, UtDict* container, const char* key, int32_t row, uint32_t fallback) {
    const uint32_t* value = UtDataGetU32Ptr(data, container, K(key), row);
    return value != nullptr ? *value : fallback;
}

UtString Decimal(uint32_t value) {
    return UtString(value);
}

ContentManager* ContentOf(const TUTREC* owner) {
    return owner != nullptr ? owner->GetContentManager() : nullptr;
}

UtData* ContentData(const TUTREC* owner) {
    // Without an owner or a content manager the result is null, so the methods built on this must
    // cope with having no content data.
    ContentManager* content = ContentOf(owner);
    return content != nullptr ? content->GetContentData() : nullptr;
}

// The nested table of a container's row 0, else of its own entry.
UtData* NestedTable(UtData* data, UtDict* container, const char* key) {
    if (data == nullptr || container == nullptr)
        return nullptr;
    if (UtData* table = UtDataGetDataPtr(data, container, K(key), 0))
        return table;
    return UtDataGetDataPtr(data, container, K(key), -1);
}

// The code that builds the progress table and the code that reads it back share these column
// names. A changed spelling would leave progress already stored under the old name unfound.
constexpr const char* kSubLevel = "SubLevel";
constexpr const char* kSubLevelId = "SubLevelID";
constexpr const char* kMinQuestions = "MinSubLevelQuestions";
constexpr const char* kItemCount = "ItemCount";
constexpr const char* kLevelNumber = "LevelNumber";
constexpr const char* kPerformance = "Performance";

} // namespace

// --- LMSkill -----------------------------------------------------------------

LMSkill::LMSkill(TUTREC* owner, UtData* skillTable, uint32_t row)
    : m_owner(owner), m_ids{0, 0, 0, 0}, m_level(-1), m_startSubLevel(1), m_endSubLevel(0),
      m_currentSubLevel(-1), m_skillContainer(nullptr), m_tsSkill(nullptr), m_tsLevel(nullptr),
      m_groups(nullptr), m_generated(nullptr), m_prompts(nullptr), m_subLevels(nullptr),
      m_levelRecord(nullptr) {
    const int32_t r = int32_t(row);
    const char* idKeys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
    // An ID missing from the row is read as 0.
    for (int i = 0; i < 4; ++i)
        m_ids[i] = RowU32(skillTable, nullptr, idKeys[i], r, 0);
    // The address is kept in two halves because the progress path takes them as separate steps.
    // IDs 3, 1, 4 and 2 give "3:1" and "4:2".
    UtString first = Decimal(m_ids[0]);
    first.AppendText(":");
    first.Append(Decimal(m_ids[1]));
    m_addressFirst = first;
    UtString second = Decimal(m_ids[2]);
    second.AppendText(":");
    second.Append(Decimal(m_ids[3]));
    m_addressSecond = second;

    if (ContentManager* content = ContentOf(owner)) {
        // The walk goes down one ID at a time from "SkillTree" and stops at the first missing
        // container, which leaves the skill without content links.
        UtDict* at = content->FindContainer(nullptr, UtString("SkillTree"), true, nullptr);
        for (int i = 0; i < 4 && at != nullptr; ++i)
            at = content->FindContainer(at, Decimal(m_ids[i]), true, nullptr);
        m_skillContainer = at;
        if (at != nullptr)
            m_tsSkill = content->GetSkillContainer(at);
    }
    // This must follow the skill container, through which SetLevel finds the levels table, and
    // precede the end sublevel, which may be taken from the loaded sublevel table. As m_level
    // starts at -1, level 0 is loaded too and not taken as unchanged.
    SetLevel(int32_t(RowU32(skillTable, nullptr, "Level", r, 0)));
    // A missing or zero start is raised to 1, the first sublevel number.
    m_startSubLevel =
        std::max<int32_t>(int32_t(RowU32(skillTable, nullptr, "StartSubLevel", r, 0)), 1);
    m_endSubLevel = int32_t(RowU32(skillTable, nullptr, "EndSubLevel", r, 0));
    // An end of 0 means up to the last sublevel: a table with 5 rows gives 5.
    if (m_endSubLevel == 0 && m_subLevels != nullptr)
        m_endSubLevel = int32_t(m_subLevels->GetRowCount(nullptr));
}

LMSkill::~LMSkill() {
    ReleaseLevelRecord();
}

bool LMSkill::SetLevel(int32_t level) {
    if (level == m_level)
        return true;
    m_level = level;
    UtData* data = ContentData(m_owner);
    ContentManager* content = ContentOf(m_owner);
    UtData* levels = GetSkillLevelsTable();
    const uint32_t wanted = uint32_t(level);
    // The level number is a value in the "Level" column and not a row number, so its row has to be
    // searched for. That row's "LevelID" then names the directory and the files in it.
    const int32_t row = UtDataFindRowU32(levels, nullptr, 0, K("Level"), &wanted);
    if (row < 0 || content == nullptr || data == nullptr)
        return false;
    const UtString id = Decimal(RowU32(levels, nullptr, "LevelID", row, 0));
    UtDict* directory = content->FindContainer(m_skillContainer, id, true, nullptr);
    const UtString groups("Groups"), generated("Generated"), map("LevelMap"),
        prompts("ContentPrompts");
    // From here on each link depends on the one above it, and a missing piece sets its link to
    // null instead of leaving the former level's. The method still returns true, so users of the
    // links must check each for null.
    m_groups =
        directory != nullptr ? content->FindContainer(directory, id, true, &groups) : nullptr;
    m_generated =
        directory != nullptr ? content->FindContainer(directory, id, true, &generated) : nullptr;
    UtDict* levelMap =
        directory != nullptr ? content->FindContainer(directory, id, false, &map) : nullptr;
    m_tsLevel =
        levelMap != nullptr ? data->GetSubContainer(levelMap, UtString("tsLevel")) : nullptr;
    UtDict* promptFile =
        directory != nullptr ? content->FindContainer(directory, id, false, &prompts) : nullptr;
    m_prompts = promptFile != nullptr
                    ? data->GetSubContainer(promptFile, UtString("tsContentPrompt"))
                    : nullptr;
    m_subLevels =
        m_tsLevel != nullptr ? UtDataGetDataPtr(data, m_tsLevel, K("tsSubLevel"), 0) : nullptr;
    return true;
}

void LMSkill::GetAddress(UtString* out) const {
    if (out == nullptr)
        return;
    // The halves are joined in a local string, giving "3:1:4:2" for the IDs 3, 1, 4 and 2.
    UtString address(m_addressFirst);
    address.AppendText(":");
    address.Append(m_addressSecond);
    *out = address;
}

UtData* LMSkill::GetSkillLevelsTable() const {
    return NestedTable(ContentData(m_owner), m_tsSkill, "tsSkillLevels");
}

UtData* LMSkill::GetContentParams(UtKeyId contentFormat) const {
    const char* key = nullptr;
    // Only these two formats have parameters here; another format leaves the key null and gets a
    // null result.
    if (contentFormat == K("MCContent"))
        key = "tsMCParams";
    else if (contentFormat == K("SeqContent"))
        key = "tsSeqParams";
    if (key == nullptr || m_tsLevel == nullptr)
        return nullptr;
    return UtDataGetDataPtr(ContentData(m_owner), m_tsLevel, K(key), 0);
}

RKSkillLevel* LMSkill::MakeLevelRecord() const {
    if (m_owner == nullptr)
        return nullptr;
    UtStrFixed<256> appName;
    m_owner->GetAppName(&appName);
    // The caller owns the new record. The const_cast is needed because building a missing progress
    // table switches the skill through its levels and then sets the former level again.
    return new RKSkillLevel(m_owner->GetCurrentUser(), ContentOf(m_owner),
                            const_cast<LMSkill*>(this), m_owner->GetCurriculumName(), appName,
                            m_level, m_owner->GetMasteryPercentage(), 0);
}

int32_t LMSkill::StartActivity(bool roundAchieved) {
    // The old record and its pending questions go first, so that questions asked in the former
    // activity cannot count as attempts in this one.
    ReleaseLevelRecord();
    m_levelRecord = MakeLevelRecord();
    // Without an owner there is no record, and the sublevel number from before is returned, which
    // is -1 at the start.
    if (m_levelRecord != nullptr)
        m_currentSubLevel = m_levelRecord->Advance(roundAchieved);
    return m_currentSubLevel;
}

void LMSkill::ReleaseLevelRecord() {
    delete m_levelRecord;
    m_levelRecord = nullptr;
    // Pending questions belong to the activity whose record is deleted here, so they are dropped
    // with it.
    m_pending.Clear();
}

bool LMSkill::IsMastered(bool roundAchieved) {
    RKSkillLevel* record = m_levelRecord;
    const bool temporary = record == nullptr;
    // Outside an activity a record is made for this one question and deleted below; the record of
    // a running activity is used as it is and kept.
    if (temporary)
        record = MakeLevelRecord();
    bool mastered = false;
    if (record != nullptr && record->HasResults()) {
        // Besides answering the question this moves the skill's current sublevel forward, since a
        // round just achieved may have opened the next one.
        m_currentSubLevel = record->Advance(roundAchieved);
        mastered = record->AreSubLevelsMastered(m_startSubLevel, m_endSubLevel, roundAchieved);
    }
    if (temporary)
        delete record;
    return mastered;
}

bool LMSkill::SetResult(uint32_t subLevelId, bool success) {
    if (m_levelRecord == nullptr)
        return false;
    // The answer is booked under its day in any case; only the attempt count below depends on a
    // pending question.
    if (success)
        m_levelRecord->RecordSuccess(subLevelId);
    else
        m_levelRecord->RecordFailure(subLevelId);
    auto it = m_pending.Find(subLevelId);
    // With 2 questions pending, three answers are booked as three results but only two attempts,
    // and the third call returns false.
    if (it == m_pending.end() || it->second.GetType() != UT_TYPE_SLONG || it->second.GetS32() <= 0)
        return false;
    m_levelRecord->RecordAttempt(subLevelId);
    it->second.GetS32() -= 1;
    return true;
}

bool LMSkill::SetResultSuccess(uint32_t subLevelId) {
    return SetResult(subLevelId, true);
}

bool LMSkill::SetResultFailure(uint32_t subLevelId) {
    return SetResult(subLevelId, false);
}

void LMSkill::AddPendingQuestions(int32_t count, uint32_t subLevelIndex) {
    // The caller gives a row of the sublevel table, while the pending list is keyed by the
    // sublevel's ID, which is what SetResult later receives.
    const uint32_t* id =
        UtDataGetU32Ptr(m_subLevels, nullptr, K(kSubLevelId), int32_t(subLevelIndex));
    if (id == nullptr || subLevelIndex >= 0x80000000u)
        return;
    UtVariant& entry = m_pending[*id];
    // A new entry has no whole number in it yet, so it is set to 0 before the count is added.
    if (entry.GetType() != UT_TYPE_SLONG)
        entry = UtVariant(int32_t(0));
    // Adding in 64 bits and clamping keeps the count from wrapping. A negative count takes
    // questions away.
    const int64_t sum = int64_t(entry.GetS32()) + count;
    entry.GetS32() = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int32_t LMSkill::GetPendingQuestions(uint32_t subLevelId) const {
    auto it = m_pending.Find(subLevelId);
    // An ID that was never added and an entry of another type both read as no pending questions.
    if (it == m_pending.end() || it->second.GetType() != UT_TYPE_SLONG)
        return 0;
    return it->second.GetS32Const();
}

// --- RKSkillLevel ------------------------------------------------------------

RKSkillLevel::RKSkillLevel(QVUser* child, ContentManager*, LMSkill* skill,
                           const UtString& curriculumName, const UtString& appName, int32_t level,
                           uint32_t masteryPercentage, int64_t startTime)
    : m_currentSubLevel(skill != nullptr ? skill->GetStartSubLevel() : 1),
      m_endSubLevel(skill != nullptr ? skill->GetEndSubLevel() : 0), m_child(child), m_skill(skill),
      m_curriculumName(curriculumName), m_appName(appName), m_level(level),
      m_masteryPercentage(masteryPercentage), m_startTime(startTime) {
    // A missing progress table is made here with a row for each level of the skill. The block
    // below is for a table that exists but has no row for this level. A non-null progress also
    // proves that m_child is not null.
    UtDict* progress = FindProgress(true);
    if (progress != nullptr && FindLevelRow() < 0 && !m_child->IsReadOnly()) {
        // A level trained for the first time: its row from the template.
        UtData made;
        UtData* store = m_child->GetStore();
        const uint32_t wanted = uint32_t(m_level);
        if (BuildSkillProgressTable(m_skill, &made)) {
            const int32_t row = UtDataFindRowU32(&made, nullptr, 0, K(kLevelNumber), &wanted);
            // The row is copied to the position one past the last, so rows with progress from
            // other levels stay as they are.
            if (row >= 0 && made.CopyRecord(nullptr, uint32_t(row), *store, progress,
                                            store->GetRowCount(progress)) == 0)
                m_child->MarkDirty();
        }
    }
    // A new record starts at the skill's first sublevel and moves past those already mastered, so
    // progress resumes where the stored results put it.
    Advance(false);
}

RKSkillLevel::~RKSkillLevel() = default;

UtDict* RKSkillLevel::FindProgress(bool create) {
    if (m_child == nullptr || m_skill == nullptr)
        return nullptr;
    QVPoolScope pool;
    const UtString top(QV_CONTAINER_CURRICULUM);
    // The progress of a skill is kept apart for each app: the path goes by the address's second
    // half and then the app name.
    UtString path(m_skill->GetAddressSecondHalf());
    path.AppendText(":");
    path.Append(m_appName);
    UtDict* progress = m_child->ResolveProductPath(top, &m_curriculumName,
                                                   &m_skill->GetAddressFirstHalf(), &path, false);
    // This return also covers a missing table that may not be made, in which case progress is
    // null.
    if (progress != nullptr || !create || m_child->IsReadOnly())
        return progress;
    UtData made;
    // The table is built before a container is made, so a skill without level content leaves no
    // empty container in the child's record.
    if (!BuildSkillProgressTable(m_skill, &made))
        return nullptr;
    UtDict* skill =
        m_child->ResolveProductPath(top, &m_curriculumName, &m_skill->GetAddressFirstHalf(),
                                    &m_skill->GetAddressSecondHalf(), true);
    if (skill == nullptr ||
        m_child->GetStore()->AddContainerCopy(skill, m_appName, made) == nullptr)
        return nullptr;
    m_child->MarkDirty();
    // The new table is found by the same path as in the first look-up, so the caller gets the
    // pointer that later calls will find.
    return m_child->ResolveProductPath(top, &m_curriculumName, &m_skill->GetAddressFirstHalf(),
                                       &path, false);
}

int32_t RKSkillLevel::FindLevelRow() {
    UtDict* progress = FindProgress(false);
    if (progress == nullptr)
        return UT_ERR_NOT_FOUND;
    const uint32_t wanted = uint32_t(m_level);
    // The row is searched for at each call and not remembered, so rows added in between do no
    // harm.
    return UtDataFindRowU32(m_child->GetStore(), progress, 0, K(kLevelNumber), &wanted);
}

UtData* RKSkillLevel::Performance() {
    UtDict* progress = FindProgress(false);
    const int32_t row = FindLevelRow();
    // FindLevelRow gives a negative result when there is no progress table, so past this check
    // both progress and m_child are set.
    if (row < 0)
        return nullptr;
    UtData* store = m_child->GetStore();
    if (UtData* found = UtDataGetDataPtr(store, progress, K(kPerformance), row))
        return found;
    if (m_child->IsReadOnly())
        return nullptr;
    // A missing store is created empty and then looked up again, since the caller needs the
    // address inside the child's record and not that of the local one.
    const UtData empty;
    if (UtDataSetData(store, progress, K(kPerformance), &empty, row) != 0)
        return nullptr;
    m_child->MarkDirty();
    return UtDataGetDataPtr(store, progress, K(kPerformance), row);
}

bool RKSkillLevel::HasResults() {
    // In a record that can be written, asking makes a missing store. False therefore means that
    // there is no level row, or that the store could not be made.
    return Performance() != nullptr;
}

int32_t RKSkillLevel::IndexOfSubLevel(int32_t subLevel) {
    UtDict* progress = FindProgress(false);
    const int32_t row = FindLevelRow();
    if (row < 0)
        return UT_ERR_NOT_FOUND;
    UtData* store = m_child->GetStore();
    // Sublevel numbers are values in the "SubLevel" array. The index found here is valid for the
    // level row's other arrays as well: with 1, 2, 3 stored, sublevel 2 has index 1 in the IDs,
    // minimums and item counts.
    const uint32_t count = store->GetArraySize(progress, K(kSubLevel), row);
    for (uint32_t i = 0; i < count && i < 0x80000000u; ++i) {
        const uint32_t* at = UtDataGetU32ArrayElementPtr(store, progress, K(kSubLevel), row, i);
        if (at != nullptr && *at == uint32_t(subLevel))
            return int32_t(i);
    }
    return UT_ERR_NOT_FOUND;
}

int64_t RKSkillLevel::GetSubLevelU32Value(int32_t subLevel, UtKeyId column) {
    const int32_t index = IndexOfSubLevel(subLevel);
    if (index < 0)
        return UT_ERR_NOT_FOUND;
    const uint32_t* at = UtDataGetU32ArrayElementPtr(m_child->GetStore(), FindProgress(false),
                                                     column, FindLevelRow(), uint32_t(index));
    // The 64-bit result leaves room for every 32-bit value beside the negative one for a missing
    // element.
    return at != nullptr ? int64_t(*at) : -1;
}

bool RKSkillLevel::SetSubLevelU32Value(int32_t subLevel, UtKeyId column, uint32_t value) {
    const int32_t index = IndexOfSubLevel(subLevel);
    // An unknown sublevel is reported and nothing is written. An index that was found proves that
    // m_child is set, so it can be used below without a check.
    if (index < 0) {
        UtDebugPrint("RKSkillLevel::SetSubLevelU32Value() failed; subLevelIndex not found");
        return false;
    }
    if (m_child->IsReadOnly())
        return false;
    QVPoolScope pool;
    if (UtDataSetU32ArrayElement(m_child->GetStore(), FindProgress(false), column, value,
                                 FindLevelRow(), uint32_t(index)) != 0)
        return false;
    m_child->MarkDirty();
    return true;
}

int64_t RKSkillLevel::SubLevelToId(int32_t subLevel) {
    return GetSubLevelU32Value(subLevel, K(kSubLevelId));
}

int32_t RKSkillLevel::IdToSubLevel(uint32_t subLevelId) {
    UtDict* progress = FindProgress(false);
    const int32_t row = FindLevelRow();
    if (row < 0)
        return UT_ERR_NOT_FOUND;
    UtData* store = m_child->GetStore();
    const uint32_t count = store->GetArraySize(progress, K(kSubLevelId), row);
    for (uint32_t i = 0; i < count && i < 0x80000000u; ++i) {
        const uint32_t* id = UtDataGetU32ArrayElementPtr(store, progress, K(kSubLevelId), row, i);
        // The search runs over the IDs, and the sublevel's number is then read at the same index
        // of the neighbouring array.
        if (id == nullptr || *id != subLevelId)
            continue;
        const uint32_t* number = UtDataGetU32ArrayElementPtr(store, progress, K(kSubLevel), row, i);
        // A number that does not fit int32_t counts as not found, so a negative result can only
        // mean failure.
        return number != nullptr && *number < 0x80000000u ? int32_t(*number) : UT_ERR_NOT_FOUND;
    }
    return UT_ERR_NOT_FOUND;
}

void RKSkillLevel::GetSubLevelStats(int32_t subLevel, RKSubLevelStats* stats, bool always) {
    if (stats == nullptr)
        return;
    *stats = RKSubLevelStats{};
    const int64_t attempts = GetSubLevelU32Value(subLevel, K(kItemCount));
    const int64_t minimum = GetSubLevelU32Value(subLevel, K(kMinQuestions));
    stats->attempts = attempts >= 0 ? uint32_t(attempts) : 0;
    stats->minimum = minimum >= 0 ? uint32_t(minimum) : 0;
    // Below the minimum a sublevel cannot be mastered, so the walk over the stored answers is
    // skipped and successes, failures and percentage stay 0. With always set the full figures are
    // counted anyway.
    if (stats->attempts < stats->minimum && !always)
        return;
    // Booked answers carry the sublevel's ID and not its number, so the number is translated
    // before the comparison.
    const int64_t id = SubLevelToId(subLevel);
    UtData* performance = Performance();
    if (id < 0 || performance == nullptr)
        return;
    const LMLessonResults results(performance);
    const UtKeyId success = K("Success"), failure = K("Failure");
    uint64_t successes = 0, failures = 0;
    for (uint32_t row = 0; row < results.GetRowCount() && row < 0x80000000u; ++row) {
        uint32_t value;
        // The loop ends at the first index without an element. The comparison adds 1 for an answer
        // of this sublevel and 0 for another's, since the answers of the whole level share one
        // array.
        for (uint32_t i = 0; results.GetElement(int32_t(row), success, i, &value); ++i)
            successes += value == uint32_t(id);
        for (uint32_t i = 0; results.GetElement(int32_t(row), failure, i, &value); ++i)
            failures += value == uint32_t(id);
    }
    // The totals are held at the largest 32-bit value before the percentage is taken from them.
    stats->successes = uint32_t(std::min<uint64_t>(successes, UINT32_MAX));
    stats->failures = uint32_t(std::min<uint64_t>(failures, UINT32_MAX));
    const uint64_t answers = uint64_t(stats->successes) + stats->failures;
    // 7 successes and 3 failures give 70; the division rounds down.
    stats->percentage = answers > 0 ? uint32_t(uint64_t(stats->successes) * 100 / answers) : 0;
}

bool RKSkillLevel::IsSubLevelMastered(int32_t subLevel, bool force, RKSubLevelStats* stats) {
    RKSubLevelStats local;
    RKSubLevelStats* counted = stats != nullptr ? stats : &local;
    // Asking for the figures also asks for a full count, even below the minimum. Without stats the
    // shorter way is enough for the yes or no.
    GetSubLevelStats(subLevel, counted, stats != nullptr);
    // A sublevel without booked answers is not mastered, even with a minimum of 0 or with force.
    if (uint64_t(counted->successes) + counted->failures == 0)
        return false;
    // Force lifts only the percentage and not the minimum of attempts. With a minimum of 10 and a
    // mastery percentage of 80, 10 attempts at 70 percent pass only with force, and 9 attempts
    // fail either way.
    return counted->attempts >= counted->minimum &&
           (counted->percentage >= m_masteryPercentage || force);
}

bool RKSkillLevel::AreSubLevelsMastered(int32_t first, int32_t last, bool force) {
    // An empty range is not mastered, so a skill whose end sublevel is 0 does not pass by having
    // nothing to check.
    if (first > last)
        return false;
    // The 64-bit counter can go past the largest int32_t, so the loop ends even when last has that
    // value.
    for (int64_t s = first; s <= last; ++s) {
        if (!IsSubLevelMastered(int32_t(s), force, nullptr))
            return false;
    }
    return true;
}

int32_t RKSkillLevel::Advance(bool force) {
    // The end sublevel is the stop even when it is mastered itself: from 1 to 3 with 1 and 2
    // mastered the result is 3. The current sublevel does not move back when later failures lower
    // a percentage.
    while (m_currentSubLevel < m_endSubLevel &&
           IsSubLevelMastered(m_currentSubLevel, force, nullptr))
        ++m_currentSubLevel;
    return m_currentSubLevel;
}

bool RKSkillLevel::Record(const char* key, uint32_t subLevelId) {
    if (m_child == nullptr || m_child->IsReadOnly())
        return false;
    QVPoolScope pool;
    UtData* performance = Performance();
    if (performance == nullptr)
        return false;
    LMLessonResults results(performance);
    // The event goes into the row for the day of the child's open time, which is added if that day
    // has none yet. The store is looked up just before, since its address may change with the
    // record.
    const int32_t row = results.GetRowForTime(m_child->GetOpenTime());
    if (row < 0 || results.Append(row, K(key), subLevelId) != 0)
        return false;
    m_child->MarkDirty();
    return true;
}

void RKSkillLevel::RecordSuccess(uint32_t subLevelId) {
    Record("Success", subLevelId);
}

void RKSkillLevel::RecordFailure(uint32_t subLevelId) {
    Record("Failure", subLevelId);
}

void RKSkillLevel::RecordAttempt(uint32_t subLevelId) {
    const int32_t subLevel = IdToSubLevel(subLevelId);
    // When the ID was not found, subLevel is negative, and the test below reports it instead of
    // writing a count.
    const int64_t count = GetSubLevelU32Value(subLevel, K(kItemCount));
    if (subLevel < 0 || count < 0)
        UtDebugPrint("RKSkillLevel::SetSubLevelU32Value() failed; subLevelIndex not found");
    else if (count < int64_t(UINT32_MAX))
        SetSubLevelU32Value(subLevel, K(kItemCount), uint32_t(count + 1));
    // The attempt is booked by day even when the item count could not be raised, so the count and
    // the number of booked attempts can differ.
    Record("QuestionAttempt", subLevelId);
}

// --- Content of a skill's levels and of question rows -------------------------

bool BuildSkillProgressTable(LMSkill* skill, UtData* out) {
    if (skill == nullptr || out == nullptr)
        return false;
    UtData* levels = skill->GetSkillLevelsTable();
    const uint32_t count = levels != nullptr ? levels->GetRowCount(nullptr) : 0;
    // A skill without level rows makes no table, so callers do not store an empty one as the
    // child's progress.
    if (count == 0)
        return false;
    UtData* content = ContentData(skill->GetOwner());
    // The loop switches the skill from level to level to read the content of each, so the level it
    // had is remembered and set again at the end.
    const int32_t current = skill->GetLevel();
    UtData built;
    bool ok = true;
    // A failed write ends the loop through ok and not by a return, so that the skill's level is
    // still put back below.
    for (uint32_t r = 0; r < count && r < 0x80000000u && ok; ++r) {
        const uint32_t level = RowU32(levels, nullptr, "Level", int32_t(r), 0);
        const int32_t row = int32_t(r);
        ok = UtDataSetU32(&built, nullptr, K(kLevelNumber), &level, row) == 0;
        // This must come before the sublevel table and the level container are read, since both
        // depend on the level that is set.
        skill->SetLevel(int32_t(level));
        UtData* subLevels = skill->GetSubLevelTable();
        // The level's own container decides the minimum; the levels table is the fallback, and 0
        // the last resort.
        const uint32_t levelMinimum = RowU32(content, skill->GetLevelContainer(), kMinQuestions, 0,
                                             RowU32(levels, nullptr, kMinQuestions, row, 0));
        const uint32_t n = subLevels != nullptr ? subLevels->GetRowCount(nullptr) : 0;
        // Every level row gets its four arrays, empty for a level without
        // sublevels.
        for (const char* key : {kSubLevel, kSubLevelId, kMinQuestions, kItemCount}) {
            uint32_t column;
            ok = ok && UtDataColumnFor(built.GetRootContainer(), K(key), UT_TYPE_ULONG_ARRAY,
                                       &column) == 0;
        }
        for (uint32_t s = 0; s < n && s < 0x80000000u && ok; ++s) {
            const int32_t sr = int32_t(s);
            // A sublevel without a minimum of its own (none, or 0) takes the
            // level's.
            const uint32_t own = RowU32(subLevels, nullptr, kMinQuestions, sr, 0);
            // A sublevel without a number takes its position counted from 1, so the first row
            // becomes 1. With a level minimum of 10, an own value of 4 stays 4 and a 0 becomes 10.
            // The last value starts the item count at 0.
            const uint32_t values[] = {
                RowU32(subLevels, nullptr, kSubLevel, sr, s + 1),
                RowU32(subLevels, nullptr, kSubLevelId, sr, 0),
                own != 0 ? own : levelMinimum,
                0,
            };
            // The names stand in the order of the values above and must be changed together with
            // them. Writing the four at the same index s keeps the arrays parallel, which
            // IndexOfSubLevel and IdToSubLevel depend on.
            const char* keys[] = {kSubLevel, kSubLevelId, kMinQuestions, kItemCount};
            for (int k = 0; k < 4 && ok; ++k)
                ok = UtDataSetU32ArrayElement(&built, nullptr, K(keys[k]), values[k], row, s) == 0;
        }
    }
    skill->SetLevel(current);
    if (!ok)
        return false;
    // The finished table is swapped in only here, so out keeps its former contents after a
    // failure.
    out->SwapContents(built);
    return true;
}

bool ResolveBasicParamsOfRow(UtData* store, UtDict* container, uint32_t row) {
    UtData* params = UtDataGetDataPtr(store, container, K("tsBasicParams"), int32_t(row));
    // A row without a nested parameter table gives false, the same as parameters that cannot be
    // resolved.
    return params != nullptr && ResolveBasicParams(params);
}

bool ResolveSeqItemsOfRow(UtData* store, UtDict* container, uint32_t row) {
    UtData* items = UtDataGetDataPtr(store, container, K("tsSeqItems"), int32_t(row));
    if (items == nullptr)
        return false;
    // A table without rows counts as resolved.
    bool ok = true;
    const uint32_t count = items->GetRowCount(nullptr);
    for (uint32_t r = 0; r < count && r < 0x80000000u; ++r) {
        const int32_t* id = UtDataGetS32Ptr(items, nullptr, K("ContentItemID"), int32_t(r));
        // A row with a missing or negative ID is passed over and does not count as a failure. The
        // call stands before ok in the condition, so the remaining rows are still resolved after
        // one has failed.
        if (id != nullptr && *id >= 0)
            ok = ResolveContentItem(*id, items, nullptr, r, true) && ok;
    }
    return ok;
}
