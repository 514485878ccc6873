// The device side of textures: shader objects around a device reset, and
// (beside the texture table) uploads, stored textures, mip levels, render
// targets and text through device contexts.
#pragma once

#include <cstdint>

// Releases the device objects of every vertex and pixel shader; the records
// stay with their sources and declarations.
void R0ShadersReleaseDevice();
// With heap 0 current, builds every vertex shader again (from its source,
// with the elements of its declaration text or of its built-in declaration
// number) and every pixel shader; the caller's heap is restored.
void R0ShadersRestore();
