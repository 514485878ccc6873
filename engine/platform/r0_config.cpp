/*
 * Keeps the one configuration record and fills it from the program's ini file. R0InitConfig walks
 * the flag table, then reads bit depth, refresh rate and default size, each time offering the
 * record's present value as the default. The R0ConfigRead functions work out the file name anew on
 * each call, so they do not depend on R0InitConfig having run.
 */
#include "engine/platform/r0_config.h"

#include "engine/platform/r0_result.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

namespace {
// The default flags include R0_CONFIG_BIT_DEPTH and R0_CONFIG_REFRESH_RATE, so 32 and 60 count as
// given values; R0_CONFIG_FULL_SCREEN is off.
constexpr R0SystemConfig kDefaults = {R0_CONFIG_DEFAULT_FLAGS, 800, 600, 32, 60.0f, 101, 10485760};
R0SystemConfig g_config = kDefaults;

const char* const kSection = "R0SystemConfig";

// Ties an ini key to its flag bit. R0_CONFIG_USE_ICON has no key, so R0InitConfig leaves it as it
// is; the depth and rate flags follow from their own values.
struct FlagKey {
    const char* key;
    uint32_t bit;
};

// In the order they are read.
const FlagKey kFlagKeys[] = {
    {"FullScreen", R0_CONFIG_FULL_SCREEN},
    {"ResolutionSwitch", R0_CONFIG_RES_SWITCH},
    {"Borderless", R0_CONFIG_BORDERLESS},
    {"DisableShadows", R0_CONFIG_DISABLE_SHADOWS},
    {"DisableLayerTexture", R0_CONFIG_DISABLE_LAYER_TEXTURE},
    {"DisableSaveSoundSetting", R0_CONFIG_DISABLE_SAVE_SOUND_SETTING},
    {"DisableLights", R0_CONFIG_DISABLE_LIGHTS},
    {"RequireResources", R0_CONFIG_REQUIRE_RESOURCES},
    {"BackgroundWindow", R0_CONFIG_BACKGROUND_WINDOW},
    {"PauseInBackground", R0_CONFIG_PAUSE_IN_BACKGROUND},
    {"MinInBackground", R0_CONFIG_MINIMIZE_IN_BACKGROUND},
    {"DisableScreenSaver", R0_CONFIG_DISABLE_SCREEN_SAVER},
    {"DisablePowerSaving", R0_CONFIG_DISABLE_POWER_SAVING},
    {"DisableTaskKeys", R0_CONFIG_DISABLE_TASK_KEYS},
    {"HardwareMouse", R0_CONFIG_HARDWARE_MOUSE},
};
} // namespace

R0SystemConfig* R0GetSystemConfig() {
    return &g_config;
}
bool R0ConfigHas(uint32_t flag) {
    return (g_config.flags & flag) != 0;
}
void R0ConfigResetDefaults() {
    g_config = kDefaults;
}

// Builds on the record as it stands: a second call starts from the first one's results unless
// R0ConfigResetDefaults comes between.
int32_t R0InitConfig() {
    R0SystemConfig& c = g_config;
    const UtString section(kSection);
    for (const FlagKey& flag : kFlagKeys) {
        uint32_t value = 0;
        R0ConfigReadInt(section, UtString(flag.key), (c.flags & flag.bit) ? 1 : 0, &value);
        if (value != 0)
            c.flags |= flag.bit;
        else
            c.flags &= ~flag.bit;
    }
    uint32_t depth = 0;
    R0ConfigReadInt(section, UtString("BitDepth"), (c.flags & R0_CONFIG_BIT_DEPTH) ? c.bitDepth : 0,
                    &depth);
    // A 0 changes nothing, so the flag and the earlier depth stay: with the defaults, a depth of
    // 16 replaces 32 and a depth of 0 leaves 32.
    if (depth != 0) {
        c.flags |= R0_CONFIG_BIT_DEPTH;
        c.bitDepth = depth;
    }
    float rate = 0.0f;
    R0ConfigReadFloat(section, UtString("RefreshRate"),
                      (c.flags & R0_CONFIG_REFRESH_RATE) ? c.refreshRate : 0.0f, &rate);
    if (rate != 0.0f) {
        c.flags |= R0_CONFIG_REFRESH_RATE;
        c.refreshRate = rate;
    }
    // Read straight into the record, so both fields keep their values when the file name is not
    // available.
    R0ConfigReadInt(section, UtString("DefaultWidth"), c.defaultWidth, &c.defaultWidth);
    R0ConfigReadInt(section, UtString("DefaultHeight"), c.defaultHeight, &c.defaultHeight);
    return 0;
}

int32_t R0ConfigFileName(UtString* out) {
    UtString name;
    if (out == nullptr || !R0LocGetApplicationFileName(true, &name))
        return R0_ERR_FAILED;
    name.AppendText(".ini");
    *out = name;
    return 0;
}

int32_t R0ConfigReadString(const UtString& section, const UtString& key,
                           const UtString* defaultText, UtString* out) {
    UtString file;
    if (R0ConfigFileName(&file) != 0)
        return R0_ERR_FAILED;
    return R0IniReadString(R0_LOC_APPDIR_ID, file, section, key, defaultText, out);
}

int32_t R0ConfigReadInt(const UtString& section, const UtString& key, uint32_t defaultValue,
                        uint32_t* out) {
    UtString file;
    if (R0ConfigFileName(&file) != 0)
        return R0_ERR_FAILED;
    return R0IniReadInt(R0_LOC_APPDIR_ID, file, section, key, defaultValue, out);
}

int32_t R0ConfigReadFloat(const UtString& section, const UtString& key, float defaultValue,
                          float* out) {
    UtString file;
    if (R0ConfigFileName(&file) != 0)
        return R0_ERR_FAILED;
    return R0IniReadFloat(R0_LOC_APPDIR_ID, file, section, key, defaultValue, out);
}
