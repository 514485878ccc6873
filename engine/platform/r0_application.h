// What an application hands to the engine: its hooks, its application value
// and its level table.
//
// A program registers them with EngineSetApplication before WinMain. The
// engine calls the pre-initialisation hook first in EngineInit and the
// shutdown hook first in EngineShutDown, each with the addresses of the
// system state flags and of the application value; the level table goes to
// the resource manager at start-up.
#pragma once

#include "engine/platform/sn_sound_manager.h"

#include <cstdint>

class ObBase;
struct RsFormTypeInfo;

using R0ApplicationHook = void (*)(uint32_t* stateFlags, uint32_t* applicationValue);

// Handed to a level's init hook: after the level's resources are set up (on
// the loader thread with background 1, at activation with 0).
struct LevelInitInfo {
    uint16_t levelId;
    uint16_t background;
    int32_t status; // status so far
};
using LevelInitHook = int32_t (*)(LevelInitInfo* info);

// Callbacks bound to scene objects by record id or instance id: init and
// kill callbacks get the object and the frame argument (0 at a kill); a
// behaviour procedure gets the object and the frame argument and answers a
// behaviour code (ob_results.h).
using ObjectBindingCallback = void (*)(ObBase* object, int32_t argument);
using ObjectBehaviour = int32_t (*)(ObBase* object, uint32_t frameArgument);

struct ObjectBinding {
    uint32_t key;
    ObjectBindingCallback init;
    ObjectBindingCallback kill;
    uint32_t userValue;
    const ObjectBehaviour* behaviours; // zero-terminated, or null
};

struct LevelTableEntry {
    uint16_t levelId;
    LevelInitHook init;
    ObjectBinding* recordBindings; // keyed by object record id
    uint32_t recordBindingCount;
    ObjectBinding* instanceBindings; // keyed by instance id
    uint32_t instanceBindingCount;
    RsFormTypeInfo* formTypes; // the level's own form types
    uint32_t formTypeCount;
};

struct R0Application {
    R0ApplicationHook preInit;  // or null
    R0ApplicationHook shutDown; // or null
    LevelTableEntry* levels;    // sorted by the resource manager at start-up
    uint32_t levelCount;
};

// Registers the application (copied; null clears it). The application value
// starts at 0 and may be set by the pre-initialisation hook.
void EngineSetApplication(const R0Application* application);
const R0Application* EngineGetApplication();
uint32_t* EngineApplicationValue();

// --- Application services ---------------------------------------------------
//
// What the engine and the learning layer need of the game reaches them
// through this one table, so that neither references a game symbol and the
// engine and learning programs link no game library. The program registers
// its table beside its hooks; every entry it leaves null (and every entry
// before any registration) is the default, which does the least its callers
// need: records nothing, answers the absent value, a null object or 0. Tests
// install fakes the same way.

class MpPhysicsModule;
class ObDraw;
class UiInterface;
class UiItem;
class UtString;
struct UiEvent;

// Rows of the game's own record form types, handed to the engine with entry 0
// of its level table.
constexpr uint32_t R0_LEVEL_FORM_TYPE_COUNT = 6;

struct R0ApplicationServices {
    // The game shell.
    UiItem* (*ButtonRolloverHandler)(UiEvent* event); // the event's 3D button, or null
    void (*ChangeLevel)(int32_t areaId);              // -1: the previous area
    UiItem* (*CreateIconItem)(uint32_t texture, uint32_t objectResourceId, uint32_t size,
                              int32_t priority, bool centred);
    UiItem* (*CreateObjectItem)(UiInterface* ui, uint32_t resourceId, uint32_t animation, int32_t x,
                                int32_t y, int32_t priority);
    uint32_t (*DeveloperFlags)();       // the console's flag word (0x4: flying)
    SnChannelCallback GlobalInputHook;  // the sound channels' event callback
    MpPhysicsModule* (*AppPhysics)();   // the outdoor levels' toy physics module
    void (*Init_Scene)();               // sets up an interior area's scene
    RsFormTypeInfo* LevelFormTypeTable; // R0_LEVEL_FORM_TYPE_COUNT writable rows
    void (*PlayButtonUpAnim)(UiItem* item);
    void (*PlayButtonDisabledAnim)(UiItem* item);
    void (*QuestManagerNotifyEvent)(void* manager, uint32_t kindKey, uint32_t objectKey,
                                    int32_t value, int32_t extra);
    void (*QuestManagerProcessCompletedTasks)(void* manager);
    // Slot, or -1 with bit 0x8000 for all slots; colour components 0 to 1.
    void (*SetModelMaterialColor)(ObDraw* object, int32_t slot, float r, float g, float b, float a);
    void (*SetModelVertexColor)(ObDraw* object, int32_t slot, float r, float g, float b, float a);
    void (*TutorialManagerOnClick)(int32_t x, int32_t y);
    void (*TutorialManagerOnUiItemEvent)(UiItem* item);
    void (*TutorialManagerStartTutorialByName)(const UtString& name, bool flag1, bool flag2);
    void (*VoicePromptQueueStart)(void* queue);
    void (*VoicePromptQueueStop)(void* queue);
    // The Flash activities and the library house.
    uint16_t (*PreviousLevelId)();                  // the area left last, or 0xFFFF
    void (*SetArrivalMarkerName)(const char* name); // where the next area places the avatar
    void* (*AvatarVoicePromptQueue)();              // the shared voice-prompt queue, or null
    void* (*CurrentQuestManager)();                 // the area's quest manager, or null
    ObBase* (*FindMarkerObject)(const char* name);  // the area's object of the name, or null
    ObBase* (*AreaLogicObject)();                   // the logic object Init_Scene made, or null
    // The shell's behaviour procedures of the interior areas' logic objects.
    ObjectBehaviour QuestProc;
    ObjectBehaviour CursorIdleProc;
    ObjectBehaviour ConsoleKeyProc;
    ObjectBehaviour TimedEventProc;
    // The player avatar and camera.
    ObBase* (*AvatarObject)(); // the avatar's scene object, or null
    void (*AvatarPhysicsRespawn)(ObBase* object);
    int32_t (*AvatarStatusGetLevel)();
    int32_t (*AvatarStatusGetExperience)();
    int32_t (*AvatarStatusGetExperienceTarget)(); // of the player's level
    uint32_t (*GetAvatarState)();
    void (*ResetCameraSettings)(bool flag1, bool flag2);
    void (*SetAvatarState)(uint32_t state, bool flag);
    void (*UpdateAvatarHeightMapStamp)();
    // The learning house.
    bool (*QuestManagerHasCurrentQuest)();
    // A voice-prompt queue of `count` entries (sound, delay in ms), made the
    // current one; null when none is made.
    void* (*VoicePromptQueueCreate)(const uint32_t* sounds, const uint32_t* delays, int32_t count);
};

// Registers the table (copied; null entries, and a null table, take the
// defaults).
void EngineSetApplicationServices(const R0ApplicationServices* services);
// The table in force: never null, every entry set.
const R0ApplicationServices& R0AppServices();
// The defaults alone (tests).
const R0ApplicationServices& R0AppServiceDefaults();
