// The render kit library's and the version probe's test side: a missing
// library, a creation export returning nothing, the held counts, the
// installed version and a failing step.
#pragma once

#include "engine/host/host_render_module.h"

void HostRenderModuleFree(HostModule module);
void HostRenderSetModuleMissing(bool missing);
void HostRenderSetCreateReturnsNull(bool none);
uint32_t HostRenderModulesHeld(); // loaded and not yet freed
uint32_t HostDxProbeHeld();       // libraries and objects not yet given back
// Installed version (default 0x900); a step to fail whatever the version
// (HOST_DXPROBE_STEP_COUNT for none). Both reset the held count.
void HostDxProbeSetVersion(uint32_t version);
void HostDxProbeFailStep(HostDxProbeStep step);
