// The headless Flash player: records, fires events, plays scripted movies.
#include "engine/host/host_control_fake.h"
#include "engine/host/host_control_local.h"

namespace {
// Plays scripted movies for the headless Flash control and queues the single events tests ask for.
// Play loads a script, and QueueSteps queues its events up to the next request, then stops. The
// delivery hooks mark the time in which that request is with the program, OnCall keeps an answer
// given in that time, and AfterDelivery judges it and queues the next stretch. The movie therefore
// advances only while the host delivers events. Each movie tags its requests with its own
// generation number, which keeps requests left over from a replaced movie out of the new one's
// results.
const HostControlMember kFlashMembers[] = {
    {"WMode", false, 0},         {"Quality", false, 0},    {"AllowScriptAccess", false, 0},
    {"Scale", false, 0},         {"Play", false, 0},       {"Loop", false, 0},
    {"DeviceFont", false, 0},    {"EmbedMovie", false, 0}, {"SeamlessTabbing", false, 0},
    {"Movie", false, 0},         {"Stop", true, 0},        {"CallFunction", true, 1},
    {"SetReturnValue", true, 1},
};
constexpr int32_t kFlashMemberCount = sizeof(kFlashMembers) / sizeof(kFlashMembers[0]);

// The control's own dispatch interface and its control interface are one.
const HostControlInterface kFlashInterfaces[] = {
    {nullptr, kFlashMembers, kFlashMemberCount},
    {HOST_FLASH_CONTROL_IID, kFlashMembers, kFlashMemberCount},
};

class FlashBehaviour : public HostControlBehaviour {
  public:
    void OnCall(HostControl* control, const HostControlCall& call) override {
        // The plain comparison is enough because the call carries the member's own spelling. With
        // no movie request being delivered, an answer changes nothing here.
        if (call.method && call.name == "SetReturnValue" && delivering_ != 0) {
            // At most one request is outstanding, since QueueSteps stops after queueing one, so
            // the last result belongs to the request being delivered. A second answer overwrites
            // the first, and a value that is not text counts as an empty answer.
            HostFlashStepResult& r = movie_.requests.back();
            r.answer = call.args[0].type == HOST_CV_TEXT ? call.args[0].text : u"";
            r.answered = true;
        } else if (call.method && call.name == "Stop") {
            // Ends the script but not a request already queued: that one is still delivered and
            // judged, and QueueSteps then adds nothing.
            movie_.playing = false;
        }
    }

    void BeforeDelivery(int32_t dispid, int32_t tag) override {
        // If movie 1's request is still queued when movie 2 starts, its tag 1 differs from
        // generation 2 and it is ignored.
        if (dispid == HOST_FLASH_DISPID_REQUEST && tag == generation_)
            delivering_ = tag;
    }

    void AfterDelivery(HostControl* control, int32_t dispid, int32_t tag) override {
        // The last test covers a request with tag 0 before any movie has played: it equals the
        // initial generation, but there is no result to judge. A movie started during delivery
        // raises the generation, so the old request ends here too.
        if (dispid != HOST_FLASH_DISPID_REQUEST || tag != generation_ || delivering_ == 0)
            return;
        delivering_ = 0;
        HostFlashStepResult& r = movie_.requests.back();
        // A request without an answer never matches, even when the expected text is empty.
        r.matched = r.answered && r.answer == r.expected;
        if (!r.matched)
            ++movie_.mismatches;
        QueueSteps(control);
    }

    void Play(HostControl* control, const std::vector<HostFlashStep>& steps) {
        // Must change before QueueSteps runs, because the new requests are tagged with it.
        ++generation_;
        delivering_ = 0;
        steps_.assign(steps.begin(), steps.end());
        movie_ = HostFlashMovieState{true, 0, {}, 0};
        QueueSteps(control);
    }

    const HostFlashMovieState& Movie() const { return movie_; }

  private:
    // Queues steps up to and including the next request, which the movie
    // then waits on.
    void QueueSteps(HostControl* control) {
        // For progress, request, command, the first run queues two events and leaves nextStep at 2
        // with the movie playing. The run after the request's delivery queues the command and ends
        // the movie.
        while (movie_.playing && movie_.nextStep < static_cast<int32_t>(steps_.size())) {
            const HostFlashStep& step = steps_[movie_.nextStep++];
            if (step.kind == HOST_FLASH_STEP_PROGRESS) {
                HostControlQueueTaggedEvent(control, HOST_FLASH_DISPID_PROGRESS,
                                            {HostControlValue::I32(step.percent)}, 0);
            } else if (step.kind == HOST_FLASH_STEP_COMMAND) {
                HostControlQueueTaggedEvent(control, HOST_FLASH_DISPID_COMMAND,
                                            {HostControlValue::Text(step.text.c_str()),
                                             HostControlValue::Text(step.expected.c_str())},
                                            0);
            } else {
                // The result is added before its event is queued, so it exists by the time the
                // delivery hooks look for it.
                movie_.requests.push_back({step.text, step.expected, u"", false, false});
                HostControlQueueTaggedEvent(control, HOST_FLASH_DISPID_REQUEST,
                                            {HostControlValue::Text(step.text.c_str())},
                                            generation_);
                return;
            }
        }
        // Reached once the last step is queued, so the movie can read as finished while its last
        // progress or command events still wait. An empty script ends here at once.
        movie_.playing = false;
    }

    HostVector<HostFlashStep> steps_;
    HostFlashMovieState movie_{false, 0, {}, 0};
    int32_t generation_ = 0; // tags this movie's requests; 0 is never used
    int32_t delivering_ = 0; // the tag of the request being delivered
};

std::unique_ptr<HostControlBehaviour> MakeFlash() {
    return std::make_unique<FlashBehaviour>();
}

FlashBehaviour* Flash(const HostControl* control) {
    // The cast holds because the lookup gives a behaviour only for a live control of this class;
    // otherwise null passes through.
    return static_cast<FlashBehaviour*>(HostControlBehaviourOf(control, HostFlashFakeClass()));
}

int32_t Fire(HostControl* flash, int32_t dispid, std::vector<HostControlValue> args) {
    if (Flash(flash) == nullptr)
        return HOST_CONTROL_E_NO_CONTROL;
    return HostControlQueueEvent(flash, HOST_FLASH_EVENTS_IID, dispid, std::move(args));
}
} // namespace

const HostControlClass& HostFlashFakeClass() {
    // The 2 is the length of kFlashInterfaces and must follow it.
    static const HostControlClass cls{HOST_FLASH_CLASS_ID, kFlashInterfaces, 2,
                                      HOST_FLASH_EVENTS_IID, MakeFlash};
    return cls;
}

int32_t HostFlashFireProgress(HostControl* flash, int32_t percent) {
    return Fire(flash, HOST_FLASH_DISPID_PROGRESS, {HostControlValue::I32(percent)});
}

int32_t HostFlashFireReadyState(HostControl* flash, int32_t state) {
    return Fire(flash, HOST_FLASH_DISPID_READY_STATE, {HostControlValue::I32(state)});
}

int32_t HostFlashFireRequest(HostControl* flash, const char16_t* request) {
    return Fire(flash, HOST_FLASH_DISPID_REQUEST, {HostControlValue::Text(request)});
}

int32_t HostFlashFireCommand(HostControl* flash, const char16_t* command, const char16_t* args) {
    return Fire(flash, HOST_FLASH_DISPID_COMMAND,
                {HostControlValue::Text(command), HostControlValue::Text(args)});
}

int32_t HostFlashPlayMovie(HostControl* flash, std::vector<HostFlashStep> steps) {
    FlashBehaviour* behaviour = Flash(flash);
    if (behaviour == nullptr)
        return HOST_CONTROL_E_NO_CONTROL;
    behaviour->Play(flash, steps);
    return HOST_CONTROL_OK;
}

HostFlashMovieState HostFlashGetMovieState(const HostControl* flash) {
    FlashBehaviour* behaviour = Flash(flash);
    // The caller gets a copy, which does not follow the movie as it goes on.
    return behaviour ? behaviour->Movie() : HostFlashMovieState{false, 0, {}, 0};
}
