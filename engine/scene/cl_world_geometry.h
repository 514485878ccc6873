// The per-triangle steps shared by the collision walks over world geometry
// (world sector trees and collision grids): each tests one prepared
// triangle, with its surface id, and writes through the query scratch state
// (cl_query.h). Main thread only.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"

#include <cstdint>

// Starts a query: hit flag cleared and no candidates; then count 0, the
// scratch output pointed at the caller's contacts and the box tests'
// scratch results with the caller's flags and their own room. False when
// there is nowhere to write (no results, no contacts or no room).
bool ClWorldBegin(ClContactResults* results);
// Starts a sweep along the ray: ClWorldBegin, then the ray, the radius and
// the nearest distance (the ray's length).
bool ClWorldBeginSweep(ClContactResults* results, const ClRay& ray, float radius);
// The output count written back into the results; the hit flag.
int32_t ClWorldEnd(ClContactResults* results);

// The steps; each answers false when the walk must end (output full, or
// CL_MAX_CANDIDATES candidates).
// A static sphere contact: the triangle's point nearest the centre, the
// normal towards the centre, depth, face plane, triangle, surface id.
bool ClWorldSphereTriangle(const ClTriangle& triangle, uint32_t surfaceId, const R0Sphere& sphere);
// The static box's contacts, each with the face plane, triangle and surface
// id.
bool ClWorldBoxTriangle(const ClTriangle& triangle, uint32_t surfaceId, const ClOrientedBox& box);
// The swept sphere (scratch ray and radius) against the triangle: a
// candidate with normal, point (centre at contact - radius x normal), centre
// at contact, distance, face plane, triangle, surface id and ray; the
// nearest distance follows.
bool ClWorldSweepSphereTriangle(const ClTriangle& triangle, uint32_t surfaceId);
// The box moved by the scratch ray's delta: each contact a candidate with
// the face plane, triangle, surface id and ray; the nearest distance
// follows.
bool ClWorldSweepBoxTriangle(const ClTriangle& triangle, uint32_t surfaceId,
                             const ClOrientedBox& box);

// After a sweep: the candidates whose distance is less than the tolerance
// beyond the nearest, copied into the results while they have room; with a
// radius (sphere sweeps) each gets its position at contact on the ray, the
// face normal as normal and depth = radius - the ray end's signed distance
// to the face plane. The number copied.
uint32_t ClWorldKeepNearest(ClContactResults* results, bool sphere);
// The box at its final place against each candidate's triangle
// (ClBoxTriangleContacts): each contact with the candidate's triangle,
// plane, distance, position at contact and surface id, while the results
// have room. The number written.
uint32_t ClWorldBoxContacts(const ClOrientedBox& box, ClContactResults* results);
