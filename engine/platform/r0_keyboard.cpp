/*
 * Samples a fixed list of keys into a 256-entry table and keeps the table of the poll before, so
 * that presses and releases come from comparing the two. R0KeyboardInit must run first, since
 * polling and the key queries give nothing while the state is 0. The state is 2 while the program
 * is active and 1 while it is not. An optional hook, installed by init and removed by shutdown,
 * blocks the task-switching keys.
 */
#include "engine/platform/r0_input.h"

#include <cstring>

#include "engine/host/host_input.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_system.h"
#include "engine/util/ut_debug.h"

// F1 to F12, 1 to 9, 0, the punctuation keys, the letters, the editing and
// arrow keys, the lock and modifier keys, and the numeric pad.
const uint8_t R0KeyboardPolledKeys[R0_KEYBOARD_POLLED_KEYS] = {
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, '1',  '2',  '3',
    '4',  '5',  '6',  '7',  '8',  '9',  '0',  192,  189,  187,  219,  221,  220,  186,  222,
    188,  190,  191,  'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  'A',  'S',
    'D',  'F',  'G',  'H',  'J',  'K',  'L',  'Z',  'X',  'C',  'V',  'B',  'N',  'M',  0x20,
    0x08, 0x1B, 0x09, 0x0D, 0x2D, 0x2E, 0x24, 0x23, 0x21, 0x22, 0x26, 0x25, 0x27, 0x28, 0x14,
    0xA0, 0xA1, 0xA4, 0xA5, 0xA2, 0xA3, 0x5B, 0x5C, 0x91, 0x13, 0x90, 0x6A, 0x6F, 0x6D, 0x6B,
    0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x60, 0x6E,
};

namespace {
struct Keyboard {
    int32_t state;
    HostKeyboardHook hook;
    uint8_t current[256];
    uint8_t previous[256];
};
Keyboard g_keyboard;

bool Active() {
    return (R0SystemGetState()->flags & R0_STATE_ACTIVE) != 0;
}

bool Down(uint32_t key) {
    return (HostKeyGetAsyncState(key) & 0x8000) != 0;
}

// Swallows the task-switching keys while the program is active.
bool HookProc(const HostKeyEvent& event, void*) {
    // The active check is made on every event, so the keys work normally again as soon as the
    // program loses activity, though the hook stays installed.
    if (!R0ConfigHas(R0_CONFIG_DISABLE_TASK_KEYS) || !Active())
        return false;
    switch (event.virtualKey) {
    case R0_VK_ESCAPE:
        return Down(R0_VK_CONTROL) || event.altDown;
    case R0_VK_TAB:
        return event.altDown;
    case R0_VK_LWIN:
    case R0_VK_RWIN:
    case R0_VK_LMENU:
    case R0_VK_RMENU:
        return true;
    default:
        return false;
    }
}

// Bit 0x80 marks a key as down. The mask keeps the index within the 256 entries: 0x170 reads entry
// 0x70.
bool Is(uint32_t key, const uint8_t* table) {
    return g_keyboard.state != 0 && (table[key & 0xFF] & 0x80) != 0;
}
} // namespace

int32_t R0KeyboardInit(uint32_t) {
    if (g_keyboard.state != 0)
        return 0;
    g_keyboard = Keyboard{};
    if (R0ConfigHas(R0_CONFIG_DISABLE_TASK_KEYS)) {
        g_keyboard.hook = HostKeyboardHookInstall(HookProc, nullptr);
        // A missing hook is not fatal: the keyboard still works and only the task keys stay
        // enabled.
        if (g_keyboard.hook == 0)
            UtDebugPrint("WARNING: R0KeyboardInit - Failed to disable task keys.\n");
    }
    g_keyboard.state = Active() ? 2 : 1;
    return 0;
}

int32_t R0KeyboardPoll(uint32_t) {
    if (g_keyboard.state == 0)
        return 0;
    // The copy must come before sampling, or both tables would match and no press or release would
    // ever show.
    std::memcpy(g_keyboard.previous, g_keyboard.current, sizeof g_keyboard.current);
    g_keyboard.state = Active() ? 2 : 1;
    if (g_keyboard.state == 2) {
        // Only the high byte is kept, which moves the down bit from 0x8000 to 0x80: 0x8001 is
        // stored as 0x80. Keys outside the list stay 0, apart from the Enter copy below.
        for (uint8_t key : R0KeyboardPolledKeys)
            g_keyboard.current[key] = uint8_t(uint16_t(HostKeyGetAsyncState(key)) >> 8);
        g_keyboard.current[R0_VK_ENTER_COPY] = g_keyboard.current[R0_VK_RETURN];
    } else {
        // Clearing only the current table makes keys that were down count as released for one
        // poll, so none stays stuck when the program loses activity.
        std::memset(g_keyboard.current, 0, sizeof g_keyboard.current);
    }
    return 0;
}

int32_t R0KeyboardShutdown() {
    if (g_keyboard.state == 0)
        return 0;
    if (g_keyboard.hook != 0)
        HostKeyboardHookRemove(g_keyboard.hook);
    g_keyboard.hook = 0;
    g_keyboard.state = 0;
    return 0;
}

int32_t R0KeyboardGetState() {
    return g_keyboard.state;
}
int32_t R0KeyboardKeyDown(uint32_t key) {
    return Is(key, g_keyboard.current) ? 1 : 0;
}

int32_t R0KeyboardKeyPressed(uint32_t key) {
    return Is(key, g_keyboard.current) && !Is(key, g_keyboard.previous) ? 1 : 0;
}

int32_t R0KeyboardKeyReleased(uint32_t key) {
    return !Is(key, g_keyboard.current) && Is(key, g_keyboard.previous) ? 1 : 0;
}

int32_t R0KeyboardKeyHeld(uint32_t key) {
    return Is(key, g_keyboard.current) && Is(key, g_keyboard.previous) ? 1 : 0;
}
