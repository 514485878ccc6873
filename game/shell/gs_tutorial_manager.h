// The tutorial manager: runs the scripted lessons of an area.
#pragma once

#include <cstdint>

class ObBase;
class UiItem;

class TutorialManager {
  public:
    // A tutorial runs (set when one starts, cleared when the list empties).
    bool IsRunning() const;
    // A 3D button of a screen was clicked.
    void OnItemClicked(UiItem* item);
    // Starts the tutorial of that name with the tutorials' two start flags.
    bool StartTutorialByName(const char* name, bool flagA, bool flagB);
    // Stops the tutorial of that name when it runs.
    void StopTutorialByName(const char* name);
    // A scene object was clicked in the world and the click was used.
    void OnObjectClicked(ObBase* object);
    // A voice-channel event.
    void OnSoundEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);
};

// The current area's manager (level scope), or null.
extern TutorialManager* CurrentTutorialManager;
// Makes the current area's manager, empty and not running.
void CreateTutorialManager();
