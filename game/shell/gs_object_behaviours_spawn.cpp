// Object behaviours that make or animate objects: children spawned on
// splines (fish, creatures, flyers), animations that chain into the next,
// the click-to-animate objects, the springboards and the jump pads.

#include "game/shell/gs_object_behaviours.h"

#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours_local.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/graphics/r0_model.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_random.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_table_cell.h"
#include "engine/util/ut_variant.h"

#include <vector>

using namespace GsBehaviourKeys;
using GsAppKeys::dkChildren;
using GsAppKeys::dkIgnoreVisibility;
using GsAppKeys::dkNextAnim;
using GsAppKeys::dkSpeed;

namespace {

// Spawning runs through SpawnChildObject, which puts a new object at the start of a spline and
// gives it the mover's list; the init functions then adjust speed, animation or list. The
// animation procs work by polling: a starter plays an animation and installs a list, and the proc
// in it waits for the finished state, plays the follow-up and takes the list off again, so that it
// acts once. ClickAnimObject and AnimEndProc form such a pair, as do PlayAnimWithNext and
// NextAnimProc.
constexpr uint32_t kFishId = 0x20400094;
constexpr uint32_t kFlyerId = 0x2040008E;
constexpr float kCreatureSpeed = 12.0f;
constexpr float kFlyerScale = 2.0f;
constexpr int32_t kCreatureBlend = 500;
constexpr int32_t kNextBlend = 200;
constexpr uint16_t kLoopForever = 0xFFFF;
constexpr uint32_t kAnimFinished = OB_ANIM_FINISHED;
constexpr UtKeyId kSpringBoardGo = UtDictKeyConst("SpringBoardGo");
constexpr UtKeyId kSpringBoardStill = UtDictKeyConst("SpringBoardStill");

// A null entry closes each list, so a new behaviour has to go in before it.
const ObjectBehaviour kSplineMoverList[] = {SplineMoverProc, BehaviourEndProc, nullptr};
const ObjectBehaviour kFishList[] = {FishProc, BehaviourEndProc, nullptr};
const ObjectBehaviour kNextAnimList[] = {NextAnimProc, BehaviourEndProc, nullptr};
const ObjectBehaviour kAnimEndList[] = {AnimEndProc, BehaviourEndProc, nullptr};

ObSpline* AsSpline(ObBase* object) {
    return GsIsClass(object, OB_SPLINE) ? static_cast<ObSpline*>(object) : nullptr;
}

// The motion track's animation key, or 0 when it plays nothing.
uint32_t CurrentKey(ObAnim* anim) {
    int32_t key = 0;
    return anim->GetAnimKey(&key) == 0 ? uint32_t(key) : 0;
}

// Flip-books and texture-only models animate through their texture track.
bool AnimatesTexture(ObAnim* anim) {
    // An object without a model gets type 0 and is handled through its motion track.
    // ClickAnimObject and AnimEndProc both ask here, so the track that is started is also the one
    // that is watched.
    const int32_t type = anim->GetModel() != nullptr ? R0ModelGetType(anim->GetModel()) : 0;
    return type == R0_MODEL_TYPE_FLIPBOOK || type == R0_MODEL_TYPE_TEXTURE;
}

// Spawns a child of the spline and shows it; null when none was made.
ObPosition* SpawnShown(ObBase* object, uint32_t resourceId) {
    ObSpline* spline = AsSpline(object);
    if (spline == nullptr)
        return nullptr;
    ObPosition* child = SpawnChildObject(spline, resourceId);
    if (ObDraw* draw = GsAsDraw(child))
        draw->SetVisibility(true);
    return child;
}

// The group's child at the index in queue order, or null.
ObBase* ChildAt(ObBase* group, int64_t index) {
    const uint32_t count = group->GetChildCount();
    // The index is checked as a signed 64-bit number before it is narrowed, so the -1 that stands
    // for a missing key is turned away too.
    if (index < 0 || index >= int64_t(count))
        return nullptr;
    std::vector<ObBase*> children(count);
    if (group->GetChildren(children.data(), count) != 0)
        return nullptr;
    return children[size_t(index)];
}

} // namespace

// ---- Spawning on splines ----

ObPosition* SpawnChildObject(ObSpline* spline, uint32_t resourceId) {
    if (spline == nullptr)
        return nullptr;
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    ObPosition* child = GsAsPosition(made);
    // An object of the wrong class was still created, so it is killed here before null is
    // returned.
    if (child == nullptr) {
        if (made != nullptr)
            made->Kill();
        return nullptr;
    }
    EvEventManager::ActivateObject(child);
    spline->AttachChildOnSpline(child, 0.0f);
    child->SetSplineWrap(true);
    child->SetPositionOnSpline(0.0f, OB_SPLINE_PARAMETER);
    MoveObjectAlongSpline(child, 0.0f, false);
    // This is the default list; a caller that wants other behaviour replaces it after the call, as
    // FishSpawnInit does.
    child->SetBehaviourList(kSplineMoverList);
    // The spline keeps its children's ids in a table of one column, the
    // newest first.
    UtVariant& list = (*spline)[dkChildren];
    // A value of another type under dkChildren is discarded and replaced by an empty table.
    if (list.GetType() != UT_TYPE_UTTABLE) {
        list.Clear();
        list.ChangeType(UT_TYPE_UTTABLE);
    }
    UtTable& children = list.GetUtTable();
    if (children.GetColumnCount() == 0)
        UtTableAddColumnU32(&children, 0);
    // With the ids 7 and 5 stored and a new child 9, the column becomes 9, 7, 5. The rows are
    // resized before the new ids are assigned, so that column and row count agree. If the column
    // has another type or the resize fails, the list stays as it was and the child is returned all
    // the same.
    if (children.GetColumnType(0) == UT_TYPE_ULONG) {
        auto* ids = static_cast<UtTable::TypedArray<uint32_t>*>(children.GetColumn(0));
        std::vector<uint32_t> grown;
        grown.reserve(ids->GetCount() + 1);
        grown.push_back(uint32_t(child->GetID()));
        grown.insert(grown.end(), ids->Elements().begin(), ids->Elements().end());
        if (children.SetRowCount(uint32_t(grown.size())) == 0)
            ids->Elements() = grown;
    }
    return child;
}

void FishSpawnInit(ObBase* object, int32_t) {
    ObPosition* fish = SpawnShown(object, kFishId);
    if (fish == nullptr)
        return;
    // FishProc moves the fish along the spline itself, so its list takes the place of the mover's;
    // with both, the fish would advance twice a frame.
    fish->SetBehaviourList(kFishList);
    // A fish was made only if object is a spline, so object cannot be null here.
    const UtDict::Iterator water = object->Find(dkWaterObject);
    if (water != object->end())
        (*fish)[dkWaterObject] = water->second;
}

template <uint32_t SpawnId> void SplineCreatureInit(ObBase* object, int32_t) {
    ObPosition* creature = SpawnShown(object, SpawnId);
    if (creature == nullptr)
        return;
    if (ObAnim* anim = GsAsAnim(creature))
        anim->ChangeAnim(0, 0.0f, kCreatureBlend, kLoopForever, 1.0f);
    // SplineMoverProc reads this key, so the creature travels at 12.0 in place of the mover's
    // default of 5.0.
    UtVariant& speed = (*creature)[dkSpeed];
    speed.Clear();
    speed.SetF32(kCreatureSpeed);
}
// The template's body is in this source file, so each id used elsewhere needs its instantiation
// here, or the program does not link.
template void SplineCreatureInit<SPLINE_CREATURE_FIRST>(ObBase*, int32_t);
template void SplineCreatureInit<SPLINE_CREATURE_SECOND>(ObBase*, int32_t);

void SplineFlyerInit(ObBase* object, int32_t) {
    ObPosition* flyer = SpawnShown(object, kFlyerId);
    if (flyer == nullptr)
        return;
    UtVariant& ignore = (*flyer)[dkIgnoreCollision];
    ignore.Clear();
    ignore.SetU32(1);
    flyer->SetScaleXYZ(kFlyerScale, kFlyerScale, kFlyerScale);
    // The start is drawn in tenths from 0.0 to 0.9, so flyers spawned together need not flap in
    // step.
    if (ObAnim* anim = GsAsAnim(flyer))
        anim->StartAnim(0, float(UtRand() % 10) / 10.0f, kLoopForever, 1.0f);
}

// ---- Chained animations ----

void PlayAnimWithNext(ObBase* object, uint32_t key, uint32_t nextKey, float speed) {
    // The object is checked first, so one that cannot animate gets neither the key nor the list.
    // The first animation is played with loop count 0, because NextAnimProc waits for it to
    // finish.
    if (GsAsAnim(object) == nullptr)
        return;
    UtVariant& next = (*object)[dkNextAnim];
    next.Clear();
    next.SetU32(nextKey);
    PlayAnimByName(object, key, 0.0f, kNextBlend, 0, speed);
    object->SetBehaviourList(kNextAnimList);
}

int32_t NextAnimProc(ObBase* object, uint32_t) {
    ObAnim* anim = GsAsAnim(object);
    // Until the first animation has finished, each call leaves everything as it is.
    if (anim == nullptr || anim->GetAnimState() != kAnimFinished)
        return OB_RESULT_GO_ON;
    PlayAnimByName(anim, uint32_t(GsKeyNumber(anim, dkNextAnim, 0)), 0.0f, kNextBlend, -1, 1.0f);
    // The runner stops the list once it is gone.
    anim->TakeBehaviourList(nullptr);
    return OB_RESULT_GO_ON;
}

// ---- Click-to-animate objects ----

void ClickAnimObjectInit(ObBase* object, int32_t) {
    if (object == nullptr)
        return;
    UtVariant& ignore = (*object)[dkIgnoreVisibility];
    ignore.Clear();
    ignore.SetU32(1);
    // The click is registered only if the main interface exists at this moment; nothing here tries
    // again later.
    if (CurrentMainInterface != nullptr)
        CurrentMainInterface->AddClickObject(object->GetID(), ClickAnimObject, 0.0f);
}

// The callback has no argument, so it asks for the picked object. With dkAnimObject a new object
// is made and animated in its place, taking over its orientation; without the key the clicked
// object plays the animation itself. It returns true on every path, also when nothing could be
// played.
bool ClickAnimObject() {
    ObPosition* clicked = GsAsPosition(GetPickedObject());
    if (clicked == nullptr)
        return true;
    ObAnim* used = nullptr;
    const UtDict::Iterator made = clicked->Find(dkAnimObject);
    if (made != clicked->end()) {
        ObBase* created = RsResourceManager::CreateObject(made->second.GetU32Const());
        used = GsAsAnim(created);
        if (used == nullptr) {
            if (created != nullptr)
                created->Kill();
            return true;
        }
        EvEventManager::ActivateObject(used);
        const UtDict::Iterator at = clicked->Find(dkActivationPos);
        // A dkActivationPos that is missing or not a vector falls back to the clicked object's own
        // position.
        const MpVector3D place = at != clicked->end() && at->second.GetType() == UT_TYPE_VECTOR3D
                                     ? at->second.GetMpVector3D()
                                     : clicked->GetPositionVec(OB_SPACE_WORLD);
        used->SetPosition(place, OB_SPACE_WORLD);
        MpVector3D facing, up;
        clicked->GetOrientationAt(&facing);
        clicked->GetOrientationUp(&up);
        used->SetOrientation(facing, up);
    } else {
        used = GsAsAnim(clicked);
    }
    if (used == nullptr)
        return true;
    int32_t id = -1;
    if (used->FindAnimIDByKey(GsButtonKeys::Play, &id) == 0) {
        if (AnimatesTexture(used))
            used->StartTUVAnim(id, 0.0f, 0, 1.0f);
        else
            used->StartAnim(id, 0.0f, 0, 1.0f);
    }
    used->SetBehaviourList(kAnimEndList);
    return true;
}

// What follows the animation depends on dkClickable: an object with the key goes to its Still
// animation and can be used again, one without it is killed. An object that animates itself on a
// click therefore needs the key to outlast its first use.
int32_t AnimEndProc(ObBase* object, uint32_t) {
    ObAnim* anim = GsAsAnim(object);
    if (anim == nullptr)
        return OB_RESULT_RESTART;
    const uint32_t state = AnimatesTexture(anim) ? anim->GetTUVAnimState() : anim->GetAnimState();
    if (state != kAnimFinished)
        return OB_RESULT_RESTART;
    if (!anim->HasKey(GsHelperKeys::dkClickable)) {
        // A queued object is only marked: the runner finishes the kill when
        // this update ends, and nothing of it is touched here after.
        anim->Kill();
        return OB_RESULT_RESTART;
    }
    anim->TakeBehaviourList(nullptr);
    PlayAnimByName(anim, GsButtonKeys::Still, 0.0f, 0, 0, 1.0f);
    return OB_RESULT_RESTART;
}

int32_t SpringBoardProc(ObBase* object, uint32_t) {
    ObAnim* board = GsAsAnim(object);
    // The key is checked as well as the state, since another animation that has finished, such as
    // the still one, must not set off the reset.
    if (board == nullptr || board->GetAnimState() != kAnimFinished ||
        CurrentKey(board) != kSpringBoardGo)
        return OB_RESULT_GO_ON;
    UnhighlightObject(board, false);
    board->TakeBehaviourList(nullptr);
    PlayAnimByName(board, kSpringBoardStill, 0.0f, kCreatureBlend, 0, 1.0f);
    return OB_RESULT_GO_ON;
}

// ---- Jump pads ----

void JumpPadInit(ObBase* object, int32_t) {
    // dkJumpPadTarget changes its meaning here, from a child index in the pad's group to that
    // child's object id: 2 becomes the id of the third child. The init must therefore run only
    // once per pad, as a second run would take the id for an index. An index out of range leaves
    // the key unchanged.
    ObDraw* pad = GsAsDraw(object);
    if (pad == nullptr)
        return;
    ObBase* parent = pad->GetParent();
    if (pad->HasKey(dkJumpPadTarget) && GsIsClass(parent, OB_GROUP)) {
        ObBase* target = ChildAt(parent, GsKeyNumber(pad, dkJumpPadTarget, -1));
        if (target != nullptr) {
            UtVariant& stored = (*pad)[dkJumpPadTarget];
            stored.Clear();
            stored.SetU32(uint32_t(target->GetID()));
        }
    }
    // Collision is switched on for every pad, whether or not a target was found.
    pad->SetCollideObjects(true);
}
