// The headless window service's test side: windows of other processes,
// the device contexts' colours and the contexts over pixels the headless
// render device hands out, delayed and sent messages, the display's settings
// and logs, failure injection and the reset.
#pragma once

#include "engine/host/host_window.h"

bool HostWindowExists(HostWindow window);
// A top-level window of another process, for tests (the first instance of
// a program, another program in front).
HostWindow HostWindowAddForeign(uint32_t processId, const char* className, const char* title,
                                const HostRect& rect);
HostDc HostWindowGetDc(HostWindow window);    // 0 for an unknown window
uint32_t HostDcGetTextColor(HostDc dc);       // HOST_CLR_INVALID when unknown
uint32_t HostDcGetBackgroundColor(HostDc dc); // HOST_CLR_INVALID when unknown
// A context over pixels in memory (a render surface's while it hands one
// out), black on white: 0 for no pixels or a depth other than 16 or 32 bits.
struct HostDcPixels {
    void* bits;
    uint32_t width;
    uint32_t height;
    int32_t pitch; // bytes from one row to the next
    uint32_t bitsPerPixel;
    uint32_t greenBits = 5; // 16 bits a pixel: 6 for 5-6-5 pixels, else 5-5-5
};
HostDc HostDcCreateOverPixels(const HostDcPixels& pixels);
// The pixels of such a context (no bits for a memory context); false for
// another context.
bool HostDcGetPixels(HostDc dc, HostDcPixels* pixels);
// Deletes such a context; false for another context.
bool HostDcDelete(HostDc dc);
// Queues it to become available once the clock has moved on by the delay.
bool HostWindowPostDelayed(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam,
                           uint64_t delayMicroseconds);
size_t HostWindowPendingMessages();
const HostVector<HostScreenMode>& HostDisplayChangeLog();
// Test controls.
void HostDisplaySetCurrent(const HostScreenMode& mode); // also the stored mode
void HostDisplayFail(bool failGet, bool failChange);
// Replaces the list of display settings (by default 640 x 480, 800 x 600 and
// 1024 x 768, each at 16 and 32 bits, each at 60 and 75 Hz, in that order).
void HostDisplaySetSettings(const HostVector<HostScreenMode>& settings);
// Refuses the mode (all four values) in test changes and in full-screen
// changes, each as asked; both false takes it again.
void HostDisplayRefuseMode(const HostScreenMode& mode, bool test, bool change);
// The modes test changes were asked for, oldest first.
const HostVector<HostScreenMode>& HostDisplayTestLog();
// Keyboard input to the focus window: each UTF-16 unit as HOST_WM_CHAR, a
// key as HOST_WM_KEYDOWN. False when no window has the focus.
bool HostWindowType(const char16_t* text);
bool HostWindowPressKey(uint32_t virtualKey);
// An edit window's text as stored and as shown (masked with '*' in a
// password window); empty for any other window.
std::u16string HostEditGetText(HostWindow window);
std::u16string HostEditGetShownText(HostWindow window);
uint64_t HostEditGetFont(HostWindow window);      // 0: the system font
uint64_t HostEditGetLastBrush(HostWindow window); // the parent's last answer to a colour request
size_t HostLocalLiveCount();                      // buffers not freed
void HostWindowFailClasses(int32_t count);        // the next registrations fail
void HostWindowFailWindows(int32_t count);        // the next creations fail
// Forgets every window, class and message, the display back to 1024 x 768,
// 32 bits, 60 Hz, no failures.
void HostWindowReset();
