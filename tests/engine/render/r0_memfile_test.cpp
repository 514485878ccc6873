#include "engine/render/r0_memfile.h"

#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(R0MemFile, ReadsClampToTheBytesLeftAndLeaveTheDestinationAtTheEnd) {
    char block[] = "abcdef";
    R0MemFile* f = R0MemFileOpen(block, 6);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->owned, 0u);
    char out[8] = {};
    EXPECT_EQ(R0MemFileRead(out, 2, 2, f), 4u);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_EQ(R0MemFileRead(out, 4, 1, f), 2u); // clamped
    EXPECT_EQ(std::memcmp(out, "ef", 2), 0);
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(R0MemFileRead(out, 1, 1, f), 0u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(R0MemFileGetc(f), 0);
    // A size x count that overflows 32 bits is clamped, not wrapped.
    R0MemFileSeek(f, 0, 0);
    EXPECT_EQ(R0MemFileRead(out, 0x10000, 0x10001, f), 6u);
    R0MemFileClose(f);
    R0MemFileClose(nullptr);
}

TEST(R0MemFile, SeekOriginsClampToTheBlock) {
    char block[10] = {};
    R0MemFile* f = R0MemFileOpen(block, 10);
    R0MemFileSeek(f, 4, 0);
    EXPECT_EQ(f->position, 4u);
    R0MemFileSeek(f, 3, 1);
    EXPECT_EQ(f->position, 7u);
    R0MemFileSeek(f, -2, 2);
    EXPECT_EQ(f->position, 8u);
    EXPECT_EQ(f->read, f->data + 8);
    R0MemFileSeek(f, 50, 1);
    EXPECT_EQ(f->position, 10u);
    R0MemFileSeek(f, -50, 1);
    EXPECT_EQ(f->position, 0u);
    R0MemFileClose(f);
}

TEST(R0MemFile, GetsReadsOneLineAtATime) {
    char block[] = "one\ntwo words\nlast";
    R0MemFile* f = R0MemFileOpen(block, uint32_t(std::strlen(block)));
    char line[8];
    EXPECT_STREQ(R0MemFileGets(line, sizeof line, f), "one\n");
    EXPECT_STREQ(R0MemFileGets(line, sizeof line, f), "two wor"); // cut to the buffer
    EXPECT_STREQ(R0MemFileGets(line, sizeof line, f), "ds\n");
    EXPECT_STREQ(R0MemFileGets(line, sizeof line, f), "last");
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), nullptr);
    R0MemFileClose(f);
}

TEST(R0MemFile, AnAdoptedBlockIsFreedWithTheFile) {
    void* data = R0MemAlloc(16);
    uint32_t heap = R0MemGetBlockHeap(data);
    uint32_t before = R0MemGetHeapStats(heap).blocks;
    R0MemFile* f = R0MemFileAdopt(data, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->owned, 1u);
    R0MemFileClose(f);
    EXPECT_EQ(R0MemGetHeapStats(heap).blocks, before - 1);
}
