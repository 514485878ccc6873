// The level base: what every area sets up.
#pragma once

#include <cstdint>

class ObBase;

void AddWalkOverObject(ObBase* object, int32_t argument);

// Whether the date (month, day) lies in a date-theme row's range, both ends
// included (month x 100 + day); a range whose end comes before its start
// wraps over the new year.
bool LevelDateRowActive(uint32_t startMonth, uint32_t startDay, uint32_t endMonth, uint32_t endDay,
                        uint32_t month, uint32_t day);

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
