// 3D buttons: the items of the screens that play their own animations and
// sounds.
#pragma once

class UiItem;
struct UiEvent;

// The shared first step of every screen's event handler: plays the 3D
// button's animations and sounds for the event and answers the item clicked
// (pressed and released on the same item), else null.
UiItem* ButtonRolloverHandler(UiEvent* event);
// Plays the button's "Up" animation, else its "Still" one.
void PlayButtonUpAnim(UiItem* item);
// Plays the button's "Disabled" animation, else its "Still" one.
void PlayButtonDisabledAnim(UiItem* item);
