/*
 * Holds the single definition of the walk-over id list that the header declares extern.
 */
#include "game/characters/ch_behaviour.h"

ChWalkOverList gNPCWalkOverObjectList;
