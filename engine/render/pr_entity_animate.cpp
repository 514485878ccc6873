// Keyframe evaluation: bracketing, linear and Hermite vector tracks,
// slerped rotation tracks, looping, storing and blending.
#include "engine/render/pr_core.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_math.h"

#include <cmath>

namespace {

// Evaluates an object's keyframe tracks at a given time and writes the result into an entity's
// segments. The public animate functions check their arguments, describe optional blend inputs and
// store outputs in a Pass, and end in Animate, which takes each segment's rotation, position and
// scale in turn. Rotation tracks are read through accumulated quaternions, so PRKF_BuildRotMatrix
// has to run on the object beforehand. Keys have to be in ascending order of time, since the last
// key is taken as a track's end and the others are found by binary search.
template <class Key> int32_t LastTime(const Key* keys, int32_t count) {
    return count > 0 && keys != nullptr ? keys[count - 1].time : 0;
}

// Brackets lo and hi of the integer time and the parameter t.
template <class Key>
void Bracket(const Key* keys, int32_t count, float time, int32_t* lo, int32_t* hi, float* t) {
    *lo = 0;
    *hi = 0;
    *t = 0.0f;
    // A single key is both ends of the bracket, and t = 0 holds its value.
    if (count < 2)
        return;
    // Key times are integers, so the search uses the whole frame while t keeps the fraction. With
    // keys at 0, 10 and 20, time 12.5 finds lo = 1 and hi = 2, and t = 2.5 / 10 = 0.25.
    int32_t whole = int32_t(time);
    int32_t low = 0, high = count - 1, found = 0;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        if (keys[mid].time == whole) {
            found = mid;
            break;
        }
        if (keys[mid].time < whole) {
            // Remembers the latest key seen before the time, which is the answer when no key
            // matches exactly.
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    *lo = found;
    *hi = found + 1 < count ? found + 1 : count - 1;
    // From the last key onward lo and hi are the same key, so the span is 0 and the test below
    // avoids a division by zero.
    int32_t span = keys[*hi].time - keys[*lo].time;
    *t = span != 0 ? (time - float(keys[*lo].time)) / float(span) : 0.0f;
}

void HermiteWeights(float t) {
    PR_SegmentsBlock& s = PR_State.segments;
    if (t == s.hermiteT)
        return;
    float t2 = t * t, t3 = t2 * t;
    s.hermite[1] = 3 * t2 - 2 * t3;
    s.hermite[0] = 1 - s.hermite[1];
    s.hermite[2] = t3 - 2 * t2 + t;
    s.hermite[3] = t3 - t2;
    s.hermiteT = t;
}

PR_Vector3 Sub(const PR_Vector3& a, const PR_Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

PR_Vector3 VectorValue(const PR_VectorKey* keys, int32_t n, float time) {
    if (n == 1)
        return keys[0].value;
    int32_t lo, hi;
    float t;
    Bracket(keys, n, time, &lo, &hi, &t);
    const PR_Vector3& a = keys[lo].value;
    const PR_Vector3& b = keys[hi].value;
    // The key that ends the interval decides how the whole interval is interpolated.
    if (keys[hi].flags & PR_KEY_LINEAR)
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    HermiteWeights(t);
    const float* h = PR_State.segments.hermite;
    // The start tangent is half the difference between the keys on either side of lo: for values
    // 0, 4, 10 and lo = 1 it is (10 - 0) / 2 = 5. The first key has no left neighbour and uses the
    // full step to the next one.
    PR_Vector3 t0 = lo > 0 ? Sub(b, keys[lo - 1].value) : Sub(b, keys[0].value);
    if (lo > 0)
        t0 = {t0.x / 2, t0.y / 2, t0.z / 2};
    // The mirror image for the end key. At an inner key it equals the start tangent of the
    // following interval, so neighbouring intervals agree there.
    PR_Vector3 t1 = hi == n - 1 ? Sub(b, a) : Sub(keys[hi + 1].value, a);
    if (hi != n - 1)
        t1 = {t1.x / 2, t1.y / 2, t1.z / 2};
    return {h[0] * a.x + h[1] * b.x + h[2] * t0.x + h[3] * t1.x,
            h[0] * a.y + h[1] * b.y + h[2] * t0.y + h[3] * t1.y,
            h[0] * a.z + h[1] * b.z + h[2] * t0.z + h[3] * t1.z};
}

PR_Quaternion RotationValue(PR_RotationKey* keys, int32_t n, float time) {
    int32_t lo, hi;
    float t;
    Bracket(keys, n, time, &lo, &hi, &t);
    PR_Quaternion out;
    // The accumulated values are used because a key's own rotation is only the step from the key
    // before it.
    PR_Slerp(&out, &keys[lo].accumulated, &keys[hi].accumulated, t, 0);
    return out;
}

// A factor of 0.25 between a stored 8 and a value of 16 gives 8 + 8 * 0.25 = 10.
PR_Vector3 Blend(const PR_Vector3& stored, const PR_Vector3& value, float factor) {
    return {stored.x + (value.x - stored.x) * factor, stored.y + (value.y - stored.y) * factor,
            stored.z + (value.z - stored.z) * factor};
}

// Lets one Animate serve plain, storing and blending calls. The arrays belong to the caller, are
// indexed by segment, and need room for every segment of the object.
struct Pass {
    const PR_Quaternion* quaternions = nullptr; // blend inputs, null: no blending
    const PR_Vector3* positions = nullptr;
    const PR_Vector3* scales = nullptr;
    float factor = 1.0f;
    PR_Quaternion* quaternionsOut = nullptr; // store outputs, null: no storing
    PR_Vector3* positionsOut = nullptr;
    PR_Vector3* scalesOut = nullptr;

    void StoreInto(PR_Quaternion* q, PR_Vector3* p, PR_Vector3* s) {
        quaternionsOut = q;
        positionsOut = p;
        scalesOut = s;
    }
};

void Animate(PR_Entity* entity, float time, const Pass& pass) {
    PR_Object* object = entity->object;
    if (object == nullptr || object->segments == nullptr || entity->states == nullptr)
        return;
    // Marks the cached weights as empty: between two keys t lies from 0 to 1, so -1 does not match
    // it.
    PR_State.segments.hermiteT = -1.0f;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment& segment = object->segments[i];
        // The three tracks share one time, so a shorter track holds its last key while a longer
        // one is still running.
        float f = PR_SegmentEvaluationTime(&segment, time);
        // Without rotation keys the segment keeps its present rotation and its output element is
        // not written. Positions and scales follow the same rule.
        if (segment.rotationKeyCount > 0 && segment.rotationKeys != nullptr) {
            PR_Quaternion q = RotationValue(segment.rotationKeys, segment.rotationKeyCount, f);
            if (pass.quaternions != nullptr) {
                // Inputs are read before outputs are written for each segment, so one array can
                // serve as both.
                PR_Quaternion stored = pass.quaternions[i];
                PR_Quaternion blended;
                PR_Slerp(&blended, &stored, &q, pass.factor, 0);
                q = blended;
            }
            if (pass.quaternionsOut != nullptr)
                pass.quaternionsOut[i] = q;
            PR_QuaternionToMatrix(&q, &entity->states[i].rotation);
            // The rotation is written straight into the state, so the flag has to be set here to
            // mark the cached local matrix as out of date.
            entity->segmentFlags[i] |= PR_SEGMENT_STALE;
        }
        if (segment.positionKeyCount > 0 && segment.positionKeys != nullptr) {
            PR_Vector3 p = VectorValue(segment.positionKeys, segment.positionKeyCount, f);
            if (pass.positions != nullptr)
                p = Blend(pass.positions[i], p, pass.factor);
            if (pass.positionsOut != nullptr)
                pass.positionsOut[i] = p;
            // The pivot is taken off only for the segment itself. Blended and stored positions
            // stay in the track's own coordinates, so stored ones can serve as later blend inputs.
            PR_PositionSegment(entity, i, p.x - segment.pivot.x, p.y - segment.pivot.y,
                               p.z - segment.pivot.z);
        }
        if (segment.scaleKeyCount > 0 && segment.scaleKeys != nullptr) {
            PR_Vector3 s = VectorValue(segment.scaleKeys, segment.scaleKeyCount, f);
            if (pass.scales != nullptr)
                s = Blend(pass.scales[i], s, pass.factor);
            if (pass.scalesOut != nullptr)
                pass.scalesOut[i] = s;
            PR_ScaleSegmentAbs(entity, i, s.x, s.y, s.z);
        }
    }
}

} // namespace

// The end is the latest last key of the three tracks. For a looping segment that ends at 20, time
// 47.5 becomes 47 mod 20 + 0.5 = 7.5; a segment that does not loop stays at 20.
float PR_SegmentEvaluationTime(const PR_Segment* segment, float time) {
    int32_t end = LastTime(segment->rotationKeys, segment->rotationKeyCount);
    int32_t p = LastTime(segment->positionKeys, segment->positionKeyCount);
    int32_t s = LastTime(segment->scaleKeys, segment->scaleKeyCount);
    end = p > end ? p : end;
    end = s > end ? s : end;
    // A time equal to the end is not wrapped, so the last key is reached. An end of 0, as with no
    // keys, returns the time as it is and keeps zero out of fmod.
    if (time <= float(end) || end <= 0)
        return time;
    if (!(segment->flags & PR_SEGMENT_LOOPS))
        return float(end);
    float whole = std::trunc(time);
    // The integer time can exceed 32 bits for huge inputs; fmod keeps it exact enough.
    return std::fmod(whole, float(end)) + (time - whole);
}

void PRKF_BuildRotMatrix(PR_Entity* entity) {
    if (PR_ArgumentIsNull("PRKF_BuildRotMatrix", 1, entity) || entity->object == nullptr ||
        entity->object->segments == nullptr)
        return;
    PR_Object* object = entity->object;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment& segment = object->segments[i];
        if (segment.rotationKeyCount <= 0 || segment.rotationKeys == nullptr)
            continue;
        PR_RotationKey* keys = segment.rotationKeys;
        // The first key has no predecessor, so its own rotation starts the chain. Each later key
        // multiplies onto the one before, which is why the loop has to run in ascending order.
        keys[0].accumulated = keys[0].rotation;
        for (int32_t j = 1; j < segment.rotationKeyCount; ++j)
            PR_Math.quaternionProduct(&keys[j].accumulated, &keys[j - 1].accumulated,
                                      &keys[j].rotation);
    }
}

void PR_AnimateEntity(PR_Entity* entity, float time) {
    PR_AnimateEntityTracked(entity, time, 0, nullptr, nullptr, nullptr);
}

void PR_AnimateEntityTracked(PR_Entity* entity, float time, int32_t store,
                             PR_Quaternion* quaternionsOut, PR_Vector3* positionsOut,
                             PR_Vector3* scalesOut) {
    if (PR_ArgumentIsNull("PR_AnimateEntity", 1, entity))
        return;
    Pass pass;
    // With store 0 the output pointers are ignored. Otherwise a null one leaves out just that kind
    // of value, unlike PR_AnimateEntityStore, which refuses the whole call.
    if (store)
        pass.StoreInto(quaternionsOut, positionsOut, scalesOut);
    Animate(entity, time, pass);
}

void PR_AnimateEntityStore(PR_Entity* entity, float time, PR_Quaternion* quaternionsOut,
                           PR_Vector3* positionsOut, PR_Vector3* scalesOut) {
    if (PR_ArgumentIsNull("PR_AnimateEntityStore", 1, entity) ||
        PR_ArgumentIsNull("PR_AnimateEntityStore", 3, quaternionsOut) ||
        PR_ArgumentIsNull("PR_AnimateEntityStore", 4, positionsOut) ||
        PR_ArgumentIsNull("PR_AnimateEntityStore", 5, scalesOut))
        return;
    Pass pass;
    pass.StoreInto(quaternionsOut, positionsOut, scalesOut);
    Animate(entity, time, pass);
}

void PR_AnimateEntityBlend(PR_Entity* entity, float time, PR_Quaternion* quaternions,
                           PR_Vector3* positions, PR_Vector3* scales, float factor) {
    PR_AnimateEntityBlendTracked(entity, time, quaternions, positions, scales, factor, 0, nullptr,
                                 nullptr, nullptr);
}

void PR_AnimateEntityBlendTracked(PR_Entity* entity, float time, PR_Quaternion* quaternions,
                                  PR_Vector3* positions, PR_Vector3* scales, float factor,
                                  int32_t store, PR_Quaternion* quaternionsOut,
                                  PR_Vector3* positionsOut, PR_Vector3* scalesOut) {
    // The three blend inputs are required even if the object lacks tracks of that kind; the output
    // pointers may be null.
    if (PR_ArgumentIsNull("PR_AnimateEntityBlend", 1, entity) ||
        PR_ArgumentIsNull("PR_AnimateEntityBlend", 3, quaternions) ||
        PR_ArgumentIsNull("PR_AnimateEntityBlend", 4, positions) ||
        PR_ArgumentIsNull("PR_AnimateEntityBlend", 5, scales))
        return;
    Pass pass;
    pass.quaternions = quaternions;
    pass.positions = positions;
    pass.scales = scales;
    pass.factor = factor;
    if (store)
        pass.StoreInto(quaternionsOut, positionsOut, scalesOut);
    Animate(entity, time, pass);
}
