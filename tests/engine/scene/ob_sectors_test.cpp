// World sector trees: the checked preparation of world-sector records, the
// box and frustum walks, and collision of spheres, boxes, sweeps and rays
// against the leaves' triangles.
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/ob_world_sectors.h"
#include "tests/support/sector_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Records are prepared on level heap 1, whose reset drops their trees.
class ObSectorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RsRecordSetPreparer(RS_RECORD_SECTORS, ObWorldSectorsPrepare);
        // No sweep of an earlier test lingers.
        ClGetQueryScratch()->hit = 0;
        ClGetQueryScratch()->candidateCount = 0;
    }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_SECTORS, nullptr);
        R0MemHeapReset(1);
    }
    static RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
        return reinterpret_cast<RsRecord*>(bytes.data());
    }
    static int32_t Prepare(std::vector<uint8_t>& bytes, uint32_t available = 0) {
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        const int32_t result = RsRecordPrepareChecked(
            AsRecord(bytes), available != 0 ? available : uint32_t(bytes.size()));
        R0MemSetCurrentHeap(saved);
        return result;
    }
    // The tree of the record, prepared.
    ObWorldSectors* Tree(std::vector<uint8_t>& bytes) {
        EXPECT_EQ(Prepare(bytes), 0);
        return ObWorldSectorsFromResource(AsRecord(bytes));
    }
    // Room for the contacts of a query.
    ClContactResults Results(uint8_t capacity, uint32_t flags = 0) {
        contacts_.assign(capacity, ClContact{});
        ClContactResults r{};
        r.resultFlags = flags;
        r.capacity = capacity;
        r.contacts = contacts_.data();
        return r;
    }
    std::vector<ClContact> contacts_;
};

void PutWord(std::vector<uint8_t>* b, uint32_t at, uint32_t value) {
    std::memcpy(b->data() + at, &value, 4); // the test host is little-endian
}

// The leaves a walk met, in order; stops after `stopAfter` leaves (0: never).
struct Met {
    std::vector<int32_t> leaves;
    size_t stopAfter = 0;
};
int32_t Collect(ObWorldSectors*, ObWorldSectorNode*, int32_t index, void* context) {
    Met* met = static_cast<Met*>(context);
    met->leaves.push_back(index);
    return met->stopAfter != 0 && met->leaves.size() >= met->stopAfter ? 0 : 1;
}

// A tree whose root is its only leaf, holding one triangle per square: the
// unit square [x0, x0 + 1] x [0, 1] at the height given, facing +y (or -y).
struct Square {
    float x0;
    float y;
    bool down;
};
SectorTreeLayout SquaresLayout(const std::vector<Square>& squares) {
    SectorTreeLayout layout;
    SectorNodeLayout root;
    float lo[3] = {1e9f, 1e9f, 0}, hi[3] = {-1e9f, -1e9f, 1};
    for (const Square& s : squares) {
        const uint32_t v = uint32_t(layout.vertices.size() / 3);
        // A triangle covering the square: (x0, 0) (x0, 2) (x0 + 2, 0).
        const float corners[9] = {s.x0, s.y, 0, s.x0, s.y, 2, s.x0 + 2, s.y, 0};
        layout.vertices.insert(layout.vertices.end(), corners, corners + 9);
        const uint32_t id = uint32_t(layout.triangles.size());
        layout.triangles.push_back({{v, s.down ? v + 2 : v + 1, s.down ? v + 1 : v + 2}, 100 + id});
        root.triangles.push_back(id);
        lo[0] = std::fmin(lo[0], s.x0);
        hi[0] = std::fmax(hi[0], s.x0 + 2);
        lo[1] = std::fmin(lo[1], s.y);
        hi[1] = std::fmax(hi[1], s.y);
    }
    lo[2] = 0;
    hi[2] = 2;
    std::memcpy(root.min, lo, sizeof lo);
    std::memcpy(root.max, hi, sizeof hi);
    std::memcpy(layout.min, lo, sizeof lo);
    std::memcpy(layout.max, hi, sizeof hi);
    layout.nodes.push_back(root);
    return layout;
}

TEST_F(ObSectorsTest, APreparedTreeHoldsTheRecordsNodesAndTriangles) {
    SectorRecord record = SectorTreeRecord(SectorStripLayout(3));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodeCount, 4u);
    EXPECT_EQ(tree->leafCount, 3u);
    EXPECT_EQ(tree->triangleCount, 6u);
    EXPECT_EQ(tree->vertexCount, 12u);
    EXPECT_EQ(tree->ownership, 0);
    MpVector3D lo, hi, centre;
    float radius = 0;
    ObWorldSectorsGetBox(tree, &lo, &hi);
    EXPECT_EQ(hi.x, 3.0f);
    EXPECT_EQ(lo.y, -1.0f);
    ObWorldSectorsGetSphere(tree, &centre, &radius);
    EXPECT_FLOAT_EQ(centre.x, 1.5f);
    EXPECT_FLOAT_EQ(radius, 0.5f * std::sqrt(9.0f + 4.0f + 1.0f));

    const ObWorldSectorNode* leaf = ObWorldSectorsGetNode(tree, 2);
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(ObWorldSectorIsLeaf(leaf));
    EXPECT_FALSE(ObWorldSectorIsLeaf(ObWorldSectorsGetNode(tree, 0)));
    EXPECT_EQ(ObWorldSectorsGetNode(tree, 4), nullptr);
    EXPECT_EQ(ObWorldSectorsGetNode(tree, -1), nullptr);
    EXPECT_EQ(leaf->segment, 1);
    EXPECT_EQ(leaf->parent, 0);
    EXPECT_EQ(leaf->sector, nullptr);
    ObWorldSectorGetCentre(leaf, &centre);
    EXPECT_EQ(centre.x, 1.5f);
    ASSERT_EQ(leaf->triangleCount, 2u);
    const ObWorldSectorTriangle& t = tree->triangles[ObWorldSectorTriangleIndex(leaf, 1)];
    EXPECT_EQ(t.surfaceId, 3u);
    EXPECT_EQ(t.triangle.plane.normal.y, 1.0f);
    EXPECT_EQ(t.triangle.corners[2].x, 2.0f); // from the vertex array
    EXPECT_EQ(t.triangle.corners[2].z, 1.0f);

    Met met;
    EXPECT_EQ(ObWorldSectorsForEachLeaf(tree, Collect, &met), 3u);
    EXPECT_EQ(met.leaves, (std::vector<int32_t>{1, 2, 3}));

    // The structure goes with the heap it was prepared on.
    R0MemHeapReset(1);
    EXPECT_EQ(ObWorldSectorsFromResource(AsRecord(record.bytes)), nullptr);
}

TEST_F(ObSectorsTest, TheBoxWalkTakesInsideSubtreesWholeAndStopsWhenAsked) {
    SectorTreeLayout layout = SectorStripLayout(3);
    // Leaf 3's box lies away from the root's: only a walk that tests no box
    // below the root reaches it.
    layout.nodes[3].min[0] = 100;
    layout.nodes[3].max[0] = 101;
    SectorRecord record = SectorTreeRecord(layout);
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);

    const ClAxisBox around{MpVector3D(-1, -2, -1), MpVector3D(4, 2, 2)};
    Met all;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &around, Collect, &all), 3u);
    EXPECT_EQ(all.leaves, (std::vector<int32_t>{1, 2, 3}));

    // A box touching the root's face is not strictly around it: each leaf
    // is tested, and leaf 3 is missed.
    const ClAxisBox touching{MpVector3D(0, -2, -1), MpVector3D(4, 2, 2)};
    Met tested;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &touching, Collect, &tested), 2u);
    EXPECT_EQ(tested.leaves, (std::vector<int32_t>{1, 2}));

    const ClAxisBox middle{MpVector3D(1.2f, -0.5f, 0.2f), MpVector3D(1.8f, 0.5f, 0.8f)};
    Met one;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &middle, Collect, &one), 1u);
    EXPECT_EQ(one.leaves, (std::vector<int32_t>{2}));

    const ClAxisBox away{MpVector3D(10, 10, 10), MpVector3D(11, 11, 11)};
    Met none;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &away, Collect, &none), 0u);

    // A zero answer ends the walk; that leaf is counted.
    Met first;
    first.stopAfter = 1;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &around, Collect, &first), 1u);
    EXPECT_EQ(first.leaves, (std::vector<int32_t>{1}));

    // The ray walk uses the box around the segment.
    ClRay ray;
    const MpVector3D from(1.5f, 5, 0.5f), to(1.5f, -5, 0.5f);
    ClRayInit(&ray, &from, &to);
    Met along;
    EXPECT_EQ(ObWorldSectorsQueryRay(tree, &ray, Collect, &along), 1u);
    EXPECT_EQ(along.leaves, (std::vector<int32_t>{2}));
}

TEST_F(ObSectorsTest, TheFrustumWalkMeetsTheSectorsInView) {
    SectorRecord record = SectorTreeRecord(SectorStripLayout(5));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    // Looking down on leaf 3 (x 2 to 3) from above, with a narrow view.
    ClFrustum frustum;
    const MpVector3D eye(2.5f, 10, 0.5f), forward(0, -1, 0), up(0, 0, 1);
    ClFrustumSetup(&frustum, &eye, &forward, &up, 0.05f, 0.05f, 1.0f, 100.0f);
    Met seen;
    seen.stopAfter = 1; // the frustum walk does not stop
    ObWorldSectorsWalkFrustum(tree, &frustum, Collect, &seen);
    EXPECT_EQ(seen.leaves, (std::vector<int32_t>{3}));

    // Far enough up, the whole strip is inside: every leaf.
    const MpVector3D high(2.5f, 50, 0.5f);
    ClFrustumSetup(&frustum, &high, &forward, &up, 1.5f, 1.5f, 1.0f, 100.0f);
    Met all;
    all.stopAfter = 1;
    EXPECT_EQ(ObWorldSectorsWalkFrustum(tree, &frustum, Collect, &all), 5u);
}

TEST_F(ObSectorsTest, ADeepTreeIsWalkedWithoutRecursion) {
    // A chain of nodes each the only child of the one before: as deep as
    // the record has nodes.
    constexpr uint32_t depth = 60000;
    SectorTreeLayout layout;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    for (uint32_t i = 0; i < depth; ++i) {
        SectorNodeLayout node;
        node.firstChild = i + 1 < depth ? int32_t(i + 1) : -1;
        std::memcpy(node.min, lo, sizeof lo);
        std::memcpy(node.max, hi, sizeof hi);
        layout.nodes.push_back(node);
    }
    SectorRecord record = SectorTreeRecord(layout);
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    const ClAxisBox box{MpVector3D(0.2f, 0.2f, 0.2f), MpVector3D(0.8f, 0.8f, 0.8f)};
    Met met;
    EXPECT_EQ(ObWorldSectorsQueryBox(tree, &box, Collect, &met), 1u);
    EXPECT_EQ(met.leaves, (std::vector<int32_t>{int32_t(depth - 1)}));
}

TEST_F(ObSectorsTest, RecordsThatLeaveTheirBytesOrLoopAreRefused) {
    const SectorRecord good = SectorTreeRecord(SectorStripLayout(3));
    const uint32_t node = good.nodesAt;
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"child index past the nodes", node + 48 * 0 + SectorRecord::kNodeChild, 4},
        {"negative child index", node + SectorRecord::kNodeChild, uint32_t(-2)},
        {"sibling cycle", node + 48 * 3 + SectorRecord::kNodeSibling, 1},
        {"sibling to itself", node + 48 * 2 + SectorRecord::kNodeSibling, 2},
        {"root as a child", node + 48 * 0 + SectorRecord::kNodeChild, 0},
        {"shared subtree", node + 48 * 1 + SectorRecord::kNodeChild, 2},
        {"vertex index past the array",
         good.trianglesAt + 80 * 5 + SectorRecord::kTriangleVertex + 8, 12},
        {"list entry past the triangles", good.listAt[2], 6},
        {"triangle list past the record", node + 48 * 2 + SectorRecord::kNodeList,
         uint32_t(good.bytes.size() - 4)},
        {"triangle list count", node + 48 * 3 + SectorRecord::kNodeListCount, 0x40000000},
        {"list inside the header", node + 48 * 1 + SectorRecord::kNodeList, 4},
        {"node array past the record", SectorRecord::kNodeCount, 1000},
        {"node count overflowing 32 bits", SectorRecord::kNodeCount, 0x10000000},
        {"triangle array past the record", SectorRecord::kTriangles,
         uint32_t(good.bytes.size() - 40)},
        {"vertex count", SectorRecord::kVertexCount, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good.bytes;
        PutWord(&bytes, c.at, c.value);
        EXPECT_EQ(Prepare(bytes), -3010) << c.what;
        EXPECT_FALSE(RsRecordIsPrepared(AsRecord(bytes))) << c.what;
        EXPECT_EQ(ObWorldSectorsFromResource(AsRecord(bytes)), nullptr) << c.what;
    }
    // A body shorter than the record claims, and a record shorter than its
    // tree.
    std::vector<uint8_t> bytes = good.bytes;
    EXPECT_EQ(Prepare(bytes, uint32_t(bytes.size() - 1)), -3010);
    std::vector<uint8_t> tiny(8 + 40, 0);
    tiny[0] = RS_RECORD_SECTORS;
    PutWord(&tiny, 4, 40);
    EXPECT_EQ(Prepare(tiny), -3010);

    // Zero offsets mean no array; a node with a list offset but no count
    // has no triangles.
    bytes = good.bytes;
    PutWord(&bytes, SectorRecord::kTriangles, 0);
    PutWord(&bytes, SectorRecord::kVertices, 0);
    for (int leaf = 1; leaf <= 3; ++leaf)
        PutWord(&bytes, node + 48 * leaf + SectorRecord::kNodeList, 0);
    ObWorldSectors* tree = Tree(bytes);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->triangleCount, 0u);
    EXPECT_EQ(tree->vertexCount, 0u);
    EXPECT_EQ(ObWorldSectorsGetNode(tree, 1)->triangleCount, 0u);
    bytes = good.bytes;
    PutWord(&bytes, node + 48 * 2 + SectorRecord::kNodeListCount, 0);
    tree = Tree(bytes);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ObWorldSectorsGetNode(tree, 2)->triangleList, nullptr);
}

TEST_F(ObSectorsTest, MutatedRecordsNeverReadOutsideThemselves) {
    const SectorRecord good = SectorTreeRecord(SectorStripLayout(4));
    std::mt19937 random(42);
    int prepared = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good.bytes;
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Words of the stored tree and the nodes, where offsets live.
            const uint32_t at = 8 + 4 * uint32_t(random() % ((good.trianglesAt - 8) / 4));
            const uint32_t pick = random() % 4;
            const uint32_t value = pick == 0   ? uint32_t(random())
                                   : pick == 1 ? uint32_t(random() % 8) - 2
                                   : pick == 2 ? uint32_t(random() % bytes.size())
                                               : 0xFFFFFFFFu;
            PutWord(&bytes, at, value);
        }
        // Exact copies keep the sanitizer's eye on the record's end.
        std::vector<uint8_t> exact(bytes);
        if (Prepare(exact) != 0)
            continue;
        ++prepared;
        ObWorldSectors* tree = ObWorldSectorsFromResource(AsRecord(exact));
        ASSERT_NE(tree, nullptr);
        const ClAxisBox everything{MpVector3D(-1e6f, -1e6f, -1e6f), MpVector3D(1e6f, 1e6f, 1e6f)};
        Met met;
        ObWorldSectorsQueryBox(tree, &everything, Collect, &met);
        ObWorldSectorsForEachLeaf(tree, Collect, &met);
        ClContactResults r = Results(16);
        const R0Sphere sphere{MpVector3D(1, 0, 0.5f), 2};
        ObWorldSectorsCollideSphere(tree, &sphere, &r);
        ClRay ray;
        const MpVector3D from(1.5f, 3, 0.5f), to(1.5f, -3, 0.5f);
        ClRayInit(&ray, &from, &to);
        ObWorldSectorsRayTest(tree, &ray, &r);
        ObWorldSectorsSweepSphere(tree, &ray, 0.5f, &r);
        ObWorldSectorsDebugDraw(tree, int32_t(round % 6), nullptr, nullptr, nullptr, 0, 0);
        R0MemHeapReset(1);
    }
    EXPECT_GT(prepared, 0); // some mutations keep a valid tree
}

TEST_F(ObSectorsTest, ARayHitsTheNearestTriangleAndCullsBackFacesWhenAsked) {
    // Facing up at y = 1, facing down at y = 2; the ray climbs from y = 0.
    SectorRecord record = SectorTreeRecord(SquaresLayout({{0, 1, false}, {0, 2, true}}));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    ClRay ray;
    const MpVector3D from(0.5f, 0, 0.5f), to(0.5f, 3, 0.5f);
    ClRayInit(&ray, &from, &to);
    struct Case {
        uint32_t flags;
        uint32_t surface;
        float y;
    };
    for (const Case c : {Case{0, 100, 1}, Case{CL_RESULT_FIRST_SURFACE, 101, 2}}) {
        ClContactResults r = Results(2, c.flags);
        ASSERT_EQ(ObWorldSectorsRayTest(tree, &ray, &r), 1) << c.flags;
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(contacts_[0].surfaceId, c.surface);
        EXPECT_NEAR(contacts_[0].point.y, c.y, 1e-5f);
        EXPECT_NEAR(contacts_[0].distance, c.y, 1e-5f);
    }
    // Without results only the answer; outside the triangles, or short of
    // them, a miss.
    EXPECT_EQ(ObWorldSectorsRayTest(tree, &ray, nullptr), 1);
    const MpVector3D outside(1.6f, 0, 1.6f), outsideEnd(1.6f, 3, 1.6f);
    ClRayInit(&ray, &outside, &outsideEnd);
    ClContactResults r = Results(2);
    EXPECT_EQ(ObWorldSectorsRayTest(tree, &ray, &r), 0);
    EXPECT_EQ(r.count, 0);
    const MpVector3D shortEnd(0.5f, 0.9f, 0.5f);
    ClRayInit(&ray, &from, &shortEnd);
    EXPECT_EQ(ObWorldSectorsRayTest(tree, &ray, &r), 0);
}

TEST_F(ObSectorsTest, FreeAndDestroyFollowTheOwnershipBits) {
    // A prepared tree owns nothing: both leave it whole.
    SectorRecord record = SectorTreeRecord(SectorStripLayout(2));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    ObWorldSectorsDestroy(tree);
    EXPECT_EQ(ObWorldSectorsFromResource(AsRecord(record.bytes)), tree);
    EXPECT_EQ(tree->nodeCount, 3u);

    // A tree made at run time frees what its bits say.
    ObWorldSectors* made = new ObWorldSectors();
    made->nodes = new ObWorldSectorNode[2];
    made->nodeCount = 2;
    made->vertices = new MpVector3D[3];
    made->vertexCount = 3;
    made->ownership = OB_SECTORS_OWN_NODES | OB_SECTORS_OWN_VERTICES | OB_SECTORS_OWN_TREE;
    ObWorldSectorsFree(made);
    EXPECT_EQ(made->nodes, nullptr);
    EXPECT_EQ(made->vertices, nullptr);
    EXPECT_EQ(made->nodeCount, 0u);
    EXPECT_EQ(made->ownership, OB_SECTORS_OWN_TREE);
    ObWorldSectorsDestroy(made); // and the tree itself (clean under ASan)
    ObWorldSectorsDestroy(nullptr);
}

TEST_F(ObSectorsTest, AStaticSphereTouchesTheTrianglesUnderIt) {
    SectorRecord record = SectorTreeRecord(SectorStripLayout(3));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    // Resting 0.4 deep on the floor over the middle of leaf 2's second
    // triangle.
    const R0Sphere sphere{MpVector3D(1.7f, 0.1f, 0.7f), 0.5f};
    ClContactResults r = Results(8, CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT);
    EXPECT_EQ(ObWorldSectorsCollideSphere(tree, &sphere, &r), 1);
    ASSERT_GE(r.count, 1);
    bool found = false;
    for (uint32_t i = 0; i < r.count; ++i) {
        const ClContact& c = contacts_[i];
        EXPECT_GE(c.surfaceId, 2u);
        EXPECT_LE(c.surfaceId, 5u);
        EXPECT_EQ(c.planeNormal.y, 1.0f);
        if (c.surfaceId == 3) {
            found = true;
            // The triangle's point nearest the centre.
            EXPECT_NEAR(c.point.x, 1.7f, 1e-5f);
            EXPECT_NEAR(c.point.y, 0.0f, 1e-5f);
            EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
            EXPECT_NEAR(c.depth, 0.4f, 1e-5f);
        }
    }
    EXPECT_TRUE(found);

    // A full output ends the walk.
    ClContactResults one = Results(1);
    EXPECT_EQ(ObWorldSectorsCollideSphere(tree, &sphere, &one), 1);
    EXPECT_EQ(one.count, 1);

    const R0Sphere above{MpVector3D(1.5f, 0.6f, 0.5f), 0.5f};
    ClContactResults miss = Results(4);
    EXPECT_EQ(ObWorldSectorsCollideSphere(tree, &above, &miss), 0);
    EXPECT_EQ(miss.count, 0);
}

TEST_F(ObSectorsTest, ASphereSweepKeepsTheCandidatesNearTheNearest) {
    // The sphere (radius 0.5) falls from y = 3 to 0 and meets a first
    // triangle after 1.0; the second after 1.0 + gap.
    struct Case {
        float gap;
        uint8_t kept;
    };
    for (const Case c : {Case{0.005f, 2}, Case{0.02f, 1}}) {
        SectorRecord record =
            SectorTreeRecord(SquaresLayout({{0, 1.5f, false}, {0, 1.5f - c.gap, false}}));
        ObWorldSectors* tree = Tree(record.bytes);
        ASSERT_NE(tree, nullptr);
        ClRay ray;
        const MpVector3D from(0.5f, 3, 0.5f), to(0.5f, 0, 0.5f);
        ClRayInit(&ray, &from, &to);
        ClContactResults r = Results(8);
        EXPECT_EQ(ObWorldSectorsSweepSphere(tree, &ray, 0.5f, &r), 1) << c.gap;
        ASSERT_EQ(r.count, c.kept) << c.gap;
        EXPECT_EQ(ClGetQueryScratch()->candidateCount, 2u);
        const ClContact& first = contacts_[0];
        EXPECT_EQ(first.surfaceId, 100u);
        EXPECT_NEAR(first.distance, 1.0f, 1e-4f);
        EXPECT_NEAR(first.positionAtContact.y, 2.0f, 1e-4f);
        EXPECT_EQ(first.normal.y, 1.0f);
        EXPECT_NEAR(first.depth, 0.5f + 1.5f, 1e-4f); // radius - distance of the end
        EXPECT_EQ(first.triangle.plane.normal.y, 1.0f);
        EXPECT_NEAR(first.ray.length, 3.0f, 1e-5f);
        R0MemHeapReset(1);
    }
}

TEST_F(ObSectorsTest, ASweepRecordsAtMost128Candidates) {
    // Two leaves of 100 stacked triangles each, under the path.
    std::vector<Square> squares;
    for (int i = 0; i < 200; ++i)
        squares.push_back({0, 1.0f - 0.003f * float(i), false});
    SectorTreeLayout layout = SquaresLayout(squares);
    SectorNodeLayout root = layout.nodes[0];
    root.triangles.clear();
    root.firstChild = 1;
    SectorNodeLayout a = layout.nodes[0], b = layout.nodes[0];
    a.nextSibling = 2;
    a.triangles.resize(100);
    b.triangles.erase(b.triangles.begin(), b.triangles.begin() + 100);
    layout.nodes = {root, a, b};
    SectorRecord record = SectorTreeRecord(layout);
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    ClRay ray;
    const MpVector3D from(0.5f, 3, 0.5f), to(0.5f, -1, 0.5f);
    ClRayInit(&ray, &from, &to);
    ClContactResults r = Results(255);
    EXPECT_EQ(ObWorldSectorsSweepSphere(tree, &ray, 0.5f, &r), 1);
    const ClQueryScratch* s = ClGetQueryScratch();
    ASSERT_EQ(s->candidateCount, 128u);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(s->candidates[i].surfaceId, 100 + i);
    // Four triangles lie within 0.01 of the nearest (gaps of 0.003).
    EXPECT_EQ(r.count, 4);
}

TEST_F(ObSectorsTest, BoxesCollideAndSweepAgainstTheFloor) {
    SectorRecord record = SectorTreeRecord(SectorStripLayout(3));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    R0Matrix at, current;
    const MpVector3D start(1.5f, 2, 0.5f), end(1.5f, 0.1f, 0.5f), low(1.5f, 0.3f, 0.5f);
    R0MatrixTranslation(&at, &start);
    R0MatrixTranslation(&current, &end);
    const ClOrientedBox box{MpVector3D(-0.2f, -0.2f, -0.2f), MpVector3D(0.2f, 0.2f, 0.2f), &at};

    // Box contacts need a sweep that hit first.
    ClContactResults r = Results(16, CL_RESULT_NORMAL | CL_RESULT_DEPTH | CL_RESULT_POINT);
    EXPECT_EQ(ObWorldSectorsBoxContacts(tree, &box, &r), 0);

    EXPECT_EQ(ObWorldSectorsSweepBox(tree, &box, &current, &r), 1);
    ASSERT_GE(r.count, 1);
    for (uint32_t i = 0; i < r.count; ++i) {
        EXPECT_NEAR(contacts_[i].distance, 1.8f, 1e-4f) << i;
        EXPECT_NEAR(contacts_[i].depth, 1.9f - 1.8f, 1e-4f) << i;
        EXPECT_EQ(contacts_[i].planeNormal.y, 1.0f);
        EXPECT_NEAR(contacts_[i].ray.length, 1.9f, 1e-5f);
    }
    // At its final place the box is 0.1 deep in the floor.
    const ClOrientedBox placed{box.min, box.max, &current};
    EXPECT_EQ(ObWorldSectorsBoxContacts(tree, &placed, &r), 1);
    ASSERT_GE(r.count, 1);
    EXPECT_NEAR(contacts_[0].depth, 0.1f, 1e-4f);
    EXPECT_NEAR(contacts_[0].distance, 1.8f, 1e-4f);

    // The static box, in the floor and above it.
    EXPECT_EQ(ObWorldSectorsCollideBox(tree, &placed, &r), 1);
    EXPECT_GE(r.count, 1);
    EXPECT_GE(contacts_[0].surfaceId, 2u);
    R0MatrixTranslation(&at, &low);
    EXPECT_EQ(ObWorldSectorsCollideBox(tree, &box, &r), 0);
    EXPECT_EQ(r.count, 0);
    // A sweep that meets nothing leaves no candidates.
    const MpVector3D high(1.5f, 5, 0.5f);
    R0MatrixTranslation(&at, &high);
    R0MatrixTranslation(&current, &high);
    EXPECT_EQ(ObWorldSectorsSweepBox(tree, &box, &current, &r), 0);
    EXPECT_EQ(ObWorldSectorsBoxContacts(tree, &placed, &r), 0);
}

} // namespace

TEST_F(ObSectorsTest, ContactsAfterASphereSweepComeFromItsCandidates) {
    SectorRecord record = SectorTreeRecord(SectorStripLayout(2));
    ObWorldSectors* tree = Tree(record.bytes);
    ASSERT_NE(tree, nullptr);
    ClRay ray;
    const MpVector3D from(0.5f, 2, 0.3f), to(0.5f, 0.3f, 0.3f);
    ClRayInit(&ray, &from, &to);
    ClContactResults r = Results(8);
    ASSERT_EQ(ObWorldSectorsSweepSphere(tree, &ray, 0.5f, &r), 1);
    // The sphere at the sweep's end, 0.2 deep in the floor.
    const R0Sphere sphere{to, 0.5f};
    ClContactResults out = Results(8);
    EXPECT_EQ(ClContactsFromCandidates(tree, sphere, &out), 1);
    ASSERT_GE(out.count, 1);
    EXPECT_NEAR(contacts_[0].depth, 0.2f, 1e-5f);
    EXPECT_NEAR(contacts_[0].point.y, -0.2f, 1e-5f); // centre - radius x normal
    EXPECT_EQ(contacts_[0].normal.y, 1.0f);

    // A sweep that meets nothing leaves nothing to build from.
    const MpVector3D high(0.5f, 5, 0.3f), higher(0.5f, 6, 0.3f);
    ClRayInit(&ray, &high, &higher);
    EXPECT_EQ(ObWorldSectorsSweepSphere(tree, &ray, 0.5f, &r), 0);
    EXPECT_EQ(ClContactsFromCandidates(tree, sphere, &out), 0);
    EXPECT_EQ(out.count, 0);
}
