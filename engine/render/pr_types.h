// Basic records of the rendering layer.
//
// Matrices are 4 x 4 floats, row-major, used with row vectors: a point p is
// transformed as p x M and the translation is the fourth row. "A then B"
// names A x B (A applied first). Quaternions are x, y, z, w.
#pragma once

#include <cstdint>

struct PR_Matrix {
    float m[4][4];
};

struct PR_Vector3 {
    float x, y, z;
};

struct PR_Quaternion {
    float x, y, z, w;
};

// The transform's output for one vertex.
struct PR_ScreenVertex {
    float screenX, screenY; // pixels
    float cameraZ;
    uint16_t status; // 0xFBFF after every transform
    uint16_t clip;   // clip-code bits
    float rhw;       // 1 / z
    float rhwCopy;
    float cameraX, cameraY;
};
