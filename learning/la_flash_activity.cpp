// Flash movies in the game's Flash window: the running learning activities,
// starting them and plain movies, the command callback with the value
// bridge, and the deferred close at the movie's quit.
#include "learning/la_flash_activity.h"

#include "engine/graphics/r0_flash_item.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/la_learning_house.h"
#include "learning/la_library_house.h"
#include "learning/tr_activity_connection.h"
#include "learning/tr_message_args.h"
#include "learning/tr_message_codec.h"
#include "learning/tr_reply_properties.h"
#include "learning/tr_tutrec.h"

#include <new>
#include <string>

namespace {

// Plays Flash movies in a window, either as plain movies or as learning activities connected to a
// TUTREC. Starting one opens the window, remembers it in the shared state and installs
// FlashCommandCallback, whose user data tells the two kinds apart. Requests from the movie are
// decoded and go to the activity's keeper or, for plain movies, to the product value bridge, which
// answers through SendCallFlash. At quit the callback is removed and sound and frame rate are
// restored, while a logic object running CloseFlashWindowProc does the deferred part of the
// closing.
struct FlashState {
    UtList<LearningActivity*> running;
    R0FlashItem* window = nullptr;
    bool townMusic = false;
};

// Built on the first call, so its users do not depend on the order in which files initialize their
// globals.
FlashState& State() {
    static FlashState state;
    return state;
}

// The command callback's user data of a learning activity: only its
// presence counts.
char g_activityMark;

// The closing logic object keeps the window it closes under this key.
constexpr UtKeyId kClosingWindowKey = UtDictKeyConst("dkFlashWindow");

constexpr uint16_t kAllChannels = SN_CHANNEL_ANY;

// Heap 0 current for the scope: the running activities outlive the level.
class PersistentHeapScope {
  public:
    // Scopes can nest, as each one puts back the heap it found.
    PersistentHeapScope() : m_saved(R0MemGetCurrentHeap()) { R0MemSetCurrentHeap(0); }
    ~PersistentHeapScope() { R0MemSetCurrentHeap(m_saved); }
    PersistentHeapScope(const PersistentHeapScope&) = delete;
    PersistentHeapScope& operator=(const PersistentHeapScope&) = delete;

  private:
    uint32_t m_saved;
};

UtString Str(const char* text) {
    return UtString(text);
}

std::string Native(const UtString& text) {
    std::string out;
    R0LocNativeFromString(text, &out);
    return out;
}

// A movie path below the activities' location that stays inside it: no
// root, no drive, no "." or ".." component.
bool IsMoviePath(const UtString& path) {
    std::string native;
    return R0LocNativeFromString(path, &native) && R0PathIsInside(native);
}

// Opens the window on the movie and makes it the Flash window; null, with
// nothing left open, when the movie cannot play.
R0FlashItem* OpenWindow(const UtString& path) {
    if (!IsMoviePath(path)) {
        UtDebugPrint("Flash movie path refused: %s\n", Native(path).c_str());
        return nullptr;
    }
    R0FlashItem* window =
        R0FlashCreate(0, 0, 0, 0, LA_FLASH_WIDTH, LA_FLASH_HEIGHT, LA_ACTIVITIES_LOCATION, &path);
    if (window == nullptr)
        return nullptr;
    // A window can come back without a working player. It is destroyed here because the caller
    // gets null and could not do so itself.
    if (window->player == nullptr || (window->flags & R0_FLASH_NO_PLAYER) != 0) {
        UtDebugPrint("Flash movie cannot play: %s\n", Native(path).c_str());
        R0FlashDestroy(window);
        return nullptr;
    }
    State().window = window;
    return window;
}

void CloseWindowNow(R0FlashItem* window) {
    if (window == nullptr)
        return;
    // Forgets the window only if it is still the current one, so closing an older window leaves a
    // newer one registered.
    if (State().window == window)
        State().window = nullptr;
    R0FlashStop(window);
    R0FlashDestroy(window);
}

bool IsMessage(const UtString& name, const char* text) {
    return UtStrCompare(name.Buffer(), Str(text).Buffer(), 0) == 0;
}

void SendReply(const char* messageName, const TrReplyProperties& reply, R0FlashItem* window) {
    UtString text;
    TrXmlMessageEncoder encoder;
    encoder.EncodeMessagePacket(Str(messageName), reply, &text);
    SendCallFlash(text, window);
}

int32_t NextFrameProc(ObBase*, uint32_t) {
    return LA_RESULT_NEXT_FRAME;
}

// The quit arrives through the window's own callback. The first entry does nothing but pass on to
// the next frame, so CloseFlashWindowProc runs after that call has returned.
const ObjectBehaviour kCloseList[] = {NextFrameProc, CloseFlashWindowProc, nullptr};

// Closes the window from the frame loop: the logic object runs the list
// from the next update on.
void DeferClose(R0FlashItem* window) {
    ObBase* closer = RsResourceManager::CreateBaseObject();
    if (closer == nullptr) {
        UtDebugPrint("Flash quit: no logic object to close the window\n");
        return;
    }
    (*closer)[kClosingWindowKey].SetVoidPtr(window);
    closer->SetBehaviourList(kCloseList);
    if (EvEventManager::ActivateObject(closer) < 0) {
        UtDebugPrint("Flash quit: the closing object cannot run\n");
        RsResourceManager::DiscardObject(closer);
    }
}

// The town's music activity is over: the avatar comes out of the music
// house at its exit marker.
void EndTownMusic() {
    const R0ApplicationServices& app = R0AppServices();
    app.VoicePromptQueueStart(app.AvatarVoicePromptQueue());
    auto* marker = dynamic_cast<ObPosition*>(app.FindMarkerObject(LA_MUSIC_HOUSE_EXIT_MARKER));
    auto* avatar = dynamic_cast<ObPosition*>(app.AvatarObject());
    // dynamic_cast gives null both for a missing object and for one that is no ObPosition. Only
    // the move is skipped then; the avatar state, camera and quest steps below run either way.
    if (marker == nullptr || avatar == nullptr) {
        UtDebugPrint("Flash quit: no avatar or no marker %s\n", LA_MUSIC_HOUSE_EXIT_MARKER);
    } else {
        avatar->SetPosition(marker->GetPositionVec(2), 2);
        avatar->SetOrientation(marker->GetOrientationAtVec(), marker->GetOrientationUpVec());
    }
    app.SetAvatarState(1, true);
    app.ResetCameraSettings(true, false);
    app.QuestManagerProcessCompletedTasks(app.CurrentQuestManager());
}

void DeleteActivity(LearningActivity* activity) {
    // Taken off the list first, so that LaFindActivity cannot return a deleted object.
    State().running.Remove(activity);
    PersistentHeapScope heap;
    delete activity;
}

int32_t OnQuit(R0FlashItem* window) {
    // Nothing of this movie reaches the callback any more.
    R0FlashSetCommandCallback(window, nullptr, nullptr);
    DeferClose(window);
    // Undoes the settings of StartFlashMovie. An activity start pauses just one channel and sets
    // no frame rate, yet both kinds end here with the default rate and all channels resumed.
    EvEventManager::SetFrameRate(LA_FLASH_DEFAULT_FRAME_RATE);
    SnSoundManager::Resume(kAllChannels);
    if (State().townMusic) {
        // Cleared before the work, so the exit runs once and the next movie's quit does not repeat
        // it.
        State().townMusic = false;
        EndTownMusic();
    }
    if (LearningHouseActivity* house = LearnHouseGetCurrent()) {
        // Marked as finished first, so that OnActivityEnd already finds the new state.
        house->SetFinished(true);
        house->OnActivityEnd();
    }
    if (LearningActivity* activity = LaFindActivity(window)) {
        activity->Close();
        DeleteActivity(activity);
    }
    if (LibraryHouseActivity* house = LibraryHouseGetCurrent())
        return house->OnMovieEnd();
    return 0;
}

void OnRequest(R0FlashItem* window, const UtString* text, bool learningActivity) {
    const UtString answer(LA_FLASH_RETURN_TEXT);
    // Set before decoding, so the movie has its fixed return text even when the request is
    // unreadable or dropped. The value bridge's answers travel separately, through SendCallFlash.
    R0FlashSetReturnValue(window, &answer);
    UtDict request;
    if (text == nullptr || !DecodeMessage(*text, TrParseXmlMessage, &request))
        return;
    const TrMessageArgs args(request);
    UtString name;
    args.GetMessageName(&name);
    if (learningActivity) {
        LearningActivity* activity = LaFindActivity(window);
        CMActivityConnection* connection =
            activity != nullptr ? activity->GetConnection() : nullptr;
        // The connection is gone once the activity has been closed, for instance by an earlier
        // SWAppQuit, while the movie may go on sending.
        if (connection == nullptr) {
            UtDebugPrint("Flash request to a closed activity dropped\n");
            return;
        }
        // Must come before the branches below: Close reads this context to find the player.
        connection->SetContext(window);
        // Closes the connection but leaves the activity object on the running list; its later
        // requests stop at the null check above.
        if (IsMessage(name, "SWAppQuit"))
            activity->Close();
        else if (activity->GetKeeper() != nullptr)
            activity->GetKeeper()->ProcessMessage(request, connection);
        return;
    }
    if (IsMessage(name, "GetProductValue") || IsMessage(name, "SetProductValue"))
        FlashValueBridge(request, window);
    else
        UtDebugPrint("Unrecognized message from Flash app\n");
}

} // namespace

// ---- Learning activities -------------------------------------------------

LearningActivity::LearningActivity(TUTREC* keeper, const CMActivityInfo& info)
    : m_activityInfo(info), m_connection(nullptr), m_startFlag(false), m_keeper(keeper),
      m_flashWindow(nullptr) {}

// Close returns at once when there is no connection, so an activity that never started or was
// already closed can be deleted the same way.
LearningActivity::~LearningActivity() {
    Close();
}

bool LearningActivity::Start(bool startFlag) {
    m_startFlag = startFlag;
    const UtString& launchData = m_activityInfo.GetLaunchData();
    // The launch data is tested on its own, because a path that starts at a root would look like a
    // relative one once the folder is put in front.
    if (m_keeper == nullptr || !IsMoviePath(launchData)) {
        UtDebugPrint("Learning activity refused: %s\n", Native(launchData).c_str());
        return false;
    }
    const UtString path = UtStringConcatCStr(LA_ACTIVITIES_FOLDER, launchData);
    R0FlashItem* window = OpenWindow(path);
    if (window == nullptr)
        return false;
    m_flashWindow = window;
    m_connection = m_keeper->ConnectActivity(m_activityInfo, SendCallFlash, window);
    // The member is cleared along with the window, so that StartLearningActivity finds no window
    // left to close on this path.
    if (m_connection == nullptr) {
        UtDebugPrint("*** FAILURE to make TUTREC connection for %s\n", Native(launchData).c_str());
        CloseWindowNow(window);
        m_flashWindow = nullptr;
        return false;
    }
    m_connection->SetOwner(this);
    // Installed last, when the connection exists. The mark's address makes the user data non-null,
    // which sends requests down the activity branch of OnRequest.
    R0FlashSetCommandCallback(window, FlashCommandCallback, &g_activityMark);
    return true;
}

void LearningActivity::Close() {
    if (m_connection == nullptr)
        return;
    CMActivityConnection* connection = m_connection;
    // Cleared before the disconnect, so that a nested or repeated Close returns at once; the local
    // copy carries the connection through the rest.
    m_connection = nullptr;
    // A Director activity's player item is the connection's context.
    if (m_activityInfo.GetPlatform() == UtDictKeyFromName("Director") &&
        connection->GetContext() != nullptr) {
        auto* player = static_cast<R0FlashItem*>(connection->GetContext());
        // The stored pointers are dropped before the player is destroyed, so neither the shared
        // state nor this activity is left pointing at it.
        if (player == m_flashWindow) {
            if (State().window == player)
                State().window = nullptr;
            m_flashWindow = nullptr;
        }
        R0FlashItemDestroy(player);
    }
    // Comes last, because the connection's context is read above.
    if (m_keeper != nullptr)
        m_keeper->DisconnectActivity(connection);
}

// ---- Process-wide state --------------------------------------------------

UtList<LearningActivity*>& LaRunningActivities() {
    return State().running;
}

R0FlashItem* LaFlashWindow() {
    return State().window;
}

// The flag stays set until the next movie quit, which reads and clears it, or until
// LaFlashResetRunState.
void LaSetTownMusicFlag(bool on) {
    State().townMusic = on;
}

bool LaTownMusicFlag() {
    return State().townMusic;
}

LearningActivity* LaFindActivity(const R0FlashItem* window) {
    // An activity whose player was destroyed has a null window, so a null argument would match it
    // in the loop below.
    if (window == nullptr)
        return nullptr;
    for (LearningActivity* activity : State().running)
        if (activity->GetFlashWindow() == window)
            return activity;
    return nullptr;
}

void LaFlashResetRunState() {
    FlashState& state = State();
    // The callback goes first, so the current movie cannot call in while its activity is being
    // deleted below.
    if (state.window != nullptr)
        R0FlashSetCommandCallback(state.window, nullptr, nullptr);
    state.window = nullptr;
    state.townMusic = false;
    LearningActivity* activity = nullptr;
    while (state.running.RemoveHead(&activity) == 0) {
        PersistentHeapScope heap;
        delete activity; // disconnects it; the window is the level's
    }
}

// ---- Starting --------------------------------------------------------------

bool StartLearningActivity(TUTREC* keeper, const CMActivityInfo& info, bool startFlag) {
    LearningActivity* activity = nullptr;
    {
        // The scope ends before Start, so the activity object lives in heap 0 while Start opens
        // the window under the caller's heap.
        PersistentHeapScope heap;
        activity = new (std::nothrow) LearningActivity(keeper, info);
    }
    if (activity == nullptr)
        return false;
    bool appended = false;
    if (activity->Start(startFlag)) {
        PersistentHeapScope heap;
        appended = State().running.Append(activity) == 0;
    }
    if (!appended) {
        R0FlashItem* window = activity->GetFlashWindow();
        activity->Close();
        CloseWindowNow(window);
        PersistentHeapScope heap;
        delete activity;
        return false;
    }
    // Paused only after a successful start, so the failure path has no sound to resume.
    SnSoundManager::Pause(LA_ACTIVITY_SOUND_CHANNEL);
    return true;
}

bool StartFlashMovie(const UtString& path) {
    // Applied before the window opens, so the failure path below has to undo both settings; after
    // a success OnQuit does it.
    EvEventManager::SetFrameRate(LA_FLASH_FRAME_RATE);
    SnSoundManager::Pause(kAllChannels);
    R0FlashItem* window = OpenWindow(path);
    if (window == nullptr) {
        EvEventManager::SetFrameRate(LA_FLASH_DEFAULT_FRAME_RATE);
        SnSoundManager::Resume(kAllChannels);
        return false;
    }
    // Null user data marks a plain movie, for which OnRequest accepts just the two product value
    // messages.
    R0FlashSetCommandCallback(window, FlashCommandCallback, nullptr);
    return true;
}

// ---- The movie's calls -----------------------------------------------------

int32_t FlashCommandCallback(R0FlashItem* window, int32_t event, const UtString* text,
                             void* userData) {
    switch (event) {
    case AX_FLASH_REQUEST:
        OnRequest(window, text, userData != nullptr);
        return 0;
    case AX_FLASH_QUIT:
        return OnQuit(window);
    default:
        return event;
    }
}

// The window comes as a void pointer so that the function can be handed to ConnectActivity,
// together with the window, as the way to reach the movie.
void SendCallFlash(const UtString& text, void* window) {
    UtString invoke("<invoke name=\"callFlash\" returntype=\"xml\"><arguments><string>");
    invoke.Append(text);
    invoke.AppendText("</string></arguments></invoke>");
    R0FlashCallFunction(static_cast<R0FlashItem*>(window), &invoke);
}

void FlashValueBridge(const UtDict& request, R0FlashItem* window) {
    const TrMessageArgs args(request);
    UtString name;
    args.GetMessageName(&name);
    const bool write = IsMessage(name, "SetProductValue");
    TrReplyProperties reply;
    reply.Set(Str("SenderID"), UtVariant(Str("TUTREC")));
    UtString keyName, subPath;
    const UtVariant* value = args.Find("Value");
    // Stays -1 unless the read or write succeeds, so the failures need no code of their own: a
    // request without KeyName is answered with just SenderID and errorCode -1.
    int32_t errorCode = -1;
    if (args.ReadText("KeyName", &keyName) &&
        (!write || (value != nullptr && value->GetType() != UT_TYPE_NONE))) {
        args.ReadText("ProductSubPath", &subPath);
        int32_t record = -1;
        const TrArgResult recordRead = args.ReadInt("RecordIdx", &record);
        // A RecordIdx that is no number is echoed as 0, but recordRead still blocks a read below,
        // so the reply then carries errorCode -1 and no Value.
        if (recordRead == TR_ARG_NOT_NUMBER)
            record = 0;
        reply.Set(Str("KeyName"), UtVariant(keyName));
        reply.Set(Str("ProductSubPath"), UtVariant(subPath));
        reply.Set(Str("RecordIdx"), UtVariant(record));
        TUTREC* keeper = GetGlobalTUTREC();
        if (keeper != nullptr && write) {
            if (keeper->SetUserValue(subPath, keyName, *value, -1, false))
                errorCode = 0;
        } else if (keeper != nullptr && recordRead != TR_ARG_NOT_NUMBER && record >= -1) {
            // A row that is no number, or below -1, reads nothing.
            UtVariant found;
            if (keeper->GetUserValue(subPath, keyName, found, record, false)) {
                reply.Set(Str("Value"), found);
                errorCode = 0;
            }
        }
    }
    reply.Set(Str("errorCode"), UtVariant(errorCode));
    SendReply(write ? "AckSetProductValue" : "ProductValue", reply, window);
}

int32_t CloseFlashWindowProc(ObBase* object, uint32_t) {
    if (object == nullptr)
        return LA_RESULT_NEXT_FRAME;
    if (object->HasKey(kClosingWindowKey)) {
        auto* window = static_cast<R0FlashItem*>((*object)[kClosingWindowKey].GetVoidPtr());
        // Erased once taken, so a second run on the same object would not close the window again.
        object->Erase(kClosingWindowKey);
        // A running activity never outlives its window.
        if (LearningActivity* activity = LaFindActivity(window)) {
            activity->Close();
            DeleteActivity(activity);
        }
        CloseWindowNow(window);
    }
    object->Kill();
    return LA_RESULT_NEXT_FRAME;
}
