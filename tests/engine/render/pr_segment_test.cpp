// Transform of segments and sprites: projection, culling, clip codes,
// hierarchy and the hierarchy check.
#include "engine/render/pr_camera.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_segment.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/trace_capture.h"

#include <cmath>

namespace {

// Sets up an active camera and an 800 by 600 viewport, as the transform reads both from the
// layer's state. The viewport is a member because its address is handed over and has to stay valid
// through the test.
class SegmentTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        camera = PR_AllocCamera();
        PR_InitializeCamera(camera);
        PR_SetActiveCamera(camera);
        PR_OpenViewport(&viewport, 0, 0, 799, 599, 8);
        PR_SetCurrentViewport(&viewport);
    }
    void TearDown() override {
        PR_FreeCamera(camera);
        RenderLayerTest::TearDown();
    }
    // The entity refers to the caller's TestObject, which must outlive it. The identity world
    // matrix leaves segment positions equal to world positions, and the caller frees the entity.
    static PR_Entity* Place(TestObject& o) {
        PR_Entity* e = PR_CreateEntity(&o.object, nullptr);
        PR_IdentityMatrix(&e->world);
        return e;
    }
    PR_Camera* camera = nullptr;
    PR_Viewport viewport{};
};

TEST_F(SegmentTest, ProjectsWorldVerticesWithTheDefaultCamera) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}, {-100, 0, 0}, {0, 50, 0}});
    TestObject::SetBox(o.Segment(0), -100, 0, 0, 50, 0, 0);
    // Cleared first, so that the flags checked below can only come from the transform.
    o.Segment(0).flags = 0;
    PR_Entity* e = Place(o);
    PR_TransformEntity(e);

    const PR_Segment& s = o.Segment(0);
    EXPECT_TRUE(s.flags & PR_SEGMENT_VISIBLE);
    EXPECT_TRUE(s.flags & PR_SEGMENT_UNCLIPPED);
    // The origin lands in the middle of the viewport at depth 256. Negative x goes to the right
    // and positive y upwards: 50 units of height move the point from 300 to 137.614.
    const float expected[3][2] = {{400, 300}, {670.643f, 300}, {400, 137.614f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.screenVertices[i].screenX, expected[i][0], 0.01f) << i;
        EXPECT_NEAR(s.screenVertices[i].screenY, expected[i][1], 0.01f) << i;
        EXPECT_EQ(s.screenVertices[i].status, PR_SCREEN_STATUS);
        EXPECT_EQ(s.screenVertices[i].clip, 0);
        EXPECT_FLOAT_EQ(s.screenVertices[i].rhw, 1.0f / 256.0f);
        EXPECT_EQ(s.screenVertices[i].rhw, s.screenVertices[i].rhwCopy);
    }
    PR_FreeEntity(e);
}

TEST_F(SegmentTest, ChildAsideIsCulledWhileItsChildIsStillTransformed) {
    TestObject o(3);
    for (int i = 0; i < 3; ++i) {
        o.SetVertices(i, {{0, 0, 0}});
        TestObject::SetBox(o.Segment(i), -1, 1, -1, 1, -1, 1);
        o.Segment(i).flags = 0;
    }
    o.Segment(0).child = &o.Segment(1);
    o.Segment(1).child = &o.Segment(2);
    o.Segment(1).flags = o.Segment(2).flags = PR_SEGMENT_LINKED;
    // The middle segment moves far out of view, and its child moves back by the same distance, so
    // the child's world x is 2000 - 2000 = 0. It can only be drawn if culling a segment does not
    // end the walk below it.
    TestObject::SetTranslation(o.Segment(1), 2000, 0, 0);
    TestObject::SetTranslation(o.Segment(2), -2000, 0, 0);
    o.Segment(1).screenVertices[0].screenX = 123; // left alone when culled
    ASSERT_EQ(PR_CheckSegmentLinks(&o.object), 0);

    PR_Entity* e = Place(o);
    PR_TransformEntity(e);
    EXPECT_TRUE(o.Segment(0).flags & PR_SEGMENT_VISIBLE);
    EXPECT_FALSE(o.Segment(1).flags & PR_SEGMENT_VISIBLE);
    EXPECT_EQ(o.Segment(1).screenVertices[0].screenX, 123);
    EXPECT_FLOAT_EQ(o.Segment(1).world.m[3][0], 2000);
    EXPECT_TRUE(o.Segment(2).flags & PR_SEGMENT_VISIBLE);
    EXPECT_FLOAT_EQ(o.Segment(2).world.m[3][0], 0);
    EXPECT_NEAR(o.Segment(2).screenVertices[0].screenX, 400, 0.01f);

    // Never culled: visible even behind the camera.
    o.Segment(1).flags |= PR_SEGMENT_NEVER_CULLED;
    TestObject::SetTranslation(o.Segment(1), 0, 0, 1000);
    // The entity was created earlier and has its own position for each segment, so the segment is
    // moved there as well as in the object.
    PR_PositionSegment(e, 1, 0, 0, 1000);
    PR_TransformEntity(e);
    EXPECT_TRUE(o.Segment(1).flags & PR_SEGMENT_VISIBLE);
    EXPECT_EQ(o.Segment(1).screenVertices[0].clip, PR_CLIP_NEAR);
    // Vertices nearer than near do not count as clipped.
    EXPECT_TRUE(o.Segment(1).flags & PR_SEGMENT_UNCLIPPED);
    PR_FreeEntity(e);
}

TEST_F(SegmentTest, ClipCodesAtTheNearPlaneAndClampedScreenPositions) {
    PR_Matrix identity;
    PR_IdentityMatrix(&identity);
    PR_Vertex v[5] = {};
    // One point lies just nearer than the near plane of 10 and one exactly on it, which still
    // counts as inside. Two go past the right and bottom edges, and the last is beyond the far
    // plane.
    const float points[5][3] = {{0, 0, 9.5f}, {0, 0, 10}, {20, 0, 20}, {0, -20, 20}, {0, 0, 70000}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            v[i].position[c] = points[i][c];
    PR_ScreenVertex out[5] = {};
    // A marker value: if it is still there afterwards, the near vertex was left before its screen
    // position was written.
    out[0].screenX = 55;
    camera->nearPlane = 10;
    PR_TransformVertexList(v, out, 5, &identity);

    EXPECT_EQ(out[0].clip, PR_CLIP_NEAR);
    EXPECT_EQ(out[0].screenX, 55); // nothing else for a vertex nearer than near
    EXPECT_EQ(out[0].rhw, 0);
    EXPECT_EQ(out[1].clip, 0);
    EXPECT_FLOAT_EQ(out[1].rhw, 0.1f);
    EXPECT_EQ(out[2].screenX, 799); // 800 clamped
    EXPECT_EQ(out[3].screenY, 599);
    EXPECT_EQ(out[4].clip, PR_CLIP_FAR);
    // The near vertex adds nothing to the accumulated codes, which agrees with a segment nearer
    // than the near plane still being flagged as unclipped.
    EXPECT_EQ(PR_State.segments.clipAccumulator, uint32_t(PR_CLIP_FAR));

    // Bounding points: the near bit joins the side codes.
    PR_Vector3 box[2] = {{-50, 0, 5}, {0, 0, 70000}};
    PR_Vector3 camera_[2];
    uint32_t codes[2];
    PR_TransformBoundingBox(box, camera_, codes, 2, &identity);
    EXPECT_EQ(codes[0], uint32_t(PR_CLIP_LEFT | PR_CLIP_NEAR));
    EXPECT_EQ(codes[1], uint32_t(PR_CLIP_FAR));
    camera->mode = PR_CAMERA_ORTHOGRAPHIC;
    camera->left = -10;
    camera->right = 10;
    camera->bottom = -5;
    camera->top = 5;
    // In orthographic mode the coordinates are compared with the camera's edges without dividing
    // by depth: 20 is past the right edge at 10 and 6 past the top at 5, while depth 5 is nearer
    // than 10.
    PR_Vector3 ortho[2] = {{20, 6, 5}, {-20, -6, 100}};
    PR_TransformBoundingBox(ortho, camera_, codes, 2, &identity);
    EXPECT_EQ(codes[0], uint32_t(PR_CLIP_RIGHT | PR_CLIP_TOP | PR_CLIP_NEAR));
    EXPECT_EQ(codes[1], uint32_t(PR_CLIP_LEFT | PR_CLIP_BOTTOM));
}

TEST_F(SegmentTest, SoftwareNormalsFollowTheRotation) {
    TestObject o(1);
    o.SetVertices(0, {{0, 0, 0}});
    o.Segment(0).flags |= PR_SEGMENT_SOFT_NORMALS;
    PR_Entity* e = Place(o);
    PR_RotateEntity(e, 0, 90, 0);
    PR_TransformEntity(e);
    const int16_t* n = o.Segment(0).vertices[0].transformedNormal;
    PR_Matrix r;
    PR_EulerMatrix(&r, 0, 90, 0);
    // Row 2 of the rotation times 1024 is what the normal (0, 0, 1024) becomes, 1024 standing for
    // a length of 1. Rounding matters because the cosine of 90 degrees does not come out as an
    // exact zero.
    EXPECT_EQ(n[0], int16_t(std::nearbyint(1024 * r.m[2][0])));
    EXPECT_EQ(n[2], int16_t(std::nearbyint(1024 * r.m[2][2])));
    PR_FreeEntity(e);
}

TEST_F(SegmentTest, SpriteCornersAndItsVisibilityByRadius) {
    TestObject o(1);
    // Vertex 0 is the centre of the sprite and vertices 1 to 4 are its corners as offsets from it.
    o.SetVertices(0, {{0, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    PR_Segment& s = o.Segment(0);
    s.flags = PR_SEGMENT_SPRITE;
    s.box.radius = 10;
    PR_Entity* e = Place(o);
    PR_ScaleEntityAbs(e, 2, 2, 2);
    PR_TransformEntity(e);
    ASSERT_TRUE(s.flags & PR_SEGMENT_VISIBLE);
    EXPECT_FLOAT_EQ(s.box.cameraCentre.z, 256);
    const PR_Matrix& p = PR_State.view.projectionScale;
    // Corner 3 is (1, 1), and the entity's scale of 2 doubles it before the projection scale is
    // applied. The corners share the centre's depth, so the sprite faces the camera.
    EXPECT_NEAR(s.screenVertices[3].cameraX, 2 * p.m[0][0], 1e-4f);
    EXPECT_NEAR(s.screenVertices[3].cameraY, 2 * p.m[1][1], 1e-4f);
    EXPECT_EQ(s.screenVertices[3].cameraZ, 256);

    // Centre 5 units behind the near plane, radius 10: still visible.
    PR_PositionSegment(e, 0, 0, 0, 256 - 5);
    PR_TransformEntity(e);
    EXPECT_TRUE(s.flags & PR_SEGMENT_VISIBLE);
    // The centre is now level with the camera, five units further back, and the radius no longer
    // brings the sprite past the near plane.
    PR_PositionSegment(e, 0, 0, 0, 256);
    PR_TransformEntity(e);
    EXPECT_FALSE(s.flags & PR_SEGMENT_VISIBLE);

    // A sprite without its four corners is never drawn nor read past its end.
    TestObject bad(1);
    bad.SetVertices(0, {{0, 0, 0}, {1, 1, 0}});
    // Visible is set beforehand to prove that the transform clears it, even though the segment
    // also asks never to be culled.
    bad.Segment(0).flags = PR_SEGMENT_SPRITE | PR_SEGMENT_NEVER_CULLED | PR_SEGMENT_VISIBLE;
    // A sprite short of vertices has its own code, -2, apart from the -1 given for bad links.
    EXPECT_EQ(PR_CheckSegmentLinks(&bad.object), -2);
    PR_Entity* e2 = Place(bad);
    PR_TransformEntity(e2);
    EXPECT_FALSE(bad.Segment(0).flags & PR_SEGMENT_VISIBLE);
    PR_FreeEntity(e2);
    PR_FreeEntity(e);
}

TEST_F(SegmentTest, StateSettersAndVertexNumbers) {
    TestObject o(1);
    o.SetVertices(0, std::vector<std::array<float, 3>>(10, {0, 0, 0}));
    PR_Entity* e = Place(o);
    // Moving adds to the position, so two calls give 2, while PR_PositionSegment replaces it.
    PR_MoveSegment(e, 0, 1, 0, 0);
    PR_MoveSegment(e, 0, 1, 0, 0);
    EXPECT_EQ(e->states[0].position.x, 2);
    PR_PositionSegment(e, 0, 5, 6, 7);
    EXPECT_EQ(e->states[0].position.y, 6);
    // Setters just mark the segment as stale. The matrices are brought up to date, and the mark is
    // removed, by the next transform.
    EXPECT_TRUE(e->segmentFlags[0] & PR_SEGMENT_STALE);
    PR_TransformEntity(e);
    EXPECT_FALSE(e->segmentFlags[0] & PR_SEGMENT_STALE);
    EXPECT_FLOAT_EQ(o.Segment(0).world.m[3][2], 7);
    PR_MoveSegment(e, 7, 1, 0, 0); // out of range: nothing

    const PR_Vertex* v = o.Segment(0).vertices;
    EXPECT_EQ(PR_GetVertexNumber(v, v), 0);
    EXPECT_EQ(PR_GetVertexNumber(v, v + 9), 9);

    // Messages about null parameters are checked with debug on. Each of the two calls below has to
    // leave exactly one line.
    PR_Settings.debug = 1;
    TraceCapture trace;
    PR_MoveSegment(nullptr, 0, 1, 1, 1);
    EXPECT_EQ(PR_GetVertexNumber(v, nullptr), -1);
    ASSERT_EQ(trace.Lines().size(), 2u);
    EXPECT_EQ(trace.Lines()[0], "PR: (ERROR) PR_MoveSegment Parameter 1 is NULL\n");
    EXPECT_EQ(trace.Lines()[1], "PR: (ERROR) PR_GetVertexNumber Parameter 2 is NULL\n");
    PR_FreeEntity(e);
}

TEST_F(SegmentTest, HierarchyCheckRefusesCyclesAndForeignLinks) {
    TestObject o(3);
    // A segment that belongs to no object, so a link to it leads out of the table being checked.
    PR_Segment other{};
    struct Case {
        const char* what;
        int32_t from, to; // child link from -> to, -1 foreign
        bool sibling;
    };
    const Case cases[] = {
        {"self child", 0, 0, false}, {"two-segment cycle", 0, 1, false}, {"foreign", 2, -1, true}};
    for (const Case& c : cases) {
        // Links from the case before are removed, so that each one fails for its own reason.
        for (int i = 0; i < 3; ++i)
            o.Segment(i).child = o.Segment(i).sibling = o.Segment(i).parent = nullptr;
        PR_Segment* target = c.to < 0 ? &other : &o.Segment(c.to);
        (c.sibling ? o.Segment(c.from).sibling : o.Segment(c.from).child) = target;
        // The second case needs two links to close its loop: 0 has 1 as its child, and 1 has 0 as
        // its sibling.
        if (c.to == 1)
            o.Segment(1).sibling = &o.Segment(0);
        EXPECT_EQ(PR_CheckSegmentLinks(&o.object), -1) << c.what;
    }
    // Two links to one segment.
    for (int i = 0; i < 3; ++i)
        o.Segment(i).child = o.Segment(i).sibling = nullptr;
    // There is no cycle here, but segment 2 hangs under two others and would be visited twice.
    o.Segment(0).child = &o.Segment(2);
    o.Segment(1).child = &o.Segment(2);
    EXPECT_EQ(PR_CheckSegmentLinks(&o.object), -1);
    o.Segment(1).child = nullptr;
    // A sound tree whose links do not follow the table's order: 0 leads to its child 2, and 2 to
    // its sibling 1.
    o.Segment(2).sibling = &o.Segment(1);
    o.Segment(2).parent = &o.Segment(0);
    EXPECT_EQ(PR_CheckSegmentLinks(&o.object), 0);
}

} // namespace
