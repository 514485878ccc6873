// Collision shapes: analytic volumes (sphere, axis-aligned box, plane) that
// describe an object's collision volume in closed form, and the holder
// MpShape that owns one of them.
//
// Every shape keeps its defining points twice: the local copy, set when the
// shape is made, and the current (world) one, which Transform recomputes
// from the local points under a new matrix (points are row vectors, p x M).
//
// The tests classify another shape against the one they are called on and
// answer the MP_SHAPE_* results below. Intersect dispatches on the other
// shape's type; a test a class does not offer answers MP_SHAPE_OUTSIDE.
// Tests that need the other shape's data (a sphere's centre, a box's
// corners) answer MP_SHAPE_OUTSIDE when the other is not of that class.
#pragma once

#include "engine/util/r0_math.h"

#include <cstdint>

// Geometry types (GetGeometryType).
enum : int32_t {
    MP_GEOMETRY_PLANE = 0,
    MP_GEOMETRY_POLYGON = 2,  // no class of its own: its points through GetPoints
    MP_GEOMETRY_TRIANGLE = 3, // no class of its own: its points through GetPoints
    MP_GEOMETRY_BOX = 4,
    MP_GEOMETRY_SPHERE = 5,
    MP_GEOMETRY_GENERIC = 99,
};

// Results of the tests, seen from the shape the test is called on.
enum : int32_t {
    MP_SHAPE_INSIDE = 1,          // wholly inside (box, sphere) or in front (plane)
    MP_SHAPE_OUTSIDE = -1,        // wholly outside or behind; a test not offered
    MP_SHAPE_ON_SURFACE = 0,      // on the surface or in the plane
    MP_SHAPE_MOSTLY_INSIDE = 2,   // on both sides, mostly inside or in front
    MP_SHAPE_MOSTLY_OUTSIDE = -2, // on both sides, mostly outside or behind
    MP_SHAPE_SPLIT = 3,           // on both sides in equal parts; a sphere centred in a plane
    MP_SHAPE_INTERSECTS = -3,
    MP_SHAPE_NO_CORNER_INSIDE = -4, // two boxes overlap, no corner of the other inside
};

// Tolerance of the containment tests (on squared distances for spheres).
constexpr float MP_SHAPE_EPSILON = 0.00001f;

// The generic geometry: contains nothing and intersects nothing.
class MpGeometry {
  public:
    virtual ~MpGeometry() = default;
    virtual int32_t GetGeometryType() const { return MP_GEOMETRY_GENERIC; }
    // By other's type: plane IntersectPlane, polygon IntersectPolygon,
    // triangle IntersectTriangle, box IntersectBox, sphere IntersectSphere;
    // any other type MP_SHAPE_OUTSIDE.
    virtual int32_t Intersect(const MpGeometry& other) const;
    virtual int32_t ContainsPoint(const MpVector3D& point) const;
    virtual int32_t IntersectPlane(const MpGeometry& other) const;
    virtual int32_t IntersectTriangle(const MpGeometry& other) const;
    virtual int32_t IntersectPolygon(const MpGeometry& other) const;
    virtual int32_t IntersectBox(const MpGeometry& other) const;
    virtual int32_t IntersectSphere(const MpGeometry& other) const;
    // Mode 1 and 2 draw the shape through the debug drawing, when the class
    // draws; 0.
    virtual int32_t DebugDraw(int32_t mode) const;
    // Re-places the current points from the local ones under the matrix; 0.
    virtual int32_t Transform(const R0Matrix& matrix);
    // The points of a triangle or polygon geometry (null and 0 for the
    // classes here); the triangle and polygon tests read them.
    virtual const MpVector3D* GetPoints(uint32_t* count) const;
};

class MpSphere : public MpGeometry {
  public:
    int32_t GetGeometryType() const override { return MP_GEOMETRY_SPHERE; }
    // With d2 the squared distance from the centre and r2 the squared
    // radius: 1 when d2 < r2 - 0.00001, -1 when d2 > r2 + 0.00001, else 0.
    int32_t ContainsPoint(const MpVector3D& point) const override;
    // The three points classified: all outside -1, all inside 1, all on the
    // surface 0; else 2 when more lie inside than outside, otherwise -2.
    int32_t IntersectTriangle(const MpGeometry& other) const override;
    // -3 when the centres lie closer than the sum of the radii, else -1.
    int32_t IntersectSphere(const MpGeometry& other) const override;
    // The box's eight corners counted when inside or on the surface: all
    // eight 1, some 2, none 3.
    int32_t IntersectBox(const MpGeometry& other) const override;
    // Mode 1 the debug sphere with flags 0, mode 2 with flags 1.
    int32_t DebugDraw(int32_t mode) const override;
    // The centre is the local centre placed by the matrix; the radius stays.
    int32_t Transform(const R0Matrix& matrix) override;
    // Sets the centre, the local centre and the radius.
    void Set(const MpVector3D& centreAt, float radiusOf);

    MpVector3D centre;
    float radius = 0;
    MpVector3D localCentre;
};

class MpPlane;

class MpBox : public MpGeometry {
  public:
    int32_t GetGeometryType() const override { return MP_GEOMETRY_BOX; }
    // The six face planes each asked Intersect (other), in plane order: the
    // first -1 gives -1, six answers of 1 give 1, anything else -3.
    int32_t Intersect(const MpGeometry& other) const override;
    // 1 when min <= point <= max on all three axes, else -1 (never 0).
    int32_t ContainsPoint(const MpVector3D& point) const override;
    // -1 when the boxes are apart on an axis (touching overlaps); else the
    // other's eight corners: all inside 1, none -4, some -3.
    int32_t IntersectBox(const MpGeometry& other) const override;
    // Mode 1 the debug box with flags 0; mode 2 its twelve edges as lines.
    int32_t DebugDraw(int32_t mode) const override;
    // min and max are the local corners placed by the matrix, as points:
    // they are not put back in order, so a turned axis can leave min above
    // max.
    int32_t Transform(const R0Matrix& matrix) override;
    // Sets the corners and the local corners.
    void Set(const MpVector3D& minCorner, const MpVector3D& maxCorner);
    // 0 (min x, min y, min z), 1 (min, min, max), 2 (min, max, max),
    // 3 (min, max, min), 4 (max, min, min), 5 (max, min, max),
    // 6 (max, max, max), 7 (max, max, min).
    void GetCorners(MpVector3D out[8]) const;
    // The six planes facing into the box: -x with d = max.x, +x with
    // d = -min.x, then -y, +y, -z, +z alike. A point inside the box lies in
    // front of all six. Each plane's local copy is set to the same plane.
    void GetFacePlanes(MpPlane out[6]) const;

    MpVector3D min;
    MpVector3D max;
    MpVector3D localMin;
    MpVector3D localMax;
};

// The points p with dot(normal, p) + offset = 0; made all zero.
class MpPlane : public MpGeometry {
  public:
    int32_t GetGeometryType() const override { return MP_GEOMETRY_PLANE; }
    // s = dot(point, normal) + offset: |s| < 0.00001 gives 0, s > 0 gives
    // 1, else -1.
    int32_t ContainsPoint(const MpVector3D& point) const override;
    // Another plane: when the normals are parallel (|dot| of the unit
    // normals at least 1 - 0.00001) a point of the other plane classified
    // with ContainsPoint (1, -1 or 0); otherwise -3.
    int32_t IntersectPlane(const MpGeometry& other) const override;
    // With F points in front, B behind and Z in the plane out of n: Z = n
    // gives 0, F = 0 -1, B = 0 1, B < F 2, F < B -2, otherwise 3.
    int32_t IntersectTriangle(const MpGeometry& other) const override;
    int32_t IntersectPolygon(const MpGeometry& other) const override;
    // The eight corners counted the same way, with no all-in-plane case.
    int32_t IntersectBox(const MpGeometry& other) const override;
    // A centre in the plane 3; else with dist the centre's distance: in
    // front 2 when the radius reaches the plane, else 1; behind -2, else -1.
    int32_t IntersectSphere(const MpGeometry& other) const override;
    // The normal is the local normal turned by the matrix (no translation),
    // the offset that of the local point placed by the matrix.
    int32_t Transform(const R0Matrix& matrix) override;

    MpVector3D normal;
    float offset = 0;
    MpVector3D localNormal;
    MpVector3D localPoint;
};

// Holds one geometry, deleting it on release when it owns it.
class MpShape {
  public:
    MpShape() = default;
    // Empty, then a copy of the other's geometry (CopyGeometry).
    MpShape(const MpShape& other);
    // Assign.
    MpShape& operator=(const MpShape& other);
    virtual ~MpShape();

    // The geometry's type, MP_GEOMETRY_GENERIC when empty.
    int32_t GetType() const;
    // Holds the geometry (owned when owning is not 0 and a geometry is
    // given). A different geometry held before is released first.
    void Set(MpGeometry* shape, uint32_t owning);
    // Deletes the geometry when owned; then empty and not owning.
    void Release();
    // Each holds a new geometry of the current heap, owned: a generic one, a
    // copy of the sphere or box, or a zeroed sphere or box. The geometry
    // held before is released (after the copy is made, so the argument may
    // be it). The new geometry, or null (and the holder empty) without
    // memory.
    MpGeometry* MakeGeneric();
    MpSphere* MakeSphere(const MpSphere& sphere);
    MpBox* MakeBox(const MpBox& box);
    MpSphere* MakeEmptySphere();
    MpBox* MakeEmptyBox();
    // A copy by the geometry's type: a box MakeBox, a sphere MakeSphere,
    // anything else MakeGeneric.
    MpGeometry* CopyGeometry(const MpGeometry& shape);
    // CopyGeometry of the other's geometry; an empty other (or this holder
    // itself) leaves this holder as it is.
    void Assign(const MpShape& other);

    uint32_t owns = 0; // 1: the holder deletes the geometry
    MpGeometry* geometry = nullptr;

  private:
    template <typename T> T* Hold(T* made);
};
