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
    // Starts the tutorial of that name: false when the child has seen it (a
    // tutorial started with markSeen is marked seen when it ends) or when the
    // area has no table of that name. Options 1 lets a click in the world end
    // the tutorial.
    bool StartTutorialByName(const char* name, bool markSeen, uint32_t options);
    // Stops the tutorial of that name when it runs.
    void StopTutorialByName(const char* name, bool markSeen = false);
    // A scene object was clicked in the world and the click was used.
    void OnObjectClicked(ObBase* object);
    // A voice-channel event.
    void OnSoundEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);
};

// The current area's manager (level scope), or null.
extern TutorialManager* CurrentTutorialManager;
// Makes the current area's manager, empty and not running.
void CreateTutorialManager();
