// Host services keep what outlives a call in C-library memory: the engine
// calls them with a level heap current, and a level switch resets that heap.
//
// Each row makes a service's records and containers grow while level heap 1
// is current, resets that heap as a level switch does, then uses the service
// again. A record left in the reset heap reads unmapped or reused memory.
#include "engine/host/host_control_fakes.h"
#include "engine/host/host_ini.h"
#include "engine/host/host_process.h"
#include "engine/host/host_render_device.h"
#include "engine/host/host_render_tools.h"
#include "engine/host/host_window.h"
#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kLevelHeap = 1;
constexpr int kGrowth = 300; // enough entries to make every container reallocate

// Long enough to leave the strings' inline buffers.
std::string LongText(const char* what, int i) {
    char text[96];
    std::snprintf(text, sizeof text, "%s number %d, long enough for a heap block", what, i);
    return text;
}

// Runs body with the level heap current, then resets that heap; returns the
// blocks the body left in it. The body keeps its results in plain values:
// nothing of the test itself stays in the heap.
template <class Body>
uint32_t InLevelHeap(Body body) {
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(kLevelHeap);
    body();
    R0MemSetCurrentHeap(saved);
    const uint32_t left = R0MemGetHeapStats(kLevelHeap).blocks;
    R0MemHeapReset(kLevelHeap);
    return left;
}

// One row per service family: Reset puts the service back to its start
// state, Grow runs with the level heap current, Use after its reset; Use
// returns false when the service lost what it was given.
struct ServiceCase {
    const char* name;
    void (*reset)();
    void (*grow)();
    bool (*use)();
};

// Windows and the message queue.
HostWindow g_windows[8];
int64_t CountingProc(HostWindow, uint32_t, uint64_t, int64_t) { return 0; }

void WindowReset() { HostWindowReset(); }
void WindowGrow() {
    HostWindowClass cls{};
    cls.name = LongText("window class", 0).c_str();
    cls.proc = CountingProc;
    HostWindowRegisterClass(cls);
    for (int i = 0; i < 8; ++i)
        g_windows[i] = HostWindowCreate(cls.name.c_str(), LongText("window", i).c_str(), 0, 0,
                                        0, 0, 100, 100, 0);
    for (int i = 0; i < kGrowth; ++i)
        HostWindowPostMessage(g_windows[i % 8], 0x400, uint64_t(i), 0);
    HostScreenMode mode{800, 600, 32, 60};
    for (int i = 0; i < 20; ++i)
        HostDisplayChange(&mode);
}
bool WindowUse() {
    for (int i = 0; i < kGrowth; ++i)
        HostWindowPostMessage(g_windows[i % 8], 0x401, uint64_t(i), 0);
    int taken = 0;
    HostMessage message{};
    while (HostWindowPeekMessage(&message)) {
        HostWindowDispatch(message);
        ++taken;
    }
    const bool found = HostWindowFind(LongText("window class", 0).c_str(),
                                      LongText("window", 5).c_str()) == g_windows[5];
    HostWindowInfo info{};
    const bool named = HostWindowGetInfo(g_windows[3], &info) &&
                       info.title == LongText("window", 3);
    HostScreenMode mode{640, 480, 32, 60};
    HostDisplayChange(&mode);
    for (HostWindow window : g_windows)
        HostWindowDestroy(window);
    return taken == 2 * kGrowth + 20 * 8 && found && named && HostDisplayChangeLog().size() == 21 &&
           HostWindowUnregisterClass(LongText("window class", 0).c_str());
}

// Hosted controls and their event queue.
constexpr uint64_t kControlParent = 77;
uint64_t g_controlWindows[4];
HostControl* g_controls[4];
int g_delivered = 0;
void CountEvent(void*, int32_t, const HostControlValue*, int32_t) { ++g_delivered; }

void ControlReset() {
    HostControlReset();
    HostControlContainerInit();
    g_delivered = 0;
}
void ControlGrow() {
    for (int i = 0; i < 4; ++i) {
        g_controlWindows[i] =
            HostControlCreateHostWindow(kControlParent, 0, 0, 10, 10, HOST_WS_CHILD);
        HostControlCreate(g_controlWindows[i], i % 2 ? HOST_MEDIA_CLASS_ID : HOST_FLASH_CLASS_ID,
                          &g_controls[i]);
        uint32_t cookie = 0;
        HostControlConnect(g_controls[i], i % 2 ? HOST_MEDIA_EVENTS_IID : HOST_FLASH_EVENTS_IID,
                           CountEvent, nullptr, &cookie);
    }
    const char16_t* movie = u"a movie whose path is longer than any inline buffer";
    for (int i = 0; i < kGrowth; ++i) {
        HostControlPut(g_controls[0], nullptr, "Movie", HostControlValue::Text(movie));
        HostFlashFireRequest(g_controls[0], movie);
        HostMediaFirePlayState(g_controls[1], 3);
    }
    HostControlForgetName(g_controls[2], "SeamlessTabbing");
    HostFlashPlayMovie(g_controls[2], {{HOST_FLASH_STEP_REQUEST, movie, movie, 0},
                                       {HOST_FLASH_STEP_COMMAND, movie, movie, 0}});
}
bool ControlUse() {
    const int32_t taken = HostControlPumpEvents();
    HostControlPut(g_controls[0], nullptr, "Quality", HostControlValue::I32(1));
    const size_t calls = HostControlCalls(g_controls[0]).size();
    const bool forgotten = HostControlPut(g_controls[2], nullptr, "SeamlessTabbing",
                                          HostControlValue::I32(1)) ==
                           HOST_CONTROL_E_UNKNOWN_NAME;
    const HostFlashMovieState movie = HostFlashGetMovieState(g_controls[2]);
    for (uint64_t window : g_controlWindows)
        HostControlDestroyHostWindow(window);
    return taken >= 2 * kGrowth && g_delivered >= 2 * kGrowth && calls == kGrowth + 1 &&
           forgotten && movie.requests.size() == 1 &&
           HostControlFromWindow(g_controlWindows[0]) == nullptr;
}

// The render device, its resources and its call log.
HostRenderSystem* g_renderSystem = nullptr;
HostRenderDevice* g_device = nullptr;
HostTexture* g_textures[8];
HostVertexBuffer* g_vertexBuffer = nullptr;
HostVertexShader* g_shader = nullptr;
HostXBuffer* g_code = nullptr;

void RenderReset() {
    HostRenderResetHost();
    g_renderSystem = HostRenderCreateSystem();
    HostPresentParameters pp{};
    pp.windowed = 1;
    pp.backBufferFormat = HOST_FMT_X8R8G8B8;
    pp.swapEffect = HOST_SWAPEFFECT_DISCARD;
    pp.presentationInterval = HOST_PRESENT_INTERVAL_IMMEDIATE;
    g_renderSystem->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &g_device);
}
void RenderGrow() {
    for (HostTexture*& texture : g_textures)
        g_device->CreateTexture(64, 64, 3, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED, &texture);
    g_device->CreateVertexBuffer(4096, 0, 0x112, HOST_POOL_MANAGED, &g_vertexBuffer);
    const char source[] = "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
    HostXAssembleShader(source, sizeof source - 1, 0, &g_code, nullptr);
    g_device->CreateVertexShader(static_cast<const uint32_t*>(g_code->GetBufferPointer()),
                                 &g_shader);
    HostLight light{};
    for (int i = 0; i < kGrowth; ++i) {
        g_device->SetRenderState(HOST_RS_ZENABLE, uint32_t(i & 1));
        g_device->SetLight(uint32_t(i), &light);
        g_device->SetTexture(0, g_textures[i % 8]);
        HostRenderMark(LongText("mark", i).c_str());
    }
    HostRenderFailCall(LongText("no such call", 0).c_str(), HOST_ERR_INVALIDCALL);
    g_device->Present(nullptr, nullptr, 0);
}
bool RenderUse() {
    HostLight light{};
    for (int i = 0; i < kGrowth; ++i) {
        g_device->SetRenderState(HOST_RS_ZENABLE, uint32_t(i & 1));
        g_device->SetLight(uint32_t(kGrowth + i), &light);
        HostRenderMark(LongText("mark", i).c_str());
    }
    HostTexture* more = nullptr;
    g_device->CreateTexture(32, 32, 1, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED, &more);
    HostLockedRect locked{};
    bool written = g_textures[3]->LockRect(2, &locked, nullptr, 0) == HOST_OK;
    if (written) {
        std::memset(locked.bits, 0x5A, locked.pitch);
        g_textures[3]->UnlockRect(2);
    }
    const size_t tokens = g_shader->Function().size();
    g_device->SetTexture(0, nullptr);
    g_device->Present(nullptr, nullptr, 0);
    more->Release();
    for (HostTexture* texture : g_textures)
        texture->Release();
    g_vertexBuffer->Release();
    g_shader->Release();
    g_code->Release();
    g_device->Release();
    g_renderSystem->Release();
    return written && tokens == 4 && HostRenderLeaks().empty() &&
           HostRenderCountCalls("SetRenderState") == 2 * kGrowth && HostRenderPresentCount() == 2;
}

// Ini files: the request log.
std::string g_iniPath;

void IniReset() {
    g_iniPath = (std::filesystem::temp_directory_path() /
                 ("host_heap_" + std::to_string(getpid()) + ".ini"))
                    .string();
    std::remove(g_iniPath.c_str());
    HostIniClearLog();
}
void IniGrow() {
    for (int i = 0; i < kGrowth / 10; ++i)
        HostIniWriteA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                      LongText("key", i).c_str(), LongText("value", i).c_str());
    std::string value;
    for (int i = 0; i < kGrowth; ++i)
        HostIniReadA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                     LongText("key", i % 30).c_str(), &value);
}
bool IniUse() {
    std::string value;
    int found = 0;
    for (int i = 0; i < kGrowth; ++i)
        found += HostIniReadA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                              LongText("key", i % 30).c_str(), &value);
    const auto& log = HostIniLog();
    const bool logged = log.size() == kGrowth / 10 + 2 * kGrowth &&
                        log[5].key == LongText("key", 5) && log[0].kind == 'w';
    std::remove(g_iniPath.c_str());
    HostIniClearLog();
    return found == kGrowth && value == LongText("value", 29) && logged;
}

// Message boxes and beeps.
void ProcessReset() {
    HostMessageBoxClearLog();
    HostBeepClearLog();
}
void ProcessGrow() {
    for (int i = 0; i < kGrowth; ++i) {
        HostMessageBoxA(0, LongText("text", i).c_str(), LongText("caption", i).c_str(), 0);
        HostBeep(440, uint32_t(i));
    }
    HostProcessSetProgramPath(LongText("/a/program/path", 0).c_str());
}
bool ProcessUse() {
    for (int i = 0; i < kGrowth; ++i) {
        HostMessageBoxA(0, LongText("text", i).c_str(), LongText("caption", i).c_str(), 0);
        HostBeep(440, uint32_t(i));
    }
    std::string path;
    const bool pathKept =
        HostProcessGetProgramPath(&path) && path == LongText("/a/program/path", 0);
    HostProcessSetProgramPath(nullptr);
    const auto& boxes = HostMessageBoxLog();
    const bool kept = boxes.size() == 2 * kGrowth && boxes[7].caption == LongText("caption", 7);
    const bool beeps = HostBeepLog().size() == 2 * kGrowth;
    ProcessReset();
    return pathKept && kept && beeps;
}

const ServiceCase kCases[] = {
    {"Window", WindowReset, WindowGrow, WindowUse},
    {"Control", ControlReset, ControlGrow, ControlUse},
    {"Render", RenderReset, RenderGrow, RenderUse},
    {"Ini", IniReset, IniGrow, IniUse},
    {"Process", ProcessReset, ProcessGrow, ProcessUse},
};

void PrintTo(const ServiceCase& service, std::ostream* out) { *out << service.name; }

class HostHeapTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(HostHeapTest, RecordsOutliveTheLevelHeapCurrentWhenMade) {
    const ServiceCase& service = GetParam();
    R0MemSetCurrentHeap(0);
    service.reset();
    R0MemHeapReset(kLevelHeap);
    EXPECT_EQ(InLevelHeap(service.grow), 0u) << "blocks left in the level heap";
    EXPECT_TRUE(service.use());
    service.reset();
}

INSTANTIATE_TEST_SUITE_P(Services, HostHeapTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
