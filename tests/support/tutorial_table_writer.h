// Tutorial tables for tests: rows of the ten unsigned columns the tutorial
// manager reads, stored as kept global "TbFm" elements whose names an
// "IdFm" table resolves, as an area's archives give them.
//
//   TestTutorials tutorials;
//   tutorials.Add("NS_Beach.NS_tsTutorial.TbTutX_tnFirst",
//                 {TestTutorialRow::Command(GsTutorialKeys::FLASH, 0x1F00000, 0x2000001),
//                  TestTutorialRow::Command(GsTutorialKeys::WAIT, 0x1F00000, 0x2000001)});
//   ASSERT_EQ(tutorials.Load(box.App()), 0); // box: a LocationSandbox
//
// Load needs the resource manager started (RsResourceManager::Init) and the
// program folder pointed at the folder given; RsResourceManager::Reset
// forgets the tables again.
#pragma once

#include "tools/content/archive_writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t TEST_TUTORIAL_NONE = 0xFFFFFFFF;
// Resource id of the first table Load stores (the n-th is this | n).
constexpr uint32_t TEST_TUTORIAL_FIRST_TABLE = 0x81C00000;

// One row, the columns in table order.
struct TestTutorialRow {
    uint32_t flags = 0;
    uint32_t voice = TEST_TUTORIAL_NONE;
    uint32_t speaker = TEST_TUTORIAL_NONE;
    uint32_t interfaceId = TEST_TUTORIAL_NONE; // none: a scene object
    uint32_t groupId = TEST_TUTORIAL_NONE;
    uint32_t elementId = TEST_TUTORIAL_NONE; // none: the alternate element
    uint32_t command = 0;
    uint32_t restartInterface = TEST_TUTORIAL_NONE; // read from row 0
    uint32_t restartElement = TEST_TUTORIAL_NONE;
    uint32_t altElement = TEST_TUTORIAL_NONE;

    // A command on an interface item (interface none: a scene object).
    static TestTutorialRow Command(uint32_t command, uint32_t interfaceId, uint32_t elementId);
    // A line said before the row's command (none by default).
    static TestTutorialRow Line(uint32_t voice, uint32_t speaker, uint32_t flags = 0,
                                uint32_t command = 0);
    // The same row with the restart button (for row 0).
    TestTutorialRow WithRestart(uint32_t interfaceId, uint32_t elementId) const;
    // The same row saying a line before its command.
    TestTutorialRow Saying(uint32_t voice, uint32_t speaker, uint32_t flags = 0) const;
};

using TestTutorialRows = std::vector<TestTutorialRow>;

// The "TbFm" element of the rows: ten u32 columns, big-endian.
ArchiveBytes TestTutorialTableRecord(const TestTutorialRows& rows);

// A set of named tutorials written as one archive. The element numbers
// start at `first` (another archive's tables may take the lower ones).
class TestTutorials {
  public:
    explicit TestTutorials(uint32_t first = 0) : m_first(first) {}

    // Adds a table; its resource id is returned (TEST_TUTORIAL_FIRST_TABLE |
    // its element number).
    uint32_t Add(const std::string& name, const TestTutorialRows& rows);
    // A raw table element of that name (a table of other columns, say).
    uint32_t AddRecord(const std::string& name, const ArchiveBytes& record);

    // For an archive of the test's own (whose one "IdFm" table must then
    // hold these names too): the "TbFm" chunk, inside its BeginCat/EndChunk,
    // or only its elements (numbers from `first` on) for a "TbFm" record of
    // the test's own, and the {name key, resource id} pairs.
    void AppendTables(ArchiveWriter& archive) const;
    std::vector<ArchiveElement> Records() const;
    std::vector<std::pair<uint32_t, uint32_t>> Names() const;
    // The archive's bytes: the tables and the names.
    std::vector<uint8_t> Archive() const;
    // Writes the archive into the folder under the file name and loads it as
    // a global archive, names processed: 0, or the first negative result
    // (-1 when the file cannot be written).
    int32_t Load(const std::string& folder, const std::string& file = "tutorials.qvr") const;

  private:
    ArchiveWriter Writer() const;
    uint32_t m_first;
    std::vector<std::string> m_names;
    std::vector<ArchiveBytes> m_records;
};
