// A model's bounding sphere and its per-bone callbacks.
#include "engine/graphics/r0_model.h"

#include "engine/render/pr_segment.h"
#include "engine/scene/cl_intersect.h"

#include <algorithm>
#include <cmath>
#include <new>

int32_t R0ModelComputeBounds(R0Model* model, int32_t bone, MpVector3D* outCentre, float* outRadius,
                             int32_t enclosing) {
    if (model == nullptr || model->object == nullptr)
        return 1;
    const float* e = model->object->box.extents;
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
    R0BoneCallbackNode** link = &model->boneCallbacks;
    while (*link != nullptr && (*link)->bone < bone)
        link = &(*link)->next;
    R0BoneCallbackNode* node = *link;
    if (node != nullptr && node->bone == bone) {
        if (callback == nullptr) {
            *link = node->next;
            delete node;
        } else {
            node->callback = callback;
            node->user = user;
        }
        return 0;
    }
    if (callback == nullptr)
        return 0;
    node = new (std::nothrow) R0BoneCallbackNode{callback, user, bone, *link};
    if (node == nullptr)
        return -4;
    *link = node;
    return 0;
}
