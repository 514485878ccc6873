// Devices and display modes of the rendering layer: adapters, device list,
// mode table, device creation, state caches, scene begin, timer and
// shutdown.
#pragma once

#include <cstdint>

void PR_EnumerateAdapters();
void PR_SelectAdapter(int32_t slot);
// 1 when suitable devices were found, else 0.
int32_t PR_EnumerateDevices();
// Frees the shader lists, unbinds the stages, releases the back buffer, the
// device and the Direct3D object, reports the memory log.
void PR_ShutdownDevice();

void PR_InitTimer(float rate);
float PR_TimerElapsed();
