// Message hooks and the frame threshold.
#include "engine/platform/r0_result.h"
#include "engine/platform/r0_window.h"

namespace {
constexpr int32_t kMaxHooks = 32;
R0MessageHook g_hooks[kMaxHooks];
int32_t g_hookCount = 0;

// One tick is 1000 / 120 ms, the same unit the pump divides by.
constexpr float kMillisecondsPerTick = 8.333333f;
float g_threshold = 1.0f;
} // namespace

int32_t R0SystemAddMessageHook(R0MessageHook hook) {
    if (g_hookCount >= kMaxHooks)
        return R0_ERR_FAILED;
    g_hooks[g_hookCount++] = hook;
    return 0;
}

// The newest hook runs first. A negative result stops the chain as a failure, 1 stops it as
// success, and other results pass the code on to the next older hook.
int32_t R0SystemCallMessageHooks(int32_t code) {
    for (int32_t i = g_hookCount - 1; i >= 0; --i) {
        const int32_t result = g_hooks[i] != nullptr ? g_hooks[i](code) : 0;
        if (result < 0)
            return R0_ERR_FAILED;
        if (result == 1)
            return 0;
    }
    return 0;
}

// Old entries stay in the table but are out of reach, since calls start from the count.
void R0SystemClearMessageHooks() {
    g_hookCount = 0;
}

void R0SystemSetFrameThreshold(uint32_t milliseconds) {
    // 16 ms gives about 1.92 ticks; 5 ms gives 0.6, which is raised to 1.
    const float ticks = float(milliseconds) / kMillisecondsPerTick;
    // Below one tick a longer frame time would give a shorter wait.
    g_threshold = ticks > 1.0f ? ticks : 1.0f;
}

void R0SystemResetFrameThreshold() {
    g_threshold = 1.0f;
}
float R0SystemGetFrameThreshold() {
    return g_threshold;
}
