// Spline length, duration and the timing parameter.
#include "engine/scene/r0_spline.h"

#include <cmath>

namespace {

// Outside 0..1 only the fractional part stays.
float KeepFraction(float parameter) {
    // 1.25 becomes 0.25 and -0.25 becomes 0.75. Exactly 1 is kept, so the end of the path can be
    // reached, but 2 becomes 0.
    if (parameter > 1.0f || parameter < 0.0f)
        parameter -= std::floor(parameter);
    return parameter;
}

} // namespace

float R0SplineGetLength(const R0Spline* spline) {
    return spline != nullptr ? spline->length : 0.0f;
}

uint32_t R0SplineGetDuration(const R0Spline* spline) {
    if (spline == nullptr)
        return 0;
    // Five timed keys at speed 2 give 4 * 1000 / 2 = 2000 ms. The count becomes a double before 1
    // is taken off, and no keys give 0.
    const double base = (spline->flags & R0_SPLINE_TIMED)
                            ? (spline->keyCount > 0 ? double(spline->keyCount) - 1 : 0.0)
                            : double(spline->length);
    const double speed = spline->speed != 0 ? double(spline->speed) : 1.0;
    const double ms = base * 1000.0 / speed;
    // The negated test turns NaN and negative results into 0; converting those, or a value too
    // large, to uint32_t would be undefined.
    if (!(ms >= 0))
        return 0;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

int32_t R0SplineSetTime(R0Spline* spline, int32_t ms) {
    const uint32_t duration = R0SplineGetDuration(spline);
    // This guards the division and also a null spline, whose duration is 0.
    if (duration == 0)
        return R0_SPLINE_NO_RESULT;
    spline->current = KeepFraction(float(double(ms) / duration));
    return 0;
}

int32_t R0SplineAddTime(R0Spline* spline, int32_t ms) {
    const uint32_t duration = R0SplineGetDuration(spline);
    if (duration == 0)
        return R0_SPLINE_NO_RESULT;
    spline->current = KeepFraction(float(double(spline->current) + double(ms) / duration));
    return 0;
}

uint32_t R0SplineGetTime(const R0Spline* spline) {
    const double time =
        double(R0SplineGetDuration(spline)) * (spline != nullptr ? spline->current : 0);
    return time > 0 ? uint32_t(time) : 0;
}
