// The per-triangle steps of the collision walks over world geometry, and
// the contacts built from a sweep's candidates.
#include "engine/scene/cl_world_geometry.h"

#include "engine/scene/cl_query.h"

namespace {

// Leaves point, normal, depth and distance alone. When a whole contact is copied, this has to run
// after the copy, which would otherwise overwrite it.
void TakeTriangle(ClContact* contact, const ClTriangle& triangle, uint32_t surfaceId) {
    contact->planeNormal = triangle.plane.normal;
    contact->planeOffset = triangle.plane.offset;
    contact->triangle = triangle;
    contact->surfaceId = surfaceId;
}

// Counts the slot as it hands it out, so a caller that gets one must fill it.
ClContact* NextOutput(ClQueryScratch* s) {
    return s->outputCount < s->outputCapacity ? &s->output[s->outputCount++] : nullptr;
}

// Sweeps collect here and not in the caller's contacts, because which hits are near enough is
// known only after the last triangle.
ClContact* NextCandidate(ClQueryScratch* s) {
    return s->candidateCount < CL_MAX_CANDIDATES ? &s->candidates[s->candidateCount++] : nullptr;
}

// Positive on the side the normal points to, and a true distance only for a unit normal. Normal
// (0, 1, 0) with offset -2 puts a point at height 5 at distance 3.
float SignedDistance(const ClPlane& plane, const MpVector3D& p) {
    return plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z + plane.offset;
}

bool HasRoom(const ClContactResults* results) {
    return results->count < results->capacity;
}

} // namespace

bool ClWorldBegin(ClContactResults* results) {
    ClQueryScratch* s = ClGetQueryScratch();
    s->hit = 0;
    s->candidateCount = 0;
    s->outputCount = 0;
    // Stays 0 until there is somewhere to write, so NextOutput gives no slot after a false answer.
    s->outputCapacity = 0;
    if (results == nullptr)
        return false;
    results->count = 0;
    if (results->contacts == nullptr || results->capacity == 0)
        return false;
    s->output = results->contacts;
    s->outputCapacity = results->capacity;
    s->boxResults.resultFlags = results->resultFlags;
    s->boxResults.capacity = CL_SCRATCH_BOX_CONTACTS;
    s->boxResults.count = 0;
    s->boxResults.contacts = s->boxContacts;
    return true;
}

bool ClWorldBeginSweep(ClContactResults* results, const ClRay& ray, float radius) {
    if (!ClWorldBegin(results))
        return false;
    ClQueryScratch* s = ClGetQueryScratch();
    s->ray = ray;
    s->radius = radius;
    // The ray's length is the upper bound: hits farther away never raise it, and
    // ClWorldKeepNearest drops those beyond the tolerance past the ray's end.
    s->nearest = ray.length;
    return true;
}

// The sweep steps leave the output count at 0, so after a sweep this sets the results' count to 0.
// It therefore has to run before ClWorldKeepNearest or ClWorldBoxContacts, which append from that
// count.
int32_t ClWorldEnd(ClContactResults* results) {
    const ClQueryScratch* s = ClGetQueryScratch();
    results->count = uint8_t(s->outputCount);
    return s->hit ? 1 : 0;
}

bool ClWorldSphereTriangle(const ClTriangle& triangle, uint32_t surfaceId, const R0Sphere& sphere) {
    ClQueryScratch* s = ClGetQueryScratch();
    MpVector3D point, normal;
    float depth = 0;
    // A miss answers true, because the answer says whether the walk goes on, not whether something
    // was hit.
    if (!ClSphereTriangle(&triangle, &sphere, &point, &normal, &depth))
        return true;
    ClContact* contact = NextOutput(s);
    if (contact == nullptr)
        return false;
    s->hit = 1;
    TakeTriangle(contact, triangle, surfaceId);
    contact->point = point; // the triangle's point nearest the centre
    contact->normal = normal;
    contact->depth = depth;
    // With room for 4, the fourth contact is stored and the walk ends at once, without testing a
    // triangle it could not record.
    return s->outputCount < s->outputCapacity;
}

bool ClWorldBoxTriangle(const ClTriangle& triangle, uint32_t surfaceId, const ClOrientedBox& box) {
    ClQueryScratch* s = ClGetQueryScratch();
    if (!ClBoxTriangle(&triangle, &box, &s->boxResults))
        return true;
    // One triangle can give several contacts. If room runs out midway, those already copied stay
    // and count.
    for (uint32_t i = 0; i < s->boxResults.count; ++i) {
        ClContact* contact = NextOutput(s);
        if (contact == nullptr)
            return false;
        s->hit = 1;
        *contact = s->boxContacts[i];
        TakeTriangle(contact, triangle, surfaceId);
    }
    return s->outputCount < s->outputCapacity;
}

bool ClWorldSweepSphereTriangle(const ClTriangle& triangle, uint32_t surfaceId) {
    ClQueryScratch* s = ClGetQueryScratch();
    // Checked before the test, so NextCandidate below cannot return null and its result is used
    // directly.
    if (s->candidateCount >= CL_MAX_CANDIDATES)
        return false;
    MpVector3D centre, normal;
    float distance = 0;
    if (!ClSweepSphereTriangle(&triangle, s->radius, &s->ray, &centre, &normal, &distance))
        return true;
    ClContact* candidate = NextCandidate(s);
    TakeTriangle(candidate, triangle, surfaceId);
    candidate->normal = normal;
    // Goes back from the centre to the sphere's surface: centre height 3, normal (0, 1, 0) and
    // radius 1 give height 2.
    candidate->point = centre - normal * s->radius;
    candidate->positionAtContact = centre;
    candidate->distance = distance;
    candidate->ray = s->ray;
    s->hit = 1;
    if (distance < s->nearest)
        s->nearest = distance;
    return s->candidateCount < CL_MAX_CANDIDATES;
}

bool ClWorldSweepBoxTriangle(const ClTriangle& triangle, uint32_t surfaceId,
                             const ClOrientedBox& box) {
    ClQueryScratch* s = ClGetQueryScratch();
    if (s->candidateCount >= CL_MAX_CANDIDATES)
        return false;
    ClContact& first = s->boxContacts[0];
    // Set before each test, so the first scratch contact does not carry a position or distance
    // over from an earlier triangle.
    first.positionAtContact = MpVector3D(-999.99f, -999.99f, -999.99f);
    first.distance = -999.99f;
    if (!ClSweepBoxTriangle(&triangle, &box, &s->ray.delta, &s->boxResults))
        return true;
    for (uint32_t i = 0; i < s->boxResults.count; ++i) {
        ClContact* candidate = NextCandidate(s);
        // Needed here, unlike in the sphere step: the check at the top promises one free slot, but
        // a box can bring several contacts.
        if (candidate == nullptr)
            return false;
        *candidate = s->boxContacts[i];
        TakeTriangle(candidate, triangle, surfaceId);
        candidate->ray = s->ray;
        s->hit = 1;
        if (candidate->distance < s->nearest)
            s->nearest = candidate->distance;
    }
    return s->candidateCount < CL_MAX_CANDIDATES;
}

// Runs after the walk, as the nearest distance is final only then. It appends to the results and
// does not reset their count.
uint32_t ClWorldKeepNearest(ClContactResults* results, bool sphere) {
    const ClQueryScratch* s = ClGetQueryScratch();
    // The tolerance lets triangles met at almost the same moment, such as neighbours along an
    // edge, be reported together. A candidate exactly at the limit is dropped.
    const float limit = s->nearest + CL_CANDIDATE_TOLERANCE;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->candidateCount && HasRoom(results); ++i) {
        const ClContact& candidate = s->candidates[i];
        if (!(candidate.distance < limit))
            continue;
        ClContact& contact = results->contacts[results->count++];
        contact = candidate;
        ++kept;
        // Box candidates are complete as copied; the values below need the sphere's radius.
        if (!sphere)
            continue;
        ClRayPoint(&s->ray, candidate.distance, &contact.positionAtContact);
        contact.normal = candidate.triangle.plane.normal;
        // How far the sphere would sink in at the ray's end: with radius 1, an end 0.25 in front
        // of the face gives 0.75, and one 0.5 behind it gives 1.5.
        contact.depth = s->radius - SignedDistance(candidate.triangle.plane, s->ray.end);
    }
    return kept;
}

// Tries the candidates without comparing their distance with the nearest, and appends to the
// results like ClWorldKeepNearest.
uint32_t ClWorldBoxContacts(const ClOrientedBox& box, ClContactResults* results) {
    ClQueryScratch* s = ClGetQueryScratch();
    // Set up again because this reuses the scratch box contacts the sweep wrote to; the candidates
    // are kept in a separate array and survive.
    s->boxResults.resultFlags = results->resultFlags;
    s->boxResults.capacity = CL_SCRATCH_BOX_CONTACTS;
    s->boxResults.contacts = s->boxContacts;
    uint32_t written = 0;
    for (uint32_t i = 0; i < s->candidateCount && HasRoom(results); ++i) {
        const ClContact& candidate = s->candidates[i];
        if (!ClBoxTriangleContacts(&candidate.triangle, &box, &s->boxResults))
            continue;
        for (uint32_t k = 0; k < s->boxResults.count && HasRoom(results); ++k) {
            ClContact& contact = results->contacts[results->count++];
            contact = s->boxContacts[k];
            // These replace what the box test wrote: the contact's shape comes from the final
            // place, but the triangle, distance and surface from the sweep.
            contact.triangle = candidate.triangle;
            contact.planeNormal = candidate.planeNormal;
            contact.planeOffset = candidate.planeOffset;
            contact.distance = candidate.distance;
            contact.positionAtContact = candidate.positionAtContact;
            contact.surfaceId = candidate.surfaceId;
            ++written;
        }
    }
    return written;
}
