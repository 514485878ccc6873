// Flash movies in the game's own Flash window above the 3D view: learning
// activities connected to the record keeper (started from the learning
// house) and plain movies (the library house's books, the town's music
// activity).
//
// A movie talks to the game through the Flash control's external interface:
// it calls out with an XML request, which is answered at once with a fixed
// return text, and the real answer follows through the movie's function
// "callFlash". Learning activities' requests go to the record keeper; plain
// movies may only read and write saved values (FlashValueBridge). When the
// movie quits, a logic object closes the window in the next frame (never
// inside the control's own callback), the frame pacing and the sound come
// back, and the houses are told.
//
// One Flash window is open at a time. The command callback's user data only
// tells a learning activity from a plain movie: a request or a quit finds
// its activity among the running ones by the Flash window, so a closed or
// deleted activity is never reached through a stale pointer. The running
// activities and their list nodes live on heap 0.
#pragma once

#include "engine/util/ut_list.h"
#include "learning/cm_activity_info.h"

#include <cstdint>

class CMActivityConnection;
class ObBase;
class TUTREC;
class UtDict;
class UtString;
struct R0FlashItem;

// Where the movies are: the first dynamic path of the configuration, and
// the folder of the learning activities below it.
constexpr uint32_t LA_ACTIVITIES_LOCATION = 0x20000001;
constexpr const char* LA_ACTIVITIES_FOLDER = "LearningActivities/";
// The window: at (0, 0) over the rectangle (0, 0, 800, 600).
constexpr int32_t LA_FLASH_WIDTH = 800;
constexpr int32_t LA_FLASH_HEIGHT = 600;
// The frame pacing while a plain movie plays, and the default one.
constexpr float LA_FLASH_FRAME_RATE = 5.0f;
constexpr float LA_FLASH_DEFAULT_FRAME_RATE = 1000.0f;
// The sound channel a learning activity pauses.
constexpr uint16_t LA_ACTIVITY_SOUND_CHANNEL = 0;
// The answer every request of a movie gets at once.
constexpr const char* LA_FLASH_RETURN_TEXT =
    "<string>Hello Flash<mytag> new [Hello, again] </mytag>!!!</string>";
// The marker the avatar goes to when the town's music activity quits.
constexpr const char* LA_MUSIC_HOUSE_EXIT_MARKER = "NS_MdTown.Marker_MusicHouseExit";
// Behaviour code of a procedure whose list goes on in the next frame.
constexpr int32_t LA_RESULT_NEXT_FRAME = 1103;

class LearningActivity {
  public:
    // Copies the info and remembers the record keeper; no connection.
    LearningActivity(TUTREC* keeper, const CMActivityInfo& info);
    // Closes the activity when it is still connected.
    virtual ~LearningActivity();
    LearningActivity(const LearningActivity&) = delete;
    LearningActivity& operator=(const LearningActivity&) = delete;

    // Opens the Flash window on "LearningActivities/" + the launch data
    // below LA_ACTIVITIES_LOCATION, connects the activity to the record
    // keeper (which sends it "TUTRECConnected") and installs the command
    // callback. False, with no window left and nothing connected, when the
    // launch data is empty, absolute or holds a ".." component, when the
    // movie cannot play (the path does not resolve, or the host made no
    // window or control), or when no connection results.
    bool Start(bool startFlag);
    // Ends the connection (the record keeper writes the lesson log and
    // flushes the users); the window stays. Nothing without a connection.
    void Close();

    const CMActivityInfo& GetActivityInfo() const { return m_activityInfo; }
    CMActivityConnection* GetConnection() const { return m_connection; }
    bool GetStartFlag() const { return m_startFlag; }
    TUTREC* GetKeeper() const { return m_keeper; }
    R0FlashItem* GetFlashWindow() const { return m_flashWindow; }

  private:
    CMActivityInfo m_activityInfo;
    CMActivityConnection* m_connection;
    bool m_startFlag;
    TUTREC* m_keeper;           // not owned
    R0FlashItem* m_flashWindow; // the window the activity plays in, not owned
};

// The running activities (owned), the open Flash window (or null) and the
// flag the town's music activity sets when it opens its movie.
UtList<LearningActivity*>& LaRunningActivities();
R0FlashItem* LaFlashWindow();
void LaSetTownMusicFlag(bool on);
bool LaTownMusicFlag();
// The running activity that plays in the window, or null.
LearningActivity* LaFindActivity(const R0FlashItem* window);
// Leaving the area: the open window's callback is removed, every running
// activity is closed (its lesson log written) and deleted, and the window and
// the flag are forgotten (the window itself is the level's: its native
// controls close it). The game's level clean-up calls it.
void LaFlashResetRunState();

// Makes and starts a learning activity; on success pauses sound channel 0
// and appends it to the running activities. The frame pacing stays.
bool StartLearningActivity(TUTREC* keeper, const CMActivityInfo& info, bool startFlag);
// Plays a plain movie (a path below LA_ACTIVITIES_LOCATION) without a
// connection: the frame loop paced at 5 frames per second and every sound
// channel paused. When the movie cannot play (the same refusals as Start)
// the pacing and the sound are given back at once and the result is false.
bool StartFlashMovie(const UtString& path);
// The name the town's music activity uses.
inline bool OpenFlashActivity(const UtString& path) {
    return StartFlashMovie(path);
}

// The command callback of every movie (R0FlashCommandCallback); the user
// data is non-null for a learning activity. Requests (AX_FLASH_REQUEST) and
// the quit (AX_FLASH_QUIT) are served; any other event gives 0.
int32_t FlashCommandCallback(R0FlashItem* window, int32_t event, const UtString* text,
                             void* userData);
// The send callback of learning-activity connections (CMSendCallback): the
// message inside the "callFlash" invoke, to the window given as context.
void SendCallFlash(const UtString& text, void* window);
// Serves "GetProductValue" and "SetProductValue" of a plain movie with the
// signed-in child's record of the global record keeper; the reply goes to
// the window through SendCallFlash.
void FlashValueBridge(const UtDict& request, R0FlashItem* window);
// Behaviour procedure of the closing logic object: stops and destroys the
// window the object was made for, forgets it, ends the object and returns
// LA_RESULT_NEXT_FRAME.
int32_t CloseFlashWindowProc(ObBase* object, uint32_t frameArgument);
