// Natives of scripts and events.
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_base.h"

namespace {

// Lets scripts run other scripts, activate objects and read the event clock. A wrapper first turns
// an object handle into a live object and refuses the call with SC_NATIVE_MISSING if that fails;
// only then does the manager see it. The rows sit in two arrays because scripts and events are
// registered as separate groups.
constexpr uint16_t OBJECT = R0_HANDLE_CLASS_OBJECT;

int32_t NatScScriptingManagerRunScript(const ScArgs& a) {
    if (a.U32(1) != 0) {
        ObBase* object = ScResolveObject(a.U32(1));
        if (object == nullptr)
            return SC_NATIVE_MISSING;
        (void)a.Text(3); // read, not used
        return ScScriptingManager::RunScript(object, a.U32(2));
    }
    // Argument 1 was 0, so cells 4 and 5 give the location and file name instead of an object and
    // a script ID.
    UtString name = a.Text(5);
    // A name that could not be read arrives here as an empty string and is refused like one.
    if (a.Int(4) == -1 || UtStrGetLength(name.Buffer()) == 0)
        return SC_NATIVE_MISSING;
    UtStrSetEncoding(name.Buffer(), R0_TEXT_ANSI);
    uint32_t encoding = R0_TEXT_ANSI;
    const char* text = UtStrGetRawChars(name.Buffer(), &encoding);
    // The encoding is passed by address and checked again, so text that did not come back as ANSI
    // never reaches the file loader.
    if (text == nullptr || encoding != R0_TEXT_ANSI)
        return SC_NATIVE_MISSING;
    return ScScriptingManager::RunScriptFile(a.U32(4), text);
}

int32_t NatEvEventManagerActivateObject(const ScArgs& a) {
    ObBase* object = ScResolveObject(a.U32(1));
    if (object == nullptr)
        return SC_NATIVE_MISSING;
    return EvEventManager::ActivateObject(object);
}

int32_t NatEvEventManagerGetMilliseconds(const ScArgs&) {
    return static_cast<int32_t>(EvEventManager::GetMilliseconds());
}

int32_t NatEvEventManagerGetSecondsDiff(const ScArgs&) {
    return ScFloatResult(EvEventManager::GetSecondsDiff());
}

const ScNativeRow SCRIPT_ROWS[] = {
    // A null object is the file form; a bad one is refused.
    SC_NATIVE(ScScriptingManagerRunScript, 5, SC_NATIVE_MISSING, 0, 0),
};

const ScNativeRow EVENT_ROWS[] = {
    SC_NATIVE(EvEventManagerActivateObject, 1, SC_NATIVE_MISSING, 1, OBJECT),
    SC_NATIVE(EvEventManagerGetMilliseconds, 0, 0, 0, 0),
    SC_NATIVE(EvEventManagerGetSecondsDiff, 0, 0, 0, 0),
};

} // namespace

SC_NATIVE_GROUP(ScScriptNatives, SCRIPT_ROWS)
SC_NATIVE_GROUP(ScEventNatives, EVENT_ROWS)
