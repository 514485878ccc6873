// The in-world interface of an outdoor area: the heads-up screen with its
// buttons, the map and photo-camera screens, the interface's modes, the click
// registry of the scene objects the child may click in the world, the world
// procedure that highlights, sounds and fires them, and the game's
// sound-channel hook.
#pragma once

#include "engine/graphics/ui_interface.h"

#include <cstdint>
#include <list>

class CBackpack;
class ObBase;
class UiItem;

// What a click on a registered object does; true tells the tutorials that
// the click was used.
using ClickCallback = bool (*)();

// Resources of the interface and the items it addresses.
constexpr uint32_t MAIN_INTERFACE_HUD_ID = 0x81F00007;
constexpr uint32_t MAIN_INTERFACE_HUD_EXTRA = 32;
constexpr uint32_t MAIN_INTERFACE_PHOTO_ID = 0x81F00002;
constexpr uint32_t MAIN_INTERFACE_PHOTO_EXTRA = 2;
constexpr uint32_t MAIN_INTERFACE_MAP_ID = 0x21F00001;
constexpr uint32_t MAIN_INTERFACE_MAP_EXTRA = 0;
constexpr uint32_t MAIN_INTERFACE_BACKPACK_ID = 0x81F00000;
constexpr int32_t MAIN_INTERFACE_ITEM_A = 0x82000002;
constexpr int32_t MAIN_INTERFACE_ITEM_B = 0x82000003;
constexpr int32_t MAIN_INTERFACE_ITEM_C = 0x82000001;
constexpr int32_t MAIN_INTERFACE_ITEM_D = 0x82000004;
// The text item of the countdown screen that shows the number left to catch.
constexpr int32_t MAIN_INTERFACE_COUNTER_ITEM = 0x82100001;
// The modes with actions.
constexpr uint32_t MAIN_INTERFACE_MODE_WORLD = 0;
constexpr uint32_t MAIN_INTERFACE_MODE_MAP = 1;
constexpr uint32_t MAIN_INTERFACE_MODE_BUILDING = 3;
constexpr uint32_t MAIN_INTERFACE_MODE_GIFT = 4;
// How far along the mouse ray registered objects are picked.
constexpr float MAIN_INTERFACE_PICK_LIMIT = 2000.0f;
// The rollover sound waits this long after the mouse last moved.
constexpr uint32_t MAIN_INTERFACE_ROLLOVER_DELAY_MS = 750;
// The other sound groups' volume while a voice line plays.
constexpr float MAIN_INTERFACE_DUCK_VOLUME = 0.25f;

// One registered object.
struct ClickEntry {
    int32_t objectId = 0;
    float reach = 0.0f; // how far the avatar may be from the selection point
    ClickCallback callback = nullptr;
};

// The click registry's entry of the object: its callback and reach. False
// when the object is not registered with the current interface (nothing
// written).
bool FindClickObject(int32_t objectId, ClickCallback* callback, float* reach);
// Takes the object out of the current interface's click registry.
void RemoveClickObject(int32_t objectId);
// Runs a click callback on behalf of the avatar's walk: the object the walk
// went to (the avatar's dkWalkDestObj) is the picked object while it runs.
void ExecuteClickProc(ClickCallback callback);

// Every frame of an outdoor area: highlights, sounds and fires the registered
// objects under the mouse. 1199 once quitting was asked for, else 1101.
int32_t MainInterfaceWorldProc(ObBase* object, uint32_t frameArgument);

// The game's event callback of every sound channel (an SnChannelCallback):
// events 1 playing, 8 and 16 ended, 32 attached. Ducks the other sound
// groups while the voice channel plays and passes its events on.
int32_t SoundChannelEventHook(uint32_t event, uint32_t soundId, uint16_t channelId, void* userData,
                              uint32_t value);
// True while the in-world interface's heads-up screen is in a render channel.
bool MainInterfaceShown();
// Shows or hides the in-world interface (ShowInterface).
void ShowMainInterface(bool show);
// True while a modal screen owns the mouse: a dialog box or a list box has
// its screen in the dialogs' render channel.
bool MainInterfaceModalScreenShown();
// Lowers the number the countdown screen's counter item shows by one while
// that screen is shown; a number of 0, or a text that is no number, stays.
void MainInterfaceCountDown();
// True while the in-world interface shows its photo-camera screen.
bool MainInterfacePhotoModeOn();

// The in-world interface of an outdoor area. A screen or item missing from
// the area's archives is null, and every operation that uses it does
// nothing with it. Destroying the interface removes and deletes its screens
// and its backpack; at an area change the level heap takes them instead.
class BrvMainInterface : public UiEventListener {
  public:
    // Sets the backpack panel and the heads-up screen up; mode 0, an empty
    // registry.
    BrvMainInterface();
    ~BrvMainInterface() override;
    BrvMainInterface(const BrvMainInterface&) = delete;
    BrvMainInterface& operator=(const BrvMainInterface&) = delete;

    // The heads-up, map and photo screens' events.
    void HandleEvent(UiEvent* event) override;
    void Update() override {}

    // Shows (unless in building mode) or hides the heads-up screen and the
    // countdown screen; the flag has no effect.
    void ShowInterface(bool show, bool flag);
    // Shows the first panel, the heads-up screen, while its item C is shown
    // (the map mode hides it).
    void ShowFirstPanel();
    // Leaves the current mode and enters the new one (any value is kept;
    // 0, 1, 3 and 4 have actions).
    void SetMode(uint32_t newMode);
    uint32_t GetMode() const { return mode; }
    // Mode 0, the area's camera, the follow camera reset, avatar state 1.
    void CloseMap();
    void StartPhotoMode(UiItem* button);
    void ClosePhotoMode();
    // The map's destinations beyond the player's level become unusable.
    void LockMapDestinations();

    // Registers the live drawable object with its callback and reach (newest
    // first): 1, or 0 when it is registered already (nothing changed) or no
    // such object.
    int32_t AddClickObject(int32_t objectId, ClickCallback callback, float reach);
    // Takes the entry out: the object (when alive) loses its highlight and
    // its dkIgnoreMouseOverHighlight; a picked object is forgotten.
    void RemoveClickObject(int32_t objectId);
    // The entry of the object, or null.
    const ClickEntry* FindClickEntry(int32_t objectId) const;
    const std::list<ClickEntry>& ClickRegistry() const { return clickRegistry; }

    // The backpack's closed callback.
    static void OnBackpackClosed();

    // Fields, in their order.
    uint32_t mode = MAIN_INTERFACE_MODE_WORLD;
    UiInterface* hud = nullptr;
    UiInterface* photoScreen = nullptr;
    UiInterface* mapScreen = nullptr;
    // Made, deleted and cleared by the catch tasks.
    UiInterface* countdownScreen = nullptr;
    std::list<ClickEntry> clickRegistry;
    bool quitRequested = false;
    bool hiddenForInput = false;
    UiItem* itemA = nullptr;
    UiItem* itemB = nullptr;
    UiItem* itemC = nullptr;
    uint32_t shutterSound = 0;
    bool rolloverOn = true;

  private:
    // The world procedure's walk of the registry.
    friend int32_t MainInterfaceWorldProc(ObBase*, uint32_t);
    CBackpack* backpack = nullptr;
};
// The area's in-world interface (level scope), or null.
extern BrvMainInterface* CurrentMainInterface;
// Makes the outdoor area's in-world interface with its engagement interface,
// has the player status refresh itself and forgets the picked object.
void CreateMainInterface();

// Run state of the in-world interface, cleared at start-up: the sounds
// playing on the channels reporting to the sound-channel hook, the pick of
// an in-reach registry object, the duck switch and the duck volume.
extern uint16_t MainInterfaceSoundsPlaying;
extern bool MainInterfaceRegistryPick;
extern bool MainInterfaceDuckSwitch;
extern float MainInterfaceDuckVolume;
void MainInterfaceResetRunState();
