// The material table: adding, finding by key and context, the pass callback.
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <gtest/gtest.h>

namespace {

struct MaterialTableTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(R0MaterialTableStart(3), 0); }
    void TearDown() override { R0MaterialTableStop(); }
};

TEST_F(MaterialTableTest, FindsByKeyInContextZeroOrTheCurrentHeap) {
    uint8_t heap = R0MemGetCurrentHeap();
    uint8_t other = uint8_t(heap == 1 ? 2 : 1);
    EXPECT_EQ(R0MaterialAdd("Grass", other), 0);
    EXPECT_EQ(R0MaterialAdd("Grass", 0), 1);
    EXPECT_EQ(R0MaterialAdd("Stone", heap), 2);
    EXPECT_EQ(R0MaterialAdd("Full", 0), -4);

    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Grass")), 1);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Stone")), 2);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("grass")), -14);
    EXPECT_EQ(R0MaterialAt(1)->nextPassIndex, -1);
    EXPECT_EQ(R0MaterialAt(3), nullptr);
    EXPECT_EQ(R0MaterialAt(-1), nullptr);
}

TEST_F(MaterialTableTest, PassCallbackSkipsKindTenOnly) {
    PR_Material* m = R0MaterialAt(R0MaterialAdd("Water", 0));
    EXPECT_EQ(R0MaterialPassCallback(m), 0);
    m->kind = R0_MATERIAL_SKIPPED;
    EXPECT_EQ(R0MaterialPassCallback(m), 1);
}

TEST(MaterialSkinTest, CurrentSkinAndBonesAreTheRenderingLayersState) {
    PR_Segment* bones = reinterpret_cast<PR_Segment*>(&R0Materials);
    R0CurrentBoneSegments = bones;
    EXPECT_EQ(PR_State.segments.currentBones, bones);
    R0CurrentBoneSegments = nullptr;
    EXPECT_EQ(R0CurrentSkin, PR_State.segments.currentSkin);
}

} // namespace
