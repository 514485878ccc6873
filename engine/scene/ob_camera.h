// Camera objects.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObCamera : public ObPosition {
  public:
    ObCamera() { SetClassBits(ObClassMaskBit(OB_CAMERA)); }
    ObCamera(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_CAMERA; }
    virtual int32_t SetOnOff(bool on);
    // Foreground and background text colours, RGBA.
    virtual int32_t SetTextColors(const float first[4], const float second[4]);
    // Hands the text to the camera-text drawing: 0, or -1100 without a
    // render camera.
    virtual int32_t DrawText(const UtString& text, int32_t x, int32_t y);

    bool renderCamera = false;
    bool on = false;
    float textColors[2][4] = {};
    UtString lastText;
    int32_t textX = 0, textY = 0;
};
