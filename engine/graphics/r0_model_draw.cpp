// Drawing a model's entity: the receivers pass's material words, the own
// material copy applied for the draw, the scale folded into the matrix and
// the segments in two passes.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_model_local.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_state.h"

#include <new>

namespace {

// The object of the level shown, when the entity's state can hold it.
PR_Object* ShownObject(const R0Model* model) {
    PR_Object* own = model->entity->object;
    PR_Object* shown = model->object;
    // The entity's own object stands in when no level is set or when the level has more segments
    // than the entity has state for. With 5 own segments a level of 5 or fewer is shown, one of 6
    // is not. A null own object gives null, and DrawEntity then draws nothing.
    if (shown == nullptr || own == nullptr || shown->segmentCount > own->segmentCount)
        return own;
    return shown;
}

// A number repeated in the list still matches just once per segment, so the segment is not drawn
// twice.
bool Listed(const int32_t* segments, int32_t count, int32_t index) {
    for (int32_t i = 0; i < count; ++i)
        if (segments[i] == index)
            return true;
    return false;
}

void DrawEntity(R0Model* model, const R0Matrix& matrix, const int32_t* segments, int32_t count,
                const int32_t* savedTextures, bool ownApplied) {
    PR_Entity* entity = model->entity;
    PR_Object* object = ShownObject(model);
    if (object == nullptr || object->segments == nullptr)
        return;
    // The entity's per-segment state is sized for its own object: the level
    // shown borrows it for the draw.
    PR_Object* own = entity->object;
    // Every path from here must reach the last line, which puts the own object back; an early
    // return would leave the entity holding the level's object.
    entity->object = object;
    R0ModelLayerMatrix(matrix, &entity->world);
    // A null list or a count of zero or less selects the whole object, not nothing.
    const bool all = segments == nullptr || count <= 0;
    if (all) {
        PR_TransformEntity(entity);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            // A list may name segments this level lacks: index 4 on a level of 3 segments is
            // skipped here, and the render loop, which stops at segmentCount, never reaches it
            // either.
            if (segments[i] < 0 || segments[i] >= object->segmentCount)
                continue;
            PR_Segment* segment = &object->segments[segments[i]];
            if (segment->flags & PR_SEGMENT_SPRITE)
                PR_TransformSprite(entity, segment, &entity->world, &entity->rotation,
                                   &PR_State.view.scaledView);
            else
                PR_TransformSegment(entity, segment, &entity->world, &entity->rotation,
                                    &PR_State.view.scaledView);
        }
    }
    // Pass 0 draws the segments without the second-pass mark, pass 1 those
    // with it, -1 all of them.
    auto render = [&](int32_t pass) {
        // Segments are drawn in the object's order, whatever the order of the list.
        for (int32_t i = 0; i < object->segmentCount; ++i) {
            PR_Segment* segment = &object->segments[i];
            // A marked segment in pass 0 compares true with false and is skipped; in pass 1 it
            // compares true with true and is drawn. A negative pass skips the test.
            if (pass >= 0 && ((segment->flags & PR_SEGMENT_SECOND_PASS) != 0) != (pass == 1))
                continue;
            if (all || Listed(segments, count, i))
                PR_RenderSegmentTnL(entity, segment);
        }
    };
    // The texture pass must end before the two normal passes, because ending it writes the
    // materials' usual modes back to the entries they draw with.
    if (savedTextures != nullptr) {
        R0ModelBeginTexturePass(model, ownApplied);
        render(-1);
        R0ModelEndTexturePass(model, savedTextures, ownApplied);
    }
    render(0);
    render(1);
    entity->object = own;
}

} // namespace

// Works as a bracket: shared material entries are changed, the entity or character is drawn, then
// the entries are put back in the order below. Past the null check there is no early return, since
// one would leave the changes in place for whatever draws with those entries next.
void R0ModelDraw(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale,
                 const int32_t* segments, int32_t count) {
    if (model == nullptr || matrix == nullptr)
        return;
    PR_ResetSegmentCounter();
    R0MaterialList* shared = model->materials;
    const uint32_t n = shared != nullptr && shared->materials != nullptr ? shared->count : 0;

    // Receivers draw one pass: each shared entry's next-pass key is held back.
    uint32_t* keys = nullptr;
    // The keys array runs parallel to the shared list. Without memory it stays null, no key is
    // cleared and the draw goes on with the keys in place.
    if (R0ShadowMapGetMode() == R0_SHADOW_PASS_RECEIVERS && n > 0) {
        keys = new (std::nothrow) uint32_t[n];
        for (uint32_t i = 0; keys != nullptr && i < n; ++i) {
            PR_Material* entry = R0MaterialAt(shared->materials[i].entryIndex);
            keys[i] = entry != nullptr ? entry->nextPassKey : 0;
            if (entry != nullptr)
                entry->nextPassKey = 0;
        }
    }
    // Null when the model has no texture pass, which makes both draw paths skip it.
    int32_t* textures = R0ModelSaveTextures(model);
    const R0MaterialList* own = model->ownMaterials;
    const bool applied = own != nullptr && own->materials != nullptr;
    for (uint32_t i = 0; applied && i < own->count; ++i)
        R0MaterialWriteEntry(&own->materials[i]);

    // The scale goes into a copy, as the matrix belongs to the caller. Rows 0 to 2 are the model's
    // axes and row 3 the translation, so a scale of (2, 1, 1) doubles row 0 and leaves the
    // position alone.
    R0Matrix folded = *matrix;
    if (scale != nullptr && (scale->x != 1 || scale->y != 1 || scale->z != 1)) {
        const float s[3] = {scale->x, scale->y, scale->z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                folded.m[r][c] *= s[r];
    }
    // An entity takes precedence over a character. The segment list applies to entities only; a
    // character draws its visible parts whole.
    if (model->entity != nullptr)
        DrawEntity(model, folded, segments, count, textures, applied);
    else if (model->character != nullptr)
        R0ModelDrawCharacter(model, folded, textures, applied);

    // Textures return to the shared list first, so that the entry writes below use the right ones.
    // The next-pass keys follow last, after the final entry write.
    R0ModelEndTextures(model, textures, applied);
    for (uint32_t i = 0; applied && i < n; ++i)
        R0MaterialWriteEntry(&shared->materials[i]);
    for (uint32_t i = 0; keys != nullptr && i < n; ++i)
        if (PR_Material* entry = R0MaterialAt(shared->materials[i].entryIndex))
            entry->nextPassKey = keys[i];
    delete[] keys;
}
