/*
 * Drives mode enumeration, device creation, state caching, capability summaries and the window,
 * cursor and timer helpers of the render layer on a fake host. A test first shapes the fake
 * adapter and PR_Settings, then calls Start(), which enumerates, and then PR_SetMode, which
 * creates the device; changes meant for enumeration have to be made before Start(). Results are
 * read from PR_State and from the host's log of device calls. Codes that the layer reports collect
 * in g_handled, which SetUp empties.
 */
#include "pr_test_fixture.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/trace_capture.h"

#include "engine/host/host_clock_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "engine/platform/r0_error.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_shader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> g_handled;
void RecordingHandler(int32_t code) {
    g_handled.push_back(code);
}

// The device number that ChooseDevice hands out, 0 for the first entry of the device table and 1
// for the second. SetUp puts it back to 0, so a test sets it after SetUp and before Start().
int32_t g_chosenDevice = 0;
void ChooseDevice(int32_t* a0, int32_t* a1, int32_t* device) {
    *a0 = 0;
    *a1 = 0;
    *device = g_chosenDevice;
}

class PrDevice : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        g_handled.clear();
        g_chosenDevice = 0;
        // The clock, cursor and desktop fakes keep their state between tests, so time, display
        // counts and windows of an earlier test would otherwise show up here.
        HostClockReset();
        HostCursorReset();
        HostDesktopReset();
    }
    // Kept out of SetUp so that a test can change settings and adapters first. The handler goes in
    // before PR_Initialize because enumeration can already report an error, and with no handler
    // such an error would end the program.
    static void Start() {
        PR_SetWindow(0x1234, 0x99);
        PR_SetErrorHandler(RecordingHandler);
        PR_Initialize(0);
    }
    // Starts from a zero matrix, so a failed read gives a test failure and defined values. It
    // needs a device, which exists after PR_SetMode and not after Start() alone.
    static HostMatrix Transform(uint32_t slot) {
        HostMatrix m{};
        EXPECT_EQ(PR_State.current.device->GetTransform(slot, &m), HOST_OK);
        return m;
    }
};

struct Mode {
    int32_t width, height, bits;
};

// Copies the entries up to the end mark, an index of -1, since what lies beyond it is not part of
// the list. The index and format are dropped, so tests that care about those read PR_State
// directly.
std::vector<Mode> Table() {
    std::vector<Mode> modes;
    for (const PR_ModeEntry& e : PR_State.devices.modes) {
        if (e.index == -1)
            break;
        modes.push_back({e.width, e.height, e.bits});
    }
    return modes;
}

bool operator==(const Mode& a, const Mode& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

TEST_F(PrDevice, EnumerationSortsTheModesAndListsTheDevices) {
    Start();
    // The 320 x 200 mode that the adapter offers is left out. The rest come sorted by size, and
    // here the 32-bit entry of a size stands before its 16-bit one.
    std::vector<Mode> expected = {
        {640, 480, 32}, {640, 480, 16}, {800, 600, 32}, {800, 600, 16}, {1024, 768, 32}};
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(PR_State.devices.modes[5].index, -1);
    EXPECT_EQ(PR_State.devices.modes[0].index, 1); // after 320 x 200 in the X8R8G8B8 list
    EXPECT_EQ(PR_State.devices.modes[0].format, HOST_FMT_X8R8G8B8);
    EXPECT_EQ(PR_State.devices.modes[1].format, HOST_FMT_R5G6B5);
    EXPECT_EQ(PR_State.devices.mode.renderMode, 6);
    ASSERT_EQ(PR_State.devices.deviceCount, 2);
    EXPECT_STREQ(PR_State.devices.devices[0].name, "HAL");
    EXPECT_STREQ(PR_State.devices.devices[1].name, "REF");
    EXPECT_STREQ(PR_State.devices.devices[1].about, " ");
    EXPECT_EQ(PR_State.devices.devices[1].type, HOST_DEVTYPE_REF);
    EXPECT_EQ(PR_State.devices.devices[1].isHardware, 1);
    // Without a selection callback the caps are read once the entry exists.
    EXPECT_EQ(PR_State.devices.devices[0].caps.maxActiveLights, 8u);
    EXPECT_EQ(PR_State.devices.caps.agpTextures, 1);

    // The reference device is taken away and start-up repeated. The list must be built anew with
    // one entry, not added to the two found before.
    HostRenderResetHost();
    HostRenderAdapters()[0].ref.available = false;
    PR_Initialize(0);
    ASSERT_EQ(PR_State.devices.deviceCount, 1);
    EXPECT_STREQ(PR_State.devices.devices[0].name, "HAL");
}

TEST_F(PrDevice, AdapterWithoutUsableModesReportsMinusTwo) {
    // The adapter's one mode is too small to be listed, so the table stays empty: its first entry
    // is the end mark, and the handler hears -2 once.
    HostRenderAdapters()[0].modes = {{320, 200, 60, HOST_FMT_X8R8G8B8}};
    Start();
    EXPECT_EQ(g_handled, std::vector<int32_t>{-2});
    EXPECT_EQ(PR_State.devices.modes[0].index, -1);
    EXPECT_EQ(PR_State.devices.mode.renderMode, 0);
}

TEST_F(PrDevice, ModeTableKeepsAtMost255Modes) {
    // PR_AddMode appends at the end mark, so marking entry 0 empties the whole table. Of 300
    // modes, 255 fit into entries 0 to 254 and the last entry has to stay free for the mark;
    // further modes are dropped.
    PR_State.devices.modes[0].index = -1;
    for (int32_t i = 0; i < 300; ++i)
        PR_AddMode(i, 640 + i, 480, 32, HOST_FMT_X8R8G8B8);
    EXPECT_EQ(PR_State.devices.modes[254].width, 640 + 254);
    EXPECT_EQ(PR_State.devices.modes[255].index, -1);

    // Each pass takes the first of the smallest.
    PR_State.devices.modes[0].index = -1;
    // 800 x 600 and 600 x 800 both cover 480000 pixels and keep the order they were added in.
    // Sorting by width alone would put 600 x 800 first, and by height alone last.
    PR_AddMode(1, 1024, 768, 32, HOST_FMT_X8R8G8B8);
    PR_AddMode(7, 800, 600, 16, HOST_FMT_R5G6B5);
    PR_AddMode(3, 600, 800, 32, HOST_FMT_X8R8G8B8);
    PR_AddMode(1, 640, 480, 32, HOST_FMT_X8R8G8B8);
    PR_SortModes();
    EXPECT_EQ(Table(),
              (std::vector<Mode>{{640, 480, 32}, {800, 600, 16}, {600, 800, 32}, {1024, 768, 32}}));
}

TEST_F(PrDevice, FormatBitsTable) {
    // 22 and 23 are the 32-bit and 16-bit display formats that enumeration meets here. A format
    // with no size in the table gives 0. 31 does so although its neighbour 30 has a size, so the
    // numbers cannot be treated as one range.
    const struct {
        uint32_t format;
        int32_t bits;
    } cases[] = {{20, 24}, {21, 32}, {22, 32}, {62, 32}, {63, 32}, {64, 32}, {23, 16}, {24, 16},
                 {25, 16}, {26, 16}, {29, 16}, {30, 16}, {40, 16}, {51, 16}, {60, 16}, {61, 16},
                 {27, 8},  {28, 8},  {41, 8},  {50, 8},  {52, 8},  {31, 0},  {0, 0},   {77, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PR_FormatBits(c.format), c.bits) << c.format;
}

TEST_F(PrDevice, FullScreenModeCreatesTheDeviceAsAsked) {
    // Selects 32-bit modes in full screen. With 0 the same request would look among the 16-bit
    // ones.
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 75), 1);
    ASSERT_EQ(HostRenderCreations().size(), 1u);
    const HostRenderCreation& made = HostRenderCreations()[0];
    // The flags become 0x22 on an adapter without hardware transform, as the software vertex
    // processing test shows.
    EXPECT_EQ(made.behaviorFlags, 0x82u);
    EXPECT_EQ(made.deviceType, HOST_DEVTYPE_HAL);
    EXPECT_EQ(made.focusWindow, 0x1234u);
    const HostPresentParameters& pp = made.params;
    EXPECT_EQ(pp.windowed, 0);
    EXPECT_EQ(pp.backBufferWidth, 800u);
    EXPECT_EQ(pp.backBufferHeight, 600u);
    EXPECT_EQ(pp.backBufferFormat, HOST_FMT_X8R8G8B8);
    EXPECT_EQ(pp.backBufferCount, 1u);
    EXPECT_EQ(pp.swapEffect, HOST_SWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.enableAutoDepthStencil, 1);
    EXPECT_EQ(pp.autoDepthStencilFormat, HOST_FMT_D24X8);
    EXPECT_EQ(pp.flags, HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(pp.deviceWindow, 0x1234u);

    HostViewport v{};
    PR_State.current.device->GetViewport(&v);
    EXPECT_EQ(v.x, 0u);
    EXPECT_EQ(v.y, 0u);
    EXPECT_EQ(v.width, 800u);
    EXPECT_EQ(v.height, 600u);
    EXPECT_EQ(v.minZ, 0.0f);
    EXPECT_EQ(v.maxZ, 1.0f);
    EXPECT_EQ(PR_State.current.viewport.width, 800u);

    HostMatrix p = Transform(HOST_TS_PROJECTION);
    EXPECT_NEAR(p.m[0][0], 1.7321125f, 1e-4);
    EXPECT_NEAR(p.m[1][1], 2.7713800f, 1e-4);
    EXPECT_EQ(p.m[2][2], 1.0000152587890625f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    // This is -10 times the depth scale in m[2][2], so a point at depth 10 comes out at 0, which
    // puts the near plane there. The 1 in m[2][3] carries the view depth into w for the
    // perspective divide.
    EXPECT_EQ(p.m[3][2], -10.000152587890625f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ(Transform(HOST_TS_VIEW).m[1][1], 1.0f);

    const PR_ModeSummary& mode = PR_State.devices.mode;
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 600);
    EXPECT_EQ(mode.bits, 32);
    EXPECT_EQ(mode.adapterFormat, HOST_FMT_X8R8G8B8);
    // The summary holds 60 although 75 was passed to PR_SetMode, so this field is not an echo of
    // the argument.
    EXPECT_EQ(mode.refresh, 60);
    EXPECT_NE(PR_State.current.backBuffer, nullptr);
    EXPECT_EQ(PR_State.devices.caps.hardwareTnL, 1);
    EXPECT_EQ(PR_State.draw.layout.leftRed, 16); // from the 32-bit back buffer
    EXPECT_GT(PR_State.textures.formatCount, 0);
    // The caches are unknown again, so the first set of every state goes through.
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_CULLMODE], PR_STATE_INVALID);
    EXPECT_TRUE(g_handled.empty());
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;
}

TEST_F(PrDevice, DebugSwitchWritesTheProgressLines) {
    // Has to be on before Start(), because the lines about modes and devices are written during
    // enumeration, ahead of PR_SetMode.
    PR_Settings.debug = 1;
    PR_Settings.color32 = 1;
    TraceCapture trace;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    const std::vector<std::string>& lines = trace.Lines();
    // Each line is looked for anywhere in the trace, so neither the order nor further lines
    // matter.
    for (const char* line : {
             "PR: (INFO) Add Mode Width: 640  Height 480  Bits: 32  Format: 22\n",
             "PR: (INFO) Add Mode Width: 800  Height 600  Bits: 16  Format: 23\n",
             "PR: (INFO) 2 suitable device(s) found\n",
             "PR: (INFO)   Device Name: REF\n",
             "PR: (INFO) Hardware Vertex Processing\n\n",
             "PR: (INFO) PR_SetMode: W: 800 H: 600 BPP:32\n\n",
             "PR: (INFO) Pixel Format is: 22, 16 red, 8 green, 0 blue\n",
             "PR: (INFO) Hardware TnL: 1\n",
             "PR: (INFO) Found RGB565 at 0\n",
             "PR: (INFO) Found RGBA8888 at 3\n",
         })
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(PrDevice, DefaultStatesReachTheDevice) {
    PR_Settings.color32 = 1;
    Start();
    // Drops what start-up called, so the counts below belong to PR_SetMode alone.
    HostRenderClearCallLog();
    ASSERT_EQ(PR_SetMode(640, 480, 0), 1);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_CULLMODE, HOST_CULL_NONE), 1u);
    // Clipping is switched off and on again within one PR_SetMode. Both calls get through the
    // cache because the value changes each time.
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_CLIPPING, 0), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_CLIPPING, 1), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_ALPHAFUNC, HOST_CMP_GREATER), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_WRAP7, 0), 1u);
    // One call for each of the eight texture stages, setting its coordinate index.
    EXPECT_EQ(HostRenderCountCalls("SetTextureStageState"), 8u);
    EXPECT_EQ(HostRenderCountCalls("SetTextureStageState", 7, HOST_TSS_TEXCOORDINDEX), 1u);
    // Bilinear: minify and magnify linear, mip point, on all 8 samplers.
    EXPECT_EQ(HostRenderCountCalls("SetSamplerState"), 40u);
    EXPECT_EQ(HostRenderCountCalls("SetSamplerState", 3, HOST_SAMP_MINFILTER), 1u);
    uint32_t value = 0;
    PR_State.current.device->GetSamplerState(3, HOST_SAMP_MAGFILTER, &value);
    EXPECT_EQ(value, HOST_TEXF_LINEAR);
    PR_State.current.device->GetSamplerState(3, HOST_SAMP_MIPFILTER, &value);
    EXPECT_EQ(value, HOST_TEXF_POINT);
    EXPECT_EQ(HostRenderCountCalls("SetSoftwareVertexProcessing", 0), 1u);
}

TEST_F(PrDevice, MissingFullScreenModeReturnsMinusOneAfterMinusTwo) {
    auto& modes = HostRenderAdapters()[0].modes;
    // Without 16-bit modes a 16-bit request finds nothing, although 1024 x 768 exists at 32 bits.
    // The handler gets -2 while the caller gets -1, and the search fails before any device is
    // created.
    std::erase_if(modes, [](const HostDisplayMode& m) { return m.format == HOST_FMT_R5G6B5; });
    PR_Settings.color32 = 0;
    Start();
    EXPECT_EQ(PR_SetMode(1024, 768, 60), -1);
    EXPECT_EQ(g_handled, std::vector<int32_t>{-2});
    EXPECT_EQ(HostRenderCountCalls("CreateDevice"), 0u);

    // A size that is listed only at the other depth does not match either.
    PR_Settings.color32 = 1;
    g_handled.clear();
    // One row more than a listed mode. The size has to match exactly; the nearest mode is not used
    // instead.
    EXPECT_EQ(PR_SetMode(800, 601, 60), -1);
    EXPECT_EQ(g_handled, std::vector<int32_t>{-2});
}

TEST_F(PrDevice, WindowedModeUsesTheClientSizeAndTheDesktopFormat) {
    HostRenderResetHost(HOST_RENDER_PRESET_DESKTOP16);
    // In a window the requested 1024 x 768 gives way to the client area, and the desktop decides
    // the pixel format. The back buffer, the viewport and the mode summary must all agree on 720 x
    // 450.
    HostRenderSetWindowClientSize(720, 450);
    PR_Settings.windowed = 1;
    PR_Settings.color32 = 0;
    Start();
    ASSERT_EQ(PR_SetMode(1024, 768, 60), 1);
    const HostPresentParameters& pp = HostRenderCreations().back().params;
    EXPECT_EQ(pp.windowed, 1);
    EXPECT_EQ(pp.backBufferFormat, HOST_FMT_R5G6B5);
    EXPECT_EQ(pp.backBufferWidth, 720u);
    EXPECT_EQ(pp.presentationInterval, HOST_PRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.autoDepthStencilFormat, HOST_FMT_D24X8);
    const PR_ModeSummary& mode = PR_State.devices.mode;
    EXPECT_EQ(mode.width, 720);
    EXPECT_EQ(mode.height, 450);
    EXPECT_EQ(mode.bits, 16);
    EXPECT_EQ(mode.adapterFormat, HOST_FMT_R5G6B5);
    EXPECT_EQ(mode.client[0].right, 720);
    EXPECT_EQ(mode.client[1].bottom, 450);
    // In a 5-6-5 pixel red begins at bit 11, and green has 6 bits, so an 8-bit green value loses
    // its lowest 2. The 32-bit back buffer gives a red shift of 16 instead.
    EXPECT_EQ(PR_State.draw.layout.leftRed, 11);
    EXPECT_EQ(PR_State.draw.layout.rightGreen, 2);
    HostViewport v{};
    PR_State.current.device->GetViewport(&v);
    EXPECT_EQ(v.width, 720u);
    EXPECT_EQ(v.height, 450u);
}

TEST_F(PrDevice, DeviceFailuresGoThroughTheHandler) {
    PR_Settings.color32 = 1;
    Start();
    // An injected failure applies to one call. The next PR_SetMode therefore creates its device
    // and gets as far as the viewport, where the second injected failure stops it with -5.
    HostRenderFailCall("CreateDevice", HOST_ERR_NOTAVAILABLE);
    EXPECT_EQ(PR_SetMode(800, 600, 0), -4);
    EXPECT_EQ(PR_State.current.device, nullptr);

    HostRenderFailCall("SetViewport", HOST_ERR_INVALIDCALL);
    EXPECT_EQ(PR_SetMode(800, 600, 0), -5);

    // With no depth format to choose from, setting a mode fails with -3, in full screen and in a
    // window alike. The return value is the code that the handler received.
    HostRenderAdapters()[0].hal.depthFormats.clear();
    EXPECT_EQ(PR_SetMode(800, 600, 0), -3);
    EXPECT_EQ(g_handled, (std::vector<int32_t>{-4, -5, -3}));

    PR_Settings.windowed = 1;
    EXPECT_EQ(PR_SetMode(800, 600, 0), -3);
}

TEST_F(PrDevice, SettingTheModeAgainReleasesTheFirstDevice) {
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    ASSERT_EQ(PR_SetMode(640, 480, 0), 1);
    // The log is not cleared between the calls, so the counts add up: one release when the second
    // mode replaces the first device and one more at shutdown. A missed release would also appear
    // in the leak list.
    EXPECT_EQ(HostRenderCountCalls("Device::Release"), 1u);
    EXPECT_EQ(PR_State.devices.mode.width, 640);
    PR_Shutdown();
    EXPECT_EQ(HostRenderCountCalls("Device::Release"), 2u);
    EXPECT_TRUE(HostRenderLeaks().empty());
}

TEST_F(PrDevice, SoftwareVertexProcessingWithoutHardwareTransform) {
    HostRenderResetHost(HOST_RENDER_PRESET_NO_HARDWARE_TNL);
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    // These flags and the later call that turns software processing on have to agree; where
    // hardware transform exists the same call passes 0.
    EXPECT_EQ(HostRenderCreations().back().behaviorFlags, 0x22u);
    EXPECT_EQ(PR_State.devices.caps.hardwareTnL, 0);
    EXPECT_EQ(HostRenderCountCalls("SetSoftwareVertexProcessing", 1), 1u);
}

TEST_F(PrDevice, ReferenceDeviceChosenByTheCallback) {
    // Entry 1 is the reference device. Its filtering caps are summarised as 0, so the default
    // sampler states fall back from linear to point.
    g_chosenDevice = 1;
    PR_Settings.selectDevice = ChooseDevice;
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    EXPECT_EQ(HostRenderCreations().back().deviceType, HOST_DEVTYPE_REF);
    EXPECT_EQ(PR_State.devices.caps.bilinear, 0);
    EXPECT_EQ(PR_State.devices.caps.trilinear, 0);
    uint32_t value = 0;
    PR_State.current.device->GetSamplerState(0, HOST_SAMP_MINFILTER, &value);
    EXPECT_EQ(value, HOST_TEXF_POINT);
}

TEST_F(PrDevice, CapsSummaryFollowsTheChosenDevice) {
    Start();
    PR_ReadDeviceCaps();
    // A reference into PR_State, so each PR_ReadDeviceCaps call below shows through it without
    // fetching the summary again.
    const PR_CapsSummary& caps = PR_State.devices.caps;
    EXPECT_EQ(caps.fogTable, 0);
    EXPECT_EQ(caps.fogVertex, 1);
    EXPECT_EQ(caps.bilinear, 1);
    EXPECT_EQ(caps.trilinear, 1);
    EXPECT_EQ(caps.pow2Only, 1);
    EXPECT_EQ(caps.maxSimultaneous, 4);
    EXPECT_EQ(caps.singleTexture, 0);
    EXPECT_EQ(caps.stencilOps, 1);
    EXPECT_EQ(caps.incrementOp, int32_t(HOST_STENCILOP_INCRSAT));
    EXPECT_EQ(caps.maxLights, 8);

    // The reference rasteriser never filters.
    PR_State.devices.chosenDevice = 1;
    PR_ReadDeviceCaps();
    EXPECT_EQ(caps.bilinear, 0);
    EXPECT_EQ(caps.trilinear, 0);
    EXPECT_EQ(caps.mipPoint, 1);

    // chosenDevice is still 1 at this point, yet changes to entry 0 take effect: the light limit
    // and the stencil operations are read from the first device's caps.
    HostCaps& raw = PR_State.devices.devices[0].caps;
    // The usable light count is kept within 1 to 256. A reported 0 counts as no limit and becomes
    // 256, as does anything larger, including 0xFFFFFFFF, which would be -1 if taken as signed.
    const struct {
        uint32_t reported;
        int32_t used;
    } lights[] = {{0, 256}, {1, 1}, {256, 256}, {257, 256}, {0xFFFFFFFF, 256}};
    for (const auto& c : lights) {
        raw.maxActiveLights = c.reported;
        PR_ReadDeviceCaps();
        EXPECT_EQ(caps.maxLights, c.used) << c.reported;
    }
    // With the saturating operations gone, the summary falls back to the plain increment and
    // decrement. Saturation is preferred when the device has both, as the check above shows.
    raw.stencilCaps = HOST_STENCILCAPS_INCR | HOST_STENCILCAPS_DECR;
    PR_ReadDeviceCaps();
    EXPECT_EQ(caps.incrementOp, int32_t(HOST_STENCILOP_INCR));
    EXPECT_EQ(caps.decrementOp, int32_t(HOST_STENCILOP_DECR));
}

TEST_F(PrDevice, SelectionValuesOutsideTheTablesStayInside) {
    g_chosenDevice = 99;
    // Having no captures, the lambda converts to the plain function pointer that the setting
    // needs. All three answers lie outside the tables, so each must be checked before it is used
    // as an index; the current adapter stays 0.
    PR_Settings.selectDevice = [](int32_t* a0, int32_t* a1, int32_t* device) {
        *a0 = 7;
        *a1 = -3;
        *device = 99;
    };
    PR_Settings.color32 = 1;
    Start();
    EXPECT_EQ(PR_State.devices.currentAdapter, 0);
    PR_SelectAdapter(1);
    EXPECT_EQ(PR_State.devices.currentAdapter, 0);
    // Adapter 7 has no modes: nothing to set, and nothing read out of bounds.
    EXPECT_EQ(PR_State.devices.deviceCount, 0);
    EXPECT_EQ(PR_SetMode(800, 600, 0), -1);
}

TEST_F(PrDevice, CachedStatesReachTheDeviceOnce) {
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    // Creating the device set many states already. Clearing the log here leaves the counts to the
    // calls that follow.
    HostRenderClearCallLog();
    EXPECT_EQ(PR_SetRenderState(HOST_RS_FOGENABLE, 1), HOST_OK);
    EXPECT_EQ(PR_SetRenderState(HOST_RS_FOGENABLE, 1), HOST_OK);
    PR_SetTextureStageState(2, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
    PR_SetTextureStageState(2, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
    PR_SetSamplerState(5, HOST_SAMP_MAXANISOTROPY, 4);
    PR_SetSamplerState(5, HOST_SAMP_MAXANISOTROPY, 4);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE, 1), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetTextureStageState"), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetSamplerState"), 1u);
    PR_SetRenderState(HOST_RS_FOGENABLE, 0);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE, 0), 1u);

    // After this the cached value counts as unknown, so setting fog to the 0 it already has
    // reaches the device a second time.
    PR_InvalidateStateCaches();
    PR_SetRenderState(HOST_RS_FOGENABLE, 0);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE, 0), 2u);

    // A state the device refused is not remembered as set.
    HostRenderFailCall("SetRenderState", HOST_ERR_INVALIDCALL);
    // The device's answer is passed on to the caller. The cache takes the new value only when the
    // device accepted it; otherwise the repeated call would be taken for a duplicate and lighting
    // would stay off.
    EXPECT_EQ(PR_SetRenderState(HOST_RS_LIGHTING, 1), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(PR_SetRenderState(HOST_RS_LIGHTING, 1), HOST_OK);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_LIGHTING, 1), 2u);

    // Outside the caches: sent as it is, the device judges.
    EXPECT_EQ(PR_SetRenderState(600, 1), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(PR_SetSamplerState(9, HOST_SAMP_MINFILTER, 1), HOST_OK);
    // Sampler 9 lies beyond the eight cached ones, so the repeated call is sent again and counts
    // twice.
    EXPECT_EQ(PR_SetSamplerState(9, HOST_SAMP_MINFILTER, 1), HOST_OK);
    EXPECT_EQ(HostRenderCountCalls("SetSamplerState", 9, HOST_SAMP_MINFILTER), 2u);

    PR_Shutdown();
    // With no device left the call returns an error code instead of reaching through a null
    // pointer.
    EXPECT_EQ(PR_SetRenderState(HOST_RS_FOGENABLE, 1), HOST_ERR_INVALIDCALL);
}

TEST_F(PrDevice, BeginSceneEmptiesTheSceneLightsAndUnbindsStreams) {
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    PR_AllocLights(&PR_State.lights.scene, 16);
    // The light list, the sent flag and the current format get values that a new scene must clear,
    // so the zeros below are the work of PR_BeginScene.
    PR_State.lights.scene.used = 5;
    PR_State.segments.lightsSent = 1;
    PR_State.segments.currentFormat = 0x112;
    HostRenderClearCallLog();
    PR_BeginScene();
    EXPECT_EQ(PR_State.lights.scene.used, 0);
    EXPECT_EQ(PR_State.segments.lightsSent, 0);
    EXPECT_EQ(PR_State.segments.currentFormat, 0u);
    EXPECT_EQ(HostRenderCountCalls("BeginScene"), 1u);
    // One call for each of streams 0 to 7, each binding nothing. With the format back at 0 too,
    // the first draw of the scene cannot rely on what the last scene left bound.
    EXPECT_EQ(HostRenderCountCalls("SetStreamSource"), 8u);
    EXPECT_EQ(HostRenderCountCalls("SetStreamSource", 7, 0), 1u);
    // Closes the scene, so the next PR_BeginScene fails through the injected error and not because
    // one is still open.
    PR_State.current.device->EndScene();

    HostRenderFailCall("BeginScene", HOST_ERR_INVALIDCALL);
    TraceCapture trace;
    PR_BeginScene();
    ASSERT_EQ(trace.Lines().size(), 1u);
    // The number is 0x8876086C, the invalid call result, read as a signed 32-bit value.
    EXPECT_EQ(trace.Lines()[0], "PR: (ERROR) -2005530516 File: PR_Sort\nLine: 51\n"
                                "Error: D3DERR_INVALIDCALL\n\n");
    PR_FreeLights(&PR_State.lights.scene);
}

TEST_F(PrDevice, ShutdownFreesShadersAndReleasesEverything) {
    PR_Settings.color32 = 1;
    Start();
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    // The shaders are put on the list by hand from the C heap because the shutdown frees them. The
    // second vertex shader has neither source nor constants, so freeing has to cope with empty
    // fields and follow next past the first node.
    auto* vs = static_cast<PR_VertexShader*>(std::calloc(1, sizeof(PR_VertexShader)));
    vs->source = static_cast<char*>(std::malloc(16));
    vs->constants = static_cast<PR_ShaderConstant*>(std::calloc(2, sizeof(PR_ShaderConstant)));
    vs->next = static_cast<PR_VertexShader*>(std::calloc(1, sizeof(PR_VertexShader)));
    PR_State.shaders.vertexShaders = vs;
    auto* ps = static_cast<PR_PixelShader*>(std::calloc(1, sizeof(PR_PixelShader)));
    ps->source = static_cast<char*>(std::malloc(8));
    PR_State.shaders.pixelShaders = ps;
    HostTexture* texture = nullptr;
    ASSERT_EQ(PR_State.current.device->CreateTexture(8, 8, 1, 0, HOST_FMT_A8R8G8B8,
                                                     HOST_POOL_MANAGED, &texture),
              HOST_OK);
    PR_State.current.device->SetTexture(3, texture);
    // The device holds its own reference to a bound texture, so this gives up just the test's one.
    // The texture lives until shutdown clears stage 3; a stage left bound would show up as a leak.
    texture->Release();

    PR_Shutdown();
    EXPECT_EQ(PR_State.shaders.vertexShaders, nullptr);
    EXPECT_EQ(PR_State.shaders.pixelShaders, nullptr);
    EXPECT_EQ(PR_State.current.device, nullptr);
    EXPECT_EQ(PR_State.current.backBuffer, nullptr);
    EXPECT_EQ(PR_State.current.d3d, nullptr);
    EXPECT_EQ(HostRenderCountCalls("SetTexture", 3, 0), 1u);
    EXPECT_TRUE(HostRenderLeaks().empty()) << HostRenderLeaks()[0];
}

TEST_F(PrDevice, OldDirectXAndMissingLibrary) {
    HostDxProbeSetVersion(0x801);
    PR_SetErrorHandler(RecordingHandler);
    std::optional<int32_t> exit = CatchHostExit([] { PR_Initialize(0); });
    ASSERT_TRUE(exit.has_value());
    // A process status keeps 8 bits, so -1 is compared as 255.
    EXPECT_EQ(uint8_t(*exit), 255); // exit code -1
    EXPECT_EQ(g_handled, std::vector<int32_t>{-14});

    // This handler ends the program with 1 itself, so start-up never gets to its own exit with -1.
    // With no handler at all PR_Error exits with 1 too.
    PR_SetErrorHandler(R0PR_ErrorHandler);
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(0); }), 1);
    PR_SetErrorHandler(nullptr);
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(0); }), 1);

    // A current version is put back first, so the missing module is the one reason left for the
    // exit.
    HostDxProbeSetVersion(0x900);
    HostRenderSetModuleMissing(true);
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(0); }), 1);
    HostRenderSetModuleMissing(false);

    // The window and active flag have to outlast two start-ups in a row, the second of which shuts
    // down the first.
    PR_SetWindow(0x77, 0x88);
    PR_State.window.active = 1;
    PR_Initialize(0);
    PR_Initialize(0);
    EXPECT_EQ(PR_State.window.window, 0x77u);
    EXPECT_EQ(PR_State.window.instance, 0x88u);
    EXPECT_EQ(PR_State.window.active, 1);
}

TEST_F(PrDevice, TimerCountsTicksOfTheClock) {
    EXPECT_EQ(PR_TimerElapsed(), 1.0f); // before PR_InitTimer
    EXPECT_EQ(PR_Settings.timer.total, 0.0f);
    // The argument is a tick rate per second: half a second at 120 gives 60 ticks and a quarter
    // gives 30. Each reading covers the time since the one before it, so an immediate repeat gives
    // 0, and total adds them up to 90. Before this call a reading is a fixed 1 and total stays 0.
    PR_InitTimer(120.0f);
    EXPECT_EQ(PR_Settings.timer.hasCounter, 1);
    HostClockAdvanceMicroseconds(500000);
    EXPECT_FLOAT_EQ(PR_TimerElapsed(), 60.0f);
    HostClockAdvanceMicroseconds(250000);
    EXPECT_FLOAT_EQ(PR_TimerElapsed(), 30.0f);
    EXPECT_FLOAT_EQ(PR_Settings.timer.total, 90.0f);
    EXPECT_EQ(PR_TimerElapsed(), 0.0f);
}

TEST_F(PrDevice, WindowMessagesTrackTheActiveState) {
    HostDesktopAddWindow({0x1234, 1, 0, 0, {0, 0, 800, 600}, true, false});
    HostDesktopAddWindow({0x5678, 2, 0, 0, {0, 0, 100, 100}, true, false});
    // The low word of wParam holds the activation state and the high word tells whether the window
    // is minimised. 1 and 2 activate and 0 deactivates. A set high word overrides the 1 and gives
    // inactive. The unknown state 3 leaves the flag as it was, hence its two rows.
    const struct {
        uint64_t wParam;
        int32_t before, after;
    } cases[] = {
        {1, 0, 1}, {2, 0, 1}, {0, 1, 0}, {1 | (1u << 16), 1, 0}, {3, 1, 1}, {3, 0, 0},
    };
    for (const auto& c : cases) {
        PR_State.window.active = c.before;
        EXPECT_EQ(PR_HandleActivate(0x1234, 6, c.wParam, 0), 0);
        EXPECT_EQ(PR_State.window.active, c.after) << c.wParam;
    }
    EXPECT_EQ(HostDesktopGetForeground(), 0x1234u);

    PR_SuspendFocus(0x1234, 0x231, 0, 0);
    EXPECT_EQ(PR_State.window.active, 0);
    PR_ResumeFocus(0x1234, 0x232, 0, 0);
    EXPECT_EQ(PR_State.window.active, 1);
    // Another window now has the foreground, so resuming must not mark this one active.
    // PR_ResumeFocus asks the desktop and does not simply undo PR_SuspendFocus.
    HostDesktopSetForeground(0x5678);
    PR_ResumeFocus(0x1234, 0x232, 0, 0);
    EXPECT_EQ(PR_State.window.active, 0);
}

TEST_F(PrDevice, CursorIsHiddenOnlyInFullScreen) {
    HostCursorSetCurrent(HostCursorLoadSystem(HOST_CURSOR_ARROW));
    PR_Settings.windowed = 1;
    EXPECT_EQ(PR_HandleSetCursor(0x1234, 0x20, 0, 0), 0);
    EXPECT_NE(HostCursorGetCurrent(), 0u);
    EXPECT_EQ(HostCursorDisplayCount(), 0);

    PR_Settings.windowed = 0;
    PR_HandleSetCursor(0x1234, 0x20, 0, 0);
    // Each hide lowers the host's display count by one. Repeating the message must not lower it
    // again, since a single show could then no longer bring the cursor back.
    PR_HandleSetCursor(0x1234, 0x20, 0, 0);
    EXPECT_EQ(HostCursorGetCurrent(), 0u);
    EXPECT_EQ(HostCursorDisplayCount(), -1); // hidden once, not once a message
}

} // namespace
