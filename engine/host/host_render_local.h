// Internals of the headless render device, shared by its source files.
#pragma once

#include "engine/host/host_render_device_fake.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace host_render {

// One injected failure. Call counts skip down while matching calls pass through, then times down
// while they fail, and removes the entry when times reaches 0. Both are changed in place, so they
// show what is left, not what was asked for.
struct Failure {
    HostString op;
    HostResult result;
    uint32_t skip;
    uint32_t times;
};

// HostRenderSetDeviceLost moves to Lost and from there to NotReset, but never back to None;
// HostRenderResetHost does return to None by replacing the whole state.
enum class Loss { None, Lost, NotReset };

// Everything here is wiped when HostRenderResetHost assigns a default-built HostState. The member
// initialisers are thus also the reset values, and a new field needs one to start from a known
// value.
struct HostState {
    // Empty in a default-built state; State and HostRenderResetHost each add one adapter
    // afterwards.
    HostVector<HostRenderAdapterModel> adapters;
    HostVector<HostRenderCall> log;
    HostVector<Failure> failures;
    HostVector<HostRenderCreation> creations;
    HostVector<HostString> leaks;
    uint32_t presents = 0;
    HostRenderFrame frame;
    uint32_t clientWidth = 800;
    uint32_t clientHeight = 600;
    Loss loss = Loss::None;
};

HostState& State();
// Forgets the module and probe settings (part of HostRenderResetHost).
void ResetModules();
// Records a refused release: the object still had a lock.
void NoteReleasedLocked(const char* what);

uint32_t FloatBits(float value);
// Row pitch of a surface: the row's bytes rounded up to 16, plus 16, so that
// code stepping rows by width instead of by pitch goes wrong.
uint32_t PaddedPitch(uint32_t width, uint32_t format);

// Runs a recorded call: an injected failure for op is returned without
// running body; otherwise body's result (and its error text, set when the call
// is refused for misuse) is recorded.
HostResult Call(const char* op, std::initializer_list<uint32_t> args,
                const std::function<HostResult(HostString& error)>& body);
// Serves argument lists put together at run time. The body is run before Call returns and is not
// kept, so it may capture the caller's locals by reference. It is not run at all when a failure is
// injected, so outputs it would fill stay as they were.
HostResult Call(const char* op, HostVector<uint32_t> args,
                const std::function<HostResult(HostString& error)>& body);

// A counted object: deleted when the last reference goes. Objects, their
// storage and the host's records take C-library memory: the engine makes
// resources with a level heap current and may release them after that heap
// is reset.
template <class Interface> class Counted : public Interface, public HostCMemory {
  public:
    uint32_t Refs() const { return refs_; }
    uint32_t AddRef() override { return ++refs_; }
    // Final runs before the delete, while the whole object still exists and virtual calls still
    // reach the derived class. The count is kept in a local because the object is gone by the
    // return. Objects must come from new, since the last release deletes them.
    uint32_t Release() override {
        // The count is already 0 while Final runs, so a release arriving then ends here instead of
        // wrapping the count or deleting the object twice.
        if (refs_ == 0)
            return 0;
        uint32_t left = --refs_;
        if (left == 0) {
            Final();
            delete this;
        }
        return left;
    }

  protected:
    // Hook for letting go of what the object holds, called when the count reaches 0. An override
    // must not take and drop a reference to its own object, as the count would reach 0 a second
    // time.
    virtual void Final() {}
    // Starts at 1: the creator owns the first reference and must release it or hand it on.
    uint32_t refs_ = 1;
};

// Bookkeeping of one device shared with its resources, which may outlive it.
struct DeviceCore {
    bool released = false;
    HostCaps caps{};
    bool softwareOnly = false;             // created with software vertex processing
    // The keys are bare addresses that hold no reference, so being listed here does not keep a
    // resource alive.
    HostMap<const void*, HostString> live; // resources alive, by description
    // In a class with several bases, a pointer to one base can differ from a pointer to the whole
    // object. An entry is found again only with the same pointer that was put in.
    HostSet<const void*> defaultPool;      // those of them in the default pool
};

// A resource registered with its device's bookkeeping for the leak report.
class Tracked {
  public:
    // Takes a share in the bookkeeping, not a plain pointer to the device, so there is still
    // something to register with after the device has gone.
    Tracked(std::shared_ptr<DeviceCore> core, const std::string& what, uint32_t pool);
    // Not virtual: tracked objects end through Counted::Release, and must not be deleted through a
    // Tracked pointer.
    ~Tracked();
    // The bookkeeping knows resources by address, so a copy would be a second object that was
    // never registered.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

  protected:
    // Keeps the DeviceCore in existence for as long as this resource lives, even after the device
    // has dropped its own share.
    std::shared_ptr<DeviceCore> core_;
};

// Pixel memory of one surface or texture level.
struct Storage {
    uint32_t width = 0, height = 0, format = 0, pitch = 0;
    uint32_t usage = 0, pool = 0;
    HostVector<uint8_t> bytes;
    // One flag for the whole level: it neither counts locks nor remembers which rectangle was
    // locked.
    bool locked = false;
    bool lockable = true; // a back buffer only with the lockable flag
    // A depth-stencil surface keeps its values here, one per pixel.
    HostVector<float> depth;
    // Separate from depth and one byte a pixel, so values run from 0 to 255.
    HostVector<uint8_t> stencil;
};

std::shared_ptr<Storage> MakeStorage(uint32_t width, uint32_t height, uint32_t format,
                                     uint32_t usage, uint32_t pool);
// A depth-stencil surface's storage: depth 1 and stencil 0 everywhere.
std::shared_ptr<Storage> MakeDepthStorage(uint32_t width, uint32_t height, uint32_t format);
// Locks storage (whole or a rectangle) for a resource call.
HostResult LockStorage(Storage& storage, HostLockedRect* locked, const HostRect* rect,
                       HostString& error);
// The reason for a refusal goes into error. It reaches the log when the string passed in is the
// one Call gave to its body.
HostResult UnlockStorage(Storage& storage, HostString& error);

// The bytes and lock state common to vertex and index buffers. Its Lock and Unlock report through
// an error string, while the flags argument of the public interface is not part of them.
class Buffer {
  public:
    HostVector<uint8_t> bytes;
    HostBufferDesc desc{};
    // A single flag for the whole buffer, whatever offset and size were locked.
    bool locked = false;
    HostResult Lock(uint32_t offset, uint32_t size, void** data, HostString& error);
    HostResult Unlock(HostString& error);
};

// Joins three parts: the counted interface that callers see, the entry in the device's
// bookkeeping, and the memory itself. Bases are destroyed in reverse order, so the bytes are
// already freed when Tracked's destructor runs.
class VertexBuffer final : public Counted<HostVertexBuffer>, public Tracked, public Buffer {
  public:
    VertexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t fvf,
                 uint32_t pool);
    // This declaration hides the Buffer function of the same name, so code in this class has to
    // write Buffer::Lock to reach it. The same holds for Unlock.
    HostResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HostResult Unlock() override;
    HostResult GetDesc(HostBufferDesc* desc) override;

  protected:
    // Runs before any part of the object is destroyed, so the locked flag can still be read here.
    void Final() override;
};

// Built like VertexBuffer, but described by an index format in place of a vertex format:
// HOST_FMT_INDEX16 takes 2 bytes an index and HOST_FMT_INDEX32 takes 4.
class IndexBuffer final : public Counted<HostIndexBuffer>, public Tracked, public Buffer {
  public:
    IndexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t format,
                uint32_t pool);
    HostResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HostResult Unlock() override;
    HostResult GetDesc(HostBufferDesc* desc) override;

  protected:
    void Final() override;
};

// A counted handle on pixel memory that it need not own alone. When it stands for a texture level,
// the parent reference keeps the texture alive even if the caller has released it.
class Surface final : public Counted<HostSurface>, public Tracked {
  public:
    // parent (a texture whose level this is) is held for the surface's life.
    Surface(std::shared_ptr<DeviceCore> core, std::shared_ptr<Storage> storage,
            HostRenderObject* parent, const char* what);
    HostResult GetDesc(HostSurfaceDesc* desc) override;
    HostResult LockRect(HostLockedRect* locked, const HostRect* rect, uint32_t flags) override;
    HostResult UnlockRect() override;
    HostResult GetDC(HostDc* dc) override;
    HostResult ReleaseDC(HostDc dc) override;
    // Shared, so the pixels last as long as any holder. The lock flag lives in Storage too, so a
    // lock taken through one holder is visible to the others.
    std::shared_ptr<Storage> storage;

  protected:
    void Final() override;

  private:
    // A plain pointer does not release itself: the reference held on the parent has to be taken
    // and dropped explicitly.
    HostRenderObject* parent_;
    HostDc dc_ = 0; // the context handed out, 0 none
};

// Each level has its own Storage and with it its own size, pitch and lock flag, so locking one
// level does not mark the others.
class Texture final : public Counted<HostTexture>, public Tracked {
  public:
    Texture(std::shared_ptr<DeviceCore> core, HostVector<std::shared_ptr<Storage>> levels);
    uint32_t GetLevelCount() override;
    HostResult GetLevelDesc(uint32_t level, HostSurfaceDesc* desc) override;
    HostResult LockRect(uint32_t level, HostLockedRect* locked, const HostRect* rect,
                        uint32_t flags) override;
    HostResult UnlockRect(uint32_t level) override;
    HostResult GetSurfaceLevel(uint32_t level, HostSurface** surface) override;
    // Locks are recorded per level, so a question about the texture as a whole has to look through
    // them.
    bool AnyLocked() const;

  protected:
    void Final() override;

  private:
    // The index is the level number. A surface given the same Storage keeps that level's pixels
    // alive by itself.
    HostVector<std::shared_ptr<Storage>> levels_;
};

// Keeps its own element list, so the array given at creation need not outlive the call. With no
// lock to check and no other object to let go of, it uses the empty Final.
class Declaration final : public Counted<HostVertexDeclaration>, public Tracked {
  public:
    Declaration(std::shared_ptr<DeviceCore> core, HostVector<HostVertexElement> elements);
    // The reference points into this object and is good only while someone holds a count on it.
    const HostVector<HostVertexElement>& Elements() override { return elements_; }

  private:
    HostVector<HostVertexElement> elements_;
};

// Owns its tokens in a vector, so their length is known without scanning for an end, and the
// caller's code need not stay in memory.
class VertexShader final : public Counted<HostVertexShader>, public Tracked {
  public:
    VertexShader(std::shared_ptr<DeviceCore> core, HostVector<uint32_t> tokens);
    const HostVector<uint32_t>& Function() override { return tokens_; }

  private:
    HostVector<uint32_t> tokens_;
};

// Holds its tokens in the same way as VertexShader, but as a separate type, so the two kinds
// cannot be bound in each other's place.
class PixelShader final : public Counted<HostPixelShader>, public Tracked {
  public:
    PixelShader(std::shared_ptr<DeviceCore> core, HostVector<uint32_t> tokens);
    const HostVector<uint32_t>& Function() override { return tokens_; }

  private:
    HostVector<uint32_t> tokens_;
};

// Holds one reference to a bound object and swaps it on rebinding.
template <class T> class Binding {
  public:
    ~Binding() { Set(nullptr); }
    // The new object gains its reference before the old one loses its own. Binding the same object
    // again with a count of 1 goes 1, 2, 1; the other way round it would reach 0 and be deleted
    // while still in use. Null unbinds.
    void Set(T* object) {
        if (object != nullptr)
            object->AddRef();
        if (object_ != nullptr)
            object_->Release();
        object_ = object;
    }
    // Lends the pointer without a new reference, so it is good only while the binding stays as it
    // is. Use Share for a pointer that must last longer.
    T* Get() const { return object_; }
    // Hands out a new reference, as the Get calls do.
    T* Share() const {
        // The caller owes a Release for what it gets. When nothing is bound it gets null and owes
        // nothing.
        if (object_ != nullptr)
            object_->AddRef();
        return object_;
    }

  private:
    T* object_ = nullptr;
};

// The binding keeps the vertex buffer alive while it is set on the stream, even after the caller
// has released it.
struct Stream {
    Binding<HostVertexBuffer> buffer;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

// Holds the whole drawing state in its members. Bound objects sit in Binding members, so they stay
// alive while bound and are released when rebound or when the device is destroyed. Resources know
// only the shared DeviceCore, not the device, which lets them outlive it.
class Device final : public Counted<HostRenderDevice> {
  public:
    Device(uint32_t adapter, uint32_t deviceType, uint32_t flags, const HostCaps& caps,
           const HostPresentParameters& params);

    HostResult TestCooperativeLevel() override;
    // Takes the parameters through a pointer to non-const, unlike the constructor, so values can
    // be written back to the caller.
    HostResult Reset(HostPresentParameters* params) override;
    HostResult GetDeviceCaps(HostCaps* caps) override;
    HostResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                             HostSurface** surface) override;
    HostResult SetRenderTarget(uint32_t index, HostSurface* surface) override;
    HostResult GetRenderTarget(uint32_t index, HostSurface** surface) override;
    HostResult SetDepthStencilSurface(HostSurface* surface) override;
    HostResult GetDepthStencilSurface(HostSurface** surface) override;
    HostResult BeginScene() override;
    HostResult EndScene() override;
    HostResult Clear(uint32_t count, const HostRect* rects, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) override;
    HostResult Present(const HostRect* source, const HostRect* dest, uint64_t window) override;
    HostResult SetViewport(const HostViewport* viewport) override;
    HostResult GetViewport(HostViewport* viewport) override;
    HostResult SetTransform(uint32_t state, const HostMatrix* matrix) override;
    HostResult GetTransform(uint32_t state, HostMatrix* matrix) override;
    HostResult SetMaterial(const HostMaterial* material) override;
    HostResult GetMaterial(HostMaterial* material) override;
    HostResult SetLight(uint32_t index, const HostLight* light) override;
    HostResult GetLight(uint32_t index, HostLight* light) override;
    HostResult LightEnable(uint32_t index, int32_t enable) override;
    HostResult GetLightEnable(uint32_t index, int32_t* enable) override;
    HostResult SetRenderState(uint32_t state, uint32_t value) override;
    HostResult GetRenderState(uint32_t state, uint32_t* value) override;
    HostResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    HostResult GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override;
    HostResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    HostResult GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) override;
    HostResult SetTexture(uint32_t stage, HostTexture* texture) override;
    HostResult GetTexture(uint32_t stage, HostTexture** texture) override;
    // No count is passed with the entries, while palettes_ keeps 256 for each palette.
    HostResult SetPaletteEntries(uint32_t palette, const HostPaletteEntry* entries) override;
    HostResult GetPaletteEntries(uint32_t palette, HostPaletteEntry* entries) override;
    HostResult SetCurrentTexturePalette(uint32_t palette) override;
    HostResult GetCurrentTexturePalette(uint32_t* palette) override;
    HostResult SetStreamSource(uint32_t stream, HostVertexBuffer* buffer, uint32_t offset,
                               uint32_t stride) override;
    HostResult GetStreamSource(uint32_t stream, HostVertexBuffer** buffer, uint32_t* offset,
                               uint32_t* stride) override;
    HostResult SetIndices(HostIndexBuffer* buffer) override;
    HostResult GetIndices(HostIndexBuffer** buffer) override;
    HostResult SetFVF(uint32_t fvf) override;
    HostResult GetFVF(uint32_t* fvf) override;
    HostResult CreateVertexDeclaration(const HostVertexElement* elements,
                                       HostVertexDeclaration** declaration) override;
    HostResult SetVertexDeclaration(HostVertexDeclaration* declaration) override;
    HostResult GetVertexDeclaration(HostVertexDeclaration** declaration) override;
    HostResult CreateVertexShader(const uint32_t* function, HostVertexShader** shader) override;
    HostResult SetVertexShader(HostVertexShader* shader) override;
    HostResult GetVertexShader(HostVertexShader** shader) override;
    HostResult CreatePixelShader(const uint32_t* function, HostPixelShader** shader) override;
    HostResult SetPixelShader(HostPixelShader* shader) override;
    HostResult GetPixelShader(HostPixelShader** shader) override;
    HostResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HostResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) override;
    HostResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HostResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) override;
    HostResult SetSoftwareVertexProcessing(int32_t software) override;
    int32_t GetSoftwareVertexProcessing() override;
    HostResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  HostVertexBuffer** buffer) override;
    HostResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 HostIndexBuffer** buffer) override;
    HostResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool, HostTexture** texture) override;
    HostResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t pool, HostSurface** surface) override;
    HostResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multiSample, uint32_t multiSampleQuality,
                                  int32_t lockable, HostSurface** surface) override;
    HostResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multiSample, uint32_t multiSampleQuality,
                                         int32_t discard, HostSurface** surface) override;
    HostResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    HostResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                                    uint32_t vertexCount, uint32_t startIndex,
                                    uint32_t primitiveCount) override;
    // Vertices come straight from the caller's memory, so there is no buffer length to check them
    // against; CheckDrawFromMemory covers this kind of draw.
    HostResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;
    // The index format is an argument because there is no index buffer here to take it from.
    HostResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t primitiveCount, const void* indices,
                                      uint32_t indexFormat, const void* vertices,
                                      uint32_t stride) override;

  protected:
    // The last point at which the device is whole. Binding members release their objects by
    // themselves when destroyed afterwards, but plain pointers such as backBuffer_ and autoDepth_
    // do not.
    void Final() override;

  private:
    void SetDefaultState();
    // The references the device's own bindings hold on the surface.
    uint32_t OwnReferences(const Surface* surface) const;
    // Checks a draw from memory; fills error when it is refused.
    bool CheckDrawFromMemory(uint32_t type, uint32_t primitiveCount, const void* vertices,
                             uint32_t stride, HostString& error);
    void MakeBackBuffer();
    // Letting go of a binding can delete the object if the device held its last reference, so
    // pointers obtained with Get are not to be used afterwards.
    void DropBindings();
    uint32_t VertexConstantLimit() const;
    uint32_t PixelConstantLimit() const;
    // Checks a draw's bindings and ranges; fills error when it is refused.
    bool CheckDraw(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t base,
                   uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, HostString& error);

    // Declared before the bindings and so destroyed after them. Tracked resources hold shares of
    // their own, so the bookkeeping can remain after the device.
    std::shared_ptr<DeviceCore> core_;
    uint32_t adapter_;
    uint32_t deviceType_;
    uint32_t flags_;
    HostPresentParameters params_;
    bool inScene_ = false;
    // A plain pointer with no automatic counting. The same surface may also be bound in
    // renderTarget_, so its count can include references of the device besides those of callers;
    // OwnReferences serves to tell them apart.
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr; // the automatic depth-stencil surface, or null
    Binding<HostSurface> renderTarget_;
    Binding<HostSurface> depthStencil_;

    // Indexed by state number, so a number must be below HOST_RS_COUNT before it is used here. The
    // empty braces start all entries at 0; other starting values have to be written over that.
    std::array<uint32_t, HOST_RS_COUNT> renderStates_{};
    // The stage comes first, then the state type; each needs its own range check.
    std::array<std::array<uint32_t, HOST_TSS_COUNT>, HOST_STAGE_COUNT> stageStates_{};
    std::array<std::array<uint32_t, HOST_SAMP_COUNT>, HOST_SAMPLER_COUNT> samplerStates_{};
    // Keyed by state number, with no fixed upper bound such as the arrays above have.
    HostMap<uint32_t, HostMatrix> transforms_;
    HostViewport viewport_{};
    HostMaterial material_{};
    HostMap<uint32_t, HostLight> lights_;
    // Kept apart from the light's values, so an index can have an entry in one map and not in the
    // other.
    HostMap<uint32_t, int32_t> lightEnabled_;
    // Sized by samplers, not by HOST_STAGE_COUNT, so a texture index is to be checked against
    // HOST_SAMPLER_COUNT.
    std::array<Binding<HostTexture>, HOST_SAMPLER_COUNT> textures_;
    HostMap<uint32_t, std::array<HostPaletteEntry, 256>> palettes_;
    uint32_t currentPalette_ = 0xFFFF;
    // Each stream has its own buffer, offset and stride; destroying the array releases the
    // buffers.
    std::array<Stream, HOST_STREAM_COUNT> streams_;
    Binding<HostIndexBuffer> indices_;
    uint32_t fvf_ = 0;
    Binding<HostVertexDeclaration> declaration_;
    Binding<HostVertexShader> vertexShader_;
    Binding<HostPixelShader> pixelShader_;
    HostVector<float> vertexConstants_;
    HostVector<float> pixelConstants_;
    // The current setting, as distinct from softwareOnly in DeviceCore, which records how the
    // device was created.
    int32_t softwareProcessing_ = 0;
};

} // namespace host_render
