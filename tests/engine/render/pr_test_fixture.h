// Common set-up of the rendering layer's tests: a fresh headless render
// host, a full DirectX install, no handler, switches off.
#pragma once

#include "engine/host/host_process.h"
#include "engine/host/host_render_device.h"
#include "engine/host/host_render_module.h"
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
