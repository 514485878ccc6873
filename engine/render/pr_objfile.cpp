// Object files: the reader's state, the chunk walk, the top-level chunks
// and the cached loads.
//
// Layout read (little-endian): a tree of chunks, each {u16 id, u32 length
// counted from the chunk's first byte (at least 6)} and its body; a chunk
// ends at start + length, inside its parent. The file is one root chunk
// 0x0303 holding:
//   0x0000 f32 (read, unused)        0x0101 u32 (read, unused)
//   0x0100 the object's name, NUL-terminated
//   0x1000 an object chunk: its segments (pr_objfile_segment.cpp)
//   0x2100 material chunks: 0x2119 u32 material key, then 0x2199 maps the
//          key to the next material slot of the file
//   0x3010 the bounding box, stored as the object's box record
//   the vertex and pixel shader chunks (pr_objfile_shader.cpp)
// Other ids are passed over. A chunk that runs past its parent or the file
// fails the load.
#include "engine/render/pr_objfile.h"

#include "engine/graphics/r0_material.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile_local.h"
#include "engine/render/r0_memfile.h"

#include <cstring>
#include <string>

// The one state shared by all the readers. PR_LoadObjectFromStream resets it and starts the chunk
// walk; the handlers read at the file's position within limit and fill object. Since there is a
// single instance, a load must finish before the next one begins.
PR_ObjectLoader PR_Loader;

namespace {

enum : uint16_t {
    CHUNK_ROOT = 0x0303,
    CHUNK_FLOAT = 0x0000,
    CHUNK_NAME = 0x0100,
    CHUNK_WORD = 0x0101,
    CHUNK_OBJECT = 0x1000,
    CHUNK_MATERIALS = 0x2100,
    CHUNK_BOX = 0x3010,
};

// Called by PR_ChunkLoop with the file just past the chunk header. A case may leave part of the
// body unread, because the loop seeks to the chunk's end itself; that is also how other ids are
// passed over.
void HandleTopLevel(uint16_t id, uint64_t end) {
    PR_ObjectLoader& l = PR_Loader;
    switch (id) {
    case CHUNK_FLOAT:
        // The value is dropped, but a body shorter than four bytes still fails the load.
        PR_ReadFloat();
        break;
    case CHUNK_WORD:
        PR_ReadU32();
        break;
    case CHUNK_NAME:
        if (PR_ReadName()) {
            // l.name is a shared buffer that the next PR_ReadName overwrites, so the object needs
            // a copy of its own.
            char* copy = PR_CopyText(l.name);
            if (copy == nullptr) {
                PR_LoadFault();
                break;
            }
            // With several name chunks the last one wins.
            if (l.object->name != nullptr)
                PR_MemFree(l.object->name);
            l.object->name = copy;
        }
        break;
    case CHUNK_OBJECT:
        PR_ReadObjectChunk(end);
        break;
    case CHUNK_MATERIALS:
        if (!(l.flags & PR_LOAD_NO_MATERIALS))
            PR_ReadMaterialChunk(end);
        break;
    case CHUNK_BOX:
        PR_ReadBytes(&l.object->box, sizeof l.object->box);
        break;
    case PR_CHUNK_VERTEX_SHADERS_1:
    case PR_CHUNK_VERTEX_SHADERS_2:
    case PR_CHUNK_VERTEX_SHADERS_3:
    case PR_CHUNK_PIXEL_SHADERS_1:
    case PR_CHUNK_PIXEL_SHADERS_2:
    case PR_CHUNK_PIXEL_SHADERS_3:
        PR_ReadShaderChunk(id);
        break;
    default:
        break;
    }
}

void SetSegmentFlags(PR_Object* object, uint32_t flag) {
    for (int32_t i = 0; i < object->segmentCount; ++i)
        object->segments[i].flags |= flag;
}

// Accepts null for failures before the object exists. The file is left open, since closing it is
// up to whoever opened it.
PR_Object* Fail(PR_Object* object) {
    PR_DeleteObject(object);
    PR_Loader.object = nullptr;
    PR_Loader.file = nullptr;
    PR_Error(-12, "Error in file format", "LoadPRO");
    return nullptr;
}

} // namespace

// The flag stays set until the next load: later PR_ReadBytes calls fail, the chunk loops stop, and
// PR_LoadObjectFromStream then discards the object.
void PR_LoadFault() {
    PR_Loader.failed = 1;
}

// limit is the end of the chunk being handled. At position 34 with limit 40 and size 100, 6 bytes
// are left. A position past the end gives 0 instead of a wrapped unsigned difference.
uint32_t PR_BytesLeft() {
    const PR_ObjectLoader& l = PR_Loader;
    uint32_t end = l.limit < l.size ? l.limit : l.size;
    return l.file->position < end ? end - l.file->position : 0;
}

// All or nothing: asking for 4 bytes with 3 left reads none, leaves the position alone and fails
// the load. The destination is zeroed then, so the typed readers below, which do not initialise
// their variable, return 0.
bool PR_ReadBytes(void* destination, uint32_t n) {
    if (PR_Loader.failed || n > PR_BytesLeft()) {
        PR_LoadFault();
        std::memset(destination, 0, n);
        return false;
    }
    R0MemFileRead(destination, n, 1, PR_Loader.file);
    return true;
}

uint16_t PR_ReadU16() {
    uint16_t v;
    PR_ReadBytes(&v, sizeof v);
    return v;
}

uint32_t PR_ReadU32() {
    uint32_t v;
    PR_ReadBytes(&v, sizeof v);
    return v;
}

int32_t PR_ReadS32() {
    return int32_t(PR_ReadU32());
}

float PR_ReadFloat() {
    float v;
    PR_ReadBytes(&v, sizeof v);
    return v;
}

// The terminator must come within both the chunk and PR_NAME_BUFFER bytes. Otherwise the load
// fails and the buffer is emptied, so no partial name is left.
bool PR_ReadName() {
    PR_ObjectLoader& l = PR_Loader;
    for (uint32_t n = 0; n < PR_NAME_BUFFER; ++n) {
        if (l.failed || PR_BytesLeft() == 0)
            break;
        l.name[n] = char(R0MemFileGetc(l.file));
        if (l.name[n] == '\0')
            return true;
    }
    l.name[0] = '\0';
    PR_LoadFault();
    return false;
}

// The product needs 64 bits: 0x40000000 records of 16 bytes would wrap to 0 in 32 bits and seem to
// fit. This only answers the question and does not fail the load.
bool PR_CountFits(uint32_t count, uint32_t recordSize) {
    return uint64_t(count) * recordSize <= PR_BytesLeft();
}

// Null without memory, but the load is not marked as failed; that is left to the caller. The copy
// is released with PR_MemFree.
char* PR_CopyText(const char* text) {
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(PR_MemAlloc(uint32_t(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void* PR_AllocArray(uint32_t count, uint32_t size) {
    uint64_t bytes = uint64_t(count) * size;
    // A count of 0 gives null without a fault, so a null result alone does not mean failure.
    if (count == 0 || bytes > 0x7FFFFFFFu) {
        if (count != 0)
            PR_LoadFault();
        return nullptr;
    }
    void* block = PR_MemAlloc(uint32_t(bytes));
    if (block == nullptr) {
        PR_LoadFault();
        return nullptr;
    }
    std::memset(block, 0, size_t(bytes));
    return block;
}

void PR_ChunkLoop(uint64_t parentEnd, PR_ChunkHandler handle) {
    PR_ObjectLoader& l = PR_Loader;
    // parentEnd comes from a length in the file and may lie beyond the data, so the smaller of the
    // two ends the walk.
    const uint64_t stop = parentEnd < l.size ? parentEnd : l.size;
    while (!l.failed) {
        const uint32_t start = l.file->position;
        if (start >= stop)
            break;
        // After this check both header fields are known to lie inside the data, so they are read
        // directly.
        if (stop - start < 6) { // a header cut short
            PR_LoadFault();
            break;
        }
        uint16_t id;
        uint32_t length;
        R0MemFileRead(&id, sizeof id, 1, l.file);
        R0MemFileRead(&length, sizeof length, 1, l.file);
        if (length < 6) { // a zero length would never move on
            PR_LoadFault();
            break;
        }
        // The sum is 64 bits wide so that a huge length cannot wrap round to a small end. A chunk
        // at 12 with length 20 ends at 32 and has its body at 18, 14 bytes long.
        const uint64_t end = uint64_t(start) + length;
        if (end <= parentEnd) {
            if (end > l.size) {
                PR_LoadFault();
                break;
            }
            // The handler may run a nested PR_ChunkLoop, which narrows limit further. Each level
            // puts back what it found, so the parent's bounds hold again for the next sibling.
            const uint32_t saved = l.limit;
            l.limit = uint32_t(end);
            handle(id, end);
            l.limit = saved;
        }
        if (l.failed || end >= stop)
            break;
        // Moves to the next sibling however much the handler read. After the last chunk there is
        // no seek; an enclosing loop does its own.
        R0MemFileSeek(l.file, int32_t(end), 0);
    }
}

void PR_ReadMaterialChunk(uint64_t end) {
    PR_ChunkLoop(end, [](uint16_t id, uint64_t) {
        PR_ObjectLoader& l = PR_Loader;
        if (id == 0x2119) {
            // The key and the map request are separate chunks, so the key waits in the loader
            // between them.
            l.materialKey = PR_ReadU32();
        } else if (id == 0x2199) {
            // A key that is not found takes no slot, and the next one found gets it.
            int32_t index = R0MaterialFind(l.materialKey);
            if (index < 0)
                return;
            if (l.mapCount >= PR_MATERIAL_MAP_SIZE) {
                PR_LoadFault();
                return;
            }
            l.materialMap[l.mapCount++] = index;
        }
    });
}

PR_Object* PR_LoadObjectFromStream(R0MemFile* file, uint32_t flags) {
    if (file == nullptr)
        return nullptr;
    PR_ObjectLoader& l = PR_Loader;
    // Clears everything left by an earlier load, including a failure flag and the material map.
    std::memset(&l, 0, sizeof l);
    l.file = file;
    l.size = file->size;
    l.limit = file->size;
    l.largestKeyTime = -1;
    l.flags = flags;

    // The object may start anywhere in the stream; chunk ends are counted from this position.
    const uint32_t start = file->position;
    uint16_t id = 0;
    uint32_t length = 0;
    // A stream that does not start with a root chunk returns null quietly, while damage found
    // later goes through Fail and reports an error.
    if (R0MemFileRead(&id, sizeof id, 1, file) != sizeof id ||
        R0MemFileRead(&length, sizeof length, 1, file) != sizeof length || id != CHUNK_ROOT) {
        l.file = nullptr;
        return nullptr;
    }
    if (length < 6)
        return Fail(nullptr);
    l.object = PR_NewObject();
    if (l.object == nullptr) {
        l.file = nullptr;
        return nullptr;
    }
    PR_Object* object = l.object;
    PR_ChunkLoop(uint64_t(start) + length, HandleTopLevel);
    if (l.failed || PR_CheckSegmentLinks(object) < 0)
        return Fail(object);

    // Runs after the whole tree has been read, so it does not depend on the order of chunks in the
    // file.
    PR_BindMaterialShaders();
    // The value starts at -1 and keeps it unless a reader has raised it.
    object->animationLength = l.largestKeyTime;
    // Software meshes take precedence, even if buffers were read as well. Without either, the
    // object is converted now; with buffers from the file the segments are only marked as
    // converted.
    if (l.softwareMeshes)
        SetSegmentFlags(object, PR_SEGMENT_FILE_BUFFERS);
    else if (!l.buffersRead)
        PR_ConvertObjectToTnL(object);
    else
        SetSegmentFlags(object, PR_SEGMENT_CONVERTED);
    // The caller now owns the object and may close the file, so the loader drops its pointers to
    // both.
    l.file = nullptr;
    l.object = nullptr;
    l.segment = nullptr;
    return object;
}

PR_Object* PR_LoadObject(const char* name, uint32_t flags) {
    R0MemFile* file = PR_FileLoad(name);
    if (file == nullptr)
        return nullptr;
    PR_Object* object = PR_LoadObjectFromStream(file, flags);
    // Closed after success and failure alike, as the loader never closes it.
    R0MemFileClose(file);
    return object;
}

namespace {

// Names the object after its source; false without memory.
bool Rename(PR_Object* object, const char* name) {
    if (name == nullptr)
        return true;
    // Copied before the old name is freed, so the object keeps its name if memory runs out.
    char* copy = PR_CopyText(name);
    if (copy == nullptr)
        return false;
    if (object->name != nullptr)
        PR_MemFree(object->name);
    object->name = copy;
    return true;
}

} // namespace

PR_Object* PR_LoadObjectCached(const char* name, const void* block, uint32_t size) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    // A hit has already gained its reference, and the shared object keeps the name it was first
    // loaded under.
    if (PR_Object* shared = PR_FindCachedObjectByKey(key))
        return shared;
    R0MemFile* file = R0MemFileOpen(const_cast<void*>(block), size);
    if (file == nullptr)
        return nullptr;
    PR_Object* object = PR_LoadObjectFromStream(file, 0);
    R0MemFileClose(file);
    if (object == nullptr)
        return nullptr;
    if (!Rename(object, name)) {
        PR_DeleteObject(object);
        return nullptr;
    }
    // Adding reports no result: the object is returned even if the cache could not take it.
    PR_AddCachedObject(object, key);
    return object;
}

PR_Object* PR_LoadObjectCachedMember(const char* library, const char* member) {
    if (library == nullptr || member == nullptr || member[0] == '\0')
        return nullptr;
    const std::string key = std::string(library) + "|" + member;
    // Only the current heap is searched, so the same member is loaded again under another heap.
    if (PR_Object* shared = PR_FindCachedObjectByName(key.c_str()))
        return shared;
    // The library enters the key only; the file is loaded by the member name alone.
    PR_Object* object = PR_LoadObject(member, 0);
    if (object == nullptr)
        return nullptr;
    if (!Rename(object, member)) {
        PR_DeleteObject(object);
        return nullptr;
    }
    PR_AddCachedObjectNamed(object, key.c_str());
    return object;
}
