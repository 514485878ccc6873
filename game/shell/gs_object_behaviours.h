// Object behaviours: the init callbacks and procedures that the level table binds to the areas'
// objects.
#pragma once

#include "engine/scene/mp_physics_module.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObPosition;
class ObSpline;
class UiItem;
class UtData;
class UtString;
struct R0Bounds;
struct RsRecord;

// The render module that tints highlighted objects (one per outdoor area,
// made by the level base).
class HighlightRenderModule : public ObRenderModule {
  public:
    bool PreRender(ObDraw* object) override;
    void PostRender(ObDraw* object) override;
};

// Keeps the colours of the object's model vertices (dkVertexColorData and
// dkVertexColorCount).
void SaveVertexColors(ObBase* object);

// The 3D button the last item event was about; null when the mouse left it.
extern UiItem* ButtonLastItem;
// The 3D button the mouse went down on, or null; whether rollover sounds may
// play (set when the mouse leaves an item).
extern UiItem* ButtonPressedItem;
extern bool ButtonRolloverArmed;
// Whether a click may stop the voice line on sound channel 1 (off at
// start).
void EnableVoiceOverSkip(bool on);
bool VoiceOverSkipEnabled();

// An AI entity for the character of a type with an AI record: loaded from
// the record, owned by the object, kept as its dkAIEntity and registered
// with the AI. Nothing for a type without one.
void AttachAIEntity(ObBase* object, int32_t argument);
// Erases the object's dkAIEntity and deletes that entity: 0, or -5 when it
// has none.
int32_t DetachAIEntity(ObBase* object);
void FishInit(ObBase* object, int32_t argument);
void JumpPadInit(ObBase* object, int32_t argument);
void NoFogObjectInit(ObBase* object, int32_t argument);
void RotatingObjectInit(ObBase* object, int32_t argument);
void DecorObjectInit(ObBase* object, int32_t argument);
void ClickAnimObjectInit(ObBase* object, int32_t argument);
void WaterSurfaceInit(ObBase* object, int32_t argument);
void GatewayDoorInit(ObBase* object, int32_t argument);
void FishSpawnInit(ObBase* object, int32_t argument);
void ScrollingTextureInit(ObBase* object, int32_t argument);
void SplineFlyerInit(ObBase* object, int32_t argument);
int32_t FishProc(ObBase* object, uint32_t frameArgument);
int32_t RotateProc(ObBase* object, uint32_t frameArgument);
int32_t CraftSoundProc(ObBase* object, uint32_t frameArgument);
int32_t WaterWaveProc(ObBase* object, uint32_t frameArgument);
int32_t TextureScrollProc(ObBase* object, uint32_t frameArgument);
// With the skip on, a release of the left button stops the line playing on
// sound channel 1; 1101.
int32_t VoiceOverSkipProc(ObBase* object, uint32_t frameArgument);
// Once a springboard's "SpringBoardGo" has ended: unhighlighted, its list
// given up, "SpringBoardStill" (blend 500 ms, once); 1101.
int32_t SpringBoardProc(ObBase* object, uint32_t frameArgument);

// A creature walking a spline, spawning the object of the given id: the
// first variant spawns 0x2040008D, the second 0x2040008C.
template <uint32_t SpawnId> void SplineCreatureInit(ObBase* object, int32_t argument);
constexpr uint32_t SPLINE_CREATURE_FIRST = 0x2040008D;
constexpr uint32_t SPLINE_CREATURE_SECOND = 0x2040008C;
extern template void SplineCreatureInit<SPLINE_CREATURE_FIRST>(ObBase*, int32_t);
extern template void SplineCreatureInit<SPLINE_CREATURE_SECOND>(ObBase*, int32_t);

// ---- Procedures of spawned and animated objects ----

// Moves a spline's child along it by dkSpeed (5.0 when absent, times the
// factor of key 0x4BC1C4E0 when present) per second. dkJump starts a jump
// of dkHeight upward speed that falls back at 32.0 per second squared
// onto the height it started from, the speed held at 0 meanwhile; 1101.
int32_t SplineMoverProc(ObBase* object, uint32_t frameArgument);
// Moves the object up and down at 0.3 per second within 0.25 of the
// height of its dkOldPosition (one direction shared by all); 1101.
int32_t BobProc(ObBase* object, uint32_t frameArgument);
// Once the current animation has ended: plays dkNextAnim (looping) and
// gives up the behaviour list; 1101.
int32_t NextAnimProc(ObBase* object, uint32_t frameArgument);
// Once the (texture) animation has ended: an object without dkClickable is
// killed, one with it gives up its list and shows "Still"; 1102.
int32_t AnimEndProc(ObBase* object, uint32_t frameArgument);
// The click registry's callback of the click-to-animate objects: the picked
// object (or the animated object of its dkAnimObject, made at its
// dkActivationPos) plays "Play" and then ends through AnimEndProc. True.
bool ClickAnimObject();
// The start values of the shared wave and bobbing state.
void ObjectBehavioursResetRunState();

// ---- Operations ----

// A new object of the resource queued on the spline at its start, moving
// along it with [SplineMoverProc, BehaviourEndProc]; its id goes first into
// the spline's dkChildren (a table of one u32 column). Null when the
// resource makes no positioned object (one made is killed).
ObPosition* SpawnChildObject(ObSpline* spline, uint32_t resourceId);
// Plays the animation of the key once (blend 200 ms, the speed) and then
// the next one for ever (NextAnimProc).
void PlayAnimWithNext(ObBase* object, uint32_t key, uint32_t nextKey, float speed);
// Copies into out the record in the column (by key id, "tsQuest" or
// "tsQuestLevelParams") of row level - 1 of "tsQuestLevel" in
// "levelData.utd"; a level of 0 or less stands for the player's level.
// False, out unchanged, for a level below 1, a missing file, table, row or
// record.
bool LoadQuestLevelParams(UtData& out, UtKeyId column, int32_t level);
// The spline's end point moved sideways by the offset (to the right of its
// last direction, made level); the direction goes to direction.
void SplineEndPointWithOffset(MpVector3D& out, ObSpline* spline, float offset,
                              MpVector3D& direction);
// A house object stays clickable only while the child's record holds a
// non-zero value under "Interactive" and its name key; else dkInteractive
// becomes 0.
void CheckInteractiveState(ObBase* object);
// For a group with dkJumpPadTarget (a data table id): each row names a
// child (column 0, its name key) and gives it column 1 as its
// dkJumpPadTarget.
void SetJumpPadTargets(ObBase* group);

// The child's count of stars of the counter's name ("Stars" values of the
// child's record; 0 when absent), changed by the delta (never below 0) and
// stored when the delta is not 0. A display object other than -1 shows the
// count on its "STARNUMBERTEX" slot, in a texture of the counter's own
// (name + "Tex") drawn over a copy of the slot's loaded texture.
void UpdateStarCounter(int32_t displayId, const UtString& name, int32_t delta);

// The gateway door's sensor module: the avatar inside the sensor's sphere
// opens the door, its absence closes it.
class GatewayDoorAI : public MpPhysicsModule {
  public:
    GatewayDoorAI() = default;
    // Frees the sensor's sphere.
    ~GatewayDoorAI() override;
    int32_t PreCollisionUpdate() override;
    int32_t PostCollisionUpdate() override;
    // Opens or closes the door of the sensor's dkObjID, then forgets the
    // avatar until the next collision pass.
    int32_t OnObjectMoved(ObPosition* sensor) override;
    // Notes the avatar; 8101 for every object.
    int32_t ProcessObjectCollision(ObPosition* object, int16_t part, ObPosition* other,
                                   int16_t otherPart, R0Matrix* proposed) override;
    // A sphere of the radius about the sensor's origin as its collision
    // model (owned here).
    int32_t SetSphere(ObPosition* sensor, float radius);

    bool avatarInside = false;

  private:
    R0Bounds* volume_ = nullptr;
    RsRecord* record_ = nullptr;
};
