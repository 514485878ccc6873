// Spline objects: a positioned object that places a spline in the scene;
// its positioned children move along it with their spline cursors.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/scene/r0_spline.h"

#include <cstdint>

class ObSpline : public ObPosition {
  public:
    ObSpline();
    // From the record as ObPosition takes it; the spline is the second
    // resource reference's prepared spline record (none with fewer).
    ObSpline(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries);
    // Destroys an engine-made spline (a record's stays).
    ~ObSpline() override;
    uint32_t GetClass() const override { return OB_SPLINE; }
    int32_t AddChild(ObBase* child) override { return ObPosition::AddChild(child); }
    // A positioned child's spline cursor goes back to 0 first.
    int32_t RemoveChild(ObBase* child) override;
    int32_t Update(uint32_t frameArgument) override { return ObPosition::Update(frameArgument); }
    // At the position and at parameter 0 on the spline.
    int32_t AttachChildAt(ObPosition* child, const MpVector3D& position) override;

    // Timed: the duration in seconds; else the length.
    float GetLength();
    // The spline's matrix at t in world space: times (scale x world) when
    // the scale is not 1, else times the world matrix unless that is the
    // identity. -1400 without a spline, 1 without a segment.
    int32_t GetMatrixAt(float t, R0Matrix* out);
    // The point at t, carried as GetMatrixAt carries the matrix.
    virtual int32_t GetPositionAt(float parameter, MpVector3D* out);
    // The parameter of the path point nearest to the world point (sampled
    // around the nearest key). 1, or -1400 without a spline.
    int32_t FindNearestParameter(const MpVector3D& point, float step, float* t);
    uint32_t GetTime();
    int32_t SetTime(int32_t ms);
    int32_t AddTime(int32_t ms);
    uint32_t GetKeyCount() const;
    // The key's orientation with its position as translation (or its
    // position alone), carried as GetMatrixAt; -6 for an index at or above
    // the key count.
    int32_t GetKeyMatrix(uint32_t index, R0Matrix* out);
    int32_t GetKeyPosition(uint32_t index, MpVector3D* out);
    // AttachChildAt (ObPosition's) at the position, then the child's place
    // on the spline at parameter t: the place's error, else the attach's
    // result.
    int32_t AttachChildAtParameter(ObPosition* child, const MpVector3D& position, float t);
    // AttachChildAtParameter at the zero position.
    int32_t AttachChildOnSpline(ObPosition* child, float t);
    R0Spline* GetSpline() const { return spline; }

    // Walks the spline's events from *distance by delta for the path walker:
    // before each event's script *distance is the event's place; a script
    // that changes it ends the walk; otherwise *distance ends at the new
    // distance (wrapped or held at the ends). 0; -1400 without a spline;
    // -6 for a negative distance or a zero length; -3 for a delta that is
    // not finite.
    static int32_t RunSplineScripts(ObBase* object, R0Spline* spline, float* distance, float delta,
                                    bool wrap);

    R0Spline* spline = nullptr;

  private:
    // The transform of GetMatrixAt.
    void ToWorld(R0Matrix* m);
};
