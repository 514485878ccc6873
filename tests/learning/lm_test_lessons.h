// Lessons data for the lesson tests, written with the record store itself
// below the program folder of a LocationSandbox.
#pragma once

#include "engine/util/ut_data.h"

#include <cstdint>
#include <string>
#include <vector>

struct TestSkill {
    uint32_t ids[4];
    uint32_t level, start, end;
};

struct TestLesson {
    std::string name;
    std::string displayName; // empty: "tsDisplayName" names item displayItem
    uint32_t displayItem = 0;
    uint32_t defaultActivity = 0;
    std::vector<TestSkill> skills;
    std::vector<uint32_t> gameTypes;
};

struct TestPacket {
    std::string description;
    std::vector<TestLesson> lessons;
};

struct TestActivity {
    uint32_t id;
    std::string name;
};

class TestLessons {
  public:
    // A new dynamic store named name in the program folder (location
    // 0x40000001).
    explicit TestLessons(const char* name = "Lessons");
    // "Product" / "tsProduct": the name, and the mastery percentage unless 0.
    void Product(const char* productName, uint32_t mastery);
    // Pack container containerName (pack number number); with a suffix the
    // pack's own containers and packets are named "<name>_<suffix>".
    void Pack(const std::string& containerName, uint32_t number,
              const std::vector<TestPacket>& packets,
              const std::vector<TestActivity>& activities = {}, const std::string& suffix = "");
    // Writes everything; 0 or the store's result.
    int32_t Save();
    UtData& Store() { return m_store; }

  private:
    UtData m_store;
};

// One packet of count lessons named "L1", "L2", ... shown as "Lesson 1", ...
TestPacket Lessons(uint32_t count, const std::string& description = "Packet");
