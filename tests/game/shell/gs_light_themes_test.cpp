/*
 * Tests light themes: text files whose first line is an ambient colour and whose further lines
 * each describe one light row. The fixture builds such text from RowText, writes it into a sandbox
 * folder and lets LoadLightTheme fill the global rows, which pass their values on to the scene
 * lights and so to the renderer's lights. Other tests change a row by hand and call the effect
 * procedures directly, which find their row through the light they are given. The rows refer to
 * lights that the fixture owns, so a reset of the globals has to be followed by binding them
 * again.
 */
#include "game/shell/gs_light_themes.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_lights.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/render/pr_light.h"
#include "engine/scene/ob_light.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"
#include "game/shell/gs_globals.h"
#include "tests/support/gr_channels.h"
#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every field of a row as the light editor writes it.
struct RowText {
    int on = 1;
    float position[3] = {1, 2, 3};
    float intensity = 0.25f;
    float falloff = 40;
    float colour[3] = {0.5f, 0.25f, 0.125f};
    float facing[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    int point = 1;
    int effects = 5;
    int strobePeriod = 300;
    float rotateX = 0.5f, rotateY = -0.75f;
    float pulseStep = 0.0625f;
    float cycleA[3] = {1, 0, 0};
    float cycleB[3] = {0, 0, 1};
    float cycleStep = 0.125f;
};

std::string Vec(const float* v) {
    char text[96];
    std::snprintf(text, sizeof text, "[%f, %f, %f]", double(v[0]), double(v[1]), double(v[2]));
    return text;
}
std::string Num(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

std::string WriteTheme(const float ambient[3], const std::vector<RowText>& rows) {
    std::string text = Vec(ambient) + "\n";
    for (const RowText& r : rows) {
        // The field order is the file format: sixteen fields parted by fifteen tabs, with a line
        // feed after the last. Moving one here would shift what the loader reads into the fields.
        text += std::to_string(r.on) + "\t" + Vec(r.position) + "\t" + Num(r.intensity) + "\t" +
                Num(r.falloff) + "\t" + Vec(r.colour) + "\t" + Vec(r.facing) + "\t" + Vec(r.up) +
                "\t" + std::to_string(r.point) + "\t" + std::to_string(r.effects) + "\t" +
                std::to_string(r.strobePeriod) + "\t" + Num(r.rotateX) + "\t" + Num(r.rotateY) +
                "\t" + Num(r.pulseStep) + "\t" + Vec(r.cycleA) + "\t" + Vec(r.cycleB) + "\t" +
                Num(r.cycleStep) + "\n";
    }
    return text;
}

void ExpectVec(const float* actual, const float* expected, uint32_t n = 3) {
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

class LightThemesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        box.Tree().WriteFile("work/.keep", "");
        R0LocSetCurrentDirFolder(box.Tree().At("work"));
        GsResetGlobals();
        HostClockReset();
        R0ClockReset();
        EvEventManager::Tick(EV_CLOCK_RESTART_MS);
        R0LightsInit();
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
            lights.push_back(std::make_unique<ObLight>());
            GsLightRows[i].light.Set(lights.back().get());
        }
    }
    void TearDown() override {
        // Roughly the reverse of SetUp: the rows let go first, then the lights are destroyed while
        // the renderer's light table still exists, and then that table is shut down.
        GsResetGlobals();
        lights.clear();
        R0LightsShutdown();
        HostClockReset();
    }

    void Write(const std::string& text) { box.Tree().WriteFile("work/theme.txt", text); }
    static void Load() { LoadLightTheme(UtString("theme.txt")); }
    static void Frame(uint32_t ms = 16) {
        // The host clock counts microseconds, so the default 16 ms become 16000; the tick then
        // lets the engine take the new time over.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }
    // The light field counts from 1 while the array counts from 0: value 3 is entry 2. The light
    // must exist and hold a renderer light.
    const PR_Light& Renderer(uint32_t row) const { return R0Lights.lights[lights[row]->light - 1]; }

    LocationSandbox box;
    GrManagerScope graphics;
    std::vector<std::unique_ptr<ObLight>> lights;
};

} // namespace

TEST_F(LightThemesTest, AThemeInTheWritersFormSetsEveryFieldOfEveryRow) {
    const float ambient[3] = {0.2f, 0.3f, 0.4f};
    std::vector<RowText> rows(LIGHT_THEME_ROW_COUNT);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        RowText& r = rows[i];
        // Each row gets its own multiple, so values landing in a neighbouring row are noticed: row
        // 0 has falloff 5 and row 1 has 10.
        const float k = float(i + 1);
        r.on = int(i % 2);
        r.position[0] = 10 * k;
        r.intensity = 0.1f * k;
        r.falloff = 5 * k;
        r.colour[1] = 0.1f * k;
        r.point = int(i % 2);
        r.effects = int(i);
        r.strobePeriod = int(100 * k);
        r.rotateX = k;
        r.rotateY = -k;
        r.pulseStep = 0.01f * k;
        r.cycleA[2] = 0.05f * k;
        r.cycleB[0] = 0.07f * k;
        r.cycleStep = 0.02f * k;
    }
    Write(WriteTheme(ambient, rows));
    Load();

    ExpectVec(LightThemeAmbient, ambient);
    EXPECT_FLOAT_EQ(LightThemeAmbient[3], 1.0f);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const RowText& r = rows[i];
        const LightThemeRow& row = GsLightRows[i];
        EXPECT_EQ(row.on, r.on != 0);
        ExpectVec(row.position, r.position);
        EXPECT_FLOAT_EQ(row.intensity, r.intensity);
        EXPECT_FLOAT_EQ(row.falloff, r.falloff);
        ExpectVec(row.colour, r.colour);
        EXPECT_FLOAT_EQ(row.colour[3], 0.0f); // alpha is not in the file
        ExpectVec(row.facing, r.facing);
        ExpectVec(row.up, r.up);
        EXPECT_EQ(row.point, uint32_t(r.point));
        EXPECT_EQ(row.effects, uint32_t(r.effects));
        EXPECT_EQ(row.strobePeriod, uint32_t(r.strobePeriod));
        EXPECT_FLOAT_EQ(row.rotateX, r.rotateX);
        EXPECT_FLOAT_EQ(row.rotateY, r.rotateY);
        EXPECT_FLOAT_EQ(row.pulseStep, r.pulseStep);
        ExpectVec(row.cycleA, r.cycleA);
        ExpectVec(row.cycleB, r.cycleB);
        EXPECT_FLOAT_EQ(row.cycleStep, r.cycleStep);
        EXPECT_FLOAT_EQ(row.pulseValue, r.intensity);

        // The light takes the row.
        const ObLight& light = *lights[i];
        const PR_Light& lit = Renderer(i);
        EXPECT_EQ(light.IsOn(), r.on != 0);
        EXPECT_EQ(lit.type, r.point != 0 ? PR_LIGHT_POINT : PR_LIGHT_DIRECTIONAL);
        EXPECT_FLOAT_EQ(lit.falloff, r.falloff);
        // Intensity is turned round on its way to the renderer and stored divided by 1024: row 0
        // with 0.1 gives 1 - 0.1 = 0.9, row 6 with 0.7 gives 0.3.
        EXPECT_FLOAT_EQ(lit.strength1024 * 1024.0f, 1.0f - r.intensity);
        EXPECT_FLOAT_EQ(lit.colour.y, r.colour[1]);
        const MpVector3D at = lights[i]->GetPositionVec(2);
        EXPECT_FLOAT_EQ(at.x, r.position[0]);
        // Row 0 has effects 0 and still gets the behaviour list, so the list does not depend on
        // the effect bits.
        EXPECT_EQ(light.behaviours, LightThemeBehaviours);
    }
}

TEST_F(LightThemesTest, ShortOrBrokenTextsKeepTheFieldsTheyDoNotReach) {
    const float ambient[3] = {0.5f, 0.5f, 0.5f};
    const std::string full = WriteTheme(ambient, std::vector<RowText>(LIGHT_THEME_ROW_COUNT));
    struct Case {
        const char* what;
        std::string text;
        bool ambientRead;
        uint32_t rowsRead;    // rows whose every field was read
        float rowOnePosition; // position x of the row after them, 9 when untouched
    };
    // The inner find ends the ambient line, the outer one the first row, and + 1 keeps its line
    // feed, so the text is the colour and one whole row.
    const std::string firstRow = full.substr(0, full.find('\n', full.find('\n') + 1) + 1);
    const Case cases[] = {
        {"empty", "", false, 0, 9},
        {"ambient without line feed", "[0.5, 0.5, 0.5]", true, 0, 9},
        {"the ambient line only", "[0.5, 0.5, 0.5]\n", true, 0, 9},
        {"one row, then a row cut after its position", firstRow + "1\t[7, 8, 9]", true, 1, 7},
        {"a field that does not scan", firstRow + "1\t[seven, 8, 9]\t0.25\n", true, 1, 9},
        {"no tabs at all", "[0.5, 0.5, 0.5]\n1 [7, 8, 9] 0.25\n", true, 0, 9},
        {"all seven rows", full, true, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset first, marks second: 9, 99 and 0.5 differ from what the text holds (1, 40 and
        // 0.125), so a field that still has its mark was not read.
        GsResetGlobals();
        for (LightThemeRow& row : GsLightRows) {
            row.position[0] = 9;
            row.falloff = 99;
            row.cycleStep = 0.5f;
        }
        // The reset drops the lights from the rows, and the loader skips a row without one, so
        // they are bound again for each case.
        for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i)
            GsLightRows[i].light.Set(lights[i].get());
        Write(c.text);
        Load();
        EXPECT_FLOAT_EQ(LightThemeAmbient[0], c.ambientRead ? 0.5f : 0.0f);
        for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
            SCOPED_TRACE(i);
            const bool read = i < c.rowsRead;
            EXPECT_FLOAT_EQ(GsLightRows[i].falloff, read ? 40.0f : 99.0f);
            EXPECT_FLOAT_EQ(GsLightRows[i].cycleStep, read ? 0.125f : 0.5f);
            // The first row not read whole may still be partly filled. In the cut case its
            // position x becomes 7 while falloff stays 99, because fields are stored one after
            // another.
            if (i == c.rowsRead) {
                EXPECT_FLOAT_EQ(GsLightRows[i].position[0], c.rowOnePosition);
            } else if (!read) {
                EXPECT_FLOAT_EQ(GsLightRows[i].position[0], 9.0f);
            }
        }
    }
}

TEST_F(LightThemesTest, LongFilesAreReadOnlyToTheirFirst2048Bytes) {
    for (uint32_t size : {2048u, 2049u, 5000u}) {
        SCOPED_TRACE(size);
        GsResetGlobals();
        for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i)
            GsLightRows[i].light.Set(lights[i].get());
        // No line feed anywhere: one long number after the ambient colour.
        std::string text = "[0.25, 0.5, 0.75]" + std::string(size - 17, '7');
        // The bracketed colour takes 17 characters, so the text is exactly size bytes long: at the
        // limit, one past it and well past it.
        Write(text);
        Load();
        EXPECT_FLOAT_EQ(LightThemeAmbient[2], 0.75f);
        EXPECT_FLOAT_EQ(GsLightRows[0].falloff, 0.0f); // nothing after the ambient
    }
}

TEST_F(LightThemesTest, AMissingFileSwitchesTheLightsOffWhiteInPlace) {
    for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
        // Positions that differ by row prove where the loader takes them from: after the load row
        // 5 has x = 5, which came from the light and not from a file.
        lights[i]->SetPosition(MpVector3D(float(i), 4, 5), 2);
        lights[i]->SetOn(true);
    }
    GsLightRows[3].light.Clear(); // a row without light is skipped
    LoadLightTheme(UtString("missing.txt"));
    for (uint32_t i = 0; i < LIGHT_THEME_ROW_COUNT; ++i) {
        SCOPED_TRACE(i);
        const LightThemeRow& row = GsLightRows[i];
        if (i == 3) {
            EXPECT_TRUE(lights[i]->IsOn());
            EXPECT_FLOAT_EQ(row.colour[0], 0.0f);
            continue;
        }
        EXPECT_FALSE(lights[i]->IsOn());
        EXPECT_FALSE(row.on);
        const float white[4] = {1, 1, 1, 1};
        ExpectVec(row.colour, white, 4);
        EXPECT_FLOAT_EQ(Renderer(i).colour.x, 1.0f);
        EXPECT_FLOAT_EQ(row.position[0], float(i));
        EXPECT_FLOAT_EQ(lights[i]->GetPositionVec(2).x, float(i));
        EXPECT_FLOAT_EQ(lights[i]->GetPositionVec(2).z, 5.0f);
    }
}

TEST_F(LightThemesTest, EffectsPlayFrameByFrame) {
    LightThemeRow& row = GsLightRows[0];
    ObLight* light = lights[0].get();

    // A strobe period of 0 switches every frame.
    row.effects = LIGHT_EFFECT_STROBE;
    row.strobePeriod = 0;
    std::vector<bool> states;
    for (int i = 0; i < 4; ++i) {
        Frame();
        EXPECT_EQ(LightStrobeProc(light, 0), 1101);
        states.push_back(light->IsOn());
    }
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
    // A period holds the switch until it is past.
    row.strobePeriod = 100;
    Frame();
    // This call sets the point the period counts from. 100 ms after it the state holds, since the
    // period must be exceeded, and at 101 ms it switches.
    LightStrobeProc(light, 0);
    const bool after = light->IsOn();
    Frame(100);
    LightStrobeProc(light, 0);
    EXPECT_EQ(light->IsOn(), after);
    Frame(1);
    LightStrobeProc(light, 0);
    EXPECT_NE(light->IsOn(), after);

    // Turning by the frame's seconds: half a second at pi about y is a
    // quarter turn, and nothing about x.
    row.effects = LIGHT_EFFECT_ROTATE;
    row.rotateX = 0.0f;
    row.rotateY = 3.14159265f;
    const MpVector3D before = light->GetOrientationAtVec();
    // With unit length checked, the dot product below is the cosine of the turn: pi * 0.5 s = pi /
    // 2, whose cosine is 0.
    ASSERT_NEAR(before.x * before.x + before.y * before.y + before.z * before.z, 1.0f, 1e-4);
    Frame(500);
    EXPECT_EQ(LightRotateProc(light, 0), 1101);
    const MpVector3D turned = light->GetOrientationAtVec();
    EXPECT_NEAR(before.x * turned.x + before.y * turned.y + before.z * turned.z, 0.0f, 1e-4);
    EXPECT_NEAR(turned.y, before.y, 1e-4);

    // A pulse step of 0 holds strength 1.0 - intensity; otherwise it runs
    // between the intensity and 1.0.
    row.effects = LIGHT_EFFECT_PULSE;
    row.intensity = 0.25f;
    row.pulseValue = 0.25f;
    row.pulseStep = 0.0f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LightPulseProc(light, 0), 1101);
        EXPECT_FLOAT_EQ(Renderer(0).strength1024 * 1024.0f, 0.75f);
    }
    row.pulseStep = 0.375f;
    std::vector<float> pulse;
    // There is no Frame between these calls: the pulse moves by its step per call and does not
    // need time to pass.
    for (int i = 0; i < 6; ++i) {
        LightPulseProc(light, 0);
        pulse.push_back(row.pulseValue);
    }
    // From 0.25 two steps of 0.375 reach 1.0, where the direction turns, and two more return to
    // 0.25. These fractions are exact in binary, so the vectors can be compared for equality.
    EXPECT_EQ(pulse, (std::vector<float>{0.625f, 1.0f, 0.625f, 0.25f, 0.625f, 1.0f}));

    // A cycle moves toward its target by the step and turns at it; with
    // equal colours it stops on that colour.
    row.cycleStep = 0.5f;
    const float red[4] = {1, 0, 0, 0};
    std::copy(red, red + 4, row.cycleA);
    std::copy(red, red + 4, row.cycleB);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(LightColorCycleProc(light, 0), 1101);
    ExpectVec(row.cycleColour, red, 4);
    EXPECT_FLOAT_EQ(Renderer(0).colour.x, 1.0f);
    EXPECT_FLOAT_EQ(Renderer(0).colour.y, 0.0f);
    const float blue[4] = {0, 0, 1, 0};
    std::copy(blue, blue + 4, row.cycleB);
    std::vector<float> reds;
    for (int i = 0; i < 5; ++i) {
        LightColorCycleProc(light, 0);
        reds.push_back(row.cycleColour[0]);
    }
    // Red starts at its target and the first call leaves it at 1.0; then it drops by 0.5 a call to
    // 0, turns there and climbs back.
    EXPECT_EQ(reds, (std::vector<float>{1.0f, 0.5f, 0.0f, 0.5f, 1.0f}));
}

TEST_F(LightThemesTest, ProceduresSkipLightsOfNoRow) {
    for (LightThemeRow& row : GsLightRows) {
        // A strobe would switch the light on and a rotation would turn it, if a procedure took a
        // row that is not the object's own.
        row.effects = LIGHT_EFFECT_STROBE | LIGHT_EFFECT_ROTATE | LIGHT_EFFECT_PULSE;
        row.cycleStep = 1.0f;
        row.rotateX = 1.0f;
    }
    ObLight stranger;
    GsLightRows[1].light.Clear();
    const MpVector3D before = lights[1]->GetOrientationAtVec();
    // A light in no row, a light whose row was cleared, and null. The casts give the list one
    // type, which the loop needs.
    for (ObBase* object : {static_cast<ObBase*>(&stranger), static_cast<ObBase*>(lights[1].get()),
                           static_cast<ObBase*>(nullptr)}) {
        Frame();
        EXPECT_EQ(LightStrobeProc(object, 0), 1101);
        EXPECT_EQ(LightRotateProc(object, 0), 1101);
        EXPECT_EQ(LightPulseProc(object, 0), 1101);
        EXPECT_EQ(LightColorCycleProc(object, 0), 1101);
    }
    EXPECT_FALSE(stranger.IsOn());
    EXPECT_FALSE(lights[1]->IsOn());
    EXPECT_FLOAT_EQ(lights[1]->GetOrientationAtVec().y, before.y);
    EXPECT_FLOAT_EQ(GsLightRows[1].cycleColour[0], 0.0f);

    // A row whose light is gone: the loader and the procedures pass it by.
    lights[2].reset();
    EXPECT_EQ(GsLightRows[2].light.Get(), nullptr);
    LoadLightTheme(UtString("missing.txt"));
    // A missing file turns rows white, so a colour still at 0 shows that this row was passed over.
    EXPECT_FLOAT_EQ(GsLightRows[2].colour[0], 0.0f);
}
