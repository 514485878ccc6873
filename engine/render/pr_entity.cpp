// Entity creation, rotation, scale and transform.
#include "engine/render/pr_entity.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_math.h"
#include "engine/render/pr_segment_local.h"

#include <cctype>
#include <cstring>

namespace {

// Creates entities over an object they do not own, and changes their rotation, scale and segment
// transforms. PR_CreateEntity allocates zeroed arrays with one element per segment, poses the
// segments from the object and, if its animation length is not negative, applies the animation at
// time 0. Rotating and scaling set PR_ENTITY_CHANGED, which PR_TransformEntity clears as it hands
// the segments on.
template <class T> T* AllocZeroed(int32_t count) {
    if (count <= 0)
        return nullptr;
    size_t bytes = sizeof(T) * size_t(count);
    // PR_MemAlloc takes a 32-bit size; without this test a larger one would be cut down and the
    // block would be too small.
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    void* block = PR_MemAlloc(uint32_t(bytes));
    if (block != nullptr)
        std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// Also takes a half-built entity: its block was zeroed, so parts not yet allocated are null and
// skipped. The entity goes last because the other pointers are read from it.
void FreeParts(PR_Entity* entity) {
    if (entity->segmentFlags != nullptr)
        PR_MemFree(entity->segmentFlags);
    if (entity->localMatrices != nullptr)
        PR_MemFree(entity->localMatrices);
    if (entity->states != nullptr)
        PR_MemFree(entity->states);
    if (entity->name != nullptr)
        PR_MemFree(entity->name);
    PR_MemFree(entity);
}

} // namespace

PR_Entity* PR_CreateEntity(PR_Object* object, const char* name) {
    if (PR_ArgumentIsNull("PR_CreateEntity", 1, object))
        return nullptr;
    PR_Entity* entity = AllocZeroed<PR_Entity>(1);
    if (entity == nullptr)
        return nullptr;
    PR_IdentityMatrix(&entity->rotation);
    entity->flags = PR_ENTITY_CHANGED;
    entity->object = object;
    if (name != nullptr) {
        size_t length = std::strlen(name);
        // The extra zeroed byte is the terminator, so the loop below copies the characters alone.
        entity->name = AllocZeroed<char>(int32_t(length + 1));
        if (entity->name == nullptr) {
            FreeParts(entity);
            return nullptr;
        }
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (size_t i = 0; i < length; ++i)
            entity->name[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    }
    int32_t n = object->segmentCount > 0 && object->segments != nullptr ? object->segmentCount : 0;
    if (n > 0) {
        entity->states = AllocZeroed<PR_SegmentState>(n);
        entity->segmentFlags = AllocZeroed<uint32_t>(n);
        entity->localMatrices = AllocZeroed<PR_Matrix>(n);
        if (entity->states == nullptr || entity->segmentFlags == nullptr ||
            entity->localMatrices == nullptr) {
            FreeParts(entity);
            return nullptr;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        PR_IdentityMatrix(&entity->states[i].rotation);
    for (int32_t i = 0; i < n; ++i) {
        // Row 3 of the initial matrix supplies the segment's starting position.
        const float* t = object->segments[i].initial.m[3];
        PR_MoveSegment(entity, i, t[0], t[1], t[2]);
        PR_ScaleSegmentAbs(entity, i, 1, 1, 1);
    }
    PR_ScaleEntityAbs(entity, 1, 1, 1);
    if (object->animationLength >= 0) {
        // Has to come before the animation, which reads the accumulated quaternions this writes.
        // They live in the shared object, and computing them again for another entity gives the
        // same values.
        PRKF_BuildRotMatrix(entity);
        PR_AnimateEntity(entity, 0);
    }
    return entity;
}

void PR_FreeEntity(PR_Entity* entity) {
    if (PR_ArgumentIsNull("PR_FreeEntity", 1, entity))
        return;
    FreeParts(entity);
}

void PR_RotateEntity(PR_Entity* entity, float ax, float ay, float az) {
    if (PR_ArgumentIsNull("PR_RotateEntity", 1, entity))
        return;
    // The angles are a running total only; the matrices below are built from this call's
    // increments.
    entity->angles.x += ax;
    entity->angles.y += ay;
    entity->angles.z += az;
    PR_Matrix ry, rx, rz;
    PR_EulerMatrix(&ry, 0, ay, 0);
    PR_EulerMatrix(&rx, ax, 0, 0);
    PR_EulerMatrix(&rz, 0, 0, az);
    // The new turn goes in front of the present rotation, in the order z, x, y. Matrix products do
    // not commute, so swapping operands gives a different pose.
    entity->rotation = PR_MatrixThen(PR_MatrixThen(PR_MatrixThen(rz, rx), ry), entity->rotation);
    // The countdown starts at 0, so the first rotation already re-orthonormalises, and after it
    // every 2000th does. This removes the rounding error that repeated products build up.
    if (--entity->countdown < 1) {
        PR_Reorthonormalize(&entity->rotation);
        entity->countdown = 2000;
    }
    entity->flags |= PR_ENTITY_CHANGED;
}

void PR_ScaleEntity(PR_Entity* entity, float sx, float sy, float sz) {
    if (PR_ArgumentIsNull("PR_ScaleEntity", 1, entity))
        return;
    // Scales multiply up over calls, so after a factor of 0 only PR_ScaleEntityAbs can bring the
    // axis back.
    entity->scale.x *= sx;
    entity->scale.y *= sy;
    entity->scale.z *= sz;
    entity->flags |= PR_ENTITY_CHANGED;
}

void PR_ScaleEntityAbs(PR_Entity* entity, float sx, float sy, float sz) {
    if (PR_ArgumentIsNull("PR_ScaleEntityAbs", 1, entity))
        return;
    entity->scale = {sx, sy, sz};
    entity->flags |= PR_ENTITY_CHANGED;
}

void PR_TransformEntity(PR_Entity* entity) {
    if (PR_ArgumentIsNull("PR_TransformEntity", 1, entity))
        return;
    // Tested before the flag is cleared, so a frozen entity still counts as changed once it is
    // released.
    if (entity->flags & PR_ENTITY_FROZEN)
        return;
    entity->flags &= ~PR_ENTITY_CHANGED;
    PR_Object* object = entity->object;
    if (object == nullptr || object->segments == nullptr)
        return;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment* segment = &object->segments[i];
        if (segment->flags & PR_SEGMENT_LINKED)
            continue;
        if (segment->flags & PR_SEGMENT_SPRITE)
            PR_TransformSprite(entity, segment, &entity->world, &entity->rotation,
                               &PR_State.view.scaledView);
        else
            PR_TransformSegment(entity, segment, &entity->world, &entity->rotation,
                                &PR_State.view.scaledView);
    }
}
