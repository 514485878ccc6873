// Splines: cubic Hermite paths through keys that carry a position, an
// orientation or both, with tangents limited to the chord, frames along the
// path, length by sampling and timing; the events along a spline are an
// animation controller of 100000 steps whose keys name scripts.
//
// Spline operations answer 0 on success and 1 for "no result" (no keys, no
// positions, no segment for the parameter).
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct R0AnimController;
struct RsRecord;
class ObBase;

// Flags.
enum : uint32_t {
    R0_SPLINE_CLOSED = 0x8,         // the last key joins the first
    R0_SPLINE_POSITIONS = 0x10,     // the keys have positions
    R0_SPLINE_ORIENTATIONS = 0x20,  // the keys have orientations
    R0_SPLINE_UNIFORM = 0x40,       // every segment spans the same parameter range
    R0_SPLINE_FACE_TRAVEL = 0x80,   // without orientations, frames face the direction of travel
    R0_SPLINE_TIMED = 0x100,        // key parameters count in keys; length = last parameter
    R0_SPLINE_ENGINE_MADE = 0x1000, // keys and record are the engine's to free
};

// Results besides 0.
enum : int32_t {
    R0_SPLINE_NO_RESULT = 1,
    R0_SPLINE_ALREADY_PREPARED = -1,
};

// Events and cursors count the parameter in steps of 1/100000.
constexpr int32_t R0_SPLINE_STEPS = 100000;
// Lengths, durations and spans at or below this count as zero.
constexpr float R0_SPLINE_TINY = 0.00001f;

// A key's position record: position, in-tangent, out-tangent.
struct R0SplinePosition {
    MpVector3D position;
    MpVector3D inTangent;
    MpVector3D outTangent;
};
static_assert(sizeof(R0SplinePosition) == 36, "as stored");

// A key's orientation record: the quaternion (x, y, z, w) and its tangent
// quaternion (computed, not used by the interpolation).
struct R0SplineOrientation {
    R0Quat quaternion;
    R0Quat tangent;
};
static_assert(sizeof(R0SplineOrientation) == 32, "as stored");

struct R0SplineKey {
    R0SplinePosition* position;       // null when none
    R0SplineOrientation* orientation; // null when none
    float parameter;
    // 1 / (next parameter - this parameter); the first key's 1 / the second
    // key's parameter; 1.0 for a span below 0.00001 in size.
    float inverseSpan;
};

// A spline in memory. Records store the same 32-byte header with offsets in
// place of the pointers (R0_SPLINE_STORED_*); a prepared record's spline is
// a native copy kept with the record.
struct R0Spline {
    uint32_t flags;
    uint32_t keyCount;
    float length;
    uint32_t unused;
    R0SplineKey* keys;
    float speed;              // units per second; 0 is read as 1
    float current;            // 0..1, the parameter of the timing operations
    R0AnimController* events; // null when the spline has none
    // Engine-made splines keep their key records here.
    R0SplinePosition* positionBlock;
    R0SplineOrientation* orientationBlock;
};

// The stored form, little-endian, offsets from the record's first byte
// (its 8-byte header included); an offset of 0 names nothing.
enum : uint32_t {
    R0_SPLINE_STORED_HEADER = 32, // at the record's data (byte 8)
    R0_SPLINE_STORED_FLAGS = 0,
    R0_SPLINE_STORED_COUNT = 4,
    R0_SPLINE_STORED_LENGTH = 8,
    R0_SPLINE_STORED_KEYS = 16,
    R0_SPLINE_STORED_SPEED = 20,
    R0_SPLINE_STORED_CURRENT = 24,
    R0_SPLINE_STORED_EVENTS = 28, // an animation list
    R0_SPLINE_STORED_KEY = 16,    // {position offset, orientation offset, parameter, inverse span}
    R0_SPLINE_STORED_POSITION = 36,
    R0_SPLINE_STORED_ORIENTATION = 32,
};

// A new engine-made spline of count keys (flag 0x1000 with the caller's
// flags 0x8, 0x80 and 0x100): positions 3 floats apart, quaternions 4 floats
// apart, parameters 1 float apart (a null array is skipped; without
// parameters every key's is 0), an events controller of 100000 steps. The
// length is the given one when positive, else the curve measured with 10000
// samples (a timed spline too). Null without memory.
R0Spline* R0SplineCreate(uint32_t count, const float* positions, const float* quaternions,
                         const float* parameters, uint32_t flags, float length);
// Frees the old keys, speed 1.0, flags = the given ones with 0x10 and 0x20
// for the arrays given; makes and fills the keys, then their tangents and
// spans. 0, -3 for a null spline, -4 without memory (no keys then).
int32_t R0SplineSetKeys(R0Spline* spline, uint32_t count, const float* positions,
                        const float* quaternions, const float* parameters, uint32_t flags);
// Engine-made splines only: frees the keys and their records; count 0.
void R0SplineFreeKeys(R0Spline* spline);
// Engine-made splines only: frees the events, the keys and the spline.
void R0SplineDestroy(R0Spline* spline);
// The tangents limited to the chords and the inverse spans, from the keys'
// positions, quaternions and parameters.
void R0SplineComputeTangents(R0Spline* spline);

// The segment of the parameter: its keys and the place u (0..1) between.
int32_t R0SplineFindSegment(const R0Spline* spline, float t, float* u, const R0SplineKey** a,
                            const R0SplineKey** b);
// The Hermite point between keys a and b (both with positions) at u.
void R0SplineHermite(const R0SplineKey* a, const R0SplineKey* b, float u, MpVector3D* out);
int32_t R0SplineGetPosition(const R0Spline* spline, float t, MpVector3D* out);
// The position at distance / length (t = 0 for a zero length).
int32_t R0SplineGetPositionAtDistance(const R0Spline* spline, float distance, MpVector3D* out);
// The frame at the parameter in the spline's space: the orientation (or the
// direction of travel with 0x80), translation the point.
int32_t R0SplineGetMatrix(const R0Spline* spline, float parameter, R0Matrix* out);
// 0 without keys; a timed spline's last key's parameter; else the n - 1
// chords from the first key through t = 1/n .. (n-1)/n.
float R0SplineComputeLength(const R0Spline* spline, int32_t samples);
// Always 1: *t receives the parameter of the sampled path point nearest to
// the point (untouched without positions). Steps below 0.0001 are taken as
// 0.0001.
int32_t R0SplineFindNearest(const R0Spline* spline, const MpVector3D* point, float step,
                            bool nearestKeyFirst, float* t);
// Debug lines along the path (scaled, then carried by the matrix when
// given) and each key's axes.
int32_t R0SplineDebugDraw(const R0Spline* spline, int32_t steps, const MpVector3D* eye,
                          const R0Matrix* matrix, const MpVector3D* scale);

float R0SplineGetLength(const R0Spline* spline);
// Milliseconds: (key count - 1 for a timed spline, else the length) x 1000
// / speed, truncated; 0 without a spline.
uint32_t R0SplineGetDuration(const R0Spline* spline);
// The current parameter = ms / duration (SetTime) or += ms / duration
// (AddTime), outside 0..1 only its fractional part kept; 1 and nothing
// changed for a zero duration.
int32_t R0SplineSetTime(R0Spline* spline, int32_t ms);
int32_t R0SplineAddTime(R0Spline* spline, int32_t ms);
// Current parameter x duration, truncated.
uint32_t R0SplineGetTime(const R0Spline* spline);

// The kind-10 preparation (installed with RsRecordSetPreparer by the
// graphics services' start): checks the header, the key array, every key's
// records and the events list against the record's bytes (-3010 when one
// does not fit) and keeps a native spline with the record. -1 for a record
// already prepared.
int32_t R0SplinePrepare(RsRecord* record, uint32_t bytes);
// The prepared spline of a kind-10 record, or null.
R0Spline* R0SplineFromResource(const RsRecord* record);

struct ObSplineCursor;

// Moves the cursor along the spline by the amount of the kind (0 parameter,
// 1 distance, 2 seconds), running the scripts of the events passed on the
// object; with wrap the cursor goes on from the other end. 0; -1400 without
// a spline; -3 for an amount that is not finite; -6 for a zero length
// (kind 1) or duration (kind 2); other kinds move nothing (0).
int32_t MoveAlongSpline(ObSplineCursor* cursor, ObBase* object, R0Spline* spline, float amount,
                        int32_t kind, bool wrap);
