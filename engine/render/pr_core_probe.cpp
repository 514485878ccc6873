// The DirectX version probe and loading Direct3D 9.
#include "engine/render/pr_core.h"

#include "engine/host/host_process.h"
#include "engine/render/pr_device.h"
#include "engine/util/ut_debug.h"

#include <vector>

namespace {

// Finds the installed DirectX version by running the host's probe steps in order, and creates the
// Direct3D 9 object. PR_GetDirectXVersion stops at the first step that gives no token and returns
// that row's version, so the order of the table decides the answer. PR_LoadDirect3D then loads the
// module, stores the created object in PR_State and goes on to the adapters.
struct ProbeStep {
    HostDxProbeStep step;
    const char* failure;
    uint32_t result;
};

// In probing order: what each failing step writes and returns.
const ProbeStep kProbe[HOST_DXPROBE_STEP_COUNT] = {
    {HOST_DXPROBE_LOAD_DDRAW, "Couldn't LoadLibrary DDraw\r\n", 0},
    {HOST_DXPROBE_FIND_DDRAW_CREATE, "Couldn't GetProcAddress DirectDrawCreate\r\n", 0},
    {HOST_DXPROBE_CREATE_DDRAW, "Couldn't create DDraw\r\n", 0},
    {HOST_DXPROBE_QUERY_DDRAW2, "Couldn't QI DDraw2\r\n", 0x100},
    {HOST_DXPROBE_LOAD_DINPUT, "Couldn't LoadLibrary DInput\r\n", 0x200},
    {HOST_DXPROBE_FIND_DINPUT_CREATE, "Couldn't GetProcAddress DInputCreate\r\n", 0x200},
    {HOST_DXPROBE_SET_COOPERATIVE_LEVEL, "Couldn't Set coop level\r\n", 0},
    {HOST_DXPROBE_CREATE_PRIMARY_SURFACE, "Couldn't CreateSurface\r\n", 0},
    {HOST_DXPROBE_QUERY_SURFACE3, "Couldn't QI DDS3\r\n", 0x300},
    {HOST_DXPROBE_QUERY_SURFACE4, "Couldn't QI DDS4\r\n", 0x500},
    {HOST_DXPROBE_CREATE_MUSIC, "Couldn't create CLSID_DirectMusic\r\n", 0x600},
    {HOST_DXPROBE_FIND_DDRAW_CREATE_EX, "Couldn't GetProcAddress DirectDrawCreateEx\r\n", 0x601},
    {HOST_DXPROBE_CREATE_DDRAW7, "Couldn't DirectDrawCreateEx\r\n", 0x601},
    {HOST_DXPROBE_LOAD_D3D8, "Couldn't LoadLibrary D3D8.DLL\r\n", 0x700},
    {HOST_DXPROBE_LOAD_DPNHPAST, "Couldn't LoadLibrary dpnhpast.dll\r\n", 0x800},
    {HOST_DXPROBE_LOAD_D3D9, "Couldn't LoadLibrary D3D9.DLL\r\n", 0x801},
};

} // namespace

uint32_t PR_GetDirectXVersion() {
    std::vector<uint64_t> made; // released and freed in reverse order at the end
    uint32_t version = 0x900;
    for (const ProbeStep& step : kProbe) {
        uint64_t token = HostDxProbeRun(step.step);
        if (token == 0) {
            UtDebugPrint("%s", step.failure);
            // If only the last step fails the answer is 0x801, which PR_Initialize refuses as
            // below 0x900. The results do not simply rise: the cooperative level and primary
            // surface rows give 0 although earlier rows give 0x200.
            version = step.result;
            break;
        }
        made.push_back(token);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        HostDxProbeRelease(*it);
    return version;
}

int32_t PR_LoadDirect3D() {
    // The handle is in PR_Settings, which PR_Initialize does not wipe, so one that is still there
    // is used again.
    if (PR_Settings.d3dModule == 0)
        PR_Settings.d3dModule = HostRenderModuleLoad("d3d9.dll");
    if (PR_Settings.d3dModule == 0)
        HostExitProcess(1);
    HostRenderSystem* d3d = HostRenderModuleCreateSystem(PR_Settings.d3dModule, "Direct3DCreate9",
                                                         HOST_RENDER_SDK_VERSION);
    PR_State.current.d3d = d3d;
    if (d3d == nullptr)
        return 0;
    PR_State.devices.adapters[0].d3d = d3d;
    PR_EnumerateAdapters();
    // The optional hook gets pointers into PR_State, so it can change the selection in place
    // before PR_SelectAdapter runs.
    if (PR_Settings.selectDevice != nullptr)
        PR_Settings.selectDevice(&PR_State.devices.selection[0], &PR_State.devices.selection[1],
                                 &PR_State.devices.chosenDevice);
    PR_SelectAdapter(0);
    return 1;
}
