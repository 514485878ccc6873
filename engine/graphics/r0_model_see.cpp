// The two render modes that keep a model visible behind what hides it from
// the camera: fade (the model drawn see-through while the line of sight
// to the camera's focus point crosses its bounding volume) and see-through
// (drawn over the world's geometry while that geometry blocks the line).
#include "engine/graphics/r0_model_local.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_query.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"

namespace {

constexpr uint32_t kFadeMode = 9;
// Mode 3 drawn over everything: depth function always, no depth writes, so
// the model's second draw still meets the depth of what hides it.
constexpr uint32_t kHiddenMode = 3 | R0_MATERIAL_DEPTH_ALWAYS | R0_MATERIAL_NO_DEPTH_WRITES;
constexpr uint32_t kVisibleMode = 1;

// The line of sight: from the camera's eye to its focus point.
void LineOfSight(const R0Camera* camera, MpVector3D* eye, MpVector3D* focus) {
    R0CameraGetEyePosition(camera, eye);
    R0CameraGetFocusPoint(camera, focus);
}

// The volume placed by the matrix and scale touches the line of sight; the
// per-contact callback is off meanwhile, so no module hears of it.
bool FadeContact(R0Model* model, const R0Camera* camera, const R0Matrix* matrix,
                 const MpVector3D* scale) {
    MpVector3D eye, focus;
    LineOfSight(camera, &eye, &focus);
    const ClContactCallback saved = ClGetContactCallback();
    ClSetContactCallback(nullptr);
    const uint32_t parts =
        ClCollideRay(model, model->bounds, matrix, scale, &eye, &focus, nullptr, 0);
    ClSetContactCallback(saved);
    return parts != 0;
}

// The current world's sectors block the line of sight.
bool SightBlocked(const R0Camera* camera) {
    ObBase* world = RsResourceManager::GetWorldObject();
    if (world == nullptr || world->GetClass() != OB_WORLD)
        return false;
    ObWorldSectors* sectors = static_cast<ObWorld*>(world)->GetSectors();
    if (sectors == nullptr)
        return false;
    MpVector3D eye, focus;
    LineOfSight(camera, &eye, &focus);
    ClRay ray;
    ClRayInit(&ray, &eye, &focus);
    return ObWorldSectorsRayTest(sectors, &ray, nullptr) != 0;
}

} // namespace

void R0ModelDrawSeeThrough(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale) {
    R0ModelOverrideMaterialModeAll(model, kHiddenMode);
    R0ModelDraw(model, matrix, scale, nullptr, 0);
    R0ModelOverrideMaterialModeAll(model, kVisibleMode);
    R0ModelDraw(model, matrix, scale, nullptr, 0);
    R0ModelOverrideMaterialModeAll(model, 0);
}

bool R0ModelRenderHidden(R0Model* model, const R0Camera* camera, const R0Matrix* matrix,
                         const MpVector3D* scale) {
    if (model == nullptr || camera == nullptr || matrix == nullptr)
        return false;
    if ((model->flags & R0_MODEL_FADE) != 0 && model->bounds != nullptr &&
        FadeContact(model, camera, matrix, scale)) {
        R0ModelOverrideMaterialModeAll(model, kFadeMode);
        R0ModelDraw(model, matrix, scale, nullptr, 0);
        R0ModelOverrideMaterialModeAll(model, 0);
        return true;
    }
    if ((model->flags & R0_MODEL_SEE_THROUGH) != 0 && SightBlocked(camera)) {
        R0ModelDrawSeeThrough(model, matrix, scale);
        return true;
    }
    return false;
}
