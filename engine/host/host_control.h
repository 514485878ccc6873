// Control host: the container that shows hosted controls (movies, Flash
// content) in child windows of the program's window.
//
// The container is started once. A host window is a child window of class
// "AtlAxWin80" that can hold one control; a control is created in it by class
// id and is reached through named interfaces (the control's own dispatch
// interface when the interface id is null). Properties are put by name, methods
// invoked by name; a name the interface does not know is refused. Event sinks
// are connected per event interface and get a cookie back.
//
// Events never reach a sink from inside another call: controls queue them and
// HostControlPumpEvents delivers them on the thread that started the container
// (the main thread, whose message pump calls it). Everything else is main-
// thread only as well.
//
// Headless: host windows are records kept here (a window service can take
// them over through HostControlSetWindowBackend), and the controls are
// recording fakes; tests can make window or control creation fail
// (host_control_fake.h).
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

// Results.
enum : int32_t {
    HOST_CONTROL_OK = 0,
    HOST_CONTROL_E_NOT_STARTED = -1,  // the container was not started
    HOST_CONTROL_E_NO_WINDOW = -2,    // no such host window
    HOST_CONTROL_E_NO_CONTROL = -3,   // no such control, or the window holds none
    HOST_CONTROL_E_NO_CLASS = -4,     // unknown class id, or creation failed
    HOST_CONTROL_E_NO_INTERFACE = -5, // the control has no such interface
    HOST_CONTROL_E_UNKNOWN_NAME = -6, // the interface knows no such member
    HOST_CONTROL_E_BAD_ARGUMENT = -7, // wrong value type or argument count
    HOST_CONTROL_E_WRONG_THREAD = -8, // events pumped outside the main thread
    HOST_CONTROL_E_IN_USE = -9,       // the host window already holds a control
};

// Window styles and positioning flags (the values the system uses).
enum : uint32_t {
    HOST_WS_CHILD = 0x40000000,
    HOST_WS_VISIBLE = 0x10000000,
    HOST_WS_CLIPSIBLINGS = 0x04000000,
};
enum : uint32_t {
    HOST_SWP_NOSIZE = 0x0001,
    HOST_SWP_NOMOVE = 0x0002,
    HOST_SWP_NOZORDER = 0x0004,
    HOST_SWP_NOREDRAW = 0x0008,
};

// Window class of the container's host windows.
constexpr char HOST_CONTROL_WINDOW_CLASS[] = "AtlAxWin80";

// A property value, method argument or event argument.
enum HostControlValueType : int32_t {
    HOST_CV_NONE = 0,
    HOST_CV_I16 = 1,  // 16-bit integer (kept sign-extended in number)
    HOST_CV_I32 = 2,  // 32-bit integer
    HOST_CV_TEXT = 3, // UTF-16 text
};
struct HostControlValue {
    HostControlValueType type = HOST_CV_NONE;
    int32_t number = 0;
    HostU16String text; // kept in queued events and recorded calls

    static HostControlValue I16(int16_t v) { return {HOST_CV_I16, v, {}}; }
    static HostControlValue I32(int32_t v) { return {HOST_CV_I32, v, {}}; }
    static HostControlValue Text(const char16_t* t) { return {HOST_CV_TEXT, 0, t ? t : u""}; }
    bool operator==(const HostControlValue&) const = default;
};

struct HostControl; // a control living in a host window (opaque)

// Starts the container (registers the host window class, makes the calling
// thread the main thread). A second call changes nothing. Returns 0.
int32_t HostControlContainerInit();
bool HostControlContainerStarted();

// Host windows. Window handles are opaque, 0 for none.
// Creates a host window over the rectangle; 0 when the container is not
// started, a child style is asked for without a parent, or creation fails.
uint64_t HostControlCreateHostWindow(uint64_t parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height, uint32_t style);
// Destroys the window and the control in it (its sinks and queued events go
// with it). 0, or HOST_CONTROL_E_NO_WINDOW.
int32_t HostControlDestroyHostWindow(uint64_t window);
int32_t HostControlShowWindow(uint64_t window, bool show);
// Places the window; HOST_SWP_ flags keep position or size; the window is
// repainted unless HOST_SWP_NOREDRAW is given.
int32_t HostControlSetWindowPos(uint64_t window, int32_t x, int32_t y, int32_t width,
                                int32_t height, uint32_t flags);

// A window service takes the host windows over by installing these (null
// restores the records kept here). Each function returns what the matching
// HostControl function above returns.
struct HostControlWindowBackend {
    uint64_t (*create)(const char* className, uint64_t parent, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t style);
    int32_t (*destroy)(uint64_t window);
    int32_t (*show)(uint64_t window, bool show);
    int32_t (*setPos)(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t flags);
};
void HostControlSetWindowBackend(const HostControlWindowBackend* backend);

// Controls.
// Creates the control of a class id in a host window. 0 and *control set, or
// a negative result and *control null.
int32_t HostControlCreate(uint64_t window, const char* classId, HostControl** control);
// The control a host window holds, or null.
HostControl* HostControlFromWindow(uint64_t window);

// Puts a property by name on an interface of the control (null: the control's
// own dispatch interface). The value must be an integer or a text.
int32_t HostControlPut(HostControl* control, const char* iid, const char* name,
                       const HostControlValue& value);
// Invokes a method by name with the arguments; its result is not kept.
int32_t HostControlInvoke(HostControl* control, const char* iid, const char* name,
                          const HostControlValue* args, int32_t count);

// Event sinks. The function gets the sink's context, the event's dispatch id
// and its arguments. Cookies are never 0.
using HostControlEventFn = void (*)(void* context, int32_t dispid, const HostControlValue* args,
                                    int32_t count);
int32_t HostControlConnect(HostControl* control, const char* eventIid, HostControlEventFn fn,
                           void* context, uint32_t* cookie);
int32_t HostControlDisconnect(HostControl* control, const char* eventIid, uint32_t cookie);

// Delivers queued events, including those queued while delivering, to the
// sinks connected at delivery time. Returns the number of events taken from
// the queue, or HOST_CONTROL_E_WRONG_THREAD off the main thread.
int32_t HostControlPumpEvents();
