/*
 * Writes a folder tree of learning content: ManagedContent with a chain of folders per skill, and
 * Lessons with a folder per pack. Both entry points fill FlatContainer trees and save them as
 * ".utd" files. A nested table is filled before it goes into a cell, because Cell stores a
 * snapshot of it. Failures collect in an ok flag that is returned at the end, so files after a
 * failed one are mostly still attempted.
 */
#include "tools/content/learning_content_writer.h"

#include "tools/content/flat_record_writer.h"

namespace {

std::string Dec(uint32_t value) {
    return std::to_string(value);
}

// Stores the name's key id as a number, so the text itself is not in the file.
FlatValue Key(const std::string& name) {
    return FlatValue::U32(FlatKey(name));
}

bool WriteSkill(const std::string& skillTree, const LearningSkill& skill) {
    std::string dir = skillTree;
    // Ids 1, 2, 3, 4 give the folder 1/2/3/4 under the skill tree. The last id also names the
    // skill's file, 4.utd.
    for (uint32_t id : skill.ids) {
        dir += '/';
        dir += Dec(id);
    }
    bool ok = FlatMakeFolder(dir);
    FlatContainer file(Dec(skill.ids[3]));
    FlatContainer levels("tsSkillLevels");
    for (uint32_t i = 0; i < skill.levels.size(); ++i) {
        levels.Cell(i, "Level", FlatValue::U32(skill.levels[i].level));
        levels.Cell(i, "LevelID", FlatValue::U32(skill.levels[i].levelId));
    }
    file.Child("tsSkill").Cell(0, "tsSkillLevels", levels);
    // The call stands before && ok, so it still runs after an earlier failure; the other way round
    // it would be skipped.
    ok = file.Save(dir + "/" + Dec(skill.ids[3]) + ".utd") && ok;
    for (const LearningLevel& level : skill.levels) {
        const std::string id = Dec(level.levelId);
        const std::string levelDir = dir + "/" + id;
        ok = FlatMakeFolder(levelDir + "/" + id + "_Groups") && ok;
        // This folder is only made; no file is written into it here.
        ok = FlatMakeFolder(levelDir + "/" + id + "_Generated") && ok;
        FlatContainer subLevels("tsSubLevel");
        for (uint32_t s = 0; s < level.subLevels.size(); ++s) {
            const LearningSubLevel& sub = level.subLevels[s];
            subLevels.Cell(s, "SubLevel", FlatValue::U32(sub.number));
            subLevels.Cell(s, "SubLevelID", FlatValue::U32(sub.id));
            // A minimum of 0 sets no cell. If another sublevel sets one, the column exists and
            // this row is filled with 0; if none does, the column is absent.
            if (sub.minimum != 0)
                subLevels.Cell(s, "MinSubLevelQuestions", FlatValue::U32(sub.minimum));
            // Stays without rows when the sublevel has no group, and is put into the row all the
            // same, so each sublevel has a "tsGroup" cell.
            FlatContainer groups("tsGroup");
            if (sub.group != 0) {
                groups.Cell(0, "GroupID", FlatValue::U32(sub.group));
                groups.Cell(0, "ContentFormatNameK", Key("MCContent"));
                FlatContainer group(Dec(sub.group));
                FlatContainer questions("tsMCContent");
                // The four ids joined by colons, such as "1:2:3:4", the same path as the folder
                // chain.
                const std::string address = Dec(skill.ids[0]) + ":" + Dec(skill.ids[1]) + ":" +
                                            Dec(skill.ids[2]) + ":" + Dec(skill.ids[3]);
                // Each group gets two questions, "question 1" and "question 2", which differ only
                // in that text.
                for (uint32_t q = 0; q < 2; ++q) {
                    FlatContainer base("tsBase");
                    base.Cell(0, "ContentItemID", FlatValue::S32(-1));
                    base.Cell(0, "Text", FlatValue::Text("question " + Dec(q + 1)));
                    questions.Cell(q, "SkillAddress", FlatValue::Text(address));
                    questions.Cell(q, "Level", FlatValue::U32(level.level));
                    questions.Cell(q, "SubLevelID", FlatValue::U32(sub.id));
                    questions.Cell(q, "tsBase", base);
                }
                // The assignment replaces the child whole, its name included. Dict takes the key
                // from that name, so questions has to be called "tsMCContent" as well.
                group.Child("tsMCContent") = questions;
                ok = group.Save(levelDir + "/" + id + "_Groups/" + Dec(sub.group) + ".utd") && ok;
            }
            subLevels.Cell(s, "tsGroup", groups);
        }
        FlatContainer map(id + "_LevelMap");
        // Refers to the child inside map, so cells set through it are saved with map.
        FlatContainer& tsLevel = map.Child("tsLevel");
        tsLevel.Cell(0, "tsSubLevel", subLevels);
        FlatContainer params("tsMCParams");
        params.Cell(0, "AnswerCount", FlatValue::U32(3));
        tsLevel.Cell(0, "tsMCParams", params);
        if (level.minimum != 0)
            tsLevel.Cell(0, "MinSubLevelQuestions", FlatValue::U32(level.minimum));
        ok = map.Save(levelDir + "/" + id + "_LevelMap.utd") && ok;
        FlatContainer prompts(id + "_ContentPrompts");
        prompts.Child("tsContentPrompt").Cell(0, "PromptID", FlatValue::U32(1));
        ok = prompts.Save(levelDir + "/" + id + "_ContentPrompts.utd") && ok;
    }
    return ok;
}

// Makes one row per lesson, in list order. Numbers and ids follow from the position and start
// again with each call: the third lesson gets LessonNumber 3 and lsLessonID 103.
FlatContainer LessonTable(const std::vector<LearningLesson>& lessons) {
    FlatContainer table("tslsLesson");
    for (uint32_t i = 0; i < lessons.size(); ++i) {
        const LearningLesson& l = lessons[i];
        table.Cell(i, "LessonType", Key(l.lessonType));
        table.Cell(i, "SkipIfMastered", FlatValue::U32(0));
        table.Cell(i, "LessonNumber", FlatValue::U32(i + 1));
        table.Cell(i, "lsLessonID", FlatValue::U32(100 + i + 1));
        table.Cell(i, "LessonName", FlatValue::Text(l.name));
        table.Cell(i, "LessonDisplayName", FlatValue::Text(l.displayName));
        table.Cell(i, "DefaultActivityID", FlatValue::U32(l.defaultActivity));
        table.Cell(i, "MasteredSubLevelFrequency", FlatValue::U32(30));
        table.Cell(i, "MinQuestionsPerRound", FlatValue::U32(2));
        FlatContainer types("tsLessonGameType");
        types.Cell(0, "GameType", Key("Meadow"));
        table.Cell(i, "tsLessonGameType", types);
        FlatContainer skills("tslsSkillInfo");
        // Paired with the skill's ids by index, so the order must stay that of ids: SubjectID
        // takes ids[0] and SkillID ids[3].
        const char* keys[] = {"SubjectID", "TopicID", "SubTopicID", "SkillID"};
        for (uint32_t s = 0; s < l.skills.size(); ++s) {
            for (int k = 0; k < 4; ++k)
                skills.Cell(s, keys[k], FlatValue::U32(l.skills[s].ids[k]));
            skills.Cell(s, "Level", FlatValue::U32(l.skillLevel));
            skills.Cell(s, "StartSubLevel", FlatValue::U32(1));
            skills.Cell(s, "EndSubLevel", FlatValue::U32(0));
        }
        // A lesson without skills still gets the cell, holding a table with no rows.
        table.Cell(i, "tslsSkillInfo", skills);
    }
    return table;
}

} // namespace

bool LearningWriteManagedContent(const std::string& folder,
                                 const std::vector<LearningSkill>& skills) {
    const std::string root = folder + "/ManagedContent";
    // The second folder is tried only if the first succeeded.
    bool ok = FlatMakeFolder(root + "/Content/Lists") && FlatMakeFolder(root + "/SkillTree");
    FlatContainer hundreds("0_Lists");
    // Calling Child is enough to create the table; with no cells set it is saved with 0 rows.
    hundreds.Child("tsCIList");
    // Here ok comes first, so the list is not saved after a folder failure, while the skills below
    // are still written.
    ok = ok && hundreds.Save(root + "/Content/Lists/0_Lists.utd");
    for (const LearningSkill& skill : skills)
        ok = WriteSkill(root + "/SkillTree", skill) && ok;
    return ok;
}

bool LearningWriteLessons(const std::string& folder, const std::string& productName,
                          uint32_t mastery, const std::vector<LearningPack>& packs) {
    const std::string root = folder + "/Lessons";
    bool ok = FlatMakeFolder(root);
    FlatContainer product("Product");
    product.Child("tsProduct").Cell(0, "ProductName", FlatValue::Text(productName));
    // Child finds the "tsProduct" made above, so the value joins the same row 0. A mastery of 0
    // leaves the key out.
    if (mastery != 0)
        product.Child("tsProduct").Cell(0, "MasteryPercentage", FlatValue::U32(mastery));
    ok = product.Save(root + "/Product.utd") && ok;
    for (const LearningPack& pack : packs) {
        const std::string dir = root + "/" + Dec(pack.number);
        ok = FlatMakeFolder(dir) && ok;
        FlatContainer activities("Activities");
        FlatContainer& rows = activities.Child("tsActivities");
        for (uint32_t i = 0; i < pack.activities.size(); ++i) {
            const LearningActivityRow& a = pack.activities[i];
            rows.Cell(i, "lsActivityID", FlatValue::U32(a.id));
            rows.Cell(i, "ActivityName", FlatValue::Text(a.name));
            rows.Cell(i, "ContentFormat", Key(a.contentFormat));
            rows.Cell(i, "GameType", Key(a.gameType));
            // With an empty platform no cell is set; the row gets 0 if another activity names a
            // platform.
            if (!a.platform.empty())
                rows.Cell(i, "Platform", Key(a.platform));
            // Only activities with a name item set this nested table. Once one does, the others
            // are filled with an empty container.
            if (a.nameItem != 0) {
                FlatContainer name;
                name.Cell(0, "ContentItemID", FlatValue::U32(a.nameItem));
                rows.Cell(i, "tsActivityName", name);
            }
        }
        ok = activities.Save(dir + "/Activities.utd") && ok;
        FlatContainer packFile("LessonPackets");
        FlatContainer& info = packFile.Child("tsProductPack");
        info.Cell(0, "PackNumber", FlatValue::U32(pack.number));
        info.Cell(0, "OrderedLessonPackets", FlatValue::U32(1));
        FlatContainer packetRows("tsLessonPacket");
        // Packets are numbered by position from 1: the second one has its description in row 1 and
        // its lessons in 2.utd.
        for (uint32_t m = 0; m < pack.packets.size(); ++m) {
            packetRows.Cell(m, "Description", FlatValue::Text(pack.packets[m].description));
            FlatContainer packet(Dec(m + 1));
            FlatContainer& packetInfo = packet.Child("tsLessonPacket");
            packetInfo.Cell(0, "LessonPacketNumber", FlatValue::U32(m + 1));
            packetInfo.Cell(0, "tslsLesson", LessonTable(pack.packets[m].lessons));
            ok = packet.Save(dir + "/" + Dec(m + 1) + ".utd") && ok;
        }
        // Has to come after the loop: the cell takes the rows as they stand at this moment.
        info.Cell(0, "tsLessonPacket", packetRows);
        ok = packFile.Save(dir + "/LessonPackets.utd") && ok;
    }
    return ok;
}
