// The demo's outdoor area, area 1 of the game's table (the area the sign-in
// leads to): the demo's row for it starts the level base with the avatar
// and the game cameras, and reports where the follow camera keeps itself.
#pragma once

#include "engine/platform/r0_application.h"

// Makes the demo's row of the area: its init is DemoOutdoorInit and it binds
// nothing of its own, so the cameras take level 0's bindings.
void DemoOutdoorRow(LevelTableEntry* row);
// The area's init: the avatar's body handed to its set-up, the level base
// with the follow camera, and the area's frames: the report of the avatar
// and the cameras once their handlers have run, and the avatar's walk of the
// area's first frames.
int32_t DemoOutdoorInit(LevelInitInfo* info);
// Reports the follow camera's place relative to the avatar at the area's
// last frame (before a change, or at the exit).
void DemoOutdoorLastFrame();
