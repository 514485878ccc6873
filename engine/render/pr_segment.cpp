// Segment state setters, the hierarchical transform and the hierarchy check.
#include "engine/render/pr_segment.h"

#include "engine/render/pr_camera.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_segment_local.h"

#include <cmath>
#include <vector>

namespace {

// Applies per-segment position and scale changes, turns an entity's segment tree into matrices,
// clip codes and screen positions, and checks the links that tree is built from. A setter changes
// the entity's state and marks the cached local matrix stale; the next mesh transform rebuilds it.
// The transform recurses through siblings first, then the segment's own matrices, its children,
// its lights, the box test and last its vertices. PR_State.segments supplies the viewport and also
// holds scratch matrices, box codes and the clip accumulator, which nested calls overwrite. The
// recursion has no guard against cycles, so PR_CheckSegmentLinks has to accept an object before it
// is transformed.
constexpr float kPi = 3.14159265358979f;

// Both results point into the entity's own arrays, so writes through them change the entity. The
// flags pointer is written only on success; a caller must test the returned state before using it.
PR_SegmentState* StateOf(PR_Entity* entity, int32_t segment, uint32_t** flags) {
    if (entity->object == nullptr || segment < 0 || segment >= entity->object->segmentCount ||
        entity->states == nullptr)
        return nullptr;
    *flags = &entity->segmentFlags[segment];
    return &entity->states[segment];
}

// A vector of a segment's state, its local matrix marked out of date; null
// for a missing entity or a segment outside its object.
PR_Vector3* StaleVector(const char* operation, PR_Entity* entity, int32_t segment,
                        PR_Vector3 PR_SegmentState::*field) {
    if (PR_ArgumentIsNull(operation, 1, entity))
        return nullptr;
    uint32_t* flags = nullptr;
    PR_SegmentState* state = StateOf(entity, segment, &flags);
    if (state == nullptr)
        return nullptr;
    *flags |= PR_SEGMENT_STALE;
    // The stale bit is set before the caller writes the vector, so a setter cannot change a value
    // and leave the old matrix in use. A null result has marked nothing.
    return &(state->*field);
}

// Perspective code of a camera-space point (far, then the frustum sides).
uint32_t PerspectiveCode(float x, float y, float z, float farPlane) {
    // The side planes are at 45 degrees, so x and y are compared with z directly and a point
    // exactly on a plane is inside. (3, 0, 2) with far 100 gives only PR_CLIP_RIGHT, as 3 > 2.
    // Behind the camera opposite sides are both set: (0, 0, -1) passes all four side tests and
    // gives 0x1E.
    uint32_t code = 0;
    if (z > farPlane)
        code |= PR_CLIP_FAR;
    if (y < -z)
        code |= PR_CLIP_TOP;
    if (y > z)
        code |= PR_CLIP_BOTTOM;
    if (x < -z)
        code |= PR_CLIP_LEFT;
    if (x > z)
        code |= PR_CLIP_RIGHT;
    return code;
}

float Clamp(float value, int32_t low, int32_t high) {
    if (value < float(low))
        return float(low);
    if (value > float(high))
        return float(high);
    return value;
}

// Clip code, 1/z and screen position of a camera-space point already in out.
void Project(PR_ScreenVertex* out, float nearPlane, float farPlane) {
    out->status = PR_SCREEN_STATUS;
    // The near test comes before the division, so with a near plane above 0 the reciprocal never
    // sees zero or a negative z. A vertex rejected here gets no new rhw or screen position from
    // this function.
    if (out->cameraZ < nearPlane) {
        out->clip = PR_CLIP_NEAR; // not counted: only vertices at or beyond near are
        return;
    }
    uint32_t code = PerspectiveCode(out->cameraX, out->cameraY, out->cameraZ, farPlane);
    out->clip = uint16_t(code);
    out->rhw = 1.0f / out->cameraZ;
    out->rhwCopy = out->rhw;
    // A clipped vertex still has its rhw, but its screen position is not computed; readers must
    // look at clip before using screenX and screenY.
    if (code != 0) {
        PR_State.segments.clipAccumulator |= code;
        return;
    }
    const PR_Viewport& vp = PR_State.segments.viewport;
    // With centreX 320, halfWidth 320, cameraX 1 and cameraZ 2, rhw is 0.5 and screenX is 320 +
    // 160 = 480. Screen y grows downwards, hence the minus: centreY 240, halfHeight 240 and
    // cameraY 1 give 120. The clamp holds the result within the viewport's edges.
    out->screenX = Clamp(vp.centreX + vp.halfWidth * out->cameraX * out->rhw, vp.left, vp.right);
    out->screenY = Clamp(vp.centreY - vp.halfHeight * out->cameraY * out->rhw, vp.top, vp.bottom);
}

// Without an active camera both planes are 0, so a point with z above 0 counts as beyond far and
// one with z below 0 as nearer than near.
void CameraPlanes(float* nearPlane, float* farPlane) {
    const PR_Camera* camera = PR_State.view.activeCamera;
    *nearPlane = camera != nullptr ? camera->nearPlane : 0.0f;
    *farPlane = camera != nullptr ? camera->farPlane : 0.0f;
}

void TransformLinked(PR_Entity* entity, PR_Segment* segment, const PR_Matrix* world,
                     const PR_Matrix* normal, const PR_Matrix* view) {
    // Siblings and children may mix meshes and sprites, so each link picks its transform from the
    // target's own flag, not from that of the segment it was reached from.
    if (segment->flags & PR_SEGMENT_SPRITE)
        PR_TransformSprite(entity, segment, world, normal, view);
    else
        PR_TransformSegment(entity, segment, world, normal, view);
}

// Shared first steps: the parent normal matrix kept (when asked), the next
// siblings transformed first, then the segment's state; null when there is
// nothing to transform.
PR_SegmentState* BeginTransform(const char* operation, PR_Entity* entity, PR_Segment* segment,
                                const PR_Matrix* parentWorld, const PR_Matrix* parentNormal,
                                const PR_Matrix* view, bool keepNormal, uint32_t** flags) {
    if (PR_ArgumentIsNull(operation, 1, entity) || PR_ArgumentIsNull(operation, 2, segment))
        return nullptr;
    // The copy is taken before the state lookup, so it is stored even when the segment turns out
    // to have no state.
    if (keepNormal)
        segment->parentNormal = *parentNormal;
    // Siblings share this segment's parent, so they receive the parent's matrices unchanged. Each
    // sibling does the same first: in a chain A, B, C the order of work is C, B, A, with one level
    // of recursion per sibling. A segment whose index has no state still gets its siblings
    // transformed, but not its children.
    if (segment->sibling != nullptr)
        TransformLinked(entity, segment->sibling, parentWorld, parentNormal, view);
    return StateOf(entity, segment->index, flags);
}

// The segment's own lights into view space, then into the scene list.
void TransformSegmentLights(PR_Segment* segment, const PR_Matrix& modelView) {
    PR_LightList& list = segment->lights;
    if (list.lights == nullptr || list.used <= 0)
        return;
    // The loop is bounded by the smaller of the two counts, so a used count above capacity cannot
    // run past the array.
    int32_t used = list.used < list.capacity ? list.used : list.capacity;
    for (int32_t i = 0; i < used; ++i) {
        PR_Light& light = list.lights[i];
        // The math table writes its result as a screen vertex, so a temporary one receives the
        // point and only its camera coordinates are kept.
        PR_ScreenVertex out{};
        PR_Math.pointByMatrix(&light.position.x, &modelView, &out);
        light.viewPosition = {out.cameraX, out.cameraY, out.cameraZ};
    }
    PR_AddLightsToScene(&list);
}

int16_t RoundTo16(float value) {
    // In the default rounding mode halves go to the even number, so 2.5 becomes 2. The limits are
    // applied before the cast because converting a float outside the int16_t range is undefined;
    // 40000 ends as 32767.
    float r = std::nearbyint(value);
    if (r > 32767.0f)
        r = 32767.0f;
    if (r < -32768.0f)
        r = -32768.0f;
    return int16_t(r);
}

} // namespace

void PR_MoveSegment(PR_Entity* entity, int32_t segment, float dx, float dy, float dz) {
    // Relative: repeated calls add up, whereas PR_PositionSegment replaces the position.
    if (PR_Vector3* p = StaleVector("PR_MoveSegment", entity, segment, &PR_SegmentState::position))
        *p = {p->x + dx, p->y + dy, p->z + dz};
}

void PR_PositionSegment(PR_Entity* entity, int32_t segment, float x, float y, float z) {
    if (PR_Vector3* p =
            StaleVector("PR_PositionSegment", entity, segment, &PR_SegmentState::position))
        *p = {x, y, z};
}

void PR_ScaleSegmentAbs(PR_Entity* entity, int32_t segment, float sx, float sy, float sz) {
    // Replaces the stored scale. Only the mesh transform reads it; a sprite's corners take the
    // entity's scale instead.
    if (PR_Vector3* p = StaleVector("PR_ScaleSegmentAbs", entity, segment, &PR_SegmentState::scale))
        *p = {sx, sy, sz};
}

void PR_SetCurrentViewport(const PR_Viewport* viewport) {
    if (viewport != nullptr)
        PR_State.segments.viewport = *viewport;
}

void PR_TransformVertexList(const PR_Vertex* vertices, PR_ScreenVertex* out, int32_t count,
                            const PR_Matrix* matrix) {
    if (PR_ArgumentIsNull("PR_TransformVertexList", 1, vertices) ||
        PR_ArgumentIsNull("PR_TransformVertexList", 2, out) || matrix == nullptr)
        return;
    // Cleared here so that after the call the accumulator describes this list alone. The caller
    // must read it before another list or sprite is transformed.
    PR_State.segments.clipAccumulator = 0;
    float nearPlane, farPlane;
    CameraPlanes(&nearPlane, &farPlane);
    for (int32_t i = 0; i < count; ++i) {
        PR_Math.pointByMatrix(vertices[i].position, matrix, &out[i]);
        Project(&out[i], nearPlane, farPlane);
    }
}

void PR_TransformBoundingBox(const PR_Vector3* points, PR_Vector3* out, uint32_t* codes,
                             int32_t count, const PR_Matrix* matrix) {
    if (PR_ArgumentIsNull("PR_TransformBoundingBox", 1, points) ||
        PR_ArgumentIsNull("PR_TransformBoundingBox", 2, out) ||
        PR_ArgumentIsNull("PR_TransformBoundingBox", 3, codes) || matrix == nullptr)
        return;
    const PR_Camera* camera = PR_State.view.activeCamera;
    float nearPlane, farPlane;
    CameraPlanes(&nearPlane, &farPlane);
    // An orthographic view volume is a box, so the camera's edges are compared directly with x and
    // y, independent of z. The accumulator is not touched by this function; codes go only to the
    // caller's array.
    bool orthographic = camera != nullptr && (camera->mode & PR_CAMERA_ORTHOGRAPHIC);
    for (int32_t i = 0; i < count; ++i) {
        PR_ScreenVertex p{};
        PR_Math.pointByMatrix(&points[i].x, matrix, &p);
        float x = p.cameraX, y = p.cameraY, z = p.cameraZ;
        out[i] = {x, y, z};
        uint32_t code;
        if (orthographic) {
            code = x > camera->right ? uint32_t(PR_CLIP_RIGHT)
                                     : (x < camera->left ? uint32_t(PR_CLIP_LEFT) : 0u);
            if (y < camera->bottom)
                code |= PR_CLIP_BOTTOM;
            if (y > camera->top)
                code |= PR_CLIP_TOP;
            if (z < nearPlane)
                code |= PR_CLIP_NEAR;
            else if (z > farPlane)
                code |= PR_CLIP_FAR;
        } else {
            code = PerspectiveCode(x, y, z, farPlane);
            // Unlike Project, the near bit is added to the side bits instead of replacing them, so
            // a corner keeps every plane it fails for the shared-plane test in
            // PR_TransformSegment.
            if (z < nearPlane)
                code |= PR_CLIP_NEAR;
        }
        codes[i] = code;
    }
}

void PR_TransformSegment(PR_Entity* entity, PR_Segment* segment, const PR_Matrix* parentWorld,
                         const PR_Matrix* parentNormal, const PR_Matrix* view) {
    uint32_t* flags = nullptr;
    // A converted segment does not store the parent normal matrix. The null test is needed here
    // because the flags are read before BeginTransform gets to reject a null segment.
    PR_SegmentState* state =
        BeginTransform("PR_TransformSegment", entity, segment, parentWorld, parentNormal, view,
                       !(segment != nullptr && (segment->flags & PR_SEGMENT_CONVERTED)), &flags);
    if (state == nullptr)
        return;
    PR_SegmentsBlock& s = PR_State.segments;
    // Only the local matrix is cached. The parent's world matrix is multiplied in on each pass, so
    // moving a parent needs no stale mark on its children. Code that changes the rotation must set
    // the bit too, or the old local matrix stays in use.
    if (*flags & PR_SEGMENT_STALE) {
        const PR_Vector3& pivot = segment->pivot;
        PR_TranslateMatrix(&s.inversePivot, -pivot.x, -pivot.y, -pivot.z);
        PR_ScaleMatrix(&s.scale, state->scale.x, state->scale.y, state->scale.z);
        PR_TranslateMatrix(&s.pivot, pivot.x, pivot.y, pivot.z);
        PR_TranslateMatrix(&s.translate, state->position.x, state->position.y, state->position.z);
        // Scale and rotation act about the pivot, and the position is added last. With pivot x 10,
        // scale 2, no rotation and position x 5, a point at x 12 goes to 2, 4, 14 and then 19.
        // Changing the order moves the centre of rotation or scales the offset.
        PR_Matrix local = PR_MatrixThen(s.inversePivot, s.scale);
        local = PR_MatrixThen(local, state->rotation);
        local = PR_MatrixThen(local, s.pivot);
        entity->localMatrices[segment->index] = PR_MatrixThen(local, s.translate);
        *flags &= ~PR_SEGMENT_STALE;
    }
    PR_Matrix world = PR_MatrixThen(entity->localMatrices[segment->index], *parentWorld);
    // Built from rotations without the segment's scale, so that scale does not change the length
    // of normals.
    s.normal = PR_MatrixThen(state->rotation, *parentNormal);
    // A local copy, because transforming the child below overwrites the shared s.normal while this
    // one is still needed for the vertex normals.
    PR_Matrix normal = s.normal;

    // Children and lights are handled before the visibility test, so culling this segment hides
    // neither its children nor its lights.
    if (segment->child != nullptr)
        TransformLinked(entity, segment->child, &world, &normal, view);

    PR_Matrix modelView = PR_MatrixThen(world, *view);
    segment->world = world;
    TransformSegmentLights(segment, modelView);

    PR_TransformBoundingBox(segment->box.corners, segment->box.transformed, s.boxCodes, 8,
                            &modelView);
    // The AND keeps a bit only if all eight corners are outside the same plane. Corners coded 0x8
    // and 0x9 leave 0x8 and the segment is culled; 0x8 and 0x10 leave 0, since a box reaching from
    // beyond left to beyond right may cross the view.
    uint32_t all = s.boxCodes[0];
    for (int i = 1; i < 8; ++i)
        all &= s.boxCodes[i];
    if (!(segment->flags & PR_SEGMENT_NEVER_CULLED) && all != 0) {
        segment->flags &= ~PR_SEGMENT_VISIBLE;
        return;
    }
    segment->flags |= PR_SEGMENT_VISIBLE;
    // Converted segments stop after the visibility result: their screen vertices,
    // PR_SEGMENT_UNCLIPPED and software normals are left as they were.
    if (segment->flags & PR_SEGMENT_CONVERTED)
        return;
    if (segment->vertices == nullptr || segment->screenVertices == nullptr)
        return;

    PR_TransformVertexList(segment->vertices, segment->screenVertices, segment->vertexCount,
                           &modelView);
    if (s.clipAccumulator == 0)
        segment->flags |= PR_SEGMENT_UNCLIPPED;
    else
        segment->flags &= ~PR_SEGMENT_UNCLIPPED;

    if (segment->flags & PR_SEGMENT_SOFT_NORMALS) {
        for (int32_t i = 0; i < segment->vertexCount; ++i) {
            PR_Vertex& v = segment->vertices[i];
            // Only the 3x3 part is used, as a direction must not be translated. Input and output
            // share the 1/1024 unit, so no rescaling is needed.
            float n[3] = {float(v.normal[0]), float(v.normal[1]), float(v.normal[2])};
            for (int c = 0; c < 3; ++c)
                v.transformedNormal[c] = RoundTo16(n[0] * normal.m[0][c] + n[1] * normal.m[1][c] +
                                                   n[2] * normal.m[2][c]);
        }
    }
}

void PR_TransformSprite(PR_Entity* entity, PR_Segment* segment, const PR_Matrix* parentWorld,
                        const PR_Matrix* parentNormal, const PR_Matrix* view) {
    uint32_t* flags = nullptr;
    PR_SegmentState* state = BeginTransform("PR_TransformSprite", entity, segment, parentWorld,
                                            parentNormal, view, true, &flags);
    if (state == nullptr)
        return;
    // No cached matrix is used: the sprite's world matrix is rebuilt on each pass from rotation
    // and position alone, and neither the pivot nor the stale bit is consulted.
    PR_Matrix normal = PR_MatrixThen(state->rotation, *parentNormal);
    PR_Matrix translate;
    PR_TranslateMatrix(&translate, state->position.x, state->position.y, state->position.z);
    PR_Matrix world = PR_MatrixThen(PR_MatrixThen(state->rotation, translate), *parentWorld);

    if (segment->child != nullptr)
        TransformLinked(entity, segment->child, &world, &normal, view);

    PR_Matrix modelView = PR_MatrixThen(world, *view);
    segment->world = world;
    TransformSegmentLights(segment, modelView);

    // A centre and four corners; anything less is not drawn.
    if (segment->vertexCount < 5 || segment->vertices == nullptr ||
        segment->screenVertices == nullptr) {
        segment->flags &= ~PR_SEGMENT_VISIBLE;
        return;
    }
    float nearPlane, farPlane;
    CameraPlanes(&nearPlane, &farPlane);
    PR_ScreenVertex* out = segment->screenVertices;
    PR_Math.pointByMatrix(segment->vertices[0].position, &modelView, &out[0]);
    PR_Vector3 centre = {out[0].cameraX, out[0].cameraY, out[0].cameraZ};
    segment->box.cameraCentre = centre;

    if (!(segment->flags & PR_SEGMENT_NEVER_CULLED)) {
        // The test is on depth only; sides are left to the corner codes. With near 1 and radius 2,
        // a centre at z -1 is culled because -1 + 2 <= 1.
        float radius = segment->box.radius;
        if (centre.z + radius <= nearPlane || farPlane <= centre.z - radius) {
            segment->flags &= ~PR_SEGMENT_VISIBLE;
            return;
        }
    }
    segment->flags |= PR_SEGMENT_VISIBLE;

    const PR_Camera* camera = PR_State.view.activeCamera;
    float roll = camera != nullptr ? camera->roll : 0.0f;
    // Camera roll and the sprite's own z angle are added in degrees, then converted: 30 + 60 gives
    // about 1.571 radians.
    float a = (roll + state->angles.z) * (kPi / 180.0f);
    float cs[2];
    PR_Math.sineCosine(a, cs);
    PR_Matrix corner;
    PR_IdentityMatrix(&corner);
    corner.m[0][0] = cs[0];
    corner.m[0][1] = cs[1];
    corner.m[1][0] = -cs[1];
    corner.m[1][1] = cs[0];
    PR_Matrix scale;
    PR_ScaleMatrix(&scale, entity->scale.x, entity->scale.y, 1.0f);
    // The corner offsets do not pass through the view matrix, so projectionScale has to be
    // multiplied in here, after the rotation and the entity's scale.
    corner = PR_MatrixThen(PR_MatrixThen(corner, scale), PR_State.view.projectionScale);

    // Project only ORs into the accumulator, and this loop calls it directly, so the reset has to
    // be done here.
    PR_State.segments.clipAccumulator = 0;
    for (int i = 1; i <= 4; ++i) {
        const float* v = segment->vertices[i].position;
        // Corners are offsets from the centre in the camera's own x and y axes, and all take the
        // centre's z. That keeps the sprite facing the viewer whatever its world rotation; the z
        // of corner vertices is ignored.
        out[i].cameraX = v[0] * corner.m[0][0] + v[1] * corner.m[1][0] + centre.x;
        out[i].cameraY = v[0] * corner.m[0][1] + v[1] * corner.m[1][1] + centre.y;
        out[i].cameraZ = centre.z;
        Project(&out[i], nearPlane, farPlane);
    }
}

int32_t PR_GetVertexNumber(const PR_Vertex* vertices, const PR_Vertex* vertex) {
    if (PR_ArgumentIsNull("PR_GetVertexNumber", 1, vertices) ||
        PR_ArgumentIsNull("PR_GetVertexNumber", 2, vertex))
        return PR_NO_VERTEX;
    // The vertex must lie in the given array for the index to mean anything. With 40-byte records,
    // a distance of 120 bytes gives 3.
    return int32_t(
        (reinterpret_cast<const char*>(vertex) - reinterpret_cast<const char*>(vertices)) /
        ptrdiff_t(sizeof(PR_Vertex)));
}

int32_t PR_CheckSegmentLinks(PR_Object* object) {
    if (object == nullptr || object->segmentCount < 0 ||
        (object->segmentCount > 0 && object->segments == nullptr))
        return PR_SEGMENT_ERR_LINKS;
    // An object with no segments passes: the loops do nothing and the result is 0.
    int32_t n = object->segmentCount;
    PR_Segment* first = object->segments;
    auto inRange = [&](const PR_Segment* s) {
        return s == nullptr || (s >= first && s < first + n);
    };
    // Each segment is the target of at most one child or sibling link.
    std::vector<int32_t> incoming(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        PR_Segment& s = first[i];
        // Parent links are only checked for range; whether they agree with the child and sibling
        // links is not tested.
        if (!inRange(s.child) || !inRange(s.sibling) || !inRange(s.parent))
            return PR_SEGMENT_ERR_LINKS;
        if ((s.flags & PR_SEGMENT_SPRITE) && (s.vertexCount < 5 || s.vertices == nullptr))
            return PR_SEGMENT_ERR_SPRITE;
        // A segment whose child and sibling are the same target counts it twice and is rejected.
        for (PR_Segment* target : {s.child, s.sibling})
            if (target != nullptr && ++incoming[size_t(target - first)] > 1)
                return PR_SEGMENT_ERR_LINKS;
    }
    // From the segments nobody links to, every segment must be reached;
    // one that is not sits on a cycle.
    std::vector<uint8_t> reached(size_t(n), 0);
    std::vector<PR_Segment*> pending;
    for (int32_t i = 0; i < n; ++i)
        if (incoming[size_t(i)] == 0)
            pending.push_back(&first[i]);
    // This loop ends without consulting reached: starts have no incoming link and every other
    // segment has exactly one, so none is pushed twice. Two segments linking only to each other
    // each have one incoming link, are never pushed, and fail the final check.
    while (!pending.empty()) {
        PR_Segment* s = pending.back();
        pending.pop_back();
        reached[size_t(s - first)] = 1;
        for (PR_Segment* target : {s->child, s->sibling})
            if (target != nullptr)
                pending.push_back(target);
    }
    for (int32_t i = 0; i < n; ++i)
        if (!reached[size_t(i)])
            return PR_SEGMENT_ERR_LINKS;
    return 0;
}
