/*
 * Checks a file-like reader and writer over a block of memory. Opening wraps memory that the
 * caller keeps, while adopting hands the block over to be freed on close. Reads, writes and seeks
 * share one position that stays between 0 and the block's size. Near the end a read is shortened,
 * but a write that doesn't fit is refused whole.
 */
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
    // The result counts bytes, not items as fread does: two items of 2 bytes give 4.
    EXPECT_EQ(R0MemFileRead(out, 2, 2, f), 4u);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_EQ(R0MemFileRead(out, 4, 1, f), 2u); // clamped
    EXPECT_EQ(std::memcmp(out, "ef", 2), 0);
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(R0MemFileRead(out, 1, 1, f), 0u);
    EXPECT_EQ(out[0], 'x');
    // At the end Getc gives 0, the same as for a zero byte in the block, so only the position
    // tells them apart.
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
    // Origins are numbered as in fseek: 0 from the start, 1 from the current position, 2 from the
    // end. So 4, then 4 + 3 = 7, then 10 - 2 = 8; the last two seeks stop at 10 and 0.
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
    // strlen leaves the terminator out of the block, so "last" is ended by the block's end and not
    // by a zero byte.
    R0MemFile* f = R0MemFileOpen(block, uint32_t(std::strlen(block)));
    char line[8];
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), '\n');
    EXPECT_STREQ(line, "one");
    // Eight bytes hold seven characters and the terminator. The result is then the last character
    // stored, not '\n', and the next call goes on with "ds".
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), 'r'); // cut to the buffer
    EXPECT_STREQ(line, "two wor");
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), '\n');
    EXPECT_STREQ(line, "ds");
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), 0); // the end ends the last line
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(f->position, f->size);
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), 0);
    EXPECT_STREQ(line, "");
    R0MemFileClose(f);
}

TEST(R0MemFile, GetsNeverStoresLineEnds) {
    char block[] = {'a', 'b', '\r', '\n', 'c', 'd'};
    R0MemFile* f = R0MemFileOpen(block, sizeof block);
    char line[64];
    std::memset(line, 'x', sizeof line);
    EXPECT_EQ(R0MemFileGets(line, sizeof line, f), '\n');
    EXPECT_STREQ(line, "ab");
    // Both '\r' and '\n' are consumed though neither is stored, so the next read starts at 'c'.
    EXPECT_EQ(f->position, 4u);
    EXPECT_EQ(R0MemFileGetc(f), 'c');
    // A zero byte ends a line like the end of the block; a count of 1 reads
    // nothing and stores the terminator only.
    char zero[] = {'p', 0, 'q'};
    R0MemFile* z = R0MemFileOpen(zero, sizeof zero);
    EXPECT_EQ(R0MemFileGets(line, sizeof line, z), 0);
    EXPECT_STREQ(line, "p");
    // The zero byte is consumed too. 'q' is still unread, so a result of 0 doesn't mean that the
    // block is used up.
    EXPECT_EQ(z->position, 2u);
    EXPECT_EQ(R0MemFileGets(line, 1, z), 0);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(z->position, 2u);
    EXPECT_EQ(R0MemFileGets(line, 0, z), 0);
    EXPECT_EQ(R0MemFileGets(line, sizeof line, nullptr), 0);
    EXPECT_STREQ(line, "");
    R0MemFileClose(z);
    R0MemFileClose(f);
}

TEST(R0MemFile, WritesOnlyWhatFitsAndSeekGivesTheFile) {
    char block[6] = {'0', '1', '2', '3', '4', '5'};
    R0MemFile* f = R0MemFileOpen(block, sizeof block);
    EXPECT_EQ(R0MemFileSeek(f, 2, 0), f);
    EXPECT_EQ(R0MemFileWrite("ab", 1, 2, f), 2u);
    EXPECT_EQ(f->position, 4u);
    EXPECT_EQ(R0MemFileWrite("xyz", 1, 3, f), 0u); // two bytes left: nothing written
    EXPECT_EQ(f->position, 4u);
    EXPECT_EQ(std::memcmp(block, "01ab45", 6), 0);
    EXPECT_EQ(R0MemFileWrite("xy", 2, 1, f), 2u); // exactly to the end
    EXPECT_EQ(std::memcmp(block, "01abxy", 6), 0);
    EXPECT_EQ(R0MemFileWrite("z", 1, 1, f), 0u);
    // Seek returns the file, so it can stand inside another call. It also puts the position back
    // to 0, so the null source below is refused for being null and not for lack of room.
    EXPECT_EQ(R0MemFileWrite("z", 0x10000, 0x10001, R0MemFileSeek(f, 0, 0)), 0u);
    EXPECT_EQ(R0MemFileWrite(nullptr, 1, 1, f), 0u);
    EXPECT_EQ(R0MemFileSeek(nullptr, 1, 0), nullptr);
    EXPECT_EQ(R0MemFileWrite("z", 1, 1, nullptr), 0u);
    R0MemFileClose(f);
}

TEST(R0MemFile, AnAdoptedBlockIsFreedWithTheFile) {
    void* data = R0MemAlloc(16);
    uint32_t heap = R0MemGetBlockHeap(data);
    // Counted while the data block is live and before the file exists, so after closing the count
    // must be exactly one lower.
    uint32_t before = R0MemGetHeapStats(heap).blocks;
    R0MemFile* f = R0MemFileAdopt(data, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->owned, 1u);
    R0MemFileClose(f);
    EXPECT_EQ(R0MemGetHeapStats(heap).blocks, before - 1);
}
