// The pet: its manager and stations.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;

// Makes the current area's pet manager.
void CreatePetManager();
// The area's pet, made when there is none and create is set; null when
// there is no pet.
ObBase* GetPet(bool create);
// The pet as GetPet gives it, with its behaviour set up once; null when
// there is no pet.
ObBase* GetPetWithAI(bool create);
// Brings the pet next to the avatar, at once when instant is set (else it
// walks there): 0, or -5 when there is no pet.
int32_t PlacePetNearAvatar(bool instant, bool arg);
// The pet follows the avatar again.
void PetFollowAvatar();
// The avatar kicks the ball of the ball play when it faces it, else turns
// toward it.
void TryKickBall();

// Keys of the pet (u32 values).
namespace ChPetKeys {
// 0 sitting, 1 following the avatar, 2 ball play, 3 eating, 6 standing idle.
constexpr UtKeyId dkPetMode = UtDictKeyConst("dkPetMode");
// The ball play's step: 0 waiting for the kick, 1 turning to the ball,
// 2 chasing it, 3 bringing it back, 4 ended.
constexpr UtKeyId dkPetBallState = UtDictKeyConst("dkPetBallState");
} // namespace ChPetKeys
constexpr uint32_t CH_PET_MODE_BALL_PLAY = 2;
// The pet stays where it is.
void PetStay();
// The pet sits and turns to face the avatar (its pose for a photo).
void PetSitFacingAvatar();
