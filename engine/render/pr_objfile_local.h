// The object reader's state and its checked readers.
//
// One load at a time: the state is process-wide and reset by every load.
// Every read is checked against the end of the chunk being handled (and the
// memory file); a read that does not fit marks the load failed and gives
// zeros, so a handler can read on and test the flag once.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

struct R0MemFile;

constexpr int32_t PR_MATERIAL_MAP_SIZE = 512;
constexpr uint32_t PR_NAME_BUFFER = 128;

struct PR_ObjectLoader {
    R0MemFile* file;
    uint32_t size;  // bytes of the memory file
    uint32_t limit; // end of the chunk being handled
    PR_Object* object;
    PR_Segment* segment; // current segment; null before the first name chunk
    int32_t nextSegment; // index the next name chunk starts
    int32_t largestKeyTime;
    uint32_t flags;
    char name[PR_NAME_BUFFER];
    int32_t materialMap[PR_MATERIAL_MAP_SIZE];
    int32_t mapCount;
    uint32_t materialKey;   // of the most recent key chunk
    int32_t softwareMeshes; // a form 2 buffer chunk was read
    int32_t buffersRead;
    int32_t failed;
};

extern PR_ObjectLoader PR_Loader;

// Marks the load failed (the fault is reported once, at the end).
void PR_LoadFault();
uint32_t PR_BytesLeft(); // to the end of the chunk being handled
// n bytes; false (and the load failed) when they do not fit.
bool PR_ReadBytes(void* destination, uint32_t n);
uint16_t PR_ReadU16();
uint32_t PR_ReadU32();
int32_t PR_ReadS32();
float PR_ReadFloat();
// A name into the loader's buffer: bytes up to a zero, at most 128 bytes;
// false (and the load failed) without a terminator.
bool PR_ReadName();
// Whether count records of recordSize bytes fit in what is left of the chunk.
bool PR_CountFits(uint32_t count, uint32_t recordSize);
// An owned copy from the layer's allocator; null without memory.
char* PR_CopyText(const char* text);
// A zeroed array from the layer's allocator; null for count 0 or without
// memory (the load failed then).
void* PR_AllocArray(uint32_t count, uint32_t size);

using PR_ChunkHandler = void (*)(uint16_t id, uint64_t end);
// Walks the chunks from the position to parentEnd, handling each one that
// ends within the parent and continuing at each chunk's end. A chunk that
// ends within its parent but past the memory file is a cut file: a fault.
void PR_ChunkLoop(uint64_t parentEnd, PR_ChunkHandler handle);

// Chunk handlers of the segment loop (0x1000) and the materials (0x2100).
void PR_ReadObjectChunk(uint64_t end);
void PR_ReadMaterialChunk(uint64_t end);
// Buffer chunks of a segment (0x1050 to 0x1052); other ids are skipped.
void PR_ReadSegmentBufferChunk(uint16_t id);
// Shader chunks: vertex shaders and pixel shaders, each in three forms.
enum : uint16_t {
    PR_CHUNK_VERTEX_SHADERS_1 = 0x3100, // source and 24-byte bindings
    PR_CHUNK_VERTEX_SHADERS_2 = 0x3101, // with the second block and declaration text
    PR_CHUNK_VERTEX_SHADERS_3 = 0x3102, // with the HLSL profile, the kind, 56-byte bindings
    PR_CHUNK_PIXEL_SHADERS_1 = 0x3200,  // source and 24-byte bindings
    PR_CHUNK_PIXEL_SHADERS_2 = 0x3202,  // 56-byte bindings
    PR_CHUNK_PIXEL_SHADERS_3 = 0x3203,  // with the HLSL profile, 56-byte bindings
};
void PR_ReadShaderChunk(uint16_t id);
// Points every mapped material at the shader records its names name.
void PR_BindMaterialShaders();
