// The rendering layer's file access.
#include "engine/render/pr_file.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/r0_memfile.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"

#include <cstring>

namespace {

// Folds only ASCII a to z and leaves other bytes alone, so the result does not depend on the
// locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Reads the file as one block into memory that R0MemFileAdopt then takes over. A negative size or
// a failed allocation gives null, and the file is closed on each path after a successful open.
R0MemFile* LoadFromDisk(const char* name) {
    uint32_t location = name[0] == '/' ? R0_LOC_NATIVEPATH_ID : R0_LOC_CURRENTDIR_ID;
    FlFile* file = FlFileOpen(location, name, FL_FILE_READ);
    if (file == nullptr)
        return nullptr;
    R0MemFile* result = nullptr;
    int32_t size = FlFileGetSize(file);
    if (size >= 0) {
        void* data = R0MemAlloc(uint32_t(size));
        if (data != nullptr) {
            // A file that cannot be read whole is not handed out.
            if (size == 0 || FlFileRead(file, data, uint32_t(size), 1) == 1)
                result = R0MemFileAdopt(data, uint32_t(size));
            else
                R0MemFree(data);
        }
    }
    FlFileClose(file);
    return result;
}

} // namespace

// With limit 4, ".x" becomes ".X" with a terminator, while ".chr" fills all four places and gets
// none. The caller then has to end the text itself.
void PR_CopyUpper(char* destination, const char* source, int32_t limit) {
    int32_t n = 0;
    for (; n < limit && source[n] != '\0'; ++n)
        destination[n] = Upper(source[n]);
    if (n < limit)
        destination[n] = '\0';
}

int32_t PR_CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Comparing as unsigned char puts bytes from 0x80 up after ASCII, whether or not plain
        // char is signed.
        unsigned char ca = static_cast<unsigned char>(Upper(*a));
        unsigned char cb = static_cast<unsigned char>(Upper(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == '\0')
            return 0;
    }
}

void PR_RegisterFileExtension(const char* extension, PR_FileSelectHook select, PR_FileSizeHook size,
                              PR_FileLoadHook load, PR_FileDoneHook done, PR_FileCountHook count,
                              PR_FileEntryHook entry) {
    PR_FileLayer& files = PR_Settings.files;
    if (extension == nullptr || files.count >= 32 || files.count < 0)
        return;
    PR_FileExtension& e = files.entries[files.count++];
    // PR_CopyUpper writes no terminator after a full four characters, so the zeros set here end
    // such an extension for the strcmp in PR_FileSelect.
    std::memset(e.extension, 0, sizeof e.extension);
    PR_CopyUpper(e.extension, extension, 4);
    e.select = select;
    e.size = size;
    e.load = load;
    e.done = done;
    e.count = count;
    e.entry = entry;
}

void PR_FileSelect(const char* name) {
    if (name == nullptr)
        return;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return;
    char extension[257];
    PR_CopyUpper(extension, dot, 256);
    extension[256] = '\0';
    PR_FileLayer& files = PR_Settings.files;
    files.selected = -1;
    files.redirect = 0;
    // Entries are tried in the order of registration, so the first of two handlers for one
    // extension wins.
    for (int32_t i = 0; i < files.count && i < 32; ++i) {
        if (std::strcmp(extension, files.entries[i].extension) != 0)
            continue;
        files.selected = i;
        std::strncpy(files.selectedName, name, sizeof files.selectedName - 1);
        files.selectedName[sizeof files.selectedName - 1] = '\0';
        if (files.entries[i].select != nullptr)
            files.entries[i].select(name);
        // Set only after the select hook has returned, so a PR_FileLoad made inside that hook
        // still reads from the disk.
        files.redirect = 1;
        return;
    }
}

R0MemFile* PR_FileLoad(const char* name) {
    if (name == nullptr)
        return nullptr;
    const PR_FileLayer& files = PR_Settings.files;
    if (!files.redirect || files.selected < 0 || files.selected >= files.count)
        return name[0] != '\0' ? LoadFromDisk(name) : nullptr;
    const PR_FileExtension& e = files.entries[files.selected];
    if (e.load == nullptr)
        return nullptr;
    void* data = e.load(name);
    if (data == nullptr)
        return nullptr;
    // The size is asked for after the load, so a handler may work it out while loading. Without a
    // size hook the memory file is adopted with size 0.
    uint32_t size = e.size != nullptr ? e.size(name) : 0;
    return R0MemFileAdopt(data, size);
}

void PR_FileDone() {
    PR_FileLayer& files = PR_Settings.files;
    int32_t selected = files.selected;
    bool wasRedirected = files.redirect != 0;
    // The selection is cleared before the done hook runs, so a load made inside the hook goes to
    // the disk. The old values are kept in locals for the test below.
    files.redirect = 0;
    files.selected = -1;
    if (wasRedirected && selected >= 0 && selected < files.count &&
        files.entries[selected].done != nullptr)
        files.entries[selected].done();
}
