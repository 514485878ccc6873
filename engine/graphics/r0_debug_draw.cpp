/*
 * Turns debug shapes into line segments queued in R0LineList and filled triangles sent to the
 * device at once. World outlines all end in Line, and filled shapes go through R0DebugDrawTriangle
 * to DrawFilled. Both paths pack the shared colour g_colour into their vertices at the time of the
 * call, so changing it later does not affect lines already queued. Queued lines reach the device
 * only when R0DebugFlushLines runs. Shape matrices are applied to the points on the CPU, which is
 * why both paths draw with an identity world transform.
 */
#include "engine/graphics/r0_debug_draw.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_state.h"

#include <cmath>
#include <cstring>

namespace {

float g_colour[4] = {1, 1, 1, 1};
PR_Material g_material;
bool g_materialReady = false;

// The ring count and step belong together: 8 rings at 20 to 160 degrees leave one step to each
// pole, 9 x 20 = 180. Likewise 16 segments of 22.5 degrees make a full turn. Changing one constant
// of a pair alone leaves the sphere misshapen.
constexpr float kRingStep = 0.34906557f;    // 20 degrees
constexpr float kSegmentStep = 0.39269876f; // 22.5 degrees
constexpr int32_t kRings = 8;
constexpr int32_t kSegments = 16;

// Rows 0 to 2 are the axes and row 3 is the translation; there is no fourth column.
const R0Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// Shading type 2, no texture, lighting off, vertex colours on.
PR_Material* DebugMaterial() {
    // Filled in on first use and then reused for every flush.
    if (!g_materialReady) {
        g_material = PR_Material{};
        std::strcpy(g_material.name, "R0DEBUG");
        g_material.kind = R0_MATERIAL_LINES;
        g_material.red = g_material.green = g_material.blue = g_material.alpha = 255;
        g_material.lighting = 0;
        g_material.colourVertex = 1;
        g_material.shadeMode = HOST_SHADE_FLAT;
        g_material.nextPassIndex = -1;
        g_materialReady = true;
    }
    return &g_material;
}

// Alpha goes in the top byte, then red, green and blue, although g_colour starts with red. Opaque
// red becomes 0xFFFF0000.
uint32_t Packed() {
    return uint32_t(R0ColorChannelToByte(g_colour[3])) << 24 |
           uint32_t(R0ColorChannelToByte(g_colour[0])) << 16 |
           uint32_t(R0ColorChannelToByte(g_colour[1])) << 8 | R0ColorChannelToByte(g_colour[2]);
}

HostRenderDevice* Device() {
    return PR_State.current.device;
}

// A null matrix means the point is already in world coordinates.
MpVector3D Transformed(const R0Matrix* matrix, const MpVector3D& p) {
    if (matrix == nullptr)
        return p;
    MpVector3D out;
    R0MatrixTransformPoint(matrix, &p, &out);
    return out;
}

// The field order and the 28 bytes must match the position, normal and diffuse format set in
// DrawFilled, because the device reads the raw memory with this stride.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
};
static_assert(sizeof(LitVertex) == 28);

// Matches the position and diffuse format; the unlit path needs no normal.
struct PlainVertex {
    float x, y, z;
    uint32_t diffuse;
};
static_assert(sizeof(PlainVertex) == 16);

// Without a device nothing is drawn or counted. The alpha of the current colour chooses between a
// lit opaque triangle and an unlit blended one.
void DrawFilled(const MpVector3D& a, const MpVector3D& b, const MpVector3D& c) {
    HostRenderDevice* device = Device();
    if (device == nullptr)
        return;
    R0SetWorldTransform(&kIdentity);
    const uint32_t colour = Packed();
    device->SetVertexShader(nullptr);
    // An alpha of 1 gives 255 and takes the opaque path; 0.99 gives 252.45 and is blended.
    if (g_colour[3] * 255.0f > 254.0f) {
        const MpVector3D ab = a - b, cb = c - b;
        // The normal depends on the order of the points: swapping a and c turns it round and
        // changes the lighting, so callers must keep a consistent winding.
        MpVector3D normal = ab.Cross(cb);
        R0Vec3Normalize(&normal, &normal);
        PR_SetRenderState(HOST_RS_LIGHTING, 1);
        PR_SetRenderState(HOST_RS_SHADEMODE, HOST_SHADE_GOURAUD);
        PR_SetRenderState(HOST_RS_COLORVERTEX, 1);
        // Takes the diffuse colour from the vertices, so the lit triangle shows the debug colour
        // and not that of a device material.
        PR_SetRenderState(HOST_RS_DIFFUSEMATERIALSOURCE, HOST_MCS_COLOR1);
        PR_SetRenderState(HOST_RS_ALPHABLENDENABLE, 0);
        const LitVertex vertices[3] = {
            {a.x, a.y, a.z, normal.x, normal.y, normal.z, colour},
            {b.x, b.y, b.z, normal.x, normal.y, normal.z, colour},
            {c.x, c.y, c.z, normal.x, normal.y, normal.z, colour},
        };
        const uint32_t format = HOST_FVF_XYZ | HOST_FVF_NORMAL | HOST_FVF_DIFFUSE;
        device->SetFVF(format);
        // The format was set directly on the device, so the renderer's record of the current
        // format is updated to match.
        PR_State.segments.currentFormat = format;
        device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, vertices, sizeof(LitVertex));
    } else {
        PR_SetRenderState(HOST_RS_LIGHTING, 0);
        PR_SetRenderState(HOST_RS_SHADEMODE, HOST_SHADE_FLAT);
        PR_SetRenderState(HOST_RS_ALPHABLENDENABLE, 1);
        PR_SetRenderState(HOST_RS_SRCBLEND, HOST_BLEND_SRCALPHA);
        PR_SetRenderState(HOST_RS_DESTBLEND, HOST_BLEND_INVSRCALPHA);
        PR_SetRenderState(HOST_RS_ALPHATESTENABLE, 0);
        // Without depth writes, a see-through triangle does not hide what is drawn behind it
        // later.
        PR_SetRenderState(HOST_RS_ZWRITEENABLE, 0);
        const PlainVertex vertices[3] = {
            {a.x, a.y, a.z, colour}, {b.x, b.y, b.z, colour}, {c.x, c.y, c.z, colour}};
        const uint32_t format = HOST_FVF_XYZ | HOST_FVF_DIFFUSE;
        device->SetFVF(format);
        PR_State.segments.currentFormat = format;
        device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, vertices, sizeof(PlainVertex));
    }
    R0Device.triangles += 1;
}

// Each call to the list adds one vertex, so a segment is two consecutive entries; the pair must
// not be split.
void Line(const MpVector3D& a, const MpVector3D& b) {
    const uint32_t colour = Packed();
    R0VertexListAddLine(&R0LineList, a.x, a.y, a.z, colour);
    R0VertexListAddLine(&R0LineList, b.x, b.y, b.z, colour);
}

bool HaveCamera() {
    return R0CameraGetCurrent() != nullptr;
}

} // namespace

// The values are stored unclamped, and null leaves the colour as it was.
void R0DebugSetColor(const float rgba[4]) {
    if (rgba != nullptr)
        std::memcpy(g_colour, rgba, sizeof g_colour);
}

void R0DebugGetColor(float rgba[4]) {
    if (rgba != nullptr)
        std::memcpy(rgba, g_colour, sizeof g_colour);
}

int32_t R0DebugDrawLine(const MpVector3D* a, const MpVector3D* b) {
    if (!HaveCamera() || a == nullptr || b == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    Line(*a, *b);
    return 0;
}

// The flags are independent: with both set the fill is drawn now and the outline waits for the
// flush, and with neither the call draws nothing and returns 0.
int32_t R0DebugDrawTriangle(const MpVector3D* a, const MpVector3D* b, const MpVector3D* c,
                            uint32_t flags) {
    if (!HaveCamera() || a == nullptr || b == nullptr || c == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    if (flags & R0_DEBUG_OUTLINE) {
        Line(*a, *b);
        Line(*b, *c);
        Line(*c, *a);
    }
    if (flags & R0_DEBUG_FILLED)
        DrawFilled(*a, *b, *c);
    return 0;
}

int32_t R0DebugDrawBox(const MpVector3D* corner, const MpVector3D* opposite, const R0Matrix* matrix,
                       uint32_t flags) {
    if (!HaveCamera() || corner == nullptr || opposite == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    // Corner i takes x from bit 0, y from bit 1 and z from bit 2 of i.
    MpVector3D p[8];
    // Corner 5, binary 101, takes x and z from the opposite corner and y from the first. The
    // matrix is applied to each corner, so a rotated box keeps its shape.
    for (int i = 0; i < 8; ++i)
        p[i] = Transformed(matrix, MpVector3D((i & 1) ? opposite->x : corner->x,
                                              (i & 2) ? opposite->y : corner->y,
                                              (i & 4) ? opposite->z : corner->z));
    if (flags & R0_DEBUG_OUTLINE) {
        // The two corners of an edge differ in exactly one bit: the first four edges run along x,
        // the next four along y and the last four along z.
        static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& e : kEdges)
            Line(p[e[0]], p[e[1]]);
    }
    if (flags & R0_DEBUG_FILLED) {
        // Corners go round each face, so cutting from the first to the third gives two triangles.
        // All six faces turn the same way, because DrawFilled derives the normal from the order.
        static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : kFaces) {
            R0DebugDrawTriangle(&p[f[0]], &p[f[1]], &p[f[2]], R0_DEBUG_FILLED);
            R0DebugDrawTriangle(&p[f[0]], &p[f[2]], &p[f[3]], R0_DEBUG_FILLED);
        }
    }
    return 0;
}

int32_t R0DebugDrawBoxAxisAligned(const MpVector3D* corner, const MpVector3D* opposite,
                                  uint32_t flags) {
    return R0DebugDrawBox(corner, opposite, nullptr, flags);
}

int32_t R0DebugDrawSphere(const MpVector3D* centre, float radius, uint32_t flags) {
    if (!HaveCamera() || centre == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    MpVector3D grid[kRings][kSegments];
    for (int32_t i = 0; i < kRings; ++i) {
        // Angles are measured from the lower pole along y. With radius 10 the first ring, at 20
        // degrees, has radius 3.42 and lies 9.40 below the centre; the last, at 160 degrees, lies
        // 9.40 above it.
        const float latitude = float(i + 1) * kRingStep;
        const float ring = radius * std::sin(latitude);
        const float height = -radius * std::cos(latitude);
        for (int32_t j = 0; j < kSegments; ++j) {
            const float longitude = float(j) * kSegmentStep;
            grid[i][j] = MpVector3D(centre->x + ring * std::cos(longitude), centre->y + height,
                                    centre->z + ring * std::sin(longitude));
        }
    }
    const MpVector3D lower(centre->x, centre->y - radius, centre->z);
    const MpVector3D upper(centre->x, centre->y + radius, centre->z);
    if (flags & R0_DEBUG_OUTLINE) {
        // Queues 120 ring segments, 112 meridian segments and 32 pole segments, 264 lines in all.
        for (int32_t i = 0; i < kRings; ++i) {
            for (int32_t j = 0; j < kSegments; ++j) {
                if (j + 1 < kSegments)
                    Line(grid[i][j], grid[i][j + 1]);
                if (i + 1 < kRings)
                    Line(grid[i][j], grid[i + 1][j]);
            }
        }
        for (int32_t j = 0; j < kSegments; ++j) {
            Line(lower, grid[0][j]);
            Line(upper, grid[kRings - 1][j]);
        }
    }
    if (flags & R0_DEBUG_FILLED) {
        for (int32_t j = 0; j < kSegments; ++j) {
            // Wraps the last segment back to the first, so the filled surface closes.
            const int32_t k = (j + 1) % kSegments;
            // This fan takes k before j while the upper one takes j before k; with a positive
            // radius that keeps the normals pointing outwards at both poles.
            R0DebugDrawTriangle(&lower, &grid[0][k], &grid[0][j], R0_DEBUG_FILLED);
            for (int32_t i = 0; i + 1 < kRings; ++i) {
                R0DebugDrawTriangle(&grid[i][j], &grid[i][k], &grid[i + 1][k], R0_DEBUG_FILLED);
                R0DebugDrawTriangle(&grid[i][j], &grid[i + 1][k], &grid[i + 1][j], R0_DEBUG_FILLED);
            }
            R0DebugDrawTriangle(&upper, &grid[kRings - 1][j], &grid[kRings - 1][k],
                                R0_DEBUG_FILLED);
        }
    }
    return 0;
}

int32_t R0DebugDrawEllipses(const MpVector3D* centre, float a, float b, float c, int32_t segments,
                            const R0Matrix* matrix, uint32_t flags) {
    if (!HaveCamera() || centre == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    // Also keeps the division below from dividing by zero.
    if (segments <= 0)
        return 0;
    const float step = 6.2831855f / float(segments);
    for (int plane = 0; plane < 3; ++plane) {
        MpVector3D previous;
        // One step more than there are segments, with the angle wrapped to exactly 0 at the end,
        // so the curve closes without a rounding gap. With 4 segments the angles are 0, 90, 180,
        // 270 and 0 degrees, giving four lines.
        for (int32_t s = 0; s <= segments; ++s) {
            const float t = float(s % segments) * step;
            const float u = std::cos(t), v = std::sin(t);
            MpVector3D offset = plane == 0   ? MpVector3D(a * u, b * v, 0)
                                : plane == 1 ? MpVector3D(0, b * u, c * v)
                                             : MpVector3D(a * u, 0, c * v);
            const MpVector3D point = Transformed(matrix, *centre + offset);
            // The first point only starts the curve.
            if (s > 0)
                Line(previous, point);
            previous = point;
        }
    }
    return 0;
}

// Axis rows are not normalised, so scale in the matrix counts: an x row of (2, 0, 0) with length 3
// ends 6 units from the origin. The shared colour is changed for each axis because Line reads it
// from there, hence the save and restore.
int32_t R0DebugDrawAxes(const MpVector3D* lengths, const R0Matrix* matrix) {
    if (!HaveCamera() || lengths == nullptr)
        return R0_DEBUG_ERR_NO_CAMERA;
    const R0Matrix& m = matrix != nullptr ? *matrix : kIdentity;
    float saved[4];
    R0DebugGetColor(saved);
    const MpVector3D origin(m.m[3][0], m.m[3][1], m.m[3][2]);
    const float length[3] = {lengths->x, lengths->y, lengths->z};
    for (int axis = 0; axis < 3; ++axis) {
        float colour[4] = {0, 0, 0, 1};
        colour[axis] = 1;
        R0DebugSetColor(colour);
        const MpVector3D end(origin.x + m.m[axis][0] * length[axis],
                             origin.y + m.m[axis][1] * length[axis],
                             origin.z + m.m[axis][2] * length[axis]);
        Line(origin, end);
    }
    R0DebugSetColor(saved);
    return 0;
}

// Needs no camera and bypasses the line list; the alpha of the debug colour is not used.
void R0DebugDrawLine2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    PRGFX_Line(x0, y0, x1, y1,
               PR_MakeRGBA(R0ColorChannelToByte(g_colour[0]), R0ColorChannelToByte(g_colour[1]),
                           R0ColorChannelToByte(g_colour[2])));
}

// Returns before touching any state when nothing is queued. A missing camera does not stop the
// flush; only the fog handling is skipped.
void R0DebugFlushLines() {
    if (R0LineList.count == 0)
        return;
    R0Camera* camera = R0CameraGetCurrent();
    const uint8_t fog = camera != nullptr ? camera->fogEnable : 0;
    // Fog goes off before the material states are applied and comes back after the draw, so the
    // camera keeps its own setting.
    if (camera != nullptr)
        camera->fogEnable = 0;
    R0SetWorldTransform(&kIdentity);
    R0MaterialApplyStates(DebugMaterial());
    R0VertexListFlushLines(&R0LineList);
    if (camera != nullptr)
        camera->fogEnable = fog;
}

// Widens the matrix's four rows of three to the device's 4 x 4 layout, with the translation in the
// last row. A null matrix or missing device leaves the current transform in place.
void R0SetWorldTransform(const R0Matrix* matrix) {
    HostRenderDevice* device = Device();
    if (device == nullptr || matrix == nullptr)
        return;
    HostMatrix world{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            world.m[row][column] = matrix->m[row][column];
        world.m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    device->SetTransform(HOST_TS_WORLD, &world);
}
