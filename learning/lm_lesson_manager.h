// The lessons: the product's lesson packs, each with ordered lesson packets
// of numbered lessons, read from the read-only lessons data (a dynamic
// record store), and the signed-in child's position in them, saved in the
// child's record under "Curriculum" / "Lessons" / AppName / "State"
// ("ProductPack", "LessonPacket", "Lesson").
//
// Lessons data: "Product" / "tsProduct" row 0 ("ProductName",
// "MasteryPercentage"); pack n: the dynamic container n with "Activities" /
// "tsActivities" (one activity-info row per activity, "lsActivityID"),
// "LessonPackets" / "tsProductPack" row 0 ("PackNumber",
// "OrderedLessonPackets", the table "tsLessonPacket", row m - 1 for packet
// m) and, per packet m, the static container m whose "tsLessonPacket" row 0
// holds "LessonPacketNumber" and the lesson table "tslsLesson" (row l - 1
// for lesson l). Lesson numbers run from 1 to the packet's lesson count;
// no other number is ever read or written as a lesson.
#pragma once

#include "engine/util/ut_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMActivityInfo;
class LALessonPacket;
class LMLesson;
class LMProductPack;
class TUTREC;
class UtData;
class UtDict;

// Initialize: a second call, no product pack, or no state could be set.
constexpr int32_t LM_ERR_FAILED = -1;
constexpr uint32_t LM_DEFAULT_MASTERY_PERCENTAGE = 80;
constexpr uint32_t LM_FIRST_PACK_SEARCH = 25;
constexpr uint32_t LM_DISPLAY_NAME_ITEM_ID = 0x80000064;

class LessonManager {
  public:
    explicit LessonManager(TUTREC* owner);
    ~LessonManager();
    LessonManager(const LessonManager&) = delete;
    LessonManager& operator=(const LessonManager&) = delete;

    // Once: opens the lessons data (location, sub path or none, name), takes
    // the product's mastery percentage (80 when none) and name (appName),
    // loads the first pack among 1 to 25 and the consecutive ones after it,
    // then restores the position. 0; -1 for a second call, no pack or no
    // position; the negative load result.
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       uint32_t* masteryPercentage, UtString* appName);
    // The signed-in child's position (else the first pack, packet 1,
    // lesson 1) selected; a stored position that cannot be selected falls
    // back to that start. Whether a lesson is current.
    bool RestoreState();
    // Writes the position into the signed-in child's record; false
    // without a child (or a read-only one).
    bool SaveState();

    bool SelectPack(uint32_t pack);
    bool SelectPacket(uint32_t packet, bool force);
    // Saves the state after a selection; false (position kept) for a lesson
    // number below 1 or above the lesson count.
    bool SelectLesson(int32_t lesson);

    // A container of the lessons data by the content's name rule
    // (CMFindContainer) with the manager's own exact-names flag.
    UtDict* FindContainer(UtDict* parent, const UtString& name, bool dynamic,
                          const UtString* suffix);

    // The position; 0, an empty text or null without a current pack.
    uint32_t GetPackCount() const;
    uint32_t GetCurrentPackNumber() const;
    uint32_t GetPacketCount() const;
    uint32_t GetCurrentPacketNumber() const;
    uint32_t GetLessonCount() const;
    uint32_t GetCurrentLessonNumber() const;
    LMLesson* GetCurrentLesson() const;
    // "LessonName" of lesson l of the current packet.
    void GetLessonName(int32_t lesson, UtString* out) const;
    // Cleared, then row 0 "Text" = "LessonDisplayName" and "ContentItemID"
    // = LM_DISPLAY_NAME_ITEM_ID, or, with an empty name, the lesson's
    // "tsDisplayName" record with its content item resolved into it.
    void GetLessonDisplayName(int32_t lesson, UtData* out) const;
    // "Description" of packet m of the current pack.
    void GetPacketDescription(uint32_t packet, UtString* out) const;
    // The activity info whose "lsActivityID" is the current lesson's
    // "DefaultActivityID": the last match of the first pack (from the
    // current one on) that has one. False when none.
    bool FindActivityInfo(CMActivityInfo* out) const;
    // A new lesson l of the current packet (not selected), or null.
    LMLesson* MakeLesson(int32_t lesson) const;
    // A new lesson l of packet m of pack n, as selecting the pack and the
    // packet (not forced) would give it, made without changing the current
    // position, its packet or lesson; null when the pack, the packet or the
    // lesson is unknown.
    LMLesson* MakeLessonOf(uint32_t pack, uint32_t packet, int32_t lesson);
    // The text encoding of the current pack's first lesson packet's
    // "Description".
    uint32_t GetDescriptionEncoding();

    TUTREC* GetOwner() const { return m_owner; }
    UtData* GetLessonsData() const { return m_data.get(); }
    bool GetExactNames() const { return m_exactNames; }
    LMProductPack* GetCurrentPack() const;
    uint32_t GetFirstPackNumber() const { return m_firstPack; }

  private:
    UtDict* StateContainer(bool create) const;

    TUTREC* m_owner;
    bool m_exactNames;
    bool m_initialized;
    std::unique_ptr<UtData> m_data;
    std::vector<std::unique_ptr<LMProductPack>> m_packs;
    int32_t m_current; // index into m_packs, -1 none
    uint32_t m_firstPack;
};
