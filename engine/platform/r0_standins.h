// Entry points of platform parts that are not built yet, in the form their
// callers use. Each stand-in does the least its callers need; whoever builds
// the real function removes its declaration here and its body from
// r0_standins.cpp.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

// Window and message pump.
int32_t R0WindowsInit();      // 0 or -1
int32_t R0SystemBeginFrame(); // 0, or -2 when quit was requested
void R0SystemResetFrameThreshold();

constexpr int32_t R0_DISPLAY_MODE_USER = -2;
constexpr int32_t R0_DISPLAY_MODE_SYSTEM = -1;
int32_t R0GraphicsSetDisplayMode(int32_t mode); // 0 or -1

// Graphics system shutdown: render state released, system display mode back.
void R0GraphicsSystemShutDown();

// Message hooks: up to 32 functions of a code, called from the last
// registered to the first (hook codes: 1 inactive, 2 active again, 3 a bound
// child started, 4 it ended, 1000 to 1999 user messages).
using R0MessageHook = int32_t (*)(int32_t code);
int32_t R0SystemAddMessageHook(R0MessageHook hook); // 0, or -1 when 32 are registered
// 0, or -1 when a hook returned a negative value; a hook returning 1 ends
// the walk.
int32_t R0SystemCallMessageHooks(int32_t code);
void R0SystemClearMessageHooks(); // tests

// Engine managers.
class SnSound;
struct SnSoundSettings;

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
};

class EvEventManager {
public:
    static uint32_t GetMilliseconds();     // 0: the engine clock stands still
    static uint32_t GetPrevMilliseconds();
    static int32_t Init(const uint32_t* devices, uint32_t count, uint32_t applicationValue);
};

class MgMessageManager {
public:
    static int32_t Init();
};

// One turn of the engine: 0, -2 (quit from the pump), -2001 (an object quit).
int32_t EngineFrame(uint32_t applicationValue);
