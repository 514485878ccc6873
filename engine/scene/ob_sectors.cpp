// World sector trees: the checked preparation of world-sector records, the
// accessors and the box and frustum walks.
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_le_bytes.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_world_sectors.h"
#include "engine/util/ut_debug.h"

#include <new>

namespace {

// The stored tree begins right after the record header, while the offsets inside it count from the
// record's first byte. An offset below this size would point into the header.
constexpr uint32_t HEADER = sizeof(RsRecord);

// A stored plane takes 16 bytes, a vector at 0 and a float at 12, which is why the edge planes
// below are read 16 bytes apart.
ClPlane ReadPlane(const uint8_t* p) {
    return ClPlane{ClReadLEVector(p), ClReadLEFloat(p + 12)};
}

// An array of `size` bytes at `offset` from the record's first byte lies
// past the header and inside the record's bytes.
bool Inside(uint32_t offset, uint64_t size, uint32_t bytes) {
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass, but gives 0x100000010 here and fails.
    return offset >= HEADER && uint64_t(offset) + size <= bytes;
}

int32_t Refuse(const char* why) {
    UtDebugPrint("World sector record refused: %s\n", why);
    return RS_ERR_CONVERT;
}

// -1 means no child or no further sibling. Other negative values fail the sign test before the
// cast could turn them into large counts.
bool IndexOk(int32_t index, uint32_t count) {
    return index == -1 || (index >= 0 && uint32_t(index) < count);
}

// The tree's arrays, allocated together so that a failure frees them all.
struct Arrays {
    ObWorldSectorNode* nodes = nullptr;
    ObWorldSectorTriangle* triangles = nullptr;
    MpVector3D* vertices = nullptr;
    ~Arrays() {
        delete[] nodes;
        delete[] triangles;
        delete[] vertices;
    }
};

// Every node under the root is reached once: each gets its parent. False for
// a node reached twice (a cycle, a shared subtree, the root as a child).
bool LinkParents(ObWorldSectorNode* nodes, uint32_t count) {
    // Without nodes there is no root, and marking seen[0] would write past an empty array.
    if (count == 0)
        return true;
    uint32_t* stack = new (std::nothrow) uint32_t[count];
    // The trailing parentheses set every entry to false.
    bool* seen = new (std::nothrow) bool[count]();
    bool ok = stack != nullptr && seen != nullptr;
    uint32_t top = 0;
    if (ok) {
        seen[0] = true;
        stack[top++] = 0;
    }
    while (ok && top > 0) {
        const uint32_t node = stack[--top];
        // The child and sibling indexes are used unchecked, so the caller must have passed them
        // through IndexOk first.
        for (int32_t child = nodes[node].firstChild; child != -1;
             child = nodes[child].nextSibling) {
            // This also ends a looping sibling chain: with 1 -> 2 -> 1, the second arrival at 1
            // finds it marked. The root is marked before the loop, so a link back to it fails the
            // same way.
            if (seen[child]) {
                ok = false;
                break;
            }
            seen[child] = true;
            nodes[child].parent = int32_t(node);
            stack[top++] = uint32_t(child); // each node enters once: room for all
        }
    }
    delete[] stack;
    delete[] seen;
    return ok;
}

} // namespace

// Works in three stages: check every offset, count and index against the record's bytes, copy the
// arrays into native form, then link the parents and hand the tree to the record. The record
// receives its native tree only at the very end, so a failure on the way leaves it without a
// half-built one. Returns 0, RS_ERR_CONVERT for bad data or OB_ERROR_NO_MEMORY.
int32_t ObWorldSectorsPrepare(RsRecord* record, uint32_t bytes) {
    if (record == nullptr || bytes < HEADER + sizeof(ObWorldSectorsStored))
        return Refuse("shorter than its tree");
    const uint8_t* base = reinterpret_cast<const uint8_t*>(record);
    const uint8_t* s = base + HEADER;
    const uint32_t nodesAt = ClReadLE32(s + offsetof(ObWorldSectorsStored, nodes));
    const uint32_t trianglesAt = ClReadLE32(s + offsetof(ObWorldSectorsStored, triangles));
    const uint32_t verticesAt = ClReadLE32(s + offsetof(ObWorldSectorsStored, vertices));
    // A zero offset means no array, whatever the count says.
    const uint32_t nodeCount =
        nodesAt != 0 ? ClReadLE32(s + offsetof(ObWorldSectorsStored, nodeCount)) : 0;
    const uint32_t triangleCount =
        trianglesAt != 0 ? ClReadLE32(s + offsetof(ObWorldSectorsStored, triangleCount)) : 0;
    const uint32_t vertexCount =
        verticesAt != 0 ? ClReadLE32(s + offsetof(ObWorldSectorsStored, vertexCount)) : 0;
    // Stored nodes take 48 bytes, triangles 80 and vertices 12. The products are 64-bit because a
    // count such as 0x10000000 times 48 does not fit in 32 bits and could wrap to a small size.
    if ((nodesAt != 0 && !Inside(nodesAt, uint64_t(nodeCount) * 48, bytes)) ||
        (trianglesAt != 0 && !Inside(trianglesAt, uint64_t(triangleCount) * 80, bytes)) ||
        (verticesAt != 0 && !Inside(verticesAt, uint64_t(vertexCount) * 12, bytes)))
        return Refuse("an array leaves the record");

    // The node lists, checked before anything is allocated. They stay in the
    // record (nodes may share one), read in place.
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const uint8_t* n = base + nodesAt + 48 * size_t(i);
        const int32_t child =
            int32_t(ClReadLE32(n + offsetof(ObWorldSectorNodeStored, firstChild)));
        const int32_t sibling =
            int32_t(ClReadLE32(n + offsetof(ObWorldSectorNodeStored, nextSibling)));
        if (!IndexOk(child, nodeCount) || !IndexOk(sibling, nodeCount))
            return Refuse("a child or sibling index past the nodes");
        const uint32_t listAt = ClReadLE32(n + offsetof(ObWorldSectorNodeStored, triangleList));
        const uint32_t listCount = ClReadLE32(n + offsetof(ObWorldSectorNodeStored, triangleCount));
        // A zero offset or a zero count both mean a node without triangles, and the other value is
        // then ignored. The copy below uses the same test, so no unchecked list reaches the tree.
        if (listAt == 0 || listCount == 0)
            continue;
        if (!Inside(listAt, uint64_t(listCount) * 4, bytes))
            return Refuse("a triangle list leaves the record");
        // Each entry is checked once here, so an index later read from the list in place lies
        // within the triangle array.
        for (uint32_t k = 0; k < listCount; ++k) {
            if (ClReadLE32(base + listAt + 4 * size_t(k)) >= triangleCount)
                return Refuse("a triangle list entry past the triangles");
        }
    }
    // The corner indexes must be proved before the copy below, which uses them directly to read
    // the vertex array.
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const uint8_t* t = base + trianglesAt + 80 * size_t(i);
        for (int k = 0; k < 3; ++k) {
            if (ClReadLE32(t + offsetof(ObWorldSectorTriangleStored, vertex) + 4 * k) >=
                vertexCount)
                return Refuse("a vertex index past the vertices");
        }
    }

    // Every count is bounded by the record's bytes, so the sizes below fit.
    Arrays a;
    // An empty array still gets one element, while the tree's count stays 0.
    a.nodes = new (std::nothrow) ObWorldSectorNode[nodeCount > 0 ? nodeCount : 1];
    a.triangles = new (std::nothrow) ObWorldSectorTriangle[triangleCount > 0 ? triangleCount : 1];
    a.vertices = new (std::nothrow) MpVector3D[vertexCount > 0 ? vertexCount : 1];
    // Whichever arrays were allocated are freed by the destructor of Arrays on this and every
    // later early return.
    if (a.nodes == nullptr || a.triangles == nullptr || a.vertices == nullptr)
        return OB_ERROR_NO_MEMORY;
    for (uint32_t i = 0; i < vertexCount; ++i)
        a.vertices[i] = ClReadLEVector(base + verticesAt + 12 * size_t(i));
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const uint8_t* t = base + trianglesAt + 80 * size_t(i);
        ObWorldSectorTriangle& out = a.triangles[i];
        out.triangle.plane = ReadPlane(t);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v =
                ClReadLE32(t + offsetof(ObWorldSectorTriangleStored, vertex) + 4 * k);
            // Triangles hold copies of their corners, so the vertices must be read first and a
            // later change to the vertex array does not move a triangle.
            out.triangle.corners[k] = a.vertices[v];
            out.triangle.edges[k] =
                ReadPlane(t + offsetof(ObWorldSectorTriangleStored, edges) + 16 * k);
        }
        out.surfaceId = ClReadLE32(t + offsetof(ObWorldSectorTriangleStored, surfaceId));
    }
    uint32_t leaves = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const uint8_t* n = base + nodesAt + 48 * size_t(i);
        ObWorldSectorNode& node = a.nodes[i];
        node.firstChild = int32_t(ClReadLE32(n + offsetof(ObWorldSectorNodeStored, firstChild)));
        node.nextSibling = int32_t(ClReadLE32(n + offsetof(ObWorldSectorNodeStored, nextSibling)));
        node.box.min = ClReadLEVector(n + offsetof(ObWorldSectorNodeStored, boxMin));
        node.box.max = ClReadLEVector(n + offsetof(ObWorldSectorNodeStored, boxMax));
        node.segment = int32_t(ClReadLE32(n + offsetof(ObWorldSectorNodeStored, segment)));
        const uint32_t storedAt = ClReadLE32(n + offsetof(ObWorldSectorNodeStored, triangleList));
        const uint32_t count = ClReadLE32(n + offsetof(ObWorldSectorNodeStored, triangleCount));
        if (storedAt != 0 && count != 0) {
            // This points into the record's own bytes, so the record must stay in memory, unmoved,
            // for as long as the node lists are read.
            node.triangleList = base + storedAt;
            node.triangleCount = count;
        }
        // Leaves are counted over the whole node array, whether or not the root reaches them,
        // which matches the set ObWorldSectorsForEachLeaf visits.
        if (node.firstChild == -1)
            ++leaves;
    }
    // The walks climb through the parent links without a check, so these must be complete before
    // the tree is handed out. The same pass proves that a walk from the root ends.
    if (!LinkParents(a.nodes, nodeCount))
        return Refuse("a node reached twice from the root");

    ObWorldSectors* tree = new (std::nothrow) ObWorldSectors();
    if (tree == nullptr)
        return OB_ERROR_NO_MEMORY;
    tree->box.min = ClReadLEVector(s + offsetof(ObWorldSectorsStored, boxMin));
    tree->box.max = ClReadLEVector(s + offsetof(ObWorldSectorsStored, boxMax));
    tree->nodeCount = nodeCount;
    tree->triangleCount = triangleCount;
    tree->vertexCount = vertexCount;
    tree->leafCount = leaves;
    tree->nodes = a.nodes;
    tree->triangles = a.triangles;
    tree->vertices = a.vertices;
    // The tree has taken the arrays over; clearing the pointers keeps the destructor of Arrays
    // from freeing them.
    a.nodes = nullptr;
    a.triangles = nullptr;
    a.vertices = nullptr;
    RsRecordSetNative(record, tree);
    return 0;
}

// Both the record's kind and its prepared state are tested before the cast, since the native
// pointer is a sector tree only for a prepared sector record.
ObWorldSectors* ObWorldSectorsFromResource(RsRecord* record) {
    if (record == nullptr)
        return nullptr;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(record);
    if (header[offsetof(RsRecord, kind)] != RS_RECORD_SECTORS || !RsRecordIsPrepared(record))
        return nullptr;
    return static_cast<ObWorldSectors*>(RsRecordGetNative(record));
}

// Frees just the arrays whose ownership bit is set and leaves borrowed ones in place. Pointers and
// counts are cleared together, so the index check in ObWorldSectorsGetNode refuses every index
// after the nodes are gone.
void ObWorldSectorsFree(ObWorldSectors* tree) {
    if (tree == nullptr)
        return;
    if (tree->ownership & OB_SECTORS_OWN_NODES) {
        delete[] tree->nodes;
        tree->nodes = nullptr;
        tree->nodeCount = 0;
        tree->leafCount = 0;
    }
    if (tree->ownership & OB_SECTORS_OWN_TRIANGLES) {
        delete[] tree->triangles;
        tree->triangles = nullptr;
        tree->triangleCount = 0;
    }
    if (tree->ownership & OB_SECTORS_OWN_VERTICES) {
        delete[] tree->vertices;
        tree->vertices = nullptr;
        tree->vertexCount = 0;
    }
    // The array bits are dropped, so a second call frees nothing, but the tree's own bit survives
    // because ObWorldSectorsDestroy tests it after this call.
    tree->ownership &= OB_SECTORS_OWN_TREE;
}

void ObWorldSectorsDestroy(ObWorldSectors* tree) {
    ObWorldSectorsFree(tree);
    if (tree != nullptr && (tree->ownership & OB_SECTORS_OWN_TREE))
        delete tree;
}

// The result points into the tree's node array and is valid until that array is freed.
ObWorldSectorNode* ObWorldSectorsGetNode(const ObWorldSectors* tree, int32_t index) {
    if (tree == nullptr || index < 0 || uint32_t(index) >= tree->nodeCount)
        return nullptr;
    return &tree->nodes[index];
}

// Does no range check: k must be below the node's triangleCount, which also rules out nodes
// without a list.
uint32_t ObWorldSectorTriangleIndex(const ObWorldSectorNode* node, uint32_t k) {
    return ClReadLE32(node->triangleList + 4 * size_t(k));
}

bool ObWorldSectorIsLeaf(const ObWorldSectorNode* node) {
    return node->firstChild == -1;
}

void ObWorldSectorGetCentre(const ObWorldSectorNode* node, MpVector3D* out) {
    ClAxisBoxCentre(&node->box, out);
}

void ObWorldSectorsGetSphere(const ObWorldSectors* tree, MpVector3D* outCentre, float* outRadius) {
    R0Sphere sphere;
    ClBoxToSphere(&tree->box, &sphere);
    *outCentre = sphere.centre;
    *outRadius = sphere.radius;
}

void ObWorldSectorsGetBox(const ObWorldSectors* tree, MpVector3D* outMin, MpVector3D* outMax) {
    *outMin = tree->box.min;
    *outMax = tree->box.max;
}

// ---- Walks ----

namespace {

// The walk from the root without recursion (a stored tree may be as deep as
// it has nodes): down to the first child, on to the next sibling, back up
// through the parents. A subtree whose box lay inside the query is taken
// whole until the walk climbs out of it.
template <class Classify>
uint32_t Walk(ObWorldSectors* tree, Classify classify, ObWorldSectorsLeafFn leafFn, void* context,
              bool stoppable) {
    if (tree == nullptr || leafFn == nullptr || tree->nodeCount == 0)
        return 0;
    uint32_t count = 0;
    int32_t inside = -1; // the node whose box lay inside: no tests below it
    int32_t index = 0;
    for (;;) {
        ObWorldSectorNode& node = tree->nodes[index];
        bool descend = false;
        // Below a node that lay inside, the box test is skipped and the subtree counts as inside.
        // A box found outside drops its whole subtree, so a node's box has to enclose those of its
        // children.
        const int32_t cls = inside >= 0 ? CL_INSIDE : classify(node.box);
        if (cls != CL_OUTSIDE) {
            // Only the topmost inside node is remembered. Take root 0 with children 1 and 2, and 1
            // with children 3 and 4: if 1 lies inside, 3 and 4 are taken untested, and 2 is tested
            // again.
            if (cls == CL_INSIDE && inside < 0)
                inside = index;
            if (node.firstChild == -1) {
                ++count;
                // A leaf whose callback returns 0 is still counted, and ends the walk only when
                // the walk is stoppable.
                if (leafFn(tree, &node, index, context) == 0 && stoppable)
                    return count;
            } else {
                descend = true;
            }
        }
        if (descend) {
            index = node.firstChild;
            continue;
        }
        // Done with this node's subtree: on to its sibling or up.
        for (;;) {
            // This runs before the move to a sibling, because the sibling lies outside the
            // accepted subtree and needs its own test.
            if (index == inside)
                inside = -1;
            // The root is tested before its sibling link is read, so a sibling stored on the root
            // is never followed.
            if (index == 0)
                return count;
            const int32_t sibling = tree->nodes[index].nextSibling;
            if (sibling != -1) {
                index = sibling;
                break;
            }
            // The parent's subtree is now finished too, so the loop goes on to the parent's
            // sibling instead of visiting the parent again.
            index = tree->nodes[index].parent;
        }
    }
}

} // namespace

// Hands over each leaf whose box is not outside the query box. A callback returning 0 stops the
// walk, and the result counts the leaves handed over, including the last one.
uint32_t ObWorldSectorsQueryBox(ObWorldSectors* tree, const ClAxisBox* box,
                                ObWorldSectorsLeafFn leafFn, void* context) {
    if (box == nullptr)
        return 0;
    return Walk(
        tree, [box](const ClAxisBox& nodeBox) { return ClBoxClassify(box, &nodeBox); }, leafFn,
        context, true);
}

// Unlike the box query, this ignores the callback's result and always visits every leaf that is
// not outside the frustum.
uint32_t ObWorldSectorsWalkFrustum(ObWorldSectors* tree, const ClFrustum* frustum,
                                   ObWorldSectorsLeafFn leafFn, void* context) {
    if (frustum == nullptr)
        return 0;
    return Walk(
        tree,
        [frustum](const ClAxisBox& nodeBox) { return ClFrustumClassifyAxisBox(frustum, &nodeBox); },
        leafFn, context, false);
}

// Scans the node array in index order, with no box tests and no use of the parent links; the
// callback's result is ignored.
uint32_t ObWorldSectorsForEachLeaf(ObWorldSectors* tree, ObWorldSectorsLeafFn fn, void* context) {
    if (tree == nullptr || fn == nullptr)
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < tree->nodeCount; ++i) {
        if (tree->nodes[i].firstChild == -1) {
            fn(tree, &tree->nodes[i], int32_t(i), context);
            ++count;
        }
    }
    return count;
}

// Queries with the box around the ray, so leaves the ray misses can be handed over too: for a ray
// from (0,0,0) to (10,10,0), a small leaf near (9,1,0) is included. An exact test is left to the
// callback, which can stop the query by returning 0.
uint32_t ObWorldSectorsQueryRay(ObWorldSectors* tree, const ClRay* ray, ObWorldSectorsLeafFn leafFn,
                                void* context) {
    if (ray == nullptr)
        return 0;
    ClAxisBox box;
    ClRayBounds(ray, &box);
    return ObWorldSectorsQueryBox(tree, &box, leafFn, context);
}
