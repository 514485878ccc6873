// The pet: its manager and stations.
#pragma once

#include <cstdint>

class ObBase;

// Makes the current area's pet manager.
void CreatePetManager();
// The area's pet, made when there is none and create is set; null when
// there is no pet.
ObBase* GetPet(bool create);
// Brings the pet next to the avatar, at once when instant is set (else it
// walks there): 0, or -5 when there is no pet.
int32_t PlacePetNearAvatar(bool instant, bool arg);
// The pet follows the avatar again.
void PetFollowAvatar();
