// Object behaviours: the init callbacks and procedures that the level table binds to the areas'
// objects.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

class ObBase;
class UiItem;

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

void AttachAIEntity(ObBase* object, int32_t argument);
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

// A creature walking a spline, spawning the object of the given id: the
// first variant spawns 0x2040008D, the second 0x2040008C.
template <uint32_t SpawnId> void SplineCreatureInit(ObBase* object, int32_t argument);
constexpr uint32_t SPLINE_CREATURE_FIRST = 0x2040008D;
constexpr uint32_t SPLINE_CREATURE_SECOND = 0x2040008C;
extern template void SplineCreatureInit<SPLINE_CREATURE_FIRST>(ObBase*, int32_t);
extern template void SplineCreatureInit<SPLINE_CREATURE_SECOND>(ObBase*, int32_t);
