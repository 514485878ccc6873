/*
 * Resets a settings block to its defaults, overwriting every field.
 */
#include "engine/platform/sn_sound_settings.h"

void SnSoundSettings::Init() {
    loopCount = 0;
    mode = 0;
    volume = 1.0f;
    minDistance = 1.0f;
    maxDistance = 1e9f;
    x = y = z = 0.0f;
}
