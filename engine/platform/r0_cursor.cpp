/*
 * Loads cursors by name and tracks whether the cursor is shown. R0CursorLoad answers from the
 * cache, or loads the cursor and stores its handle, which can then be passed to R0CursorSet; a
 * slot whose cursor is 0 is free. Showing and hiding work apart from the cache, through
 * g_displayCount alone.
 */
#include "engine/platform/r0_cursor.h"

#include <cstring>
#include <vector>

#include "engine/host/host_window.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"

namespace {
struct CacheEntry {
    char name[R0_CURSOR_NAME_SIZE];
    HostCursor cursor;
};

CacheEntry g_cache[R0_CURSOR_CACHE_SIZE];
HostCursor g_system[4];
int32_t g_displayCount = 0; // after the last show or hide; 0 = shown

HostCursor LoadNamed(const char* name) {
    if (HostCursor cursor = HostCursorLoadResource(name))
        return cursor;
    std::vector<uint8_t> bytes;
    if (!HostResourceFind("ANICURSORS", name, &bytes) || bytes.empty())
        return 0;
    return HostCursorCreateAnimated(bytes.data(), bytes.size(), 0x30000);
}
} // namespace

int32_t R0CursorsInit() {
    const HostSystemCursor kinds[4] = {HOST_CURSOR_ARROW, HOST_CURSOR_WAIT, HOST_CURSOR_IBEAM,
                                       HOST_CURSOR_CROSS};
    for (int i = 0; i < 4; ++i)
        g_system[i] = HostCursorLoadSystem(kinds[i]);
    return 0;
}

HostCursor R0CursorLoad(const char* name) {
    // The longest name that fits with its terminator has 63 characters; the strcpy below relies on
    // this check.
    if (name == nullptr || std::strlen(name) >= size_t(R0_CURSOR_NAME_SIZE))
        return 0;
    CacheEntry* free = nullptr;
    for (CacheEntry& entry : g_cache) {
        if (entry.cursor != 0 && std::strcmp(entry.name, name) == 0)
            return entry.cursor;
        if (entry.cursor == 0 && free == nullptr)
            free = &entry;
    }
    // A full cache still serves the names it holds. A new name is refused before loading, so no
    // cursor is created that the cache could not keep.
    if (free == nullptr)
        return 0;
    HostCursor cursor = LoadNamed(name);
    if (cursor != 0) {
        std::strcpy(free->name, name);
        free->cursor = cursor;
    }
    return cursor;
}

int32_t R0CursorSet(HostCursor cursor) {
    if (cursor == 0)
        return R0_ERR_FAILED;
    HostWindowSetClassCursor(R0SystemGetState()->mainWindow, cursor);
    HostCursorSetCurrent(cursor);
    return 0;
}

int32_t R0CursorShow() {
    if (g_displayCount < 0)
        g_displayCount = HostCursorShow(true);
    return 0;
}

int32_t R0CursorHide() {
    // The host is called only on a change: once a hide has taken the counter from 0 to -1, a
    // second one does nothing, so a single show is enough to undo both.
    if (g_displayCount >= 0)
        g_displayCount = HostCursorShow(false);
    return 0;
}

bool R0CursorIsHidden() {
    return g_displayCount < 0;
}

int32_t R0CursorCacheCount() {
    int32_t n = 0;
    for (const CacheEntry& entry : g_cache)
        n += entry.cursor != 0;
    return n;
}

void R0CursorCacheReset() {
    std::memset(g_cache, 0, sizeof g_cache);
    g_displayCount = 0;
}
