// Resources of the headless device: buffers, textures, surfaces, vertex
// declarations and shaders, all in real memory.
#include "engine/host/host_render_local.h"
#include "engine/host/host_window_fake.h"

#include <cstring>

namespace host_render {

// Implements the device's resources over ordinary memory and enforces their locking rules. Each
// resource enters itself in the shared DeviceCore while it exists, and also in the default-pool
// set if it was made in that pool. Pixels sit in Storage objects that a texture and its level
// surfaces share, so a lock taken through one is seen by the other. Lock and unlock methods pass
// their arguments and a lambda to Call; the lambda does the checks and fills in the error text.
// The Final methods report a resource that is let go while still locked.
Tracked::Tracked(std::shared_ptr<DeviceCore> core, const std::string& what, uint32_t pool)
    : core_(std::move(core)) {
    core_->live[this] = what;
    if (pool == HOST_POOL_DEFAULT)
        core_->defaultPool.insert(this);
}

// Erases from both containers without asking for the pool; for a resource that was not in the
// default pool the second erase finds nothing.
Tracked::~Tracked() {
    core_->live.erase(this);
    core_->defaultPool.erase(this);
}

// Allocates zeroed pixels as pitch times height. Rows are pitch bytes apart, which can be more
// than the width needs, so row y starts at y * pitch. The product is taken in size_t so that it is
// not cut to 32 bits on a 64-bit build.
std::shared_ptr<Storage> MakeStorage(uint32_t width, uint32_t height, uint32_t format,
                                     uint32_t usage, uint32_t pool) {
    auto storage = HostMakeShared<Storage>();
    storage->width = width;
    storage->height = height;
    storage->format = format;
    storage->usage = usage;
    storage->pool = pool;
    storage->pitch = PaddedPitch(width, format);
    storage->bytes.assign(size_t(storage->pitch) * height, 0);
    return storage;
}

// Adds depth and stencil planes beside the byte storage, one entry per pixel with no row padding,
// so they are indexed by width and not by pitch. They start at 1.0 and 0. HOST_FMT_D16_LOCKABLE is
// the one format here that LockStorage will accept.
std::shared_ptr<Storage> MakeDepthStorage(uint32_t width, uint32_t height, uint32_t format) {
    auto storage = MakeStorage(width, height, format, HOST_USAGE_DEPTHSTENCIL, HOST_POOL_DEFAULT);
    storage->lockable = format == HOST_FMT_D16_LOCKABLE;
    storage->depth.assign(size_t(width) * height, 1.0f);
    storage->stencil.assign(size_t(width) * height, 0);
    return storage;
}

// Runs a call whose whole work is to set the error text. It returns HOST_OK because the release
// itself goes ahead; the text alone carries the complaint.
void NoteReleasedLocked(const char* what) {
    Call("Release", {}, [&](HostString& error) {
        error = HostString(what) + " released while locked";
        return HOST_OK;
    });
}

// Shared by surfaces and texture levels. A storage takes one lock at a time, even for rectangles
// that do not overlap, and all checks come before the state changes, so a refused lock leaves both
// the storage and the output as they were.
HostResult LockStorage(Storage& storage, HostLockedRect* locked, const HostRect* rect,
                       HostString& error) {
    if (locked == nullptr) {
        error = "no output";
        return HOST_ERR_INVALIDCALL;
    }
    if (!storage.lockable) {
        error = "surface not lockable";
        return HOST_ERR_INVALIDCALL;
    }
    if (storage.locked) {
        error = "already locked";
        return HOST_ERR_INVALIDCALL;
    }
    size_t offset = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive: on a surface 64 wide, right = 64 is accepted and 65
        // refused, and an empty rectangle is refused too. Testing for negatives and order first
        // means right and bottom are positive by the time they are cast to unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || uint32_t(rect->right) > storage.width ||
            uint32_t(rect->bottom) > storage.height) {
            error = "rectangle outside the surface";
            return HOST_ERR_INVALIDCALL;
        }
        // With a pitch of 256 and 4 bytes a pixel, a rectangle at left 8, top 4 starts at 4 * 256
        // + 8 * 4 = 1056.
        offset = size_t(rect->top) * storage.pitch +
                 size_t(rect->left) * HostFormatBytes(storage.format);
    }
    storage.locked = true;
    // The pitch is that of the whole surface even when a rectangle is locked, so the caller steps
    // from row to row with it and not with the rectangle's width.
    locked->pitch = static_cast<int32_t>(storage.pitch);
    locked->bits = storage.bytes.data() + offset;
    return HOST_OK;
}

HostResult UnlockStorage(Storage& storage, HostString& error) {
    if (!storage.locked) {
        error = "not locked";
        return HOST_ERR_INVALIDCALL;
    }
    storage.locked = false;
    return HOST_OK;
}

// Common to vertex and index buffers. Once the output pointer is known to be usable it is cleared,
// so a later refusal leaves the caller with null and not an old address.
HostResult Buffer::Lock(uint32_t offset, uint32_t size, void** data, HostString& error) {
    if (data == nullptr) {
        error = "no output";
        return HOST_ERR_INVALIDCALL;
    }
    *data = nullptr;
    if (locked) {
        error = "already locked";
        return HOST_ERR_INVALIDCALL;
    }
    uint64_t length = bytes.size();
    // Size 0 means "from offset to the end". The sum is made in 64 bits: offset 0xFFFFFFF0 plus
    // size 0x20 gives 0x100000010 and is refused, where 32 bits would wrap to 0x10 and pass.
    uint64_t end = size == 0 ? length : uint64_t(offset) + size;
    // The offset needs its own test because with size 0 the end equals the length whatever the
    // offset is. An offset equal to the length passes with size 0 and yields a pointer just past
    // the data.
    if (offset > length || end > length) {
        error = "lock range past the end of the buffer";
        return HOST_ERR_INVALIDCALL;
    }
    locked = true;
    *data = bytes.data() + offset;
    return HOST_OK;
}

HostResult Buffer::Unlock(HostString& error) {
    if (!locked) {
        error = "not locked";
        return HOST_ERR_INVALIDCALL;
    }
    locked = false;
    return HOST_OK;
}

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage,
                           uint32_t fvf, uint32_t pool)
    : Tracked(std::move(core), "vertex buffer " + std::to_string(length) + " bytes", pool) {
    bytes.assign(length, 0);
    // The leading 0 is the format field, which a vertex buffer has no use for; its layout is given
    // by fvf in the last field. An index buffer fills the two the other way round.
    desc = {0, HOST_RTYPE_VERTEXBUFFER, usage, pool, length, fvf};
}

void VertexBuffer::Final() {
    if (locked)
        NoteReleasedLocked("vertex buffer");
}

// The flags go to Call with the other arguments but do not change how the lock behaves. The
// qualified name picks the base class's Lock, which does the work.
HostResult VertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    return Call("VertexBuffer::Lock", {offset, size, flags},
                [&](HostString& error) { return Buffer::Lock(offset, size, data, error); });
}

HostResult VertexBuffer::Unlock() {
    return Call("VertexBuffer::Unlock", {},
                [&](HostString& error) { return Buffer::Unlock(error); });
}

HostResult VertexBuffer::GetDesc(HostBufferDesc* out) {
    if (out == nullptr)
        return HOST_ERR_INVALIDCALL;
    *out = desc;
    return HOST_OK;
}

IndexBuffer::IndexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage,
                         uint32_t format, uint32_t pool)
    : Tracked(std::move(core), "index buffer " + std::to_string(length) + " bytes", pool) {
    bytes.assign(length, 0);
    desc = {format, HOST_RTYPE_INDEXBUFFER, usage, pool, length, 0};
}

void IndexBuffer::Final() {
    if (locked)
        NoteReleasedLocked("index buffer");
}

HostResult IndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    return Call("IndexBuffer::Lock", {offset, size, flags},
                [&](HostString& error) { return Buffer::Lock(offset, size, data, error); });
}

HostResult IndexBuffer::Unlock() {
    return Call("IndexBuffer::Unlock", {},
                [&](HostString& error) { return Buffer::Unlock(error); });
}

HostResult IndexBuffer::GetDesc(HostBufferDesc* out) {
    if (out == nullptr)
        return HOST_ERR_INVALIDCALL;
    *out = desc;
    return HOST_OK;
}

namespace {
HostSurfaceDesc DescOf(const Storage& s) {
    return {s.format, HOST_RTYPE_SURFACE, s.usage, s.pool, s.width, s.height};
}
} // namespace

// A surface with a parent is a texture level: it registers as managed, whatever its storage says,
// so the default-pool set lists the texture and not its levels. The reference taken on the parent
// keeps the texture alive as long as the surface. The base is built before the storage member, so
// storage_ is still readable there.
Surface::Surface(std::shared_ptr<DeviceCore> core, std::shared_ptr<Storage> storage_,
                 HostRenderObject* parent, const char* what)
    : Tracked(std::move(core),
              std::string(what) + " " + std::to_string(storage_->width) + "x" +
                  std::to_string(storage_->height),
              parent != nullptr ? HOST_POOL_MANAGED : storage_->pool),
      storage(std::move(storage_)), parent_(parent) {
    if (parent_ != nullptr)
        parent_->AddRef();
}

void Surface::Final() {
    // A context still out owns the lock, so it is deleted and the flag cleared before reporting.
    // With the flag cleared, the check further down does not report the same surface twice.
    if (dc_ != 0) {
        HostDcDelete(dc_);
        storage->locked = false;
        NoteReleasedLocked("surface with its device context out");
    }
    // A level surface gives back its parent reference and says nothing of a plain lock, since the
    // storage belongs to the texture and Texture::Final checks it. A standalone surface has to
    // report its own.
    if (parent_ != nullptr)
        parent_->Release();
    else if (storage->locked)
        NoteReleasedLocked("surface");
}

HostResult Surface::GetDesc(HostSurfaceDesc* desc) {
    if (desc == nullptr)
        return HOST_ERR_INVALIDCALL;
    *desc = DescOf(*storage);
    return HOST_OK;
}

HostResult Surface::LockRect(HostLockedRect* locked, const HostRect* rect, uint32_t flags) {
    return Call("Surface::LockRect", {flags},
                [&](HostString& error) { return LockStorage(*storage, locked, rect, error); });
}

HostResult Surface::UnlockRect() {
    return Call("Surface::UnlockRect", {},
                [&](HostString& error) { return UnlockStorage(*storage, error); });
}

// Hands out a device context that draws straight into the storage's bytes. It takes the same flag
// as LockRect, so until ReleaseDC a further LockRect or GetDC on this storage is refused, also
// through another surface of the same texture level.
HostResult Surface::GetDC(HostDc* dc) {
    return Call("Surface::GetDC", {storage->format}, [&](HostString& error) {
        if (dc == nullptr) {
            error = "no output";
            return HOST_ERR_INVALIDCALL;
        }
        *dc = 0;
        uint32_t bits = 0;
        switch (storage->format) {
        case HOST_FMT_R5G6B5:
        case HOST_FMT_X1R5G5B5:
        case HOST_FMT_A1R5G5B5:
            bits = 16;
            break;
        case HOST_FMT_X8R8G8B8:
        case HOST_FMT_A8R8G8B8:
            bits = 32;
            break;
        default:
            error = "no device context for this format";
            return HOST_ERR_INVALIDCALL;
        }
        if (storage->locked) {
            error = "surface locked or its context already out";
            return HOST_ERR_INVALIDCALL;
        }
        // The last value is 6 for R5G6B5, whose green has 6 bits, and 5 for the other formats, the
        // 32-bit ones included.
        HostDcPixels pixels{
            storage->bytes.data(),   storage->width, storage->height,
            int32_t(storage->pitch), bits,           storage->format == HOST_FMT_R5G6B5 ? 6u : 5u};
        dc_ = HostDcCreateOverPixels(pixels);
        if (dc_ == 0) {
            error = "no context";
            return HOST_ERR_OUTOFVIDEOMEMORY;
        }
        // Set after the context exists, so a failed creation leaves the surface unlocked.
        storage->locked = true;
        *dc = dc_;
        return HOST_OK;
    });
}

HostResult Surface::ReleaseDC(HostDc dc) {
    return Call("Surface::ReleaseDC", {}, [&](HostString& error) {
        // The test for 0 matters: with no context out, a caller passing 0 would otherwise match
        // dc_ and clear a lock that LockRect took.
        if (dc_ == 0 || dc != dc_) {
            error = "not the context this surface handed out";
            return HOST_ERR_INVALIDCALL;
        }
        HostDcDelete(dc_);
        dc_ = 0;
        storage->locked = false;
        return HOST_OK;
    });
}

// Needs at least one level, as level 0 supplies the size in the name and the pool. The base reads
// it before the levels are moved into the member.
Texture::Texture(std::shared_ptr<DeviceCore> core, HostVector<std::shared_ptr<Storage>> levels)
    : Tracked(std::move(core),
              "texture " + std::to_string(levels.at(0)->width) + "x" +
                  std::to_string(levels.at(0)->height),
              levels.at(0)->pool),
      levels_(std::move(levels)) {}

uint32_t Texture::GetLevelCount() {
    return static_cast<uint32_t>(levels_.size());
}

HostResult Texture::GetLevelDesc(uint32_t level, HostSurfaceDesc* desc) {
    if (level >= levels_.size() || desc == nullptr)
        return HOST_ERR_INVALIDCALL;
    *desc = DescOf(*levels_[level]);
    return HOST_OK;
}

HostResult Texture::LockRect(uint32_t level, HostLockedRect* locked, const HostRect* rect,
                             uint32_t flags) {
    return Call("Texture::LockRect", {level, flags}, [&](HostString& error) {
        if (level >= levels_.size()) {
            error = "no such level";
            return HOST_ERR_INVALIDCALL;
        }
        // The flag belongs to the level's storage, so different levels can be locked at the same
        // time.
        return LockStorage(*levels_[level], locked, rect, error);
    });
}

HostResult Texture::UnlockRect(uint32_t level) {
    return Call("Texture::UnlockRect", {level}, [&](HostString& error) {
        if (level >= levels_.size()) {
            error = "no such level";
            return HOST_ERR_INVALIDCALL;
        }
        return UnlockStorage(*levels_[level], error);
    });
}

// Makes a new surface on each call, so two calls for one level give two objects over the same
// pixels and the same lock flag. Each holds a reference on the texture until it is released.
HostResult Texture::GetSurfaceLevel(uint32_t level, HostSurface** surface) {
    return Call("Texture::GetSurfaceLevel", {level}, [&](HostString& error) {
        if (surface == nullptr || level >= levels_.size()) {
            error = "no such level or no output";
            return HOST_ERR_INVALIDCALL;
        }
        *surface = new Surface(core_, levels_[level], this, "texture level");
        return HOST_OK;
    });
}

// Gives one report however many levels are locked.
void Texture::Final() {
    if (AnyLocked())
        NoteReleasedLocked("texture");
}

bool Texture::AnyLocked() const {
    for (const auto& level : levels_)
        if (level->locked)
            return true;
    return false;
}

// Declarations and shaders register as managed, which keeps them out of the default-pool set while
// they still show up among the live objects.
Declaration::Declaration(std::shared_ptr<DeviceCore> core, HostVector<HostVertexElement> e)
    : Tracked(std::move(core), "vertex declaration", HOST_POOL_MANAGED), elements_(std::move(e)) {}

VertexShader::VertexShader(std::shared_ptr<DeviceCore> core, HostVector<uint32_t> tokens)
    : Tracked(std::move(core), "vertex shader", HOST_POOL_MANAGED), tokens_(std::move(tokens)) {}

PixelShader::PixelShader(std::shared_ptr<DeviceCore> core, HostVector<uint32_t> tokens)
    : Tracked(std::move(core), "pixel shader", HOST_POOL_MANAGED), tokens_(std::move(tokens)) {}

} // namespace host_render
