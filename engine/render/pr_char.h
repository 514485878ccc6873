// Character types: layered, skinned models read from character libraries,
// with their motions, timed events and bone motion sets.
//
// Types live in a registry of fixed capacity with reference counts; a type
// belongs to the heap current when it was loaded, and lookups see only the
// current heap's types. The graphics runtime instantiates types, plays their
// motions and reacts to their events.
//
// Definition texts ("SCR" members and motion-definition members) are read a
// line at a time (79 characters at most). The line that reaches the end of
// the member is not interpreted (a trace names a keyword line dropped that
// way), so definitions end with a line that carries no keyword. Lines whose
// numbers or indices are out of range are ignored with a trace; an event
// number at or above the motion count of events ends the program.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

struct PR_Skin;
struct PR_Entity;
struct R0MemFile;

constexpr int32_t CHR_NAME = 64; // 63 characters and the terminator
constexpr int32_t CHR_MAX_MOTIONS = 1024;
constexpr int32_t CHR_MAX_BOXES = 256;
constexpr int32_t CHR_MAX_LAYERS = 64;
constexpr int32_t CHR_MAX_EVENTS = 1024;

// Type flags.
enum : uint32_t {
    CHR_OMIT_NORMALS = 0x1,
    CHR_SHARE_ANIMATIONS = 0x2,
    CHR_HARDWARE_SKINNING = 0x4,
};

// Animation types.
enum : int32_t {
    CHR_ANIM_ANM = 0,
    CHR_ANIM_ANS = 1,
    CHR_ANIM_MRP = 2,
    CHR_ANIM_ANB = 3,
};

// Event kinds.
enum : int32_t {
    CHR_EVENT_SOUND = 0,
    CHR_EVENT_EMITTER = 1,
    CHR_EVENT_COLLISION = 2,
    CHR_EVENT_SPEED = 3,
    CHR_EVENT_TRAIL_COLOR = 4,
    CHR_EVENT_TRAIL = 5,
};

struct CHR_Event {
    int32_t kind;
    int32_t frame;
    int32_t height;  // 1 low, 2 medium, 3 high
    uint32_t colour; // red + green x 256 + blue x 65536
    int32_t trail[5];
    char soundName[CHR_NAME]; // upper case
    int32_t emitterNumber;
    float hitDistance;
    float damage;
    PR_Vector3 speed;
    PR_Vector3 emitterLocation;
    PR_Vector3 emitterVelocity;
    int32_t emitterOpposite;
    char emitterBone[CHR_NAME];
    float soundDistance[2];
};

struct CHR_Motion {
    char name[CHR_NAME];
    int32_t input;
    int32_t firstFrame, lastFrame;
    int32_t eventCount;
    int32_t blockFlag, blockFrame;
    float minDistance, maxDistance, strength;
    char reactName[CHR_NAME];
    CHR_Event* events; // owned
    int32_t type;
};

struct CHR_MotionTable {
    int32_t count;
    CHR_Motion motions[CHR_MAX_MOTIONS];
};

// Bone motion sets ("ANB" files).
struct CHR_RotationKey {
    int32_t time;
    PR_Quaternion rotation;
};

struct CHR_VectorKey {
    int32_t time;
    PR_Vector3 value;
};

struct CHR_BoneTrack {
    int32_t rotationCount;
    CHR_RotationKey* rotations;
    int32_t positionCount;
    CHR_VectorKey* positions;
    int32_t scaleCount;
    CHR_VectorKey* scales;
    uint32_t value;
};

struct CHR_BoneMotion {
    char name[CHR_NAME];
    int32_t boneCount;
    uint32_t value;
    CHR_BoneTrack* bones;
};

struct CHR_BoneMotionSet {
    int32_t count;
    CHR_BoneMotion* motions;
};

struct CHR_BoxOverride {
    float minX, maxX, minY, maxY, minZ, maxZ;
    int32_t used;
};

struct CHR_Layer {
    int32_t active;
    char meshFile[CHR_NAME], bonesFile[CHR_NAME], animFile[CHR_NAME], partFile[CHR_NAME];
    char motionFile[CHR_NAME], weightFile[CHR_NAME], morphFile[CHR_NAME];
    int32_t animationType;
    CHR_BoneMotionSet* boneMotions; // shared with the source type when animations are shared
    void* morph;                    // held for the graphics runtime; never read here
    PR_Object* mesh;
    PR_Object* bones;
    PR_Skin* skin;
    CHR_MotionTable* motions; // shared likewise
    int32_t ownsAnimations;   // frees the motion table and bone motions
    PR_Vector3 meshOffset;
    CHR_BoxOverride boxes[CHR_MAX_BOXES];
};

struct CHR_Type {
    char name[CHR_NAME]; // empty: a free record
    int32_t index;
    PR_Vector3 scale;
    PR_Vector3 rotation;
    float hitDistance;
    float maxHealth;
    uint32_t flags;
    int32_t layerCount;
    CHR_Layer* layers; // owned
    int32_t runtime[3];
    uint8_t heap;
    char shareSource[CHR_NAME];
};

struct CHR_RegistryState {
    CHR_Type* types;
    int32_t capacity;
    int32_t* references;     // heap 0
    int32_t animationSwitch; // for the graphics runtime's character animation
    int32_t animationFrames;
};

extern CHR_RegistryState CHR_Registry;

void CHR_InitRegistry(int32_t capacity);
// No character type: not found, or not loaded.
constexpr int32_t CHR_NO_TYPE = -1;
// Index of the first type of the current heap named name (no case);
// CHR_NO_TYPE.
int32_t CHR_FindCharacterType(const char* name);
// Loads a type from a library image (kept by the caller); the index of the
// type (an existing one gets one more reference). Missing definitions give
// a type without layers; CHR_NO_TYPE when it cannot be loaded.
int32_t CHR_LoadCharacterType(const char* libraryName, const void* image, uint32_t size);
int32_t R0CHR_LoadCharacterTypeFromLibrary(const char* libraryName);
int32_t CHR_IsLastReference(int32_t index);
// 1 while references remain; else the type is freed and 0 returned. A free
// record or an index outside the registry gives 0 and changes nothing.
int32_t CHR_ReleaseCharacterType(int32_t index);
void CHR_FreeAllCharacterTypes();
void CHR_ShutdownRegistry();

// Readers used by the loader (the library selected).
// Reads a type definition into the first free record; its index.
int32_t CHR_ReadTypeDefinition(const char* typeName, R0MemFile* text);
void CHR_ReadMotionDefinition(CHR_MotionTable* table, R0MemFile* text, float hitDistance);
// Null (after PR_Error -12) for a missing or malformed file.
CHR_BoneMotionSet* CHR_ReadBoneMotions(const char* name, int32_t maxCounts[3]);
void CHR_FreeBoneMotions(CHR_BoneMotionSet* set);
void CHR_FreeMotionTable(CHR_MotionTable* table);

// Skins: the weight file of a layer and the bone offset matrices.
// Null for a missing file; null after PR_Error (-12, "Error in file
// format", name) for a malformed one.
PR_Skin* CHR_ReadWeights(const char* name);
// "matrices.dat" of the selected library into the skin; 0, or -12 after
// PR_Error for a missing or malformed file (the skin keeps no matrices).
int32_t CHR_ReadBoneMatrices(PR_Skin* skin);
void CHR_FreeSkin(PR_Skin* skin);

// ---- Character meshes ----

// Poses the mesh from the bone world matrices of the entity's last
// transform and the skin: every vertex is the weighted sum of its
// influences' bone-space positions by their bones' world matrices (no
// renormalisation). Unless keepNormals, face and vertex normals are
// recomputed. Hardware buffers get the new positions (and normals, where
// their layout has one after the position). A vertex count that differs
// from the skin's ends the program.
void CHR_DeformMesh(PR_Object* mesh, PR_Entity* bones, PR_Skin* skin, int32_t keepNormals);
// Writes the vertex positions of the first segmentCount segments into their
// hardware buffers, and the normals (units of 1/1024 turned into floats)
// unless keepNormals or the layout has no normal right after an
// untransformed position; buffer vertices whose segment vertex is out of
// range are skipped. The number of vertices written.
int32_t CHR_WriteVertexBuffers(PR_Object* mesh, int32_t segmentCount, bool keepNormals);
// Face normals from the corners, in units of 1/1024 ((0, 0, 0) when
// degenerate), and vertex normals as the average of their faces' normals.
void CHR_InitializeFaceNormals(PR_Object* object);
void CHR_InitializeVertexNormals(PR_Object* object);
