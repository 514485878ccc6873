/*
 * Keeps host windows, the controls inside them and a queue of their events in one global state.
 * Creating a control ties it to a window, and the state owns it until that window is destroyed or
 * everything is reset. Property puts and method calls are checked against the class's member
 * tables, recorded, and then shown to the control's behaviour, which may react. Events wait in the
 * queue under their control's serial until a pump hands them to the connected sinks. The container
 * has to be started before windows or controls can be created, and an installed backend takes over
 * the window operations but not the controls.
 */
#include "engine/host/host_control_fake.h"
#include "engine/host/host_control_local.h"

#include <algorithm>
#include <thread>

// The controls and everything the host keeps take C-library memory: controls
// are made and used with a level heap current.
struct HostControl : HostCMemory {
    uint64_t serial; // never reused, unlike addresses
    const HostControlClass* cls;
    uint64_t window;
    // Accepted calls in order, until they are cleared; refused ones never get here.
    HostVector<HostControlCall> calls;
    // Names this control pretends not to know, on whichever interface they are asked for.
    HostVector<HostString> forgotten;
    struct Sink {
        uint32_t cookie;
        HostControlEventFn fn;
        void* context;
    };
    HostVector<Sink> sinks; // all on the class's one event interface
    std::unique_ptr<HostControlBehaviour> behaviour;
};

namespace {
struct WindowRecord {
    HostControlWindowInfo info;
};

// An event names its control by serial instead of by pointer, so an entry can be matched without
// touching a control that may be gone.
struct QueuedEvent {
    uint64_t serial;
    int32_t tag;
    int32_t dispid;
    HostVector<HostControlValue> args;
};

struct State {
    bool started = false;
    std::thread::id mainThread;
    // Handles count up from a nonzero start, since 0 means no window.
    uint64_t nextWindow = 0x1000;
    uint32_t nextCookie = 1;
    uint64_t nextSerial = 1;
    HostMap<uint64_t, WindowRecord> windows;                  // windows kept here
    HostMap<uint64_t, std::unique_ptr<HostControl>> controls; // by host window
    HostDeque<QueuedEvent> events;
    int32_t failWindows = 0;
    int32_t failControls = 0;
    const HostControlWindowBackend* backend = nullptr;
};
State g_state;

// Compares without regard to case, for the letters A to Z only; other characters must match
// exactly.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (ca != cb)
            return false;
    }
    // At least one text has ended here, so this is true only if both have: "Play" does not match
    // "PlayX".
    return *a == *b;
}

// A null id matches only a null id, so asking with null finds the interface that the class lists
// without an id.
bool SameIid(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return SameName(a, b);
}

// Callers may hold pointers to destroyed controls: compare, never dereference.
bool Alive(const HostControl* control) {
    if (control == nullptr)
        return false;
    for (const auto& entry : g_state.controls)
        if (entry.second.get() == control)
            return true;
    return false;
}

// Tells a control apart from a later one that was allocated at the same address, which a pointer
// comparison cannot do.
HostControl* FindBySerial(uint64_t serial) {
    for (const auto& entry : g_state.controls)
        if (entry.second->serial == serial)
            return entry.second.get();
    return nullptr;
}

// Must run while the control still exists, because it reads the serial from it. Events of other
// controls keep their order.
void DropEvents(const HostControl* control) {
    auto& q = g_state.events;
    uint64_t serial = control->serial;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [serial](const QueuedEvent& e) { return e.serial == serial; }),
            q.end());
}

// Finds a property (method false) or method of an interface of a live
// control, honouring forgotten names.
int32_t FindMember(const HostControl* control, const char* iid, const char* name, bool method,
                   const HostControlMember** member) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    const HostControlInterface* found = nullptr;
    for (int32_t i = 0; i < control->cls->interfaceCount; ++i)
        if (SameIid(control->cls->interfaces[i].iid, iid))
            found = &control->cls->interfaces[i];
    if (found == nullptr)
        return HOST_CONTROL_E_NO_INTERFACE;
    if (name == nullptr)
        return HOST_CONTROL_E_UNKNOWN_NAME;
    // Forgotten names are checked before the member table, so a name hidden by a test is reported
    // just like one that never existed.
    for (const HostString& f : control->forgotten)
        if (SameName(f.c_str(), name))
            return HOST_CONTROL_E_UNKNOWN_NAME;
    for (int32_t i = 0; i < found->memberCount; ++i) {
        if (SameName(found->members[i].name, name)) {
            *member = &found->members[i];
            // A known name of the wrong kind, such as a method used as a property, is a bad
            // argument and not an unknown name. The member is set even then, so callers use it
            // only after an OK result.
            return (*member)->method == method ? HOST_CONTROL_OK : HOST_CONTROL_E_BAD_ARGUMENT;
        }
    }
    return HOST_CONTROL_E_UNKNOWN_NAME;
}

// The call is stored before the behaviour hears of it, so a behaviour that looks at the log finds
// the current call as its last entry. A null interface id is stored as empty text.
void Record(HostControl* control, const char* iid, bool method, const char* name,
            HostVector<HostControlValue> args) {
    control->calls.push_back({iid ? iid : "", method, name, std::move(args)});
    if (control->behaviour)
        control->behaviour->OnCall(control, control->calls.back());
}

// Finds one of the built-in fake classes by id, ignoring case; a null id finds none.
const HostControlClass* FindClass(const char* classId) {
    const HostControlClass* classes[] = {&HostFlashFakeClass(), &HostMediaFakeClass()};
    for (const HostControlClass* cls : classes)
        if (classId != nullptr && SameName(cls->classId, classId))
            return cls;
    return nullptr;
}
} // namespace

int32_t HostControlContainerInit() {
    // Only the first call picks the main thread; a later call from another thread does not move
    // it.
    if (!g_state.started) {
        g_state.started = true;
        g_state.mainThread = std::this_thread::get_id();
    }
    return HOST_CONTROL_OK;
}

bool HostControlContainerStarted() {
    return g_state.started;
}

uint64_t HostControlCreateHostWindow(uint64_t parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height, uint32_t style) {
    if (!g_state.started)
        return 0; // the window class is not registered yet
    // Injected failures are used up before the backend is asked, so they work with a backend
    // installed too.
    if (g_state.failWindows > 0) {
        --g_state.failWindows;
        return 0;
    }
    if (g_state.backend != nullptr)
        return g_state.backend->create(HOST_CONTROL_WINDOW_CLASS, parent, x, y, width, height,
                                       style);
    // Reached only without a backend; with one, judging the parent is left to the backend's create
    // function.
    if ((style & HOST_WS_CHILD) != 0 && parent == 0)
        return 0;
    uint64_t id = g_state.nextWindow++;
    // Visibility starts out from the style bit, and the repaint count starts at 0.
    HostControlWindowInfo info{parent, x, y, width, height, style, (style & HOST_WS_VISIBLE) != 0,
                               0};
    g_state.windows[id] = {info};
    return id;
}

int32_t HostControlDestroyHostWindow(uint64_t window) {
    // The control goes first, and its events before it. This happens whatever the window removal
    // then returns, so with a backend the control is gone even when the backend reports an error.
    auto control = g_state.controls.find(window);
    if (control != g_state.controls.end()) {
        DropEvents(control->second.get());
        g_state.controls.erase(control);
    }
    if (g_state.backend != nullptr)
        return g_state.backend->destroy(window);
    // erase returns how many records it removed, so a handle that is not in the table becomes the
    // no-window error.
    return g_state.windows.erase(window) ? HOST_CONTROL_OK : HOST_CONTROL_E_NO_WINDOW;
}

int32_t HostControlShowWindow(uint64_t window, bool show) {
    if (g_state.backend != nullptr)
        return g_state.backend->show(window, show);
    auto it = g_state.windows.find(window);
    if (it == g_state.windows.end())
        return HOST_CONTROL_E_NO_WINDOW;
    it->second.info.visible = show;
    return HOST_CONTROL_OK;
}

int32_t HostControlSetWindowPos(uint64_t window, int32_t x, int32_t y, int32_t width,
                                int32_t height, uint32_t flags) {
    if (g_state.backend != nullptr)
        return g_state.backend->setPos(window, x, y, width, height, flags);
    auto it = g_state.windows.find(window);
    if (it == g_state.windows.end())
        return HOST_CONTROL_E_NO_WINDOW;
    HostControlWindowInfo& info = it->second.info;
    // The flags say what to leave alone. With HOST_SWP_NOMOVE and HOST_SWP_NOREDRAW together
    // (0x000A), the size changes while the position and the repaint count stay. HOST_SWP_NOZORDER
    // has no effect on these records.
    if ((flags & HOST_SWP_NOMOVE) == 0) {
        info.x = x;
        info.y = y;
    }
    if ((flags & HOST_SWP_NOSIZE) == 0) {
        info.width = width;
        info.height = height;
    }
    if ((flags & HOST_SWP_NOREDRAW) == 0)
        ++info.repaints;
    return HOST_CONTROL_OK;
}

bool HostControlGetWindowInfo(uint64_t window, HostControlWindowInfo* info) {
    // Looks only at the records kept here, even while a backend is installed; windows made by a
    // backend have no record.
    auto it = g_state.windows.find(window);
    if (it == g_state.windows.end() || info == nullptr)
        return false;
    *info = it->second.info;
    return true;
}

void HostControlSetWindowBackend(const HostControlWindowBackend* backend) {
    // Only the pointer is kept, so the table must live for as long as it is installed.
    g_state.backend = backend;
}

int32_t HostControlCreate(uint64_t window, const char* classId, HostControl** control) {
    if (control == nullptr)
        return HOST_CONTROL_E_BAD_ARGUMENT;
    *control = nullptr;
    if (!g_state.started)
        return HOST_CONTROL_E_NOT_STARTED;
    // With a backend there is no record to look up, so any nonzero handle is accepted as a window.
    if (window == 0 || (g_state.backend == nullptr && g_state.windows.count(window) == 0))
        return HOST_CONTROL_E_NO_WINDOW;
    if (g_state.controls.count(window) != 0)
        return HOST_CONTROL_E_IN_USE;
    const HostControlClass* cls = FindClass(classId);
    if (cls == nullptr)
        return HOST_CONTROL_E_NO_CLASS;
    // Comes after the window and class checks, so a request that would have failed anyway does not
    // use up an injected failure.
    if (g_state.failControls > 0) {
        --g_state.failControls;
        return HOST_CONTROL_E_NO_CLASS;
    }
    auto made = std::make_unique<HostControl>();
    made->serial = g_state.nextSerial++;
    made->cls = cls;
    made->window = window;
    made->behaviour = cls->makeBehaviour();
    *control = made.get();
    // The map becomes the owner. The pointer handed to the caller stays good until the window is
    // destroyed or the state is reset, since moving the unique_ptr does not move the control.
    g_state.controls[window] = std::move(made);
    return HOST_CONTROL_OK;
}

HostControl* HostControlFromWindow(uint64_t window) {
    auto it = g_state.controls.find(window);
    return it == g_state.controls.end() ? nullptr : it->second.get();
}

const char* HostControlClassId(const HostControl* control) {
    return Alive(control) ? control->cls->classId : nullptr;
}

int32_t HostControlPut(HostControl* control, const char* iid, const char* name,
                       const HostControlValue& value) {
    const HostControlMember* member = nullptr;
    int32_t result = FindMember(control, iid, name, false, &member);
    if (result != HOST_CONTROL_OK)
        return result;
    // The name is looked up first, so an unknown property is reported as such even when the value
    // is empty too.
    if (value.type == HOST_CV_NONE)
        return HOST_CONTROL_E_BAD_ARGUMENT;
    // Stores the spelling from the class table, not the caller's, so recorded names read the same
    // however the caller wrote them.
    Record(control, iid, false, member->name, {value});
    return HOST_CONTROL_OK;
}

int32_t HostControlInvoke(HostControl* control, const char* iid, const char* name,
                          const HostControlValue* args, int32_t count) {
    const HostControlMember* member = nullptr;
    int32_t result = FindMember(control, iid, name, true, &member);
    if (result != HOST_CONTROL_OK)
        return result;
    // The count must match the table exactly; a null argument pointer is accepted only for a
    // method without arguments.
    if (count != member->argCount || (count > 0 && args == nullptr))
        return HOST_CONTROL_E_BAD_ARGUMENT;
    Record(control, iid, true, member->name, HostVector<HostControlValue>(args, args + count));
    return HOST_CONTROL_OK;
}

int32_t HostControlConnect(HostControl* control, const char* eventIid, HostControlEventFn fn,
                           void* context, uint32_t* cookie) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    if (fn == nullptr || cookie == nullptr)
        return HOST_CONTROL_E_BAD_ARGUMENT;
    if (eventIid == nullptr || !SameName(control->cls->eventIid, eventIid))
        return HOST_CONTROL_E_NO_INTERFACE;
    *cookie = g_state.nextCookie++;
    // After the largest 32-bit cookie the counter wraps to 0, which is skipped because 0 is never
    // a valid cookie.
    if (g_state.nextCookie == 0)
        g_state.nextCookie = 1;
    control->sinks.push_back({*cookie, fn, context});
    return HOST_CONTROL_OK;
}

int32_t HostControlDisconnect(HostControl* control, const char* eventIid, uint32_t cookie) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    if (eventIid == nullptr || !SameName(control->cls->eventIid, eventIid))
        return HOST_CONTROL_E_NO_INTERFACE;
    auto& sinks = control->sinks;
    auto it = std::find_if(sinks.begin(), sinks.end(),
                           [cookie](const HostControl::Sink& s) { return s.cookie == cookie; });
    if (it == sinks.end())
        return HOST_CONTROL_E_BAD_ARGUMENT;
    // May run from inside a sink: the pump walks its own copy of the list and checks this one
    // before each call.
    sinks.erase(it);
    return HOST_CONTROL_OK;
}

int32_t HostControlQueueEvent(HostControl* control, const char* eventIid, int32_t dispid,
                              std::vector<HostControlValue> args) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    if (eventIid == nullptr || !SameName(control->cls->eventIid, eventIid))
        return HOST_CONTROL_E_NO_INTERFACE;
    // Events queued by interface id carry tag 0; other callers choose their own tag, which the
    // behaviour gets back around delivery.
    return HostControlQueueTaggedEvent(control, dispid, std::move(args), 0);
}

int32_t HostControlQueueTaggedEvent(HostControl* control, int32_t dispid,
                                    std::vector<HostControlValue> args, int32_t tag) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    // The arguments are copied into the host's own containers, so the queue does not depend on the
    // caller's vector.
    g_state.events.push_back(
        {control->serial, tag, dispid, HostVector<HostControlValue>(args.begin(), args.end())});
    return HOST_CONTROL_OK;
}

int32_t HostControlPumpEvents() {
    // The thread is checked only once the container has started, because before that no main
    // thread is known.
    if (g_state.started && std::this_thread::get_id() != g_state.mainThread)
        return HOST_CONTROL_E_WRONG_THREAD;
    int32_t taken = 0;
    // Runs until the queue is empty, so events that sinks or behaviours add along the way are
    // delivered in the same call and counted.
    while (!g_state.events.empty()) {
        // The event is taken off the queue before anything is called, because a callback may add
        // events or drop those of a destroyed control, and that would invalidate a reference into
        // the queue.
        QueuedEvent event = std::move(g_state.events.front());
        g_state.events.pop_front();
        ++taken;
        HostControl* control = FindBySerial(event.serial);
        if (control == nullptr)
            continue;
        // Runs even when no sink is connected, so the behaviour can update itself before sinks
        // look at the control.
        if (control->behaviour)
            control->behaviour->BeforeDelivery(event.dispid, event.tag);
        // A sink may disconnect sinks or destroy the control: walk a copy and
        // check each sink is still connected before calling it.
        HostVector<HostControl::Sink> sinks = control->sinks;
        const int32_t count = static_cast<int32_t>(event.args.size());
        for (const HostControl::Sink& sink : sinks) {
            // Compares the pointer without following it. If the previous sink destroyed the
            // control, the remaining sinks went with it and the loop ends.
            if (FindBySerial(event.serial) != control)
                break;
            auto& live = control->sinks;
            // Cookies are compared, so a sink removed by an earlier one is skipped. A sink
            // connected during delivery is not in the copy and first hears the next event.
            if (std::none_of(live.begin(), live.end(),
                             [&](const HostControl::Sink& s) { return s.cookie == sink.cookie; }))
                continue;
            sink.fn(sink.context, event.dispid, event.args.data(), count);
        }
        // The last sink may have destroyed the control, so it is looked up once more before its
        // behaviour is used.
        if (FindBySerial(event.serial) == control && control->behaviour)
            control->behaviour->AfterDelivery(control, event.dispid, event.tag);
    }
    return taken;
}

int32_t HostControlPendingEvents() {
    return static_cast<int32_t>(g_state.events.size());
}

void HostControlFailWindows(int32_t count) {
    // Each attempt takes one off the count: 2 makes the next two window creations fail, and 0
    // turns the failures off.
    g_state.failWindows = count;
}
void HostControlFailControls(int32_t count) {
    g_state.failControls = count;
}

void HostControlReset() {
    // Replaces everything at once, including the backend, so the container must be started again.
    // Serials start over from 1, which works because the old events vanish in the same step.
    g_state = State{};
}

// Recording, shared by the fakes.

std::vector<HostControlCall> HostControlCalls(const HostControl* control) {
    if (!Alive(control))
        return {};
    // Returns a copy, so a test can keep the list after the calls are cleared or the control is
    // destroyed.
    return std::vector<HostControlCall>(control->calls.begin(), control->calls.end());
}

void HostControlClearCalls(HostControl* control) {
    if (Alive(control))
        control->calls.clear();
}

int32_t HostControlForgetName(HostControl* control, const char* name) {
    if (!Alive(control))
        return HOST_CONTROL_E_NO_CONTROL;
    if (name == nullptr)
        return HOST_CONTROL_E_BAD_ARGUMENT;
    // The name is not checked against the class, and it stays forgotten for the rest of the
    // control's life.
    control->forgotten.push_back(name);
    return HOST_CONTROL_OK;
}

HostControlBehaviour* HostControlBehaviourOf(const HostControl* control,
                                             const HostControlClass& cls) {
    // Classes are compared by address, so a fake asking with its own class gets only behaviours
    // which that class made.
    return (Alive(control) && control->cls == &cls) ? control->behaviour.get() : nullptr;
}
