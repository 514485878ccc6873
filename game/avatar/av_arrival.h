// The avatar's arrival: its start point and respawn, the first frames of an
// outdoor area (a pending engagement, the session's pet and character),
// teleports, the place beside an engaged character, the idle prompts and
// face fidgets, the debug trail and the backpack's gift callback.
//
// The default spawn point and the trail log last for the whole run (static
// storage); ArrivalResetRunState puts them back with the rest of the run
// state.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

class ObBase;
class ObPosition;
class UtData;
class UtDict;
class UtString;

// ---- Start point and respawn ----

// The default spawn point: (x, 25.0, 0.0), x moving 6.0 a use and turning
// back before it would pass 24.0 either way.
constexpr float AV_SPAWN_HEIGHT = 25.0f;
constexpr float AV_SPAWN_STEP = 6.0f;
constexpr float AV_SPAWN_LIMIT = 24.0f;
// The follow camera's fog after a respawn.
constexpr float AV_RESPAWN_FOG_START = 32.0f;
constexpr float AV_RESPAWN_FOG_END = 1756.0f;

// Puts the avatar at its start point (dkStartPos facing dkStartOrientation,
// unless dkNoStartPos), or at the next default spawn point. The state key
// becomes 1 with the ready state's procedures, without any leave or enter
// action; gravity and input on; the facing levelled; the fog reset.
void RespawnAvatarAtStart(ObPosition* avatar);

// ---- The first frames of an area ----

// Behaviour procedure of the outdoor areas' logic object: at countdown 3
// the pending engagement character is placed, at 1 the avatar is made
// active and the session's pet and character restored (or the pet and the
// quest character brought and the pending engagement started); the
// countdown then stays at 0. 1101.
int32_t AvatarArrivalProc(ObBase* object, uint32_t frameArgument);

// The level set-up's countdown.
constexpr uint32_t AV_ARRIVAL_PLACE_CHARACTER = 3;
constexpr uint32_t AV_ARRIVAL_RESTORE = 1;
// No pending character.
constexpr uint32_t AV_NO_CHARACTER = 0xFFFFFFFFu;

// Run state of the arrival, put back at start-up: the countdown of the
// arrival's first frames (0), the character to engage on arrival (-1,
// none), the default spawn point, the trail log and the face fidgets.
extern uint32_t ArrivalCountdown;
extern uint32_t ArrivalPendingCharacter;
void ArrivalResetRunState();

// The session record's fields of one container (null: the root), found by
// the key id of their names: true with the value when the field holds one
// of that type, else false (out untouched).
bool ReadSessionVector(UtData& record, UtDict* container, const UtString& fieldName,
                       MpVector3D* out);
bool ReadSessionU32(UtData& record, UtDict* container, const UtString& fieldName, uint32_t* out);

// ---- Teleports ----

// The arrival sound played at the avatar after a teleport.
constexpr uint32_t AV_ARRIVAL_SOUND = 0x21A0015C;

// Moves the avatar there with the arrival effect (the follow camera put
// back behind it with recentreCamera), plays the arrival sound and brings
// the pet, at once unless petWalks.
void TeleportAvatar(MpVector3D position, MpVector3D facing, bool recentreCamera, bool petWalks);
// TeleportAvatar to the marker object's world position and facing; nothing
// without a marker.
void TeleportAvatarToMarker(ObPosition* marker, bool recentreCamera, bool petWalks);
// Puts the avatar on a free spot of the ring of the character's engagement
// distance (where it stands when there is none), facing the character
// turned by 30 degrees; with the effect and the arrival sound, or silently.
// The pet comes at once.
void PositionAvatarForEngagement(ObPosition* npc, bool withEffect);
constexpr float AV_ENGAGEMENT_TURN = 0.5236f;

// ---- Idle ----

// Starts the voice prompts that keep an idle child company.
void StartAvatarIdlePrompts();

// Behaviour procedure of states 1, 10 and 14: the face fidgets; 1101.
int32_t AvatarFaceFidgetProc(ObBase* object, uint32_t frameArgument);
// The face fidgets' times (engine milliseconds): no fidget before the
// first, the next fidget due at the second. 0 at start-up.
extern uint32_t AvatarNoFidgetBeforeTime;
extern uint32_t AvatarFaceFidgetDueTime;
constexpr uint32_t AV_FIDGET_SPACING_MS = 10000;

// ---- Trail log ----

// Records a point of the avatar's trail while the trail log is on: the
// first position, then each one more than 5 units from the last, up to 999.
void RecordAvatarTrail(ObPosition* avatar);
// Lines between the recorded points in the trail colour: their number (0
// with fewer than two points).
int32_t DrawAvatarTrail();
// Empties the trail log.
void ClearAvatarTrail();
// The trail log's count: -1 before the first point, 1000 once full.
constexpr int32_t AV_TRAIL_NONE = -1;
constexpr int32_t AV_TRAIL_FULL = 1000;
int32_t AvatarTrailCount();

// ---- Gifts ----

// The backpack's gift callback: gives the item of the slot to the engaged
// character; -3 for slot -1, -5 without an engaged character, else 0.
int32_t GiveBackpackItemToNPC(void* argument, int32_t slot);
