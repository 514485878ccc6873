// Flash hosts: creation with the movie's properties, the calls the engine
// makes on the movie, and the movie's events.
#include "engine/platform/ax_host_local.h"

#include "engine/host/host_control_ids.h"
#include "engine/platform/r0_text.h"

#include <cstring>
#include <string>

namespace {
// Sets up a movie in a host window and carries traffic both ways between it and the program.
// Creation puts the fixed properties and the movie path on the control first and connects the
// event sink last, so no event reaches the sink before the settings have been put. Events then
// pass through the sink's OnEvent, which checks their argument types and hands them to the
// program's callback; until a callback is set they are dropped. Calls towards the movie look the
// control up from the host window each time and do nothing when there is none.
struct TextProperty {
    const char* name;
    const char16_t* value;
};
const TextProperty kTextProperties[] = {
    {"WMode", u"Window"},
    {"Quality", u"High"},
    {"AllowScriptAccess", u"always"}, // the movies call out; every request is checked
    {"Scale", u"ShowAll"},
};
struct NumberProperty {
    const char* name;
    int32_t value;
};
const NumberProperty kNumberProperties[] = {
    {"Play", 0}, {"Loop", -1}, {"DeviceFont", 0}, {"EmbedMovie", 0}, {"SeamlessTabbing", 1},
};

// An 8-bit ANSI path as UTF-16; false when it cannot be converted.
bool WidePath(const char* path, std::u16string* wide) {
    // Converts in two passes: the first has no output buffer and only measures, the second fills a
    // string of that size. The sizes are in bytes, hence the halving: a path "a.swf" of 5 bytes
    // gives a room of 10 and a string of 5 units.
    uint32_t bytes = static_cast<uint32_t>(std::strlen(path));
    if (bytes == 0)
        return true;
    uint32_t room = 0;
    R0ConvertText(path, bytes, R0_TEXT_ANSI, nullptr, &room, R0_TEXT_UTF16);
    if (room == 0)
        return false;
    wide->assign(room / 2, u'\0');
    uint32_t written = R0ConvertText(path, bytes, R0_TEXT_ANSI, wide->data(), &room, R0_TEXT_UTF16);
    wide->resize(written / 2);
    return written != 0;
}

// Invokes a method of the control interface with one text argument.
int32_t CallWithText(AxHostRecord* host, const char* method, const char16_t* text) {
    // The result is 0 whether or not the movie was called, so callers cannot learn of a failure
    // from it.
    HostControl* control = AxHostControl(host);
    if (control != nullptr && text != nullptr) {
        HostControlValue arg = HostControlValue::Text(text);
        HostControlInvoke(control, HOST_FLASH_CONTROL_IID, method, &arg, 1);
    }
    return 0;
}
} // namespace

CFlashSinkObj::CFlashSinkObj(AxHostRecord* host)
    : AxEventSink(FLASH, host, HOST_FLASH_EVENTS_IID) {}

void CFlashSinkObj::Call(int32_t code, const void* value) {
    // Release clears the host pointer, so without the live check a callback could be handed a null
    // host.
    if (Live() && callback_ != nullptr)
        callback_(host(), code, value, context());
}

void CFlashSinkObj::OnEvent(int32_t dispid, const HostControlValue* args, int32_t count) {
    switch (dispid) {
    case HOST_FLASH_DISPID_PROGRESS:
        if (Shape(args, count, {HOST_CV_I32})) {
            int32_t percent = args[0].number;
            Call(AX_FLASH_PROGRESS, &percent);
            if (percent == 100)
                Call(AX_FLASH_LOADED, &percent); // silent if the first call destroyed the host
        }
        break;
    case HOST_FLASH_DISPID_REQUEST:
        if (Shape(args, count, {HOST_CV_TEXT}))
            Call(AX_FLASH_REQUEST, args[0].text.c_str());
        break;
    case HOST_FLASH_DISPID_COMMAND:
        // Both arguments must be text, but only the first, the command's name, is compared and
        // passed on. Other commands are dropped.
        if (Shape(args, count, {HOST_CV_TEXT, HOST_CV_TEXT}) && args[0].text == u"quit")
            Call(AX_FLASH_QUIT, args[0].text.c_str());
        break;
    case HOST_FLASH_DISPID_READY_STATE:
    default:
        break;
    }
}

AxHostRecord* AxFlashCreate(uint64_t parent, int32_t x, int32_t y, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, const char* moviePath) {
    auto* host = AxHostNew<CFlashSinkObj, AxHostRecord>();
    if (host == nullptr)
        return nullptr;
    HostControl* control =
        AxHostCreateControl(host, HOST_FLASH_CLASS_ID, parent, x, y, left, top, right, bottom);
    // The window, not the control, decides here: a window whose control failed still goes through
    // the steps below and is shown.
    if (host->hostWindow == 0)
        return host;

    // Puts the control refuses (a name it does not know) are skipped.
    for (const TextProperty& p : kTextProperties)
        HostControlPut(control, nullptr, p.name, HostControlValue::Text(p.value));
    for (const NumberProperty& p : kNumberProperties)
        HostControlPut(control, nullptr, p.name, HostControlValue::I32(p.value));
    std::u16string movie;
    // A path that cannot be converted does not fail the creation; the host just gets no movie.
    if (moviePath != nullptr && WidePath(moviePath, &movie))
        HostControlPut(control, nullptr, "Movie", HostControlValue::Text(movie.c_str()));

    AxHostFinishCreate(host, control, left, top, right, bottom);
    return host;
}

int32_t AxFlashDestroy(AxHostRecord* host) {
    // Does nothing for a null record or a media host. The program may call this from its own
    // callback: the record is freed at once, while the sink stays until its event has been
    // handled.
    return AxHostDelete<CFlashSinkObj>(host);
}

int32_t AxFlashRelease(AxHostRecord* host) {
    return AxHostDelete<CFlashSinkObj>(host);
}

int32_t AxFlashSetCallback(AxHostRecord* host, AxFlashCallback callback, void* context) {
    return AxHostSetCallback<CFlashSinkObj>(host, callback, context);
}

int32_t AxFlashStop(AxHostRecord* host) {
    if (HostControl* control = AxHostControl(host))
        HostControlInvoke(control, HOST_FLASH_CONTROL_IID, "Stop", nullptr, 0);
    return 0;
}

int32_t AxFlashCallFunction(AxHostRecord* host, const char16_t* request) {
    return CallWithText(host, "CallFunction", request);
}

int32_t AxFlashSetReturnValue(AxHostRecord* host, const char16_t* text) {
    return CallWithText(host, "SetReturnValue", text);
}
