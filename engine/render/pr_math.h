// The rendering layer's math table and its matrix and rotation helpers.
//
// All scalar and matrix math of the layer goes through PR_Math, whose slots
// start on a stub that ends the program (exit code 1); PR_Initialize fills
// them with PR_FillMathTable. The quaternion helpers replace every component
// below 1e-6 in magnitude by 0, on their inputs (in place) and results.
// Angles are degrees unless a slot says radians.
#pragma once

#include "engine/render/pr_types.h"

struct PR_MathTable {
    float (*arcTangent)(float x);                  // 0, radians result
    float (*arcCosine)(float x);                   // 1
    float (*arcSine)(float x);                     // 2
    float (*squareRoot)(float x);                  // 3
    float (*absolute)(float x);                    // 4
    float (*ceiling)(float x);                     // 5
    float (*floor)(float x);                       // 6
    float (*sine)(float radians);                  // 7
    float (*cosine)(float radians);                // 8
    float (*tangent)(float radians);               // 9
    void (*sineCosine)(float radians, float* out); // 10: out[0] cosine, out[1] sine
    // 11: out = b x a (b then a); out may be a or b.
    void (*matrixProduct)(const PR_Matrix* a, const PR_Matrix* b, PR_Matrix* out);
    // 12: out = a x b (Hamilton product).
    void (*quaternionProduct)(PR_Quaternion* out, PR_Quaternion* a, PR_Quaternion* b);
    float (*distance2D)(float x1, float y1, float x2, float y2);                     // 13
    float (*distance3D)(float x1, float y1, float z1, float x2, float y2, float z2); // 14
    void (*normalize)(float* vector3); // 15: zero length gives (0, 0, 0)
    // 16: (x, y, z) = point x M with translation, into the camera-space fields.
    void (*pointByMatrix)(const float* point3, const PR_Matrix* m, PR_ScreenVertex* out);
    void (*unused17)();
    void (*unused18)();
    void (*unused19)();
    void (*unused20)();
    void (*unused21)();
    void (*unused22)();
    void (*unused23)();
    void (*slot24)(); // set, never called
};

extern PR_MathTable PR_Math;

void PR_FillMathTable();
// Puts every slot back on the stub, as at program start.
void PR_ResetMathTable();
// Writes its error line and ends the program with exit code 1.
[[noreturn]] void PR_UninitializedProcedure();

void PR_ZeroMatrix(PR_Matrix* m);
void PR_IdentityMatrix(PR_Matrix* m);
void PR_ScaleMatrix(PR_Matrix* m, float sx, float sy, float sz);
void PR_TranslateMatrix(PR_Matrix* m, float tx, float ty, float tz);
void PR_TransposeMatrix(const PR_Matrix* in, PR_Matrix* out);
// Rx then Ry then Rz, angles in degrees.
void PR_EulerMatrix(PR_Matrix* m, float ax, float ay, float az);
// Upper 3 x 3 by columns: z and y normalised, x = y cross z, y = z cross x.
void PR_Reorthonormalize(PR_Matrix* m);
// The layer's work vector = work vector x M, with translation.
void PR_TransformWorkVector(const PR_Matrix* m);

void PR_QuaternionToMatrix(PR_Quaternion* q, PR_Matrix* m);
// out = a slerped towards b by t, the short way, with spins extra half turns.
void PR_Slerp(PR_Quaternion* out, PR_Quaternion* a, PR_Quaternion* b, float t, int32_t spins);
void PR_MatrixToQuaternion(const PR_Matrix* m, PR_Quaternion* q);
