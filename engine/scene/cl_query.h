// The collision query layer: given two objects' collision volumes (with their
// models, world matrices and scales), or one volume and a ray, it chooses the
// tests to run (whole volumes, their keyed parts, the world geometry held in
// a volume's resource), hands every contact found to the global per-contact
// callback and tells the caller which parts touched.
//
// Every query writes into one current results record (ClBeginResults): the
// caller's, or a shared default one. A record without a contact array gets
// the shared scratch array of CL_SCRATCH_CONTACTS contacts, valid until the
// next query. The query scratch state (ClQueryScratch) is shared with the
// world-geometry walkers (sector tree, collision grid) and the model ray
// test.
//
// Main thread only. Queries do not nest: a per-contact callback must not
// start another query while the contacts of one are being dispatched.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct R0Model;
struct R0Bounds;
struct R0BoundsKey;

// ---- Packed part results ----

// Part keys as the results hold them: the whole volume, and no part.
constexpr int32_t CL_PART_WHOLE = -1;
constexpr int32_t CL_PART_NONE = -2;
// What a query without contact returns.
constexpr uint32_t CL_NO_CONTACT = 0;

// High half partA + 2, low half partB + 2 (16 bits each): (-1, -1) packs as
// 0x00010001, and no contact is 0.
uint32_t ClPackParts(int32_t partA, int32_t partB);
// The high half - 2, and the low half - 2.
int32_t ClHitPartA(uint32_t packed);
int32_t ClHitPartB(uint32_t packed);

// ---- Current results and scratch state ----

// Contacts of the shared scratch array handed to records without their own.
constexpr uint32_t CL_SCRATCH_CONTACTS = 16;
// Contacts a sweep collects over the world geometry before the walk ends.
constexpr uint32_t CL_MAX_CANDIDATES = 128;
// Room of the scratch results used by the box tests.
constexpr uint32_t CL_SCRATCH_BOX_CONTACTS = 4;
// A sweep keeps the candidates at most this far beyond the nearest one.
constexpr float CL_CANDIDATE_TOLERANCE = 0.01f;

// Makes the results current: the caller's (given a record without a contact
// array, capacity CL_SCRATCH_CONTACTS over the scratch array), or, for null,
// the shared default results (capacity CL_SCRATCH_CONTACTS over the scratch
// array, its flags started from 0 each time). extraFlags (low 16 bits) are
// OR-ed into the result flags. Returns the current results.
ClContactResults* ClBeginResults(ClContactResults* results, uint32_t extraFlags);

// The state shared by a query and the walkers it runs.
struct ClQueryScratch {
    // The current ray or sweep and its nearest hit so far.
    uint8_t hit;
    float nearest;
    ClRay ray;
    float radius;      // of the swept sphere
    ClOrientedBox box; // of the box test or sweep (its matrix is boxMatrix)
    R0Matrix boxMatrix;
    // The nearest hit: point, plane normal of its triangle, surface id, the
    // triangle and its corners' texture coordinates.
    MpVector3D hitPoint;
    MpVector3D hitNormal;
    uint32_t hitSurface;
    ClTriangle hitTriangle;
    R0Vector2 hitTexCoords[3];
    // The surface id of the triangle being visited (set by the walkers).
    uint32_t surfaceId;
    // Where the walkers write: array, room and running count.
    ClContact* output;
    uint32_t outputCapacity;
    uint32_t outputCount;
    // The contacts collected by a sweep, each with its triangle.
    ClContact candidates[CL_MAX_CANDIDATES];
    uint32_t candidateCount;
    // The box tests' own results (CL_SCRATCH_BOX_CONTACTS contacts).
    ClContactResults boxResults;
    ClContact boxContacts[CL_SCRATCH_BOX_CONTACTS];
};
// The one instance.
ClQueryScratch* ClGetQueryScratch();

// ---- The per-contact callback ----

// Called once for each contact found, with the results' contact pointer at
// that contact.
using ClContactCallback = int32_t (*)(ClContactResults* results);
// Sets it (null: none) and reads it.
void ClSetContactCallback(ClContactCallback callback);
ClContactCallback ClGetContactCallback();
// With results and a callback set, calls the callback count times, each
// time with the contacts pointer advanced to the next contact and the
// capacity lowered by as many (so an index past the array names no contact);
// both are put back afterwards. Returns false.
bool ClDispatchContacts(ClContactResults* results);

// ---- Queries (scales may be null: 1) ----

// Static test of volume A against volume B: the packed parts touched, 0
// without contact.
uint32_t ClCollideShapes(R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* matrixA,
                         const MpVector3D* scaleA, R0Model* modelB, const R0Bounds* boundsB,
                         const R0Matrix* matrixB, const MpVector3D* scaleB,
                         ClContactResults* results);
// A moving from previousA to matrixA against B, in steps of the smaller of
// the two first radii. On contact matrixA's translation is put one step
// behind the contact (or back to previousA's for a move shorter than a
// step; out of a world geometry for a resource volume B). The packed parts
// touched, 0 without contact (matrixA then holds where it was asked to go).
uint32_t ClSweepShapes(R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* previousA,
                       R0Matrix* matrixA, const MpVector3D* scaleA, R0Model* modelB,
                       const R0Bounds* boundsB, const R0Matrix* matrixB, const MpVector3D* scaleB,
                       ClContactResults* results);
// The segment from start to end against the volume placed by the matrix and
// the scale: the packed parts touched (part A the ray's -1), 0 without
// contact.
uint32_t ClCollideRay(R0Model* model, const R0Bounds* bounds, const R0Matrix* matrix,
                      const MpVector3D* scale, const MpVector3D* start, const MpVector3D* end,
                      ClContactResults* results, uint32_t extraFlags);
// ClSweepShapes with the volume of model B's own resource as volume B
// (model A may be null).
uint32_t ClSweepShapeAgainstModel(const R0Model* modelA, const R0Bounds* boundsA,
                                  const R0Matrix* previousA, R0Matrix* matrixA,
                                  const MpVector3D* scaleA, const R0Model* modelB,
                                  const R0Matrix* matrixB, const MpVector3D* scaleB,
                                  ClContactResults* results);
// A whole volume that is a sphere without parts, placed as the pair tests
// place it (centre scaled, then carried by the matrix; radius scaled by the
// x scale): true with the sphere, false for any other volume. Lets a caller
// that tests one volume against many place it once.
bool ClPlaceSphereVolume(const R0Bounds* bounds, const R0Matrix* matrix, const MpVector3D* scale,
                         R0Sphere* out);
// ClCollideShapes of two volumes placed by ClPlaceSphereVolume, with the
// same results, dispatch and answer.
uint32_t ClCollidePlacedSpheres(const R0Sphere* a, const R0Sphere* b, ClContactResults* results);
// The axis-aligned box holding the volume's sphere at both translations
// (centre = translation + sphere centre, no rotation; half extents the
// second radius on x and z, the first on y). Returns 0.
int32_t ClSweepBox(const R0Bounds* bounds, const R0Matrix* previousMatrix, const R0Matrix* matrix,
                   MpVector3D* outMax, MpVector3D* outMin);

// One volume-pair test: part (null: the whole volume) of A against part of
// B, in world space; normals point towards A. 1 on contact (parts written
// into the results), else 0.
int32_t ClTestVolumes(R0Model* modelA, const R0BoundsKey* partA, const R0Bounds* boundsA,
                      const R0Matrix* matrixA, const MpVector3D* scaleA, R0Model* modelB,
                      const R0BoundsKey* partB, const R0Bounds* boundsB, const R0Matrix* matrixB,
                      const MpVector3D* scaleB, ClContactResults* results);
// One ray-volume test (part null: the whole volume): 1 on a hit, else 0.
// Part A becomes -2, part B the part's key (-1 the whole volume); both -2
// again on a miss.
int32_t ClRayTestVolume(R0Model* model, const R0BoundsKey* part, const R0Bounds* bounds,
                        const R0Matrix* matrix, const MpVector3D* scale, const MpVector3D* start,
                        const MpVector3D* end, ClContactResults* results);

// Tests against the world geometry of a volume of kind 5 (sector tree) or 7
// (collision grid); the shape must be a sphere or an oriented box. Contacts
// are carried back to world space. 1 on contact, else 0.
int32_t ClShapeTestResource(const R0Bounds* shapeBounds, const R0Bounds* resourceBounds,
                            const R0Matrix* shapeMatrix, const R0Matrix* resourceMatrix,
                            const MpVector3D* shapeScale, const MpVector3D* resourceScale,
                            ClContactResults* results);
// The shape moved from previous to current: on contact current's
// translation is pushed out of the geometry along the contacts' plane
// normals and the depths are held to the travel + 0.05.
int32_t ClShapeSweepResource(const R0Bounds* shapeBounds, const R0Bounds* resourceBounds,
                             const R0Matrix* previous, R0Matrix* current,
                             const MpVector3D* shapeScale, const R0Matrix* resourceMatrix,
                             const MpVector3D* resourceScale, ClContactResults* results);
int32_t ClRayTestResource(const R0Bounds* bounds, const R0Matrix* matrix, const MpVector3D* scale,
                          const MpVector3D* start, const MpVector3D* end,
                          ClContactResults* results);

// The ray (in model space) against every triangle of the model: 1 on a hit,
// the nearest in the results' contact 0 (its surface id the material's
// position in the model's list, -1 when missing; with result flag 0x8 its
// texture coordinates), else 0.
int32_t ClRayTestModel(R0Model* model, const ClRay* ray, ClContactResults* results);
