// Resource creation, scenes, clears, presents, resets and draw validation of
// the headless device.
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_local.h"

#include <algorithm>
#include <cstring>

namespace host_render {

namespace {

// Looks the model up in the shared adapter list on each call, so format lists a test edits later
// also apply to devices that already exist. Gives null when the list no longer has this adapter;
// callers must treat that as "format not accepted". Device types other than the reference one use
// the hardware model. The pointer goes into the list, so don't keep it across a change to the
// list.
const HostRenderDeviceTypeModel* ModelOf(uint32_t adapter, uint32_t deviceType) {
    auto& adapters = State().adapters;
    if (adapter >= adapters.size())
        return nullptr;
    return deviceType == HOST_DEVTYPE_REF ? &adapters[adapter].ref : &adapters[adapter].hal;
}

bool Listed(const HostVector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves 0: 64 & 63 is 0, while
// 96 & 95 is 64. Zero would pass that test and is ruled out first.
bool PowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Number of mip levels down to 1 x 1, driven by the longer side. For 256 x 64 the side halves
// eight times from 256 to 1, which gives 9 levels.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// An unknown type gives 0, which the draw checks report as a bad primitive type. Strips and fans
// give 1 or 2 even for no primitives, so callers must test the primitive count separately.
uint32_t VerticesOf(uint32_t type, uint32_t primitives) {
    switch (type) {
    case HOST_PT_POINTLIST:
        return primitives;
    case HOST_PT_LINELIST:
        return primitives * 2;
    case HOST_PT_LINESTRIP:
        return primitives + 1;
    case HOST_PT_TRIANGLELIST:
        return primitives * 3;
    case HOST_PT_TRIANGLESTRIP:
    case HOST_PT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// A colour 0xAARRGGBB in a pixel format.
uint32_t PackColor(uint32_t color, uint32_t format) {
    // Each channel keeps its top bits. 0xFFFF8040 in R5G6B5 becomes 31 << 11 | 32 << 5 | 8, which
    // is 0xFC08; in A1R5G5B5 it becomes 0xFE08, with the alpha's top bit in bit 15.
    uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    switch (format) {
    case HOST_FMT_R5G6B5:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case HOST_FMT_X1R5G5B5:
    case HOST_FMT_A1R5G5B5:
        return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    default:
        return color;
    }
}

bool HasStencil(uint32_t format) {
    return format == HOST_FMT_D24S8 || format == HOST_FMT_D15S1 || format == HOST_FMT_D24X4S4;
}

// The parts of the rectangles inside the viewport; the whole viewport for none.
HostVector<HostRect> ClearRects(const HostViewport& v, uint32_t count, const HostRect* rects) {
    // Rectangles are edges (left, top, right, bottom) with right and bottom exclusive, so the
    // viewport's size is added to its origin. Clear indexes pixels straight from the result, so
    // this clipping is what bounds its loops.
    HostRect view{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    HostVector<HostRect> out;
    if (count == 0) {
        out.push_back(view);
        return out;
    }
    for (uint32_t i = 0; i < count; ++i) {
        HostRect r{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                   std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)};
        // A rectangle wholly outside the viewport ends up with left >= right or top >= bottom
        // after clipping and is dropped. If all are dropped the list is empty and Clear succeeds
        // without touching a pixel.
        if (r.left < r.right && r.top < r.bottom)
            out.push_back(r);
    }
    return out;
}

} // namespace

// Like the other creation methods, this runs its checks inside Call, which gets the operation's
// name and arguments for the log and a body that fills in the error text. The output pointer is
// nulled before the remaining checks, so a refusal by one of them leaves the caller with null and
// not a stale pointer.
HostResult Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                      HostVertexBuffer** buffer) {
    return Call("CreateVertexBuffer", {length, usage, fvf, pool}, [&](HostString& error) {
        if (buffer == nullptr) {
            error = "no output";
            return HOST_ERR_INVALIDCALL;
        }
        *buffer = nullptr;
        // The pools are compared by their order: the scratch pool comes after system memory and is
        // refused for buffers, though textures and plain surfaces may use it.
        if (length == 0 || pool > HOST_POOL_SYSTEMMEM) {
            error = "empty buffer or pool not allowed for buffers";
            return HOST_ERR_INVALIDCALL;
        }
        // An fvf of 0 means the buffer isn't tied to a fixed vertex format, so there is no minimum
        // beyond being non-empty. With position and diffuse colour one vertex takes 12 + 4 = 16
        // bytes, so a 12-byte buffer is refused.
        if (fvf != 0 && length < HostFvfVertexSize(fvf)) {
            error = "buffer smaller than one vertex of its format";
            return HOST_ERR_INVALIDCALL;
        }
        *buffer = new VertexBuffer(core_, length, usage, fvf, pool);
        return HOST_OK;
    });
}

HostResult Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                     uint32_t pool, HostIndexBuffer** buffer) {
    return Call("CreateIndexBuffer", {length, usage, format, pool}, [&](HostString& error) {
        if (buffer == nullptr) {
            error = "no output";
            return HOST_ERR_INVALIDCALL;
        }
        *buffer = nullptr;
        if (length == 0 || pool > HOST_POOL_SYSTEMMEM ||
            (format != HOST_FMT_INDEX16 && format != HOST_FMT_INDEX32)) {
            error = "empty buffer, pool not allowed or not an index format";
            return HOST_ERR_INVALIDCALL;
        }
        // A device whose highest vertex index fits in 16 bits has no use for 32-bit indices, so
        // the capability value doubles as the support flag.
        if (format == HOST_FMT_INDEX32 && core_->caps.maxVertexIndex <= 0xFFFF) {
            error = "32-bit indices not supported";
            return HOST_ERR_INVALIDCALL;
        }
        *buffer = new IndexBuffer(core_, length, usage, format, pool);
        return HOST_OK;
    });
}

HostResult Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 uint32_t format, uint32_t pool, HostTexture** texture) {
    return Call(
        "CreateTexture", {width, height, levels, usage, format, pool},
        [&](HostString& error) -> HostResult {
            if (texture == nullptr) {
                error = "no output";
                return HOST_ERR_INVALIDCALL;
            }
            *texture = nullptr;
            const HostCaps& caps = core_->caps;
            if (width == 0 || height == 0 || width > caps.maxTextureWidth ||
                height > caps.maxTextureHeight) {
                error = "texture size 0 or beyond the device's limit";
                return HOST_ERR_INVALIDCALL;
            }
            // Both sides are tested on their own, so 256 x 64 passes here and is stopped only by
            // the square-only capability below.
            if ((caps.textureCaps & HOST_PTEXTURECAPS_POW2) &&
                (!PowerOfTwo(width) || !PowerOfTwo(height))) {
                error = "texture sides must be powers of two";
                return HOST_ERR_INVALIDCALL;
            }
            if ((caps.textureCaps & HOST_PTEXTURECAPS_SQUAREONLY) && width != height) {
                error = "textures must be square";
                return HOST_ERR_INVALIDCALL;
            }
            const HostRenderDeviceTypeModel* model = ModelOf(adapter_, deviceType_);
            // A render target may also take a display format, as the format
            // checks for render targets accept.
            const bool target = (usage & HOST_USAGE_RENDERTARGET) != 0;
            // Scratch textures skip the device's format lists because the device never uses them
            // directly. They still need a format with a known byte size, which the next check
            // demands.
            if (pool != HOST_POOL_SCRATCH &&
                (model == nullptr || !(Listed(model->textureFormats, format) ||
                                       (target && Listed(model->displayFormats, format))))) {
                error = "texture format not accepted";
                return HOST_ERR_INVALIDCALL;
            }
            if (HostFormatBytes(format) == 0 || pool > HOST_POOL_SCRATCH) {
                error = "unknown format or pool";
                return HOST_ERR_INVALIDCALL;
            }
            // Level counts 0 and 1 both pass for a render target. The count is then set to 1
            // before the zero case below, which would otherwise expand 0 into a full chain.
            if ((usage & HOST_USAGE_RENDERTARGET) && (pool != HOST_POOL_DEFAULT || levels > 1)) {
                error = "render-target textures have one level in the default pool";
                return HOST_ERR_INVALIDCALL;
            }
            if (usage & HOST_USAGE_RENDERTARGET)
                levels = 1;
            uint32_t chain = FullChain(width, height);
            // This must come after the size checks, since the chain length is derived from the
            // sides. A 256 x 64 texture takes up to 9 levels, and 10 is refused.
            if (levels > chain) {
                error = "more levels than the chain has";
                return HOST_ERR_INVALIDCALL;
            }
            // Zero levels asks for the complete chain down to 1 x 1.
            if (levels == 0)
                levels = chain;
            // One storage per level, largest first, each side halved per level and held at 1 at
            // least. Level 7 of a 256 x 64 texture is 2 x 1, because 64 >> 7 would be 0. The
            // texture takes over the list.
            HostVector<std::shared_ptr<Storage>> storages;
            for (uint32_t i = 0; i < levels; ++i)
                storages.push_back(MakeStorage(std::max(1u, width >> i), std::max(1u, height >> i),
                                               format, usage, pool));
            *texture = new Texture(core_, std::move(storages));
            return HOST_OK;
        });
}

HostResult Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                               uint32_t pool, HostSurface** surface) {
    return Call(
        "CreateOffscreenPlainSurface", {width, height, format, pool}, [&](HostString& error) {
            if (surface == nullptr) {
                error = "no output";
                return HOST_ERR_INVALIDCALL;
            }
            *surface = nullptr;
            // The managed pool is refused here although textures accept it.
            if (width == 0 || height == 0 || HostFormatBytes(format) == 0 ||
                pool == HOST_POOL_MANAGED || pool > HOST_POOL_SCRATCH) {
                error = "empty surface, unknown format or pool not allowed";
                return HOST_ERR_INVALIDCALL;
            }
            const HostRenderDeviceTypeModel* model = ModelOf(adapter_, deviceType_);
            // A plain surface may use either a texture format or a display format, so that it can
            // match the back buffer as well as a texture. Scratch surfaces skip both lists, as
            // scratch textures do.
            if (pool != HOST_POOL_SCRATCH &&
                (model == nullptr || (!Listed(model->textureFormats, format) &&
                                      !Listed(model->displayFormats, format)))) {
                error = "surface format not accepted";
                return HOST_ERR_INVALIDCALL;
            }
            *surface =
                new Surface(core_, MakeStorage(width, height, format, 0, pool), nullptr, "surface");
            return HOST_OK;
        });
}

// The multisample type and quality only go into the call log. The surface is made the same way
// whatever they are, so a test has to check them through the recorded arguments.
HostResult Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                      uint32_t multiSample, uint32_t multiSampleQuality,
                                      int32_t lockable, HostSurface** surface) {
    return Call("CreateRenderTarget",
                {width, height, format, multiSample, multiSampleQuality, uint32_t(lockable)},
                [&](HostString& error) {
                    if (surface == nullptr) {
                        error = "no output";
                        return HOST_ERR_INVALIDCALL;
                    }
                    *surface = nullptr;
                    const HostRenderDeviceTypeModel* model = ModelOf(adapter_, deviceType_);
                    if (width == 0 || height == 0 || HostFormatBytes(format) == 0 ||
                        model == nullptr ||
                        (!Listed(model->displayFormats, format) &&
                         !Listed(model->textureFormats, format))) {
                        error = "empty surface or format not accepted for a render target";
                        return HOST_ERR_INVALIDCALL;
                    }
                    // Render targets stay lockable whatever is asked (see the notes on
                    // render targets in the architecture).
                    *surface = new Surface(core_,
                                           MakeStorage(width, height, format,
                                                       HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT),
                                           nullptr, "render target");
                    return HOST_OK;
                });
}

// Only the depth format list of the model counts here. Multisample and discard values are logged
// and have no effect on the surface. The storage comes from MakeDepthStorage, since depth and
// stencil are kept as separate per-pixel arrays that Clear fills, not as packed pixels.
HostResult Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                             uint32_t multiSample, uint32_t multiSampleQuality,
                                             int32_t discard, HostSurface** surface) {
    return Call("CreateDepthStencilSurface",
                {width, height, format, multiSample, multiSampleQuality, uint32_t(discard)},
                [&](HostString& error) {
                    if (surface == nullptr) {
                        error = "no output";
                        return HOST_ERR_INVALIDCALL;
                    }
                    *surface = nullptr;
                    const HostRenderDeviceTypeModel* model = ModelOf(adapter_, deviceType_);
                    if (width == 0 || height == 0 || model == nullptr ||
                        !Listed(model->depthFormats, format)) {
                        error = "empty surface or not an accepted depth format";
                        return HOST_ERR_INVALIDCALL;
                    }
                    *surface = new Surface(core_, MakeDepthStorage(width, height, format), nullptr,
                                           "depth surface");
                    return HOST_OK;
                });
}

// The caller gives no element count, so the array is read up to the end marker, an element whose
// stream is 0xFF. The marker is copied into the stored list too.
HostResult Device::CreateVertexDeclaration(const HostVertexElement* elements,
                                           HostVertexDeclaration** declaration) {
    return Call("CreateVertexDeclaration", {}, [&](HostString& error) {
        if (elements == nullptr || declaration == nullptr) {
            error = "no elements or no output";
            return HOST_ERR_INVALIDCALL;
        }
        *declaration = nullptr;
        HostVector<HostVertexElement> list;
        for (uint32_t i = 0;; ++i) {
            // Tested before the element is read, so at most elements 0 to 64 are touched, the
            // marker included, even when the marker is absent.
            if (i > 64) {
                error = "declaration without end marker in 65 elements";
                return HOST_ERR_INVALIDCALL;
            }
            const HostVertexElement& e = elements[i];
            list.push_back(e);
            // The marker must be recognised before the range checks, because its stream number
            // would fail them.
            if (e.stream == 0xFF)
                break;
            // Offsets have to be multiples of 4: 12 passes, 14 has bit 1 set and is refused. The
            // error text gives the position of the first bad element, counted from 0.
            if (e.stream >= HOST_STREAM_COUNT || e.type >= HOST_DECLTYPE_UNUSED ||
                e.method > HOST_DECLMETHOD_LOOKUPPRESAMPLED || e.usage > HOST_DECLUSAGE_SAMPLE ||
                (e.offset & 3) != 0) {
                error = "bad element " + std::to_string(i);
                return HOST_ERR_INVALIDCALL;
            }
        }
        *declaration = new Declaration(core_, std::move(list));
        return HOST_OK;
    });
}

namespace {
// Reads a token stream up to its end token; checks the version token.
HostResult ReadTokens(const uint32_t* function, uint32_t kind, uint32_t maxVersion,
                      HostVector<uint32_t>& tokens, HostString& error) {
    // The version token holds the shader kind in its high half and the version in its low half.
    // Only the low halves are compared, so maxVersion may be a full version token: 0xFFFE0200
    // against a limit of 0xFFFE0101 compares 0x0200 with 0x0101 and is refused.
    if (function == nullptr) {
        error = "no function";
        return HOST_ERR_INVALIDCALL;
    }
    if ((function[0] & 0xFFFF0000u) != kind) {
        error = "not a shader of this kind";
        return HOST_ERR_INVALIDCALL;
    }
    if ((function[0] & 0xFFFF) > (maxVersion & 0xFFFF)) {
        error = "shader version beyond the device's";
        return HOST_ERR_INVALIDCALL;
    }
    // The stream has no length, so reading stops at the first word equal to the end token, which
    // is kept in the list, or after 65536 words. On failure the list may hold a partial shader,
    // and the callers create nothing from it.
    for (uint32_t i = 0; i < 65536; ++i) {
        tokens.push_back(function[i]);
        if (function[i] == HOST_SHADER_END_TOKEN)
            return HOST_OK;
    }
    error = "no end token";
    return HOST_ERR_INVALIDCALL;
}
} // namespace

HostResult Device::CreateVertexShader(const uint32_t* function, HostVertexShader** shader) {
    // The arguments are built before the body runs, so the null test is needed here as well as in
    // ReadTokens. The log gets the version token, or 0 for a null function.
    return Call("CreateVertexShader", {function != nullptr ? function[0] : 0u},
                [&](HostString& error) {
                    if (shader == nullptr) {
                        error = "no output";
                        return HOST_ERR_INVALIDCALL;
                    }
                    *shader = nullptr;
                    // With software vertex processing the shader runs on the processor, so
                    // versions up to 3.0 are accepted even if the adapter's capabilities report no
                    // vertex shaders.
                    uint32_t limit = softwareProcessing_ ? HostVertexShaderVersion(3, 0)
                                                         : core_->caps.vertexShaderVersion;
                    HostVector<uint32_t> tokens;
                    HostResult r = ReadTokens(function, 0xFFFE0000u, limit, tokens, error);
                    if (r == HOST_OK)
                        *shader = new VertexShader(core_, std::move(tokens));
                    return r;
                });
}

// Works like CreateVertexShader but with the pixel shader kind 0xFFFF, and the limit is the
// device's capability in every case, since software processing covers only vertices.
HostResult Device::CreatePixelShader(const uint32_t* function, HostPixelShader** shader) {
    return Call(
        "CreatePixelShader", {function != nullptr ? function[0] : 0u}, [&](HostString& error) {
            if (shader == nullptr) {
                error = "no output";
                return HOST_ERR_INVALIDCALL;
            }
            *shader = nullptr;
            HostVector<uint32_t> tokens;
            HostResult r =
                ReadTokens(function, 0xFFFF0000u, core_->caps.pixelShaderVersion, tokens, error);
            if (r == HOST_OK)
                *shader = new PixelShader(core_, std::move(tokens));
            return r;
        });
}

// The loss state is shared by all devices and not held per device. Reset sets it back to none,
// which makes this return success again.
HostResult Device::TestCooperativeLevel() {
    return Call("TestCooperativeLevel", {}, [&](HostString&) {
        switch (State().loss) {
        case Loss::Lost:
            return HOST_ERR_DEVICELOST;
        case Loss::NotReset:
            return HOST_ERR_DEVICENOTRESET;
        default:
            return HOST_OK;
        }
    });
}

HostResult Device::Reset(HostPresentParameters* params) {
    return Call("Reset", {}, [&](HostString& error) {
        if (params == nullptr) {
            error = "no parameters";
            return HOST_ERR_INVALIDCALL;
        }
        // A lost device can't be reset. The caller has to poll TestCooperativeLevel until it
        // reports "not reset", and only then does Reset go on to its checks.
        if (State().loss == Loss::Lost)
            return HOST_ERR_DEVICELOST;
        // The device's own bindings go back to its surfaces; only its own
        // references may be left on them.
        renderTarget_.Set(backBuffer_);
        depthStencil_.Set(autoDepth_);
        // References the device itself holds are allowed for; one more means the application still
        // holds the surface, for example from fetching the back buffer and not releasing it.
        // Rebinding first matters, because it drops the device's references to other targets,
        // which would otherwise count as left over below.
        bool defaultLeft =
            backBuffer_->Refs() > OwnReferences(backBuffer_) ||
            (autoDepth_ != nullptr && autoDepth_->Refs() > OwnReferences(autoDepth_));
        // Everything still in the default pool blocks the reset, apart from the device's own two
        // surfaces. The list holds untyped addresses, so the surfaces are cast to Tracked first: a
        // base class can sit at a different address from the whole object, and a comparison
        // without the cast could miss.
        for (const void* object : core_->defaultPool)
            defaultLeft = defaultLeft || (object != static_cast<const Tracked*>(backBuffer_) &&
                                          object != static_cast<const Tracked*>(autoDepth_));
        // On this refusal the parameters, the scene flag and the loss state are unchanged, but the
        // render target and depth bindings have already gone back to the device's own surfaces.
        if (defaultLeft) {
            error = "default-pool resources still alive";
            return HOST_ERR_INVALIDCALL;
        }
        // The defaults are filled in on a copy, so a refused call leaves the caller's structure as
        // it was. On success the completed values are written back to it.
        HostPresentParameters pp = *params;
        // Only a windowed device gets defaults. With the window's default client size, a request
        // of 0 x 0 in an unknown format becomes 800 x 600 in the desktop's format. A full-screen
        // request has to name its size and format or is refused below.
        if (pp.windowed) {
            auto& adapters = State().adapters;
            if (pp.backBufferFormat == HOST_FMT_UNKNOWN && adapter_ < adapters.size())
                pp.backBufferFormat = adapters[adapter_].desktop.format;
            if (pp.backBufferWidth == 0)
                pp.backBufferWidth = State().clientWidth;
            if (pp.backBufferHeight == 0)
                pp.backBufferHeight = State().clientHeight;
        }
        if (pp.backBufferWidth == 0 || pp.backBufferHeight == 0 ||
            HostFormatBytes(pp.backBufferFormat) == 0) {
            error = "no back-buffer size or format";
            return HOST_ERR_INVALIDCALL;
        }
        if (pp.backBufferCount == 0)
            pp.backBufferCount = 1;
        *params = pp;
        params_ = pp;
        // An open scene doesn't survive a reset, so the caller has to begin a new one before
        // drawing.
        inScene_ = false;
        DropBindings();
        MakeBackBuffer();
        SetDefaultState();
        // Cleared only after every check has passed; a refused Reset leaves the device in the "not
        // reset" state, so the caller can release its resources and try again.
        State().loss = Loss::None;
        return HOST_OK;
    });
}

// Scenes don't nest. Both draw checks demand this flag, while Clear and Present work with or
// without an open scene.
HostResult Device::BeginScene() {
    return Call("BeginScene", {}, [&](HostString& error) {
        if (inScene_) {
            error = "scene already begun";
            return HOST_ERR_INVALIDCALL;
        }
        inScene_ = true;
        return HOST_OK;
    });
}

HostResult Device::EndScene() {
    return Call("EndScene", {}, [&](HostString& error) {
        if (!inScene_) {
            error = "no scene begun";
            return HOST_ERR_INVALIDCALL;
        }
        inScene_ = false;
        return HOST_OK;
    });
}

HostResult Device::Clear(uint32_t count, const HostRect* rects, uint32_t flags, uint32_t color,
                         float z, uint32_t stencil) {
    return Call("Clear", {count, flags, color, FloatBits(z), stencil}, [&](HostString& error) {
        // Rectangles and count must be given together or both left out: a count of 0 with a
        // pointer is refused, as is a count without one. Flags must name at least one surface and
        // hold no unknown bits.
        if ((count > 0) != (rects != nullptr) || flags == 0 ||
            (flags & ~(HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL))) {
            error = "rectangles and count disagree, or bad flags";
            return HOST_ERR_INVALIDCALL;
        }
        Storage& target = *static_cast<Surface*>(renderTarget_.Get())->storage;
        Storage* depth = depthStencil_.Get() != nullptr
                             ? static_cast<Surface*>(depthStencil_.Get())->storage.get()
                             : nullptr;
        if ((flags & (HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL)) && depth == nullptr) {
            error = "no depth buffer to clear";
            return HOST_ERR_INVALIDCALL;
        }
        // The depth pointer is known to be non-null here because the check above has already
        // refused a stencil clear without a depth surface.
        if ((flags & HOST_CLEAR_STENCIL) && !HasStencil(depth->format)) {
            error = "no stencil to clear";
            return HOST_ERR_INVALIDCALL;
        }
        // The bound target is needed even when only depth or stencil is cleared, so a locked
        // target refuses those clears too.
        if (target.locked) {
            error = "render target locked";
            return HOST_ERR_INVALIDCALL;
        }
        uint32_t bytes = HostFormatBytes(target.format);
        // The colour is packed once for all pixels. The copy below takes the first bytes of this
        // value, which for a 16-bit format is its low half on a little-endian machine.
        uint32_t value = PackColor(color, target.format);
        for (const HostRect& r : ClearRects(viewport_, count, rects)) {
            for (int32_t y = r.top; y < r.bottom; ++y) {
                for (int32_t x = r.left; x < r.right; ++x) {
                    if (flags & HOST_CLEAR_TARGET)
                        std::memcpy(&target.bytes[size_t(y) * target.pitch + size_t(x) * bytes],
                                    &value, bytes);
                    // A depth surface smaller than the target is cleared where it reaches.
                    if (depth == nullptr || uint32_t(x) >= depth->width ||
                        uint32_t(y) >= depth->height)
                        continue;
                    // The depth and stencil arrays have one entry per pixel and no row padding, so
                    // the index uses the depth surface's own width, unlike the target's pitch in
                    // bytes. In an 800-wide surface, x 3 and y 2 give entry 1603.
                    const size_t at = size_t(y) * depth->width + size_t(x);
                    if (flags & HOST_CLEAR_ZBUFFER)
                        depth->depth[at] = z;
                    // Only the low 8 bits of the stencil value are stored, so 0x1FF becomes 0xFF.
                    if (flags & HOST_CLEAR_STENCIL)
                        depth->stencil[at] = uint8_t(stencil);
                }
            }
        }
        return HOST_OK;
    });
}

// The source and destination rectangles and the window are neither used nor logged; the whole back
// buffer is captured each time.
HostResult Device::Present(const HostRect* source, const HostRect* dest, uint64_t window) {
    return Call("Present", {}, [&](HostString&) {
        // Reports a lost device in the "not reset" state as well, so a caller has to ask
        // TestCooperativeLevel which of the two it is. No frame is stored or counted then.
        if (State().loss != Loss::None)
            return HOST_ERR_DEVICELOST;
        // Reads the device's back buffer and not the bound render target, so whatever went into
        // another target doesn't appear in the frame. The pixels are copied, so later clears don't
        // alter the captured frame. The frame and the counter are shared by all devices.
        const Storage& target = *backBuffer_->storage;
        HostRenderFrame& frame = State().frame;
        frame.width = target.width;
        frame.height = target.height;
        frame.format = target.format;
        frame.pitch = target.pitch;
        frame.pixels = target.bytes;
        ++State().presents;
        return HOST_OK;
    });
}

// Validates a draw from bound buffers; nothing is rasterised, so this verdict is the whole effect
// of DrawPrimitive and DrawIndexedPrimitive. Without indices, startIndex carries the first vertex
// and base, minIndex and vertexCount are unused.
bool Device::CheckDraw(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t base,
                       uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                       HostString& error) {
    if (!inScene_) {
        error = "draw outside a scene";
        return false;
    }
    uint32_t vertices = VerticesOf(type, primitiveCount);
    if (vertices == 0 || primitiveCount == 0) {
        error = "bad primitive type or no primitives";
        return false;
    }
    if (fvf_ == 0 && declaration_.Get() == nullptr) {
        error = "no vertex format bound";
        return false;
    }
    // Only stream 0 is checked; buffers on other streams don't affect the result.
    auto* buffer = static_cast<VertexBuffer*>(streams_[0].buffer.Get());
    uint32_t stride = streams_[0].stride;
    if (buffer == nullptr || stride == 0) {
        error = "no vertex buffer on stream 0";
        return false;
    }
    // Applies only with a fixed vertex format. When just a declaration is bound, its elements
    // aren't compared with the stride.
    if (fvf_ != 0 && stride < HostFvfVertexSize(fvf_)) {
        error = "stride smaller than the vertex format";
        return false;
    }
    if (buffer->locked) {
        error = "vertex buffer locked while drawing";
        return false;
    }
    for (const auto& texture : textures_) {
        if (texture.Get() != nullptr && static_cast<Texture*>(texture.Get())->AnyLocked()) {
            error = "texture locked while drawing";
            return false;
        }
    }
    // Counts the whole vertices after the stream's offset: 1000 bytes with offset 40 and stride 32
    // hold 960 / 32 = 30. An offset at or past the end gives 0, as the unsigned subtraction would
    // otherwise wrap to a huge count.
    uint64_t available = buffer->bytes.size() > streams_[0].offset
                             ? (buffer->bytes.size() - streams_[0].offset) / stride
                             : 0;
    if (!indexed) {
        // Added in 64 bits so that a large start can't wrap round. With 30 vertices available, one
        // listed triangle may start at vertex 27 but not at 28.
        if (uint64_t(startIndex) + vertices > available) {
            error = "draw past the end of the vertex buffer";
            return false;
        }
        return true;
    }
    auto* index = static_cast<IndexBuffer*>(indices_.Get());
    if (index == nullptr) {
        error = "no index buffer bound";
        return false;
    }
    if (index->locked) {
        error = "index buffer locked while drawing";
        return false;
    }
    uint32_t indexBytes = index->desc.format == HOST_FMT_INDEX32 ? 4 : 2;
    // Must pass before the index loop below, which reads these bytes without further checks.
    // Twelve 16-bit indices from index 6 need (6 + 12) * 2 = 36 bytes.
    if ((uint64_t(startIndex) + vertices) * indexBytes > index->bytes.size()) {
        error = "draw past the end of the index buffer";
        return false;
    }
    // The base may be negative as long as the lowest vertex used isn't: base -10 with minIndex 10
    // starts at vertex 0. The sign is tested before the cast to unsigned, where a negative value
    // would turn huge.
    int64_t first = int64_t(base) + minIndex;
    if (first < 0 || uint64_t(first) + vertexCount > available) {
        error = "vertex range past the vertex buffer";
        return false;
    }
    // Each index must lie in the declared range, before the base is added: minIndex 4 with 8
    // vertices allows 4 to 11. As the whole range was checked against the buffer above, every
    // index that passes also lands inside it. The value starts at 0 because a 16-bit copy fills
    // only half of it.
    for (uint32_t i = 0; i < vertices; ++i) {
        uint32_t value = 0;
        std::memcpy(&value, &index->bytes[(size_t(startIndex) + i) * indexBytes], indexBytes);
        if (value < minIndex || uint64_t(value) >= uint64_t(minIndex) + vertexCount) {
            error = "index " + std::to_string(value) + " outside the given vertex range";
            return false;
        }
    }
    return true;
}

HostResult Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    return Call("DrawPrimitive", {type, startVertex, primitiveCount}, [&](HostString& error) {
        return CheckDraw(type, primitiveCount, false, 0, 0, 0, startVertex, error)
                   ? HOST_OK
                   : HOST_ERR_INVALIDCALL;
    });
}

// The signed base is logged by its bits, so a test looking for base -1 has to match 0xFFFFFFFF.
HostResult Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                                        uint32_t vertexCount, uint32_t startIndex,
                                        uint32_t primitiveCount) {
    return Call(
        "DrawIndexedPrimitive",
        {type, uint32_t(baseVertexIndex), minIndex, vertexCount, startIndex, primitiveCount},
        [&](HostString& error) {
            return CheckDraw(type, primitiveCount, true, baseVertexIndex, minIndex, vertexCount,
                             startIndex, error)
                       ? HOST_OK
                       : HOST_ERR_INVALIDCALL;
        });
}

// The counterpart of CheckDraw for vertices in the caller's memory. Bound vertex and index buffers
// are ignored, and there is no range check, because the size of that memory isn't known.
bool Device::CheckDrawFromMemory(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride, HostString& error) {
    if (!inScene_) {
        error = "draw outside a scene";
        return false;
    }
    if (VerticesOf(type, primitiveCount) == 0 || primitiveCount == 0) {
        error = "bad primitive type or no primitives";
        return false;
    }
    if (fvf_ == 0 && declaration_.Get() == nullptr) {
        error = "no vertex format bound";
        return false;
    }
    if (vertices == nullptr || stride == 0 || (fvf_ != 0 && stride < HostFvfVertexSize(fvf_))) {
        error = "no vertices, or a stride smaller than the vertex format";
        return false;
    }
    for (const auto& texture : textures_) {
        if (texture.Get() != nullptr && static_cast<Texture*>(texture.Get())->AnyLocked()) {
            error = "texture locked while drawing";
            return false;
        }
    }
    return true;
}

namespace {
// The call's arguments followed by the words of count vertices of stride bytes.
HostVector<uint32_t> WithVertexWords(std::initializer_list<uint32_t> args, const void* vertices,
                                     uint32_t count, uint32_t stride) {
    HostVector<uint32_t> words(args);
    if (vertices == nullptr)
        return words;
    // Whole words only: 3 vertices of 20 bytes give 15 words, and bytes beyond the last full word
    // are left out. The vertices follow the plain arguments, so a test can compare the data that
    // was drawn.
    const size_t total = size_t(count) * stride / 4;
    const size_t first = words.size();
    words.resize(first + total);
    std::memcpy(words.data() + first, vertices, total * 4);
    return words;
}
} // namespace

HostResult Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) {
    // The vertex words are collected before the checks run, so the caller's memory must hold all
    // count * stride bytes even for a draw that is then refused. An unknown type gives a count of
    // 0, and no vertex is read.
    const uint32_t count = VerticesOf(type, primitiveCount);
    return Call("DrawPrimitiveUP",
                WithVertexWords({type, primitiveCount, stride}, vertices, count, stride),
                [&](HostString& error) {
                    return CheckDrawFromMemory(type, primitiveCount, vertices, stride, error)
                               ? HOST_OK
                               : HOST_ERR_INVALIDCALL;
                });
}

// Indices count from the start of the vertex memory, so the log takes minIndex + vertexCount
// vertices: with minIndex 4 and 8 vertices that is 12, including the first four. The indices
// themselves aren't logged.
HostResult Device::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices,
                                          uint32_t indexFormat, const void* vertices,
                                          uint32_t stride) {
    return Call(
        "DrawIndexedPrimitiveUP",
        WithVertexWords({type, minIndex, vertexCount, primitiveCount, indexFormat, stride},
                        vertices, minIndex + vertexCount, stride),
        [&](HostString& error) {
            if (!CheckDrawFromMemory(type, primitiveCount, vertices, stride, error))
                return HOST_ERR_INVALIDCALL;
            if (indices == nullptr ||
                (indexFormat != HOST_FMT_INDEX16 && indexFormat != HOST_FMT_INDEX32)) {
                error = "no indices or not an index format";
                return HOST_ERR_INVALIDCALL;
            }
            // The index array must hold one index per vertex of the primitives, as its length
            // can't be checked. The range rule is the same as in CheckDraw, but without a base.
            const uint32_t indexBytes = indexFormat == HOST_FMT_INDEX32 ? 4 : 2;
            for (uint32_t i = 0; i < VerticesOf(type, primitiveCount); ++i) {
                uint32_t value = 0;
                std::memcpy(&value, static_cast<const uint8_t*>(indices) + size_t(i) * indexBytes,
                            indexBytes);
                if (value < minIndex || uint64_t(value) >= uint64_t(minIndex) + vertexCount) {
                    error = "index " + std::to_string(value) + " outside the given vertex range";
                    return HOST_ERR_INVALIDCALL;
                }
            }
            return HOST_OK;
        });
}

} // namespace host_render

// Adds up the bytes of the parts a format names. Position, normal, diffuse colour and one 8-byte
// texture set make 12 + 12 + 4 + 8 = 36. Buffer creation and both draw checks use the result as
// the smallest allowed size or stride.
uint32_t HostFvfVertexSize(uint32_t fvf) {
    uint32_t size = 0;
    switch (fvf & HOST_FVF_POSITION_MASK) {
    case HOST_FVF_XYZ:
        size = 12;
        break;
    case HOST_FVF_XYZRHW:
    case HOST_FVF_XYZW:
        size = 16;
        break;
    case HOST_FVF_XYZB1:
    case HOST_FVF_XYZB2:
    case HOST_FVF_XYZB3:
    case HOST_FVF_XYZB4:
    case HOST_FVF_XYZB5:
        // Three floats of position plus one 4-byte value per blend weight, with the weight count
        // taken from the position bits: 0x6 gives (6 - 4) / 2 = 1 and 16 bytes, 0xE gives 5 and 32
        // bytes.
        size = 12 + 4 * (((fvf & 0xE) - 4) / 2);
        break;
    default:
        break;
    }
    if (fvf & HOST_FVF_NORMAL)
        size += 12;
    if (fvf & HOST_FVF_PSIZE)
        size += 4;
    if (fvf & HOST_FVF_DIFFUSE)
        size += 4;
    if (fvf & HOST_FVF_SPECULAR)
        size += 4;
    uint32_t sets = (fvf & HOST_FVF_TEXCOUNT_MASK) >> HOST_FVF_TEXCOUNT_SHIFT;
    // Indexed by the two-bit size code each texture set has from bit 16 up. Code 0 stands for two
    // floats and code 3 for one, so the order isn't ascending.
    static const uint32_t kSetBytes[4] = {8, 12, 16, 4};
    // The limit of 8 keeps the shift at 30 or less, as the 32-bit value has room for only eight
    // codes above bit 16.
    for (uint32_t i = 0; i < sets && i < 8; ++i)
        size += kSetBytes[(fvf >> (16 + 2 * i)) & 3];
    return size;
}
