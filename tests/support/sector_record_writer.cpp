/*
 * Turns a plain description of a sector tree into the bytes of a record and reports where each
 * array landed. SectorTreeRecord first adds up the array sizes to fix the offsets, then fills a
 * zeroed buffer by absolute position, so the strides used in both passes must agree. Indexes are
 * written as given, without range checks, so a test can also describe a broken tree.
 * SectorStripLayout produces a regular layout that can be passed straight in.
 */
#include "tests/support/sector_record_writer.h"

#include "tests/support/le_bytes.h"

#include <cmath>
#include <cstring>

namespace {

struct V {
    float x, y, z;
};
V Sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V Cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero-length vector stays zero instead of being divided by 0, so a triangle without area gets
// zero normals.
V Unit(V a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? V{a.x / l, a.y / l, a.z / l} : V{0, 0, 0};
}
// The fourth float makes dot(n, p) + d zero on the plane and positive on the side n points to: for
// n = (0, 1, 0) through height 2, d is -2.
void PutPlane(std::vector<uint8_t>* b, uint32_t at, V n, V through) {
    PutLEFloat(b, at, n.x);
    PutLEFloat(b, at + 4, n.y);
    PutLEFloat(b, at + 8, n.z);
    PutLEFloat(b, at + 12, -Dot(n, through));
}

} // namespace

SectorRecord SectorTreeRecord(const SectorTreeLayout& layout) {
    SectorRecord r;
    const uint32_t nodes = uint32_t(layout.nodes.size());
    const uint32_t triangles = uint32_t(layout.triangles.size());
    const uint32_t vertices = uint32_t(layout.vertices.size() / 3);
    // Example for a strip of one leaf, with 2 nodes, 2 triangles and 4 vertices: nodes at 64,
    // triangles at 160, vertices at 320, the leaf's list at 368 and the end at 376.
    r.nodesAt = SectorRecord::kTree + 56;
    r.trianglesAt = r.nodesAt + 48 * nodes;
    r.verticesAt = r.trianglesAt + 80 * triangles;
    uint32_t end = r.verticesAt + 12 * vertices;
    for (const SectorNodeLayout& n : layout.nodes) {
        r.listAt.push_back(n.triangles.empty() ? 0 : end);
        end += 4 * uint32_t(n.triangles.size());
    }
    std::vector<uint8_t>& b = r.bytes;
    // Words that no line below sets, such as the first of each node, stay 0.
    b.assign(end, 0);
    b[0] = 8; // world-sector record
    // The stored length leaves out the 8-byte header: 368 for a record of 376 bytes.
    PutLE32(&b, 4, end - 8);
    const uint32_t t = SectorRecord::kTree;
    PutLE32(&b, SectorRecord::kNodes, nodes > 0 ? r.nodesAt : 0);
    PutLE32(&b, SectorRecord::kNodeCount, nodes);
    for (int i = 0; i < 3; ++i) {
        PutLEFloat(&b, t + 8 + 4 * i, layout.min[i]);
        PutLEFloat(&b, t + 20 + 4 * i, layout.max[i]);
    }
    PutLE32(&b, SectorRecord::kTriangleCount, triangles);
    PutLE32(&b, SectorRecord::kVertices, vertices > 0 ? r.verticesAt : 0);
    PutLE32(&b, SectorRecord::kVertexCount, vertices);
    PutLE32(&b, SectorRecord::kTriangles, triangles > 0 ? r.trianglesAt : 0);
    for (uint32_t i = 0; i < nodes; ++i) {
        const SectorNodeLayout& n = layout.nodes[i];
        const uint32_t at = r.nodesAt + 48 * i;
        PutLE32(&b, at + SectorRecord::kNodeChild, uint32_t(n.firstChild));
        PutLE32(&b, at + SectorRecord::kNodeSibling, uint32_t(n.nextSibling));
        for (int k = 0; k < 3; ++k) {
            PutLEFloat(&b, at + 12 + 4 * k, n.min[k]);
            PutLEFloat(&b, at + 24 + 4 * k, n.max[k]);
        }
        PutLE32(&b, at + 36, n.segment);
        PutLE32(&b, at + SectorRecord::kNodeList, r.listAt[i]);
        PutLE32(&b, at + SectorRecord::kNodeListCount, uint32_t(n.triangles.size()));
        for (size_t k = 0; k < n.triangles.size(); ++k)
            PutLE32(&b, r.listAt[i] + 4 * uint32_t(k), n.triangles[k]);
    }
    for (size_t i = 0; i < 3 * size_t(vertices); ++i)
        PutLEFloat(&b, r.verticesAt + 4 * uint32_t(i), layout.vertices[i]);
    // An index past the vertices counts as the origin, so the planes can still be computed while
    // the index itself goes into the record unchanged.
    auto vertex = [&](uint32_t v) {
        if (v >= vertices)
            return V{0, 0, 0};
        return V{layout.vertices[3 * v], layout.vertices[3 * v + 1], layout.vertices[3 * v + 2]};
    };
    for (uint32_t i = 0; i < triangles; ++i) {
        const SectorTriangleLayout& tri = layout.triangles[i];
        const uint32_t at = r.trianglesAt + 80 * i;
        const V p[3] = {vertex(tri.vertex[0]), vertex(tri.vertex[1]), vertex(tri.vertex[2])};
        const V n = Unit(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])));
        PutPlane(&b, at, n, p[0]);
        for (int k = 0; k < 3; ++k) {
            PutLE32(&b, at + SectorRecord::kTriangleVertex + 4 * k, tri.vertex[k]);
            const V a = p[k], c = p[(k + 1) % 3], other = p[(k + 2) % 3];
            // Lies in the face, perpendicular to the edge; the third corner decides the sign. For
            // corners (0, 0, 0), (0, 0, 1), (1, 0, 0) the face normal is +y and the first edge
            // gives (1, 0, 0), towards the third corner.
            V e = Unit(Cross(n, Sub(c, a)));
            if (Dot(e, Sub(other, a)) < 0)
                e = V{-e.x, -e.y, -e.z};
            PutPlane(&b, at + 28 + 16 * k, e, a);
        }
        PutLE32(&b, at + 76, tri.surfaceId);
    }
    return r;
}

SectorTreeLayout SectorStripLayout(uint32_t leaves) {
    SectorTreeLayout layout;
    const float width = float(leaves);
    const float lo[3] = {0, -1, 0}, hi[3] = {width, 1, 1};
    std::memcpy(layout.min, lo, sizeof lo);
    std::memcpy(layout.max, hi, sizeof hi);
    SectorNodeLayout root;
    std::memcpy(root.min, lo, sizeof lo);
    std::memcpy(root.max, hi, sizeof hi);
    root.firstChild = leaves > 0 ? 1 : -1;
    layout.nodes.push_back(root);
    for (uint32_t i = 0; i < leaves; ++i) {
        const float x = float(i);
        // Corners (x, 0, 0), (x + 1, 0, 0), (x, 0, 1), (x + 1, 0, 1).
        const float corners[12] = {x, 0, 0, x + 1, 0, 0, x, 0, 1, x + 1, 0, 1};
        layout.vertices.insert(layout.vertices.end(), corners, corners + 12);
        const uint32_t v = 4 * i;
        // Wound so that the face normal is +y.
        layout.triangles.push_back({{v, v + 2, v + 1}, 2 * i});
        layout.triangles.push_back({{v + 1, v + 2, v + 3}, 2 * i + 1});
        SectorNodeLayout leaf;
        // The root is node 0 and leaf i is node i + 1, so the next sibling is node i + 2: three
        // leaves link node 1 to 2, 2 to 3, and 3 to -1.
        leaf.nextSibling = i + 1 < leaves ? int32_t(i + 2) : -1;
        const float lmin[3] = {x, -1, 0}, lmax[3] = {x + 1, 1, 1};
        std::memcpy(leaf.min, lmin, sizeof lmin);
        std::memcpy(leaf.max, lmax, sizeof lmax);
        leaf.segment = i;
        leaf.triangles = {2 * i, 2 * i + 1};
        layout.nodes.push_back(leaf);
    }
    return layout;
}
