// Writing a scene object's key with a new type: the old value is cleared
// first, so a key of another type takes the new one.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/util/ut_key.h"

#include <cstdint>

inline void AvPutU32(ObBase* object, UtKeyId key, uint32_t value) {
    UtVariant& v = (*object)[key];
    v.Clear();
    v.SetU32(value);
}
inline void AvPutS32(ObBase* object, UtKeyId key, int32_t value) {
    UtVariant& v = (*object)[key];
    v.Clear();
    v.SetS32(value);
}
inline void AvPutF32(ObBase* object, UtKeyId key, float value) {
    UtVariant& v = (*object)[key];
    v.Clear();
    v.SetF32(value);
}
