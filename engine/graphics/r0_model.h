// Model instances: what a drawable object shows, made from a model record
// (a resource record of kind 1 whose sub-kind is the model kind).
//
// Model records keep their stored offsets (counted from the record's first
// byte, header included; 0 absent). Every offset, count and name is
// checked against the record before anything is read through it
// (R0ModelRecordLayout): a record that fails is never prepared, and a
// model made from it is an empty instance of type 3 that draws nothing and
// is never hit.
//
// Flip-book frame lists are shared with the record; their texture handles
// hold no reference. An instance's own frame copy holds one reference per
// frame, released when the instance goes.
#pragma once

#include "engine/util/r0_math.h"

#include <cstddef>
#include <cstdint>

struct RsRecord;
struct R0Bounds;
struct R0Material;
struct R0MaterialList;
struct PR_Entity;
struct PR_Object;
struct R0AnimController;
struct R0Character;
struct R0Camera;
struct ClRay;
struct ClTriangle;
struct PR_Face;
class ClContactInfo;

// Model kinds (the record's sub-kind).
enum : uint8_t {
    R0_MODEL_CHARACTER = 16,
    R0_MODEL_ENTITY = 32,
    R0_MODEL_TEXTURE = 64,
    R0_MODEL_FLIPBOOK = 112,
};

// Model types (R0ModelGetType).
enum : int32_t {
    R0_MODEL_TYPE_CHARACTER = 1,
    R0_MODEL_TYPE_ENTITY = 2,
    R0_MODEL_TYPE_TEXTURE = 3,
    R0_MODEL_TYPE_FLIPBOOK = 4,
};

// Instance flags.
enum : uint32_t {
    R0_MODEL_ANIMATING = 0x1,
    R0_MODEL_FADE = 0x4,
    R0_MODEL_SEE_THROUGH = 0x8,
    R0_MODEL_TEXTURE_PASS = 0x10,
    R0_MODEL_OWN_MATERIALS = 0x20,
};

// Render modes (R0ModelSetRenderMode).
enum : int32_t {
    R0_MODEL_RENDER_NORMAL = 0,
    R0_MODEL_RENDER_SEE_THROUGH = 1,
    R0_MODEL_RENDER_FADE = 2,
};

// The most levels of detail an instance keeps (its level count is a byte).
constexpr uint32_t R0_MODEL_MAX_LEVELS = 255;
constexpr uint32_t R0_MODEL_NAME_SIZE = 64;

// ---- Stored layouts ----

// A flip-book frame.
struct R0ModelFrame {
    int32_t texture; // filled from the key when the frame list is first prepared
    uint32_t word;
    int16_t hotSpotX;
    int16_t hotSpotY;
    uint8_t reserved[8];
    uint32_t textureKey;
};
static_assert(sizeof(R0ModelFrame) == 24);
static_assert(offsetof(R0ModelFrame, hotSpotX) == 8);
static_assert(offsetof(R0ModelFrame, textureKey) == 20);

// Data offsets of the record fields.
enum : uint32_t {
    R0_MODEL_DATA_TEXTURE_PACK = 0,
    R0_MODEL_DATA_MATERIAL_LIST = 4,
    // characters
    R0_MODEL_CHAR_NAME = 8,
    R0_MODEL_CHAR_ANIMATIONS = 72,
    R0_MODEL_CHAR_LEVEL_COUNT = 76,
    R0_MODEL_CHAR_FIRST_LEVEL = 80,
    R0_MODEL_CHAR_DATA = 84,
    R0_MODEL_CHAR_LEVEL_NAME = 8, // in a level entry
    R0_MODEL_CHAR_LEVEL_DATA = 72,
    // entities
    R0_MODEL_ENTITY_ANIMATIONS = 8,
    R0_MODEL_ENTITY_LEVEL_COUNT = 12,
    R0_MODEL_ENTITY_FIRST_LEVEL = 16,
    R0_MODEL_ENTITY_DATA = 20,
    R0_MODEL_ENTITY_LEVEL_DATA = 8,
    // texture-only models
    R0_MODEL_TEXTURE_LEVELS = 12,
    R0_MODEL_TEXTURE_HANDLE = 20,
    R0_MODEL_TEXTURE_KEY = 24,
    R0_MODEL_TEXTURE_WORDS = 28,
    R0_MODEL_TEXTURE_END = 36,
    // flip-books
    R0_MODEL_FLIPBOOK_ANIMATIONS = 8,
    R0_MODEL_FLIPBOOK_FRAMES = 12, // an embedded record
};
// In the embedded frame-list record's data: count, reserved, offset of the
// frames from the embedded record's first byte.
constexpr uint32_t R0_MODEL_FRAME_LIST_HEADER = 12;

// A record's checked layout: record offsets (0 absent) and sizes.
struct R0ModelLevelLayout {
    uint32_t entry; // the level entry
    float distance; // squared distance from which it is used
    uint32_t data;  // its object or character library data
    uint32_t size;  // up to the next present section
    uint32_t name;  // a character level's name (terminated), else 0
};
struct R0ModelRecordLayout {
    uint8_t kind;
    uint32_t bytes; // the record's claimed bytes
    uint32_t texturePack;
    uint32_t materialList;
    uint32_t animations;
    uint32_t name; // a character's name (terminated)
    uint32_t data; // level 0's object or character library data
    uint32_t size;
    uint32_t levelCount;
    R0ModelLevelLayout levels[R0_MODEL_MAX_LEVELS];
    uint32_t frameList; // the embedded frame-list record
    uint32_t frames;
    uint32_t frameCount;
};

// Checks the record (its claimed bytes must be there: the caller checked
// them, as RsRecordPrepare's callers do) and fills the layout: true when
// every offset lies inside the record with room for what it names, nested
// records fit, level chains end within their count (at most 255) without
// revisiting an entry, the frame list's frames fit the embedded record and
// names end within their 64 bytes.
bool R0ModelRecordLayoutOf(const RsRecord* record, R0ModelRecordLayout* out);

// The kind-1 preparation (installed with RsRecordSetPreparer when the
// graphics services start): checks the layout, then prepares the texture
// pack and the material list and relocates the animation list. -3010 for a
// record that fails (unchanged).
int32_t R0ModelPrepare(RsRecord* record, uint32_t bytes);

// ---- Instances ----

struct R0BoneCallbackNode;
using R0BoneCallback = int32_t (*)(int32_t reserved, float* matrix, int32_t bone, void* user);
struct R0BoneCallbackNode {
    R0BoneCallback callback;
    void* user;
    int32_t bone;
    R0BoneCallbackNode* next;
};

struct R0Model {
    uint32_t flags;
    PR_Entity* entity;
    PR_Object* object;      // the object shown
    PR_Object* levelObject; // level 0's object
    // texture-only models
    int32_t texture;
    uint32_t textureKey;
    uint32_t textureWords[2];
    // characters and levels of detail
    R0Character* character;      // shown
    R0Character* levelCharacter; // level 0's
    PR_Object** levelObjects;    // levels 1..count
    R0Character** levelCharacters;
    float* levelDistances; // squared
    uint8_t levelCount;
    uint8_t level;
    // bounding sphere in model space
    MpVector3D centre;
    float radius;
    // the record's sections, kept for release
    RsRecord* materialRecord;
    RsRecord* texturePack;
    R0Bounds* bounds;
    R0MaterialList* ownMaterials;
    R0MaterialList* materials; // shared
    // flip-books
    R0ModelFrame* frames; // shared with the record
    R0ModelFrame* ownFrames;
    uint32_t frameCount;
    uint32_t ownFrameCount;
    int32_t frame;
    uint8_t sizeToLargest;
    uint32_t largestWidth; // 0: not measured yet
    uint32_t largestHeight;
    float colour[4];
    // animation controllers
    R0AnimController** controllers;
    int32_t controllerCount;
    int32_t controller; // -1 none
    int32_t loopingController;
    R0BoneCallbackNode* boneCallbacks; // ascending bone order
    // per bone of the current character
    uint8_t (*boneRecords)[16];
    MpVector3D* bonePositions;
    MpVector3D* boneWorldPositions;
    // Occlusion drawing mode set by the game's camera (0 or 2); kept for
    // the renderer, which draws every mode alike.
    int32_t occlusionMode;
};

// A new instance from the record (prepared first) with the volume of the
// bounds record (null: none). Null only without memory.
R0Model* R0ModelCreate(RsRecord* record, RsRecord* boundsRecord);
// Frees the instance and what it holds (null ignored).
void R0ModelDestroy(R0Model* model);

int32_t R0ModelGetType(const R0Model* model);
// Flags 0x8 and 0x4 from mode 1 and 2 (other modes clear both).
void R0ModelSetRenderMode(R0Model* model, int32_t mode);
int32_t R0ModelGetRenderMode(const R0Model* model);

// The first level whose squared distance is greater than that between the
// camera's eye and the matrix's translation; the level count when none (0
// without a camera or levels).
int32_t R0ModelSelectLod(const R0Model* model, const R0Camera* camera, const R0Matrix* matrix);
// Ignored when negative or without levels; level 0 shows level 0's object
// or character, another level that of min(level, count).
void R0ModelSetLod(R0Model* model, int32_t level);
int32_t R0ModelGetLod(const R0Model* model);

// The colour (null: white).
void R0ModelSetColor(R0Model* model, const float colour[4]);
void R0ModelGetColor(const R0Model* model, float out[4]);

// ---- Flip-book frames ----

// Frame i of the own copy, else of the shared list; null when i is not
// below the frame count.
R0ModelFrame* R0ModelGetTextureEntry(R0Model* model, int32_t i);
// The frames (own copy first) and their count; null and 0 without frames.
R0ModelFrame* R0ModelGetTextures(R0Model* model, uint32_t* outCount);
// Sets frame i's texture in the instance's own copy (made on the first
// change, each copied frame's texture gaining a reference): the old
// texture loses one, the new one gains one, and the largest size is
// measured again. 0, or 1 when i is out of range (or no frames).
int32_t R0ModelSetTexture(R0Model* model, int32_t i, int32_t handle);
// Negative gives 0, past the end the last frame.
void R0ModelSetFrame(R0Model* model, int32_t i);
// The largest frame width and height (measured on first use).
void R0ModelGetMaxFrameSize(R0Model* model, uint32_t* outWidth, uint32_t* outHeight);

// ---- Shared material lists ----

enum : int32_t {
    R0_MODEL_CACHE_ENTITIES = 0,   // by the object's registry index (128 slots)
    R0_MODEL_CACHE_CHARACTERS = 1, // by the character type (256 slots)
    R0_MODEL_CACHE_COUNT = 2,
};

// The rendering layer's object cache (128) and character registry (256),
// and the two list caches (on heap 0). 0, or -4 without memory.
int32_t R0ModelCachesInit();
// On heap 0 frees every list and both caches, then the character registry
// and the object cache; on a level heap only that heap's lists (and the
// registry's and object cache's share of that heap).
void R0ModelCachesFree();
// The cache's list for the index, built once from the material-list record
// on the current heap (one instance per entry, each holding a reference to
// its table entry; a cache grows by 100 slots for a larger index). Null for
// a bad cache or index, or without memory.
R0MaterialList* R0ModelCacheGetList(int32_t cache, int32_t index, RsRecord* materialRecord);
// Frees the cache's list for the index (its references released).
void R0ModelCacheDropList(int32_t cache, int32_t index);
// Clears the visited byte of every entry of every cached list (once a
// frame).
void R0ModelClearVisitMarks();

// ---- Materials ----
// (index = position in the material list; own = the instance's copy, made
// on first use on the shared list's heap; modes of 0x10000 and above are
// never changed)

constexpr uint32_t R0_MODEL_MODE_TEXTURE_PASS = 8; // sets flag 0x10

int32_t R0ModelGetMaterialCount(const R0Model* model);
// Shared entry i (null out of range).
R0Material* R0ModelGetMaterial(const R0Model* model, int32_t i);
// Own entry i, copying the list first.
R0Material* R0ModelGetOwnMaterial(R0Model* model, int32_t i);
// Position of the entry with that table index; -1.
int32_t R0ModelFindMaterial(const R0Model* model, int32_t tableIndex);
// The name upper-cased against each entry's material name: 0 found (its
// position in outIndex), 1 not.
int32_t R0ModelFindMaterialByName(const R0Model* model, const char* name, int32_t* outIndex);
// Mode of own entry i, else of shared entry i (0 out of range).
uint32_t R0ModelGetMaterialMode(const R0Model* model, int32_t i);
// Every shared entry (also into the table) and every own entry; mode 8 sets
// flag 0x10, any other clears it.
void R0ModelSetMaterialModeAll(R0Model* model, uint32_t mode);
// Entry i of both lists (the shared one also into the table).
void R0ModelSetMaterialMode(R0Model* model, int32_t i, uint32_t mode);
// Non-zero: own entry i (copy made) gets the mode; 0: own entry i takes
// the shared entry's mode again.
void R0ModelOverrideMaterialMode(R0Model* model, int32_t i, uint32_t mode);
// The same for every entry; with 0 the animating flag is recomputed.
void R0ModelOverrideMaterialModeAll(R0Model* model, uint32_t mode);
// The active byte of every own entry or of own entry i (copy made).
void R0ModelSetMaterialsActive(R0Model* model, uint8_t active);
void R0ModelSetMaterialActive(R0Model* model, int32_t i, uint8_t active);
// Texture of shared entry i and own entry i.
void R0ModelSetMaterialTexture(R0Model* model, int32_t handle, int32_t i);
// Texture of own entry i (copy made).
void R0ModelOverrideMaterialTexture(R0Model* model, int32_t handle, int32_t i);
// Own entry i takes the shared entry's texture again.
void R0ModelRestoreMaterialTexture(R0Model* model, int32_t i);
// Texture of own entry i, else shared (0 out of range); without lists the
// texture-only model's texture found by its key, or 0.
int32_t R0ModelGetMaterialTexture(const R0Model* model, int32_t i);
// Sets flag 0x1 when an entry of the own list (else of the shared one) is
// active, else clears it; returns it.
bool R0ModelIsAnimating(R0Model* model);
// True when shared entry i's visited byte is already set (or i is out of
// range); else sets it and returns false.
bool R0ModelMarkMaterialVisited(R0Model* model, int32_t i);
// Frees the own copy (the model keeps flag 0x20).
void R0ModelFreeOwnMaterials(R0Model* model);

// ---- Bounds and bones ----

// The sphere of the object's bounding box (enclosing non-zero: the
// enclosing sphere, else the inner one); for a character the sphere of its
// type's box (bone -1) or around the skin vertices weighted above 0.3 for
// the bone. 0, or 1 for a model without an object or character (outputs
// untouched).
int32_t R0ModelComputeBounds(R0Model* model, int32_t bone, MpVector3D* outCentre, float* outRadius,
                             int32_t enclosing);
// The stored sphere, its centre through the matrix when one is given.
void R0ModelGetBoundingSphere(const R0Model* model, const R0Matrix* matrix, MpVector3D* outCentre,
                              float* outRadius);
// The centre scaled by the scale vector (null: 1) and transformed; the
// radius times the largest scale component.
void R0ModelTransformBounds(const R0Model* model, const R0Matrix* matrix, const MpVector3D* scale,
                            MpVector3D* outCentre, float* outRadius);
// Keeps the callbacks sorted by bone: an existing bone's node takes the new
// callback and user data, or goes for a null callback; a null callback for
// an absent bone does nothing. 0, -4 without memory.
int32_t R0ModelSetBoneCallback(R0Model* model, int32_t bone, R0BoneCallback callback, void* user);

// ---- Bones (characters; the bone list is the first skinned part's) ----

// A bone's link when it has none.
constexpr int32_t R0_MODEL_BONE_NO_LINK = 0x8000;
// A bone the model lacks (or a model without a character).
constexpr int32_t R0_MODEL_NO_BONE = -2;
// No material or controller of that index, key or name.
constexpr int32_t R0_MODEL_NOT_FOUND = -1;
// R0ModelHitTest: the model is hit (0: missed).
constexpr int32_t R0_MODEL_HIT = -1;
// Memory could not be had.
constexpr int32_t R0_MODEL_ERR_NO_MEMORY = -4;

// 0 without a character.
int32_t R0ModelGetBoneCount(const R0Model* model);
// The bone of that name (no case); -2 when absent or without a character.
int32_t R0ModelFindBone(const R0Model* model, const char* name);
// The bone it is linked to (its parent), R0_MODEL_BONE_NO_LINK for a root;
// -2 for a bone the model lacks.
int32_t R0ModelGetBoneLink(const R0Model* model, int32_t bone);
// The bone's model-space position as last posed. 0, or 1 without a
// character or bone.
int32_t R0ModelGetBonePosition(const R0Model* model, int32_t bone, MpVector3D* out);
// Brings the pose up to date (the skin left as it is) and gives the bone's
// matrix in model space with its rotation rows made orthonormal. 0, or 1
// without a character or bone.
int32_t R0ModelGetBoneWorldPosition(R0Model* model, int32_t bone, R0Matrix* out);

// ---- Animation controllers (the model's own copies) ----

int32_t R0ModelGetAnimCount(const R0Model* model);
bool R0ModelIsAnimIndexValid(const R0Model* model, int32_t i);
// Controller i reset to the stopped state with no current time; null out
// of range.
R0AnimController* R0ModelGetAnimController(R0Model* model, int32_t i);
// Hands the bone results stored by the bone callbacks to the shown and the
// coarsest character, then marks controller i running (its option bits
// kept) with no current time and a blend-in of blendSteps x its rate. Null
// out of range.
R0AnimController* R0ModelStartAnim(R0Model* model, int32_t i, int32_t ignored, int32_t blendSteps);
// The controller whose name has that key id (by name: the name's key id);
// -1.
int32_t R0ModelFindAnim(const R0Model* model, const char* name);
int32_t R0ModelFindAnimByKey(const R0Model* model, uint32_t key);
// Controller i's length in steps; 0 out of range.
int32_t R0ModelGetAnimLength(const R0Model* model, int32_t i);
// The texture of the frame at controller i's first frame plus the offset,
// with a reference added for the caller, or 0; the controller is reset as
// by R0ModelGetAnimController.
int32_t R0ModelGetFrameTexture(R0Model* model, int32_t i, int32_t offset);

// ---- Drawing and hit tests ----

// A flip-book draws its current frame as a screen image in the model's
// colour (nothing while its current controller is negative). Other models
// show their coarsest level during the shadow casters pass, else the level
// the current camera's distance chooses, and are drawn (R0ModelDraw); in
// fade mode with every material in mode 9 while the line from the camera's
// eye to its focus point touches the bounding volume, in see-through mode
// twice (over everything, then depth-tested) while the world blocks it.
void R0ModelRender(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale);
// Draws the entity (the object of the level shown) under the matrix with
// the scale (null: 1) folded in (with flag 0x10 once first with every
// material in mode 4, the shared textures saved and put back around it):
// the listed segments (null or a count of 0: all) are transformed, then
// drawn in two passes, those marked for the second pass last. During the
// shadow receivers pass each shared material's next-pass key is held at 0;
// an own material copy is written into the table for the draw and the
// shared entries are written back after it.
void R0ModelDraw(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale,
                 const int32_t* segments, int32_t count);
// Sets the result flags on the contact record, then by type: a character
// or an entity is hit (-1) where the ray meets its triangles (the ray
// carried into model space; the hit's point and normal back in world space
// in the record's first contact); a flip-book where (x, y) lies in its
// current frame's screen rectangle; with result flag 0x20 either only on a
// texel whose alpha x 255 is above 5; a texture-only model never (0).
int32_t R0ModelHitTest(R0Model* model, const ClRay* ray, int32_t x, int32_t y,
                       const R0Matrix* matrix, const MpVector3D* scale, ClContactInfo* info,
                       uint32_t resultFlags);

// ---- Triangles ----

// The triangles of the segment (-1: all) of the object shown, or of each
// part of the character shown: the faces of its segments, or for an object
// kept only in hardware buffers the triangles of their index lists.
int32_t R0ModelGetTriangleCount(const R0Model* model, int32_t segment);
using R0TriangleCallback = void (*)(R0Model* model, const ClTriangle* triangle,
                                    const PR_Face* polygon);
// Calls the callback with every face of the object shown (or of each part
// of the character shown) as a prepared
// triangle of its first three corners, the face's material index published
// first as the current surface id. The number of faces visited.
int32_t R0ModelForEachTriangle(R0Model* model, int32_t unused, R0TriangleCallback callback);
// The surface id published by R0ModelForEachTriangle (valid during its
// callbacks).
uint32_t R0ModelGetCurrentSurfaceId();
// The first coordinate set of the polygon's three corners (for code that
// reads the polygons the triangle walk passes without the rendering
// layer's records); zeros for null.
void R0ModelGetPolygonTexCoords(const PR_Face* polygon, R0Vector2 out[3]);

// ---- Texture coordinates (the faces' first coordinate set of the object
// shown, or of each part of the character shown) ----

// Adds the material's accumulated offsets plus (du, dv) to the coordinates
// of the faces of the segment (-1: all) with that material table index (-1:
// all), then the accumulated offsets become 0, or +512 when a u (v) went
// below -512, -512 when one went above 512, so the next scroll brings them
// back. The number of corners changed.
int32_t R0ModelScrollTexCoords(R0Model* model, float du, float dv, int32_t segment,
                               int32_t material);
// Turns each coordinate pair by the angle (radians) about the centre (null:
// the origin).
int32_t R0ModelRotateTexCoords(R0Model* model, float angle, const float centre[2], int32_t segment,
                               int32_t material);

// ---- Vertices ----
// (segment -1: all; material: a material table index, -1 all; level: that
// level's object, negative the level shown. An object with hardware buffers
// is read and written there, the buffer runs of the material; one without
// them through its segments' vertices, those of the material's faces.)

// Mask bits of R0ModelGetVertices and R0ModelSetVerticesMasked: one per
// component.
enum : uint32_t {
    R0_MODEL_VERTEX_POSITION = 0x7,
    R0_MODEL_VERTEX_NORMAL = 0x38,
    R0_MODEL_VERTEX_COLOUR = 0x3C0, // red, green, blue, alpha
};

struct R0ModelVertexItem;

// The number of vertices the walk visits.
int32_t R0ModelGetVertexCount(const R0Model* model, int32_t segment, int32_t material,
                              int32_t level);
// The number of items R0ModelGetTexCoords fills: a coordinate pair per
// buffer vertex, or three pairs per face of an object without buffers.
int32_t R0ModelGetTexCoordCount(const R0Model* model, int32_t segment, int32_t material,
                                int32_t level);
// One 40-byte item per vertex, the components the mask selects: position,
// normal and colour channels (a packed 0xAARRGGBB byte / 256; segment
// vertices have no colour, their normals are 1/1024 units). The number of
// vertices visited.
int32_t R0ModelGetVertices(const R0Model* model, R0ModelVertexItem* out, uint32_t mask,
                           int32_t segment, int32_t material, int32_t level);
// Writes the positions of the items back (colour channels x 255, normals x
// 1024 for segment vertices); an object without buffers then has its
// hardware copy written from its segments.
int32_t R0ModelSetVertices(R0Model* model, const R0ModelVertexItem* data, int32_t segment,
                           int32_t material, int32_t level);
// The same for the components the mask selects.
int32_t R0ModelSetVerticesMasked(R0Model* model, const R0ModelVertexItem* data, uint32_t mask,
                                 int32_t segment, int32_t material, int32_t level);
// Coordinate set n (0 to 2): a (u, v) pair per buffer vertex, or the three
// pairs of each face (sets 0 to 6). The number of items.
int32_t R0ModelGetTexCoords(const R0Model* model, float* out, int32_t segment, int32_t material,
                            int32_t level, int32_t set);
int32_t R0ModelSetTexCoords(R0Model* model, const float* data, int32_t segment, int32_t material,
                            int32_t level, int32_t set);
