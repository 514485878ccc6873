// Internals of the scripting manager shared by its source files.
#pragma once

#include "engine/platform/sc_scripting_manager.h"

// Runs a public (or main, -1) on a machine with the owner's handle as the
// "this" user data, restoring the user data it found. 0, -1 or -5006.
int32_t ScRunOnMachine(HostScriptMachine* machine, ObBase* owner, int32_t publicNumber);

// Clears the file machine and forgets the file it holds.
void ScReleaseFileMachine();
