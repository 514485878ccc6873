/*
 * Loads a light theme from a text file into the rows of GsLightRows, pushes the rows to their
 * lights and then animates those lights through behaviour procs. LoadLightTheme parses the ambient
 * colour and one line per row, and ApplyRow attaches LightThemeBehaviours to each light. From then
 * on the procs find their row again from the object they are called with, and keep their running
 * state in that row. Since the rows are shared, loading another theme changes what the running
 * effects do.
 */
#include "game/shell/gs_light_themes.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_results.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_globals.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kWorkingLocation = 0x40000000;
constexpr int32_t kWorldSpace = 2;
constexpr int32_t kPointLight = 1;
constexpr int32_t kDirectionalLight = 3;

// Gives null for a row whose object is missing or is not a light, so the cast is reached only
// after the class check.
ObLight* LightOf(const LightThemeRow& row) {
    ObBase* object = row.light.Get();
    return object != nullptr && object->GetClass() == OB_LIGHT ? static_cast<ObLight*>(object)
                                                               : nullptr;
}

// The theme's text with a cursor that never passes the end of what was read.
class ThemeText {
  public:
    // The text needs a terminating zero at text + length, because sscanf stops at that and knows
    // nothing of m_end.
    ThemeText(const char* text, uint32_t length) : m_at(text), m_end(text + length) {}

    // "[%f, %f, %f]" into out[0..2], only when all three scan.
    void Vector(float* out) {
        // Scanned into a temporary first, so a vector that breaks off after two numbers leaves out
        // unchanged.
        float v[3];
        if (m_at < m_end && std::sscanf(m_at, "[%f, %f, %f]", &v[0], &v[1], &v[2]) == 3) {
            out[0] = v[0];
            out[1] = v[1];
            out[2] = v[2];
        }
    }
    void Float(float* out) {
        float v;
        if (m_at < m_end && std::sscanf(m_at, "%f", &v) == 1)
            *out = v;
    }
    void Int(uint32_t* out) {
        int v;
        if (m_at < m_end && std::sscanf(m_at, "%d", &v) == 1)
            *out = uint32_t(v);
    }
    void Bool(bool* out) {
        // Starts from the present value, so a failed scan keeps the flag as it was.
        uint32_t v = *out ? 1 : 0;
        Int(&v);
        *out = v != 0;
    }
    // To the character after the next c, or to the end when there is none.
    void SkipPast(char c) {
        const void* found = m_at < m_end ? std::memchr(m_at, c, size_t(m_end - m_at)) : nullptr;
        m_at = found != nullptr ? static_cast<const char*>(found) + 1 : m_end;
    }

  private:
    const char* m_at;
    const char* m_end;
};

// A field that doesn't scan keeps the row's earlier value. Fields are found by counting tabs, so a
// line needs all 15 of them: with one too few, the last tab search would run on into the next
// line.
void ReadRow(ThemeText& text, LightThemeRow& row) {
    text.Bool(&row.on);
    text.SkipPast('\t');
    text.Vector(row.position);
    text.SkipPast('\t');
    text.Float(&row.intensity);
    text.SkipPast('\t');
    text.Float(&row.falloff);
    text.SkipPast('\t');
    text.Vector(row.colour);
    text.SkipPast('\t');
    text.Vector(row.facing);
    text.SkipPast('\t');
    text.Vector(row.up);
    text.SkipPast('\t');
    text.Int(&row.point);
    text.SkipPast('\t');
    text.Int(&row.effects);
    text.SkipPast('\t');
    text.Int(&row.strobePeriod);
    text.SkipPast('\t');
    text.Float(&row.rotateX);
    text.SkipPast('\t');
    text.Float(&row.rotateY);
    text.SkipPast('\t');
    text.Float(&row.pulseStep);
    text.SkipPast('\t');
    text.Vector(row.cycleA);
    text.SkipPast('\t');
    text.Vector(row.cycleB);
    text.SkipPast('\t');
    text.Float(&row.cycleStep);
    text.SkipPast('\n');
    // Starts the pulse at its lower bound, which makes LightPulseProc go upwards first.
    row.pulseValue = row.intensity;
}

void ApplyRow(const LightThemeRow& row, ObLight* light) {
    light->SetPosition(MpVector3D(row.position[0], row.position[1], row.position[2]), kWorldSpace);
    light->SetOrientation(MpVector3D(row.facing[0], row.facing[1], row.facing[2]),
                          MpVector3D(row.up[0], row.up[1], row.up[2]));
    light->SetColor(row.colour);
    light->SetRange(row.falloff);
    // Intensity counts downwards: 0.25 in the theme becomes a strength of 0.75.
    light->SetStrength(1.0f - row.intensity);
    light->SetType(row.point != 0 ? kPointLight : kDirectionalLight);
    light->SetOn(row.on);
    light->SetBehaviourList(LightThemeBehaviours);
}

// Where the light stands, switched off and white.
void TakeLightAsIs(LightThemeRow& row, ObLight* light) {
    const MpVector3D position = light->GetPositionVec(kWorldSpace);
    const MpVector3D at = light->GetOrientationAtVec();
    const MpVector3D up = light->GetOrientationUpVec();
    for (float& c : row.colour)
        c = 1.0f;
    row.position[0] = position.x;
    row.position[1] = position.y;
    row.position[2] = position.z;
    row.facing[0] = at.x;
    row.facing[1] = at.y;
    row.facing[2] = at.z;
    row.up[0] = up.x;
    row.up[1] = up.y;
    row.up[2] = up.z;
    row.on = false;
}

// The first row of the light, or null.
LightThemeRow* RowOf(ObBase* object) {
    // Without this test a null object would match the first row that has no light, as LightOf
    // gives null there too.
    if (object == nullptr)
        return nullptr;
    for (LightThemeRow& row : GsLightRows)
        if (LightOf(row) == object)
            return &row;
    return nullptr;
}

} // namespace

float LightThemeAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

const ObjectBehaviour LightThemeBehaviours[] = {LightStrobeProc,  LightRotateProc,
                                                LightPulseProc,   LightColorCycleProc,
                                                BehaviourEndProc, nullptr};

void LoadLightTheme(const UtString& fileName) {
    FlFile* file = FlFileOpen(kWorkingLocation, fileName, FL_FILE_READ);
    // With no file the ambient colour stays as it is, and the rows take over the lights' placement
    // before being applied below.
    if (file == nullptr) {
        for (LightThemeRow& row : GsLightRows)
            if (ObLight* light = LightOf(row))
                TakeLightAsIs(row, light);
    } else {
        char data[LIGHT_THEME_MAX_BYTES + 1];
        const uint32_t length = FlFileRead(file, data, 1, LIGHT_THEME_MAX_BYTES);
        FlFileClose(file);
        // The buffer has one byte more than the read limit, which leaves room for this zero. A
        // longer file is cut off, and rows past the cut keep their values.
        data[length] = '\0';
        ThemeText text(data, length);
        text.Vector(LightThemeAmbient);
        text.SkipPast('\n');
        GrGraphicsManagerSetAmbientColor(LightThemeAmbient[0], LightThemeAmbient[1],
                                         LightThemeAmbient[2], LightThemeAmbient[3]);
        // Rows without a light are read too, so that lines and rows stay in step.
        for (LightThemeRow& row : GsLightRows)
            ReadRow(text, row);
    }
    for (LightThemeRow& row : GsLightRows)
        if (ObLight* light = LightOf(row))
            ApplyRow(row, light);
}

int32_t LightStrobeProc(ObBase* object, uint32_t) {
    LightThemeRow* row = RowOf(object);
    if (row == nullptr || (row->effects & LIGHT_EFFECT_STROBE) == 0)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (R0MillisecondsAfter(now, row->nextStrobe)) {
        row->on = !row->on;
        LightOf(*row)->SetOn(row->on);
        // Counted from now and not from the planned time: with a period of 500, a switch made at
        // 10020 puts the next at 10520.
        row->nextStrobe = now + row->strobePeriod;
    }
    return OB_RESULT_GO_ON;
}

int32_t LightRotateProc(ObBase* object, uint32_t) {
    LightThemeRow* row = RowOf(object);
    if (row == nullptr || (row->effects & LIGHT_EFFECT_ROTATE) == 0)
        return OB_RESULT_GO_ON;
    // The rates are per second: 90 over a frame of 0.02 seconds turns the light by 1.8.
    const float seconds = EvEventManager::GetSecondsDiff();
    ObLight* light = LightOf(*row);
    light->RotateAroundX(row->rotateX * seconds);
    light->RotateAroundY(row->rotateY * seconds);
    return OB_RESULT_GO_ON;
}

int32_t LightPulseProc(ObBase* object, uint32_t) {
    LightThemeRow* row = RowOf(object);
    if (row == nullptr || (row->effects & LIGHT_EFFECT_PULSE) == 0)
        return OB_RESULT_GO_ON;
    // Between the two bounds the direction stays as it was. With intensity 0.5 and step 0.25 the
    // value goes 0.75, 1.0, 0.75, 0.5 and up again. The step is per call, not per second.
    if (row->intensity >= row->pulseValue)
        row->pulseDirection = row->pulseStep;
    else if (row->pulseValue >= 1.0f)
        row->pulseDirection = -row->pulseStep;
    row->pulseValue += row->pulseDirection;
    LightOf(*row)->SetStrength(1.0f - row->pulseValue);
    return OB_RESULT_GO_ON;
}

int32_t LightColorCycleProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return OB_RESULT_GO_ON;
    // Visits every row of the light, not just the first, and is switched on by a positive
    // cycleStep instead of an effects flag.
    for (LightThemeRow& row : GsLightRows) {
        ObLight* light = LightOf(row);
        if (light != object || !(row.cycleStep > 0.0f))
            continue;
        const float* target = row.cycleTarget != 0 ? row.cycleB : row.cycleA;
        for (int i = 0; i < 3; ++i) {
            float& c = row.cycleColour[i];
            // The step is cut off at the target: 0.9 with a step of 0.25 towards 1.0 gives exactly
            // 1.0, which the equality test below relies on.
            if (c < target[i])
                c = c + row.cycleStep < target[i] ? c + row.cycleStep : target[i];
            else if (c > target[i])
                c = c - row.cycleStep > target[i] ? c - row.cycleStep : target[i];
        }
        bool reached = true;
        for (int i = 0; i < 4; ++i)
            reached = reached && row.cycleColour[i] == target[i];
        if (reached)
            row.cycleTarget = row.cycleTarget != 0 ? 0 : 1;
        light->SetColor(row.cycleColour);
    }
    return OB_RESULT_GO_ON;
}
