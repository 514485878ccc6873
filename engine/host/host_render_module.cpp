// Headless library loading for the render kit, and the version probe.
#include "engine/host/host_render_module_fake.h"

#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_local.h"

#include <cstring>
#include <set>
#include <strings.h>

namespace {

// Keeps one process-wide record of loaded modules and outstanding probe tokens, and answers the
// load, create and probe calls from it. A load hands out a handle, and creating a system needs a
// handle that is still in the loaded set. A probe step yields a token when the configured version
// has the step and it is not the one set to fail. The setters change the same record, so they
// affect the calls that come after them, and the held counts are the sizes of its two sets.
struct ModuleState {
    bool missing = false;
    bool createNull = false;
    HostSet<HostModule> loaded;
    HostModule next = 1;
    uint32_t version = 0x900;
    uint32_t failStep = HOST_DXPROBE_STEP_COUNT;
    HostSet<uint64_t> held;
    uint64_t nextToken = 1;
};

ModuleState& Modules() {
    static ModuleState state;
    return state;
}

// The first installed version that has each step.
const uint32_t kAvailableFrom[HOST_DXPROBE_STEP_COUNT] = {
    0x100, 0x100, 0x100, 0x200, 0x300, 0x300, 0x100, 0x100,
    0x500, 0x600, 0x601, 0x700, 0x700, 0x800, 0x801, 0x900,
};

// Steps that only look something up hold nothing.
bool Holds(HostDxProbeStep step) {
    return step != HOST_DXPROBE_FIND_DDRAW_CREATE && step != HOST_DXPROBE_FIND_DINPUT_CREATE &&
           step != HOST_DXPROBE_FIND_DDRAW_CREATE_EX &&
           step != HOST_DXPROBE_SET_COOPERATIVE_LEVEL && step != HOST_DXPROBE_CREATE_MUSIC;
}

} // namespace

// Loaded modules stay counted, so tests still see what was never freed.
void host_render::ResetModules() {
    ModuleState& s = Modules();
    s.missing = false;
    s.createNull = false;
    s.version = 0x900;
    // The step count stands for "no failing step": no real step equals it, so the comparison in
    // HostDxProbeRun matches none of them.
    s.failStep = HOST_DXPROBE_STEP_COUNT;
    s.held.clear();
}

HostModule HostRenderModuleLoad(const char* name) {
    ModuleState& s = Modules();
    if (s.missing || name == nullptr || strcasecmp(name, "d3d9.dll") != 0)
        return 0;
    // Handles count up from 1 and are not reused after a free, so a stale handle cannot match a
    // later load, and 0 stays free to mean failure.
    HostModule module = s.next++;
    s.loaded.insert(module);
    return module;
}

void HostRenderModuleFree(HostModule module) {
    Modules().loaded.erase(module);
}

HostRenderSystem* HostRenderModuleCreateSystem(HostModule module, const char* exportName,
                                               uint32_t sdkVersion) {
    ModuleState& s = Modules();
    if (s.loaded.count(module) == 0 || exportName == nullptr ||
        std::strcmp(exportName, "Direct3DCreate9") != 0 || sdkVersion != HOST_RENDER_SDK_VERSION ||
        s.createNull)
        return nullptr;
    return HostRenderCreateSystem();
}

void HostRenderSetModuleMissing(bool missing) {
    Modules().missing = missing;
}
void HostRenderSetCreateReturnsNull(bool none) {
    Modules().createNull = none;
}
uint32_t HostRenderModulesHeld() {
    return static_cast<uint32_t>(Modules().loaded.size());
}

uint64_t HostDxProbeRun(HostDxProbeStep step) {
    ModuleState& s = Modules();
    // The range check must come first, since step indexes kAvailableFrom. With version 0x500,
    // HOST_DXPROBE_QUERY_SURFACE3 (index 8, from 0x500) works, while HOST_DXPROBE_QUERY_SURFACE4
    // (index 9, from 0x600) returns 0.
    if (step >= HOST_DXPROBE_STEP_COUNT || step == s.failStep || s.version < kAvailableFrom[step])
        return 0;
    uint64_t token = s.nextToken++;
    // A lookup step still returns a non-zero token to signal success, but the token is not stored
    // and so does not add to HostDxProbeHeld.
    if (Holds(step))
        s.held.insert(token);
    return token;
}

void HostDxProbeRelease(uint64_t token) {
    Modules().held.erase(token);
}

uint32_t HostDxProbeHeld() {
    return static_cast<uint32_t>(Modules().held.size());
}

void HostDxProbeSetVersion(uint32_t version) {
    Modules().version = version;
    Modules().held.clear();
}

void HostDxProbeFailStep(HostDxProbeStep step) {
    Modules().failStep = step;
    Modules().held.clear();
}
