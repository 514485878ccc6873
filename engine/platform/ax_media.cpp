// Media-player hosts: creation, playback calls, URL and volume, and the
// player's events.
#include "engine/platform/ax_host_local.h"

#include "engine/host/host_control_ids.h"

namespace {
// Player events with two 16-bit and two 32-bit arguments a, b, reported as
// (a << 16) | b.
struct PointerEvent {
    int32_t dispid;
    int32_t code;
};
// Each row holds the event's id, then the code given to the callback. No id occurs twice, so at
// most one row matches an event.
const PointerEvent kPointerEvents[] = {
    {6505, 0}, {6506, 1}, {6510, 8}, {6511, 9}, {6512, 10},
};
constexpr int32_t kDispidKey = 6508; // one 16-bit value

int32_t Invoke(AxMediaHostRecord* host, const char* method) {
    if (HostControl* control = AxHostControl(host))
        HostControlInvoke(control, HOST_MEDIA_CONTROLS_IID, method, nullptr, 0);
    return 0;
}
} // namespace

CMediaSinkObj::CMediaSinkObj(AxMediaHostRecord* host)
    : AxEventSink(MEDIA, host, HOST_MEDIA_EVENTS_IID) {}

void CMediaSinkObj::Call(int32_t code, int32_t value) {
    // The cast holds because the constructor accepts only a media record. The live check comes
    // first, since a released sink no longer has a host.
    if (Live() && callback_ != nullptr)
        callback_(static_cast<AxMediaHostRecord*>(host()), code, value, context());
}

void CMediaSinkObj::OnEvent(int32_t dispid, const HostControlValue* args, int32_t count) {
    if (dispid == HOST_MEDIA_DISPID_PLAY_STATE) {
        if (!Shape(args, count, {HOST_CV_I32}))
            return;
        // Only these four states are reported, each with the value 0; a change to another state is
        // dropped without a call.
        switch (args[0].number) {
        case HOST_MEDIA_STATE_STOPPED:
            Call(AX_MEDIA_STOPPED, 0);
            break;
        case HOST_MEDIA_STATE_PAUSED:
            Call(AX_MEDIA_PAUSED, 0);
            break;
        case HOST_MEDIA_STATE_PLAYING:
            Call(AX_MEDIA_PLAYING, 0);
            break;
        case HOST_MEDIA_STATE_ENDED:
            Call(AX_MEDIA_ENDED, 0);
            break;
        default:
            break;
        }
    } else if (dispid == HOST_MEDIA_DISPID_MEDIA_ERROR) {
        // An error is reported with the same code as the normal end, so a program that moves on
        // when the media ends also moves on when it fails. The callback cannot tell the two apart.
        if (Shape(args, count, {HOST_CV_I32}))
            Call(AX_MEDIA_ENDED, 0);
    } else if (dispid == kDispidKey) {
        // The value is narrowed to 16 bits and widened again with its sign, so 0xFFFF would arrive
        // as -1.
        if (Shape(args, count, {HOST_CV_I16}))
            Call(2, static_cast<int16_t>(args[0].number));
    } else {
        for (const PointerEvent& e : kPointerEvents) {
            // The id is compared before the arguments, and all four types must fit even though the
            // two 16-bit arguments are not passed on.
            if (e.dispid == dispid &&
                Shape(args, count, {HOST_CV_I16, HOST_CV_I16, HOST_CV_I32, HOST_CV_I32})) {
                // Shifting as unsigned keeps a negative a well defined. With a = 100 and b = 200
                // the callback gets 6553600 + 200 = 6553800.
                uint32_t a = static_cast<uint32_t>(args[2].number);
                uint32_t b = static_cast<uint32_t>(args[3].number);
                Call(e.code, static_cast<int32_t>((a << 16) | b));
            }
        }
    }
}

AxMediaHostRecord* AxMediaPlayerCreate(uint64_t parent, int32_t x, int32_t y, int32_t left,
                                       int32_t top, int32_t right, int32_t bottom,
                                       const char16_t* url) {
    auto* host = AxHostNew<CMediaSinkObj, AxMediaHostRecord>();
    if (host == nullptr)
        return nullptr;
    HostControl* control =
        AxHostCreateControl(host, HOST_MEDIA_CLASS_ID, parent, x, y, left, top, right, bottom);
    // Without a window the volume is not set either, so the record keeps the 0 it was created
    // with.
    if (host->hostWindow == 0)
        return host;

    // Puts the player refuses (a name it does not know) are skipped.
    HostControlPut(control, nullptr, "uiMode", HostControlValue::Text(u"none"));
    HostControlPut(control, nullptr, "enableContextMenu", HostControlValue::I32(0));
    HostControlPut(control, nullptr, "windowlessVideo", HostControlValue::I32(-1));
    HostControlPut(control, nullptr, "stretchToFit", HostControlValue::I32(-1));
    if (url != nullptr)
        HostControlPut(control, nullptr, "URL", HostControlValue::Text(url));

    AxHostFinishCreate(host, control, left, top, right, bottom);
    // Has to follow the creation of the control, because the volume is stored in the record only
    // when a control is found.
    AxMediaPlayerSetVolume(host, 255);
    return host;
}

int32_t AxMediaPlayerDestroy(AxMediaHostRecord* host) {
    // A null record or a Flash host is left alone. Called from the media callback, this frees the
    // record at once, so the callback must not use its host afterwards.
    return AxHostDelete<CMediaSinkObj>(host);
}

int32_t AxMediaPlayerSetCallback(AxMediaHostRecord* host, AxMediaCallback callback, void* context) {
    return AxHostSetCallback<CMediaSinkObj>(host, callback, context);
}

int32_t AxMediaPlayerPlay(AxMediaHostRecord* host) {
    return Invoke(host, "play");
}
int32_t AxMediaPlayerPause(AxMediaHostRecord* host) {
    return Invoke(host, "pause");
}
int32_t AxMediaPlayerStop(AxMediaHostRecord* host) {
    return Invoke(host, "stop");
}

int32_t AxMediaPlayerSetURL(AxMediaHostRecord* host, const char16_t* url) {
    // The control is looked up afresh on each call, so a host without one ignores the new URL and
    // does not keep it for later.
    if (HostControl* control = AxHostControl(host))
        HostControlPut(control, nullptr, "URL", HostControlValue::Text(url));
    return 0;
}

int32_t AxMediaPlayerSetVolume(AxMediaHostRecord* host, int32_t volume) {
    HostControl* control = AxHostControl(host);
    if (control == nullptr)
        return 0;
    // The record keeps the clamped volume on the 0 to 255 scale, not the percentage the player
    // gets, so rounding does not build up in it.
    host->volume = volume <= 0 ? 0 : (volume >= 255 ? 255 : volume);
    // Multiplying before dividing keeps the precision, and the product is at most 25500. The
    // division rounds down: 255 gives 100, 254 gives 99, 128 gives 50, and 1 and 2 both give 0.
    HostControlPut(control, HOST_MEDIA_SETTINGS_IID, "volume",
                   HostControlValue::I32(host->volume * 100 / 255));
    return 0;
}
