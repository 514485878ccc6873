// Debug drawing of a world sector tree: boxes and triangles of a subtree.
#include "engine/graphics/r0_debug_draw.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

// The colours box flag 2 cycles through, one per node drawn.
constexpr float kCycle[6][4] = {
    {1, 0, 0, 0.25f}, {0, 1, 0, 0.25f}, {0, 0, 1, 0.25f},
    {1, 1, 0, 0.25f}, {0, 1, 1, 0.25f}, {1, 0, 1, 0.25f},
};
// Outline colour for the boxes filled by flag 2, the same for each node.
constexpr float kFixed[4] = {1, 1, 1, 1};

// Without a matrix the point is returned as it is, in the tree's own space.
MpVector3D Placed(const R0Matrix* matrix, const MpVector3D& p) {
    if (matrix == nullptr)
        return p;
    MpVector3D out;
    R0MatrixTransformPoint(matrix, &p, &out);
    return out;
}

void DrawBox(const ClAxisBox& box, const R0Matrix* matrix, const float colour[4], uint32_t flags) {
    R0DebugSetColor(colour);
    if (matrix != nullptr)
        R0DebugDrawBox(&box.min, &box.max, matrix, flags);
    else
        R0DebugDrawBoxAxisAligned(&box.min, &box.max, flags);
}

// What one debug draw call carries from node to node. The pointers are borrowed from the caller;
// only cycle changes during the walk.
struct Drawing {
    const ObWorldSectors* tree;
    const float* boxColour;
    const float* triangleColour;
    const R0Matrix* matrix;
    uint32_t flags;
    uint32_t triangleFlags;
    uint32_t cycle;
};

// Triangles depend only on a triangle colour being given, not on the flags. Bit 1 outlines the box
// if there is a box colour, and bit 2 fills and outlines it in the built-in colours; both may be
// set together.
void DrawNode(Drawing* d, const ObWorldSectorNode& node) {
    if (d->triangleColour != nullptr && node.triangleCount > 0) {
        R0DebugSetColor(d->triangleColour);
        for (uint32_t k = 0; k < node.triangleCount; ++k) {
            const ClTriangle& t = d->tree->triangles[ObWorldSectorTriangleIndex(&node, k)].triangle;
            const MpVector3D a = Placed(d->matrix, t.corners[0]);
            const MpVector3D b = Placed(d->matrix, t.corners[1]);
            const MpVector3D c = Placed(d->matrix, t.corners[2]);
            R0DebugDrawTriangle(&a, &b, &c, d->triangleFlags);
        }
    }
    if ((d->flags & 1) && d->boxColour != nullptr)
        DrawBox(node.box, d->matrix, d->boxColour, R0_DEBUG_OUTLINE);
    if (d->flags & 2) {
        // The count runs over the whole walk, so neighbours in drawing order differ in colour: the
        // seventh node has cycle 6, and 6 % 6 takes entry 0 again.
        DrawBox(node.box, d->matrix, kCycle[d->cycle++ % 6], R0_DEBUG_FILLED);
        DrawBox(node.box, d->matrix, kFixed, R0_DEBUG_OUTLINE);
    }
}

} // namespace

void ObWorldSectorsDebugDraw(const ObWorldSectors* tree, int32_t node, const float boxColour[4],
                             const float triangleColour[4], const R0Matrix* matrix, uint32_t flags,
                             uint32_t triangleFlags) {
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    if (tree == nullptr || node < 0 || uint32_t(node) >= tree->nodeCount)
        return;
    // The debug colour is global to the drawing code and DrawNode changes it, so both ways out
    // below must restore it.
    float saved[4];
    R0DebugGetColor(saved);
    Drawing d{tree, boxColour, triangleColour, matrix, flags, triangleFlags, 0};
    if (node != 0 && tree->nodes[node].parent == -1) {
        // Not under the root: its links were never checked, so it is drawn
        // alone.
        DrawNode(&d, tree->nodes[node]);
        R0DebugSetColor(saved);
        return;
    }
    // The node's subtree in depth-first order, without recursion: down to
    // the first child, on to the sibling, up through the parents.
    int32_t index = node;
    for (;;) {
        const ObWorldSectorNode& n = tree->nodes[index];
        DrawNode(&d, n);
        // Children come before siblings. For a start node A with leaf children B and C the order
        // is A, B, C; from C the climb reaches A and the walk ends.
        if (n.firstChild != -1) {
            index = n.firstChild;
            continue;
        }
        // The test against the start node comes first, so the climb never passes it and its own
        // siblings are not drawn.
        while (index != node && tree->nodes[index].nextSibling == -1)
            index = tree->nodes[index].parent;
        // Also ends the walk for a start node without children, where index has not moved since it
        // was drawn.
        if (index == node)
            break;
        index = tree->nodes[index].nextSibling;
    }
    R0DebugSetColor(saved);
}
