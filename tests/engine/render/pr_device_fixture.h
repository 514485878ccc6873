// Tests that need a device: the layer started in a window of 800 x 600.
#pragma once

#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "tests/engine/render/pr_test_fixture.h"

class RenderDeviceTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        PR_Settings.windowed = 1;
        PR_SetWindow(0x1234, 0x99);
        PR_Initialize(0);
        ASSERT_EQ(PR_SetMode(800, 600, 60), 1);
        ASSERT_NE(PR_State.current.device, nullptr);
        HostRenderClearCallLog();
        HostMessageBoxClearLog();
    }
};
