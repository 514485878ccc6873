/*
 * Exercises the render layer's start-up and shutdown, error reporting, DirectX version probe,
 * logging, memory log and math table against a fake host. The fakes supply devices and failures on
 * request and keep logs of calls and message boxes, while CatchHostExit returns the exit code of a
 * call, or nullopt if the call came back. The recorders at the top are shared by the tests, so a
 * test that reads one empties it first. Settings made before PR_Initialize matter: some must
 * survive it and others must be reset.
 */
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "pr_test_fixture.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/trace_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> g_handled;
void RecordingHandler(int32_t code) {
    g_handled.push_back(code);
}

// SetHeap only records; g_currentHeap stays 2 whatever is selected. A list of {0, 2} therefore
// means that heap 0 was selected for the work and the heap GetHeap had reported was put back
// afterwards.
std::vector<uint32_t> g_heapsSelected;
uint8_t g_currentHeap = 2;
uint8_t GetHeap() {
    return g_currentHeap;
}
void SetHeap(uint32_t heap) {
    g_heapsSelected.push_back(heap);
}

int32_t g_selectCalls = 0;
// Writes all three results, so the layer has defined values to go on with, and counts the calls so
// that a test can tell it was asked exactly once.
void SelectDevice(int32_t* a0, int32_t* a1, int32_t* device) {
    ++g_selectCalls;
    *a0 = 0;
    *a1 = 0;
    *device = 0;
}

using PrCore = RenderLayerTest;

TEST_F(PrCore, ResultNamesComeFromTheTable) {
    EXPECT_STREQ(PR_D3DErrorString(0), "DD_OK");
    EXPECT_STREQ(PR_D3DErrorString(0x8876086C), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(PR_D3DErrorString(0x8876017C), "D3DERR_OUTOFVIDEOMEMORY");
    EXPECT_STREQ(PR_D3DErrorString(0x88760818), "D3DERR_WRONGTEXTUREFORMAT");
    EXPECT_STREQ(PR_D3DErrorString(0x8876086D), "D3DERR_DRIVERINVALIDCALL");
    // 0x88760820 lies between codes that have names but has none itself, and 0x80004005 comes from
    // another group. Both get the fallback text, so a lookup needs an exact match and an unknown
    // code still yields a usable string.
    EXPECT_STREQ(PR_D3DErrorString(0x88760820), "Unknown Error Code");
    EXPECT_STREQ(PR_D3DErrorString(0x80004005), "Unknown Error Code");
}

TEST_F(PrCore, ErrorGoesToTheHandlerAndReturns) {
    g_handled.clear();
    PR_SetErrorHandler(RecordingHandler);
    std::optional<int32_t> exit;
    int32_t result = 0;
    // With a handler installed PR_Error is an ordinary call: the handler gets the code, the same
    // code is returned and no box appears. Callers therefore have to deal with the return value
    // themselves.
    exit = CatchHostExit([&] { result = PR_Error(-5, "SetViewport Failed", "PR_SetMode"); });
    EXPECT_EQ(exit, std::nullopt);
    EXPECT_EQ(result, -5);
    EXPECT_EQ(g_handled, std::vector<int32_t>{-5});
    EXPECT_TRUE(HostMessageBoxLog().empty());
}

TEST_F(PrCore, ErrorWithoutHandlerShutsDownBoxesAndExits) {
    PR_SetWindow(0x1234, 0x99);
    PR_Initialize(500);
    HostPresentParameters pp{};
    pp.windowed = 1;
    // The device is made directly on the Direct3D object, without PR_SetMode, just to give the
    // shutdown something to release.
    ASSERT_EQ(PR_State.current.d3d->CreateDevice(0, HOST_DEVTYPE_HAL, 0x1234, 0x82, &pp,
                                                 &PR_State.current.device),
              HOST_OK);
    auto exit = CatchHostExit([] { PR_Error(-5, "SetViewport Failed", "PR_SetMode"); });
    EXPECT_EQ(exit, 1);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    const HostMessageBoxRecord& box = HostMessageBoxLog()[0];
    EXPECT_EQ(box.text, "SetViewport Failed");
    EXPECT_EQ(box.caption, "PR_SetMode");
    EXPECT_EQ(box.style, 0x11010u);
    // The box still belongs to the window although the layer has been shut down by then, so the
    // window handle has to survive the shutdown.
    EXPECT_EQ(box.owner, 0x1234u);
    EXPECT_EQ(PR_State.current.device, nullptr); // shut down before the box
    EXPECT_EQ(HostRenderCountCalls("Device::Release"), 1u);
}

TEST_F(PrCore, InitializeLoadsDirect3DAndKeepsHooksAndWindow) {
    g_heapsSelected.clear();
    g_selectCalls = 0;
    PR_SetHeapHooks(GetHeap, SetHeap);
    PR_SetErrorHandler(RecordingHandler);
    PR_SetWindow(0x1234, 0x99);
    // These values are set before start-up on purpose. The window, its active flag, the handler,
    // the callback and the mipmap limit must come through unchanged, whereas the texture format
    // request of 16 must be back at 0.
    PR_State.window.active = 1;
    PR_Settings.selectDevice = SelectDevice;
    PR_Settings.maxMipmapLevels = 4;
    PR_State.textures.formatRequest = 16;
    // Puts the guard entries back, so the sine call further down proves that this PR_Initialize
    // filled the table and not an earlier test.
    PR_ResetMathTable();

    PR_Initialize(500);
    EXPECT_NE(PR_State.current.d3d, nullptr);
    EXPECT_EQ(PR_State.devices.adapters[0].d3d, PR_State.current.d3d);
    EXPECT_EQ(PR_State.devices.adapterCount, 1);
    EXPECT_STREQ(PR_State.devices.adapters[0].identifier.description, "Headless Render Adapter");
    EXPECT_EQ(PR_State.devices.adapters[0].displayMode.width, 1024u);
    EXPECT_EQ(g_selectCalls, 1);
    EXPECT_EQ(PR_State.window.window, 0x1234u);
    EXPECT_EQ(PR_State.window.instance, 0x99u);
    EXPECT_EQ(PR_State.window.active, 1);
    EXPECT_EQ(PR_State.textures.formatRequest, 0);
    EXPECT_EQ(PR_Settings.errorHandler, RecordingHandler);
    EXPECT_EQ(PR_Settings.maxMipmapLevels, 4);
    EXPECT_EQ(PR_Settings.paletteCapture, 1);
    EXPECT_EQ(PR_Settings.index32, 0);
    EXPECT_EQ(PR_Math.sine(0.0f), 0.0f); // the table is filled
    EXPECT_EQ(g_heapsSelected, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(HostDxProbeHeld(), 0u);
}

TEST_F(PrCore, SecondInitializeReleasesTheFirstDevice) {
    PR_SetWindow(0x1234, 0x99);
    PR_Initialize(500);
    HostRenderSystem* first = PR_State.current.d3d;
    HostPresentParameters pp{};
    pp.windowed = 1;
    ASSERT_EQ(first->CreateDevice(0, HOST_DEVTYPE_HAL, 0x1234, 0x82, &pp, &PR_State.current.device),
              HOST_OK);
    // A value left over from the first run; the second start has to clear it while keeping the
    // window.
    PR_State.textures.formatRequest = 16;
    PR_Initialize(500);
    EXPECT_EQ(HostRenderCountCalls("Device::Release"), 1u);
    EXPECT_TRUE(HostRenderLeaks().empty());
    EXPECT_EQ(PR_State.current.device, nullptr);
    // The new object may well be given the address of the old one, so the test asks for a non-null
    // pointer and not for one that differs from first.
    EXPECT_NE(PR_State.current.d3d, nullptr);
    EXPECT_EQ(PR_State.textures.formatRequest, 0);
    EXPECT_EQ(PR_State.window.window, 0x1234u);
    EXPECT_EQ(HostRenderModulesHeld(), 1u); // the library is loaded once
}

TEST_F(PrCore, VersionProbeStopsAtTheFirstMissingStep) {
    // HOST_DXPROBE_STEP_COUNT is not a step and means that none is made to fail; a null line means
    // no trace is expected. The answer is the version proved before the first failure. With 0x900
    // installed, a failing DirectDraw 7 creation stops at 0x601, and a failure at the cooperative
    // level gives 0.
    struct Case {
        uint32_t installed;
        HostDxProbeStep failing;
        uint32_t version;
        const char* line;
    } cases[] = {
        {0x900, HOST_DXPROBE_STEP_COUNT, 0x900, nullptr},
        {0x801, HOST_DXPROBE_STEP_COUNT, 0x801, "Couldn't LoadLibrary D3D9.DLL\r\n"},
        {0x800, HOST_DXPROBE_STEP_COUNT, 0x800, "Couldn't LoadLibrary dpnhpast.dll\r\n"},
        {0x700, HOST_DXPROBE_STEP_COUNT, 0x700, "Couldn't LoadLibrary D3D8.DLL\r\n"},
        {0x601, HOST_DXPROBE_STEP_COUNT, 0x601, "Couldn't GetProcAddress DirectDrawCreateEx\r\n"},
        {0x600, HOST_DXPROBE_STEP_COUNT, 0x600, "Couldn't create CLSID_DirectMusic\r\n"},
        {0x300, HOST_DXPROBE_STEP_COUNT, 0x300, "Couldn't QI DDS3\r\n"},
        {0x200, HOST_DXPROBE_STEP_COUNT, 0x200, "Couldn't LoadLibrary DInput\r\n"},
        {0x100, HOST_DXPROBE_STEP_COUNT, 0x100, "Couldn't QI DDraw2\r\n"},
        {0, HOST_DXPROBE_STEP_COUNT, 0, "Couldn't LoadLibrary DDraw\r\n"},
        {0x900, HOST_DXPROBE_SET_COOPERATIVE_LEVEL, 0, "Couldn't Set coop level\r\n"},
        {0x900, HOST_DXPROBE_CREATE_PRIMARY_SURFACE, 0, "Couldn't CreateSurface\r\n"},
        {0x900, HOST_DXPROBE_CREATE_DDRAW7, 0x601, "Couldn't DirectDrawCreateEx\r\n"},
        {0x900, HOST_DXPROBE_QUERY_SURFACE4, 0x500, "Couldn't QI DDS4\r\n"},
    };
    for (const Case& c : cases) {
        HostDxProbeSetVersion(c.installed);
        HostDxProbeFailStep(c.failing);
        TraceCapture trace;
        EXPECT_EQ(PR_GetDirectXVersion(), c.version) << std::hex << c.installed;
        if (c.line == nullptr) {
            EXPECT_TRUE(trace.Lines().empty());
        } else {
            // The probe stops at its first failure, so there is exactly one line however many
            // later steps would fail too.
            ASSERT_EQ(trace.Lines().size(), 1u);
            EXPECT_EQ(trace.Lines()[0], c.line);
        }
        EXPECT_EQ(HostDxProbeHeld(), 0u) << "everything made is given back";
    }
}

TEST_F(PrCore, OldDirectXEndsStartUpWithMinusOne) {
    g_handled.clear();
    HostDxProbeSetVersion(0x801);
    PR_SetErrorHandler(RecordingHandler);
    // The handler returns, so PR_Error returns as well, and start-up itself then ends the program
    // with -1. With no handler, PR_Error shows the box and exits with 1 before that point. The
    // single box in the log also shows that the first run opened none.
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(500); }), -1);
    EXPECT_EQ(g_handled, std::vector<int32_t>{-14});

    PR_SetErrorHandler(nullptr);
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(500); }), 1);
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "DirectX 9 not installed");
    EXPECT_EQ(HostMessageBoxLog()[0].caption, "PR_Input_InitializeDevices");
}

TEST_F(PrCore, MissingLibraryExitsWithOneWithoutABox) {
    // A missing library ends the program with 1 directly. No handler or box is involved, unlike a
    // DirectX version that is too old.
    HostRenderSetModuleMissing(true);
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(500); }), 1);
    EXPECT_TRUE(HostMessageBoxLog().empty());
}

TEST_F(PrCore, NoDirect3DObjectLeavesTheLayerStartedWithoutDevices) {
    // Here the library loads but yields no Direct3D object. Start-up goes on regardless, so code
    // that follows has to expect a null d3d and an adapter count of 0.
    HostRenderSetCreateReturnsNull(true);
    TraceCapture trace;
    EXPECT_EQ(CatchHostExit([] { PR_Initialize(500); }), std::nullopt);
    EXPECT_EQ(PR_State.current.d3d, nullptr);
    EXPECT_EQ(PR_LoadDirect3D(), 0);
    EXPECT_EQ(PR_State.devices.adapterCount, 0);
}

TEST_F(PrCore, LogLinesCarryTheirKindAndStayInBounds) {
    TraceCapture trace;
    PR_Log(PR_LOG_INFO, "%s", "ready");
    PR_Log(PR_LOG_WARNING, "%d left", 3);
    PR_Log(PR_LOG_ERROR, "failed");
    // The message text is cut to 1023 characters. The prefix and the newline are added outside
    // that limit, so even a cut line keeps its kind and its ending.
    std::string longText(3000, 'x');
    PR_Log(PR_LOG_INFO, "%s", longText.c_str());
    ASSERT_EQ(trace.Lines().size(), 4u);
    EXPECT_EQ(trace.Lines()[0], "PR: (INFO) ready\n");
    EXPECT_EQ(trace.Lines()[1], "PR: (WARNING) 3 left\n");
    EXPECT_EQ(trace.Lines()[2], "PR: (ERROR) failed\n");
    EXPECT_EQ(trace.Lines()[3], "PR: (INFO) " + std::string(1023, 'x') + "\n");
}

TEST_F(PrCore, ArgumentChecksAnswerAlwaysAndReportWhenDebugging) {
    TraceCapture trace;
    int value = 0;
    EXPECT_EQ(PR_ArgumentIsNull("PR_MoveSegment", 1, nullptr), 1);
    EXPECT_EQ(PR_ArgumentIsNull("PR_MoveSegment", 1, &value), 0);
    // Value 2 against the range 0 to 0 is refused, and value 0 further down is accepted, so both
    // bounds belong to the range. With debugging off the answer is the same and just the log line
    // is left out.
    EXPECT_EQ(PR_ArgumentOutOfRange("PR_ConvertTexture", 3, 2, 0, 0), 1);
    EXPECT_TRUE(trace.Lines().empty());
    PR_Settings.debug = 1;
    EXPECT_EQ(PR_ArgumentIsNull("PR_MoveSegment", 1, nullptr), 1);
    EXPECT_EQ(PR_ArgumentOutOfRange("PR_ConvertTexture", 3, 2, 0, 0), 1);
    EXPECT_EQ(PR_ArgumentOutOfRange("PR_ConvertTexture", 3, 0, 0, 0), 0);
    PR_LogResult("PR_Hardware", 730, 0x8876086C);
    // The scene variant puts the result in front as a signed decimal: 0x88760868 reads as
    // -2005530520.
    PR_LogSceneResult("PR_Sort", 51, 0x88760868);
    ASSERT_EQ(trace.Lines().size(), 4u);
    EXPECT_EQ(trace.Lines()[0], "PR: (ERROR) PR_MoveSegment Parameter 1 is NULL\n");
    EXPECT_EQ(trace.Lines()[1],
              "PR: (ERROR) PR_ConvertTexture Parameter 3 is out of range (0 to 0). Value was 2\n");
    EXPECT_EQ(trace.Lines()[2],
              "PR: (ERROR) File: PR_Hardware\nLine: 730\nError: D3DERR_INVALIDCALL\n\n");
    EXPECT_EQ(trace.Lines()[3], "PR: (ERROR) " + std::to_string(int32_t(0x88760868)) +
                                    " File: PR_Sort\nLine: 51\nError: D3DERR_DEVICELOST\n\n");
}

TEST_F(PrCore, MemoryLogReportsAndReleasesTrackedBlocks) {
    TraceCapture trace;
    PR_Settings.memoryLog = 1;
    PR_MemoryLogInitialize();
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "PR: (INFO) Memory Log file initialized.....\n");
    trace.Clear();
    // Even with nothing to report, this call closes the log and clears its initialized flag, so
    // PR_MemoryLogInitialize has to run again before blocks can be tracked.
    PR_MemoryLogReport(); // empty list: nothing
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_EQ(PR_State.memoryLog.initialized, 0);

    PR_MemoryLogInitialize();
    // The report frees the entry as well as the block, so both have to come from the C heap.
    auto* entry = static_cast<PR_MemoryLogEntry*>(std::calloc(1, sizeof(PR_MemoryLogEntry)));
    std::strcpy(entry->owner, "test");
    // The tracked address lies four bytes into a 20-byte block, so releasing it has to step back
    // four to reach the pointer that malloc returned.
    entry->address = static_cast<char*>(std::malloc(4 + 16)) + 4;
    entry->size = 16;
    // The list head is no block itself; the first tracked one hangs behind it. The count and byte
    // total are kept separately and have to be set to match.
    PR_State.memoryLog.head->next = entry;
    PR_State.memoryLog.count = 1;
    PR_State.memoryLog.bytes = 16;
    trace.Clear();
    PR_MemoryLogReport();
    ASSERT_EQ(trace.Lines().size(), 2u);
    EXPECT_EQ(trace.Lines()[0], "PR: (ERROR) 1 memory leak(s) detected using 16 bytes\n");
    // The address differs from run to run, so the line is checked by its beginning, where rfind
    // with position 0 acts as a starts-with test, and by its ending.
    EXPECT_EQ(trace.Lines()[1].rfind("PR: (ERROR) Memory leak At:0x", 0), 0u);
    EXPECT_NE(trace.Lines()[1].find("Size:16 Owner:test"), std::string::npos);
    EXPECT_EQ(PR_State.memoryLog.count, 0);
    EXPECT_EQ(PR_State.memoryLog.head, nullptr);
}

TEST_F(PrCore, MathSlotBeforeInitializeEndsTheProgram) {
    // Until PR_FillMathTable runs, a slot logs an error and ends the program instead of calling
    // through an empty pointer. Filling replaces slot24 with something that returns, while
    // unused17 keeps its guard and still exits with 1.
    PR_ResetMathTable();
    TraceCapture trace;
    EXPECT_EQ(CatchHostExit([] { PR_Math.sine(1.0f); }), 1);
    EXPECT_EQ(CatchHostExit([] { PR_Math.slot24(); }), 1);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines()[0], "PR: (ERROR) You tried to call a virtual procedure that hasn't "
                                "been initialized.\n\n");
    PR_FillMathTable();
    EXPECT_EQ(CatchHostExit([] { PR_Math.slot24(); }), std::nullopt);
    EXPECT_EQ(CatchHostExit([] { PR_Math.unused17(); }), 1);
}

} // namespace
