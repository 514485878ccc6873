// A character's pose: per visible part the animation's morph weights, its
// bone keys evaluated into the bones entity (blended towards the results
// the bone callbacks stored while an animation blends in) or the part's
// own keyframes; then the bone hierarchy, the skins and the time's advance.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_shader.h"

#include <algorithm>
#include <vector>

namespace {

const CHR_Type* TypeOf(const R0Character* character) {
    if (CHR_Registry.types == nullptr || character->type < 0 ||
        character->type >= CHR_Registry.capacity)
        return nullptr;
    return &CHR_Registry.types[character->type];
}

// The motion of the animation in the layer's table, else in the type's
// first layer's (where the motion definitions usually are).
const CHR_Motion* MotionOf(const CHR_Type& type, const CHR_Layer* layer, int32_t animation) {
    const CHR_Layer* first = type.layerCount > 0 ? &type.layers[0] : nullptr;
    for (const CHR_Layer* from : {layer, first}) {
        const CHR_MotionTable* table = from != nullptr ? from->motions : nullptr;
        if (table != nullptr && animation >= 0 && animation < table->count)
            return &table->motions[animation];
    }
    return nullptr;
}

// The weights of the keys around t go to the morph register, the channel's
// targets to those keys.
void Morph(R0MorphSet* set, float t, const CHR_Motion* motion, bool creating) {
    for (int32_t c = 0; set != nullptr && set->channels != nullptr && c < set->channelCount; ++c) {
        R0MorphChannel& channel = set->channels[c];
        const int32_t n = channel.keyCount;
        if (n <= 0 || channel.times == nullptr || channel.keys == nullptr)
            continue;
        const int32_t k = R0AnimKeyIndex(channel.times, n, t);
        const int32_t next = k + 1 < n ? k + 1 : k;
        void* second = channel.keys[next];
        // At creation a second key on the last frame wraps to the first
        // frame's key.
        if (creating && motion != nullptr && channel.times[next] == float(motion->lastFrame))
            for (int32_t i = 0; i < n; ++i)
                if (channel.times[i] == float(motion->firstFrame)) {
                    second = channel.keys[i];
                    break;
                }
        channel.targets[0] = channel.keys[k];
        channel.targets[1] = second;
        // Keys of equal time have no span: the first key's pose.
        const float span = channel.times[next] - channel.times[k];
        const float u = span != 0 ? (t - channel.times[k]) / span : 0.0f;
        const float weights[4] = {u, 1 - u, 0, 0};
        PR_SetVertexShaderConstant(R0_ANIM_MORPH_REGISTER, weights, 1);
    }
}

// The bone motion of the animation goes into the bones object's key
// arrays, as far as they hold room; a bone without keys keeps none.
void LoadBoneKeys(PR_Object* bones, const CHR_BoneMotionSet* set, int32_t animation) {
    const CHR_BoneMotion* motion =
        set != nullptr && set->motions != nullptr && animation >= 0 && animation < set->count
            ? &set->motions[animation]
            : nullptr;
    for (int32_t s = 0; s < bones->segmentCount; ++s) {
        PR_Segment& segment = bones->segments[s];
        const CHR_BoneTrack* track =
            motion != nullptr && motion->bones != nullptr && s < motion->boneCount
                ? &motion->bones[s]
                : nullptr;
        int32_t n = track != nullptr && segment.rotationKeys != nullptr
                        ? std::min(track->rotationCount, segment.keyCapacity[0])
                        : 0;
        for (int32_t k = 0; k < n; ++k) {
            PR_RotationKey& key = segment.rotationKeys[k];
            key.time = track->rotations[k].time;
            key.flags = 0;
            key.rotation = key.accumulated = track->rotations[k].rotation;
        }
        segment.rotationKeyCount = std::max(n, 0);
        auto vectors = [](PR_VectorKey* keys, int32_t capacity, const CHR_VectorKey* from,
                          int32_t count) {
            const int32_t m = keys != nullptr && from != nullptr ? std::min(count, capacity) : 0;
            for (int32_t k = 0; k < m; ++k) {
                keys[k].time = from[k].time;
                keys[k].flags = PR_KEY_LINEAR;
                keys[k].value = from[k].value;
            }
            return std::max(m, 0);
        };
        segment.positionKeyCount = track != nullptr
                                       ? vectors(segment.positionKeys, segment.keyCapacity[1],
                                                 track->positions, track->positionCount)
                                       : 0;
        segment.scaleKeyCount = track != nullptr
                                    ? vectors(segment.scaleKeys, segment.keyCapacity[2],
                                              track->scales, track->scaleCount)
                                    : 0;
    }
}

// While the controller runs and t lies within its blend-in length of the
// frame it started from, the factor towards the animation's pose (0 the
// stored pose, 1 the animation's).
bool BlendFactor(const R0AnimController* controller, float t, float* factor) {
    if (controller == nullptr || (controller->state & R0_ANIM_RUNNING) == 0 ||
        controller->blendIn <= 0 || CHR_Registry.animationSwitch == 0)
        return false;
    float distance;
    if (controller->lastDelta >= 0) {
        distance = t - controller->currentFrame;
    } else {
        const float from = controller->currentFrame == controller->firstFrame
                               ? controller->lastFrame - 1
                               : controller->currentFrame;
        distance = from - t;
    }
    if (!(distance < controller->blendIn))
        return false;
    *factor = std::clamp(distance / controller->blendIn, 0.0f, 1.0f);
    return true;
}

void AnimateBones(R0Character* character, R0CharacterPart& part, float t,
                  const R0AnimController* controller) {
    float factor = 1;
    const bool stored =
        &part == R0CharacterBonePart(character) && character->storedRotations != nullptr &&
        character->storedPositions != nullptr && part.boneCount >= part.bones->object->segmentCount;
    if (!stored || !BlendFactor(controller, t, &factor)) {
        PR_AnimateEntity(part.bones, t);
        return;
    }
    // Scales blend from the ones the bones have now.
    std::vector<PR_Vector3> scales(size_t(part.bones->object->segmentCount));
    for (size_t s = 0; s < scales.size(); ++s)
        scales[s] = part.bones->states[s].scale;
    PR_AnimateEntityBlend(part.bones, t, character->storedRotations, character->storedPositions,
                          scales.data(), factor);
}

// t moves on: held at the loop point of a looping animation that passes
// it, then clamped to the animation's frames (the animation becomes the
// previous one; at creation only the last frame holds it, and the
// animation is finished).
void Advance(R0Character* character, const CHR_Motion* motion, float advance, bool creating) {
    const float before = character->time;
    character->time += advance;
    if (motion == nullptr)
        return;
    if (motion->blockFlag == 1 && character->looping != 0) {
        const float loop = float(motion->blockFrame);
        if ((advance > 0 && before <= loop && character->time > loop) ||
            (advance < 0 && before >= loop && character->time < loop))
            character->time = loop;
    }
    const float first = float(motion->firstFrame);
    const float last = float(motion->lastFrame);
    if (character->time > last) {
        character->time = last;
        character->previousAnimation = character->animation;
        if (creating)
            character->animation = -2;
    } else if (!creating && character->time < first) {
        character->time = first;
        character->previousAnimation = character->animation;
    }
}

} // namespace

int32_t R0AnimKeyIndex(const float* times, int32_t count, float t) {
    if (times == nullptr || count < 2)
        return 0;
    int32_t i = 0;
    while (t >= times[i] && i + 1 < count)
        ++i;
    return std::max(i - 1, 0);
}

void R0AnimEvaluatePose(R0Model* model, R0Character* character, float advance, int32_t deform,
                        int32_t creating) {
    if (character == nullptr)
        return;
    const CHR_Type* type = TypeOf(character);
    if (type == nullptr || type->layers == nullptr)
        return;
    const float t = character->time;
    const R0AnimController* controller = creating != 0 ? nullptr : R0AnimPosingController(model);
    for (int32_t p = 0; p < character->partCount && p < type->layerCount; ++p) {
        R0CharacterPart& part = character->parts[p];
        if (!part.visible)
            continue;
        const CHR_Layer& layer = type->layers[p];
        const CHR_Motion* motion = MotionOf(*type, &layer, character->animation);
        const int32_t kind = motion != nullptr && motion->type != R0_ANIM_TYPE_DEFAULT
                                 ? motion->type
                                 : layer.animationType;
        if (kind == CHR_ANIM_MRP) {
            Morph(static_cast<R0MorphSet*>(layer.morph), t, motion, creating != 0);
        } else if (kind == CHR_ANIM_ANB && part.bones != nullptr && part.bones->object != nullptr &&
                   part.bones->states != nullptr) {
            LoadBoneKeys(part.bones->object, layer.boneMotions, character->animation);
            AnimateBones(character, part, t, controller);
        } else if (kind == CHR_ANIM_ANM && creating != 0 && part.entity != nullptr) {
            PR_AnimateEntity(part.entity, t);
        }
    }
    R0ModelUpdateBones(model, character);
    const uint32_t flags = type->flags;
    const bool skin = creating != 0 ? (flags & CHR_HARDWARE_SKINNING) == 0 : deform != 0;
    for (int32_t p = 0; skin && p < character->partCount; ++p) {
        R0CharacterPart& part = character->parts[p];
        if (part.visible && part.skin != nullptr && part.bones != nullptr &&
            part.entity != nullptr && part.entity->object != nullptr)
            CHR_DeformMesh(part.entity->object, part.bones, part.skin,
                           int32_t(flags & CHR_OMIT_NORMALS));
    }
    Advance(character, MotionOf(*type, nullptr, character->animation), advance, creating != 0);
}
