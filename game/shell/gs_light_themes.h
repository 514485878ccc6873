// Light themes: the ambient colour and the seven theme lights of an area,
// read from a small text file, with the lights' effects (strobe, rotation,
// pulse and a two-colour cycle).
//
// The rows live for the run (the game's globals); their lights are made
// anew by every area start, so each row holds its light as a checked
// reference and a row whose light is null or gone is skipped.
//
// The file (8-bit text; at most 2048 bytes are read): the ambient colour
// "[r, g, b]" and a line feed, then one line per row of sixteen fields, each
// followed by a tab (the last by the line feed): on "%d"; position "[x, y, z]";
// intensity, falloff "%f"; colour, facing, up "[x, y, z]"; point, effects,
// strobe period "%d"; rotate x, rotate y, pulse step "%f"; cycle colours A
// and B "[r, g, b]"; cycle step "%f". A field that does not scan keeps its
// value; fields beyond the data read keep theirs.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/scene/ob_ref.h"

#include <cstdint>

class ObBase;
class UtString;

constexpr uint32_t LIGHT_THEME_ROW_COUNT = 7;
constexpr uint32_t LIGHT_THEME_MAX_BYTES = 2048;

// Effect bits.
constexpr uint32_t LIGHT_EFFECT_STROBE = 0x1;
constexpr uint32_t LIGHT_EFFECT_ROTATE = 0x2;
constexpr uint32_t LIGHT_EFFECT_PULSE = 0x4;

struct LightThemeRow {
    ObRef light; // the row's ObLight
    bool on;
    float position[3]; // world
    float intensity;   // the light's strength is 1.0 - intensity
    float falloff;     // the light's range
    float colour[4];
    float facing[3]; // orientation: at
    float up[3];
    uint32_t point;   // non-zero: a point light (type 1), else directional (3)
    uint32_t effects; // LIGHT_EFFECT_*
    float cycleA[4];
    float cycleB[4];
    uint32_t strobePeriod; // ms between two switches
    float rotateX;         // radians per second
    float rotateY;
    float pulseStep;     // per frame
    float cycleStep;     // per frame and component; 0 or less: no cycle
    uint32_t nextStrobe; // engine ms
    float pulseValue;
    float pulseDirection;
    float cycleColour[4];
    uint32_t cycleTarget; // 0 colour A, 1 colour B
};

// The ambient colour the theme set last; (0, 0, 0, 1) at start.
extern float LightThemeAmbient[4];

// Reads the theme from the working location (0x40000000) and applies it to
// the rows' lights; a missing file switches them off, white, in place.
void LoadLightTheme(const UtString& fileName);

// The behaviour list given to every theme light.
extern const ObjectBehaviour LightThemeBehaviours[];

// The lights' procedures: each acts on the row (or rows) of its light.
int32_t LightStrobeProc(ObBase* object, uint32_t frameArgument);
int32_t LightRotateProc(ObBase* object, uint32_t frameArgument);
int32_t LightPulseProc(ObBase* object, uint32_t frameArgument);
int32_t LightColorCycleProc(ObBase* object, uint32_t frameArgument);
