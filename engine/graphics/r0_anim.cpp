// Animation controllers: creation, copies, binding to a model, the running
// bit and options, lengths and tracks, event keys, applying a step and
// lookups by name key.
#include "engine/graphics/r0_anim.h"

#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/render/pr_char.h"
#include "engine/util/ut_key.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The controller whose step is being applied (its pose evaluation reads
// the blend from it).
const R0AnimController* g_posing = nullptr;

// The step is copied out with memcpy because a key may sit at any byte offset of a record, where a
// direct uint32_t read could be misaligned.
uint32_t KeyStep(const void* key) {
    uint32_t step;
    std::memcpy(&step, key, sizeof step);
    return step;
}

// Null here is the signal for "no single track": callers then fall back to the whole controller or
// to 0. A track index of 0x8002 gives null because its 0x8000 bit is set, even when the clip has a
// track 2.
const R0ClipTrack* ClipTrack(const R0AnimController* controller, int32_t track) {
    if (controller == nullptr || controller->kind != R0_ANIM_CLIP || controller->clip == nullptr ||
        (track & R0_ANIM_ALL_TRACKS) != 0 || track < 0 ||
        track >= R0ClipGetTrackCount(controller->clip))
        return nullptr;
    return &controller->clip->tracks[track];
}

// A character model's motion of that index, or null.
const CHR_Motion* MotionOf(const R0Model* model, int32_t index, int32_t* outType) {
    const R0Character* character = model->character;
    if (character == nullptr || CHR_Registry.types == nullptr || character->type < 0 ||
        character->type >= CHR_Registry.capacity)
        return nullptr;
    // Only layer 0 is consulted, both for the motion table and for the default animation type
    // below.
    const CHR_Type& type = CHR_Registry.types[character->type];
    if (type.layers == nullptr || type.layerCount <= 0 || type.layers[0].motions == nullptr)
        return nullptr;
    const CHR_MotionTable* motions = type.layers[0].motions;
    if (index < 0 || index >= motions->count)
        return nullptr;
    // The motion's own type wins; R0_ANIM_TYPE_DEFAULT defers to the layer's type. outType is
    // written only on this successful path, so callers must test the returned pointer first.
    const CHR_Motion& motion = motions->motions[index];
    *outType = motion.type == R0_ANIM_TYPE_DEFAULT ? type.layers[0].animationType : motion.type;
    return &motion;
}

// Positions the character at the time and evaluates its pose with the
// advance; the evaluated state is recorded so the next draw or query
// finds the pose current.
void PoseCharacter(const R0AnimController* controller, R0Model* model, float time, float advance,
                   int32_t deform) {
    R0Character* character = model->character;
    if (character == nullptr)
        return;
    // The time has to be stored before the evaluation, which poses the character at its own time.
    character->time = time;
    // A bone callback that changes a matrix clears it again.
    character->poseValid = 1;
    // Set only around the evaluation. R0AnimApply records the controller's index in the model
    // after posing, so until then this pointer is what lets R0AnimPosingController answer with the
    // controller really being applied.
    g_posing = controller;
    R0AnimEvaluatePose(model, character, advance, deform, 0);
    g_posing = nullptr;
    R0ModelMarkPosed(model, deform);
}

} // namespace

// During an evaluation for this model the answer is the controller in g_posing; otherwise it is
// the model's current one, given only when it moves bones or morphs.
const R0AnimController* R0AnimPosingController(const R0Model* model) {
    if (g_posing != nullptr && g_posing->owner == model)
        return g_posing;
    if (model == nullptr || model->controllers == nullptr || model->controller < 0 ||
        model->controller >= model->controllerCount)
        return nullptr;
    const R0AnimController* current = model->controllers[model->controller];
    return current != nullptr && (current->kind == R0_ANIM_BONES || current->kind == R0_ANIM_MORPH)
               ? current
               : nullptr;
}

R0AnimController* R0AnimCreate(int32_t kind) {
    R0AnimController* controller = new (std::nothrow) R0AnimController{};
    if (controller == nullptr)
        return nullptr;
    controller->kind = kind;
    controller->ownership = R0_ANIM_OWNS_KEYS;
    // Value initialisation leaves 0 here, which is a real step, so "none" has to be set
    // explicitly.
    controller->currentStep = -1;
    return controller;
}

// The copy is shallow: clip, event data and key pointers are the source's own, so whatever holds
// those must outlive the copy.
R0AnimController* R0AnimCopy(const R0AnimController* controller) {
    if (controller == nullptr)
        return nullptr;
    R0AnimController* copy = new (std::nothrow) R0AnimController(*controller);
    if (copy == nullptr)
        return nullptr;
    copy->owner = nullptr;
    // This mark makes R0AnimFree delete the structure alone. Keeping a source's R0_ANIM_OWNS_KEYS
    // would free the same key blocks twice.
    copy->ownership = R0_ANIM_SHARES_KEYS;
    return copy;
}

void R0AnimFree(R0AnimController* controller) {
    if (controller == nullptr)
        return;
    // The event data, keys and key array come from malloc and go through free, while the
    // controller comes from new and goes through delete; the two must not be mixed.
    switch (controller->ownership) {
    case R0_ANIM_OWNS_KEYS:
        std::free(controller->eventData);
        for (int32_t i = 0; controller->eventKeys != nullptr && i < controller->eventKeyCount; ++i)
            std::free(controller->eventKeys[i]);
        std::free(static_cast<void*>(controller->eventKeys));
        delete controller;
        break;
    case R0_ANIM_SHARES_KEYS:
        delete controller;
        break;
    default: // a record's: never freed
        break;
    }
}

void R0AnimBind(R0AnimController* controller, int32_t index, R0Model* model) {
    if (controller == nullptr)
        return;
    controller->index = index;
    controller->owner = model;
    // Must come before the length calculations below, which divide by the rate.
    if (controller->rate == 0)
        controller->rate = 0.01f;
    controller->currentStep = -1;
    // A controller that already has a kind keeps its stored frames and length; only an unbound one
    // is filled in from the model.
    if (controller->kind != R0_ANIM_UNBOUND || model == nullptr)
        return;
    switch (R0ModelGetType(model)) {
    case R0_MODEL_TYPE_CHARACTER: {
        // The frames are read from the type's motion table: selecting each
        // animation while the list is bound would leave the character on
        // the last one.
        int32_t type = 0;
        const CHR_Motion* motion = MotionOf(model, index, &type);
        // Without a motion the controller stays unbound, and R0AnimApply then only stores its
        // step.
        if (motion == nullptr)
            return;
        controller->firstFrame = float(motion->firstFrame);
        controller->lastFrame = float(motion->lastFrame);
        // Less than one frame between them gives no step at all.
        const float steps = (controller->lastFrame - controller->firstFrame - 1) / controller->rate;
        // With frames 0 to 21 and a rate of 0.5 this is (21 - 0 - 1) / 0.5 = 40 steps. With frames
        // 5 to 5 the quotient is negative and the length becomes 0.
        controller->length = steps > 0 ? int32_t(steps) : 0;
        // A motion of another type gets its frames and length but no kind, so it remains unbound.
        if (type == CHR_ANIM_ANB)
            controller->kind = R0_ANIM_BONES;
        else if (type == CHR_ANIM_MRP)
            controller->kind = R0_ANIM_MORPH;
        break;
    }
    case R0_MODEL_TYPE_FLIPBOOK: {
        controller->kind = R0_ANIM_FRAMES;
        // Both end frames are shown, hence the + 1: frames 0 to 9 at a rate of 0.5 give 20 steps,
        // and the last position, 19, lands on 9.5, cut to frame 9.
        const float steps = (controller->lastFrame - controller->firstFrame + 1) / controller->rate;
        controller->length = steps > 0 ? int32_t(steps) : 0;
        break;
    }
    default:
        break;
    }
}

// The whole word is assigned, so option bits set earlier are lost; R0AnimSetOptions has to follow
// the start to take effect.
void R0AnimStart(R0AnimController* controller) {
    if (controller != nullptr)
        controller->state = R0_ANIM_RUNNING;
}

// The mask clears the running bit and keeps only 0x11 of the option byte: 0x100FF becomes 0x11.
void R0AnimStop(R0AnimController* controller) {
    if (controller != nullptr)
        controller->state &= R0_ANIM_STOP_MASK;
}

bool R0AnimIsRunning(const R0AnimController* controller) {
    return controller != nullptr && (controller->state & R0_ANIM_RUNNING) != 0;
}

// The running bit survives, and argument bits above the low byte are ignored.
void R0AnimSetOptions(R0AnimController* controller, uint32_t bits) {
    if (controller != nullptr)
        controller->state = (controller->state & ~R0_ANIM_OPTIONS) | (bits & R0_ANIM_OPTIONS);
}

int32_t R0AnimGetLength(const R0AnimController* controller, int32_t track) {
    if (controller == nullptr)
        return 0;
    if (const R0ClipTrack* t = ClipTrack(controller, track))
        return R0ClipTrackLength(t->type, t->record);
    return controller->length;
}

void R0AnimSetLength(R0AnimController* controller, int32_t length) {
    if (controller != nullptr)
        controller->length = length;
}

int32_t R0AnimGetTrackCount(const R0AnimController* controller) {
    if (controller == nullptr)
        return 0;
    if (controller->kind == R0_ANIM_CLIP && controller->clip != nullptr)
        return R0ClipGetTrackCount(controller->clip);
    return 1;
}

int32_t R0AnimGetTrackType(const R0AnimController* controller, int32_t track) {
    const R0ClipTrack* t = ClipTrack(controller, track);
    return t != nullptr ? int32_t(t->type) : 0;
}

int32_t R0AnimGetTrackFlag(const R0AnimController* controller, int32_t track) {
    const R0ClipTrack* t = ClipTrack(controller, track);
    if (t == nullptr || t->record == nullptr)
        return 0;
    // Motion tracks answer 1 without their record being read; only the two types tested next have
    // the flag word at byte 4.
    if (t->type == R0_CLIP_MOTION)
        return 1;
    if (t->type != R0_CLIP_FRAMES && t->type != R0_CLIP_KEYED)
        return 0;
    uint32_t flags;
    std::memcpy(&flags, t->record + 4, sizeof flags);
    return (flags & R0_CLIP_TRACK_FLAG) != 0 ? 1 : 0;
}

void* R0AnimGetEventData(const R0AnimController* controller) {
    return controller != nullptr ? controller->eventData : nullptr;
}

// Forward moves search from step up to but not including the target, backward moves from step down
// to but not including it. A caller can thus resume at outStep, and the key lying there is
// reported by the next call. A delta of 0 finds nothing and leaves the stop at step.
void* R0AnimFindKey(const R0AnimController* controller, int32_t step, int32_t delta,
                    int32_t* outStep) {
    int32_t stop = step;
    void* found = nullptr;
    const int32_t count =
        controller != nullptr && controller->eventKeys != nullptr ? controller->eventKeyCount : 0;
    if (controller != nullptr && delta > 0) {
        // The sum is taken in 64 bits so that a large delta cannot overflow. As the target is at
        // most the length, a key placed at the length is not found going forward.
        const int64_t target = std::min<int64_t>(int64_t(step) + delta, controller->length);
        stop = int32_t(target);
        int32_t i = 0;
        while (i < count && int64_t(KeyStep(controller->eventKeys[i])) < step)
            ++i;
        if (i < count && int64_t(KeyStep(controller->eventKeys[i])) < target) {
            found = controller->eventKeys[i];
            // With keys at 10, 20 and 30, a length of 100, step 5 and delta 20, the target is 25,
            // the key at 10 is found and the stop is 20, so the key at 20 is not skipped.
            if (i + 1 < count)
                stop = int32_t(std::min<int64_t>(target, KeyStep(controller->eventKeys[i + 1])));
        }
    } else if (controller != nullptr && delta < 0) {
        // Widened before negating, since the lowest int32_t has no positive counterpart.
        const int64_t back = -int64_t(delta);
        const int64_t target = back > step ? 0 : step - back;
        stop = int32_t(target);
        int32_t i = count - 1;
        while (i >= 0 && int64_t(KeyStep(controller->eventKeys[i])) > step)
            --i;
        if (i >= 0 && int64_t(KeyStep(controller->eventKeys[i])) > target) {
            found = controller->eventKeys[i];
            // With keys at 10, 20 and 30, step 25 and delta -20, the target is 5, the key at 20 is
            // found and the stop is 10.
            if (i > 0)
                stop = int32_t(std::max<int64_t>(target, KeyStep(controller->eventKeys[i - 1])));
        }
    }
    if (outStep != nullptr)
        *outStep = stop;
    return found;
}

int32_t R0AnimApply(R0AnimController* controller, int32_t step, int32_t delta, int32_t deform) {
    if (controller == nullptr || controller->owner == nullptr)
        return 0;
    R0Model* model = controller->owner;
    int32_t result = int32_t(int64_t(step) + delta);
    // Holds the step the move starts from, not the one it reaches.
    controller->currentStep = step;
    if (controller->kind == R0_ANIM_UNBOUND)
        return result;
    const bool character = model->character != nullptr &&
                           (controller->kind == R0_ANIM_BONES || controller->kind == R0_ANIM_MORPH);
    if (character)
        model->frame = result;
    if (delta != 0) {
        controller->lastDelta = delta;
        int32_t position = result;
        if (delta < 0 && result <= 0) {
            R0AnimStop(controller);
            result = position = 0;
        } else if (delta > 0 && result >= controller->length) {
            // The returned step and the posed one differ at the end. With length 40, step 38 and
            // delta 5 the sum 43 returns 40, but position 39 is applied, the last step inside the
            // animation.
            R0AnimStop(controller);
            result = controller->length;
            position = controller->length > 0 ? controller->length - 1 : 0;
        }
        switch (controller->kind) {
        case R0_ANIM_BONES:
        case R0_ANIM_MORPH:
            // Position becomes a frame as position * rate + firstFrame: 39 at a rate of 0.5 from
            // frame 0 poses time 19.5.
            if (character)
                PoseCharacter(controller, model,
                              float(position) * controller->rate + controller->firstFrame,
                              controller->rate, deform);
            break;
        case R0_ANIM_FRAMES:
            R0ModelSetFrame(model,
                            int32_t(controller->rate * float(position) + controller->firstFrame));
            break;
        case R0_ANIM_CLIP:
            R0ClipApply(controller, delta, position);
            break;
        default:
            break;
        }
    } else {
        // Positioning neither clamps the step nor stops the controller, and a clip is not applied
        // here at all.
        controller->lastDelta = 0;
        controller->currentFrame = controller->firstFrame + controller->rate * float(step);
        if (character) {
            // Selection has to precede the pose. The moving branch makes no such call, so a change
            // of animation goes through a delta of 0 first.
            R0CharacterSelectAnimation(model->character, controller->index);
            PoseCharacter(controller, model, controller->currentFrame, 0, deform);
        } else if (controller->kind == R0_ANIM_FRAMES) {
            R0ModelSetFrame(model, int32_t(controller->currentFrame));
        }
        result = 0;
    }
    // Morphs are recorded in a slot of their own, so applying one does not displace the model's
    // current bone or frame controller.
    if (controller->kind == R0_ANIM_MORPH)
        model->loopingController = controller->index;
    else
        model->controller = controller->index;
    return result;
}

int32_t R0AnimSetTime(R0AnimController* controller, int32_t step, int32_t delta) {
    return R0AnimApply(controller, step, delta, 0);
}

int32_t R0AnimStepTrack(R0AnimController* controller, int32_t track, int32_t step, int32_t delta) {
    const R0ClipTrack* t = ClipTrack(controller, track);
    if (t == nullptr)
        return R0AnimApply(controller, step, delta, 0);
    const int32_t length = R0ClipTrackLength(t->type, t->record);
    const int64_t target = int64_t(step) + delta;
    int32_t result, position;
    // A delta of 0 takes this branch too, bounded below by 0 only.
    if (delta <= 0) {
        result = position = target <= 0 ? 0 : int32_t(target);
    } else if (target < length) {
        result = position = int32_t(target);
    } else {
        // Same split as in R0AnimApply: a track of length 30 moved from 28 by 4 returns 30 and
        // applies 29. The running bit is not touched here.
        result = length;
        position = length > 0 ? length - 1 : 0;
    }
    R0ClipApplyTrack(controller, track, delta, position);
    return result;
}

// Null entries are skipped, and among equal keys the lowest index wins.
int32_t R0AnimFindByKey(R0AnimController* const* list, int32_t count, uint32_t key) {
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        if (list[i] != nullptr && list[i]->nameKey == key)
            return i;
    return R0_ANIM_NOT_FOUND;
}

int32_t R0AnimFindByName(R0AnimController* const* list, int32_t count, const char* name) {
    if (name == nullptr)
        return R0_ANIM_NOT_FOUND;
    return R0AnimFindByKey(list, count, UtDictKeyFromName(name));
}
