/*
 * Checks the engine's splines through its C-style functions, in two halves. The first builds
 * splines from arrays through Made and compares positions, matrices, lengths, times and nearest
 * points with values worked out by hand from the cubic curve. The second writes a stored spline
 * record, damages or prepares it, and reads back the native spline attached to it. A spline's
 * flags, length, speed and current place are plain fields, so several tests change them between
 * calls. Most functions answer 0 for a result and 1 for none, but R0SplineFindNearest answers 1
 * when it has found a point.
 */
#include "engine/platform/rs_record.h"
#include "engine/scene/r0_spline.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/spline_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An engine-made spline freed at the end of the test.
struct Made {
    // The key count comes from the positions, three floats to a key, so the parameters need one
    // float and the quaternions four floats for each key. An empty vector of parameters or
    // quaternions is handed on as null, which means the spline has none. A length of 0 makes
    // creation measure the curve itself; any other length here is kept as given.
    Made(std::vector<float> positions, std::vector<float> parameters, uint32_t flags = 0,
         float length = 0, std::vector<float> quaternions = {})
        : spline(R0SplineCreate(uint32_t(positions.size() / 3), positions.data(),
                                quaternions.empty() ? nullptr : quaternions.data(),
                                parameters.empty() ? nullptr : parameters.data(), flags, length)) {}
    ~Made() { R0SplineDestroy(spline); }
    R0Spline* operator->() const { return spline; }
    R0Spline* spline;
};

// Starts from a point that no test expects, so a call that reports success without writing a
// position shows up in the comparison that follows. The check is an EXPECT because an ASSERT can't
// be used in a function that returns a value.
MpVector3D At(const R0Spline* spline, float t) {
    MpVector3D p(-99, -99, -99);
    EXPECT_EQ(R0SplineGetPosition(spline, t, &p), 0) << t;
    return p;
}

// A NaN fails every ordered comparison, and an infinity can spread through later products, so each
// entry is tested by itself.
bool Finite(const R0Matrix& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

TEST(R0Spline, TangentsAreCutToTheChord) {
    // The middle key's central tangent (1, 0, 20) is far longer than the
    // chord of 2 to the first key, and shorter than the chord of 40 after.
    Made s({0, 0, 0, 2, 0, 0, 2, 0, 40}, {0, 0.5f, 1});
    // The central tangent is half the way from the key before to the key after: ((2, 0, 40) - (0,
    // 0, 0)) / 2 = (1, 0, 20), about 20.02 long. The incoming side is scaled by 2 / 20.02 to the
    // chord of 2, giving z of about 1.998. The outgoing side stays whole because its chord of 40
    // is longer. In and out tangents of one key can therefore differ.
    const R0SplinePosition* middle = s->keys[1].position;
    const float central = std::sqrt(1.0f + 400.0f);
    EXPECT_NEAR(R0Vec3Length(&middle->inTangent), 2.0f, 1e-5f);
    EXPECT_NEAR(middle->inTangent.z, 20.0f * 2.0f / central, 1e-5f);
    EXPECT_FLOAT_EQ(middle->outTangent.z, 20.0f);
    // One-sided ends: half the neighbouring chord.
    EXPECT_FLOAT_EQ(s->keys[0].position->outTangent.x, 1.0f);
    EXPECT_FLOAT_EQ(s->keys[2].position->inTangent.z, 20.0f);
    // Halfway along the first segment: h10 = 0.125, h11 = -0.125.
    const MpVector3D half = At(s.spline, 0.25f);
    // The two end points weigh 0.5 each, so x is 0.5 x 2 = 1, plus 0.125 of the first key's
    // tangent (1, 0, 0), less 0.125 of the cut tangent at the middle key. In z both end points are
    // 0, which leaves the cut tangent alone.
    EXPECT_NEAR(half.x, 1.0f + 0.125f - 0.125f * 2.0f / central, 1e-5f);
    EXPECT_NEAR(half.z, -0.125f * 40.0f / central, 1e-5f);
    // The keys themselves are met.
    EXPECT_FLOAT_EQ(At(s.spline, 0.5f).x, 2.0f);
    EXPECT_FLOAT_EQ(At(s.spline, 1.0f).z, 40.0f);
    // Inverse spans: 1 / the second parameter, then 1 / each span.
    EXPECT_FLOAT_EQ(s->keys[0].inverseSpan, 2.0f);
    EXPECT_FLOAT_EQ(s->keys[1].inverseSpan, 2.0f);
}

TEST(R0Spline, NoResultBeyondAnOpenSplineOrWithoutPositions) {
    Made s({0, 0, 0, 10, 0, 0}, {0, 1});
    MpVector3D p(7, 7, 7);
    // A parameter past the last key and a NaN are both answered with 1, and the caller's point
    // keeps its 7s. Callers can rely on the old value only if they look at the result.
    EXPECT_EQ(R0SplineGetPosition(s.spline, 1.5f, &p), 1);
    EXPECT_EQ(R0SplineGetPosition(s.spline, NAN, &p), 1);
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    R0Matrix m;
    EXPECT_EQ(R0SplineGetMatrix(s.spline, 1.5f, &m), 1);
    float q[4] = {0, 0, 0, 1};
    // A spline may hold orientations without positions. It can be created, but has no position to
    // give and measures 0, just as a null spline does.
    R0Spline* orientations = R0SplineCreate(1, nullptr, q, nullptr, 0, 0);
    ASSERT_NE(orientations, nullptr);
    EXPECT_EQ(R0SplineGetPosition(orientations, 0, &p), 1);
    EXPECT_EQ(R0SplineComputeLength(orientations, 100), 0.0f);
    R0SplineDestroy(orientations);
    EXPECT_EQ(R0SplineGetPosition(nullptr, 0, &p), 1);
}

TEST(R0Spline, ClosedUniformSegments) {
    Made s({0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10}, {}, R0_SPLINE_CLOSED, 40);
    // The flag is set after creation because R0SplineCreate drops it from the caller's flags. With
    // it, t is spread evenly over the segments and no parameters are needed: four keys closed into
    // a loop make four segments, so t = 0.25 is the start of the second one, at (10, 0, 0).
    s->flags |= R0_SPLINE_UNIFORM;
    const MpVector3D second = At(s.spline, 0.25f);
    EXPECT_FLOAT_EQ(second.x, 10.0f);
    EXPECT_FLOAT_EQ(second.z, 0.0f);
    // t = 1 is the closing segment's end: back at the first key.
    const MpVector3D end = At(s.spline, 1.0f);
    EXPECT_NEAR(end.x, 0.0f, 1e-6f);
    EXPECT_NEAR(end.z, 0.0f, 1e-6f);
    MpVector3D p;
    // A closed spline does not wrap its parameter: values just outside 0 to 1 give no result, on
    // either side.
    EXPECT_EQ(R0SplineGetPosition(s.spline, 1.01f, &p), 1);
    EXPECT_EQ(R0SplineGetPosition(s.spline, -0.01f, &p), 1);
}

TEST(R0Spline, ClosedSegmentsByParameter) {
    // The first key carries the end of the loop (1); its segment starts at 0.
    Made s({0, 0, 0, 3, 0, 0, 6, 0, 0}, {1, 0.3f, 0.6f}, R0_SPLINE_CLOSED, 10);
    // The last key's span runs to the end of the loop, held by the first key: 1 - 0.6 = 0.4.
    EXPECT_FLOAT_EQ(s->keys[2].inverseSpan, 1 / 0.4f);
    struct Case {
        float t;
        uint32_t a, b;
        float u;
    };
    // Each t lies in the middle of its segment: 0.15 / 0.3, (0.45 - 0.3) / 0.3 and (0.8 - 0.6) /
    // 0.4 all give 0.5. The third case pairs the last key with the first, the segment that closes
    // the loop.
    for (const Case& c :
         {Case{0.15f, 0, 1, 0.5f}, Case{0.45f, 1, 2, 0.5f}, Case{0.8f, 2, 0, 0.5f}}) {
        float u = -1;
        const R0SplineKey *a = nullptr, *b = nullptr;
        ASSERT_EQ(R0SplineFindSegment(s.spline, c.t, &u, &a, &b), 0) << c.t;
        EXPECT_EQ(a, &s->keys[c.a]) << c.t;
        EXPECT_EQ(b, &s->keys[c.b]) << c.t;
        EXPECT_NEAR(u, c.u, 1e-5f) << c.t;
    }
    float u;
    const R0SplineKey *a, *b;
    EXPECT_EQ(R0SplineFindSegment(s.spline, 1.2f, &u, &a, &b), 1);
}

TEST(R0Spline, LengthsBySamplingAndOfTimedSplines) {
    Made straight({0, 0, 0, 10, 0, 0}, {0, 1});
    // n - 1 chords up to (n - 1) / n of the way.
    EXPECT_NEAR(straight->length, 10.0f * 9999.0f / 10000.0f, 1e-3f);
    // One sample makes no chord, hence 0. Two samples lie at t = 0 and t = 0.5, so the single
    // chord reaches the middle of the path, 5.
    EXPECT_EQ(R0SplineComputeLength(straight.spline, 1), 0.0f);
    EXPECT_NEAR(R0SplineComputeLength(straight.spline, 2), 5.0f, 1e-5f);
    // A timed spline answers its last key's parameter, but is made with its
    // curve's length.
    Made timed({0, 0, 0, 10, 0, 0}, {0, 1}, R0_SPLINE_TIMED);
    EXPECT_EQ(R0SplineComputeLength(timed.spline, 10000), 1.0f);
    EXPECT_NEAR(timed->length, 10.0f, 0.01f);
    // The duration follows the last key's parameter, 1 second or 1000 ms. Taken from the length of
    // about 10 it would be near 10000, as it is for an untimed spline.
    EXPECT_EQ(R0SplineGetDuration(timed.spline), 1000u);
    Made given({0, 0, 0, 10, 0, 0}, {0, 1}, 0, 3.5f);
    EXPECT_EQ(given->length, 3.5f);
    EXPECT_EQ(R0SplineComputeLength(nullptr, 10), 0.0f);
}

TEST(R0Spline, CreateKeepsOnlyTheCallersPathFlags) {
    Made s({0, 0, 0, 1, 0, 0}, {0, 1},
           R0_SPLINE_CLOSED | R0_SPLINE_UNIFORM | R0_SPLINE_FACE_TRAVEL | R0_SPLINE_TIMED | 0x4);
    // UNIFORM and 0x4 are dropped, while the engine-made and positions flags are added by creation
    // itself. The caller's closed, face-travel and timed flags pass through.
    EXPECT_EQ(s->flags, R0_SPLINE_ENGINE_MADE | R0_SPLINE_CLOSED | R0_SPLINE_FACE_TRAVEL |
                            R0_SPLINE_TIMED | R0_SPLINE_POSITIONS);
    EXPECT_EQ(s->speed, 1.0f);
    ASSERT_NE(s->events, nullptr);
    // Without parameters every key's is 0.
    Made flat({0, 0, 0, 1, 0, 0}, {});
    EXPECT_EQ(flat->keys[1].parameter, 0.0f);
}

TEST(R0Spline, SlerpTakesTheShortWayAndKeepsOpposites) {
    // q turns 45 degrees about y. Negating all four parts gives the same rotation, so going from q
    // to minus should not turn at all: one end has to be negated when their dot product is
    // negative. Even at t = 1 the answer is q and not minus.
    const R0Quat q{0.0f, 0.38268343f, 0.0f, 0.92387953f};
    const R0Quat minus{-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        R0Quat out;
        R0QuatSlerp(&q, &minus, t, &out);
        EXPECT_NEAR(out.y, q.y, 1e-6f) << t;
        EXPECT_NEAR(out.w, q.w, 1e-6f) << t;
    }
    // Halfway from the identity to 90 degrees about y: 45 degrees.
    const R0Quat identity{0, 0, 0, 1};
    const R0Quat quarter{0, 0.70710678f, 0, 0.70710678f};
    R0Quat half;
    R0QuatSlerp(&identity, &quarter, 0.5f, &half);
    EXPECT_NEAR(half.y, q.y, 1e-6f);
    EXPECT_NEAR(half.w, q.w, 1e-6f);
    EXPECT_EQ(half.x, 0.0f);
}

TEST(R0Spline, MatricesFromOrientationsOrTravel) {
    // Orientations: halfway the slerp of the two keys' quaternions.
    Made turned({0, 0, 0, 10, 0, 0}, {0, 1}, 0, 0, {0, 0, 0, 1, 0, 0.70710678f, 0, 0.70710678f});
    R0Matrix m;
    ASSERT_EQ(R0SplineGetMatrix(turned.spline, 0.5f, &m), 0);
    // Halfway between no turn and 90 degrees is 45 degrees, whose cosine is 0.7071. The position
    // sits in the last row of the matrix, so m[3][0] is the x of the path's middle.
    EXPECT_NEAR(m.m[0][0], 0.70710678f, 1e-5f);
    EXPECT_NEAR(m.m[3][0], 5.0f, 1e-5f);
    // Facing the direction of travel along z, and near the end from the
    // point behind.
    Made along({0, 0, 0, 0, 0, 10}, {0, 1}, R0_SPLINE_FACE_TRAVEL);
    // Row 2 of the matrix is the facing direction and row 1 the up vector. Both stay put near the
    // end, where a point ahead of 0.999 could fall outside the open spline.
    for (float t : {0.2f, 0.999f}) {
        ASSERT_EQ(R0SplineGetMatrix(along.spline, t, &m), 0);
        EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f) << t;
        EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f) << t;
    }
    // Straight up: the up vector is x.
    Made up({0, 0, 0, 0, 10, 0}, {0, 1}, R0_SPLINE_FACE_TRAVEL);
    // With the path along y, an up vector of y would be parallel to the facing direction and their
    // cross product would be zero, with nothing left to normalise. That is the case the finite
    // check is for.
    ASSERT_EQ(R0SplineGetMatrix(up.spline, 0.5f, &m), 0);
    EXPECT_NEAR(m.m[2][1], 1.0f, 1e-5f);
    EXPECT_TRUE(Finite(m));
    // A path that does not move has no direction: the rotation stays the
    // identity.
    Made still({3, 4, 5, 3, 4, 5}, {0, 1}, R0_SPLINE_FACE_TRAVEL);
    // m still holds the upward matrix, which faced along y, so a 1 in m[2][2] shows that the call
    // writes the rotation even when it has no direction to use.
    ASSERT_EQ(R0SplineGetMatrix(still.spline, 0.5f, &m), 0);
    EXPECT_TRUE(Finite(m));
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[3][1], 4.0f);
    // Without orientations or travel: the translation alone.
    Made plain({0, 0, 0, 0, 0, 10}, {0, 1});
    ASSERT_EQ(R0SplineGetMatrix(plain.spline, 0.5f, &m), 0);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_NEAR(m.m[3][2], 5.0f, 1e-5f);
}

TEST(R0Spline, TimingKeepsTheFractionPastTheEnd) {
    Made s({0, 0, 0, 10, 0, 0}, {0, 1}, 0, 10);
    // An untimed spline lasts its length divided by its speed, in milliseconds: 10 / 1 is 10000
    // ms, and 10 / 2 further down is 5000 ms.
    EXPECT_EQ(R0SplineGetDuration(s.spline), 10000u);
    EXPECT_EQ(R0SplineSetTime(s.spline, 2500), 0);
    EXPECT_FLOAT_EQ(s->current, 0.25f);
    // A whole duration is added: 0.25 + 1 = 1.25, and the fraction 0.25 remains. Going back works
    // the same way: 0.25 - 0.5 = -0.25 comes round to 0.75, so the place never ends up below 0.
    EXPECT_EQ(R0SplineAddTime(s.spline, 10000), 0);
    EXPECT_FLOAT_EQ(s->current, 0.25f);
    EXPECT_EQ(R0SplineGetTime(s.spline), 2500u);
    EXPECT_EQ(R0SplineAddTime(s.spline, -5000), 0);
    EXPECT_FLOAT_EQ(s->current, 0.75f);
    s->speed = 2;
    EXPECT_EQ(R0SplineGetDuration(s.spline), 5000u);
    s->speed = 0; // read as 1
    EXPECT_EQ(R0SplineGetDuration(s.spline), 10000u);
}

TEST(R0Spline, ZeroLengthsAndDurationsGiveNoNotANumber) {
    Made point({1, 2, 3, 1, 2, 3}, {0, 1});
    // Makes the length exactly 0, whatever creation measured. Dividing a distance or a time by it
    // would give an infinity or a NaN, so a distance along such a spline has to lead to a plain
    // position.
    point->length = 0;
    MpVector3D p;
    ASSERT_EQ(R0SplineGetPositionAtDistance(point.spline, 5, &p), 0);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(R0SplineGetDuration(point.spline), 0u);
    point->current = 0.5f;
    // With no duration there is no place to move to: both calls answer 1 and leave the current
    // place at 0.5.
    EXPECT_EQ(R0SplineSetTime(point.spline, 100), 1);
    EXPECT_EQ(R0SplineAddTime(point.spline, 100), 1);
    EXPECT_EQ(point->current, 0.5f);
    EXPECT_EQ(R0SplineGetTime(point.spline), 0u);
    // A timed spline of one key lasts nothing.
    Made one({1, 2, 3}, {0}, R0_SPLINE_TIMED);
    EXPECT_EQ(R0SplineGetDuration(one.spline), 0u);
    EXPECT_EQ(R0SplineSetTime(one.spline, 100), 1);
}

TEST(R0Spline, NearestPointBySampling) {
    // Evenly spaced keys: the middle segment (parameters 0.25 to 0.5) is
    // straight and evenly parametrised, so (13, 4, 0) is nearest at u = 0.3.
    Made s({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0}, {0, 0.25f, 0.5f, 1}, 0, 30);
    // The foot of the perpendicular is (13, 0, 0), which is 0.3 of the middle segment, so t = 0.25
    // + 0.3 x 0.25 = 0.325. The tolerance of 0.0001 in t is about 0.004 units along this segment.
    // Both ways of searching must agree on it.
    const MpVector3D off(13, 4, 0);
    for (bool nearestKeyFirst : {true, false}) {
        float t = -1;
        EXPECT_EQ(R0SplineFindNearest(s.spline, &off, 0.01f, nearestKeyFirst, &t), 1);
        EXPECT_NEAR(t, 0.325f, 0.0001f) << nearestKeyFirst;
    }
    // A step of 0 still ends.
    float t = -1;
    EXPECT_EQ(R0SplineFindNearest(s.spline, &off, 0.0f, false, &t), 1);
    EXPECT_NEAR(t, 0.325f, 0.0001f);
    // Nearest to a key: its parameter.
    const MpVector3D nearKey(20, 1, 0);
    EXPECT_EQ(R0SplineFindNearest(s.spline, &nearKey, 0.1f, true, &t), 1);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
}

TEST(R0Spline, SetKeysReplacesTheKeys) {
    Made s({0, 0, 0, 10, 0, 0}, {0, 1});
    const float positions[] = {0, 0, 0, 0, 5, 0, 0, 10, 0};
    const float parameters[] = {0, 0.5f, 1};
    s->speed = 3;
    // New keys also bring the speed back to 1, so a caller with its own speed has to set it again
    // afterwards. The positions flag is added to the flags passed in.
    ASSERT_EQ(R0SplineSetKeys(s.spline, 3, positions, nullptr, parameters, R0_SPLINE_ENGINE_MADE),
              0);
    EXPECT_EQ(s->keyCount, 3u);
    EXPECT_EQ(s->speed, 1.0f);
    EXPECT_EQ(s->flags, R0_SPLINE_ENGINE_MADE | R0_SPLINE_POSITIONS);
    // Halfway along the second segment: 5 + 5 x 0.5 + 5 x 0.125 - 2.5 x 0.125.
    EXPECT_FLOAT_EQ(At(s.spline, 0.75f).y, 7.8125f);
    // Only the keys go; the spline itself stays readable with a count of 0 and a null array. Made
    // still destroys it at the end of the test, so destruction has to accept a spline without
    // keys.
    R0SplineFreeKeys(s.spline);
    EXPECT_EQ(s->keyCount, 0u);
    EXPECT_EQ(s->keys, nullptr);
}

// ---- Records ----

SplineRecordLayout TwoKeys() {
    // Nine floats describe a key's position: the point, then the in-tangent, then the out-tangent.
    // The values match what creation works out for two points 10 apart, half the chord for each
    // tangent. The second key has an orientation although the orientations flag is not set, so a
    // reader must take it from the key and not from the flag.
    SplineRecordLayout layout;
    layout.flags = R0_SPLINE_POSITIONS | R0_SPLINE_ENGINE_MADE;
    layout.length = 10;
    SplineRecordKey a, b;
    a.position[3] = 5; // in-tangent
    a.position[6] = 5; // out-tangent
    a.inverseSpan = 1;
    b.position[0] = 10;
    b.position[3] = 5;
    b.position[6] = 5;
    b.parameter = 1;
    b.hasOrientation = true;
    layout.keys = {a, b};
    return layout;
}

// Writes the lowest byte first, so 0x12345678 is stored as 78 56 34 12. Going byte by byte keeps
// it independent of the machine's byte order and of the alignment of the offset.
void Put(SplineRecord* r, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        r->bytes[at + i] = uint8_t(value >> (8 * i));
}

class R0SplineRecordTest : public ::testing::Test {
  protected:
    // The preparer is registered by record type and is not tied to one test. RsRecordPrepare
    // depends on it, and it is taken out again so that later tests do not find it.
    void SetUp() override { RsRecordSetPreparer(RS_RECORD_SPLINE, R0SplinePrepare); }
    void TearDown() override { RsRecordSetPreparer(RS_RECORD_SPLINE, nullptr); }
    // The result points into the vector's own bytes: the record must outlive it, and the vector
    // must not grow while it is used.
    static RsRecord* Record(SplineRecord& r) { return reinterpret_cast<RsRecord*>(r.bytes.data()); }
};

TEST_F(R0SplineRecordTest, PreparedOnceIntoANativeSpline) {
    SplineRecord r = WriteSplineRecord(TwoKeys());
    const std::vector<uint8_t> stored = r.bytes;
    RsRecord* record = Record(r);
    // Before preparation the record has no native spline to give. The first preparation answers 0,
    // a repeated one 1 without harm, and the spline's own preparer called directly on a prepared
    // record answers -1.
    EXPECT_EQ(R0SplineFromResource(record), nullptr);
    ASSERT_EQ(RsRecordPrepare(record), 0);
    EXPECT_EQ(RsRecordPrepare(record), 1);
    EXPECT_EQ(R0SplinePrepare(record, uint32_t(r.bytes.size())), -1);
    const R0Spline* spline = R0SplineFromResource(record);
    ASSERT_NE(spline, nullptr);
    // The record was stored with the engine-made flag as well; preparing leaves it out.
    EXPECT_EQ(spline->flags, R0_SPLINE_POSITIONS);
    EXPECT_EQ(spline->keyCount, 2u);
    EXPECT_EQ(spline->current, 0.0f);
    EXPECT_EQ(spline->length, 10.0f);
    EXPECT_EQ(spline->keys[1].orientation->quaternion.w, 1.0f);
    EXPECT_EQ(spline->keys[0].orientation, nullptr);
    EXPECT_FLOAT_EQ(At(spline, 0.5f).x, 5.0f);
    // The record's bytes stay as stored (only the prepared flag is set).
    std::vector<uint8_t> after = r.bytes;
    after[offsetof(RsRecord, prepared)] = 0;
    EXPECT_EQ(after, stored);
    RsRecordSetNative(record, nullptr);
}

TEST_F(R0SplineRecordTest, OffsetsOutsideTheRecordAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(SplineRecord*);
    };
    // The offsets are set just over the limit. Keys are 16 bytes each, so 16 bytes before the end
    // there is room for one of the two. A position takes nine floats, 36 bytes, and 35 are left.
    // The count 0x10000000 times 16 is 2^32, which is 0 in 32-bit arithmetic, so a size check that
    // multiplies in 32 bits would let it through.
    const Case cases[] = {
        {"key array past the end",
         [](SplineRecord* r) { Put(r, SplineRecordAt::kKeys, uint32_t(r->bytes.size()) - 16); }},
        {"key count beyond the array",
         [](SplineRecord* r) { Put(r, SplineRecordAt::kCount, 0x10000000u); }},
        {"key array in the header", [](SplineRecord* r) { Put(r, SplineRecordAt::kKeys, 4); }},
        {"position record past the end",
         [](SplineRecord* r) { Put(r, r->keysAt, uint32_t(r->bytes.size()) - 35); }},
        {"missing position of a positioned spline", [](SplineRecord* r) { Put(r, r->keysAt, 0); }},
        {"orientation record past the end",
         [](SplineRecord* r) { Put(r, r->keysAt + 16 + 4, uint32_t(r->bytes.size()) - 31); }},
        {"missing orientation of an oriented spline",
         [](SplineRecord* r) {
             Put(r, SplineRecordAt::kFlags, R0_SPLINE_POSITIONS | R0_SPLINE_ORIENTATIONS);
         }},
        {"events list past the end",
         [](SplineRecord* r) { Put(r, SplineRecordAt::kEvents, uint32_t(r->bytes.size()) - 4); }},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh record, so one fault cannot hide another. The bytes are
        // copied after the damage: a refused record has to stay unchanged, without a prepared flag
        // or a native spline.
        SplineRecord r = WriteSplineRecord(TwoKeys());
        c.spoil(&r);
        const std::vector<uint8_t> stored = r.bytes;
        EXPECT_EQ(RsRecordPrepare(Record(r)), -3010) << c.what;
        EXPECT_FALSE(RsRecordIsPrepared(Record(r))) << c.what;
        EXPECT_EQ(RsRecordGetNative(Record(r)), nullptr) << c.what;
        EXPECT_EQ(r.bytes, stored) << c.what;
    }
    // Shorter than its header.
    SplineRecord r = WriteSplineRecord(TwoKeys());
    // The buffer is complete here and only the size passed in is short, 39 bytes, so the check has
    // to go by that argument.
    EXPECT_EQ(R0SplinePrepare(Record(r), 8 + 31), -3010);
}

TEST_F(R0SplineRecordTest, WithoutMemoryNothingIsMade) {
    const float positions[] = {0, 0, 0, 10, 0, 0};
    // Starts as a non-null value, so the null found below must have come from the failed creation.
    R0Spline* made = reinterpret_cast<R0Spline*>(1);
    SplineRecord r = WriteSplineRecord(TwoKeys());
    int32_t prepared = 0;
    WithoutMemory([&] {
        made = R0SplineCreate(2, positions, nullptr, nullptr, 0, 0);
        prepared = RsRecordPrepare(Record(r));
    });
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(prepared, -4);
    // A preparation that ran out of memory leaves the record unprepared, with no half-made spline
    // attached.
    EXPECT_FALSE(RsRecordIsPrepared(Record(r)));
    EXPECT_EQ(RsRecordGetNative(Record(r)), nullptr);
}

} // namespace
