// The house objects and the creations they carry.
#pragma once

#include <cstdint>

class ObBase;
class UtString;

// Registers a placed house object (a decoration) with the house.
void RegisterHouseObject(ObBase* object);
// The sound of the creation record the object carries in dkCraftData: its
// sound id (-1 none) and its sound file name (empty none). False when the
// object carries no creation.
bool GetCraftSound(ObBase* object, uint32_t* soundId, UtString* fileName);
// Makes sure the child's "Drawings" folder exists and makes it the current
// directory of location 0x40000000 (and of the user location).
void SetUpCraftFolder();
