// Devices and display modes of the rendering layer: adapters, device list,
// mode table, device creation, state caches, scene begin, timer, the
// window-message handlers and shutdown.
//
// PR_Initialize enumerates (adapters, device types, modes); the graphics
// runtime then calls PR_SetMode once and PR_BeginScene every frame. Device
// failures go through PR_Error and the operation returns at once with the
// code; only a full-screen mode missing from the table returns -1.
#pragma once

#include "engine/host/host_render_types.h"
#include "engine/render/pr_state.h"

#include <cstdint>

// Value that marks a state-cache entry as unknown: the next set reaches the
// device whatever it is.
constexpr uint32_t PR_STATE_INVALID = 0xDEADBEEFu;

// ---- Enumeration (run by PR_Initialize) ----

void PR_EnumerateAdapters();
// Makes the adapter of selection slot 0 (or, for any other slot, slot 1)
// current and fills the current device block from its record.
void PR_SelectAdapter(int32_t slot);
// Caps, device types and modes; 1 when suitable devices were found, else 0.
int32_t PR_EnumerateDevices();
// Appends "HAL" and "REF" when at least one listed mode of the six colour
// formats passes the full-screen device check on the adapter.
void PR_EnumerateDeviceTypes(int32_t adapter);
// Fills the mode table from the current adapter: modes of at least 640 x 400,
// the first of each width, height and format.
void PR_EnumerateModes();
// Appends a mode unless 255 are stored; the table stays terminated by -1.
void PR_AddMode(int32_t index, int32_t width, int32_t height, int32_t bits, uint32_t format);
// Sorts by pixel count, ascending; equal counts keep their order.
void PR_SortModes();
// 32, 24, 16 or 8 for the colour formats the table knows; 0 otherwise.
int32_t PR_FormatBits(uint32_t format);
// Fills the capability summary from the chosen device entry's caps.
void PR_ReadDeviceCaps();

// ---- Device creation ----

// Creates the device in a window (the window's client size, the desktop
// format) or full screen (an entry of the mode table with the bits of the
// 32-bit colour flag). 1 on success; PR_MODE_NOT_IN_TABLE when the
// full-screen mode is not in the table (after PR_Error -2); the PR_Error code
// of any other failure.
constexpr int32_t PR_MODE_NOT_IN_TABLE = -1;
int32_t PR_SetMode(int32_t width, int32_t height, int32_t refresh);
// Tries D32, D24X8 and D16; 1 and the format when one matches, else 0.
int32_t PR_ChooseDepthFormat(int32_t adapter, uint32_t deviceType, int32_t bits,
                             uint32_t adapterFormat, uint32_t* out);
void PR_SetDefaultRenderStates();
// World and view identity, the default projection. 0 or the PR_Error code.
int32_t PR_SetDefaultTransforms();
// Stores the segment-drawing callback (slot 2).
void PR_SetDeviceCallback(PR_SegmentDrawCallback callback);

// ---- State caches ----

// Marks every render, texture-stage and sampler state unknown.
void PR_InvalidateStateCaches();
// Send the state only when it differs from the cached value; the device's
// result (HOST_OK when nothing was sent). A state outside the caches goes to
// the device uncached; without a device the result is HOST_ERR_INVALIDCALL.
HostResult PR_SetRenderState(uint32_t state, uint32_t value);
HostResult PR_SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
HostResult PR_SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);

// ---- Frames and shutdown ----

// Empties the scene-light list, begins the device's scene in hardware mode,
// unbinds streams 0 to 7 and forgets the current vertex format.
void PR_BeginScene();
// Frees the shader lists, unbinds the stages, releases the back buffer, the
// device and the Direct3D object, reports the memory log.
void PR_ShutdownDevice();

// ---- Timer ----

void PR_InitTimer(float rate);
// Ticks since the previous call (1.0 with rate 0 or without a counter),
// added to the timer's total.
float PR_TimerElapsed();

// ---- Window-message handlers ----
// Each takes the window procedure's four arguments.

// Full screen: hides the cursor and sets none. The default handling's result.
int64_t PR_HandleSetCursor(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
// Activation: the application is active for the low words 1 and 2 while not
// minimised, inactive for 0 or when minimised; input is acquired again.
int64_t PR_HandleActivate(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
// Entering a size-move or menu loop: inactive.
int64_t PR_SuspendFocus(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
// Leaving it: active when the window is in front.
int64_t PR_ResumeFocus(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);
