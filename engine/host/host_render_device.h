// The render device service: the device kit's system object, its devices and
// their resources, as abstract classes with plain types.
//
// The headless implementation is a recording device: adapters come from an
// editable model (with presets), every call is checked and written to a call
// log, resources live in real memory with padded row pitches, draws are
// validated but nothing is rasterised except Clear, and Present keeps the
// last back buffer for tests. Failures can be injected by call name.
//
// Objects are reference counted: every Create/Get that hands out an object
// hands out one reference; Release drops it. A device that reaches zero drops
// its bindings and reports every resource still alive as a leak.
#pragma once

#include "engine/host/host_allocator.h"
#include "engine/host/host_render_types.h"
#include "engine/host/host_window.h"

#include <cstddef>
#include <string>
#include <vector>

class HostRenderObject {
  public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0; // returns the references left

  protected:
    virtual ~HostRenderObject() = default;
};

class HostVertexBuffer : public HostRenderObject {
  public:
    // size 0 locks to the end of the buffer.
    virtual HostResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HostResult Unlock() = 0;
    virtual HostResult GetDesc(HostBufferDesc* desc) = 0;
};

class HostIndexBuffer : public HostRenderObject {
  public:
    virtual HostResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HostResult Unlock() = 0;
    virtual HostResult GetDesc(HostBufferDesc* desc) = 0;
};

class HostSurface : public HostRenderObject {
  public:
    virtual HostResult GetDesc(HostSurfaceDesc* desc) = 0;
    // rect null locks the whole surface.
    virtual HostResult LockRect(HostLockedRect* locked, const HostRect* rect, uint32_t flags) = 0;
    virtual HostResult UnlockRect() = 0;
    // A device context over the surface's pixels (16- and 32-bit colour
    // formats only); the surface stays locked until ReleaseDC.
    virtual HostResult GetDC(HostDc* dc) = 0;
    virtual HostResult ReleaseDC(HostDc dc) = 0;
};

class HostTexture : public HostRenderObject {
  public:
    virtual uint32_t GetLevelCount() = 0;
    virtual HostResult GetLevelDesc(uint32_t level, HostSurfaceDesc* desc) = 0;
    virtual HostResult LockRect(uint32_t level, HostLockedRect* locked, const HostRect* rect,
                                uint32_t flags) = 0;
    virtual HostResult UnlockRect(uint32_t level) = 0;
    virtual HostResult GetSurfaceLevel(uint32_t level, HostSurface** surface) = 0;
};

class HostVertexDeclaration : public HostRenderObject {
  public:
    // The elements, end marker included.
    virtual const HostVector<HostVertexElement>& Elements() = 0;
};

class HostVertexShader : public HostRenderObject {
  public:
    virtual const HostVector<uint32_t>& Function() = 0; // tokens, end token included
};

class HostPixelShader : public HostRenderObject {
  public:
    virtual const HostVector<uint32_t>& Function() = 0;
};

class HostRenderDevice : public HostRenderObject {
  public:
    virtual HostResult TestCooperativeLevel() = 0;
    virtual HostResult Reset(HostPresentParameters* params) = 0;
    virtual HostResult GetDeviceCaps(HostCaps* caps) = 0;
    virtual HostResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                     HostSurface** surface) = 0;
    // The surface drawn into (index 0 only; the back buffer after creation
    // and Reset) and its depth-stencil surface (the automatic one, or none).
    // A get hands out a reference; setting a render target sets the
    // viewport to the whole of it.
    virtual HostResult SetRenderTarget(uint32_t index, HostSurface* surface) = 0;
    virtual HostResult GetRenderTarget(uint32_t index, HostSurface** surface) = 0;
    virtual HostResult SetDepthStencilSurface(HostSurface* surface) = 0; // null: none
    virtual HostResult GetDepthStencilSurface(HostSurface** surface) = 0;

    virtual HostResult BeginScene() = 0;
    virtual HostResult EndScene() = 0;
    // rects null with count 0 clears the whole viewport of the render target
    // and of its depth-stencil surface.
    virtual HostResult Clear(uint32_t count, const HostRect* rects, uint32_t flags, uint32_t color,
                             float z, uint32_t stencil) = 0;
    virtual HostResult Present(const HostRect* source, const HostRect* dest, uint64_t window) = 0;

    virtual HostResult SetViewport(const HostViewport* viewport) = 0;
    virtual HostResult GetViewport(HostViewport* viewport) = 0;
    virtual HostResult SetTransform(uint32_t state, const HostMatrix* matrix) = 0;
    virtual HostResult GetTransform(uint32_t state, HostMatrix* matrix) = 0;
    virtual HostResult SetMaterial(const HostMaterial* material) = 0;
    virtual HostResult GetMaterial(HostMaterial* material) = 0;
    virtual HostResult SetLight(uint32_t index, const HostLight* light) = 0;
    virtual HostResult GetLight(uint32_t index, HostLight* light) = 0;
    virtual HostResult LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HostResult GetLightEnable(uint32_t index, int32_t* enable) = 0;

    virtual HostResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HostResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HostResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual HostResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
    virtual HostResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual HostResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) = 0;
    virtual HostResult SetTexture(uint32_t stage, HostTexture* texture) = 0;
    virtual HostResult GetTexture(uint32_t stage, HostTexture** texture) = 0;
    virtual HostResult SetPaletteEntries(uint32_t palette, const HostPaletteEntry* entries) = 0;
    virtual HostResult GetPaletteEntries(uint32_t palette, HostPaletteEntry* entries) = 0;
    virtual HostResult SetCurrentTexturePalette(uint32_t palette) = 0;
    virtual HostResult GetCurrentTexturePalette(uint32_t* palette) = 0;

    virtual HostResult SetStreamSource(uint32_t stream, HostVertexBuffer* buffer, uint32_t offset,
                                       uint32_t stride) = 0;
    virtual HostResult GetStreamSource(uint32_t stream, HostVertexBuffer** buffer, uint32_t* offset,
                                       uint32_t* stride) = 0;
    virtual HostResult SetIndices(HostIndexBuffer* buffer) = 0;
    virtual HostResult GetIndices(HostIndexBuffer** buffer) = 0;
    virtual HostResult SetFVF(uint32_t fvf) = 0;
    virtual HostResult GetFVF(uint32_t* fvf) = 0;
    virtual HostResult CreateVertexDeclaration(const HostVertexElement* elements,
                                               HostVertexDeclaration** declaration) = 0;
    virtual HostResult SetVertexDeclaration(HostVertexDeclaration* declaration) = 0;
    virtual HostResult GetVertexDeclaration(HostVertexDeclaration** declaration) = 0;
    virtual HostResult CreateVertexShader(const uint32_t* function, HostVertexShader** shader) = 0;
    virtual HostResult SetVertexShader(HostVertexShader* shader) = 0;
    virtual HostResult GetVertexShader(HostVertexShader** shader) = 0;
    virtual HostResult CreatePixelShader(const uint32_t* function, HostPixelShader** shader) = 0;
    virtual HostResult SetPixelShader(HostPixelShader* shader) = 0;
    virtual HostResult GetPixelShader(HostPixelShader** shader) = 0;
    virtual HostResult SetVertexShaderConstantF(uint32_t start, const float* data,
                                                uint32_t count) = 0;
    virtual HostResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
    virtual HostResult SetPixelShaderConstantF(uint32_t start, const float* data,
                                               uint32_t count) = 0;
    virtual HostResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
    virtual HostResult SetSoftwareVertexProcessing(int32_t software) = 0;
    virtual int32_t GetSoftwareVertexProcessing() = 0;

    virtual HostResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                          uint32_t pool, HostVertexBuffer** buffer) = 0;
    virtual HostResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                         uint32_t pool, HostIndexBuffer** buffer) = 0;
    // levels 0 makes the whole chain down to 1 x 1.
    virtual HostResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, uint32_t format, uint32_t pool,
                                     HostTexture** texture) = 0;
    virtual HostResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                   uint32_t pool, HostSurface** surface) = 0;
    // Render-target and depth-stencil surfaces live in the default pool.
    virtual HostResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t multiSample, uint32_t multiSampleQuality,
                                          int32_t lockable, HostSurface** surface) = 0;
    virtual HostResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multiSample, uint32_t multiSampleQuality,
                                                 int32_t discard, HostSurface** surface) = 0;

    virtual HostResult DrawPrimitive(uint32_t type, uint32_t startVertex,
                                     uint32_t primitiveCount) = 0;
    virtual HostResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex,
                                            uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from the caller's memory; the call log keeps the vertices'
    // words after the type, count and stride.
    virtual HostResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride) = 0;
    virtual HostResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex,
                                              uint32_t vertexCount, uint32_t primitiveCount,
                                              const void* indices, uint32_t indexFormat,
                                              const void* vertices, uint32_t stride) = 0;
};

// The kit's system object: adapters, format checks and device creation.
class HostRenderSystem : public HostRenderObject {
  public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HostResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                            HostAdapterIdentifier* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HostResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                                        HostDisplayMode* mode) = 0;
    virtual HostResult GetAdapterDisplayMode(uint32_t adapter, HostDisplayMode* mode) = 0;
    virtual HostResult CheckDeviceType(uint32_t adapter, uint32_t deviceType,
                                       uint32_t displayFormat, uint32_t backBufferFormat,
                                       int32_t windowed) = 0;
    virtual HostResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType,
                                         uint32_t adapterFormat, uint32_t usage,
                                         uint32_t resourceType, uint32_t format) = 0;
    virtual HostResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                              uint32_t adapterFormat, uint32_t targetFormat,
                                              uint32_t depthFormat) = 0;
    virtual HostResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostCaps* caps) = 0;
    // Fills in the back-buffer size and format the device chose when they were 0.
    virtual HostResult CreateDevice(uint32_t adapter, uint32_t deviceType, uint64_t focusWindow,
                                    uint32_t behaviorFlags, HostPresentParameters* params,
                                    HostRenderDevice** device) = 0;
};

// ---- The headless host: model, recording and failure injection ----

struct HostRenderDeviceTypeModel {
    bool available; // device creation and checks pass
    HostCaps caps;
    HostVector<uint32_t> displayFormats; // accepted as display and back-buffer format
    HostVector<uint32_t> textureFormats; // accepted for textures
    HostVector<uint32_t> depthFormats;   // accepted as depth-stencil formats
};

struct HostRenderAdapterModel {
    HostAdapterIdentifier identifier;
    HostDisplayMode desktop;
    HostVector<HostDisplayMode> modes; // listed per format in this order
    HostRenderDeviceTypeModel hal;
    HostRenderDeviceTypeModel ref;
};

enum HostRenderPreset : uint32_t {
    // Hardware transform and lighting, vertex shaders 1.1, pixel shaders 1.4,
    // 8 lights, 2048-texel textures, textures R5G6B5, A1R5G5B5, A4R4G4B4 and
    // A8R8G8B8, depth D24X8 and D16, a 32-bit desktop of 1024 x 768.
    HOST_RENDER_PRESET_HARDWARE_TNL,
    // The same without hardware transform and lighting or vertex shaders.
    HOST_RENDER_PRESET_NO_HARDWARE_TNL,
    // Only the reference rasteriser passes the checks.
    HOST_RENDER_PRESET_REFERENCE_ONLY,
    // A hardware adapter whose desktop is R5G6B5, 800 x 600.
    HOST_RENDER_PRESET_DESKTOP16,
};

// Forgets everything (devices stay valid but are no longer tracked), clears
// the log, the injections, the leak reports and the frames, models one
// adapter of the preset, and puts the module and version-probe settings
// back (library present, full install, no failing step).
void HostRenderResetHost(HostRenderPreset preset = HOST_RENDER_PRESET_HARDWARE_TNL);

// The adapter model; tests may edit it before creating objects.
HostVector<HostRenderAdapterModel>& HostRenderAdapters();
HostRenderAdapterModel HostRenderPresetAdapter(HostRenderPreset preset);

// Client size of the window a windowed device presents to (default 800 x 600).
void HostRenderSetWindowClientSize(uint32_t width, uint32_t height);
void HostRenderGetWindowClientSize(uint32_t* width, uint32_t* height);

// Creates the system object directly (the module stand-in calls this).
HostRenderSystem* HostRenderCreateSystem();

// One recorded call. Integer arguments as given, floats by their bits.
struct HostRenderCall {
    HostString op; // "SetRenderState", or "#mark" for a marker
    HostVector<uint32_t> args;
    HostResult result;
    HostString error; // why the call was refused; the marker's name for "#mark"
};

// The log keeps the last calls (a very long run drops its older half).
const HostVector<HostRenderCall>& HostRenderCallLog();
void HostRenderClearCallLog();
void HostRenderMark(const char* name);
// Calls of op, optionally also matching the first one or two arguments.
size_t HostRenderCountCalls(const char* op);
size_t HostRenderCountCalls(const char* op, uint32_t arg0);
size_t HostRenderCountCalls(const char* op, uint32_t arg0, uint32_t arg1);
// The calls after the first marker "from" and before the next marker "to"
// (to the end of the log when there is none or to is null).
std::vector<HostRenderCall> HostRenderCallsBetween(const char* from, const char* to);
// Calls that were refused with an error text, oldest first.
std::vector<HostRenderCall> HostRenderErrors();

// Makes the next calls of op (after skip successful ones) fail with result,
// times times. Applies to system, device, resource and shader-kit calls.
void HostRenderFailCall(const char* op, HostResult result, uint32_t skip = 0, uint32_t times = 1);
void HostRenderClearFailures();

// Device loss: while lost, TestCooperativeLevel and Present report
// HOST_ERR_DEVICELOST; once regained, HOST_ERR_DEVICENOTRESET until a Reset.
void HostRenderSetDeviceLost(bool lost);

// Devices created so far with their creation values, oldest first.
struct HostRenderCreation {
    uint32_t adapter;
    uint32_t deviceType;
    uint64_t focusWindow;
    uint32_t behaviorFlags;
    HostPresentParameters params; // as the device took them
};
const HostVector<HostRenderCreation>& HostRenderCreations();

// Leaks found when devices and system objects reached zero references: one
// line per live object ("vertex buffer 1024 bytes" ...).
const HostVector<HostString>& HostRenderLeaks();

// Frames presented, and the back buffer as it was at the last Present.
struct HostRenderFrame {
    uint32_t width = 0, height = 0, format = 0, pitch = 0;
    HostVector<uint8_t> pixels; // height rows of pitch bytes
};
uint32_t HostRenderPresentCount();
const HostRenderFrame& HostRenderLastFrame();
// Reads one pixel of the last frame (0 outside it) as a 32-bit value.
uint32_t HostRenderFramePixel(uint32_t x, uint32_t y);
