// Object files: chunked models of the rendering layer.
//
// Every piece of a file is a chunk {u16 id, u32 length counted from the
// header's first byte}; chunks nest and unknown ones are skipped. The
// reader maps the file's material numbers onto the material table and binds
// the materials' shaders by name; it never creates materials.
//
// Files are untrusted: any structural fault (a chunk of length 0 or shorter
// than its header, data past its chunk, chunks out of order, counts that do
// not fit their chunk, indices past their arrays, unterminated names) gives
// PR_Error (-12, "Error in file format", "LoadPRO") and a null object, with
// everything read so far freed.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

struct R0MemFile;

enum : uint32_t {
    PR_LOAD_NO_MATERIALS = 0x1, // skip the material chunk
};

// Loads the file through the file layer; null when missing or not valid.
PR_Object* PR_LoadObject(const char* name, uint32_t flags);
// Reads a model from the memory file's position on; the file stays open.
PR_Object* PR_LoadObjectFromStream(R0MemFile* file, uint32_t flags);

// Shares the object read from a block the caller keeps alive: a second call
// with the same block gives the same object (one more reference) whatever
// the name. The object is named name. Null when loading fails (the cache is
// then unchanged).
PR_Object* PR_LoadObjectCached(const char* name, const void* block, uint32_t size);
// Shares the object read from a member of the selected library, keyed by
// library and member in the current heap. Null when missing or not valid.
PR_Object* PR_LoadObjectCachedMember(const char* library, const char* member);
