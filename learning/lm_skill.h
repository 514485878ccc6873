// Skill records: one skill of one lesson, linked to the skill's content (its
// level's containers below the content's "SkillTree"), and the child's
// progress on the skill's level (RKSkillLevel).
//
// The progress lives in the child's record below "Curriculum" /
// CurriculumName / subject / topic (dynamic) / subtopic / skill (static),
// in the static container named AppName: one row per level with
// "LevelNumber", the per-sublevel arrays "SubLevel", "SubLevelID",
// "MinSubLevelQuestions" and "ItemCount", and "Performance", the level's
// results by day ("Success", "Failure" and "QuestionAttempt" arrays of
// sublevel ids). Counts and comparisons are 32-bit unsigned, percentages
// are computed in 64 bits.
#pragma once

#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ContentManager;
class LMLessonResults;
class QVUser;
class RKSkillLevel;
class TUTREC;
class UtData;

// The counts of one sublevel.
struct RKSubLevelStats {
    uint32_t successes;
    uint32_t failures;
    uint32_t percentage;
    uint32_t attempts;
    uint32_t minimum;
};

class LMSkill {
  public:
    // From row of a lesson's "tslsSkillInfo" table: the ids, the content
    // links of "Level", start = max("StartSubLevel", 1), end =
    // "EndSubLevel", or the number of the level's sublevels when it is 0.
    LMSkill(TUTREC* owner, UtData* skillTable, uint32_t row);
    ~LMSkill();
    LMSkill(const LMSkill&) = delete;
    LMSkill& operator=(const LMSkill&) = delete;

    // Links the level's content containers; true at once for the current
    // level; false (links unchanged) when the skill has no such level.
    bool SetLevel(int32_t level);
    // subject:topic:subtopic:skill.
    void GetAddress(UtString* out) const;
    const UtStrFixed<32>& GetAddressFirstHalf() const { return m_addressFirst; }
    const UtStrFixed<32>& GetAddressSecondHalf() const { return m_addressSecond; }

    // A new level record (the old one released); the current sublevel.
    int32_t StartActivity(bool roundAchieved);
    // Deletes the level record and empties the pending questions.
    void ReleaseLevelRecord();
    // Whether every sublevel from start to end is mastered (a temporary
    // level record when there is none); false without results.
    bool IsMastered(bool roundAchieved);
    // Books the result; true when it counts (a question of that sublevel
    // was handed out and not yet answered), which also counts the attempt.
    bool SetResultSuccess(uint32_t subLevelId);
    bool SetResultFailure(uint32_t subLevelId);
    // count questions of sublevel row index were handed out.
    void AddPendingQuestions(int32_t count, uint32_t subLevelIndex);
    // Questions of the sublevel id handed out and not yet answered.
    int32_t GetPendingQuestions(uint32_t subLevelId) const;

    // The skill's "tsSkillLevels" table, or null.
    UtData* GetSkillLevelsTable() const;
    // "tsMCParams" for "MCContent", "tsSeqParams" for "SeqContent" of the
    // level's "tsLevel", else null.
    UtData* GetContentParams(UtKeyId contentFormat) const;

    TUTREC* GetOwner() const { return m_owner; }
    uint32_t GetSubjectId() const { return m_ids[0]; }
    uint32_t GetTopicId() const { return m_ids[1]; }
    uint32_t GetSubTopicId() const { return m_ids[2]; }
    uint32_t GetSkillId() const { return m_ids[3]; }
    int32_t GetLevel() const { return m_level; }
    int32_t GetStartSubLevel() const { return m_startSubLevel; }
    int32_t GetEndSubLevel() const { return m_endSubLevel; }
    int32_t GetCurrentSubLevel() const { return m_currentSubLevel; }
    UtDict* GetSkillContainer() const { return m_skillContainer; }
    UtDict* GetSkillInfoContainer() const { return m_tsSkill; }
    UtDict* GetLevelContainer() const { return m_tsLevel; }
    UtDict* GetGroupsContainer() const { return m_groups; }
    UtDict* GetGeneratedContainer() const { return m_generated; }
    UtDict* GetPromptContainer() const { return m_prompts; }
    // The level's "tsSubLevel" table, or null.
    UtData* GetSubLevelTable() const { return m_subLevels; }
    RKSkillLevel* GetLevelRecord() const { return m_levelRecord; }

  private:
    RKSkillLevel* MakeLevelRecord() const;
    bool SetResult(uint32_t subLevelId, bool success);

    TUTREC* m_owner;
    UtStrFixed<32> m_addressFirst;
    UtStrFixed<32> m_addressSecond;
    uint32_t m_ids[4];
    int32_t m_level;
    int32_t m_startSubLevel;
    int32_t m_endSubLevel;
    int32_t m_currentSubLevel;
    UtDict* m_skillContainer;
    UtDict* m_tsSkill;
    UtDict* m_tsLevel;
    UtDict* m_groups;
    UtDict* m_generated;
    UtDict* m_prompts;
    UtData* m_subLevels;
    RKSkillLevel* m_levelRecord;
    UtDict m_pending; // sublevel id -> signed count
};

class RKSkillLevel {
  public:
    // The child's progress on level of the skill: the progress container is
    // made from the skill's level tables when missing (and the level's row
    // appended when the container lacks it); then Advance(false).
    RKSkillLevel(QVUser* child, ContentManager* content, LMSkill* skill,
                 const UtString& curriculumName, const UtString& appName, int32_t level,
                 uint32_t masteryPercentage, int64_t startTime);
    ~RKSkillLevel();
    RKSkillLevel(const RKSkillLevel&) = delete;
    RKSkillLevel& operator=(const RKSkillLevel&) = delete;

    // Whether the level's results by day can be had.
    bool HasResults();
    int32_t GetCurrentSubLevel() const { return m_currentSubLevel; }
    int32_t GetEndSubLevel() const { return m_endSubLevel; }

    // Sublevel number <-> "SubLevelID"; index of a sublevel in the arrays;
    // -1 when unknown.
    int64_t SubLevelToId(int32_t subLevel);
    int32_t IdToSubLevel(uint32_t subLevelId);
    int32_t IndexOfSubLevel(int32_t subLevel);
    // The sublevel's element of an array column, or -1.
    int64_t GetSubLevelU32Value(int32_t subLevel, UtKeyId column);
    bool SetSubLevelU32Value(int32_t subLevel, UtKeyId column, uint32_t value);

    // attempts and minimum; unless the attempts are below the minimum and
    // always is clear, the successes and failures of the sublevel's id over
    // every day and their percentage.
    void GetSubLevelStats(int32_t subLevel, RKSubLevelStats* stats, bool always);
    // Answered at all, enough attempts and (the mastery percentage reached
    // or force).
    bool IsSubLevelMastered(int32_t subLevel, bool force, RKSubLevelStats* stats);
    // Every sublevel from first to last mastered; false when first > last.
    bool AreSubLevelsMastered(int32_t first, int32_t last, bool force);
    // Moves the current sublevel past mastered ones, up to the end.
    int32_t Advance(bool force);

    // Appends the id to today's "Success" / "Failure"; an attempt also
    // raises the sublevel's "ItemCount" and appends to "QuestionAttempt".
    void RecordSuccess(uint32_t subLevelId);
    void RecordFailure(uint32_t subLevelId);
    void RecordAttempt(uint32_t subLevelId);

  private:
    UtDict* FindProgress(bool create);
    int32_t FindLevelRow();
    UtData* Performance();
    bool Record(const char* key, uint32_t subLevelId);

    int32_t m_currentSubLevel;
    int32_t m_endSubLevel;
    QVUser* m_child;
    LMSkill* m_skill;
    UtStrFixed<256> m_curriculumName;
    UtStrFixed<256> m_appName;
    int32_t m_level;
    uint32_t m_masteryPercentage;
    int64_t m_startTime;
};

// The skill progress table of the skill: one row per level row, with
// "LevelNumber" and the arrays "SubLevel", "SubLevelID",
// "MinSubLevelQuestions" (the sublevel's, else the level's) and "ItemCount"
// (0). False when the skill has no level rows or a write fails. The skill's
// current level is restored afterwards.
bool BuildSkillProgressTable(LMSkill* skill, UtData* out);

// The row's "tsBasicParams" resolved through the content's basic-parameter
// resolution; false without them.
bool ResolveBasicParamsOfRow(UtData* store, UtDict* container, uint32_t row);
// Every row of the row's "tsSeqItems" with a "ContentItemID" of 0 or more
// resolved in place; false when one fails (or there are none).
bool ResolveSeqItemsOfRow(UtData* store, UtDict* container, uint32_t row);
