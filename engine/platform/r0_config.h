// The system configuration and the program's own ini file.
//
// The program's ini file is the program file's name without extension plus
// ".ini", in the program folder. R0InitConfig reads the section
// "R0SystemConfig" once at start-up into R0SystemConfig; nothing writes it
// back.
#pragma once

#include "engine/platform/r0_ini.h"

#include <cstdint>

class UtString;

// Configuration flags.
enum : uint32_t {
    R0_CONFIG_FULL_SCREEN = 0x1,
    R0_CONFIG_RES_SWITCH = 0x2,
    R0_CONFIG_BORDERLESS = 0x4,
    R0_CONFIG_BIT_DEPTH = 0x8,     // a bit depth was given
    R0_CONFIG_REFRESH_RATE = 0x10, // a refresh rate was given
    R0_CONFIG_DISABLE_SHADOWS = 0x20,
    R0_CONFIG_REQUIRE_RESOURCES = 0x40,
    R0_CONFIG_BACKGROUND_WINDOW = 0x80,
    R0_CONFIG_PAUSE_IN_BACKGROUND = 0x100,
    R0_CONFIG_MINIMIZE_IN_BACKGROUND = 0x200,
    R0_CONFIG_USE_ICON = 0x400,
    R0_CONFIG_DISABLE_SCREEN_SAVER = 0x800,
    R0_CONFIG_DISABLE_POWER_SAVING = 0x1000,
    R0_CONFIG_DISABLE_LIGHTS = 0x2000,
    R0_CONFIG_DISABLE_TASK_KEYS = 0x4000,
    R0_CONFIG_DISABLE_LAYER_TEXTURE = 0x8000,
    R0_CONFIG_DISABLE_SAVE_SOUND_SETTING = 0x10000,
    R0_CONFIG_HARDWARE_MOUSE = 0x20000,
};

constexpr uint32_t R0_CONFIG_DEFAULT_FLAGS = 0x00001C1E;

struct R0SystemConfig {
    uint32_t flags;
    uint32_t defaultWidth;
    uint32_t defaultHeight;
    uint32_t bitDepth;
    float refreshRate;
    uint16_t iconResourceId;
    uint32_t soundMemorySize; // bytes
};

// The one configuration record.
R0SystemConfig* R0GetSystemConfig();
bool R0ConfigHas(uint32_t flag);

// Puts the compiled defaults back (tests).
void R0ConfigResetDefaults();

// Fills R0SystemConfig from the program's ini file. Returns 0.
int32_t R0InitConfig();

// The program's ini file name (relative to the program folder). 0, or -1
// when the program file's name is not available (out untouched).
int32_t R0ConfigFileName(UtString* out);

// As R0IniReadString on the program's ini file; -1 when the file name is not
// available.
int32_t R0ConfigReadString(const UtString& section, const UtString& key,
                           const UtString* defaultText, UtString* out);

// As R0IniReadInt / R0IniReadFloat on the program's ini file; the output is
// left untouched when the file name is not available.
int32_t R0ConfigReadInt(const UtString& section, const UtString& key, uint32_t defaultValue,
                        uint32_t* out);
int32_t R0ConfigReadFloat(const UtString& section, const UtString& key, float defaultValue,
                          float* out);
