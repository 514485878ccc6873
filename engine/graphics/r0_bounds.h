// Bounding volumes: a coarse shape (sphere, box, oriented box, ellipsoid) or
// a reference to finer geometry (world sectors, a heightfield, the object's
// model), with keyed sub-volumes the game uses as attachment and contact
// points.
//
// Resource records of kind 3 store a volume as 60 bytes at the start of the
// record's data (R0BoundsStored), with the finer geometry (an embedded
// record) and the first sub-volume given as offsets from the volume's first
// byte, and each 52-byte sub-volume (R0BoundsKeyStored) linking to the next
// by an offset from its own first byte. Preparing the record checks every
// link and translates the volume into a native R0Bounds kept with the record
// (RsRecordSetNative); the record's bytes keep their offsets. Volumes made at
// run time are owned and freed by R0BoundsDestroy; record volumes are shared
// and never freed here.
//
// Keys are 16-bit: a key argument is taken as its low 16 bits, and -1 (or
// 0xFFFF) names the whole volume.
#pragma once

#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

struct RsRecord;
struct R0Model;
struct ObWorldSectors;
struct ClGrid;

enum : uint8_t {
    R0_BOUNDS_NONE = 0,
    R0_BOUNDS_SPHERE = 1,
    R0_BOUNDS_BOX = 2,
    R0_BOUNDS_ORIENTED_BOX = 3,
    R0_BOUNDS_ELLIPSOID = 4,
    R0_BOUNDS_SECTORS = 5,
    R0_BOUNDS_HEIGHTFIELD = 7,
    R0_BOUNDS_MODEL = 8,
};

constexpr int32_t R0_BOUNDS_WHOLE = -1; // the key naming the volume itself
// R0BoundsPrepareRecord on a record prepared already; R0BoundsSetSphere
// without a volume or a centre.
constexpr int32_t R0_BOUNDS_PREPARED_ALREADY = -1;
constexpr int32_t R0_BOUNDS_ERR_ARGUMENT = -1;

// ---- Stored layouts (kind-3 records) ----

struct R0BoundsStored {
    float min[3];
    float max[3];
    float centre[3];
    float radius;
    float secondRadius;
    uint32_t geometry; // offset of an embedded record from the volume's first byte; 0 none
    uint32_t reserved;
    uint32_t firstKey; // offset of the first sub-volume from the volume's first byte; 0 none
    uint8_t owned;     // 0 in records
    uint8_t kind;
    uint8_t reserved2[2];
};
static_assert(sizeof(R0BoundsStored) == 60);
static_assert(offsetof(R0BoundsStored, centre) == 24);
static_assert(offsetof(R0BoundsStored, secondRadius) == 40);
static_assert(offsetof(R0BoundsStored, geometry) == 44);
static_assert(offsetof(R0BoundsStored, firstKey) == 52);
static_assert(offsetof(R0BoundsStored, owned) == 56);
static_assert(offsetof(R0BoundsStored, kind) == 57);

struct R0BoundsKeyStored {
    float min[3];
    float max[3];
    float centre[3];
    float radius;
    float secondRadius;
    int32_t next; // offset of the next sub-volume from this one's first byte; 0 ends
    int16_t key;
    uint8_t reserved;
    uint8_t kind;
};
static_assert(sizeof(R0BoundsKeyStored) == 52);
static_assert(offsetof(R0BoundsKeyStored, next) == 44);
static_assert(offsetof(R0BoundsKeyStored, key) == 48);
static_assert(offsetof(R0BoundsKeyStored, kind) == 51);

// ---- Run-time volumes ----

struct R0BoundsKey {
    MpVector3D min;
    MpVector3D max;
    MpVector3D centre;
    float radius = 0;
    float secondRadius = 0;
    R0BoundsKey* next = nullptr;
    int16_t key = 0;
    uint8_t kind = 0;
};

struct R0Bounds {
    MpVector3D min;
    MpVector3D max;
    MpVector3D centre;
    float radius = 0;
    float secondRadius = 0;       // the vertical radius of an ellipsoid, else the radius
    RsRecord* geometry = nullptr; // the finer geometry's record, prepared by its kind
    // The finer geometry's structure, looked up once when a record's volume
    // is prepared (the side table's lookup takes a lock and a scan); it goes
    // with the same heap as the volume.
    ClGrid* grid = nullptr;
    ObWorldSectors* sectors = nullptr;
    R0BoundsKey* keys = nullptr; // in insertion order
    uint8_t owned = 0;           // 1: made at run time, freed by R0BoundsDestroy
    uint8_t kind = R0_BOUNDS_NONE;
};

// The description the path finder reads.
struct R0BoundsDescription {
    uint32_t kind;
    float min[3];
    float max[3];
    float centre[3];
    float radius;
    float secondRadius;
    uint8_t rest[24]; // a kind-5 volume's two sector bytes, then zeros
};
static_assert(sizeof(R0BoundsDescription) == 72);

// The kind-3 preparation (installed with RsRecordSetPreparer when the
// graphics services start). Checks the whole record first: the volume fits
// the data, the finer geometry is a record of a kind that has a preparation
// lying inside this one (and prepares it), and every sub-volume of the chain
// lies inside the record with room for its 52 bytes and is visited once.
// Then the minimum and maximum x are put in order in the record (y and z
// stay as stored) and the native volume is kept with the record. -3010 for a
// record that fails (nothing kept, the bytes unchanged), -4 without memory.
int32_t R0BoundsPrepare(RsRecord* record, uint32_t bytes);
// Prepares a bounds record once: 0, -1 when it was prepared already, or the
// preparation's failure.
int32_t R0BoundsPrepareRecord(RsRecord* record);
// The volume of a prepared record; null when the record is not prepared (or
// its preparation kept nothing).
R0Bounds* R0BoundsFromRecord(const RsRecord* record);

// A zeroed, owned volume of kind 0 (null without memory).
R0Bounds* R0BoundsCreate();
// Frees an owned volume with its finer geometry and sub-volumes; a record's
// volume (and null) is left alone.
void R0BoundsDestroy(R0Bounds* volume);

// Key -1: the volume becomes a sphere (both radii the radius) with its box
// around it. Another key: that sub-volume (made when absent, appended)
// becomes a sphere; its box is left as it was. 0, or -4 without memory.
int32_t R0BoundsSetSphere(R0Bounds* volume, const MpVector3D* centre, float radius, int32_t key);
// Recomputes the derived shape: a sphere's box, a box's enclosing sphere
// (both radii), an ellipsoid's box, a sector volume's sphere and box.
void R0BoundsUpdate(R0Bounds* volume);

// The kind of the volume (key -1) or of the sub-volume; 0 when absent.
uint8_t R0BoundsGetKind(const R0Bounds* volume, int32_t key);
// 0, or 1 when the key has no sub-volume (outputs untouched). Null outputs
// are skipped.
int32_t R0BoundsGetBox(const R0Bounds* volume, int32_t key, MpVector3D* outMin, MpVector3D* outMax);
int32_t R0BoundsGetSphere(const R0Bounds* volume, int32_t key, float* outRadius,
                          float* outSecondRadius, MpVector3D* outCentre);
// The sub-volume of the key, or null.
R0BoundsKey* R0BoundsFindKey(const R0Bounds* volume, int32_t key);
// The sub-volume of the key with its kind set, appended when new (null
// without memory or for key -1).
R0BoundsKey* R0BoundsAddKey(R0Bounds* volume, uint8_t kind, int32_t key);

// The collision grid of a kind-7 volume, the sector tree of a kind-5 one
// (the one found when the volume was prepared, else looked up); null for
// other kinds or without finer geometry.
ClGrid* R0BoundsGetHeightfield(const R0Bounds* volume);
ObWorldSectors* R0BoundsGetSectors(const R0Bounds* volume);

// Fills the description (all of it: what does not apply is 0).
void R0BoundsDescribe(const R0Bounds* volume, R0BoundsDescription* out);

// Debug drawing of the volume under the matrix (null: identity) with the
// scale (null: 1), by kind: the model (kind 8) with every material in mode
// 1, then its own modes again; the heightfield's grid (7) and the world
// sectors (5: boxes red, triangles white, at alpha 0.5 with flag 1) through
// their own debug drawing; the sphere at the transformed centre with its
// radius times the x scale (1); the box from the translation plus the
// scaled corners (2); the scaled box carried by the matrix (3); the
// ellipsoid's three ellipses of 16 segments (4).
void R0BoundsDebugDraw(R0Model* model, const R0Bounds* volume, const R0Matrix* matrix,
                       const MpVector3D* scale, uint32_t flags);
