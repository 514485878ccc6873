// Entities: named instances of an object, posed per segment and animated
// from the object's keyframe tracks.
//
// An entity owns one state, one flag word and one cached local matrix per
// segment of its object; it does not own the object. The animate operations
// evaluate the tracks at a time (frames) and write the segment states; the
// store forms also hand the evaluated values out, the blend forms mix them
// with given values first (factor 0 keeps the given pose, 1 the animation's).
// Quaternions are four floats, positions and scales three, per segment.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

enum : uint32_t {
    PR_ENTITY_FROZEN = 0x4,     // PR_TransformEntity does nothing
    PR_ENTITY_CHANGED = 0x1000, // changed since the last transform
};

struct PR_Entity {
    char* name; // lower-cased copy, or null
    PR_Vector3 scale;
    PR_Vector3 angles; // degrees, accumulated
    PR_Matrix rotation;
    int32_t countdown; // incremental rotations until the next re-orthonormalisation
    uint32_t flags;
    PR_Object* object;
    PR_SegmentState* states;
    uint32_t* segmentFlags;
    PR_Matrix* localMatrices;
    PR_Matrix world; // set by the caller before transforming
};

// Null without memory or object.
PR_Entity* PR_CreateEntity(PR_Object* object, const char* name);
void PR_FreeEntity(PR_Entity* entity);
void PR_RotateEntity(PR_Entity* entity, float ax, float ay, float az);
void PR_ScaleEntity(PR_Entity* entity, float sx, float sy, float sz);
void PR_ScaleEntityAbs(PR_Entity* entity, float sx, float sy, float sz);
// Every top segment with the active camera's scaled view.
void PR_TransformEntity(PR_Entity* entity);

// Accumulated quaternions of every rotation key of the entity's object.
void PRKF_BuildRotMatrix(PR_Entity* entity);
void PR_AnimateEntity(PR_Entity* entity, float time);
void PR_AnimateEntityTracked(PR_Entity* entity, float time, int32_t store,
                             PR_Quaternion* quaternionsOut, PR_Vector3* positionsOut,
                             PR_Vector3* scalesOut);
void PR_AnimateEntityStore(PR_Entity* entity, float time, PR_Quaternion* quaternionsOut,
                           PR_Vector3* positionsOut, PR_Vector3* scalesOut);
void PR_AnimateEntityBlend(PR_Entity* entity, float time, PR_Quaternion* quaternions,
                           PR_Vector3* positions, PR_Vector3* scales, float factor);
void PR_AnimateEntityBlendTracked(PR_Entity* entity, float time, PR_Quaternion* quaternions,
                                  PR_Vector3* positions, PR_Vector3* scales, float factor,
                                  int32_t store, PR_Quaternion* quaternionsOut,
                                  PR_Vector3* positionsOut, PR_Vector3* scalesOut);

// The time a segment is posed at (looping or holding at its end).
float PR_SegmentEvaluationTime(const PR_Segment* segment, float time);
