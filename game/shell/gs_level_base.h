// The level base: what every area sets up.
#pragma once

#include <cstdint>

class ObBase;

void AddWalkOverObject(ObBase* object, int32_t argument);

class BuildObjectData;
class HighlightRenderModule;
class ObLight;

// The area's highlight render module, or null.
extern HighlightRenderModule* LevelHighlightModule;

// The light that follows the camera in the current area, or null.
extern ObLight* LevelCameraLight;
// The area's placed-object record ("BuildObject"), or null.
extern BuildObjectData* LevelBuildObjects;

// Run state of the areas' set-up, put back to its start values at start-up:
// the world shown (true), no arrival effect switched off (false), no
// holiday row applied (-1).
extern bool LevelWorldVisible;
extern bool LevelNoArrivalEffect;
extern int32_t LevelHolidayRow;
void LevelBaseResetRunState();
