#include "engine/platform/r0_standins.h"

#include "engine/host/host_control.h"
#include "engine/host/host_process.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/sn_sound.h"
#include "engine/render/pr_state.h"

int32_t R0WindowsInit() {
    R0SystemSaveSettings();
    R0SystemState* state = R0SystemGetState();
    state->mainWindow = 1;
    state->contentWindow = 1;
    PR_State.window.active = 1;
    return 0;
}

int32_t R0SystemBeginFrame() {
    R0SystemState* state = R0SystemGetState();
    state->flags &= ~R0_STATE_ACTIVATION_CHANGED;
    HostControlPumpEvents(); // the hosted controls' events come with the messages
    if (HostProcessCountFrame())
        state->flags |= R0_STATE_QUIT_REQUESTED; // the headless user closes the window
    return (state->flags & R0_STATE_QUIT_REQUESTED) ? -2 : 0;
}

int32_t R0GraphicsSetDisplayMode(int32_t) { return 0; }

void R0GraphicsSystemShutDown() { R0GraphicsSetDisplayMode(R0_DISPLAY_MODE_SYSTEM); }

int32_t RsResourceManager::SortLookupTables() { return 0; }

int32_t RsResourceManager::CreateSound(uint32_t, SnSound** out) {
    *out = nullptr;
    return -3008;
}

int32_t RsResourceManager::ReleaseSound(SnSound* sound) {
    delete sound;
    return 0;
}

int32_t RsResourceManager::GetSoundSettings(uint32_t, SnSoundSettings*) { return -3008; }

int32_t RsResourceManager::LoadLevel(uint16_t, void (*)(int32_t)) { return 0; }

int32_t RsResourceManager::ActivateLevel(uint16_t) { return -3009; }
