/*
 * Tests an in-memory render host in the style of Direct3D 9. A system object creates the device,
 * the device creates buffers, textures and surfaces, and calls go into a log that also keeps the
 * reason for an error. Adapter presets decide which modes, formats and capabilities are accepted.
 * This state is global, so the fixture resets it before creating its system. Objects are reference
 * counted, and tests release what they were handed. The later tests cover matrix helpers, the
 * shader assembler and compiler, and the module loader.
 */
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_module_fake.h"
#include "engine/host/host_render_tools.h"
#include "engine/host/host_window_fake.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The back buffer size stays zero, which leaves it to CreateDevice to fill in. The lockable flag
// is needed by the tests that read the back buffer or take a device context from it.
HostPresentParameters Windowed() {
    HostPresentParameters pp{};
    pp.windowed = 1;
    pp.backBufferFormat = HOST_FMT_X8R8G8B8;
    pp.swapEffect = HOST_SWAPEFFECT_DISCARD;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = HOST_FMT_D16;
    pp.flags = HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.presentationInterval = HOST_PRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Owns one system and at most one device. A test that releases device_ itself must set it to null,
// or TearDown releases it a second time.
class HostRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostRenderResetHost();
        system_ = HostRenderCreateSystem();
    }
    void TearDown() override {
        if (device_ != nullptr)
            device_->Release();
        system_->Release();
    }
    // The returned pointer is the fixture's own and carries no extra reference. A failed creation
    // is recorded as a test failure but does not stop the test.
    HostRenderDevice* Open(uint32_t flags = 0x82) {
        HostPresentParameters pp = Windowed();
        EXPECT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, flags, &pp, &device_), HOST_OK);
        return device_;
    }
    HostRenderSystem* system_ = nullptr;
    HostRenderDevice* device_ = nullptr;
};

TEST_F(HostRenderTest, PresetAdapterListsModesPerFormat) {
    ASSERT_EQ(system_->GetAdapterCount(), 1u);
    // Modes are width, height and refresh rate, listed in the order of their index.
    struct Expect {
        uint32_t format;
        std::vector<std::array<uint32_t, 3>> modes;
    } expected[] = {
        {HOST_FMT_X8R8G8B8,
         {{320, 200, 60}, {640, 480, 60}, {640, 480, 75}, {800, 600, 60}, {1024, 768, 60}}},
        {HOST_FMT_R5G6B5, {{640, 480, 60}, {800, 600, 60}}},
        {HOST_FMT_A8R8G8B8, {}},
    };
    for (const Expect& e : expected) {
        ASSERT_EQ(system_->GetAdapterModeCount(0, e.format), e.modes.size());
        for (uint32_t i = 0; i < e.modes.size(); ++i) {
            HostDisplayMode mode{};
            ASSERT_EQ(system_->EnumAdapterModes(0, e.format, i, &mode), HOST_OK);
            EXPECT_EQ(mode.width, e.modes[i][0]);
            EXPECT_EQ(mode.height, e.modes[i][1]);
            EXPECT_EQ(mode.refreshRate, e.modes[i][2]);
            EXPECT_EQ(mode.format, e.format);
        }
        // The count itself is the first invalid index. For the format without modes that is
        // already index 0.
        HostDisplayMode past{};
        EXPECT_EQ(system_->EnumAdapterModes(0, e.format, uint32_t(e.modes.size()), &past),
                  HOST_ERR_INVALIDCALL);
    }
}

TEST_F(HostRenderTest, ChecksFollowThePresets) {
    EXPECT_EQ(
        system_->CheckDeviceType(0, HOST_DEVTYPE_HAL, HOST_FMT_X8R8G8B8, HOST_FMT_X8R8G8B8, 0),
        HOST_OK);
    EXPECT_EQ(system_->CheckDeviceType(0, HOST_DEVTYPE_HAL, HOST_FMT_A2B10G10R10,
                                       HOST_FMT_A2B10G10R10, 0),
              HOST_ERR_NOTAVAILABLE);
    EXPECT_EQ(system_->CheckDeviceFormat(0, HOST_DEVTYPE_HAL, HOST_FMT_X8R8G8B8, 0,
                                         HOST_RTYPE_TEXTURE, HOST_FMT_A4R4G4B4),
              HOST_OK);
    EXPECT_EQ(system_->CheckDeviceFormat(0, HOST_DEVTYPE_HAL, HOST_FMT_X8R8G8B8, 0,
                                         HOST_RTYPE_TEXTURE, HOST_FMT_P8),
              HOST_ERR_NOTAVAILABLE);
    // The preset's depth formats do not include D32, so it is refused here and again when a depth
    // surface is created.
    EXPECT_EQ(system_->CheckDeviceFormat(0, HOST_DEVTYPE_HAL, HOST_FMT_X8R8G8B8,
                                         HOST_USAGE_DEPTHSTENCIL, HOST_RTYPE_SURFACE, HOST_FMT_D32),
              HOST_ERR_NOTAVAILABLE);
    EXPECT_EQ(system_->CheckDepthStencilMatch(0, HOST_DEVTYPE_HAL, HOST_FMT_X8R8G8B8,
                                              HOST_FMT_X8R8G8B8, HOST_FMT_D24X8),
              HOST_OK);
    HostCaps caps{};
    ASSERT_EQ(system_->GetDeviceCaps(0, HOST_DEVTYPE_HAL, &caps), HOST_OK);
    // The upper half tells the shader kind, 0xFFFE for vertex and 0xFFFF for pixel; the lower
    // bytes are major and minor version, so these are 1.1 and 1.4.
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0104u);
    EXPECT_EQ(caps.maxActiveLights, 8u);
    EXPECT_EQ(caps.maxTextureWidth, 2048u);
    EXPECT_TRUE(caps.devCaps & HOST_DEVCAPS_HWTRANSFORMANDLIGHT);

    // The existing system reads the adapter list on each query, so swapping the preset takes
    // effect without creating a new system.
    HostRenderAdapters()[0] = HostRenderPresetAdapter(HOST_RENDER_PRESET_REFERENCE_ONLY);
    EXPECT_EQ(system_->GetDeviceCaps(0, HOST_DEVTYPE_HAL, &caps), HOST_ERR_NOTAVAILABLE);
    EXPECT_EQ(system_->GetDeviceCaps(0, HOST_DEVTYPE_REF, &caps), HOST_OK);
    HostRenderAdapters()[0] = HostRenderPresetAdapter(HOST_RENDER_PRESET_NO_HARDWARE_TNL);
    ASSERT_EQ(system_->GetDeviceCaps(0, HOST_DEVTYPE_HAL, &caps), HOST_OK);
    EXPECT_FALSE(caps.devCaps & HOST_DEVCAPS_HWTRANSFORMANDLIGHT);
    HostPresentParameters pp = Windowed();
    // 0x82 asks for mixed vertex processing, which this preset cannot give without hardware
    // transform and lighting.
    EXPECT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &device_),
              HOST_ERR_INVALIDCALL);
    HostRenderAdapters()[0] = HostRenderPresetAdapter(HOST_RENDER_PRESET_DESKTOP16);
    HostDisplayMode desktop{};
    ASSERT_EQ(system_->GetAdapterDisplayMode(0, &desktop), HOST_OK);
    EXPECT_EQ(desktop.format, HOST_FMT_R5G6B5);
}

TEST_F(HostRenderTest, CreateDeviceRecordsParametersAndStateReadsBack) {
    HostPresentParameters pp = Windowed();
    // For a windowed device, an unknown format means that of the desktop.
    pp.backBufferFormat = HOST_FMT_UNKNOWN;
    ASSERT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &device_), HOST_OK);
    ASSERT_EQ(HostRenderCreations().size(), 1u);
    const HostRenderCreation& made = HostRenderCreations()[0];
    EXPECT_EQ(made.behaviorFlags, 0x82u);
    EXPECT_EQ(made.focusWindow, 7u);
    EXPECT_EQ(made.params.windowed, 1);
    EXPECT_EQ(made.params.backBufferFormat, HOST_FMT_X8R8G8B8); // the desktop's
    EXPECT_EQ(made.params.backBufferWidth, 800u);
    // The filled-in values are written back to the caller's structure as well as to the record.
    EXPECT_EQ(pp.backBufferWidth, 800u);

    uint32_t value = 0;
    EXPECT_EQ(device_->SetRenderState(HOST_RS_ZFUNC, 4), HOST_OK);
    EXPECT_EQ(device_->GetRenderState(HOST_RS_ZFUNC, &value), HOST_OK);
    EXPECT_EQ(value, 4u);
    // Setting the same value again is still logged, so the count below is of calls and not of
    // changes.
    EXPECT_EQ(device_->SetRenderState(HOST_RS_ZFUNC, 4), HOST_OK);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_ZFUNC, 4), 2u);
    EXPECT_EQ(device_->SetRenderState(600, 1), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(1, HOST_TSS_COLOROP, HOST_TOP_MODULATE), HOST_OK);
    EXPECT_EQ(device_->GetTextureStageState(1, HOST_TSS_COLOROP, &value), HOST_OK);
    EXPECT_EQ(value, HOST_TOP_MODULATE);
    // Nothing has set this sampler state; the read gives the default.
    EXPECT_EQ(device_->GetSamplerState(3, HOST_SAMP_ADDRESSU, &value), HOST_OK);
    EXPECT_EQ(value, HOST_TADDRESS_WRAP);

    HostMatrix m{};
    m.m[3][0] = 5;
    EXPECT_EQ(device_->SetTransform(HOST_TS_WORLD, &m), HOST_OK);
    HostMatrix back{};
    EXPECT_EQ(device_->GetTransform(HOST_TS_WORLD, &back), HOST_OK);
    EXPECT_EQ(back.m[3][0], 5.0f);
    EXPECT_EQ(device_->GetTransform(HOST_TS_VIEW, &back), HOST_OK);
    EXPECT_EQ(back.m[0][0], 1.0f); // identity until set

    float four[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // There are 96 vertex registers: 94 plus 2 ends exactly at the limit, while 95 plus 2 runs one
    // past it.
    EXPECT_EQ(device_->SetVertexShaderConstantF(94, four, 2), HOST_OK);
    EXPECT_EQ(device_->SetVertexShaderConstantF(95, four, 2), HOST_ERR_INVALIDCALL);
    // Pixel shaders have 8 registers here, and 7 plus 2 needs a ninth.
    EXPECT_EQ(device_->SetPixelShaderConstantF(7, four, 2), HOST_ERR_INVALIDCALL);
    // The three errors are the render state 600 and the two register ranges that ran over.
    EXPECT_EQ(HostRenderErrors().size(), 3u);
    // 0x82 is mixed processing: software processing opens 8192 registers.
    EXPECT_EQ(device_->SetSoftwareVertexProcessing(1), HOST_OK);
    EXPECT_EQ(device_->SetVertexShaderConstantF(95, four, 2), HOST_OK);
}

TEST_F(HostRenderTest, InjectedFailuresComeBackByName) {
    // An injected failure is used up by one call, which is why Open below succeeds.
    HostRenderFailCall("CreateDevice", HOST_ERR_INVALIDCALL);
    HostPresentParameters pp = Windowed();
    // The literal pins the numeric value of HOST_ERR_INVALIDCALL, not just its name.
    EXPECT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &device_), 0x8876086Cu);
    EXPECT_EQ(device_, nullptr);
    Open();
    // The last argument lets one call through first, so the second of the three fails.
    HostRenderFailCall("SetViewport", HOST_ERR_DRIVERINTERNALERROR, 1);
    HostViewport v{0, 0, 100, 100, 0, 1};
    EXPECT_EQ(device_->SetViewport(&v), HOST_OK);
    EXPECT_EQ(device_->SetViewport(&v), HOST_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetViewport(&v), HOST_OK);
}

TEST_F(HostRenderTest, ReleasingTheDeviceReportsLiveResources) {
    Open();
    HostVertexBuffer* vb = nullptr;
    HostIndexBuffer* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(1024, 0, 0x52, HOST_POOL_MANAGED, &vb), HOST_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(60, 0, HOST_FMT_INDEX16, HOST_POOL_MANAGED, &ib), HOST_OK);
    ASSERT_EQ(device_->SetIndices(ib), HOST_OK); // a binding is no leak
    // The device's binding now holds the last reference, and it goes away with the device. The
    // vertex buffer is still held by the test and is the one leak reported.
    ib->Release();
    device_->Release();
    // Keeps TearDown from releasing the device again.
    device_ = nullptr;
    ASSERT_EQ(HostRenderLeaks().size(), 1u);
    EXPECT_EQ(HostRenderLeaks()[0], "vertex buffer 1024 bytes");
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), HOST_OK); // still usable memory
    EXPECT_EQ(vb->Unlock(), HOST_OK);
    // Zero means this was the last reference: a resource that outlives its device still has to be
    // released by its owner.
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(HostRenderTest, TexturesHaveLevelsAndPaddedPitches) {
    Open();
    HostTexture* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(256, 256, 4, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED, &texture),
        HOST_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    // Each level halves the one before; four levels are asked for, so the chain stops at 32
    // instead of going down to 1.
    const uint32_t widths[] = {256, 128, 64, 32};
    for (uint32_t level = 0; level < 4; ++level) {
        HostSurfaceDesc desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), HOST_OK);
        EXPECT_EQ(desc.width, widths[level]);
        HostLockedRect rect{};
        ASSERT_EQ(texture->LockRect(level, &rect, nullptr, 0), HOST_OK);
        // Rows are padded beyond four bytes a pixel, so code that steps by width instead of pitch
        // goes wrong here.
        EXPECT_GT(uint32_t(rect.pitch), widths[level] * 4);
        // The refused second lock does not disturb the first, which can still be unlocked.
        EXPECT_EQ(texture->LockRect(level, &rect, nullptr, 0), HOST_ERR_INVALIDCALL);
        EXPECT_EQ(texture->UnlockRect(level), HOST_OK);
    }
    EXPECT_EQ(texture->UnlockRect(0), HOST_ERR_INVALIDCALL);
    HostSurface* level1 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), HOST_OK);
    EXPECT_EQ(texture->Release(), 1u); // the level holds the texture
    HostLockedRect rect{};
    EXPECT_EQ(level1->LockRect(&rect, nullptr, 0), HOST_OK);
    // Writes the last pixel of the 128 by 128 level: row 127 by pitch, then column 127 at four
    // bytes. The level must still have its memory although the texture's own reference is gone.
    static_cast<uint8_t*>(rect.bits)[rect.pitch * 127 + 127 * 4] = 1;
    EXPECT_EQ(level1->UnlockRect(), HOST_OK);
    level1->Release();

    HostTexture* odd = nullptr;
    EXPECT_EQ(device_->CreateTexture(100, 64, 1, 0, HOST_FMT_A8R8G8B8, HOST_POOL_MANAGED, &odd),
              HOST_ERR_INVALIDCALL); // sides must be powers of two
    EXPECT_EQ(device_->CreateTexture(64, 64, 1, 0, HOST_FMT_P8, HOST_POOL_MANAGED, &odd),
              HOST_ERR_INVALIDCALL);
    HostSurface* scratch = nullptr;
    // The scratch pool accepts both things refused above for textures: a P8 format and sides that
    // are not powers of two.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(17, 3, HOST_FMT_P8, HOST_POOL_SCRATCH, &scratch),
              HOST_OK);
    HostSurfaceDesc desc{};
    scratch->GetDesc(&desc);
    EXPECT_EQ(desc.width, 17u);
    scratch->Release();
}

TEST_F(HostRenderTest, DrawsAreValidatedAndRecorded) {
    Open();
    HostVertexBuffer* vb = nullptr;
    HostIndexBuffer* ib = nullptr;
    // Format 0x52 is position, normal and colour, 12 + 12 + 4 = 28 bytes, so this holds vertices 0
    // to 3.
    ASSERT_EQ(device_->CreateVertexBuffer(28 * 4, 0, 0x52, HOST_POOL_MANAGED, &vb), HOST_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, HOST_FMT_INDEX16, HOST_POOL_MANAGED, &ib),
              HOST_OK);
    uint16_t* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&indices), 0), HOST_OK);
    // Two triangles sharing the edge between vertices 1 and 2. The highest index is 3, which the
    // range check below depends on.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices, quad, sizeof quad);

    // The same draw is repeated while one missing condition after another is met: scene, vertex
    // format, unlocked index buffer. The order matters, since each refusal should have just the
    // named cause left or come from it first.
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 4, 0, 2),
              HOST_ERR_INVALIDCALL); // no scene
    ASSERT_EQ(device_->BeginScene(), HOST_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 4, 0, 2),
              HOST_ERR_INVALIDCALL); // no format
    device_->SetFVF(0x52);
    device_->SetStreamSource(0, vb, 0, 28);
    device_->SetIndices(ib);
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 4, 0, 2),
              HOST_ERR_INVALIDCALL); // index buffer still locked
    ib->Unlock();
    HostRenderMark("draw");
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 4, 0, 2), HOST_OK);
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer has six.
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 4, 3, 2),
              HOST_ERR_INVALIDCALL); // past the index buffer
    EXPECT_EQ(device_->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 3, 0, 2),
              HOST_ERR_INVALIDCALL); // index 3 outside 0..2
    // A strip of two triangles uses four vertices. From vertex 1 that is 1 to 4, and vertex 4 does
    // not exist.
    EXPECT_EQ(device_->DrawPrimitive(HOST_PT_TRIANGLESTRIP, 1, 2), HOST_ERR_INVALIDCALL);
    // Set before EndScene, so that the four draws are the only calls between the marks.
    HostRenderMark("end");
    device_->EndScene();
    auto calls = HostRenderCallsBetween("draw", "end");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].error, "");
    EXPECT_EQ(calls[1].error, "draw past the end of the index buffer");
    EXPECT_EQ(calls[2].error, "index 3 outside the given vertex range");
    EXPECT_EQ(calls[3].error, "draw past the end of the vertex buffer");
    vb->Release();
    ib->Release();
}

TEST_F(HostRenderTest, ClearFillsAndPresentKeepsTheFrame) {
    Open();
    ASSERT_EQ(
        device_->Clear(0, nullptr, HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER, 0xFF336699, 1.0f, 0),
        HOST_OK);
    // Right and bottom are exclusive: pixel 11, 21 is inside and 12, 21 is not.
    HostRect corner{10, 20, 12, 22};
    ASSERT_EQ(device_->Clear(1, &corner, HOST_CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), HOST_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, 0), HOST_OK);
    EXPECT_EQ(HostRenderPresentCount(), 1u);
    EXPECT_EQ(HostRenderFramePixel(0, 0), 0xFF336699u);
    EXPECT_EQ(HostRenderFramePixel(799, 599), 0xFF336699u);
    EXPECT_EQ(HostRenderFramePixel(11, 21), 0xFF00FF00u);
    EXPECT_EQ(HostRenderFramePixel(12, 21), 0xFF336699u);
    // The kept frame has padded rows too, so it must be walked by its pitch.
    EXPECT_GT(HostRenderLastFrame().pitch, 800u * 4);

    HostSurface* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &back), HOST_OK);
    HostLockedRect rect{};
    ASSERT_EQ(back->LockRect(&rect, nullptr, 0), HOST_OK);
    uint32_t pixel = 0;
    // Row 599 is the last of 600, reached by pitch. The cleared colour is still in the back buffer
    // after Present, even with the discard swap effect.
    std::memcpy(&pixel, static_cast<uint8_t*>(rect.bits) + rect.pitch * 599, 4);
    EXPECT_EQ(pixel, 0xFF336699u);
    back->UnlockRect();
    back->Release();
}

TEST_F(HostRenderTest, ClearPacksTheColourForA16BitDesktop) {
    HostRenderAdapters()[0] = HostRenderPresetAdapter(HOST_RENDER_PRESET_DESKTOP16);
    HostPresentParameters pp = Windowed();
    // Takes the desktop's 16-bit format, which CreateDevice writes back into pp.
    pp.backBufferFormat = HOST_FMT_UNKNOWN;
    ASSERT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &device_), HOST_OK);
    EXPECT_EQ(pp.backBufferFormat, HOST_FMT_R5G6B5);
    ASSERT_EQ(device_->Clear(0, nullptr, HOST_CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), HOST_OK);
    HostRect red{0, 0, 1, 1};
    ASSERT_EQ(device_->Clear(1, &red, HOST_CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), HOST_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, 0), HOST_OK);
    // Pixels come back in the frame's own format, not widened to 32 bits. White sets all 16 bits;
    // pure red fills the top five, 31 << 11 = 0xF800.
    EXPECT_EQ(HostRenderFramePixel(5, 5), 0xFFFFu);
    EXPECT_EQ(HostRenderFramePixel(0, 0), 0xF800u);
}

TEST_F(HostRenderTest, LocksMustBalance) {
    HostPresentParameters pp = Windowed();
    pp.flags = 0; // back buffer not lockable
    ASSERT_EQ(system_->CreateDevice(0, HOST_DEVTYPE_HAL, 7, 0x82, &pp, &device_), HOST_OK);
    HostSurface* back = nullptr;
    device_->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &back);
    HostLockedRect rect{};
    // Without the lockable flag the back buffer can be fetched but not locked.
    EXPECT_EQ(back->LockRect(&rect, nullptr, 0), HOST_ERR_INVALIDCALL);
    back->Release();

    HostVertexBuffer* vb = nullptr;
    device_->CreateVertexBuffer(64, 0, 0, HOST_POOL_MANAGED, &vb);
    void* data = nullptr;
    // 60 + 8 = 68 runs past the 64 bytes; the next lock, 32 + 32, ends exactly at the end and is
    // allowed.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), HOST_ERR_INVALIDCALL); // past the end
    EXPECT_EQ(vb->Lock(32, 32, &data, 0), HOST_OK);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), HOST_ERR_INVALIDCALL); // twice
    // The release itself goes through; the open lock is reported as an error in the log.
    vb->Release();                                             // still locked
    auto errors = HostRenderErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().error, "vertex buffer released while locked");

    HostTexture* texture = nullptr;
    device_->CreateTexture(8, 8, 1, 0, HOST_FMT_R5G6B5, HOST_POOL_MANAGED, &texture);
    ASSERT_EQ(device_->CreateVertexBuffer(28 * 3, 0, 0x52, HOST_POOL_MANAGED, &vb), HOST_OK);
    device_->SetFVF(0x52);
    device_->SetStreamSource(0, vb, 0, 28);
    device_->SetTexture(0, texture);
    // The texture is bound to stage 0 and locked, which is enough to make the draw fail. After the
    // unlock the same draw succeeds, so nothing else was wrong with it.
    texture->LockRect(0, &rect, nullptr, 0);
    device_->BeginScene();
    EXPECT_EQ(device_->DrawPrimitive(HOST_PT_TRIANGLELIST, 0, 1), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(HostRenderErrors().back().error, "texture locked while drawing");
    texture->UnlockRect(0);
    EXPECT_EQ(device_->DrawPrimitive(HOST_PT_TRIANGLELIST, 0, 1), HOST_OK);
    device_->EndScene();
    texture->Release();
    vb->Release();
}

TEST_F(HostRenderTest, LostDeviceNeedsAReset) {
    Open();
    // A lost device passes through two states. While it is lost, even Reset fails; once it can
    // come back, it reports that it needs a reset until one succeeds.
    HostRenderSetDeviceLost(true);
    EXPECT_EQ(device_->TestCooperativeLevel(), HOST_ERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, 0), HOST_ERR_DEVICELOST);
    HostPresentParameters pp = Windowed();
    EXPECT_EQ(device_->Reset(&pp), HOST_ERR_DEVICELOST);
    HostRenderSetDeviceLost(false);
    EXPECT_EQ(device_->TestCooperativeLevel(), HOST_ERR_DEVICENOTRESET);
    HostVertexBuffer* dynamic = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, HOST_USAGE_DYNAMIC, 0, HOST_POOL_DEFAULT, &dynamic),
              HOST_OK);
    EXPECT_EQ(device_->Reset(&pp), HOST_ERR_INVALIDCALL); // default-pool buffer alive
    // Default-pool resources held by a caller block Reset, so they must be released first.
    dynamic->Release();
    // The failed reset leaves the device as it was, and the second attempt is the one that
    // restores it.
    HostRenderFailCall("Reset", HOST_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->Reset(&pp), HOST_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->Reset(&pp), HOST_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), HOST_OK);
}

TEST_F(HostRenderTest, RenderTargetsAndDepthSurfaces) {
    Open();
    // A render-target texture has one level in the default pool.
    HostTexture* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(64, 32, 2, HOST_USAGE_RENDERTARGET, HOST_FMT_A8R8G8B8,
                                     HOST_POOL_DEFAULT, &texture),
              HOST_ERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(64, 32, 1, HOST_USAGE_RENDERTARGET, HOST_FMT_A8R8G8B8,
                                     HOST_POOL_MANAGED, &texture),
              HOST_ERR_INVALIDCALL);
    // Zero levels normally asks for a full chain down to 1 by 1; for a render target it gives a
    // single level.
    ASSERT_EQ(device_->CreateTexture(64, 32, 0, HOST_USAGE_RENDERTARGET, HOST_FMT_A8R8G8B8,
                                     HOST_POOL_DEFAULT, &texture),
              HOST_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    HostSurface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), HOST_OK);

    HostSurface* depth = nullptr;
    EXPECT_EQ(device_->CreateDepthStencilSurface(64, 32, HOST_FMT_D32, 0, 0, 0, &depth),
              HOST_ERR_INVALIDCALL); // not a depth format of the preset
    ASSERT_EQ(device_->CreateDepthStencilSurface(64, 32, HOST_FMT_D16, 0, 0, 0, &depth), HOST_OK);
    HostSurface* plain = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, HOST_FMT_X8R8G8B8, 0, 0, 0, &plain), HOST_OK);
    HostLockedRect locked{};
    EXPECT_EQ(plain->LockRect(&locked, nullptr, 0), HOST_OK); // stays lockable
    plain->UnlockRect();

    // Gets hand out counted references; a binding holds its surface.
    HostSurface* back = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &back), HOST_OK);
    // A depth surface is refused as a colour target and a colour surface as a depth target, and
    // the old bindings stay.
    EXPECT_EQ(device_->SetRenderTarget(0, depth), HOST_ERR_INVALIDCALL);
    EXPECT_EQ(device_->SetDepthStencilSurface(level), HOST_ERR_INVALIDCALL);
    ASSERT_EQ(device_->SetRenderTarget(0, level), HOST_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), HOST_OK);
    HostViewport viewport{};
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 64u); // the whole of the new target
    HostSurface* current = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &current), HOST_OK);
    EXPECT_EQ(current, level);
    // Release returns the references that remain, so this count would change if a binding stopped
    // holding its surface.
    EXPECT_EQ(current->Release(), 2u); // ours and the binding's
    HostSurface* currentDepth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&currentDepth), HOST_OK);
    EXPECT_EQ(currentDepth, depth);
    currentDepth->Release();

    // Clear fills the target and its depth surface inside the viewport.
    HostViewport corner{0, 0, 8, 8, 0.0f, 1.0f};
    // Set after the render target, because binding a target puts the viewport back to its full
    // size.
    ASSERT_EQ(device_->SetViewport(&corner), HOST_OK);
    ASSERT_EQ(
        device_->Clear(0, nullptr, HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER, 0xFF102030, 0.5f, 0),
        HOST_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, HOST_CLEAR_STENCIL, 0, 1.0f, 1),
              HOST_ERR_INVALIDCALL); // D16 has no stencil
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), HOST_OK);
    uint32_t inside = 0, outside = 0;
    // Pixel 7, 7 is the last one inside the 8 by 8 viewport; the next read, pixel 8, 0, is the
    // first one to its right.
    std::memcpy(&inside, static_cast<uint8_t*>(locked.bits) + locked.pitch * 7 + 7 * 4, 4);
    std::memcpy(&outside, static_cast<uint8_t*>(locked.bits) + 8 * 4, 4);
    EXPECT_EQ(inside, 0xFF102030u);
    // This pixel was outside the clear and still has the zero of a fresh texture.
    EXPECT_EQ(outside, 0u);
    texture->UnlockRect(0);

    // A depth surface is in the default pool, so it blocks Reset.
    HostPresentParameters pp = Windowed();
    // Drops the test's own references except the one on depth, so that depth alone is left to
    // block the reset.
    level->Release();
    texture->Release();
    plain->Release();
    back->Release();
    EXPECT_EQ(device_->Reset(&pp), HOST_ERR_INVALIDCALL);
    depth->Release();
    // The colour target and depth surface are still bound at this point. The device's own bindings
    // do not block Reset, which drops them and goes back to the default back buffer.
    EXPECT_EQ(device_->Reset(&pp), HOST_OK);
    ASSERT_EQ(device_->GetRenderTarget(0, &current), HOST_OK); // the back buffer again
    HostSurfaceDesc desc{};
    current->GetDesc(&desc);
    EXPECT_EQ(desc.width, 800u);
    current->Release();
    EXPECT_TRUE(HostRenderLeaks().empty());
}

TEST_F(HostRenderTest, ClearReachesTheStencilOfADepthStencilFormat) {
    // The format is added to the adapter before the device is opened, so that the depth surface
    // below can be created with it.
    HostRenderAdapters()[0].hal.depthFormats.push_back(HOST_FMT_D24S8);
    Open();
    HostSurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(800, 600, HOST_FMT_D24S8, 0, 0, 0, &depth),
              HOST_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), HOST_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, HOST_CLEAR_STENCIL | HOST_CLEAR_ZBUFFER, 0, 0.25f, 3),
              HOST_OK);
    // Null unbinds the depth surface, and a depth clear then has nothing to act on and is refused.
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), HOST_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, HOST_CLEAR_ZBUFFER, 0, 1.0f, 0), HOST_ERR_INVALIDCALL);
    depth->Release();
}

TEST_F(HostRenderTest, DeviceContextsOfSurfaces) {
    Open();
    struct {
        uint32_t format;
        uint32_t bits; // 0: no context
    } cases[] = {{HOST_FMT_R5G6B5, 16}, {HOST_FMT_A8R8G8B8, 32}, {HOST_FMT_A4R4G4B4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        HostTexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(16, 8, 1, 0, c.format, HOST_POOL_MANAGED, &texture),
                  HOST_OK);
        HostSurface* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), HOST_OK);
        HostDc dc = 0;
        if (c.bits == 0) {
            EXPECT_EQ(level->GetDC(&dc), HOST_ERR_INVALIDCALL);
            // A refused GetDC leaves the handle at 0.
            EXPECT_EQ(dc, 0u);
        } else {
            ASSERT_EQ(level->GetDC(&dc), HOST_OK);
            HostDcPixels pixels{};
            ASSERT_TRUE(HostDcGetPixels(dc, &pixels));
            EXPECT_EQ(pixels.bitsPerPixel, c.bits);
            EXPECT_EQ(pixels.width, 16u);
            // A new context starts with a white background and black text. Setting the text colour
            // returns the one it replaces, hence the 0.
            EXPECT_EQ(HostDcGetBackgroundColor(dc), 0xFFFFFFu);
            EXPECT_EQ(HostDcSetTextColor(dc, 0x123456), 0u);
            EXPECT_EQ(HostDcGetTextColor(dc), 0x123456u);
            HostLockedRect locked{};
            // An open device context counts as a lock on the level, also when the lock is asked
            // for through the texture.
            EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), HOST_ERR_INVALIDCALL);
            HostDc second = 0;
            EXPECT_EQ(level->GetDC(&second), HOST_ERR_INVALIDCALL); // one at a time
            // A wrong handle is refused and leaves the context open, so the release with the right
            // one still works.
            EXPECT_EQ(level->ReleaseDC(dc + 1), HOST_ERR_INVALIDCALL);
            ASSERT_EQ(level->ReleaseDC(dc), HOST_OK);
            // The handle is dead once released and no longer leads to any pixels.
            EXPECT_FALSE(HostDcGetPixels(dc, &pixels));
            EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), HOST_OK);
            texture->UnlockRect(0);
        }
        level->Release();
        texture->Release();
    }
    // The back buffer hands one out too.
    HostSurface* back = nullptr;
    device_->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &back);
    HostDc dc = 0;
    ASSERT_EQ(back->GetDC(&dc), HOST_OK);
    EXPECT_EQ(back->ReleaseDC(dc), HOST_OK);
    back->Release();
}

TEST_F(HostRenderTest, DrawsFromMemoryAreCheckedAndKeepTheirVertices) {
    Open();
    // Each vertex is x, y, z and the reciprocal w, four floats or 16 bytes, as the transformed
    // position format needs.
    const float vertices[3][4] = {{1, 2, 0, 1}, {3, 4, 0, 1}, {5, 6, 0, 1}};
    EXPECT_EQ(device_->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, vertices, 16),
              HOST_ERR_INVALIDCALL); // outside a scene
    device_->BeginScene();
    device_->SetFVF(HOST_FVF_XYZRHW);
    EXPECT_EQ(device_->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, vertices, 12),
              HOST_ERR_INVALIDCALL); // stride below the format
    ASSERT_EQ(device_->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, vertices, 16), HOST_OK);
    // Refers to the newest log entry, so it is read before the next draw adds another one.
    const HostRenderCall& call = HostRenderCallLog().back();
    // Three arguments come first, then the vertex data as 32-bit words: 3 vertices of 4 floats
    // make 12.
    ASSERT_EQ(call.args.size(), 3u + 12);
    float y = 0;
    // Skips the 3 arguments and two vertices of 4 words, then takes the second word: y of the last
    // vertex, 6. The words hold the raw bits of floats, so they are copied and not converted.
    std::memcpy(&y, &call.args[3 + 4 * 2 + 1], 4);
    EXPECT_EQ(y, 6.0f);
    // Three vertices are given, so index 3 is the first one outside.
    const uint16_t good[3] = {0, 1, 2}, bad[3] = {0, 1, 3};
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(HOST_PT_TRIANGLELIST, 0, 3, 1, good, HOST_FMT_INDEX16,
                                              vertices, 16),
              HOST_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(HOST_PT_TRIANGLELIST, 0, 3, 1, bad, HOST_FMT_INDEX16,
                                              vertices, 16),
              HOST_ERR_INVALIDCALL);
    device_->EndScene();
}

TEST(HostRenderTools, MatrixHelpersAndVertexSizes) {
    HostMatrix a{}, b{}, out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Element i, j is i * 4 + j, and b is twice the identity, so the product is a doubled:
            // element 1, 2 goes from 6 to 12.
            a.m[i][j] = float(i * 4 + j);
            b.m[i][j] = i == j ? 2.0f : 0.0f;
        }
    HostXMatrixMultiply(&out, &a, &b);
    EXPECT_EQ(out.m[1][2], 12.0f);
    HostXMatrixTranspose(&out, &a);
    EXPECT_EQ(out.m[0][1], 4.0f);
    // The output may be one of the inputs. Writing results straight into it while still reading
    // would spoil later elements.
    EXPECT_EQ(HostXMatrixMultiply(&a, &a, &b), &a); // in place
    EXPECT_EQ(a.m[3][3], 30.0f);
    // Position and normal take 12 bytes each and the colour 4.
    EXPECT_EQ(HostXGetFVFVertexSize(0x52), 28u);
    // Position and normal, then one texture coordinate set of two floats: 12 + 12 + 8.
    EXPECT_EQ(HostXGetFVFVertexSize(0x112), 32u);
    // Position 12, four blend weights 16, normal 12 and two coordinate sets of 8 each make 56.
    EXPECT_EQ(HostXGetFVFVertexSize(HOST_FVF_XYZB4 | HOST_FVF_NORMAL | 0x200), 56u);
    EXPECT_EQ(HostXGetFVFVertexSize(HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE), 20u);
    // The bits from 16 up change the size of coordinate set 0. Three floats instead of two add 4
    // bytes to the 32 above.
    EXPECT_EQ(HostXGetFVFVertexSize(0x112 | (1u << 16)), 36u); // set 0 of three floats
}

TEST(HostRenderTools, AssemblerAcceptsByVersionToken) {
    HostRenderResetHost();
    HostXBuffer* code = nullptr;
    HostXBuffer* errors = nullptr;
    const char ok[] = "vs.1.1 // comment\ndcl_position v0\nm4x4 oPos, v0, c0\n";
    // The length leaves out the terminating zero of the array.
    ASSERT_EQ(HostXAssembleShader(ok, sizeof ok - 1, 0, &code, &errors), HOST_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(errors, nullptr);
    auto tokens = static_cast<const uint32_t*>(code->GetBufferPointer());
    EXPECT_EQ(tokens[0], 0xFFFE0101u);
    EXPECT_EQ(code->GetBufferSize(), 4u * 4);
    // The code is four words: the version first, the end token last and two in between.
    EXPECT_EQ(tokens[3], HOST_SHADER_END_TOKEN);

    HostRenderSystem* system = HostRenderCreateSystem();
    HostRenderDevice* device = nullptr;
    HostPresentParameters pp = Windowed();
    ASSERT_EQ(system->CreateDevice(0, HOST_DEVTYPE_HAL, 1, 0x82, &pp, &device), HOST_OK);
    HostVertexShader* shader = nullptr;
    EXPECT_EQ(device->CreateVertexShader(tokens, &shader), HOST_OK);
    shader->Release();
    // tokens points into this buffer, so it is released only after the shader was created from it.
    code->Release();

    const char upper[] = "VS.1.1\nmov oPos, v0\n";
    ASSERT_EQ(HostXAssembleShader(upper, sizeof upper - 1, 0, &code, nullptr), HOST_OK);
    code->Release();

    // The assembler accepts versions the device does not run: this text assembles, and the refusal
    // comes from CreatePixelShader.
    const char ps2[] = "ps_2_0\nmov oC0, c0\n";
    ASSERT_EQ(HostXAssembleShader(ps2, sizeof ps2 - 1, 0, &code, nullptr), HOST_OK);
    HostPixelShader* pixel = nullptr;
    EXPECT_EQ(
        device->CreatePixelShader(static_cast<const uint32_t*>(code->GetBufferPointer()), &pixel),
        HOST_ERR_INVALIDCALL); // beyond pixel shaders 1.4
    code->Release();

    // The empty text, an unknown word and an unknown version fail alike: no code, and a message
    // buffer the caller has to release.
    for (const char* bad : {"bogus", "", "vs.9.9\n"}) {
        EXPECT_EQ(HostXAssembleShader(bad, uint32_t(std::strlen(bad)), 0, &code, &errors),
                  HOST_XERR_INVALIDDATA)
            << bad;
        EXPECT_EQ(code, nullptr);
        ASSERT_NE(errors, nullptr);
        EXPECT_NE(std::strstr(static_cast<const char*>(errors->GetBufferPointer()), "error"),
                  nullptr);
        errors->Release();
    }
    device->Release();
    system->Release();
}

TEST(HostRenderTools, CompilerBuildsAConstantTableThatWritesRegisters) {
    HostRenderResetHost();
    HostRenderSystem* system = HostRenderCreateSystem();
    HostRenderDevice* device = nullptr;
    HostPresentParameters pp = Windowed();
    ASSERT_EQ(system->CreateDevice(0, HOST_DEVTYPE_HAL, 1, 0x82, &pp, &device), HOST_OK);

    // WVP and Scale have no register and are placed by the compiler, while LightDir is fixed at
    // c10. The static variable and the sampler are there to be left out of the constant table.
    const char source[] =
        "float4x4 WVP; // the transform\n"
        "float4 LightDir : register(c10);\n"
        "float Scale = 2.5;\n"
        "static float hidden = 1;\n"
        "sampler2D tex : register(s0);\n"
        "struct VS_OUT { float4 pos : POSITION; };\n"
        "VS_OUT main(float4 p : POSITION) { VS_OUT o; o.pos = mul(p, WVP) * Scale; return o; }\n";
    HostXBuffer* code = nullptr;
    HostXBuffer* errors = nullptr;
    HostXConstantTable* table = nullptr;
    ASSERT_EQ(
        HostXCompileShader(source, sizeof source - 1, "main", "vs_1_1", 0, &code, &errors, &table),
        HOST_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(code->GetBufferPointer())[0], 0xFFFE0101u);
    ASSERT_EQ(table->GetConstantCount(), 3u);
    HostXHandle wvp = table->GetConstantByName(0, "WVP");
    HostXConstantDesc desc{};
    ASSERT_EQ(table->GetConstantDesc(wvp, &desc), HOST_OK);
    EXPECT_EQ(desc.registerIndex, 0u);
    EXPECT_EQ(desc.registerCount, 4u);
    table->GetConstantDesc(table->GetConstantByName(0, "LightDir"), &desc);
    EXPECT_EQ(desc.registerIndex, 10u);
    table->GetConstantDesc(table->GetConstantByName(0, "Scale"), &desc);
    // WVP takes registers 0 to 3, so Scale gets the next free one.
    EXPECT_EQ(desc.registerIndex, 4u);
    EXPECT_EQ(table->GetConstantByName(0, "hidden"), 0u);

    HostMatrix m{};
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(i + 1);
    ASSERT_EQ(table->SetMatrix(device, wvp, &m), HOST_OK);
    float regs[16];
    ASSERT_EQ(device->GetVertexShaderConstantF(0, regs, 4), HOST_OK);
    // The matrix is stored by columns: register r gets column r of m, so register 0 starts 1, 5,
    // 9, 13.
    for (int r = 0; r < 4; ++r)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(regs[r * 4 + lane], m.m[lane][r]); // transpose(M)
    // Writes the initial values from the source text, here 2.5 for Scale in register 4.
    ASSERT_EQ(table->SetDefaults(device), HOST_OK);
    device->GetVertexShaderConstantF(4, regs, 1);
    EXPECT_EQ(regs[0], 2.5f);
    const float dir[4] = {0, -1, 0, 0};
    ASSERT_EQ(table->SetVector(device, table->GetConstantByName(0, "LightDir"), dir), HOST_OK);
    device->GetVertexShaderConstantF(10, regs, 1);
    EXPECT_EQ(regs[1], -1.0f);
    // Scale is a single float, so setting it as a matrix is refused instead of writing over the
    // registers after it.
    EXPECT_EQ(table->SetMatrix(device, table->GetConstantByName(0, "Scale"), &m),
              HOST_ERR_INVALIDCALL);
    table->Release();
    code->Release();

    // Covers other spellings: matrix as a four-register type, an array length that is an
    // expression, and a row-major array.
    const char more[] = "#define LIGHTS 2\n"
                        "matrix World : register(c20);\n"
                        "vector Colors[LIGHTS + 1];\n"
                        "row_major float4x3 Bones[2];\n"
                        "float4 main() : COLOR { return Colors[0]; }\n";
    ASSERT_EQ(
        HostXCompileShader(more, sizeof more - 1, "main", "vs_2_0", 0, &code, &errors, &table),
        HOST_OK);
    ASSERT_EQ(table->GetConstantCount(), 2u); // the array length is not a plain number
    table->GetConstantDesc(table->GetConstantByName(0, "World"), &desc);
    EXPECT_EQ(desc.registerCount, 4u);
    EXPECT_EQ(desc.registerIndex, 20u);
    table->GetConstantDesc(table->GetConstantByName(0, "Bones"), &desc);
    // World is fixed at 20 and leaves the low registers free, so Bones starts at 0.
    EXPECT_EQ(desc.registerIndex, 0u);
    // Two elements of four rows each; stored by columns they would need three registers an
    // element.
    EXPECT_EQ(desc.registerCount, 8u); // row-major: a register per row
    table->Release();
    code->Release();

    // The cases are, in order, an unknown profile, a missing entry function, an unclosed brace,
    // and nine constant registers where the profile has eight.
    struct Bad {
        const char* source;
        const char* entry;
        const char* profile;
    } bad[] = {
        {"float4 main() : COLOR { return 0; }", "main", "ps_9_9"},
        {"float4 other() : COLOR { return 0; }", "main", "ps_2_0"},
        {"float4 main() : COLOR { return 0; ", "main", "ps_2_0"},
        {"float4 a[9]; float4 main() : COLOR { return a[0]; }", "main", "ps_1_4"},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(HostXCompileShader(b.source, uint32_t(std::strlen(b.source)), b.entry, b.profile,
                                     0, &code, &errors, &table),
                  HOST_E_FAIL)
            << b.source;
        // The outputs are set to null on failure, so the pointers released above are not left
        // behind in them.
        EXPECT_EQ(code, nullptr);
        EXPECT_EQ(table, nullptr);
        ASSERT_NE(errors, nullptr);
        errors->Release();
    }
    device->Release();
    system->Release();
}

// The module name is matched without regard to case: it loads in capitals here and is reported
// missing in lower case further down.
TEST(HostRenderModule, LoadsAndCreatesOrNot) {
    HostModule module = HostRenderModuleLoad("D3D9.DLL");
    ASSERT_NE(module, 0u);
    // The last argument is the interface version. 32 is accepted, and 31 yields no system although
    // the module and the name are right.
    EXPECT_EQ(HostRenderModuleCreateSystem(module, "Direct3DCreate9", 31), nullptr);
    HostRenderSystem* system = HostRenderModuleCreateSystem(module, "Direct3DCreate9", 32);
    ASSERT_NE(system, nullptr);
    system->Release();
    HostRenderSetCreateReturnsNull(true);
    EXPECT_EQ(HostRenderModuleCreateSystem(module, "Direct3DCreate9", 32), nullptr);
    HostRenderSetCreateReturnsNull(false);
    HostRenderModuleFree(module);
    // The system was released before the module was freed, and the count shows that no load is
    // left unbalanced.
    EXPECT_EQ(HostRenderModulesHeld(), 0u);
    HostRenderSetModuleMissing(true);
    EXPECT_EQ(HostRenderModuleLoad("d3d9.dll"), 0u);
    // This test has no fixture, so it puts the global switches back itself.
    HostRenderSetModuleMissing(false);
}

} // namespace
