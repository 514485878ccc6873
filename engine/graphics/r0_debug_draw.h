// Debug drawing: coloured lines, triangles, boxes, spheres, ellipses and
// axes in world coordinates, and pixel lines on the screen, all in the
// current debug colour.
//
// Lines are collected in the debug-line list during the frame and drawn
// once per channel by the frame pass (R0DebugFlushLines) with the debug
// material (shading type 2, no texture, lighting off, vertex colours on).
// Filled triangles are drawn at once. World drawing needs a current render
// camera: without one it is dropped (-1).
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

// Triangle, box and sphere flags.
enum : uint32_t {
    R0_DEBUG_OUTLINE = 0x1,
    R0_DEBUG_FILLED = 0x2,
};

// RGBA floats; opaque white until set.
void R0DebugSetColor(const float rgba[4]);
void R0DebugGetColor(float rgba[4]);

// The drawing calls' answer without a current camera (or a missing point).
constexpr int32_t R0_DEBUG_ERR_NO_CAMERA = -1;

// Two vertices of the debug colour (A, R, G, B bytes, each x 255,
// truncated) into the debug-line list. 0, or R0_DEBUG_ERR_NO_CAMERA without a
// current camera.
int32_t R0DebugDrawLine(const MpVector3D* a, const MpVector3D* b);
// Outline: three lines. Filled: drawn at once with an identity world
// transform; an opaque colour (alpha x 255 above 254) lit and Gouraud-shaded
// with the face normal ((a - b) x (c - b), normalised) and the vertex colour
// as diffuse; any other unlit, flat and alpha-blended (source alpha, inverse
// source alpha) without alpha test or depth writes. 0, or -1 without a
// current camera.
int32_t R0DebugDrawTriangle(const MpVector3D* a, const MpVector3D* b, const MpVector3D* c,
                            uint32_t flags);
// The box of the two corners (its 8 corners transformed by the matrix when
// given): outline its 12 edges, filled its 12 triangles.
int32_t R0DebugDrawBox(const MpVector3D* corner, const MpVector3D* opposite, const R0Matrix* matrix,
                       uint32_t flags);
int32_t R0DebugDrawBoxAxisAligned(const MpVector3D* corner, const MpVector3D* opposite,
                                  uint32_t flags);
// 8 rings every 20 degrees from the lower pole, of 16 segments every 22.5
// degrees: outline the rings (each left open at its last segment), the
// meridians between rings and the poles joined to the first and last ring;
// filled 256 triangles over the same grid (pole fans and ring bands).
int32_t R0DebugDrawSphere(const MpVector3D* centre, float radius, uint32_t flags);
// Three closed ellipses around the centre in the planes of the axis pairs
// x-y (semi-axes a, b), y-z (b, c) and x-z (a, c), of segments steps each,
// transformed by the matrix when given.
int32_t R0DebugDrawEllipses(const MpVector3D* centre, float a, float b, float c, int32_t segments,
                            const R0Matrix* matrix, uint32_t flags);
// Lines from the matrix's origin along its x (red), y (green) and z (blue)
// rows of the given lengths; the debug colour is restored afterwards.
int32_t R0DebugDrawAxes(const MpVector3D* lengths, const R0Matrix* matrix);
// A pixel line in the debug colour (opaque) into the rendering layer's
// current destination surface.
void R0DebugDrawLine2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Draws the collected lines, when there are any: with the current camera's
// fog switched off, an identity world transform and the debug material.
void R0DebugFlushLines();

// The matrix as the device's world transform (fourth column 0, 0, 0, 1).
void R0SetWorldTransform(const R0Matrix* matrix);
