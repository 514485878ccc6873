// The particle pool with its free and live lists, the particle types, the
// update, the quad and model routines, drawing and the noise functions.
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_particles_local.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_key.h"

#include <cmath>
#include <cstring>
#include <new>

// Runs particles in a fixed pool from spawning to drawing, with all state held in this one
// instance. R0ParticlesInit must come first; R0ParticleTypeTake then builds a template per
// definition, and R0ParticleTakeFree copies it into a slot moved from the free list to the live
// list. R0ParticlesSetFrameTime opens a frame, whose first R0ParticlesUpdateAndDraw moves, ages
// and kills particles, while later ones rebuild geometry for the current camera. Quads gather in
// their type's vertex list until R0ParticlesDraw flushes it, whereas model particles are drawn at
// once by their vertex routine. The noise functions at the end use no pool state.
R0ParticleSystem R0Particles = {nullptr, 0, R0_PARTICLE_NONE, R0_PARTICLE_NONE, nullptr, nullptr, 0,
                                0,       0, nullptr};

namespace {

constexpr int32_t kMostParticles = 16384; // 4 x 16384 vertices fit 16-bit indices
constexpr float kPi = 3.14159265358979f;
// The 32-bit float one step above the float nearest to 10^-6.
constexpr float kMicro = 1.0000001e-6f;
constexpr float kStill = 0.00001f; // velocities this close to 0 become 0
constexpr uint32_t kParticleShading = 65541;
constexpr const char* kMaterialName = "R0_PARTICLES";

R0ParticleSystem& Pool() {
    return R0Particles;
}

// Every slot on the free list in index order, the live list empty.
void LinkAllFree() {
    // Wiping the slots also drops their emitter pointers without lowering the emitters' live
    // counts, so a caller with live particles has to settle those counts first, as
    // R0ParticlesShutdown does. With a capacity of 3 the next links become 1, 2 and -1.
    R0ParticleSystem& pool = Pool();
    for (int32_t i = 0; i < pool.capacity; ++i) {
        R0Particle& p = pool.particles[i];
        p = R0Particle{};
        p.previous = i - 1;
        p.next = i + 1 < pool.capacity ? i + 1 : R0_PARTICLE_NONE;
    }
    pool.freeHead = pool.capacity > 0 ? 0 : R0_PARTICLE_NONE;
    pool.liveHead = R0_PARTICLE_NONE;
}

void DropMaterial() {
    R0ParticleSystem& pool = Pool();
    if (pool.material == nullptr)
        return;
    // The entry is released only while it is still ours.
    const PR_Material* entry = R0MaterialAt(pool.material->entryIndex);
    if (entry == nullptr || entry->nameKey != UtDictKeyFromName(kMaterialName))
        pool.material->ownsEntry = 0;
    // Material() creates the material with heap 0 current, so it is destroyed under the same heap;
    // the caller's heap is put back afterwards.
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    R0MaterialDestroy(pool.material);
    R0MemSetCurrentHeap(heap);
    pool.material = nullptr;
}

// The particle material, made on heap 0 on first use (context 0, so no
// level's stop takes it) and made again when the table lost it.
R0Material* Material() {
    R0ParticleSystem& pool = Pool();
    // The cached pointer alone proves nothing, because the table slot may have been emptied or
    // given to another material. The name key at the slot is compared on each call, and a mismatch
    // drops the object and builds a new one.
    if (pool.material != nullptr) {
        const PR_Material* entry = R0MaterialAt(pool.material->entryIndex);
        if (entry != nullptr && entry->nameKey == UtDictKeyFromName(kMaterialName))
            return pool.material;
        DropMaterial();
    }
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    R0Material* material = R0MaterialCreate(kMaterialName);
    // A negative index means the material got no table entry. It is discarded and not cached, so
    // the next call tries again.
    if (material != nullptr && material->entryIndex < 0) {
        R0MaterialDestroy(material);
        material = nullptr;
    }
    R0MemSetCurrentHeap(heap);
    if (material == nullptr)
        return nullptr;
    R0MaterialSetType(material, kParticleShading, 1);
    material->vertexColours = 1;
    material->alphaBlending = 1;
    pool.material = material;
    return material;
}

// Where the age falls on a curve: the entry and the fraction towards the next.
void CurveSpot(float age, int32_t* index, float* fraction) {
    // The negated comparison also sends an age that is not a number to the first entry. From 31
    // upwards the spot is entry 30 with fraction 1, so Along reads entry 31 as its upper neighbour
    // and not past the array. An age of 5.25 gives entry 5 and fraction 0.25.
    if (!(age > 0)) {
        *index = 0;
        *fraction = 0;
    } else if (!(age < R0_PARTICLE_CURVE - 1)) {
        *index = R0_PARTICLE_CURVE - 2;
        *fraction = 1;
    } else {
        *index = int32_t(age);
        *fraction = age - float(*index);
    }
}

// Linear blend of two neighbouring entries, so index + 1 must still lie on the curve, which
// CurveSpot ensures. Entries 100 and 200 at fraction 0.25 give 125.
template <class T> float Along(const T* curve, int32_t index, float fraction) {
    return float(curve[index]) + fraction * (float(curve[index + 1]) - float(curve[index]));
}

uint8_t CurveByte(const uint8_t* curve, int32_t index, float fraction) {
    // The limits are applied before the cast because converting an out-of-range float to a byte is
    // undefined. The fraction is cut off, so 127.9 becomes 127.
    const float value = Along(curve, index, fraction);
    return value <= 0 ? 0 : value >= 255 ? 255 : uint8_t(value);
}

float StillOrValue(float v) {
    return std::fabs(v) <= kStill ? 0.0f : v;
}

// Gravity, drag and damping over t milliseconds, then the move.
void Move(R0Particle* p, const R0EmitterDefinitionStored& s, uint32_t flags, float t) {
    // The stored gravity counts millionths of a velocity unit per millisecond: -1000 over 16 ms
    // changes the y velocity by -0.016.
    if ((flags & R0_EMITTER_GRAVITY) != 0)
        p->velocity.y = StillOrValue(p->velocity.y + t * s.gravity * kMicro);
    if ((flags & R0_EMITTER_DRAG) != 0) {
        float* v[3] = {&p->velocity.x, &p->velocity.y, &p->velocity.z};
        const uint32_t lowers[3] = {R0_EMITTER_DRAG_LOWERS_X, R0_EMITTER_DRAG_LOWERS_Y,
                                    R0_EMITTER_DRAG_LOWERS_Z};
        for (int axis = 0; axis < 3; ++axis) {
            const float w = s.drag[axis];
            if (w == 0)
                continue;
            // Drag adds a fixed amount whatever the current velocity, and the flag for the axis
            // picks its sign. A weight of 100 over 16 ms gives 16 x 2 x 0.000001 = 0.000032, a
            // weight of exactly 1 gives nothing since its logarithm is 0, and weights below 1
            // other than 0 count as 1.1 to keep the logarithm defined and positive.
            const float change = t * std::log10(w < 1 ? 1.1f : w) * kMicro;
            *v[axis] += (flags & lowers[axis]) != 0 ? -change : change;
        }
    }
    if ((flags & R0_EMITTER_DAMPING) != 0) {
        p->velocity.x = StillOrValue(p->velocity.x * (t * s.dampingX));
        p->velocity.z = StillOrValue(p->velocity.z * (t * s.dampingZ));
    }
    // The position uses the velocity just changed above, so this has to stay last. A movement
    // scale of 0 pins the particle on that axis.
    p->position.x += s.movement[0] * t * p->velocity.x;
    p->position.y += s.movement[1] * t * p->velocity.y;
    p->position.z += s.movement[2] * t * p->velocity.z;
}

// Alpha, colour, width and height from the age curves.
void Colour(R0Particle* p, const R0EmitterDefinitionStored& s, uint32_t flags) {
    // One spot serves all the curves because they have the same number of entries. A property
    // whose curve flag is off stays at entry 0 for the whole life, and the particle's own width
    // and height scales multiply the result either way.
    int32_t i;
    float f;
    CurveSpot(p->age, &i, &f);
    p->alpha = (flags & R0_EMITTER_ALPHA_CURVE) != 0 ? CurveByte(s.alpha, i, f) : s.alpha[0];
    if ((flags & R0_EMITTER_COLOUR_CURVES) != 0) {
        p->red = CurveByte(s.red, i, f);
        p->green = CurveByte(s.green, i, f);
        p->blue = CurveByte(s.blue, i, f);
    } else {
        p->red = s.red[0];
        p->green = s.green[0];
        p->blue = s.blue[0];
    }
    const float width = (flags & R0_EMITTER_WIDTH_CURVE) != 0 ? Along(s.width, i, f) : s.width[0];
    const float height =
        (flags & R0_EMITTER_HEIGHT_CURVE) != 0 ? Along(s.height, i, f) : s.height[0];
    p->width = p->widthScale * width;
    p->height = p->heightScale * height;
}

// The model particle's materials take the vertex-colour switch.
void ModelColourSwitch(R0Particle* p, uint32_t flags) {
    // This only sets the field; ModelVertices passes it on when it writes the material entries, so
    // the switch has to run before the vertex routine.
    const uint8_t curves = (flags & (R0_EMITTER_ALPHA_CURVE | R0_EMITTER_COLOUR_CURVES)) != 0;
    for (int32_t i = 0; i < R0ModelGetMaterialCount(p->model); ++i)
        if (R0Material* material = R0ModelGetMaterial(p->model, i))
            material->vertexColours = curves ? 0 : 1;
}

void StartVertices() {
    // Only the counts go back to 0; the lists keep their storage for the next pass.
    R0ParticleSystem& pool = Pool();
    for (int32_t i = 0; i < pool.typeCount; ++i)
        pool.types[i].vertices.count = 0;
}

uint32_t PackedColour(const R0Particle* p) {
    // Alpha is a full integer that update routines and callbacks can change, so it is limited here
    // to keep it out of the colour bits. Alpha 128, red 255, green 0 and blue 16 pack to
    // 0x80FF0010.
    const uint32_t alpha = p->alpha < 0 ? 0u : p->alpha > 255 ? 255u : uint32_t(p->alpha);
    return alpha << 24 | uint32_t(p->red) << 16 | uint32_t(p->green) << 8 | p->blue;
}

// A camera-facing quad of the particle into its type's list.
void QuadVertices(R0Particle* p) {
    R0ParticleType* type = R0ParticleTypeAt(p->type);
    const R0Camera* camera = R0CameraGetCurrent();
    // The last quad the shared index array can address starts at (capacity - 1) x 4. With 100
    // slots a list holding 396 vertices still takes a quad, filling 396 to 399, and one holding
    // 400 does not.
    if (type == nullptr || camera == nullptr ||
        type->vertices.count > (Pool().capacity - 1) * 4) // the index array's reach
        return;
    // The particle's position is the quad's centre, so each corner lies half a width and half a
    // height away along the camera's side and up axes.
    const float halfW = p->width * 0.5f, halfH = p->height * 0.5f;
    const float* side = camera->world.m[0];
    const float* up = camera->world.m[1];
    const uint32_t colour = PackedColour(p);
    // Corners run top left, top right, bottom right, bottom left. The index pattern built in
    // R0ParticlesInit and the texture coordinates below rely on this order.
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int corner = 0; corner < 4; ++corner) {
        auto* vertex = static_cast<uint8_t*>(R0VertexListAdd(&type->vertices));
        if (vertex == nullptr)
            return;
        float position[3];
        // Reads x, y and z as three consecutive floats, so the vector's layout must stay that way.
        const float* at = &p->position.x;
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = at[axis] + signs[corner][0] * side[axis] * halfW +
                             signs[corner][1] * up[axis] * halfH;
        // The offsets follow R0_PARTICLE_VERTEX_FORMAT: 12 bytes of position, 4 of colour and 8 of
        // texture coordinates make the 24 of R0_PARTICLE_VERTEX_SIZE. A change to one needs the
        // others changed too.
        std::memcpy(vertex, position, 12);
        std::memcpy(vertex + 12, &colour, 4);
        std::memcpy(vertex + 16, uv[corner], 8);
    }
}

// The particle's model, turned to the camera with flag 0x400, scaled by
// width, height and width, coloured and drawn.
void ModelVertices(R0Particle* p) {
    if (p->model == nullptr)
        return;
    const R0Camera* camera = R0CameraGetCurrent();
    const uint32_t flags = p->emitter != nullptr ? p->emitter->flags : 0;
    if ((flags & R0_EMITTER_FACE_CAMERA) != 0 && camera != nullptr) {
        MpVector3D eye;
        R0CameraGetEyePosition(camera, &eye);
        const MpVector3D toEye = eye - p->position;
        const MpVector3D up(camera->world.m[1][0], camera->world.m[1][1], camera->world.m[1][2]);
        R0Matrix facing;
        // The new axes are taken over only when the matrix could be built and its axes are unit
        // length; otherwise the particle keeps its last orientation. The result is stored in the
        // particle, so it also serves as that fallback later.
        if (R0MatrixFromDirection(&facing, &toEye, &up) == 0 && !R0MatrixAxesNotUnit(&facing))
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    p->orientation[r][c] = facing.m[r][c];
    }
    R0Matrix matrix;
    // Each scale multiplies a whole row, which stretches the model along its own axes before the
    // rotation. Depth has no curve of its own and follows the width.
    const float scales[3] = {p->width, p->height, p->width};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix.m[r][c] = p->orientation[r][c] * scales[r];
    matrix.m[3][0] = p->position.x;
    matrix.m[3][1] = p->position.y;
    matrix.m[3][2] = p->position.z;
    // Alpha goes through PackedColour to get the same 0 to 255 limits as the quads, then is scaled
    // to 0 to 1 like the other channels.
    const float colour[4] = {float(p->red) / 255.0f, float(p->green) / 255.0f,
                             float(p->blue) / 255.0f, float(PackedColour(p) >> 24) / 255.0f};
    // Particles of one type share the model and its materials, so the colour is written right
    // before this particle's draw. Collecting the draws for later would give them all the last
    // colour written.
    for (int32_t i = 0; i < R0ModelGetMaterialCount(p->model); ++i) {
        R0Material* material = R0ModelGetMaterial(p->model, i);
        if (material == nullptr)
            continue;
        for (int c = 0; c < 4; ++c)
            material->colour[c] = colour[c];
        R0MaterialWriteEntry(material);
    }
    R0ModelDraw(p->model, &matrix, nullptr, nullptr, 0);
}

} // namespace

// ---- The pool ----

int32_t R0ParticlesInit(int32_t particles, int32_t types) {
    R0ParticleSystem& pool = Pool();
    // This check comes before the size check, so a repeated call succeeds whatever sizes it
    // passes, and the existing pool keeps its own.
    if (pool.particles != nullptr)
        return 0;
    // The type limit comes from the particle's 16-bit signed type field. The particle limit makes
    // the highest vertex 4 x 16383 + 3 = 65535, the last one a 16-bit index can name.
    if (particles <= 0 || particles > kMostParticles || types <= 0 || types > 0x7FFF)
        return R0_PARTICLE_ERR_ARGUMENT;
    // The pools last the whole run.
    auto* slots = static_cast<R0Particle*>(
        R0MemAllocZeroedFromHeap(uint32_t(particles) * sizeof(R0Particle), 0));
    auto* indices = static_cast<uint16_t*>(
        R0MemAllocZeroedFromHeap(uint32_t(particles) * 6 * sizeof(uint16_t), 0));
    auto* typeTable = static_cast<R0ParticleType*>(
        R0MemAllocZeroedFromHeap(uint32_t(types) * sizeof(R0ParticleType), 0));
    // The pool's fields are set only once all three blocks exist, so after a failure it still
    // counts as not made and a later call can try again.
    if (slots == nullptr || indices == nullptr || typeTable == nullptr) {
        R0MemFree(slots);
        R0MemFree(indices);
        R0MemFree(typeTable);
        return R0_PARTICLE_ERR_NO_MEMORY;
    }
    for (int32_t k = 0; k < particles; ++k) {
        // Two triangles per quad that share the diagonal between corners 1 and 3. Slot 2 starts at
        // vertex 8 and gets 8, 9, 11, 9, 10, 11.
        const uint16_t first = uint16_t(4 * k);
        const uint16_t quad[6] = {first,
                                  uint16_t(first + 1),
                                  uint16_t(first + 3),
                                  uint16_t(first + 1),
                                  uint16_t(first + 2),
                                  uint16_t(first + 3)};
        std::memcpy(indices + 6 * k, quad, sizeof quad);
    }
    for (int32_t i = 0; i < types; ++i)
        new (&typeTable[i]) R0ParticleType();
    pool.particles = slots;
    pool.capacity = particles;
    pool.indices = indices;
    pool.types = typeTable;
    pool.typeCount = types;
    pool.frameTime = 0;
    pool.frameUpdated = 0;
    // Needs the particle pointer and the capacity, so it follows their assignment.
    LinkAllFree();
    return 0;
}

void R0ParticlesShutdown() {
    R0ParticleSystem& pool = Pool();
    if (pool.particles == nullptr)
        return;
    // Emitters can outlive this call, so their live counts are lowered while the live list and the
    // emitter pointers still exist; LinkAllFree wipes both.
    for (int32_t i = pool.liveHead; i != R0_PARTICLE_NONE; i = pool.particles[i].next)
        if (R0Emitter* emitter = pool.particles[i].emitter)
            --emitter->live;
    LinkAllFree();
    // Passing the slot's own definition satisfies the owner check in R0ParticleTypeRelease, and
    // unused slots are skipped there. The particles are already cleared, so none still refers to a
    // type.
    for (int32_t i = 0; i < pool.typeCount; ++i)
        R0ParticleTypeRelease(i, pool.types[i].definition);
    // On another heap the pools, the index array and the material stay for the next level, ready
    // for use without a new R0ParticlesInit.
    if (R0MemGetCurrentHeap() != 0)
        return;
    DropMaterial();
    R0MemFree(pool.particles);
    R0MemFree(pool.indices);
    R0MemFree(pool.types);
    pool = R0ParticleSystem{nullptr, 0, R0_PARTICLE_NONE, R0_PARTICLE_NONE, nullptr, nullptr, 0,
                            0,       0, nullptr};
}

R0Particle* R0ParticleAt(int32_t index) {
    const R0ParticleSystem& pool = Pool();
    // R0_PARTICLE_NONE fails the range test too, so list ends and unset indices give null.
    return index >= 0 && index < pool.capacity ? &pool.particles[index] : nullptr;
}

R0ParticleType* R0ParticleTypeAt(int32_t index) {
    const R0ParticleSystem& pool = Pool();
    return index >= 0 && index < pool.typeCount ? &pool.types[index] : nullptr;
}

// Moves the free head to the front of the live list and fills it from the type's template. The
// free list must not be empty, as there is no check here and -1 would index in front of the array.
// The emitter's live count is not raised, although R0ParticleFree lowers it, so whoever sets the
// particle's emitter has to count it.
R0Particle* R0ParticleTakeFree(const R0ParticleType* type) {
    R0ParticleSystem& pool = Pool();
    const int32_t index = pool.freeHead;
    R0Particle* p = &pool.particles[index];
    // The next link has to be read before the template is copied in, since the copy overwrites the
    // slot's links.
    pool.freeHead = p->next;
    if (pool.freeHead != R0_PARTICLE_NONE)
        pool.particles[pool.freeHead].previous = R0_PARTICLE_NONE;
    *p = type->particle;
    p->inUse = 1;
    p->previous = R0_PARTICLE_NONE;
    p->next = pool.liveHead;
    if (pool.liveHead != R0_PARTICLE_NONE)
        pool.particles[pool.liveHead].previous = index;
    pool.liveHead = index;
    return p;
}

void R0ParticleFree(int32_t index) {
    R0ParticleSystem& pool = Pool();
    R0Particle* p = R0ParticleAt(index);
    // Only a live particle is unlinked: a free one (the free head among
    // them) is left alone.
    if (p == nullptr || p->inUse == 0 || index == pool.freeHead)
        return;
    // A particle without a predecessor is the live head, so the head itself moves on.
    if (p->previous != R0_PARTICLE_NONE)
        pool.particles[p->previous].next = p->next;
    else
        pool.liveHead = p->next;
    if (p->next != R0_PARTICLE_NONE)
        pool.particles[p->next].previous = p->previous;
    // The count is lowered before the emitter pointer is cleared below; R0EmitterStep relies on it
    // to tell when a stopped emitter has finished.
    if (p->emitter != nullptr)
        --p->emitter->live;
    p->inUse = 0;
    p->emitter = nullptr;
    p->previous = R0_PARTICLE_NONE;
    // The slot goes to the front, so the one freed last is the first to be reused. Pointers kept
    // to a freed particle may therefore soon show a different one.
    p->next = pool.freeHead;
    if (pool.freeHead != R0_PARTICLE_NONE)
        pool.particles[pool.freeHead].previous = index;
    pool.freeHead = index;
}

// ---- Types ----

bool R0ParticleTypeIsOf(int32_t index, const R0EmitterDefinition* definition) {
    // A remembered index can go stale when its slot is released and taken by another definition,
    // hence the owner comparison. The in-use test matters as well: a free slot has a null
    // definition, which would match a null argument.
    const R0ParticleType* type = R0ParticleTypeAt(index);
    return type != nullptr && type->particle.inUse != 0 && type->definition == definition;
}

// Takes the first unused slot and fills its template, which R0ParticleTakeFree later copies into
// new particles. Changes to the template therefore reach only particles taken afterwards. With no
// slot left the result is -1 and the definition is unchanged.
int32_t R0ParticleTypeTake(R0EmitterDefinition* definition) {
    R0ParticleSystem& pool = Pool();
    for (int32_t i = 0; i < pool.typeCount; ++i) {
        R0ParticleType& type = pool.types[i];
        if (type.particle.inUse != 0)
            continue;
        type = R0ParticleType{};
        R0VertexListInit(&type.vertices, R0_PARTICLE_VERTEX_SIZE, R0_PARTICLE_VERTEX_FORMAT,
                         R0_VERTEX_LIST_DOUBLES, R0_PARTICLE_VERTEX_STEP);
        R0Particle& t = type.particle;
        t.inUse = 1;
        t.type = int16_t(i);
        // A life of 0 or 1 ms, or a negative one, means a single update; from 2 ms on the life is
        // counted down.
        t.flags =
            definition->stored.particleLife < 2 ? R0_PARTICLE_ONE_UPDATE : R0_PARTICLE_COUNTDOWN;
        t.previous = t.next = R0_PARTICLE_NONE;
        // The model decides here, once, which vertex routine and texture the type gets, so the
        // definition's model must be in place before this call.
        R0Model* model = definition->model;
        // Entities and characters are drawn per particle; texture-only
        // models and flip-books give the quads their texture.
        const int32_t kind = model != nullptr ? R0ModelGetType(model) : 0;
        if (kind == R0_MODEL_TYPE_ENTITY || kind == R0_MODEL_TYPE_CHARACTER) {
            t.model = model;
            t.vertex = ModelVertices;
        } else {
            t.vertex = QuadVertices;
            type.texture = model != nullptr ? R0ModelGetMaterialTexture(model, 0) : 0;
        }
        type.definition = definition;
        definition->particleType = int16_t(i);
        return i;
    }
    return R0_PARTICLE_NONE;
}

void R0ParticleTypeRelease(int32_t index, R0EmitterDefinition* definition) {
    R0ParticleType* type = R0ParticleTypeAt(index);
    // Only the definition that holds the slot can release it. Releasing twice does nothing,
    // because the first release clears the in-use mark.
    if (type == nullptr || type->particle.inUse == 0 || type->definition != definition)
        return;
    R0VertexListFree(&type->vertices);
    // The definition's index is cleared only when it names this slot, so one that has moved to
    // another slot keeps its type.
    if (definition != nullptr && definition->particleType == index)
        definition->particleType = R0_PARTICLE_NONE;
    *type = R0ParticleType{};
}

// ---- Update and drawing ----

void R0ParticlesSetFrameTime(int32_t milliseconds) {
    Pool().frameTime = milliseconds;
    // Reopens the update for the coming frame. Without this call the particles would still be
    // drawn but would neither move nor age.
    Pool().frameUpdated = 0;
}

void R0ParticlesUpdateAndDraw() {
    R0ParticleSystem& pool = Pool();
    if (pool.particles == nullptr)
        return;
    // Time may advance once per frame however many channels draw, otherwise two channels would age
    // the particles twice as fast. The later channels still need new geometry because quads and
    // camera-facing models depend on the camera.
    if (pool.frameUpdated == 0) {
        pool.frameUpdated = 1;
        R0ParticlesUpdate(pool.frameTime);
    } else {
        // A later channel of the same frame: this camera's quads only.
        StartVertices();
        for (int32_t i = pool.liveHead; i != R0_PARTICLE_NONE; i = pool.particles[i].next)
            if (pool.particles[i].vertex != nullptr)
                pool.particles[i].vertex(&pool.particles[i]);
    }
    R0ParticlesDraw();
}

void R0ParticlesUpdate(int32_t milliseconds) {
    R0ParticleSystem& pool = Pool();
    if (pool.particles == nullptr)
        return;
    StartVertices();
    const float t = float(milliseconds);
    for (int32_t i = pool.liveHead; i != R0_PARTICLE_NONE;) {
        R0Particle* p = &pool.particles[i];
        const int32_t index = i;
        // The next index is read before anything can free this particle, since R0ParticleFree
        // turns its next link into a free-list link and the walk would stray into free slots.
        i = p->next;
        const R0EmitterDefinition* definition =
            p->emitter != nullptr ? p->emitter->definition : nullptr;
        // Without a definition there are no curves or movement values to apply, so the particle is
        // dropped at once.
        if (definition == nullptr) {
            R0ParticleFree(index);
            continue;
        }
        const R0EmitterDefinitionStored& s = definition->stored;
        const uint32_t flags = p->emitter->flags;
        if ((flags & R0_EMITTER_MOVING) != 0)
            Move(p, s, flags, t);
        // The age runs along the curves at 32 / life per millisecond: with a life of 1000 ms, a 16
        // ms update adds 0.512. It advances before Colour, which reads it.
        p->age += t * p->ageStep;
        Colour(p, s, flags);
        // Runs after Colour, so the routine can override the colour and size from the curves
        // before the geometry is written.
        if ((p->flags & R0_PARTICLE_UPDATE_CALL) != 0 && p->update != nullptr)
            p->update(p, milliseconds);
        bool dies = false;
        // A callback that kills the particle does not hide it in this update; the vertex routine
        // still runs and the slot is freed at the end.
        if ((p->flags & R0_PARTICLE_CALLBACK_CALL) != 0 && p->callback != nullptr)
            dies = p->callback(p->emitterObject, p) != 0;
        if (p->model != nullptr)
            ModelColourSwitch(p, flags);
        // Comes before the life checks, so a particle that lives for one update is still shown
        // once.
        if (p->vertex != nullptr)
            p->vertex(p);
        if ((p->flags & R0_PARTICLE_ONE_UPDATE) != 0)
            dies = true;
        if ((p->flags & R0_PARTICLE_COUNTDOWN) != 0) {
            // Worked out in 64 bits and limited before it is stored, so extreme lives or times
            // cannot overflow. With 16 ms updates, a life of 20 drops to 4 and the particle stays,
            // then to -12 and it dies; a life that reaches exactly 0 also ends.
            const int64_t left = int64_t(p->life) - milliseconds;
            p->life = int32_t(left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : left);
            if (left < 1)
                dies = true;
        }
        // Freeing comes last because it clears the emitter pointer that the steps above use.
        if (dies)
            R0ParticleFree(index);
    }
}

void R0ParticlesDraw() {
    R0ParticleSystem& pool = Pool();
    for (int32_t i = 0; i < pool.typeCount; ++i) {
        R0ParticleType& type = pool.types[i];
        if (type.particle.inUse == 0 || type.vertices.count < 4)
            continue;
        R0Material* material = Material();
        // Without the material neither this type nor the ones after it are drawn. Their vertices
        // are dropped by StartVertices in the next pass.
        if (material == nullptr)
            return;
        // All types share one material, so the texture is set and its entry written again before
        // each type's draw. A negative texture number counts as none.
        material->texture = type.texture > 0 ? type.texture : 0;
        R0MaterialWriteEntry(material);
        R0MaterialApplyStates(R0MaterialAt(material->entryIndex));
        // The quads were written in world coordinates, so any other world transform would move
        // them a second time.
        R0Matrix identity;
        R0MatrixIdentity(&identity);
        R0SetWorldTransform(&identity);
        type.vertices.format = R0_PARTICLE_VERTEX_FORMAT;
        R0VertexListFlushQuads(&type.vertices, pool.indices);
        // An emptied list keeps a second draw without new vertices from showing the same quads
        // again.
        type.vertices.count = 0;
    }
}

// ---- Noise ----

float R0ParticleNoise(int32_t n) {
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. The mask
    // leaves 0 to 2^31 - 1, so the result lies between -1 and 1. For n = 0 the masked value is
    // 1376312589 and the result about -0.2818; the same n gives the same result on each call.
    const uint32_t u = uint32_t(n);
    const uint32_t m = u ^ (u << 13);
    const uint32_t value = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return float(1.0 - double(value) / 1073741824.0);
}

float R0ParticleSmoothNoise(int32_t n) {
    const uint32_t u = uint32_t(n);
    // The neighbours are found in unsigned arithmetic, so the lowest and highest integers wrap
    // round instead of overflowing. The weights add up to 1, which keeps the result between -1 and
    // 1.
    return R0ParticleNoise(int32_t(u - 1)) / 4 + R0ParticleNoise(n) / 2 +
           R0ParticleNoise(int32_t(u + 1)) / 4;
}

float R0ParticleNoiseValue(float x) {
    // 2147483520 is the largest float below 2^31, so whatever passes can be converted to an
    // integer after the floor.
    if (!(std::fabs(x) < 2147483520.0f)) // no number, or beyond the integers
        return R0ParticleSmoothNoise(0);
    const float whole = std::floor(x);
    const int32_t n = int32_t(whole);
    // The cosine flattens the blend at whole numbers, so neighbouring stretches join without a
    // kink. For x = 2.25 the weight of the smooth noise at 3 is (1 - cos 45°) / 2, about 0.146,
    // where a straight blend would give 0.25. The floor keeps the fraction positive below zero
    // too: -0.25 lies 0.75 of the way from -1 to 0.
    const float f = (1 - std::cos((x - whole) * kPi)) / 2;
    const float a = R0ParticleSmoothNoise(n);
    const float b = R0ParticleSmoothNoise(int32_t(uint32_t(n) + 1));
    return a * (1 - f) + b * f;
}

float R0ParticleNoise3(float x, const float frequencies[3], const float amplitudes[3]) {
    // The sum is not normalised: it can reach the total of the amplitudes' magnitudes. An octave
    // with frequency 0 adds a constant, and one with amplitude 0 adds nothing.
    float sum = 0;
    for (int octave = 0; octave < 3; ++octave)
        sum += R0ParticleNoiseValue(x * frequencies[octave]) * amplitudes[octave];
    return sum;
}
