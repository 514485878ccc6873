// World-sector records (kind 8) for tests: a sector tree laid out as
// {header, stored tree, nodes, triangles, vertices, the nodes' triangle
// lists}, little-endian, with the arrays' offsets from the record's first
// byte. Face and edge planes are computed from the corners (edge normals
// pointing into the triangle). The offsets of the stored words are kept so a
// test can corrupt them.
#pragma once

#include <cstdint>
#include <vector>

struct SectorNodeLayout {
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    uint32_t segment = 0;
    std::vector<uint32_t> triangles; // indexes into the tree's triangles
};

struct SectorTriangleLayout {
    uint32_t vertex[3] = {0, 0, 0};
    uint32_t surfaceId = 0;
};

struct SectorTreeLayout {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    std::vector<SectorNodeLayout> nodes;
    std::vector<SectorTriangleLayout> triangles;
    std::vector<float> vertices; // x, y, z each
};

struct SectorRecord {
    std::vector<uint8_t> bytes;
    uint32_t nodesAt = 0;
    uint32_t trianglesAt = 0;
    uint32_t verticesAt = 0;
    std::vector<uint32_t> listAt; // per node, 0 without triangles

    // Byte offsets in the record of the stored tree's words, and within a
    // node (48 bytes) and a triangle (80 bytes).
    static constexpr uint32_t kTree = 8;
    static constexpr uint32_t kNodes = kTree + 0;
    static constexpr uint32_t kNodeCount = kTree + 4;
    static constexpr uint32_t kTriangleCount = kTree + 36;
    static constexpr uint32_t kVertices = kTree + 40;
    static constexpr uint32_t kVertexCount = kTree + 44;
    static constexpr uint32_t kTriangles = kTree + 52;
    static constexpr uint32_t kNodeChild = 4;
    static constexpr uint32_t kNodeSibling = 8;
    static constexpr uint32_t kNodeList = 40;
    static constexpr uint32_t kNodeListCount = 44;
    static constexpr uint32_t kTriangleVertex = 16;
};

SectorRecord SectorTreeRecord(const SectorTreeLayout& layout);

// A flat tree over the x/z plane: a root with `leaves` children side by side
// along x (leaf i spans x from i to i + 1, y from -1 to 1, z from 0 to 1) in
// sibling order, each holding two triangles of a unit square at height 0
// (facing +y) with surface ids 2i and 2i + 1, and segment i.
SectorTreeLayout SectorStripLayout(uint32_t leaves);
