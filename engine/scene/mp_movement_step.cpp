// Movement physics: the movement step of a walking mover (steering, probes
// ahead, walls and slides, black ground, the ground probe, gravity and
// landing, the move).
#include "engine/graphics/r0_bounds.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/mp_movement_local.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_debug.h"

#include <cmath>

namespace {

// Parts, point and normal.
constexpr uint32_t kProbeFlags = CL_RESULT_PARTS | CL_RESULT_POINT | CL_RESULT_NORMAL;
// The forward rays start above the feet, so low steps and the ground itself do not count as
// something ahead.
constexpr float kProbeHeight = 2.0f; // forward probes above the object's origin
// Starting above the step's end lets the ground probe find a surface higher than the mover's
// origin. With the origin at y 10 the ray starts at 15, so ground at 11 is still found and the
// mover is lifted onto it.
constexpr float kGroundLift = 5.0f;  // ground probes start this far above the step's end
// 0.866 is the cosine of 30 degrees: against an upright wall, a heading within 30 degrees of the
// wall's normal stops the mover, and a flatter approach slides.
constexpr float kHeadOn = 0.866f;    // |cos| above which a wall is met head-on
constexpr float kDirectionEpsilon = 0.00001f;
// Avatar states the black-ground stop looks at.
constexpr uint32_t kAvatarStateBlackAllowed = 3;
// In these two states the stop is also noted on the avatar, under MP_KEY_BLACK_GROUND.
constexpr uint32_t kAvatarStateBlackNoted1 = 17;
constexpr uint32_t kAvatarStateBlackNoted2 = 2;

// The class mask is tested before the static_cast, so an object without a position gives null
// instead of a bad pointer.
ObPosition* AsPosition(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & OB_MASK_POSITION) != 0
               ? static_cast<ObPosition*>(object)
               : nullptr;
}

// Null for an entry whose object is gone. CastRay counts a null target as a miss, so most loops
// pass the result straight on.
ObPosition* Entry(const MpTouchingList& list, uint32_t i) {
    return AsPosition(list.GetData()[i].Get());
}

float Length(const MpVector3D& v) {
    return R0Vec3Length(&v);
}

} // namespace

// All probes of a step share one record, and each cast wipes the result of the one before.
// Whatever a caller needs from a hit must be read or copied before it casts again.
bool MovementPhysics::CastRay(ObPosition* target, const MpVector3D& start, const MpVector3D& end,
                              uint32_t resultFlags) {
    probe.Reset(false);
    probe.SetResultFlags(resultFlags);
    probe.SetSurfaceId(uint32_t(-1), 0);
    if (target == nullptr ||
        ClCollisionManager::GetRayContactInfo(start, end, target, &probe, 0) != CL_RAY_HIT)
        return false;
    // Callers dereference contact 0 without a test, so a hit that left no contact has to count as
    // a miss.
    return probe.GetNumContacts() > 0;
}

// Works in a fixed order: steering sets the velocity, the velocity gives the move, walls and black
// ground cut the move, and the ground probe then looks below where the cut move ends. Gravity
// comes last because landing needs the ground distance. The touching list and the steering keys
// are used up at the end.
int32_t MovementPhysics::OnObjectMoved(ObPosition* object) {
    const float t = EvEventManager::GetSecondsDiff();
    // A frame longer than 0.2 seconds is skipped whole, since its move could be long enough to
    // pass through things. The negated test also catches a NaN. The steering keys and the touching
    // list stay as they are for the next step.
    if (!(t <= 0.2f))
        return 0;
    MovementEntity* record = GetPhysicsEntity(object);
    if (record == nullptr || record->attached == 0)
        return 0;
    const MpMovementKeys& key = MpMovementKey();
    MpTouchingList& touching = record->touching;
    MpVector3D& velocity = record->velocity;

    record->previousVelocity = velocity;
    object->Erase(key.camTargetCeiling);
    const MpVector3D origin = object->GetPositionVec(OB_SPACE_WORLD);
    // A mover that fell out of the level gets no movement this step, but its steering keys and
    // touching list are still cleared below.
    if (origin.y <= -heightLimit) {
        Respawn(object);
    } else {
        const bool flying = (R0AppServices().DeveloperFlags() & MP_DEVELOPER_FLYING) != 0;

        // Steering.
        uint32_t input = 0;
        // Without the input key at 1 the velocity is left alone, so the mover keeps its horizontal
        // motion. Landing sets the key to 1 again.
        if (MpReadU32(object, key.inputEnabled, &input) && input == 1) {
            const bool blocked = object->HasKey(key.cameraBlocksMovement);
            float forward = 0;
            // A blocked camera refuses only a negative forward move. The whole velocity is
            // dropped, the vertical part too. The blocking key holds for one step and is erased
            // below.
            if (blocked && MpReadF32(object, key.frwdMove, &forward) && forward < 0.0f) {
                velocity = MpVector3D();
            } else {
                MpVector3D steer;
                MpReadF32(object, key.horzMove, &steer.x);
                MpReadF32(object, key.vertMove, &steer.y);
                MpReadF32(object, key.frwdMove, &steer.z);
                // The keys are in the object's own axes. After the rotation only x and z are used,
                // because the vertical velocity belongs to gravity.
                object->TransformByWorldRotation(&steer);
                // In the air with the flying flag, a zero component keeps the old velocity, so
                // letting go of the keys does not stop the mover. Otherwise zero steering stops it
                // at once.
                if (flying && grounded == 0) {
                    if (steer.x != 0.0f)
                        velocity.x = steer.x;
                    if (steer.z != 0.0f)
                        velocity.z = steer.z;
                } else {
                    velocity.x = steer.x;
                    velocity.z = steer.z;
                }
            }
            if (blocked)
                object->Erase(key.cameraBlocksMovement);
        }

        const MpVector3D horizontal(velocity.x, 0.0f, velocity.z);
        const MpVector3D facing = object->GetOrientationAtVec();
        float speed = Length(horizontal);
        // The stored speed is signed: negative when the mover travels against its facing.
        if (R0Vec3Dot(&facing, &velocity) < 0.0f)
            speed = -speed;
        (*object)[key.xzSpeed].SetF32(speed);

        MpVector3D move = velocity * t;
        // A direction that cannot be normalised stays zero.
        MpVector3D direction;
        // Only the horizontal part is used, so the forward rays stay level while the mover falls
        // or rises.
        const MpVector3D sweep = horizontal * t;
        R0Vec3Normalize(&sweep, &direction);

        float heightAdjust = 0;
        const bool adjusted = MpReadF32(object, key.forwardHeightAdj, &heightAdjust);
        const MpVector3D probeOrigin =
            origin + MpVector3D(0.0f, kProbeHeight + (adjusted ? heightAdjust : 0.0f), 0.0f);
        // A horizontal unit vector at right angles to the direction of travel, used to spread the
        // outer rays. It is zero when the direction is.
        const MpVector3D side = direction.Cross(MpVector3D(0.0f, 1.0f, 0.0f));
        MpVector3D ends[3];
        // The rays reach one probe radius beyond this step's travel. With radius 1, speed 10 and t
        // 0.05 the middle ray is 1.5 long. The outer two start at the same point and end one
        // radius to each side.
        ends[0] = probeOrigin + direction * probeRadius + sweep;
        ends[1] = ends[0] + side * probeRadius;
        ends[2] = ends[0] - side * probeRadius;

        // Ceiling probe while flying.
        R0Bounds* bounds = object->GetCollisionBounds();
        if (flying && bounds != nullptr) {
            float radius = 0;
            MpVector3D offset;
            R0BoundsGetSphere(bounds, -1, &radius, nullptr, &offset);
            const MpVector3D centre = origin + offset;
            // A ceiling less than 5 above the sphere's centre stops upward motion: with the centre
            // at y 10, a hit at 14 stops it and one at 16 does not. The lowest hit of all is kept
            // separately for the camera key, whatever its distance.
            float nearest = 5.0f, lowest = 10000.0f;
            bool nearCeiling = false;
            for (uint32_t i = 0; i < touching.GetCount(); ++i) {
                if (!CastRay(Entry(touching, i), centre, centre + MpVector3D(0, radius, 0),
                             kProbeFlags))
                    continue;
                for (uint32_t c = 0; c < probe.GetNumContacts(); ++c) {
                    const float h = probe.GetContact(int32_t(c))->point.y;
                    if (h - centre.y < nearest) {
                        nearest = h - centre.y;
                        nearCeiling = true;
                    }
                    if (h < lowest) {
                        lowest = h;
                        (*object)[key.camTargetCeiling].SetF32(h);
                    }
                }
            }
            if (nearCeiling && move.y > 0.0f) {
                move.y = 0.0f;
                velocity.y = 0.0f;
            }
        }

        // In a tunnel the world object stays out of the list, so the forward probes ignore it and
        // the ground probe turns to it only when nothing else was found.
        const bool tunnel = object->HasKey(key.tunnelCollision);
        ObPosition* world = AsPosition(RsResourceManager::GetWorldObject());
        if (!tunnel && world != nullptr)
            touching.Add(ObRef(world));

        // Forward probes: the nearest surface ahead.
        bool wall = false;
        float best = 10000.0f;
        MpVector3D wallNormal;
        for (uint32_t i = 0; i < touching.GetCount(); ++i) {
            ObPosition* other = Entry(touching, i);
            for (const MpVector3D& end : ends) {
                if (!CastRay(other, probeOrigin, end, kProbeFlags))
                    continue;
                // The point is copied because the next cast overwrites the probe record.
                const MpVector3D hit = ProbeContact()->point;
                const float d = R0Vec3Distance(&hit, &probeOrigin);
                // The strict comparison makes duplicate entries harmless: the second hit at the
                // same distance changes nothing.
                if (d < best) {
                    best = d;
                    wall = true;
                    wallNormal = ProbeContact()->normal;
                }
            }
        }
        (*object)[key.forwardContact].SetU32(0);

        // A wall is a surface whose normal has a y below the slope cosine. The default 0.695 is
        // about 46 degrees, so a 30 degree slope (y 0.866) is walked on and an upright wall (y 0)
        // is not.
        if (wall && wallNormal.y < maxSlopeCosine) {
            const float before = Length(move);
            const MpVector3D across(wallNormal.x, 0.0f, wallNormal.z);
            if (std::fabs(R0Vec3Dot(&direction, &across)) > kHeadOn) {
                move.x = move.z = 0.0f;
                (*object)[key.forwardContact].SetU32(1);
            } else {
                // Takes out the part of the move that runs into the wall. A move of (1, 0, 0)
                // against the normal (-0.6, 0, 0.8) has the dot product -0.6 and becomes (0.64, 0,
                // 0.48), which runs along the wall.
                move = move - across * R0Vec3Dot(&move, &across);
                const MpVector3D flat(move.x, 0.0f, move.z);
                MpVector3D slide;
                if (Length(flat) >= kDirectionEpsilon && R0Vec3Normalize(&flat, &slide) == 0) {
                    const MpVector3D tip = probeOrigin + move + slide * probeRadius;
                    bool blocked = false, slopeAhead = false;
                    // Checks the slide path itself, as in a corner. One steep surface there ends
                    // the slide, while a walkable one is only remembered for the next probe.
                    for (uint32_t i = 0; i < touching.GetCount() && !blocked; ++i) {
                        if (!CastRay(Entry(touching, i), probeOrigin, tip, kProbeFlags))
                            continue;
                        if (ProbeContact()->normal.y < maxSlopeCosine) {
                            move.x = move.z = 0.0f;
                            (*object)[key.forwardContact].SetU32(1);
                            blocked = true;
                        } else {
                            slopeAhead = true;
                        }
                    }
                    if (!blocked) {
                        // Looks from the end of the slide back towards the wall, one radius deep,
                        // to see whether the slide ends too close to it.
                        MpVector3D from = tip, to = tip - across * probeRadius;
                        if (slopeAhead) {
                            // With a walkable slope ahead the ray is raised by half the probe
                            // height, 1 unit without an adjustment, to keep it off the slope.
                            const float lift = (kProbeHeight + heightAdjust) * 0.5f;
                            from.y += lift;
                            to.y += lift;
                        }
                        for (uint32_t i = 0; i < touching.GetCount(); ++i) {
                            if (!CastRay(Entry(touching, i), from, to, kProbeFlags) ||
                                !(ProbeContact()->normal.y < maxSlopeCosine))
                                continue;
                            const float length = Length(move);
                            // The hit point minus the ray's end is how far the mover would be
                            // inside its radius: a wall 0.6 away with radius 1 pushes it out by
                            // 0.4. Rescaling to the old length means only the direction of the
                            // move changes.
                            const MpVector3D corrected = move + (ProbeContact()->point - to);
                            // A correction that cannot be normalised keeps D.
                            MpVector3D turned;
                            if (R0Vec3Normalize(&corrected, &turned) == 0)
                                move = turned * length;
                        }
                    }
                }
            }
            // The velocity shrinks by the same factor as the move but keeps its direction, so the
            // slide itself is not carried into it. The test for zero avoids a division by zero.
            const float k = before == 0.0f ? 1.0f : Length(move) / before;
            velocity = velocity * k;
            (*object)[key.xzSpeed].SetF32(speed * k);
        }

        // Black ground stops the mover (unless the avatar may walk there).
        const MpVector3D groundPoint = origin + MpVector3D(move.x, kGroundLift, move.z);
        uint8_t red = 1, green = 1, blue = 0, alpha = 0;
        if (world != nullptr &&
            world->GetGroundColorBytes(groundPoint, &red, &green, &blue, &alpha) == 0 && red == 0 &&
            green == 0) {
            const uint32_t state = R0AppServices().GetAvatarState();
            if (state != kAvatarStateBlackAllowed) {
                // Gravity is applied after this, so a stopped mover can still fall or land,
                // starting from zero vertical velocity.
                velocity = MpVector3D();
                move = MpVector3D();
                UtDebugPrint("WALKING ON BLACK!\n");
                if (state == kAvatarStateBlackNoted1 || state == kAvatarStateBlackNoted2) {
                    if (ObBase* avatar = R0AppServices().AvatarObject())
                        (*avatar)[MP_KEY_BLACK_GROUND].SetU32(1);
                }
            }
        }

        // Ground probe: the nearest surface facing up below the step's end.
        best = 10000.0f;
        bool found = false;
        int32_t surface = -1;
        float rise = 0;
        MpVector3D floorNormal;
        const auto probeGround = [&](ObPosition* other) {
            if (!CastRay(other, groundPoint, groundPoint - MpVector3D(0, 1000.0f, 0), kProbeFlags))
                return;
            const ClContact* contact = ProbeContact();
            const float d = R0Vec3Distance(&contact->point, &groundPoint);
            // Undersides, whose normals point down, are no ground. The standing-on key is
            // rewritten at each nearer hit, so it ends with the nearest object, and it keeps its
            // old value when no ground is found.
            if (d < best && contact->normal.y >= 0.0f) {
                best = d;
                rise = contact->point.y - groundPoint.y;
                floorNormal = contact->normal;
                surface = int32_t(contact->surfaceId);
                found = true;
                (*object)[MP_KEY_STANDING_ON].SetU32(uint32_t(other->GetID()));
            }
        };
        const uint32_t count = touching.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            ObPosition* other = Entry(touching, i);
            uint32_t never = 0;
            // An object can opt out of being ground by holding 1 under this key.
            if (other == nullptr || (MpReadU32(other, key.neverUnderneath, &never) && never == 1))
                continue;
            probeGround(other);
        }
        if (tunnel && !found && world != nullptr)
            probeGround(world);

        // Gravity and landing.
        groundDistance = found ? -(rise + kGroundLift) : MP_NO_GROUND;
        // Stays -1 unless the mover lands on this step.
        groundSurfaceId = -1;
        velocity.y -= gravity * t;
        // The velocity has already lost gravity * t, so half of that loss is given back: the move
        // equals the old velocity times t minus half g t squared. From rest with gravity 32 and t
        // 0.1 the velocity becomes -3.2 and the move -0.16.
        move.y = velocity.y * t + 0.5f * gravity * t * t;
        snapDistance = 20.0f * t;
        // Grounded when the ground is within snap range, 1 unit at t 0.05, or when this move would
        // pass through it. The first test keeps the mover down on descending slopes.
        grounded = (groundDistance < snapDistance || move.y < -groundDistance) ? 1 : 0;
        uint32_t noGravity = 0;
        // Comes before landing, so such a mover is not snapped to the ground even when the
        // grounded flag is set.
        if (MpReadU32(object, key.ignoreGravity, &noGravity) && noGravity != 0) {
            velocity.y = 0.0f;
            move.y = 0.0f;
        } else if (grounded != 0 && move.y < 0.0f) {
            groundNormal = floorNormal;
            velocity.y = 0.0f;
            groundSurfaceId = surface;
            // Puts the origin exactly on the surface. With the origin at 10 and ground at 9.5,
            // rise is -5.5 and the move is -0.5. A mover still going up does not get here, so a
            // jump is not pulled back.
            move.y = rise + kGroundLift;
            (*object)[key.inputEnabled].SetU32(1);
        } else if (origin.y + move.y > heightLimit) {
            // At the height limit only the vertical motion is cancelled, and the mover can still
            // travel sideways.
            velocity.y = 0.0f;
            move.y = 0.0f;
        }
        if (bounds != nullptr) {
            const MpVector3D centre(0.0f, 1.75f, 0.0f);
            // The sphere grows with the length of the move, so a fast mover covers more: radius 1
            // and a move of 0.5 give 1.5, or 6.5 while flying.
            R0BoundsSetSphere(bounds, &centre, probeRadius + Length(move) + (flying ? 5.0f : 0.0f),
                              -1);
        }
        object->MoveBy(move, OB_SPACE_WORLD);
    }

    (*object)[key.horzMove].SetF32(0.0f);
    (*object)[key.vertMove].SetF32(0.0f);
    (*object)[key.frwdMove].SetF32(0.0f);
    record->stepVector = MpVector3D();
    // The next collision pass fills the list afresh. This also removes the world object added
    // above.
    touching.Clear();
    return 0;
}
