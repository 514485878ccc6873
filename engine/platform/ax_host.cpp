// Control container start-up, the event sink and the host window operations.
#include "engine/platform/ax_host_local.h"

#include "engine/host/host_process.h"
#include "engine/platform/r0_system.h"

// Runs the part of a control host's life that does not depend on its kind: container start, window
// and control creation, event delivery, and teardown. A control's event enters through Deliver,
// which counts the events in progress around the sink's own OnEvent, so a callback can destroy its
// host without freeing the sink it is running in. The record's window is the key to everything
// else: the control is found through it, and a zero window turns the later operations into no-ops.
int32_t AxHostInit() {
    HostSetErrorMode(HOST_SEM_FAILCRITICALERRORS);
    return HostControlContainerInit();
}

void AxEventSink::Connect(HostControl* control) {
    uint32_t cookie = 0;
    // The cookie is kept only on success, so Disconnect later skips a sink that never got
    // connected.
    if (HostControlConnect(control, eventIid_, Deliver, this, &cookie) == HOST_CONTROL_OK)
        cookie_ = cookie;
}

void AxEventSink::Disconnect(HostControl* control) {
    if (cookie_ != AX_SINK_NOT_CONNECTED)
        HostControlDisconnect(control, eventIid_, cookie_);
    cookie_ = AX_SINK_NOT_CONNECTED;
}

void AxEventSink::Release() {
    released_ = true;
    host_ = nullptr;
    // A depth above 0 means a callback of this sink is still on the stack. Deleting is then left
    // to the outermost Deliver.
    if (depth_ == 0)
        delete this;
}

void AxEventSink::Deliver(void* self, int32_t dispid, const HostControlValue* args, int32_t count) {
    auto* sink = static_cast<AxEventSink*>(self);
    if (!sink->Live())
        return;
    ++sink->depth_;
    sink->OnEvent(dispid, args, count);
    // Events can nest: if one arrives while another is handled, the depth is 2, and a release in
    // the inner one frees the sink only when the outer one returns. The sink must not be touched
    // after this.
    if (--sink->depth_ == 0 && sink->released_)
        delete sink;
}

bool AxEventSink::Shape(const HostControlValue* args, int32_t count,
                        std::initializer_list<HostControlValueType> types) {
    // Comparing the count first keeps the loop within args; handlers read an argument only after
    // this check has passed.
    if (count != static_cast<int32_t>(types.size()))
        return false;
    int32_t i = 0;
    for (HostControlValueType type : types)
        if (args[i++].type != type)
            return false;
    return true;
}

HostControl* AxHostControl(const AxHostRecord* host) {
    return (host != nullptr && host->hostWindow != 0) ? HostControlFromWindow(host->hostWindow)
                                                      : nullptr;
}

HostControl* AxHostCreateControl(AxHostRecord* host, const char* classId, uint64_t parent,
                                 int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom) {
    // A host without a parent goes under the program's own content window,
    // not whichever window is in front.
    if (parent == 0)
        parent = R0SystemGetState()->contentWindow;
    host->hostWindow =
        HostControlCreateHostWindow(parent, left + x, top + y, right - left, bottom - top,
                                    HOST_WS_CHILD | HOST_WS_CLIPSIBLINGS);
    if (host->hostWindow == 0)
        return nullptr;
    HostControl* control = nullptr;
    HostControlCreate(host->hostWindow, classId, &control);
    return control;
}

void AxHostFinishCreate(AxHostRecord* host, HostControl* control, int32_t left, int32_t top,
                        int32_t right, int32_t bottom) {
    if (control != nullptr)
        host->sink->Connect(control);
    // Creation made the window right - left wide; this adds the inclusive edge, so left 10 and
    // right 109 grow from 99 to 100. The position stays, as NOMOVE ignores the two zeros.
    HostControlSetWindowPos(host->hostWindow, 0, 0, right - left + 1, bottom - top + 1,
                            HOST_SWP_NOMOVE | HOST_SWP_NOZORDER);
    HostControlShowWindow(host->hostWindow, true);
}

void AxHostTearDown(AxHostRecord* host) {
    if (host->sink != nullptr) {
        // The control is looked up through the window, so disconnecting has to come before the
        // window is destroyed.
        host->sink->Disconnect(AxHostControl(host));
        host->sink->Release();
        host->sink = nullptr;
    }
    if (host->hostWindow != 0)
        HostControlDestroyHostWindow(host->hostWindow);
    host->hostWindow = 0;
}

int32_t AxHostShowWindow(AxHostRecord* host) {
    if (host != nullptr && host->hostWindow != 0)
        HostControlShowWindow(host->hostWindow, true);
    return 0;
}

int32_t AxHostHideWindow(AxHostRecord* host) {
    if (host != nullptr && host->hostWindow != 0)
        HostControlShowWindow(host->hostWindow, false);
    return 0;
}

int32_t AxHostMoveWindow(AxHostRecord* host, int32_t left, int32_t top, int32_t right,
                         int32_t bottom) {
    // Left and top are used as given, without the x and y offsets that creation adds.
    if (host != nullptr && host->hostWindow != 0)
        HostControlSetWindowPos(host->hostWindow, left, top, right - left + 1, bottom - top + 1,
                                HOST_SWP_NOZORDER);
    return 0;
}
