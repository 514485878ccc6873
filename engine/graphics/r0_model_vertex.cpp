// A model's vertices and texture coordinates, read and written through its
// hardware buffers or, for an object without them, its segments' vertices
// and faces.
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_model_geometry.h"

#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_segment.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kBufferSets = 3; // pairs at bytes 28, 36 and 44 of a vertex
// The last corner of the last set is therefore entry 3 x 6 + 2 = 20.
constexpr int32_t kFaceSets = 7;   // PR_Face::u holds 3 x set + corner
// Size of the array in ForEachLevelObject; part meshes beyond it are not walked.
constexpr int32_t kMostObjects = CHR_MAX_LAYERS;

// The objects a walk at that level reads: an entity's object of level 0, of
// a level (the last for one past the count), else the one shown; a
// character's part meshes of the instance of that level chosen alike.
// Their number (at most `most`).
int32_t LevelObjects(const R0Model* model, int32_t level, PR_Object** out, int32_t most) {
    if (model == nullptr || most < 1)
        return 0;
    // Levels count from 1 and the arrays from 0. With a levelCount of 3, level 1 gives entry 0 and
    // level 5 gives entry 2. Negative levels, and positive ones when the count is 0, give -1,
    // which selects the shown object.
    const int32_t at = level > 0 ? std::min<int32_t>(level, model->levelCount) - 1 : -1;
    if (model->character != nullptr) {
        const R0Character* character = model->character;
        // A level whose character is not there falls back to the shown one instead of yielding
        // nothing.
        if (level == 0 && model->levelCharacter != nullptr)
            character = model->levelCharacter;
        else if (at >= 0 && model->levelCharacters != nullptr &&
                 model->levelCharacters[at] != nullptr)
            character = model->levelCharacters[at];
        int32_t count = 0;
        for (int32_t p = 0; p < character->partCount && count < most; ++p) {
            const PR_Entity* entity = character->parts[p].entity;
            if (entity != nullptr && entity->object != nullptr)
                out[count++] = entity->object;
        }
        return count;
    }
    PR_Object* object = model->object;
    if (level == 0 && model->levelObject != nullptr)
        object = model->levelObject;
    else if (at >= 0 && model->levelObjects != nullptr && model->levelObjects[at] != nullptr)
        object = model->levelObjects[at];
    if (object == nullptr)
        return 0;
    out[0] = object;
    return 1;
}

// Calls walk(object) for each object of the level; the sum of what it
// returns.
template <class Walk> int32_t ForEachLevelObject(const R0Model* model, int32_t level, Walk walk) {
    // Objects are visited one after another in part order, so a cursor captured by the walk runs
    // on from one object into the next.
    PR_Object* objects[kMostObjects];
    const int32_t n = LevelObjects(model, level, objects, kMostObjects);
    int32_t total = 0;
    for (int32_t o = 0; o < n; ++o)
        total += walk(objects[o]);
    return total;
}

// Calls visit(segment) for the segment (-1: every one); the sum of what it
// returns, 0 for a segment out of range.
template <class Visit> int32_t ForEachSegment(PR_Object* object, int32_t segment, Visit visit) {
    // Only -1 stands for all segments; lower numbers are rejected like those past the end.
    if (object == nullptr || object->segments == nullptr || segment < -1 ||
        segment >= object->segmentCount)
        return 0;
    const int32_t first = segment < 0 ? 0 : segment;
    const int32_t last = segment < 0 ? object->segmentCount : segment + 1;
    int32_t visited = 0;
    for (int32_t i = first; i < last; ++i)
        visited += visit(object->segments[i]);
    return visited;
}

// Calls visit(face) for every face of the segment of the material (-1: all).
template <class Visit> int32_t FacesOf(PR_Segment& s, int32_t material, Visit visit) {
    int32_t visited = 0;
    // A segment without a face array counts as having no faces, whatever its faceCount says.
    for (int32_t f = 0; s.faces != nullptr && f < s.faceCount; ++f) {
        if (material >= 0 && s.faces[f].material != material)
            continue;
        visit(s.faces[f]);
        ++visited;
    }
    return visited;
}

// Calls visit(vertex view) for every buffer vertex of the material's runs.
template <class Visit>
int32_t ForEachBufferVertex(const PR_Object* object, int32_t segment, int32_t material,
                            Visit visit) {
    // The lambda captures nothing, so it converts to the plain function pointer the call takes.
    // The real visitor travels as the user pointer and is cast back to its type here.
    auto trampoline = [](const R0ModelVertexView& view, R0ModelVertexItem*, void* user) {
        (*static_cast<Visit*>(user))(view);
    };
    return R0ModelForEachMaterialVertex(object, segment, material, trampoline, R0_MODEL_VISIT,
                                        nullptr, &visit);
}

// Calls visit(vertex) for every vertex of the segments, or with a material
// for each vertex of that material's faces once (in vertex order).
template <class Visit>
int32_t ForEachSegmentVertex(PR_Object* object, int32_t segment, int32_t material, Visit visit) {
    // Kept outside the lambda so that its storage is reused from segment to segment; assign resets
    // the flags each time.
    std::vector<bool> used;
    return ForEachSegment(object, segment, [&](PR_Segment& s) {
        if (s.vertices == nullptr || s.vertexCount <= 0)
            return 0;
        // Without a material every vertex starts as used, otherwise none does until a face marks
        // it.
        used.assign(size_t(s.vertexCount), material < 0);
        if (material >= 0)
            FacesOf(s, material, [&](const PR_Face& face) {
                // Corners point at vertices, so each pointer is turned into an index to mark.
                // Faces with corners 0 1 2 and 2 1 3 mark four vertices, and each is then visited
                // once although two are shared.
                for (const PR_Vertex* corner : face.corners) {
                    const int32_t index =
                        corner != nullptr ? PR_GetVertexNumber(s.vertices, corner) : -1;
                    // Corners that are null or lie outside this segment's vertices are ignored,
                    // which keeps the index within the flags.
                    if (index >= 0 && index < s.vertexCount)
                        used[size_t(index)] = true;
                }
            });
        int32_t visited = 0;
        // Going by index rather than by face gives reads and writes the same order, so items read
        // with one call can be written back with the same arguments.
        for (int32_t v = 0; v < s.vertexCount; ++v) {
            if (used[size_t(v)]) {
                visit(s.vertices[v]);
                ++visited;
            }
        }
        return visited;
    });
}

// Calls visit(face) for every face of the material (-1: all).
template <class Visit>
int32_t ForEachSegmentFace(PR_Object* object, int32_t segment, int32_t material, Visit visit) {
    return ForEachSegment(object, segment,
                          [&](PR_Segment& s) { return FacesOf(s, material, visit); });
}

// Mask bits 0x1, 0x2 and 0x4 select position x, y and z, 0x8 to 0x20 the normal's components, and
// 0x40 to 0x200 red, green, blue and alpha.
bool Selected(uint32_t mask, uint32_t bit) {
    return (mask & bit) != 0;
}

// Channel shifts of the packed colour, in the item's order red, green,
// blue, alpha.
constexpr uint32_t kChannelShift[4] = {16, 8, 0, 24};

// Clamping comes before the cast, because converting a float outside the integer's range is
// undefined. A channel of 0.5 becomes 127.5 and rounds to 128; 1.5 ends at 255.
uint32_t ToByte(float channel) {
    const float scaled = std::round(channel * 255.0f);
    return uint32_t(std::clamp(scaled, 0.0f, 255.0f));
}

// Normals in segment vertices are 16-bit integers in steps of 1/1024, so 1.0 is stored as 1024.
// Values beyond about 32 in size are clamped: 40 would be 40960 and is stored as 32767.
int16_t ToFixed(float value) {
    const float scaled = std::round(value * 1024.0f);
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Fields that are not selected, or that the vertex format lacks, keep what the caller had in the
// item.
void ReadBufferVertex(const R0ModelVertexView& view, uint32_t mask, R0ModelVertexItem* item) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (view.position != nullptr && Selected(mask, 0x1u << c))
            item->position[c] = view.position[c];
        if (view.normal != nullptr && Selected(mask, 0x8u << c))
            item->normal[c] = view.normal[c];
    }
    // Only the colour is handled after this point, so a vertex without one is finished.
    if (view.colour == nullptr)
        return;
    // The pointers follow the order of kChannelShift, so one index serves the mask bit, the shift
    // and the field.
    float* channels[4] = {&item->red, &item->green, &item->blue, &item->alpha};
    // A byte is divided by 256, so 128 reads as 0.5 and 255 as 0.99609375.
    for (uint32_t c = 0; c < 4; ++c)
        if (Selected(mask, 0x40u << c))
            *channels[c] = float((*view.colour >> kChannelShift[c]) & 0xFF) / 256.0f;
}

void WriteBufferVertex(const R0ModelVertexView& view, uint32_t mask,
                       const R0ModelVertexItem& item) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (view.position != nullptr && Selected(mask, 0x1u << c))
            view.position[c] = item.position[c];
        if (view.normal != nullptr && Selected(mask, 0x8u << c))
            view.normal[c] = item.normal[c];
    }
    if (view.colour == nullptr)
        return;
    const float channels[4] = {item.red, item.green, item.blue, item.alpha};
    for (uint32_t c = 0; c < 4; ++c) {
        // Channels that are not selected keep their bits in the packed value. Writing green 1.0
        // with mask 0x80 turns 0xFF102030 into 0xFF10FF30.
        if (!Selected(mask, 0x40u << c))
            continue;
        *view.colour &= ~(0xFFu << kChannelShift[c]);
        *view.colour |= ToByte(channels[c]) << kChannelShift[c];
    }
}

// Segment vertices are read for position and normal only; colour bits in the mask have no effect
// and the item's colour fields stay as they were.
void ReadSegmentVertex(const PR_Vertex& vertex, uint32_t mask, R0ModelVertexItem* item) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (Selected(mask, 0x1u << c))
            item->position[c] = vertex.position[c];
        if (Selected(mask, 0x8u << c))
            item->normal[c] = float(vertex.normal[c]) / 1024.0f;
    }
}

// The counterpart of ReadSegmentVertex: a normal component of 0.5 is stored as 512 and reads back
// as 0.5.
void WriteSegmentVertex(PR_Vertex& vertex, uint32_t mask, const R0ModelVertexItem& item) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (Selected(mask, 0x1u << c))
            vertex.position[c] = item.position[c];
        if (Selected(mask, 0x8u << c))
            vertex.normal[c] = ToFixed(item.normal[c]);
    }
}

int32_t SetVertices(R0Model* model, const R0ModelVertexItem* data, uint32_t mask, int32_t segment,
                    int32_t material, int32_t level) {
    if (data == nullptr)
        return 0;
    // One index runs through all objects of the level, so data must hold an item for every vertex
    // visited in all of them together, not per object.
    int32_t next = 0;
    return ForEachLevelObject(model, level, [&](PR_Object* object) {
        // An object with buffers is written there alone; its segment vertices are not touched.
        if (object->buffers != nullptr)
            return ForEachBufferVertex(object, segment, material,
                                       [&](const R0ModelVertexView& view) {
                                           WriteBufferVertex(view, mask, data[next++]);
                                       });
        const int32_t written =
            ForEachSegmentVertex(object, segment, material, [&](PR_Vertex& vertex) {
                WriteSegmentVertex(vertex, mask, data[next++]);
            });
        // Runs once per object, after all its vertices are written, and is left out when nothing
        // matched.
        if (written > 0)
            R0ModelUploadSkinnedVertices(object);
        return written;
    });
}

// Calls visit(u, v, user) for coordinate set n of each buffer vertex or
// face corner of the level's objects (with alsoFaces, for an object with
// buffers its faces' corners as well, uncounted). The pairs visited, or
// with items set the items they make (a pair per buffer vertex, three per
// face).
int32_t WalkTexCoords(const R0Model* model, int32_t segment, int32_t material, int32_t level,
                      int32_t set, R0ModelTexCoordVisit visit, void* user, bool items,
                      bool alsoFaces) {
    if (visit == nullptr || set < 0)
        return 0;
    // Shared by both kinds of object below; returns the number of faces, not of pairs.
    auto faces = [&](PR_Object* object) {
        if (set >= kFaceSets)
            return 0;
        return ForEachSegmentFace(object, segment, material, [&](PR_Face& face) {
            // Set 2, corner 1 is entry 3 x 2 + 1 = 7 of both u and v.
            for (int32_t k = 0; k < 3; ++k)
                visit(&face.u[3 * set + k], &face.v[3 * set + k], user);
        });
    };
    return ForEachLevelObject(model, level, [&](PR_Object* object) {
        if (object->buffers == nullptr) {
            const int32_t visited = faces(object);
            // Ten matching faces count as 10 items or as 30 pairs.
            return items ? visited : 3 * visited;
        }
        // For an object with buffers this returns before the faces are reached, so sets 3 to 6 are
        // visited only on objects without buffers.
        if (set >= kBufferSets)
            return 0;
        int32_t visited = 0;
        ForEachBufferVertex(object, segment, material, [&](const R0ModelVertexView& view) {
            // A vertex whose format lacks the set is passed over without a call, so a cursor in
            // user does not move for it.
            if (float* pair = view.texture[set]) {
                visit(&pair[0], &pair[1], user);
                ++visited;
            }
        });
        // The result is dropped on purpose: the count covers the buffer pairs only.
        if (alsoFaces)
            faces(object);
        return visited;
    });
}

} // namespace

int32_t R0ModelGetVertexCount(const R0Model* model, int32_t segment, int32_t material,
                              int32_t level) {
    return ForEachLevelObject(model, level, [&](PR_Object* object) {
        // In counting mode no visitor is needed, hence the null callback.
        if (object->buffers != nullptr)
            return R0ModelForEachMaterialVertex(object, segment, material, nullptr, R0_MODEL_COUNT,
                                                nullptr, nullptr);
        // The empty visitor leaves just the count, taken by the same walk that reads and writes
        // the vertices.
        return ForEachSegmentVertex(object, segment, material, [](PR_Vertex&) {});
    });
}

int32_t R0ModelGetTexCoordCount(const R0Model* model, int32_t segment, int32_t material,
                                int32_t level) {
    // Counts buffer vertices or faces, the items R0ModelGetTexCoords works in. An item is two
    // floats for a buffer vertex but six for a face, so 100 faces need room for 600 floats.
    return ForEachLevelObject(model, level, [&](PR_Object* object) {
        if (object->buffers != nullptr)
            return R0ModelForEachMaterialVertex(object, segment, material, nullptr, R0_MODEL_COUNT,
                                                nullptr, nullptr);
        return ForEachSegmentFace(object, segment, material, [](PR_Face&) {});
    });
}

int32_t R0ModelGetVertices(const R0Model* model, R0ModelVertexItem* out, uint32_t mask,
                           int32_t segment, int32_t material, int32_t level) {
    if (out == nullptr)
        return 0;
    // Advances by one item per vertex across all objects of the level, so out needs room for all
    // of them. With a partial mask the other fields of each item are not set.
    R0ModelVertexItem* item = out;
    return ForEachLevelObject(model, level, [&](PR_Object* object) {
        if (object->buffers != nullptr)
            return ForEachBufferVertex(
                object, segment, material,
                [&](const R0ModelVertexView& view) { ReadBufferVertex(view, mask, item++); });
        return ForEachSegmentVertex(object, segment, material, [&](PR_Vertex& vertex) {
            ReadSegmentVertex(vertex, mask, item++);
        });
    });
}

int32_t R0ModelSetVertices(R0Model* model, const R0ModelVertexItem* data, int32_t segment,
                           int32_t material, int32_t level) {
    // Normals and colours stay as they are, whatever the items hold for them.
    return SetVertices(model, data, R0_MODEL_VERTEX_POSITION, segment, material, level);
}

int32_t R0ModelSetVerticesMasked(R0Model* model, const R0ModelVertexItem* data, uint32_t mask,
                                 int32_t segment, int32_t material, int32_t level) {
    return SetVertices(model, data, mask, segment, material, level);
}

int32_t R0ModelWalkTexCoords(const R0Model* model, int32_t segment, int32_t material, int32_t level,
                             int32_t set, R0ModelTexCoordVisit visit, void* user) {
    // Faces of objects with buffers are visited too but not counted, so visit can be called more
    // often than the result says.
    return WalkTexCoords(model, segment, material, level, set, visit, user, false, true);
}

int32_t R0ModelGetTexCoords(const R0Model* model, float* out, int32_t segment, int32_t material,
                            int32_t level, int32_t set) {
    if (out == nullptr)
        return 0;
    auto read = [](float* u, float* v, void* user) {
        // A reference to the caller's pointer, so that each step forward lasts until the next
        // call.
        float*& at = *static_cast<float**>(user);
        *at++ = *u;
        *at++ = *v;
    };
    float* at = out;
    // The faces of an object with buffers are left out, as their pairs would follow the vertex
    // pairs into out without being counted.
    return WalkTexCoords(model, segment, material, level, set, read, &at, true, false);
}

int32_t R0ModelSetTexCoords(R0Model* model, const float* data, int32_t segment, int32_t material,
                            int32_t level, int32_t set) {
    if (data == nullptr)
        return 0;
    auto write = [](float* u, float* v, void* user) {
        const float*& at = *static_cast<const float**>(user);
        *u = *at++;
        *v = *at++;
    };
    const float* at = data;
    // Data is consumed in the order R0ModelGetTexCoords writes it, so the same arguments restore
    // what was read. For an object with buffers its faces keep their old coordinates.
    return WalkTexCoords(model, segment, material, level, set, write, &at, true, false);
}

// Reads set 0 only, entries 0 to 2. A null polygon gives three zero pairs, so out is filled
// whenever it is given.
void R0ModelGetPolygonTexCoords(const PR_Face* polygon, R0Vector2 out[3]) {
    if (out == nullptr)
        return;
    for (int k = 0; k < 3; ++k)
        out[k] = polygon != nullptr ? R0Vector2{polygon->u[k], polygon->v[k]} : R0Vector2{0, 0};
}
