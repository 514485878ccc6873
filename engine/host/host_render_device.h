// The render device service: the device kit's system object, its devices and
// their resources, as abstract classes with plain types.
//
// The headless implementation is a recording device: adapters come from an
// editable model (with presets), every call is checked and written to a call
// log, resources live in real memory with padded row pitches, draws are
// validated but nothing is rasterised except Clear, and Present keeps the
// last back buffer for tests. Failures can be injected by call name
// (host_render_device_fake.h).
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

// The client size of the window the device presents to (the headless
// host's is set by a test).
void HostRenderGetWindowClientSize(uint32_t* width, uint32_t* height);
