// Animation tracks: starting and resetting a track, moving its time (and the
// model's pose with it), its events and its frame update.
//
// An event key starts with its step (u32) and holds its script's reference
// from byte 4 (script id, then the second word).
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_clip.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_anim_local.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t EVENT_SCRIPT_AT = 4;

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

bool Loops(uint32_t type, const R0AnimController* controller, int32_t track) {
    return (type == R0_CLIP_FRAMES || type == R0_CLIP_KEYED) &&
           R0AnimGetTrackFlag(controller, track) != 0;
}

// Evaluates every sub-track of a texture track at its offset.
void PoseTexture(ObAnimTrack* t) {
    for (int32_t i = 0; i < t->offsetCount; ++i)
        R0AnimStepTrack(t->controller, i, int32_t(t->offsets[i]), 0);
}

// The track posed at its time without moving it.
void Position(ObAnimTrack* t) {
    if (t->kind == OB_TRACK_MOTION)
        R0AnimSetTime(t->controller, int32_t(t->time), 0);
    else
        PoseTexture(t);
}

// Moves the time by delta, held to 0..length, posing the model when
// applied. The part of delta beyond the end is returned.
int64_t Advance(ObAnimTrack* t, int64_t delta, bool apply) {
    const int64_t target = Clamp(int64_t(t->time) + delta, 0, t->length);
    const int64_t used = target - int64_t(t->time);
    if (t->kind == OB_TRACK_MOTION) {
        if (apply && used != 0)
            R0AnimSetTime(t->controller, int32_t(t->time), int32_t(used));
    } else {
        R0AnimController* c = t->controller;
        for (int32_t i = 0; i < t->offsetCount; ++i) {
            const uint32_t type = uint32_t(R0AnimGetTrackType(c, i));
            const int64_t length = std::max(R0AnimGetLength(c, i), 0);
            int64_t offset = t->offsets[i];
            if (Loops(type, c, i)) {
                // A looping sub-track keeps its own place, wrapped round.
                offset = length > 0 ? ((offset + used) % length + length) % length : 0;
            } else if (type == R0_CLIP_FRAMES || type == R0_CLIP_KEYED) {
                offset = std::min(length, target);
            } else if (type == R0_CLIP_MOTION) {
                // Moved by the delta from its own place, posed by the move.
                offset = apply ? R0AnimStepTrack(c, i, int32_t(offset), int32_t(used))
                               : Clamp(offset + used, 0, length);
                t->offsets[i] = uint32_t(std::max<int64_t>(offset, 0));
                continue;
            } else {
                offset = target;
            }
            t->offsets[i] = uint32_t(offset);
            if (apply)
                R0AnimStepTrack(c, i, int32_t(offset), 0);
        }
    }
    t->time = uint32_t(target);
    return delta - used;
}

// The pose refreshed without moving the time.
void Refresh(ObAnimTrack* t) {
    if (t->kind == OB_TRACK_MOTION)
        R0AnimSetTime(t->controller, int32_t(t->time), t->scale < 0 ? -1 : 1);
    else
        PoseTexture(t);
}

uint32_t KeyStep(const void* key) {
    return RsReadU32(key);
}

// The first event met moving from `from` to `to`: beyond `from` (or at it
// when `atCounts`) up to `to` itself; null when none. `skip` is not taken.
const void* NextEvent(const R0AnimController* c, int64_t from, int64_t to, bool atCounts,
                      const void* skip) {
    if (c == nullptr || c->eventKeys == nullptr)
        return nullptr;
    if (to >= from) {
        for (int32_t i = 0; i < c->eventKeyCount; ++i) {
            const int64_t step = KeyStep(c->eventKeys[i]);
            if (step > to)
                break;
            if ((step > from || (atCounts && step == from)) && c->eventKeys[i] != skip)
                return c->eventKeys[i];
        }
        return nullptr;
    }
    for (int32_t i = c->eventKeyCount - 1; i >= 0; --i) {
        const int64_t step = KeyStep(c->eventKeys[i]);
        if (step < to)
            break;
        if ((step < from || (atCounts && step == from)) && c->eventKeys[i] != skip)
            return c->eventKeys[i];
    }
    return nullptr;
}

// Runs the event's script on the owner. True when the script changed the
// track (reset, started, paused or moved it) or killed the owner, which ends
// the update.
bool RunEvent(ObAnimTrack* t, const void* event) {
    const uint32_t settings = t->settings;
    const uint8_t* bytes = static_cast<const uint8_t*>(event) + EVENT_SCRIPT_AT;
    const ScScriptRef script{int32_t(RsReadU32(bytes)), RsReadU32(bytes + 4)};
    ObAnim* owner = t->owner;
    ScScriptingManager::RunScriptRef(owner, &script);
    return t->settings != settings || t->state != OB_ANIM_PLAYING ||
           (owner->GetFlags() & OB_FLAG_DEAD) != 0;
}

// Drawn by some channel in the last frame, or shown through a UI item of
// its own or of a positioned ancestor.
bool IsSeen(ObAnim* owner) {
    if (owner->WasDrawn())
        return true;
    for (ObBase* o = owner; o != nullptr; o = o->GetParent()) {
        if ((o->GetClassMask() & OB_MASK_POSITION) != 0 &&
            R0HandleResolveUiItem(static_cast<ObPosition*>(o)->uiItemHandle) != nullptr)
            return true;
    }
    return false;
}

// elapsed x scale, truncated, within 32 bits. A track that loops for ever
// plays at most two passes in one update: whole passes beyond them end
// where they began.
int64_t StepOf(const ObAnimTrack* t, uint32_t elapsed) {
    constexpr double MOST = 2147483647.0;
    const double step = double(elapsed) * double(t->scale);
    int64_t s = std::isnan(step) ? 0
                : step > MOST    ? int64_t(MOST)
                : step < -MOST   ? -int64_t(MOST)
                                 : int64_t(step);
    const int64_t length = t->length;
    if (t->loops == OB_ANIM_LOOP_FOREVER && length > 0 && std::llabs(s) > 2 * length)
        s = (s < 0 ? -1 : 1) * (std::llabs(s) % length + length);
    return s;
}

} // namespace

void ObAnimTrackReset(ObAnimTrack* t) {
    t->scale = 1.0f;
    t->id = 0;
    t->state = OB_ANIM_NONE;
    t->loops = 0;
    t->time = 0;
    t->length = 0;
    t->controller = nullptr;
    delete[] t->offsets;
    t->offsets = nullptr;
    t->offsetCount = 0;
    ++t->settings;
}

int32_t ObAnimTrackStart(ObAnimTrack* t, R0Model* model, int32_t id, uint8_t state, float fraction,
                         int32_t blend, int16_t loops, float scale) {
    if (!R0ModelIsAnimIndexValid(model, id)) {
        ObAnimTrackReset(t);
        return OB_ERROR_MISSING;
    }
    delete[] t->offsets;
    t->offsets = nullptr;
    t->offsetCount = 0;
    t->scale = scale;
    t->id = id;
    t->state = state;
    t->loops = loops;
    const int32_t length = R0ModelGetAnimLength(model, id);
    t->length = length > 0 ? uint32_t(length) : OB_ANIM_DEFAULT_LENGTH;
    t->time = fraction >= 0 && fraction <= 1 ? uint32_t(double(fraction) * t->length) : 0;
    t->controller = blend > 0 ? R0ModelStartAnim(model, id, int32_t(t->time),
                                                 int32_t(std::min<int64_t>(t->length, blend)))
                              : R0ModelGetAnimController(model, id);
    ++t->settings;
    if (t->kind == OB_TRACK_TEXTURE) {
        const int32_t count = R0AnimGetTrackCount(t->controller);
        t->offsets = count > 0 ? new (std::nothrow) uint32_t[size_t(count)] : nullptr;
        if (count > 0 && t->offsets == nullptr) {
            ObAnimTrackReset(t);
            return OB_ERROR_NO_MEMORY;
        }
        t->offsetCount = count;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t sub = R0AnimGetLength(t->controller, i);
            uint32_t offset = t->time;
            if (R0AnimGetTrackFlag(t->controller, i) != 0)
                offset = sub <= 0    ? 0
                         : scale < 0 ? uint32_t(sub - t->time % sub)
                                     : uint32_t(t->time % sub);
            t->offsets[i] = offset;
        }
    }
    Position(t);
    return OB_OK;
}

void ObAnimTrackUpdate(ObAnimTrack* t, uint32_t elapsed) {
    ObAnim* owner = t->owner;
    // Whether an event at the time counts: once, after a start or a loop.
    bool fresh = false;
    if (t->state == OB_ANIM_STARTING) {
        Position(t);
        if (t->kind == OB_TRACK_MOTION)
            owner->restartPending = 0;
        t->state = OB_ANIM_PLAYING;
        fresh = true;
    }
    const void* ran = R0AnimGetEventData(t->controller);
    if (ran != nullptr) {
        const uint8_t state = t->state;
        const uint32_t settings = t->settings;
        RunEvent(t, ran);
        if (t->settings != settings || t->state != state || (owner->GetFlags() & OB_FLAG_DEAD))
            return;
    }
    if (t->state != OB_ANIM_PLAYING)
        return;
    const bool seen = IsSeen(owner);
    if (seen)
        owner->flags |= OB_FLAG_ANIMATING;

    int64_t step = StepOf(t, elapsed);
    bool once = true;
    while (t->state == OB_ANIM_PLAYING && (step != 0 || once)) {
        once = false;
        const int64_t target = Clamp(int64_t(t->time) + step, 0, t->length);
        bool progressed = true;
        if (const void* event = NextEvent(t->controller, t->time, target, fresh, ran)) {
            const int64_t at = KeyStep(event);
            step -= at - int64_t(t->time);
            Advance(t, at - int64_t(t->time), seen);
            fresh = false;
            if (RunEvent(t, event))
                return;
        } else if (step == 0) {
            if (seen)
                Refresh(t);
        } else {
            const int64_t rest = Advance(t, step, seen);
            progressed = rest != step;
            step = rest;
            fresh = false;
        }
        bool restarted = false;
        if (t->loops != 0) {
            if (t->scale > 0 && t->time >= t->length) {
                t->time = 0;
                restarted = true;
            } else if (t->scale < 0 && t->time == 0) {
                t->time = t->length;
                restarted = true;
            }
            if (restarted) {
                if (t->loops != OB_ANIM_LOOP_FOREVER)
                    t->loops = int16_t(t->loops - 1);
                fresh = true;
            }
        }
        // At an end with no loop left, nothing of the step can be played.
        if (!restarted && !progressed)
            break;
    }
    if (t->state != OB_ANIM_PLAYING)
        return;
    if ((t->scale > 0 && t->time >= t->length) || (t->scale <= 0 && t->time == 0))
        t->state = OB_ANIM_FINISHED;
}
