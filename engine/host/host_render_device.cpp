// Device state of the headless device: every setter checks its arguments and
// records the call; every getter reads back what was set.
#include "engine/host/host_render_local.h"

#include <cstring>

namespace host_render {

namespace {
// Value-initialising the matrix zeroes all of it, so only the diagonal has to be written.
// GetTransform returns this for a transform that was never set.
HostMatrix Identity() {
    HostMatrix m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// The texture and world ranges include both ends, so HOST_TS_TEXTURE7 and HOST_TS_WORLD_LAST are
// accepted. SetTransform and GetTransform share this test, so a state that one takes the other
// takes too.
bool ValidTransform(uint32_t state) {
    return state == HOST_TS_VIEW || state == HOST_TS_PROJECTION ||
           (state >= HOST_TS_TEXTURE0 && state <= HOST_TS_TEXTURE7) ||
           (state >= HOST_TS_WORLD && state <= HOST_TS_WORLD_LAST);
}

// Sets the message and yields the failure code in one expression, so a lambda passed to Call can
// return it directly.
HostResult NoOutput(HostString& error) {
    error = "no output";
    return HOST_ERR_INVALIDCALL;
}
} // namespace

Device::Device(uint32_t adapter, uint32_t deviceType, uint32_t flags, const HostCaps& caps,
               const HostPresentParameters& params)
    : core_(HostMakeShared<DeviceCore>()), adapter_(adapter), deviceType_(deviceType),
      flags_(flags), params_(params) {
    // The caps must be stored before the pixel constants are sized below, because
    // PixelConstantLimit reads the shader version from them.
    core_->caps = caps;
    core_->softwareOnly = (flags & HOST_CREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    softwareProcessing_ = core_->softwareOnly ? 1 : 0;
    // Sized for the software limit whatever the mode: 8192 registers of 4 floats make 32768
    // floats. A mixed device can then switch to software later without the storage having to grow.
    vertexConstants_.assign(size_t(8192) * 4, 0.0f);
    pixelConstants_.assign(size_t(PixelConstantLimit()) * 4, 0.0f);
    MakeBackBuffer();
    SetDefaultState();
}

// Software vertex processing has 8192 constant registers, hardware the caps'.
uint32_t Device::VertexConstantLimit() const {
    // Follows the current mode, not the creation flags, so on a mixed device the limit changes
    // with SetSoftwareVertexProcessing. Values already stored stay where they are when it changes.
    return softwareProcessing_ ? 8192 : core_->caps.maxVertexShaderConst;
}

uint32_t Device::PixelConstantLimit() const {
    // The major version sits in bits 8 to 15, and the mask drops whatever is above them. A version
    // of 0x0200 gives major 2 and 32 registers, 0x0300 gives 224, and 0x0104 gives major 1 and so
    // 8.
    uint32_t major = (core_->caps.pixelShaderVersion >> 8) & 0xFF;
    return major >= 3 ? 224 : major >= 2 ? 32 : 8;
}

// Replaces the back buffer and the automatic depth surface with new ones built from params_, and
// binds them as the current targets. The bindings are emptied first and the device's own
// references released next, so the device holds nothing of the old surfaces when the new ones are
// made. A caller's own reference to an old surface is not touched.
void Device::MakeBackBuffer() {
    renderTarget_.Set(nullptr);
    depthStencil_.Set(nullptr);
    if (backBuffer_ != nullptr)
        backBuffer_->Release();
    if (autoDepth_ != nullptr)
        autoDepth_->Release();
    auto storage =
        MakeStorage(params_.backBufferWidth, params_.backBufferHeight, params_.backBufferFormat,
                    HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT);
    // Whether the back buffer can be locked is decided here from the present flags, before the
    // surface is built over the storage.
    storage->lockable = (params_.flags & HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer_ = new Surface(core_, storage, nullptr, "back buffer");
    // The device now holds the back buffer twice, once as its owner and once as the bound target.
    // OwnReferences counts both.
    renderTarget_.Set(backBuffer_);
    // The old surface was released above, so the pointer has to be cleared even when no new depth
    // surface follows. Otherwise the next call here, or Final, would release it a second time.
    autoDepth_ = nullptr;
    if (params_.enableAutoDepthStencil) {
        // A depth format for which HostFormatBytes gives 0 bytes is replaced by D16 rather than
        // refused, so the surface's format can differ from the one in params_.
        const uint32_t format = HostFormatBytes(params_.autoDepthStencilFormat) != 0
                                    ? params_.autoDepthStencilFormat
                                    : uint32_t(HOST_FMT_D16);
        autoDepth_ = new Surface(
            core_, MakeDepthStorage(params_.backBufferWidth, params_.backBufferHeight, format),
            nullptr, "depth surface");
        depthStencil_.Set(autoDepth_);
    }
}

// Counts how many of the surface's references belong to the device itself, which lets them be told
// apart from those held by callers. A back buffer that is also the bound render target counts 2,
// and 1 once another target is set. The surface must not be null, since null would match each
// empty slot.
uint32_t Device::OwnReferences(const Surface* surface) const {
    uint32_t references = 0;
    if (surface == backBuffer_)
        ++references;
    if (surface == autoDepth_)
        ++references;
    if (renderTarget_.Get() == surface)
        ++references;
    if (depthStencil_.Get() == surface)
        ++references;
    return references;
}

// Puts the recorded state back to its starting values, taking the depth test and the viewport size
// from params_. It leaves textures, streams, indices, shaders and the declaration bound;
// DropBindings clears those. The constant arrays must already have their size, because they are
// only filled here, not resized.
void Device::SetDefaultState() {
    // States not listed below start at 0, so only the ones with another default need a line.
    renderStates_.fill(0);
    auto rs = [&](uint32_t state, uint32_t value) { renderStates_[state] = value; };
    // The depth test starts on only when the device makes its own depth surface.
    rs(HOST_RS_ZENABLE, params_.enableAutoDepthStencil ? 1 : 0);
    rs(HOST_RS_FILLMODE, 3);
    rs(HOST_RS_SHADEMODE, 2);
    rs(HOST_RS_ZWRITEENABLE, 1);
    rs(HOST_RS_LASTPIXEL, 1);
    rs(HOST_RS_SRCBLEND, 2);
    rs(HOST_RS_DESTBLEND, 1);
    rs(HOST_RS_CULLMODE, HOST_CULL_CCW);
    rs(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
    rs(HOST_RS_ALPHAFUNC, HOST_CMP_ALWAYS);
    rs(HOST_RS_FOGSTART, 0);
    // Render states are 32-bit words, so float states hold the bit pattern of the float: 1.0f is
    // stored as 0x3F800000. Storing the integer 1 would read back as a tiny fraction.
    rs(HOST_RS_FOGEND, FloatBits(1.0f));
    rs(HOST_RS_FOGDENSITY, FloatBits(1.0f));
    rs(HOST_RS_STENCILFAIL, HOST_STENCILOP_KEEP);
    rs(HOST_RS_STENCILZFAIL, HOST_STENCILOP_KEEP);
    rs(HOST_RS_STENCILPASS, HOST_STENCILOP_KEEP);
    rs(HOST_RS_STENCILFUNC, HOST_CMP_ALWAYS);
    rs(HOST_RS_STENCILMASK, 0xFFFFFFFF);
    rs(HOST_RS_STENCILWRITEMASK, 0xFFFFFFFF);
    rs(HOST_RS_TEXTUREFACTOR, 0xFFFFFFFF);
    rs(HOST_RS_CLIPPING, 1);
    rs(HOST_RS_LIGHTING, 1);
    rs(HOST_RS_COLORVERTEX, 1);
    rs(HOST_RS_LOCALVIEWER, 1);
    rs(HOST_RS_DIFFUSEMATERIALSOURCE, HOST_MCS_COLOR1);
    rs(HOST_RS_SPECULARMATERIALSOURCE, HOST_MCS_COLOR2);
    rs(HOST_RS_POINTSIZE, FloatBits(1.0f));
    rs(HOST_RS_POINTSIZE_MIN, FloatBits(1.0f));
    rs(HOST_RS_POINTSIZE_MAX, FloatBits(64.0f));
    rs(HOST_RS_MULTISAMPLEANTIALIAS, 1);
    rs(HOST_RS_MULTISAMPLEMASK, 0xFFFFFFFF);
    rs(HOST_RS_COLORWRITEENABLE, 0xF);
    rs(HOST_RS_BLENDOP, 1);
    rs(HOST_RS_CCW_STENCILFAIL, HOST_STENCILOP_KEEP);
    rs(HOST_RS_CCW_STENCILZFAIL, HOST_STENCILOP_KEEP);
    rs(HOST_RS_CCW_STENCILPASS, HOST_STENCILOP_KEEP);
    rs(HOST_RS_CCW_STENCILFUNC, HOST_CMP_ALWAYS);
    rs(HOST_RS_BLENDFACTOR, 0xFFFFFFFF);
    rs(HOST_RS_SRCBLENDALPHA, 2);
    rs(HOST_RS_DESTBLENDALPHA, 1);
    rs(HOST_RS_BLENDOPALPHA, 1);

    for (uint32_t stage = 0; stage < HOST_STAGE_COUNT; ++stage) {
        auto& s = stageStates_[stage];
        s.fill(0);
        // Only stage 0 starts active. The later stages are disabled for colour here and for alpha
        // below.
        s[HOST_TSS_COLOROP] = stage == 0 ? HOST_TOP_MODULATE : HOST_TOP_DISABLE;
        s[HOST_TSS_COLORARG1] = HOST_TA_TEXTURE;
        s[HOST_TSS_COLORARG2] = HOST_TA_CURRENT;
        s[HOST_TSS_ALPHAOP] = stage == 0 ? HOST_TOP_SELECTARG1 : HOST_TOP_DISABLE;
        s[HOST_TSS_ALPHAARG1] = HOST_TA_TEXTURE;
        s[HOST_TSS_ALPHAARG2] = HOST_TA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number, so stage 2 uses set
        // 2.
        s[HOST_TSS_TEXCOORDINDEX] = stage;
        s[HOST_TSS_COLORARG0] = HOST_TA_CURRENT;
        s[HOST_TSS_ALPHAARG0] = HOST_TA_CURRENT;
        s[HOST_TSS_RESULTARG] = HOST_TA_CURRENT;
    }
    for (auto& s : samplerStates_) {
        s.fill(0);
        s[HOST_SAMP_ADDRESSU] = HOST_TADDRESS_WRAP;
        s[HOST_SAMP_ADDRESSV] = HOST_TADDRESS_WRAP;
        s[HOST_SAMP_ADDRESSW] = HOST_TADDRESS_WRAP;
        s[HOST_SAMP_MAGFILTER] = HOST_TEXF_POINT;
        s[HOST_SAMP_MINFILTER] = HOST_TEXF_POINT;
        s[HOST_SAMP_MIPFILTER] = HOST_TEXF_NONE;
        s[HOST_SAMP_MAXANISOTROPY] = 1;
    }
    // Emptying the map is enough to reset the transforms, because GetTransform answers identity
    // for a missing entry.
    transforms_.clear();
    viewport_ = {0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
    material_ = {};
    lights_.clear();
    lightEnabled_.clear();
    palettes_.clear();
    // This is the highest number SetCurrentTexturePalette accepts. No palette has entries at this
    // point, so GetPaletteEntries fails for it until they are set.
    currentPalette_ = 0xFFFF;
    fvf_ = 0;
    std::fill(vertexConstants_.begin(), vertexConstants_.end(), 0.0f);
    std::fill(pixelConstants_.begin(), pixelConstants_.end(), 0.0f);
}

// Lets go of the resources bound for drawing, so that the device no longer keeps them alive. The
// render target and depth surface are left alone; Final and MakeBackBuffer empty those themselves.
void Device::DropBindings() {
    for (auto& texture : textures_)
        texture.Set(nullptr);
    for (auto& stream : streams_) {
        stream.buffer.Set(nullptr);
        // Clearing the buffer does not reset these, and GetStreamSource would go on reporting the
        // old layout for an empty stream.
        stream.offset = stream.stride = 0;
    }
    indices_.Set(nullptr);
    declaration_.Set(nullptr);
    vertexShader_.Set(nullptr);
    pixelShader_.Set(nullptr);
}

// Ends the device's life. Its bindings and own surfaces must go before the live list is read, or
// resources kept only by the device would be reported as leaks.
void Device::Final() {
    DropBindings();
    renderTarget_.Set(nullptr);
    depthStencil_.Set(nullptr);
    if (backBuffer_ != nullptr)
        backBuffer_->Release();
    backBuffer_ = nullptr;
    if (autoDepth_ != nullptr)
        autoDepth_->Release();
    autoDepth_ = nullptr;
    // The core is handed to the surfaces as well, so this mark can still be seen through one that
    // outlives the device.
    core_->released = true;
    // What is left in the list is held from outside the device. Each such object adds one entry to
    // the leak list.
    for (const auto& [object, what] : core_->live)
        State().leaks.push_back(what);
    // The number passed along is the count of objects still alive, so a release that leaves two
    // behind is recorded with 2.
    Call("Device::Release", {static_cast<uint32_t>(core_->live.size())},
         [](HostString&) { return HOST_OK; });
}

HostResult Device::GetDeviceCaps(HostCaps* caps) {
    // The lambda captures locals and parameters by reference, so it must run before Call returns.
    // The same holds for the other methods that go through Call.
    return Call("GetDeviceCaps", {}, [&](HostString& error) {
        if (caps == nullptr)
            return NoOutput(error);
        *caps = core_->caps;
        // Only the caller's copy gets the ordinal of this device's adapter; the stored caps stay
        // as they were given.
        caps->adapterOrdinal = adapter_;
        return HOST_OK;
    });
}

HostResult Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                 HostSurface** surface) {
    // The output is set to null before the indices are checked, so a refused request never leaves
    // an old pointer in it.
    return Call("GetBackBuffer", {swapChain, index, type}, [&](HostString& error) {
        if (surface == nullptr)
            return NoOutput(error);
        *surface = nullptr;
        if (swapChain != 0 || index != 0 || type != HOST_BACKBUFFER_TYPE_MONO) {
            error = "only back buffer 0 of swap chain 0 exists";
            return HOST_ERR_INVALIDCALL;
        }
        // The caller gets a reference of its own and must release it.
        backBuffer_->AddRef();
        *surface = backBuffer_;
        return HOST_OK;
    });
}

HostResult Device::SetRenderTarget(uint32_t index, HostSurface* surface) {
    // The surface pointer is passed on as 1 or 0, which keeps the recorded arguments the same from
    // run to run.
    return Call("SetRenderTarget", {index, surface != nullptr ? 1u : 0u}, [&](HostString& error) {
        if (index != 0 || surface == nullptr) {
            error = "only render target 0, and never none";
            return HOST_ERR_INVALIDCALL;
        }
        // The cast is unchecked, so the surface must be one of this implementation's own.
        const Storage& target = *static_cast<Surface*>(surface)->storage;
        if ((target.usage & HOST_USAGE_RENDERTARGET) == 0) {
            error = "not a render-target surface";
            return HOST_ERR_INVALIDCALL;
        }
        renderTarget_.Set(surface);
        // A new target discards any viewport set before, so a caller that wants a smaller one must
        // call SetViewport after this. It also keeps the viewport from reaching past a smaller
        // target.
        viewport_ = {0, 0, target.width, target.height, 0.0f, 1.0f};
        return HOST_OK;
    });
}

// Hands out a new reference that the caller must release. On failure the output is left unwritten,
// unlike in GetBackBuffer.
HostResult Device::GetRenderTarget(uint32_t index, HostSurface** surface) {
    return Call("GetRenderTarget", {index}, [&](HostString& error) {
        if (surface == nullptr || index != 0) {
            error = "no output or no such render target";
            return HOST_ERR_INVALIDCALL;
        }
        *surface = renderTarget_.Share();
        return HOST_OK;
    });
}

// Null is allowed here and unbinds the depth surface, whereas SetRenderTarget refuses null. The
// size is not compared with that of the render target.
HostResult Device::SetDepthStencilSurface(HostSurface* surface) {
    return Call("SetDepthStencilSurface", {surface != nullptr ? 1u : 0u}, [&](HostString& error) {
        if (surface != nullptr &&
            (static_cast<Surface*>(surface)->storage->usage & HOST_USAGE_DEPTHSTENCIL) == 0) {
            error = "not a depth-stencil surface";
            return HOST_ERR_INVALIDCALL;
        }
        depthStencil_.Set(surface);
        return HOST_OK;
    });
}

HostResult Device::GetDepthStencilSurface(HostSurface** surface) {
    return Call("GetDepthStencilSurface", {}, [&](HostString& error) {
        if (surface == nullptr) {
            error = "no output";
            return HOST_ERR_INVALIDCALL;
        }
        *surface = depthStencil_.Share();
        // With no depth surface bound the output is written as null and the result is
        // HOST_ERR_NOTFOUND, so callers can tell this from a bad argument.
        return *surface != nullptr ? HOST_OK : HOST_ERR_NOTFOUND;
    });
}

HostResult Device::SetViewport(const HostViewport* v) {
    // The values are read out before Call because they are part of its arguments. A null viewport
    // is passed on as four zeros and then refused inside.
    uint32_t x = v ? v->x : 0, y = v ? v->y : 0, w = v ? v->width : 0, h = v ? v->height : 0;
    return Call("SetViewport", {x, y, w, h}, [&](HostString& error) {
        if (v == nullptr) {
            error = "no viewport";
            return HOST_ERR_INVALIDCALL;
        }
        // A target is always bound here while the device lives: MakeBackBuffer binds one and
        // SetRenderTarget refuses null.
        const Storage& target = *static_cast<Surface*>(renderTarget_.Get())->storage;
        // The sums are made in 64 bits so that a huge x cannot wrap round and pass: 0xFFFFFFFF + 2
        // would be 1 in 32 bits. On a target 640 wide, x 600 with width 40 just fits and width 41
        // is refused.
        if (w == 0 || h == 0 || uint64_t(x) + w > target.width || uint64_t(y) + h > target.height) {
            error = "viewport outside the render target";
            return HOST_ERR_INVALIDCALL;
        }
        if (v->minZ < 0.0f || v->maxZ > 1.0f || v->minZ > v->maxZ) {
            error = "depth range outside 0 to 1";
            return HOST_ERR_INVALIDCALL;
        }
        viewport_ = *v;
        return HOST_OK;
    });
}

// Answers straight from the stored value without going through Call, as do the other getters from
// here on. A bad argument therefore gives only the error code, with no message.
HostResult Device::GetViewport(HostViewport* v) {
    if (v == nullptr)
        return HOST_ERR_INVALIDCALL;
    *v = viewport_;
    return HOST_OK;
}

HostResult Device::SetTransform(uint32_t state, const HostMatrix* matrix) {
    return Call("SetTransform", {state}, [&](HostString& error) {
        if (matrix == nullptr || !ValidTransform(state)) {
            error = "no matrix or no such transform";
            return HOST_ERR_INVALIDCALL;
        }
        transforms_[state] = *matrix;
        return HOST_OK;
    });
}

HostResult Device::GetTransform(uint32_t state, HostMatrix* matrix) {
    if (matrix == nullptr || !ValidTransform(state))
        return HOST_ERR_INVALIDCALL;
    // Uses find rather than the index operator, so asking for an unset transform does not add an
    // entry to the map.
    auto it = transforms_.find(state);
    *matrix = it != transforms_.end() ? it->second : Identity();
    return HOST_OK;
}

HostResult Device::SetMaterial(const HostMaterial* material) {
    return Call("SetMaterial", {}, [&](HostString& error) {
        if (material == nullptr) {
            error = "no material";
            return HOST_ERR_INVALIDCALL;
        }
        material_ = *material;
        return HOST_OK;
    });
}

HostResult Device::GetMaterial(HostMaterial* material) {
    if (material == nullptr)
        return HOST_ERR_INVALIDCALL;
    *material = material_;
    return HOST_OK;
}

HostResult Device::SetLight(uint32_t index, const HostLight* light) {
    // A null light is passed on with type 0, since the argument list is built before the null
    // check runs.
    return Call("SetLight", {index, light ? light->type : 0}, [&](HostString& error) {
        if (light == nullptr || light->type < HOST_LIGHT_POINT ||
            light->type > HOST_LIGHT_DIRECTIONAL) {
            error = "no light or no such light type";
            return HOST_ERR_INVALIDCALL;
        }
        // The inner angle theta may equal the outer angle phi but not exceed it: theta 0.5 with
        // phi 0.4 is refused. Other light types are not checked for their angles.
        if (light->type == HOST_LIGHT_SPOT && (light->theta < 0.0f || light->phi < light->theta)) {
            error = "spot cone angles out of order";
            return HOST_ERR_INVALIDCALL;
        }
        // Any index is accepted, as the lights live in a map and need not be numbered without
        // gaps. Whether the light is enabled is kept apart and does not change here.
        lights_[index] = *light;
        return HOST_OK;
    });
}

HostResult Device::GetLight(uint32_t index, HostLight* light) {
    auto it = lights_.find(index);
    if (light == nullptr || it == lights_.end())
        return HOST_ERR_INVALIDCALL;
    *light = it->second;
    return HOST_OK;
}

HostResult Device::LightEnable(uint32_t index, int32_t enable) {
    return Call("LightEnable", {index, uint32_t(enable)}, [&](HostString&) {
        // The check comes first whatever the value of enable, so even switching off an unset light
        // creates it, and GetLight then succeeds for that index.
        if (lights_.find(index) == lights_.end()) {
            // An unset light becomes a white directional light, as the kit does.
            HostLight light{};
            light.type = HOST_LIGHT_DIRECTIONAL;
            light.diffuse = {1, 1, 1, 0};
            light.direction = {0, 0, 1};
            lights_[index] = light;
        }
        // Stored as 0 or 1, so enabling with 5 reads back as 1.
        lightEnabled_[index] = enable != 0 ? 1 : 0;
        return HOST_OK;
    });
}

HostResult Device::GetLightEnable(uint32_t index, int32_t* enable) {
    auto it = lightEnabled_.find(index);
    // The index must have a light. One that was set but never passed to LightEnable is reported as
    // off.
    if (enable == nullptr || lights_.find(index) == lights_.end())
        return HOST_ERR_INVALIDCALL;
    *enable = it != lightEnabled_.end() ? it->second : 0;
    return HOST_OK;
}

HostResult Device::SetRenderState(uint32_t state, uint32_t value) {
    return Call("SetRenderState", {state, value}, [&](HostString& error) {
        // The bound protects the state array. The value itself is not checked, so any 32-bit word
        // is stored and read back as given.
        if (state >= HOST_RS_COUNT) {
            error = "no such render state";
            return HOST_ERR_INVALIDCALL;
        }
        renderStates_[state] = value;
        return HOST_OK;
    });
}

HostResult Device::GetRenderState(uint32_t state, uint32_t* value) {
    if (value == nullptr || state >= HOST_RS_COUNT)
        return HOST_ERR_INVALIDCALL;
    *value = renderStates_[state];
    return HOST_OK;
}

HostResult Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    return Call("SetTextureStageState", {stage, type, value}, [&](HostString& error) {
        // Both indices must be in range, since they address a two-level table. Stages are bounded
        // by HOST_STAGE_COUNT here, while SetTexture uses the sampler count.
        if (stage >= HOST_STAGE_COUNT || type >= HOST_TSS_COUNT) {
            error = "no such stage or stage state";
            return HOST_ERR_INVALIDCALL;
        }
        stageStates_[stage][type] = value;
        return HOST_OK;
    });
}

HostResult Device::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) {
    if (value == nullptr || stage >= HOST_STAGE_COUNT || type >= HOST_TSS_COUNT)
        return HOST_ERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return HOST_OK;
}

HostResult Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    return Call("SetSamplerState", {sampler, type, value}, [&](HostString& error) {
        if (sampler >= HOST_SAMPLER_COUNT || type >= HOST_SAMP_COUNT) {
            error = "no such sampler or sampler state";
            return HOST_ERR_INVALIDCALL;
        }
        samplerStates_[sampler][type] = value;
        return HOST_OK;
    });
}

HostResult Device::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) {
    if (value == nullptr || sampler >= HOST_SAMPLER_COUNT || type >= HOST_SAMP_COUNT)
        return HOST_ERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return HOST_OK;
}

HostResult Device::SetTexture(uint32_t stage, HostTexture* texture) {
    return Call("SetTexture", {stage, texture != nullptr ? 1u : 0u}, [&](HostString& error) {
        if (stage >= HOST_SAMPLER_COUNT) {
            error = "no such stage";
            return HOST_ERR_INVALIDCALL;
        }
        // The slot takes the new texture in place of the old one, and null empties it. The binding
        // counts as use by the device until it is replaced or DropBindings runs.
        textures_[stage].Set(texture);
        return HOST_OK;
    });
}

HostResult Device::GetTexture(uint32_t stage, HostTexture** texture) {
    if (texture == nullptr || stage >= HOST_SAMPLER_COUNT)
        return HOST_ERR_INVALIDCALL;
    *texture = textures_[stage].Share();
    return HOST_OK;
}

HostResult Device::SetPaletteEntries(uint32_t palette, const HostPaletteEntry* entries) {
    return Call("SetPaletteEntries", {palette}, [&](HostString& error) {
        // The number is checked before the map is indexed, so a refused call adds no empty
        // palette.
        if (entries == nullptr || palette > 0xFFFF) {
            error = "no entries or no such palette";
            return HOST_ERR_INVALIDCALL;
        }
        // Indexing the map creates the palette on first use. The caller's array must hold 256
        // entries, as that many are always copied.
        std::memcpy(palettes_[palette].data(), entries, sizeof(HostPaletteEntry) * 256);
        return HOST_OK;
    });
}

HostResult Device::GetPaletteEntries(uint32_t palette, HostPaletteEntry* entries) {
    auto it = palettes_.find(palette);
    // A palette that was never set is an error, with no default handed out as there is for
    // transforms.
    if (entries == nullptr || it == palettes_.end())
        return HOST_ERR_INVALIDCALL;
    std::memcpy(entries, it->second.data(), sizeof(HostPaletteEntry) * 256);
    return HOST_OK;
}

HostResult Device::SetCurrentTexturePalette(uint32_t palette) {
    return Call("SetCurrentTexturePalette", {palette}, [&](HostString& error) {
        // Only the range is checked, so a palette can be made current before its entries are set.
        if (palette > 0xFFFF) {
            error = "no such palette";
            return HOST_ERR_INVALIDCALL;
        }
        currentPalette_ = palette;
        return HOST_OK;
    });
}

HostResult Device::GetCurrentTexturePalette(uint32_t* palette) {
    if (palette == nullptr)
        return HOST_ERR_INVALIDCALL;
    *palette = currentPalette_;
    return HOST_OK;
}

HostResult Device::SetStreamSource(uint32_t stream, HostVertexBuffer* buffer, uint32_t offset,
                                   uint32_t stride) {
    return Call("SetStreamSource", {stream, buffer != nullptr ? 1u : 0u, offset, stride},
                [&](HostString& error) {
                    // The first limit is the size of the stream array, the second what the
                    // modelled adapter offers. With maxStreams at 1 only stream 0 can be set,
                    // however large the array is.
                    if (stream >= HOST_STREAM_COUNT || stream >= core_->caps.maxStreams) {
                        error = "no such stream";
                        return HOST_ERR_INVALIDCALL;
                    }
                    // A null buffer empties the stream, but the offset and stride given with it
                    // are still stored.
                    streams_[stream].buffer.Set(buffer);
                    streams_[stream].offset = offset;
                    streams_[stream].stride = stride;
                    return HOST_OK;
                });
}

HostResult Device::GetStreamSource(uint32_t stream, HostVertexBuffer** buffer, uint32_t* offset,
                                   uint32_t* stride) {
    // All three outputs are required, and they are checked before the buffer is shared, so a
    // refused call hands out no reference that would then be lost.
    if (buffer == nullptr || offset == nullptr || stride == nullptr || stream >= HOST_STREAM_COUNT)
        return HOST_ERR_INVALIDCALL;
    *buffer = streams_[stream].buffer.Share();
    *offset = streams_[stream].offset;
    *stride = streams_[stream].stride;
    return HOST_OK;
}

HostResult Device::SetIndices(HostIndexBuffer* buffer) {
    return Call("SetIndices", {buffer != nullptr ? 1u : 0u}, [&](HostString&) {
        indices_.Set(buffer);
        return HOST_OK;
    });
}

HostResult Device::GetIndices(HostIndexBuffer** buffer) {
    if (buffer == nullptr)
        return HOST_ERR_INVALIDCALL;
    *buffer = indices_.Share();
    return HOST_OK;
}

HostResult Device::SetFVF(uint32_t fvf) {
    return Call("SetFVF", {fvf}, [&](HostString& error) {
        if (fvf & HOST_FVF_RESERVED0) {
            error = "reserved format bit 0 set";
            return HOST_ERR_INVALIDCALL;
        }
        fvf_ = fvf;
        // A format code and a declaration both describe the vertex layout, so setting one drops
        // the other. This happens even for a code of 0.
        declaration_.Set(nullptr);
        return HOST_OK;
    });
}

HostResult Device::GetFVF(uint32_t* fvf) {
    if (fvf == nullptr)
        return HOST_ERR_INVALIDCALL;
    *fvf = fvf_;
    return HOST_OK;
}

HostResult Device::SetVertexDeclaration(HostVertexDeclaration* declaration) {
    return Call("SetVertexDeclaration", {declaration != nullptr ? 1u : 0u}, [&](HostString&) {
        declaration_.Set(declaration);
        // Only a real declaration clears the format code. Setting null just unbinds the
        // declaration and leaves fvf_ as it was.
        if (declaration != nullptr)
            fvf_ = 0;
        return HOST_OK;
    });
}

HostResult Device::GetVertexDeclaration(HostVertexDeclaration** declaration) {
    if (declaration == nullptr)
        return HOST_ERR_INVALIDCALL;
    *declaration = declaration_.Share();
    return HOST_OK;
}

// Null unbinds the shader. The constant registers belong to the device, not to the shader, so they
// keep their values across a change.
HostResult Device::SetVertexShader(HostVertexShader* shader) {
    return Call("SetVertexShader", {shader != nullptr ? 1u : 0u}, [&](HostString&) {
        vertexShader_.Set(shader);
        return HOST_OK;
    });
}

HostResult Device::GetVertexShader(HostVertexShader** shader) {
    if (shader == nullptr)
        return HOST_ERR_INVALIDCALL;
    *shader = vertexShader_.Share();
    return HOST_OK;
}

HostResult Device::SetPixelShader(HostPixelShader* shader) {
    return Call("SetPixelShader", {shader != nullptr ? 1u : 0u}, [&](HostString&) {
        pixelShader_.Set(shader);
        return HOST_OK;
    });
}

HostResult Device::GetPixelShader(HostPixelShader** shader) {
    if (shader == nullptr)
        return HOST_ERR_INVALIDCALL;
    *shader = pixelShader_.Share();
    return HOST_OK;
}

namespace {
HostResult SetConstants(HostVector<float>& registers, uint32_t limit, uint32_t start,
                        const float* data, uint32_t count, HostString& error) {
    // The end is worked out in 64 bits so that a large start cannot wrap past the check. With a
    // limit of 256, start 250 and count 6 ends exactly at 256 and passes, while count 7 is
    // refused. Null data gives the same message.
    if (data == nullptr || uint64_t(start) + count > limit) {
        error = "constant registers " + std::to_string(start) + "+" + std::to_string(count) +
                " past the limit of " + std::to_string(limit);
        return HOST_ERR_INVALIDCALL;
    }
    // A register is 4 floats, so start 10 begins at float 40 and each register copies 16 bytes.
    std::memcpy(registers.data() + size_t(start) * 4, data, sizeof(float) * 4 * count);
    return HOST_OK;
}

HostResult GetConstants(const HostVector<float>& registers, uint32_t start, float* data,
                        uint32_t count) {
    // Bounded by the storage, not by the current limit. Vertex registers can therefore be read up
    // to 8192 even in hardware mode, where fewer can be set.
    if (data == nullptr || uint64_t(start) + count > registers.size() / 4)
        return HOST_ERR_INVALIDCALL;
    std::memcpy(data, registers.data() + size_t(start) * 4, sizeof(float) * 4 * count);
    return HOST_OK;
}
} // namespace

HostResult Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return Call("SetVertexShaderConstantF", {start, count}, [&](HostString& error) {
        return SetConstants(vertexConstants_, VertexConstantLimit(), start, data, count, error);
    });
}

HostResult Device::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) {
    return GetConstants(vertexConstants_, start, data, count);
}

HostResult Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return Call("SetPixelShaderConstantF", {start, count}, [&](HostString& error) {
        // The limit comes from the same caps that sized the array in the constructor, so setter
        // and getter agree on the last register.
        return SetConstants(pixelConstants_, PixelConstantLimit(), start, data, count, error);
    });
}

HostResult Device::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) {
    return GetConstants(pixelConstants_, start, data, count);
}

HostResult Device::SetSoftwareVertexProcessing(int32_t software) {
    return Call("SetSoftwareVertexProcessing", {uint32_t(software)}, [&](HostString& error) {
        // A hardware device accepts a request for hardware as having no effect and refuses one for
        // software. Only a mixed device really switches, and that changes VertexConstantLimit for
        // later calls.
        if (flags_ & HOST_CREATE_HARDWARE_VERTEXPROCESSING) {
            if (software == 0)
                return HOST_OK;
            error = "software processing on a hardware-processing device";
            return HOST_ERR_INVALIDCALL;
        }
        // A software-processing device stays in software whatever it is told.
        if (flags_ & HOST_CREATE_MIXED_VERTEXPROCESSING)
            softwareProcessing_ = software != 0 ? 1 : 0;
        return HOST_OK;
    });
}

// Gives 1 for software and 0 for hardware, whatever non-zero value the mode was set with.
int32_t Device::GetSoftwareVertexProcessing() {
    return softwareProcessing_;
}

} // namespace host_render
