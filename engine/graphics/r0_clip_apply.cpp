// Playing a clip on a model: each track turns the controller's step into a
// texture frame, a constant coordinate motion or keyed coordinates of its
// material in the model.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"

#include <cstring>

namespace {

uint32_t KeyTime(const uint8_t* keys, uint32_t size, uint32_t k) {
    return R0AnimLoad<uint32_t>(keys + uint64_t(k) * size);
}

// The value of `components` floats after each key's time at time t: the
// first key's before the first key (and at its time), the last key's after
// the last; between two keys linear (interpolation 0) or the earlier key's
// (1 and 2). False without keys or for another interpolation.
bool KeyValue(const uint8_t* keys, uint32_t count, uint32_t size, int components, float t,
              uint32_t interpolation, float* out) {
    if (count == 0 || interpolation > 2)
        return false;
    auto value = [&](uint32_t k, int c) {
        return R0AnimLoad<float>(keys + uint64_t(k) * size + 4 + 4 * uint64_t(c));
    };
    uint32_t at = 0;
    while (at < count && float(KeyTime(keys, size, at)) < t)
        ++at;
    if (at == count) {
        at = count - 1;
    } else if (at > 0) {
        const uint32_t before = at - 1;
        if (interpolation == 0) {
            // The later key's time is above t and the earlier's below it:
            // the span is never 0.
            const float from = float(KeyTime(keys, size, before));
            const float f = (t - from) / (float(KeyTime(keys, size, at)) - from);
            for (int c = 0; c < components; ++c)
                out[c] = value(before, c) + (value(at, c) - value(before, c)) * f;
            return true;
        }
        at = before;
    }
    for (int c = 0; c < components; ++c)
        out[c] = value(at, c);
    return true;
}

void Motion(R0Model* model, const uint8_t* record, int32_t material, int32_t listed,
            int32_t delta) {
    // The coordinates are the shared geometry's: the first instance of the
    // model type to play the motion this frame moves them for all.
    if (R0ModelMarkMaterialVisited(model, listed))
        return;
    const auto t = R0AnimLoad<R0ClipMotionTrack>(record);
    const float d = float(delta);
    if (t.flags & R0_CLIP_ROTATE)
        R0ModelRotateTexCoords(model, d * t.rotationSpeed, t.centre, -1, material);
    if (t.flags & R0_CLIP_SCROLL)
        R0ModelScrollTexCoords(model, d * t.uSpeed, d * t.vSpeed, -1, material);
}

void Keyed(R0Model* model, uint8_t* record, int32_t material, int32_t position) {
    const auto t = R0AnimLoad<R0ClipKeyedTrack>(record);
    const float time = float(position) * t.timeScale;
    const uint32_t interpolation = t.flags & 0xFF;
    float offset[2];
    if (KeyValue(record + t.offsets, t.offsetCount, sizeof(R0ClipOffsetKey), 2, time, interpolation,
                 offset) &&
        (offset[0] != t.lastU || offset[1] != t.lastV)) {
        R0ModelScrollTexCoords(model, offset[0] - t.lastU, offset[1] - t.lastV, -1, material);
        R0AnimStore(record + offsetof(R0ClipKeyedTrack, lastU), offset[0]);
        R0AnimStore(record + offsetof(R0ClipKeyedTrack, lastV), offset[1]);
    }
    float angle;
    if (KeyValue(record + t.angles, t.angleCount, sizeof(R0ClipAngleKey), 1, time, interpolation,
                 &angle) &&
        angle != t.lastAngle) {
        R0ModelRotateTexCoords(model, angle - t.lastAngle, t.centre, -1, material);
        R0AnimStore(record + offsetof(R0ClipKeyedTrack, lastAngle), angle);
    }
}

} // namespace

int32_t R0ClipFrameAt(uint8_t* track, int32_t position) {
    if (track == nullptr)
        return 0;
    const auto t = R0AnimLoad<R0ClipFramesTrack>(track);
    if (t.frameCount == 0)
        return 0;
    uint8_t* frames = track + t.frames;
    constexpr uint32_t size = sizeof(R0ClipFrame);
    // Frame times are words 2 of the frames.
    auto time = [&](uint32_t f) { return float(KeyTime(frames + 8, size, f)); };
    uint32_t f = 0;
    if (position > t.length) {
        f = t.frameCount - 1;
    } else if (position >= 0) {
        const float at = float(position) * t.timeScale;
        // Long lists are stepped through four frames at a time.
        if (t.frameCount > 4)
            while (f + 4 < t.frameCount && time(f + 4) <= at)
                f += 4;
        while (f + 1 < t.frameCount && time(f + 1) <= at)
            ++f;
    }
    uint8_t* frame = frames + uint64_t(f) * size;
    auto stored = R0AnimLoad<R0ClipFrame>(frame);
    if (stored.texture == 0) {
        // Not loaded yet: tried again every time the frame is shown.
        stored.texture = uint32_t(R0TextureFindByKey(stored.textureKey));
        R0AnimStore(frame, stored);
    }
    return int32_t(stored.texture);
}

void R0ClipApplyTrack(R0AnimController* controller, int32_t index, int32_t delta,
                      int32_t position) {
    R0Clip* clip = controller != nullptr ? controller->clip : nullptr;
    if (clip == nullptr || controller->owner == nullptr || index < 0 ||
        index >= R0ClipGetTrackCount(clip))
        return;
    R0ClipTrack& track = clip->tracks[index];
    if (track.record == nullptr)
        return;
    if (track.material < 0)
        track.material = R0ClipMaterialOf(track.materialKey);
    if (track.material < 0)
        return;
    R0Model* model = controller->owner;
    // A material the model does not list is left alone by every type (the
    // coordinate operations would read -1 as every material).
    const int32_t listed = R0ModelFindMaterial(model, track.material);
    if (listed < 0)
        return;
    switch (track.type) {
    case R0_CLIP_FRAMES:
        if (R0AnimLoad<R0ClipFramesTrack>(track.record).frameCount > 0)
            R0ModelOverrideMaterialTexture(model, R0ClipFrameAt(track.record, position), listed);
        break;
    case R0_CLIP_MOTION:
        Motion(model, track.record, track.material, listed, delta);
        break;
    case R0_CLIP_KEYED:
        Keyed(model, track.record, track.material, position);
        break;
    default:
        break;
    }
}

void R0ClipApply(R0AnimController* controller, int32_t delta, int32_t position) {
    const int32_t count = controller != nullptr ? R0ClipGetTrackCount(controller->clip) : 0;
    for (int32_t i = 0; i < count; ++i)
        R0ClipApplyTrack(controller, i, delta, position);
}
