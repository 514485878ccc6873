// Host services keep what outlives a call in C-library memory: the engine
// calls them with a level heap current, and a level switch resets that heap.
//
// Each row makes a service's records and containers grow while level heap 1
// is current, resets that heap as a level switch does, then uses the service
// again. A record left in the reset heap reads unmapped or reused memory.
#include "engine/host/host_child_fake.h"
#include "engine/host/host_control_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_desktop_fake.h"
#include "engine/host/host_file.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_ini_fake.h"
#include "engine/host/host_input_fake.h"
#include "engine/host/host_linkage_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/host/host_print_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "engine/host/host_render_tools.h"
#include "engine/host/host_script_machine.h"
#include "engine/host/host_settings_fake.h"
#include "engine/host/host_thread_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/r0_memory.h"
#include "tests/support/acon_writer.h"
#include "tests/support/script_assembler.h"
#include "tests/support/script_test_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Heap 0 is the one current while reset and use run; this one is current only while a grow
// function runs.
constexpr uint32_t kLevelHeap = 1;
// Rows depend on how this number divides: IniGrow writes kGrowth / 10 = 30 keys and reads them
// back with i % 30, and the totals the use functions check are written in terms of it.
constexpr int kGrowth = 300; // enough entries to make every container reallocate

// Long enough to leave the strings' inline buffers.
std::string LongText(const char* what, int i) {
    // snprintf cuts a longer text instead of overrunning the buffer. The fixed words take 38
    // characters, so "window class" with a one-digit number gives 51.
    char text[96];
    std::snprintf(text, sizeof text, "%s number %d, long enough for a heap block", what, i);
    return text;
}

// Runs body with the level heap current, then resets that heap; returns the
// blocks the body left in it. The body keeps its results in plain values:
// nothing of the test itself stays in the heap.
template <class Body> uint32_t InLevelHeap(Body body) {
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(kLevelHeap);
    body();
    R0MemSetCurrentHeap(saved);
    // Counted before the reset, which empties the heap and would hide what the body left there.
    const uint32_t left = R0MemGetHeapStats(kLevelHeap).blocks;
    R0MemHeapReset(kLevelHeap);
    return left;
}

// One row per service family: Reset puts the service back to its start
// state, Grow runs with the level heap current, Use after its reset; Use
// returns false when the service lost what it was given.
struct ServiceCase {
    // Also becomes the test's name suffix, so it must be unique among the rows and hold only
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // Plain function pointers carry no state, so whatever grow makes for use to check is kept in
    // globals beside each family.
    void (*reset)();
    void (*grow)();
    bool (*use)();
};

// Windows and the message queue.
HostWindow g_windows[8];
// Does nothing with a message; the count WindowUse checks comes from its own loop, not from here.
int64_t CountingProc(HostWindow, uint32_t, uint64_t, int64_t) {
    return 0;
}

void WindowReset() {
    HostWindowReset();
}
void WindowGrow() {
    HostWindowClass cls{};
    cls.name = LongText("window class", 0).c_str();
    cls.proc = CountingProc;
    HostWindowRegisterClass(cls);
    for (int i = 0; i < 8; ++i)
        g_windows[i] = HostWindowCreate(cls.name.c_str(), LongText("window", i).c_str(), 0, 0, 0, 0,
                                        100, 100, 0);
    // The messages go round the eight windows and stay queued, so all 300 are still pending when
    // the level heap is reset.
    for (int i = 0; i < kGrowth; ++i)
        HostWindowPostMessage(g_windows[i % 8], 0x400, uint64_t(i), 0);
    HostScreenMode mode{800, 600, 32, 60};
    // A mode change queues one message for each of the eight windows, so these twenty changes add
    // 20 * 8 = 160 messages to the 300 posted above.
    for (int i = 0; i < 20; ++i)
        HostDisplayChange(&mode);
}
bool WindowUse() {
    // These posts join a queue that still holds the messages from WindowGrow, so the queue has to
    // grow again after the reset.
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
    const bool named =
        HostWindowGetInfo(g_windows[3], &info) && info.title == LongText("window", 3);
    HostScreenMode mode{640, 480, 32, 60};
    // Made only after the queue is drained, so nothing this change posts is counted in taken. It
    // brings the display log from 20 entries to 21.
    HostDisplayChange(&mode);
    // The windows go before their class is unregistered in the return expression, since Windows
    // refuses to unregister a class that still has windows.
    for (HostWindow window : g_windows)
        HostWindowDestroy(window);
    // taken must be 300 + 300 + 160 = 760. The class is unregistered last, and only if the checks
    // before it hold.
    return taken == 2 * kGrowth + 20 * 8 && found && named && HostDisplayChangeLog().size() == 21 &&
           HostWindowUnregisterClass(LongText("window class", 0).c_str());
}

// Hosted controls and their event queue.
constexpr uint64_t kControlParent = 77;
// Entry i is the window that hosts g_controls[i]; even entries hold Flash controls and odd ones
// media controls.
uint64_t g_controlWindows[4];
HostControl* g_controls[4];
int g_delivered = 0;
void CountEvent(void*, int32_t, const HostControlValue*, int32_t) {
    ++g_delivered;
}

void ControlReset() {
    HostControlReset();
    HostControlContainerInit();
    // ControlUse compares this with a total, so deliveries from an earlier run must not be carried
    // over.
    g_delivered = 0;
}
void ControlGrow() {
    for (int i = 0; i < 4; ++i) {
        g_controlWindows[i] =
            HostControlCreateHostWindow(kControlParent, 0, 0, 10, 10, HOST_WS_CHILD);
        // The class chosen here and the event interface in the connect call below use the same
        // test on i, so they have to change together: controls 0 and 2 are Flash, 1 and 3 are
        // media.
        HostControlCreate(g_controlWindows[i], i % 2 ? HOST_MEDIA_CLASS_ID : HOST_FLASH_CLASS_ID,
                          &g_controls[i]);
        uint32_t cookie = 0;
        HostControlConnect(g_controls[i], i % 2 ? HOST_MEDIA_EVENTS_IID : HOST_FLASH_EVENTS_IID,
                           CountEvent, nullptr, &cookie);
    }
    const char16_t* movie = u"a movie whose path is longer than any inline buffer";
    // Each turn adds one logged call on control 0 and two events, one from control 0 and one from
    // control 1. After 300 turns 600 events wait for the pump in ControlUse.
    for (int i = 0; i < kGrowth; ++i) {
        HostControlPut(g_controls[0], nullptr, "Movie", HostControlValue::Text(movie));
        HostFlashFireRequest(g_controls[0], movie);
        HostMediaFirePlayState(g_controls[1], 3);
    }
    // Makes later puts of this name fail. ControlUse expects the unknown-name error, which shows
    // that the forgotten name itself was kept.
    HostControlForgetName(g_controls[2], "SeamlessTabbing");
    // One request step and one command step; only the first counts in the movie state's requests,
    // hence the size of 1 that ControlUse expects.
    HostFlashPlayMovie(g_controls[2], {{HOST_FLASH_STEP_REQUEST, movie, movie, 0},
                                       {HOST_FLASH_STEP_COMMAND, movie, movie, 0}});
}
bool ControlUse() {
    // The events fired in ControlGrow are delivered here, after the heap reset, through the
    // connections made before it.
    const int32_t taken = HostControlPumpEvents();
    HostControlPut(g_controls[0], nullptr, "Quality", HostControlValue::I32(1));
    // The 300 Movie puts and the Quality put just above make 301; the fired events are not counted
    // as calls.
    const size_t calls = HostControlCalls(g_controls[0]).size();
    const bool forgotten = HostControlPut(g_controls[2], nullptr, "SeamlessTabbing",
                                          HostControlValue::I32(1)) == HOST_CONTROL_E_UNKNOWN_NAME;
    // The call count and the movie state are taken before the host windows are destroyed, because
    // afterwards the controls can no longer be reached through their windows.
    const HostFlashMovieState movie = HostFlashGetMovieState(g_controls[2]);
    for (uint64_t window : g_controlWindows)
        HostControlDestroyHostWindow(window);
    // The event totals are lower bounds: the loop in ControlGrow accounts for 600, which leaves
    // room for events from the movie played on control 2.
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
// One token for each probe run in RenderGrow. They are held across the heap reset and given back
// one by one in RenderUse.
uint64_t g_probeTokens[kGrowth];

void RenderReset() {
    // The device and system of a reset that no use followed (the test's last
    // reset) go first, so that a repeated run leaks nothing.
    if (g_device != nullptr)
        g_device->Release();
    if (g_renderSystem != nullptr)
        g_renderSystem->Release();
    HostRenderResetHost();
    // The system and device are made here, with heap 0 current. What the row checks is the growth
    // of an existing device's records under another heap.
    g_renderSystem = HostRenderCreateSystem();
    HostPresentParameters pp{};
    pp.windowed = 1;
    pp.backBufferFormat = HOST_FMT_X8R8G8B8;
    pp.swapEffect = HOST_SWAPEFFECT_DISCARD;
    pp.presentationInterval = HOST_PRESENT_INTERVAL_IMMEDIATE;
    g_renderSystem->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &g_device);
}
void RenderGrow() {
    // Bound by reference so that CreateTexture writes into the global array. Three levels of a
    // 64-pixel texture are 64, 32 and 16 pixels wide; RenderUse locks the last.
    for (HostTexture*& texture : g_textures)
        g_device->CreateTexture(64, 64, 3, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED, &texture);
    g_device->CreateVertexBuffer(4096, 0, 0x112, HOST_POOL_MANAGED, &g_vertexBuffer);
    const char source[] = "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
    // The length passed leaves out the terminating NUL that sizeof counts.
    HostXAssembleShader(source, sizeof source - 1, 0, &g_code, nullptr);
    g_device->CreateVertexShader(static_cast<const uint32_t*>(g_code->GetBufferPointer()),
                                 &g_shader);
    HostLight light{};
    // Lights 0 to 299 are set here and RenderUse sets 300 to 599, so the light table has to grow
    // both before and after the reset.
    for (int i = 0; i < kGrowth; ++i) {
        g_device->SetRenderState(HOST_RS_ZENABLE, uint32_t(i & 1));
        g_device->SetLight(uint32_t(i), &light);
        g_device->SetTexture(0, g_textures[i % 8]);
        HostRenderMark(LongText("mark", i).c_str());
    }
    // The name belongs to no device call, so nothing fails; the request only leaves a long stored
    // name behind.
    HostRenderFailCall(LongText("no such call", 0).c_str(), HOST_ERR_INVALIDCALL);
    // The first of two presents; the one in RenderUse brings HostRenderPresentCount to 2.
    g_device->Present(nullptr, nullptr, 0);
    for (uint64_t& token : g_probeTokens)
        token = HostDxProbeRun(HOST_DXPROBE_LOAD_D3D9);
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
    // Level 2 is the last of the three levels made in RenderGrow, 16 pixels high. Only its first
    // row is written, which is pitch bytes long.
    bool written = g_textures[3]->LockRect(2, &locked, nullptr, 0) == HOST_OK;
    if (written) {
        std::memset(locked.bits, 0x5A, locked.pitch);
        g_textures[3]->UnlockRect(2);
    }
    // Read while the shader is still held. The expected value of 4 belongs to the source text in
    // RenderGrow and has to be checked again if that text changes.
    const size_t tokens = g_shader->Function().size();
    // The last SetTexture in RenderGrow had i = 299, and 299 % 8 = 3, so texture 3 is still bound.
    // Unbinding it drops the device's hold before the textures are released and leaks are looked
    // for.
    g_device->SetTexture(0, nullptr);
    g_device->Present(nullptr, nullptr, 0);
    more->Release();
    for (HostTexture* texture : g_textures)
        texture->Release();
    g_vertexBuffer->Release();
    g_shader->Release();
    g_code->Release();
    // The resources have been released by now, and the device goes before the system that created
    // it.
    g_device->Release();
    // RenderReset releases whatever pointer is not null, so leaving these set would release the
    // same object twice when the test resets the row at its end.
    g_device = nullptr;
    g_renderSystem->Release();
    g_renderSystem = nullptr;
    // Taken before the tokens are released; the return expression then checks that the number held
    // has dropped from 300 to 0.
    const bool probed = HostDxProbeHeld() == kGrowth;
    for (uint64_t token : g_probeTokens)
        HostDxProbeRelease(token);
    return probed && HostDxProbeHeld() == 0 && written && tokens == 4 &&
           HostRenderLeaks().empty() && HostRenderCountCalls("SetRenderState") == 2 * kGrowth &&
           HostRenderPresentCount() == 2;
}

// Ini files: the request log.
std::string g_iniPath;

void IniReset() {
    // The process id keeps test processes running at the same time from sharing one file.
    g_iniPath = (std::filesystem::temp_directory_path() /
                 ("host_heap_" + std::to_string(getpid()) + ".ini"))
                    .string();
    std::remove(g_iniPath.c_str());
    HostIniClearLog();
}
void IniGrow() {
    // Writes 30 keys, key i going to section i % 3, so each of the three sections gets ten.
    for (int i = 0; i < kGrowth / 10; ++i)
        HostIniWriteA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                      LongText("key", i).c_str(), LongText("value", i).c_str());
    std::string value;
    // Each read hits an existing key, because 30 is a multiple of 3 and key i % 30 therefore lies
    // in section i % 3. For i = 37 that is key 7 in section 1, where the loop above wrote it.
    for (int i = 0; i < kGrowth; ++i)
        HostIniReadA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                     LongText("key", i % 30).c_str(), &value);
}
bool IniUse() {
    std::string value;
    int found = 0;
    // A found key returns 1, so the sum is 300 only if no read fails. The last turn, i = 299,
    // reads key 29, which is why value must end as value 29.
    for (int i = 0; i < kGrowth; ++i)
        found += HostIniReadA(g_iniPath.c_str(), LongText("section", i % 3).c_str(),
                              LongText("key", i % 30).c_str(), &value);
    const auto& log = HostIniLog();
    // The log holds 30 writes, 300 reads from IniGrow and 300 from here, 630 in all. The writes
    // came first, so entry 5 names key 5. The log is a reference, so this has to come before the
    // clear.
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
    // boxes refers to the service's own log, so the sizes and the caption are checked before
    // ProcessReset clears it. Both logs must hold 300 entries from each side of the heap reset.
    const bool kept = boxes.size() == 2 * kGrowth && boxes[7].caption == LongText("caption", 7);
    const bool beeps = HostBeepLog().size() == 2 * kGrowth;
    ProcessReset();
    return pathKept && kept && beeps;
}

// Input devices, their queued readings and the keyboard hooks.
uint32_t g_padInstance = 0;
HostInputDevice g_pad = 0;
int g_hookCalls = 0;
// Returning false lets the key go on to the next hook, so the single key sent in InputUse must
// reach all 40.
bool CountKey(const HostKeyEvent&, void*) {
    ++g_hookCalls;
    return false;
}
HostKeyboardHook g_hooks[40];
bool g_padNamed = false;
// Once set, the flag survives devices with other names. Returning true keeps the enumeration
// going.
bool NamePad(const HostInputDeviceInfo& info, void*) {
    g_padNamed = g_padNamed || info.name == LongText("game pad", 0);
    return true;
}

void InputReset() {
    HostInputReset();
    g_hookCalls = 0;
    g_padNamed = false;
}
void InputGrow() {
    HostFakeInputDevice pad{
        HOST_INPUT_TYPE_GAMEPAD, LongText("game pad", 0).c_str(), {}, false, true};
    // Objects 0 to 5 take the first six kinds, which are the axes, and 6 to 19 are buttons. That
    // gives the 6 axes and 14 buttons InputUse expects.
    for (uint32_t i = 0; i < 20; ++i)
        pad.objects.push_back({i < 6 ? HostInputObjectKind(i) : HOST_INPUT_OBJECT_BUTTON, i});
    g_padInstance = HostInputAddDevice(pad);
    HostInputOpen(0x800, 1);
    g_pad = HostInputCreateDevice(g_padInstance);
    HostInputSetFormat(g_pad, HOST_INPUT_FORMAT_JOYSTICK);
    HostInputAcquire(g_pad);
    HostJoystickState state{};
    // One state variable is reused, so the queue must copy it: InputUse wants 300 separate
    // readings, x = 0 to 299. Each turn also logs one range.
    for (int i = 0; i < kGrowth; ++i) {
        state.x = i;
        HostInputQueueJoystick(g_padInstance, state);
        HostInputSetRange(g_pad, {HOST_INPUT_OBJECT_X, 0}, -i, i);
    }
    for (HostKeyboardHook& hook : g_hooks)
        hook = HostKeyboardHookInstall(CountKey, nullptr);
}
bool InputUse() {
    HostJoystickState state{};
    bool inOrder = true;
    // Each call takes the oldest queued reading, so reading i must have x == i. After a first
    // mismatch the && stops further calls.
    for (int i = 0; i < kGrowth; ++i)
        inOrder = inOrder && HostInputGetState(g_pad, &state, sizeof state) == HOST_INPUT_OK &&
                  state.x == i;
    HostInputEnumDevices(HOST_INPUT_CLASS_GAME, true, NamePad, nullptr);
    HostInputCaps caps{};
    HostInputGetCaps(g_pad, &caps);
    // Points at the live record: the range set on the next line shows up in it, making 301. It
    // belongs to the fake device, so it is still read after g_pad has been released.
    const HostInputDeviceRecord* record = HostInputDeviceLog(g_padInstance);
    HostInputSetRange(g_pad, {HOST_INPUT_OBJECT_Y, 1}, 0, 1);
    HostKeyboardHookSend({0x41, true, false});
    for (HostKeyboardHook hook : g_hooks)
        HostKeyboardHookRemove(hook);
    HostInputReleaseDevice(g_pad);
    return inOrder && g_padNamed && caps.axes == 6 && caps.buttons == 14 &&
           record->ranges.size() == kGrowth + 1 && g_hookCalls == 40 &&
           HostKeyboardHookCount() == 0;
}

// Program resources and cursors.
HostCursor g_cursors[40];
HostCursor g_animated = 0;

void CursorReset() {
    HostCursorReset();
    HostResourceClear();
}
void CursorGrow() {
    const uint8_t bytes[] = {1, 2, 3, 4};
    for (int i = 0; i < 40; ++i) {
        HostResourceAdd("CURSOR", LongText("cursor", i), bytes, sizeof bytes);
        g_cursors[i] = HostCursorLoadResource(LongText("cursor", i));
    }
    // This array is gone when CursorGrow returns, so the resource table must have its own copy for
    // CursorUse to find. The 3 is the frame count checked there.
    const std::vector<uint8_t> acon = WriteAnimatedCursor(3);
    HostResourceAdd("ANICURSORS", LongText("animated", 0), acon.data(), acon.size());
    g_animated = HostCursorCreateAnimated(acon.data(), acon.size(), 0x30000);
}
bool CursorUse() {
    int found = 0;
    std::vector<uint8_t> bytes;
    // Adds 1 only when the resource is found and still has its four bytes.
    for (int i = 0; i < 40; ++i)
        found += HostResourceFind("CURSOR", LongText("cursor", i), &bytes) && bytes.size() == 4;
    const bool animated = HostResourceFind("ANICURSORS", LongText("animated", 0), &bytes) &&
                          HostCursorCreateAnimated(bytes.data(), bytes.size(), 0x30000) != 0;
    const uint8_t more[] = {5};
    // A name not used before, so the table has to take a new entry after the reset.
    HostResourceAdd("CURSOR", LongText("cursor", 99), more, sizeof more);
    return found == 40 && animated && HostCursorFrameCount(g_animated) == 3 &&
           HostCursorLoadResource(LongText("cursor", 99)) != 0 && g_cursors[39] != 0;
}

// Child programs and libraries.
int32_t Answer() {
    return 7;
}
// The symbol type is only a carrier: ChildUse casts the pointer back to int32_t (*)() before
// calling it, since calling a function through another type is undefined.
const HostLibraryEntry kLibraryEntries[] = {{"Answer", reinterpret_cast<HostSymbol>(&Answer)}};
HostLibrary g_library = 0;

void ChildReset() {
    HostProcessReset();
    HostLibraryReset();
}
void ChildGrow() {
    for (int i = 0; i < 20; ++i)
        HostProcessRegisterProgram(LongText("/programs/helper", i));
    // Start i uses program i % 20 and argument i, so log entry 7 must show program 7 with argument
    // 7.
    for (int i = 0; i < kGrowth; ++i)
        HostProcessStart({LongText("/programs/helper", i % 20), {LongText("argument", i)}, 0, {}});
    for (int i = 0; i < 20; ++i)
        HostLibraryRegister(LongText("/libraries/helper", i), kLibraryEntries, 1);
    // Loads one library 300 times. Each load is counted and logged by itself, and g_library keeps
    // the last handle.
    for (int i = 0; i < kGrowth; ++i)
        g_library = HostLibraryLoad(LongText("/libraries/helper", 0).c_str());
}
bool ChildUse() {
    const uint32_t id = HostProcessStart({LongText("/programs/helper", 3), {}, 0, {}});
    const auto& log = HostProcessStartLog();
    const bool logged = log.size() == kGrowth + 1 && log[7].args[0] == LongText("argument", 7) &&
                        log[7].program == LongText("/programs/helper", 7);
    auto answer = HostSymbolAs<int32_t (*)()>(HostLibrarySymbol(g_library, "Answer"));
    const bool loaded = HostLibraryLoad(LongText("/libraries/helper", 19).c_str()) != 0;
    // Library 5 was registered but not loaded, so removing it leaves the loaded count at 301: the
    // 300 loads in ChildGrow and the one just above.
    HostLibraryUnregister(LongText("/libraries/helper", 5));
    return id != 0 && logged && answer != nullptr && answer() == 7 && loaded &&
           HostLibraryLoadedCount() == kGrowth + 1 && HostLibraryLoadLog().size() == kGrowth + 1;
}

// Printers, print jobs and their pages.
HostPrintContext g_printContext = 0;
HostPrinter g_printer = 0;

void PrintReset() {
    HostPrintReset();
}
void PrintGrow() {
    for (int i = 0; i < 10; ++i) {
        HostPrinterConfig config;
        config.name = LongText("printer", i).c_str();
        // Steps from 100 to 1050 by 50, which gives the 20 resolutions PrintUse expects.
        for (int32_t dpi = 100; dpi < 1100; dpi += 50)
            config.resolutions.push_back({dpi, dpi});
        config.pageWidth = 850;
        config.pageHeight = 1100;
        config.dpiX = config.dpiY = 100;
        HostPrintAddPrinter(config);
    }
    HostPrintSetDefault(LongText("printer", 4));
    g_printer = HostPrintOpen(LongText("printer", 4));
    g_printContext = HostPrintCreateContext(LongText("printer", 4), {false, 100, 0});
    HostPrintStartDocument(g_printContext, LongText("document", 0));
    // Eight pixels of 24 bits, 24 bytes, stretched to a width of 80 in the calls below.
    const uint8_t row[3 * 8] = {};
    for (int page = 0; page < 3; ++page) {
        HostPrintStartPage(g_printContext);
        for (int i = 0; i < kGrowth; ++i)
            HostPrintStretchRow(g_printContext, 0, i, 80, 1, 0, 8, row, 8, 24);
        HostPrintEndPage(g_printContext);
    }
    // The fourth page stays open across the heap reset. PrintUse draws one row on it and ends it,
    // which makes 4 pages and 3 * 300 + 1 = 901 blits.
    HostPrintStartPage(g_printContext);
}
bool PrintUse() {
    // Two pixels stored blue, green, red. Stretched over the first 20 columns they make the pixel
    // at (0, 0) read back as 0xFF0000.
    const uint8_t red[3 * 8] = {0, 0, 255, 0, 0, 255};
    HostPrintStretchRow(g_printContext, 0, 0, 20, 1, 0, 2, red, 8, 24);
    HostPrintEndPage(g_printContext);
    HostPrintEndDocument(g_printContext);
    std::vector<std::string> names;
    HostPrintEnumPrinters(&names);
    std::string defaultName;
    HostPrintGetDefaultName(&defaultName);
    std::vector<HostPrintResolution> resolutions;
    const int32_t count = HostPrintGetResolutions(g_printer, &resolutions);
    // at() throws when there is no job, where an index would read past the end. The reference is
    // used only before the context is deleted.
    const HostPrintJob& job = HostPrintJobs().at(0);
    const bool kept = job.document == LongText("document", 0) && job.pages.size() == 4 &&
                      job.blits.size() == 3 * kGrowth + 1 && job.ended;
    const uint32_t pixel = HostPrintLastPage()->PixelAt(0, 0);
    // The context and the printer are separate handles; both must be closed for the open count to
    // reach 0.
    HostPrintDeleteContext(g_printContext);
    HostPrintClose(g_printer);
    return names.size() == 10 && names[9] == LongText("printer", 9) &&
           defaultName == LongText("printer", 4) && count == 20 && kept && pixel == 0xFF0000 &&
           HostPrintOpenCount() == 0;
}

// The desktop's windows, its request log and cursor moves.
void DesktopReset() {
    HostDesktopReset();
    HostDesktopClearLog();
}
void DesktopGrow() {
    // All 100 windows belong to process 9, so the single removal in DesktopUse takes them all,
    // window 7 included.
    for (HostWindow w = 1; w <= 100; ++w)
        HostDesktopAddWindow({w, 9, 0, 0, {int32_t(w), 0, int32_t(w) + 10, 10}, false, false});
    for (int i = 0; i < kGrowth; ++i) {
        HostDesktopShow(HostWindow(1 + i % 100), HOST_DESKTOP_SHOW);
        HostDesktopSetCursorPos(i, i);
    }
}
bool DesktopUse() {
    HostDesktopAddWindow({101, 9, 0, 0, {0, 0, 1, 1}, true, false});
    HostDesktopShow(50, HOST_DESKTOP_HIDE);
    HostDesktopSetCursorPos(-1, -1);
    HostDesktopRemoveProcessWindows(9);
    // Only the show and hide requests count here, 300 + 1; adding windows, moving the cursor and
    // removing a process's windows do not enter this log.
    return HostDesktopLog().size() == kGrowth + 1 &&
           HostDesktopCursorMoves().size() == kGrowth + 1 &&
           HostDesktopCursorMoves()[5] == std::make_pair(5, 5) && HostDesktopFind(7) == nullptr;
}

// The interconnect library's registration and posts.
std::string g_linkagePath;

void LinkageReset() {
    HostLibraryReset();
    // Installing comes after the library reset because the path it returns is loaded through the
    // library service by both LinkageGrow and LinkageUse.
    g_linkagePath = HostLinkageInstall("/programs");
}
void LinkageGrow() {
    HostLibrary library = HostLibraryLoad(g_linkagePath.c_str());
    auto registerProc =
        HostSymbolAs<HostLinkageRegisterProc>(HostLibrarySymbol(library, HOST_LINKAGE_REGISTER));
    auto post = HostSymbolAs<HostLinkagePostProc>(HostLibrarySymbol(library, HOST_LINKAGE_POST));
    // A local string passed with its length. It is gone once LinkageGrow returns, yet LinkageUse
    // compares the registered data with it, so the service must keep a copy.
    const std::string data = LongText("<plist/>", 0);
    registerProc(
        5, 0x10, [](int32_t, int32_t, const char*, int32_t) { return 0; }, data.c_str(),
        int32_t(data.size()));
    for (int i = 0; i < kGrowth; ++i) {
        const std::string text = LongText("post", i);
        post(1, 1000 + i, text.c_str(), int32_t(text.size()));
    }
}
bool LinkageUse() {
    HostLibrary library = HostLibraryLoad(g_linkagePath.c_str());
    auto post = HostSymbolAs<HostLinkagePostProc>(HostLibrarySymbol(library, HOST_LINKAGE_POST));
    post(0, 1, "last", 4);
    const auto& posts = HostLinkagePosts();
    const bool kept = posts.size() == kGrowth + 1 && posts[9].text == LongText("post", 9);
    const bool data = HostLinkageRegisteredData() == LongText("<plist/>", 0);
    // posts refers to the service's log, so the checks above are finished first. With the
    // registration gone, the delivery in the return expression must give -1.
    HostLinkageReset();
    return kept && data && HostLinkageDeliver(1, 2, "x") == -1;
}

// The system mixer: devices, lines, controls and the write log.
void MixerReset() {
    HostMixerReset();
}
// Overwritten for each control made, so it ends as the volume control of source 19 on the last
// device. That is why the value calls name device 5.
uint32_t g_volume = 0;
void MixerGrow() {
    for (int d = 0; d < 6; ++d) {
        const uint32_t device = HostMixerAddDevice();
        const uint32_t speakers = HostMixerAddLine(device, HOST_MIXER_NONE, HOST_MIXER_DST_SPEAKERS,
                                                   LongText("speakers", d).c_str());
        for (int i = 0; i < 20; ++i) {
            const uint32_t line = HostMixerAddLine(device, speakers, HOST_MIXER_SRC_OTHER,
                                                   LongText("source", i).c_str());
            g_volume = HostMixerAddControl(device, line, HOST_MIXER_CONTROL_VOLUME, 8, 100);
        }
    }
    // One value for each of the 8 channels the control was made with.
    const uint32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < kGrowth; ++i)
        HostMixerSetValues(5, g_volume, values, 8);
}
bool MixerUse() {
    uint32_t values[8] = {};
    HostMixerGetValues(5, g_volume, values, 8);
    HostMixerSetValues(5, g_volume, values, 8);
    HostMixerLineInfo info{};
    HostMixerGetSource(2, 0, 11, &info);
    // Names are compared up to 63 characters. The text for source 11 has 46, so it is compared
    // whole.
    return values[7] == 8 && std::string(info.name) == LongText("source", 11).substr(0, 63) &&
           HostMixerWriteLog().size() == kGrowth + 1 && HostMixerWriteLog()[3].values[2] == 3 &&
           HostMixerGetDeviceCount() == 6;
}

// System settings changed and their log.
void SettingsReset() {
    HostSettingsReset();
}
void SettingsGrow() {
    // The setting number wraps round but the value does not, so log entry 9 must hold the value 9.
    for (int i = 0; i < kGrowth; ++i)
        HostSettingsSet(uint32_t(i % HOST_SETTING_COUNT), i);
}
bool SettingsUse() {
    HostSettingsSet(0, 1);
    // Worked out before the reset below, which clears the log.
    const bool kept = HostSettingsLog().size() == kGrowth + 1 && HostSettingsLog()[9].value == 9;
    HostSettingsReset();
    return kept;
}

// Threads made with the level heap current and ending after its reset.
std::atomic<int> g_threadRuns{0};
uint32_t RunOnce(void*) {
    ++g_threadRuns;
    return 5;
}
HostThread* g_threads[4];

void ThreadReset() {
    g_threadRuns = 0;
}
void ThreadGrow() {
    // The threads do not run yet. ThreadUse resumes them after the heap reset, so their records
    // must still be valid then.
    for (HostThread*& thread : g_threads)
        thread = HostThreadCreate(RunOnce, nullptr);
}
bool ThreadUse() {
    uint32_t results = 0;
    for (HostThread* thread : g_threads) {
        HostThreadResume(thread);
        uint32_t result = 0;
        HostThreadJoin(thread, &result);
        results += result;
        HostThreadClose(thread);
    }
    // Each thread runs once and returns 5, so four joins add up to 20.
    return g_threadRuns == 4 && results == 20;
}

// Directory listings and a file opened with the level heap current.
std::string g_listedFolder;
HostDir* g_listing = nullptr;
HostFileHandle g_openFile = HOST_FILE_INVALID;

void FileReset() {
    g_listedFolder =
        (std::filesystem::temp_directory_path() / ("host_heap_dir_" + std::to_string(getpid())))
            .string();
    std::filesystem::remove_all(g_listedFolder);
    std::filesystem::create_directory(g_listedFolder);
    // File i holds just the digit i, so each is one byte long. The temporary stream closes at the
    // end of the statement, so the contents are written before anything lists the folder.
    for (int i = 0; i < 5; ++i)
        std::ofstream(g_listedFolder + "/" + LongText("file", i)) << i;
}
void FileGrow() {
    // The "/." parts name the same folder, so the listing is the same while the path is longer.
    const std::string longer = g_listedFolder + "/./././././././././././././././.";
    g_listing = HostDirOpen(longer.c_str());
    g_openFile = HostFileOpen((g_listedFolder + "/" + LongText("file", 3)).c_str(), HOST_FILE_READ);
}
bool FileUse() {
    int entries = 0;
    HostDirEntry entry;
    while (HostDirRead(g_listing, &entry))
        entries += !entry.isDirectory && entry.size == 1;
    HostDirClose(g_listing);
    char digit = 0;
    const bool read = HostFileRead(g_openFile, &digit, 1) == 1 && digit == '3';
    HostFileClose(g_openFile);
    std::filesystem::remove_all(g_listedFolder);
    return entries == 5 && read;
}

// Fonts of the text output.
HostFont g_fonts[100];

void FontReset() {
    HostFontReset();
}
void FontGrow() {
    // Font i has height 10 + i, so FontUse expects 52 for font 42.
    for (int i = 0; i < 100; ++i)
        g_fonts[i] = HostFontCreateA(HostFontSpec{10 + i, 8}, "Arial");
}
bool FontUse() {
    HostFontInfo info{};
    // Asked before the loop below deletes all the fonts; each successful delete then adds 1, up to
    // 100.
    const bool kept =
        HostFontGetInfo(g_fonts[42], &info) && info.spec.height == 52 && info.face == "Arial";
    int deleted = 0;
    for (HostFont font : g_fonts)
        deleted += HostFontDelete(font);
    return kept && deleted == 100 && HostFontLiveCount() == 0;
}

// A script machine set up (side record, bound natives) with the level heap
// current; the script's block is the caller's, on heap 0.
ScriptBlock g_scriptBlock;
// Zeroed because ScriptReset releases it before any script has been set up.
HostScriptMachine g_machine{};

void ScriptReset() {
    // Released before the block is replaced, because the machine was set up on the old block's
    // memory.
    HostScriptRelease(&g_machine);
    g_scriptBlock =
        MakeScriptBlock(ReadScriptFile(std::string(MEADOW_FIXTURES_DIR) + "/scripts/arith.amx"));
}
void ScriptGrow() {
    if (HostScriptInit(&g_machine, g_scriptBlock.data(), g_scriptBlock.size()) != 0)
        return;
    HostScriptRegisterCoreNatives(&g_machine);
    HostScriptRegisterFloatNatives(&g_machine);
    HostScriptRegisterStringNatives(&g_machine);
    HostScriptRegister(&g_machine, ScriptTestNatives(), -1);
}
bool ScriptUse() {
    // The script finds this object through the user data set below, which must be in place before
    // it runs.
    ScriptTestOwner owner;
    int32_t index = -1;
    int32_t result = -1;
    const bool ran =
        HostScriptFindPublic(&g_machine, "Arith", &index) == 0 &&
        HostScriptSetUserData(&g_machine, SCRIPT_TEST_THIS_TAG, uintptr_t(owner.Handle())) == 0 &&
        HostScriptExec(&g_machine, &result, index) == 0;
    // 832040 is the 30th Fibonacci number, worked out by the script. The test's closing reset
    // releases the machine a second time, so a release must accept one already released.
    return ran && owner.GetInt("fib30") == 832040 && HostScriptRelease(&g_machine) == 0;
}

// A service is tested only if it has a row here.
const ServiceCase kCases[] = {
    {"Window", WindowReset, WindowGrow, WindowUse},
    {"Control", ControlReset, ControlGrow, ControlUse},
    {"Render", RenderReset, RenderGrow, RenderUse},
    {"Ini", IniReset, IniGrow, IniUse},
    {"Process", ProcessReset, ProcessGrow, ProcessUse},
    {"Input", InputReset, InputGrow, InputUse},
    {"Cursor", CursorReset, CursorGrow, CursorUse},
    {"Child", ChildReset, ChildGrow, ChildUse},
    {"Print", PrintReset, PrintGrow, PrintUse},
    {"Desktop", DesktopReset, DesktopGrow, DesktopUse},
    {"Linkage", LinkageReset, LinkageGrow, LinkageUse},
    {"Mixer", MixerReset, MixerGrow, MixerUse},
    {"Settings", SettingsReset, SettingsGrow, SettingsUse},
    {"Thread", ThreadReset, ThreadGrow, ThreadUse},
    {"File", FileReset, FileGrow, FileUse},
    {"Font", FontReset, FontGrow, FontUse},
    {"Script", ScriptReset, ScriptGrow, ScriptUse},
};

// GoogleTest finds this by argument lookup and prints the row's name in place of the struct's raw
// bytes.
void PrintTo(const ServiceCase& service, std::ostream* out) {
    *out << service.name;
}

class HostHeapTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(HostHeapTest, RecordsOutliveTheLevelHeapCurrentWhenMade) {
    const ServiceCase& service = GetParam();
    R0MemSetCurrentHeap(0);
    service.reset();
    // Clears what earlier tests may have left, so that the count below covers this service alone.
    R0MemHeapReset(kLevelHeap);
    // An expectation, not an assertion, so the use and the closing reset still run when blocks
    // were left behind.
    EXPECT_EQ(InLevelHeap(service.grow), 0u) << "blocks left in the level heap";
    EXPECT_TRUE(service.use());
    // Leaves the service in its start state for other tests in the same process.
    service.reset();
}

INSTANTIATE_TEST_SUITE_P(Services, HostHeapTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
