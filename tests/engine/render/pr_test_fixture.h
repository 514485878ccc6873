// Common set-up of the rendering layer's tests: a fresh headless render
// host, a full DirectX install, no handler, switches off.
#pragma once

#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_math.h"

#include <gtest/gtest.h>

class RenderLayerTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    void TearDown() override {
        PR_Shutdown();
        Fresh();
    }
    // Starts the layer on the adapter model as it is and sets 800 x 600 x 32
    // full screen, with the maximum mipmap levels of the graphics start-up.
    static void StartDevice(PR_ErrorHandler handler) {
        PR_SetErrorHandler(handler);
        PR_Settings.color32 = 1;
        PR_Settings.maxMipmapLevels = 4;
        PR_SetWindow(0x1234, 0x99);
        PR_Initialize(0);
        ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    }
    static void Fresh() {
        HostRenderModuleFree(PR_Settings.d3dModule);
        PR_Settings = PR_LayerSettings{};
        PR_State = PR_RenderState{};
        HostRenderResetHost();
        HostRenderSetModuleMissing(false);
        HostRenderSetCreateReturnsNull(false);
        HostDxProbeSetVersion(0x900);
        HostDxProbeFailStep(HOST_DXPROBE_STEP_COUNT);
        HostMessageBoxClearLog();
        PR_FillMathTable();
    }
};
