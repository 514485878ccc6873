// The rendering layer's core: start-up and shutdown, the engine's hooks,
// reporting and the error path.
//
// Reporting: PR_Log writes "PR: (INFO) %s", "PR: (WARNING) %s" or
// "PR: (ERROR) %s" lines to the trace output. Callers outside the fatal path
// write their lines only while PR_Settings.debug is on (it is off in the
// delivered programs; a debug build sets the field).
//
// Errors: PR_Error hands the code to the installed handler and returns the
// code, so a failing operation can return at once; without a handler it ends
// the program through PR_FatalError (box, exit code 1).
#pragma once

#include "engine/host/host_render_types.h"
#include "engine/render/pr_state.h"

#include <cstdint>

#if defined(__GNUC__)
#define PR_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define PR_PRINTF_FORMAT(fmt, args)
#endif

enum : int32_t {
    PR_LOG_INFO = 0,
    PR_LOG_WARNING = 1,
    PR_LOG_ERROR = 2,
};

// Hooks; all of them survive PR_Initialize.
void PR_SetMemoryFunctions(PR_AllocateHook allocate, PR_FreeHook free);
void PR_SetHeapHooks(PR_GetHeapHook getCurrentHeap, PR_SetHeapHook setCurrentHeap);
void PR_SetHashFunction(PR_HashHook hash);
// A null handler restores the fatal path.
void PR_SetErrorHandler(PR_ErrorHandler handler);
void PR_SetWindow(uint64_t window, uint64_t instance);

// Allocation through the engine's hooks (the C library's without them).
void* PR_MemAlloc(uint32_t size);
void PR_MemFree(void* block);
// The calling thread's heap through the hooks (0 without them), and the
// selection of a heap (nothing without them).
uint8_t PR_CurrentHeap();
void PR_SelectHeap(uint32_t heap);
// A zeroed block from heap 0 whatever heap is current (records that outlive
// the level heaps), and its release.
void* PR_MemAllocOnHeapZero(uint32_t size);
void PR_MemFreeOnHeapZero(void* block);

// Starts the layer (the argument has no effect). A second call first shuts
// the previous start down, so no device object is dropped unreleased.
// Missing or old DirectX: PR_Error (-14, ...) and exit code -1; a missing
// "d3d9.dll": exit code 1.
void PR_Initialize(int32_t value);
// Selects heap 0, shuts the device down, restores the heap.
void PR_Shutdown();

// Formats at most 1023 characters of message; longer text is cut.
void PR_Log(int32_t kind, const char* format, ...) PR_PRINTF_FORMAT(2, 3);

// Reports code; returns code when a handler took it.
int32_t PR_Error(int32_t code, const char* text, const char* caption);
// Shuts down, shows the box (null caption: the default one), exits with 1.
[[noreturn]] void PR_FatalError(const char* text, const char* caption);

// "D3DERR_INVALIDCALL" ...; "Unknown Error Code" for a code not in the table.
const char* PR_D3DErrorString(HostResult result);

// Version code of the installed DirectX (0x900 when all of it is there).
uint32_t PR_GetDirectXVersion();
// 1 when a Direct3D 9 object exists, else 0.
int32_t PR_LoadDirect3D();

void PR_MemoryLogInitialize();
void PR_MemoryLogReport();

// Argument checks of the public operations. They report only while the
// debug switch is on, but always give the answer, so an operation never goes
// on with a null pointer or a value out of range.
// 1 (and "%s Parameter %i is NULL") when pointer is null.
int32_t PR_ArgumentIsNull(const char* operation, int32_t index, const void* pointer);
// 1 (and "%s Parameter %i is out of range (%i to %i). Value was %i") when
// value is outside low to high.
int32_t PR_ArgumentOutOfRange(const char* operation, int32_t index, int32_t value, int32_t low,
                              int32_t high);
// Error lines of a failed device call: "File: %s\nLine: %d\nError: %s\n" and
// the scene code's "%i File: %s\nLine: %d\nError: %s\n" (result first).
void PR_LogResult(const char* source, int32_t line, HostResult result);
void PR_LogSceneResult(const char* source, int32_t line, HostResult result);
