// The scene lights handed out by number.
#include "engine/graphics/r0_lights.h"

#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_state.h"

#include <gtest/gtest.h>

namespace {

// Drives the numbered light calls and compares the table entries they change with what was passed
// in. Each test starts with the renderer hooks installed and heap 0 current before the lights are
// created, and ends with a shutdown on heap 0. Callers count lights from 1 while the table counts
// from 0, so Light reads entry n - 1, without a bounds check. The later tests follow lights into
// the scene list and through a shutdown on a level heap.
class LightsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        R0GraphicsInstallRendererHooks();
        R0MemSetCurrentHeap(0);
        R0LightsInit();
    }
    void TearDown() override {
        // Shutdown acts on the current heap. If a test stopped with a level heap current, only
        // that heap's lights would go and the list would stay.
        R0MemSetCurrentHeap(0);
        R0LightsShutdown();
    }
    static const PR_Light& Light(int32_t n) { return R0Lights.lights[n - 1]; }
};

TEST_F(LightsTest, SixteenLightsAreHandedOutByNumber) {
    EXPECT_TRUE(R0LightsStarted());
    ASSERT_EQ(R0Lights.capacity, R0_LIGHT_COUNT);
    ASSERT_EQ(PR_State.lights.scene.capacity, R0_LIGHT_COUNT);
    for (int32_t n = 1; n <= 16; ++n)
        EXPECT_EQ(R0LightCreate(), n);
    EXPECT_EQ(R0LightCreate(), 0); // the 17th

    // A light given back is reset for its next holder.
    const float red[3] = {1, 0, 0};
    R0LightSetColor(5, red);
    R0LightSetStrength(5, 3);
    R0LightSetOn(5, 1);
    R0LightDestroy(5);
    EXPECT_EQ(Light(5).type, PR_LIGHT_FREE);
    EXPECT_EQ(Light(5).on, 0);
    // Number 5 is the one free slot among the sixteen, so it has to come back.
    EXPECT_EQ(R0LightCreate(), 5);
    const PR_Light& light = Light(5);
    EXPECT_EQ(light.type, PR_LIGHT_DIRECTIONAL);
    // Red had 0 in this channel; 1 shows that the colour was reset.
    EXPECT_EQ(light.colour.y, 1.0f);
    EXPECT_EQ(light.falloff, 1.0f);
    // The field holds the strength divided by 1024, so the strength 3 set earlier would give 3
    // here.
    EXPECT_EQ(light.strength1024 * 1024.0f, 1.0f);
    EXPECT_FLOAT_EQ(light.attenuation[1], 0.0027f);
    EXPECT_EQ(light.on, 0);

    // Numbers outside 1 to 16 change nothing.
    R0LightDestroy(0);
    R0LightDestroy(17);
    R0LightSetOn(-3, 1);
    // Every light is in use again, so 0 shows that neither bad destroy freed one.
    EXPECT_EQ(R0LightCreate(), 0);
}

TEST_F(LightsTest, SettersReachTheLayersLight) {
    const int32_t n = R0LightCreate();
    struct TypeCase {
        int32_t engine, layer;
    };
    // Types 1 and 2 have their own kinds; 0 and the unknown values 3 and -1 end up directional.
    for (const TypeCase& c : {TypeCase{1, PR_LIGHT_POINT}, TypeCase{2, PR_LIGHT_SPOT},
                              TypeCase{0, PR_LIGHT_DIRECTIONAL}, TypeCase{3, PR_LIGHT_DIRECTIONAL},
                              TypeCase{-1, PR_LIGHT_DIRECTIONAL}}) {
        R0LightSetType(n, c.engine);
        EXPECT_EQ(Light(n).type, c.layer) << c.engine;
    }
    struct RangeCase {
        float value, falloff;
    };
    // Zero, a tiny range and a negative one become 10000, while 0.5 is kept.
    for (const RangeCase& c : {RangeCase{0, 10000}, RangeCase{0.00001f, 10000},
                               RangeCase{-5, 10000}, RangeCase{0.5f, 0.5f}}) {
        R0LightSetRange(n, c.value);
        EXPECT_EQ(Light(n).falloff, c.falloff) << c.value;
    }
    R0LightSetOn(n, 2); // only 1 is on
    EXPECT_EQ(Light(n).on, 0);
    R0LightSetOn(n, 1);
    EXPECT_EQ(Light(n).on, 1);
    const float second[3] = {0.1f, 0.2f, 0.3f};
    R0LightSetColor2(n, second);
    EXPECT_EQ(Light(n).specular.z, 0.3f);
    R0LightSetType(n, 2); // only a spot light has a cone
    R0LightSetCone(n, 0.25f, 0.5f);
    EXPECT_EQ(Light(n).cone[1], 0.5f);
}

TEST_F(LightsTest, ADirectionMovesADirectionalLightAndAimsTheOthers) {
    const int32_t n = R0LightCreate();
    const float at[3] = {1, 2, 3}, direction[3] = {0, -1, 0.5f};
    R0LightSetPosition(n, at);
    R0LightSetDirection(n, direction); // type 0: the negated direction
    EXPECT_EQ(Light(n).position.x, 0.0f);
    EXPECT_EQ(Light(n).position.y, 1.0f);
    EXPECT_EQ(Light(n).position.z, -0.5f);

    R0LightSetType(n, 2);
    // The position is set again because the directional call replaced it with the negated
    // direction.
    R0LightSetPosition(n, at);
    R0LightSetDirection(n, direction);
    EXPECT_EQ(Light(n).position.y, 2.0f);
    // The target is position plus direction: 1 + 0, 2 - 1 and 3 + 0.5.
    EXPECT_EQ(Light(n).target.x, 1.0f);
    EXPECT_EQ(Light(n).target.y, 1.0f);
    EXPECT_EQ(Light(n).target.z, 3.5f);
}

TEST_F(LightsTest, LitLightsInUseJoinTheScene) {
    const int32_t first = R0LightCreate();
    const int32_t second = R0LightCreate();
    const int32_t third = R0LightCreate();
    R0LightSetOn(first, 1);
    R0LightSetOn(third, 1);
    R0LightDestroy(first);
    (void)second;
    PR_State.lights.scene.used = 0;
    EXPECT_EQ(R0Lights.used, 3); // the layer takes the lights up to the last in use
    PR_AddLightsToScene(&R0Lights);
    // The free first light and the unlit second stay out; the third is in.
    EXPECT_EQ(PR_State.lights.scene.used, 1);
}

TEST_F(LightsTest, ALevelHeapFreesOnlyItsOwnLights) {
    const int32_t kept = R0LightCreate();
    R0MemSetCurrentHeap(1);
    const int32_t level = R0LightCreate();
    R0LightsShutdown();
    R0MemSetCurrentHeap(0);
    EXPECT_TRUE(R0LightsStarted());
    EXPECT_EQ(Light(kept).type, PR_LIGHT_DIRECTIONAL);
    EXPECT_EQ(Light(level).type, PR_LIGHT_FREE);
    // On heap 0 the list itself goes. TearDown shuts down once more after this, so a second
    // shutdown has to be harmless.
    R0LightsShutdown();
    EXPECT_FALSE(R0LightsStarted());
    EXPECT_EQ(R0Lights.lights, nullptr);
    EXPECT_EQ(PR_State.lights.scene.lights, nullptr);
    EXPECT_EQ(R0LightCreate(), 0);
    R0LightSetOn(1, 1); // no list: nothing happens
}

} // namespace
