// The avatar's state machine.
#pragma once

#include <cstdint>

// Moves the avatar to the state (force: again when it is in it already):
// whether the state changed.
bool SetAvatarState(uint32_t newState, bool force);

class ObBase;
// The avatar's sub-state (0 none).
uint32_t GetAvatarSubState(ObBase* object);
// Plays the avatar's reaction (the reward animation, or one of its own).
int32_t PlayAvatarReaction(ObBase* object);
