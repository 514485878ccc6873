#include "engine/util/ut_dict.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_table_cell.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <vector>

TEST(UtDict, QueriesOfMissingKeysInsertNothing) {
    UtDict d;
    d[5].SetU32(1);
    EXPECT_FALSE(d.HasKey(6));
    EXPECT_EQ(d.GetType(6), UT_TYPE_NONE);
    EXPECT_TRUE(d.Find(6) == d.end());
    EXPECT_EQ(d.GetCount(), 1u);
    EXPECT_EQ(d.GetType(5), UT_TYPE_ULONG);
}

TEST(UtDict, TypedReadOfMissingKeyCreatesIt) {
    UtDict d;
    EXPECT_EQ(d[42].GetU32(), 0u);
    EXPECT_TRUE(d.HasKey(42));
    EXPECT_EQ(d.GetType(42), UT_TYPE_ULONG);
}

TEST(UtDict, Erase) {
    UtDict d;
    d[1].SetS32(-1);
    EXPECT_EQ(d.Erase(2), 0u);
    EXPECT_EQ(d.Erase(1), 1u);
    EXPECT_FALSE(d.HasKey(1));
    d[3].GetUtDict()[4].SetU32(4);
    d.Clear();
    EXPECT_EQ(d.GetCount(), 0u);
}

TEST(UtDict, IteratesInUnsignedKeyOrder) {
    UtDict d;
    for (uint32_t key : {0xFFFFFFFFu, 1u, 0x80000000u})
        d[key].SetU32(key);
    std::vector<uint32_t> keys;
    for (UtDict::Iterator it = d.begin(); it != d.end(); it = UtDictIteratorNext(it))
        keys.push_back(it->first);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1u, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(UtDict, CopyIsDeepAndIndependent) {
    UtDict source;
    source[1].SetString(UtString("text"));
    source[2].GetUtDict()[20].SetU32(200);
    UtTable& table = source[3].GetUtTable();
    UtTableAddColumnU32(&table, 7);
    UtTableSetU32(&table, 0, 0, 70);
    UtDict& record = source[4].GetUtData().GetRootContainer();
    record[40].SetF32(4.0f);

    UtDict copy(source);
    UtDict assigned;
    assigned[99].SetU32(1);
    assigned = source;
    EXPECT_FALSE(assigned.HasKey(99));
    for (UtDict* d : {&copy, &assigned}) {
        std::vector<uint32_t> keys;
        for (auto& entry : *d)
            keys.push_back(entry.first);
        EXPECT_EQ(keys, (std::vector<uint32_t>{1, 2, 3, 4}));
        (*d)[1].GetUtString() = UtString("changed");
        (*d)[2].GetUtDict()[20].GetU32() = 0;
        UtTableSetU32(&(*d)[3].GetUtTable(), 0, 0, 0);
        (*d)[4].GetUtData().GetRootContainer()[40].GetF32() = 0.0f;
    }
    EXPECT_EQ(StringText(source[1].GetUtString()), "text");
    EXPECT_EQ(source[2].GetUtDict()[20].GetU32(), 200u);
    uint32_t cell = 0;
    EXPECT_EQ(UtTableGetU32(&source[3].GetUtTable(), 0, 0, &cell), 0);
    EXPECT_EQ(cell, 70u);
    EXPECT_EQ(record[40].GetF32(), 4.0f);
}

TEST(UtDict, SelfAssignmentKeepsEverything) {
    UtDict d;
    d[1].SetString(UtString("same"));
    UtDict& alias = d;
    d = alias;
    EXPECT_EQ(d.GetCount(), 1u);
    EXPECT_EQ(StringText(d[1].GetUtString()), "same");
}

TEST(UtDict, AssignmentFromOwnNestedDictionary) {
    UtDict d;
    d[1].GetUtDict()[2].SetU32(2);
    d[3].SetU32(3);
    d = d[1].GetUtDict();
    EXPECT_EQ(d.GetCount(), 1u);
    EXPECT_EQ(d[2].GetU32(), 2u);
}
