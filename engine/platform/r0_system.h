// The platform layer's system state, start-up and shutdown.
//
// R0SystemInit brings the platform up in a fixed order (OS type, heaps, sound
// system, wide text, file locations, configuration, renderer error handler
// and timer, window, graphics device, input layer); R0SystemShutDown takes it
// down and restores the system settings the window changed at start-up.
// WinMain runs the whole life of the program around the engine (r0_engine.h).
#pragma once

#include <cstdint>

// State flags (the bit values are fixed: application hooks get the flags by
// address).
enum : uint32_t {
    R0_STATE_ACTIVE = 0x1,
    R0_STATE_ACTIVATION_CHANGED = 0x2,
    R0_STATE_KEEP_PUMPING = 0x4,
    R0_STATE_QUIT_REQUESTED = 0x8,
    R0_STATE_MEMORY_READY = 0x10,
    R0_STATE_SOUND_READY = 0x20,
    R0_STATE_WIDE_TEXT_READY = 0x40,
    R0_STATE_LOCATIONS_READY = 0x80,
    R0_STATE_GRAPHICS_READY = 0x100,
    R0_STATE_REPAINT = 0x1000,
    R0_STATE_CHILD_STARTING = 0x2000,
    R0_STATE_CHILD_ACTIVE = 0x4000,
    R0_STATE_CHILD_IN_FRONT = 0x8000,
};

// Operating-system types.
enum : uint32_t {
    R0_OS_UNKNOWN = 0,
    R0_OS_WINNT = 1,
    R0_OS_WIN32S = 2,
    R0_OS_WIN95 = 4,
    R0_OS_WIN98 = 8,
    R0_OS_WINME = 16,
    R0_OS_WIN9X_MASK = 0x1C,
};

struct R0DisplayMode;
struct R0BoundChild;

// One global record, cleared at the start of R0SystemInit.
struct R0SystemState {
    uint64_t instance;
    uint32_t flags;
    uint32_t osType;
    uint64_t mainWindow;    // opaque host window, 0 for none
    uint64_t contentWindow; // the window rendered into
    R0DisplayMode* systemDisplayMode;
    R0DisplayMode* programDisplayMode; // set by the graphics device start-up
    R0BoundChild* boundChild;
    uint32_t pointerOutside; // the pointer is over the background window
};

R0SystemState* R0SystemGetState();

// The program's entry function: start-up, main loop, shutdown. Returns 0, or
// 1 when start-up failed with a fatal error (a box was shown by R0SystemInit,
// or EngineInit failed); a refused second instance returns 0.
int32_t WinMain(uint64_t instance, uint64_t previousInstance, const char* commandLine,
                int32_t showCommand);

// 0 when the platform is up, -1 otherwise (a fatal box has been shown for
// the failures that have an error code).
int32_t R0SystemInit(uint64_t instance, uint64_t previousInstance, const char* commandLine,
                     int32_t showCommand);

// The result of R0SoundSystemUninit.
int32_t R0SystemShutDown();

uint32_t R0GetOSType();
// 2 NT family, 3 Windows 95, 4 Windows 98, 5 Windows ME, 6 Win32s, 0 otherwise.
uint32_t R0GetOSVersionCode();

// 1 when the wide-text services are usable, else 0; once 1, always 1.
int32_t R0InitMultiByte();

// System settings switched off while the program runs. R0SystemSaveSettings
// saves the screen-saver and power-saving states the configuration asks to
// disable and switches them off; R0SystemRestoreSettings puts back the
// values the system gave (one it did not give is not written), once, and
// switches the display back to the system's mode. Every exit path after the
// save runs the restoration: shutdown, a failed start-up and the fatal exits.
void R0SystemSaveSettings();
void R0SystemRestoreSettings();

// Observer of the start-up and shutdown steps: the step's name and its result
// (0 for steps without one), called after each step. For tests and the
// headless run's progress lines; null removes it.
using R0StepObserver = void (*)(const char* step, int32_t result, void* user);
void R0SystemSetStepObserver(R0StepObserver observer, void* user);
void R0SystemReportStep(const char* step, int32_t result);
