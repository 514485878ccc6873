// The headless media player: records properties, settings and calls, and
// keeps a play state that it reports through play-state events.
#include "engine/host/host_control_fake.h"
#include "engine/host/host_control_local.h"

namespace {
// Runs a small play-state machine for the headless media player. The host passes accepted puts and
// calls to OnCall, which remembers whether a URL is set and picks the allowed transitions. Those,
// and the states that tests force, go through Change, which stores the state and queues the event,
// so later calls start from a forced state as from any other.
const HostControlMember kPlayerMembers[] = {
    {"uiMode", false, 0},
    {"enableContextMenu", false, 0},
    {"windowlessVideo", false, 0},
    {"stretchToFit", false, 0},
    {"URL", false, 0},
};
const HostControlMember kControlsMembers[] = {
    {"play", true, 0},
    {"pause", true, 0},
    {"stop", true, 0},
};
const HostControlMember kSettingsMembers[] = {
    {"volume", false, 0},
};
// The counts are written by hand and must follow the arrays above.
const HostControlInterface kMediaInterfaces[] = {
    {nullptr, kPlayerMembers, 5},
    {HOST_MEDIA_CONTROLS_IID, kControlsMembers, 3},
    {HOST_MEDIA_SETTINGS_IID, kSettingsMembers, 1},
};

class MediaBehaviour : public HostControlBehaviour {
  public:
    void OnCall(HostControl* control, const HostControlCall& call) override {
        if (!call.method) {
            // An empty or non-text URL blocks later "play" calls but leaves the current state
            // alone.
            if (call.name == "URL")
                hasUrl_ = call.args[0].type == HOST_CV_TEXT && !call.args[0].text.empty();
            return;
        }
        // Also resumes from paused. With a URL set, the calls play, play, pause queue just two
        // events, 3 and then 2, because the second play finds the state already 3.
        if (call.name == "play" && hasUrl_ && state_ != HOST_MEDIA_STATE_PLAYING)
            Change(control, HOST_MEDIA_STATE_PLAYING);
        else if (call.name == "pause" && state_ == HOST_MEDIA_STATE_PLAYING)
            Change(control, HOST_MEDIA_STATE_PAUSED);
        else if (call.name == "stop" &&
                 (state_ == HOST_MEDIA_STATE_PLAYING || state_ == HOST_MEDIA_STATE_PAUSED))
            Change(control, HOST_MEDIA_STATE_STOPPED);
    }

    int32_t Change(HostControl* control, int32_t state) {
        // Stored before the event is queued, so the new state can be read before the program hears
        // of it. Nothing compares it with the old state: forcing the same state twice queues two
        // events.
        state_ = state;
        return HostControlQueueTaggedEvent(control, HOST_MEDIA_DISPID_PLAY_STATE,
                                           {HostControlValue::I32(state)}, 0);
    }

    int32_t State() const { return state_; }

  private:
    bool hasUrl_ = false;
    int32_t state_ = 0; // undefined until something happens
};

std::unique_ptr<HostControlBehaviour> MakeMedia() {
    return std::make_unique<MediaBehaviour>();
}

MediaBehaviour* Media(const HostControl* control) {
    return static_cast<MediaBehaviour*>(HostControlBehaviourOf(control, HostMediaFakeClass()));
}
} // namespace

const HostControlClass& HostMediaFakeClass() {
    static const HostControlClass cls{HOST_MEDIA_CLASS_ID, kMediaInterfaces, 3,
                                      HOST_MEDIA_EVENTS_IID, MakeMedia};
    return cls;
}

int32_t HostMediaFirePlayState(HostControl* player, int32_t state) {
    MediaBehaviour* media = Media(player);
    return media ? media->Change(player, state) : HOST_CONTROL_E_NO_CONTROL;
}

int32_t HostMediaPlayState(const HostControl* player) {
    MediaBehaviour* media = Media(player);
    // 0 is also the state of a player that has not changed yet, so it does not tell the two cases
    // apart.
    return media ? media->State() : 0;
}
