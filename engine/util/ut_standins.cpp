/*
 * Opens, reads and closes files by wrapping a host handle in a small heap object, which FlFileOpen
 * creates and FlFileClose releases together with the handle.
 */
#include "engine/util/ut_standins.h"
#include "engine/host/host_file.h"
#include "engine/util/r0_location.h"

#include <string>

int32_t FlFileManagerInit() { return 0; }

struct FlFile {
    HostFileHandle handle;
    uint32_t reserved;
};

FlFile* FlFileOpen(uint32_t location, const char* path, uint32_t mode) {
    (void)mode;
    std::string full;
    if (!path || !*path || !FlResolvePath(&full, location, path)) return nullptr;
    HostFileHandle handle = HostFileOpen(full.c_str(), HOST_FILE_READ);
    if (handle == HOST_FILE_INVALID) return nullptr;
    return new FlFile{handle, 0};
}

void FlFileClose(FlFile* file) {
    if (!file) return;
    HostFileClose(file->handle);
    delete file;
}

uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count) {
    if (!file || itemSize == 0) return 0;
    int64_t got = HostFileRead(file->handle, buffer, uint64_t(itemSize) * count);
    // A partial last item is not counted: 10 bytes read as 4-byte items return 2. A failed read
    // returns 0, just as an empty one does.
    return got < 0 ? 0 : uint32_t(got / itemSize);
}
