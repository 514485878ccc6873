// The interconnect library "R0Linkage.dll", through which the game and the
// learning-game launcher pass messages.
//
// The project's own stand-in is an in-process library: HostLinkageInstall
// (host_linkage_fake.h) registers it, with its four entry points, in the host's library registry
// under a folder's "R0Linkage.dll", from where the game loads it. One
// application registers with a window, a message callback and a property
// list; the launcher's side is played by tests (or a headless run), which
// deliver messages to the callback and read what the game posted.
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

// The application's message callback: (type, message number, content,
// content length) -> result.
using HostLinkageCallback = int32_t (*)(int32_t type, int32_t message, const char* content,
                                        int32_t length);

// Entry points, by these names.
constexpr const char* HOST_LINKAGE_REGISTER = "R0LinkageDLLRegisterApplication";
constexpr const char* HOST_LINKAGE_UNREGISTER = "R0LinkageDLLUnRegisterApplication";
constexpr const char* HOST_LINKAGE_POST = "R0LinkageDLLPostMessage";
constexpr const char* HOST_LINKAGE_PROCESS = "R0LinkageDLLProcessMessage";

// (application id, window, callback, data, data length) -> 0 registered, 1
// registered again with new data, -1 refused (no callback, or another id is
// registered).
using HostLinkageRegisterProc = int32_t (*)(int32_t id, uint64_t window,
                                            HostLinkageCallback callback, const char* data,
                                            int32_t length);
// (application id) -> 0, or -1 when that id is not registered.
using HostLinkageUnregisterProc = int32_t (*)(int32_t id);
// (to the launcher flag, message number, text, length) -> 0, or -1 when no
// application is registered.
using HostLinkagePostProc = int32_t (*)(int32_t toLauncher, int32_t message, const char* text,
                                        int32_t length);
// A window message the platform did not handle: (window, message, word
// parameter, long parameter) -> 0 when the library handled it. The stand-in
// handles none.
using HostLinkageProcessProc = int32_t (*)(uint64_t window, uint32_t message, uint64_t wParam,
                                           int64_t lParam);
