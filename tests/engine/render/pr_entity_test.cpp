// Entities and keyframe animation.
#include "engine/render/pr_entity.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/render/pr_test_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using EntityTest = RenderLayerTest;

// Flags of 0 select Hermite interpolation; PR_KEY_LINEAR selects linear. The flag on a key governs
// the span that ends at that key.
PR_VectorKey Key(int32_t time, float x, float y, float z, uint16_t flags = 0) {
    PR_VectorKey k{};
    k.time = time;
    k.flags = flags;
    k.value = {x, y, z};
    return k;
}

// With no keys to sample, creation itself must fill each segment state: the translation from the
// object, unit scale and an identity rotation. The name is stored in lower case, and a null entity
// may be freed.
TEST_F(EntityTest, NewEntityWithoutKeysSitsAtItsInitialTranslation) {
    TestObject o(2);
    TestObject::SetTranslation(o.Segment(1), 3, 4, 5);
    PR_Entity* e = PR_CreateEntity(&o.object, "Character");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "character");
    EXPECT_EQ(e->flags, uint32_t(PR_ENTITY_CHANGED));
    EXPECT_EQ(e->states[1].position.y, 4);
    EXPECT_EQ(e->states[1].scale.z, 1);
    EXPECT_EQ(e->states[0].rotation.m[2][2], 1);
    EXPECT_EQ(e->scale.x, 1);
    EXPECT_TRUE(e->segmentFlags[1] & PR_SEGMENT_STALE);
    PR_FreeEntity(e);
    PR_FreeEntity(nullptr);
}

TEST_F(EntityTest, LoopingAndHoldingAtTheEnd) {
    TestObject o(1);
    PR_VectorKey keys[2] = {Key(0, 0, 0, 0), Key(30, 30, 0, 0, PR_KEY_LINEAR)};
    PR_Segment& s = o.Segment(0);
    s.positionKeys = keys;
    s.positionKeyCount = 2;
    o.object.animationLength = 30;
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);

    // Without the loop flag, a time past the end is held at the length, 30. With it, whole lengths
    // are taken off: 75.5 - 2 * 30 = 15.5.
    EXPECT_EQ(PR_SegmentEvaluationTime(&s, 75.5f), 30);
    PR_AnimateEntity(e, 75.5f);
    EXPECT_FLOAT_EQ(e->states[0].position.x, 30);
    s.flags |= PR_SEGMENT_LOOPS;
    EXPECT_FLOAT_EQ(PR_SegmentEvaluationTime(&s, 75.5f), 15.5f);
    PR_AnimateEntity(e, 75.5f);
    EXPECT_FLOAT_EQ(e->states[0].position.x, 15.5f);
    // On a key: that key's value.
    PR_AnimateEntity(e, 30);
    EXPECT_FLOAT_EQ(e->states[0].position.x, 30);
    PR_FreeEntity(e);
}

// With only two keys both tangents equal the difference between them, so the Hermite terms reduce
// to t times that difference, a straight line. At time 7, y is 20 * 0.7 = 14, less the pivot's 1,
// so 13.
TEST_F(EntityTest, TwoPositionKeysGiveTheSameSegmentLinearOrHermite) {
    TestObject o(1);
    PR_VectorKey keys[2] = {Key(0, 0, 0, 0), Key(10, 10, 20, 30)};
    PR_Segment& s = o.Segment(0);
    s.positionKeys = keys;
    s.positionKeyCount = 2;
    s.pivot = {1, 1, 1};
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);
    for (float time : {0.0f, 2.5f, 7.0f, 9.9f}) {
        keys[1].flags = 0;
        PR_AnimateEntity(e, time);
        PR_Vector3 hermite = e->states[0].position;
        keys[1].flags = PR_KEY_LINEAR;
        PR_AnimateEntity(e, time);
        PR_Vector3 linear = e->states[0].position;
        EXPECT_NEAR(hermite.x, linear.x, 1e-4f) << time;
        EXPECT_NEAR(hermite.z, linear.z, 1e-4f) << time;
        EXPECT_NEAR(linear.y, time * 2 - 1, 1e-4f) << time; // minus the pivot
    }
    PR_FreeEntity(e);
}

// The first key has no predecessor and takes the plain difference to the next one as its tangent;
// the middle key takes half the difference between its two neighbours. The result is 6.25, where
// linear interpolation would give 5.
TEST_F(EntityTest, HermiteUsesTheNeighbouringKeysForTangents) {
    TestObject o(1);
    PR_VectorKey keys[3] = {Key(0, 0, 0, 0), Key(10, 10, 0, 0), Key(20, 0, 0, 0)};
    o.Segment(0).positionKeys = keys;
    o.Segment(0).positionKeyCount = 3;
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);
    PR_AnimateEntity(e, 5);
    // t = 0.5: h = (0.5, 0.5, 0.125, -0.125); T0 = 10, T1 = (0 - 0) / 2 = 0.
    EXPECT_FLOAT_EQ(e->states[0].position.x, 5 + 0.125f * 10);
    PR_FreeEntity(e);
}

TEST_F(EntityTest, BlendFactorZeroReproducesTheStoredPose) {
    TestObject o(1);
    PR_Segment& s = o.Segment(0);
    PR_VectorKey positions[2] = {Key(0, 0, 0, 0), Key(10, 10, 10, 10)};
    PR_VectorKey scales[2] = {Key(0, 1, 1, 1), Key(10, 3, 3, 3)};
    PR_RotationKey rotations[2] = {};
    rotations[0].rotation = {0, 0, 0, 1};
    rotations[1].time = 10;
    rotations[1].rotation = {0, 0.70710678f, 0, 0.70710678f};
    s.positionKeys = positions;
    s.positionKeyCount = 2;
    s.scaleKeys = scales;
    s.scaleKeyCount = 2;
    s.rotationKeys = rotations;
    s.rotationKeyCount = 2;
    s.pivot = {0.5f, 0, 0};
    o.object.animationLength = 10;
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);

    PR_Quaternion q = {0.3f, 0.1f, 0.2f, 0.927362f};
    PR_Vector3 p = {7, 8, 9}, sc = {2, 2, 4};
    PR_Quaternion qOut{};
    PR_Vector3 pOut{}, sOut{};
    PR_AnimateEntityBlendTracked(e, 4, &q, &p, &sc, 0, 1, &qOut, &pOut, &sOut);
    // Compared byte for byte: at factor 0 the stored quaternion must come back unchanged, without
    // rounding from interpolation or normalising.
    EXPECT_EQ(std::memcmp(&qOut, &q, sizeof q), 0);
    EXPECT_EQ(pOut.x, 7);
    // The tracked output holds the position before the pivot is subtracted, while the segment
    // state holds it afterwards: 7 against 6.5. Feeding the output back as the next stored pose
    // therefore does not subtract the pivot twice.
    EXPECT_EQ(e->states[0].position.x, 7 - 0.5f);
    EXPECT_EQ(e->states[0].position.z, 9);
    EXPECT_EQ(e->states[0].scale.z, 4);

    // Factor 1 gives the animation's pose; the store form hands it out.
    PR_Quaternion q2{};
    PR_Vector3 p2{}, s2{};
    PR_AnimateEntityStore(e, 5, &q2, &p2, &s2);
    // Also free of the pivot: halfway from 0 to 10 is 5, although the segment state would hold
    // 4.5.
    EXPECT_FLOAT_EQ(p2.x, 5);
    PR_AnimateEntityBlendTracked(e, 5, &q, &p, &sc, 1, 1, &qOut, &pOut, &sOut);
    EXPECT_NEAR(qOut.y, q2.y, 1e-6f);
    EXPECT_FLOAT_EQ(pOut.y, 5);
    EXPECT_FLOAT_EQ(sOut.x, s2.x);
    PR_FreeEntity(e);
}

TEST_F(EntityTest, AccumulatedRotationsAndEntityRotation) {
    TestObject o(1);
    PR_RotationKey keys[2] = {};
    const float h = 0.70710678f;
    // Each rotation key is relative to the one before it, so two equal quarter turns about y add
    // up to a half turn, whose quaternion has y = 1 and w = 0.
    keys[0].rotation = {0, h, 0, h};
    keys[1].time = 10;
    keys[1].rotation = {0, h, 0, h};
    o.Segment(0).rotationKeys = keys;
    o.Segment(0).rotationKeyCount = 2;
    o.object.animationLength = 10;
    PR_Entity* e = PR_CreateEntity(&o.object, nullptr);
    // Creating the entity writes the running products into the caller's own key array, so the keys
    // must be writable.
    EXPECT_NEAR(keys[1].accumulated.y, 1, 1e-5f); // two quarter turns
    EXPECT_NEAR(keys[1].accumulated.w, 0, 1e-5f);
    // Products are rebuilt from the relative rotations; multiplying into the accumulated values
    // again would turn the key further on each call.
    PRKF_BuildRotMatrix(e); // idempotent
    EXPECT_NEAR(keys[1].accumulated.y, 1, 1e-5f);

    EXPECT_EQ(e->countdown, 0);
    PR_RotateEntity(e, 0, 90, 0);
    // A call that finds the countdown at 0 sets it to 2000; later calls take one off.
    EXPECT_EQ(e->countdown, 2000);
    PR_RotateEntity(e, 0, 90, 0);
    EXPECT_EQ(e->countdown, 1999);
    // Two 90 degree turns about y compose to 180, which negates the x and z axes. The angles are
    // summed separately, in degrees.
    EXPECT_NEAR(e->rotation.m[0][0], -1, 1e-5f);
    EXPECT_NEAR(e->rotation.m[2][2], -1, 1e-5f);
    EXPECT_EQ(e->angles.y, 180);

    e->flags = PR_ENTITY_FROZEN | PR_ENTITY_CHANGED;
    PR_TransformEntity(e);
    // A frozen entity is not transformed, so its change mark stays set and the pending change is
    // not lost.
    EXPECT_TRUE(e->flags & PR_ENTITY_CHANGED);
    PR_ScaleEntity(e, 2, 3, 4);
    EXPECT_EQ(e->scale.y, 3);
    PR_FreeEntity(e);
}

} // namespace
