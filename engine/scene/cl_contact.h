// Contact records and the results part of a contact record, into which the
// collision tests write what they find.
#pragma once

#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ClContactInfo;

// Result flags: which details a test computes. With none of the first three
// a test only answers and sets the count.
enum : uint32_t {
    CL_RESULT_NORMAL = 0x1,
    CL_RESULT_DEPTH = 0x2,
    CL_RESULT_POINT = 0x4,
    CL_RESULT_TEXCOORDS = 0x8,      // texture coordinates of a ray hit on a model
    CL_RESULT_FIRST_SURFACE = 0x10, // entries only; culled back faces
    CL_RESULT_OPAQUE_ONLY = 0x20,   // hits on textured triangles only where opaque
    CL_RESULT_ALL_PARTS = 0x10000,  // with CL_RESULT_PARTS: every part hit
    CL_RESULT_PARTS = 0x20000,      // test the sub-volumes of the bounds
};

// One contact. Fields a test does not compute keep what the array held.
struct ClContact {
    MpVector3D point;
    MpVector3D normal;
    MpVector3D planeNormal; // of the touched triangle (world geometry)
    float planeOffset;
    // Penetration depth; for ray hits on spheres and faces the part of the
    // ray beyond the hit, for ray hits on boxes the distance from the start.
    float depth;
    uint32_t surfaceId;
    float texU;
    float texV;
    MpVector3D positionAtContact; // centre of the moving shape (sweeps)
    float distance;               // along the ray or sweep
    ClTriangle triangle;
    ClRay ray;
};

// What a test receives: the flags asked for, the contact array with its
// room and the count found.
struct ClContactResults {
    uint32_t resultFlags;
    uint8_t capacity;
    uint8_t count;
    ClContact* contacts;
    int16_t partA; // sub-volume keys: -1 the whole volume, -2 none
    int16_t partB;
    ClContactInfo* owner;
};
