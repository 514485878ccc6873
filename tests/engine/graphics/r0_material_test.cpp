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

TEST_F(MaterialTableTest, StoppingOnALevelHeapDropsOnlyThatHeapsMaterials) {
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    ASSERT_EQ(R0MaterialAdd("Sky", 0), 0);
    ASSERT_EQ(R0MaterialAdd("Tree", 1), 1);
    ASSERT_EQ(R0MaterialAdd("Rock", 2), 2);
    auto stopOn = [&](R0HeapIndex level) {
        R0MemSetCurrentHeap(level);
        R0MaterialTableStop();
        R0MemSetCurrentHeap(heap);
    };
    auto findOn = [&](R0HeapIndex level, const char* name) {
        R0MemSetCurrentHeap(level);
        const int32_t found = R0MaterialFind(UtDictKeyFromName(name));
        R0MemSetCurrentHeap(heap);
        return found;
    };
    stopOn(1);
    EXPECT_EQ(R0Materials.count, 3); // the hole stays: Rock keeps its index
    EXPECT_EQ(findOn(1, "Tree"), -14);
    EXPECT_EQ(findOn(1, "Sky"), 0);
    EXPECT_EQ(findOn(2, "Rock"), 2);
    EXPECT_EQ(findOn(1, ""), -14); // a dropped entry matches nothing
    stopOn(2);
    EXPECT_EQ(R0Materials.count, 1); // dropped entries at the end are given back
    EXPECT_EQ(R0MaterialAdd("Leaf", 1), 1);
    stopOn(0);
    EXPECT_EQ(R0Materials.entries, nullptr);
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
