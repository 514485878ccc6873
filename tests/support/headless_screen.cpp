/*
 * Starts and stops the rendering layer on a fake host. The constructor and destructor both run
 * Shut and then Fresh, because references must be dropped through the old state before Fresh
 * overwrites it; the constructor then sets the mode and takes the screen record.
 */
#include "tests/support/headless_screen.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_math.h"
#include "engine/render/pr_state.h"

namespace {

void Fresh() {
    // Must come before PR_Settings is replaced, as the module handle is stored there.
    HostRenderModuleFree(PR_Settings.d3dModule);
    PR_Settings = PR_LayerSettings{};
    PR_State = PR_RenderState{};
    R0Device = R0DeviceState{};
    HostRenderResetHost();
    HostRenderSetModuleMissing(false);
    HostRenderSetCreateReturnsNull(false);
    HostDxProbeSetVersion(0x900);
    HostDxProbeFailStep(HOST_DXPROBE_STEP_COUNT);
    PR_FillMathTable();
}

// Nulls the pointer after releasing it, so Shut can run again, or with no screen record taken,
// without a double release.
void Release(HostSurface** surface) {
    if (*surface != nullptr)
        (*surface)->Release();
    *surface = nullptr;
}

// The screen record's references, then the device.
void Shut() {
    Release(&R0Device.savedBackBuffer);
    Release(&R0Device.screen.surface);
    Release(&R0Device.savedDepth);
    PR_SetDest(nullptr);
    PR_Shutdown();
}

} // namespace

HeadlessScreen::HeadlessScreen(bool windowed) {
    // Whatever an earlier test left running goes first.
    Shut();
    Fresh();
    PR_SetErrorHandler([](int32_t) {});
    PR_Settings.color32 = 1;
    PR_Settings.windowed = windowed ? 1 : 0;
    PR_Settings.maxMipmapLevels = 4;
    HostRenderSetWindowClientSize(800, 600);
    PR_SetWindow(0x1234, 0x99);
    PR_Initialize(0);
    // On failure the constructor stops before marking the device as running, and Started stays
    // false; the destructor still cleans up.
    started_ = PR_SetMode(800, 600, 0) == 1;
    if (!started_)
        return;
    R0Device.running = 1;
    R0GraphicsResetDeviceState();
    R0GraphicsTakeScreenRecord();
}

HeadlessScreen::~HeadlessScreen() {
    Shut();
    Fresh();
}
