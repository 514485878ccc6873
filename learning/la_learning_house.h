// The learning house: the area's screen of learning kits. One kit per product
// pack of the lessons (at most six), one kit per page; a page shows the
// lessons of the kit's first packet as tiles (at most twelve), each with its
// picture, a check mark once the lesson was completed and a rollover frame.
// A click on a tile shows its preview; a click on the preview starts the
// lesson's activity (la_launch.h) and the house waits, busy, until the
// activity has ended and the return processing is done.
//
// The house lives on the area's heap. It is the current learning house from
// its area's init until it exits or its heap is reset, and only then may
// the Flash quit event and the interconnect callback reach it.
//
// Items, objects and sounds named here may be missing from the area's
// archives: a step that needs one is skipped with a trace.
#pragma once

#include "engine/graphics/u3d_interface.h"
#include "engine/platform/r0_application.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObBase;
class TUTREC;
class UiInterface;
class UiItem;
struct LearnHouseKit;

constexpr uint32_t LA_KIT_COUNT = 6;
constexpr uint32_t LA_TILE_COUNT = 12;

// Kit states.
enum : uint8_t {
    LA_KIT_LOCKED = 0,
    LA_KIT_CURRENT = 1,
    LA_KIT_COMPLETE = 2,
};

// The house's screen resource and the area's music.
constexpr int32_t LA_HOUSE_SCREEN = 0x1F00000;
constexpr int32_t LA_HOUSE_SCREEN_CAPACITY = 10;
constexpr uint32_t LA_HOUSE_MUSIC = 0x11A00013;
constexpr uint32_t LA_HOUSE_MASTERY_PERCENTAGE = 10;
constexpr uint16_t LA_HOUSE_VOICE_CHANNEL = 1;

// Objects of the screen.
enum : uint32_t {
    LA_OBJECT_TILE_FRAME = 0x10C00000,
    LA_OBJECT_WAITING = 0x10C00008,
    LA_OBJECT_CHECK_MARK = 0x10C00009,
    LA_OBJECT_PREVIEW_FRAME = 0x10C0000A,
    LA_OBJECT_BACK = 0x10C0000F,
    LA_OBJECT_HELP = 0x10C00010,
    LA_OBJECT_SCROLL_LEFT = 0x10C00012,
    LA_OBJECT_SCROLL_RIGHT = 0x10C00013,
};

// Sounds of the house.
enum : uint32_t {
    LA_SOUND_KITS_ALL_DONE = 0x11A00001,
    LA_SOUND_INTRO_TILES = 0x11A00002,
    LA_SOUND_INTRO_FRAMES = 0x11A00003,
    LA_SOUND_LESSON_DONE = 0x11A00004,
    LA_SOUND_HELP_FIRST = 0x11A00005, // to 0x11A00008, one per help index
    LA_SOUND_IDLE = 0x11A0000A,
    LA_SOUND_IDLE_FOLLOW = 0x11A0000B,
    LA_SOUND_WELCOME_BACK = 0x11A0000C,
    LA_SOUND_INTRO = 0x11A0000E,
    LA_SOUND_QUEST_KIT = 0x11A0000F,
    LA_SOUND_NO_PRESENT = 0x11A00010,
    LA_SOUND_NEW_KIT_ARROW = 0x11A00011,
    LA_SOUND_NEW_KIT = 0x11A00012,
    LA_SOUND_PREVIEW_CLICK = 0x11A00014,
    LA_SOUND_TILE_CLICK = 0x11A00015,
};
constexpr uint32_t LA_HELP_PROMPTS = 4;

// Sound channel events the house answers.
enum : uint32_t {
    LA_SOUND_EVENT_STOPPED = 8, // stopped before its end
    LA_SOUND_EVENT_ENDED = 16,  // played to its end
};

// The child's earliest and latest kit.
constexpr uint32_t LA_KIT_FIRST = 1;
constexpr uint32_t LA_KIT_LAST = 6;
// A kit number from saved values or the avatar's level, held to 1..6.
uint32_t LaClampKit(int64_t kit);

class LearningHouseActivity : public U3DInterface {
  public:
    // Takes the record keeper (the global one in the game).
    explicit LearningHouseActivity(TUTREC* keeper);
    // Deletes the page interface, the kit being started and the logic
    // object's behaviour; stops being the current house.
    ~LearningHouseActivity() override;

    // The screen's event handler: clicks, mouse enter and leave.
    void HandleEvent(UiEvent* event) override;

    void SetUp();
    void LoadKitProgress();
    void SetPage(uint32_t kit);
    void BuildLessonPage();
    void SelectKitIcon(uint32_t kit);
    void UpdateScrollButtons();
    void ShowPreview(const UtString& picture);
    void OnSoundEvent(uint32_t code, uint32_t soundId);
    void Exit();
    // Developer console: every kit may be shown.
    void UnlockAllKits();

    // The launch and the return (la_launch.cpp).
    void LaunchKit();
    void LaunchFlashActivity();
    void LaunchExternalGame();
    void OnActivityEnd();
    void ReopenUser();
    void OnReturnFromActivity();
    void AddRewardItem();
    void CompleteLesson(uint32_t pack, uint32_t packet, uint32_t lesson);
    // Developer console: books every lesson of the page as played with a
    // present.
    void CompletePage();
    void MasterAllLessons() { CompletePage(); }

    // The kit record of a tile's keys (replacing one that exists, traced).
    void MakeKitFromTile(ObBase* tile);

    // State the launch, the callbacks and the console read.
    bool IsBusy() const { return busy; }
    bool IsFinished() const { return finished; }
    void SetFinished(bool on) { finished = on; }
    bool IsForceQuit() const { return forceQuit; }
    void SetForceQuit(bool on) { forceQuit = on; }
    bool IsShiftCompleteAllowed() const { return shiftComplete; }
    void SetShiftCompleteAllowed(bool on) { shiftComplete = on; }
    uint32_t GetCurrentPage() const { return currentPage; }
    uint32_t GetCurrentKit() const { return currentKit; }
    uint32_t GetLastPage() const { return lastPage; }
    uint8_t GetKitState(uint32_t kit) const; // kit 1 to 6; locked outside
    uint32_t GetKitsCompleted() const { return kitsCompleted; }
    void SetKitsCompleted(uint32_t count) { kitsCompleted = count; }
    bool AllKitsComplete() const { return allKitsComplete; }
    bool HasNewKit() const { return newKit; }
    uint32_t GetHelpIndex() const { return helpIndex; }
    uint32_t GetLessonsOnPage() const { return lessonsOnPage; }
    uint32_t GetCompletedOnPage() const { return completedOnPage; }
    UiInterface* GetPageInterface() const { return page; }
    UiItem* GetTile(uint32_t index) const; // 0 to 11, or null
    UiItem* GetSelectedTile() const { return selectedTile; }
    UiItem* GetPreview() const { return previewItem; }
    UiItem* GetWaitingItem() const { return waitingItem; }
    LearnHouseKit* GetKit() const { return currentActivity; }
    ObBase* GetLogicObject() const;
    void* GetVoicePrompts() const { return voicePrompts; }
    TUTREC* GetKeeper() const { return keeper; }
    const UtStrFixed<256>& GetUserName() const { return userName; }

  private:
    UiItem* FindItem(const char* name) const;
    void RestartVoicePrompts();
    void StopVoicePrompts();
    void ShowTileFrames(bool on);
    void ClearPage();
    bool HandleClick(UiItem* item);
    void ClickPreview();
    void ReturnKitProgress(bool quest);
    void SetPresentEarned();

    // Fields in the order of the house's record.
    ObRef logicObject;
    UtString resourcePrefix;
    bool busy = false;
    bool finished = false;
    bool forceQuit = false;
    bool shiftComplete = false;
    TUTREC* keeper = nullptr;
    uint32_t currentPage = LA_KIT_FIRST;
    uint8_t kitStates[LA_KIT_COUNT] = {};
    uint32_t lastPage = LA_KIT_FIRST;
    uint32_t currentKit = LA_KIT_FIRST;
    uint32_t kitsCompleted = 0;
    bool allKitsComplete = false;
    UiItem* kitIcons[LA_KIT_COUNT] = {};
    UiItem* scrollLeft = nullptr;
    UiItem* scrollRight = nullptr;
    UiItem* backButton = nullptr;
    UiItem* helpButton = nullptr;
    UiItem* previewFrame = nullptr;
    int32_t screenshotX = 0, screenshotY = 0;
    UiItem* highlightAnim = nullptr;
    UiItem* selectedAnim = nullptr;
    UiItem* waitingItem = nullptr;
    UiItem* tileFrames[LA_TILE_COUNT] = {};
    UiItem* previewItem = nullptr;
    UiInterface* page = nullptr;
    uint32_t lessonsOnPage = 0;
    uint32_t completedOnPage = 0;
    UiItem* selectedTile = nullptr;
    LearnHouseKit* currentActivity = nullptr;
    bool newKit = false;
    uint32_t helpIndex = 0;
    UiItem* disabledItem = nullptr;
    UtStrFixed<256> userName;
    // Beside the record: the voice-prompt queue the game made for the house,
    // and the tiles' items.
    void* voicePrompts = nullptr;
    UiItem* tiles[LA_TILE_COUNT] = {};
    UiItem* checkMarks[LA_TILE_COUNT] = {};
};

// The method names the house's own code and the console use.
using LearnHouse = LearningHouseActivity;

// The current learning house: null outside its area.
LearningHouseActivity* LearnHouseGetCurrent();
void LearnHouseSetCurrent(LearningHouseActivity* house);

// The area's init: the interior scene, the house as the current one with
// its screen, and the music. 0.
int32_t Init_LearningHouse(LevelInitInfo* info);

// Keys of a tile's scene object.
constexpr UtKeyId dkRMActivityName = UtDictKeyConst("dkRMActivityName");
constexpr UtKeyId dkRMActLaunchData = UtDictKeyConst("dkRMActLaunchData");
constexpr UtKeyId dkRMLaunchPack = UtDictKeyConst("dkRMLaunchPack");
constexpr UtKeyId dkRMLaunchPacket = UtDictKeyConst("dkRMLaunchPacket");
constexpr UtKeyId dkRMLaunchLesson = UtDictKeyConst("dkRMLaunchLesson");
constexpr UtKeyId dkRMLaunchPlatform = UtDictKeyConst("dkRMLaunchPlatform");
constexpr UtKeyId dkRMPrevImage = UtDictKeyConst("dkRMPrevImage");
constexpr UtKeyId dkRMLessonVO = UtDictKeyConst("dkRMLessonVO");
constexpr UtKeyId dkRMActVO = UtDictKeyConst("dkRMActVO");
constexpr UtKeyId dkRMPrevCompleted = UtDictKeyConst("dkRMPrevCompleted");
constexpr UtKeyId dkRMCheckID = UtDictKeyConst("dkRMCheckID");
constexpr UtKeyId dkRMRollID = UtDictKeyConst("dkRMRollID");
constexpr UtKeyId dkRolloverID = UtDictKeyConst("dkRolloverID");
