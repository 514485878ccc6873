// The graphics runtime's material table, material instances, material-list
// resources and the render-state pass.
//
// The table is one global array of entries on heap 0 with a growth step; a
// slot is free when its key (the CRC-32 key id of the name) is 0. An entry
// belongs to a context: 0 for every heap, else the heap of the thread that
// added it, and lookups see context 0 and the caller's own heap only. The
// rendering layer reads entries by index (R0MaterialAt), finds them by key
// (R0MaterialFind), binds their shaders by name when it reads object files
// and calls the render-state pass before each segment it draws.
//
// Material-list resources store entries as 1040-byte images. The native
// entry (PR_Material) keeps the same values in native fields plus what never
// goes into a file (the shader objects); images are read and written only
// through the one layout table of r0_material_image.cpp.
#pragma once

#include "engine/render/pr_shader.h"

#include <cstdint>

struct PR_Skin;
struct PR_Segment;
struct RsRecord;
class UtEndian;

// Shading types the runtime and the rendering layer know (the type word
// with bits 8 to 15 cleared; the segment renderer tests the whole word).
enum : uint32_t {
    R0_MATERIAL_LINES = 2,         // drawn as a wireframe
    R0_MATERIAL_UNLIT = 4,         // emissive colour, the only unlit type
    R0_MATERIAL_SKIPPED = 10,      // the pass skips its geometry
    R0_MATERIAL_BASIS = 0x83,      // needs tangent frames
    R0_MATERIAL_LAYERED = 65537,   // two texture layers
    R0_MATERIAL_TYPE_WIDE = 65536, // instances keep types from here on
};
// Bits of the type word beside the shading type.
enum : uint32_t {
    R0_MATERIAL_NO_DEPTH_WRITES = 0x200,
    R0_MATERIAL_DEPTH_ALWAYS = 0x800,
    R0_MATERIAL_TYPE_FLAG_BITS = 0xFF00,
};
// Shadow switches.
enum : uint8_t {
    R0_MATERIAL_NOT_RECEIVER = 1,
    R0_MATERIAL_NOT_CASTER = 2,
};

constexpr uint32_t R0_MATERIAL_STAGES = 7;
constexpr uint32_t R0_MATERIAL_NAME_SIZE = 128; // 127 characters and the terminator
constexpr uint32_t R0_MATERIAL_SHADER_NAME_SIZE = 32;

// A table entry. Colours are floats 0 to 255.
struct PR_Material {
    char name[R0_MATERIAL_NAME_SIZE];
    uint32_t kind;                        // the type word: shading type and the depth bits
    int32_t textures[R0_MATERIAL_STAGES]; // texture handles; 0 or less none
    float red, green, blue, alpha;
    uint8_t stageCount;
    float specularRed, specularGreen, specularBlue, specularAlpha;
    float specularPower; // 0: no specular
    uint8_t twoSided;    // drawn without culling
    char vertexShaderName[R0_MATERIAL_SHADER_NAME_SIZE];
    char pixelShaderName[R0_MATERIAL_SHADER_NAME_SIZE];
    float colours[4];      // further colours, shader constant kind 39
    float value;           // further float, shader constant kind 40
    int32_t nextPassIndex; // -1 until resolved
    int32_t lighting;      // the lighting switch of shading type 2
    uint8_t colourVertex;  // vertex colours
    uint8_t transparent;   // alpha blending
    int32_t alphaReference;
    int32_t shadeMode; // 1 flat, 2 Gouraud
    uint32_t addressU[R0_MATERIAL_STAGES];
    uint32_t addressV[R0_MATERIAL_STAGES];
    uint16_t references;
    uint8_t context; // 0 every heap, else the heap index
    uint8_t shadowSwitches;
    uint32_t nameKey;     // 0: a free slot
    uint32_t nextPassKey; // 0 none
    PR_VertexShader* vertexShader;
    PR_PixelShader* pixelShader;
};

// Lit entries take the entry colour as diffuse; the unlit type as emissive.
inline bool R0MaterialIsLit(const PR_Material* material) {
    return (material->kind & ~R0_MATERIAL_TYPE_FLAG_BITS) != R0_MATERIAL_UNLIT;
}

// ---- Stored images ----

constexpr uint32_t R0_MATERIAL_IMAGE_SIZE = 1040;
// Offsets within an image that code outside the layout table reads.
constexpr uint32_t R0_MATERIAL_IMAGE_KIND = 128;
constexpr uint32_t R0_MATERIAL_IMAGE_KEY = 1032;
// A material list's data: a 32-bit count, then count records of seven
// texture keys and an entry image.
constexpr uint32_t R0_MATERIAL_LIST_HEADER = 4;
constexpr uint32_t R0_MATERIAL_LIST_RECORD = 4 * R0_MATERIAL_STAGES + R0_MATERIAL_IMAGE_SIZE;
static_assert(R0_MATERIAL_LIST_RECORD == 1068);

// The entry as an image (1040 bytes), and an entry from one; fields the
// image lacks (the shader objects) are left as they are.
void R0MaterialWriteImage(const PR_Material* entry, void* image);
void R0MaterialReadImage(const void* image, PR_Material* entry);

// ---- The table ----

struct R0MaterialTable {
    PR_Material* entries; // heap 0
    int32_t count;        // slots, free ones included
    int32_t step;         // the table grows by this many slots
};
extern R0MaterialTable R0Materials;
constexpr int32_t R0_MATERIAL_TABLE_STEP = 100;

// Results of the table and its loaders.
enum : int32_t {
    R0_MATERIAL_ERR_IMAGE = -1,      // a null image, or one without a name key
    R0_MATERIAL_ERR_RECORD = -3,     // a null or malformed record, or a bad mode
    R0_MATERIAL_ERR_NO_MEMORY = -4,  // the table cannot grow
    R0_MATERIAL_ERR_NOT_FOUND = -14, // no entry of that key or name
    R0_MATERIAL_RELEASED = -16,      // the last reference went: the slot is free
};

// Growth step = count (R0_MATERIAL_TABLE_STEP for a count of 0 or less, so
// the table can always grow), and the table grows by that many free slots
// at once. 0, or -4 without memory. The table listens to heap resets: a
// level heap's reset frees that heap's entries as R0MaterialTableRelease
// on that heap does.
int32_t R0MaterialTableInit(int32_t count);
// R0MaterialTableRelease; then with reinit set on heap 0 the table starts
// again with R0_MATERIAL_TABLE_STEP slots.
void R0MaterialTableShutdown(uint8_t reinit);
// On heap 0 frees the whole table. On a level heap frees only the entries
// of that heap's context: the other entries keep their indexes.
void R0MaterialTableRelease();

// Takes the first free slot (the table grows when there is none) and fills
// it from the image: one reference, the caller's heap as context, no next
// pass resolved. The index; -1 for a null image or one whose key is 0 (its
// slot would count as free), -4 when the table cannot grow.
int32_t R0MaterialAddEntry(const void* image);
// The entry at index, null outside the table and for a free slot.
PR_Material* R0MaterialAt(int32_t index);
// Index of the first entry whose key is key and whose context is 0 or the
// calling thread's current heap; -14 when none matches (and for key 0).
int32_t R0MaterialFind(uint32_t key);
// The name upper-cased (cut to 127 characters) and found by its key; -14
// for a null or empty name and an empty table.
int32_t R0MaterialFindByName(const char* name);
// Adds a reference to the entry of the key: its index, or -14.
int32_t R0MaterialAddRef(uint32_t key);
// Drops a reference of an entry in use; at the last one the slot is freed
// and -16 is returned. 0 otherwise (a free slot or a bad index included).
int32_t R0MaterialRelease(int32_t index);

// Marks the record prepared and loads its entries. Mode 1 first releases
// the table and starts it again with the record's count as growth step;
// then each entry whose key is not found is added with its texture keys
// turned into handles (0 when unknown). An entry already there is left
// alone in mode 2 and overwritten in mode 3 (textures resolved again,
// references and context kept). With "DisableLayerTexture" configured, a
// two-layer entry is reduced to one layer. 0; -3 for a null record, a mode
// out of range or a count the record cannot hold (nothing loaded).
int32_t R0MaterialLoadList(RsRecord* record, uint32_t mode);

// ---- "MlFm" records ----

// {u32, u32, u32 count, entry word, count entries of a u32 and twelve
// floats}. Converts the three header words and, for a count other than 0,
// every entry, and points the entry word at the entries (their offset, 16).
// 0; -3 for a null record or converter and for a record of fewer than
// 16 + count x 52 bytes (left as stored). Converts again when called again.
int32_t R0MlFmRecordConvert(void* record, uint32_t length, const UtEndian* converter);
constexpr uint32_t R0_MLFM_HEADER = 16;
constexpr uint32_t R0_MLFM_ENTRY = 52;
// The entries of a converted record; null when its count is 0.
const uint8_t* R0MlFmRecordEntries(const void* record);

// ---- Instances ----

struct R0Material {
    int32_t entryIndex; // -1: none
    uint32_t type;      // the shading type (a model's material mode)
    int32_t texture;
    float colour[4];   // 0 to 1
    float specular[3]; // 0 to 1
    float specularPower;
    uint8_t ownsEntry;
    uint8_t alphaBlending;
    uint8_t vertexColours;
    // What model lists and animation clips keep per material.
    uint8_t active;
    uint8_t visited; // the shared coordinate motion ran this frame
    float offsetU;   // accumulated texture-coordinate offsets
    float offsetV;
};

// A model's list of material instances and the heap it was made on.
struct R0MaterialList {
    uint32_t count;
    R0Material* materials;
    uint8_t heap;
};

// A new instance with a new entry of that name (cut to 127 characters;
// keyed as given, not upper-cased): white, untextured, type 1, owning the
// entry, which is written from it. Null without memory; the entry index is
// -1 when the entry could not be added.
R0Material* R0MaterialCreate(const char* name);
// An instance of an existing entry, read from it, not owning it; null for a
// free slot or a bad index.
R0Material* R0MaterialCreateFromIndex(int32_t index);
// Releases an owned entry and frees the instance. Null is ignored.
void R0MaterialDestroy(R0Material* material);
// Releases the entry of every instance of the list.
void R0MaterialReleaseList(const R0MaterialList* list);

// Also clears the vertex colours.
void R0MaterialSetColor(R0Material* material, const float colour[4]);
void R0MaterialSetTexture(R0Material* material, int32_t handle);
// Ignored while the instance's type is R0_MATERIAL_TYPE_WIDE or more; else
// the type is set, in the entry as well when alsoEntry is set.
void R0MaterialSetType(R0Material* material, uint32_t type, uint8_t alsoEntry);
void R0MaterialSetTransparent(R0Material* material, uint8_t transparent);
uint8_t R0MaterialIsTransparent(const R0Material* material);
// The instance into its entry (type, texture of stage 0, colour and
// specular times 255, specular power, vertex colours, alpha blending, and
// alpha reference 1), and back.
void R0MaterialWriteEntry(const R0Material* material);
void R0MaterialReadEntry(R0Material* material);

// ---- The render-state pass ----

// The segment-drawing callback, installed when the device starts: sends the
// entry's render, material, texture-stage and sampler states for the
// current shadow pass mode through the rendering layer's state caches. 1
// when the segment is not to be drawn (shading type 10, or an entry that
// the current shadow pass excludes), else 0.
int32_t R0MaterialApplyStates(PR_Material* entry);
// Binds the entry's textures and sends their addressing modes (single and
// multi-pass drawing).
void R0MaterialSelectTextures(const PR_Material* entry);
// The colour-vertex state and where diffuse and emissive colours come from.
void R0SetVertexColourSource(bool on, bool emissive);
// Texture-stage set-ups of stages 0 to 3.
void R0TextureStagesSimple(bool textured, bool alphaFromTexture, bool projected);
void R0TextureStagesModulate(bool vertexColours, bool alphaFromTexture);
void R0TextureStagesLayered(int32_t mode);

// The rendering layer's current skin (null for plain objects) and the
// segments whose world matrices are its bones; the runtime sets both around
// each character layer it draws.
extern PR_Skin*& R0CurrentSkin;
extern PR_Segment*& R0CurrentBoneSegments;
