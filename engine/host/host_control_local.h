// Inside the control host: how a fake control class is described.
#pragma once

#include "engine/host/host_control_fake.h"

#include <memory>

// A member of an interface: a property, or a method with a fixed number of
// arguments.
struct HostControlMember {
    const char* name;
    bool method;
    int32_t argCount;
};

// An interface of a control class; a null iid is the control's own dispatch
// interface.
struct HostControlInterface {
    const char* iid;
    const HostControlMember* members;
    int32_t memberCount;
};

// What a control class does beyond recording. Made with its control, in
// C-library memory.
class HostControlBehaviour : public HostCMemory {
  public:
    virtual ~HostControlBehaviour() = default;
    // After an accepted put or call has been recorded.
    virtual void OnCall(HostControl* control, const HostControlCall& call) {}
    // Before and after an event has gone to the sinks, with the tag it was
    // queued with (After is not called when a sink destroyed the control).
    virtual void BeforeDelivery(int32_t dispid, int32_t tag) {}
    virtual void AfterDelivery(HostControl* control, int32_t dispid, int32_t tag) {}
};

struct HostControlClass {
    const char* classId;
    const HostControlInterface* interfaces;
    int32_t interfaceCount;
    const char* eventIid;
    std::unique_ptr<HostControlBehaviour> (*makeBehaviour)();
};

const HostControlClass& HostFlashFakeClass();
const HostControlClass& HostMediaFakeClass();

// Queues an event on the class's event interface with a tag for the
// behaviour (0 for events fired from outside).
int32_t HostControlQueueTaggedEvent(HostControl* control, int32_t dispid,
                                    std::vector<HostControlValue> args, int32_t tag);

// The behaviour of a live control of the class, or null.
HostControlBehaviour* HostControlBehaviourOf(const HostControl* control,
                                             const HostControlClass& cls);
