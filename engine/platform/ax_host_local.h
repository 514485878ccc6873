// Inside the control hosting: the event sink and the steps both kinds of
// host share.
#pragma once

#include "engine/host/host_control.h"
#include "engine/platform/ax_host.h"

#include <initializer_list>
#include <new>

// An event sink on one event interface of a hosted control. A sink can be
// deleted by its own callback (the program destroys the host while handling
// an event): it then lives on, silent, until the event has been handled.
class AxEventSink {
  public:
    enum Kind { FLASH, MEDIA };

    AxEventSink(Kind kind, AxHostRecord* host, const char* eventIid)
        : kind_(kind), host_(host), eventIid_(eventIid) {}
    virtual ~AxEventSink() = default;

    Kind kind() const { return kind_; }
    void SetContext(void* context) { context_ = context; }

    void Connect(HostControl* control);
    void Disconnect(HostControl* control);
    // Deletes the sink now, or after the event being handled.
    void Release();

  protected:
    // False once released: no callback may run any more.
    bool Live() const { return !released_; }
    virtual void OnEvent(int32_t dispid, const HostControlValue* args, int32_t count) = 0;

    AxHostRecord* host() const { return host_; }
    void* context() const { return context_; }

    // The event's arguments have exactly these types.
    static bool Shape(const HostControlValue* args, int32_t count,
                      std::initializer_list<HostControlValueType> types);

  private:
    static void Deliver(void* self, int32_t dispid, const HostControlValue* args, int32_t count);

    Kind kind_;
    AxHostRecord* host_;
    const char* eventIid_;
    void* context_ = nullptr;
    uint32_t cookie_ = AX_SINK_NOT_CONNECTED;
    int32_t depth_ = 0; // events being handled
    bool released_ = false;
};

class CFlashSinkObj : public AxEventSink {
  public:
    static constexpr Kind kKind = FLASH;
    explicit CFlashSinkObj(AxHostRecord* host);
    void SetCallback(AxFlashCallback callback) { callback_ = callback; }

  private:
    void OnEvent(int32_t dispid, const HostControlValue* args, int32_t count) override;
    void Call(int32_t code, const void* value);
    AxFlashCallback callback_ = nullptr;
};

class CMediaSinkObj : public AxEventSink {
  public:
    static constexpr Kind kKind = MEDIA;
    explicit CMediaSinkObj(AxMediaHostRecord* host);
    void SetCallback(AxMediaCallback callback) { callback_ = callback; }

  private:
    void OnEvent(int32_t dispid, const HostControlValue* args, int32_t count) override;
    void Call(int32_t code, int32_t value);
    AxMediaCallback callback_ = nullptr;
};

// Creation steps shared by both hosts. AxHostCreateControl makes the host
// window under the parent (or the content window) over the rectangle and the
// control in it; it returns the control, or null when either failed (the
// record's window is 0 when the window failed). AxHostFinishCreate connects
// the sink, sizes the window to the inclusive rectangle and shows it.
HostControl* AxHostCreateControl(AxHostRecord* host, const char* classId, uint64_t parent,
                                 int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom);
void AxHostFinishCreate(AxHostRecord* host, HostControl* control, int32_t left, int32_t top,
                        int32_t right, int32_t bottom);
// Disconnects and releases the sink and destroys the window; the caller frees
// the record.
void AxHostTearDown(AxHostRecord* host);
// The control in the host's window, or null (also for a null record).
HostControl* AxHostControl(const AxHostRecord* host);

// A new record of the host's kind with its sink; null when memory runs out.
template <class Sink, class Record> Record* AxHostNew() {
    auto* host = new (std::nothrow) Record{};
    if (host == nullptr)
        return nullptr;
    host->sink = new (std::nothrow) Sink(host);
    if (host->sink == nullptr) {
        delete host;
        return nullptr;
    }
    return host;
}

// The host's sink when the host is of the sink's kind, else null.
template <class Sink> Sink* AxHostSink(AxHostRecord* host) {
    if (host == nullptr || host->sink == nullptr || host->sink->kind() != Sink::kKind)
        return nullptr;
    return static_cast<Sink*>(host->sink);
}

// Destroys a host of the sink's kind (others are left alone). 0.
template <class Sink, class Record> int32_t AxHostDelete(Record* host) {
    if (AxHostSink<Sink>(host) != nullptr) {
        AxHostTearDown(host);
        delete host;
    }
    return 0;
}

template <class Sink, class Callback>
int32_t AxHostSetCallback(AxHostRecord* host, Callback callback, void* context) {
    if (Sink* sink = AxHostSink<Sink>(host)) {
        sink->SetCallback(callback);
        sink->SetContext(context);
    }
    return 0;
}
