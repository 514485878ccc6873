// Memory files.
#include "engine/render/r0_memfile.h"

#include "engine/platform/r0_memory.h"

#include <cstring>

namespace {

// Open and Adopt differ only in the owned flag passed here. On failure the block is left
// untouched, so Adopt has to free it itself.
R0MemFile* Make(void* block, uint32_t size, uint32_t owned) {
    auto* file = static_cast<R0MemFile*>(R0MemAlloc(sizeof(R0MemFile)));
    if (file == nullptr)
        return nullptr;
    file->data = static_cast<uint8_t*>(block);
    file->read = file->data;
    // A null block gets size 0, so Left reports 0 and no read or write touches the null pointer.
    file->size = block != nullptr ? size : 0;
    file->position = 0;
    file->owned = owned;
    return file;
}

// The unsigned difference cannot wrap, because reads, writes and seeks all keep position at or
// below size.
uint32_t Left(const R0MemFile* file) {
    return file->size - file->position;
}

} // namespace

R0MemFile* R0MemFileOpen(void* block, uint32_t size) {
    return Make(block, size, 0);
}

R0MemFile* R0MemFileAdopt(void* block, uint32_t size) {
    R0MemFile* file = Make(block, size, 1);
    if (file == nullptr)
        R0MemFree(block);
    return file;
}

void R0MemFileClose(R0MemFile* file) {
    if (file == nullptr)
        return;
    if (file->owned)
        R0MemFree(file->data);
    R0MemFree(file);
}

uint32_t R0MemFileRead(void* destination, uint32_t size, uint32_t count, R0MemFile* file) {
    if (file == nullptr || destination == nullptr)
        return 0;
    // The product is 64-bit: 65536 x 65536 would wrap to 0 in 32 bits and read nothing.
    uint64_t wanted = uint64_t(size) * count;
    // A short read may end inside a record: 3 records of 4 bytes with 10 bytes left copy 10.
    uint32_t bytes = wanted < Left(file) ? uint32_t(wanted) : Left(file);
    if (bytes == 0)
        return 0;
    std::memcpy(destination, file->read, bytes);
    file->read += bytes;
    file->position += bytes;
    return bytes;
}

int32_t R0MemFileGetc(R0MemFile* file) {
    if (file == nullptr || Left(file) == 0)
        return 0;
    int32_t c = *file->read;
    ++file->read;
    ++file->position;
    return c;
}

uint32_t R0MemFileWrite(const void* data, uint32_t size, uint32_t count, R0MemFile* file) {
    if (file == nullptr || data == nullptr)
        return 0;
    const uint64_t wanted = uint64_t(size) * count;
    if (wanted == 0 || wanted > Left(file))
        return 0;
    std::memcpy(file->read, data, size_t(wanted));
    file->read += wanted;
    file->position += uint32_t(wanted);
    return uint32_t(wanted);
}

int32_t R0MemFileGets(char* buffer, int32_t count, R0MemFile* file) {
    if (buffer == nullptr || count < 1)
        return 0;
    int32_t stored = 0;
    int32_t c = 0;
    // The last place is kept for the terminator. With count 4, "abcdef" stores "abc" and the next
    // call starts at 'd'.
    while (stored < count - 1) {
        c = R0MemFileGetc(file);
        if (c == 0 || c == '\n')
            break;
        if (c != '\r')
            buffer[stored++] = char(c);
    }
    buffer[stored] = '\0';
    return c;
}

R0MemFile* R0MemFileSeek(R0MemFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr)
        return nullptr;
    // Any other origin counts from the start. In 64 bits the sum cannot wrap: size 100, origin 2,
    // offset -30 gives 70.
    int64_t base = origin == 1 ? int64_t(file->position) : origin == 2 ? int64_t(file->size) : 0;
    int64_t target = base + offset;
    if (target < 0)
        target = 0;
    if (target > int64_t(file->size))
        target = file->size;
    file->position = uint32_t(target);
    file->read = file->data + file->position;
    return file;
}
