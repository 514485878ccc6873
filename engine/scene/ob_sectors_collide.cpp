// Collision against a world sector tree: static spheres and boxes, sphere
// and box sweeps with their candidates, and box contacts after a sweep. The
// leaves' triangles go through the shared world-geometry steps.
#include "engine/scene/cl_query.h"
#include "engine/scene/cl_world_geometry.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

// Runs the step on each triangle of the leaf in list order: 0 (the walk
// ends) when a step says so, else 1.
template <class Step>
int32_t EachTriangle(ObWorldSectors* tree, const ObWorldSectorNode* node, Step step) {
    // k counts within the leaf only; ObWorldSectorTriangleIndex turns it into a place in the
    // tree's shared triangle array, so it must stay below the node's triangleCount.
    for (uint32_t k = 0; k < node->triangleCount; ++k) {
        const ObWorldSectorTriangle& t = tree->triangles[ObWorldSectorTriangleIndex(node, k)];
        if (!step(t.triangle, t.surfaceId))
            return 0;
    }
    return 1;
}

// The context must be the R0Sphere that ObWorldSectorsCollideSphere hands to the query. The 0 or 1
// of EachTriangle goes straight back to the tree walk, so a step that says stop ends the whole
// query, not just this leaf.
int32_t SphereLeaf(ObWorldSectors* tree, ObWorldSectorNode* node, int32_t, void* context) {
    const R0Sphere& sphere = *static_cast<const R0Sphere*>(context);
    return EachTriangle(tree, node, [&](const ClTriangle& triangle, uint32_t surface) {
        return ClWorldSphereTriangle(triangle, surface, sphere);
    });
}

int32_t BoxLeaf(ObWorldSectors* tree, ObWorldSectorNode* node, int32_t, void* context) {
    const ClOrientedBox& box = *static_cast<const ClOrientedBox*>(context);
    return EachTriangle(tree, node, [&](const ClTriangle& triangle, uint32_t surface) {
        return ClWorldBoxTriangle(triangle, surface, box);
    });
}

// Needs no context: the ray and radius were given to ClWorldBeginSweep before the walk started.
int32_t SweptSphereLeaf(ObWorldSectors* tree, ObWorldSectorNode* node, int32_t, void*) {
    return EachTriangle(tree, node, ClWorldSweepSphereTriangle);
}

// The context is the box at its starting place; its movement is not passed here, since
// ClWorldBeginSweep already has the ray.
int32_t SweptBoxLeaf(ObWorldSectors* tree, ObWorldSectorNode* node, int32_t, void* context) {
    const ClOrientedBox& box = *static_cast<const ClOrientedBox*>(context);
    return EachTriangle(tree, node, [&](const ClTriangle& triangle, uint32_t surface) {
        return ClWorldSweepBoxTriangle(triangle, surface, box);
    });
}

// Points are row vectors in these matrices, so the translation is the fourth row.
MpVector3D Translation(const R0Matrix* m) {
    return MpVector3D(m->m[3][0], m->m[3][1], m->m[3][2]);
}

} // namespace

int32_t ObWorldSectorsCollideSphere(ObWorldSectors* tree, const R0Sphere* sphere,
                                    ClContactResults* results) {
    // ClWorldBegin stands first in the test, so it has run on the results even when the tree or
    // the sphere is null.
    if (!ClWorldBegin(results) || tree == nullptr || sphere == nullptr)
        return 0;
    // The tree is searched with the sphere's axis box: centre (10, 0, 0) and radius 2 give x from
    // 8 to 12 and y and z from -2 to 2. SphereLeaf then tests the sphere itself.
    const MpVector3D reach(sphere->radius, sphere->radius, sphere->radius);
    const ClAxisBox box{sphere->centre - reach, sphere->centre + reach};
    // The cast only fits the untyped context parameter; SphereLeaf turns it back into a const
    // sphere.
    ObWorldSectorsQueryBox(tree, &box, SphereLeaf, const_cast<R0Sphere*>(sphere));
    return ClWorldEnd(results);
}

int32_t ObWorldSectorsCollideBox(ObWorldSectors* tree, const ClOrientedBox* box,
                                 ClContactResults* results) {
    if (!ClWorldBegin(results) || tree == nullptr || box == nullptr || box->matrix == nullptr)
        return 0;
    ClAxisBox bounds;
    // The axis-aligned bounds only choose the leaves; BoxLeaf tests the oriented box.
    ClBoxBounds(box, &bounds);
    ObWorldSectorsQueryBox(tree, &bounds, BoxLeaf, const_cast<ClOrientedBox*>(box));
    return ClWorldEnd(results);
}

int32_t ObWorldSectorsSweepSphere(ObWorldSectors* tree, const ClRay* ray, float radius,
                                  ClContactResults* results) {
    // Here the pointers are tested first, because *ray is read for the call to ClWorldBeginSweep.
    // A null tree or ray therefore returns before the results are touched.
    if (tree == nullptr || ray == nullptr || !ClWorldBeginSweep(results, *ray, radius))
        return 0;
    ClAxisBox box;
    ClRayBounds(ray, &box);
    const MpVector3D reach(radius, radius, radius);
    // The path's bounds grow by the radius on each side, so that leaves touched only by the
    // sphere's surface are visited: a path from x 0 to 10 with radius 2 searches -2 to 12.
    box.min = box.min - reach;
    box.max = box.max + reach;
    ObWorldSectorsQueryBox(tree, &box, SweptSphereLeaf, nullptr);
    // The leaf callbacks hand nothing back directly; the outcome of the walk is read from the
    // shared query scratch.
    if (!ClGetQueryScratch()->hit)
        return 0;
    return ClWorldKeepNearest(results, true) > 0 ? 1 : 0;
}

int32_t ObWorldSectorsSweepBox(ObWorldSectors* tree, const ClOrientedBox* box,
                               const R0Matrix* current, ClContactResults* results) {
    if (tree == nullptr || box == nullptr || box->matrix == nullptr || current == nullptr)
        return 0;
    ClRay ray;
    // Only the two translations define the travel; a change of rotation between the matrices plays
    // no part in the sweep.
    const MpVector3D from = Translation(box->matrix), to = Translation(current);
    ClRayInit(&ray, &from, &to);
    // The radius is 0 because the box's size reaches the triangle step through the box itself.
    if (!ClWorldBeginSweep(results, ray, 0))
        return 0;
    ClAxisBox bounds, moved;
    ClBoxBounds(box, &bounds);
    // The search area joins the bounds at the start and at the end: x from -1 to 1 moved by 5
    // gives 4 to 6, and together -1 to 6. The travel is straight, so this covers the places
    // between as well.
    moved = bounds;
    ClBoxMove(&moved, &ray.delta);
    ClBoxAddBox(&bounds, &moved);
    ObWorldSectorsQueryBox(tree, &bounds, SweptBoxLeaf, const_cast<ClOrientedBox*>(box));
    const ClQueryScratch* s = ClGetQueryScratch();
    if (!s->hit)
        return 0;
    // Every candidate, its depth what is left of the travel.
    for (uint32_t i = 0; i < s->candidateCount && results->count < results->capacity; ++i) {
        ClContact& contact = results->contacts[results->count++];
        contact = s->candidates[i];
        // With a travel of 10 and a contact at distance 4, the depth is 6.
        contact.depth = ray.length - contact.distance;
    }
    // The answer is 1 for a hit even when the results had no room for a candidate.
    return 1;
}

// No tree walk happens here. The answer rests on the hit flag and data an earlier sweep left in
// the shared scratch, so call it after that sweep and before another query replaces them.
int32_t ObWorldSectorsBoxContacts(ObWorldSectors*, const ClOrientedBox* box,
                                  ClContactResults* results) {
    if (results == nullptr || box == nullptr || box->matrix == nullptr)
        return 0;
    results->count = 0;
    if (!ClGetQueryScratch()->hit)
        return 0;
    // Without a contact array the count stays 0, yet the return value still reports the hit.
    if (results->contacts != nullptr)
        ClWorldBoxContacts(*box, results);
    return 1;
}
