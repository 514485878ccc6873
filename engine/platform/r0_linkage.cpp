/*
 * Loads the interconnect library, looks up its entry points and forwards calls to them. The entry
 * points and the registered id live in file-level variables, where a null pointer means not loaded
 * and an id of -1 means not registered. Load comes first, then register; unloading undoes both in
 * reverse order.
 */
#include "engine/platform/r0_linkage.h"

#include <string>

#include "engine/host/host_child.h"
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_system.h"
#include "engine/util/r0_location.h"

namespace {
HostLibrary g_library = 0;
HostLinkageRegisterProc g_register = nullptr;
HostLinkageUnregisterProc g_unregister = nullptr;
HostLinkagePostProc g_post = nullptr;
HostLinkageProcessProc g_process = nullptr;
int32_t g_id = -1;

void ForgetEntryPoints() {
    g_register = nullptr;
    g_unregister = nullptr;
    g_post = nullptr;
    g_process = nullptr;
}
} // namespace

int32_t R0LinkageLoad() {
    // A second load keeps the library already held, so one unload is enough.
    if (g_library != 0)
        return 0;
    std::string path;
    if (!FlResolvePath(&path, R0_LOC_APPDIR_ID, "R0Linkage.dll"))
        return R0_ERR_FAILED;
    g_library = HostLibraryLoad(path.c_str());
    if (g_library == 0)
        return R0_ERR_FAILED;
    g_register =
        HostSymbolAs<HostLinkageRegisterProc>(HostLibrarySymbol(g_library, HOST_LINKAGE_REGISTER));
    g_unregister = HostSymbolAs<HostLinkageUnregisterProc>(
        HostLibrarySymbol(g_library, HOST_LINKAGE_UNREGISTER));
    g_post = HostSymbolAs<HostLinkagePostProc>(HostLibrarySymbol(g_library, HOST_LINKAGE_POST));
    g_process =
        HostSymbolAs<HostLinkageProcessProc>(HostLibrarySymbol(g_library, HOST_LINKAGE_PROCESS));
    // The unregister entry point may be missing; R0LinkageUnregister checks for it itself.
    // Unloading here clears the pointers that were found and frees the library.
    if (g_register == nullptr || g_post == nullptr || g_process == nullptr) {
        R0LinkageUnload();
        return R0_ERR_FAILED;
    }
    return 0;
}

int32_t R0LinkageUnload() {
    // This has to run while the library is still loaded, because it calls into it. Its failure
    // result, normal when nothing is registered, is ignored.
    R0LinkageUnregister();
    ForgetEntryPoints();
    g_id = -1;
    if (g_library == 0)
        return 0;
    int32_t result = HostLibraryFree(g_library) == 0 ? 0 : -1;
    g_library = 0;
    return result;
}

int32_t R0LinkageRegister(int32_t applicationId, HostLinkageCallback callback, const char* data,
                          int32_t length) {
    if (g_register == nullptr)
        return R0_ERR_FAILED;
    int32_t result =
        g_register(applicationId, R0SystemGetState()->mainWindow, callback, data, length);
    // Both 0 and 1 from the library count as registered, and callers see 0 for either.
    if (result == 0 || result == 1) {
        g_id = applicationId;
        return 0;
    }
    g_id = -1;
    return R0_ERR_FAILED;
}

int32_t R0LinkageUnregister() {
    if (g_unregister == nullptr || g_id == -1)
        return R0_ERR_FAILED;
    int32_t result = g_unregister(g_id);
    // The id is dropped whatever the library answered, so a second call returns an error without
    // reaching the library.
    g_id = -1;
    return result;
}

int32_t R0LinkagePost(int32_t message, const char* text, int32_t length) {
    if (g_post == nullptr)
        return R0_ERR_FAILED;
    // The first argument is 1 only for id 0; any other id, including -1, passes 0.
    return g_post(g_id == 0 ? 1 : 0, message, text, length);
}

HostLinkageProcessProc R0LinkageGetMessageCallback() {
    return g_process;
}
