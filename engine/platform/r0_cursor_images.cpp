// The program's own animated cursors, drawn at start-up and written as RIFF
// "ACON" resources of type "ANICURSORS".
//
// Each cursor is a shape on a 32 x 32 grid: filled white with a one-pixel
// black outline, some parts solid black, the rest transparent. A cursor that
// moves has a second frame with the shape nudged a little; the frames are
// shown half a second each. A frame is a 1-bit cursor file: its directory
// with the hot spot, a bitmap header, the two-colour palette, the colour
// mask and the transparency mask (rows bottom-up, four bytes each).
#include "engine/platform/r0_cursor.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr uint32_t kRowBytes = kSize / 8;
constexpr uint32_t kMaskBytes = kRowBytes * kSize;
constexpr uint32_t kDirectoryBytes = 6 + 16;
constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kPaletteBytes = 8;
constexpr uint32_t kFrameBytes = kDirectoryBytes + kHeaderBytes + kPaletteBytes + 2 * kMaskBytes;
constexpr uint32_t kDisplayRate = 30; // in 1/60 s

enum Paint : uint8_t { CLEAR = 0, FILLED = 1, BLACK = 2 };

struct Point {
    float x, y;
};

// Even-odd test of a point against a closed polygon.
bool InPolygon(float x, float y, std::initializer_list<Point> points) {
    bool inside = false;
    const Point* p = points.begin();
    const size_t n = points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

bool InBox(float x, float y, float left, float top, float right, float bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

float Distance(float x, float y, float cx, float cy) {
    return std::hypot(x - cx, y - cy);
}

// The shapes, by pixel centre.
Paint Arrow(float x, float y) {
    return InPolygon(x, y, {{1, 1}, {1, 24}, {7, 19}, {11, 28}, {15, 26}, {11, 17}, {18, 17}})
               ? FILLED
               : CLEAR;
}

Paint Build(float x, float y) { // a hammer
    return InBox(x, y, 6, 3, 26, 11) || InBox(x, y, 13, 10, 19, 30) ? FILLED : CLEAR;
}

Paint Door(float x, float y) {
    if (InEllipse(x, y, 20, 17, 1.6f, 1.6f))
        return BLACK;
    return InBox(x, y, 8, 2, 24, 30) ? FILLED : CLEAR;
}

Paint Down(float x, float y) {
    return InBox(x, y, 12, 2, 20, 17) || InPolygon(x, y, {{4, 16}, {28, 16}, {16, 29}}) ? FILLED
                                                                                        : CLEAR;
}

Paint Left(float x, float y) {
    return Down(y, 31 - x);
}
Paint Right(float x, float y) {
    return Down(y, x);
}

Paint Invalid(float x, float y) { // a ring crossed by a bar
    const float r = Distance(x, y, 16, 16);
    const bool ring = r >= 9 && r <= 14;
    const bool bar = r < 14 && std::fabs(x - y) < 3.5f;
    return ring || bar ? FILLED : CLEAR;
}

Paint Net(float x, float y) { // a round net on a handle
    const float r = Distance(x, y, 12, 12);
    if (r <= 10) {
        const bool mesh = int(x) % 4 == 0 || int(y) % 4 == 0;
        return r >= 8 || mesh ? FILLED : CLEAR;
    }
    const bool handle = std::fabs(x - y) < 2.5f && x > 17 && x < 31;
    return handle ? FILLED : CLEAR;
}

Paint Star(float x, float y) {
    return InPolygon(x, y,
                     {{16, 1},
                      {19.5f, 11},
                      {30, 11.5f},
                      {21.5f, 18},
                      {25, 29},
                      {16, 22.5f},
                      {7, 29},
                      {10.5f, 18},
                      {2, 11.5f},
                      {12.5f, 11}})
               ? FILLED
               : CLEAR;
}

Paint Talk(float x, float y) { // a speech bubble with three dots
    for (float dot : {10.0f, 16.0f, 22.0f})
        if (InEllipse(x, y, dot, 12, 1.6f, 1.6f))
            return BLACK;
    return InEllipse(x, y, 16, 12, 14, 9) || InPolygon(x, y, {{7, 17}, {14, 20}, {3, 29}}) ? FILLED
                                                                                           : CLEAR;
}

Paint Walk(float x, float y) { // two footprints
    const bool soles = InEllipse(x, y, 10, 21, 4, 6.5f) || InEllipse(x, y, 22, 13, 4, 6.5f);
    const bool toes = InEllipse(x, y, 10, 12, 2, 2) || InEllipse(x, y, 22, 4.5f, 2, 2);
    return soles || toes ? FILLED : CLEAR;
}

struct CursorShape {
    const char* name;
    Paint (*paint)(float x, float y);
    uint16_t hotX, hotY;
    int nudgeX, nudgeY; // of the second frame; none: one frame
};

const CursorShape kCursors[R0_PROGRAM_CURSOR_COUNT] = {
    {"IDC_CURSOR_ARROW", Arrow, 1, 1, 0, 0},       {"IDC_CURSOR_BUILD", Build, 16, 6, 0, 2},
    {"IDC_CURSOR_DOOR", Door, 16, 16, 0, 0},       {"IDC_CURSOR_DOWN", Down, 16, 29, 0, 2},
    {"IDC_CURSOR_INVALID", Invalid, 16, 16, 0, 0}, {"IDC_CURSOR_LEFT", Left, 2, 16, -2, 0},
    {"IDC_CURSOR_NET", Net, 12, 12, 1, 1},         {"IDC_CURSOR_RIGHT", Right, 29, 16, 2, 0},
    {"IDC_CURSOR_STAR", Star, 16, 16, 0, -1},      {"IDC_CURSOR_TALK", Talk, 3, 29, 0, -1},
    {"IDC_CURSOR_WALK", Walk, 16, 16, 0, 2},
};

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// One frame as a cursor file: the shape moved by (dx, dy).
void PutFrame(std::vector<uint8_t>& out, const CursorShape& shape, int dx, int dy) {
    Paint grid[kSize][kSize];
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            grid[y][x] = shape.paint(float(x - dx) + 0.5f, float(y - dy) + 0.5f);
    auto clear = [&grid](int x, int y) {
        return x < 0 || y < 0 || x >= kSize || y >= kSize || grid[y][x] == CLEAR;
    };
    uint8_t colour[kSize][kRowBytes] = {}; // 1 white, 0 black
    uint8_t mask[kSize][kRowBytes] = {};   // 1 transparent
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (grid[y][x] == CLEAR) {
                mask[y][x / 8] |= bit;
                continue;
            }
            const bool edge =
                clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1);
            if (grid[y][x] == FILLED && !edge)
                colour[y][x / 8] |= bit;
        }
    }
    PutU16(out, 0);
    PutU16(out, 2); // a cursor
    PutU16(out, 1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(2); // colours
    out.push_back(0);
    PutU16(out, shape.hotX);
    PutU16(out, shape.hotY);
    PutU32(out, kFrameBytes - kDirectoryBytes);
    PutU32(out, kDirectoryBytes);
    PutU32(out, kHeaderBytes);
    PutU32(out, kSize);
    PutU32(out, 2 * kSize); // both masks
    PutU16(out, 1);         // planes
    PutU16(out, 1);         // bits per pixel
    PutU32(out, 0);         // no compression
    PutU32(out, 2 * kMaskBytes);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 2);
    PutU32(out, 2);
    PutU32(out, 0x00000000); // black
    PutU32(out, 0x00FFFFFF); // white
    for (int y = kSize - 1; y >= 0; --y)
        out.insert(out.end(), colour[y], colour[y] + kRowBytes);
    for (int y = kSize - 1; y >= 0; --y)
        out.insert(out.end(), mask[y], mask[y] + kRowBytes);
}

std::vector<uint8_t> WriteCursor(const CursorShape& shape) {
    std::vector<std::vector<uint8_t>> frames(1);
    PutFrame(frames[0], shape, 0, 0);
    if (shape.nudgeX != 0 || shape.nudgeY != 0) {
        frames.emplace_back();
        PutFrame(frames[1], shape, shape.nudgeX, shape.nudgeY);
    }
    return HostCursorWriteAnimated(frames, kDisplayRate);
}

} // namespace

const char* R0ProgramCursorName(int32_t index) {
    return index >= 0 && index < R0_PROGRAM_CURSOR_COUNT ? kCursors[index].name : nullptr;
}

void R0CursorResourcesInstall() {
    for (const CursorShape& shape : kCursors) {
        const std::vector<uint8_t> bytes = WriteCursor(shape);
        HostResourceAdd("ANICURSORS", shape.name, bytes.data(), bytes.size());
    }
}
