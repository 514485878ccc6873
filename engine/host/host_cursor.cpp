/*
 * Keeps the headless cursors: a table of resource bytes, the handles made with their frame counts,
 * the current cursor and the display counter. Loading a resource or creating an animated cursor
 * ends in MakeCursor, which hands out the next handle; system cursors are computed from their kind
 * and stored nowhere. Animated images are walked chunk by chunk and only their frames are counted,
 * no picture is decoded. HostCursorWriteAnimated builds images in the layout that the parser
 * accepts.
 */
#include "engine/host/host_cursor_fake.h"

#include "engine/host/host_allocator.h"
#include "engine/host/host_result.h"

#include <cstring>
#include <utility>

namespace {
constexpr HostCursor kSystemCursorBase = 0x100;

// C-library memory: cursors are made with a level heap current.
using ResourceKey = std::pair<HostString, HostString>;
HostMap<ResourceKey, HostVector<uint8_t>> g_resources;
HostMap<HostCursor, int32_t> g_frames; // cursors made, with their frame count
// Raised before use, so the first handle is 0x1001, well above the system cursors at 0x100 to
// 0x103.
HostCursor g_nextCursor = 0x1000;
HostCursor g_current = 0;
int32_t g_displayCount = 0;

uint32_t ReadU32(const uint8_t* p) {
    // Joins the bytes lowest first, whatever the machine's byte order or the pointer's alignment:
    // 24 00 00 00 in hex gives 36.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool TagIs(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// Counts the "icon" chunks of a "fram" list body; -1 when a chunk overruns.
int32_t CountFrames(const uint8_t* p, size_t size) {
    int32_t frames = 0;
    size_t at = 0;
    while (at + 8 <= size) {
        uint32_t length = ReadU32(p + at + 4);
        // The loop condition keeps at + 8 within size, so this subtraction cannot wrap, as adding
        // the untrusted length to the position could.
        if (length > size - at - 8)
            return HOST_FAILED;
        if (TagIs(p + at, "icon"))
            ++frames;
        // Chunks start at even offsets, so an odd body is followed by a pad byte that its length
        // leaves out: length 5 moves on by 14.
        at += 8 + length + (length & 1);
    }
    return frames;
}

// Frame count of a RIFF "ACON" image, or -1 when it is not a sound one.
int32_t ParseAnimatedCursor(const uint8_t* p, size_t size) {
    if (size < 12 || !TagIs(p, "RIFF") || !TagIs(p + 8, "ACON"))
        return HOST_FAILED;
    uint32_t riffLength = ReadU32(p + 4);
    // The length counts the "ACON" tag, hence at least 4, but not the 8 bytes before it. Data
    // after the stated end is ignored.
    if (riffLength < 4 || riffLength > size - 8)
        return HOST_FAILED;
    size_t end = 8 + size_t(riffLength);
    bool header = false;
    int32_t frames = 0;
    size_t at = 12;
    while (at + 8 <= end) {
        uint32_t length = ReadU32(p + at + 4);
        if (length > end - at - 8)
            return HOST_FAILED;
        const uint8_t* body = p + at + 8;
        if (TagIs(p + at, "anih")) {
            // Only the header's size is checked; the frame count written in it is not compared
            // with the frames found.
            if (length < 36)
                return HOST_FAILED;
            header = true;
        } else if (TagIs(p + at, "LIST") && length >= 4 && TagIs(body, "fram")) {
            int32_t n = CountFrames(body + 4, length - 4);
            if (n < 0)
                return HOST_FAILED;
            frames += n;
        }
        at += 8 + length + (length & 1);
    }
    // Decided after the walk, so the header may come before or after the frames, and several frame
    // lists add up.
    return header && frames > 0 ? frames : -1;
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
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
    // Null bytes are stored as an empty resource whatever the size: HostResourceFind then finds
    // it, but HostCursorLoadResource gives 0.
    g_resources[{HostString(type), HostString(name)}] =
        HostVector<uint8_t>(p, p + (p != nullptr ? size : 0));
}

bool HostResourceFind(const std::string& type, const std::string& name,
                      std::vector<uint8_t>* bytes) {
    auto it = g_resources.find({HostString(type), HostString(name)});
    if (it == g_resources.end())
        return false;
    // A null bytes pointer just asks whether the resource exists.
    if (bytes != nullptr)
        bytes->assign(it->second.begin(), it->second.end());
    return true;
}

void HostResourceClear() {
    g_resources.clear();
}

HostCursor HostCursorLoadResource(const std::string& name) {
    auto it = g_resources.find({"CURSOR", HostString(name)});
    if (it == g_resources.end() || it->second.empty())
        return 0;
    // The bytes are not examined, and 0 frames marks a cursor that is not animated.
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

void HostCursorSetCurrent(HostCursor cursor) {
    g_current = cursor;
}
HostCursor HostCursorGetCurrent() {
    return g_current;
}

int32_t HostCursorShow(bool show) {
    // Calls add up: after two hides the counter is -2, and it takes two shows to bring it back to
    // 0.
    g_displayCount += show ? 1 : -1;
    return g_displayCount;
}

int32_t HostCursorDisplayCount() {
    return g_displayCount;
}

void HostCursorReset() {
    // The handle counter keeps running, so a handle from before the reset is not given out again.
    // The resource table stays as well.
    g_frames.clear();
    g_current = 0;
    g_displayCount = 0;
}

std::vector<uint8_t> HostCursorWriteAnimated(const std::vector<std::vector<uint8_t>>& frames,
                                             uint32_t displayRate) {
    const uint32_t count = uint32_t(frames.size());
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // A placeholder, filled in at the end when the total size is known.
    PutU32(out, 0);
    PutTag(out, "ACON");
    PutTag(out, "anih");
    PutU32(out, 36);
    // This field and the eight after it, four bytes each, make up the 36 bytes announced just
    // above.
    PutU32(out, 36); // header size
    PutU32(out, count);
    PutU32(out, count); // steps
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0); // width, height, bit count, planes: given by the frames
    PutU32(out, displayRate);
    PutU32(out, 1); // the frames are icon or cursor files
    PutTag(out, "LIST");
    const size_t listSize = out.size();
    PutU32(out, 0);
    PutTag(out, "fram");
    for (const std::vector<uint8_t>& frame : frames) {
        PutTag(out, "icon");
        PutU32(out, uint32_t(frame.size()));
        out.insert(out.end(), frame.begin(), frame.end());
        if (frame.size() & 1)
            out.push_back(0);
    }
    // Both lengths leave out their own field and all before it. One 5-byte frame gives an 82-byte
    // image with the list length at offset 60, so 18 is written here and 74 at offset 4.
    SetU32(out, listSize, uint32_t(out.size() - listSize - 4));
    SetU32(out, 4, uint32_t(out.size() - 8));
    return out;
}
