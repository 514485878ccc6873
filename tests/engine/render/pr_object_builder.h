// Builds small objects in test memory: segments with vertices, faces,
// boxes and links, owned by the builder.
#pragma once

#include "engine/render/pr_math.h"
#include "engine/render/pr_segment.h"

#include <array>
#include <deque>
#include <vector>

// The builder owns the memory that object points into, so it must outlive each use of object. Call
// SetVertices before SetFaces for the same segment, because faces store pointers to its vertices.
class TestObject {
  public:
    // segments_ gets its full size here and is not resized later, so object.segments and
    // references from Segment() stay valid.
    explicit TestObject(int32_t segmentCount) : segments_(size_t(segmentCount)) {
        object.segments = segments_.data();
        object.segmentCount = segmentCount;
        object.animationLength = -1;
        for (int32_t i = 0; i < segmentCount; ++i) {
            PR_Segment& s = segments_[size_t(i)];
            s.index = i;
            PR_IdentityMatrix(&s.initial);
            s.flags = PR_SEGMENT_NEVER_CULLED;
        }
    }

    PR_Segment& Segment(int32_t i) { return segments_[size_t(i)]; }

    // Vertices at the given points; normals (0, 0, 1024).
    void SetVertices(int32_t i, const std::vector<std::array<float, 3>>& points) {
        // Each call adds a new block at its final size, and adding to the end of a deque leaves
        // the earlier blocks in place, so pointers held by other segments keep working.
        auto& vertices = vertexStore_.emplace_back(points.size());
        auto& screens = screenStore_.emplace_back(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            vertices[k] = {};
            for (int c = 0; c < 3; ++c)
                vertices[k].position[c] = points[k][size_t(c)];
            vertices[k].normal[2] = 1024;
            // Vertex k and screen vertex k belong together; the screen block has the same length
            // for that reason.
            vertices[k].screen = &screens[k];
        }
        PR_Segment& s = Segment(i);
        s.vertices = vertices.data();
        s.screenVertices = screens.data();
        s.vertexCount = int32_t(points.size());
    }

    // One face per index triple, material per face, u = corner x / 100.
    void SetFaces(int32_t i, const std::vector<std::array<int32_t, 3>>& corners,
                  const std::vector<uint16_t>& materials) {
        PR_Segment& s = Segment(i);
        auto& faces = faceStore_.emplace_back(corners.size());
        for (size_t f = 0; f < corners.size(); ++f) {
            PR_Face& face = faces[f];
            face = {};
            // materials needs at least as many entries as corners.
            face.material = materials[f];
            for (int k = 0; k < 3; ++k) {
                int32_t v = corners[f][size_t(k)];
                // Points into the vertices the segment has at this moment, and v must be below its
                // vertexCount. A later SetVertices would leave these faces on the old block.
                face.corners[k] = &s.vertices[v];
                face.vertexIndex[k] = v;
                // A corner at x = 50 gets u = 0.5, so a test can work out texture coordinates from
                // positions.
                face.u[k] = s.vertices[v].position[0] / 100.0f;
                face.v[k] = s.vertices[v].position[1] / 100.0f;
                face.colours[k] = 0x00332211;
            }
        }
        s.faces = faces.data();
        s.faceCount = int32_t(corners.size());
    }

    static void SetBox(PR_Segment& s, float x0, float x1, float y0, float y1, float z0, float z1) {
        // The extents are low and high pairs for x, y and z in turn. The corners go round the z0
        // side first and then the z1 side in the same order, so corners k and k + 4 differ in z
        // alone.
        float e[6] = {x0, x1, y0, y1, z0, z1};
        for (int k = 0; k < 6; ++k)
            s.box.extents[k] = e[k];
        const PR_Vector3 c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                 {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        for (int k = 0; k < 8; ++k)
            s.box.corners[k] = c[k];
        // For example, x0 = -10 and x1 = 30 give a centre x of 10.
        s.box.centre = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    }

    // Writes the translation into row 3 and leaves the rest of the matrix, the identity from the
    // constructor unless a test changed it.
    static void SetTranslation(PR_Segment& s, float x, float y, float z) {
        s.initial.m[3][0] = x;
        s.initial.m[3][1] = y;
        s.initial.m[3][2] = z;
    }

    PR_Object object{};

  private:
    std::vector<PR_Segment> segments_;
    std::deque<std::vector<PR_Vertex>> vertexStore_;
    std::deque<std::vector<PR_ScreenVertex>> screenStore_;
    std::deque<std::vector<PR_Face>> faceStore_;
};
