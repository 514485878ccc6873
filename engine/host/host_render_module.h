// Loading the render kit's library, and the probe of the installed kit
// version.
//
// The headless module "d3d9.dll" can be made missing, and its creation
// export can be made to return no object. The probe walks the steps a
// version query takes (libraries loaded, exports found, objects created and
// queried); each step works when the configured installed version has it,
// and any one step can be made to fail.
#pragma once

#include "engine/host/host_render_device.h"

#include <cstdint>

using HostModule = uint64_t; // 0 none

// Loads a library by name (case-insensitive); 0 when it is missing.
HostModule HostRenderModuleLoad(const char* name);
// Calls the module's creation export ("Direct3DCreate9") with the SDK
// version; null for another export, another SDK version than 32, or when
// the export is set to return nothing.
HostRenderSystem* HostRenderModuleCreateSystem(HostModule module, const char* exportName,
                                               uint32_t sdkVersion);
constexpr uint32_t HOST_RENDER_SDK_VERSION = 32;

enum HostDxProbeStep : uint32_t {
    HOST_DXPROBE_LOAD_DDRAW,
    HOST_DXPROBE_FIND_DDRAW_CREATE,
    HOST_DXPROBE_CREATE_DDRAW,
    HOST_DXPROBE_QUERY_DDRAW2,
    HOST_DXPROBE_LOAD_DINPUT,
    HOST_DXPROBE_FIND_DINPUT_CREATE,
    HOST_DXPROBE_SET_COOPERATIVE_LEVEL,
    HOST_DXPROBE_CREATE_PRIMARY_SURFACE,
    HOST_DXPROBE_QUERY_SURFACE3,
    HOST_DXPROBE_QUERY_SURFACE4,
    HOST_DXPROBE_CREATE_MUSIC,
    HOST_DXPROBE_FIND_DDRAW_CREATE_EX,
    HOST_DXPROBE_CREATE_DDRAW7,
    HOST_DXPROBE_LOAD_D3D8,
    HOST_DXPROBE_LOAD_DPNHPAST,
    HOST_DXPROBE_LOAD_D3D9,
    HOST_DXPROBE_STEP_COUNT,
};

// Runs one step: a non-zero token when it worked. Tokens of steps that load
// or create something must be given back to HostDxProbeRelease.
uint64_t HostDxProbeRun(HostDxProbeStep step);
void HostDxProbeRelease(uint64_t token);
