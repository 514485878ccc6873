// A product pack of the lessons, its current lesson packet and the packet's
// current lesson (structure side: the keys of the lesson table, its game
// types and skills).
#pragma once

#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "learning/cm_activity_info.h"

#include <cstdint>
#include <memory>
#include <vector>

class LALessonPacket;
class LessonManager;
class LMLesson;
class LMRound;
class LMSkill;
class TUTREC;

class LMProductPack {
  public:
    // From the pack's container n of the lessons data: copies of the
    // "tsActivities" rows and of the "tsLessonPacket" rows (both released
    // from memory after), "PackNumber", "OrderedLessonPackets"; then packet
    // 1 is selected.
    LMProductPack(LessonManager* manager, uint32_t number, UtDict* container);
    ~LMProductPack();
    LMProductPack(const LMProductPack&) = delete;
    LMProductPack& operator=(const LMProductPack&) = delete;

    // Unless forced, true at once for the current packet; else loads packet
    // m: one that cannot be loaded or has no lessons is dropped (false),
    // otherwise it becomes current with lesson 1.
    bool SelectPacket(uint32_t packet, bool force);

    uint32_t GetNumber() const { return m_number; }
    uint32_t GetPackNumber() const { return m_packNumber; }
    bool IsOrdered() const { return m_ordered; }
    UtData& GetActivities() { return m_activities; }
    UtData& GetPackets() { return m_packets; }
    uint32_t GetPacketCount() const { return m_packets.GetRowCount(nullptr); }
    LALessonPacket* GetCurrentPacket() const { return m_packet.get(); }

  private:
    LessonManager* m_manager;
    uint32_t m_number;
    uint32_t m_packNumber;
    bool m_ordered;
    UtData m_activities;
    mutable UtData m_packets;
    std::unique_ptr<LALessonPacket> m_packet;
};

class LALessonPacket {
  public:
    // Packet m of pack n: "LessonPacketNumber" and a copy of the "tslsLesson"
    // rows; the packet container is released; lesson 1 is selected.
    LALessonPacket(LessonManager* manager, uint32_t pack, uint32_t packet);
    ~LALessonPacket();
    LALessonPacket(const LALessonPacket&) = delete;
    LALessonPacket& operator=(const LALessonPacket&) = delete;

    // True at once for the current lesson; else lesson l from row l - 1,
    // true when made; false (current lesson kept) for a number outside 1
    // to the lesson count.
    bool SelectLesson(int32_t lesson);
    // A new lesson l (not selected), or null for a number outside 1 to the
    // lesson count.
    LMLesson* MakeLesson(int32_t lesson) const;
    // Whether l names a lesson of the packet.
    bool HasLesson(int32_t lesson) const;

    uint32_t GetPacketNumber() const { return m_packetNumber; }
    uint32_t GetNumber() const { return m_number; }
    uint32_t GetLessonCount() const { return m_lessonCount; }
    UtData& GetLessons() const { return m_lessons; }
    LMLesson* GetCurrentLesson() const { return m_lesson.get(); }
    const UtString& GetPath() const { return m_path; }

  private:
    LessonManager* m_manager;
    mutable UtData m_lessons;
    uint32_t m_number;
    uint32_t m_packetNumber;
    uint32_t m_lessonCount;
    std::unique_ptr<LMLesson> m_lesson;
    UtStrFixed<256> m_path;
};

class LMLesson {
  public:
    // From row of a packet's lesson table: the keys of the row, the game
    // types in row order, one skill per "tslsSkillInfo" row.
    LMLesson(TUTREC* owner, UtData* lessons, uint32_t row, const UtString& packetPath);
    ~LMLesson();
    LMLesson(const LMLesson&) = delete;
    LMLesson& operator=(const LMLesson&) = delete;

    // The skill whose address (subject:topic:subtopic:skill) is the text,
    // or null.
    LMSkill* GetSkill(const UtString& address) const;
    LMSkill* GetSkillAt(uint32_t index) const;
    // Copies the activity info that plays the lesson into it.
    void SetActivityInfo(const CMActivityInfo& info) { m_activityInfo = info; }
    const CMActivityInfo& GetActivityInfo() const { return m_activityInfo; }
    uint32_t GetSkillCount() const { return uint32_t(m_skills.size()); }

    UtKeyId GetLessonType() const { return m_lessonType; }
    bool GetSkipIfMastered() const { return m_skipIfMastered; }
    uint32_t GetLessonNumber() const { return m_lessonNumber; }
    uint32_t GetLessonId() const { return m_lessonId; }
    const UtString& GetLessonName() const { return m_lessonName; }
    const UtString& GetDisplayName() const { return m_displayName; }
    uint32_t GetDefaultActivityId() const { return m_defaultActivityId; }
    uint32_t GetMasteredSubLevelFrequency() const { return m_masteredSubLevelFrequency; }
    uint32_t GetMinQuestionsPerRound() const { return m_minQuestionsPerRound; }
    const std::vector<uint32_t>& GetGameTypes() const { return m_gameTypes; }
    const UtString& GetPacketPath() const { return m_packetPath; }
    TUTREC* GetOwner() const { return m_owner; }
    // The row of the packet's lesson table the lesson was made from (l - 1):
    // the lesson's row of the child's results and of the lesson log.
    uint32_t GetRow() const { return m_row; }

    // --- The activity run ---------------------------------------------------
    // A new round record (the record keeper's signed-in child, AppName and
    // mastery percentage), which makes the lesson's results when missing; the
    // mastered-before cache is cleared; every skill starts with the lesson's
    // mastered-before when useMasteredBefore is set, else with false.
    void StartActivity(bool useMasteredBefore);
    // Every skill releases its level record; the round record stays.
    void EndActivity();
    // The round's counts and exposure flag become 0.
    void BeginRound();
    // Unless the lesson is an "Assessment", the skill of the address books
    // the result for the sublevel id; the round counts the answer, and the
    // result when the skill counted it. An unknown address is counted in the
    // round only.
    void SetResultSuccess(const UtString& skillAddress, uint32_t subLevelId);
    void SetResultFailure(const UtString& skillAddress, uint32_t subLevelId);
    void SetResultExposure();
    // The round's answers meet the mastery percentage; false without a round.
    bool RoundAchievedMastery() const;
    // Whether the round masters the lesson, by the lesson's type.
    bool Mastered(bool roundCompleted);
    // Books the round into today's row (the day of the child's record's open
    // time) unless it has neither questions nor exposure: one more element
    // of "Stats" and of "Results". True when booked.
    bool EndRound(bool roundCompleted, bool mastered);
    // Without everCompleted: the mastered flag of the newest booked round on
    // or before today's row; with it: whether any round there was mastered.
    // False without a round record. Nothing is written.
    bool IsCompleted(bool everCompleted);
    // The skill-mastery flag is set and the last booked round of the lesson
    // achieved mastery; cached until the next start or mastery test.
    bool IsMasteredBefore();
    LMRound* GetRound() const { return m_round.get(); }

  private:
    bool SetResult(const UtString& skillAddress, uint32_t subLevelId, bool success);

    UtKeyId m_lessonType;
    bool m_skipIfMastered;
    uint32_t m_lessonNumber;
    uint32_t m_lessonId;
    UtStrFixed<256> m_lessonName;
    UtStrFixed<256> m_displayName;
    uint32_t m_defaultActivityId;
    uint32_t m_masteredSubLevelFrequency;
    uint32_t m_minQuestionsPerRound;
    std::vector<uint32_t> m_gameTypes;
    UtStrFixed<256> m_packetPath;
    CMActivityInfo m_activityInfo;
    std::vector<std::unique_ptr<LMSkill>> m_skills;
    TUTREC* m_owner;
    uint32_t m_row;
    std::unique_ptr<LMRound> m_round;
    bool m_masteredBeforeCached;
    bool m_masteredBefore;
};
