// A model's bounding sphere, its per-bone callbacks and its triangles.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_segment.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"

#include <algorithm>
#include <cmath>
#include <new>

// A character answers for itself, and only there does the bone matter. Otherwise the sphere comes
// from the object's box, around it or inside it depending on enclosing. The result is 0 on
// success; without an object it is 1 and the outputs are left as they were.
int32_t R0ModelComputeBounds(R0Model* model, int32_t bone, MpVector3D* outCentre, float* outRadius,
                             int32_t enclosing) {
    if (model != nullptr && model->character != nullptr)
        return R0ModelCharacterBounds(model, bone, outCentre, outRadius, enclosing);
    if (model == nullptr || model->object == nullptr)
        return 1;
    const float* e = model->object->box.extents;
    // The extents are stored in pairs, low then high for each axis, so the even entries make one
    // corner and the odd entries the other.
    const ClAxisBox box{MpVector3D(e[0], e[2], e[4]), MpVector3D(e[1], e[3], e[5])};
    R0Sphere sphere;
    if (enclosing != 0)
        ClBoxToSphere(&box, &sphere);
    else
        ClBoxToInnerSphere(&box, &sphere);
    if (outCentre != nullptr)
        *outCentre = sphere.centre;
    if (outRadius != nullptr)
        *outRadius = sphere.radius;
    return 0;
}

void R0ModelGetBoundingSphere(const R0Model* model, const R0Matrix* matrix, MpVector3D* outCentre,
                              float* outRadius) {
    if (model == nullptr)
        return;
    // The matrix moves only the centre. The radius is returned as stored, so a matrix that scales
    // does not change it; R0ModelTransformBounds takes a separate scale for that.
    if (outCentre != nullptr) {
        if (matrix != nullptr)
            R0MatrixTransformPoint(matrix, &model->centre, outCentre);
        else
            *outCentre = model->centre;
    }
    if (outRadius != nullptr)
        *outRadius = model->radius;
}

void R0ModelTransformBounds(const R0Model* model, const R0Matrix* matrix, const MpVector3D* scale,
                            MpVector3D* outCentre, float* outRadius) {
    if (model == nullptr || matrix == nullptr)
        return;
    // The scale is applied to the centre in model space, before the matrix. The radius is
    // multiplied by the largest of the three factors: radius 2 with scale (1, 3, 2) gives 6. A
    // null scale counts as (1, 1, 1).
    const MpVector3D s = scale != nullptr ? *scale : MpVector3D(1, 1, 1);
    const MpVector3D scaled(model->centre.x * s.x, model->centre.y * s.y, model->centre.z * s.z);
    if (outCentre != nullptr)
        R0MatrixTransformPoint(matrix, &scaled, outCentre);
    if (outRadius != nullptr)
        *outRadius = model->radius * std::max({s.x, s.y, s.z});
}

int32_t R0ModelSetBoneCallback(R0Model* model, int32_t bone, R0BoneCallback callback, void* user) {
    if (model == nullptr)
        return 1;
    // The list is kept in ascending bone order with at most one node per bone. Walking by the
    // address of the link, not the node, lets the head and the middle be changed by the same code.
    // With bones 2, 5 and 9, a request for 7 stops at the link to 9, and the new node goes in
    // there.
    R0BoneCallbackNode** link = &model->boneCallbacks;
    while (*link != nullptr && (*link)->bone < bone)
        link = &(*link)->next;
    R0BoneCallbackNode* node = *link;
    if (node != nullptr && node->bone == bone) {
        // A null callback means removal. The link is moved past the node before the node is
        // deleted, since its next pointer is still needed.
        if (callback == nullptr) {
            *link = node->next;
            delete node;
        } else {
            node->callback = callback;
            node->user = user;
        }
        return 0;
    }
    // Removing a callback that was never set counts as success.
    if (callback == nullptr)
        return 0;
    // The new node takes the rest of the list as its next before it is linked in, so a failed
    // allocation leaves the list as it was.
    node = new (std::nothrow) R0BoneCallbackNode{callback, user, bone, *link};
    if (node == nullptr)
        return R0_MODEL_ERR_NO_MEMORY;
    *link = node;
    return 0;
}

// ---- Triangles ----

namespace {
// Written by R0ModelForEachTriangle just before each callback, so that the callback can ask for
// the material of its triangle. After the walk it keeps the last value. It is shared by all
// models.
uint32_t g_surfaceId = 0;
} // namespace

uint32_t R0ModelGetCurrentSurfaceId() {
    return g_surfaceId;
}

namespace {

// A segment of -1 means the whole object, and an index outside the object gives 0. Face arrays are
// counted first; the hardware buffers are consulted only when none of the chosen segments has
// faces.
int32_t ObjectTriangleCount(const PR_Object* object, int32_t segment) {
    if (object == nullptr || object->segments == nullptr || segment < -1 ||
        segment >= object->segmentCount)
        return 0;
    // The range is half open: with 5 segments, -1 gives 0 to 5 and segment 3 gives 3 to 4.
    const int32_t first = segment < 0 ? 0 : segment;
    const int32_t last = segment < 0 ? object->segmentCount : segment + 1;
    bool faces = false;
    int32_t count = 0;
    for (int32_t i = first; i < last; ++i) {
        if (object->segments[i].faces != nullptr) {
            faces = true;
            count += object->segments[i].faceCount;
        }
    }
    if (faces || object->buffers == nullptr)
        return count;
    // Stored in hardware buffers only: their triangles.
    const int32_t total = R0ModelCollectTriangles(object, nullptr, nullptr);
    if (segment < 0 || total <= 0)
        return total;
    R0ModelTriangle* all = new (std::nothrow) R0ModelTriangle[size_t(total)];
    if (all == nullptr)
        return 0;
    R0ModelCollectTriangles(object, all, nullptr);
    // The collector works on the whole object, so one segment's share has to be picked out by the
    // segment stored in each triangle. The count is still 0 here, as no faces were found above.
    for (int32_t t = 0; t < total; ++t)
        count += all[t].segment == segment ? 1 : 0;
    delete[] all;
    return count;
}

constexpr int32_t kMostObjects = CHR_MAX_LAYERS;

} // namespace

// The triangles of the entity's object, or of every part of the character.
int32_t R0ModelGetTriangleCount(const R0Model* model, int32_t segment) {
    PR_Object* objects[kMostObjects];
    const int32_t n = R0ModelShownObjects(model, objects, kMostObjects);
    int32_t count = 0;
    // The segment index is applied to each object separately, so for a character, segment 2 adds
    // up segment 2 of each part shown. Parts with fewer segments add 0.
    for (int32_t o = 0; o < n; ++o)
        count += ObjectTriangleCount(objects[o], segment);
    return count;
}

// Visits the triangles of face arrays only; hardware buffers are not read here, so the result can
// differ from R0ModelGetTriangleCount. A null callback visits nothing and returns 0.
int32_t R0ModelForEachTriangle(R0Model* model, int32_t unused, R0TriangleCallback callback) {
    (void)unused;
    PR_Object* objects[kMostObjects];
    const int32_t n = callback != nullptr ? R0ModelShownObjects(model, objects, kMostObjects) : 0;
    int32_t visited = 0;
    for (int32_t o = 0; o < n; ++o) {
        const PR_Object* object = objects[o];
        if (object->segments == nullptr)
            continue;
        for (int32_t i = 0; i < object->segmentCount; ++i) {
            const PR_Segment& segment = object->segments[i];
            for (int32_t f = 0; segment.faces != nullptr && f < segment.faceCount; ++f) {
                const PR_Face& face = segment.faces[f];
                // A face with a missing corner is skipped and not counted, because its positions
                // are read through the corner pointers.
                if (face.corners[0] == nullptr || face.corners[1] == nullptr ||
                    face.corners[2] == nullptr)
                    continue;
                MpVector3D p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = MpVector3D(face.corners[k]->position[0], face.corners[k]->position[1],
                                      face.corners[k]->position[2]);
                // The triangle is a local copy of the stored positions, with no matrix applied. It
                // lives only for the callback, which must copy what it wants to keep.
                ClTriangle triangle;
                ClTriangleInit(&triangle, &p[0], &p[1], &p[2]);
                g_surfaceId = face.material;
                callback(model, &triangle, &face);
                ++visited;
            }
        }
    }
    return visited;
}

// ---- Texture coordinates ----

namespace {

// Calls visit(u, v) for the first coordinate set of the level shown: every
// vertex of the buffer runs of the material table index (-1: all), or every
// corner of its faces. The number of pairs visited.
template <class Visit>
int32_t ForEachFaceCoordinate(const R0Model* model, int32_t segment, int32_t material,
                              Visit visit) {
    // The walker takes a plain function and a user pointer. A lambda without captures converts to
    // such a function, and the visitor itself travels as the user pointer; it lives on this call's
    // stack, which is enough because it is used during the walk.
    auto trampoline = [](float* u, float* v, void* user) { (*static_cast<Visit*>(user))(*u, *v); };
    return R0ModelWalkTexCoords(model, segment, material, -1, 0, trampoline, &visit);
}

} // namespace

int32_t R0ModelScrollTexCoords(R0Model* model, float du, float dv, int32_t segment,
                               int32_t material) {
    R0Material* entry = R0ModelGetMaterial(model, R0ModelFindMaterial(model, material));
    // A correction left in the material by the previous scroll is added together with this
    // scroll's step, so the coordinates are rewritten once.
    const float addU = du + (entry != nullptr ? entry->offsetU : 0);
    const float addV = dv + (entry != nullptr ? entry->offsetV : 0);
    // The limits start reversed, so the first coordinate visited replaces them. If none is
    // visited, neither range test below passes.
    float minU = 512, maxU = -512, minV = 512, maxV = -512;
    const int32_t visited =
        ForEachFaceCoordinate(model, segment, material, [&](float& u, float& v) {
            u += addU;
            v += addV;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        });
    if (entry != nullptr) {
        // The next scroll brings coordinates that ran out of range back.
        entry->offsetU = minU < -512 ? 512.0f : (maxU > 512 ? -512.0f : 0.0f);
        entry->offsetV = minV < -512 ? 512.0f : (maxV > 512 ? -512.0f : 0.0f);
    }
    return visited;
}

int32_t R0ModelRotateTexCoords(R0Model* model, float angle, const float centre[2], int32_t segment,
                               int32_t material) {
    // Without a centre the rotation is about the origin (0, 0). The stored coordinates themselves
    // are turned, so repeated calls add up.
    const float cx = centre != nullptr ? centre[0] : 0;
    const float cy = centre != nullptr ? centre[1] : 0;
    return ForEachFaceCoordinate(model, segment, material, [&](float& u, float& v) {
        ClRotatePoint2D(&u, &v, angle, cx, cy);
    });
}
