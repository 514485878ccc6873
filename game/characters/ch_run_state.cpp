/*
 * Keeps the debugging character's pointer; the reset only clears it and deletes no entity.
 */
#include "game/characters/ch_characters.h"

AIEntity* DebugCharacter = nullptr;

void CharactersResetRunState() {
    DebugCharacter = nullptr;
}
