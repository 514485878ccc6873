// Queries between two objects' volumes and between a volume and a ray: which
// tests run (world geometry, whole volumes, keyed parts), the dispatch of
// their contacts and the packed parts answered.
//
// A part loop remembers that it hit, apart from the key of the part hit: a
// part whose key is 0 (the first bone) is a contact like any other, so
// a loop that hit answers at least ClPackParts (-1, 0), never 0.
#include "engine/scene/cl_query_local.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"

#include <cmath>

namespace {

// The test of one part pair (null: the whole volume) and, on contact, the
// dispatch of its contacts.
bool TestAndDispatch(R0Model* modelA, const R0BoundsKey* partA, const R0Bounds* boundsA,
                     const R0Matrix* matrixA, const MpVector3D* scaleA, R0Model* modelB,
                     const R0BoundsKey* partB, const R0Bounds* boundsB, const R0Matrix* matrixB,
                     const MpVector3D* scaleB, ClContactResults* results) {
    if (ClTestVolumes(modelA, partA, boundsA, matrixA, scaleA, modelB, partB, boundsB, matrixB,
                      scaleB, results) == 0)
        return false;
    ClDispatchContacts(results);
    return true;
}

// The part loops of a static pair of ordinary volumes that passed the whole
// test; stopAtFirst ends them at the first part hit.
uint32_t PartLoops(R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* matrixA,
                   const MpVector3D* scaleA, R0Model* modelB, const R0Bounds* boundsB,
                   const R0Matrix* matrixB, const MpVector3D* scaleB, ClContactResults* results) {
    const uint32_t flags = results->resultFlags;
    const bool stopAtFirst = (flags & CL_RESULT_ALL_PARTS) == 0;
    clq::PartHit last;
    if (boundsA->keys == nullptr) {
        for (const R0BoundsKey* q = boundsB->keys; q != nullptr; q = q->next) {
            if (!TestAndDispatch(modelA, nullptr, boundsA, matrixA, scaleA, modelB, q, boundsB,
                                 matrixB, scaleB, results))
                continue;
            last = {true, q->key};
            if (stopAtFirst)
                return ClPackParts(CL_PART_WHOLE, q->key);
        }
        return last.hit ? ClPackParts(CL_PART_WHOLE, last.key) : CL_NO_CONTACT;
    }
    if (boundsB->keys == nullptr) {
        for (const R0BoundsKey* s = boundsA->keys; s != nullptr; s = s->next) {
            if (!TestAndDispatch(modelA, s, boundsA, matrixA, scaleA, modelB, nullptr, boundsB,
                                 matrixB, scaleB, results))
                continue;
            last = {true, s->key};
            if (stopAtFirst)
                return ClPackParts(s->key, CL_PART_WHOLE);
        }
        return last.hit ? ClPackParts(last.key, CL_PART_WHOLE) : CL_NO_CONTACT;
    }
    for (const R0BoundsKey* s = boundsA->keys; s != nullptr; s = s->next) {
        // Part s against the whole of B as a yes/no test first.
        results->resultFlags = 0;
        const int32_t near = ClTestVolumes(modelA, s, boundsA, matrixA, scaleA, modelB, nullptr,
                                           boundsB, matrixB, scaleB, results);
        results->resultFlags = flags;
        if (near == 0)
            continue;
        for (const R0BoundsKey* q = boundsB->keys; q != nullptr; q = q->next) {
            if (!TestAndDispatch(modelA, s, boundsA, matrixA, scaleA, modelB, q, boundsB, matrixB,
                                 scaleB, results))
                continue;
            last = {true, q->key};
            if (stopAtFirst)
                return ClPackParts(s->key, q->key);
        }
    }
    return last.hit ? ClPackParts(CL_PART_WHOLE, last.key) : CL_NO_CONTACT;
}

// A world geometry against an ordinary volume at one place.
uint32_t AgainstResource(const R0Bounds* shape, const R0Matrix* shapeMatrix,
                         const MpVector3D* shapeScale, const R0Bounds* resource,
                         const R0Matrix* resourceMatrix, const MpVector3D* resourceScale,
                         ClContactResults* results) {
    if (ClShapeTestResource(shape, resource, shapeMatrix, resourceMatrix, shapeScale, resourceScale,
                            results) == 0)
        return CL_NO_CONTACT;
    ClDispatchContacts(results);
    return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
}

} // namespace

uint32_t ClCollideShapes(R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* matrixA,
                         const MpVector3D* scaleA, R0Model* modelB, const R0Bounds* boundsB,
                         const R0Matrix* matrixB, const MpVector3D* scaleB,
                         ClContactResults* results) {
    results = ClBeginResults(results, 0);
    if (boundsA == nullptr || boundsB == nullptr)
        return CL_NO_CONTACT;
    // Two world geometries never touch: the shape must be a sphere or a box.
    if (clq::HasResource(boundsA))
        return AgainstResource(boundsB, matrixB, scaleB, boundsA, matrixA, scaleA, results);
    if (clq::HasResource(boundsB))
        return AgainstResource(boundsA, matrixA, scaleA, boundsB, matrixB, scaleB, results);

    // Two whole spheres: placed and tested without the general placement.
    R0Sphere sphereA, sphereB;
    if (ClPlaceSphereVolume(boundsA, matrixA, scaleA, &sphereA) &&
        ClPlaceSphereVolume(boundsB, matrixB, scaleB, &sphereB))
        return ClCollidePlacedSpheres(&sphereA, &sphereB, results);

    const uint32_t flags = results->resultFlags;
    const bool parts =
        (boundsA->keys != nullptr || boundsB->keys != nullptr) && (flags & CL_RESULT_PARTS) != 0;
    // With parts to test, the whole volumes only say whether to go on.
    if (parts)
        results->resultFlags = 0;
    const int32_t whole = ClTestVolumes(modelA, nullptr, boundsA, matrixA, scaleA, modelB, nullptr,
                                        boundsB, matrixB, scaleB, results);
    results->resultFlags = flags;
    if (whole == 0)
        return CL_NO_CONTACT;
    if (!parts) {
        ClDispatchContacts(results);
        return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
    }
    return PartLoops(modelA, boundsA, matrixA, scaleA, modelB, boundsB, matrixB, scaleB, results);
}

uint32_t ClSweepShapes(R0Model* modelA, const R0Bounds* boundsA, const R0Matrix* previousA,
                       R0Matrix* matrixA, const MpVector3D* scaleA, R0Model* modelB,
                       const R0Bounds* boundsB, const R0Matrix* matrixB, const MpVector3D* scaleB,
                       ClContactResults* results) {
    results = ClBeginResults(results, 0);
    if (boundsA == nullptr || boundsB == nullptr || matrixA == nullptr)
        return CL_NO_CONTACT;
    if (clq::HasResource(boundsB)) {
        if (ClShapeSweepResource(boundsA, boundsB, previousA, matrixA, scaleA, matrixB, scaleB,
                                 results) == 0)
            return CL_NO_CONTACT;
        ClDispatchContacts(results);
        return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
    }
    const float step = boundsA->radius < boundsB->radius ? boundsA->radius : boundsB->radius;
    if (step < CL_EPSILON)
        return CL_NO_CONTACT;
    // Without a previous matrix the object has not moved.
    const MpVector3D p1 = clq::TranslationOf(*matrixA);
    const MpVector3D p0 = previousA != nullptr ? clq::TranslationOf(*previousA) : p1;
    const MpVector3D travel = p1 - p0;
    const float length = R0Vec3Length(&travel);
    if (!std::isfinite(length))
        return CL_NO_CONTACT;
    auto collide = [&]() {
        return ClCollideShapes(modelA, boundsA, matrixA, scaleA, modelB, boundsB, matrixB, scaleB,
                               results);
    };
    if (length < step) {
        const uint32_t parts = collide();
        if (parts != CL_NO_CONTACT)
            clq::SetTranslation(matrixA, p0);
        return parts;
    }
    const MpVector3D back = travel * (step / length);
    // Samples P0, P0 + s d, P0 + 2 s d, ... short of P1, then P1 itself.
    for (uint32_t k = 0;; ++k) {
        const float along = float(k) * step;
        const bool last = along >= length;
        const MpVector3D sample = last ? p1 : p0 + travel * (along / length);
        clq::SetTranslation(matrixA, sample);
        const uint32_t parts = collide();
        if (parts != CL_NO_CONTACT) {
            clq::SetTranslation(matrixA, sample - back);
            return parts;
        }
        if (last)
            return CL_NO_CONTACT;
    }
}

uint32_t ClCollideRay(R0Model* model, const R0Bounds* bounds, const R0Matrix* matrix,
                      const MpVector3D* scale, const MpVector3D* start, const MpVector3D* end,
                      ClContactResults* results, uint32_t extraFlags) {
    results = ClBeginResults(results, extraFlags);
    if (bounds == nullptr || start == nullptr || end == nullptr)
        return CL_NO_CONTACT;
    if (clq::HasResource(bounds)) {
        if (ClRayTestResource(bounds, matrix, scale, start, end, results) == 0)
            return CL_NO_CONTACT;
        ClDispatchContacts(results);
        return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
    }
    const uint32_t flags = results->resultFlags;
    if (bounds->keys != nullptr && (flags & CL_RESULT_PARTS) != 0) {
        clq::PartHit last;
        for (const R0BoundsKey* part = bounds->keys; part != nullptr; part = part->next) {
            if (ClRayTestVolume(model, part, bounds, matrix, scale, start, end, results) == 0)
                continue;
            ClDispatchContacts(results);
            last = {true, part->key};
            if ((flags & CL_RESULT_ALL_PARTS) == 0)
                return ClPackParts(CL_PART_WHOLE, part->key);
        }
        return last.hit ? ClPackParts(CL_PART_WHOLE, last.key) : CL_NO_CONTACT;
    }
    if (ClRayTestVolume(model, nullptr, bounds, matrix, scale, start, end, results) == 0)
        return CL_NO_CONTACT;
    ClDispatchContacts(results);
    return ClPackParts(CL_PART_WHOLE, CL_PART_WHOLE);
}

uint32_t ClSweepShapeAgainstModel(const R0Model* modelA, const R0Bounds* boundsA,
                                  const R0Matrix* previousA, R0Matrix* matrixA,
                                  const MpVector3D* scaleA, const R0Model* modelB,
                                  const R0Matrix* matrixB, const MpVector3D* scaleB,
                                  ClContactResults* results) {
    if (modelB == nullptr) {
        ClBeginResults(results, 0);
        return CL_NO_CONTACT;
    }
    // The models are read for their bones only (posing them is a cache).
    return ClSweepShapes(const_cast<R0Model*>(modelA), boundsA, previousA, matrixA, scaleA,
                         const_cast<R0Model*>(modelB), modelB->bounds, matrixB, scaleB, results);
}
