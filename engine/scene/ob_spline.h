// Spline objects: a positioned object whose children move along it.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/scene/r0_spline.h"

#include <cstdint>

class ObSpline : public ObPosition {
  public:
    ObSpline();
    ObSpline(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_SPLINE; }
    // The point at the parameter: a straight spline along x.
    virtual int32_t GetPositionAt(float parameter, MpVector3D* out);
    // Adds the child at that offset along the spline.
    virtual int32_t AddChild(ObPosition* child, float offset);
    using ObBase::AddChild;
    // Adds the child at a position along the spline with a zero offset.
    virtual int32_t AttachChildAtPosition(ObPosition* child, float place);
    const R0Spline* GetSpline() const { return spline; }

    const R0Spline* spline = nullptr;
};
