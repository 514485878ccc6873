// Collision grids: the checked preparation of heightfield records, the flag
// mask, cells and their values, the box walk and debug drawing.
#include "engine/scene/cl_grid.h"

#include "engine/graphics/r0_debug_draw.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_le_bytes.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_debug.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

// The stored grid starts right after this header, but the array offsets inside it count from the
// header's own first byte.
constexpr uint32_t HEADER = sizeof(RsRecord);

// The field at its offset in the stored grid.
uint32_t Word(const uint8_t* stored, size_t offset) {
    return ClReadLE32(stored + offset);
}
float Float(const uint8_t* stored, size_t offset) {
    return ClReadLEFloat(stored + offset);
}
MpVector3D Vector(const uint8_t* stored, size_t offset) {
    return MpVector3D(Float(stored, offset), Float(stored, offset + 4), Float(stored, offset + 8));
}

// An array of `size` bytes at `offset` from the record's first byte lies
// past the header and inside the record's bytes.
bool Inside(uint32_t offset, uint64_t size, uint32_t bytes) {
    // An empty array passes whatever its offset, since nothing is read from it; ClGridPrepare sets
    // no flag or value pointer for a grid without cells.
    if (size == 0)
        return true;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    return offset >= HEADER && uint64_t(offset) + size <= bytes;
}

int32_t Refuse(const char* why) {
    UtDebugPrint("Collision grid record refused: %s\n", why);
    return RS_ERR_CONVERT;
}

uint64_t MaskWords(const ClGrid* grid, uint32_t bits) {
    // Rounds up to whole 32-bit words: one bit for each of 5 by 7 cells is 35 bits, and (35 + 31)
    // / 32 gives 2 words.
    return (uint64_t(bits) * grid->width * grid->depth + 31) / 32;
}

bool OnGrid(const ClGrid* grid, int32_t cell) {
    return grid != nullptr && cell >= 0 && uint64_t(cell) < uint64_t(grid->width) * grid->depth;
}

} // namespace

int32_t ClGridPrepare(RsRecord* record, uint32_t bytes) {
    // This minimum puts each fixed field read below inside the record, before any offset found
    // there is used.
    if (record == nullptr || bytes < HEADER + sizeof(ClGridStored))
        return Refuse("shorter than its grid");
    uint8_t* base = reinterpret_cast<uint8_t*>(record);
    const uint8_t* s = base + HEADER;
    const uint32_t width = Word(s, offsetof(ClGridStored, width));
    const uint32_t depth = Word(s, offsetof(ClGridStored, depth));
    const float cellSize = Float(s, offsetof(ClGridStored, cellSize));
    // The negated test also refuses not-a-number, which fails every comparison; infinity needs the
    // second test.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return Refuse("cell size");
    // Each cell takes a flag byte of the record, so no grid has more cells
    // than the record has bytes; sizes are then safe in 64 bits.
    const uint64_t cells = uint64_t(width) * depth;
    // The second limit keeps every cell index within int32_t, the type the cell accessors take.
    if (cells > bytes || cells > uint64_t(std::numeric_limits<int32_t>::max()))
        return Refuse("more cells than the record holds");
    const uint32_t flags = Word(s, offsetof(ClGridStored, cellFlags));
    const uint32_t values = Word(s, offsetof(ClGridStored, cellValues));
    const uint32_t heights = Word(s, offsetof(ClGridStored, heights));
    const uint32_t further = Word(s, offsetof(ClGridStored, further));
    // Heights belong to corners, one more than the cells each way: a 4 by 3 grid stores 5 * 4 = 20
    // floats, 80 bytes. Even a grid without cells has corners, so this size is never 0.
    const uint64_t heightBytes = 4 * (uint64_t(width) + 1) * (uint64_t(depth) + 1);
    if (!Inside(flags, cells, bytes) || !Inside(values, 8 * cells, bytes) ||
        !Inside(heights, heightBytes, bytes) || further > bytes)
        return Refuse("an array leaves the record");

    // Allocated after the last check, so no refusal above has anything to free.
    ClGrid* grid = new (std::nothrow) ClGrid();
    if (grid == nullptr)
        return OB_ERROR_NO_MEMORY;
    grid->boxMin = Vector(s, offsetof(ClGridStored, boxMin));
    grid->boxMax = Vector(s, offsetof(ClGridStored, boxMax));
    grid->width = width;
    grid->depth = depth;
    grid->originX = Float(s, offsetof(ClGridStored, originX));
    grid->baseHeight = Float(s, offsetof(ClGridStored, baseHeight));
    grid->originZ = Float(s, offsetof(ClGridStored, originZ));
    grid->cellSize = cellSize;
    // Computed rather than trusted: a stored 0 would put every point in
    // cell 0.
    grid->inverseCellSize = 1.0f / cellSize;
    if (cells > 0) {
        // These point into the record's bytes and are not copies: the grid is usable only while
        // the record stays in place, and ClGridSetCellColour writes into the record itself.
        grid->cellFlags = base + flags;
        grid->cellValues = base + values;
    }
    grid->heights = base + heights;
    // Starts with one flag bit per cell. The grid must already exist, because the mask is taken
    // from the heap that holds it.
    if (ClGridSetFlagBits(grid, 1) < 0) {
        delete grid;
        return OB_ERROR_NO_MEMORY;
    }
    // Attached last, so a failure above never leaves the record pointing at a deleted or
    // half-filled grid.
    RsRecordSetNative(record, grid);
    return 0;
}

ClGrid* ClGridFromResource(RsRecord* record) {
    if (record == nullptr)
        return nullptr;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(record);
    // The native pointer is cast to ClGrid below, which holds only for a prepared record of this
    // kind.
    if (header[offsetof(RsRecord, kind)] != RS_RECORD_HEIGHTFIELD || !RsRecordIsPrepared(record))
        return nullptr;
    ClGrid* grid = static_cast<ClGrid*>(RsRecordGetNative(record));
    // A grid that already has one bit per cell keeps its mask and flags; any other width is
    // replaced by a zeroed one-bit mask. If that allocation fails the grid is still returned, and
    // its flags read as 0.
    if (grid != nullptr)
        ClGridSetFlagBits(grid, 1);
    return grid;
}

int32_t ClGridSetFlagBits(ClGrid* grid, uint32_t bits) {
    if (grid == nullptr)
        return OB_ERROR_MISSING;
    // The same width keeps the mask with its present flags, so this call does not serve to clear
    // them.
    if (bits == grid->flagBits)
        return 0;
    // The old mask and its fields go first, so each early return below leaves a consistent grid
    // without a mask. Old flags are not carried over to the new width.
    R0MemFree(grid->flagMask);
    grid->flagMask = nullptr;
    grid->flagBits = 0;
    const uint64_t words = MaskWords(grid, bits);
    if (bits == 0 || words == 0)
        return 0;
    // The word limit keeps the byte size within 32 bits: 0x3FFFFFFF * 4 = 0xFFFFFFFC.
    if (bits > 32 || words > 0x3FFFFFFFu)
        return OB_ERROR_NO_MEMORY;
    void* mask = R0MemAllocZeroedFromHeap(uint32_t(words * 4), R0MemGetBlockHeap(grid));
    if (mask == nullptr)
        return OB_ERROR_NO_MEMORY;
    grid->flagMask = static_cast<uint32_t*>(mask);
    grid->flagBits = uint8_t(bits);
    return 0;
}

uint32_t ClGridGetCellFlag(const ClGrid* grid, int32_t cell) {
    if (!OnGrid(grid, cell) || grid->flagMask == nullptr)
        return 0;
    // A cell's flags start flagBits apart and only the lowest is read: with 4 bits per cell, cell
    // 9 starts at bit 36, which is bit 4 of word 1.
    const uint64_t bit = uint64_t(cell) * grid->flagBits;
    return (grid->flagMask[bit / 32] >> (bit % 32)) & 1u;
}

void ClGridSetCellFlag(ClGrid* grid, int32_t cell, bool on) {
    if (!OnGrid(grid, cell) || grid->flagMask == nullptr)
        return;
    // Must use the same addressing as ClGridGetCellFlag. The cell's further bits and its
    // neighbours' bits are kept.
    const uint64_t bit = uint64_t(cell) * grid->flagBits;
    const uint32_t mask = 1u << (bit % 32);
    uint32_t& word = grid->flagMask[bit / 32];
    word = on ? word | mask : word & ~mask;
}

int32_t ClGridCellIndex(const ClGrid* grid, const MpVector3D& point) {
    if (grid == nullptr)
        return CL_GRID_NO_CELL;
    // With origin 10 and cell size 2, x = 15 gives 2.5 and so column 2.
    const float column = (point.x - grid->originX) * grid->inverseCellSize;
    const float row = (point.z - grid->originZ) * grid->inverseCellSize;
    // Truncation towards zero: anything above -1 and below the count lands
    // on a column (a point up to a cell left of the origin is in column 0).
    // Not-a-number fails both tests.
    if (!(column > -1.0f && column < float(grid->width)) ||
        !(row > -1.0f && row < float(grid->depth)))
        return CL_GRID_NO_CELL;
    const uint32_t j = uint32_t(int64_t(column));
    const uint32_t i = uint32_t(int64_t(row));
    // Above 2^24 the float form of a count can round up, so the exact bound is tested again on the
    // integers.
    if (j >= grid->width || i >= grid->depth)
        return CL_GRID_NO_CELL;
    // Cells run row by row: in a grid 10 wide, column 3 of row 2 is cell 23.
    return int32_t(j + i * grid->width);
}

float ClGridGetCornerHeight(const ClGrid* grid, uint32_t column, uint32_t row) {
    // The comparison is > and not >=, because column == width and row == depth name the corners on
    // the far edges.
    if (grid == nullptr || column > grid->width || row > grid->depth)
        return 0.0f;
    // A row of corners is width + 1 long, so a cell index does not fit here: in a grid 10 wide,
    // corner 3 of row 2 is entry 3 + 2 * 11 = 25.
    const size_t at = size_t(column) + size_t(row) * (size_t(grid->width) + 1);
    return ClReadLEFloat(grid->heights + 4 * at);
}

uint32_t ClGridGetCellValue(const ClGrid* grid, int32_t cell) {
    if (!OnGrid(grid, cell))
        return 0;
    // Each cell has 8 bytes, one 32-bit value per triangle; this reads that of the first triangle
    // the box walk hands out.
    return ClReadLE32(grid->cellValues + 8 * size_t(cell));
}

void ClGridSetCellColour(ClGrid* grid, int32_t cell, const float rgba[4]) {
    if (!OnGrid(grid, cell))
        return;
    // Replaces the first triangle's value only; the second, 4 bytes on, stays as it is.
    ClWriteLE32(grid->cellValues + 8 * size_t(cell), ClGridColourToValue(rgba));
}

bool ClGridGetValueAt(const ClGrid* grid, const MpVector3D& point, uint32_t* value) {
    const int32_t cell = ClGridCellIndex(grid, point);
    // The point's height plays no part in finding the cell. On false, the caller's value is left
    // untouched.
    if (cell < 0)
        return false;
    *value = ClGridGetCellValue(grid, cell);
    return true;
}

bool ClGridSetColourAt(ClGrid* grid, const MpVector3D& point, const float rgba[4]) {
    const int32_t cell = ClGridCellIndex(grid, point);
    if (cell < 0)
        return false;
    ClGridSetCellColour(grid, cell, rgba);
    return true;
}

void ClGridGetSphere(const ClGrid* grid, MpVector3D* outCentre, float* outRadius) {
    // The sphere is derived from the stored box, not from the heights. Unlike the cell accessors,
    // this needs a grid that is not null.
    const ClAxisBox box{grid->boxMin, grid->boxMax};
    R0Sphere sphere;
    ClBoxToSphere(&box, &sphere);
    *outCentre = sphere.centre;
    *outRadius = sphere.radius;
}

void ClGridGetBox(const ClGrid* grid, MpVector3D* outMin, MpVector3D* outMax) {
    *outMin = grid->boxMin;
    *outMax = grid->boxMax;
}

// ---- The box walk ----

namespace {

MpVector3D Corner(const ClGrid* grid, uint32_t j, uint32_t i) {
    // Stored heights are relative to baseHeight, and the result is in the grid's own space.
    return MpVector3D(grid->originX + float(j) * grid->cellSize,
                      grid->baseHeight + ClGridGetCornerHeight(grid, j, i),
                      grid->originZ + float(i) * grid->cellSize);
}

// The first cell of the walk along one axis (from min - origin) and the end
// (exclusive, from max - origin); false when the box misses the grid there.
bool Span(float low, float high, uint32_t count, const ClGrid* grid, uint32_t* first,
          uint32_t* end) {
    // With size 2 and 10 cells, low 3 and high 7 give first 1 and end 3 + 1 = 4, so cells 1 to 3
    // are walked.
    const float size = grid->cellSize;
    // A box that merely touches the grid's outer edge counts as a miss.
    if (low >= size * float(count) || high <= 0.0f)
        return false;
    *first = low <= 0.0f ? 0 : uint32_t(low * grid->inverseCellSize);
    *end = high >= size * float(count - 1) ? count : uint32_t(high * grid->inverseCellSize) + 1;
    // The callers index the cell arrays up to this end, so rounding in the product must not carry
    // it past the last cell.
    if (*end > count)
        *end = count;
    return *first < *end;
}

bool Finite(const MpVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void ClGridWalkBox(const ClGrid* grid, const ClAxisBox& box, ClGridTriangleFn fn, void* context) {
    // A not-a-number bound would fail each comparison in Span and reach its conversion to an
    // unsigned integer, which is undefined.
    if (grid == nullptr || fn == nullptr || grid->width == 0 || grid->depth == 0 ||
        !Finite(box.min) || !Finite(box.max))
        return;
    uint32_t j0, j1, i0, i1;
    // Cells are chosen by x and z alone. The box's height is not tested, so the callback may get
    // triangles far above or below the box.
    if (!Span(box.min.x - grid->originX, box.max.x - grid->originX, grid->width, grid, &j0, &j1) ||
        !Span(box.min.z - grid->originZ, box.max.z - grid->originZ, grid->depth, grid, &i0, &i1))
        return;
    // One triangle is reused for all calls, so a callback must copy what it wants to keep.
    ClTriangle triangle;
    for (uint32_t i = i0; i < i1; ++i) {
        for (uint32_t j = j0; j < j1; ++j) {
            const size_t cell = size_t(j) + size_t(i) * grid->width;
            const MpVector3D a = Corner(grid, j, i), b = Corner(grid, j + 1, i);
            const MpVector3D c = Corner(grid, j, i + 1), d = Corner(grid, j + 1, i + 1);
            const uint32_t first = ClReadLE32(grid->cellValues + 8 * cell);
            const uint32_t second = ClReadLE32(grid->cellValues + 8 * cell + 4);
            // The lowest flag bit picks the split: set cuts the cell along a-d, clear along b-c.
            // The corner orders give all four possible triangles the same winding; swapping two
            // corners would turn one over.
            if (grid->cellFlags[cell] & 1) {
                ClTriangleInit(&triangle, &a, &d, &b);
                fn(grid, &triangle, first, context);
                ClTriangleInit(&triangle, &a, &c, &d);
            } else {
                ClTriangleInit(&triangle, &a, &c, &b);
                fn(grid, &triangle, first, context);
                ClTriangleInit(&triangle, &b, &c, &d);
            }
            fn(grid, &triangle, second, context);
        }
    }
}

// ---- Debug drawing ----

namespace {

MpVector3D Placed(const R0Matrix* matrix, const MpVector3D& p) {
    // Without a matrix the grid is drawn in its own coordinates.
    if (matrix == nullptr)
        return p;
    MpVector3D out;
    R0MatrixTransformPoint(matrix, &p, &out);
    return out;
}

void Line(const R0Matrix* matrix, const MpVector3D& a, const MpVector3D& b) {
    const MpVector3D pa = Placed(matrix, a), pb = Placed(matrix, b);
    R0DebugDrawLine(&pa, &pb);
}

void Filled(const R0Matrix* matrix, const MpVector3D& a, const MpVector3D& b, const MpVector3D& c,
            uint32_t value, float alpha) {
    float rgba[4];
    ClGridValueToColour(value, rgba);
    // The caller's alpha replaces whatever the value gave.
    rgba[3] = alpha;
    R0DebugSetColor(rgba);
    const MpVector3D pa = Placed(matrix, a), pb = Placed(matrix, b), pc = Placed(matrix, c);
    R0DebugDrawTriangle(&pa, &pb, &pc, R0_DEBUG_FILLED);
}

} // namespace

void ClGridDebugDraw(const ClGrid* grid, const R0Matrix* matrix, uint32_t flags) {
    if (grid == nullptr)
        return;
    float saved[4];
    // The colour in force on entry is the colour of the cell edges, and it is put back at the end.
    R0DebugGetColor(saved);
    for (uint32_t i = 0; i < grid->depth; ++i) {
        for (uint32_t j = 0; j < grid->width; ++j) {
            const size_t cell = size_t(j) + size_t(i) * grid->width;
            const MpVector3D a = Corner(grid, j, i), b = Corner(grid, j + 1, i);
            const MpVector3D c = Corner(grid, j, i + 1), d = Corner(grid, j + 1, i + 1);
            const uint32_t first = ClReadLE32(grid->cellValues + 8 * cell);
            const uint32_t second = ClReadLE32(grid->cellValues + 8 * cell + 4);
            const bool diagonal = (grid->cellFlags[cell] & 1) != 0;
            if (flags & R0_DEBUG_OUTLINE) {
                // Needed for each cell, since the previous one left its diagonal or fill colour
                // set.
                R0DebugSetColor(saved);
                Line(matrix, a, b);
                Line(matrix, a, c);
                // A cell draws its two near edges; its far ones are the near edges of the next
                // cells, so only the last column and row draw them and no edge is drawn twice.
                if (j + 1 == grid->width)
                    Line(matrix, b, d);
                if (i + 1 == grid->depth)
                    Line(matrix, c, d);
                // The diagonal takes the first triangle's colour, made opaque.
                float rgba[4];
                ClGridValueToColour(first, rgba);
                rgba[3] = 1.0f;
                R0DebugSetColor(rgba);
                if (diagonal)
                    Line(matrix, a, d);
                else
                    Line(matrix, b, c);
            }
            // Independent of the outline: with both flags set, both are drawn. The splits must
            // match those of ClGridWalkBox, or the picture would differ from the triangles tested.
            if (flags & R0_DEBUG_FILLED) {
                if (diagonal) {
                    Filled(matrix, a, d, b, first, 0.8f);
                    Filled(matrix, a, c, d, second, 0.9f);
                } else {
                    Filled(matrix, a, c, b, first, 0.8f);
                    Filled(matrix, b, c, d, second, 0.9f);
                }
            }
        }
    }
    R0DebugSetColor(saved);
}
