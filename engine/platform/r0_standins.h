// Entry points of platform parts that are not built yet, in the form their
// callers use. Each stand-in does the least its callers need; whoever builds
// the real function removes its declaration here and its body from
// r0_standins.cpp.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

#include "engine/platform/r0_window.h"

// Graphics system shutdown: render state released, system display mode back.
void R0GraphicsSystemShutDown();

// Engine managers.
class SnSound;
struct SnSoundSettings;
class ObBase;
class UiInterface;
class UtDict;
struct R0Texture;

class RsResourceManager {
public:
    // Sounds and their settings: no records exist yet (-3008).
    static int32_t CreateSound(uint32_t soundId, SnSound** out);
    static int32_t ReleaseSound(SnSound* sound); // deletes the sound
    static int32_t GetSoundSettings(uint32_t settingsId, SnSoundSettings* out);
    static int32_t Init(LevelTableEntry* levels, uint32_t count, uint32_t applicationValue);
    static int32_t SortLookupTables();
    static int32_t LoadGlobalResources(const char* archive);
    static uint16_t GetStartLevel(); // 0xFFFF when none
    static int32_t LoadLevel(uint16_t levelId, void (*completion)(int32_t));
    static void ShutDown();
    // 0 no worker, 3003 still loading, 3004 the worker has ended.
    static int32_t PollLoader();
    // Activates the loaded level: no level records exist yet (-3009).
    static int32_t ActivateLevel(uint16_t levelId);
    // Script services (rs_standins.cpp); no records exist yet, so lookups
    // find nothing and creations give null.
    static int32_t LoadDictCleared(uint32_t resourceId, UtDict* dict); // -3008
    static ObBase* GetObject(int32_t instanceId);
    static ObBase* GetWorldObject();
    static ObBase* CreateObject(uint32_t resourceId);
    static R0Texture* CreateTexture(uint32_t resourceId);
    static uint32_t GetResourceID(uint32_t nameKey); // 0xFFFFFFFF when none
    static UiInterface* CreateUiInterface(uint32_t resourceId, int32_t channel);
};

class MgMessageManager {
public:
    static int32_t Init();
    static int32_t Update();     // -4 without a destination map
    static void DestroyLevel();
};
