/*
 * Builds string table records in memory and takes them through preparing, registering, lookup by
 * string id and unregistering. MakeTable lays a header and its entries into a vector of 32-bit
 * cells. Preparing has to come before registering. The registry is shared by both tests, so each
 * unregisters what it registered; a slot left taken would upset the test that fills the registry.
 */
#include "engine/platform/rs_string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A table record of `count` entries named "<number>:<i>".
std::vector<uint32_t> MakeTable(uint8_t number, uint32_t count) {
    // Room for the 8-byte header and the entries, in 4-byte cells for alignment. Zeroing them also
    // ends each text, since the copy below brings no terminator.
    std::vector<uint32_t> cells((8 + count * sizeof(RsStoredString)) / 4, 0);
    auto* header = reinterpret_cast<RsStringTableHeader*>(cells.data());
    header->kind = 11;
    header->tableNumber = number;
    header->count = count;
    auto* entries = reinterpret_cast<RsStoredString*>(header + 1);
    for (uint32_t i = 0; i < count; ++i) {
        std::string text = std::to_string(number) + ":" + std::to_string(i);
        entries[i].length = static_cast<uint32_t>(text.size());
        entries[i].capacity = 256;
        entries[i].characters = 0xDEADBEEF; // a pointer from the program that stored it
        std::memcpy(entries[i].text, text.data(), text.size());
    }
    return cells;
}

TEST(RsStringTable, PreparedTablesAnswerStringIds) {
    std::vector<uint32_t> first = MakeTable(3, 2);
    std::vector<uint32_t> second = MakeTable(3, 5); // same number: the first slot wins
    std::vector<uint32_t> other = MakeTable(7, 1);
    EXPECT_EQ(RsStringTablePrepare(first.data(), first.size() * 4), 0);
    EXPECT_EQ(RsStringTablePrepare(first.data(), first.size() * 4), 1);
    EXPECT_EQ(RsStringTablePrepare(second.data(), second.size() * 4), 0);
    EXPECT_EQ(RsStringTablePrepare(other.data(), other.size() * 4), 0);
    EXPECT_EQ(RsStringTableRegister(first.data()), 0);
    EXPECT_EQ(RsStringTableRegister(second.data()), 0);
    EXPECT_EQ(RsStringTableRegister(other.data()), 0);

    // Bits 16-23 pick the table and the low bits the entry: 0x00030001 is entry 1 of table 3.
    const RsStoredString* entry = RsStringTableGetEntry(0x00030001);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->text, "3:1");
    EXPECT_EQ(entry->characters, 0u);
    EXPECT_EQ(RsStringTableGetEntry(0x00030002), nullptr); // not below the first's count
    ASSERT_NE(RsStringTableGetEntry(0xFF070000), nullptr); // bits 24-31 ignored
    EXPECT_EQ(RsStringTableGetEntry(0x00090000), nullptr);

    EXPECT_EQ(RsStringTableUnregister(first.data()), 0);
    EXPECT_EQ(RsStringTableUnregister(first.data()), -1);
    // Entry 4 exists in the second table (count 5), which answers for number 3 once the first has
    // gone.
    ASSERT_NE(RsStringTableGetEntry(0x00030004), nullptr);
    EXPECT_STREQ(RsStringTableGetEntry(0x00030004)->text, "3:4");
    EXPECT_EQ(RsStringTableUnregister(second.data()), 0);
    EXPECT_EQ(RsStringTableUnregister(other.data()), 0);
}

TEST(RsStringTable, BadRecordsAndAFullRegistry) {
    // A count beyond the bytes is refused and the record left alone.
    std::vector<uint32_t> table = MakeTable(1, 2);
    reinterpret_cast<RsStringTableHeader*>(table.data())->count = 3;
    std::vector<uint32_t> before = table;
    EXPECT_EQ(RsStringTablePrepare(table.data(), table.size() * 4), -1);
    EXPECT_EQ(table, before);
    EXPECT_EQ(RsStringTableRegister(table.data()), -1); // not prepared
    EXPECT_EQ(RsStringTablePrepare(nullptr, 0), -1);

    // An entry without a terminator and a length past its characters.
    std::vector<uint32_t> wild = MakeTable(2, 1);
    // Two cells skip the 8-byte header.
    auto* entry = reinterpret_cast<RsStoredString*>(wild.data() + 2);
    std::memset(entry->text, 'x', sizeof(entry->text));
    entry->length = 100000;
    EXPECT_EQ(RsStringTablePrepare(wild.data(), wild.size() * 4), 0);
    // The length is cut to 255 and the text ended there, which leaves room for the terminator.
    EXPECT_EQ(entry->length, 255u);
    EXPECT_EQ(std::strlen(entry->text), 255u);

    std::vector<std::vector<uint32_t>> tables;
    // One table more than there are slots, each a bare header of 8 bytes.
    for (uint32_t i = 0; i < RS_STRING_TABLE_SLOTS + 1; ++i) {
        tables.push_back(MakeTable(static_cast<uint8_t>(i), 0));
        ASSERT_EQ(RsStringTablePrepare(tables.back().data(), 8), 0);
    }
    for (uint32_t i = 0; i < RS_STRING_TABLE_SLOTS; ++i) {
        EXPECT_EQ(RsStringTableRegister(tables[i].data()), 0);
    }
    // With the slots full, even a prepared table is refused.
    EXPECT_EQ(RsStringTableRegister(tables.back().data()), -1);
    for (uint32_t i = 0; i < RS_STRING_TABLE_SLOTS; ++i) {
        EXPECT_EQ(RsStringTableUnregister(tables[i].data()), 0);
    }
}

} // namespace
