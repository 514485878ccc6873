// The headless run of a program: command line, progress lines and summary.
//
//   --headless        run without window, display, sound or input (the only mode)
//   --frames N        the user closes the program after N frames (default 300)
//   --content DIR     the folder the program runs from: its ini file and the
//                     global archive are looked up there (default: the
//                     executable's folder)
//   --trace           print the engine's trace texts
//
// Prints one line per start-up and shutdown step, each message box shown, and
// a closing summary with the frames run and the exit code.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// Registers the application, runs WinMain and returns its exit code (2 for
// a bad command line).
int32_t R0RunHeadless(int argc, char** argv, const char* programName,
                      const R0Application* application);
