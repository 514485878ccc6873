// Spheres and oriented boxes against single triangles, static and swept.
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_intersect_local.h"
#include "engine/scene/cl_narrow.h"

#include <cmath>

using cl::Dot;

namespace {

void SetCount(ClContactResults* results, uint8_t count) {
    if (results != nullptr)
        results->count = count;
}

// Contact 0 of the array, or null when no details are wanted; the tests below decide yes or no
// without it.
ClContact* Slots(ClContactResults* results) {
    return results != nullptr && results->resultFlags != 0 ? results->contacts : nullptr;
}

// Rows 0 to 2 are the box's axes; row 3, used by the box sweep, is its position.
MpVector3D Row(const R0Matrix* m, int row) {
    return MpVector3D(m->m[row][0], m->m[row][1], m->m[row][2]);
}

// The unit vector from `from` towards `to`, or the fallback when they meet.
MpVector3D Towards(const MpVector3D& from, const MpVector3D& to, const MpVector3D& fallback) {
    MpVector3D n;
    if (!cl::Normalized(to - from, &n))
        n = fallback;
    return n;
}

} // namespace

// --- Static sphere tests ---------------------------------------------------------

float ClTriangleClosestEdgePoint(const ClTriangle* triangle, const MpVector3D* p, MpVector3D* out,
                                 int32_t* edge, int32_t* inside) {
    float best = 0.0f;
    MpVector3D bestPoint;
    int32_t bestEdge = -1;
    int32_t bestInside = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const MpVector3D& from = triangle->corners[k];
        const MpVector3D& to = triangle->corners[(k + 1) % 3];
        const MpVector3D along = to - from;
        const float lengthSquared = cl::LengthSquared(along);
        // The parameter along the edge, 0 at its start and 1 at its end. For the edge (0, 0, 0) to
        // (4, 0, 0) and p = (1, 3, 0) it is 4 / 16 = 0.25, so the point is (1, 0, 0) at squared
        // distance 9. An edge of no length yields its start.
        float t = lengthSquared > 0.0f ? Dot(*p - from, along) / lengthSquared : 0.0f;
        int32_t within = 1;
        // Written as negated comparisons so that a t that is not a number also ends at the start
        // corner. Exactly 0 or 1 counts as a corner, not as inside.
        if (!(t > 0.0f)) {
            t = 0.0f;
            within = 0;
        } else if (!(t < 1.0f)) {
            t = 1.0f;
            within = 0;
        }
        const MpVector3D point = from + along * t;
        const float squared = cl::LengthSquared(*p - point);
        if (bestEdge < 0 || squared < best) {
            best = squared;
            bestPoint = point;
            bestEdge = k;
            bestInside = within;
        }
    }
    if (out != nullptr)
        *out = bestPoint;
    if (edge != nullptr)
        *edge = bestEdge;
    if (inside != nullptr)
        *inside = bestInside;
    return best;
}

bool ClSphereTouchesTriangle(const ClTriangle* triangle, const R0Sphere* sphere,
                             MpVector3D* nearest) {
    if (ClTriangleIsDegenerate(triangle))
        return false;
    const float s = cl::SignedDistance(triangle->plane, sphere->centre);
    // Rejects a plane farther away than the radius on either side, so the test is two-sided: a
    // centre behind the face can touch too.
    if (sphere->radius < s || sphere->radius < -s)
        return false;
    const MpVector3D projected = sphere->centre - triangle->plane.normal * s;
    // The foot of the perpendicular is the nearest triangle point when it lies within the edges.
    // Otherwise the nearest point is on an edge, measured from the centre itself so that the
    // height above the plane is included.
    if (ClPointInTriangle(triangle, &projected)) {
        *nearest = projected;
        return true;
    }
    MpVector3D onEdge;
    const float squared =
        ClTriangleClosestEdgePoint(triangle, &sphere->centre, &onEdge, nullptr, nullptr);
    if (squared > sphere->radius * sphere->radius)
        return false;
    *nearest = onEdge;
    return true;
}

bool ClSphereTriangle(const ClTriangle* triangle, const R0Sphere* sphere, MpVector3D* point,
                      MpVector3D* normal, float* depth) {
    MpVector3D nearest;
    if (!ClSphereTouchesTriangle(triangle, sphere, &nearest))
        return false;
    // For a centre behind the face this vector, and so the normal, points to the back; the face
    // normal is used only when the two points meet.
    const MpVector3D w = sphere->centre - nearest;
    *point = nearest;
    *depth = sphere->radius - cl::Length(w);
    // A centre on the triangle: the face's own normal.
    *normal = Towards(nearest, sphere->centre, triangle->plane.normal);
    return true;
}

bool ClSpherePlane(const ClPlane* plane, const R0Sphere* sphere, MpVector3D* point,
                   MpVector3D* normal, float* depth) {
    // One-sided, unlike the triangle test: a centre behind the plane is still in contact, and with
    // radius 1 and a centre 5 behind the depth is 6. The point reported is the sphere's deepest
    // one, which lies on the plane only at depth 0.
    const float d = sphere->radius - cl::SignedDistance(*plane, sphere->centre);
    if (d < 0.0f)
        return false;
    *depth = d;
    *normal = plane->normal;
    *point = sphere->centre - plane->normal * sphere->radius;
    return true;
}

// --- Swept sphere ----------------------------------------------------------------

namespace {

// Which part of the triangle is met. Embedded means the sphere touches it before moving, and is
// exempt from the final checks on distance and direction.
enum class SweepCase { Embedded, Face, Edge, Corner };

// The edge case: the sphere meets the line of the edge from..to. The point
// of the sphere nearest that line (in the plane of the edge and the
// direction), the leading point, moves along the sweep onto the line; the
// contact normal runs from it to the centre, as it does at contact.
bool SweepAgainstEdge(const MpVector3D& from, const MpVector3D& to, const R0Sphere& start,
                      const ClRay& ray, MpVector3D* leadingPoint, float* distance) {
    const MpVector3D edge = to - from;
    ClPlane side;
    const MpVector3D sideNormal = edge.Cross(ray.direction);
    if (!cl::Normalized(sideNormal, &side.normal))
        return false; // moving along the edge: it is never met side on
    side.offset = -Dot(side.normal, from);
    // The side plane holds both the edge and the direction, so the centre keeps this distance from
    // it for the whole sweep; if it exceeds the radius, the line is never reached.
    const float off = cl::SignedDistance(side, start.centre);
    if (std::fabs(off) > start.radius)
        return false;
    // From here on the work is in the side plane, which cuts the sphere in a circle around the
    // projected centre: radius 5 and distance 3 leave a circle of radius 4.
    const MpVector3D projected = start.centre - side.normal * off;
    ClRay line;
    ClRayInit(&line, &from, &to);
    MpVector3D onLine;
    ClRayProjectPoint(&line, &projected, &onLine);
    ClRay towardsCentre;
    ClRayInit(&towardsCentre, &onLine, &projected);
    float t = 0.0f;
    if (!ClRaySphere(&towardsCentre, &start, &t))
        return false;
    MpVector3D leading;
    ClRayPoint(&towardsCentre, t, &leading);
    ClPlane across;
    // This product is the part of the direction perpendicular to the edge, scaled by the edge's
    // squared length. The plane thus holds the edge and faces along the sweep, and the leading
    // point, which stays in the side plane, crosses it exactly on the edge's line.
    const MpVector3D acrossNormal = edge.Cross(ray.direction.Cross(edge));
    if (!cl::Normalized(acrossNormal, &across.normal))
        return false;
    across.offset = -Dot(across.normal, from);
    ClRay moving;
    // The leading point moves rigidly with the sphere, so the distance it travels is also the
    // centre's.
    ClRayInitDelta(&moving, &leading, &ray.delta);
    float travelled = 0.0f;
    if (!ClRayPlane(&moving, &across, &travelled, true, false))
        return false;
    *leadingPoint = leading;
    *distance = travelled;
    return true;
}

} // namespace

bool ClSweepSphereTriangle(const ClTriangle* triangle, float radius, const ClRay* centreRay,
                           MpVector3D* centreAtContact, MpVector3D* normal, float* distance) {
    if (ClTriangleIsDegenerate(triangle))
        return false;
    const ClRay& ray = *centreRay;
    const MpVector3D& faceNormal = triangle->plane.normal;
    // Only a centre strictly in front of the face can collide; one on the plane or behind it
    // passes through.
    if (!(cl::SignedDistance(triangle->plane, ray.start) > 0.0f))
        return false;
    ClRay lowest;
    // The sphere's point deepest along the face normal is the first to reach the plane, so its
    // crossing decides which part of the triangle to test.
    const MpVector3D low = ray.start - faceNormal * radius;
    ClRayInitDelta(&lowest, &low, &ray.delta);
    float t = 0.0f;
    if (!ClRayPlane(&lowest, &triangle->plane, &t, false, false))
        return false;

    const R0Sphere start{ray.start, radius};
    SweepCase found;
    MpVector3D contactNormal;
    float at = 0.0f;
    MpVector3D nearest;
    MpVector3D crossing;
    ClRayPoint(&lowest, t, &crossing);
    if (ClSphereTouchesTriangle(triangle, &start, &nearest)) {
        found = SweepCase::Embedded;
        contactNormal = Towards(nearest, ray.start, faceNormal);
        // Zero or negative: radius 2 with the nearest point 1.5 away gives -0.5, and the centre at
        // contact is then put half a unit back along the ray.
        at = cl::Length(ray.start - nearest) - radius;
    } else if (ClPointInTriangle(triangle, &crossing)) {
        found = SweepCase::Face;
        contactNormal = faceNormal;
        at = t;
    } else {
        MpVector3D q;
        int32_t edge = 0, inside = 0;
        ClTriangleClosestEdgePoint(triangle, &crossing, &q, &edge, &inside);
        // The crossing missed the triangle, so the edge or corner nearest to it is tried, and only
        // that one. A nearest point strictly between two corners means the edge.
        if (inside) {
            found = SweepCase::Edge;
            MpVector3D leading;
            if (!SweepAgainstEdge(triangle->corners[edge], triangle->corners[(edge + 1) % 3], start,
                                  ray, &leading, &at))
                return false;
            contactNormal = Towards(leading, ray.start, faceNormal);
            // A contact normal leaning to the back of the face is no contact with its front.
            if (Dot(contactNormal, faceNormal) < 0.0f)
                return false;
        } else {
            found = SweepCase::Corner;
            // The corner is moved backwards towards the resting sphere, which covers the same
            // distance as the sphere moving to the corner. With centre (0, 0, 0), radius 1, a
            // sweep along x and the corner at (5, 0, 0), it hits (1, 0, 0) after 4, and the normal
            // from there to the start centre is the one at contact.
            ClRay back;
            const MpVector3D reverse = cl::Negated(ray.delta);
            ClRayInitDelta(&back, &q, &reverse);
            if (!ClRaySphere(&back, &start, &at))
                return false;
            // The corner lies behind the centre as seen along the sweep, so the sphere is moving
            // away from it.
            if (Dot(ray.delta, ray.start - q) > 0.0f)
                return false;
            MpVector3D hit;
            ClRayPoint(&back, at, &hit);
            contactNormal = Towards(hit, ray.start, faceNormal);
        }
    }
    if (at < -radius)
        return false;
    // A sphere that was clear at the start must arrive within the ray's length and be moving
    // against the normal. An embedded one is reported even when it is already moving out.
    if (found != SweepCase::Embedded &&
        (at > ray.length || Dot(ray.direction, contactNormal) >= 0.0f))
        return false;
    ClRayPoint(&ray, at, centreAtContact);
    *normal = contactNormal;
    *distance = at;
    return true;
}

// --- Boxes against triangles -----------------------------------------------------

void ClTriangleProject(const ClTriangle* triangle, const MpVector3D* axis, float* min, float* max) {
    // The axis need not be a unit vector: the range scales with its length, as does the one from
    // ClBoxProject, so the two may be compared when both used the same axis.
    float lo = Dot(triangle->corners[0], *axis);
    float hi = lo;
    for (int k = 1; k < 3; ++k) {
        const float v = Dot(triangle->corners[k], *axis);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    *min = lo;
    *max = hi;
}

void ClBoxProject(const ClOrientedBox* box, const MpVector3D* axis, float* min, float* max) {
    MpVector3D centre;
    ClBoxCentre(box, &centre);
    const MpVector3D half = (box->max - box->min) * 0.5f;
    float reach = 0.0f;
    // Each axis adds its half extent times its share along the tested axis, which gives the reach
    // of the farthest corner without visiting all eight.
    for (int i = 0; i < 3; ++i)
        reach += cl::Component(half, i) * std::fabs(Dot(Row(box->matrix, i), *axis));
    const float middle = Dot(centre, *axis);
    *min = middle - reach;
    *max = middle + reach;
}

bool ClSweepInterval(float boxMin, float boxMax, float triangleMin, float triangleMax, float speed,
                     float* entry, float* exit) {
    // The box lies below and must move up. Box 0 to 1, triangle 3 to 4 and speed 0.5 give entry (3
    // - 1) / 0.5 = 4 and exit (4 - 0) / 0.5 = 8. The caller must still compare entry with exit, as
    // each axis only narrows them.
    if (boxMax < triangleMin) {
        if (!(speed > 0.0f))
            return false;
        const float in = (triangleMin - boxMax) / speed;
        const float out = (triangleMax - boxMin) / speed;
        *entry = in > *entry ? in : *entry;
        *exit = out < *exit ? out : *exit;
        return true;
    }
    // The mirrored case: differences and speed are both negative, so the times come out positive.
    // Box 5 to 6, triangle 3 to 4 and speed -1 give entry 1 and exit 3.
    if (boxMin > triangleMax) {
        if (!(speed < 0.0f))
            return false;
        const float in = (triangleMax - boxMin) / speed;
        const float out = (triangleMin - boxMax) / speed;
        *entry = in > *entry ? in : *entry;
        *exit = out < *exit ? out : *exit;
        return true;
    }
    // Overlapping already: only the time of leaving can narrow.
    if (speed > 0.0f) {
        const float out = (triangleMax - boxMin) / speed;
        *exit = out < *exit ? out : *exit;
    } else if (speed < 0.0f) {
        const float out = (triangleMin - boxMax) / speed;
        *exit = out < *exit ? out : *exit;
    }
    return true;
}

namespace {

// The thirteen axes of the box-triangle test in their order; cross products
// too short to give a direction come back as false.
bool TriangleAxis(const ClTriangle* triangle, const MpVector3D boxAxes[3], int index,
                  MpVector3D* axis) {
    if (index == 0) {
        *axis = triangle->plane.normal;
        return true;
    }
    if (index <= 3) {
        *axis = boxAxes[index - 1];
        return true;
    }
    const MpVector3D* p = triangle->corners;
    // The third edge runs from P1 to P2 and the second from P0 to P2, unlike the order of the
    // triangle's edge planes. An axis separates equally well in either direction, so the sign does
    // not matter. Index 9 takes edge 1 and box axis 2.
    const MpVector3D edges[3] = {p[1] - p[0], p[2] - p[0], p[2] - p[1]};
    *axis = edges[(index - 4) / 3].Cross(boxAxes[(index - 4) % 3]);
    return cl::Length(*axis) > CL_EPSILON;
}

constexpr int kTriangleAxes = 13;

// Planes here satisfy dot(normal, x) + offset = 0, so each corner projects onto the face normal at
// -offset.
void TriangleRange(const ClTriangle* triangle, int index, const MpVector3D& axis, float* min,
                   float* max) {
    if (index == 0) {
        // The triangle lies in its plane: one value.
        *min = *max = -triangle->plane.offset;
        return;
    }
    ClTriangleProject(triangle, &axis, min, max);
}

} // namespace

bool ClBoxTriangle(const ClTriangle* triangle, const ClOrientedBox* box,
                   ClContactResults* results) {
    SetCount(results, 0);
    if (ClTriangleIsDegenerate(triangle))
        return false;
    const MpVector3D boxAxes[3] = {Row(box->matrix, 0), Row(box->matrix, 1), Row(box->matrix, 2)};
    for (int i = 0; i < kTriangleAxes; ++i) {
        MpVector3D axis;
        if (!TriangleAxis(triangle, boxAxes, i, &axis))
            continue;
        float boxMin, boxMax, triMin, triMax;
        ClBoxProject(box, &axis, &boxMin, &boxMax);
        TriangleRange(triangle, i, axis, &triMin, &triMax);
        // Strict comparisons: a box that only touches the triangle overlaps it.
        if (boxMax < triMin || boxMin > triMax)
            return false;
    }
    // The contacts' own answer is ignored: the separating axes have already decided, and this call
    // only sets the count and details.
    ClBoxTriangleContacts(triangle, box, results);
    return true;
}

bool ClSweepBoxTriangle(const ClTriangle* triangle, const ClOrientedBox* box,
                        const MpVector3D* displacement, ClContactResults* results) {
    const float length = cl::Length(*displacement);
    // Must come before the division by length below; it hands the whole job, count included, to
    // the static test.
    if (length < CL_EPSILON)
        return ClBoxTriangle(triangle, box, results);
    SetCount(results, 0);
    if (ClTriangleIsDegenerate(triangle))
        return false;
    const MpVector3D direction = *displacement * (1.0f / length);
    const MpVector3D boxAxes[3] = {Row(box->matrix, 0), Row(box->matrix, 1), Row(box->matrix, 2)};
    // Starting entry at 0 makes a box that overlaps from the outset report distance 0. The large
    // exit stands for no limit until an axis with motion along it lowers it.
    float entry = 0.0f;
    float exit = 100000000.0f;
    for (int i = 0; i < kTriangleAxes; ++i) {
        MpVector3D axis;
        if (!TriangleAxis(triangle, boxAxes, i, &axis))
            continue;
        float boxMin, boxMax, triMin, triMax;
        ClBoxProject(box, &axis, &boxMin, &boxMax);
        TriangleRange(triangle, i, axis, &triMin, &triMax);
        // The axis is not normalised, but the gap and the speed both carry its length, which
        // cancels, so entry and exit are plain distances along the sweep.
        if (!ClSweepInterval(boxMin, boxMax, triMin, triMax, Dot(axis, direction), &entry, &exit))
            return false;
        // Either the box arrives after the sweep has ended, or it has left on one axis before
        // arriving on another.
        if (entry > length || entry > exit)
            return false;
    }
    SetCount(results, 1);
    if (ClContact* contact = Slots(results)) {
        ClTriangleCentroid(triangle, &contact->point);
        contact->distance = entry;
        contact->normal = triangle->plane.normal;
        // The matrix position, not the box's midpoint, which differs when the local corners are
        // not centred on the origin.
        contact->positionAtContact = Row(box->matrix, 3) + direction * entry;
    }
    return true;
}

// Measures against the triangle's plane alone, so a corner beyond the edges is reported as well;
// ClBoxTriangle establishes the overlap before calling it.
bool ClBoxTriangleContacts(const ClTriangle* triangle, const ClOrientedBox* box,
                           ClContactResults* results) {
    SetCount(results, 0);
    if (ClTriangleIsDegenerate(triangle))
        return false;
    enum { RIGHT = 0, UP = 1, AT = 2 };
    const MpVector3D& n = triangle->plane.normal;
    const MpVector3D extent = box->max - box->min;
    MpVector3D axes[3];
    float p[3];
    for (int k = 0; k < 3; ++k) {
        axes[k] = Row(box->matrix, k);
        // How much height above the plane a full step along this box edge gains or loses.
        p[k] = std::fabs(cl::Component(extent, k) * Dot(n, axes[k]));
    }
    MpVector3D centre;
    ClBoxCentre(box, &centre);
    // The depth of the deepest corner: half the summed heights less the centre's height. An
    // upright cube of side 2 over a plane facing up, its centre 0.75 above it, has p = (0, 2, 0)
    // and depth 1 - 0.75 = 0.25.
    const float depth =
        (p[RIGHT] + p[UP] + p[AT]) * 0.5f - cl::SignedDistance(triangle->plane, centre);
    if (depth < -CL_EPSILON)
        return false;
    int room = results != nullptr ? results->capacity : 1;
    room = room < 1 ? 1 : room > 3 ? 3 : room;

    // The corner deepest behind the plane, and which way each axis leads
    // from it to the box's other end.
    MpVector3D corner = centre;
    float towardsOther[3];
    for (int k = 0; k < 3; ++k) {
        // An axis leaning along the normal is followed backwards, any other forwards, so each step
        // goes deeper or stays level.
        const float sign = Dot(n, axes[k]) > 0.0f ? -1.0f : 1.0f;
        corner = corner + axes[k] * (sign * cl::Component(extent, k) * 0.5f);
        towardsOther[k] = -sign;
    }
    MpVector3D points[3];
    float depths[3];
    int count = 0;
    points[count] = corner;
    depths[count++] = depth;

    // The flattest edge loses the least depth, so its far end is the next deepest corner; the
    // second flattest gives the third. The cube above has p = (0, 2, 0), takes right and then at,
    // and so reports three bottom corners, each at depth 0.25.
    const int first = (p[UP] <= p[RIGHT] && p[UP] <= p[AT]) ? UP : (p[RIGHT] <= p[AT] ? RIGHT : AT);
    int second;
    if (first == UP)
        second = p[AT] <= p[RIGHT] ? AT : RIGHT;
    else if (first == RIGHT)
        second = p[UP] < p[AT] ? UP : AT;
    else
        second = p[UP] <= p[RIGHT] ? UP : RIGHT;
    if (room >= 2) {
        const float second2 = depth - p[first];
        // No tolerance here, unlike for the first corner. If this one is above the plane the third
        // is too, since its edge is at least as steep.
        if (second2 >= 0.0f) {
            points[count] =
                corner + axes[first] * (towardsOther[first] * cl::Component(extent, first));
            depths[count++] = second2;
            // The third corner's own distance behind the plane.
            const float third = depth - p[second];
            if (room >= 3 && third >= 0.0f) {
                points[count] =
                    corner + axes[second] * (towardsOther[second] * cl::Component(extent, second));
                depths[count++] = third;
            }
        }
    }
    SetCount(results, uint8_t(count));
    // Point, normal and depth are all written under any flag; the count above is set even when
    // there is nowhere to put them.
    if (ClContact* contacts = Slots(results)) {
        for (int i = 0; i < count; ++i) {
            contacts[i].point = points[i];
            contacts[i].normal = n;
            contacts[i].depth = depths[i];
        }
    }
    return true;
}

// --- Triangle measures -----------------------------------------------------------

void ClTriangleCentroid(const ClTriangle* triangle, MpVector3D* out) {
    const MpVector3D* p = triangle->corners;
    *out = (p[0] + p[1] + p[2]) * 0.33333334f;
}

float ClTriangleArea(const MpVector3D* a, const MpVector3D* b, const MpVector3D* c) {
    // Half the base times the height, as half the cross product's length,
    // which stays 0 (not undefined) for a base of no length.
    return 0.5f * cl::Length((*b - *a).Cross(*c - *a));
}

bool ClTriangleTexCoords(const ClTriangle* triangle, const MpVector3D* point,
                         const R0Vector2 corners[3], R0Vector2* out) {
    const MpVector3D* p = triangle->corners;
    const float total = ClTriangleArea(&p[0], &p[1], &p[2]);
    if (total <= CL_EPSILON)
        return false;
    // Each corner's weight is the area spanned by the point and the other two corners, as a share
    // of the whole: at P0 the weights are 1, 0, 0. Areas have no sign, so the weights sum to 1
    // only for a point within the triangle.
    const float w0 = ClTriangleArea(point, &p[1], &p[2]) / total;
    const float w1 = ClTriangleArea(&p[0], point, &p[2]) / total;
    const float w2 = ClTriangleArea(&p[0], &p[1], point) / total;
    out->x = w0 * corners[0].x + w1 * corners[1].x + w2 * corners[2].x;
    out->y = w0 * corners[0].y + w1 * corners[1].y + w2 * corners[2].y;
    return true;
}
