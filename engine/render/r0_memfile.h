// Memory files: a block read like a file.
//
// The rendering layer's readers (character libraries, definition texts,
// motion files, object files) and the image decoders of the texture loader
// work on a memory file over a whole file or library member in memory.
// Every read is clamped to the bytes left, so a reader never reaches past
// the block; a reader that needs a whole record compares the count it got
// with the count it asked for. A write never grows the block.
#pragma once

#include <cstdint>

struct R0MemFile {
    uint8_t* data;
    uint8_t* read; // data + position
    uint32_t size; // bytes
    uint32_t position;
    uint32_t owned; // 1: the data is freed with the file
};

// A memory file over the caller's block (not owned); null without memory.
R0MemFile* R0MemFileOpen(void* block, uint32_t size);
// A memory file that owns block, a block from R0MemAlloc; null without
// memory (the block is then freed).
R0MemFile* R0MemFileAdopt(void* block, uint32_t size);
// Frees the data when owned, then the record; null is ignored.
void R0MemFileClose(R0MemFile* file);

// Copies size x count bytes, clamped to the bytes left, and advances by
// that many; the bytes copied (0 at the end, the destination untouched).
uint32_t R0MemFileRead(void* destination, uint32_t size, uint32_t count, R0MemFile* file);
// Copies size x count bytes from data at the position and advances, only
// when all of them fit before the end: the bytes written, else 0 (nothing
// written).
uint32_t R0MemFileWrite(const void* data, uint32_t size, uint32_t count, R0MemFile* file);
// The next byte, advancing by one; 0 at the end.
int32_t R0MemFileGetc(R0MemFile* file);
// One line into buffer, always terminated (for a count of at least 1):
// bytes are read until count - 1 are stored, the end or a 0 byte is reached,
// or a line feed was read; carriage returns and line feeds are never
// stored. The last byte read: 0 at the end (and when nothing was read), 10
// after a whole line.
int32_t R0MemFileGets(char* buffer, int32_t count, R0MemFile* file);
// Origin 0 from the start, 1 from the position, 2 from the end; the result
// is clamped to 0 .. size. The file (null stays null).
R0MemFile* R0MemFileSeek(R0MemFile* file, int32_t offset, int32_t origin);
