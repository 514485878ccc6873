// The rendering layer's one global state.
//
// PR_State is cleared by PR_Initialize (which puts back the window values);
// every rendering unit keeps its part in its own sub-block here, so later
// units add behaviour without reshaping the record. PR_Settings holds what
// must survive PR_Initialize: the engine's hooks, the callback table, the
// switches, the start-up options, the platform's window flags and timer
// (both set before start-up), the maximum mipmap levels and the file
// layer's extension table.
#pragma once

#include "engine/host/host_render_device.h"
#include "engine/host/host_render_module.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_types.h"

#include <cstdint>
#include <type_traits>

struct PR_Camera;
struct PR_Light;
struct PR_Material;
struct PR_VertexShader;
struct PR_PixelShader;
struct PR_Skin;
struct PR_Segment;
struct PR_ConversionVertex;

// ---- Engine hooks and callbacks ----

using PR_AllocateHook = void* (*)(uint32_t size);
using PR_FreeHook = void (*)(void* block);
using PR_GetHeapHook = uint8_t (*)();
using PR_SetHeapHook = void (*)(uint32_t heap);
using PR_HashHook = uint32_t (*)(uint32_t length, const void* bytes);
using PR_ErrorHandler = void (*)(int32_t code);
// Writes the adapter for slot 0, the adapter for slot 1 and the chosen device.
using PR_SelectDeviceCallback = void (*)(int32_t* adapter0, int32_t* adapter1, int32_t* device);
// Sets a pass's remaining states for a material; non-zero skips its geometry.
using PR_SegmentDrawCallback = int32_t (*)(PR_Material* material);

// File layer handlers, by extension.
using PR_FileSelectHook = void (*)(const char* name);
using PR_FileSizeHook = uint32_t (*)(const char* name);
using PR_FileLoadHook = void* (*)(const char* name);
using PR_FileDoneHook = void (*)();
using PR_FileCountHook = int32_t (*)();
using PR_FileEntryHook = const char* (*)(int32_t index, char* out);

struct PR_FileExtension {
    char extension[8]; // upper case with the dot, at most 4 characters
    PR_FileSizeHook size;
    PR_FileLoadHook load;
    PR_FileSelectHook select;
    PR_FileDoneHook done;
    PR_FileCountHook count;
    PR_FileEntryHook entry;
};

struct PR_FileLayer {
    PR_FileExtension entries[32];
    int32_t count;
    int32_t selected; // -1 none
    char selectedName[256];
    int32_t redirect;
};

struct PR_Timer {
    float rate;
    int64_t frequency;
    int32_t hasCounter;
    int64_t last;
    float total;
};

struct PR_LayerSettings {
    PR_AllocateHook allocate; // null: the C library's malloc
    PR_FreeHook free;         // null: the C library's free
    PR_GetHeapHook getHeap;
    PR_SetHeapHook setHeap;
    PR_HashHook hash; // stored only
    PR_ErrorHandler errorHandler;
    PR_SelectDeviceCallback selectDevice; // callback slot 1
    PR_SegmentDrawCallback drawSegment;   // callback slot 2
    uint32_t debug;                       // argument checks and informational lines
    uint32_t memoryLog;                   // memory-log lines
    uint8_t windowed;
    uint8_t color32;
    int32_t paletteCapture;
    int32_t missingTextureError;
    int32_t index32; // 32-bit indices in new index buffers
    int32_t maxMipmapLevels;
    PR_Timer timer;
    PR_FileLayer files;
    HostModule d3dModule; // loaded once
    int32_t started;      // PR_Initialize has run
};

// ---- Devices and display modes ----

struct PR_DeviceBlock {
    HostRenderSystem* d3d;
    HostRenderDevice* device;
    HostSurface* backBuffer;
    HostViewport viewport;
};

struct PR_WindowValues {
    uint64_t window; // owner of the layer's message boxes
    uint64_t instance;
    int32_t active;
};

struct PR_AdapterRecord {
    HostAdapterIdentifier identifier;
    HostDisplayMode displayMode;
    HostRenderSystem* d3d; // record 0 only
    HostRenderDevice* device;
    HostViewport viewport;
    HostPresentParameters present;
};

struct PR_DeviceEntry {
    char name[30]; // "HAL" or "REF"
    char about[30];
    uint32_t type;
    HostCaps caps;
    int32_t isHardware;
};

struct PR_ModeEntry {
    int32_t index; // position in the adapter's list for its format; -1 ends the table
    int32_t width;
    int32_t height;
    int32_t bits;
    uint32_t format;
};

struct PR_CapsSummary {
    int32_t fogTable, fogVertex, bilinear, trilinear, mipPoint, alphaBlend, agpTextures;
    int32_t wBuffer, scissorTest;
    int32_t maxTextureWidth, maxTextureHeight;
    int32_t squareOnly, pow2Only, projected;
    int32_t maxBlendStages, maxSimultaneous, singleTexture;
    int32_t separateTextureMemories, hardwareTnL, nPatches, twoSidedStencil;
    int32_t stencilOps, incrementOp, decrementOp;
    int32_t maxLights;
    uint32_t vertexShaderVersion, pixelShaderVersion;
};

struct PR_ModeSummary {
    int32_t width, height, bits;
    uint32_t adapterFormat;
    HostRect client[2];
    int32_t renderMode; // 6 hardware
    uint32_t depthFormat;
    int32_t refresh; // recorded, not asked of the device
};

struct PR_DevicesBlock {
    PR_AdapterRecord adapters[10];
    int32_t adapterCount;
    int32_t selection[2]; // adapters for slot 0 and slot 1
    int32_t chosenDevice;
    int32_t currentAdapter;
    PR_DeviceEntry devices[10];
    int32_t deviceCount;
    PR_ModeEntry modes[256];
    PR_CapsSummary caps;
    PR_ModeSummary mode;
    uint32_t renderStates[512];
    uint32_t stageStates[8][256];
    uint32_t samplerStates[8][128];
};

// ---- Cameras, lights ----

struct PR_ViewBlock {
    PR_Camera* activeCamera;
    PR_Matrix scaledView;
    PR_Matrix view;
    PR_Matrix projectionScale;
    PR_Matrix projection;
};

struct PR_LightList {
    int32_t used;
    int32_t capacity;
    PR_Light* lights;
};

struct PR_LightsBlock {
    PR_LightList scene;
    int32_t transformed;
};

// ---- Textures and surfaces ----

struct PR_TextureFormat {
    uint32_t format;
    int32_t palette, red, blue, green, index, alpha;
};

struct PR_TexturesBlock {
    PR_TextureFormat formats[50];
    int32_t formatCount;
    int32_t rgb565, rgb555, rgba4444, rgba8888, bits8; // table indices, -1 none
    int32_t formatRequest;
    uint8_t palette[256][3]; // 6-bit components
    int32_t highestPalette;
    float fogStart, fogEnd, fogInverseRange;
    uint8_t fogEnable;
    // Texture-stage switches, all off after start-up: every texture on stage
    // 0; drawing in several passes (with the current pass number); a third
    // texture per material.
    int32_t singleStage;
    int32_t multiPass;
    int32_t passNumber;
    int32_t thirdTexture;
};

// ---- Shaders ----

struct PR_ShadersBlock {
    PR_VertexShader* vertexShaders;
    PR_PixelShader* pixelShaders;
    float vertexRegisters[256][4]; // shadow copies of the constant registers
    float pixelRegisters[32][4];
    float vector33[3];
    int32_t vertexShadersOff; // draw every material with the fixed function
};

// ---- 2D lines and font ----

struct PR_PixelLayout {
    int32_t maxRed, maxGreen, maxBlue;
    int32_t leftRed, leftGreen, leftBlue;
    int32_t rightRed, rightGreen, rightBlue;
};

struct PR_DrawBlock {
    PR_PixelLayout layout;
    HostSurface* dest;
    int32_t destWidth, destHeight, destBits, destPitch;
    void* destBitsPointer;
    int32_t clipLeft, clipTop, clipRight, clipBottom;
    int32_t fixedLeft, fixedTop, fixedRight, fixedBottom;
    uint32_t foreground, background;
    int32_t textMode;
    int32_t cursorX;
};

// ---- Segments, entities and hardware buffers ----

struct PR_StreamEntry {
    HostVertexBuffer* buffer;
    uint32_t stride;
};

struct PR_SegmentsBlock {
    // transform scratch
    PR_Matrix translate, pivot, inversePivot, scale, normal;
    uint32_t boxCodes[8];
    uint32_t clipAccumulator;
    float workVector[3];
    // converter scratch (grow-only)
    PR_ConversionVertex* scratchVertices;
    int32_t scratchVertexSize;
    uint32_t* scratchIndices;
    int32_t scratchIndexSize;
    int32_t* runStarts;
    int32_t* runEnds;
    int32_t runSize;
    int32_t bufferVertexCount, bufferIndexCount, paletteSize, textureSets, convertingSegment;
    uint32_t paletteList[256];
    uint32_t boneToSlot[256];
    // drawing
    PR_StreamEntry streams[16];
    PR_Skin* currentSkin;
    PR_Segment* currentBones;
    uint32_t vertexProcessing; // 0xFFFFFFFF undetermined
    uint32_t currentFormat;
    int32_t lightsSent;
    uint32_t triangleCount;
    uint32_t debugColorCounter;
    int32_t weightCount;
    HostLight deviceLight;
    PR_Material* currentMaterial;
    uint32_t segmentCounter; // cleared before each model is drawn
    PR_Viewport viewport;    // the transform projects into it
    // keyframe interpolation cache
    float hermiteT;
    float hermite[4];
};

// ---- Object cache ----

struct PR_Object;

// Key of a cached object: the address of the block it was read from, or,
// for objects read from a library member, an owned "LIBRARY|MEMBER" text.
struct PR_CacheItem {
    int32_t references;
    uint8_t heap;      // current when the object was added
    uintptr_t key;     // 0 none
    char* name;        // owned, upper case; null for block keys
    PR_Object* object; // null: a free item
};

struct PR_ObjectCache {
    int32_t count; // capacity
    PR_CacheItem* items;
};

struct PR_ObjectsBlock {
    PR_ObjectCache* cache; // from heap 0; null when none
};

// ---- Memory log ----

struct PR_MemoryLogEntry {
    char owner[256];
    void* address; // the block's storage starts 4 bytes before
    uint32_t size;
    PR_MemoryLogEntry* next;
};

struct PR_MemoryLogBlock {
    PR_MemoryLogEntry* head;
    int32_t count;
    int32_t bytes;
    int32_t initialized;
};

struct PR_RenderState {
    PR_DeviceBlock current;
    PR_WindowValues window;
    PR_DevicesBlock devices;
    PR_ViewBlock view;
    PR_LightsBlock lights;
    PR_TexturesBlock textures;
    PR_ShadersBlock shaders;
    PR_DrawBlock draw;
    PR_SegmentsBlock segments;
    PR_ObjectsBlock objects;
    PR_MemoryLogBlock memoryLog;
};

// Cleared as a whole, so it must stay plain data.
static_assert(std::is_trivially_copyable_v<PR_RenderState>);
static_assert(std::is_trivially_copyable_v<PR_LayerSettings>);

extern PR_RenderState PR_State;
extern PR_LayerSettings PR_Settings;
