// Light lists and the scene-light list.
#include "engine/render/pr_light.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_math.h"

#include <cstring>

namespace {

// Single gate for the setters below: a null list, a missing array or an index outside the capacity
// gives null, and the setter does nothing. It tests the capacity, not used, so slots not yet in
// use can be set up.
PR_Light* At(PR_LightList* list, int32_t i) {
    if (list == nullptr || list->lights == nullptr || i < 0 || i >= list->capacity)
        return nullptr;
    return &list->lights[i];
}

// A zero falloff gives 0 instead of a division by zero.
float Ratio(float strength, float falloff) {
    return falloff != 0.0f ? strength / falloff : 0.0f;
}

// p x the active camera's scaled view, as a point.
PR_Vector3 ToView(const PR_Vector3& p) {
    float point[3] = {p.x, p.y, p.z};
    PR_ScreenVertex out{};
    PR_Math.pointByMatrix(point, &PR_State.view.scaledView, &out);
    return {out.cameraX, out.cameraY, out.cameraZ};
}

// Limits used to the range from 0 to the capacity, and to 0 without an array, so loops over the
// result stay inside the array.
int32_t UsedCount(const PR_LightList* list) {
    int32_t used = list->used < list->capacity ? list->used : list->capacity;
    return list->lights != nullptr && used > 0 ? used : 0;
}

} // namespace

void PR_AllocLights(PR_LightList* list, int32_t count) {
    if (list == nullptr)
        return;
    if (list->lights != nullptr)
        PR_MemFree(list->lights);
    // The list is emptied before the new allocation, so a count of zero or less, or a failed
    // allocation, leaves a valid empty list.
    list->lights = nullptr;
    list->used = 0;
    list->capacity = 0;
    if (count <= 0)
        return;
    auto* lights =
        static_cast<PR_Light*>(PR_MemAlloc(uint32_t(sizeof(PR_Light)) * uint32_t(count)));
    if (lights == nullptr)
        return;
    std::memset(lights, 0, sizeof(PR_Light) * size_t(count));
    list->lights = lights;
    // The capacity must be set before PR_InitializeLights, which loops up to it and whose setters
    // test it in At.
    list->capacity = count;
    PR_InitializeLights(list);
}

// Resets the listed defaults only: used, target, cone, direction and specular colour keep their
// values, which are zero right after PR_AllocLights.
void PR_InitializeLights(PR_LightList* list) {
    if (list == nullptr || list->lights == nullptr)
        return;
    for (int32_t i = 0; i < list->capacity; ++i) {
        PR_SetLightColor(list, i, 1, 1, 1);
        PR_SetLightFalloff(list, i, 1);
        PR_SetLightOff(list, i);
        PR_SetLightPosition(list, i, 0, 0, 0);
        PR_SetLightStrength(list, i, 1);
        PR_SetLightType(list, i, PR_LIGHT_FREE);
        PR_SetLightAttenuation(list, i, 1, 0.0027f, 0);
        list->lights[i].ownerHeap = 0;
    }
}

void PR_FreeLights(PR_LightList* list) {
    if (list == nullptr)
        return;
    // Without a getHeap hook the caller counts as heap 0, which releases the whole array.
    uint8_t heap = PR_Settings.getHeap != nullptr ? PR_Settings.getHeap() : 0;
    if (heap == 0) {
        if (list->lights != nullptr)
            PR_MemFree(list->lights);
        list->lights = nullptr;
        list->used = 0;
        list->capacity = 0;
        return;
    }
    // The slots are only marked free and used is unchanged, so the other heaps' lights keep their
    // indices. PR_AddLightsToScene skips the marked ones.
    for (int32_t i = 0; i < list->capacity && list->lights != nullptr; ++i)
        if (list->lights[i].ownerHeap == heap)
            list->lights[i].type = PR_LIGHT_FREE;
}

void PR_SetLightType(PR_LightList* list, int32_t i, int32_t type) {
    if (PR_Light* light = At(list, i))
        light->type = type;
}

void PR_SetLightOn(PR_LightList* list, int32_t i) {
    if (PR_Light* light = At(list, i))
        light->on = 1;
}

void PR_SetLightOff(PR_LightList* list, int32_t i) {
    if (PR_Light* light = At(list, i))
        light->on = 0;
}

void PR_SetLightPosition(PR_LightList* list, int32_t i, float x, float y, float z) {
    if (PR_Light* light = At(list, i)) {
        light->position = {x, y, z};
        light->viewPosition = {x, y, z};
    }
}

void PR_SetLightTarget(PR_LightList* list, int32_t i, float x, float y, float z) {
    PR_Light* light = At(list, i);
    // The type must be set to spot first; for any other type the target is dropped without notice.
    // The same holds for PR_SetLightCone.
    if (light != nullptr && light->type == PR_LIGHT_SPOT)
        light->target = {x, y, z};
}

void PR_SetLightCone(PR_LightList* list, int32_t i, float inner, float outer) {
    PR_Light* light = At(list, i);
    if (light != nullptr && light->type == PR_LIGHT_SPOT) {
        light->cone[0] = inner;
        light->cone[1] = outer;
    }
}

void PR_SetLightColor(PR_LightList* list, int32_t i, float r, float g, float b) {
    if (PR_Light* light = At(list, i))
        light->colour = {r, g, b};
}

void PR_SetLightSpecularColor(PR_LightList* list, int32_t i, float r, float g, float b) {
    if (PR_Light* light = At(list, i))
        light->specular = {r, g, b};
}

void PR_SetLightAttenuation(PR_LightList* list, int32_t i, float a0, float a1, float a2) {
    if (PR_Light* light = At(list, i)) {
        light->attenuation[0] = a0;
        light->attenuation[1] = a1;
        light->attenuation[2] = a2;
    }
}

// Strength and falloff can be set in either order, as each setter recomputes the ratio from the
// other's stored value. Strength 512 with falloff 4 stores 0.5 and a ratio of 128.
void PR_SetLightStrength(PR_LightList* list, int32_t i, float strength) {
    if (PR_Light* light = At(list, i)) {
        light->strength1024 = strength * (1.0f / 1024.0f);
        light->strengthOverFalloff = Ratio(strength, light->falloff);
    }
}

void PR_SetLightFalloff(PR_LightList* list, int32_t i, float falloff) {
    if (PR_Light* light = At(list, i)) {
        light->falloff = falloff;
        // The strength is recovered from its scaled form: with 0.5 stored, a falloff of 8 gives
        // 0.5 x 1024 / 8 = 64. A falloff of 0 loses nothing, since the next nonzero one restores
        // the ratio.
        light->strengthOverFalloff = Ratio(light->strength1024 * 1024.0f, falloff);
    }
}

// Lights that are off or free are transformed too, but only lit ones reach the scene list.
void PR_TransformLights(PR_LightList* list) {
    if (list != nullptr && UsedCount(list) > 0) {
        for (int32_t i = 0; i < UsedCount(list); ++i) {
            PR_Light& light = list->lights[i];
            light.viewPosition = ToView(light.position);
            if (light.type == PR_LIGHT_SPOT) {
                // The direction is the difference of two transformed points, so the view's
                // translation cancels out. A target at the light's own position gives a zero
                // direction, since the normalizer leaves a zero vector at zero.
                PR_Vector3 target = ToView(light.target);
                float d[3] = {target.x - light.viewPosition.x, target.y - light.viewPosition.y,
                              target.z - light.viewPosition.z};
                PR_Math.normalize(d);
                light.direction = {d[0], d[1], d[2]};
            }
        }
        // The scene list takes copies, so the view values must be complete by now, and later
        // changes to this list do not reach the scene until it is added again.
        PR_AddLightsToScene(list);
    }
    // Cleared even for a null or empty list, so the lights count as not yet sent in either case.
    PR_State.segments.lightsSent = 0;
}

void PR_AddLightsToScene(PR_LightList* list) {
    PR_LightList& scene = PR_State.lights.scene;
    // Passing the scene list itself is refused, as it would append its own lights to itself.
    if (list == nullptr || scene.lights == nullptr || list == &scene)
        return;
    // Nothing looks for duplicates: adding a list twice before the scene list is emptied stores
    // its lit lights twice.
    for (int32_t i = 0; i < UsedCount(list); ++i) {
        const PR_Light& light = list->lights[i];
        if (!light.on || light.type == PR_LIGHT_FREE)
            continue;
        if (scene.used >= scene.capacity)
            return;
        scene.lights[scene.used++] = light;
    }
}
