// Run-time binding of the interconnect library "R0Linkage.dll", through
// which the game passes a property list to the learning-game launcher and
// hears from it.
//
// The library is loaded by its full path in the program folder, never
// through a search path. Without it every operation answers -1 (unloading
// answers 0) and the program goes on.
#pragma once

#include <cstdint>

#include "engine/host/host_linkage.h"

// 0, or -1 when the library or one of its register, post and
// process-message entry points is missing.
int32_t R0LinkageLoad();
// 0 (also when nothing was loaded), or -1 when freeing the library failed.
int32_t R0LinkageUnload();

// Registers the application with the main window, the message callback and
// its data. 0 when the library registered it, else -1 (the id stays
// unregistered).
int32_t R0LinkageRegister(int32_t applicationId, HostLinkageCallback callback, const char* data,
                          int32_t length);
// The library's result, or -1 when nothing is registered.
int32_t R0LinkageUnregister();
// Posts a message (to the launcher when the registered id is 0). The
// library's result, or -1 when the library is not loaded.
int32_t R0LinkagePost(int32_t message, const char* text, int32_t length);

// The application message callback of the window procedure: the library's
// process-message entry point while it is loaded, else null.
HostLinkageProcessProc R0LinkageGetMessageCallback();
