// A positioned object's collision volume read as an analytic shape, and
// the colour of the collision grid under a point.
#include "engine/graphics/r0_bounds.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/ob_position.h"

#include <algorithm>

namespace {

// The bounding volume of a collision model that is a prepared bounds
// record; null for anything else.
R0Bounds* CollisionVolume(const void* model) {
    if (model == nullptr)
        return nullptr;
    const RsRecord* record = static_cast<const RsRecord*>(model);
    if (static_cast<const uint8_t*>(model)[offsetof(RsRecord, kind)] != RS_RECORD_BOUNDS)
        return nullptr;
    return R0BoundsFromRecord(record);
}

// The collision grid of a heightfield collision model; null without one.
ClGrid* CollisionGrid(const void* model) {
    const R0Bounds* volume = CollisionVolume(model);
    if (volume == nullptr || volume->kind != R0_BOUNDS_HEIGHTFIELD)
        return nullptr;
    return R0BoundsGetHeightfield(volume);
}

MpVector3D Scaled(const MpVector3D& v, const MpVector3D& s) {
    return MpVector3D(v.x * s.x, v.y * s.y, v.z * s.z);
}

} // namespace

R0Bounds* ObPosition::GetCollisionBounds() const {
    // The record's volume is looked up in the side table (a lock and a
    // scan) once per collision model, not on every test.
    if (collisionModel != boundsModel || bounds == nullptr) {
        bounds = CollisionVolume(collisionModel);
        boundsModel = collisionModel;
    }
    return bounds;
}

int32_t ObPosition::GetCollisionShape(MpShape* shape) {
    const R0Bounds* volume = CollisionVolume(collisionModel);
    if (volume == nullptr)
        return OB_ERROR_NO_COLLISION_MODEL;
    if (shape == nullptr)
        return OB_ERROR_MISSING;
    switch (volume->kind) {
    case R0_BOUNDS_SPHERE: {
        const float factor = std::max({scale.x, scale.y, scale.z});
        MpSphere sphere;
        sphere.Set(volume->centre * factor, volume->radius * factor);
        return shape->MakeSphere(sphere) != nullptr ? OB_OK : OB_ERROR_NO_MEMORY;
    }
    case R0_BOUNDS_BOX:
    case R0_BOUNDS_ORIENTED_BOX: {
        MpBox box;
        box.Set(Scaled(volume->min, scale), Scaled(volume->max, scale));
        return shape->MakeBox(box) != nullptr ? OB_OK : OB_ERROR_NO_MEMORY;
    }
    default:
        return OB_ERROR_NO_COLLISION_MODEL;
    }
}

int32_t ObPosition::GetGroundColor(const MpVector3D& point, float rgba[4]) {
    const ClGrid* grid = CollisionGrid(collisionModel);
    uint32_t value = 0;
    if (grid == nullptr || !ClGridGetValueAt(grid, point, &value))
        return OB_ERROR_NO_COLLISION_MODEL;
    ClGridValueToColour(value, rgba);
    return OB_OK;
}

int32_t ObPosition::GetGroundColorBytes(const MpVector3D& point, uint8_t* r, uint8_t* g, uint8_t* b,
                                        uint8_t* a) {
    float rgba[4];
    const int32_t result = GetGroundColor(point, rgba);
    if (result < 0)
        return result;
    uint8_t* out[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        *out[i] = uint8_t(rgba[i] * 255.0f);
    return OB_OK;
}

int32_t ObPosition::SetGroundColor(const MpVector3D& point, const float rgba[4]) {
    ClGrid* grid = CollisionGrid(collisionModel);
    if (grid == nullptr || !ClGridSetColourAt(grid, point, rgba))
        return OB_ERROR_NO_COLLISION_MODEL;
    return OB_OK;
}
