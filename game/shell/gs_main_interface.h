// The in-world interface.
#pragma once

#include <cstdint>

class ObBase;
class UiInterface;

// What a click on a registered object does; true tells the tutorials that
// the click was used.
using ClickCallback = bool (*)();
// The click registry's entry of the object: its callback and reach (how
// far the avatar may be for a click to count). False when the object is not
// registered (nothing written).
bool FindClickObject(int32_t objectId, ClickCallback* callback, float* reach);
// Takes the object out of the click registry.
void RemoveClickObject(int32_t objectId);
// Runs a click callback on behalf of the avatar's walk: the object the walk
// went to (the avatar's dkWalkDestObj) is the picked object while it runs.
void ExecuteClickProc(ClickCallback callback);

int32_t MainInterfaceWorldProc(ObBase* object, uint32_t frameArgument);

// The game's event callback of every sound channel (an SnChannelCallback):
// events 1 playing, 8 and 16 ended, 32 attached.
int32_t SoundChannelEventHook(uint32_t event, uint32_t soundId, uint16_t channelId, void* userData,
                              uint32_t value);
// True while the in-world interface is shown.
bool MainInterfaceShown();
// Shows or hides the in-world interface.
void ShowMainInterface(bool show);
// True while a modal screen owns the mouse.
bool MainInterfaceModalScreenShown();
// Lowers the number of the interface's counter item by one while it is
// shown.
void MainInterfaceCountDown();
// True while the in-world interface shows its photo-camera screen.
bool MainInterfacePhotoModeOn();

// The in-world interface of an outdoor area.
class BrvMainInterface {
  public:
    // Shows (unless in building mode) or hides the heads-up screen and the
    // countdown screen; the flag has no effect.
    void ShowInterface(bool show, bool flag);
    // Shows the first panel when its item is shown.
    void ShowFirstPanel();
    // Registers the live drawable object with its callback and reach: 1, or
    // 0 when it is registered already (nothing changed) or no such object.
    int32_t AddClickObject(int32_t objectId, ClickCallback callback, float reach);

    uint32_t mode = 0;                // 0 world, 1 map, 3 building, 4 gift backpack
    UiInterface* mapScreen = nullptr; // while the mode is 1
    bool quitRequested = false;       // the world procedure ends the program
};
// The area's in-world interface (level scope), or null.
extern BrvMainInterface* CurrentMainInterface;
// Makes the outdoor area's in-world interface with its engagement interface.
void CreateMainInterface();

// Run state of the in-world interface, cleared at start-up: the sounds
// playing on the channels reporting to the sound-channel hook, the pick of
// an in-reach registry object and the duck switch.
extern uint16_t MainInterfaceSoundsPlaying;
extern bool MainInterfaceRegistryPick;
extern bool MainInterfaceDuckSwitch;
void MainInterfaceResetRunState();
