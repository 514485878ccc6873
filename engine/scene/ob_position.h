// Positioned objects: a scene object with a place in space.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/scene/ob_results.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class UiItem;

// The coordinate space of world positions.
constexpr int32_t OB_SPACE_WORLD = 2;

class ObPosition : public ObBase {
  public:
    ObPosition() = default;
    // Channels and the listener that follow it let it go.
    ~ObPosition() override;
    uint32_t GetClass() const override { return OB_POSITION; }
    virtual int32_t SetPositionXYZ(float x, float y, float z, int32_t space);
    virtual int32_t GetPosition(MpVector3D* out, int32_t space);
    virtual int32_t MoveByXYZ(float x, float y, float z, int32_t space);
    virtual int32_t RotateAroundX(float angle);
    virtual int32_t RotateAroundY(float angle);
    virtual int32_t RotateAroundZ(float angle);
    virtual int32_t RotateAroundXY(float first, float second, MpVector3D vector);
    virtual int32_t RotateAroundXYZ(float x, float y, float z);
    virtual int32_t GetOrientationAt(MpVector3D* out);
    virtual MpVector3D GetOrientationUpVec();
    virtual int32_t SetOrientation(MpVector3D at, MpVector3D up);
    virtual int32_t GetScale(MpVector3D* out);
    // Own item, else the nearest positioned ancestor's.
    virtual UiItem* GetUiItem();
    // Place on the parent spline in unit 0, 1 or 2.
    virtual float GetPositionOnSpline(int32_t unit);
    virtual int32_t SetPositionOnSpline(float place, int32_t unit);
    virtual int32_t MoveOnSpline(float distance, int32_t mode);

    MpVector3D position{0, 0, 0};
    MpVector3D angles{0, 0, 0};
    MpVector3D at{0, 0, 1};
    MpVector3D up{0, 1, 0};
    MpVector3D scale{1, 1, 1};
    uint32_t uiItemHandle = 0; // its own item, kept by handle
    float splinePlace = 0;
    bool collisionModel = false;
    int32_t attachBone = -1;          // parent bone it hangs from
    int32_t attachChildBone = -1;     // its own bone at the attachment
    uint32_t attachNode = 0xFFFFFFFF; // parent node it hangs from
    bool inheritsTransform = false;   // follows its parent's node transform
};
