/*
 * Turns tutorial rows into table records, packs them with a name table into one archive and loads
 * it through the resource manager. TestTutorials keeps names and records in parallel lists, where
 * an entry's index plus m_first is its element number; AddRecord, AppendTables and Names rely on
 * that, so the lists must grow together.
 */
#include "tests/support/tutorial_table_writer.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_variant.h"

namespace {

constexpr uint32_t kColumns = 10;

uint32_t Column(const TestTutorialRow& row, uint32_t column) {
    // This order is the stored column order; moving a cell here changes which column a reader
    // finds it in.
    const uint32_t cells[kColumns] = {
        row.flags,     row.voice,   row.speaker,          row.interfaceId,    row.groupId,
        row.elementId, row.command, row.restartInterface, row.restartElement, row.altElement};
    return cells[column];
}

} // namespace

TestTutorialRow TestTutorialRow::Command(uint32_t command, uint32_t interfaceId,
                                         uint32_t elementId) {
    TestTutorialRow row;
    row.command = command;
    row.interfaceId = interfaceId;
    row.elementId = elementId;
    return row;
}

TestTutorialRow TestTutorialRow::Line(uint32_t voice, uint32_t speaker, uint32_t flags,
                                      uint32_t command) {
    TestTutorialRow row;
    row.voice = voice;
    row.speaker = speaker;
    row.flags = flags;
    row.command = command;
    return row;
}

// Works on a copy, so calls chain, as in Command(...).WithRestart(...), and the source row is
// unchanged.
TestTutorialRow TestTutorialRow::WithRestart(uint32_t interfaceId, uint32_t elementId) const {
    TestTutorialRow row = *this;
    row.restartInterface = interfaceId;
    row.restartElement = elementId;
    return row;
}

TestTutorialRow TestTutorialRow::Saying(uint32_t voice, uint32_t speaker, uint32_t flags) const {
    TestTutorialRow row = *this;
    row.voice = voice;
    row.speaker = speaker;
    row.flags = flags;
    return row;
}

ArchiveBytes TestTutorialTableRecord(const TestTutorialRows& rows) {
    // Header {column count, state 0, order byte 1 (big-endian)}, then each
    // column {flags, type, size, count}, its cells and its tag.
    ArchiveBytes t;
    t.U32(kColumns).U32(0).U8(1).U8(0).U8(0).U8(0);
    // Rows are stored column by column. With two rows a column's size word is 16 + 8 = 24, and the
    // column takes 28 bytes with its closing word, so the ten of them and the 12-byte header make
    // 292.
    for (uint32_t c = 0; c < kColumns; ++c) {
        t.U32(0).U32(UT_TYPE_ULONG).U32(16 + 4 * uint32_t(rows.size())).U32(uint32_t(rows.size()));
        for (const TestTutorialRow& row : rows)
            t.U32(Column(row, c));
        t.U32(0);
    }
    return t;
}

uint32_t TestTutorials::Add(const std::string& name, const TestTutorialRows& rows) {
    return AddRecord(name, TestTutorialTableRecord(rows));
}

uint32_t TestTutorials::AddRecord(const std::string& name, const ArchiveBytes& record) {
    m_names.push_back(name);
    m_records.push_back(record);
    // The count is read after the push, so with m_first 3 the first table gets 0x81C00003 and the
    // second 0x81C00004.
    return TEST_TUTORIAL_FIRST_TABLE | (m_first + uint32_t(m_records.size()) - 1);
}

std::vector<ArchiveElement> TestTutorials::Records() const {
    return std::vector<ArchiveElement>(m_records.begin(), m_records.end());
}

void TestTutorials::AppendTables(ArchiveWriter& archive) const {
    // The m_first leading entries are empty optionals, stored as absent, so that the first table
    // lands on element number m_first and matches the ids from AddRecord.
    std::vector<ArchiveElement> elements(m_first);
    for (const ArchiveBytes& record : m_records)
        elements.push_back(record);
    archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
                       elements);
}

std::vector<std::pair<uint32_t, uint32_t>> TestTutorials::Names() const {
    std::vector<std::pair<uint32_t, uint32_t>> names;
    for (uint32_t i = 0; i < m_names.size(); ++i)
        names.emplace_back(UtDictKeyFromName(m_names[i].c_str()),
                           TEST_TUTORIAL_FIRST_TABLE | (m_first + i));
    return names;
}

ArchiveWriter TestTutorials::Writer() const {
    ArchiveWriter archive;
    archive.BeginCat();
    AppendTables(archive);
    archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                      ArchiveNameTable(Names()));
    archive.EndChunk();
    return archive;
}

std::vector<uint8_t> TestTutorials::Archive() const {
    return Writer().Bytes();
}

int32_t TestTutorials::Load(const std::string& folder, const std::string& file) const {
    if (!Writer().Save(folder + "/" + file))
        return -1;
    const int32_t loaded = RsResourceManager::LoadResourceFile(file.c_str());
    // A non-negative load result is dropped: names are processed next, and that result is
    // returned.
    if (loaded < 0)
        return loaded;
    return RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists());
}
