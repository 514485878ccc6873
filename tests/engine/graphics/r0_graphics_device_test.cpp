// The graphics device services on the headless device: the display mode and
// the device start-up, the state caches' baseline, lost devices, immediate
// drawing, texture stages and the video-memory probe.
#include "engine/graphics/r0_graphics_device.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_video_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_system.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_texture.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/trace_capture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps the layer's error report from having any effect, so that the start-up's own fatal path is
// what ends the run.
void IgnoreError(int32_t) {}

// Starts each test with default configuration, cleared system and device state and fresh host
// fakes, set to windowed 32-bit colour. No device exists until a test calls StartUp, so adapter
// capabilities, display modes and planned failures that the start-up should meet have to be set
// before that call. Tests with case tables also call TearDown and SetUp themselves between cases.
class GraphicsDeviceTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        R0ConfigResetDefaults();
        HostWindowReset();
        HostVideoReset();
        HostClockReset();
        *R0SystemGetState() = R0SystemState{};
        // Overwrites the surface pointers without releasing them, which relies on
        // ReleaseDeviceRecords having run after any earlier use.
        R0Device = R0DeviceState{};
        GrCallLogStart();
        PR_Settings.windowed = 1;
        PR_Settings.color32 = 1;
        PR_SetWindow(0x1234, 0x99);
    }
    void TearDown() override {
        // The services go first, then the surface references in R0Device, and only then the base
        // fixture's own teardown.
        R0GraphicsSubsystemsShutDown();
        ReleaseDeviceRecords();
        RenderLayerTest::TearDown();
        *R0SystemGetState() = R0SystemState{};
        R0ConfigResetDefaults();
        HostWindowReset();
        HostVideoReset();
        HostClockReset();
    }
    static void ReleaseDeviceRecords() {
        // The screen record and the saved back buffer can be the same surface, as after StartUp.
        // Each field holds a reference of its own, so that surface is released twice.
        for (HostSurface** s :
             {&R0Device.savedBackBuffer, &R0Device.screen.surface, &R0Device.savedDepth})
            if (*s != nullptr)
                (*s)->Release();
        // Nulls the pointers, so a second call finds nothing to release.
        R0Device = R0DeviceState{};
    }
    static void SetFlags(uint32_t on, uint32_t off) {
        // A flag given in both masks ends up off, because the clearing is applied last.
        R0GetSystemConfig()->flags = (R0GetSystemConfig()->flags | on) & ~off;
    }
    // The start-up as the platform runs it, windowed without a resolution
    // switch (the desktop mode is kept).
    static void StartUp() {
        SetFlags(0, R0_CONFIG_RES_SWITCH | R0_CONFIG_FULL_SCREEN);
        // A failed ASSERT returns from this helper only; the calling test carries on after it.
        ASSERT_EQ(R0GrSystemInitializeDevice(800, 600), 0);
        ASSERT_NE(PR_State.current.device, nullptr);
    }
    // Read from the layer's state on each call and borrowed: no reference is added, so callers
    // must not release it.
    static HostRenderDevice* Device() { return PR_State.current.device; }
};

// ---- Display mode ----

struct ModeCase {
    const char* name;
    uint32_t on, off;                    // configuration flags
    std::vector<HostScreenMode> offered; // display settings in enumeration order
    float rate;                          // wanted refresh rate (with R0_CONFIG_REFRESH_RATE)
    // Modes that the fake display rejects when they are tried out, so the search has to go on to
    // the next one.
    std::vector<HostScreenMode> refusedTests;
    // Modes that pass the trial but fail at the real switch.
    std::vector<HostScreenMode> refusedChanges;
    // Expected return of R0GrSystemInitializeDevice: 0, or -1 when no mode could be set.
    int32_t result;
    HostScreenMode chosen; // the program's display mode; width 0: the desktop's, unchanged
};

TEST_F(GraphicsDeviceTest, DisplayModeChoice) {
    const HostScreenMode desktop{1280, 1024, 32, 60};
    // The wanted size is 800x600 at 32 bits, and the order of the offered modes matters. Without a
    // wanted rate, 75 Hz wins over 60 because it is listed first, after the 16-bit entry is passed
    // over. With 85 wanted, 75 is taken when nothing reaches 85, and 100 is taken although an
    // exact 85 follows it in the list.
    const ModeCase cases[] = {
        {"full screen keeps the desktop",
         R0_CONFIG_FULL_SCREEN | R0_CONFIG_RES_SWITCH,
         0,
         {{800, 600, 32, 60}},
         60,
         {},
         {},
         0,
         {}},
        {"no resolution switch keeps the desktop",
         0,
         R0_CONFIG_RES_SWITCH,
         {{800, 600, 32, 60}},
         60,
         {},
         {},
         0,
         {}},
        {"85 Hz on 60 and 75 takes 75",
         R0_CONFIG_RES_SWITCH | R0_CONFIG_REFRESH_RATE,
         0,
         {{800, 600, 32, 60}, {800, 600, 32, 75}},
         85,
         {},
         {},
         0,
         {800, 600, 32, 75}},
        {"85 Hz on 60, 100, 85 takes 100",
         R0_CONFIG_RES_SWITCH | R0_CONFIG_REFRESH_RATE,
         0,
         {{800, 600, 32, 60}, {800, 600, 32, 100}, {800, 600, 32, 85}},
         85,
         {},
         {},
         0,
         {800, 600, 32, 100}},
        {"no rate takes the first that passes",
         R0_CONFIG_RES_SWITCH,
         R0_CONFIG_REFRESH_RATE,
         {{800, 600, 16, 60}, {800, 600, 32, 75}, {800, 600, 32, 60}},
         0,
         {},
         {},
         0,
         {800, 600, 32, 75}},
        {"a refused test skips the mode",
         R0_CONFIG_RES_SWITCH,
         R0_CONFIG_REFRESH_RATE,
         {{800, 600, 32, 75}, {800, 600, 32, 60}},
         0,
         {{800, 600, 32, 75}},
         {},
         0,
         {800, 600, 32, 60}},
        {"no mode of the size and depth",
         R0_CONFIG_RES_SWITCH,
         R0_CONFIG_REFRESH_RATE,
         {{800, 600, 16, 60}, {1024, 768, 32, 60}},
         0,
         {},
         {},
         -1,
         {}},
        {"a failing change",
         R0_CONFIG_RES_SWITCH,
         R0_CONFIG_REFRESH_RATE,
         {{800, 600, 32, 60}},
         0,
         {},
         {{800, 600, 32, 60}},
         -1,
         {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so each needs a full teardown and set-up to lose the
        // device, flags and display log of the one before.
        TearDown();
        SetUp();
        HostDisplaySetCurrent(desktop);
        HostDisplaySetSettings(HostVector<HostScreenMode>(c.offered.begin(), c.offered.end()));
        for (const HostScreenMode& m : c.refusedTests)
            HostDisplayRefuseMode(m, true, false);
        for (const HostScreenMode& m : c.refusedChanges)
            HostDisplayRefuseMode(m, false, true);
        SetFlags(c.on, c.off);
        R0GetSystemConfig()->refreshRate = c.rate;
        // Rules out the 16-bit modes in the lists, even where the size matches.
        R0GetSystemConfig()->bitDepth = 32;
        ASSERT_EQ(R0GrSystemInitializeDevice(800, 600), c.result);
        HostScreenMode now{};
        ASSERT_TRUE(HostDisplayGetCurrent(&now));
        // A failed choice must leave the desktop's width at 1280 and create no device, so the
        // checks on the program's mode are skipped.
        if (c.result != 0) {
            EXPECT_EQ(PR_State.current.device, nullptr); // nothing was started
            EXPECT_EQ(now.width, desktop.width);
            continue;
        }
        const R0DisplayMode* program = R0SystemGetState()->programDisplayMode;
        // The system state points at the device record's own mode and holds no copy, so the
        // pointer is valid as long as R0Device is.
        ASSERT_EQ(program, &R0Device.displayMode);
        // Width 0 marks a case that keeps the desktop: no change may be logged, and the program's
        // mode then carries the desktop's width.
        if (c.chosen.width == 0) {
            EXPECT_TRUE(HostDisplayChangeLog().empty());
            EXPECT_EQ(program->width, desktop.width);
        } else {
            // One change in all: a mode that was passed over must never have been switched to.
            ASSERT_EQ(HostDisplayChangeLog().size(), 1u);
            EXPECT_EQ(now.refresh, c.chosen.refresh);
            EXPECT_EQ(program->refresh, c.chosen.refresh);
            EXPECT_EQ(program->bits, c.chosen.bits);
        }
    }
}

TEST_F(GraphicsDeviceTest, StartUpSetsTheLayerAndTheServicesUp) {
    // Cleared here and set to another value in the system state, so the match below shows that the
    // start-up copied it across.
    PR_State.window.instance = 0;
    R0SystemGetState()->instance = 0x4567;
    // Set to 0 first, so the 10001 references seen on the new entry can only come from the
    // start-up.
    R0TextureSetNewRefCount(0);
    StartUp();
    EXPECT_EQ(R0Device.running, 1);
    EXPECT_EQ(PR_Settings.maxMipmapLevels, 4);
    EXPECT_EQ(PR_Settings.selectDevice, &R0GrSelectDeviceCallback);
    EXPECT_EQ(PR_Settings.drawSegment, &R0MaterialApplyStates);
    EXPECT_EQ(PR_State.window.instance, 0x4567u);
    EXPECT_EQ(PR_State.shaders.vertexShadersOff, 0);
    EXPECT_FALSE(R0GraphicsSubsystemsStarted());
    PR_TextureSettings textures{};
    PR_GetTextureSettings(&textures);
    EXPECT_EQ(textures.maxMipmapLevels, 4);
    EXPECT_EQ(textures.paletteCapture, 1);
    // One sum checks the three switches together: it is 0 when none of them is on.
    EXPECT_EQ(PR_State.textures.singleStage + PR_State.textures.multiPass +
                  PR_State.textures.thirdTexture,
              0);
    // New texture entries get 10001 references from here on.
    const int32_t entry = R0TextureMakeEntry("after start-up", 4, 4);
    ASSERT_NE(R0TextureEntry(entry), nullptr);
    EXPECT_EQ(R0TextureEntry(entry)->references, 10001);
    // Frees the slot directly, without counting down the 10001 references.
    R0TextureFreeSlot(entry);
    // The screen record is the back buffer.
    ASSERT_NE(R0Device.screen.surface, nullptr);
    EXPECT_EQ(R0Device.screen.width, 800);
    EXPECT_EQ(R0Device.screen.height, 600);
    // Both fields name the same surface, which is why the fixture releases it once for each.
    EXPECT_EQ(R0Device.savedBackBuffer, R0Device.screen.surface);
    // The device types were listed by the selection callback.
    ASSERT_GE(PR_State.devices.deviceCount, 1);
    EXPECT_STREQ(PR_State.devices.devices[0].name, "HAL");
}

TEST_F(GraphicsDeviceTest, FatalStartUpPaths) {
    struct {
        const char* name;
        uint32_t desktopBits;
        bool failMode;
        const char* text;
    } cases[] = {
        {"a desktop of 24 bits", 24, false, "Please set your desktop bit depth to 16 or 32 bit."},
        {"a failing PR_SetMode", 32, true, "Cannot set video mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        HostDisplaySetCurrent({1024, 768, c.desktopBits, 60});
        // With both flags off the desktop's mode is kept, so its bit depth is what the start-up
        // has to work with.
        SetFlags(0, R0_CONFIG_RES_SWITCH | R0_CONFIG_FULL_SCREEN);
        // Has to follow SetUp, and keeps the layer's report of the failed CreateDevice from acting
        // before the start-up's own message.
        PR_SetErrorHandler(IgnoreError);
        if (c.failMode)
            HostRenderFailCall("CreateDevice", HOST_ERR_NOTAVAILABLE);
        // The start-up does not return an error on these paths but exits the process; the catcher
        // turns that exit into a value holding the exit code.
        const auto exit = CatchHostExit([] { R0GrSystemInitializeDevice(800, 600); });
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(*exit, 1);
        ASSERT_FALSE(HostMessageBoxLog().empty());
        // The latest box is compared, so boxes shown earlier would not matter.
        EXPECT_EQ(std::string(HostMessageBoxLog().back().text.c_str()), c.text);
    }
}

TEST_F(GraphicsDeviceTest, A16BitDesktopSelectsThe16BitChoice) {
    HostDisplaySetCurrent({1024, 768, 16, 60});
    // Starting at 7, the three outputs can add up to 0 only if the callback has written them.
    int32_t a0 = 7, a1 = 7, device = 7;
    R0GrSelectDeviceCallback(&a0, &a1, &device);
    // SetUp asked for 32-bit colour, so the callback itself lowered the setting to match the
    // desktop.
    EXPECT_EQ(PR_Settings.color32, 0);
    EXPECT_EQ(a0 + a1 + device, 0);
}

// ---- State caches ----

TEST_F(GraphicsDeviceTest, OneCacheForTheLayerAndTheRuntime) {
    StartUp();
    // Drops the calls made by the start-up, so the counts below cover only what follows.
    HostRenderClearCallLog();
    PR_SetRenderState(HOST_RS_FOGENABLE, 1);
    PR_SetRenderState(HOST_RS_FOGENABLE, 1);
    // Two equal settings give one device call: the second matches the cached value and stops
    // there.
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE), 1u);
    PR_SetRenderState(HOST_RS_LIGHTING, 0); // the baseline's value: not sent again
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_LIGHTING), 0u);
    // Leaves lighting away from its baseline, so the reset below has a changed value to put back.
    PR_SetRenderState(HOST_RS_LIGHTING, 1);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_LIGHTING), 1u);

    // After a reset the baseline reaches the device again; the rest is unknown.
    PR_State.segments.streams[3].stride = 32;
    HostRenderClearCallLog();
    ASSERT_EQ(R0GraphicsResetDevice(), 0);
    // States the reset must send again, with their values. Each pair is checked twice: exactly one
    // device call with that value, and the same value in the cache. A cache filled without the
    // call would hide a device that never got the state.
    const uint32_t rs[][2] = {{HOST_RS_CULLMODE, HOST_CULL_NONE},
                              {HOST_RS_LIGHTING, 0},
                              {HOST_RS_ZENABLE, 1},
                              {HOST_RS_ZWRITEENABLE, 1},
                              {HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL},
                              {HOST_RS_AMBIENT, 0},
                              {HOST_RS_ALPHAFUNC, HOST_CMP_GREATER},
                              {HOST_RS_SPECULARMATERIALSOURCE, HOST_MCS_MATERIAL}};
    for (const auto& state : rs) {
        EXPECT_EQ(HostRenderCountCalls("SetRenderState", state[0], state[1]), 1u) << state[0];
        EXPECT_EQ(PR_State.devices.renderStates[state[0]], state[1]);
    }
    for (uint32_t stage = 0; stage < 8; ++stage) {
        // The coordinate index follows the stage number, so stage 5 reads coordinate set 5, while
        // the sampler values are the same on all eight stages.
        EXPECT_EQ(PR_State.devices.stageStates[stage][HOST_TSS_TEXCOORDINDEX], stage);
        EXPECT_EQ(PR_State.devices.samplerStates[stage][HOST_SAMP_ADDRESSU], HOST_TADDRESS_WRAP);
        EXPECT_EQ(PR_State.devices.samplerStates[stage][HOST_SAMP_MAGFILTER], HOST_TEXF_LINEAR);
        EXPECT_EQ(PR_State.devices.samplerStates[stage][HOST_SAMP_MIPFILTER], HOST_TEXF_POINT);
    }
    // Fog was set to 1 before the reset. The invalid mark drops that value, so a later setting
    // cannot be mistaken for a repeat and held back.
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_FOGENABLE], PR_STATE_INVALID);
    EXPECT_EQ(PR_State.devices.stageStates[0][HOST_TSS_COLOROP], PR_STATE_INVALID);
    // The 32 written before the reset is gone, so the stream binding is not taken as still in
    // force.
    EXPECT_EQ(PR_State.segments.streams[3].stride, 0u);
}

TEST_F(GraphicsDeviceTest, PointFiltersWithoutLinearMagnification) {
    // Cleared before StartUp, since the filters are chosen from the capabilities while the device
    // starts.
    HostRenderAdapters()[0].hal.caps.textureFilterCaps &= ~uint32_t(HOST_PTFILTERCAPS_MAGFLINEAR);
    StartUp();
    // Only linear magnification was taken away, yet minification falls back to point filtering as
    // well.
    EXPECT_EQ(PR_State.devices.samplerStates[2][HOST_SAMP_MINFILTER], HOST_TEXF_POINT);
    EXPECT_EQ(PR_State.devices.samplerStates[2][HOST_SAMP_MAGFILTER], HOST_TEXF_POINT);
}

// ---- Lost device ----

TEST_F(GraphicsDeviceTest, LostDeviceResettableAtTheSecondTest) {
    StartUp();
    PR_SetRenderState(HOST_RS_FOGENABLE, 1);
    // Failures queued for one call are used up in order. The present reports a lost device, the
    // first test still says lost, and the second says it can be reset. The calls after that
    // succeed.
    HostRenderFailCall("Present", HOST_ERR_DEVICELOST);
    HostRenderFailCall("TestCooperativeLevel", HOST_ERR_DEVICELOST);
    HostRenderFailCall("TestCooperativeLevel", HOST_ERR_DEVICENOTRESET);
    const uint64_t before = HostClockCounter();
    EXPECT_EQ(R0GraphicsPresent(), 1);
    EXPECT_EQ(HostRenderCountCalls("Reset"), 1u);
    // The counter difference is turned into milliseconds by the clock's frequency. Exactly 1000
    // means one second of waiting on the fake clock between the two tests.
    EXPECT_EQ((HostClockCounter() - before) * 1000 / HostClockFrequency(), 1000u);
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_CULLMODE], uint32_t(HOST_CULL_NONE));
    // The reset ran the same baseline step as a direct R0GraphicsResetDevice: culling is known
    // again and the fog value is forgotten.
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_FOGENABLE], PR_STATE_INVALID);
    // The new back buffer is the screen record.
    HostSurface* back = nullptr;
    ASSERT_EQ(Device()->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &back), HOST_OK);
    EXPECT_EQ(R0Device.screen.surface, back);
    // GetBackBuffer added a reference, and one left over would hold the surface past the test.
    back->Release();
}

TEST_F(GraphicsDeviceTest, ADeviceThatStaysLostDropsTheFrame) {
    StartUp();
    // A lasting state, unlike the queued failures above: every test of the device keeps saying
    // lost until it is switched off.
    HostRenderSetDeviceLost(true);
    const uint64_t before = HostClockCounter();
    EXPECT_EQ(R0GraphicsPresent(), 0);
    // The waiting has an upper limit of three seconds, after which the frame is given up and the
    // call returns 0.
    EXPECT_LE((HostClockCounter() - before) * 1000 / HostClockFrequency(), 3000u);
    EXPECT_EQ(HostRenderCountCalls("Reset"), 0u);
    // The next frame tries again, and once the device is back it is reset.
    HostRenderSetDeviceLost(false);
    EXPECT_EQ(R0GraphicsPresent(), 1);
    // The log is not cleared in between, so the count covers both the dropped frame and the one
    // that came back.
    EXPECT_EQ(HostRenderCountCalls("Present"), 2u);
}

TEST_F(GraphicsDeviceTest, AnEmptyClientAreaPresentsNothing) {
    StartUp();
    HostWindowClass windowClass{};
    windowClass.name = "Flat";
    ASSERT_EQ(HostWindowRegisterClass(windowClass), 0);
    // Width 0 with height 200: one empty side is enough to make the client area count as empty.
    R0SystemGetState()->contentWindow =
        HostWindowCreate("Flat", "", HOST_WS_POPUP, 0, 0, 0, 200, 0, 0);
    // A failed creation would give handle 0, and the test would no longer be about an empty
    // window.
    ASSERT_NE(R0SystemGetState()->contentWindow, 0u);
    EXPECT_EQ(R0GraphicsPresent(), 0);
    EXPECT_EQ(HostRenderCountCalls("Present"), 0u);
}

TEST_F(GraphicsDeviceTest, AResetWaitsForDefaultPoolResources) {
    StartUp();
    // A device cannot be reset while a default-pool resource is alive. The first reset therefore
    // fails, and the second succeeds once the last reference is released.
    HostTexture* target = nullptr;
    ASSERT_EQ(Device()->CreateTexture(64, 64, 1, HOST_USAGE_RENDERTARGET, HOST_FMT_A8R8G8B8,
                                      HOST_POOL_DEFAULT, &target),
              HOST_OK);
    EXPECT_NE(R0GraphicsResetDevice(), 0);
    target->Release();
    EXPECT_EQ(R0GraphicsResetDevice(), 0);
}

// ---- Immediate drawing ----

TEST_F(GraphicsDeviceTest, VertexListsGrowAndFlush) {
    StartUp();
    R0VertexList lines{}, quads{};
    // The two lists grow in different ways: lines double their capacity from 512, quads add steps
    // of 64.
    R0VertexListInit(&lines, 16, 0x42, R0_VERTEX_LIST_DOUBLES, 512);
    R0VertexListInit(&quads, 20, 0x44, R0_VERTEX_LIST_ADDS_STEP, 64);

    // A line needs two vertices. With only one in the list the flush draws nothing and keeps it
    // for the next call.
    R0VertexListAddLine(&lines, 1, 2, 3, 0xFF00FF00);
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    R0VertexListFlushLines(&lines);
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitive"), 0u);
    EXPECT_EQ(lines.count, 1); // kept

    // Starts at 1 because one vertex is already there: 512 more make 513, one above the capacity,
    // which then doubles to 1024.
    for (int32_t i = 1; i < 513; ++i)
        R0VertexListAddLine(&lines, float(i), 0, 0, 0);
    EXPECT_EQ(lines.count, 513);
    EXPECT_EQ(lines.capacity, 1024);
    float first[3];
    // The first 12 of a vertex's 16 bytes are its position. The y of 2 from the first vertex shows
    // that growing copied the old contents.
    std::memcpy(first, lines.vertices, 12);
    EXPECT_EQ(first[1], 2.0f); // kept through the growth
    R0VertexListFlushLines(&lines);
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitive", HOST_PT_LINELIST, 0), 1u);
    // 513 vertices are 256 lines and one left over. The count still drops to 0, so a flush that
    // draws does not carry the odd vertex along.
    EXPECT_EQ(lines.count, 0);

    for (int32_t i = 0; i < 65; ++i)
        R0VertexListAddQuadVertex(&quads, 0, 0, 0, 0, 0, 0);
    // The 65th vertex passes the capacity of 64 and adds one step: 64 + 64 = 128.
    EXPECT_EQ(quads.capacity, 128);
    R0VertexListFree(&lines);
    R0VertexListFree(&quads);
    EXPECT_EQ(lines.vertices, nullptr);
    Device()->EndScene();
    // The streamed text is evaluated only when the check fails, so element 0 is never read from an
    // empty list.
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;
}

// The call log stores vertex data as 32-bit words. Copying the bytes gives back the float without
// converting the number and without breaking the aliasing rules.
float WordFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

TEST_F(GraphicsDeviceTest, AScreenRectangleIsTwoTriangles) {
    StartUp();
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    // Left, right, top and bottom, with the right and bottom pixels included.
    R0DrawScreenRect(10, 19, 20, 29, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(HostRenderCountCalls("DrawPrimitiveUP"), 0u); // no active camera

    PR_Camera camera{};
    PR_InitializeCamera(&camera);
    PR_SetActiveCamera(&camera);
    const uint32_t triangles = R0DrawCount;
    R0DrawScreenRect(10, 19, 20, 29, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(R0DrawCount, triangles + 2);
    std::vector<HostRenderCall> draws;
    // Nothing was drawn this way before the camera was set, so every match in the log belongs to
    // the rectangle.
    for (const HostRenderCall& call : HostRenderCallLog())
        if (call.op == "DrawPrimitiveUP")
            draws.push_back(call);
    ASSERT_EQ(draws.size(), 2u);
    for (const HostRenderCall& draw : draws) {
        EXPECT_EQ(draw.result, HOST_OK);
        // Three call arguments come first, then the data of three vertices at eight words each, so
        // vertex 1 starts at index 11.
        ASSERT_EQ(draw.args.size(), 3u + 3 * 8);
        EXPECT_EQ(draw.args[1], 1u); // one triangle
        for (int v = 0; v < 3; ++v) {
            const uint32_t* w = &draw.args[3 + 8 * v];
            const float x = WordFloat(w[0]), y = WordFloat(w[1]), u = WordFloat(w[6]);
            // The far edges lie one past the last pixel: 19 becomes 20 and 29 becomes 30. The
            // rectangle so covers 10 by 10 pixels.
            EXPECT_TRUE(x == 10.0f || x == 20.0f);
            EXPECT_TRUE(y == 20.0f || y == 30.0f);
            EXPECT_EQ(w[4], 0xFFFFFFFFu);
            // The texture coordinate runs with x: 0 on the left edge at 10, 1 on the right edge at
            // 20.
            EXPECT_EQ(u, x == 10.0f ? 0.0f : 1.0f);
            EXPECT_EQ(WordFloat(w[3]), camera.nearPlane);
        }
    }
    // The camera is a local variable, so the layer must let go of it before the test returns.
    PR_SetActiveCamera(nullptr);
    Device()->EndScene();
}

TEST_F(GraphicsDeviceTest, QuadsDrawAsIndexedTrianglesFromMemory) {
    StartUp();
    R0VertexList quads{};
    R0VertexListInit(&quads, 20, 0x44, R0_VERTEX_LIST_ADDS_STEP, 64);
    for (int32_t i = 0; i < 4; ++i)
        R0VertexListAddQuadVertex(&quads, float(i), 0, 0, 0xFFFFFFFF, 0, 0);
    // The four corners are split along the diagonal from 0 to 2 into triangles 0-1-2 and 0-2-3, so
    // two vertices are used twice.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(Device()->BeginScene(), HOST_OK);
    const uint32_t triangles = R0DrawCount;
    R0VertexListFlushQuads(&quads, indices);
    // The counter goes up by triangles, not by calls: one indexed draw adds 2.
    EXPECT_EQ(R0DrawCount, triangles + 2);
    EXPECT_EQ(quads.count, 0);
    ASSERT_EQ(HostRenderCountCalls("DrawIndexedPrimitiveUP"), 1u);
    // Checked before the scene ends, while the draw is still the latest call in the log.
    EXPECT_EQ(HostRenderCallLog().back().result, HOST_OK);
    Device()->EndScene();
    R0VertexListFree(&quads);
}

TEST_F(GraphicsDeviceTest, ACameraBitmapBecomesTheTargetAndTheBackBufferComesBack) {
    StartUp();
    HostSurface* surface = nullptr;
    HostSurface* depth = nullptr;
    ASSERT_EQ(Device()->CreateRenderTarget(64, 64, HOST_FMT_X8R8G8B8, 0, 0, 0, &surface), HOST_OK);
    ASSERT_EQ(Device()->CreateDepthStencilSurface(64, 64, HOST_FMT_D16, 0, 0, 0, &depth), HOST_OK);
    HostSurface* screenDepth = nullptr;
    // Adds a reference, and gives the pointer to compare with after the switch and after the way
    // back.
    ASSERT_EQ(Device()->GetDepthStencilSurface(&screenDepth), HOST_OK);

    R0RenderTarget target;
    target.surface = surface;
    target.depth = depth;
    // Only the target matters for the binding: set, it selects the bitmap's surfaces; null, it
    // selects the back buffer.
    R0Camera camera;
    camera.target = &target;
    R0GraphicsBindTarget(&camera);
    HostSurface* current = nullptr;
    ASSERT_EQ(Device()->GetRenderTarget(0, &current), HOST_OK);
    EXPECT_EQ(current, surface);
    current->Release();
    // The screen's depth surface is put aside here, because the bitmap brings its own and the way
    // back needs the old one.
    EXPECT_EQ(R0Device.savedDepth, screenDepth);
    EXPECT_EQ(PR_State.draw.dest, surface);

    camera.target = nullptr;
    R0GraphicsBindTarget(&camera);
    ASSERT_EQ(Device()->GetRenderTarget(0, &current), HOST_OK);
    EXPECT_EQ(current, R0Device.savedBackBuffer);
    current->Release();
    HostSurface* nowDepth = nullptr;
    ASSERT_EQ(Device()->GetDepthStencilSurface(&nowDepth), HOST_OK);
    EXPECT_EQ(nowDepth, screenDepth);
    // Handing the depth surface back empties the saved field, so it is set only while a bitmap is
    // the target.
    EXPECT_EQ(R0Device.savedDepth, nullptr);
    nowDepth->Release();
    screenDepth->Release();
    surface->Release();
    depth->Release();
    // Clears the layer's destination, which the binding had pointed at the surface released above.
    PR_SetDest(nullptr);
}

TEST_F(GraphicsDeviceTest, ResizeAndViewports) {
    StartUp();
    R0Camera camera;
    // The bounds include their last pixel: 10 to 109 is a width of 100, 10 to 59 a height of 50.
    PR_OpenViewport(&camera.viewport, 10, 10, 109, 59, 0);
    R0GraphicsApplyViewport(&camera);
    HostViewport viewport{};
    Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.x, 10u);
    EXPECT_EQ(viewport.width, 100u);
    EXPECT_EQ(viewport.height, 50u);

    // The resize adjusts the current camera's viewport, so the camera has to be set before it.
    R0CameraSetCurrent(&camera);
    R0GraphicsResizeDevice(0, 480); // no width: nothing
    EXPECT_EQ(HostRenderCountCalls("Reset"), 0u);
    R0GraphicsResizeDevice(640, 480);
    EXPECT_EQ(HostRenderCountCalls("Reset"), 1u);
    HostSurfaceDesc desc{};
    R0Device.screen.surface->GetDesc(&desc);
    EXPECT_EQ(desc.width, 640u);
    EXPECT_EQ(R0Device.screen.width, 640);
    // The new right and bottom are the last pixels, one less than the size of 640 by 480.
    EXPECT_EQ(camera.viewport.right, 639);
    EXPECT_EQ(camera.viewport.bottom, 479);
    Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 640u);

    // A display change re-reads the client area and takes the screen record again.
    HostWindowClass windowClass{};
    windowClass.name = "Content";
    ASSERT_EQ(HostWindowRegisterClass(windowClass), 0);
    R0SystemGetState()->contentWindow =
        HostWindowCreate("Content", "", HOST_WS_POPUP, 0, 0, 0, 320, 200, 0);
    // A value away from the baseline, so its return to 0 shows that the states were set up again.
    PR_SetRenderState(HOST_RS_AMBIENT, 0x123);
    R0GraphicsRestoreAfterDisplayChange();
    const HostRect client = PR_State.devices.mode.client[0];
    // Puts both sides into one number, 320200, so a single check covers width and height.
    EXPECT_EQ(client.right * 1000 + client.bottom, 320 * 1000 + 200); // the screen was resized
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_AMBIENT], 0u);    // the renderer's ambient
    EXPECT_NE(R0Device.screen.surface, nullptr);
    R0CameraSetCurrent(nullptr);
}

TEST_F(GraphicsDeviceTest, SceneEndsAndFramesPresentTheBackBuffer) {
    StartUp();
    // A scene that was never begun: the failure is reported when reporting is on.
    PR_Settings.debug = 1;
    {
        // Lives in its own block, so the capture ends before the normal frames below.
        TraceCapture trace;
        R0GraphicsEndScene();
        ASSERT_FALSE(trace.Lines().empty());
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "PR: (ERROR) %x File: R0D3DUtil\nLine: 1763\nError: D3DERR_INVALIDCALL\n",
                      uint32_t(HOST_ERR_INVALIDCALL));
        // Searching backwards from position 0 can match only at the start of the line, so any text
        // after the expected part is allowed.
        EXPECT_EQ(trace.Lines().back().rfind(expected, 0), 0u) << trace.Lines().back();
    }
    PR_Settings.debug = 0;

    R0Camera camera;
    R0CameraSetCurrent(&camera);
    R0GraphicsBeginScene();
    R0GraphicsEndScene();
    R0GraphicsEndFrame();
    // This camera has no target, so the frame goes to the back buffer and is presented.
    EXPECT_EQ(HostRenderPresentCount(), 1u);
    R0RenderTarget target;
    camera.target = &target; // drawing into a bitmap: nothing is presented
    R0GraphicsEndFrame();
    EXPECT_EQ(HostRenderPresentCount(), 1u);
    R0CameraSetCurrent(nullptr);
}

// ---- Texture stages ----

TEST_F(GraphicsDeviceTest, SelectTextureBindsTheTexturesStage) {
    // Two textures at once leave stages 0 and 1. It is set before StartUp, so the device is
    // started with this limit.
    HostRenderAdapters()[0].hal.caps.maxSimultaneousTextures = 2;
    StartUp();
    const int32_t texture = R0TextureCreate("staged", 8, 8, 8, 0, 1);
    ASSERT_NE(R0TextureEntry(texture), nullptr);
    R0TextureEntry(texture)->stage = 3;

    HostRenderClearCallLog();
    // Texture 0 stands for none: it empties stage 0 and returns 1, while a real texture returns 0.
    EXPECT_EQ(R0SelectTexture(0), 1);
    EXPECT_EQ(HostRenderCountCalls("SetTexture", 0, 0), 1u);
    EXPECT_EQ(R0SelectTexture(texture), 0);
    EXPECT_EQ(HostRenderCountCalls("SetTexture", 1, 1), 1u); // stage 3 limited to 1
    // With this switch on, the texture's own stage is ignored and stage 0 is used.
    PR_State.textures.singleStage = 1;
    EXPECT_EQ(R0SelectTexture(texture), 0);
    EXPECT_EQ(HostRenderCountCalls("SetTexture", 0, 1), 1u);
    PR_State.textures.singleStage = 0;
    PR_State.textures.multiPass = 1;
    EXPECT_EQ(R0SelectTexture(texture), 0);
    // The count goes from 1 to 2 although the same texture is already on stage 0, so a repeated
    // binding is still sent to the device.
    EXPECT_EQ(HostRenderCountCalls("SetTexture", 0, 1), 2u);
    PR_State.textures.multiPass = 0;

    HostRenderFailCall("SetTexture", HOST_ERR_INVALIDCALL);
    // A refused binding is fatal: it shows a message and exits the process, where the start of the
    // test got a return value.
    const auto exit = CatchHostExit([texture] { R0SelectTexture(texture); });
    ASSERT_TRUE(exit.has_value());
    ASSERT_FALSE(HostMessageBoxLog().empty());
    EXPECT_EQ(std::string(HostMessageBoxLog().back().text.c_str()), "Can't set texture stage");
    EXPECT_EQ(std::string(HostMessageBoxLog().back().caption.c_str()), "R0SelectTexture");
    EXPECT_EQ(R0TextureRelease(texture), 0);
}

// ---- Video memory ----

TEST_F(GraphicsDeviceTest, TheProbeKeepsTheLocalFiguresWhenTheyDiffer) {
    HostVideoModel& model = HostVideoModelState();
    model.video = {64u << 20, 40u << 20};
    // Half the plain video total, so the 32 MB expected below can only come from the local
    // figures.
    model.localVideo = {32u << 20, 20u << 20};
    model.texture = {96u << 20, 90u << 20};
    model.display = {1024, 768, 32, 4096};
    R0GraphicsProbeVideoMemory(1, R0_PROBE_HARDWARE);
    EXPECT_EQ(R0Device.videoMemory.totalLocal, 32u << 20);
    EXPECT_EQ(R0Device.videoMemory.freeLocal, 20u << 20);
    // The row pitch times the height: 4096 * 768 = 3145728 bytes.
    EXPECT_EQ(R0Device.videoMemory.displayBytes, 4096u * 768);
    EXPECT_EQ(R0Device.videoMemory.startFreeTexture, 90u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryTotal(R0_GRAPHICS_MEMORY_VIDEO), 32u << 20);
    EXPECT_EQ(R0GraphicsGetMemoryTotal(R0_GRAPHICS_MEMORY_TEXTURE), 96u << 20);

    // A failing query leaves its figures as they were.
    model.localVideo = model.video;
    HostVideoFailQuery("memory", true, HOST_VIDEO_SURFACE_VIDEOMEMORY);
    R0GraphicsProbeVideoMemory(0, R0_PROBE_HARDWARE);
    // Up from 32 MB, so the second probe did take in the changed local figures.
    EXPECT_EQ(R0Device.videoMemory.totalLocal, 64u << 20); // the local figures, equal now
    // Tiny new figures, so that using them despite the failed query would show up against the 96
    // MB kept from the first probe.
    model.texture = {1, 1};
    HostVideoFailQuery("memory", true, HOST_VIDEO_SURFACE_TEXTURE);
    R0GraphicsProbeVideoMemory(1, R0_PROBE_HARDWARE);
    EXPECT_EQ(R0Device.videoMemory.totalTexture, 96u << 20);
}

} // namespace
