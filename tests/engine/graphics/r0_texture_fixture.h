// A started headless device (800 x 600 x 32, hardware preset: textures of
// R5G6B5, A1R5G5B5, A4R4G4B4 and A8R8G8B8 up to 2048 texels) with a fresh
// texture table of 100 entries; the tear-down frees every texture and
// checks that the device reports no leak.
#pragma once

#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "tests/engine/render/pr_test_fixture.h"

#include <gtest/gtest.h>

class TextureDeviceTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        EditAdapter(HostRenderAdapters()[0]);
        StartDevice([](int32_t) {});
        R0TextureSetAllowDuplicates(0);
        R0TextureSetDefaultFormat(8);
        R0TextureSetNewRefCount(1);
        ASSERT_EQ(R0TextureTableInit(0, 100), 0);
    }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        R0TextureSetAllowDuplicates(0);
        R0TextureSetDefaultFormat(8);
        R0TextureFreeAll();
        PR_Shutdown();
        EXPECT_TRUE(HostRenderLeaks().empty());
        Fresh();
    }
    // Changes the adapter model before the device starts.
    virtual void EditAdapter(HostRenderAdapterModel&) {}
    static HostRenderDevice* Device() { return PR_State.current.device; }
};

// The same, keeping the process-wide blit flags as they were.
class TextureBlitFlagsTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        saved_ = R0TextureGetBlitFlags();
    }
    void TearDown() override {
        R0TextureSetBlitFlags(saved_);
        TextureDeviceTest::TearDown();
    }
    uint32_t saved_ = 0;
};
