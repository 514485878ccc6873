// The shadow map of the graphics runtime.
//
// Shadow casters are drawn, in a flat shadow colour on white, into a square
// render-target texture seen from the light; receivers are then drawn again
// with that texture projected onto them and multiplied into the frame. The
// map covers a square of 2 x range per side centred `far` in front of the
// current render camera, so shadows follow the view. The map keeps a white
// border of 2 texels on every side (each caster pass clears and draws only
// inside it), so everything outside the map stays unshaded.
//
// There is one map per process. Its camera and render-target slot are made
// on heap 0, so a level heap's reset never takes them; the graphics context
// that made the map destroys it.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

// Pass modes the render-state pass reads.
enum : int32_t {
    R0_SHADOW_PASS_NORMAL = 0,
    R0_SHADOW_PASS_CASTERS = 1,
    R0_SHADOW_PASS_RECEIVERS = 2,
};

// The light direction's length and the bound of the range: the field of
// view asin(range / 200) is a number only up to 200.
constexpr float R0_SHADOW_LIGHT_DISTANCE = 200.0f;
constexpr float R0_SHADOW_FAR_DEFAULT = 20.0f;
constexpr float R0_SHADOW_RANGE_DEFAULT = 50.0f;
// The name of the map's render-target slot and texture.
constexpr const char* R0_SHADOW_MAP_NAME = "R0_ShadowMap";
// The answer of an operation that could not be done (below: -1).
constexpr int32_t R0_SHADOW_ERR_FAILED = -1;

// ---- Life ----

// -1 when the configuration has "DisableShadows", there is no texture table,
// the size leaves no texel inside the border (below 5), or the camera or the
// render target cannot be made (nothing is kept then; the caller may try
// again later). Else an existing map is destroyed, the shadow camera made
// (orthographic, aspect 1, up (0, 0, -1), the bounds and field of view of
// the range, source and target at the origin) and the target made with
// R0ShadowMapCreateTarget. 0.
int32_t R0ShadowMapCreate(int32_t size);
// Once per creation: the texture slot "R0_ShadowMap" of size x size with a
// depth surface, cleared white by an empty caster pass on the whole map,
// then the shadow viewport: 2, 2, size - 4, size - 4 (x, y, width, height).
// 0 (also when the target exists), or -1 when the slot cannot be made.
int32_t R0ShadowMapCreateTarget();
// With a shadow camera: clears the map white again (the empty pass of
// R0ShadowMapCreateTarget) and keeps the border viewport. The device reset
// calls it once the render targets are made again.
void R0ShadowMapClear();
// Frees the shadow camera and the slot. 0, or 1 when there is no map.
int32_t R0ShadowMapDestroy();

// ---- Settings (kept across creations) ----

// The z the receivers' projection gives (0 by default).
void R0ShadowMapSetDepthOffset(float offset);
// The casters' colour, RGBA floats (null is ignored).
void R0ShadowMapSetColor(const float colour[4]);
void R0ShadowMapGetColor(float colour[4]);
// The distance of the map's centre in front of the camera.
void R0ShadowMapSetFar(float distance);
// Half the side of the map: the orthographic bounds -range to range and a
// field of view of asin(range / 200), given to the camera when it exists.
// 0, or -1 for a range outside (0, 200] (the old one kept).
int32_t R0ShadowMapSetRange(float range);
// The light direction = the matrix's forward row normalised, times 200. A
// forward row of (nearly) zero length, or one that is not a number, sets
// the direction to zero: no caster pass runs until another light is set.
void R0ShadowMapSetLight(const R0Matrix* lightWorld);

// ---- Passes ----

// Begins a caster pass: places the map from the current render camera (its
// position + forward row x far) with the light direction as last set, saves
// the renderer's active camera, view, viewport, render target and depth
// surface, draws to the map inside the shadow viewport with the shadow
// camera active, gives texture stage 0 the projection from the main view's
// camera space onto the map, clears the viewport white and begins the
// scene. 0; -1 without a map or while the light direction is zero (nothing
// changes then: no shadows this frame, and no caster pass to end).
int32_t R0ShadowMapBeginCasters();
// Ends an open caster pass: the scene, then the saved target, depth
// surface, active camera and viewport back. Nothing without an open pass.
void R0ShadowMapEndCasters();
// Pass modes 2 and 0.
void R0ShadowMapBeginReceivers();
void R0ShadowMapEndReceivers();
int32_t R0ShadowMapGetMode();
// The map's texture handle, 0 without a map.
int32_t R0ShadowMapGetTexture();

// The volume the map covers as an axis-aligned box: its centre minus and
// plus the range on every axis (null outputs are skipped).
void R0BoundsSetFromWorld(MpVector3D* outMin, MpVector3D* outMax);
