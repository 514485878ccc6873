// The graphics runtime's material table, as the rendering layer reads it.
//
// A material is named (its name key is the key id of the name) and belongs
// to a context: 0 for every heap, else the heap it was made for. The table
// is started with a capacity and filled by the runtime's material loader;
// the rendering layer finds entries by key, converts and draws segments
// with them, and binds their shaders by name when it reads object files.
#pragma once

#include "engine/render/pr_shader.h"

#include <cstdint>

struct PR_Skin;
struct PR_Segment;

// Material kinds the rendering layer knows.
enum : uint32_t {
    R0_MATERIAL_LINES = 2,    // drawn as a wireframe
    R0_MATERIAL_SKIPPED = 10, // the pass callback skips its geometry
    R0_MATERIAL_BASIS = 0x83, // needs tangent frames
};

struct PR_Material {
    char name[32];
    uint32_t nameKey;
    uint8_t context; // 0 every heap, else the heap index
    uint32_t kind;
    float red, green, blue, alpha; // 0 to 255
    float specularPower;
    int32_t lit;
    int32_t colourVertex;
    char vertexShaderName[32];
    PR_VertexShader* vertexShader;
    char pixelShaderName[32];
    PR_PixelShader* pixelShader;
    uint32_t nextPassKey;  // 0 none
    int32_t nextPassIndex; // -1 until resolved
    int32_t transparent;
    float colours[4]; // further colours, shader constant kind 39
    float value;      // further float, shader constant kind 40
};
using R0Material = PR_Material;

struct R0MaterialTable {
    PR_Material* entries;
    int32_t count;
    int32_t capacity;
};

extern R0MaterialTable R0Materials;

// An empty table of capacity entries (one held before is released). 0, or
// -4 without memory (the table is then empty). The table listens to heap
// resets: a level heap's reset drops that heap's materials as
// R0MaterialTableStop on that heap does.
int32_t R0MaterialTableStart(int32_t capacity);
// On heap 0 releases the table. On a level heap drops only the materials of
// that heap's context: the others keep their indexes, the dropped entries
// match no search (context R0_MATERIAL_NO_CONTEXT) and those at the end are
// given back.
void R0MaterialTableStop();
constexpr uint8_t R0_MATERIAL_NO_CONTEXT = 0xFF;
// Appends a zeroed entry named name (cut to 31 characters) in a context;
// its index, or -4 when the table is full or missing.
int32_t R0MaterialAdd(const char* name, uint8_t context);
// The entry at index, null outside the table.
PR_Material* R0MaterialAt(int32_t index);
// Index of the first entry whose name key is key and whose context is 0 or
// the calling thread's current heap; -14 when none matches.
int32_t R0MaterialFind(uint32_t key);

// The segment-drawing callback: sets a pass's states for a material and
// returns 1 when the pass's geometry is to be skipped, else 0.
int32_t R0MaterialPassCallback(PR_Material* material);

// The rendering layer's current skin (null for plain objects) and the
// segments whose world matrices are its bones; the runtime sets both around
// each character layer it draws.
extern PR_Skin*& R0CurrentSkin;
extern PR_Segment*& R0CurrentBoneSegments;

// Loader of a level's prepared material set (mode 2: from the resource
// manager): 0.
int32_t R0MaterialSetLoad(void* record, uint32_t mode);

// Byte-order handler of the material-list form type: {u32, u32, u32 count,
// count entries of a u32 and twelve floats}. 0, or -3 when the entries do not
// fit the element (left as stored).
class UtEndian;
int32_t RsMlFmResConvert(void* element, uint32_t length, const UtEndian* converter);
