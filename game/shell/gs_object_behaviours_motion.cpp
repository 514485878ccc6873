// Object behaviours that move or animate the areas' objects every frame:
// sky objects without fog, turning objects, scrolling textures, the water's
// waves, the fish, the creatures and flyers on splines, the spline movers
// and the bobbing objects.

#include "game/shell/gs_object_behaviours.h"

#include "game/minigames/mn_games.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours_local.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/r0_model_geometry.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_variant.h"

#include <algorithm>
#include <cmath>

using namespace GsLevelBaseKeys;
using namespace GsBehaviourKeys;

namespace {

// Init functions store an object's settings in its key dictionary, and the procs, meant to run
// once a frame, read them back with defaults for missing keys. Turning, scrolling, bobbing and
// travel along splines are scaled by FrameSeconds, so their pace does not depend on the frame
// rate. The wave and the bobbing keep their state in variables shared by all the objects
// concerned, which ObjectBehavioursResetRunState puts back to the start. Every proc returns
// OB_RESULT_GO_ON, also for a null object or one of the wrong class.
constexpr float kDefaultRotationSpeed = 0.01f;
constexpr float kDefaultScrollSpeed = 0.5f;
// The water's wave: a step every 0.15 s of frame time, frames shorter than
// 0.0002 s are left out, the surface stays between 0.4 below and its rest.
constexpr float kWaveStep = 0.15f;
constexpr float kWaveMinFrame = 0.0002f;
constexpr float kWaveLow = -0.4f;
constexpr float kWaveHigh = 0.0f;
constexpr float kTwoPi = 6.28318f;
constexpr uint32_t kPositionMask = 0x7;
// The fish's animations: 1 jump, 2 swim; a jump starts when the draw
// modulo 500 is above 497.
constexpr int32_t kFishJump = 1;
constexpr int32_t kFishSwim = 2;
constexpr int32_t kFishJumpDraws = 500;
// Of the 500 possible remainders only 498 and 499 pass, so a swimming fish has a chance of 2 in
// 500 per frame; at 60 frames a second that is about one jump in four seconds of swimming.
constexpr int32_t kFishJumpAbove = 497;
constexpr int32_t kBlend = 500;
constexpr uint16_t kLoopForever = 0xFFFF;
// Spline movers: 5.0 along the spline without dkSpeed, and a jump falls
// back at 32.0 per second squared.
constexpr float kDefaultMoverSpeed = 5.0f;
constexpr float kMoverGravity = 32.0f;
// Bobbing: 0.3 per second between 0.25 below and above the rest height.
constexpr float kBobSpeed = 0.3f;
constexpr float kBobRange = 0.25f;
constexpr uint32_t kWaterMarkerOn = 1;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// The shared wave state of every water object, and the bobbing direction.
float WavePhase = 0.0f;
float WaveAccumulator = 0.0f;
float BobDirection = 1.0f;

float FrameSeconds() {
    return EvEventManager::GetSecondsDiff();
}

void SetDefaultFloat(ObBase* object, UtKeyId key, float value) {
    // Only a missing key is filled, so a value the object already carries stays in force.
    if (!object->HasKey(key))
        (*object)[key].SetF32(value);
}

// A null result is how the fish code tells a free fish from one on a spline.
ObSpline* ParentSpline(ObBase* object) {
    ObBase* parent = object != nullptr ? object->GetParent() : nullptr;
    return GsIsClass(parent, OB_SPLINE) ? static_cast<ObSpline*>(parent) : nullptr;
}

// A failed query gives -1, which matches neither fish animation, so FishProc then leaves the
// animation alone.
int32_t CurrentAnim(ObAnim* anim) {
    int32_t id = -1;
    return anim->GetAnimID(&id) == 0 ? id : -1;
}

} // namespace

// These values repeat the initialisers above; change both together, or a later run starts from
// another state than the first.
void ObjectBehavioursResetRunState() {
    WavePhase = 0.0f;
    WaveAccumulator = 0.0f;
    BobDirection = 1.0f;
}

// ---- Sky, turning and scrolling ----

void NoFogObjectInit(ObBase* object, int32_t) {
    if (ObDraw* draw = GsAsDraw(object))
        draw->SetNoFog(true);
}

void RotatingObjectInit(ObBase* object, int32_t argument) {
    if (object == nullptr)
        return;
    NoFogObjectInit(object, argument);
    SetDefaultFloat(object, dkRotationSpeed, kDefaultRotationSpeed);
}

int32_t RotateProc(ObBase* object, uint32_t) {
    // The speed is in radians per second: at the default 0.01 a full turn takes about 628 s.
    if (ObPosition* position = GsAsPosition(object))
        position->RotateAroundY(GsKeyFloat(object, dkRotationSpeed, kDefaultRotationSpeed) *
                                FrameSeconds());
    return OB_RESULT_GO_ON;
}

void ScrollingTextureInit(ObBase* object, int32_t) {
    if (object != nullptr)
        SetDefaultFloat(object, dkUVScrollSpeed, kDefaultScrollSpeed);
}

// dkUVScrollSpeed moves V alone; U moves only when the object has dkUScrollSpeed. At the default
// 0.5 a frame of 0.02 s lowers each V by 0.01, so the texture passes once in two seconds.
int32_t TextureScrollProc(ObBase* object, uint32_t) {
    ObDraw* draw = GsAsDraw(object);
    if (draw == nullptr || draw->GetModel() == nullptr)
        return OB_RESULT_GO_ON;
    // The scroll stands still while the object is not drawn, except for an object with a UI item.
    if (!draw->WasDrawn() && draw->GetUiItem() == nullptr)
        return OB_RESULT_GO_ON;
    const float seconds = FrameSeconds();
    const float dv = seconds * GsKeyFloat(object, dkUVScrollSpeed, kDefaultScrollSpeed);
    const bool scrollU = object->HasKey(dkUScrollSpeed);
    const float du = scrollU ? seconds * GsKeyFloat(object, dkUScrollSpeed, 0.0f) : 0.0f;
    float* coords = nullptr;
    int32_t count = 0;
    if (draw->GetTexCoords(&coords, &count, 0, -1, -1, -1) != 0 || coords == nullptr)
        return OB_RESULT_GO_ON;
    for (int32_t i = 0; i < count; ++i) {
        coords[i * 2] -= du;
        coords[i * 2 + 1] -= dv;
    }
    draw->SetTexCoords(coords, count, 0, -1, -1, -1);
    return OB_RESULT_GO_ON;
}

// ---- Water ----

void WaterSurfaceInit(ObBase* object, int32_t argument) {
    if (object == nullptr)
        return;
    AddWalkOverObject(object, argument);
    (*object)[GsHelperKeys::WaterMarker].SetU32(kWaterMarkerOn);
}

int32_t WaterWaveProc(ObBase* object, uint32_t) {
    ObDraw* draw = GsAsDraw(object);
    if (draw == nullptr || draw->GetModel() == nullptr || !draw->WasDrawn())
        return OB_RESULT_GO_ON;
    const float dt = FrameSeconds();
    // The negated comparison also turns away a NaN time, which would otherwise stick in the shared
    // accumulator.
    if (!(dt >= kWaveMinFrame))
        return OB_RESULT_GO_ON;
    WaveAccumulator += dt;
    while (WaveAccumulator > kWaveStep) {
        WavePhase += dt * kTwoPi;
        R0ModelVertexItem* vertices = nullptr;
        int32_t count = 0;
        if (draw->GetVertices(&vertices, &count, kPositionMask, -1, -1, -1, false) == 0 &&
            vertices != nullptr) {
            // A positive cosine lowers the surface and a negative one raises it. The shift adds to
            // the height left by the step before, so the clamp is what bounds the mesh.
            const float drop = std::cos(WavePhase) / 50.0f;
            for (int32_t i = 0; i < count; ++i)
                vertices[i].position[1] =
                    std::clamp(vertices[i].position[1] - drop, kWaveLow, kWaveHigh);
            draw->SetVertices(vertices, count, kPositionMask, -1, -1, -1);
        }
        if (WavePhase > kTwoPi)
            WavePhase -= kTwoPi;
        WaveAccumulator -= kWaveStep;
    }
    return OB_RESULT_GO_ON;
}

// ---- Fish ----

void FishInit(ObBase* object, int32_t) {
    ObAnim* fish = GsAsAnim(object);
    if (fish == nullptr)
        return;
    const UtKeyId keys[] = {dkSwimTimeScale, dkJumpTimeScale, dkForwardSpeed};
    // On a spline the three factors come from the spline, or are 1.0 where it lacks the key, and
    // overwrite the fish's own; a free fish keeps what it has.
    if (ObSpline* spline = ParentSpline(fish)) {
        for (UtKeyId key : keys)
            (*fish)[key].SetF32(spline->HasKey(key) ? GsKeyFloat(spline, key, 1.0f) : 1.0f);
    } else {
        for (UtKeyId key : keys)
            SetDefaultFloat(fish, key, 1.0f);
        fish->RotateAroundY(float(UtRand() % 360) * kDegreesToRadians);
        MpPhysicsModule* module = fish->GetPhysicsModule();
        fish->SetPhysicsModule(nullptr);
        (void)module;
    }
    fish->ChangeAnim(kFishSwim, 0.0f, kBlend, kLoopForever,
                     GsKeyFloat(fish, dkSwimTimeScale, 1.0f));
}

// Two states alternate: the endless swim gives way to a jump by chance, and the jump, played with
// loop count 0, finishes and leads back to the swim. Only a fish on a spline is moved; a free one
// animates in place.
int32_t FishProc(ObBase* object, uint32_t) {
    ObAnim* fish = GsAsAnim(object);
    if (fish == nullptr)
        return OB_RESULT_GO_ON;
    fish->SetVisibility(FishVisible());
    const int32_t current = CurrentAnim(fish);
    if (current == kFishJump && fish->GetAnimState() == OB_ANIM_FINISHED)
        fish->ChangeAnim(kFishSwim, 0.0f, kBlend, kLoopForever,
                         GsKeyFloat(fish, dkSwimTimeScale, 1.0f));
    else if (current == kFishSwim && UtRand() % kFishJumpDraws > kFishJumpAbove)
        fish->ChangeAnim(kFishJump, 0.0f, kBlend, 0, GsKeyFloat(fish, dkJumpTimeScale, 1.0f));
    if (ParentSpline(fish) != nullptr)
        MoveObjectAlongSpline(fish, GsKeyFloat(fish, dkForwardSpeed, 1.0f) * FrameSeconds(), false);
    return OB_RESULT_GO_ON;
}

// ---- Spline movers and bobbing ----

int32_t SplineMoverProc(ObBase* object, uint32_t) {
    // dkHeight acts as an upward speed. dkJump starts a jump: dkSpeed becomes 0 and the present
    // world height goes into dkSetNewY, whose presence marks the jump as running. With dkHeight 8
    // and frames of 0.1 s the next speeds are 4.8, 1.6, -1.6 and so on, so the mover climbs 0.64
    // in two frames and then falls.
    ObPosition* mover = GsAsPosition(object);
    if (mover == nullptr)
        return OB_RESULT_GO_ON;
    const float seconds = FrameSeconds();
    // The speed is read before the jump is handled, so the frame that starts a jump still travels
    // at the old speed and the landing frame at the 0 stored for the jump.
    float speed = GsKeyFloat(mover, GsAppKeys::dkSpeed, kDefaultMoverSpeed);
    if (mover->HasKey(SplineSpeedFactor))
        speed *= GsKeyFloat(mover, SplineSpeedFactor, 1.0f);
    if (mover->HasKey(dkJump)) {
        (*mover)[dkOldSpeed].SetF32(speed);
        UtVariant& stored = (*mover)[GsAppKeys::dkSpeed];
        stored.Clear();
        stored.SetF32(0.0f);
        UtVariant& height = (*mover)[dkHeight];
        const float h = height.GetType() == UT_TYPE_FLOAT ? height.GetF32Const() : 0.0f;
        height.Clear();
        height.SetF32(h);
        mover->Erase(dkJump);
        (*mover)[dkSetNewY].SetF32(mover->GetPositionVec(OB_SPACE_WORLD).y);
    } else if (mover->HasKey(dkSetNewY)) {
        UtVariant& height = (*mover)[dkHeight];
        const float h = GsKeyFloat(mover, dkHeight, 0.0f) - seconds * kMoverGravity;
        height.Clear();
        height.SetF32(h);
        mover->MoveByXYZ(0.0f, h * seconds, 0.0f, OB_SPACE_WORLD);
        const float rest = GsKeyFloat(mover, dkSetNewY, 0.0f);
        MpVector3D at = mover->GetPositionVec(OB_SPACE_WORLD);
        // The overshoot of the last fall step is cut off, so the mover lands exactly at the height
        // it started from.
        if (at.y < rest) {
            at.y = rest;
            mover->SetPosition(at, OB_SPACE_WORLD);
            UtVariant& stored = (*mover)[GsAppKeys::dkSpeed];
            stored.Clear();
            stored.SetF32(GsKeyFloat(mover, dkOldSpeed, kDefaultMoverSpeed));
            mover->Erase(dkSetNewY);
        }
    }
    MoveObjectAlongSpline(mover, seconds * speed, mover->HasKey(_dkUseY));
    return OB_RESULT_GO_ON;
}

// The move comes first and the limits after it; without a vector in dkOldPosition no limit
// applies. With a rest height of 10, an object that passes 10.25 is put back to 10.25 and the
// direction turns down; the way to 9.75 then takes about 1.7 s. As the direction is shared, one
// object at its limit turns the others too.
int32_t BobProc(ObBase* object, uint32_t) {
    ObPosition* bobbing = GsAsPosition(object);
    if (bobbing == nullptr)
        return OB_RESULT_GO_ON;
    bobbing->MoveByXYZ(0.0f, FrameSeconds() * BobDirection * kBobSpeed, 0.0f, OB_SPACE_WORLD);
    const UtDict::Iterator rest = bobbing->Find(dkOldPosition);
    if (rest == bobbing->end() || rest->second.GetType() != UT_TYPE_VECTOR3D)
        return OB_RESULT_GO_ON;
    const float y0 = rest->second.GetMpVector3D().y;
    MpVector3D at = bobbing->GetPositionVec(OB_SPACE_WORLD);
    if (at.y < y0 - kBobRange) {
        at.y = y0 - kBobRange;
        bobbing->SetPosition(at, OB_SPACE_WORLD);
        BobDirection = 1.0f;
    } else if (at.y > y0 + kBobRange) {
        at.y = y0 + kBobRange;
        bobbing->SetPosition(at, OB_SPACE_WORLD);
        BobDirection = -1.0f;
    }
    return OB_RESULT_GO_ON;
}
