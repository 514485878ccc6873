// Stand-ins for rendering functions whose units are not built yet.
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_state.h"

#include <cstring>

void PR_EnumerateAdapters() {
    PR_DevicesBlock& d = PR_State.devices;
    HostRenderSystem* d3d = PR_State.current.d3d;
    d.adapterCount = d3d != nullptr ? int32_t(d3d->GetAdapterCount()) : 0;
    if (d.adapterCount > 10)
        d.adapterCount = 10;
    for (int32_t i = 0; i < d.adapterCount; ++i) {
        d3d->GetAdapterIdentifier(uint32_t(i), 0, &d.adapters[i].identifier);
        d3d->GetAdapterDisplayMode(uint32_t(i), &d.adapters[i].displayMode);
    }
}

void PR_SelectAdapter(int32_t slot) {
    PR_DevicesBlock& d = PR_State.devices;
    int32_t index = d.selection[slot == 0 ? 0 : 1];
    if (index < 0 || index >= 10)
        index = 0;
    d.currentAdapter = index;
    PR_State.current.d3d = d.adapters[0].d3d;
    PR_State.current.device = d.adapters[index].device;
    PR_State.current.viewport = d.adapters[index].viewport;
}

int32_t PR_EnumerateDevices() { return 0; }

void PR_ShutdownDevice() {
    PR_DeviceBlock& current = PR_State.current;
    if (current.backBuffer != nullptr)
        current.backBuffer->Release();
    if (current.device != nullptr)
        current.device->Release();
    if (current.d3d != nullptr)
        current.d3d->Release();
    current.backBuffer = nullptr;
    current.device = nullptr;
    current.d3d = nullptr;
    for (PR_AdapterRecord& adapter : PR_State.devices.adapters) {
        adapter.d3d = nullptr;
        adapter.device = nullptr;
    }
    PR_MemoryLogReport();
}

void PR_InitTimer(float rate) {
    PR_Settings.timer.rate = rate;
    PR_Settings.timer.hasCounter = 0;
}

float PR_TimerElapsed() {
    PR_Settings.timer.total += 1.0f;
    return 1.0f;
}
