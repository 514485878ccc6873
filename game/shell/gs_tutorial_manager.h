// The tutorial manager: runs the scripted lessons of an area.
//
// A tutorial is a table resource read row by row (ten unsigned columns, see
// TutorialColumn): a row may speak a line, then applies a command to an
// interface item or a scene object (show, hide, enable, disable, flash,
// still), or stops until the child clicks a target (WAIT) or until the next
// frame (ONEFRAME). A tutorial runs until such a stop, a wait for a voice
// line, or its last row; it goes on when a click, the frame helper or the
// voice channel tells the manager. Several tutorials may run at once (at
// most TUTORIAL_MAX_ACTIVE), each stepping on its own.
//
// What the child has seen is kept in the child's record: sub path
// "Tutorial", key = the tutorial's name id, value u32 1. Without a child's
// record open nothing is read or written and every tutorial starts.
//
// One manager is current (level scope): every area's init makes a new one,
// ending the tutorials of the one before. Everything runs on the main thread.
#pragma once

#include "engine/scene/ob_ref.h"
#include "engine/util/ut_array.h"

#include <cstdint>

class ObBase;
class UiInterface;
class UiItem;

constexpr uint32_t TUTORIAL_MAX_ACTIVE = 8;
constexpr uint32_t TUTORIAL_NONE = 0xFFFFFFFF; // a cell naming nothing

// The table's columns, all read as u32.
enum TutorialColumn : uint32_t {
    TUTORIAL_COL_FLAGS = 0,             // TUTORIAL_ROW_* bits
    TUTORIAL_COL_VOICE = 1,             // the line's sound id, or none
    TUTORIAL_COL_SPEAKER = 2,           // type id of the character speaking
    TUTORIAL_COL_INTERFACE = 3,         // interface type id; none: a scene object
    TUTORIAL_COL_GROUP = 4,             // none for a scene object
    TUTORIAL_COL_ELEMENT = 5,           // item id or position, or object id; none: column 9
    TUTORIAL_COL_COMMAND = 6,           // key id of a command word
    TUTORIAL_COL_RESTART_INTERFACE = 7, // row 0 only: the restart button
    TUTORIAL_COL_RESTART_ELEMENT = 8,
    TUTORIAL_COL_ALT_ELEMENT = 9,
    TUTORIAL_COLUMN_COUNT = 10,
};

// Row flags (column 0).
constexpr uint32_t TUTORIAL_ROW_TALK = 0x1;           // handed to the speaker with the line
constexpr uint32_t TUTORIAL_ROW_AFTER_OWN_LINE = 0x2; // first wait for this tutorial's line
constexpr uint32_t TUTORIAL_ROW_AFTER_CHANNEL = 0x4;  // first wait for a free voice channel

// State flags of a running tutorial.
constexpr uint32_t TUTORIAL_STATE_WAIT_OWN_LINE = 0x2;
constexpr uint32_t TUTORIAL_STATE_WAIT_CHANNEL = 0x4;
constexpr uint32_t TUTORIAL_STATE_MARK_SEEN = 0x10000000;   // marked seen when it ends
constexpr uint32_t TUTORIAL_STATE_LINE_POSTED = 0x20000000; // queued line not started yet

// Options of a start.
constexpr uint32_t TUTORIAL_OPTION_ANY_CLICK_ENDS = 0x1;

// Events a run is given: a resume, the posted line has started, a line ended.
constexpr uint32_t TUTORIAL_EVENT_RESUME = 0;
constexpr uint32_t TUTORIAL_EVENT_LINE_STARTED = 1;
constexpr uint32_t TUTORIAL_EVENT_LINE_ENDED = 16;

// The voice channel and the timed-event priority of the tutorials' lines.
constexpr uint16_t TUTORIAL_VOICE_CHANNEL = 1;
constexpr uint16_t TUTORIAL_LINE_PRIORITY = 10;

class TutorialManager {
  public:
    // One active tutorial; the manager owns it and deletes it when it ends.
    struct Tutorial {
        uint32_t nameId = 0;        // key id of the tutorial's name
        uint32_t tableId = 0;       // resource id of its table
        uint32_t state = 0;         // TUTORIAL_STATE_* bits
        uint32_t row = 0;           // the next row to run
        int32_t lastVoice = -1;     // the last line it said, -1 none or ended
        int32_t waitInterface = -1; // the pending WAIT's target, -1 none
        int32_t waitGroup = -1;
        int32_t waitElement = -1;
        int32_t restartInterface = -1; // the restart button (row 0)
        int32_t restartElement = -1;
        uint32_t options = 0; // TUTORIAL_OPTION_* bits
        ObRef frameHelper;    // the object that resumes it after ONEFRAME
        uint32_t serial = 0;  // the 32-bit id its frame helper holds (never 0)
    };

    TutorialManager() = default;
    // Deletes the tutorials still active (and kills their frame helpers),
    // without marking or stilling anything.
    ~TutorialManager();
    TutorialManager(const TutorialManager&) = delete;
    TutorialManager& operator=(const TutorialManager&) = delete;

    // Starts the tutorial of that name: false when the child has seen it (a
    // tutorial started with markSeen is marked seen when it ends) or when the
    // area has no table of that name. Options 1 lets a click in the world end
    // the tutorial.
    bool StartTutorialByName(const char* name, bool markSeen, uint32_t options);
    // The same by the name's key id. False also when the table cannot be
    // read as ten columns, or when TUTORIAL_MAX_ACTIVE tutorials run (the
    // list and the running flag then stay as they were).
    bool StartTutorial(uint32_t nameId, bool markSeen, uint32_t options);
    // Ends the first active tutorial of that name (marked seen with the
    // flag); nothing when none is active.
    void StopTutorialByName(const char* name, bool markSeen = false);
    void StopTutorial(uint32_t nameId, bool markSeen);
    bool IsTutorialActive(uint32_t nameId) const;
    // Writes the seen mark (only while a child's record is open).
    void MarkTutorialSeen(uint32_t nameId);
    void MarkTutorialSeenByName(const char* name);

    // Runs the tutorial from its row until a stop or its end, with the event
    // that resumed it (TUTORIAL_EVENT_*). The tutorial may be deleted when
    // this returns.
    void RunTutorial(Tutorial* tutorial, uint32_t event);
    // One command on an item of the interface of that type id in render
    // channel 0 (by id, else by position), or, with interface and group
    // both -1, on the drawable of that instance id; a target not found does
    // nothing.
    void ApplyTutorialCommand(int32_t interfaceId, int32_t groupId, int32_t elementId,
                              uint32_t command);

    // A click on (interface id, element id); interface -1 is a click in the
    // world, which only ends option-1 tutorials.
    void OnClick(int32_t interfaceId, int32_t elementId);
    // An interface item was clicked (3D buttons, the U3D screens).
    void OnItemClicked(UiItem* item);
    // A scene object was clicked in the world and the click was used.
    void OnObjectClicked(ObBase* object);
    // A voice-channel event: kind 1 started, 8 stopped, 16 finished.
    void OnSoundEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);

    // The helper that resumes the tutorial on the next frame: false when it
    // cannot be made.
    bool CreateTutorialFrameHelper(Tutorial* tutorial);
    // From row 0 again, with no line pending or awaited.
    void RestartTutorial(Tutorial* tutorial);
    // Cancels its queued lines, kills its frame helper, stills what its rows
    // so far flashed, and deletes it (already out of the list).
    void EndTutorial(Tutorial* tutorial);

    // A tutorial runs (set when one starts, cleared when the list empties).
    bool IsRunning() const { return running; }
    // The active tutorial of that serial, or null (ended, or never here).
    Tutorial* FindBySerial(uint32_t serial) const;

    UtArray<Tutorial*, TUTORIAL_MAX_ACTIVE, 1> active; // in start order
    bool running = false;

  private:
    // Takes it out of the list, clearing the running flag when it empties.
    void Unlist(Tutorial* tutorial);
    // The run's end after its last row.
    void FinishTutorial(Tutorial* tutorial);
    // Says the row's line (engagement, timed events or at once).
    void SpeakLine(Tutorial* tutorial, uint32_t rowFlags, uint32_t voice, uint32_t speaker);
};

// The current area's manager (level scope), or null.
extern TutorialManager* CurrentTutorialManager;
// Makes the current area's manager, empty and not running, in place of the
// one before (null when memory runs out). The one before is deleted when this
// function made it; a manager the pointer was set to otherwise is left to its
// owner.
void CreateTutorialManager();

// The frame helper's procedure: ends the helper and resumes its tutorial
// with the next row; 1102 (also when its tutorial has ended).
int32_t TutorialFrameProc(ObBase* object, uint32_t frameArgument);

// The interface of that type id among those of render channel 0, or null.
UiInterface* FindUiInterfaceById(int32_t typeId);
