// Queries of a collision grid that use the query scratch state: the static
// box, the sphere and box sweeps with their candidate list, the box
// contacts after a sweep, and the final contacts of a sphere sweep (shared
// with the sector tree).
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/cl_query.h"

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

// Output into the caller's contacts, up to their room.
void BeginOutput(ClQueryScratch* scratch, ClContactResults* results) {
    scratch->output = results->contacts;
    scratch->outputCapacity = results->contacts != nullptr ? results->capacity : 0;
    scratch->outputCount = 0;
    scratch->hit = 0;
}

void SetFace(ClContact* contact, const ClTriangle* triangle, uint32_t surface) {
    contact->planeNormal = triangle->plane.normal;
    contact->planeOffset = triangle->plane.offset;
    contact->triangle = *triangle;
    contact->surfaceId = surface;
}

// Static box: each box contact with the triangle's face, until the output
// is full.
void BoxTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (scratch->outputCount >= scratch->outputCapacity)
        return;
    scratch->surfaceId = value;
    ClContactResults* box = &scratch->boxResults;
    box->count = 0;
    if (!ClBoxTriangle(triangle, &scratch->box, box))
        return;
    scratch->hit = 1;
    for (uint8_t i = 0; i < box->count && scratch->outputCount < scratch->outputCapacity; ++i) {
        ClContact& out = scratch->output[scratch->outputCount++];
        out = box->contacts[i];
        SetFace(&out, triangle, value);
    }
}

// Swept sphere: a candidate where the sphere first meets the triangle.
void SweptSphereTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (scratch->candidateCount >= CL_MAX_CANDIDATES)
        return;
    scratch->surfaceId = value;
    MpVector3D centre, normal;
    float distance = 0;
    if (!ClSweepSphereTriangle(triangle, scratch->radius, &scratch->ray, &centre, &normal,
                               &distance))
        return;
    ClContact& candidate = scratch->candidates[scratch->candidateCount++];
    candidate.normal = normal;
    candidate.point = centre - normal * scratch->radius;
    candidate.positionAtContact = centre;
    candidate.distance = distance;
    candidate.ray = scratch->ray;
    SetFace(&candidate, triangle, value);
    scratch->hit = 1;
    if (distance < scratch->nearest)
        scratch->nearest = distance;
}

// Swept box: each contact of the box sweep becomes a candidate.
void SweptBoxTriangle(const ClGrid*, const ClTriangle* triangle, uint32_t value, void*) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (scratch->candidateCount >= CL_MAX_CANDIDATES)
        return;
    scratch->surfaceId = value;
    ClContactResults* box = &scratch->boxResults;
    box->count = 0;
    box->contacts[0].positionAtContact = MpVector3D(-999.99f, -999.99f, -999.99f);
    box->contacts[0].distance = -999.99f;
    if (!ClSweepBoxTriangle(triangle, &scratch->box, &scratch->ray.delta, box))
        return;
    for (uint8_t i = 0; i < box->count && scratch->candidateCount < CL_MAX_CANDIDATES; ++i) {
        ClContact& candidate = scratch->candidates[scratch->candidateCount++];
        candidate = box->contacts[i];
        candidate.ray = scratch->ray;
        SetFace(&candidate, triangle, value);
        scratch->hit = 1;
        if (candidate.distance < scratch->nearest)
            scratch->nearest = candidate.distance;
    }
}

// Starts a sweep along the ray: its candidates go into the list.
void BeginSweep(ClQueryScratch* scratch, const ClRay& ray) {
    scratch->ray = ray;
    scratch->nearest = ray.length;
    scratch->candidateCount = 0;
    scratch->hit = 0;
}

// The candidates within the tolerance of the nearest, into the results.
uint8_t KeepNearest(ClQueryScratch* scratch, ClContactResults* results) {
    uint8_t kept = 0;
    const uint8_t room = results->contacts != nullptr ? results->capacity : 0;
    for (uint32_t i = 0; i < scratch->candidateCount && kept < room; ++i) {
        const ClContact& candidate = scratch->candidates[i];
        if (!(candidate.distance < scratch->nearest + CL_CANDIDATE_TOLERANCE))
            continue;
        results->contacts[kept++] = candidate;
    }
    results->count = kept;
    return kept;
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
    BoxResults(scratch, results->resultFlags);
    BeginOutput(scratch, results);
    ClAxisBox around;
    ClBoxBounds(&scratch->box, &around);
    ClGridWalkBox(grid, around, BoxTriangle, nullptr);
    results->count = uint8_t(scratch->outputCount);
    return scratch->hit != 0 ? 1 : 0;
}

int32_t ClGridSweepSphere(const ClGrid* grid, const ClRay& ray, float radius,
                          ClContactResults* results) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    BeginSweep(scratch, ray);
    scratch->radius = radius;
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
    if (results != nullptr && KeepNearest(scratch, results) > 0) {
        for (uint8_t i = 0; i < results->count; ++i) {
            ClContact& contact = results->contacts[i];
            contact.normal = contact.planeNormal;
            contact.depth =
                radius - (R0Vec3Dot(&ray.end, &contact.planeNormal) + contact.planeOffset);
        }
    }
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
    BeginSweep(scratch, ray);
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
    if (results != nullptr)
        KeepNearest(scratch, results);
    return 1;
}

int32_t ClGridBoxContacts(const ClGrid*, const ClOrientedBox& box, ClContactResults* results) {
    ClQueryScratch* scratch = ClGetQueryScratch();
    if (results != nullptr)
        results->count = 0;
    if (scratch->hit == 0 || results == nullptr || results->contacts == nullptr ||
        box.matrix == nullptr)
        return 0;
    ClContactResults* found = BoxResults(scratch, results->resultFlags);
    uint8_t written = 0;
    for (uint32_t i = 0; i < scratch->candidateCount && written < results->capacity; ++i) {
        const ClContact& candidate = scratch->candidates[i];
        found->count = 0;
        if (!ClBoxTriangleContacts(&candidate.triangle, &box, found))
            continue;
        for (uint8_t k = 0; k < found->count && written < results->capacity; ++k) {
            ClContact& out = results->contacts[written++];
            out = found->contacts[k];
            SetFace(&out, &candidate.triangle, candidate.surfaceId);
            out.distance = candidate.distance;
            out.positionAtContact = candidate.positionAtContact;
        }
    }
    results->count = written;
    return written > 0 ? 1 : 0;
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
