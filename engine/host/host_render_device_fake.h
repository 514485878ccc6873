// The headless render device's test side: the adapter model and its presets,
// the window's client size, the call log with marks, failure injection, lost
// devices, the creations, the leaks and the presented frames.
#pragma once

#include "engine/host/host_render_device.h"

struct HostRenderDeviceTypeModel {
    bool available; // device creation and checks pass
    HostCaps caps;
    HostVector<uint32_t> displayFormats; // accepted as display and back-buffer format
    HostVector<uint32_t> textureFormats; // accepted for textures
    HostVector<uint32_t> depthFormats;   // accepted as depth-stencil formats
};

struct HostRenderAdapterModel {
    HostAdapterIdentifier identifier;
    HostDisplayMode desktop;
    HostVector<HostDisplayMode> modes; // listed per format in this order
    HostRenderDeviceTypeModel hal;
    HostRenderDeviceTypeModel ref;
};

enum HostRenderPreset : uint32_t {
    // Hardware transform and lighting, vertex shaders 1.1, pixel shaders 1.4,
    // 8 lights, 2048-texel textures, textures R5G6B5, A1R5G5B5, A4R4G4B4 and
    // A8R8G8B8, depth D24X8 and D16, a 32-bit desktop of 1024 x 768.
    HOST_RENDER_PRESET_HARDWARE_TNL,
    // The same without hardware transform and lighting or vertex shaders.
    HOST_RENDER_PRESET_NO_HARDWARE_TNL,
    // Only the reference rasteriser passes the checks.
    HOST_RENDER_PRESET_REFERENCE_ONLY,
    // A hardware adapter whose desktop is R5G6B5, 800 x 600.
    HOST_RENDER_PRESET_DESKTOP16,
};

// Forgets everything (devices stay valid but are no longer tracked), clears
// the log, the injections, the leak reports and the frames, models one
// adapter of the preset, and puts the module and version-probe settings
// back (library present, full install, no failing step).
void HostRenderResetHost(HostRenderPreset preset = HOST_RENDER_PRESET_HARDWARE_TNL);

// The adapter model; tests may edit it before creating objects.
HostVector<HostRenderAdapterModel>& HostRenderAdapters();
HostRenderAdapterModel HostRenderPresetAdapter(HostRenderPreset preset);

// Client size of the window a windowed device presents to (default 800 x 600).
void HostRenderSetWindowClientSize(uint32_t width, uint32_t height);

// Creates the system object directly (the module stand-in calls this).
HostRenderSystem* HostRenderCreateSystem();

// One recorded call. Integer arguments as given, floats by their bits.
struct HostRenderCall {
    HostString op; // "SetRenderState", or "#mark" for a marker
    HostVector<uint32_t> args;
    HostResult result;
    HostString error; // why the call was refused; the marker's name for "#mark"
};

// The log keeps the last calls (a very long run drops its older half).
const HostVector<HostRenderCall>& HostRenderCallLog();
void HostRenderClearCallLog();
void HostRenderMark(const char* name);
// Calls of op, optionally also matching the first one or two arguments.
size_t HostRenderCountCalls(const char* op);
size_t HostRenderCountCalls(const char* op, uint32_t arg0);
size_t HostRenderCountCalls(const char* op, uint32_t arg0, uint32_t arg1);
// The calls after the first marker "from" and before the next marker "to"
// (to the end of the log when there is none or to is null).
std::vector<HostRenderCall> HostRenderCallsBetween(const char* from, const char* to);
// Calls that were refused with an error text, oldest first.
std::vector<HostRenderCall> HostRenderErrors();

// Makes the next calls of op (after skip successful ones) fail with result,
// times times. Applies to system, device, resource and shader-kit calls.
void HostRenderFailCall(const char* op, HostResult result, uint32_t skip = 0, uint32_t times = 1);
void HostRenderClearFailures();

// Device loss: while lost, TestCooperativeLevel and Present report
// HOST_ERR_DEVICELOST; once regained, HOST_ERR_DEVICENOTRESET until a Reset.
void HostRenderSetDeviceLost(bool lost);

// Devices created so far with their creation values, oldest first.
struct HostRenderCreation {
    uint32_t adapter;
    uint32_t deviceType;
    uint64_t focusWindow;
    uint32_t behaviorFlags;
    HostPresentParameters params; // as the device took them
};
const HostVector<HostRenderCreation>& HostRenderCreations();

// Leaks found when devices and system objects reached zero references: one
// line per live object ("vertex buffer 1024 bytes" ...).
const HostVector<HostString>& HostRenderLeaks();

// Frames presented, and the back buffer as it was at the last Present.
struct HostRenderFrame {
    uint32_t width = 0, height = 0, format = 0, pitch = 0;
    HostVector<uint8_t> pixels; // height rows of pitch bytes
};
uint32_t HostRenderPresentCount();
const HostRenderFrame& HostRenderLastFrame();
// Reads one pixel of the last frame (0 outside it) as a 32-bit value.
uint32_t HostRenderFramePixel(uint32_t x, uint32_t y);
