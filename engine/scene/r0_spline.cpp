// Spline keys, their tangents, segment search, Hermite points and frames.
#include "engine/scene/r0_spline.h"

#include "engine/graphics/r0_anim.h"
#include "engine/scene/ob_results.h"

#include <cmath>
#include <new>

namespace {

// Used when R0SplineCreate gets no length: the measurement then evaluates 9999 curve points, each
// with its own segment search, so passing a known positive length makes creation much cheaper.
constexpr int32_t MEASURE_SAMPLES = 10000;

float InverseSpan(float span) {
    return std::fabs(span) < R0_SPLINE_TINY ? 1.0f : 1.0f / span;
}

// The tangent cut to the chord's length when longer.
MpVector3D LimitToChord(const MpVector3D& tangent, float chord) {
    // A tangent much longer than its chord would make the curve swing past the keys or loop
    // between them. A tangent of length 6 on a chord of 4 is scaled by 4/6 and keeps its
    // direction; a shorter one passes unchanged.
    const float length = R0Vec3Length(&tangent);
    if (length > chord && length > 0)
        return tangent * (chord / length);
    return tangent;
}

// The curve's length by n - 1 chords from the first key's position through
// the points at t = 1/n .. (n-1)/n; 0 without keys or positions.
float MeasureCurve(const R0Spline* spline, int32_t samples) {
    if (spline->keyCount == 0 || spline->keys == nullptr ||
        !(spline->flags & R0_SPLINE_POSITIONS) || spline->keys[0].position == nullptr)
        return 0.0f;
    float length = 0.0f;
    MpVector3D last = spline->keys[0].position->position;
    // With samples = 4 the points are at t = 0.25, 0.5 and 0.75. One sample or fewer runs no step
    // and gives 0.
    for (int32_t i = 1; i < samples; ++i) {
        MpVector3D point;
        // A parameter without a point is skipped and last stays where it was, so the next chord
        // bridges the gap.
        if (R0SplineGetPosition(spline, float(i) / float(samples), &point) != 0)
            continue;
        length += std::sqrt(R0Vec3DistanceSquared(&point, &last));
        last = point;
    }
    return length;
}

// The keys point into the two blocks, so all three go together. The pointers and the count are
// cleared as well, which makes a second call harmless and lets the searches see an empty spline.
void ReleaseKeys(R0Spline* spline) {
    delete[] spline->keys;
    delete[] spline->positionBlock;
    delete[] spline->orientationBlock;
    spline->keys = nullptr;
    spline->positionBlock = nullptr;
    spline->orientationBlock = nullptr;
    spline->keyCount = 0;
}

} // namespace

// Returns null when any allocation fails, with nothing left behind. Of the caller's flags only
// closed, face-travel and timed are taken; the position and orientation flags follow from which
// arrays are given.
R0Spline* R0SplineCreate(uint32_t count, const float* positions, const float* quaternions,
                         const float* parameters, uint32_t flags, float length) {
    R0Spline* spline = new (std::nothrow) R0Spline{};
    if (spline == nullptr)
        return nullptr;
    // Set before anything can fail: R0SplineDestroy ignores a spline without this flag, so the
    // error path below would otherwise leak it.
    spline->flags = R0_SPLINE_ENGINE_MADE;
    spline->speed = 1.0f;
    spline->events = R0AnimCreate(R0_ANIM_SPLINE);
    const uint32_t kept = flags & (R0_SPLINE_CLOSED | R0_SPLINE_FACE_TRAVEL | R0_SPLINE_TIMED);
    if (spline->events == nullptr ||
        R0SplineSetKeys(spline, count, positions, quaternions, parameters,
                        kept | R0_SPLINE_ENGINE_MADE) != 0) {
        R0SplineDestroy(spline);
        return nullptr;
    }
    R0AnimSetLength(spline->events, R0_SPLINE_STEPS);
    // Measuring has to come after R0SplineSetKeys, since the curve's points depend on the tangents
    // computed there.
    spline->length = length > 0 ? length : MeasureCurve(spline, MEASURE_SAMPLES);
    return spline;
}

// Replaces the whole key set, copying the caller's arrays: 3 floats per position, 4 per
// quaternion, 1 per parameter. The flags are replaced too, so a caller must pass
// R0_SPLINE_ENGINE_MADE again for the new keys to be freed later by R0SplineFreeKeys.
int32_t R0SplineSetKeys(R0Spline* spline, uint32_t count, const float* positions,
                        const float* quaternions, const float* parameters, uint32_t flags) {
    if (spline == nullptr)
        return OB_ERROR_MISSING;
    // Has to run before the flags are overwritten, because the old flags decide whether the old
    // keys may be freed.
    R0SplineFreeKeys(spline);
    spline->speed = 1.0f;
    spline->flags = flags | (positions != nullptr ? uint32_t(R0_SPLINE_POSITIONS) : 0u) |
                    (quaternions != nullptr ? uint32_t(R0_SPLINE_ORIENTATIONS) : 0u);
    if (count == 0)
        return OB_OK;
    spline->keys = new (std::nothrow) R0SplineKey[count]{};
    if (positions != nullptr)
        spline->positionBlock = new (std::nothrow) R0SplinePosition[count]{};
    if (quaternions != nullptr)
        spline->orientationBlock = new (std::nothrow) R0SplineOrientation[count]{};
    if (spline->keys == nullptr || (positions != nullptr && spline->positionBlock == nullptr) ||
        (quaternions != nullptr && spline->orientationBlock == nullptr)) {
        // Freed whatever the flags say: these blocks were made here.
        ReleaseKeys(spline);
        return OB_ERROR_NO_MEMORY;
    }
    // The count is set only once every block exists, so a failed call leaves a spline with no keys
    // rather than a count without storage.
    spline->keyCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        R0SplineKey& key = spline->keys[i];
        key.parameter = parameters != nullptr ? parameters[i] : 0.0f;
        if (positions != nullptr) {
            key.position = &spline->positionBlock[i];
            key.position->position =
                MpVector3D(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        }
        if (quaternions != nullptr) {
            key.orientation = &spline->orientationBlock[i];
            key.orientation->quaternion = R0Quat{quaternions[4 * i], quaternions[4 * i + 1],
                                                 quaternions[4 * i + 2], quaternions[4 * i + 3]};
        }
    }
    R0SplineComputeTangents(spline);
    return OB_OK;
}

void R0SplineFreeKeys(R0Spline* spline) {
    if (spline == nullptr || !(spline->flags & R0_SPLINE_ENGINE_MADE))
        return;
    ReleaseKeys(spline);
}

void R0SplineDestroy(R0Spline* spline) {
    if (spline == nullptr || !(spline->flags & R0_SPLINE_ENGINE_MADE))
        return;
    R0AnimFree(spline->events);
    spline->events = nullptr;
    R0SplineFreeKeys(spline);
    delete spline;
}

// Must run again after a key's position, orientation or parameter changes, since the segment
// search and the Hermite points read the values stored here. Tangents are per segment, for u from
// 0 to 1, not per unit of parameter.
void R0SplineComputeTangents(R0Spline* spline) {
    const uint32_t count = spline != nullptr && spline->keys != nullptr ? spline->keyCount : 0;
    if (count == 0)
        return;
    R0SplineKey* keys = spline->keys;
    const uint32_t n = count - 1;
    const bool closed = (spline->flags & R0_SPLINE_CLOSED) != 0;
    // Steps 1 and 2: central tangents and the spans.
    for (uint32_t i = 0; i < count; ++i) {
        // Neighbours wrap round at both ends, which is right for a closed spline; step 3 replaces
        // the end tangents of an open one. A single key is its own neighbour and gets zero
        // tangents.
        const R0SplineKey& previous = keys[i == 0 ? n : i - 1];
        const R0SplineKey& next = keys[i == n ? 0 : i + 1];
        R0SplineKey& key = keys[i];
        if (key.position != nullptr && previous.position != nullptr && next.position != nullptr)
            key.position->inTangent =
                (next.position->position - previous.position->position) * 0.5f;
        if (key.orientation != nullptr && previous.orientation != nullptr &&
            next.orientation != nullptr) {
            R0QuatSubtract(&next.orientation->quaternion, &previous.orientation->quaternion,
                           &key.orientation->tangent);
            R0QuatScale(&key.orientation->tangent, 0.5f, &key.orientation->tangent);
        }
        // The first key's span runs from 0 to the second key's parameter, since in a closed spline
        // key 0's own parameter marks the end of the loop. The last key's span wraps to key 0:
        // with 0.75 on the last key and 1 on key 0 the factor is 4.
        key.inverseSpan = InverseSpan(i == 0 ? next.parameter : next.parameter - key.parameter);
    }
    // Step 3: an open spline's ends are one-sided.
    if (!closed && count > 1) {
        const auto oneSided = [](R0SplineKey& key, const R0SplineKey& from, const R0SplineKey& to) {
            if (key.position != nullptr && from.position != nullptr && to.position != nullptr)
                key.position->inTangent = (to.position->position - from.position->position) * 0.5f;
            if (key.orientation != nullptr && from.orientation != nullptr &&
                to.orientation != nullptr) {
                R0QuatSubtract(&to.orientation->quaternion, &from.orientation->quaternion,
                               &key.orientation->tangent);
                R0QuatScale(&key.orientation->tangent, 0.5f, &key.orientation->tangent);
            }
        };
        // Each end gets half the chord to its one neighbour: keys at x = 0 and x = 4 both get a
        // tangent of 2 along x.
        oneSided(keys[0], keys[0], keys[1]);
        oneSided(keys[n], keys[n - 1], keys[n]);
    }
    // Step 4: each segment's tangents cut to its chord, from the tangents of
    // step 1 (the in-tangents, until a segment changes them).
    for (uint32_t i = 0; i < count; ++i)
        if (keys[i].position != nullptr)
            keys[i].position->outTangent = keys[i].position->inTangent;
    MpVector3D previousIn; // the original in-tangent of segment i's first key
    if (keys[0].position != nullptr)
        previousIn = keys[0].position->inTangent;
    const MpVector3D firstIn = previousIn;
    const uint32_t segments = closed ? count : n;
    for (uint32_t i = 0; i < segments; ++i) {
        R0SplinePosition* a = keys[i].position;
        R0SplinePosition* b = keys[i + 1 == count ? 0 : i + 1].position;
        if (a == nullptr || b == nullptr)
            continue;
        // The uncut in-tangent is saved before it is shortened, because the next segment cuts it
        // to its own chord. A tangent of length 3 between chords of 2 and 5 becomes an in-tangent
        // of 2 and an out-tangent of 3; without the saved copy both would be 2.
        const MpVector3D bIn = i + 1 == count ? firstIn : b->inTangent;
        const float chord = std::sqrt(R0Vec3DistanceSquared(&b->position, &a->position));
        a->outTangent = LimitToChord(previousIn, chord);
        b->inTangent = LimitToChord(bIn, chord);
        previousIn = bIn;
    }
}

// Gives the two keys around t and the position u between them. The outputs are written only when
// it returns 0, so callers must test the result before reading them.
int32_t R0SplineFindSegment(const R0Spline* spline, float t, float* u, const R0SplineKey** a,
                            const R0SplineKey** b) {
    if (spline == nullptr || spline->keys == nullptr || spline->keyCount == 0 || std::isnan(t))
        return R0_SPLINE_NO_RESULT;
    const R0SplineKey* keys = spline->keys;
    const uint32_t count = spline->keyCount;
    const bool closed = (spline->flags & R0_SPLINE_CLOSED) != 0;
    if (spline->flags & R0_SPLINE_UNIFORM) {
        const uint32_t segments = closed ? count : count - 1;
        // Equal shares of 0 to 1 per segment, the keys' parameters ignored. Four keys, closed,
        // make four segments: t = 0.625 gives 2.5, so keys 2 and 3 with u = 0.5; t = 1 gives
        // segment 3 at u = 1, ending on key 0.
        const float at = t * float(segments);
        // Written as a negated test so that a NaN, such as an infinite t times zero segments, is
        // refused before the conversion to an integer.
        if (!(at >= 0) || at > float(segments))
            return R0_SPLINE_NO_RESULT;
        uint32_t s = uint32_t(at);
        // The end of the path evaluates the last segment at its end.
        if (s == segments && s > 0)
            --s;
        *u = at - float(s);
        *a = &keys[s];
        *b = &keys[s + 1 >= count ? 0 : s + 1];
        return 0;
    }
    // Takes the first key from index 1 on that is not before t, so parameters must ascend from
    // there. With 0, 0.5 and 1, t = 0.75 gives keys 1 and 2 and u = 0.25 * 2 = 0.5.
    for (uint32_t i = 1; i < count; ++i) {
        if (keys[i].parameter >= t) {
            *a = &keys[i - 1];
            *b = &keys[i];
            *u = i == 1 && closed ? t * keys[0].inverseSpan
                                  : (t - keys[i - 1].parameter) * keys[i - 1].inverseSpan;
            return 0;
        }
    }
    // The closing segment runs from the last key to key 0, whose parameter is the loop's end. For
    // a closed spline with parameters 1, 0.25, 0.5, 0.75, t = 0.9 passes every later key and gives
    // u = 0.15 * 4 = 0.6.
    if (!closed || !(t <= keys[0].parameter))
        return R0_SPLINE_NO_RESULT;
    *a = &keys[count - 1];
    *b = &keys[0];
    *u = (t - keys[count - 1].parameter) * keys[count - 1].inverseSpan;
    return 0;
}

// Both keys must have positions; the callers here check that first. The curve leaves a along its
// out-tangent and reaches b along its in-tangent.
void R0SplineHermite(const R0SplineKey* a, const R0SplineKey* b, float u, MpVector3D* out) {
    const float u2 = u * u, u3 = u2 * u;
    // h00 = 2u^3 - 3u^2 + 1 is 1 - h01: written as A + (B - A) h01, a
    // segment whose keys meet gives exactly their point.
    const float h01 = 3 * u2 - 2 * u3;
    // Both tangent weights are 0 at u = 0 and u = 1, so the curve meets its keys. At u = 0.5 they
    // are 0.125 and -0.125, added to the midpoint of the two keys.
    const float h10 = u3 - 2 * u2 + u;
    const float h11 = u3 - u2;
    const MpVector3D& from = a->position->position;
    *out = from + (b->position->position - from) * h01 + a->position->outTangent * h10 +
           b->position->inTangent * h11;
}

int32_t R0SplineGetPosition(const R0Spline* spline, float t, MpVector3D* out) {
    if (spline == nullptr || !(spline->flags & R0_SPLINE_POSITIONS))
        return R0_SPLINE_NO_RESULT;
    float u;
    const R0SplineKey *a, *b;
    if (R0SplineFindSegment(spline, t, &u, &a, &b) != 0 || a->position == nullptr ||
        b->position == nullptr)
        return R0_SPLINE_NO_RESULT;
    R0SplineHermite(a, b, u, out);
    return 0;
}

int32_t R0SplineGetPositionAtDistance(const R0Spline* spline, float distance, MpVector3D* out) {
    const float length = R0SplineGetLength(spline);
    // The distance becomes a fraction of the length and is used directly as t: 5 along a length of
    // 20 looks up t = 0.25. Equal distances are therefore equal steps of t, not of arc. A length
    // near zero gives the start.
    return R0SplineGetPosition(spline, length > R0_SPLINE_TINY ? distance / length : 0.0f, out);
}

// What is written depends on the keys: with orientations only the 3x3 part is set, and without
// positions the translation row keeps the caller's values. With neither, the matrix is left
// untouched and the result is still 0.
int32_t R0SplineGetMatrix(const R0Spline* spline, float parameter, R0Matrix* out) {
    float u;
    const R0SplineKey *a, *b;
    const int32_t found = R0SplineFindSegment(spline, parameter, &u, &a, &b);
    if (found != 0)
        return found;
    const bool oriented = (spline->flags & R0_SPLINE_ORIENTATIONS) != 0 &&
                          a->orientation != nullptr && b->orientation != nullptr;
    if (oriented) {
        R0Quat q;
        R0QuatSlerp(&a->orientation->quaternion, &b->orientation->quaternion, u, &q);
        R0Matrix rotation;
        R0QuatToMatrix(&q, &rotation);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                out->m[row][column] = rotation.m[row][column];
    }
    if (!(spline->flags & R0_SPLINE_POSITIONS) || a->position == nullptr || b->position == nullptr)
        return 0;
    MpVector3D point;
    R0SplineHermite(a, b, u, &point);
    if (!oriented) {
        R0MatrixIdentity(out);
        MpVector3D second;
        // The heading comes from a second point 0.005 further on. Past 0.995 that would leave the
        // path, so the point behind is used and the subtraction reversed: at 0.998 the heading is
        // the point at 0.998 minus the one at 0.993, still forwards.
        if ((spline->flags & R0_SPLINE_FACE_TRAVEL) &&
            R0SplineGetPosition(spline,
                                parameter > 0.995f ? parameter - 0.005f : parameter + 0.005f,
                                &second) == 0) {
            const MpVector3D direction = parameter > 0.995f ? point - second : second - point;
            // No direction (the second point is the first) keeps the identity.
            if (R0Vec3LengthSquared(&direction) > 0) {
                // Straight up or down, the usual y axis is parallel to the heading and cannot fix
                // the roll, so x serves as up instead.
                const bool vertical = std::fabs(direction.x) < R0_SPLINE_TINY &&
                                      std::fabs(direction.z) < R0_SPLINE_TINY;
                const MpVector3D up = vertical ? MpVector3D(1, 0, 0) : MpVector3D(0, 1, 0);
                R0MatrixFromDirection(out, &direction, &up);
            }
        }
    }
    // Written last, since setting the identity above also clears the translation row.
    out->m[3][0] = point.x;
    out->m[3][1] = point.y;
    out->m[3][2] = point.z;
    return 0;
}

float R0SplineComputeLength(const R0Spline* spline, int32_t samples) {
    if (spline == nullptr || spline->keyCount == 0 || spline->keys == nullptr)
        return 0.0f;
    // A timed spline's length is the last key's parameter, with no curve measured; the sample
    // count matters only for the others.
    if (spline->flags & R0_SPLINE_TIMED)
        return spline->keys[spline->keyCount - 1].parameter;
    return MeasureCurve(spline, samples);
}

int32_t R0SplineFindNearest(const R0Spline* spline, const MpVector3D* point, float step,
                            bool nearestKeyFirst, float* t) {
    if (spline == nullptr || !(spline->flags & R0_SPLINE_POSITIONS) || spline->keys == nullptr ||
        spline->keyCount == 0 || spline->keys[0].position == nullptr)
        return R0_SPLINE_NO_RESULT;
    const R0SplineKey* keys = spline->keys;
    const uint32_t count = spline->keyCount;
    // The negated test also catches a NaN step. The floor bounds a segment to about 10000 samples
    // and keeps a zero or negative step from looping forever.
    if (!(step >= 0.0001f))
        step = 0.0001f;
    float best = R0Vec3DistanceSquared(&keys[0].position->position, point);
    *t = 0.0f;
    // Samples the segment (keys i - 1, i).
    const auto sample = [&](uint32_t i) {
        const R0SplineKey& a = keys[i - 1];
        const R0SplineKey& b = keys[i];
        if (a.position == nullptr || b.position == nullptr)
            return;
        for (int32_t k = 0;; ++k) {
            // Computed from k each time, so rounding errors do not add up over many steps. The end
            // u = 1 is left out, as a following segment starts there.
            const float u = float(k) * step;
            if (!(u < 1.0f))
                break;
            MpVector3D p;
            R0SplineHermite(&a, &b, u, &p);
            const float d = R0Vec3DistanceSquared(&p, point);
            // The strict comparison keeps the earliest of equally near points. Dividing by the
            // inverse span turns u back into a parameter: key parameter 0.25, factor 4 and u = 0.5
            // give 0.375.
            if (d < best) {
                best = d;
                *t = a.parameter + u / a.inverseSpan;
            }
        }
    };
    // Finds the nearest key, then samples only the segments on either side of it. With ten keys
    // and a step of 0.25 that is at most 8 samples instead of 36, but a closer point on a segment
    // further away is not found.
    if (nearestKeyFirst) {
        uint32_t nearest = 0;
        for (uint32_t i = 1; i < count; ++i) {
            if (keys[i].position == nullptr)
                continue;
            const float d = R0Vec3DistanceSquared(&keys[i].position->position, point);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        *t = keys[nearest].parameter;
        // The key's own distance stays in best, so a sample replaces the key's parameter only when
        // it is strictly nearer.
        if (nearest > 0)
            sample(nearest);
        if (nearest + 1 < count)
            sample(nearest + 1);
    } else {
        for (uint32_t i = 1; i < count; ++i)
            sample(i);
    }
    return R0_SPLINE_NO_RESULT;
}
