// 3D buttons: the items of the screens that play their own animations and
// sounds.
//
// A button is an interface item whose scene object is an animated object
// with the animations "Up", "Down", "Highlight", "Disabled" and "Flash"
// ("Still" stands in for a missing "Up" or "Disabled"). Items whose object
// is not animated play nothing. The button state (the pressed item, the last
// item, the rollover-armed flag) is declared with the object behaviours and
// lasts for the run.
#pragma once

#include <cstdint>

class UiItem;
struct UiEvent;

// The delay between the mouse's last move over an item and its rollover
// sound, and the rollover time of a sound spent until the mouse leaves.
constexpr uint32_t BUTTON_ROLLOVER_DELAY_MS = 750;
constexpr uint32_t BUTTON_ROLLOVER_SPENT = 0xFFFFFFFF;
// The sound channel of voice lines and rollover sounds.
constexpr uint16_t BUTTON_VOICE_CHANNEL = 1;
// How the first-click line of a button is queued as a timed event.
constexpr uint16_t BUTTON_LINE_PRIORITY = 70;
constexpr uint32_t BUTTON_LINE_FLAGS = 3;

// The shared first step of every screen's event handler: plays the 3D
// button's animations and sounds for the event and answers the item clicked
// (pressed and released on the same item), else null. Only item events
// (kind 1) are looked at.
//  - Leave: the item's rollover stops, a clickable item shows "Up", the
//    pressed and last items are forgotten and rollover is armed.
//  - Enter and over: the rollover sound is served (750 ms after the mouse
//    last moved, only while channel 1 is free and rollover is armed, once
//    while the mouse stays); a held button presses the item ("Down"); with
//    no pressed item the item shows "Highlight"; the release on the pressed
//    item completes the click.
//  - A completed click: its first-click line (dkSoundID spoken by dkNPC) is
//    queued once per child and button, the item shows "Up", the tutorial
//    manager is told, the voice-over line stops and dkMouseUpSoundID plays.
UiItem* ButtonRolloverHandler(UiEvent* event);

// Each starts the animation from its start at speed 1.0, once.
// "Up", else "Still".
void PlayButtonUpAnim(UiItem* item);
void PlayButtonDownAnim(UiItem* item);
void PlayButtonHighlightAnim(UiItem* item);
// "Disabled", else "Still".
void PlayButtonDisabledAnim(UiItem* item);
// "Flash" with the loop count (loops after the first pass).
void PlayButtonFlashAnim(UiItem* item, uint16_t loops);
// The key id of the current animation of the item's object; -1 when the
// item has no animated object or it plays nothing.
int32_t GetButtonAnimKey(UiItem* item);

// Start values of the button state: no pressed or last item, rollover not
// armed, no voice-over skip.
void ButtonsResetRunState();
