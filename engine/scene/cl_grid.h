// The collision grid: a height grid over the x/z plane, each square cell
// split into two triangles with a 32-bit value each (the triangle's surface
// id, also read as a colour) and a diagonal choice per cell.
//
// A heightfield resource record (kind 12) stores the grid as ClGridStored at
// the start of its data, little-endian whatever the host, with its arrays
// given as byte offsets from the record's first byte (header included). The
// record is prepared once (ClGridPrepare): every offset and array is checked
// against the record's bytes and a native ClGrid pointing into the record is
// kept beside it (RsRecordSetNative); the record's bytes keep their offsets.
//
// Cell (column j along x, row i along z) has index j + i x width and corners
// A = (x_j, h(j, i), z_i), B = (x_j+1, h(j+1, i), z_i), C = (x_j, h(j, i+1),
// z_i+1), D = (x_j+1, h(j+1, i+1), z_i+1), with x_j = origin x + j x cell
// size, z_i likewise and h(j, i) = base height + heights[j + i x (width + 1)].
// Its triangles: diagonal bit (flag bit 0) clear, first (A, C, B) and second
// (B, C, D); set, first (A, D, B) and second (A, C, D). The first triangle
// carries the cell's first value, the second the second one.
//
// A cell value read as a colour holds red in bits 24-31, green 16-23, blue
// 8-15 and alpha 0-7; a channel reads as channel x 0.003921569 and packs back
// as the truncation of component x 255.
//
// Main thread only, like the queries that walk it.
#pragma once

#include "engine/scene/cl_intersect.h"
#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

struct RsRecord;
struct ClTriangle;
struct ClOrientedBox;
struct ClContactResults;

// The stored grid (little-endian). Offsets count from the record's first
// byte; the run-time words (flag mask, flag bits) are never read from it.
struct ClGridStored {
    float boxMin[3];
    float boxMax[3];
    uint32_t width; // cells along x
    uint32_t depth; // cells along z
    float originX;  // x of the first column edge
    float baseHeight;
    float originZ; // z of the first row edge
    float cellSize;
    uint32_t cellFlags;  // width x depth bytes; bit 0 the diagonal
    uint32_t cellValues; // width x depth pairs of u32
    uint32_t reserved0;
    uint32_t further; // an offset the grid's operations do not use
    uint32_t reserved1;
    uint32_t heights; // (width + 1) x (depth + 1) f32, row by row along x
    uint32_t reserved2[2];
    float inverseCellSize;
    uint32_t flagMask; // run time only
    uint8_t flagBits;  // run time only
    uint8_t reserved3[3];
};
static_assert(sizeof(ClGridStored) == 92);
static_assert(offsetof(ClGridStored, width) == 24);
static_assert(offsetof(ClGridStored, cellSize) == 44);
static_assert(offsetof(ClGridStored, cellFlags) == 48);
static_assert(offsetof(ClGridStored, further) == 60);
static_assert(offsetof(ClGridStored, heights) == 68);
static_assert(offsetof(ClGridStored, inverseCellSize) == 80);
static_assert(offsetof(ClGridStored, flagBits) == 88);

// The prepared grid. The arrays are the record's own bytes (little-endian);
// cell values are written in place.
struct ClGrid {
    MpVector3D boxMin;
    MpVector3D boxMax;
    uint32_t width = 0;
    uint32_t depth = 0;
    float originX = 0;
    float baseHeight = 0;
    float originZ = 0;
    float cellSize = 0;
    float inverseCellSize = 0; // 1 / cell size
    const uint8_t* cellFlags = nullptr;
    uint8_t* cellValues = nullptr;
    const uint8_t* heights = nullptr;
    uint32_t* flagMask = nullptr; // ceil(bits x width x depth / 32) words, zeroed
    uint8_t flagBits = 0;         // bits per cell of the mask
};

// The kind-12 preparation (installed with RsRecordSetPreparer when the
// collision manager starts). Refuses (-3010, a trace, nothing kept) a record
// shorter than its grid, a cell size that is not positive and finite, a
// width x depth larger than the record, or an array (cell flags, cell
// values, heights) or offset that leaves the record; -4 without memory. The
// grid gets a flag mask of 1 bit per cell.
int32_t ClGridPrepare(RsRecord* record, uint32_t bytes);
// The grid of a prepared heightfield record, with a flag mask of 1 bit per
// cell; null for null, another kind, a record not prepared or refused.
ClGrid* ClGridFromResource(RsRecord* record);

// Bits per cell of the flag mask: the same width changes nothing; another
// frees the old mask and, above 0, makes a zeroed one from the grid's own
// heap. 0, or -4 without memory (no mask then).
int32_t ClGridSetFlagBits(ClGrid* grid, uint32_t bits);
// The cell's flag (the lowest of its bits in the mask); 0 for a cell off the
// grid or without a mask. The setter changes only that bit.
uint32_t ClGridGetCellFlag(const ClGrid* grid, int32_t cell);
void ClGridSetCellFlag(ClGrid* grid, int32_t cell, bool on);

// column = trunc((x - origin x) x inverse cell size), row likewise with z:
// column + row x width inside the grid, else CL_GRID_NO_CELL (not-a-number
// too).
constexpr int32_t CL_GRID_NO_CELL = -1;
int32_t ClGridCellIndex(const ClGrid* grid, const MpVector3D& point);
// The stored height of corner (column, row), without the base height; 0 for
// a corner off the grid (column above the width or row above the depth).
float ClGridGetCornerHeight(const ClGrid* grid, uint32_t column, uint32_t row);
// The cell's first value; 0 for a cell off the grid.
uint32_t ClGridGetCellValue(const ClGrid* grid, int32_t cell);
// Packs the colour into the cell's first value (ClGridColourToValue);
// nothing for a cell off the grid.
void ClGridSetCellColour(ClGrid* grid, int32_t cell, const float rgba[4]);

// The cell value under the point (the first value of its cell): true, or
// false with nothing written for a point off the grid.
bool ClGridGetValueAt(const ClGrid* grid, const MpVector3D& point, uint32_t* value);
// Packs the colour into the first value of the cell under the point: true,
// or false with nothing written for a point off the grid.
bool ClGridSetColourAt(ClGrid* grid, const MpVector3D& point, const float rgba[4]);

// The four channels of a value as floats (red first).
void ClGridValueToColour(uint32_t value, float rgba[4]);
// The colour packed into a value. Each component is held to 0..1 first
// (not-a-number as 0), so none spills into its neighbour's channel.
uint32_t ClGridColourToValue(const float rgba[4]);

// The sphere around the grid's box, and the box.
void ClGridGetSphere(const ClGrid* grid, MpVector3D* outCentre, float* outRadius);
void ClGridGetBox(const ClGrid* grid, MpVector3D* outMin, MpVector3D* outMax);

// Called for each triangle of a walk with the triangle's value.
using ClGridTriangleFn = void (*)(const ClGrid* grid, const ClTriangle* triangle, uint32_t value,
                                  void* context);
// Both triangles (first, then second) of every cell the box (in the grid's
// frame) overlaps, rows in increasing z, columns in increasing x. Whole cells
// by truncation: nothing when min.x - origin x >= cell size x width (z
// likewise) or max.x - origin x <= 0; the first column 0 when min.x - origin
// x <= 0; the last column the final one when max.x - origin x >= cell size x
// (width - 1). A box with a coordinate that is not finite visits nothing.
void ClGridWalkBox(const ClGrid* grid, const ClAxisBox& box, ClGridTriangleFn fn, void* context);

// Flag 1: every cell's edges towards +x and +z and the grid's far edges as
// lines in the current debug colour, and each cell's diagonal in the colour
// of its first value (opaque). Flag 2: both triangles of every cell filled
// in the colour of their own values, alpha 0.8 (first) and 0.9 (second).
// Points go through the matrix when one is given; nothing without a grid
// or a current camera. The debug colour is restored.
void ClGridDebugDraw(const ClGrid* grid, const R0Matrix* matrix, uint32_t flags);

// The ray against every triangle under the box around its segment: 1 on a
// hit, the nearest in contact 0 (point, face normal, surface id, distance),
// count 1 when there is room; else 0 and count 0.
int32_t ClGridRayTest(const ClGrid* grid, const ClRay& ray, ClContactResults* results);
// The sphere against every triangle under its box, a contact per triangle
// it touches (the triangle's point nearest the centre, the normal towards
// the centre, face plane, depth, surface id) until the results are full.
// 1 when a contact was written, else 0.
int32_t ClGridCollideSphere(const ClGrid* grid, const R0Sphere& sphere, ClContactResults* results);
// The oriented box against every triangle under its bounding box: the box
// contacts (through the query scratch state's box results) until the
// results are full. 1 when a contact was written, else 0.
int32_t ClGridCollideBox(const ClGrid* grid, const ClOrientedBox& box, ClContactResults* results);
// The sphere of the radius swept along the ray: collects the candidates (at
// most CL_MAX_CANDIDATES) and copies those within 0.01 of the nearest into
// the results. 1 after a hit (the count may be 0), else 0.
int32_t ClGridSweepSphere(const ClGrid* grid, const ClRay& ray, float radius,
                          ClContactResults* results);
// The box swept from its matrix's translation to the current matrix's: as
// the sphere sweep, without depths.
int32_t ClGridSweepBox(const ClGrid* grid, const ClOrientedBox& box, const R0Matrix& current,
                       ClContactResults* results);
// The box at its final place against the candidates of the last sweep: 0
// when that sweep found nothing; 1 when a contact was written.
int32_t ClGridBoxContacts(const ClGrid* grid, const ClOrientedBox& box, ClContactResults* results);
// After a sphere sweep (of the grid or the sector tree; the source is not
// read): the candidates whose triangle the sphere touches without lying
// beyond its plane become contacts; when none does, those whose plane alone
// it reaches. 1 when a contact was written, else 0.
int32_t ClContactsFromCandidates(const void* source, const R0Sphere& sphere,
                                 ClContactResults* results);
