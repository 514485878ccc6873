/*
 * Builds lesson content for tests by writing records into one UtData store. Product and Pack open
 * named containers in that store and fill their rows, and LessonTable assembles the lessons of one
 * packet as a nested table that Pack then stores as a single value. Containers are opened from the
 * outside in, because each open needs the parent returned by the one before. Save comes last and
 * passes on the result of saving the whole store.
 */
#include "tests/learning/lm_test_lessons.h"

#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"

namespace {

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

void U32(UtData* data, UtDict* container, const char* key, uint32_t value, int32_t row) {
    UtDataSetU32(data, container, K(key), &value, row);
}

// The text goes through c_str(), so a value holding a zero byte ends there. The UtString has to be
// a named local because the setter takes its address.
void Text(UtData* data, UtDict* container, const char* key, const std::string& value, int32_t row) {
    const UtString text(value.c_str());
    UtDataSetString(data, container, K(key), &text, row);
}

// Gives each lesson the row of its position in the vector. The nested tables are declared inside
// the loop, so every lesson starts with empty ones and no rows carry over from the lesson before.
UtData LessonTable(const std::vector<TestLesson>& lessons) {
    UtData table;
    for (size_t i = 0; i < lessons.size(); ++i) {
        const TestLesson& l = lessons[i];
        const int32_t row = int32_t(i);
        U32(&table, nullptr, "LessonType", UtDictKeyFromName("Practice in Order"), row);
        // Numbers count from 1 and IDs from 1000, while rows count from 0: the third lesson has
        // row 2, LessonNumber 3 and lsLessonID 1002. Both restart for each packet, so lessons in
        // different packets share IDs.
        U32(&table, nullptr, "LessonNumber", uint32_t(i + 1), row);
        U32(&table, nullptr, "lsLessonID", uint32_t(1000 + i), row);
        // An empty name leaves the column unset for that row, whereas an empty display name is
        // still written as empty text.
        if (!l.name.empty())
            Text(&table, nullptr, "LessonName", l.name, row);
        Text(&table, nullptr, "LessonDisplayName", l.displayName, row);
        U32(&table, nullptr, "DefaultActivityID", l.defaultActivity, row);
        U32(&table, nullptr, "MinQuestionsPerRound", 3, row);
        // Written even when displayItem is 0, so every lesson row has this nested table.
        UtData display;
        U32(&display, nullptr, "ContentItemID", l.displayItem, 0);
        UtDataSetData(&table, nullptr, K("tsDisplayName"), &display, row);
        UtData types;
        for (size_t t = 0; t < l.gameTypes.size(); ++t)
            U32(&types, nullptr, "GameType", l.gameTypes[t], int32_t(t));
        UtDataSetData(&table, nullptr, K("tsLessonGameType"), &types, row);
        UtData skills;
        // The order must match TestSkill::ids: ids[0] goes to SubjectID and ids[3] to SkillID.
        const char* idKeys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
        for (size_t s = 0; s < l.skills.size(); ++s) {
            const TestSkill& skill = l.skills[s];
            for (int k = 0; k < 4; ++k)
                U32(&skills, nullptr, idKeys[k], skill.ids[k], int32_t(s));
            U32(&skills, nullptr, "Level", skill.level, int32_t(s));
            U32(&skills, nullptr, "StartSubLevel", skill.start, int32_t(s));
            U32(&skills, nullptr, "EndSubLevel", skill.end, int32_t(s));
        }
        UtDataSetData(&table, nullptr, K("tslsSkillInfo"), &skills, row);
    }
    return table;
}

} // namespace

TestLessons::TestLessons(const char* name)
    : m_store(0x40000001, nullptr, UtString(name), true, false) {}

void TestLessons::Product(const char* productName, uint32_t mastery) {
    UtDict* file = m_store.OpenContainer(nullptr, UtString("Product.utd"), false);
    UtDict* product = m_store.OpenContainer(file, UtString("tsProduct"), false);
    Text(&m_store, product, "ProductName", productName, 0);
    if (mastery != 0)
        U32(&m_store, product, "MasteryPercentage", mastery, 0);
}

void TestLessons::Pack(const std::string& containerName, uint32_t number,
                       const std::vector<TestPacket>& packets,
                       const std::vector<TestActivity>& activities, const std::string& suffix) {
    // With suffix "A", "Activities" becomes "Activities_A" and file() makes it "Activities_A.utd";
    // without one it is "Activities.utd". The suffix goes before the extension. The capture by
    // reference is valid because neither lambda outlives the call.
    auto named = [&suffix](std::string name) {
        return UtString((suffix.empty() ? name : name + "_" + suffix).c_str());
    };
    // A static container is a file named with ".utd", as the content's name
    // rule looks it up.
    auto file = [&named](std::string name) {
        UtString text = named(name);
        text.AppendText(".utd");
        return text;
    };
    UtDict* pack = m_store.OpenContainer(nullptr, UtString(containerName.c_str()), true);
    UtDict* activityFile = m_store.OpenContainer(pack, file("Activities"), false);
    UtDict* rows = m_store.OpenContainer(activityFile, UtString("tsActivities"), false);
    for (size_t i = 0; i < activities.size(); ++i) {
        U32(&m_store, rows, "lsActivityID", activities[i].id, int32_t(i));
        Text(&m_store, rows, "ActivityName", activities[i].name, int32_t(i));
    }
    UtDict* packFile = m_store.OpenContainer(pack, file("LessonPackets"), false);
    UtDict* info = m_store.OpenContainer(packFile, UtString("tsProductPack"), false);
    U32(&m_store, info, "PackNumber", number, 0);
    U32(&m_store, info, "OrderedLessonPackets", 1, 0);
    // Collects one description row per packet while the loop writes the packet containers, and
    // goes into tsProductPack only after the loop has filled it.
    UtData packetRows;
    for (size_t m = 0; m < packets.size(); ++m) {
        Text(&packetRows, nullptr, "Description", packets[m].description, int32_t(m));
        // Packet containers are numbered from 1: the first packet is "1.utd" with
        // LessonPacketNumber 1, although its description sits in row 0.
        UtDict* packet = m_store.OpenContainer(pack, file(std::to_string(m + 1)), false);
        UtDict* packetInfo = m_store.OpenContainer(packet, UtString("tsLessonPacket"), false);
        U32(&m_store, packetInfo, "LessonPacketNumber", uint32_t(m + 1), 0);
        const UtData table = LessonTable(packets[m].lessons);
        UtDataSetData(&m_store, packetInfo, K("tslsLesson"), &table, 0);
    }
    UtDataSetData(&m_store, info, K("tsLessonPacket"), &packetRows, 0);
}

int32_t TestLessons::Save() {
    return m_store.Save(nullptr);
}

// Skills and game types stay empty and the item and activity IDs stay 0, so a test that needs them
// fills them in on the returned packet. A count of 0 gives a packet without lessons.
TestPacket Lessons(uint32_t count, const std::string& description) {
    TestPacket packet;
    packet.description = description;
    for (uint32_t i = 1; i <= count; ++i) {
        TestLesson lesson;
        lesson.name = "L" + std::to_string(i);
        lesson.displayName = "Lesson " + std::to_string(i);
        packet.lessons.push_back(lesson);
    }
    return packet;
}
