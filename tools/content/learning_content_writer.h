// Writes managed content and lessons data as folders of record files (the
// dynamic stores "ManagedContent" and "Lessons"), for tests and the demo
// content. Plain C++ over the flat-record writer, no engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LearningSubLevel {
    uint32_t number;
    uint32_t id;
    uint32_t minimum; // "MinSubLevelQuestions"; 0: none (the level's)
    uint32_t group;   // a content group of "MCContent" questions; 0: none
};

struct LearningLevel {
    uint32_t level;
    uint32_t levelId;
    std::vector<LearningSubLevel> subLevels;
    uint32_t minimum = 0; // the level's "MinSubLevelQuestions" (tsLevel row 0)
};

struct LearningSkill {
    uint32_t ids[4]; // subject, topic, subtopic, skill
    std::vector<LearningLevel> levels;
};

// folder/ManagedContent with "Content"/"Lists" (one empty hundreds container
// "0_Lists") and, below "SkillTree", each skill's containers: the skill's file
// with "tsSkill" (row 0 "tsSkillLevels": "Level", "LevelID"), and per level
// the directory LevelID with LevelID_Groups (one group file per sublevel
// group, a "tsMCContent" table of two questions, each with its
// "SkillAddress", "Level" and "SubLevelID"), LevelID_Generated,
// LevelID_LevelMap ("tsLevel" row 0: "tsSubLevel", "tsMCParams",
// "MinSubLevelQuestions") and LevelID_ContentPrompts ("tsContentPrompt").
// False when a file cannot be written.
bool LearningWriteManagedContent(const std::string& folder,
                                 const std::vector<LearningSkill>& skills);

struct LearningLesson {
    std::string name;
    std::string displayName;
    uint32_t defaultActivity = 0;
    std::string lessonType = "Practice in Order";
    std::vector<LearningSkill> skills; // ids only; Level 1, StartSubLevel 1, EndSubLevel 0
    uint32_t skillLevel = 1;
};

struct LearningActivityRow {
    uint32_t id;
    std::string name;
    std::string contentFormat; // "MCContent", ...
    std::string gameType;
    std::string platform; // "Platform" ("Flash", ...); empty: not written
    // The content item naming the activity ("tsActivityName" row 0
    // "ContentItemID"), read when the name is empty; 0: not written.
    uint32_t nameItem = 0;
};

struct LearningPacket {
    std::string description;
    std::vector<LearningLesson> lessons;
};

struct LearningPack {
    uint32_t number;
    std::vector<LearningPacket> packets;
    std::vector<LearningActivityRow> activities;
};

// folder/Lessons: "Product" / "tsProduct" (productName, and mastery unless
// 0) and the packs. False when a file cannot be written.
bool LearningWriteLessons(const std::string& folder, const std::string& productName,
                          uint32_t mastery, const std::vector<LearningPack>& packs);
