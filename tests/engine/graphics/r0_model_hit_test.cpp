// Hit tests of entity models: a ray against their triangles in model space,
// opaque-only hits decided by the hit material's texture.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_query.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/render/pr_object_builder.h"

#include <vector>

namespace {

class ModelHitTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // A quad in the plane z = 0 facing +z, x 0 to 100, y 0 to 200, of
        // material table index 5; u = x / 100 + 2, v = y / 100.
        object.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 200, 0}, {100, 200, 0}});
        object.SetFaces(0, {{0, 1, 2}, {1, 3, 2}}, {5, 5});
        for (int32_t f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                object.Segment(0).faces[f].u[k] += 2;
        // Texels 0 and 1 with alpha byte 5 (transparent), 2 and 3 with 6.
        cut = R0TextureCreate("cut", 4, 1, 8, 0, 1);
        const float faint[4] = {1, 1, 1, 5.2f / 255.0f};
        const float seen[4] = {1, 1, 1, 6.2f / 255.0f};
        R0TextureFillRect(cut, 0, 1, 0, 0, faint);
        R0TextureFillRect(cut, 2, 3, 0, 0, seen);
        material.entryIndex = 5;
        material.texture = cut;
        model.object = &object.object;
        model.materials = &list;
    }
    void TearDown() override {
        R0TextureRelease(cut);
        TextureDeviceTest::TearDown();
    }
    // A ray straight down -z through the world point (x, y).
    static ClRay Down(float x, float y) {
        ClRay ray;
        const MpVector3D start(x, y, 10), end(x, y, -10);
        ClRayInit(&ray, &start, &end);
        return ray;
    }
    TestObject object{1};
    int32_t cut = 0;
    R0Material material{};
    R0MaterialList list{1, &material, 0};
    R0Model model{};
};

TEST_F(ModelHitTest, OpaqueOnlyHitsMissTexelsOfAlphaFiveOrLess) {
    // Placed at x 1000 at scale 2: world x 1000 to 1200, y 0 to 400.
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1000, 0, 0}}};
    const MpVector3D scale(2, 2, 2);
    struct Case {
        float x;        // world x of the ray
        uint32_t flags; // result flags
        int32_t result;
    };
    const Case cases[] = {
        {1060, 0, -1},                     // u 2.3: any texel is a hit without 0x20
        {1060, CL_RESULT_OPAQUE_ONLY, 0},  // u 2.3 -> 0.3: texel 1, alpha 5
        {1120, CL_RESULT_OPAQUE_ONLY, -1}, // u 2.6 -> 0.6: texel 2, alpha 6
        {1300, 0, 0},                      // beside the quad
        {1300, CL_RESULT_OPAQUE_ONLY, 0},
    };
    for (const Case& c : cases) {
        ClContactInfo info(4);
        const ClRay ray = Down(c.x, 100);
        EXPECT_EQ(R0ModelHitTest(&model, &ray, 0, 0, &at, &scale, &info, c.flags), c.result)
            << c.x << " " << c.flags;
        EXPECT_EQ(info.GetResults()->resultFlags, c.flags);
        EXPECT_EQ(info.GetNumContacts(), c.result != 0 ? 1u : 0u) << c.x << " " << c.flags;
        if (c.result == 0)
            continue;
        // The hit's point and normal in world space.
        EXPECT_NEAR(info.GetContact(0)->point.x, c.x, 1e-3);
        EXPECT_NEAR(info.GetContact(0)->point.y, 100, 1e-3);
        EXPECT_NEAR(info.GetContact(0)->point.z, 0, 1e-3);
        EXPECT_NEAR(info.GetContact(0)->normal.z, 1, 1e-5);
        EXPECT_EQ(info.GetContact(0)->surfaceId, 0u); // the material's position in the list
    }

    // Without a contact record the answer is the same.
    const ClRay through = Down(1060, 100);
    EXPECT_EQ(R0ModelHitTest(&model, &through, 0, 0, &at, &scale, nullptr, 0), -1);
    EXPECT_EQ(R0ModelHitTest(&model, &through, 0, 0, &at, &scale, nullptr, CL_RESULT_OPAQUE_ONLY),
              0);
    // An untextured material is hit anywhere on its triangles.
    material.texture = 0;
    EXPECT_EQ(R0ModelHitTest(&model, &through, 0, 0, &at, &scale, nullptr, CL_RESULT_OPAQUE_ONLY),
              -1);
    // A matrix without an inverse gives no model space, so no hit.
    const R0Matrix flat = {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1000, 0, 0}}};
    EXPECT_EQ(R0ModelHitTest(&model, &through, 0, 0, &flat, &scale, nullptr, 0), 0);
    EXPECT_EQ(R0ModelHitTest(&model, nullptr, 0, 0, &at, &scale, nullptr, 0), 0);
}

// Two quads, the one of material 7 at z = 5 in front of the one of
// material 5 at z = 0: a ray from z = 10 down -z meets the front one first.
TEST_F(ModelHitTest, TheRayTestKeepsTheNearestTriangleWithItsMaterialAndCoordinates) {
    object.SetVertices(0, {{0, 0, 0},
                           {100, 0, 0},
                           {0, 200, 0},
                           {100, 200, 0},
                           {0, 0, 5},
                           {100, 0, 5},
                           {0, 200, 5},
                           {100, 200, 5}});
    object.SetFaces(0, {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}, {5, 7, 6}}, {5, 5, 7, 7});
    R0Material materials[2] = {};
    materials[0].entryIndex = 5;
    materials[1].entryIndex = 7;
    R0MaterialList two{2, materials, 0};
    model.materials = &two;
    for (uint32_t flags : {0u, uint32_t(CL_RESULT_TEXCOORDS)}) {
        SCOPED_TRACE(flags);
        ClContact contact{};
        contact.texU = contact.texV = -7;
        ClContactResults results{flags, 1, 0, &contact, -2, -2, nullptr};
        const ClRay ray = Down(30, 40);
        EXPECT_EQ(ClRayTestModel(&model, &ray, &results), 1);
        EXPECT_EQ(results.count, 1);
        EXPECT_NEAR(contact.distance, 5.0f, 1e-4f);
        EXPECT_NEAR(contact.point.z, 5.0f, 1e-4f);
        EXPECT_NEAR(contact.normal.z, 1.0f, 1e-5f);
        EXPECT_EQ(contact.surfaceId, 1u); // material 7 is second in the list
        EXPECT_NEAR(contact.texU, flags != 0 ? 0.3f : -7.0f, 1e-4f);
        EXPECT_NEAR(contact.texV, flags != 0 ? 0.4f : -7.0f, 1e-4f);
    }
    // A material missing from the list gives -1.
    materials[1].entryIndex = 9;
    ClContact contact{};
    ClContactResults results{0, 1, 0, &contact, -2, -2, nullptr};
    const ClRay ray = Down(30, 40);
    EXPECT_EQ(ClRayTestModel(&model, &ray, &results), 1);
    EXPECT_EQ(contact.surfaceId, 0xFFFFFFFFu);
    const ClRay beside = Down(300, 40);
    EXPECT_EQ(ClRayTestModel(&model, &beside, &results), 0);

    // A volume of kind 8 is the model's own triangles, through its hit test,
    // in the world: at x 1000 and scale 2 the front quad is at z = 10.
    materials[1].entryIndex = 7;
    R0Bounds own;
    own.kind = R0_BOUNDS_MODEL;
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1000, 0, 0}}};
    const MpVector3D scale(2, 2, 2);
    const MpVector3D start(1060, 80, 20), end(1060, 80, -20);
    results = ClContactResults{CL_RESULT_POINT, 1, 0, &contact, -2, -2, nullptr};
    EXPECT_EQ(ClCollideRay(&model, &own, &at, &scale, &start, &end, &results, 0), 0x00010001u);
    EXPECT_EQ(results.count, 1);
    EXPECT_NEAR(contact.point.x, 1060.0f, 1e-3f);
    EXPECT_NEAR(contact.point.z, 10.0f, 1e-3f);
    EXPECT_EQ(contact.surfaceId, 1u);
    const MpVector3D off(1500, 80, 20), offEnd(1500, 80, -20);
    EXPECT_EQ(ClCollideRay(&model, &own, &at, &scale, &off, &offEnd, &results, 0), 0u);
    EXPECT_EQ(results.count, 0);
}

} // namespace
