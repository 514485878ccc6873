// What an application hands to the engine: its hooks, its application value
// and its level table.
//
// A program registers them with EngineSetApplication before WinMain. The
// engine calls the pre-initialisation hook first in EngineInit and the
// shutdown hook first in EngineShutDown, each with the addresses of the
// system state flags and of the application value; the level table goes to
// the resource manager at start-up.
#pragma once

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

// Callbacks bound to scene objects by record id or instance id.
using ObjectBindingCallback = int32_t (*)(ObBase* object);
using ObjectBehaviour = int32_t (*)(ObBase* object);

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
