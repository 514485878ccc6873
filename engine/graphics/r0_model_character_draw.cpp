// Drawing a character: each part's entity placed under the model's matrix,
// the pose brought up to date, then each visible part transformed and
// drawn with its skin and bones current in the rendering layer.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_model_local.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_math.h"

void R0ModelLayerMatrix(const R0Matrix& from, PR_Matrix* to) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            to->m[r][c] = from.m[r][c];
        to->m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

namespace {

// Every visible skinned part's mesh has buffers whose nodes carry a bone
// palette, so the device poses it from the bones.
bool SkinnedOnDevice(const R0Character& character) {
    for (int32_t p = 0; p < character.partCount; ++p) {
        const R0CharacterPart& part = character.parts[p];
        const PR_Object* mesh = part.entity != nullptr ? part.entity->object : nullptr;
        if (!part.visible || part.skin == nullptr || mesh == nullptr)
            continue;
        if (mesh->buffers == nullptr)
            return false;
        for (int32_t s = 0; s < mesh->segmentCount; ++s) {
            const PR_BufferRecord& record = mesh->buffers[s];
            for (int32_t r = 0; record.runs != nullptr && r < record.runCount; ++r)
                for (const PR_BufferNode* node = record.runs[r].nodes; node != nullptr;
                     node = node->next)
                    if (node->palette == nullptr)
                        return false;
        }
    }
    return true;
}

} // namespace

void R0ModelDrawCharacter(R0Model* model, const R0Matrix& matrix, const int32_t* savedTextures,
                          bool ownApplied) {
    R0Character* character = model->character;
    if (character == nullptr)
        return;
    PR_Matrix world;
    R0ModelLayerMatrix(matrix, &world);
    for (int32_t p = 0; p < character->partCount; ++p) {
        R0CharacterPart& part = character->parts[p];
        if (part.entity != nullptr)
            PR_Math.matrixProduct(&world, &part.placement, &part.entity->world);
    }
    // A skin deformed on the device needs only the bones; one whose
    // buffers carry no bone palette is deformed here all the same.
    R0ModelUpdatePose(model, character->hardwareSkinning && SkinnedOnDevice(*character) ? 0 : 1);
    // Each visible part with its skin and bones current: its segments once
    // (the texture pass), or in two passes, those marked for the second last.
    auto draw = [&](bool once) {
        for (int32_t p = 0; p < character->partCount; ++p) {
            R0CharacterPart& part = character->parts[p];
            PR_Entity* entity = part.entity;
            if (!part.visible || entity == nullptr || entity->object == nullptr ||
                entity->object->segments == nullptr)
                continue;
            R0CurrentSkin = part.skin;
            R0CurrentBoneSegments = part.bones != nullptr && part.bones->object != nullptr
                                        ? part.bones->object->segments
                                        : nullptr;
            PR_TransformEntity(entity);
            PR_Object* object = entity->object;
            for (uint32_t pass = 0; pass < (once ? 1u : 2u); ++pass)
                for (int32_t i = 0; i < object->segmentCount; ++i) {
                    PR_Segment* segment = &object->segments[i];
                    if (once || ((segment->flags & PR_SEGMENT_SECOND_PASS) != 0) == (pass == 1))
                        PR_RenderSegmentTnL(entity, segment);
                }
            R0CurrentSkin = nullptr;
            R0CurrentBoneSegments = nullptr;
        }
    };
    if (savedTextures != nullptr) {
        R0ModelBeginTexturePass(model, ownApplied);
        draw(true);
        R0ModelEndTexturePass(model, savedTextures, ownApplied);
    }
    draw(false);
}
