// The particle system: one pool of particles shared by every emitter, the
// particle types (a template particle with its own vertex list each), the
// emitter definitions read from resource records (kind 9) and the emitter
// instances that emit from them.
//
// The pool is made once on heap 0 (R0ParticlesInit) and never allocates
// afterwards: each particle is on the free list or on the live list, both
// linked by index (-1 = none). Quads of one type are collected in the
// type's vertex list and drawn in one indexed call with the shared index
// array (6 indices per pool slot: 4k, 4k+1, 4k+3, 4k+1, 4k+2, 4k+3).
//
// The frame pass hands over the frame's milliseconds once
// (R0ParticlesSetFrameTime) and then updates and draws once per render
// channel (R0ParticlesUpdateAndDraw): the first call of a frame moves, ages
// and kills the particles with the stored time; later calls of the same
// frame only rebuild the quads for the current camera and draw them.
//
// Emitter definition records keep their stored bytes. Their preparation
// checks the record and keeps a native definition beside it
// (RsRecordSetNative): the values of the stored part, the spawn points and
// a copy of the model record that follows them; the record's spawn-point
// and model words stay as stored. Stored values are read in native order.
#pragma once

#include "engine/graphics/r0_graphics_device.h"
#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

struct RsRecord;
struct R0Material;
struct R0Model;
struct R0Bitmap;
struct R0Emitter;
struct R0EmitterDefinition;
struct R0Particle;

constexpr int32_t R0_PARTICLE_NONE = -1;
constexpr int32_t R0_PARTICLE_CURVE = 32; // entries of each age curve

// Particle flags.
enum : uint32_t {
    R0_PARTICLE_ONE_UPDATE = 0x8,     // lives for one update
    R0_PARTICLE_COUNTDOWN = 0x10,     // counts its life down
    R0_PARTICLE_UPDATE_CALL = 0x200,  // calls its update routine
    R0_PARTICLE_CALLBACK_CALL = 0x800 // calls the emitter's per-particle callback
};

// The emitter object's per-particle callback: non-zero kills the particle.
using R0ParticleCallback = int32_t (*)(void* emitterObject, R0Particle* particle);
// A particle's own update routine (flag 0x200), with the update's time.
using R0ParticleUpdateRoutine = void (*)(R0Particle* particle, int32_t milliseconds);
// Writes the particle's quad into its type's list, or draws its model.
using R0ParticleVertexRoutine = void (*)(R0Particle* particle);

// A particle; a type's template has the same fields.
struct R0Particle {
    uint8_t inUse; // type templates
    int16_t type;
    uint32_t flags;
    MpVector3D position;
    MpVector3D velocity;
    int32_t alpha; // 0 to 255
    int32_t life;  // milliseconds left
    float width, widthScale, height, heightScale;
    float age;     // 0 to 32 over the life
    float ageStep; // 32 / life
    R0ParticleCallback callback;
    R0Emitter* emitter;
    void* emitterObject;
    float orientation[3][3];
    uint8_t red, green, blue;
    R0ParticleUpdateRoutine update;
    R0ParticleVertexRoutine vertex;
    R0Model* model; // model particles; null for quads
    int32_t previous, next;
};

// A particle type: the template of its particles, their vertices (24 bytes:
// position, colour, one texture coordinate set) and their texture.
struct R0ParticleType {
    R0Particle particle;
    R0VertexList vertices;
    int32_t texture;
    R0EmitterDefinition* definition; // the definition that holds this type
};
constexpr uint32_t R0_PARTICLE_VERTEX_FORMAT = 0x142; // position, diffuse, one set
constexpr int32_t R0_PARTICLE_VERTEX_SIZE = 24;
constexpr int32_t R0_PARTICLE_VERTEX_STEP = 512; // first capacity, then doubling

// The pool, the index array and the types (one instance, heap 0).
struct R0ParticleSystem {
    R0Particle* particles;
    int32_t capacity;
    int32_t freeHead;
    int32_t liveHead;
    uint16_t* indices; // 6 per particle slot
    R0ParticleType* types;
    int32_t typeCount;
    int32_t frameTime;    // milliseconds of the frame
    uint8_t frameUpdated; // the frame's first update ran
    R0Material* material; // the particle material, made on the first draw
};
extern R0ParticleSystem R0Particles;

// ---- Emitter definitions (records of kind 9) ----

// Definition flags.
enum : uint32_t {
    R0_EMITTER_AT_POSITION = 0x1,
    R0_EMITTER_RANDOM_DIRECTION = 0x2, // also emits at the position
    R0_EMITTER_BOX = 0x4,              // a random point of the first three spawn points' box
    R0_EMITTER_EMITTING = 0x8,
    R0_EMITTER_LIFETIME = 0x10, // stops after its lifetime
    R0_EMITTER_STOPPED = 0x20,
    R0_EMITTER_POINT_RATES = 0x40,
    R0_EMITTER_MOVING = 0x80,
    R0_EMITTER_FACE_CAMERA = 0x400,
    R0_EMITTER_GRAVITY = 0x800,
    R0_EMITTER_DAMPING = 0x1000,
    R0_EMITTER_DRAG = 0x2000,
    R0_EMITTER_NOISE = 0x4000,
    R0_EMITTER_ALPHA_CURVE = 0x8000,
    R0_EMITTER_COLOUR_CURVES = 0x10000,
    R0_EMITTER_WIDTH_CURVE = 0x20000,
    R0_EMITTER_RANDOM_SIZE = 0x40000,
    R0_EMITTER_RANDOM_HEIGHT = 0x80000,
    R0_EMITTER_HEIGHT_CURVE = 0x100000,
    R0_EMITTER_WIDTH_SCALE = 0x200000,
    R0_EMITTER_HEIGHT_SCALE = 0x400000,
    R0_EMITTER_RANDOM_OFFSET = 0x800000,
    R0_EMITTER_SPAWN_POINTS = 0x2000000,
    R0_EMITTER_DRAG_LOWERS_X = 0x20000000,
    R0_EMITTER_DRAG_LOWERS_Y = 0x40000000,
    R0_EMITTER_DRAG_LOWERS_Z = 0x80000000,
};

// Ownership flags of a definition.
enum : uint16_t {
    R0_EMITTER_OWNS_MEMORY = 1, // freed with its last reference
    R0_EMITTER_OWNS_MODEL = 2,
};

#pragma pack(push, 1)
// The stored definition: the data of an emitter record, 570 bytes, then
// the spawn points and the model record.
struct R0EmitterDefinitionStored {
    uint32_t flags;
    int32_t rate; // particles per second
    int32_t lifetime;
    int32_t modelTexture;
    int32_t particleLife;
    int32_t lifeSpread;
    int32_t lifeModulus;
    uint16_t spawnPointCount;
    float boxHeight;
    uint8_t reserved34[4];
    uint16_t boxHeightModulus;
    float directionSpread;
    uint16_t directionModulus;
    float speed;
    float speedSpread;
    uint16_t speedModulus;
    float sizeSpread;   // used as an integer modulus
    float heightSpread; // used as an integer modulus
    float widthScale;
    float heightScale;
    float movement[3]; // per-axis movement scale and the random position box
    float direction[3];
    float gravity;
    float drag[3];
    float dampingX;
    uint8_t reserved116[4];
    float dampingZ;
    float noiseFrequency[3];
    uint8_t reserved136[4];
    float noiseAmplitude[3];
    uint8_t reserved152[20];
    uint8_t red[R0_PARTICLE_CURVE];
    uint8_t green[R0_PARTICLE_CURVE];
    uint8_t blue[R0_PARTICLE_CURVE];
    uint8_t alpha[R0_PARTICLE_CURVE];
    float width[R0_PARTICLE_CURVE];
    float height[R0_PARTICLE_CURVE];
    uint32_t spawnPointsWord; // the spawn points' offset from the definition
    uint32_t modelWord;       // 0 as stored
    uint16_t ownership;
    uint16_t references;
    int16_t particleType;
};
#pragma pack(pop)
static_assert(sizeof(R0EmitterDefinitionStored) == 570);
static_assert(offsetof(R0EmitterDefinitionStored, spawnPointCount) == 28);
static_assert(offsetof(R0EmitterDefinitionStored, boxHeight) == 30);
static_assert(offsetof(R0EmitterDefinitionStored, boxHeightModulus) == 38);
static_assert(offsetof(R0EmitterDefinitionStored, directionSpread) == 40);
static_assert(offsetof(R0EmitterDefinitionStored, directionModulus) == 44);
static_assert(offsetof(R0EmitterDefinitionStored, speed) == 46);
static_assert(offsetof(R0EmitterDefinitionStored, speedModulus) == 54);
static_assert(offsetof(R0EmitterDefinitionStored, sizeSpread) == 56);
static_assert(offsetof(R0EmitterDefinitionStored, movement) == 72);
static_assert(offsetof(R0EmitterDefinitionStored, direction) == 84);
static_assert(offsetof(R0EmitterDefinitionStored, gravity) == 96);
static_assert(offsetof(R0EmitterDefinitionStored, drag) == 100);
static_assert(offsetof(R0EmitterDefinitionStored, dampingZ) == 120);
static_assert(offsetof(R0EmitterDefinitionStored, noiseFrequency) == 124);
static_assert(offsetof(R0EmitterDefinitionStored, noiseAmplitude) == 140);
static_assert(offsetof(R0EmitterDefinitionStored, red) == 172);
static_assert(offsetof(R0EmitterDefinitionStored, alpha) == 268);
static_assert(offsetof(R0EmitterDefinitionStored, width) == 300);
static_assert(offsetof(R0EmitterDefinitionStored, height) == 428);
static_assert(offsetof(R0EmitterDefinitionStored, spawnPointsWord) == 556);
static_assert(offsetof(R0EmitterDefinitionStored, modelWord) == 560);
static_assert(offsetof(R0EmitterDefinitionStored, ownership) == 564);
static_assert(offsetof(R0EmitterDefinitionStored, particleType) == 568);

struct R0EmitterSpawnPoint {
    float x, y, z;
    float rate;
};
static_assert(sizeof(R0EmitterSpawnPoint) == 16);
constexpr uint32_t R0_EMITTER_SPAWN_POINTS_AT = 570;

// The native definition kept beside its record (or made in memory).
struct R0EmitterDefinition {
    R0EmitterDefinitionStored stored; // the stored values
    R0EmitterSpawnPoint* spawnPoints; // stored.spawnPointCount entries (null for none)
    RsRecord* modelRecord;            // the record after the spawn points (a copy), or null
    R0Model* model;
    const RsRecord* record; // the record it was prepared from, or null
    uint16_t ownership;
    uint16_t references;
    int16_t particleType; // -1 none yet
};

// The kind-9 preparation (installed with RsRecordSetPreparer by the
// graphics services): checks the record (570 bytes, the spawn points
// inside it, a following model record inside it) and keeps the native
// definition with RsRecordSetNative. -3010 for a record that fails
// (nothing kept), -4 without memory.
int32_t R0EmitterPrepare(RsRecord* record, uint32_t bytes);
// The native definition of a prepared record, or null.
R0EmitterDefinition* R0EmitterDefinitionOf(const RsRecord* record);

// ---- Emitter instances ----

struct R0Emitter {
    uint32_t flags; // copied from the definition
    MpVector3D direction;
    float* accumulators; // one per spawn point, with flag 0x40
    R0Bitmap* mask;      // optional, freed with the emitter
    float perStep;       // particles per 15 ms step
    float carry;         // fraction of a particle carried to the next step
    float time;          // steps accumulated
    float stepLength;    // 1.0
    int32_t remaining;   // lifetime left, milliseconds
    int32_t type;        // particle type index
    R0EmitterDefinition* definition;
    int32_t live; // live particles of this instance
};

// Results.
enum : int32_t {
    R0_PARTICLE_POOL_EMPTY = -1,    // R0ParticleEmit: no free particle
    R0_PARTICLE_ERR_ARGUMENT = -3,  // R0ParticlesInit: a size out of range
    R0_PARTICLE_ERR_NO_MEMORY = -4, // R0ParticlesInit: no memory for the pools
    R0_EMITTER_NO_TYPE = 1,         // R0EmitterReset: the definition has no particle type
    R0_EMITTER_FINISHED = 1,        // R0EmitterStep: stopped and without live particles
};

// The definition of a prepared record (preparing it first): when it has no
// model yet, the model is made from the record after the spawn points, its
// material entries made opaque, and the definition owns it. Then an
// instance (R0EmitterCreate) and one more reference. Null for a record of
// another kind or one that fails its preparation, and as R0EmitterCreate.
R0Emitter* R0EmitterCreateFromResource(RsRecord* record);
// A zeroed instance, reloaded from the definition, particles per step =
// rate / 66.66667, accumulators with flag 0x40, step length 1; the type is
// the definition's, else the first free one of the pool (set up from the
// definition). Null when no type is free or without memory.
R0Emitter* R0EmitterCreate(R0EmitterDefinition* definition);
// Flags and direction from the definition, live count 0, remaining
// lifetime = the definition's, accumulator 0.
void R0EmitterReload(R0Emitter* emitter);
// 1 when the definition has no particle type, else reloads and gives 0.
int32_t R0EmitterReset(R0Emitter* emitter);
void R0EmitterSetRate(R0Emitter* emitter, int32_t particlesPerSecond);
void R0EmitterStop(R0Emitter* emitter); // flag 0x20
// Frees every live particle of the instance.
void R0EmitterKillParticles(R0Emitter* emitter);
// The type's per-particle callback and emitter object (flag 0x800 while a
// routine is set; null removes it).
void R0EmitterSetCallback(R0Emitter* emitter, R0ParticleCallback routine, void* emitterObject);
R0EmitterDefinition* R0EmitterGetDefinition(const R0Emitter* emitter);
// Emission over the milliseconds in 15 ms steps at the world matrix and
// scale (null: 1); 1 when the emitter is stopped and has no live particles
// left, else 0.
int32_t R0EmitterStep(R0Emitter* emitter, const R0Matrix* world, const MpVector3D* scale,
                      int32_t milliseconds);
// Frees the instance's live particles (they would point at it), releases
// the definition, frees the mask, the accumulators and the instance. Null
// is ignored.
void R0EmitterDestroy(R0Emitter* emitter);
// One reference less; at the last (1 or less): the particle type is
// released, an owned model freed and, when the definition owns its memory,
// the spawn points and the definition freed.
void R0EmitterReleaseDefinition(R0EmitterDefinition* definition);

// A new particle of the instance at the position with the matrix's
// rotation: 0, or -1 when the pool is empty.
int32_t R0ParticleEmit(R0Emitter* emitter, const MpVector3D* position, const R0Matrix* matrix);
// Unlinks the particle from the live list and pushes it on the free list
// (a particle that already is the free head is left alone).
void R0ParticleFree(int32_t index);

// ---- The pool ----

// On heap 0 whatever the caller's heap: particles (at most 16384, so the
// 16-bit indices reach every vertex) and types (at most 32767). 0, -3 for
// a size out of range, or -4 without memory (nothing kept). A second call
// while the pool exists does nothing and gives 0.
int32_t R0ParticlesInit(int32_t particles, int32_t types);
// On a level heap every particle goes back to the free list and every type
// in use is released; on heap 0 also the pools and the particle material
// are freed.
void R0ParticlesShutdown();
// The milliseconds of the coming frame's updates.
void R0ParticlesSetFrameTime(int32_t milliseconds);
// The frame's first call: R0ParticlesUpdate with the stored time; later
// calls of the frame: the quads for the current camera only. Then
// R0ParticlesDraw.
void R0ParticlesUpdateAndDraw();
// Moves, ages, colours and kills the live particles over the milliseconds
// and writes their quads (or draws their models).
void R0ParticlesUpdate(int32_t milliseconds);
// Each type in use whose list holds vertices: one indexed draw with the
// particle material (shading type 65541, the type's texture) at identity.
void R0ParticlesDraw();
// The particle at the pool index, or null.
R0Particle* R0ParticleAt(int32_t index);
// The particle type at the index, or null.
R0ParticleType* R0ParticleTypeAt(int32_t index);

// ---- Noise ----

// 1 - ((m(m^2 x 15731 + 789221) - 771171059) & 0x7FFFFFFF) / 2^30 with
// m = n xor (n shl 13), in unsigned 32-bit arithmetic.
float R0ParticleNoise(int32_t n);
// noise(n - 1) / 4 + noise(n) / 2 + noise(n + 1) / 4.
float R0ParticleSmoothNoise(int32_t n);
// Cosine interpolation between the smooth noise of floor x and floor x + 1.
float R0ParticleNoiseValue(float x);
// The three octaves of value(x x frequency) x amplitude.
float R0ParticleNoise3(float x, const float frequencies[3], const float amplitudes[3]);
