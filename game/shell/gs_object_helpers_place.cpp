// Object helpers: a free spot beside an object, the build mode's objects and
// the walking-trail markers.
#include "game/shell/gs_object_helpers.h"

#include "game/avatar/av_avatar.h"
#include "game/characters/ch_behaviour.h"
#include "game/characters/ch_characters.h"
#include "game/creative/cr_build_mode.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_table.h"
#include "game/shell/gs_object_helpers_local.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/r0_spline.h"

#include <cmath>
#include <vector>

namespace {

// Room for the contacts of one vertical ray of the spot search.
constexpr uint32_t kSpotContacts = 20;
// Finds free ground around an object, looks up build mode objects and runs the marker trail.
// FindPosNextToObject moves the placed object round a circle, lets TestSpot judge each stop with
// vertical rays gathered in one SpotTest, and then puts it back. ShowWalkTrail plans a path and
// hands it to PlaceTrailMarkers, which gives the last marker the behaviour TrailMarkerProc; that
// behaviour later removes the whole trail. The trail functions share g_pendingMarkers and
// g_pendingCount, and a new trail first removes the old one.
constexpr float kNoGround = -10000.0f;
constexpr float kFullTurn = 360.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The floor objects of the areas that have one.
struct AreaFloor {
    uint16_t level;
    int32_t object;
};
constexpr AreaFloor kAreaFloors[] = {
    {GS_AREA_NEIGHBORHOOD, 0x1000065},
    {GS_AREA_NEIGHBORHOOD2, 0x400002},
    {GS_AREA_ZIDODOR, 0x1000048},
};

// The trail: a marker every 15.0 along the path, raised 3.0, scale 3.0; the
// markers go 30 s after the avatar came near the last one.
constexpr uint32_t kTrailMarkerId = 0x20400083;
constexpr float kTrailSpacing = 15.0f;
constexpr float kTrailRaise = 3.0f;
constexpr float kTrailScale = 3.0f;
constexpr uint32_t kTrailLingerMs = 30000;
// The path planner's green threshold and how far a blocked goal may move.
constexpr float kTrailThreshold = 0.5f;
constexpr float kTrailSearchRadius = 30.0f;

// Run by the last marker of a trail alone; the null ends the list.
const ObjectBehaviour kTrailMarkerList[] = {TrailMarkerProc, BehaviourEndProc, nullptr};

// The pending markers' instance ids (static storage: it outlives the level
// heaps; a marker gone with its level simply no longer resolves).
constexpr uint32_t kTrailCapacity = 64;
int32_t g_pendingMarkers[kTrailCapacity];
// Only the entries below this count are valid; a reset leaves the old ids in the array.
uint32_t g_pendingCount = 0;

// The height is kept. At 90 degrees (0, 0, 1) becomes (1, 0, 0), so a positive angle turns +z
// towards +x.
MpVector3D TurnedAboutVertical(const MpVector3D& v, float degrees) {
    const float c = std::cos(degrees * kDegrees);
    const float s = std::sin(degrees * kDegrees);
    return MpVector3D(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// Null in a level without a row in kAreaFloors, and TestSpot then leaves out its floor pass.
ObPosition* AreaFloorObject() {
    const uint16_t level = RsResourceManager::GetCurrentLevelID();
    for (const AreaFloor& floor : kAreaFloors)
        if (floor.level == level)
            return GsAsPosition(RsResourceManager::GetObject(floor.object));
    return nullptr;
}

// An object whose shape cannot be had counts as not overlapping, so it never blocks a spot by its
// shape.
bool ShapesOverlap(ObPosition* a, ObPosition* b) {
    MpShape first, second;
    if (a->GetCollisionShape(&first) != 0 || b->GetCollisionShape(&second) != 0 ||
        first.geometry == nullptr || second.geometry == nullptr)
        return false;
    return first.geometry->Intersect(*second.geometry) != MP_SHAPE_OUTSIDE;
}

// One candidate of the spot search, with the placed object standing on it.
struct SpotTest {
    SpotTest(ObPosition* object, float centre, float height, float difference)
        : placed(object), centreHeight(centre), rayHeight(height), maxHeightDifference(difference) {
    }
    ObPosition* placed;
    float centreHeight;
    float rayHeight;
    float maxHeightDifference;
    // Reused by every ray of the candidate, so a callback must not cast another ray while its
    // contacts are being read.
    ClContactInfo info{kSpotContacts};
    // Only rises during a test: each pass looks for something higher than the ground found so far,
    // and the start value lies below any usable height.
    float groundHeight = kNoGround;
    MpVector3D groundPoint;
    bool accepted = false;

    // Both limits count: with a centre height of 10 and a difference of 2, heights 8 to 12 pass.
    bool Within(float y) const { return std::fabs(y - centreHeight) <= maxHeightDifference; }
    // The ray's contacts, each handed to f (y, point); f answering false
    // stops.
    template <typename F> void Contacts(ObPosition* target, F&& f) {
        // A null target or a missed ray never calls f, so the verdict stays as the earlier passes
        // left it.
        if (target == nullptr ||
            CastVerticalRayAtObject(placed, target, rayHeight, &info) != GS_RAY_HIT)
            return;
        for (int32_t i = 0; i < info.GetNumContacts(); ++i) {
            MpVector3D at;
            info.GetContactPoint(&at, i);
            if (!f(at))
                return;
        }
    }
    void Ground(const MpVector3D& at) {
        groundHeight = at.y;
        groundPoint = at;
    }
};

// The order of the passes matters: the world, walk-over objects and the area's floor can accept a
// spot, then the group and the characters can only take that back. The ground colour comes last
// because it needs the final ground point.
bool TestSpot(SpotTest& spot, ObBase* group, bool colourCheck) {
    ObWorld* world = ClCollisionManager::GetWorldObject();
    bool rejected = false;
    spot.Contacts(world, [&](const MpVector3D& at) {
        if (at.y > spot.groundHeight && spot.Within(at.y)) {
            spot.Ground(at);
            spot.accepted = true;
        } else if (at.y - spot.centreHeight > spot.maxHeightDifference) {
            // Anything too high above the centre refuses the spot for good, while a contact too
            // low is ignored. With centre 10 and difference 2, a contact at 13 rejects and one at
            // 7 does nothing.
            rejected = true;
            return false;
        }
        return true;
    });
    if (rejected)
        return false;

    for (uint32_t i = 0; i < gNPCWalkOverObjectList.GetCount(); ++i) {
        ObDraw* object =
            GsAsDraw(RsResourceManager::GetObject(int32_t(gNPCWalkOverObjectList.At(i))));
        spot.Contacts(object, [&](const MpVector3D& at) {
            // Unlike the world pass, the height limit is not a condition for becoming the ground
            // here. A higher walk-over surface replaces the ground even when out of range, and so
            // can undo an earlier acceptance: world at 10, object at 13, limit 12 gives a refusal.
            if (at.y > spot.groundHeight) {
                spot.Ground(at);
                spot.accepted = spot.Within(at.y);
            }
            return true;
        });
    }

    ObPosition* floor = AreaFloorObject();
    if (floor != nullptr) {
        float physicsHeight = 0.0f;
        const bool character = GetCharacterPhysicsHeight(spot.placed, &physicsHeight);
        spot.Contacts(floor, [&](const MpVector3D& contact) {
            MpVector3D at = contact;
            // For a character the floor contact is lowered by its physics height before any
            // comparison: a contact at 11 with a height of 1.5 counts as 9.5.
            if (character)
                at.y -= physicsHeight;
            if (at.y > spot.groundHeight && spot.Within(at.y)) {
                spot.Ground(at);
                spot.accepted = true;
            }
            return true;
        });
    }

    if (group != nullptr) {
        std::vector<ObBase*> children(group->GetChildCount());
        // A failed query is treated as a group without children, so the entries are not read.
        if (group->GetChildren(children.data(), uint32_t(children.size())) != 0)
            children.clear();
        for (ObBase* child : children) {
            ObPosition* other = GsAsPosition(child);
            // The placed object would overlap itself, and the floor has had its own pass.
            if (other == nullptr || other == spot.placed || other == floor ||
                other->HasKey(GsLevelBaseKeys::dkWalkoverObject))
                continue;
            // A sibling can raise the ground but not accept the spot; that must have come from an
            // earlier pass.
            spot.Contacts(other, [&](const MpVector3D& at) {
                if (at.y > spot.groundHeight && spot.Within(at.y))
                    spot.Ground(at);
                return true;
            });
            // One overlap settles it, as no later pass sets accepted to true again.
            if (ShapesOverlap(spot.placed, other)) {
                spot.accepted = false;
                break;
            }
        }
    }

    for (int32_t row = 0; row < CH_CHARACTER_TABLE_ROWS; ++row) {
        ObPosition* character = GsAsPosition(GetCharacterAt(row));
        if (character == nullptr || character == spot.placed)
            continue;
        // A character met above the ground means the spot is taken. The answer stops the contacts
        // as soon as the spot is refused.
        spot.Contacts(character, [&](const MpVector3D& at) {
            if (at.y > spot.groundHeight)
                spot.accepted = false;
            return spot.accepted;
        });
    }

    if (colourCheck && spot.accepted && !GsIsUsableGround(spot.groundPoint))
        spot.accepted = false;
    return spot.accepted;
}

// Ids that no longer resolve are skipped. The count goes to zero, so a second call does nothing.
void KillPendingMarkers() {
    for (uint32_t i = 0; i < g_pendingCount; ++i)
        if (ObBase* marker = RsResourceManager::GetObject(g_pendingMarkers[i]))
            marker->Kill();
    g_pendingCount = 0;
}

} // namespace

// Forgets the markers without killing them, unlike KillPendingMarkers.
void GsTrailResetRunState() {
    g_pendingCount = 0;
}

uint32_t GsPendingTrailMarkerCount() {
    return g_pendingCount;
}

int32_t GsPendingTrailMarkerId(uint32_t index) {
    return index < g_pendingCount ? g_pendingMarkers[index] : -1;
}

// ---- A free spot ----

int32_t FindPosNextToObject(MpVector3D* out, ObPosition* placed, ObPosition* centre, float radius,
                            float rayHeight, float* angle, float step, bool groundColourCheck,
                            ObBase* group, float maxHeightDifference, float heightOffset) {
    if (placed == nullptr || centre == nullptr)
        return GS_NO_FREE_SPOT;
    const MpVector3D c = centre->GetPositionVec(OB_SPACE_WORLD);
    // Read before the search moves the object, so that it can be put back.
    const MpVector3D home = placed->GetPositionVec(OB_SPACE_WORLD);
    const MpVector3D facing = centre->GetOrientationAtVec();
    const float given = angle != nullptr ? *angle : 0.0f;
    bool found = false;
    MpVector3D spotPoint;
    // A step that would never complete a turn tries the one place.
    const float advance = step > 0.0f ? step : kFullTurn;
    // The angles start at the given one, measured from the centre's facing. A step of 90 from 45
    // tries 45, 135, 225 and 315; a full turn is left out because it would repeat the first.
    for (float t = 0.0f; t < kFullTurn; t += advance) {
        MpVector3D candidate = c + TurnedAboutVertical(facing, given + t) * radius;
        candidate.y += heightOffset;
        // The object is really moved, since the rays and the shape test work on the object itself
        // and take no position.
        placed->SetPosition(candidate, OB_SPACE_WORLD);
        // Made anew for each candidate, so no ground carries over. Heights are measured from the
        // centre itself, without heightOffset.
        SpotTest spot(placed, c.y, rayHeight, maxHeightDifference);
        if (TestSpot(spot, group, groundColourCheck)) {
            found = true;
            spotPoint = spot.groundPoint;
            // The sum is not wrapped: 300 given and a hit at 90 answers 390.
            if (angle != nullptr)
                *angle = given + t;
            break;
        }
    }
    // Done on success as well: the caller gets the spot but has to move the object there.
    placed->SetPosition(home, OB_SPACE_WORLD);
    if (!found)
        return GS_NO_FREE_SPOT;
    // The point on the ground, not the candidate the object was tried at; left untouched when no
    // spot was found.
    if (out != nullptr)
        *out = spotPoint;
    return 0;
}

// ---- The build mode's objects ----

ObBase* GetObjectInBuildItems(int32_t typeId, int32_t objectId) {
    // Type -1 skips the build lists and looks the id up directly.
    if (typeId == -1)
        return RsResourceManager::GetObject(objectId);
    for (int32_t list = 0; list < BUILD_MODE_LIST_COUNT; ++list) {
        for (int32_t i = 0;; ++i) {
            ObBase* entry = BuildModeListEntry(list, i);
            if (entry == nullptr)
                break;
            if (entry->GetType() != uint32_t(typeId))
                continue;
            std::vector<ObBase*> children(entry->GetChildCount());
            // The first entry of the type decides: if its children cannot be read or none has the
            // id, the search ends without trying later entries or lists.
            if (entry->GetChildren(children.data(), uint32_t(children.size())) != 0)
                return nullptr;
            for (ObBase* child : children)
                if (child->GetID() == objectId)
                    return child;
            return nullptr;
        }
    }
    return nullptr;
}

// ---- The walking trail ----

void ShowWalkTrail(const MpVector3D& start, const MpVector3D& end, float activationDistance) {
    // One slot more than the capacity and filled with zeros, so a zero follows the ids; the array
    // is passed without a count.
    uint32_t obstacles[CH_WALKOVER_CAPACITY + 1] = {};
    for (uint32_t i = 0; i < gNPCWalkOverObjectList.GetCount(); ++i)
        obstacles[i] = gNPCWalkOverObjectList.At(i);
    ClWalkPath path(ClCollisionManager::GetWorldObject(), start, end, kTrailThreshold, nullptr,
                    obstacles, kTrailSearchRadius, nullptr);
    PlaceTrailMarkers(&path, activationDistance);
    // Released only after the markers are placed, because placing them walks the path.
    if (path.spline != nullptr)
        R0SplineDestroy(path.spline);
    path.spline = nullptr;
}

void PlaceTrailMarkers(ClWalkPath* path, float activationDistance) {
    // Comes before the null test, so a null path just clears the trail.
    KillPendingMarkers();
    if (path == nullptr)
        return;
    ObPosition* last = nullptr;
    MpVector3D at, direction;
    // The limit is tested first, so a full list does not walk the path another step. At 64 markers
    // 15.0 apart the trail covers at most 960.
    while (g_pendingCount < kTrailCapacity &&
           path->Advance(&at, &direction, kTrailSpacing, 0, nullptr) == CL_WALK_MOVING) {
        ObBase* made = RsResourceManager::CreateObject(kTrailMarkerId);
        ObPosition* marker = GsAsPosition(made);
        // An object of the wrong kind is killed here, as its id was never recorded and nothing
        // else would remove it.
        if (marker == nullptr) {
            if (made != nullptr)
                made->Kill();
            break;
        }
        marker->SetScaleUniform(kTrailScale);
        // A failure ends the trail early but keeps the markers already placed.
        if (EvEventManager::ActivateObject(marker) < 0) {
            marker->Kill();
            break;
        }
        if (ObDraw* draw = GsAsDraw(marker))
            draw->SetVisibility(true);
        marker->SetCollideObjects(true);
        marker->SetPosition(MpVector3D(at.x, at.y + kTrailRaise, at.z), OB_SPACE_WORLD);
        g_pendingMarkers[g_pendingCount++] = marker->GetID();
        last = marker;
    }
    // Null when not even one marker was made. Otherwise the last one made carries the timer for
    // all, even if the trail stopped short of the end.
    if (last != nullptr) {
        (*last)[GsHelperKeys::dkActivationDistance].SetF32(activationDistance);
        last->SetBehaviourList(kTrailMarkerList);
    }
    // Back by what was walked, not by the length: the walk stops 0.1 short
    // of the end, or at the marker limit, and the path's next walker must
    // start at its start.
    path->Advance(&at, &direction, -path->travelled, 0, nullptr);
}

// Works in two phases told apart by dkNextTime: without the key it waits for the avatar to come
// near, with it for the time to run out. Once set, walking away does not stop the countdown.
int32_t TrailMarkerProc(ObBase* object, uint32_t) {
    ObPosition* marker = GsAsPosition(object);
    if (marker == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    if (marker->HasKey(GsHelperKeys::dkNextTime)) {
        const uint32_t due = uint32_t(GsKeyNumber(marker, GsHelperKeys::dkNextTime, now));
        if (R0MillisecondsAfter(due, now))
            return OB_RESULT_GO_ON;
        // This marker is among them: nothing of it is touched after.
        KillPendingMarkers();
        return OB_RESULT_RESTART;
    }
    ObPosition* avatar = GsAsPosition(AvatarObject());
    if (avatar != nullptr) {
        const MpVector3D a = avatar->GetPositionVec(OB_SPACE_WORLD);
        const MpVector3D m = marker->GetPositionVec(OB_SPACE_WORLD);
        // Without a stored distance the default 0 is never undercut, so the countdown would not
        // start. Coming near at 5000 ms sets the key to 35000.
        if (R0Vec3Distance(&a, &m) < GsKeyFloat(marker, GsHelperKeys::dkActivationDistance, 0.0f))
            (*marker)[GsHelperKeys::dkNextTime].SetU32(now + kTrailLingerMs);
    }
    return OB_RESULT_GO_ON;
}

// Removes the trail at once, whether or not its countdown has begun.
void AppReleasePendingDrawObjects() {
    KillPendingMarkers();
}
