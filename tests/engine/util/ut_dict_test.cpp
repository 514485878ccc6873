/*
 * Pins down the dictionary as an ordered map from 32-bit keys to variants. Small tests cover
 * lookup, insertion, erasure, order and deep copying, then a randomized test repeats these
 * operations beside std::map. The last tests check that entries keep their addresses, that nested
 * dictionaries keep separate entries, and that entry memory comes from the heap current at
 * insertion. Bracket access inserts a missing key, so HasKey, GetType and Find are used where the
 * content must stay unchanged.
 */
#include "engine/util/ut_dict.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_table_cell.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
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
    // The bracket lookup inserts the entry and the typed getter gives it its type, so a plain read
    // leaves key 42 behind as an unsigned zero.
    EXPECT_EQ(d[42].GetU32(), 0u);
    EXPECT_TRUE(d.HasKey(42));
    EXPECT_EQ(d.GetType(42), UT_TYPE_ULONG);
}

TEST(UtDict, Erase) {
    UtDict d;
    d[1].SetS32(-1);
    // Erase returns the number of entries removed, so a missing key gives 0 and is no error.
    EXPECT_EQ(d.Erase(2), 0u);
    EXPECT_EQ(d.Erase(1), 1u);
    EXPECT_FALSE(d.HasKey(1));
    d[3].GetUtDict()[4].SetU32(4);
    d.Clear();
    EXPECT_EQ(d.GetCount(), 0u);
}

TEST(UtDict, IteratesInUnsignedKeyOrder) {
    UtDict d;
    // Compared as signed numbers, 0x80000000 and 0xFFFFFFFF would be negative and come before 1.
    for (uint32_t key : {0xFFFFFFFFu, 1u, 0x80000000u})
        d[key].SetU32(key);
    std::vector<uint32_t> keys;
    for (UtDict::Iterator it = d.begin(); it != d.end(); it = UtDictIteratorNext(it))
        keys.push_back(it->first);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1u, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(UtDict, CopyIsDeepAndIndependent) {
    UtDict source;
    // The four entries hold a string, a dictionary, a table and a record, content that a shallow
    // copy would share with the source.
    source[1].SetString(UtString("text"));
    source[2].GetUtDict()[20].SetU32(200);
    UtTable& table = source[3].GetUtTable();
    UtTableAddColumnU32(&table, 7);
    UtTableSetU32(&table, 0, 0, 70);
    UtDict& record = source[4].GetUtData().GetRootContainer();
    record[40].SetF32(4.0f);

    UtDict copy(source);
    UtDict assigned;
    // Key 99 exists only in the target, so it would survive if assignment merged instead of
    // replacing.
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
    // The read returns a status and delivers the number through the pointer. Starting from 0 means
    // a read that stored nothing cannot pass for the expected 70.
    uint32_t cell = 0;
    EXPECT_EQ(UtTableGetU32(&source[3].GetUtTable(), 0, 0, &cell), 0);
    EXPECT_EQ(cell, 70u);
    EXPECT_EQ(record[40].GetF32(), 4.0f);
}

TEST(UtDict, SelfAssignmentKeepsEverything) {
    UtDict d;
    d[1].SetString(UtString("same"));
    UtDict& alias = d;
    // Both sides are one object, so clearing the target before copying would lose the string.
    d = alias;
    EXPECT_EQ(d.GetCount(), 1u);
    EXPECT_EQ(StringText(d[1].GetUtString()), "same");
}

TEST(UtDict, AssignmentFromOwnNestedDictionary) {
    UtDict d;
    d[1].GetUtDict()[2].SetU32(2);
    d[3].SetU32(3);
    // The source sits inside entry 1, which this assignment discards. Its content has to be
    // secured before the old entries go, and afterwards only key 2 remains.
    d = d[1].GetUtDict();
    EXPECT_EQ(d.GetCount(), 1u);
    EXPECT_EQ(d[2].GetU32(), 2u);
}

namespace {
// The dictionary's entries as (key, number) pairs in iteration order.
std::vector<std::pair<uint32_t, uint32_t>> Entries(const UtDict& d) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (UtDict::ConstIterator it = d.begin(); it != d.end(); it = UtDictIteratorNext(it))
        out.emplace_back(it->first, it->second.GetU32Const());
    return out;
}
// std::map also iterates in ascending unsigned key order, so the two lists can be compared
// directly.
std::vector<std::pair<uint32_t, uint32_t>> Entries(const std::map<uint32_t, uint32_t>& m) {
    return {m.begin(), m.end()};
}
} // namespace

// Random inserts, overwrites, erases, lookups, copies, moves, swaps and
// clears against std::map, across the sizes where lookups switch between
// the tree and the index and back.
TEST(UtDict, BehavesAsAnOrderedMapOverRandomOperations) {
    // Small key ranges make overwrites and successful erases frequent and cap the size: with 12
    // possible keys there are at most 12 entries.
    for (uint32_t universe : {12u, 40u, 3000u, 0u}) { // 0: any 32-bit key
        SCOPED_TRACE(universe);
        // The seed depends only on the key range, so a failing run can be repeated exactly.
        std::mt19937 random(universe + 1);
        auto key = [&] {
            return universe == 0 ? uint32_t(random()) : uint32_t(random() % universe);
        };
        UtDict d, other;
        std::map<uint32_t, uint32_t> m, otherRef;
        for (int step = 0; step < 12000; ++step) {
            const uint32_t k = key();
            const uint32_t op = random() % 100;
            if (op < 45) {
                d[k].SetU32(uint32_t(step));
                m[k] = uint32_t(step);
            } else if (op < 65) {
                ASSERT_EQ(d.Erase(k), uint32_t(m.erase(k)));
            } else if (op < 90) {
                // The const reference selects the Find overload that returns a ConstIterator.
                const UtDict& constD = d;
                UtDict::ConstIterator it = constD.Find(k);
                ASSERT_EQ(it != constD.end(), m.count(k) != 0) << k;
                ASSERT_EQ(d.HasKey(k), m.count(k) != 0);
                if (it != constD.end()) {
                    ASSERT_EQ(it->first, k);
                    ASSERT_EQ(it->second.GetU32Const(), m[k]);
                    ASSERT_EQ(d.GetType(k), UT_TYPE_ULONG);
                } else {
                    ASSERT_EQ(d.GetType(k), UT_TYPE_NONE);
                }
            } else if (op < 93) {
                other = d; // copy assignment
                otherRef = m;
            } else if (op < 95) {
                d.Swap(other);
                m.swap(otherRef);
            } else if (op < 97) {
                UtDict moved(std::move(d));
                ASSERT_EQ(d.GetCount(), 0u);
                // The moved-from dictionary must be usable again. Refilling it from the moved one
                // restores the content, so the reference map needs no matching step.
                d = UtDict(moved); // copy, then move assignment
            } else if (op < 98 && random() % 8 == 0) {
                d.Clear();
                m.clear();
            } else {
                UtDict copy(d);
                ASSERT_EQ(Entries(copy), Entries(m));
                copy[k].SetU32(0xDEADu); // the copy is independent
            }
            ASSERT_EQ(d.GetCount(), m.size());
            // The full comparison walks all the entries, so it runs on multiples of 997, 13 times
            // per key range, while the count is compared after each step.
            if (step % 997 == 0) {
                ASSERT_EQ(Entries(d), Entries(m));
                ASSERT_EQ(Entries(other), Entries(otherRef));
            }
        }
        ASSERT_EQ(Entries(d), Entries(m));
        ASSERT_EQ(Entries(other), Entries(otherRef));
    }
}

// Entries never move: references and iterators taken early stay valid while
// the dictionary grows past the point where its lookups change, and while
// other entries are erased.
TEST(UtDict, EntriesStayInPlaceAsTheDictionaryGrowsAndShrinks) {
    UtDict d;
    UtVariant& first = d[7];
    first.SetU32(70);
    // This iterator and the reference above are checked again after 5000 inserts, 2500 erases and,
    // for the reference, a move.
    UtDict::Iterator at = d.Find(7);
    for (uint32_t k = 100; k < 5100; ++k)
        d[k].SetU32(k);
    EXPECT_EQ(&d[7], &first);
    EXPECT_TRUE(d.Find(7) == at);
    for (uint32_t k = 100; k < 5100; k += 2)
        d.Erase(k);
    EXPECT_EQ(&d.Find(7)->second, &first);
    EXPECT_EQ(first.GetU32(), 70u);
    UtDict moved(std::move(d)); // moving keeps the entries too
    EXPECT_EQ(&moved.Find(7)->second, &first);
    // Key 7 and the 2500 odd keys from 101 to 5099 remain.
    EXPECT_EQ(moved.GetCount(), 2501u);
}

// Large dictionaries whose values are dictionaries of every size: each
// dictionary's entries stay its own through copies, erases, assignment from
// an entry of its own and destruction (the sanitizer build reports any node
// that reaches another dictionary).
TEST(UtDict, NestedDictionariesKeepTheirOwnEntries) {
    auto fill = [](UtDict& d, uint32_t count, uint32_t base) {
        for (uint32_t k = 0; k < count; ++k)
            d[k * 7].SetU32(base + k);
    };
    auto entries = [](const UtDict& d) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // A nested dictionary is represented by its entry count and a number by its value, so
        // either level can be listed the same way.
        for (const auto& [key, value] : d)
            out.emplace_back(key, value.GetType() == UT_TYPE_UTDICT ? value.GetUtDict().GetCount()
                                                                    : value.GetU32Const());
        return out;
    };
    UtDict outer;
    // Inner dictionary k gets k % 50 entries, so sizes run from 0 to 49, and its values start at k
    // * 1000.
    for (uint32_t k = 0; k < 200; ++k)
        fill(outer[k].GetUtDict(), k % 50, k * 1000);
    UtDict copy(outer);
    for (uint32_t k = 0; k < 200; k += 2)
        copy.Erase(k);
    for (uint32_t k = 1; k < 200; k += 2)
        copy[k].GetUtDict().Erase(0);
    EXPECT_EQ(copy.GetCount(), 100u);
    // Inner dictionary 49 had 49 entries and lost key 0 in the copy, while the original below
    // keeps all 49.
    EXPECT_EQ(copy[49].GetUtDict().GetCount(), 48u);
    EXPECT_EQ(outer[49].GetUtDict().GetCount(), 49u);
    // Entry 48 was erased from the copy only. Its key 7 is the second one filled, hence 48000 + 1.
    EXPECT_EQ(outer[48].GetUtDict()[7].GetU32(), 48001u);

    // Taken before the assignment as the reference, since outer[47] disappears when outer is
    // overwritten with its content.
    UtDict inner(outer[47].GetUtDict());
    outer = outer[47].GetUtDict();
    EXPECT_EQ(entries(outer), entries(inner));
    EXPECT_EQ(outer.GetCount(), 47u);
    EXPECT_EQ(outer[7 * 46].GetU32(), 47046u);
    copy = outer;
    EXPECT_EQ(entries(copy), entries(inner));
}

// An entry takes its memory from the heap current when it is inserted, and
// what a level heap gave the dictionary goes back as its entries are erased:
// the dictionary outlives that heap's reset.
TEST(UtDict, EntriesComeFromTheHeapCurrentAtTheirInsert) {
    // The current heap is shared state, so it is saved here and put back after the dictionary has
    // been destroyed.
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    {
        UtDict d;
        d.Reserve(3000); // the index on heap 0, room for every entry below
        const uint32_t levelBlocks = R0MemGetHeapStats(1).blocks;
        R0MemSetCurrentHeap(1);
        for (uint32_t k = 0; k < 1000; ++k)
            d[2 * k].SetU32(k);
        EXPECT_GT(R0MemGetHeapStats(1).blocks, levelBlocks);
        const R0HeapStats level = R0MemGetHeapStats(1);
        R0MemSetCurrentHeap(0);
        for (uint32_t k = 0; k < 1000; ++k)
            d[2 * k + 1].SetU32(k + 5000);
        // The odd keys land between entries that came from heap 1, yet their memory must come from
        // heap 0, so heap 1 usage may not change.
        EXPECT_EQ(R0MemGetHeapStats(1).usedBytes, level.usedBytes);
        for (uint32_t k = 0; k < 1000; ++k)
            ASSERT_EQ(d.Erase(2 * k), 1u);
        // With the even keys erased, heap 1 is back at its earlier block count, so the reset below
        // takes no memory from a live entry.
        EXPECT_EQ(R0MemGetHeapStats(1).blocks, levelBlocks);
        R0MemHeapReset(1);

        EXPECT_EQ(d.GetCount(), 1000u);
        for (uint32_t k = 0; k < 1000; ++k)
            ASSERT_EQ(d.Find(2 * k + 1)->second.GetU32Const(), k + 5000);
        for (uint32_t k = 0; k < 500; ++k)
            d.Erase(2 * k + 1);
        // Erasing 500 of the 1000 odd keys included key 1, so inserting it again gives 501.
        d[1].SetU32(1);
        EXPECT_EQ(d.GetCount(), 501u);
    }
    R0MemSetCurrentHeap(saved);
}
