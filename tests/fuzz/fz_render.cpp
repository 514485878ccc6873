// The rendering layer's files: object files, character libraries and bone
// motion files.
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_math.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile.h"
#include "engine/render/r0_memfile.h"
#include "tests/fuzz/fz_target.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Hands arbitrary bytes to the readers of object files, character libraries and bone motions, and
// frees what they give back. This handler drops the errors they report, so malformed input is no
// failure in itself. Objects and libraries are read from a malloc block through a memory file,
// which has to be closed before its block is freed. Motions are read by path, so their input goes
// through a file in the sandbox.
void IgnoreError(int32_t) {}

// The input in a block of exactly its size, outside the engine heaps.
uint8_t* Copy(const uint8_t* data, size_t size) {
    auto* block = static_cast<uint8_t*>(std::malloc(size + 1));
    std::memcpy(block, data, size);
    return block;
}

} // namespace

int FzObject(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0x7FFFFFFF)
        return 0;
    PR_SetErrorHandler(IgnoreError);
    // The static's initialiser runs once per process, at the first input; later inputs find the
    // table filled.
    static const bool filled = [] {
        PR_FillMathTable();
        return true;
    }();
    (void)filled;
    uint8_t* block = Copy(data, size);
    R0MemFile* file = R0MemFileOpen(block, uint32_t(size));
    PR_DeleteObject(PR_LoadObjectFromStream(file, 0));
    R0MemFileClose(file);
    R0MaterialTableShutdown(0);
    std::free(block);
    return 0;
}

int FzCharLibrary(const uint8_t* data, size_t size) {
    FzStart();
    if (size > 0x7FFFFFFF)
        return 0;
    PR_SetErrorHandler(IgnoreError);
    uint8_t* block = Copy(data, size);
    R0MemFile* stream = R0MemFileOpen(block, uint32_t(size));
    CHR_SetLibraryStream(stream);
    CHR_SelectLibrary("fuzz.chr");
    char name[CHR_MEMBER_NAME];
    // Stops at the first index without a name or after 64 members, so one input cannot keep the
    // loop going.
    for (int32_t i = 0; i < 64 && CHR_GetMemberName(i, name) != nullptr; ++i) {
        const std::string member(name);
        CHR_GetMemberSize(member.c_str());
        R0MemFree(CHR_LoadMember(member.c_str()));
    }
    CHR_ReleaseLibrary();
    // The library layer must let go of the stream before the stream is closed.
    CHR_SetLibraryStream(nullptr);
    R0MemFileClose(stream);
    std::free(block);
    return 0;
}

int FzMotion(const uint8_t* data, size_t size) {
    FzStart();
    PR_SetErrorHandler(IgnoreError);
    const std::string path = FzAppFolder() + "/" + FzWriteAppFile("fuzz.anb", data, size);
    int32_t maxCounts[3] = {0, 0, 0};
    CHR_FreeBoneMotions(CHR_ReadBoneMotions(path.c_str(), maxCounts));
    return 0;
}
