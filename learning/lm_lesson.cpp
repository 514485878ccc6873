// Product packs, lesson packets and lessons made from the lessons data.
#include "learning/lm_lesson.h"

#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "learning/lm_lesson_manager.h"
#include "learning/lm_round.h"
#include "learning/lm_skill.h"
#include "learning/tr_tutrec.h"

namespace {

// Turns the keyed lessons data into a tree of packs, packets, lessons and skills. A pack takes its
// activities and packet table from the data and selects packet 1; a packet looks up its container
// by pack and packet number, takes the lesson table and selects lesson 1; a lesson reads one row
// of that table into its fields. Containers are released once their contents are in members. A
// later selection replaces the held packet or lesson, so pointers to the former one must not be
// kept. Packets and lessons count from 1, table rows from 0.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

uint32_t RowU32(UtData* data, UtDict* container, const char* key, int32_t row,
                uint32_t fallback = 0) {
    // A missing cell gives the fallback, so a caller cannot tell it from a cell that holds the
    // same value.
    const uint32_t* value = UtDataGetU32Ptr(data, container, K(key), row);
    return value != nullptr ? *value : fallback;
}

// The static container below a found container: "a" / "b".
UtDict* Inner(LessonManager* manager, UtDict* parent, const char* outer, const char* inner,
              UtString* outerName) {
    UtData* data = manager->GetLessonsData();
    // The outer container's name is handed back because the callers need it for ReleaseContainer
    // once they have taken the contents. A missing outer container gives null.
    UtDict* found = manager->FindContainer(parent, UtString(outer), false, nullptr);
    if (found == nullptr)
        return nullptr;
    if (outerName != nullptr)
        data->GetContainerName(found, outerName);
    return data->GetSubContainer(found, UtString(inner));
}

} // namespace

// --- LMProductPack -------------------------------------------------------------

LMProductPack::LMProductPack(LessonManager* manager, uint32_t number, UtDict* container)
    : m_manager(manager), m_number(number), m_packNumber(number), m_ordered(false) {
    UtData* data = manager->GetLessonsData();
    UtString name;
    if (UtDict* activities = Inner(manager, container, "Activities", "tsActivities", &name)) {
        // A dynamic container is not copied, and m_activities then stays as constructed.
        if (!data->IsDynamic(activities))
            data->CopyContainer(activities, m_activities);
        data->ReleaseContainer(container, name, false);
    }
    if (UtDict* pack = Inner(manager, container, "LessonPackets", "tsProductPack", &name)) {
        // m_number keeps the number the pack was asked for, and packets are looked up by it.
        // m_packNumber takes the data's own PackNumber and equals m_number when that cell is
        // missing.
        m_packNumber = RowU32(data, pack, "PackNumber", 0, number);
        m_ordered = RowU32(data, pack, "OrderedLessonPackets", 0) != 0;
        if (UtData* packets = UtDataGetDataPtr(data, pack, K("tsLessonPacket"), 0))
            m_packets = *packets;
        // Comes last, since pack and packets were found inside the container being released.
        data->ReleaseContainer(container, name, false);
    }
    // The result is not tested: if packet 1 has no lessons, m_packet stays null, and users of the
    // pack must expect that.
    SelectPacket(1, false);
}

LMProductPack::~LMProductPack() = default;

bool LMProductPack::SelectPacket(uint32_t packet, bool force) {
    // With force set this shortcut is skipped and the same packet is built again from the data.
    if (!force && m_packet != nullptr && m_packet->GetNumber() == packet)
        return true;
    // The new packet is built beside the old one and moved in only if it has a current lesson, so
    // a failed choice leaves m_packet as it was.
    std::unique_ptr<LALessonPacket> loaded(new LALessonPacket(m_manager, m_number, packet));
    if (loaded->GetLessonCount() == 0 || loaded->GetCurrentLesson() == nullptr)
        return false;
    m_packet = std::move(loaded);
    return true;
}

// --- LALessonPacket ------------------------------------------------------------

LALessonPacket::LALessonPacket(LessonManager* manager, uint32_t pack, uint32_t packet)
    : m_manager(manager), m_number(packet), m_packetNumber(packet), m_lessonCount(0) {
    // Pack 2 with packet 3 gives the path "2:3", which MakeLesson hands to its lessons. It is set
    // before the early returns, so a packet without data has it too.
    UtString path(pack);
    path.AppendText(":");
    path.Append(UtString(packet));
    m_path = path;
    UtData* data = manager->GetLessonsData();
    UtDict* packContainer = manager->FindContainer(nullptr, UtString(pack), true, nullptr);
    UtDict* packetContainer =
        packContainer != nullptr
            ? manager->FindContainer(packContainer, UtString(packet), false, nullptr)
            : nullptr;
    // m_lessonCount is still 0 here, and by that SelectPacket rejects the packet.
    if (packetContainer == nullptr)
        return;
    UtString packetName;
    data->GetContainerName(packetContainer, &packetName);
    if (UtDict* info = data->GetSubContainer(packetContainer, UtString("tsLessonPacket"))) {
        m_packetNumber = RowU32(data, info, "LessonPacketNumber", 0, packet);
        if (UtData* lessons = UtDataGetDataPtr(data, info, K("tslsLesson"), 0))
            m_lessons = *lessons;
    }
    // info must not be used after this; the row count below comes from m_lessons instead.
    data->ReleaseContainer(packContainer, packetName, false);
    m_lessonCount = m_lessons.GetRowCount(nullptr);
    if (m_lessonCount == 0) {
        UtDebugPrint("LALessonPacket() - empty lesson table!");
        return;
    }
    SelectLesson(1);
}

LALessonPacket::~LALessonPacket() = default;

bool LALessonPacket::HasLesson(int32_t lesson) const {
    // With 4 lessons, 1 to 4 pass while 0 and 5 fail. The first test keeps negative numbers away
    // from the unsigned cast.
    return lesson >= 1 && uint32_t(lesson) <= m_lessonCount;
}

LMLesson* LALessonPacket::MakeLesson(int32_t lesson) const {
    if (!HasLesson(lesson))
        return nullptr;
    // Lesson 1 is row 0. The caller owns the new object; SelectLesson puts it into m_lesson.
    return new LMLesson(m_manager->GetOwner(), &m_lessons, uint32_t(lesson - 1), m_path);
}

bool LALessonPacket::SelectLesson(int32_t lesson) {
    // A number out of range leaves the present lesson selected.
    if (!HasLesson(lesson))
        return false;
    if (m_lesson != nullptr && m_lesson->GetLessonNumber() == uint32_t(lesson))
        return true;
    // The old lesson is destroyed before the new one is built, so the two never exist side by
    // side.
    m_lesson.reset();
    m_lesson.reset(MakeLesson(lesson));
    return m_lesson != nullptr;
}

// --- LMLesson ------------------------------------------------------------------

LMLesson::LMLesson(TUTREC* owner, UtData* lessons, uint32_t row, const UtString& packetPath)
    : m_lessonType(0), m_skipIfMastered(false), m_lessonNumber(row + 1), m_lessonId(0),
      m_defaultActivityId(0), m_masteredSubLevelFrequency(0), m_minQuestionsPerRound(0),
      m_packetPath(packetPath), m_owner(owner), m_row(row), m_masteredBeforeCached(false),
      m_masteredBefore(false) {
    const int32_t r = int32_t(row);
    m_lessonType = RowU32(lessons, nullptr, "LessonType", r);
    // Only the low byte counts: 0x100 reads as false, 0x101 as true.
    m_skipIfMastered = (RowU32(lessons, nullptr, "SkipIfMastered", r) & 0xFF) != 0;
    // Without a LessonNumber cell the row's position is used, so row 0 becomes lesson 1.
    m_lessonNumber = RowU32(lessons, nullptr, "LessonNumber", r, row + 1);
    m_lessonId = RowU32(lessons, nullptr, "lsLessonID", r);
    if (const UtString* name = UtDataGetStringPtr(lessons, nullptr, K("LessonName"), r))
        m_lessonName = *name;
    else
        UtDebugPrint("Lesson Number %d is missing Lesson Name", int32_t(m_lessonNumber));
    if (const UtString* name = UtDataGetStringPtr(lessons, nullptr, K("LessonDisplayName"), r))
        m_displayName = *name;
    m_defaultActivityId = RowU32(lessons, nullptr, "DefaultActivityID", r);
    m_masteredSubLevelFrequency = RowU32(lessons, nullptr, "MasteredSubLevelFrequency", r);
    m_minQuestionsPerRound = RowU32(lessons, nullptr, "MinQuestionsPerRound", r);
    if (UtData* types = UtDataGetDataPtr(lessons, nullptr, K("tsLessonGameType"), r)) {
        const uint32_t count = types->GetRowCount(nullptr);
        // The second bound keeps int32_t(i) from turning negative. A row without a GameType adds
        // 0, so positions in m_gameTypes still match the rows.
        for (uint32_t i = 0; i < count && i < 0x80000000u; ++i)
            m_gameTypes.push_back(RowU32(types, nullptr, "GameType", int32_t(i)));
    }
    if (UtData* skills = UtDataGetDataPtr(lessons, nullptr, K("tslsSkillInfo"), r)) {
        const uint32_t count = skills->GetRowCount(nullptr);
        for (uint32_t i = 0; i < count && i < 0x80000000u; ++i)
            m_skills.emplace_back(new LMSkill(owner, skills, i));
    }
}

LMLesson::~LMLesson() = default;

LMSkill* LMLesson::GetSkillAt(uint32_t index) const {
    return index < m_skills.size() ? m_skills[index].get() : nullptr;
}

LMSkill* LMLesson::GetSkill(const UtString& address) const {
    // Addresses are compared as text, 0 meaning equal, and the first match wins. The returned
    // skill stays owned by the lesson.
    for (const auto& skill : m_skills) {
        UtString text;
        skill->GetAddress(&text);
        if (UtStrCompare(text.Buffer(), address.Buffer(), 0) == 0)
            return skill.get();
    }
    return nullptr;
}
