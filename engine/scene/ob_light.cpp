/*
 * Ties a scene object to a light number held by the renderer. Both constructors end in InitLight,
 * which obtains the number, switches the light and copies the record's settings across. From then
 * on the setters pass values to the renderer, while the on and shadow states live in the object's
 * flags word. Update lets the positioned base settle first and then hands the world position and
 * forward direction over. A light number of 0 makes the setters and Update answer OB_ERR_NO_LIGHT.
 */
#include "engine/scene/ob_light.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_lights.h"
#include "engine/platform/r0_config.h"
#include "engine/scene/ob_record_read.h"
#include "engine/util/r0_math.h"

ObLight::ObLight() {
    SetClassBits(ObClassMaskBit(OB_LIGHT));
    InitLight(nullptr);
}

ObLight::ObLight(uint32_t typeId, void* element, const void* classData, void* subRecords,
                 RsElementCache** cacheEntries)
    : ObPosition(typeId, element, classData, subRecords, cacheEntries) {
    SetClassBits(ObClassMaskBit(OB_LIGHT));
    InitLight(static_cast<const uint8_t*>(classData));
}

void ObLight::InitLight(const uint8_t* record) {
    light = uint32_t(R0LightCreate());
    if (light == 0)
        return;
    // Without a record the flags read as 0, so SetOn(false) runs on a light that is already off.
    // That changes nothing, and the set-up stops after it with the renderer's own defaults in
    // place.
    const uint16_t recordFlags = record != nullptr ? RsReadU16(record) : 0;
    // The renderer's setters cannot fail; the switch can, and then the
    // set-up ends there.
    if (SetOn((recordFlags & OB_LIGHT_RECORD_ON) != 0) < 0 || record == nullptr)
        return;
    SetModeFlag((recordFlags & OB_LIGHT_RECORD_SHADOW) != 0);
    SetType(int32_t(RsReadU32(record + OB_LIGHT_TYPE_AT)));
    R0LightSetCone(int32_t(light), ObRecordFloat(record, OB_LIGHT_CONE_AT),
                   ObRecordFloat(record, OB_LIGHT_CONE_AT + 4));
    SetRange(ObRecordFloat(record, OB_LIGHT_RANGE_AT));
    SetStrength(ObRecordFloat(record, OB_LIGHT_STRENGTH_AT));
    float colour[3];
    ObRecordFloats(record, OB_LIGHT_COLOR_AT, colour, 3);
    SetColor(colour);
    ObRecordFloats(record, OB_LIGHT_COLOR2_AT, colour, 3);
    R0LightSetColor2(int32_t(light), colour);
}

ObLight::~ObLight() {
    if (light == 0)
        return;
    // Switching off needs the light number and takes this pointer out of the graphics manager, so
    // it has to come before the number is destroyed.
    if (IsOn())
        SetOn(false);
    R0LightDestroy(int32_t(light));
    light = 0;
}

int32_t ObLight::SetOn(bool on) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    const int32_t n = int32_t(light);
    // The configuration is looked at on each call, so a light that was on when the switch got set
    // is put out and unregistered by the next SetOn, whatever its argument.
    if (R0ConfigHas(R0_CONFIG_DISABLE_LIGHTS)) {
        R0LightSetOn(n, 0);
        if (IsOn()) {
            flags &= ~OB_FLAG_LIGHT_ON;
            GrGraphicsManagerRemoveLight(this);
        }
        return OB_ERR_NO_LIGHT;
    }
    if (on && !IsOn()) {
        // A ninth light is lit in the renderer but not registered, so the
        // graphics manager does not use it.
        R0LightSetOn(n, 1);
        flags |= OB_FLAG_LIGHT_ON;
        return GrGraphicsManagerAddLight(this);
    }
    if (!on && IsOn()) {
        R0LightSetOn(n, 0);
        flags &= ~OB_FLAG_LIGHT_ON;
        return GrGraphicsManagerRemoveLight(this);
    }
    return OB_OK;
}

int32_t ObLight::SetType(int32_t type) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    R0LightSetType(int32_t(light), type);
    return OB_OK;
}

int32_t ObLight::SetRange(float range) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    R0LightSetRange(int32_t(light), range);
    return OB_OK;
}

int32_t ObLight::SetStrength(float strength) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    R0LightSetStrength(int32_t(light), strength);
    return OB_OK;
}

int32_t ObLight::SetColor(const float rgb[3]) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    R0LightSetColor(int32_t(light), rgb);
    return OB_OK;
}

int32_t ObLight::SetModeFlag(bool on) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    if (on)
        flags |= OB_FLAG_SHADOW_LIGHT;
    else
        flags &= ~OB_FLAG_SHADOW_LIGHT;
    return OB_OK;
}

int32_t ObLight::Update(uint32_t frameArgument) {
    if (light == 0)
        return OB_ERR_NO_LIGHT;
    // Asked before the base update, because that update clears the placed mark and recomputes the
    // moved one. An object set down by SetPosition would otherwise look unmoved here and leave its
    // light behind.
    const bool before = HasMovedOrPlaced();
    const int32_t result = ObPosition::Update(frameArgument);
    if (result < 0)
        return result;
    if (!before && !HasMoved())
        return OB_OK;
    const R0Matrix* world = GetWorldMatrix();
    R0LightSetPosition(int32_t(light), world->m[3]);
    MpVector3D at(world->m[2][0], world->m[2][1], world->m[2][2]);
    MpVector3D unit = at;
    R0Vec3Normalize(&at, &unit); // a zero row keeps the row as it is
    const float direction[3] = {unit.x, unit.y, unit.z};
    R0LightSetDirection(int32_t(light), direction);
    return OB_OK;
}
