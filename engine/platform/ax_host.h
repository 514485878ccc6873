// Hosting of Flash movies and the media player in child windows of the
// program's window.
//
// AxHostInit starts the control container once, before any host is created.
// A create function makes a host record: a host window holding the control,
// and an event sink that turns the control's events into calls of one
// program callback. A host window that cannot be created leaves a record
// without a control; every later call on it does nothing (and returns 0), and
// destroying it only frees the record. All calls are for the main thread;
// events arrive through the message pump (HostControlPumpEvents).
//
// Without a parent window a host goes under the program's content window.
#pragma once

#include <cstdint>

class AxEventSink;

// The host record handed out by the create functions.
struct AxHostRecord {
    uint64_t hostWindow; // the container window holding the control, 0 when none
    AxEventSink* sink;
};

// The media-player host: the host record, then the kept volume.
struct AxMediaHostRecord : AxHostRecord {
    int32_t volume; // 0 to 255
    int32_t spare;
};

// Cookie of a sink that is not connected.
constexpr uint32_t AX_SINK_NOT_CONNECTED = 0xFEFEFEFE;

// Flash callback codes and their values:
//   AX_FLASH_PROGRESS, AX_FLASH_LOADED  const int32_t* percent (loaded follows
//                                       progress when the percent is 100)
//   AX_FLASH_REQUEST                    const char16_t* request; answer it with
//                                       AxFlashSetReturnValue before returning
//   AX_FLASH_QUIT                       const char16_t* command ("quit")
enum : int32_t {
    AX_FLASH_PROGRESS = 0,
    AX_FLASH_LOADED = 1,
    AX_FLASH_REQUEST = 2,
    AX_FLASH_QUIT = 4,
};
// The callback's result is not used.
using AxFlashCallback = int32_t (*)(AxHostRecord* host, int32_t code, const void* value,
                                    void* context);

// Media callback codes: play states, and the player's pointer and key events
// (codes 0, 1, 8, 9, 10 with (a << 16) | b of their two 32-bit arguments, code
// 2 with a 16-bit value).
enum : int32_t {
    AX_MEDIA_ENDED = 4,
    AX_MEDIA_STOPPED = 5,
    AX_MEDIA_PAUSED = 6,
    AX_MEDIA_PLAYING = 7,
};
using AxMediaCallback = int32_t (*)(AxMediaHostRecord* host, int32_t code, int32_t value,
                                    void* context);

// Starts the container (critical errors fail without system boxes). 0.
int32_t AxHostInit();

// Host window operations shared by both kinds of host; nothing for a null
// record or one without a host window. Move places the window over left, top
// to right, bottom inclusive (as the create functions size it) and repaints
// it.
int32_t AxHostShowWindow(AxHostRecord* host);
int32_t AxHostHideWindow(AxHostRecord* host);
int32_t AxHostMoveWindow(AxHostRecord* host, int32_t left, int32_t top, int32_t right,
                         int32_t bottom);

// Flash hosts. The window covers left + x, top + y to right + x, bottom + y
// inclusive; the movie path is 8-bit ANSI text (null: no movie). Null only
// when memory runs out.
AxHostRecord* AxFlashCreate(uint64_t parent, int32_t x, int32_t y, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, const char* moviePath);
int32_t AxFlashDestroy(AxHostRecord* host);
// The interface layer's release of a Flash host: the same steps as destroy.
int32_t AxFlashRelease(AxHostRecord* host);
int32_t AxFlashSetCallback(AxHostRecord* host, AxFlashCallback callback, void* context);
int32_t AxFlashStop(AxHostRecord* host);
int32_t AxFlashCallFunction(AxHostRecord* host, const char16_t* request);
int32_t AxFlashSetReturnValue(AxHostRecord* host, const char16_t* text);

// Media-player hosts; the URL is UTF-16 (null: none). The volume starts at
// 255.
AxMediaHostRecord* AxMediaPlayerCreate(uint64_t parent, int32_t x, int32_t y, int32_t left,
                                       int32_t top, int32_t right, int32_t bottom,
                                       const char16_t* url);
int32_t AxMediaPlayerDestroy(AxMediaHostRecord* host);
int32_t AxMediaPlayerSetCallback(AxMediaHostRecord* host, AxMediaCallback callback, void* context);
int32_t AxMediaPlayerPlay(AxMediaHostRecord* host);
int32_t AxMediaPlayerPause(AxMediaHostRecord* host);
int32_t AxMediaPlayerStop(AxMediaHostRecord* host);
int32_t AxMediaPlayerSetURL(AxMediaHostRecord* host, const char16_t* url);
// Keeps the volume clamped to 0..255 and gives the player volume x 100 / 255.
int32_t AxMediaPlayerSetVolume(AxMediaHostRecord* host, int32_t volume);
