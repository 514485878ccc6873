// What the model's source files share among themselves.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

struct R0Model;
struct R0Camera;
struct ClRay;
class ClContactInfo;

// The hit test of a character or an entity: the ray carried into model
// space (the inverse of the matrix, then of the scale) against the model's
// triangles; with result flag 0x20 a hit on a texel whose alpha x 255 is 5
// or less of the hit material's texture is none. A hit's point and normal
// go back to world space into the info's first contact: -1; no hit 0.
int32_t R0ModelHitTestRay(R0Model* model, const ClRay* ray, const R0Matrix* matrix,
                          const MpVector3D* scale, ClContactInfo* info, uint32_t resultFlags);

// The render modes seen from the current camera: fade mode draws the model
// once with every material in mode 9 while the line from the camera's eye
// to its focus point touches the model's bounding volume (placed by the
// matrix and scale); see-through mode draws it as below while the current
// world's sectors block that line. True when it drew the model.
bool R0ModelRenderHidden(R0Model* model, const R0Camera* camera, const R0Matrix* matrix,
                         const MpVector3D* scale);
// Draws the model seen through what hides it: first with every material in
// mode 3 drawn over everything (depth function always, no depth writes),
// then in mode 1 with the depth test; the materials take their own modes
// back afterwards.
void R0ModelDrawSeeThrough(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale);

// The texture pass of a model with flag 0x10: the shared materials'
// textures saved before the draw (null without the flag or materials;
// freed by R0ModelEndTextures), every material in use (the own copy when it
// was applied, else the shared list) drawn once in mode 4 between Begin and
// End of the pass, after which the saved textures are put back and the
// list in use is written into the table again.
int32_t* R0ModelSaveTextures(const R0Model* model);
void R0ModelBeginTexturePass(R0Model* model, bool ownApplied);
void R0ModelEndTexturePass(R0Model* model, const int32_t* saved, bool ownApplied);
// Puts the saved textures back after the draw (into the table as well when
// the shared list is the one in use) and frees them.
void R0ModelEndTextures(R0Model* model, int32_t* saved, bool ownApplied);
