// The Beach's objects on splines: the walkers that stop and play when the
// avatar comes near, and the riders spread along their spline.

#include "game/shell/gs_areas_outdoor.h"

#include "game/avatar/av_avatar.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_variant.h"

using GsAppKeys::dkFollowTerrain;
using GsAppKeys::dkSpeed;
using GsHelperKeys::dkNextTime;

namespace {

constexpr float kGroundRayHeight = 1000.0f;
constexpr int32_t kWalkerBlend = 300;
constexpr int32_t kRiderBlend = 500;
constexpr uint16_t kLoopForever = 0xFFFF;
// With no repeats the animation comes to an end, and BeachSplineWalkerProc waits for that
// OB_ANIM_FINISHED to send the walker on its way again.
constexpr uint16_t kPlayOnce = 0;
constexpr int32_t kWalkAnimation = 0;

const ObjectBehaviour kWalkerList[] = {BeachSplineWalkerProc, BehaviourEndProc, nullptr};

// Null for null or for an object of another class, so the cast is made only after the class check.
ObSpline* AsSpline(ObBase* object) {
    return GsIsClass(object, OB_SPLINE) ? static_cast<ObSpline*>(object) : nullptr;
}

// A child of the spline, shown; null when none was made.
ObPosition* SpawnShown(ObSpline* spline, uint32_t resourceId) {
    ObPosition* child = SpawnChildObject(spline, resourceId);
    // The child is returned even when it can't be drawn; only the showing is skipped.
    if (ObDraw* draw = GsAsDraw(child))
        draw->SetVisibility(true);
    return child;
}

// How high the object stands above the world below it (0.0 without ground).
float HeightAboveGround(ObPosition* object) {
    ObWorld* world = ClCollisionManager::GetWorldObject();
    ClContactInfo contact(1);
    // The world is tested before the ray is cast, and the contact point is read only after a hit.
    if (world == nullptr ||
        CastVerticalRayAtObject(object, world, kGroundRayHeight, &contact) != GS_RAY_HIT)
        return 0.0f;
    MpVector3D ground;
    contact.GetContactPoint(&ground, 0);
    // An object at y 12.5 over ground at y 10.0 gives 2.5.
    return object->GetPositionVec(OB_SPACE_WORLD).y - ground.y;
}

bool AvatarNear(ObPosition* object) {
    ObAnim* avatar = AvatarAnim;
    if (avatar == nullptr)
        return false;
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    const MpVector3D here = object->GetPositionVec(OB_SPACE_WORLD);
    // The limit itself is outside: at exactly 6.0 the avatar doesn't count as near.
    return R0Vec3Distance(&at, &here) < BEACH_WALKER_NEAR;
}

int32_t CurrentAnimation(ObAnim* anim) {
    int32_t id = -1;
    // A failed query gives -1, which differs from the play animation, so BeachSplineWalkerProc
    // treats such a walker as walking.
    return anim->GetAnimID(&id) == 0 ? id : -1;
}

} // namespace

void BeachSplineWalkerInit(ObBase* object, int32_t) {
    ObPosition* walker = SpawnShown(AsSpline(object), BEACH_WALKER_ID);
    if (walker == nullptr)
        return;
    walker->SetBehaviourList(kWalkerList);
    (*walker)[dkNextTime] = UtVariant(uint32_t(0));
    // Measured once, at the place where the child was spawned; without ground below it the stored
    // height is 0.0.
    UtVariant& height = (*walker)[dkFollowTerrain];
    height.Clear();
    height.SetF32(HeightAboveGround(walker));
}

// The current animation is the walker's whole state: any animation but BEACH_WALKER_PLAY_ANIM
// means walking, so no separate flag has to be kept in step with it.
int32_t BeachSplineWalkerProc(ObBase* object, uint32_t frameArgument) {
    ObAnim* walker = GsAsAnim(object);
    if (walker == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (CurrentAnimation(walker) != BEACH_WALKER_PLAY_ANIM) {
        // The key starts at 0, so the first approach plays without a wait.
        const uint32_t due = uint32_t(GsKeyNumber(walker, dkNextTime, 0));
        if (AvatarNear(walker) && now >= due) {
            walker->ChangeAnim(BEACH_WALKER_PLAY_ANIM, 0.0f, kWalkerBlend, kPlayOnce, 1.0f);
            SnSoundManager::PlayDefault(BEACH_WALKER_SOUND, walker);
            // Returning before SplineMoverProc stops the walker in the very frame its play
            // animation starts; it stays put until that animation has finished.
            return OB_RESULT_GO_ON;
        }
        SplineMoverProc(walker, frameArgument);
    } else if (walker->GetAnimState() == OB_ANIM_FINISHED) {
        // The pause counts from the end of the animation, not from its start: finished at 20000
        // ms, the walker may play again from 23000 ms. An avatar that stays near sees it walk on
        // for those three seconds first.
        walker->ChangeAnim(kWalkAnimation, 0.0f, kWalkerBlend, kLoopForever, 1.0f);
        (*walker)[dkNextTime] = UtVariant(uint32_t(now + BEACH_WALKER_PAUSE_MS));
    }
    return OB_RESULT_GO_ON;
}

void BeachSplineRidersInit(ObBase* object, int32_t) {
    ObSpline* spline = AsSpline(object);
    if (spline == nullptr)
        return;
    const float length = spline->GetLength();
    for (uint32_t i = 0; i < BEACH_RIDER_COUNT; ++i) {
        ObPosition* rider = SpawnShown(spline, BEACH_RIDER_ID);
        // A rider that couldn't be made leaves its place empty; the others keep their spacing.
        if (rider == nullptr)
            continue;
        if (ObAnim* anim = GsAsAnim(rider))
            anim->ChangeAnim(kWalkAnimation, 0.0f, kRiderBlend, kLoopForever, 1.0f);
        UtVariant& speed = (*rider)[dkSpeed];
        speed.Clear();
        speed.SetF32(BEACH_RIDER_SPEED);
        // The index is divided by the count, so the riders stand at the start and at each further
        // third: on a spline of length 90 at 0, 30 and 60. The far end stays free, which keeps the
        // last rider off the first one where a spline closes on itself.
        MoveObjectAlongSpline(rider, length * float(i) / float(BEACH_RIDER_COUNT), false);
    }
}
