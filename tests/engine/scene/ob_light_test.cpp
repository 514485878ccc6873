// Light objects: the record's settings reaching the renderer's light, the
// switch with the eight-light registry and the disabled-lights setting,
// the light following moves only, and the light given back at the end.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_lights.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/rs_object_res.h"
#include "engine/render/pr_light.h"
#include "engine/scene/ob_light.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The class data of a light record, the built-in record's values first.
struct LightRecord {
    uint8_t data[128] = {};
    LightRecord() { RsObjResIntGet(RS_OBJ_LIGHT)->InitDefaults(data); }
    LightRecord& Flags(uint16_t v) {
        std::memcpy(data, &v, 2);
        return *this;
    }
    LightRecord& U32(uint32_t at, uint32_t v) {
        std::memcpy(data + at, &v, 4);
        return *this;
    }
    LightRecord& F32(uint32_t at, float v) {
        std::memcpy(data + at, &v, 4);
        return *this;
    }
};

std::unique_ptr<ObLight> Make(const LightRecord& record) {
    return std::make_unique<ObLight>(RS_BUILTIN_LIGHT_ID, nullptr, record.data, nullptr, nullptr);
}

const PR_Light& Renderer(const ObLight& light) {
    return R0Lights.lights[light.light - 1];
}

class ObLightTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        R0LightsInit();
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    }
    void TearDown() override {
        R0ConfigResetDefaults();
        R0LightsShutdown();
        SceneTest::TearDown();
    }
    GrManagerScope graphics;
};

TEST_F(ObLightTest, TheRecordSetsUpASwitchedOnRegisteredLight) {
    LightRecord record;
    record.Flags(OB_LIGHT_RECORD_ON | OB_LIGHT_RECORD_SHADOW)
        .U32(OB_LIGHT_TYPE_AT, 1)
        .F32(OB_LIGHT_RANGE_AT, 250)
        .F32(OB_LIGHT_COLOR_AT, 0.5f)
        .F32(OB_LIGHT_COLOR_AT + 8, 0.25f);
    std::unique_ptr<ObLight> light = Make(record);
    ASSERT_EQ(light->light, 1u);
    EXPECT_TRUE(light->IsOn());
    EXPECT_NE(light->flags & OB_FLAG_SHADOW_LIGHT, 0u);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 1);
    const PR_Light& lit = Renderer(*light);
    EXPECT_EQ(lit.on, 1);
    EXPECT_EQ(lit.type, 1);
    EXPECT_FLOAT_EQ(lit.falloff, 250);
    EXPECT_FLOAT_EQ(lit.colour.x, 0.5f);
    EXPECT_FLOAT_EQ(lit.colour.z, 0.25f);

    light.reset(); // off, unregistered and free again
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 0);
    EXPECT_EQ(R0Lights.lights[0].on, 0);
    EXPECT_EQ(R0LightCreate(), 1);
}

TEST_F(ObLightTest, TheSwitchRegistersOnceAndAtMostEightLights) {
    std::vector<std::unique_ptr<ObLight>> lights;
    for (int i = 0; i < 9; ++i)
        lights.push_back(Make(LightRecord()));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lights[size_t(i)]->SetOn(true), 0) << i;
    EXPECT_EQ(lights[0]->SetOn(true), 0); // already on: registered once
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 8);

    // The ninth is lit in the renderer but the manager does not take it.
    ObLight& ninth = *lights[8];
    EXPECT_EQ(ninth.SetOn(true), -6);
    EXPECT_EQ(Renderer(ninth).on, 1);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 8);
    EXPECT_EQ(ninth.SetOn(false), -5); // it was never registered
    EXPECT_EQ(ninth.SetOn(false), 0);  // already off
    EXPECT_EQ(lights[0]->SetOn(false), 0);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 7);
    lights.clear();
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 0);
}

TEST_F(ObLightTest, DisabledLightsNeverSwitchOn) {
    R0GetSystemConfig()->flags |= R0_CONFIG_DISABLE_LIGHTS;
    LightRecord record;
    record.Flags(OB_LIGHT_RECORD_ON).U32(OB_LIGHT_TYPE_AT, 2);
    std::unique_ptr<ObLight> light = Make(record);
    ASSERT_NE(light->light, 0u);
    EXPECT_FALSE(light->IsOn());
    EXPECT_EQ(Renderer(*light).on, 0);
    EXPECT_EQ(Renderer(*light).type, 0); // the set-up ended at the switch
    EXPECT_EQ(light->SetOn(true), OB_ERR_NO_LIGHT);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 0);
}

TEST_F(ObLightTest, WithoutALightNumberEveryOperationFails) {
    std::vector<int32_t> taken;
    for (int i = 0; i < R0_LIGHT_COUNT; ++i)
        taken.push_back(R0LightCreate());
    std::unique_ptr<ObLight> light = Make(LightRecord().Flags(OB_LIGHT_RECORD_ON));
    EXPECT_EQ(light->light, 0u);
    const float white[3] = {1, 1, 1};
    for (int32_t result :
         {light->SetOn(true), light->SetType(1), light->SetRange(5), light->SetStrength(2),
          light->SetColor(white), light->SetModeFlag(true), light->Update(0)})
        EXPECT_EQ(result, OB_ERR_NO_LIGHT);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 0);
    for (int32_t n : taken)
        R0LightDestroy(n);
}

TEST_F(ObLightTest, TheLightFollowsOnlyMovesAndPlacements) {
    // A point light (a directional one takes its negated direction as its
    // position).
    std::unique_ptr<ObLight> light = Make(LightRecord().U32(OB_LIGHT_TYPE_AT, 1));
    ASSERT_EQ(light->SetPositionXYZ(1, 2, 3, OB_SPACE_WORLD), 0);
    ASSERT_EQ(light->Update(0), 0);
    const PR_Light& lit = Renderer(*light);
    EXPECT_FLOAT_EQ(lit.position.x, 1);
    EXPECT_FLOAT_EQ(lit.position.z, 3);

    // Still: the renderer's light is left as it is.
    R0LightSetPosition(int32_t(light->light), std::array<float, 3>{9, 9, 9}.data());
    ASSERT_EQ(light->Update(0), 0);
    ASSERT_EQ(light->Update(0), 0);
    EXPECT_FLOAT_EQ(lit.position.x, 9);

    ASSERT_EQ(light->MoveByXYZ(1, 0, 0, OB_SPACE_WORLD), 0);
    ASSERT_EQ(light->Update(0), 0);
    EXPECT_FLOAT_EQ(lit.position.x, 2);
}

} // namespace
