// Queries of a collision grid that use the query scratch state: the static
// box, the sphere and box sweeps with their candidate list, the box
// contacts after a sweep, and the final contacts of a sphere sweep (shared
// with the sector tree). Each triangle goes through the world-geometry
// steps the sector trees use (cl_world_geometry.h).
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/cl_world_geometry.h"

namespace {

// The box test's own results: the scratch contacts, with the flags asked.
ClContactResults* BoxResults(ClQueryScratch* scratch, uint32_t flags) {
    ClContactResults* box = &scratch->boxResults;
    *box = ClContactResults{flags,
                            uint8_t(CL_SCRATCH_BOX_CONTACTS),
                            0,
                            scratch->boxContacts,
                            int16_t(CL_PART_NONE),
                            int16_t(CL_PART_NONE),
                            nullptr};
    return box;
}

// The walk's callbacks hand each triangle to the steps shared with the
// sector trees; the box is the one kept in the scratch state. A grid walk
// does not stop: once the output or the candidate list is full the steps
// add nothing more.
void BoxTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClWorldBoxTriangle(*triangle, value, ClGetQueryScratch()->box);
}

void SweptSphereTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClWorldSweepSphereTriangle(*triangle, value);
}

void SweptBoxTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClWorldSweepBoxTriangle(*triangle, value, ClGetQueryScratch()->box);
}

// Starts a sweep along the ray: its candidates go into the list. Results
// are not needed: a sweep without them still answers and leaves its
// candidates for the contacts built after it.
void BeginSweep(ClQueryScratch* scratch, const ClRay& ray, float radius) {
    scratch->ray = ray;
    scratch->radius = radius;
    scratch->nearest = ray.length;
    scratch->candidateCount = 0;
    scratch->hit = 0;
}

// The candidates within the tolerance of the nearest, into the results.
void KeepNearest(ClContactResults* results, bool sphere) {
    if (results == nullptr)
        return;
    results->count = 0;
    if (results->contacts != nullptr)
        ClWorldKeepNearest(results, sphere);
}

// A box's orientation kept in the scratch state for the callbacks.
void KeepBox(ClQueryScratch* scratch, const ClOrientedBox& box) {
    scratch->boxMatrix = *box.matrix;
    scratch->box = ClOrientedBox{box.min, box.max, &scratch->boxMatrix};
}

} // namespace

int32_t ClGridCollideBox(const ClGrid* grid, const ClOrientedBox& box, ClContactResults* results) {
    if (results == nullptr || box.matrix == nullptr)
        return 0;
    ClQueryScratch* scratch = ClGetQueryScratch();
    KeepBox(scratch, box);
    if (!ClWorldBegin(results))
        return 0;
    ClAxisBox around;
    ClBoxBounds(&scratch->box, &around);
    ClGridWalkBox(grid, around, BoxTriangle, nullptr);
    return ClWorldEnd(results);
}

int32_t ClGridSweepSphere(const ClGrid* grid, const ClRay& ray, float radius,
                          ClContactResults* results) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    BeginSweep(scratch, ray, radius);
    ClAxisBox around;
    ClRayBounds(&ray, &around);
    const MpVector3D reach(radius, radius, radius);
    around.min = around.min - reach;
    around.max = around.max + reach;
    ClGridWalkBox(grid, around, SweptSphereTriangle, nullptr);
    if (results != nullptr)
        results->count = 0;
    if (scratch->hit == 0)
        return 0;
    KeepNearest(results, true);
    return 1;
}

int32_t ClGridSweepBox(const ClGrid* grid, const ClOrientedBox& box, const R0Matrix& current,
                       ClContactResults* results) {
    if (box.matrix == nullptr)
        return 0;
    ClQueryScratch* scratch = ClGetQueryScratch();
    KeepBox(scratch, box);
    const MpVector3D from(box.matrix->m[3][0], box.matrix->m[3][1], box.matrix->m[3][2]);
    const MpVector3D to(current.m[3][0], current.m[3][1], current.m[3][2]);
    ClRay ray;
    ClRayInit(&ray, &from, &to);
    BeginSweep(scratch, ray, 0);
    BoxResults(scratch, results != nullptr ? results->resultFlags : 0);
    ClAxisBox around, moved;
    ClBoxBounds(&scratch->box, &around);
    moved = around;
    ClBoxMove(&moved, &ray.delta);
    ClBoxAddBox(&around, &moved);
    ClGridWalkBox(grid, around, SweptBoxTriangle, nullptr);
    if (results != nullptr)
        results->count = 0;
    if (scratch->hit == 0)
        return 0;
    KeepNearest(results, false);
    return 1;
}

int32_t ClGridBoxContacts(const ClGrid*, const ClOrientedBox& box, ClContactResults* results) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (results != nullptr)
        results->count = 0;
    if (scratch->hit == 0 || results == nullptr || results->contacts == nullptr ||
        box.matrix == nullptr)
        return 0;
    return ClWorldBoxContacts(box, results) > 0 ? 1 : 0;
}

int32_t ClContactsFromCandidates(const void*, const R0Sphere& sphere, ClContactResults* results) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (results != nullptr)
        results->count = 0;
    if (scratch->hit == 0 || results == nullptr || results->contacts == nullptr)
        return 0;
    uint8_t written = 0;
    // Pass 1: triangles the sphere touches without lying beyond their
    // plane; pass 2, when none does: planes the sphere reaches.
    for (int pass = 1; pass <= 2 && written == 0; ++pass) {
        for (uint32_t i = 0; i < scratch->candidateCount && written < results->capacity; ++i) {
            const ClContact& candidate = scratch->candidates[i];
            MpVector3D point, normal;
            float depth = 0;
            if (pass == 1 &&
                !ClSphereTriangle(&candidate.triangle, &sphere, &point, &normal, &depth))
                continue;
            if (!ClSpherePlane(&candidate.triangle.plane, &sphere, &point, &normal, &depth))
                continue;
            ClContact& out = results->contacts[written++];
            out = candidate;
            out.depth = depth;
            out.normal = candidate.triangle.plane.normal;
            out.point = sphere.centre - out.normal * sphere.radius;
        }
    }
    results->count = written;
    return written > 0 ? 1 : 0;
}
