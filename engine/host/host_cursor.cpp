#include "engine/host/host_cursor.h"

#include <cstring>
#include <map>
#include <utility>

namespace {
constexpr HostCursor kSystemCursorBase = 0x100;

std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> g_resources;
std::map<HostCursor, int32_t> g_frames; // cursors made, with their frame count
HostCursor g_nextCursor = 0x1000;
HostCursor g_current = 0;
int32_t g_displayCount = 0;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool TagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Counts the "icon" chunks of a "fram" list body; -1 when a chunk overruns.
int32_t CountFrames(const uint8_t* p, size_t size) {
    int32_t frames = 0;
    size_t at = 0;
    while (at + 8 <= size) {
        uint32_t length = ReadU32(p + at + 4);
        if (length > size - at - 8)
            return -1;
        if (TagIs(p + at, "icon"))
            ++frames;
        at += 8 + length + (length & 1);
    }
    return frames;
}

// Frame count of a RIFF "ACON" image, or -1 when it is not a sound one.
int32_t ParseAnimatedCursor(const uint8_t* p, size_t size) {
    if (size < 12 || !TagIs(p, "RIFF") || !TagIs(p + 8, "ACON"))
        return -1;
    uint32_t riffLength = ReadU32(p + 4);
    if (riffLength < 4 || riffLength > size - 8)
        return -1;
    size_t end = 8 + size_t(riffLength);
    bool header = false;
    int32_t frames = 0;
    size_t at = 12;
    while (at + 8 <= end) {
        uint32_t length = ReadU32(p + at + 4);
        if (length > end - at - 8)
            return -1;
        const uint8_t* body = p + at + 8;
        if (TagIs(p + at, "anih")) {
            if (length < 36)
                return -1;
            header = true;
        } else if (TagIs(p + at, "LIST") && length >= 4 && TagIs(body, "fram")) {
            int32_t n = CountFrames(body + 4, length - 4);
            if (n < 0)
                return -1;
            frames += n;
        }
        at += 8 + length + (length & 1);
    }
    return header && frames > 0 ? frames : -1;
}

HostCursor MakeCursor(int32_t frames) {
    HostCursor cursor = ++g_nextCursor;
    g_frames[cursor] = frames;
    return cursor;
}
} // namespace

HostCursor HostCursorLoadSystem(HostSystemCursor kind) {
    if (kind < HOST_CURSOR_ARROW || kind > HOST_CURSOR_CROSS)
        return 0;
    return kSystemCursorBase + HostCursor(kind);
}

void HostResourceAdd(const std::string& type, const std::string& name, const void* bytes,
                     size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    g_resources[{type, name}] = std::vector<uint8_t>(p, p + (p != nullptr ? size : 0));
}

bool HostResourceFind(const std::string& type, const std::string& name,
                      std::vector<uint8_t>* bytes) {
    auto it = g_resources.find({type, name});
    if (it == g_resources.end())
        return false;
    if (bytes != nullptr)
        *bytes = it->second;
    return true;
}

void HostResourceClear() { g_resources.clear(); }

HostCursor HostCursorLoadResource(const std::string& name) {
    auto it = g_resources.find({"CURSOR", name});
    if (it == g_resources.end() || it->second.empty())
        return 0;
    return MakeCursor(0);
}

HostCursor HostCursorCreateAnimated(const void* bytes, size_t size, uint32_t version) {
    if (bytes == nullptr || version != 0x30000)
        return 0;
    int32_t frames = ParseAnimatedCursor(static_cast<const uint8_t*>(bytes), size);
    return frames > 0 ? MakeCursor(frames) : 0;
}

int32_t HostCursorFrameCount(HostCursor cursor) {
    auto it = g_frames.find(cursor);
    return it == g_frames.end() ? 0 : it->second;
}

void HostCursorSetCurrent(HostCursor cursor) { g_current = cursor; }
HostCursor HostCursorGetCurrent() { return g_current; }

int32_t HostCursorShow(bool show) {
    g_displayCount += show ? 1 : -1;
    return g_displayCount;
}

int32_t HostCursorDisplayCount() { return g_displayCount; }

void HostCursorReset() {
    g_frames.clear();
    g_current = 0;
    g_displayCount = 0;
}
