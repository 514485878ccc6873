// The graphics services' start and stop, the graphics reset and shutdown,
// and the forwarders to the graphics runtime.
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "tests/support/emitter_record_writer.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/material_entries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every test begins and ends with the services stopped, heap 0 current and the system state
// zeroed, because the tables, lists and settings checked here are globals that outlive a test.
class GraphicsServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        R0GraphicsInstallRendererHooks();
        // Heap 0 must be current before the stop: on a level heap the same call would release only
        // that heap's share and leave the services running.
        R0MemSetCurrentHeap(0);
        R0GraphicsSubsystemsShutDown(); // whatever an earlier test left
        R0ConfigResetDefaults();
        HostWindowReset();
        *R0SystemGetState() = R0SystemState{};
        GrCallLogStart();
    }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        R0GraphicsSubsystemsShutDown();
        // A test's camera is a local that is already gone by now, so the global pointer must not
        // keep its address.
        R0CameraSetCurrent(nullptr);
        *R0SystemGetState() = R0SystemState{};
        HostWindowReset();
    }
    // An empty list also passes, so the tests check the capacity as well.
    static bool AllLightsOff(const PR_LightList& list) {
        for (int32_t i = 0; i < list.capacity; ++i)
            if (list.lights[i].on != 0)
                return false;
        return true;
    }
    // Runs body with heap as the calling thread's heap.
    template <class Body> static void OnHeap(R0HeapIndex heap, Body body) {
        // A failed ASSERT inside body returns from body only, so heap 0 is still put back. It goes
        // back to 0, not to the heap that was current before.
        R0MemSetCurrentHeap(heap);
        body();
        R0MemSetCurrentHeap(0);
    }
};

TEST_F(GraphicsServicesTest, StartOncePerRunOnHeapZeroWhateverTheCallersHeap) {
    // Cleared first, so that the 16 read below can only have been written by the start.
    PR_State.textures.formatRequest = 0;
    OnHeap(1, [] { EXPECT_EQ(R0GraphicsSubsystemsInit(), 0); });
    EXPECT_TRUE(R0GraphicsSubsystemsStarted());
    EXPECT_EQ(PR_State.textures.formatRequest, 16); // image type 8
    ASSERT_NE(R0Materials.entries, nullptr);
    EXPECT_EQ(R0Materials.count, 100);
    // The tables belong to heap 0 although the start ran on heap 1. Otherwise a reset of heap 1
    // would take them away from a running service.
    EXPECT_EQ(R0MemGetBlockHeap(R0Materials.entries), 0u);
    EXPECT_EQ(R0TextureTableCount(), 100);
    EXPECT_EQ(PR_State.lights.scene.capacity, 16);
    EXPECT_EQ(R0Lights.capacity, 16);
    EXPECT_TRUE(AllLightsOff(PR_State.lights.scene));
    EXPECT_TRUE(AllLightsOff(R0Lights));
    EXPECT_EQ(R0Particles.capacity, 4096);
    EXPECT_EQ(R0Particles.typeCount, 64);
    EXPECT_EQ(R0MemGetBlockHeap(R0Particles.particles), 0u);
    ASSERT_NE(PR_State.objects.cache, nullptr);
    EXPECT_EQ(PR_State.objects.cache->count, 128);
    EXPECT_EQ(CHR_Registry.capacity, 256);
    // The two immediate vertex lists: debug lines and screen quads.
    EXPECT_EQ(R0LineList.vertexSize, 16);
    EXPECT_EQ(R0LineList.format, 0x42u);
    EXPECT_EQ(R0LineList.growth, R0_VERTEX_LIST_DOUBLES);
    EXPECT_EQ(R0LineList.step, 512);
    EXPECT_EQ(R0QuadList.vertexSize, 20);
    EXPECT_EQ(R0QuadList.format, 0x44u);
    EXPECT_EQ(R0QuadList.growth, R0_VERTEX_LIST_ADDS_STEP);
    EXPECT_EQ(R0QuadList.step, 64);

    // A second start only sets the texture format again.
    const PR_Material* table = R0Materials.entries;
    // A rebuilt table could come back at the same address, so a named material is added too. It
    // would be lost if the second start built the table again.
    ASSERT_GE(AddTestMaterial("Kept", 0), 0);
    PR_State.textures.formatRequest = 0;
    EXPECT_EQ(R0GraphicsSubsystemsInit(), 0);
    EXPECT_EQ(PR_State.textures.formatRequest, 16);
    EXPECT_EQ(R0Materials.entries, table);
    // The answer is the material's index, here the first entry. A missing name gives -14 instead.
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Kept")), 0);
}

TEST_F(GraphicsServicesTest, TheStartInstallsTheEmitterPreparation) {
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    std::vector<uint8_t> bytes = EmitterRecordWriter().Point(1, 2, 3, 0).Bytes();
    // The record is a view of the vector's buffer, so bytes must stay alive and keep its size
    // while record is in use.
    RsRecord* record = reinterpret_cast<RsRecord*>(bytes.data());
    // Preparing on heap 1 ties the definition to that heap, although the start that installed the
    // preparation ran on heap 0.
    OnHeap(1, [record] { EXPECT_EQ(RsRecordPrepare(record), 0); });
    const R0EmitterDefinition* definition = R0EmitterDefinitionOf(record);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->stored.spawnPointCount, 1);
    R0MemHeapReset(1); // the definition goes with its heap
    // The record's own bytes lie in the vector and survive the reset, so its link to the
    // definition has to be cleared, or it would point into released memory.
    EXPECT_EQ(RsRecordGetNative(record), nullptr);
}

TEST_F(GraphicsServicesTest, ALevelHeapStopsOnlyItsShareAndHeapZeroStopsThemAll) {
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    // One vertex gives the line list storage, so the null pointer and zero count at the end show a
    // real release.
    ASSERT_NE(R0VertexListAdd(&R0LineList), nullptr);
    // The second argument is the owning heap. "Everywhere" on heap 0 must outlive the stop on heap
    // 1, while "LevelOne" must not.
    ASSERT_EQ(AddTestMaterial("Everywhere", 0), 0);
    ASSERT_EQ(AddTestMaterial("LevelOne", 1), 1);

    OnHeap(1, [] { R0GraphicsSubsystemsShutDown(); });
    EXPECT_TRUE(R0GraphicsSubsystemsStarted());
    EXPECT_EQ(R0Particles.capacity, 4096);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Everywhere")), 0);
    // Looked up with heap 1 current, the heap that owned it, so the miss means the material is
    // gone.
    OnHeap(1, [] { EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("LevelOne")), -14); });
    // The count is the size of the table, not the number of materials in use, so dropping one
    // leaves it at 100.
    EXPECT_EQ(R0Materials.count, 100);
    EXPECT_EQ(CHR_Registry.capacity, 256);
    EXPECT_NE(PR_State.objects.cache, nullptr);
    EXPECT_EQ(PR_State.lights.scene.capacity, 16);
    EXPECT_EQ(R0TextureTableCount(), 100);

    // OnHeap has put heap 0 back, so this is the full stop.
    R0GraphicsSubsystemsShutDown();
    EXPECT_FALSE(R0GraphicsSubsystemsStarted());
    EXPECT_EQ(R0Materials.entries, nullptr);
    EXPECT_EQ(CHR_Registry.types, nullptr);
    EXPECT_EQ(PR_State.objects.cache, nullptr);
    EXPECT_EQ(PR_State.lights.scene.lights, nullptr);
    EXPECT_EQ(R0Lights.lights, nullptr);
    EXPECT_EQ(R0TextureTableCount(), 0);
    EXPECT_EQ(R0Particles.particles, nullptr);
    EXPECT_EQ(R0LineList.vertices, nullptr);
    EXPECT_EQ(R0LineList.count, 0);
    // Stopped, they start again.
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    EXPECT_EQ(R0Materials.count, 100);
    // The new table starts empty: even a heap 0 material does not last through a full stop.
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Everywhere")), -14);
}

TEST_F(GraphicsServicesTest, ResetDropsTheCameraStopsOnHeapZeroAndRestoresTheSystemMode) {
    R0DisplayMode system{1024, 768, 32, 60};
    // The system state keeps the address of this local until TearDown clears the state.
    R0SystemGetState()->systemDisplayMode = &system;
    // The current mode differs from the system mode, so restoring takes exactly one logged change,
    // to a width of 1024.
    HostDisplaySetCurrent({800, 600, 32, 60});
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    R0Camera camera;
    R0CameraSetCurrent(&camera);

    // On heap 2 a plain stop would release only that heap's share. The reset has to stop the
    // services as heap 0 does and then give the caller heap 2 back.
    OnHeap(2, [] {
        R0GraphicsReset();
        EXPECT_EQ(R0MemGetCurrentHeap(), 2); // the caller's heap is kept
    });
    EXPECT_EQ(R0CameraGetCurrent(), nullptr);
    EXPECT_FALSE(R0GraphicsSubsystemsStarted()); // stopped as on heap 0
    EXPECT_EQ(R0Materials.entries, nullptr);
    ASSERT_EQ(HostDisplayChangeLog().size(), 1u);
    EXPECT_EQ(HostDisplayChangeLog()[0].width, 1024u);

    // The shutdown also closes the rendering layer.
    PR_Settings.started = 1;
    // The reset above stopped the services, so they are started again to give the shutdown
    // something to stop.
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    R0GraphicsSystemShutDown();
    EXPECT_FALSE(R0GraphicsSubsystemsStarted());
    EXPECT_EQ(PR_Settings.started, 0);
}

TEST(R0GraphicsGlue, MemoryFiguresComeFromTheLastProbe) {
    // The device record is global and this test has no fixture, so the old figures are kept and
    // written back at the end.
    const R0VideoMemory saved = R0Device.videoMemory;
    R0Device.videoMemory = {};
    // The five figures all differ, so a forwarder that reads the wrong field is caught. 64u << 20
    // is 67,108,864 bytes.
    R0Device.videoMemory.totalLocal = 64u << 20;
    R0Device.videoMemory.freeLocal = 40u << 20;
    R0Device.videoMemory.freeVideo = 20u << 20;
    R0Device.videoMemory.totalTexture = 56u << 20;
    R0Device.videoMemory.freeTexture = 48u << 20;
    // For video memory, total is the local total (64 MB), available is the free local part (40 MB)
    // and free is the separate freeVideo figure (20 MB).
    EXPECT_EQ(R0GraphicsGetMemoryTotal(R0_GRAPHICS_MEMORY_VIDEO), 64u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryAvailable(R0_GRAPHICS_MEMORY_VIDEO), 40u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryFree(R0_GRAPHICS_MEMORY_VIDEO), 20u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryTotal(R0_GRAPHICS_MEMORY_TEXTURE), 56u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryAvailable(R0_GRAPHICS_MEMORY_TEXTURE), 48u << 20);
    // 1 and 4 are neither the video nor the texture kind, and an unknown kind gives 0.
    EXPECT_EQ(R0GraphicsGetMemoryTotal(1), 0u);
    EXPECT_EQ(R0GraphicsGetMemoryTotal(4), 0u);
    R0Device.videoMemory = saved;
}

} // namespace

namespace {

// Measuring text makes a device context even when the services never started, so the stop must
// release it without first asking whether they run.
TEST_F(GraphicsServicesTest, StoppingReleasesTheMeasuringContextStartedOrNot) {
    HostFontReset();
    HostFontSetFixedMetrics(true);
    // The second round also shows that measuring works again after its context was released.
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        if (started) {
            ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        }
        UtString text("Hi");
        int32_t rect[4] = {0, 0, 0, 0};
        ASSERT_EQ(R0TextMeasure(nullptr, &text, 0, 0, rect, 0), 0);
        // The last logged text call was made by the measurement, so its context is the one to
        // follow.
        const HostDc dc = HostTextLog().back().dc;
        // A live context answers with a colour. Checking that first gives the invalid answer after
        // the stop its meaning.
        ASSERT_NE(HostDcGetTextColor(dc), HOST_CLR_INVALID);
        R0GraphicsSubsystemsShutDown();
        EXPECT_EQ(HostDcGetTextColor(dc), HOST_CLR_INVALID);
    }
    HostFontReset();
}

} // namespace
