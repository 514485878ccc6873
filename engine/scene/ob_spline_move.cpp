// Moving along a spline: the cursor's move and the path walker's distance,
// each firing the scripts of the spline's events passed on the way.
//
// The parameter counts in steps of 1/100000. An event key holds its step
// (u32) and, from byte 4, the reference of its script (script id, -1 none;
// second word). An event fires when a move reaches it: events at the
// starting step are not taken again (a move that stopped on one goes on past
// it), except at the end a wrapping move starts from, which counts once.
#include "engine/graphics/r0_anim.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_debug.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t STEPS = R0_SPLINE_STEPS;
constexpr uint32_t EVENT_SCRIPT_AT = 4;

int64_t StepOf(const void* key) {
    return int64_t(RsReadU32(key));
}

// A move covers at most this many steps (so a huge amount ends).
constexpr double MOST_STEPS = 2147483647.0;

int64_t Truncated(double steps) {
    if (steps > MOST_STEPS)
        return int64_t(MOST_STEPS);
    if (steps < -MOST_STEPS)
        return -int64_t(MOST_STEPS);
    return int64_t(steps);
}

uint32_t Clamped(int64_t step) {
    return uint32_t(step < 0 ? 0 : step > STEPS ? STEPS : step);
}

// Where a distance move ends: the distance on the path, wrapped around or
// held at the ends.
float FinalDistance(double d, float length, bool wrap) {
    if (d >= 0 && d <= length)
        return float(d);
    if (d > length)
        return wrap ? float(std::fmod(d, double(length))) : length;
    return wrap ? float(length - std::fmod(-d, double(length))) : 0.0f;
}

// The event at exactly the step, found by a one-step search from it (the
// controller's searches stop short of the ends 0 and its length).
const void* EventAt(const R0AnimController* events, int64_t step) {
    int32_t stop = 0;
    const void* key = step == 0 ? R0AnimFindKey(events, 0, 1, &stop)
                                : R0AnimFindKey(events, int32_t(step), -1, &stop);
    return key != nullptr && StepOf(key) == step ? key : nullptr;
}

// The next event from `at` towards `target`: beyond `at` (or at it when
// `atCounts`) up to the target itself. Null when none.
const void* NextEvent(const R0AnimController* events, int64_t at, int64_t target, bool atCounts) {
    int32_t stop = 0;
    const void* key = nullptr;
    if (target > at || (target == at && atCounts && target == STEPS)) {
        const int64_t from = atCounts ? at : at + 1;
        if (from > target)
            return nullptr;
        key = R0AnimFindKey(events, int32_t(from), int32_t(target - from + 1), &stop);
        if (key != nullptr && StepOf(key) >= from && StepOf(key) <= target)
            return key;
        return target == STEPS ? EventAt(events, STEPS) : nullptr;
    }
    if (target < at || (target == at && atCounts)) {
        const int64_t from = atCounts ? at : at - 1;
        if (from < target)
            return nullptr;
        key = R0AnimFindKey(events, int32_t(from), -int32_t(from - target + 1), &stop);
        if (key != nullptr && StepOf(key) <= from && StepOf(key) >= target)
            return key;
        return target == 0 ? EventAt(events, 0) : nullptr;
    }
    return nullptr;
}

// By the reference's script id; an id of -1 with a second word is a
// reference the scripting manager cannot run.
void RunEventScript(ObBase* object, const void* key) {
    const uint8_t* bytes = static_cast<const uint8_t*>(key) + EVENT_SCRIPT_AT;
    const ScScriptRef script{int32_t(RsReadU32(bytes)), RsReadU32(bytes + 4)};
    ScScriptingManager::RunScriptRef(object, &script);
}

// Walks `steps` from `start`: each event on the way is placed (place(step))
// and its script run; true when a script moved the place (moved()), which
// ends the walk. Without wrap one pass; with wrap a walk at an end goes on
// from the other.
template <class Place, class Moved>
bool WalkEvents(const R0Spline* spline, ObBase* object, uint32_t start, int64_t steps, bool wrap,
                Place place, Moved moved) {
    int64_t at = start > STEPS ? STEPS : start;
    bool atCounts = false;
    while (steps != 0) {
        const int64_t target = Clamped(at + steps);
        steps -= target - at;
        const bool forward = steps > 0 || target > at;
        if (spline->events != nullptr) {
            int64_t from = at;
            while (const void* key = NextEvent(spline->events, from, target, atCounts)) {
                place(uint32_t(StepOf(key)));
                RunEventScript(object, key);
                if (moved())
                    return true;
                from = StepOf(key);
                atCounts = false;
            }
        }
        place(uint32_t(target));
        at = target;
        atCounts = false;
        if (!wrap || steps == 0)
            break;
        if (forward && at == STEPS)
            at = 0;
        else if (!forward && at == 0)
            at = STEPS;
        else
            break;
        place(uint32_t(at));
        atCounts = true;
    }
    return false;
}

} // namespace

int32_t MoveAlongSpline(ObSplineCursor* cursor, ObBase* object, R0Spline* spline, float amount,
                        int32_t kind, bool wrap) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    if (cursor == nullptr || !std::isfinite(amount))
        return OB_ERROR_MISSING;
    const float length = R0SplineGetLength(spline);
    int64_t steps = 0;
    float final = 0;
    switch (kind) {
    case OB_SPLINE_PARAMETER:
        steps = Truncated(double(amount) * STEPS);
        break;
    case OB_SPLINE_SECONDS: {
        const double seconds = double(R0SplineGetDuration(spline)) * 0.001;
        if (!(seconds > R0_SPLINE_TINY))
            return OB_ERROR_OUT_OF_RANGE;
        steps = Truncated(double(amount) * STEPS / seconds);
        break;
    }
    case OB_SPLINE_DISTANCE: {
        if (!(length > R0_SPLINE_TINY))
            return OB_ERROR_OUT_OF_RANGE;
        const double d = double(cursor->distance) + amount;
        steps = Truncated(d * STEPS / length - double(cursor->parameter));
        final = FinalDistance(d, length, wrap);
        break;
    }
    default:
        return OB_OK;
    }
    uint32_t placed = cursor->parameter;
    const auto place = [&](uint32_t step) {
        cursor->parameter = step;
        cursor->distance = length * float(step) / float(STEPS);
        placed = step;
    };
    if (WalkEvents(spline, object, cursor->parameter, steps, wrap, place,
                   [&] { return cursor->parameter != placed; }))
        return OB_OK;
    if (kind == OB_SPLINE_DISTANCE) {
        cursor->distance = final;
        cursor->parameter = Clamped(int64_t(double(final) * STEPS / length));
    }
    return OB_OK;
}

int32_t ObSpline::RunSplineScripts(ObBase* object, R0Spline* spline, float* distance, float delta,
                                   bool wrap) {
    if (spline == nullptr)
        return OB_ERROR_NOT_ON_SPLINE;
    if (distance == nullptr || !std::isfinite(delta))
        return OB_ERROR_MISSING;
    const float length = R0SplineGetLength(spline);
    if (!(*distance >= 0) || !(length > R0_SPLINE_TINY))
        return OB_ERROR_OUT_OF_RANGE;
    const uint32_t parameter = Clamped(Truncated(double(*distance) * STEPS / length));
    const double d = double(*distance) + delta;
    const int64_t steps = Truncated(d * STEPS / length - double(parameter));
    const float final = FinalDistance(d, length, wrap);
    if (steps == 0) {
        UtDebugPrint("WARNING: ObSpline::RunSplineScripts -> Delta too small for scripting "
                     "resolution: %f.\n",
                     double(delta));
        *distance = final;
        return OB_OK;
    }
    float placed = *distance;
    const auto place = [&](uint32_t step) {
        *distance = float(step) * length * 0.00001f;
        placed = *distance;
    };
    if (WalkEvents(spline, object, parameter, steps, wrap, place,
                   [&] { return !(*distance == placed); })) {
        UtDebugPrint("NOTE: ObSpline::RunSplineScripts -> Script modified spline offset, method "
                     "terminated.\n");
        return OB_OK;
    }
    *distance = final;
    return OB_OK;
}
