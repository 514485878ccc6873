// Light objects: a positioned object standing for one of the renderer's 16
// lights. It takes its light's settings from its instance record, registers
// with the graphics manager while switched on, and moves the light with
// itself (position and forward direction).
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

enum : int32_t {
    OB_ERR_NO_LIGHT = -1200, // no light number, or lights are disabled
};

// Flags of lights (the object's flags word).
enum : uint32_t {
    OB_FLAG_SHADOW_LIGHT = 0x20, // used by the shadow pass
    OB_FLAG_LIGHT_ON = 0x800000, // switched on and registered
};

// The instance record: its flags word and the fields after a positioned
// object's.
enum : uint32_t {
    OB_LIGHT_RECORD_SHADOW = 0x4,
    OB_LIGHT_RECORD_ON = 0x100,
    OB_LIGHT_TYPE_AT = 76,
    OB_LIGHT_CONE_AT = 80, // inner, outer
    OB_LIGHT_RANGE_AT = 88,
    OB_LIGHT_STRENGTH_AT = 92,
    OB_LIGHT_COLOR_AT = 96,
    OB_LIGHT_COLOR2_AT = 112,
};

class ObLight : public ObPosition {
  public:
    // Without a record: a light number and nothing switched on.
    ObLight();
    ObLight(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    ~ObLight() override;
    uint32_t GetClass() const override { return OB_LIGHT; }
    // After the positioned update, the light follows a move or a placement.
    int32_t Update(uint32_t frameArgument) override;

    // Each answers OB_ERR_NO_LIGHT without a light number. Switching on also
    // registers with the graphics manager (-6 when eight lights are); off
    // unregisters (-5 when it was not). Never on while "DisableLights" is set.
    virtual int32_t SetOn(bool on);
    int32_t SetType(int32_t type);
    // Values at or below 0.00001 become 10000.
    int32_t SetRange(float range);
    int32_t SetStrength(float strength);
    int32_t SetColor(const float rgb[3]);
    // The shadow-light mark.
    int32_t SetModeFlag(bool on);
    bool IsOn() const { return (flags & OB_FLAG_LIGHT_ON) != 0; }

    uint32_t light = 0; // the renderer's light number, 1 to 16; 0 when none
  private:
    void InitLight(const uint8_t* record);
};
